/*
 * Draws a status bar as a row of bevelled text panels. widths_ holds the width of every panel but
 * the last, texts_ holds one text per panel, and PanelRect places each panel after the sum of the
 * widths before it.
 */
#include "app/PanelStatusBar.h"

#include <qdrawutil.h>
#include <QPaintEvent>
#include <QPainter>

namespace tarvio::app {

PanelStatusBar::PanelStatusBar(QWidget* parent) : QStatusBar(parent) {
  setSizeGripEnabled(false);
}

void PanelStatusBar::SetPanelWidths(const QVector<int>& widths) {
  widths_ = widths;
  // One text more than there are widths, for the last panel; resizing keeps the texts of the
  // panels that remain.
  texts_.resize(widths_.size() + 1);
  update();
}

QRect PanelStatusBar::PanelRect(int panel) const {
  if (panel < 0 || panel >= PanelCount()) return {};
  int left = 0;
  for (int i = 0; i < panel; ++i) left += widths_[i];
  // With widths {100, 50}, panel 2 starts at 150 and takes the bar's width minus 150, never less
  // than 0.
  const int width = panel < widths_.size() ? widths_[panel] : std::max(0, this->width() - left);
  return QRect(left, 0, width, height());
}

void PanelStatusBar::SetPanelText(int panel, const QString& text, bool now) {
  if (panel < 0 || panel >= PanelCount() || texts_[panel] == text) return;
  texts_[panel] = text;
  if (now) {
    // repaint paints at once; update queues a paint for the event loop.
    repaint(PanelRect(panel));
  } else {
    update(PanelRect(panel));
  }
}

void PanelStatusBar::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.fillRect(event->rect(), palette().window());
  painter.setPen(palette().color(QPalette::WindowText));
  for (int i = 0; i < PanelCount(); ++i) {
    const QRect panel = PanelRect(i);
    // Only panels in the dirty area are drawn, so a one-panel update paints one panel.
    if (!panel.intersects(event->rect())) continue;
    // A lowered bevel with a pixel of room on each side of the next panel.
    const QRect frame = panel.adjusted(0, 1, -2, 0);
    qDrawShadePanel(&painter, frame, palette(), true, 1);
    const QRect text = frame.adjusted(3, 1, -2, -1);
    painter.save();
    painter.setClipRect(text);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, texts_[i]);
    painter.restore();
  }
}

}  // namespace tarvio::app

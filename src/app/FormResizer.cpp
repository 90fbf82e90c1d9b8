/*
 * Records the form's size with the geometry and font of each directly placed child, then rescales
 * them in proportion to a new client size. Record keeps named widgets that no layout manages and
 * that are not tab pages, plus status bars, whose height alone is set. Rescale always starts from
 * the recorded values, so repeated resizes do not compound rounding, and at exactly the recorded
 * size it restores them.
 */
#include "app/FormResizer.h"

#include "app/WindowFeedback.h"

#include <QLabel>
#include <QLayout>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>

#include <algorithm>
#include <cmath>

namespace tarvio::app {

namespace {

// Pages of a tab control fill it; the control places them.
bool FillsParent(const QWidget& widget) {
  const QWidget* parent = widget.parentWidget();
  return parent && qobject_cast<const QStackedWidget*>(parent) &&
         qobject_cast<const QTabWidget*>(parent->parentWidget());
}

bool IsControl(const QWidget& widget) {
  const QString name = widget.objectName();
  if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) return false;
  const QWidget* parent = widget.parentWidget();
  if (parent && parent->layout() && parent->layout()->indexOf(&widget) >= 0) return false;
  return !FillsParent(widget);
}

int Scaled(int value, double factor) {
  return int(std::lround(value * factor));
}

}  // namespace

void FormResizer::Record(QWidget& form, QWidget& client) {
  size_ = form.size();
  controls_.clear();
  for (QWidget* widget : form.findChildren<QWidget*>()) {
    if (widget == &client || widget->isWindow()) continue;
    const bool bar = qobject_cast<QStatusBar*>(widget) != nullptr;
    if (!bar && !IsControl(*widget)) continue;
    controls_.append({widget, widget->geometry(), widget->font(), bar});
  }
}

void FormResizer::Rescale(const QSize& clientSize) {
  // Before Record, or after recording an empty form, nothing is scaled.
  if (size_.isEmpty()) return;
  const bool recorded = clientSize == size_;
  // Example: recorded 800 wide and a client 1000 wide give h = 1.25, so a control at x 40 with
  // width 120 moves to x 50 with width 150.
  const double h = double(clientSize.width()) / size_.width();
  const double v = double(clientSize.height()) / size_.height();
  for (const Control& control : controls_) {
    QWidget* widget = control.widget;
    if (!widget) continue;
    QFont font = control.font;
    QRect bounds = control.bounds;
    if (!recorded) {
      bounds = QRect(Scaled(bounds.x(), h), Scaled(bounds.y(), v), Scaled(bounds.width(), h),
                     Scaled(bounds.height(), v));
      // A font sized in pixels reports pointSize -1 and keeps its size; point sizes follow the
      // vertical factor, clamped to kMinFontPt..kMaxFontPt.
      if (font.pointSize() > 0) {
        font.setPointSize(std::clamp(Scaled(control.font.pointSize(), v), kMinFontPt, kMaxFontPt));
      }
    }
    widget->setFont(font);
    if (control.heightOnly) {
      widget->setFixedHeight(bounds.height());
      continue;
    }
    widget->setGeometry(bounds);
    // A label that fits itself to its caption does so in its new font.
    if (auto* label = qobject_cast<QLabel*>(widget); label && IsAutoSizeLabel(*label)) {
      label->adjustSize();
    }
  }
}

}  // namespace tarvio::app

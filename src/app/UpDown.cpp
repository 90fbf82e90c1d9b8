/*
 * A press on the upper or lower half of the widget steps once and starts a timer that steps again,
 * first after 400 ms and then every 80 ms, until the button is released. Each step reads the
 * associated field, clamps and writes the result back. An event filter on the field keeps the
 * arrows' enabled state equal to the field's.
 */
#include "app/UpDown.h"

#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyleOption>
#include <QStylePainter>

#include <algorithm>

namespace tarvio::app {

namespace {
constexpr int kFirstRepeatMs = 400;
constexpr int kRepeatMs = 80;
}  // namespace

UpDown::UpDown(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  repeat_.setInterval(kFirstRepeatMs);
  connect(&repeat_, &QTimer::timeout, this, &UpDown::Repeat);
}

void UpDown::SetAssociate(QLineEdit* edit) {
  // The old field loses the filter, so it no longer drives this widget's enabled state.
  if (edit_) edit_->removeEventFilter(this);
  edit_ = edit;
  if (!edit_) return;
  edit_->installEventFilter(this);
  setEnabled(edit_->isEnabled());
  bool ok = false;
  const int shown = edit->text().toInt(&ok);
  // A field that shows no number leaves the stored position unchanged.
  if (ok) position_ = Clamp(shown);
}

void UpDown::setMinimum(int value) {
  min_ = value;
  // Keeps min_ <= max_: a minimum of 150 with a maximum of 100 raises the maximum to 150.
  max_ = std::max(max_, min_);
  position_ = Clamp(position_);
}

void UpDown::setMaximum(int value) {
  max_ = value;
  min_ = std::min(min_, max_);
  position_ = Clamp(position_);
}

int UpDown::Clamp(int value) const {
  return std::clamp(value, min_, max_);
}

int UpDown::position() const {
  if (const QLineEdit* edit = Associate()) {
    bool ok = false;
    // With the range 0..100, a field showing " 250" reads as 100.
    const int shown = edit->text().trimmed().toInt(&ok);
    if (ok) return Clamp(shown);
  }
  return position_;
}

void UpDown::setPosition(int value) {
  position_ = Clamp(value);
  if (QLineEdit* edit = Associate()) edit->setText(QString::number(position_));
}

void UpDown::step(int direction) {
  // Position 98, increment 5, direction +1: 103 is clamped to 100.
  setPosition(position() + direction * step_);
}

void UpDown::Repeat() {
  // From the second tick on, the interval is 80 ms; a press sets it back to 400 ms.
  repeat_.setInterval(kRepeatMs);
  if (pressed_ != 0) step(pressed_);
}

void UpDown::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // A press above the middle is the upper arrow (+1); anything else is the lower one (-1).
  pressed_ = event->position().y() < height() / 2.0 ? 1 : -1;
  step(pressed_);
  repeat_.setInterval(kFirstRepeatMs);
  repeat_.start();
  update();
}

void UpDown::mouseReleaseEvent(QMouseEvent*) {
  pressed_ = 0;
  repeat_.stop();
  update();
}

bool UpDown::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::EnabledChange && watched == edit_) {
    setEnabled(edit_->isEnabled());
    // A disabled widget gets no release event, so a held repeat is stopped here.
    if (!isEnabled()) {
      pressed_ = 0;
      repeat_.stop();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void UpDown::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  const int half = height() / 2;
  // The lower half takes the odd pixel: a height of 21 gives halves of 10 and 11.
  const QRect halves[2] = {QRect(0, 0, width(), half), QRect(0, half, width(), height() - half)};
  for (int i = 0; i < 2; ++i) {
    QStyleOptionButton button;
    button.initFrom(this);
    button.rect = halves[i];
    const bool down = (i == 0 && pressed_ == 1) || (i == 1 && pressed_ == -1);
    button.state |= down ? QStyle::State_Sunken : QStyle::State_Raised;
    painter.drawPrimitive(QStyle::PE_PanelButtonBevel, button);
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = halves[i].adjusted(3, 2, -3, -2);
    // The arrow of a pressed half moves one pixel down and right, so it looks sunken.
    if (down) arrow.rect.translate(1, 1);
    painter.drawPrimitive(i == 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown,
                          arrow);
  }
}

}  // namespace tarvio::app

/*
 * Turns key presses into the character they type and lets a KeyFilter swallow presses whose
 * character its predicate refuses; every other event passes on unchanged.
 */
#include "app/KeyFilter.h"

#include "core/Text.h"

#include <QKeyEvent>

namespace tarvio::app {

std::optional<QChar> TypedChar(const QKeyEvent& event) {
  switch (event.key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Delete:
      return std::nullopt;
    case Qt::Key_Backspace:
      return QChar(8);
    case Qt::Key_Return:
    case Qt::Key_Enter:
      return QChar(event.modifiers() & Qt::ControlModifier ? 10 : 13);
    default:
      break;
  }
  const QString text = event.text();
  // Arrows, function keys and other keys without text type nothing and pass.
  if (text.isEmpty()) return std::nullopt;
  return text.front();
}

bool KeyFilter::Digit(QChar c) {
  return c >= u'0' && c <= u'9';
}

bool KeyFilter::DigitOrBackspace(QChar c) {
  return tarvio::DigitOrBackspace(c);
}

bool KeyFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const std::optional<QChar> typed = TypedChar(*static_cast<QKeyEvent*>(event));
    // Returning true consumes the press.
    if (typed && !accepts_(*typed)) return true;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace tarvio::app

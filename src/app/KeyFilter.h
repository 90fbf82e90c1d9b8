#pragma once

#include <QObject>

#include <functional>
#include <optional>

class QKeyEvent;

namespace tarvio::app {

// The character a key press types, as the key filters see it: Backspace is 8
// and Enter 13 (10 with Ctrl), Ctrl with a letter its control code. Keys that
// command rather than type (arrows, Delete, Tab, Escape, function keys) type
// nothing and always pass, so the filters never stop navigation or the
// cancelling of an edit.
std::optional<QChar> TypedChar(const QKeyEvent& event);

// Swallows every typed character that `accepts` refuses, before the widget it
// watches sees it. Watches any number of widgets.
class KeyFilter : public QObject {
 public:
  using Accepts = std::function<bool(QChar)>;
  explicit KeyFilter(Accepts accepts, QObject* parent = nullptr)
      : QObject(parent), accepts_(std::move(accepts)) {}

  // Digits "0" to "9" and Backspace.
  static bool DigitOrBackspace(QChar c);
  // Digits only: Backspace is swallowed too.
  static bool Digit(QChar c);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Accepts accepts_;
};

}  // namespace tarvio::app

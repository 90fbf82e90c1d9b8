#include "app/WindowClock.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace tarvio::app {
namespace {

// Drops the user's input to every object of the program, and a window's
// request to close, while it is installed. A modal window opened meanwhile is
// the exception: the user cannot open one then, so the program did (a hang-up
// of the port shows its message from inside a pause), and it must be
// answerable or the pause would never end.
class InputBlocker : public QObject {
 public:
  InputBlocker() : modalBefore_(QApplication::activeModalWidget()) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~InputBlocker() override { QCoreApplication::instance()->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (InOpenedModal(watched)) return false;
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TabletPress:
      case QEvent::TabletRelease:
        return true;
      case QEvent::Close: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->isWindow()) {
          event->ignore();
          return true;
        }
        return false;
      }
      default:
        return false;
    }
  }

 private:
  bool InOpenedModal(QObject* watched) const {
    QWidget* modal = QApplication::activeModalWidget();
    auto* widget = qobject_cast<QWidget*>(watched);
    return modal != nullptr && modal != modalBefore_ && widget != nullptr &&
           (widget == modal || modal->isAncestorOf(widget));
  }

  QPointer<QWidget> modalBefore_;
};

}  // namespace

void WindowClock::Pause(int ms) {
  if (ms <= 0 || QCoreApplication::instance() == nullptr) return ServingClock::Pause(ms);
  const InputBlocker blocker;
  ServingClock::Pause(ms);
}

}  // namespace tarvio::app

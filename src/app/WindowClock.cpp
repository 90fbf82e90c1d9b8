#include "app/WindowClock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

namespace tarvio::app {
namespace {

// Drops the user's input to every object of the program, and a window's
// request to close, while it is installed.
class InputBlocker : public QObject {
 public:
  InputBlocker() { QCoreApplication::instance()->installEventFilter(this); }
  ~InputBlocker() override { QCoreApplication::instance()->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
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
};

}  // namespace

void WindowClock::Pause(int ms) {
  if (ms <= 0) return;
  if (QCoreApplication::instance() == nullptr) {
    SystemClock::Pause(ms);
    return;
  }
  struct Holding {
    int& held;
    explicit Holding(int& h) : held(h) { ++held; }
    ~Holding() { --held; }
  } holding(ticksHeld_);
  const InputBlocker blocker;
  QEventLoop loop;
  QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::ExcludeSocketNotifiers);
}

}  // namespace tarvio::app

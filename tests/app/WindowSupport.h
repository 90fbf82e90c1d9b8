#pragma once

#include "app/TForm1.h"
#include "app/WindowFeedback.h"
#include "jobs/Station.h"
#include "ui_TForm1.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

namespace tarvio::app::test {

// Runs the event loop until `done` holds or `ms` have passed.
inline bool WaitFor(const std::function<bool()>& done, int ms = 2000) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QTest::qSleep(5);
  }
  return true;
}

// A main window on screen whose message boxes are recorded as
// "title|text" and answered from a script (No, or OK, when it runs out).
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { Start(Settings{}); }

  void Start(const Settings& settings) {
    window.reset();
    window = std::make_unique<TForm1>();
    window->feedback().answer = [this](const QMessageBox& box) {
      boxes << box.windowTitle() + "|" + box.text();
      if (answers.empty()) {
        return box.standardButtons() & QMessageBox::No ? QMessageBox::No : QMessageBox::Ok;
      }
      const QMessageBox::StandardButton answer = answers.front();
      answers.pop_front();
      return answer;
    };
    window->FormCreate(settings);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  Ui::TForm1& ui() { return window->ui(); }
  Station& station() { return window->station(); }

  std::unique_ptr<TForm1> window;
  QStringList boxes;
  std::deque<QMessageBox::StandardButton> answers;
};

}  // namespace tarvio::app::test

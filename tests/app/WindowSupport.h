#pragma once

#include "ScopedEnv.h"
#include "app/TForm1.h"
#include "app/WindowFeedback.h"
#include "app/settings/SettingsFile.h"
#include "core/IniFile.h"
#include "jobs/Station.h"
#include "ui_TForm1.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QTemporaryDir>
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

// Where every laid-out control of `window` lies and whether it shows, but
// for those of `dialog` (the views' own scroll bars and viewports come and
// go with their rows, and have no names).
inline QStringList LaidOut(const QWidget& window, const QWidget& dialog) {
  QStringList geometries;
  for (const QWidget* w : window.findChildren<QWidget*>()) {
    const QString name = w->objectName();
    if (name.isEmpty() || name.startsWith("qt_") || w == &dialog || dialog.isAncestorOf(w)) {
      continue;
    }
    const QRect g = w->geometry();
    geometries << QStringLiteral("%1 %2,%3 %4x%5 %6")
                      .arg(name)
                      .arg(g.x())
                      .arg(g.y())
                      .arg(g.width())
                      .arg(g.height())
                      .arg(w->isVisible());
  }
  return geometries;
}

// A main window on screen whose message boxes are recorded as
// "title|text" and answered from a script (No, or OK, when it runs out).
// The program's folder (TARVIO_HOME) and the user's configuration folder
// (XDG_CONFIG_HOME, where the autostart entry goes) are temporary folders;
// the settings file is "tarvio.ini" in the first. Each test starts as a first
// start, with no settings file.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    StartOnFile();
  }

  // A new window started on the settings file as it is now.
  void StartOnFile(bool simulate = false, bool concentrator = false) {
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
    window->FormCreate({settingsFile, simulate, concentrator});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  // A new window started on a settings file that holds `settings`.
  void Start(const Settings& settings) {
    IniFile ini;
    WriteSettings(ini, settings);
    ASSERT_TRUE(ini.Save(settingsFile));
    StartOnFile();
  }

  Ui::TForm1& ui() { return window->ui(); }
  Station& station() { return window->station(); }

  QTemporaryDir home;
  tarvio::test::ScopedEnv programFolder{"TARVIO_HOME", home.path()};
  tarvio::test::ScopedEnv userConfig{"XDG_CONFIG_HOME", home.filePath("config")};
  QString settingsFile = home.filePath("tarvio.ini");
  std::unique_ptr<TForm1> window;
  QStringList boxes;
  std::deque<QMessageBox::StandardButton> answers;
};

}  // namespace tarvio::app::test

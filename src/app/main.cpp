#include "app/Application.h"
#include "app/TForm1.h"
#include "app/UpDown.h"
#include "app/WindowFeedback.h"
#include "app/settings/SettingsFile.h"
#include "core/SignalBridge.h"
#include "core/Version.h"
#include "jobs/Station.h"
#include "ui_TForm1.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv) {
  using namespace tarvio;
  // Before anything else, so that an early request to end is kept for the
  // window.
  SignalBridge::Install();
  QApplication application(argc, argv);
  app::SetUpApplication(application);
  QCoreApplication::setApplicationVersion(kVersion);

  QCommandLineParser parser;
  parser.setApplicationDescription("Tarvio: M-Bus master");
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption simulate(
      "simulate",
      "Select the simulated bus \"SIM\" at 2400 Bd and open it at start; the stored port "
      "settings are left as they are.");
  const QCommandLineOption screenshot(
      "screenshot", "Save a picture of the window, once it has started, as FILE (PNG) and end.",
      "FILE");
  parser.addOption(simulate);
  parser.addOption(screenshot);
  parser.process(application);

  app::TForm1 window;
  // "<program>.ini" in the program's folder (see SystemPlatform).
  const QString settingsFile =
      QDir(window.station().seams.platform.ProgramFolder())
          .filePath(SettingsFileName(QCoreApplication::applicationFilePath()));
  window.FormCreate({settingsFile, parser.isSet(simulate)});
  window.show();

  SignalBridge bridge([&window](int) { window.CloseOnRequest(); });

  int status = 0;
  if (parser.isSet(screenshot)) {
    const QString file = parser.value(screenshot);
    // The picture's own response delay is not the user's: the stored one is
    // back before the close saves it.
    const int delay = window.ui().UD_delay->position();
    const auto grab = [&window, &status, file, delay] {
      if (!window.grab().save(file, "PNG")) {
        std::fprintf(stderr, "tarvio: cannot write %s\n", qPrintable(file));
        status = 1;
      }
      window.ui().UD_delay->setPosition(delay);
      window.CloseOnRequest();
    };
    if (window.station().port.Port_open) {
      // The picture shows the simulated bus after a search of its addresses:
      // the question is answered Yes, the response delay leaves time for the
      // counters' long replies, and the picture is taken when the search ends.
      window.feedback().answer = [](const QMessageBox&) { return QMessageBox::Yes; };
      window.ui().UD_delay->setPosition(700);
      window.ui().Butt_search->click();
      auto* poll = new QTimer(&window);
      QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, grab] {
        if (window.station().busJobs.Running() != nullptr) return;
        poll->stop();
        grab();
      });
      poll->start(100);
    } else {
      // Give the window time to lay itself out and paint once.
      QTimer::singleShot(500, &window, grab);
    }
  }
  const int loop = application.exec();
  return status != 0 ? status : loop;
}

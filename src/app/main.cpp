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
#include <memory>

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
  const QCommandLineOption concentrator(
      "concentrator",
      "Show and enable the tab \"KORVEX setup\" of the KORVEX concentrator, which is hidden and "
      "disabled otherwise.");
  const QCommandLineOption screenshot(
      "screenshot", "Save a picture of the window, once it has started, as FILE (PNG) and end.",
      "FILE");
  parser.addOption(simulate);
  parser.addOption(concentrator);
  parser.addOption(screenshot);
  parser.process(application);

  app::TForm1 window;
  // "<program>.ini" in the program's folder (see SystemPlatform).
  const QString settingsFile =
      QDir(window.station().seams.platform.ProgramFolder())
          .filePath(SettingsFileName(QCoreApplication::applicationFilePath()));
  window.FormCreate({settingsFile, parser.isSet(simulate), parser.isSet(concentrator)});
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
      // With the concentrator's tab, that tab then takes the devices found,
      // asks the concentrator for its main info, sets all parameters of every
      // entry and asks for the first entry; the picture shows the tab once
      // that answer is in.
      window.feedback().answer = [](const QMessageBox&) { return QMessageBox::Yes; };
      window.ui().UD_delay->setPosition(700);
      window.ui().Butt_search->click();
      auto* poll = new QTimer(&window);
      const bool kvxTab = parser.isSet(concentrator);
      auto kvxStep = std::make_shared<int>(0);
      QObject::connect(poll, &QTimer::timeout, &window, [&window, poll, grab, kvxTab, kvxStep] {
        if (window.station().busJobs.Running() != nullptr) return;
        Ui::TForm1& ui = window.ui();
        if (kvxTab && *kvxStep == 0) {
          ui.PageControl1->setCurrentWidget(ui.TabSheet2);
          for (QPushButton* button : {ui.BitBtn55, ui.BitBtn32, ui.BitBtn28, ui.BitBtn41}) {
            button->click();
          }
        } else if (kvxTab && *kvxStep == 1) {
          // After the readout's answer: a command written while the line has
          // not yet fallen quiet would run into the one before.
          poll->stop();
          QTimer::singleShot(1000, &window, [&window, grab] {
            Ui::TForm1& ui = window.ui();
            ui.Grid_devices2->setCurrentIndex(ui.Grid_devices2->model()->index(0, 1));
            ui.BitBtn31->click();
            QTimer::singleShot(1000, &window, grab);
          });
        } else {
          poll->stop();
          QTimer::singleShot(kvxTab ? 1000 : 0, &window, grab);
        }
        ++*kvxStep;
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

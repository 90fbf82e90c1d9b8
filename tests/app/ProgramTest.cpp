#include "WindowSupport.h"

#include "app/PanelStatusBar.h"
#include "core/SignalBridge.h"
#include "support/Files.h"

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>

namespace tarvio::app::test {
namespace {

QProcessEnvironment ProgramEnvironment(const QString& home) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("TARVIO_HOME", home);
  env.insert("XDG_CONFIG_HOME", home + "/config");
  return env;
}

TEST(Program, SimulatedStartRendersTheWindowWithThePortOpenAndKeepsTheStoredPort) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  // The program's settings file: "tarvio.ini" in TARVIO_HOME.
  const QString settings = home.filePath("tarvio.ini");
  const QByteArray port = "[Com port]\r\nName=/dev/ttyS7\r\nSpeed=9600\r\n";
  tarvio::test::WriteAll(settings, port + "[Other]\r\nDelay=1500\r\nDigitsDP=5\r\n");
  const QString picture = home.filePath("main.png");
  QProcess program;
  program.setProcessEnvironment(ProgramEnvironment(home.path()));
  program.start(TARVIO_BINARY, {"--simulate", "--screenshot", picture});
  ASSERT_TRUE(program.waitForFinished(30000));
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  const QImage image(picture);
  EXPECT_EQ(image.size(), QSize(1033, 817));

  // Read at start and written at the end, the stored port keys left alone
  // (the missing ones get a first start's), the user's response delay kept
  // although the picture's search used its own.
  const QByteArray stored = tarvio::test::ReadAll(settings);
  EXPECT_TRUE(stored.startsWith(port + "Parity=Even\r\n")) << stored.toStdString();
  EXPECT_TRUE(stored.contains("AutoOpen=0\r\n[Other]\r\nDelay=1500\r\n")) << stored.toStdString();
  EXPECT_TRUE(stored.contains("\r\nDigitsDP=5\r\n")) << stored.toStdString();
  EXPECT_TRUE(stored.contains("\r\nLastFile=\r\n[Energy]\r\n")) << stored.toStdString();
  EXPECT_FALSE(stored.contains("SIM"));
}

TEST(Program, EndsWithStatusZeroWithinASecondOfTermOrInt) {
  for (int signal : {SIGTERM, SIGINT}) {
    QTemporaryDir home;
    QProcess program;
    program.setProcessEnvironment(ProgramEnvironment(home.path()));
    program.start(TARVIO_BINARY, {"--simulate"});
    ASSERT_TRUE(program.waitForStarted(5000));
    // Long enough for the window to be up, even under the sanitizers.
    EXPECT_FALSE(program.waitForFinished(2500)) << program.readAllStandardError().toStdString();
    QElapsedTimer elapsed;
    elapsed.start();
    ::kill(pid_t(program.processId()), signal);
    ASSERT_TRUE(program.waitForFinished(5000));
    EXPECT_LT(elapsed.elapsed(), 1000) << signal;
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << signal;
    EXPECT_EQ(program.exitCode(), 0) << signal << program.readAllStandardError().toStdString();
  }
}

TEST_F(WindowTest, ASignalClosesAnOpenBoxAndTheWindowWithoutAsking) {
  ui().Combo_com_name->setEditText("SIM");
  window->BitBtn3Click();
  ASSERT_TRUE(station().port.Port_open);
  SignalBridge bridge([this](int) { window->CloseOnRequest(); });

  // The close question as the user would see it, answered by nobody.
  window->feedback().answer = nullptr;
  bool boxSeen = false;
  QTimer::singleShot(200, [&] {
    boxSeen = QApplication::activeModalWidget() != nullptr;
    ::raise(SIGTERM);
  });
  // Should the signal not arrive, the box must not hold up the tests.
  QTimer rescue;
  rescue.setSingleShot(true);
  QObject::connect(&rescue, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  rescue.start(5000);
  window->BitBtn5Click();
  EXPECT_TRUE(rescue.isActive()) << "the signal did not close the box";

  EXPECT_TRUE(boxSeen);
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(station().port.Port_open);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
}  // namespace tarvio::app::test

#include "app/Application.h"

#include <QApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  // Also when GoogleTest lists the tests at build time, without the test
  // environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  tarvio::app::SetUpApplication(app);
  // Windows come and go between tests; the application must not quit.
  QApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

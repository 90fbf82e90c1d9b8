#include "core/Platform.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tarvio {
namespace {

TEST(Platform, SettingsLiveInTarvioHomeElseBesideTheProgramElseWithTheUser) {
  QTemporaryDir program;
  ASSERT_TRUE(program.isValid());
  const QString user = "/home/k/.config/Tarvio";
  struct Case {
    QString home, programFolder, expected;
  };
  const Case cases[] = {
      {"/srv/site", program.path(), "/srv/site"},
      {"", program.path(), program.path()},
      // A folder the program cannot write (tests run as root, for whom only
      // a missing folder is one).
      {"", program.filePath("missing"), user},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SettingsFolder(c.home, c.programFolder, user), c.expected)
        << c.programFolder.toStdString();
  }
}

TEST(Platform, TarvioHomeMovesTheSettingsButNotTheExecutablesFolder) {
  int argc = 1;
  char name[] = "test_core";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  const SystemPlatform platform;
  const bool wasSet = qEnvironmentVariableIsSet("TARVIO_HOME");
  const QByteArray old = qgetenv("TARVIO_HOME");
  qputenv("TARVIO_HOME", "/srv/site");
  EXPECT_EQ(platform.ProgramFolder(), "/srv/site");
  EXPECT_EQ(platform.ManualFolder(), QCoreApplication::applicationDirPath());
  qunsetenv("TARVIO_HOME");
  // The test's own folder can be written.
  EXPECT_EQ(platform.ProgramFolder(), QCoreApplication::applicationDirPath());
  if (wasSet) qputenv("TARVIO_HOME", old);
}

TEST(Platform, AnInstalledProgramKeepsItsManualInShareAndNothingBesideItself) {
  QTemporaryDir prefix;
  ASSERT_TRUE(prefix.isValid());
  const QDir root(prefix.path());
  ASSERT_TRUE(root.mkpath("bin") && root.mkpath("build"));
  // Where it was built: nothing installed beside it.
  EXPECT_EQ(InstalledManualFolder(root.filePath("bin")), QString());
  ASSERT_TRUE(root.mkpath("share/tarvio"));
  EXPECT_EQ(InstalledManualFolder(root.filePath("bin")), root.filePath("share/doc/tarvio"));
  // Only a bin folder is an installed program's.
  EXPECT_EQ(InstalledManualFolder(root.filePath("build")), QString());
}

}  // namespace
}  // namespace tarvio

/*
 * Tests the autostart desktop entry: its text, the folder it goes in, and how it is written,
 * replaced and deleted. ScopedEnv sets XDG_CONFIG_HOME only for its own scope, so each case picks
 * its folder, and a temporary folder keeps the files apart from the user's own. FileSizeLimit
 * limits how large a file may grow, which makes a write stop short partway.
 */
#include "app/settings/Autostart.h"

#include "ScopedEnv.h"
#include "support/Files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tarvio::test {
namespace {

TEST(Autostart, TheEntryStartsTheProgramByItsQuotedPath) {
  // The Exec value is the program path in double quotes.
  EXPECT_EQ(AutostartEntry("Orvand reader", "/opt/tarvio/bin/tarvio"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=Orvand reader\n"
            "Exec=\"/opt/tarvio/bin/tarvio\"\n");
  // What the format reserves inside quotes is escaped; a backslash is escaped
  // once for the quotes and once more for the file's value escapes.
  const std::pair<const char*, const char*> paths[] = {
      {"/home/k/My Apps/tarvio", "Exec=\"/home/k/My Apps/tarvio\""},
      {"/srv/$HOME/a\"b`c", "Exec=\"/srv/\\\\$HOME/a\\\\\"b\\\\`c\""},
      {"/srv/a\\b", "Exec=\"/srv/a\\\\\\\\b\""},
      {"/srv/100%/tarvio", "Exec=\"/srv/100%%/tarvio\""},
      {"/srv/Öres/tarvio", "Exec=\"/srv/Öres/tarvio\""},
  };
  // Only the last line of each entry is compared, with the newline before and after, so the whole
  // Exec line must match exactly.
  for (const auto& [path, line] : paths) {
    const QString entry = QString::fromUtf8(AutostartEntry("Orvand reader", path));
    EXPECT_TRUE(entry.endsWith("\n" + QString::fromUtf8(line) + "\n")) << entry.toStdString();
  }
}

TEST(Autostart, FolderFollowsXdgConfigHome) {
  {
    ScopedEnv home("XDG_CONFIG_HOME", "/srv/config");
    EXPECT_EQ(AutostartFolder(), "/srv/config/autostart");
  }
  // Neither an empty value nor a relative path is used; both fall back to .config/autostart in the
  // home folder.
  for (const char* unusable : {"", "relative/config"}) {
    ScopedEnv home("XDG_CONFIG_HOME", unusable);
    EXPECT_EQ(AutostartFolder(), QDir::home().filePath(".config/autostart")) << unusable;
  }
}

TEST(Autostart, WriteMakesTheFolderAndReplacesTheEntryDeleteRemovesIt) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // The config folder does not exist yet, so WriteAutostart has to create config/autostart itself.
  ScopedEnv home("XDG_CONFIG_HOME", folder.filePath("config"));
  const QString entry = folder.filePath("config/autostart/Orvand reader.desktop");

  ASSERT_TRUE(WriteAutostart("Orvand reader", "/opt/a/tarvio"));
  EXPECT_EQ(ReadAll(entry), AutostartEntry("Orvand reader", "/opt/a/tarvio"));
  // A second write replaces the entry with the new path.
  ASSERT_TRUE(WriteAutostart("Orvand reader", "/opt/b/tarvio"));
  EXPECT_EQ(ReadAll(entry), AutostartEntry("Orvand reader", "/opt/b/tarvio"));

  DeleteAutostart("Orvand reader");
  EXPECT_FALSE(QFile::exists(entry));
  // A second delete, with no entry there, must not fail.
  DeleteAutostart("Orvand reader");  // nothing there: nothing happens
  EXPECT_TRUE(QDir(folder.filePath("config/autostart")).isEmpty());
}

// A full disk or a file size limit: the write fails, and the entry there
// before stays whole (no empty entry, no leftover temporary file).
TEST(Autostart, AWriteCutShortFailsAndKeepsTheOldEntry) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  ScopedEnv home("XDG_CONFIG_HOME", folder.filePath("config"));
  const QString entry = folder.filePath("config/autostart/Orvand reader.desktop");
  ASSERT_TRUE(WriteAutostart("Orvand reader", "/opt/a/tarvio"));
  const QByteArray old = ReadAll(entry);
  // With no room, or with only 20 bytes, the write stops before the entry is complete.
  for (const rlim_t room : {0, 20}) {
    const FileSizeLimit limit(room);
    EXPECT_FALSE(WriteAutostart("Orvand reader", "/opt/b/tarvio")) << room;
  }
  EXPECT_EQ(ReadAll(entry), old);
  // No temporary file is left next to the entry.
  EXPECT_EQ(QDir(folder.filePath("config/autostart")).entryList(QDir::Files),
            QStringList{"Orvand reader.desktop"});
}

TEST(Autostart, WriteFailsWhenTheFolderCannotBeMade) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // A plain file named config stands where the folder would go, so the folder cannot be made.
  WriteAll(folder.filePath("config"), "");
  ScopedEnv home("XDG_CONFIG_HOME", folder.filePath("config"));
  EXPECT_FALSE(WriteAutostart("Orvand reader", "/opt/a/tarvio"));
  DeleteAutostart("Orvand reader");
  // Deleting does not touch that file.
  EXPECT_EQ(ReadAll(folder.filePath("config")), "");
}

}  // namespace
}  // namespace tarvio::test

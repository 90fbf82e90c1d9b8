/*
 * Checks the translation between the Settings struct and the ini file, and the file operations
 * around it. ReadSettings takes each key from an IniFile and falls back to the default for any key
 * whose value does not parse. WriteSettings puts the keys into an IniFile in a fixed order, leaves
 * other content and, when asked, the stored port keys untouched, and adds the Line section only
 * once echo has been turned on. EnsureSettingsFile, LoadSettings and SaveSettings are tested
 * against a temporary folder, including failures that must leave the existing file as it was.
 */
#include "app/settings/SettingsFile.h"

#include "core/Errors.h"
#include "support/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tarvio::test {
namespace {

TEST(SettingsFile, ReadsEveryKeyAndFallsBackKeyByKey) {
  // Section and key names match regardless of case: "[COM PORT]" and "name" are read as the Com
  // port section and its Name key.
  const IniFile ini = IniFile::Parse(
      "[COM PORT]\r\n"
      "name=/dev/ttyUSB0\r\n"
      "Timeout=ten\r\n"  // kept as text: the window reports it
      "RTS=2\r\n"        // any integer but 0 is true
      "AutoOpen=yes\r\n"
      "[Energy]\r\n"
      "Devices=0x1F\r\n"
      "DevicesMin=one\r\n"
      "[Other]\r\n"
      "Separator=;\r\n"
      "AutoLoad=-1\r\n"
      "Velmora=0\r\n"
      "Delay=\r\n"
      "DigitsDP= 6 \r\n"
      "LastFile=C:\\Sites\\north.orv\r\n"
      "[Tarriff3]\r\n"
      "Duration=45\r\n");
  // Only the keys that parse differ from the defaults. "0x1F" is read as hex 31, RTS=2 and
  // AutoLoad=-1 count as true, and " 6 " is trimmed to 6. "yes", "one", "0" and the empty Delay
  // leave their defaults.
  Settings expected;
  expected.comPort.Name = "/dev/ttyUSB0";
  expected.comPort.Timeout = "ten";
  expected.comPort.RTS = true;
  expected.energy.Devices = 31;
  expected.other.AutoLoad = true;
  expected.other.DigitsDP = 6;
  expected.other.LastFile = "C:\\Sites\\north.orv";
  // Section [Tarriff3] fills tariffs[2], because the file counts tariffs from 1. Durations stay
  // text.
  expected.tariffs[2].Duration = "45";
  EXPECT_EQ(ReadSettings(ini), expected);
  // Nothing stored: a first start.
  EXPECT_EQ(ReadSettings(IniFile()), Settings{});
}

TEST(SettingsFile, ANewFileGetsEverySectionAndKeyInOrder) {
  Settings s;
  // The brace lists follow the file's key order: Name, Speed, Parity, Data bits, Stop bits,
  // Timeout, RTS, AutoOpen; then Devices, DevicesMin; then Separator, AutoLoad, AutoRun, Velmora,
  // Delay, DigitsDP, LastFile; and StartTime, Duration for each tariff.
  s.comPort = {"COM1", "2400", "None", "7", "2", "40", true, true};
  s.energy = {250, 3};
  s.other = {",", true, true, true, 9900, 0, "/home/k/site.orv"};
  s.tariffs[0] = {"06", "12"};
  s.tariffs[3] = {"22", "8"};
  IniFile ini;
  WriteSettings(ini, s);
  // All four tariff sections are written, the unset ones with empty values. Booleans are written
  // as 1.
  EXPECT_EQ(ini.Bytes(),
            "[Com port]\r\nName=COM1\r\nSpeed=2400\r\nParity=None\r\nData bits=7\r\n"
            "Stop bits=2\r\nTimeout=40\r\nRTS=1\r\nAutoOpen=1\r\n"
            "[Energy]\r\nDevices=250\r\nDevicesMin=3\r\n"
            "[Other]\r\nSeparator=,\r\nAutoLoad=1\r\nAutoRun=1\r\nVelmora=1\r\nDelay=9900\r\n"
            "DigitsDP=0\r\nLastFile=/home/k/site.orv\r\n"
            "[Tarriff1]\r\nStartTime=06\r\nDuration=12\r\n"
            "[Tarriff2]\r\nStartTime=\r\nDuration=\r\n"
            "[Tarriff3]\r\nStartTime=\r\nDuration=\r\n"
            "[Tarriff4]\r\nStartTime=22\r\nDuration=8\r\n");
  // Reading back what was written gives the same settings.
  EXPECT_EQ(ReadSettings(ini), s);
}

TEST(SettingsFile, TheEchoGoesIntoASectionOfItsOwnOnceItIsOn) {
  // Off and not in the file: a file as the other keys make it, nothing more.
  Settings s;
  IniFile ini;
  WriteSettings(ini, s);
  EXPECT_FALSE(ini.Bytes().contains("[Line]"));
  EXPECT_TRUE(ini.Bytes().endsWith("[Tarriff4]\r\nStartTime=\r\nDuration=\r\n"));
  EXPECT_FALSE(ReadSettings(ini).line.Echo);

  s.line.Echo = true;
  // Writing again into the same IniFile updates it in place, so the Line section is appended after
  // the last tariff section.
  WriteSettings(ini, s);
  EXPECT_TRUE(ini.Bytes().endsWith("Duration=\r\n[Line]\r\nEcho=1\r\n"));
  EXPECT_TRUE(ReadSettings(ini).line.Echo);
  // Once there it stays, also when switched off.
  s.line.Echo = false;
  WriteSettings(ini, s);
  EXPECT_TRUE(ini.Bytes().endsWith("Duration=\r\n[Line]\r\nEcho=0\r\n"));
  EXPECT_FALSE(ReadSettings(ini).line.Echo);
}

TEST(SettingsFile, WithoutThePortTheStoredComPortKeysStayAsTheyAre) {
  const QByteArray stored =
      "[Com port]\r\nName=COM4\r\nSpeed=9600\r\n"
      "[Other]\r\nDelay=700\r\n";
  Settings s;
  s.comPort.Name = "SIM";
  s.other.Delay = 1500;
  IniFile ini = IniFile::Parse(stored);
  // With writePort false, the stored Name and Speed stay in the file even though the settings hold
  // "SIM", while Delay is still updated.
  WriteSettings(ini, s, /*writePort=*/false);
  const QByteArray bytes = ini.Bytes();
  // Keys the file lacks get the values a start reads for them.
  EXPECT_TRUE(
      bytes.startsWith("[Com port]\r\nName=COM4\r\nSpeed=9600\r\nParity=Even\r\n"
                       "Data bits=8\r\nStop bits=1\r\nTimeout=0\r\nRTS=0\r\nAutoOpen=0\r\n"
                       "[Other]\r\nDelay=1500\r\n"))
      << bytes.toStdString();
  // The missing port keys go into the existing section rather than into a second Com port section.
  EXPECT_EQ(bytes.count("Com port"), 1);

  // A new file has its sections in their order, the port section first.
  IniFile fresh;
  WriteSettings(fresh, s, /*writePort=*/false);
  // A file without a stored port gets the default name COM3 in place of the settings' own.
  EXPECT_TRUE(fresh.Bytes().startsWith("[Com port]\r\nName=COM3\r\n"))
      << fresh.Bytes().toStdString();
  EXPECT_TRUE(fresh.Bytes().contains("AutoOpen=0\r\n[Energy]\r\n"));
  EXPECT_FALSE(fresh.Bytes().contains("SIM"));
}

TEST(SettingsFile, NameIsTheProgramsWithIniForItsExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/tarvio/bin/tarvio", "tarvio.ini"},
      {"C:/Program Files/Tarvio/tarvio.exe", "tarvio.ini"},
      {"/home/k/my.tools/reader.v2.bin", "reader.v2.ini"},
  };
  // Only the last extension is replaced and the directory is dropped, so "reader.v2.bin" becomes
  // "reader.v2.ini".
  for (const auto& [program, name] : cases) EXPECT_EQ(SettingsFileName(program), name) << program;
}

class SettingsFileOnDisk : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder.isValid()); }
  QTemporaryDir folder;
  // The path is built from the folder, so the folder must be declared first for its member
  // initializer to run first.
  const QString path = folder.filePath("tarvio.ini");
};

TEST_F(SettingsFileOnDisk, EnsureCreatesAMissingFileEmptyAndNeverReplacesOne) {
  ASSERT_TRUE(EnsureSettingsFile(path));
  EXPECT_TRUE(QFileInfo(path).isFile());
  // A missing file is created with no content at all.
  EXPECT_EQ(ReadAll(path), "");
  WriteAll(path, "[Other]\r\nDelay=700\r\n");
  ASSERT_TRUE(EnsureSettingsFile(path));
  EXPECT_EQ(ReadAll(path), "[Other]\r\nDelay=700\r\n");
  EXPECT_EQ(LoadSettings(path)->other.Delay, 700);

  // No file to be had: under a regular file, or the name taken by a folder.
  WriteAll(folder.filePath("plain"), "x");
  // The parent of this path is a regular file, so no file can be created under it.
  EXPECT_FALSE(EnsureSettingsFile(folder.filePath("plain/tarvio.ini")));
  ASSERT_TRUE(QDir(folder.path()).mkdir("taken.ini"));
  EXPECT_FALSE(EnsureSettingsFile(folder.filePath("taken.ini")));
  // LoadSettings gives an empty result for a path that is a folder, and the folder is left in
  // place.
  EXPECT_FALSE(LoadSettings(folder.filePath("taken.ini")));
  EXPECT_TRUE(QFileInfo(folder.filePath("taken.ini")).isDir());
}

TEST_F(SettingsFileOnDisk, SaveKeepsWhatElseTheFileHoldsOrFailsWithoutDamage) {
  // The comment line and the unknown [Notes] section must survive the save.
  const QByteArray stored = "; ours\r\n[Other]\r\nDelay=700\r\n[Notes]\r\nKept=yes\r\n";
  WriteAll(path, stored);
  Settings s;
  s.other.Delay = 800;
  SaveSettings(path, s);
  const QByteArray saved = ReadAll(path);
  EXPECT_TRUE(saved.startsWith("; ours\r\n[Other]\r\nDelay=800\r\n")) << saved.toStdString();
  // Sections missing from the stored file are appended after the existing content, starting with
  // the port section.
  EXPECT_TRUE(saved.contains("[Notes]\r\nKept=yes\r\n[Com port]\r\nName=COM3\r\n"));
  EXPECT_EQ(*LoadSettings(path), s);

  // A full disk: the message names the file, the old file stays whole and
  // no temporary file is left behind.
  s.other.Delay = 900;
  try {
    // The limit of 10 is far smaller than the settings file, so the write fails while this object
    // is in scope.
    FileSizeLimit full(10);
    SaveSettings(path, s);
    ADD_FAILURE() << "no error";
  } catch (const Error& error) {
    EXPECT_EQ(error.Text(), "Unable to write to " + path);
  }
  EXPECT_EQ(ReadAll(path), saved);
  // Only the settings file is in the folder, so nothing else written during the save remains.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"tarvio.ini"});

  const QString nowhere = folder.filePath("tarvio.ini/below.ini");
  // Here the parent is the settings file, not a folder, so the save throws.
  EXPECT_THROW(SaveSettings(nowhere, s), Error);
}

}  // namespace
}  // namespace tarvio::test

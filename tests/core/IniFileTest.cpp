#include "core/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tarvio {
namespace {

const QByteArray kStored =
    "; kept as it is\r\n"
    "[Com port]\r\n"
    "Name=COM4\r\n"
    "Data bits = 7 \r\n"
    "\r\n"
    "[other]\r\n"
    "Separator=;\r\n"
    "Formula=a=b\r\n"
    "Quoted=\"with spaces \"\r\n"
    "Hex=0x1F\r\n"
    "Dollar=$10\r\n"
    "Word=ten\r\n"
    "Flag=2\r\n"
    "[Unknown]\r\n"
    "Stays=here";

TEST(IniFile, ReadsTextsNumbersAndFlagsAsThePrivateProfileFunctionsDo) {
  const IniFile ini = IniFile::Parse(kStored);
  EXPECT_EQ(ini.ReadString("Com port", "Name", "COM3"), "COM4");
  EXPECT_EQ(ini.ReadString("COM PORT", "data BITS", "8"), "7");  // names match in any case
  EXPECT_EQ(ini.ReadString("Other", "Separator", "x"), ";");     // no inline comments
  EXPECT_EQ(ini.ReadString("Other", "Formula", ""), "a=b");
  EXPECT_EQ(ini.ReadString("Other", "Quoted", ""), "with spaces ");
  EXPECT_EQ(ini.ReadString("Other", "Missing", "fallback"), "fallback");
  EXPECT_EQ(ini.ReadString("Missing", "Name", "fallback"), "fallback");
  EXPECT_EQ(ini.ReadString("Com port", "Separator", "not in this section"), "not in this section");

  EXPECT_EQ(ini.ReadInteger("Com port", "Data bits", 8), 7);
  EXPECT_EQ(ini.ReadInteger("Other", "Hex", 0), 31);
  EXPECT_EQ(ini.ReadInteger("Other", "Dollar", 0), 16);
  EXPECT_EQ(ini.ReadInteger("Other", "Word", 10), 10);
  EXPECT_EQ(ini.ReadInteger("Other", "Missing", 10), 10);
  EXPECT_TRUE(ini.ReadBool("Other", "Flag", false));
  EXPECT_TRUE(ini.ReadBool("Other", "Word", true));
  EXPECT_FALSE(ini.ReadBool("Other", "Missing", false));
}

TEST(IniFile, AStoredFileRoundTripsUnchanged) {
  IniFile ini = IniFile::Parse(kStored);
  EXPECT_EQ(ini.Bytes(), kStored);
  // Writing the values it already holds changes no byte either.
  ini.WriteString("Com port", "Name", "COM4");
  ini.WriteString("Other", "Separator", ";");
  EXPECT_EQ(ini.Bytes(), kStored);
}

TEST(IniFile, WritesInPlaceAtTheEndOfItsSectionOrInANewSection) {
  IniFile ini = IniFile::Parse(kStored);
  ini.WriteString("com port", "data bits", "8");  // the stored spelling stays
  ini.WriteString("Com port", "Stop bits", "1");  // before the blank line
  ini.WriteBool("Tarriff1", "Flag", true);
  EXPECT_EQ(ini.Bytes(), QByteArray("; kept as it is\r\n"
                                    "[Com port]\r\n"
                                    "Name=COM4\r\n"
                                    "Data bits =8\r\n"
                                    "Stop bits=1\r\n"
                                    "\r\n"
                                    "[other]\r\n"
                                    "Separator=;\r\n"
                                    "Formula=a=b\r\n"
                                    "Quoted=\"with spaces \"\r\n"
                                    "Hex=0x1F\r\n"
                                    "Dollar=$10\r\n"
                                    "Word=ten\r\n"
                                    "Flag=2\r\n"
                                    "[Unknown]\r\n"
                                    "Stays=here\r\n"
                                    "[Tarriff1]\r\n"
                                    "Flag=1"));

  IniFile fresh;
  fresh.WriteString("Com port", "Name", "COM3");
  fresh.WriteInteger("Energy", "Devices", 10);
  fresh.WriteString("Com port", "Speed", "300");
  EXPECT_EQ(fresh.Bytes(),
            QByteArray("[Com port]\r\nName=COM3\r\nSpeed=300\r\n[Energy]\r\nDevices=10\r\n"));
}

// What is written reads back as it was, also where the reader would trim
// spaces or take off quotes, and a second reading and writing changes no byte.
TEST(IniFile, EveryValueReadsBackAsWritten) {
  const QString values[] = {"plain",     " leading", "trailing ", "  ", "\"quoted\"", "'single'",
                            "\"\"x\"\"", "\"",       "a \"b\" c", "",   "'\"",        " \"x\" "};
  for (const QString& value : values) {
    for (const bool existing : {false, true}) {
      IniFile ini = IniFile::Parse(existing ? "[Other]\r\nLastFile=old\r\n" : "");
      ini.WriteString("Other", "LastFile", value);
      const QByteArray bytes = ini.Bytes();
      const IniFile again = IniFile::Parse(bytes);
      EXPECT_EQ(again.ReadString("Other", "LastFile", "missing"), value) << bytes.toStdString();
      IniFile twice = IniFile::Parse(bytes);
      twice.WriteString("Other", "LastFile", again.ReadString("Other", "LastFile", ""));
      EXPECT_EQ(twice.Bytes(), bytes);
    }
  }
}

TEST(IniFile, TextIsUtf8AndAnOldWindows1252FileStillReads) {
  QTemporaryDir dir;
  const QString path = dir.filePath("tarvio.ini");
  // A job folder with letters that Windows-1252 does not have.
  const QString folder = QString::fromUtf8("/jobs/\u0141\u00f3d\u017a sie\u0107/a.orv");
  IniFile ini;
  ini.WriteString("Other", "LastFile", folder);
  QString error;
  ASSERT_TRUE(ini.Save(path, &error)) << error.toStdString();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), "[Other]\r\nLastFile=" + folder.toUtf8() + "\r\n");
  const auto loaded = IniFile::Load(path);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(loaded->ReadString("Other", "LastFile", ""), folder);

  // Files written before are read as they were written.
  const struct {
    QByteArray bytes;
    QString value;
  } older[] = {
      {"[Other]\r\nLastFile=C:\\Z\xe4hler \x80.orv\r\n",
       QString::fromUtf8("C:\\Z\u00e4hler \u20ac.orv")},
      {"\xEF\xBB\xBF[Other]\r\nLastFile=Z\xc3\xa4hler\r\n", QString::fromUtf8("Z\u00e4hler")},
  };
  for (const auto& c : older) {
    EXPECT_EQ(IniFile::Parse(c.bytes).ReadString("Other", "LastFile", ""), c.value);
  }
  // A UTF-8 file is written back unchanged byte for byte: its byte order
  // mark too, also a second one that reading keeps as text, and carriage
  // returns at its end without a line break.
  for (const QByteArray& bytes :
       {older[1].bytes, "\xEF\xBB\xBF" + older[1].bytes, QByteArray("[Other]\r\nA=0\r\r")}) {
    EXPECT_EQ(IniFile::Parse(bytes).Bytes(), bytes);
    EXPECT_EQ(IniFile::Parse(IniFile::Parse(bytes).Bytes()).Bytes(), bytes);
  }

  // A file that cannot be written reports why; an absent file reads empty.
  QFile blocker(dir.filePath("plain"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_FALSE(ini.Save(dir.filePath("plain/tarvio.ini"), &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(IniFile::Load(dir.filePath("absent.ini"))->Bytes(), QByteArray());
  EXPECT_FALSE(IniFile::Load(dir.path()).has_value());  // a folder cannot be read as a file
}

}  // namespace
}  // namespace tarvio

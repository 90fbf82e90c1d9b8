/*
 * Tests for the CSV exports of Exports, which write the Devices grid (BitBtn4Click) and the
 * Counters Data grid (BitBtn61Click) to a file chosen through a save dialog that RecordingFeedback
 * answers. Each test builds a Bench with a temporary folder, fills grids and queues dialog and
 * question answers. It then runs an export and compares the file bytes with the recorded dialogs,
 * questions and messages. The later tests cover dialogs that name no usable file, and writes that
 * fail; these must raise an Error and leave any earlier file unchanged.
 */
#include "core/Controls.h"
#include "core/Errors.h"
#include "core/RecordingFeedback.h"
#include "table/DeviceTable.h"
#include "table/Export.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "support/Files.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <csignal>
#include <optional>

namespace tarvio {
namespace {

using test::FileSizeLimit;
using test::ReadAll;
using test::WriteAll;

// Devices header line: every title is followed by the separator, and the line ends in CR LF.
const QByteArray kHeaderLine =
    "ID;Address;Measuring;Value;Unit;MFR;Description;Time;Date;Type;Pulses;Pulse width;Battery;\r\n";

struct Bench {
  QString Path(const QString& name) const { return dir.filePath(name); }
  // Answers the next file dialog with `name` in the temporary folder.
  QString Choose(const QString& name) {
    // Queues the path as the next save-dialog answer and returns it, so the file can be read back.
    feedback.fileAnswers.push_back(Path(name));
    return Path(name);
  }

  // Declaration order is construction order: tables takes controls and feedback, and exports takes
  // tables, so each must stay below what it references.
  QTemporaryDir dir;
  Controls controls;
  RecordingFeedback feedback;
  DeviceTable tables{controls, feedback};
  Exports exports{tables, controls, feedback};
};

TEST(Export, DeviceTableLinesEndEveryCellWithTheSeparator) {
  // Every expected line has 13 separators, one after each cell whatever the cell holds; an empty
  // row is therefore 13 semicolons.
  const struct {
    const char* what;
    QString separator;
    std::vector<QStringList> rows;  // body rows
    QByteArray expected;
  } cases[] = {
      {"one empty body row", ";", {{}}, kHeaderLine + ";;;;;;;;;;;;;\r\n"},
      {"texts written unchanged in Windows-1252",
       ";",
       {{"12345678", "5", "Hot Water", "1;5", "m3", "ABC", QString::fromUtf8("\"Zähler\" €")}, {}},
       kHeaderLine + "12345678;5;Hot Water;1;5;m3;ABC;\"Z\xE4hler\" \x80;;;;;;;\r\n" +
           ";;;;;;;;;;;;;\r\n"},
      {"a tab",
       "\t",
       {{"1", "2"}},
       "ID\tAddress\tMeasuring\tValue\tUnit\tMFR\tDescription\tTime\tDate\tType\tPulses\t"
       "Pulse width\tBattery\t\r\n1\t2\t\t\t\t\t\t\t\t\t\t\t\t\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Bench b;
    b.controls.Edit_separator = c.separator;
    // Header row plus one grid row per case row; an empty list gives an all-empty row.
    b.tables.Grid_devices.SetRowCount(int(c.rows.size()) + 1);
    for (int row = 1; row <= int(c.rows.size()); ++row) {
      b.tables.Grid_devices.SetRow(row, c.rows[size_t(row - 1)]);
    }
    b.tables.SetChecked(1, true);  // check marks are not exported
    const QString path = b.Choose("devices.csv");
    b.exports.BitBtn4Click();
    EXPECT_EQ(ReadAll(path), c.expected);
    // One save dialog filtered on *.csv, and no question or message when the separator is not
    // empty.
    EXPECT_EQ(b.feedback.fileDialogs, QStringList{"save *.csv"});
    EXPECT_TRUE(b.feedback.questions.isEmpty());
    EXPECT_TRUE(b.feedback.messages.isEmpty());
  }
}

TEST(Export, AnEmptySeparatorIsAskedAboutAndRunsTheCellsTogether) {
  const QString question =
      "Export confirmation: There is no export separator chosen. Are you sure you want to make "
      "export to Excel without data separator?";
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    Bench b;
    // An empty separator triggers a confirmation before the file dialog.
    b.controls.Edit_separator = "";
    b.tables.Grid_devices.SetRow(1, {"12345678", "5", "Gas"});
    b.feedback.answers = {yes};
    const QString path = b.Choose("devices.csv");
    b.exports.BitBtn4Click();
    EXPECT_EQ(b.feedback.questions, QStringList{question});
    if (yes) {
      EXPECT_EQ(ReadAll(path),
                "IDAddressMeasuringValueUnitMFRDescriptionTimeDateTypePulsesPulse widthBattery\r\n"
                "123456785Gas\r\n");
    } else {
      // On No, the export stops before asking for a file, so nothing is created.
      EXPECT_TRUE(b.feedback.fileDialogs.isEmpty());
      EXPECT_FALSE(QFileInfo::exists(path));
    }
  }
}

TEST(Export, CountersDataExportWritesEveryBodyRowAndOnlyTheLatestExport) {
  Bench b;
  b.tables.Grid_devices.SetRow(1, {"12345678", "5"});
  b.Choose("devices.csv");
  b.exports.BitBtn4Click();

  // Counters Data gets 3 body rows with only row 2 filled; the empty rows still export as 18
  // separators each.
  b.tables.Grid_tarriff.SetRowCount(4);
  b.tables.Grid_tarriff.SetRow(2, {"12345678", "5", "Water", "12.5 m3"});
  const QString path = b.Choose("counters.csv");
  b.exports.BitBtn61Click();
  const QString empty(18, ';');
  // Row 2 has 4 cells plus 14 empty ones, 18 separators in all. Memo_export2 holds only this
  // export's lines, not those of the devices export run before it.
  const QStringList lines = {
      "ID;Address;Medium;Total;Tariff 1;Tariff 2;Tariff 3;Tariff 4;Time;Date;T1 start;"
      "T1 duration;T2 start;T2 duration;T3 start;T3 duration;T4 start;T4 duration;",
      empty, "12345678;5;Water;12.5 m3;" + QString(14, ';'), empty};
  EXPECT_EQ(b.exports.Memo_export2, lines);
  EXPECT_EQ(ReadAll(path), (lines.join("\r\n") + "\r\n").toLatin1());
}

TEST(Export, ADialogThatNamesNoFileWritesNothing) {
  Bench b;
  const QString earlier = b.Choose("earlier.csv");
  b.exports.BitBtn4Click();
  const QByteArray written = ReadAll(earlier);
  b.tables.Grid_devices.SetRow(1, {"changed"});
  // None of these answers names a writable file: an empty answer, a bare pattern, and a pattern
  // inside the folder.
  for (const QString& answer : {QString(), QString("*.csv"), b.Path("*.csv")}) {
    b.feedback.fileAnswers = {answer};
    b.exports.BitBtn4Click();
    b.exports.BitBtn61Click();
  }
  b.feedback.fileAnswers.clear();
  b.exports.BitBtn4Click();
  // Eight dialogs: the first export, two for each of the three answers, and the last export with
  // no answer queued.
  EXPECT_EQ(b.feedback.fileDialogs.size(), 8);
  EXPECT_EQ(ReadAll(earlier), written);
  // Only the earlier file exists, so no export created a file or left one behind.
  EXPECT_EQ(QDir(b.dir.path()).entryList(QDir::Files), QStringList{"earlier.csv"});
}

TEST(Export, AnExportThatCannotBeWrittenIsAnErrorAndLeavesThePreviousFileWhole) {
  Bench b;
  b.tables.Grid_devices.SetRowCount(40);  // 41 lines, about 1.3 kB
  const QString path = b.Path("devices.csv");
  const QByteArray previous = "previous;export;\r\n";
  WriteAll(path, previous);

  const struct {
    const char* what;
    QString name;
    rlim_t limit;  // 0: none
  } cases[] = {
      {"a folder that is a regular file", path + "/inside.csv", 0},
      {"a disk that fills up part-way", path, 500},
      {"a device that is full", "/dev/full", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QFileInfo device("/dev/full");
    // Skips the full-device case where /dev/full is missing or is a regular file.
    if (c.name == "/dev/full" && (!device.exists() || device.isFile())) continue;  // none here
    b.feedback.fileAnswers = {c.name};
    try {
      std::optional<FileSizeLimit> limit;
      // The FileSizeLimit object exists only inside the try block, so it covers this export alone;
      // 500 bytes is well below the export's size.
      if (c.limit != 0) limit.emplace(c.limit);
      b.exports.BitBtn4Click();
      ADD_FAILURE() << "the export did not fail";
    } catch (const Error& error) {
      // The error text must name the file that could not be written.
      EXPECT_TRUE(error.Text().contains(c.name)) << error.Text().toStdString();
    }
    EXPECT_EQ(ReadAll(path), previous);
    // Hidden files are listed too, so a leftover temporary file would fail this check.
    EXPECT_EQ(QDir(b.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"devices.csv"});
  }
  // The failing exports must not have replaced the device with a regular file.
  EXPECT_FALSE(QFileInfo("/dev/full").isFile());  // still the device
}

}  // namespace
}  // namespace tarvio

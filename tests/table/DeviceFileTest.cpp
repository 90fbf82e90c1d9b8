/*
 * Tests saving the device table as fixed 328-byte records and loading such files back into both
 * tables, along with what load and save do on cancelled dialogs, short files and failing writes.
 * Bench builds a DeviceTable and DeviceFiles over a RecordingFeedback; its fileAnswers queue
 * answers the file dialog, and fileDialogs and messages record what the user would see. Expected
 * file bytes are built by hand with Put. Each record holds five fields at offsets 0, 9, 13, 46 and
 * 77, each being one length byte followed by room for 8, 3, 32, 30 and 250 bytes, so the last ends
 * at 77 + 1 + 250 = 328.
 */
#include "core/Controls.h"
#include "core/Errors.h"
#include "core/RecordingFeedback.h"
#include "table/DeviceFile.h"
#include "table/DeviceTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "support/Files.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <csignal>
#include <functional>

namespace tarvio {
namespace {

using test::FileSizeLimit;
using test::ReadAll;
using test::WriteAll;

// Writes a field by hand: the length byte at `offset`, the text's bytes after it.
void Put(QByteArray& record, int offset, quint8 length, const QByteArray& text) {
  // The length byte is stored as given, even when it is larger than the text or the field, which
  // the loading test relies on; callers size `record` beforehand.
  record[offset] = char(length);
  record.replace(offset + 1, text.size(), text);
}

// The constructor writes the header row, so body rows start at row 1 in every grid.
struct Bench {
  Bench() { tables.WriteHeaders(); }
  QString Path(const QString& name) const { return dir.filePath(name); }

  // Every cell of both tables and the check marks, to compare before and after.
  QList<QStringList> Snapshot() const {
    // Holds every row of both grids, header included, then the check marks as "x" or "-", then the
    // selected row and column; equal snapshots mean a command touched none of them.
    QList<QStringList> all;
    for (const StringGrid* grid : {&tables.Grid_devices, &tables.Grid_tarriff}) {
      for (int row = 0; row < grid->RowCount(); ++row) all.append(grid->Row(row));
    }
    QStringList checks;
    for (bool checked : tables.Checked_rows) checks.append(checked ? "x" : "-");
    all.append(checks);
    all.append({QString::number(tables.Selected_row), QString::number(tables.Selected_col)});
    return all;
  }

  // Fills `rows` body rows of both tables with texts naming their cell, and
  // checks every second row.
  void FillTables(int rows) {
    for (StringGrid* grid : {&tables.Grid_devices, &tables.Grid_tarriff}) {
      // One extra row for the header, so `rows` body rows numbered 1 to `rows`.
      grid->SetRowCount(rows + 1);
      for (int row = 1; row <= rows; ++row) {
        for (int col = 0; col < grid->ColCount(); ++col) {
          grid->SetCell(col, row, QStringLiteral("old %1.%2").arg(col).arg(row));
        }
      }
    }
    // Rows 1, 3, 5 and so on are checked, and the selection lands on the last body row, column 4.
    for (int row = 1; row <= rows; row += 2) tables.SetChecked(row, true);
    tables.Selected_row = rows;
    tables.Selected_col = 4;
  }

  QTemporaryDir dir;
  Controls controls;
  RecordingFeedback feedback;
  DeviceTable tables{controls, feedback};
  DeviceFiles files{tables, feedback};
};

// Three devices and the empty insertion row; the second row's texts are all
// longer than their fields, the others hold non-ASCII text.
void FillDevices(StringGrid& devices) {
  devices.SetRowCount(5);
  devices.SetRow(1,
                 {"12345678", "5", "Hot Water", "10.00", "m3", "ABC", QString::fromUtf8("Zähler €"),
                  "14:05:09", "06.12.2026", "", "10000", "", "OK"});
  devices.SetRow(2, {"123456789", "2501", QString(40, 'M'), "1.5", "kWh", QString(31, 'F'),
                     QString("0123456789").repeated(30)});
  devices.SetRow(3,
                 {"87654321", "250", "Electricity", "", "", "XYZ", QString::fromUtf8("Ω-Zähler")});
}

TEST(DeviceFile, SaveWritesEveryBodyRowInTheRecordLayout) {
  Bench b;
  FillDevices(b.tables.Grid_devices);
  b.tables.SetChecked(1, true);
  const QString path = b.Path("devices.orv");
  b.feedback.fileAnswers = {path};
  b.files.BitBtn14Click();

  // Five grid rows minus the header give 4 records of 328 bytes; the empty insertion row is saved
  // too, as zeros.
  QByteArray expected(4 * 328, '\0');  // row 4, the empty one, stays all zeros
  Put(expected, 0, 8, "12345678");
  Put(expected, 9, 1, "5");
  Put(expected, 13, 9, "Hot Water");
  Put(expected, 46, 3, "ABC");
  // One byte per character: "ä" is saved as 0xE4 and "€" as 0x80.
  Put(expected, 77, 8, "Z\xE4hler \x80");
  const int r2 = 328;
  // Row 2 is cut to its fields: the 9-digit id to 8, "2501" to "250", 40 M to 32, 31 F to 30 and
  // 300 characters to 250.
  Put(expected, r2 + 0, 8, "12345678");
  Put(expected, r2 + 9, 3, "250");
  Put(expected, r2 + 13, 32, QByteArray(32, 'M'));
  Put(expected, r2 + 46, 30, QByteArray(30, 'F'));
  Put(expected, r2 + 77, 250, QByteArray("0123456789").repeated(25));
  const int r3 = 2 * 328;
  Put(expected, r3 + 0, 8, "87654321");
  Put(expected, r3 + 9, 3, "250");
  Put(expected, r3 + 13, 11, "Electricity");
  Put(expected, r3 + 46, 3, "XYZ");
  // "Ω" has no single byte in this encoding and is saved as "?".
  Put(expected, r3 + 77, 8, "?-Z\xE4hler");

  EXPECT_EQ(ReadAll(path), expected);
  EXPECT_EQ(b.feedback.fileDialogs, QStringList{"save *.orv"});
  EXPECT_EQ(b.feedback.messages, QStringList{"Data saved to file successfully"});
  EXPECT_EQ(b.files.Current_file, path);

  // "Save to file" is the same command.
  b.feedback.fileAnswers = {b.Path("again.orv")};
  b.files.BitBtn23Click();
  EXPECT_EQ(ReadAll(b.Path("again.orv")), expected);
  EXPECT_EQ(b.files.Current_file, b.Path("again.orv"));
}

TEST(DeviceFile, ASavedTableLoadsBackCutToItsFields) {
  const struct {
    const char* how;
    std::function<void(DeviceFiles&, const QString&)> load;
    bool countersMedium;  // the start-up load also fills the Counters Data medium column
  } cases[] = {
      {"Open2Click", [](DeviceFiles& f, const QString&) { f.Open2Click(); }, false},
      {"BitBtn15Click", [](DeviceFiles& f, const QString&) { f.BitBtn15Click(); }, false},
      {"LoadLastFile", [](DeviceFiles& f, const QString& p) { EXPECT_TRUE(f.LoadLastFile(p)); },
       true},
  };
  // The file is saved once and then loaded by each command into a fresh Bench.
  Bench saved;
  FillDevices(saved.tables.Grid_devices);
  const QString path = saved.Path("devices.orv");
  ASSERT_TRUE(SaveRows(path, saved.tables.Grid_devices));
  // 4 records × 328 bytes = 1312.
  ASSERT_EQ(QFileInfo(path).size(), 1312);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    Bench b;
    b.feedback.fileAnswers = {path};
    c.load(b.files, path);
    const StringGrid& devices = b.tables.Grid_devices;
    const StringGrid& counters = b.tables.Grid_tarriff;
    ASSERT_EQ(devices.RowCount(), 5);
    ASSERT_EQ(counters.RowCount(), 5);
    const QStringList expected[] = {
        {"12345678", "5", "Hot Water", "", "", "ABC", QString::fromUtf8("Zähler €")},
        {"12345678", "250", QString(32, 'M'), "", "", QString(30, 'F'),
         QString("0123456789").repeated(25)},
        {"87654321", "250", "Electricity", "", "", "XYZ", QString::fromUtf8("?-Zähler")},
        {"", "", "", "", "", "", ""},
    };
    for (int row = 1; row <= 4; ++row) {
      const QStringList& want = expected[row - 1];
      // The file carries only columns 0, 1, 2, 5 and 6, so columns 3 and 4 and the six after
      // column 6 come back empty in a fresh table.
      EXPECT_EQ(devices.Row(row), want + QStringList(6, QString())) << "row " << row;
      // The Counters Data table gets the id and the address, and the medium only on the start-up
      // load.
      EXPECT_EQ(counters.Row(row).mid(0, 3),
                (QStringList{want[0], want[1], c.countersMedium ? want[2] : QString()}))
          << "row " << row;
    }
    EXPECT_EQ(b.files.Current_file, path);
    EXPECT_TRUE(b.feedback.messages.isEmpty());
  }
}

TEST(DeviceFile, LoadingTakesWholeRecordsAndIgnoresWhatLiesBeyondEachText) {
  // 700 = 2 × 328 + 44, so the trailing 44 bytes make no record; the 0xA5 filler lies past every
  // text.
  QByteArray bytes(700, char(0xA5));  // two records and 44 bytes of a third
  // Record 1: short texts followed by arbitrary bytes.
  Put(bytes, 0, 4, "1234");
  Put(bytes, 9, 0, "");
  Put(bytes, 13, 3, "Gas");
  Put(bytes, 46, 3, "\xC4\xD6\xDC");
  // The single byte 0x80 decodes back to "€", as 0xC4 0xD6 0xDC decode to "ÄÖÜ".
  Put(bytes, 77, 1, "\x80");
  // Record 2: every length byte larger than its field.
  const int r2 = 328;
  // Length bytes above the field size are clamped to it: 0xFF on the id yields its 8 bytes and 4
  // on the address yields 3.
  Put(bytes, r2 + 0, 0xFF, "87654321");
  Put(bytes, r2 + 9, 4, "123");
  Put(bytes, r2 + 13, 33, QByteArray(32, 'w'));
  Put(bytes, r2 + 46, 200, QByteArray(30, 'm'));
  Put(bytes, r2 + 77, 0xFF, QByteArray(250, 'd'));

  const std::vector<DeviceRecord> records = DecodeRecords(bytes);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0],
            (DeviceRecord{"1234", "", "Gas", QString::fromUtf8("ÄÖÜ"), QString::fromUtf8("€")}));
  EXPECT_EQ(records[1], (DeviceRecord{"87654321", "123", QString(32, 'w'), QString(30, 'm'),
                                      QString(250, 'd')}));
  // 327 bytes, one short of a record, decode to nothing.
  EXPECT_TRUE(DecodeRecords(bytes.left(327)).empty());

  Bench b;
  const QString path = b.Path("odd.orv");
  WriteAll(path, bytes);
  b.feedback.fileAnswers = {path};
  b.files.Open2Click();
  // Two records plus the header row.
  EXPECT_EQ(b.tables.Grid_devices.RowCount(), 3);
  EXPECT_EQ(b.tables.Grid_devices.Cell(kColMfr, 1), QString::fromUtf8("ÄÖÜ"));
  EXPECT_EQ(b.tables.Grid_devices.Cell(kColId, 2), "87654321");
}

TEST(DeviceFile, LoadingWritesOnlyTheFileColumnsAndLoadFromFileEmptiesTheDeviceCellsFirst) {
  Bench saved;
  saved.tables.Grid_devices.SetRowCount(3);
  saved.tables.Grid_devices.SetRow(1, {"11111111", "1", "Water", "", "", "AAA", "first"});
  saved.tables.Grid_devices.SetRow(2, {"22222222", "2", "Heat", "", "", "BBB", "second"});
  const QString path = saved.Path("two.orv");
  ASSERT_TRUE(SaveRows(path, saved.tables.Grid_devices));

  for (const bool loadFromFile : {false, true}) {
    SCOPED_TRACE(loadFromFile ? "BitBtn15Click" : "Open2Click");
    Bench b;
    // Three old rows are loaded over by a two-record file, so the row count shrinks to 3.
    b.FillTables(3);
    const auto checks = b.tables.Checked_rows;
    b.feedback.fileAnswers = {path};
    loadFromFile ? b.files.BitBtn15Click() : b.files.Open2Click();

    const StringGrid& devices = b.tables.Grid_devices;
    const StringGrid& counters = b.tables.Grid_tarriff;
    ASSERT_EQ(devices.RowCount(), 3);
    ASSERT_EQ(counters.RowCount(), 3);
    EXPECT_EQ(devices.Cell(kColId, 2), "22222222");
    EXPECT_EQ(devices.Cell(kColDescription, 1), "first");
    EXPECT_EQ(counters.Cell(kColAddress, 2), "2");
    for (int row = 1; row <= 2; ++row) {
      // These are the device columns absent from the file: Open2Click keeps their old texts and
      // BitBtn15Click empties them.
      for (int col : {3, 4, 7, 8, 9, 10, 11, 12}) {
        EXPECT_EQ(devices.Cell(col, row),
                  loadFromFile ? QString() : QStringLiteral("old %1.%2").arg(col).arg(row))
            << col << "," << row;
      }
      // Counters columns from 2 on keep their old texts with both commands.
      for (int col = 2; col < counters.ColCount(); ++col) {
        EXPECT_EQ(counters.Cell(col, row), QStringLiteral("old %1.%2").arg(col).arg(row))
            << col << "," << row;
      }
    }
    // Check marks and the selection stay as FillTables left them, whatever the new row count.
    EXPECT_EQ(b.tables.Checked_rows, checks);
    EXPECT_EQ(b.tables.Selected_row, 3);
    EXPECT_EQ(b.tables.Selected_col, 4);
  }
}

TEST(DeviceFile, ADialogOrFileThatYieldsNoRecordChangesNoTable) {
  Bench b;
  const QString empty = b.Path("empty.orv");
  const QString short_ = b.Path("short.orv");
  WriteAll(empty, {});
  WriteAll(short_, QByteArray(327, '\x05'));
  const struct {
    const char* what;
    std::deque<QString> answers;
    QString currentAfter;  // empty: unchanged
  } cases[] = {
      {"cancelled", {}, {}},
      {"empty name", {""}, {}},
      {"bare pattern", {"*.orv"}, {}},
      {"bare pattern in a folder", {b.Path("*.orv")}, {}},
      {"missing file", {b.Path("missing.orv")}, {}},
      {"a folder", {b.dir.path()}, {}},
      {"empty file", {empty}, empty},
      {"327 bytes", {short_}, short_},
  };
  for (const auto& c : cases) {
    for (const bool loadFromFile : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (loadFromFile ? " BitBtn15Click" : " Open2Click"));
      // The same Bench serves every case, so the tables and the current file are reset before each
      // attempt.
      b.FillTables(3);
      b.files.Current_file = "/earlier/file.orv";
      const QList<QStringList> before = b.Snapshot();
      b.feedback.fileAnswers = c.answers;
      loadFromFile ? b.files.BitBtn15Click() : b.files.Open2Click();
      EXPECT_EQ(b.Snapshot(), before);
      // The current file takes the chosen name only when that file opened, even though it gave no
      // record.
      EXPECT_EQ(b.files.Current_file,
                c.currentAfter.isEmpty() ? QString("/earlier/file.orv") : c.currentAfter);
      // Each attempt opens exactly one dialog; takeLast also removes it for the next case.
      EXPECT_EQ(b.feedback.fileDialogs.takeLast(), "open *.orv orv");
      EXPECT_TRUE(b.feedback.messages.isEmpty());
    }
  }
  // The start-up load likewise, and it leaves the current file empty.
  for (const QString& path : {QString(), b.Path("missing.orv"), empty, short_}) {
    SCOPED_TRACE(path.toStdString());
    DeviceFiles files(b.tables, b.feedback);
    const QList<QStringList> before = b.Snapshot();
    EXPECT_FALSE(files.LoadLastFile(path));
    EXPECT_EQ(b.Snapshot(), before);
    EXPECT_EQ(files.Current_file, "");
  }
}

TEST(DeviceFile, ASaveThatFailsLeavesThePreviousFileWhole) {
  Bench b;
  FillDevices(b.tables.Grid_devices);
  const QString path = b.Path("devices.orv");
  const QByteArray previous = QByteArray("previous content").repeated(10);
  WriteAll(path, previous);
  b.files.Current_file = "/earlier/file.orv";

  // A dialog that names no file writes nothing.
  for (const QString& answer : {QString(), QString("*.orv")}) {
    b.feedback.fileAnswers = {answer};
    b.files.BitBtn14Click();
  }
  EXPECT_EQ(QDir(b.dir.path()).entryList(QDir::Files), QStringList{"devices.orv"});
  EXPECT_TRUE(b.feedback.messages.isEmpty());

  // A file that cannot be created (its folder is a regular file).
  b.feedback.fileAnswers = {path + "/inside.orv"};
  b.files.BitBtn14Click();
  EXPECT_EQ(b.feedback.messages,
            QStringList{"Can not create file, may be you dont have write permissions"});
  EXPECT_EQ(b.files.Current_file, "/earlier/file.orv");

  // A disk that fills up part-way through the 1312 bytes.
  b.feedback.messages.clear();
  b.feedback.fileAnswers = {path};
  {
    // A 500-byte limit stops the 1312-byte write part-way; the save throws, the old content
    // survives and no other file, hidden ones included, is left in the folder.
    FileSizeLimit limit(500);
    EXPECT_THROW(b.files.BitBtn14Click(), Error);
  }
  EXPECT_EQ(ReadAll(path), previous);
  EXPECT_EQ(QDir(b.dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"devices.orv"});
  EXPECT_TRUE(b.feedback.messages.isEmpty());
  EXPECT_EQ(b.files.Current_file, "/earlier/file.orv");

  // The same save without the limit goes through.
  b.feedback.fileAnswers = {path};
  // The limit was lifted when `limit` left its scope.
  b.files.BitBtn14Click();
  EXPECT_EQ(QFileInfo(path).size(), 1312);
  EXPECT_EQ(b.feedback.messages, QStringList{"Data saved to file successfully"});
}

TEST(DeviceFile, SavingOntoADeviceWritesToItAndNeverReplacesIt) {
  const QFileInfo full("/dev/full");
  // /dev/full rejects every write as out of space; the test is skipped where it is missing or is a
  // plain file.
  if (!full.exists() || full.isFile()) GTEST_SKIP() << "no /dev/full device";
  Bench b;
  b.feedback.fileAnswers = {"/dev/full"};
  try {
    b.files.BitBtn14Click();
    ADD_FAILURE() << "a write to /dev/full succeeded";
  } catch (const Error& error) {
    EXPECT_TRUE(error.Text().contains("/dev/full")) << error.Text().toStdString();
  }
  const QFileInfo after("/dev/full");
  // The failed save wrote to the device and left it a device.
  EXPECT_TRUE(after.exists() && !after.isFile() && !after.isDir());
  EXPECT_TRUE(b.feedback.messages.isEmpty());
  // A failed save never sets the current file.
  EXPECT_EQ(b.files.Current_file, "");
}

}  // namespace
}  // namespace tarvio

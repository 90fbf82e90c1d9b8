/*
 * Checks the concentrator's entry table, a grid with a header row over its body rows. Each body
 * row carries a check mark kept apart from its cells. The table is edited through row buttons,
 * per-column key filters and same-for-all buttons, filled from the device grid, and exported to or
 * imported from separator-delimited files. The fixture builds body rows and reads back one column
 * or the marks, and the file fixture adds a temporary folder.
 */
#include "KvxBench.h"

#include "support/Files.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tarvio {
namespace {

// Row 0 is always the header, so every helper counts body rows from 1.
class EntryTableTest : public ::testing::Test {
 protected:
  // Body rows with the given addresses, every row checked but the second.
  void Rows(const QStringList& addresses) {
    // One extra row holds the header: three addresses give a row count of 4.
    table.Grid_devices2.SetRowCount(int(addresses.size()) + 1);
    for (int row = 1; row <= addresses.size(); ++row) {
      table.Grid_devices2.SetCell(kEntAddress, row, addresses[row - 1]);
      // Leaving row 2 unchecked lets the tests see whether marks move or stay.
      table.SetChecked(row, row != 2);
    }
  }
  QStringList Column(int col) const {
    QStringList cells;
    for (int row = 1; row < table.Grid_devices2.RowCount(); ++row) {
      cells << table.Grid_devices2.Cell(col, row);
    }
    return cells;
  }
  QList<bool> Marks() const {
    QList<bool> marks;
    for (int row = 1; row < table.Grid_devices2.RowCount(); ++row) marks << table.Checked(row);
    return marks;
  }

  test::KvxMemoryBench bench;
  // A reference into the bench, so it must be declared after the bench, because members are
  // initialized in declaration order.
  EntryTable& table = bench.kvx.entries;
};

TEST_F(EntryTableTest, StartsWithItsHeadersAndNoRowSelected) {
  EXPECT_EQ(table.Grid_devices2.Row(0),
            QStringList({"ID", "Address", "Unit", "Miltiplier", "Divider", "Initial value",
                         "User number", "Free text"}));
  // Row count 2 is the header plus one empty body row. Entry_row 251 stands for "no row selected",
  // which the next test relies on.
  EXPECT_EQ(table.Grid_devices2.RowCount(), 2);
  EXPECT_EQ(table.Entry_row, 251);
  EXPECT_EQ(table.Entry_col, 0);
}

TEST_F(EntryTableTest, DeletingARowMovesTheRowsBelowUpWithTheirMarks) {
  Rows({"1", "2", "3", "4"});
  table.Grid_devices2SelectCell(3, 2);
  // Deletes the selected row 2. Rows 3 and 4 move up with their marks, and the freed mark at row 4
  // is cleared.
  table.BitBtn54Click();
  EXPECT_EQ(Column(kEntAddress), QStringList({"1", "3", "4"}));
  EXPECT_EQ(Marks(), QList<bool>({true, true, true}));
  EXPECT_FALSE(table.Checked(4));  // the row that went away

  // No row selected since the start (251): the last row goes.
  Rows({"1", "2", "3"});
  table.Entry_row = 251;
  table.BitBtn54Click();
  EXPECT_EQ(Column(kEntAddress), QStringList({"1", "2"}));

  // One body row is emptied, and keeps its mark.
  Rows({"7"});
  table.Grid_devices2.SetCell(kEntText, 1, "Hall");
  // With a single body row, the row is blanked rather than removed, and the row count stays 2.
  table.BitBtn54Click();
  EXPECT_EQ(table.Grid_devices2.RowCount(), 2);
  EXPECT_EQ(table.Grid_devices2.Row(1), QStringList(8, ""));
  EXPECT_TRUE(table.Checked(1));
}

TEST_F(EntryTableTest, AddRowStopsAt250RowsAndSelectAllCoversEveryRow) {
  table.SetChecked(2, true);
  // The added row starts unchecked, even though the mark at row 2 was set beforehand.
  table.BitBtn53Click();
  EXPECT_EQ(table.Grid_devices2.RowCount(), 3);
  EXPECT_FALSE(table.Checked(2));
  table.Grid_devices2.SetRowCount(250);
  // Adding does nothing once the row count is 250. Select all then checks body rows 1 to 249, and
  // Unselect all clears them.
  table.BitBtn53Click();
  EXPECT_EQ(table.Grid_devices2.RowCount(), 250);

  table.BitBtn32Click();
  EXPECT_TRUE(table.Checked(1) && table.Checked(249));
  EXPECT_FALSE(table.Checked(250));  // not a row
  table.BitBtn33Click();
  EXPECT_FALSE(table.Checked(1) || table.Checked(249));
}

TEST_F(EntryTableTest, TypingIsFilteredByTheColumnLastSelected) {
  // Each key of this string is offered in turn. ID, address, multiplier, divider and user number
  // pass only digits. The initial value also passes the point, and unit and free text pass
  // everything.
  const QString any = "a.;M 5";
  struct Case {
    int col;
    QString passes;
  };
  const Case cases[] = {{kEntId, "5"},         {kEntAddress, "5"}, {kEntUnit, any},
                        {kEntMultiplier, "5"}, {kEntDivider, "5"}, {kEntInitial, ".5"},
                        {kEntNumber, "5"},     {kEntText, any}};
  for (const Case& c : cases) {
    table.Grid_devices2SelectCell(c.col, 1);
    QString passed;
    for (QChar key : any) {
      if (table.Grid_devices2KeyPress(key)) passed += key;
    }
    EXPECT_EQ(passed, c.passes) << c.col;
    // Backspace, CR and LF pass in every column.
    for (char16_t key : {u'\b', u'\r', u'\n'}) EXPECT_TRUE(table.Grid_devices2KeyPress(key));
  }
}

TEST_F(EntryTableTest, SameForAllFillsEveryBodyRowUnlessTheFieldIsEmpty) {
  Rows({"1", "2", "3"});
  bench.kvx.controls.Edit_unit_kvx = "m3";
  bench.kvx.controls.Edit_divider_kvx = "10";
  table.BitBtn50Click();
  table.BitBtn51Click();  // empty multiplier: nothing
  table.BitBtn52Click();
  EXPECT_EQ(Column(kEntUnit), QStringList(3, "m3"));
  EXPECT_EQ(Column(kEntMultiplier), QStringList(3, ""));
  EXPECT_EQ(Column(kEntDivider), QStringList(3, "10"));
}

TEST_F(EntryTableTest, GetDataTakesIdAddressAndUnitOfEveryDeviceRow) {
  StringGrid& devices = bench.station.tables.Grid_devices;
  devices.SetRowCount(7);  // 5 devices and the empty last row of a search
  for (int row = 1; row <= 5; ++row) {
    // Device rows hold the ID, the address, two cells the entry table does not take, the unit and
    // one more cell; only row 3 has m3.
    devices.SetRow(row, {QString::number(31000100 + row), QString::number(row), "Heat", "12.5",
                         row == 3 ? "m3" : "kWh", "ABC"});
  }
  // Eight old rows and an old text show that Get data replaces the table rather than merging into
  // it.
  Rows({"9", "9", "9", "9", "9", "9", "9", "9"});
  table.Grid_devices2.SetCell(kEntText, 1, "old");
  bench.kvx.BitBtn55Click();
  // The table takes the device grid's row count, so the device grid's empty last row becomes the
  // empty row 6. Every mark is cleared, past row 6 too.
  EXPECT_EQ(table.Grid_devices2.RowCount(), 7);
  EXPECT_EQ(table.Grid_devices2.Row(3), QStringList({"31000103", "3", "m3", "", "", "", "", ""}));
  EXPECT_EQ(table.Grid_devices2.Row(1).mid(2), QStringList({"kWh", "", "", "", "", ""}));
  EXPECT_EQ(table.Grid_devices2.Row(6), QStringList(8, ""));
  EXPECT_EQ(Marks(), QList<bool>(6, false));
  EXPECT_FALSE(table.Checked(8));
}

class EntryFilesTest : public EntryTableTest {
 protected:
  QString Path(const QString& name) const { return dir.filePath(name); }
  void WriteFile(const QString& name, const QByteArray& bytes) {
    QFile file(Path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  QTemporaryDir dir;
};

TEST_F(EntryFilesTest, ExportAndImportGiveBackTheTableHeaderIncluded) {
  Rows({"1", "250"});
  table.Grid_devices2.SetRow(1, {"31000101", "1", "kWh", "1", "10", "12.5", "7", "Küche, 2"});
  table.Grid_devices2.SetCell(kEntText, 2, "€ \"quoted\"");
  bench.feedback.fileAnswers = {Path("entries.csv")};
  bench.kvx.BitBtn57Click();  // the toolbar's export on the concentrator's tab
  EXPECT_EQ(bench.feedback.fileDialogs, QStringList{"save *.csv"});
  const QByteArray bytes = test::ReadAll(Path("entries.csv"));
  // Export writes the header, ends every field with the separator and every line with CR LF. It
  // writes ü as byte FC and € as byte 80, and leaves quotes as they are.
  EXPECT_TRUE(
      bytes.startsWith("ID;Address;Unit;Miltiplier;Divider;Initial value;User number;Free text;\r\n"
                       "31000101;1;kWh;1;10;12.5;7;K\xFC"
                       "che, 2;\r\n"));
  EXPECT_TRUE(bytes.endsWith(";250;;;;;;\x80 \"quoted\";\r\n"));

  const StringGrid exported = table.Grid_devices2;
  // Given the device grid, which is still empty here, this empties the table before the import.
  table.BitBtn55Click(bench.station.tables.Grid_devices);  // empties the table
  table.SetChecked(2, true);
  bench.feedback.fileAnswers = {Path("entries.csv")};
  bench.kvx.BitBtn60Click();
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(table.Grid_devices2.Row(row), exported.Row(row)) << row;
  }
  EXPECT_EQ(table.Grid_devices2.RowCount(), 3);
  EXPECT_EQ(Marks(), QList<bool>({false, true}));  // the marks stay as they were

  // A cancelled dialog changes nothing and writes nothing.
  bench.kvx.BitBtn57Click();
  bench.kvx.BitBtn60Click();
  EXPECT_EQ(table.Grid_devices2.RowCount(), 3);
  EXPECT_EQ(test::ReadAll(Path("entries.csv")), bytes);
}

TEST_F(EntryFilesTest, ImportStoresFieldsEndedByTheSeparatorOnly) {
  struct Case {
    const char* what;
    QByteArray file;
    QString separator;
    QStringList header, row1;
  };
  // Import stores only fields closed by the separator. Cells it does not reach keep what
  // WriteHeaders put there, or stay empty.
  const QStringList headers = EntryTable::Headers();
  const Case cases[] = {
      {"no trailing separator: the last field is lost", "a;b;c\nd;e;f", ";",
       QStringList({"a", "b"}) + headers.mid(2), QStringList({"d", "e", "", "", "", "", "", ""})},
      {"no header line: the first entry is the header", "1;2;\r\n3;4;\r\n", ";",
       QStringList({"1", "2"}) + headers.mid(2), QStringList({"3", "4", "", "", "", "", "", ""})},
      {"fields past the eighth are ignored", "h\n1,2,3,4,5,6,7,8,9,10,\n", ",", headers,
       QStringList({"1", "2", "3", "4", "5", "6", "7", "8"})},
      {"empty separator: nothing is stored", "h;\n1;2;\n", "", headers, QStringList(8, "")},
      {"CR alone ends a line too", "h;\r1;\r", ";", QStringList({"h"}) + headers.mid(1),
       QStringList({"1", "", "", "", "", "", "", ""})},
  };
  for (const Case& c : cases) {
    WriteFile("in.csv", c.file);
    // WriteHeaders restores the standard header before each case, so a case's header row shows
    // only what its file overwrote.
    table.WriteHeaders();
    ASSERT_TRUE(table.ImportFile(Path("in.csv"), c.separator)) << c.what;
    // Each file has one entry line, so the row count is 2.
    EXPECT_EQ(table.Grid_devices2.RowCount(), 2) << c.what;
    EXPECT_EQ(table.Grid_devices2.Row(0), c.header) << c.what;
    EXPECT_EQ(table.Grid_devices2.Row(1), c.row1) << c.what;
  }
}

TEST_F(EntryFilesTest, ImportRefusesAnEmptyFileAndKeepsTheFirst250Entries) {
  Rows({"1", "2"});
  // A file with no bytes and a file with only a header line both count as empty.
  for (const QByteArray& empty : {QByteArray(), QByteArray("ID;Address;\r\n")}) {
    WriteFile("empty.csv", empty);
    EXPECT_FALSE(table.ImportFile(Path("empty.csv"), ";"));
  }
  EXPECT_EQ(bench.feedback.messages, QStringList(2, "This file is empty!"));
  // A refused import leaves the existing rows untouched.
  EXPECT_EQ(Column(kEntAddress), QStringList({"1", "2"}));

  QByteArray lines = "ID;Address;\r\n";
  // 260 entries follow the header. The first 250 fill rows 1 to 250, and the log names the 10 left
  // out.
  for (int i = 1; i <= 260; ++i) lines += "x;" + QByteArray::number(i) + ";\r\n";
  WriteFile("long.csv", lines);
  ASSERT_TRUE(table.ImportFile(Path("long.csv"), ";"));
  EXPECT_EQ(table.Grid_devices2.RowCount(), 251);
  EXPECT_EQ(table.Grid_devices2.Cell(kEntAddress, 250), "250");
  EXPECT_EQ(bench.Log(), QStringList{"The table holds 250 entries: the last 10 lines of the file "
                                     "were left out."});

  // A missing file throws Error rather than returning false.
  EXPECT_THROW(table.ImportFile(Path("missing.csv"), ";"), Error);
}

}  // namespace
}  // namespace tarvio

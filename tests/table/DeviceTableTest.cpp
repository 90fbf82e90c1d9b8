/*
 * Unit tests for StringGrid and DeviceTable, run against a Bench that owns Controls, a
 * RecordingFeedback and a DeviceTable wired to both. The StringGrid tests pin down bounds
 * handling, row-count changes and change reporting. The DeviceTable tests drive the button
 * handlers (select all, deselect all, add row, delete selected row, clear table) and the cell, key
 * and edit handlers. They then read back the Devices, Counters Data and measurement grids, the
 * check marks and the Selected_row, Selected_col and Id_from_table state. Row 0 of each grid is
 * the header, so body rows start at 1, and check marks are read by grid row.
 */
#include "core/Controls.h"
#include "core/RecordingFeedback.h"
#include "table/DeviceTable.h"
#include "table/StringGrid.h"

#include <gtest/gtest.h>

#include <ostream>
#include <utility>
#include <vector>

namespace tarvio {
namespace {

// --- StringGrid -------------------------------------------------------------

TEST(StringGrid, CellsOutsideTheGridReadEmptyAndIgnoreWrites) {
  // Three columns by two rows, so valid cells are columns 0..2 and rows 0..1; every pair below
  // falls outside on at least one side.
  StringGrid grid(3, 2);
  grid.SetRow(0, {"a", "b", "c"});
  grid.SetRow(1, {"d", "e", "f"});
  int changes = 0;
  // Any report from an out-of-range write would be counted here; the check at the end expects
  // zero.
  grid.onCellChanged = [&](int, int) { ++changes; };

  const std::pair<int, int> outside[] = {{-1, 0}, {3, 0}, {0, 2}, {0, -1}, {2, 2}, {99, 99}};
  for (const auto& [col, row] : outside) {
    EXPECT_FALSE(grid.Exists(col, row)) << col << "," << row;
    EXPECT_EQ(grid.Cell(col, row), "") << col << "," << row;
    grid.SetCell(col, row, "x");
  }
  // Row 2 equals RowCount, so this SetRow is out of range just like row -1 and must not grow the
  // grid.
  grid.SetRow(2, {"x", "y", "z"});
  grid.SetRow(-1, {"x", "y", "z"});
  grid.ClearRow(5);
  // An out-of-range row still reads as one empty string per column, not as an empty list.
  EXPECT_EQ(grid.Row(7), QStringList({"", "", ""}));
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_EQ(grid.Row(0), QStringList({"a", "b", "c"}));
  EXPECT_EQ(grid.Row(1), QStringList({"d", "e", "f"}));
}

TEST(StringGrid, RowCountGrowsWithEmptyRowsAndForgetsDroppedRows) {
  // Two columns and three rows: rows 1 and 2 get text, and row 0 stays empty.
  StringGrid grid(2, 3);
  grid.SetRow(1, {"a", "b"});
  grid.SetRow(2, {"c", "d"});
  std::vector<std::pair<int, int>> counts;
  grid.onRowCountChanged = [&](int oldCount, int newCount) {
    counts.push_back({oldCount, newCount});
  };

  // onRowCountChanged fires with (old, new) only when the count really changes, hence no {3, 3}
  // entry in the expected list.
  grid.SetRowCount(3);  // unchanged: no report
  grid.SetRowCount(5);
  EXPECT_EQ(grid.Row(3), QStringList({"", ""}));
  EXPECT_EQ(grid.Row(4), QStringList({"", ""}));
  // Shrinking to 2 drops row 2 with its text; growing back to 4 must add fresh empty rows rather
  // than revive it.
  grid.SetRowCount(2);
  grid.SetRowCount(4);
  EXPECT_EQ(grid.Row(1), QStringList({"a", "b"}));
  EXPECT_EQ(grid.Row(2), QStringList({"", ""})) << "a dropped row must not come back";
  // A negative count clamps to zero and is reported as {4, 0}.
  grid.SetRowCount(-3);
  EXPECT_EQ(grid.RowCount(), 0);
  EXPECT_EQ(counts, (std::vector<std::pair<int, int>>{{3, 5}, {5, 2}, {2, 4}, {4, 0}}));
}

TEST(StringGrid, ReportsOnlyRealChangesAndShortRowsEmptyTheRest) {
  StringGrid grid(3, 3);
  grid.SetRow(0, {"h0", "h1", "h2"});
  grid.SetRow(1, {"a", "b", "c"});
  grid.SetRow(2, {"d", "e", "f"});
  std::vector<std::pair<int, int>> changed;
  grid.onCellChanged = [&](int col, int row) { changed.push_back({col, row}); };

  // Equal text is not a change, so only the "B" edit and the emptied third cell are reported.
  grid.SetCell(1, 1, "b");  // same text
  // A row shorter than the grid sets the given cells and empties the rest, so column 2 goes from
  // "c" to empty.
  grid.SetRow(1, {"a", "B"});
  EXPECT_EQ(grid.Row(1), QStringList({"a", "B", ""}));
  EXPECT_EQ(changed, (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}}));

  // ClearBody empties every row below the header without changing the row count.
  grid.ClearBody();
  EXPECT_EQ(grid.RowCount(), 3);
  EXPECT_EQ(grid.Row(0), QStringList({"h0", "h1", "h2"}));
  EXPECT_EQ(grid.Row(1), QStringList({"", "", ""}));
  EXPECT_EQ(grid.Row(2), QStringList({"", "", ""}));
}

// --- DeviceTable ------------------------------------------------------------

QString Id(int k) {
  // Device IDs are eight digits; for example, Id(3) is 10000003.
  return QString::number(10000000 + k);
}
QString Total(int k) {
  // For example, Total(3) is "3.000 m3".
  return QString::number(k) + ".000 m3";
}

// A device table with its own controls and feedback.
struct Bench {
  // Declared before table, so they already exist when the table is constructed with references to
  // them.
  Controls controls;
  RecordingFeedback feedback;
  DeviceTable table{controls, feedback};

  // Body rows 1..n for devices 1..n in both tables; odd devices are checked.
  // The Counters Data row carries the device's ID and a total of its own, so
  // a row that moves without its companion shows.
  void Fill(int n) {
    // Header row plus n body rows in each grid. The device rows fill 11 of the 13 columns and the
    // counter rows 5 of the 18; the rest stay empty.
    table.Grid_devices.SetRowCount(n + 1);
    table.Grid_tarriff.SetRowCount(n + 1);
    for (int k = 1; k <= n; ++k) {
      const QString address = QString::number(k);
      table.Grid_devices.SetRow(k, {Id(k), address, "Gas", QString::number(k) + ".5", "m3", "ABC",
                                    "room " + address, "10:00:00", "01.02.2026", "", address});
      table.Grid_tarriff.SetRow(k, {Id(k), address, "Gas", Total(k), "tariff " + address});
      // Checks follow device parity: rows 1 and 3 are checked, rows 2 and 4 are not.
      table.SetChecked(k, k % 2 == 1);
    }
  }

  static QStringList Column(const StringGrid& grid, int col) {
    QStringList texts;
    // Starts at row 1 to skip the header, giving one entry per body row.
    for (int row = 1; row < grid.RowCount(); ++row) texts.append(grid.Cell(col, row));
    return texts;
  }
  QStringList DeviceIds() const { return Column(table.Grid_devices, kColId); }
  QStringList CounterIds() const { return Column(table.Grid_tarriff, kColId); }
  QStringList CounterTotals() const { return Column(table.Grid_tarriff, kCntTotal); }
};

void ExpectHeaders(const DeviceTable& t) {
  EXPECT_EQ(t.Grid_devices.Row(0), DeviceTable::DeviceHeaders());
  EXPECT_EQ(t.Grid_tarriff.Row(0), DeviceTable::CountersHeaders());
  EXPECT_EQ(t.Grid_measurement.Row(0), DeviceTable::MeasurementHeaders());
}

TEST(DeviceTable, StartsWithOneEmptyUncheckedRowAndHeaders) {
  Bench b;
  const DeviceTable& t = b.table;
  // A fresh table already holds a header and one empty body row of 13 cells.
  EXPECT_EQ(t.Grid_devices.RowCount(), 2);
  EXPECT_EQ(t.Grid_tarriff.RowCount(), 2);
  EXPECT_EQ(t.Grid_devices.Row(1), QStringList(13, QString()));
  ExpectHeaders(t);
  EXPECT_FALSE(t.Checked(1));
  // Row 1 and column 0 are selected from the start, and the ID does not count as taken from the
  // table.
  EXPECT_EQ(t.Selected_row, 1);
  EXPECT_EQ(t.Selected_col, 0);
  EXPECT_FALSE(t.Id_from_table);
}

TEST(DeviceTable, SelectAllAndDeselectAllCoverEveryBodyRow) {
  Bench b;
  b.Fill(4);
  std::vector<int> reported;
  b.table.onCheckChanged = [&](int row) { reported.push_back(row); };

  // Select all ticks every body row and reports each one in row order; header row 0 and row 5,
  // past the end, stay unchecked.
  b.table.BitBtn1Click();
  for (int row = 1; row <= 4; ++row) EXPECT_TRUE(b.table.Checked(row)) << row;
  EXPECT_FALSE(b.table.Checked(0));
  EXPECT_FALSE(b.table.Checked(5));
  EXPECT_EQ(reported, (std::vector<int>{1, 2, 3, 4}));

  // Deselect all clears rows 1..4 again, including the odd rows that Fill had checked.
  b.table.BitBtn24Click();
  for (int row = 1; row <= 4; ++row) EXPECT_FALSE(b.table.Checked(row)) << row;
}

// Rows past 250 (a long table) have no check mark; marking them must not
// spill into the state that lies beside the check marks.
TEST(DeviceTable, RowsPastTheCapacityHaveNoCheckMark) {
  Bench b;
  // 255 body rows make 256 grid rows, six more than there are check marks.
  b.Fill(255);
  std::vector<int> reported;
  b.table.onCheckChanged = [&](int row) { reported.push_back(row); };

  b.table.BitBtn1Click();
  // Select all stops at row 250: 250 reports, the last one for row 250.
  EXPECT_EQ(reported.size(), 250u);
  EXPECT_EQ(reported.back(), 250);
  EXPECT_TRUE(b.table.Checked(250));
  for (int row = 251; row <= 256; ++row) EXPECT_FALSE(b.table.Checked(row)) << row;
  // Selected_row, Selected_col and Id_from_table keep their start values, so ticking past the last
  // mark wrote nothing beside it.
  EXPECT_EQ(b.table.Selected_row, 1);
  EXPECT_EQ(b.table.Selected_col, 0);
  EXPECT_FALSE(b.table.Id_from_table);

  // Row 251 moving up to 250 brings no check mark with it.
  b.table.Selected_row = 1;
  // Deleting row 1 moves rows 2..255 up, and the count drops from 256 to 255. Row 249 now holds
  // device 250, which was checked; row 250 holds device 251, which had no mark.
  b.table.BitBtn13Click();
  EXPECT_EQ(b.table.Grid_devices.RowCount(), 255);
  EXPECT_EQ(b.table.Grid_devices.Cell(kColId, 250), Id(251));
  EXPECT_TRUE(b.table.Checked(249));
  EXPECT_FALSE(b.table.Checked(250));
  EXPECT_EQ(b.table.Selected_row, 1);
  EXPECT_EQ(b.table.Selected_col, 0);

  b.table.BitBtn24Click();
  // ASSERT stops at the first failing row, so a broken clear does not print up to 250 failures.
  for (int row = 1; row <= 250; ++row) ASSERT_FALSE(b.table.Checked(row)) << row;
}

TEST(DeviceTable, AddRowAppendsAnEmptyUncheckedRowToBothTables) {
  Bench b;
  b.Fill(1);
  // A stale mark on the row index the new row will take; adding a row must clear it.
  b.table.Checked_rows[2] = true;  // left over from a row deleted earlier
  // Add row grows both grids from 2 to 3 rows, appending 13 and 18 empty cells.
  b.table.BitBtn12Click();
  EXPECT_EQ(b.table.Grid_devices.RowCount(), 3);
  EXPECT_EQ(b.table.Grid_tarriff.RowCount(), 3);
  EXPECT_EQ(b.table.Grid_devices.Row(2), QStringList(13, QString()));
  EXPECT_EQ(b.table.Grid_tarriff.Row(2), QStringList(18, QString()));
  EXPECT_FALSE(b.table.Checked(2));
  EXPECT_EQ(b.DeviceIds(), QStringList({Id(1), ""}));
}

TEST(DeviceTable, AddRowStopsAt250RowsHeaderIncluded) {
  Bench b;
  // 248 body rows plus the header make 249 rows, one short of the limit.
  b.Fill(248);
  b.table.BitBtn12Click();
  EXPECT_EQ(b.table.Grid_devices.RowCount(), 250);
  EXPECT_EQ(b.table.Grid_tarriff.RowCount(), 250);
  // Further adds at 250 rows change neither grid.
  b.table.BitBtn12Click();
  b.table.BitBtn12Click();
  EXPECT_EQ(b.table.Grid_devices.RowCount(), 250);
  EXPECT_EQ(b.table.Grid_tarriff.RowCount(), 250);
}

// Deleting moves the rows below up in both tables, each with its check mark
// (odd devices are checked) and its Counters Data row.
TEST(DeviceTable, DeleteSelectedRowMovesTheRowsBelowUp) {
  // Each case fills this many body rows, selects one row, deletes it and lists the devices
  // expected to remain, in order.
  const struct {
    int rows;
    int selected;
    std::vector<int> left;  // devices left, in row order
  } cases[] = {
      {4, 2, {1, 3, 4}},    //
      {4, 1, {2, 3, 4}},    //
      {4, 3, {1, 2, 4}},    //
      {4, 4, {1, 2, 3}},    // the last row
      {4, 5, {1, 2, 3}},    // beyond the last row
      {4, 251, {1, 2, 3}},  // an ID typed by hand
      {2, 1, {2}},          //
      {2, 2, {1}},          //
      {4, 0, {2, 3, 4}},    // never the header
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows, row " << c.selected << " selected");
    Bench b;
    b.Fill(c.rows);
    b.table.Selected_row = c.selected;
    // Delete removes one body row, so the grid count falls from rows + 1 to rows. A selected row
    // past the end (5 or 251) removes the last row, and row 0 removes row 1.
    b.table.BitBtn13Click();

    QStringList ids, totals;
    for (int k : c.left) {
      ids.append(Id(k));
      totals.append(Total(k));
    }
    EXPECT_EQ(b.table.Grid_devices.RowCount(), c.rows);
    EXPECT_EQ(b.table.Grid_tarriff.RowCount(), c.rows);
    EXPECT_EQ(b.DeviceIds(), ids);
    EXPECT_EQ(b.CounterIds(), ids);
    EXPECT_EQ(b.CounterTotals(), totals);
    // Check marks and descriptions move with their device. For example, deleting row 2 of 4 leaves
    // devices 1, 3 and 4, with checks true, true and false.
    for (size_t i = 0; i < c.left.size(); ++i) {
      const int row = int(i) + 1;
      EXPECT_EQ(b.table.Checked(row), c.left[i] % 2 == 1) << "row " << row;
      EXPECT_EQ(b.table.Grid_devices.Cell(kColDescription, row),
                "room " + QString::number(c.left[i]));
    }
    // Deleting leaves Selected_row as it was.
    EXPECT_EQ(b.table.Selected_row, c.selected);
    ExpectHeaders(b.table);
  }
}

TEST(DeviceTable, TheRowThatGoesAwayKeepsNoCheckMark) {
  Bench b;
  b.Fill(3);
  // All three rows are checked before row 1 is deleted.
  b.table.BitBtn1Click();
  b.table.Selected_row = 1;
  // Rows 1 and 2 take devices 2 and 3 with their marks; row 3, now past the end, must lose its
  // mark.
  b.table.BitBtn13Click();
  EXPECT_TRUE(b.table.Checked(1));
  EXPECT_TRUE(b.table.Checked(2));
  // A row appended there later (by a search) must not come up ticked.
  EXPECT_FALSE(b.table.Checked(3));
}

TEST(DeviceTable, DeleteOnTheOnlyBodyRowEmptiesItAndKeepsItsCheckMark) {
  // Both a real selection and 251, the value used for a hand-typed ID, land on the only body row.
  for (int selected : {1, 251}) {
    Bench b;
    b.Fill(1);
    b.table.Selected_row = selected;
    // With a single body row, delete keeps the row count at 2 and empties the row in both grids;
    // device 1 was checked and stays checked.
    b.table.BitBtn13Click();
    EXPECT_EQ(b.table.Grid_devices.RowCount(), 2);
    EXPECT_EQ(b.table.Grid_tarriff.RowCount(), 2);
    EXPECT_EQ(b.table.Grid_devices.Row(1), QStringList(13, QString()));
    EXPECT_EQ(b.table.Grid_tarriff.Row(1), QStringList(18, QString()));
    EXPECT_TRUE(b.table.Checked(1));
    ExpectHeaders(b.table);
  }
}

// After a stopped search the Counters Data table has one empty row more; a
// deletion must keep the rows of the two tables at the same index.
TEST(DeviceTable, DeleteKeepsCountersDataInStepWhenItHasARowMore) {
  Bench b;
  b.Fill(3);
  // Counters Data now has 5 rows against 4 in the device grid, one extra empty body row.
  b.table.Grid_tarriff.SetRowCount(5);
  b.table.Selected_row = 1;
  // Deleting row 1 shifts both grids at the same row, so Counters Data keeps its trailing empty
  // row after devices 2 and 3.
  b.table.BitBtn13Click();
  EXPECT_EQ(b.DeviceIds(), QStringList({Id(2), Id(3)}));
  EXPECT_EQ(b.CounterIds(), QStringList({Id(2), Id(3), ""}));
  EXPECT_EQ(b.CounterTotals(), QStringList({Total(2), Total(3), ""}));
}

// Everything "Clear table" touches, to compare before and after.
struct Snapshot {
  std::vector<QStringList> devices, counters, measurement;
  std::vector<bool> checks;
  int selectedRow;

  // Captures every row of the three grids, all check marks from 0 to kMaxRows, and the selected
  // row.
  explicit Snapshot(const DeviceTable& t) : selectedRow(t.Selected_row) {
    for (int r = 0; r < t.Grid_devices.RowCount(); ++r) devices.push_back(t.Grid_devices.Row(r));
    for (int r = 0; r < t.Grid_tarriff.RowCount(); ++r) counters.push_back(t.Grid_tarriff.Row(r));
    for (int r = 0; r < t.Grid_measurement.RowCount(); ++r) {
      measurement.push_back(t.Grid_measurement.Row(r));
    }
    for (int r = 0; r <= DeviceTable::kMaxRows; ++r) checks.push_back(t.Checked(r));
  }
  // The defaulted comparison covers all members, so any changed cell, mark or selection breaks
  // equality.
  bool operator==(const Snapshot&) const = default;
};

void FillForClearing(Bench& b) {
  b.Fill(3);
  // The measurement grid gets two body rows; the second is given one cell only, and StringGrid
  // pads it with empty cells.
  b.table.Grid_measurement.SetRowCount(3);
  b.table.Grid_measurement.SetRow(1, {Id(2), "2", "Gas", "1", "ABC", ""});
  b.table.Grid_measurement.SetRow(2, {"stray"});
  // Row 3 is selected so that the reset to row 1 on clearing shows.
  b.table.Selected_row = 3;
}

TEST(DeviceTable, ClearTableAnsweredNoChangesNothing) {
  Bench b;
  FillForClearing(b);
  const Snapshot before(b.table);
  // Answering No must not call onClearTable at all.
  b.table.onClearTable = [] { ADD_FAILURE() << "nothing was cleared"; };
  // Queues a No for the confirmation question.
  b.feedback.answers = {false};
  b.table.BitBtn20Click();
  EXPECT_EQ(
      b.feedback.questions,
      QStringList({"Clear confirmation: This will clear devices from the table, are you sure?"}));
  EXPECT_TRUE(Snapshot(b.table) == before);
}

TEST(DeviceTable, ClearTableAnsweredYesLeavesOneEmptyUncheckedRow) {
  Bench b;
  FillForClearing(b);
  int told = 0;
  b.table.onClearTable = [&] { ++told; };
  b.feedback.answers = {true};
  b.table.BitBtn20Click();
  EXPECT_EQ(b.feedback.questions.size(), 1);
  EXPECT_EQ(told, 1);  // secondary addressing forgets its taken addresses

  const DeviceTable& t = b.table;
  EXPECT_EQ(t.Grid_devices.RowCount(), 2);
  EXPECT_EQ(t.Grid_devices.Row(1), QStringList(13, QString()));
  EXPECT_EQ(t.Grid_tarriff.RowCount(), 2);
  EXPECT_EQ(t.Grid_tarriff.Row(1), QStringList(18, QString()));
  // The rows that went away lose their check marks too.
  for (int row = 1; row <= 3; ++row) EXPECT_FALSE(t.Checked(row)) << row;
  // The measurement grid keeps its 3 rows, but its body becomes 6 empty cells per row, including
  // the stray short row.
  EXPECT_EQ(t.Grid_measurement.RowCount(), 3);
  EXPECT_EQ(t.Grid_measurement.Row(1), QStringList(6, QString()));
  EXPECT_EQ(t.Grid_measurement.Row(2), QStringList(6, QString()));
  // Selection returns to row 1.
  EXPECT_EQ(t.Selected_row, 1);
  ExpectHeaders(t);
}

TEST(DeviceTable, SelectingACellTakesTheRowsIdAndResetsTheLabels) {
  Bench b;
  b.Fill(3);
  b.feedback.SetLabel("Label_exist", "Device exists", "green");
  b.feedback.SetLabel("Label_status", "Selected", "green");

  // Selecting any column of row 2 copies that row's ID column into Edit_ID. It also sets
  // Label_exist back to "Not selected" in black, blanks Label_status and marks the ID as taken
  // from the table.
  b.table.Grid_devicesSelectCell(kColUnit, 2);
  EXPECT_EQ(b.controls.Edit_ID, Id(2));
  EXPECT_EQ(b.feedback.labels["Label_exist"], "Not selected");
  EXPECT_EQ(b.feedback.labelColors["Label_exist"], "black");
  EXPECT_EQ(b.feedback.labels["Label_status"], "");
  EXPECT_TRUE(b.table.Id_from_table);
  EXPECT_EQ(b.table.Selected_row, 2);
  EXPECT_EQ(b.table.Selected_col, kColUnit);

  // An empty ID cell gives an empty Edit_ID, while the selection still moves.
  b.table.Grid_devices.SetCell(kColId, 3, "");
  b.table.Grid_devicesSelectCell(kColId, 3);
  EXPECT_EQ(b.controls.Edit_ID, "");
  EXPECT_EQ(b.table.Selected_row, 3);
  EXPECT_EQ(b.table.Selected_col, kColId);
}

TEST(DeviceTable, IdAndAddressColumnsTakeDigitsBackspaceAndEnterOnly) {
  // Accepted: ASCII digits, backspace (8), line feed (10) and carriage return (13).
  const QChar passes[] = {u'0', u'5', u'9', QChar(8), QChar(10), QChar(13)};
  // Refused in the ID and address columns: letters, space, punctuation, tab, escape, DEL, NUL and
  // digits from outside ASCII.
  const QChar stopped[] = {u'a',
                           u'Z',
                           u' ',
                           u'-',
                           u'.',
                           u'+',
                           u'/',
                           u':',
                           QChar(9),
                           QChar(27),
                           QChar(127),
                           QChar(0),
                           QChar(0x0661) /* Arabic-Indic one */,
                           QChar(0xFF10) /* fullwidth zero */,
                           QChar(0x00B2) /* superscript two */};
  Bench b;
  for (int col : {kColId, kColAddress}) {
    // Key filtering depends only on Selected_col; a true result means the key is accepted.
    b.table.Selected_col = col;
    for (QChar key : passes)
      EXPECT_TRUE(b.table.Grid_devicesKeyPress(key)) << col << " " << int(key.unicode());
    for (QChar key : stopped)
      EXPECT_FALSE(b.table.Grid_devicesKeyPress(key)) << col << " " << int(key.unicode());
  }
  // Other columns accept every key that the ID and address columns refuse.
  for (int col : {kColMeasuring, kColValue, kColDescription, kColBattery}) {
    b.table.Selected_col = col;
    for (QChar key : stopped)
      EXPECT_TRUE(b.table.Grid_devicesKeyPress(key)) << col << " " << int(key.unicode());
  }
}

TEST(DeviceTable, KeyUpMirrorsOnlyIdAddressAndMedium) {
  Bench b;
  b.Fill(2);
  // Thirteen cells, so every device column differs from the values Fill wrote.
  const QStringList edited = {"87654321", "42",    "Heat", "12.500", "kWh", "XYZ", "note",
                              "11:11:11", "02.03", "T",    "777",    "5ms", "3.6V"};
  b.table.Grid_devices.SetRow(2, edited);
  const QStringList countersBefore = b.table.Grid_tarriff.Row(2);
  const QStringList otherRowBefore = b.table.Grid_tarriff.Row(1);

  b.table.Selected_row = 2;
  // Key up in each column of row 2 copies only columns 0..2 (ID, address, medium) to the same
  // Counters Data row; the total and the other cells stay.
  for (int col = 0; col < 13; ++col) {
    b.table.Selected_col = col;
    b.table.Grid_devicesKeyUp();
  }
  QStringList expected = countersBefore;
  expected[0] = "87654321";
  expected[1] = "42";
  expected[2] = "Heat";
  EXPECT_EQ(b.table.Grid_tarriff.Row(2), expected);
  EXPECT_EQ(b.table.Grid_tarriff.Cell(kCntTotal, 2), Total(2));
  EXPECT_EQ(b.table.Grid_tarriff.Row(1), otherRowBefore);

  // No row selected in the table (an ID typed by hand), or the header row:
  // nothing to mirror.
  for (int row : {251, 0}) {
    b.table.Selected_row = row;
    b.table.Selected_col = kColMeasuring;
    b.table.Grid_devicesKeyUp();
  }
  ExpectHeaders(b.table);
  // The row count is still 3, so an out-of-range row neither grew the grid nor wrote to it.
  EXPECT_EQ(b.table.Grid_tarriff.RowCount(), 3);
  EXPECT_EQ(b.table.Grid_tarriff.Row(2), expected);
}

TEST(DeviceTable, CanAppendWhileTheLastRowHasPerRowState) {
  const struct {
    int rowCount;
    bool canAppend;
  } cases[] = {{0, false}, {1, false}, {2, true}, {250, true}, {251, true}, {252, false}};
  for (const auto& c : cases) {
    Bench b;
    b.table.Grid_devices.SetRowCount(c.rowCount);
    EXPECT_EQ(b.table.CanAppend(), c.canAppend) << c.rowCount;
  }
}

// Typing an ID by hand detaches it from the table: a later "Delete selected
// row" removes the last row, and a new primary address is not written back.
TEST(DeviceTable, AnIdTypedByHandBelongsToNoRow) {
  Bench b;
  b.Fill(3);
  // Selecting row 2 sets Selected_row to 2 and sets Id_from_table.
  b.table.Grid_devicesSelectCell(0, 2);
  EXPECT_FALSE(b.table.Edit_IDKeyPress('x'));
  EXPECT_EQ(b.table.Selected_row, 2);  // a refused key changes nothing
  EXPECT_TRUE(b.table.Id_from_table);
  // An accepted key in the ID edit moves Selected_row to 251, past every row, and clears
  // Id_from_table.
  EXPECT_TRUE(b.table.Edit_IDKeyPress('7'));
  EXPECT_EQ(b.table.Selected_row, 251);
  EXPECT_FALSE(b.table.Id_from_table);
  EXPECT_TRUE(b.table.Edit_IDKeyPress(QChar(8)));
}

}  // namespace
}  // namespace tarvio

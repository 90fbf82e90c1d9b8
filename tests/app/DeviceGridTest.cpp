/*
 * Drives the device table's view with mouse and keyboard events on its viewport and checks the
 * core DeviceTable, which the view mirrors in both directions. The fixture fills three device IDs;
 * table row 0 is the header, so body row r of the table is model row r - 1, and Cell() applies
 * that shift. The tests cover the layout, the check box hit area and its drawing, which keys and
 * cells can edit, how selection feeds the ID field, and how row changes reach the view.
 */
#include "WindowSupport.h"

#include "app/DeviceGrid.h"
#include "app/StringGridModel.h"

#include <QHeaderView>
#include <QImage>
#include <QTableView>

namespace tarvio::app::test {
namespace {

class DeviceGridTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    view = ui().Grid_devices;
    // Three body rows with IDs.
    tables().Grid_devices.SetRowCount(4);
    tables().Grid_devices.SetCell(0, 1, "11111111");
    tables().Grid_devices.SetCell(0, 2, "22222222");
    tables().Grid_devices.SetCell(0, 3, "33333333");
  }

  DeviceTable& tables() { return station().tables; }
  QWidget* viewport() { return view->viewport(); }
  // A body cell's rectangle without its grid line, in viewport coordinates.
  QRect Cell(int col, int row) { return view->visualRect(view->model()->index(row - 1, col)); }

  void Press(const QPoint& at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mousePress(viewport(), button, {}, at);
  }
  void Release(const QPoint& at, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseRelease(viewport(), button, {}, at);
  }
  void Click(const QPoint& at, Qt::MouseButton button = Qt::LeftButton) {
    Press(at, button);
    Release(at, button);
  }

  QTableView* view = nullptr;
};

TEST_F(DeviceGridTest, LaidOutAsTheDeviceTable) {
  // One width per column, thirteen in all, compared with the cell rectangle, which excludes the
  // grid line.
  const QList<int> widths = {72, 56, 71, 60, 50, 44, 108, 66, 76, 64, 64, 64, 80};
  ASSERT_EQ(view->model()->columnCount(), widths.size());
  for (int col = 0; col < widths.size(); ++col) {
    EXPECT_EQ(Cell(col, 1).width(), widths[col]) << col;
    EXPECT_EQ(view->model()->headerData(col, Qt::Horizontal).toString(),
              DeviceTable::DeviceHeaders()[col]);
  }
  EXPECT_EQ(Cell(0, 1).height(), 18);
  // A cell height of 18 plus one grid line gives the 19-pixel pitch between row tops.
  EXPECT_EQ(Cell(0, 2).top() - Cell(0, 1).top(), 19);  // one grid line between rows
  EXPECT_EQ(view->horizontalHeader()->height(), 19);
  EXPECT_FALSE(view->verticalHeader()->isVisible());
}

TEST_F(DeviceGridTest, AClickInsideTheBoxAreaTogglesAndAnywhereElseDoesNot) {
  // The box area of a cell L, T, B is L < x < L + A - 1, T < y < B with
  // A = B - T - 2 (16 in a row of 18).
  struct Case {
    const char* what;
    int dx, dy;  // from the cell's left and top
    Qt::MouseButton button;
    bool toggles;
  };
  // With T = 0 the bottom is B = 18, so A = 16 and x must satisfy 0 < x < 15: dx 1 and dx 14
  // toggle, while dx 0 and dx 15 fall on the excluded edges. Any mouse button counts.
  const Case cases[] = {
      {"middle of the box", 6, 9, Qt::LeftButton, true},
      {"first pixel in", 1, 9, Qt::LeftButton, true},
      {"last pixel in (x = L + A - 2)", 14, 9, Qt::LeftButton, true},
      {"right button", 6, 9, Qt::RightButton, true},
      {"middle button", 6, 9, Qt::MiddleButton, true},
      {"left edge (x = L)", 0, 9, Qt::LeftButton, false},
      {"x = L + A - 1", 15, 9, Qt::LeftButton, false},
      {"top edge (y = T)", 6, 0, Qt::LeftButton, false},
      {"on the ID text", 40, 9, Qt::LeftButton, false},
  };
  for (const Case& c : cases) {
    // Each case starts from an unchecked row 2, so a toggle always shows as true. Rows 1 and 3 are
    // checked after every click to prove that the click reached only its own row.
    tables().SetChecked(2, false);
    const QRect cell = Cell(0, 2);
    Click(cell.topLeft() + QPoint(c.dx, c.dy), c.button);
    EXPECT_EQ(tables().Checked(2), c.toggles) << c.what;
    EXPECT_FALSE(tables().Checked(1)) << c.what;
    EXPECT_FALSE(tables().Checked(3)) << c.what;
  }

  // A second click restores the mark.
  const QPoint box = Cell(0, 3).topLeft() + QPoint(6, 9);
  Click(box);
  EXPECT_TRUE(tables().Checked(3));
  Click(box);
  EXPECT_FALSE(tables().Checked(3));
}

TEST_F(DeviceGridTest, PressAndReleaseInDifferentCellsToggleNothing) {
  const QPoint box1 = Cell(0, 1).topLeft() + QPoint(6, 9);
  const QPoint box2 = Cell(0, 2).topLeft() + QPoint(6, 9);
  // The press and the release land in two different rows' boxes, and then a press on the Address
  // cell is followed by a release in a box. A toggle needs both ends of the click in the same box.
  Press(box1);
  Release(box2);
  Press(Cell(1, 2).center());
  Release(box2);
  EXPECT_FALSE(tables().Checked(1));
  EXPECT_FALSE(tables().Checked(2));

  // The header row is not a row of devices.
  QHeaderView* header = view->horizontalHeader();
  // The header has its own viewport, and (6, 9) there is the same offset as a box in a body cell,
  // yet no row changes.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(6, 9));
  for (int row = 1; row <= 3; ++row) EXPECT_FALSE(tables().Checked(row));
}

TEST_F(DeviceGridTest, TheKeyboardNeverToggles) {
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  view->setFocus();
  view->setCurrentIndex(view->model()->index(0, 0));
  // Each key is followed by Escape, which cancels any editor the key opened before the next key is
  // sent. The focus widget is looked up again each time because an open editor holds the focus
  // instead of the view.
  for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Select, Qt::Key_X}) {
    QTest::keyClick(QApplication::focusWidget(), key);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  }
  QTest::keyClick(view, Qt::Key_Space, Qt::ControlModifier);
  for (int row = 1; row <= 3; ++row) EXPECT_FALSE(tables().Checked(row)) << row;
}

TEST_F(DeviceGridTest, TheBoxIsAnOutlineSquareWithACrossWhenChecked) {
  tables().SetChecked(2, true);
  // The short wait lets the checked state repaint before the viewport is grabbed.
  QTest::qWait(50);
  const QImage image = viewport()->grab().toImage();
  const QRgb ink = view->palette().color(QPalette::Text).rgb();

  for (int row : {2, 3}) {
    const bool checked = row == 2;
    const QRect cell = Cell(0, row);
    const int l = cell.left(), t = cell.top(), b = cell.top() + cell.height();
    // With a row height of 18, b - t = 18 and s = 18 - 8 = 10, so each side is 10 pixels long. The
    // right side is at x = l + 11 and the bottom at y = t + 13.
    const int s = b - t - 8;
    ASSERT_EQ(s, 10);
    auto at = [&](int x, int y) { return image.pixel(x, y); };
    // The outline: S pixels a side from (L + 2, T + 4).
    for (int i = 0; i < s; ++i) {
      EXPECT_EQ(at(l + 2 + i, t + 4), ink) << row << " top " << i;
      EXPECT_EQ(at(l + 2 + i, t + 3 + s), ink) << row << " bottom " << i;
      EXPECT_EQ(at(l + 2, t + 4 + i), ink) << row << " left " << i;
      EXPECT_EQ(at(l + 1 + s, t + 4 + i), ink) << row << " right " << i;
    }
    // Nothing of the box just outside it.
    EXPECT_NE(at(l + 1, t + 8), ink) << row;
    EXPECT_NE(at(l + 2 + s, t + 8), ink) << row;
    EXPECT_NE(at(l + 6, t + 3), ink) << row;
    EXPECT_NE(at(l + 6, t + 4 + s), ink) << row;
    // The two diagonals, or an empty inside.
    for (int i = 1; i < s - 1; ++i) {
      // Both diagonals are sampled only at interior points (i = 1 to 8), so the outline pixels at
      // the corners cannot pass for a cross.
      const bool onCross = at(l + 2 + i, t + 4 + i) == ink && at(l + 2 + i, t + 3 + s - i) == ink;
      EXPECT_EQ(onCross, checked) << row << " diagonal " << i;
    }
  }
}

TEST_F(DeviceGridTest, IdAndAddressTakeDigitsOnlyAndEditsReachBothTables) {
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  auto type = [](const QString& text) {
    for (QChar c : text) QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
  };

  // Selecting a cell by mouse, then typing over it.
  Click(Cell(0, 1).center());
  // The ID is cleared in the core table after the click, which shows that typing starts from what
  // the table holds.
  tables().Grid_devices.SetCell(0, 1, "");
  type("a1b2;3");
  EXPECT_EQ(tables().Grid_devices.Cell(0, 1), "123");
  // The ID typed into the device table also appears in the tariff table's ID cell.
  EXPECT_EQ(tables().Grid_tarriff.Cell(0, 1), "123");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
  // The edit reaches the core table with each key, before Return commits it.
  EXPECT_EQ(tables().Grid_devices.Cell(0, 1), "12");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

  // Tab moves on to the next cell, the Address.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  // Model index (0, 1) is body row 1, Address column.
  EXPECT_EQ(view->currentIndex(), view->model()->index(0, 1));
  type("x7");
  EXPECT_EQ(tables().Grid_devices.Cell(1, 1), "7");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);

  // The description takes any text.
  Click(Cell(6, 2).center());
  type("Hall, 2nd floor");
  EXPECT_EQ(tables().Grid_devices.Cell(6, 2), "Hall, 2nd floor");
}

TEST_F(DeviceGridTest, SelectingACellFeedsTheIdFieldAndResetsTheLabels) {
  ui().Label_status->setText("Status: selected");
  // The click is in column 3, yet the ID field takes the ID of row 2.
  Click(Cell(3, 2).center());
  EXPECT_EQ(ui().Edit_ID->text(), "22222222");
  EXPECT_EQ(station().controls.Edit_ID, "22222222");
  EXPECT_EQ(ui().Label_exist->text(), "Not selected");
  EXPECT_EQ(ui().Label_status->text(), "");
  // Selected_row and Selected_col are in table coordinates, so model row 1 is stored as 2.
  EXPECT_EQ(tables().Selected_row, 2);
  EXPECT_EQ(tables().Selected_col, 3);
  EXPECT_TRUE(tables().Id_from_table);
}

TEST_F(DeviceGridTest, RowsThatGoAwayAreNotASelectionOfTheUser) {
  Click(Cell(1, 3).center());
  ASSERT_EQ(tables().Selected_row, 3);
  ui().Label_exist->setText("Exists");
  // Deleting the selected last row moves the view's current cell up a row;
  // the selection stays where it was.
  QTest::mouseClick(ui().BitBtn13, Qt::LeftButton);
  EXPECT_EQ(view->model()->rowCount(), 2);
  // The stored selection, the ID field and the existence label keep their values, because the move
  // of the view's current cell is not treated as a click.
  EXPECT_EQ(tables().Selected_row, 3);
  EXPECT_EQ(tables().Selected_col, 1);
  EXPECT_EQ(ui().Edit_ID->text(), "33333333");
  EXPECT_EQ(ui().Label_exist->text(), "Exists");
}

TEST_F(DeviceGridTest, TheViewFollowsTheCoresTable) {
  QAbstractItemModel& model = *view->model();
  ASSERT_EQ(model.rowCount(), 3);
  QTest::mouseClick(ui().BitBtn12, Qt::LeftButton);  // "Add row"
  EXPECT_EQ(model.rowCount(), 4);
  // The tariff view has one row fewer than its core table, because the header row is not shown.
  EXPECT_EQ(ui().Grid_tarriff->model()->rowCount(), tables().Grid_tarriff.RowCount() - 1);
  tables().Grid_devices.SetCell(2, 4, "Gas");
  // Setting table row 4 shows up in model row 3.
  EXPECT_EQ(model.index(3, 2).data().toString(), "Gas");

  QTest::mouseClick(ui().BitBtn1, Qt::LeftButton);  // "Select All"
  for (int row = 1; row <= 4; ++row) EXPECT_TRUE(tables().Checked(row)) << row;

  // The one queued answer confirms the single box the clear shows.
  answers = {QMessageBox::Yes};
  QTest::mouseClick(ui().BitBtn20, Qt::LeftButton);  // "Clear table"
  EXPECT_EQ(boxes, QStringList{
                       "Clear confirmation|This will clear devices from the table, are you sure?"});
  // Clearing leaves one empty body row, not an empty model.
  EXPECT_EQ(model.rowCount(), 1);
  EXPECT_EQ(model.index(0, 0).data().toString(), "");
}

}  // namespace
}  // namespace tarvio::app::test

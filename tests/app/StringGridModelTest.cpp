/*
 * Tests StringGridModel, the item model over a StringGrid whose row 0 is the horizontal header and
 * whose other rows form the body. One test drives a grid through cell edits and row-count changes
 * while QAbstractItemModelTester watches, catching its warnings with a temporary message handler.
 * The other test checks the header and body split, the read-only mode, which grid changes raise
 * which signals, and that a destroyed model clears its callbacks on the grid.
 */
#include "app/StringGridModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tarvio::app::test {
namespace {

// Collects the complaints of QAbstractItemModelTester, which reports as
// warnings.
class WarningCatcher {
 public:
  // Keeps the previous handler so the destructor can put it back. Caught is static because a Qt
  // message handler is a plain function with no object to hold the list.
  WarningCatcher() { previous_ = qInstallMessageHandler(&WarningCatcher::Handle); }
  ~WarningCatcher() { qInstallMessageHandler(previous_); }
  static QStringList& Caught() {
    static QStringList caught;
    return caught;
  }

 private:
  static void Handle(QtMsgType type, const QMessageLogContext&, const QString& text) {
    // Debug and info messages are ignored; warnings and worse are kept.
    if (type != QtDebugMsg && type != QtInfoMsg) Caught().append(text);
  }
  QtMessageHandler previous_;
};

TEST(StringGridModel, PassesTheModelTesterWhileTheGridChanges) {
  StringGrid grid(4, 2);
  grid.SetRow(0, {"A", "B", "C", "D"});
  // The list is static and outlives each test, so it is emptied before watching starts.
  WarningCatcher::Caught().clear();
  {
    WarningCatcher catcher;
    StringGridModel model(grid, true);
    QAbstractItemModelTester tester(&model,
                                    QAbstractItemModelTester::FailureReportingMode::Warning);

    grid.SetCell(1, 1, "x");
    grid.SetRowCount(6);
    grid.SetCell(3, 5, "last");
    grid.SetCell(2, 0, "Header");
    model.setData(model.index(0, 0), "edited", Qt::EditRole);
    grid.SetRowCount(3);
    grid.ClearBody();
    grid.SetRowCount(1);  // the header row only
    grid.SetRowCount(0);
    grid.SetRowCount(2);
  }
  EXPECT_TRUE(WarningCatcher::Caught().isEmpty())
      << WarningCatcher::Caught().join("\n").toStdString();
}

TEST(StringGridModel, HeaderRowBecomesTheHeaderAndTheBodyFollowsTheGrid) {
  StringGrid grid(3, 3);
  grid.SetRow(0, {"ID", "Address", "Medium"});
  grid.SetRow(2, {"12345678", "5", "Gas"});
  StringGridModel model(grid, false);
  // Three grid rows make two model rows because grid row 0 becomes the header. Grid row 2 is model
  // row 1, so index(1, 2) reads "Gas".
  ASSERT_EQ(model.rowCount(), 2);
  ASSERT_EQ(model.columnCount(), 3);
  EXPECT_EQ(model.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Address");
  EXPECT_EQ(model.index(1, 2).data().toString(), "Gas");
  EXPECT_FALSE(model.setData(model.index(0, 0), "x", Qt::EditRole));  // a plain view
  EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);

  QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
  QSignalSpy header(&model, &QAbstractItemModel::headerDataChanged);
  // SetCell takes the column first, then the grid row. Column 0 of grid row 1 is model cell (0,
  // 0).
  grid.SetCell(0, 1, "99999999");
  grid.SetCell(0, 1, "99999999");  // unchanged: nothing to tell
  grid.SetCell(2, 0, "Medium 2");
  ASSERT_EQ(changed.count(), 1);
  EXPECT_EQ(changed[0][0].toModelIndex(), model.index(0, 0));
  ASSERT_EQ(header.count(), 1);
  // Argument 1 of headerDataChanged is the first section. Writing to grid row 0 in column 2
  // changes header section 2.
  EXPECT_EQ(header[0][1].toInt(), 2);

  // The grid gives up its callbacks with the model.
  { StringGridModel second(grid, true); }
  // The second model took over the callbacks, and its destruction left both std::function members
  // empty.
  EXPECT_FALSE(grid.onCellChanged);
  EXPECT_FALSE(grid.onRowCountChanged);
}

}  // namespace
}  // namespace tarvio::app::test

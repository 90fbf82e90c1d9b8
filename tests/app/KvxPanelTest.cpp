#include "WindowSupport.h"

#include "app/DeviceGrid.h"
#include "app/KvxPanel.h"
#include "concentrator/Concentrator.h"
#include "support/Files.h"

#include <QTableView>

namespace tarvio::app::test {
namespace {

class KvxPanelTest : public WindowTest {
 protected:
  Concentrator& kvx() { return window->concentrator(); }
  QString Log() { return ui().Memo_log_kvx->toPlainText(); }
  // Clicks a body cell of the entry table, at `offset` from its top left.
  void ClickEntry(int col, int row, QPoint offset) {
    QTableView* view = ui().Grid_devices2;
    const QRect cell = view->visualRect(view->model()->index(row - 1, col));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.topLeft() + offset);
  }
};

// "tarvio --concentrator" on the simulated bus: the devices a search found
// become entries, their boxes are ticked with the mouse, "Set selected
// ACTIVE" activates them in the simulated concentrator, and "Get entry info"
// shows one.
TEST_F(KvxPanelTest, TheTabTakesTheDevicesFoundAndActivatesThem) {
  StartOnFile(/*simulate=*/true, /*concentrator=*/true);
  QTabWidget& pages = *ui().PageControl1;
  EXPECT_TRUE(pages.isTabVisible(1));
  EXPECT_TRUE(ui().TabSheet2->isEnabled());
  EXPECT_EQ(pages.currentIndex(), 0);
  EXPECT_FALSE(ui().BitBtn47->isVisibleTo(window.get()));  // "Unlock" stays as laid out
  EXPECT_FALSE(ui().BitBtn48->isEnabled());

  ui().UD_count->setPosition(2);
  ui().UD_delay->setPosition(300);
  answers = {QMessageBox::Yes};
  QTest::mouseClick(ui().Butt_search, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return station().busJobs.Running() == nullptr; }, 10000));
  ASSERT_EQ(station().tables.Grid_devices.RowCount(), 3);

  pages.setCurrentWidget(ui().TabSheet2);
  EXPECT_TRUE(kvx().console.Page_shown);
  QTest::mouseClick(ui().BitBtn55, Qt::LeftButton);  // "GET DATA FROM TARVIO TABLE"
  QAbstractItemModel& model = *ui().Grid_devices2->model();
  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.index(0, 0).data().toString(), "31000101");
  EXPECT_EQ(model.index(1, 1).data().toString(), "2");
  EXPECT_EQ(model.headerData(3, Qt::Horizontal).toString(), "Miltiplier");

  // The boxes toggle as the device table's do: in the box, not on the ID.
  ClickEntry(0, 1, {6, 9});
  ClickEntry(0, 2, {40, 9});
  EXPECT_TRUE(kvx().entries.Checked(1));
  EXPECT_FALSE(kvx().entries.Checked(2));
  ClickEntry(0, 2, {6, 9});
  EXPECT_TRUE(kvx().entries.Checked(2));

  QTest::mouseClick(ui().BitBtn34, Qt::LeftButton);  // "Set selected ACTIVE"
  EXPECT_EQ(ui().StatusBar1->PanelText(kPanelConcentrator), "Setting entries...");
  ASSERT_TRUE(WaitFor([&] { return Log().endsWith("Setting entry finished!\nOK"); }, 5000))
      << Log().toStdString();
  EXPECT_TRUE(Log().endsWith(
      "Activating device 1...\nOK\nActivating device 2...\nSetting entry finished!\nOK"));

  ClickEntry(1, 2, {20, 9});
  QTest::mouseClick(ui().Check_param1, Qt::LeftButton);
  EXPECT_FALSE(ui().Check_param0->isChecked());
  QTest::mouseClick(ui().BitBtn31, Qt::LeftButton);  // "Get entry info"
  ASSERT_TRUE(WaitFor([&] { return Log().endsWith("<ETX>"); }, 5000)) << Log().toStdString();
  EXPECT_TRUE(Log().endsWith("Getting entry info for device 2...\n<STX>ENTR=2 INIT=0 NUMB=<ETX>"));

  // The toolbar's export on this tab writes the entry table.
  const QString file = home.filePath("entries.csv");
  window->feedback().chooseFile = [&](bool save, const QString&) { return save ? file : ""; };
  QTest::mouseClick(ui().BitBtn9, Qt::LeftButton);
  EXPECT_TRUE(tarvio::test::ReadAll(file).startsWith(
      "ID;Address;Unit;Miltiplier;Divider;Initial value;User number;Free text;\r\n31000101;1;"));
}

}  // namespace
}  // namespace tarvio::app::test

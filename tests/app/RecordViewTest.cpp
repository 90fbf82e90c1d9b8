// The record view: every record of the last reply of a device read on the
// simulated bus, opened from the measurement view and from the device
// table's context menu, beside the window's laid-out controls.
#include "WindowSupport.h"
#include "app/RecordView.h"

#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QTimer>

namespace tarvio::app::test {
namespace {

QStringList Column(const QTableWidget& table, int col) {
  QStringList cells;
  for (int row = 0; row < table.rowCount(); ++row) cells << table.item(row, col)->text();
  return cells;
}

TEST_F(WindowTest, RecordViewShowsEveryRecordOfTheLastReplyOfADevice) {
  ui().Combo_com_name->setEditText("SIM");
  ui().Combo_com_speed->setEditText("9600");
  QTest::mouseClick(ui().BitBtn3, Qt::LeftButton);
  ASSERT_TRUE(station().port.Port_open);
  ui().UD_delay->setPosition(300);
  // Rows for the heat meter at 1 and the counter at 7, both read.
  DeviceTable& tables = station().tables;
  tables.BitBtn12Click();  // "Add row"
  tables.Grid_devices.SetCell(kColAddress, 1, "1");
  tables.Grid_devices.SetCell(kColAddress, 2, "7");
  QTest::mouseClick(ui().BitBtn1, Qt::LeftButton);  // "Select All"
  RecordViewDialog& dialog = window->recordView().Dialog();
  const QStringList before = LaidOut(*window, dialog);

  QTest::mouseClick(ui().BitBtn16, Qt::LeftButton);  // "Read all checked"
  ASSERT_TRUE(WaitFor([&] { return !station().Timer_UART->IsRunning(); }, 15000));

  // A double-click on the measurement view: the last reply, the counter's.
  QTableView& measurement = *ui().Grid_measurement;
  const QRect cell = measurement.visualRect(measurement.model()->index(0, 0));
  // A double-click starts with its first press.
  QTest::mouseClick(measurement.viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(measurement.viewport(), Qt::LeftButton, {}, cell.center());
  ASSERT_TRUE(dialog.isVisible());
  EXPECT_TRUE(dialog.HeaderLabel().text().contains("ID 57000107, VLM"))
      << dialog.HeaderLabel().text().toStdString();
  const QTableWidget& table = dialog.Table();
  // Total, four tariff registers, four starts, four durations, battery.
  ASSERT_EQ(table.rowCount(), 14);
  EXPECT_EQ(table.item(0, 4)->text(), "Volume");
  EXPECT_EQ(table.item(0, 5)->text(), "4.321");
  EXPECT_EQ(table.item(0, 6)->text(), "m^3");
  EXPECT_EQ(Column(table, 2).mid(1, 4), (QStringList{"0", "1", "2", "3"}));  // tariffs
  EXPECT_EQ(table.item(13, 0)->text(), "Manufacturer specific");
  EXPECT_EQ(table.item(13, 7)->text(), "0F 7F 00 02 A8 9E 00 00 00 00");
  dialog.hide();

  // "Show all records" in the device table's context menu: that row's device.
  QTableView& devices = *ui().Grid_devices;
  const QRect first = devices.visualRect(devices.model()->index(0, kColAddress));
  QTimer::singleShot(0, [] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Show all records");
    EXPECT_EQ(menu->actions()[1]->text(), "Search by secondary address...");
    menu->actions()[0]->trigger();
    menu->close();
  });
  emit devices.customContextMenuRequested(first.center());
  ASSERT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.HeaderLabel().text(),
            "Address 1, ID 31000101, ABC, version 1, Heat (outlet), access number 0, status 00h");
  EXPECT_EQ(Column(dialog.Table(), 4), (QStringList{"Energy", "Date and time"}));
  EXPECT_EQ(Column(dialog.Table(), 5), (QStringList{"12345000", "2026-06-15T14:30"}));
  EXPECT_EQ(Column(dialog.Table(), 6), (QStringList{"Wh", ""}));

  // A row that has not been read.
  tables.BitBtn12Click();
  tables.Grid_devices.SetCell(kColAddress, 3, "5");
  window->recordView().ShowRowRecords(3);
  EXPECT_EQ(dialog.Table().rowCount(), 0);
  EXPECT_EQ(dialog.HeaderLabel().text(), "No reply of address 5 has been read yet.");

  // Nothing of the window's layout moved.
  EXPECT_EQ(LaidOut(*window, dialog), before);
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join("; ").toStdString();
}

}  // namespace
}  // namespace tarvio::app::test

// "Search by secondary address" from the device table's context menu: the
// devices at address 0 that "Search m-bus net" cannot find go into the device
// table, the dialog shows how far it got and stops when told, and nothing
// laid out in the window moves.
#include "WindowSupport.h"
#include "app/SecondarySearchPanel.h"
#include "app/settings/SettingsFile.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace tarvio::app::test {
namespace {

TEST_F(WindowTest, TheDialogFillsTheDeviceTableFromTheContextMenu) {
  ui().Combo_com_name->setEditText("SIM");
  ui().Combo_com_speed->setEditText("9600");
  QTest::mouseClick(ui().BitBtn3, Qt::LeftButton);
  ASSERT_TRUE(station().port.Port_open);
  SecondarySearchDialog& dialog = window->secondarySearch().Dialog();
  const QStringList before = LaidOut(*window, dialog);

  // Anywhere in the device table, also below its rows.
  QTableView& devices = *ui().Grid_devices;
  QTimer::singleShot(0, [] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), "Search by secondary address...");
    menu->actions()[0]->trigger();
    menu->close();
  });
  emit devices.customContextMenuRequested(devices.viewport()->rect().bottomRight() - QPoint(5, 5));
  ASSERT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.windowTitle(), "Search by secondary address");
  EXPECT_FALSE(dialog.Stop().isEnabled());

  // The two heat meters at address 0 whose IDs differ in the last digit.
  dialog.Mask().setText("3100020f");
  answers = {QMessageBox::Yes};  // "Search confirmation"
  QTest::mouseClick(&dialog.Search(), Qt::LeftButton);
  EXPECT_TRUE(dialog.Stop().isEnabled());
  EXPECT_FALSE(dialog.Search().isEnabled());
  ASSERT_TRUE(WaitFor([&] { return !station().secondarySearch.BusJobRunning(); }, 15000));
  EXPECT_EQ(boxes, QStringList{"Search confirmation|This will clear devices in the table, are you "
                               "sure?"});
  EXPECT_EQ(dialog.Progress().value(), 1000);
  EXPECT_EQ(dialog.Found().text(), "Devices found: 2");
  EXPECT_TRUE(dialog.Search().isEnabled());
  EXPECT_FALSE(dialog.Stop().isEnabled());
  QAbstractItemModel& model = *devices.model();
  ASSERT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.index(0, kColId).data().toString(), "31000201");
  EXPECT_EQ(model.index(1, kColId).data().toString(), "31000202");
  EXPECT_EQ(model.index(1, kColAddress).data().toString(), "0");
  EXPECT_EQ(model.index(1, kColMfr).data().toString(), "DEF");

  // Stop: the search ends where it is, and says so in the dialog.
  dialog.Mask().setText("FFFFFFFF");
  answers = {QMessageBox::Yes};
  QTest::mouseClick(&dialog.Search(), Qt::LeftButton);
  ASSERT_TRUE(station().secondarySearch.BusJobRunning());
  QTest::qWait(300);
  QTest::mouseClick(&dialog.Stop(), Qt::LeftButton);
  EXPECT_FALSE(station().busJobs.Running());
  EXPECT_TRUE(dialog.Search().isEnabled());
  EXPECT_LT(dialog.Progress().value(), 1000);

  EXPECT_EQ(LaidOut(*window, dialog), before);
}

// The echo check box is the port's "[Line] Echo", shown as the settings file
// has it and written back as it was left, found by itself included.
TEST_F(WindowTest, TheEchoCheckBoxIsTheLineSettingOfTheSettingsFile) {
  Settings settings;
  settings.line.Echo = true;
  Start(settings);
  SecondarySearchDialog& dialog = window->secondarySearch().Dialog();
  window->secondarySearch().Open();
  EXPECT_TRUE(dialog.Echo().isChecked());
  EXPECT_TRUE(station().Comm1.Echo);
  dialog.Echo().setChecked(false);
  EXPECT_FALSE(station().Comm1.Echo);
  EXPECT_TRUE(window->close());
  EXPECT_FALSE(LoadSettings(settingsFile)->line.Echo);
}

}  // namespace
}  // namespace tarvio::app::test

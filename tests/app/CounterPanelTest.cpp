/*
 * Runs two window tests. The first opens the simulated port at 9600, gives two device rows the
 * addresses 7 and 8, checks them, and runs the pulse-width programming until its timer stops, then
 * expects both rows to show the width. The second works the counter settings boxes: a medium
 * proposes a unit, typed text that is no item is dropped, a parity choice sets the job's code, and
 * the tariff edits pass only digits on to the job and to the settings.
 */
#include "WindowSupport.h"

namespace tarvio::app::test {
namespace {

TEST_F(WindowTest, PulseWidthButtonProgramsTheSimulatedCountersAndTheTableShowsIt) {
  ui().Combo_com_name->setEditText("SIM");
  ui().Combo_com_speed->setEditText("9600");
  QTest::mouseClick(ui().BitBtn3, Qt::LeftButton);
  ASSERT_TRUE(station().port.Port_open);
  // The counters' long replies take about 140 ms at 9600 Bd.
  ui().UD_delay->setPosition(300);
  // Butt_pulse must be enabled after this click.
  QTest::mouseClick(ui().Check_type2, Qt::LeftButton);
  ASSERT_TRUE(ui().Butt_pulse->isEnabled());

  // The default network's counters, as a search would list them.
  DeviceTable& tables = station().tables;
  tables.Grid_devices.SetRowCount(3);
  // The Counters Data table gets the same rows as the device table.
  tables.Grid_tarriff.SetRowCount(3);
  tables.Grid_devices.SetCell(kColAddress, 1, "7");
  tables.Grid_devices.SetCell(kColAddress, 2, "8");
  // Checks body rows 1 and 2, the rows the job programs.
  QTest::mouseClick(ui().BitBtn1, Qt::LeftButton);  // "Select All"

  ui().Combo_mbus_pulse->setCurrentIndex(ui().Combo_mbus_pulse->findText("20ms"));
  // Choosing "20ms" must give the job's Pulse_code the value 3.
  EXPECT_EQ(station().program.Pulse_code, 3);
  QTest::mouseClick(ui().Butt_pulse, Qt::LeftButton);
  ASSERT_TRUE(station().Timer_program->IsRunning());
  ASSERT_TRUE(WaitFor([&] { return !station().Timer_program->IsRunning(); }, 15000));

  const QAbstractItemModel& devices = *ui().Grid_devices->model();
  // The view leaves out the header, so view rows 0 and 1 are grid rows 1 and 2.
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(devices.index(row, kColPulseWidth).data().toString(), "20ms") << row;
  }
  EXPECT_TRUE(ui().Memo_current->toPlainText().contains("Programming pulse width of device 8"));
  // No "No response" in the log means both simulated counters answered.
  EXPECT_FALSE(ui().Memo_current->toPlainText().contains("No response"));
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join("; ").toStdString();
}

TEST_F(WindowTest, CounterBoxesKeepTheirItemsProposeAUnitAndFeedTheJob) {
  QTest::mouseClick(ui().Check_type, Qt::LeftButton);

  ui().Combo_medium->setCurrentIndex(ui().Combo_medium->findText("Heat meter"));
  EXPECT_EQ(ui().Combo_unit->currentText(), "kJ");
  ui().Combo_unit->setCurrentIndex(ui().Combo_unit->findText("Wh"));
  EXPECT_EQ(ui().Combo_unit->currentText(), "Wh");
  // Typed text that is not an item goes at once.
  ui().Combo_unit->lineEdit()->clear();
  QTest::keyClicks(ui().Combo_unit, "x");
  // "x" is no item of the unit box, so it is dropped at once.
  EXPECT_EQ(ui().Combo_unit->currentText(), "");
  QTest::keyClicks(ui().Combo_volume, "5");
  EXPECT_EQ(ui().Combo_volume->currentText(), "");
  // Typing "Elec" as the medium sets the unit to "N/A", both in the box and in the job's controls.
  ui().Combo_medium->setEditText("Elec");
  EXPECT_EQ(ui().Combo_unit->currentText(), "N/A");
  EXPECT_EQ(station().program.controls.Combo_unit, "N/A");

  ui().Combo_mbus_parity->setCurrentIndex(ui().Combo_mbus_parity->findText("Even"));
  EXPECT_EQ(station().program.Parity_code, 2);

  // Only digits reach the tariff edits, and what they hold reaches the job.
  QTest::keyClicks(ui().Edit_start_time2, "a7x");
  QTest::keyClicks(ui().Edit_duration2, "12");
  EXPECT_EQ(station().program.controls.Edit_start_time[1], "7");
  EXPECT_EQ(station().program.controls.Edit_duration[1], "12");
  // CollectSettings reads the same start time for the second tariff.
  EXPECT_EQ(window->CollectSettings().tariffs[1].StartTime, "7");
}

}  // namespace
}  // namespace tarvio::app::test

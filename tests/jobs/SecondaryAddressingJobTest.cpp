/*
 * Tests the secondary-addressing job on a simulated bench. The job selects a device by its 8-digit
 * ID, gives it a new primary address, adds it to the device table and deselects it. Each test
 * builds a fresh SimBench, opens the port where the case needs it, and clicks the job's buttons.
 * It then drives the simulated clock with bench.Run() and checks memo lines, labels, the grids and
 * the device on the simulated bus. A Set is judged only after its Select has finished. Any request
 * made while an answer is still awaited is refused without sending a frame.
 */
#include "jobs/SecondaryAddressingJob.h"

#include "support/SimBench.h"

#include <gtest/gtest.h>

#include <functional>

namespace tarvio {
namespace {

using test::SimBench;

// The first test expects a selection to end exactly 2 * kDelay = 2400 ms after the click, and the
// busy test advances the clock by one kDelay to reach the selection's tick.
constexpr int kDelay = 1200;
const QString kNotConnected = "You are not connected to any serial port!";
const QString kTaken = "This address is already taken. Please, choose another.";

// The network's meter at address 0 and its measurement row.
const QString kNewMeter = "42000299";
// Expected as row 1 of Grid_measurement once the meter is selected; cell 1 is its primary address,
// which changes from "0" to "3" after a successful Set.
const QStringList kNewMeterView = {kNewMeter, "0", "Cold Water", "16", "GHI", ""};

// Returns a reference, so tests can write the job's fields such as Edit_primary and
// Taken_addresses directly.
SecondaryAddressingJob& Job(SimBench& bench) {
  return bench.station.secondary;
}

// "Select" for `id` and its answers; expects the job to end by itself.
void Select(SimBench& bench, const QString& id) {
  bench.controls.Edit_ID = id;
  Job(bench).BitBtn17Click();
  // ASSERT_* inside a void helper only leaves the helper, so a failure here does not stop the
  // calling test.
  ASSERT_TRUE(bench.station.Timer_select->IsRunning());
  ASSERT_TRUE(bench.Run());
}

// "Set" for `address`, typed into the field.
void Set(SimBench& bench, int address) {
  // Both the text field and the up-down value are set to the same address, so the job sees the
  // same number whichever control it reads.
  Job(bench).Edit_primary = QString::number(address);
  Job(bench).UD_set_address = address;
  Job(bench).BitBtn18Click();
}

// Converts the ID text to a number and dereferences the lookup, so the ID must exist on the
// simulated bus.
sim::Device& OnBus(SimBench& bench, const QString& id) {
  return *bench.router.SimBus().FindById(id.toUInt());
}

TEST(SecondaryAddressing, SelectShowsTheDeviceSetGivesItAnAddressAndAddToTableListsIt) {
  SimBench bench;
  bench.Open();
  // A table loaded from a file: its last row holds a device, which was read
  // last. Nothing of this job may land in it.
  const QStringList loaded = {"31000101", "1", "Heat", "", "", "ABC", "flat 1",
                              "",         "",  "",     "", "", ""};
  // Row 1 of the device table holds a loaded device, and Read_row points at it; the later checks
  // prove the job writes neither the measurement view nor the add into that row.
  bench.tables.Grid_devices.SetRow(1, loaded);
  bench.job.Read_row = 1;

  const qint64 start = bench.NowMs();
  Select(bench, kNewMeter);
  // The selection's answer one delay after the click, the device's data one
  // delay after that.
  EXPECT_EQ(bench.NowMs() - start, 2 * kDelay);
  EXPECT_EQ(bench.feedback.labels["Label_exist"], "Device online and running");
  EXPECT_EQ(bench.feedback.labelColors["Label_exist"], "green");
  EXPECT_EQ(bench.feedback.labels["Label_status"], "Device selected");
  EXPECT_EQ(bench.feedback.labelColors["Label_status"], "green");
  EXPECT_EQ(bench.Memo(),
            (QStringList{"Device 42000299 selecting...success", "Device readed successfully"}));
  // Exactly one value is recorded in bench.requested during the selection.
  EXPECT_EQ(bench.requested, std::vector<int>{253});
  EXPECT_EQ(bench.tables.Grid_measurement.Row(1), kNewMeterView);
  // The loaded row is compared again after the selection to show the selection did not overwrite
  // it.
  EXPECT_EQ(bench.tables.Grid_devices.Row(1), loaded);
  EXPECT_TRUE(Job(bench).Device_selected);

  Set(bench, 3);
  ASSERT_TRUE(bench.Run());
  EXPECT_EQ(bench.Status(), "Current device address changed");
  EXPECT_EQ(bench.Memo().last(), "Device 42000299 adress changing...success");
  EXPECT_TRUE(Job(bench).Address_changed);
  // A successful Set marks its address in Taken_addresses; a later Set to 3 would be refused as
  // taken.
  EXPECT_TRUE(Job(bench).Taken_addresses[3]);
  EXPECT_EQ(OnBus(bench, kNewMeter).address, 3);
  // The view follows the device to its new address.
  EXPECT_EQ(bench.tables.Grid_measurement.Cell(1, 1), "3");

  // Adds the selected device to the device table.
  Job(bench).BitBtn19Click();
  const StringGrid& devices = bench.tables.Grid_devices;
  // Four rows: the header at 0, the loaded device at 1, the new device at 2 and a fresh empty row
  // at 3.
  ASSERT_EQ(devices.RowCount(), 4);
  EXPECT_EQ(devices.Row(1), loaded);
  // Only the first six cells are compared; the address cell holds the new address "3", not the 0
  // shown at selection.
  EXPECT_EQ(devices.Row(2).mid(0, 6), (QStringList{kNewMeter, "3", "Cold Water", "", "", "GHI"}));
  EXPECT_EQ(devices.Row(3).join(""), "");
  // The tariff table gets the same ID and address in its matching row.
  EXPECT_EQ(bench.tables.Grid_tarriff.Row(2).mid(0, 3), (QStringList{kNewMeter, "3", ""}));
  EXPECT_TRUE(bench.feedback.messages.isEmpty());

  // A new search finds the device at its new address.
  bench.SetRange(1, 5);
  // With the range 1..5 the search lists addresses 1, 2, 3 and 5, so the meter moved to 3 is found
  // there.
  bench.station.search.Butt_searchClick();
  ASSERT_TRUE(bench.Run());
  QStringList found;
  // Collects the address column of every data row, skipping header row 0.
  for (int row = 1; row < devices.RowCount(); ++row) found << devices.Cell(kColAddress, row);
  EXPECT_EQ(found, (QStringList{"1", "2", "3", "5"}));
}

// Every case runs on its own bench and must end with exactly the listed messages, the select timer
// stopped, no frame heard and an empty memo.
TEST(SecondaryAddressing, RefusalsComeBeforeAnythingIsSent) {
  struct Case {
    const char* what;
    bool open;
    std::function<void(SimBench&)> act;
    QStringList messages;
  };
  // Builds an action that types `id` into Edit_ID and clicks Select; an empty ID is refused with
  // no message at all.
  const auto select = [](const QString& id) {
    return [id](SimBench& b) {
      b.controls.Edit_ID = id;
      Job(b).BitBtn17Click();
    };
  };
  const Case cases[] = {
      {"select, port closed", false, select(kNewMeter), {kNotConnected}},
      {"select, no ID", true, select(""), {}},
      {"select, 7 digits", true, select("1234567"), {"ID number is always 8!"}},
      {"select, 9 digits", true, select("123456789"), {"ID number is always 8!"}},
      {"set, port closed", false, [](SimBench& b) { Set(b, 4); }, {kNotConnected}},
      {"set, the address in the table",
       true,
       [](SimBench& b) {
         // Row 3 of the device table holds address 5, so a Set to 5 counts as taken by the table.
         b.tables.Grid_devices.SetRowCount(4);
         b.tables.Grid_devices.SetCell(kColAddress, 3, "5");
         Set(b, 5);
       },
       {kTaken}},
      {"set, an address handed out before",
       true,
       [](SimBench& b) {
         // An address marked in Taken_addresses is refused just like one in the table.
         Job(b).Taken_addresses[7] = true;
         Set(b, 7);
       },
       {kTaken}},
      {"deselect, port closed",
       false,
       [](SimBench& b) { Job(b).BitBtn21Click(); },
       {kNotConnected}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimBench bench;
    // The port is opened only for cases that test something other than the closed port.
    if (c.open) bench.Open();
    c.act(bench);
    EXPECT_EQ(bench.feedback.messages, c.messages);
    EXPECT_FALSE(bench.station.Timer_select->IsRunning());
    EXPECT_EQ(bench.framesHeard, 0);
    EXPECT_TRUE(bench.Memo().isEmpty());
  }
}

// The maker's counters answer a new address with their data, other devices
// with E5; the switch says which answer counts. The device takes the address
// in every case.
TEST(SecondaryAddressing, WhetherASetWorkedFollowsTheCountersSwitch) {
  // Each case pairs a device ID with the counters switch (Check_type) and gives the status and
  // memo line the Set should produce.
  struct Case {
    const char* what;
    QString id;
    bool counters;
    QString status;
    QString line;
  };
  const Case cases[] = {
      {"meter", kNewMeter, false, "Current device address changed",
       "Device 42000299 adress changing...success"},
      {"meter as a counter", kNewMeter, true, "Address not changed",
       "Device 42000299 adress changing...failed"},
      {"counter", "57000202", true, "Current device address changed",
       "Device 57000202 adress changing...success"},
      {"counter as a meter", "57000202", false, "Address not changed",
       "Device 57000202 adress changing failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimBench bench;
    bench.Open();
    // The switch must be set before the selection, since it decides how the answer to the later
    // Set is judged.
    bench.controls.Check_type = c.counters;
    Select(bench, c.id);
    Set(bench, 9);
    ASSERT_TRUE(bench.Run());
    // Success is derived from the expected status, and the job flag, taken address and view cell
    // are all checked against it.
    const bool changed = c.status == "Current device address changed";
    EXPECT_EQ(bench.Status(), c.status);
    EXPECT_EQ(bench.Memo().last(), c.line);
    EXPECT_EQ(Job(bench).Address_changed, changed);
    EXPECT_EQ(Job(bench).Taken_addresses[9], changed);
    // The device moves to 9 in every case; only the job's judgement of the answer differs.
    EXPECT_EQ(OnBus(bench, c.id).address, 9);
    // The measurement view shows the new address only on success and keeps "0" otherwise.
    EXPECT_EQ(bench.tables.Grid_measurement.Cell(1, 1), changed ? "9" : "0");
  }
}

TEST(SecondaryAddressing, ARequestWhileAnAnswerIsAwaitedIsRefusedAndJudgesNothing) {
  SimBench bench;
  bench.Open();
  // %1 is the job holding the bus, %2 the refused one.
  const QString busy = "The bus is busy with %1; %2 was not started.";
  bench.controls.Edit_ID = kNewMeter;
  // No Run follows, so the selection's answer is still awaited when the next clicks arrive.
  Job(bench).BitBtn17Click();
  // The selection's E5 must not be taken for an address change.
  Set(bench, 3);
  // A second select, a deselect and a bus search are each refused while the selection holds the
  // bus.
  Job(bench).BitBtn17Click();
  Job(bench).BitBtn21Click();
  bench.station.search.Butt_searchClick();
  EXPECT_EQ(bench.Memo().mid(0, 3),
            (QStringList{busy.arg("the selection of a device", "the address change"),
                         busy.arg("the selection of a device", "the selection of a device"),
                         busy.arg("the selection of a device", "the deselection")}));
  // Only the start of the search's refusal is checked.
  EXPECT_TRUE(bench.Memo().value(3).startsWith("The bus is busy with the selection of a device;"));
  // The refused search asks no question, so it never reaches its confirmation.
  EXPECT_TRUE(bench.feedback.questions.isEmpty());

  // The selection's tick: now the device's data is awaited.
  bench.clock.Advance(kDelay);
  // The timer keeps running after the tick, because the second phase, reading the device's data,
  // is now awaited.
  ASSERT_TRUE(bench.station.Timer_select->IsRunning());
  bench.Memo().clear();
  Set(bench, 3);
  EXPECT_EQ(bench.Memo(),
            QStringList{busy.arg("the reading of the selected device", "the address change")});
  ASSERT_TRUE(bench.Run());
  // Only the selection and the data request went out; neither refused Set sent a frame.
  EXPECT_EQ(bench.framesHeard, 2);  // the selection and the request for data
  EXPECT_EQ(OnBus(bench, kNewMeter).address, 0);
  EXPECT_FALSE(Job(bench).Address_changed);

  // Once the bench has run out, the same Set is accepted and the device moves to 3.
  Set(bench, 3);
  ASSERT_TRUE(bench.Run());
  EXPECT_TRUE(Job(bench).Address_changed);
  EXPECT_EQ(OnBus(bench, kNewMeter).address, 3);

  // And the other way round: a running search keeps the bus.
  bench.Memo().clear();
  bench.SetRange(1, 2);
  bench.station.search.Butt_searchClick();
  bench.controls.Edit_ID = "31000101";
  Job(bench).BitBtn17Click();
  // The selection is refused before the timer starts, and the first memo line names the search as
  // the bus holder.
  EXPECT_FALSE(bench.station.Timer_select->IsRunning());
  EXPECT_EQ(bench.Memo().value(0), busy.arg("the search of the bus", "the selection of a device"));
}

// `before` runs between the selection and the Set, and `meanwhile` runs between the click on Set
// and its answer; row1 is the address expected in row 1 afterwards.
TEST(SecondaryAddressing, TheNewAddressGoesIntoTheRowTheIdWasTakenFrom) {
  struct Case {
    const char* what;
    std::function<void(SimBench&)> meanwhile;  // between the click on Set and its answer
    std::function<void(SimBench&)> before;     // between the selection and Set
    QString row1;
  };
  const auto none = [](SimBench&) {};
  const Case cases[] = {
      {"taken from row 1", none, none, "4"},
      {"typed into afterwards", none, [](SimBench& b) { b.tables.Edit_IDKeyPress('9'); }, ""},
      {"another row chosen while the answer is awaited",
       [](SimBench& b) { b.tables.Grid_devicesSelectCell(kColId, 2); }, none, "4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SimBench bench;
    bench.Open();
    StringGrid& devices = bench.tables.Grid_devices;
    // Two data rows: row 1 holds the meter with no address, and row 2 another device at address 2
    // that must stay unchanged.
    devices.SetRowCount(3);
    bench.tables.Grid_tarriff.SetRowCount(3);
    devices.SetCell(kColId, 1, kNewMeter);
    devices.SetCell(kColId, 2, "31000102");
    devices.SetCell(kColAddress, 2, "2");
    // Choosing the ID cell of row 1 fills Edit_ID from the table.
    bench.tables.Grid_devicesSelectCell(kColId, 1);
    ASSERT_EQ(bench.controls.Edit_ID, kNewMeter);
    Select(bench, bench.controls.Edit_ID);
    c.before(bench);
    Set(bench, 4);
    c.meanwhile(bench);
    ASSERT_TRUE(bench.Run());
    ASSERT_TRUE(Job(bench).Address_changed);
    // Typing into Edit_ID after the selection leaves row 1 empty, while choosing row 2 during the
    // wait still writes row 1; in both tables the row is the one the ID came from at selection.
    EXPECT_EQ(devices.Cell(kColAddress, 1), c.row1);
    EXPECT_EQ(bench.tables.Grid_tarriff.Cell(kColAddress, 1), c.row1);
    EXPECT_EQ(devices.Cell(kColAddress, 2), "2");
  }
}

TEST(SecondaryAddressing, DeselectAlwaysReportsSuccessAndForgetsTheId) {
  SimBench bench;
  bench.Open();
  Select(bench, kNewMeter);
  // Set so the test can show that deselecting clears it.
  bench.tables.Id_from_table = true;
  // Deselect is clicked without running the bench, and its memo line and labels are checked before
  // any answer arrives.
  Job(bench).BitBtn21Click();
  EXPECT_EQ(bench.Memo().last(), "Device 42000299 de-selecting...success");
  EXPECT_EQ(bench.controls.Edit_ID, "");
  EXPECT_EQ(bench.feedback.labels["Label_exist"], "Device not found");
  EXPECT_EQ(bench.feedback.labelColors["Label_exist"], "red");
  EXPECT_EQ(bench.feedback.labels["Label_status"], "");
  EXPECT_FALSE(bench.tables.Id_from_table);
  EXPECT_EQ(bench.tables.Selected_row, 251);
  EXPECT_FALSE(bench.station.Timer_select->IsRunning());
  // Running afterwards drains the device's pending reply, and the device is then no longer
  // selected.
  EXPECT_TRUE(bench.Run());
  EXPECT_FALSE(OnBus(bench, kNewMeter).selected);

  // With nothing selected the line is the same; the device's unread E5 of
  // the first deselection does not spoil the next selection.
  Job(bench).BitBtn21Click();
  // With Edit_ID cleared, the line has an empty ID between two spaces and still reports success.
  EXPECT_EQ(bench.Memo().last(), "Device  de-selecting...success");
  Select(bench, "31000101");
  EXPECT_TRUE(Job(bench).Device_selected);
}

// The duplicate check compares both Edit_ID and Edit_primary against the table; a match in either
// one refuses the add.
TEST(SecondaryAddressing, AddToTableRefusesDuplicatesAndStopsAtAFullTable) {
  SimBench bench;
  bench.Open();
  Select(bench, kNewMeter);
  StringGrid& devices = bench.tables.Grid_devices;
  devices.SetRowCount(3);
  devices.SetCell(kColId, 1, "31000101");
  devices.SetCell(kColAddress, 1, "1");

  // By the two fields, not by what the view shows.
  bench.controls.Edit_ID = "31000101";
  // The ID is already in row 1.
  Job(bench).Edit_primary = "2";
  Job(bench).BitBtn19Click();
  bench.controls.Edit_ID = kNewMeter;
  // This time the ID is new, but address 1 is already in row 1.
  Job(bench).Edit_primary = "1";
  Job(bench).BitBtn19Click();
  EXPECT_EQ(bench.feedback.messages,
            QStringList(2, "Device with this ID already found. Will not be duplicated."));
  EXPECT_EQ(devices.RowCount(), 3);

  // Into the empty row at the end, with a new one after it.
  Job(bench).Edit_primary = "2";
  Job(bench).BitBtn19Click();
  ASSERT_EQ(devices.RowCount(), 4);
  EXPECT_EQ(devices.Cell(kColId, 2), kNewMeter);
  EXPECT_EQ(devices.Row(3).join(""), "");

  // Row 250 is the last: filled, it gets no empty row after it, and nothing
  // more is added.
  devices.SetRowCount(251);
  for (int row = 1; row < 250; ++row) devices.SetCell(kColId, row, QString::number(row));
  bench.controls.Edit_ID = "99999999";
  Job(bench).Edit_primary = "99";
  Job(bench).BitBtn19Click();
  EXPECT_EQ(devices.RowCount(), 251);
  // Row 250 holds the selected meter's ID, not the typed "99999999"; the fields only feed the
  // duplicate check.
  EXPECT_EQ(devices.Cell(kColId, 250), kNewMeter);
  bench.controls.Edit_ID = "99999998";
  Job(bench).BitBtn19Click();
  EXPECT_EQ(devices.RowCount(), 251);
  // The memo names address 0, the selected device's address, not the 99 typed into the field.
  EXPECT_EQ(bench.Memo().last(), "Device table is full, device at address 0 not added");
}

TEST(SecondaryAddressing, ClearTableForgetsTheAddressesHandedOut) {
  SimBench bench;
  bench.Open();
  Select(bench, kNewMeter);
  Set(bench, 7);
  ASSERT_TRUE(bench.Run());
  ASSERT_TRUE(Job(bench).Address_changed);
  // Even for another device.
  Select(bench, "31000201");
  Set(bench, 7);
  EXPECT_EQ(bench.feedback.messages, QStringList{kTaken});
  EXPECT_FALSE(bench.station.Timer_select->IsRunning());

  // Queues a yes for the confirmation that BitBtn20Click asks before clearing.
  bench.feedback.answers = {true};
  bench.tables.BitBtn20Click();
  Set(bench, 7);
  // After the clear, address 7 is free again, and the timer shows the Set was sent.
  EXPECT_TRUE(bench.station.Timer_select->IsRunning());
  ASSERT_TRUE(bench.Run());
  EXPECT_EQ(OnBus(bench, "31000201").address, 7);
}

}  // namespace
}  // namespace tarvio

// The search by secondary address on simulated networks whose devices share
// primary addresses, sit at address 0, share leading or trailing digits and
// answer after different latencies, so that their acknowledgements collide
// at every digit of the descent.
#include "jobs/SecondarySearch.h"

#include "support/SimBench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

namespace tarvio {
namespace {

using test::SimBench;

using Key =
    std::tuple<QString, quint16, int, int, int>;  // ID, manufacturer, version, medium, address

// Builds the keys of the network's devices whose zero-padded ID matches the mask at every
// position; 'F' matches any digit, so "3100FFFF" covers 31001234 but not 31011234.
std::set<Key> Expected(const sim::Network& network, const QString& mask = "FFFFFFFF") {
  std::set<Key> keys;
  for (const sim::Device& d : network.devices) {
    // Pads to 8 digits, so 2345678 becomes "02345678" and compares like the job's text IDs.
    const QString id = QString::number(d.id).rightJustified(8, '0');
    bool covered = true;
    for (int i = 0; i < 8; ++i) covered = covered && (mask[i] == 'F' || mask[i] == id[i]);
    if (covered) keys.insert({id, d.manufacturer, d.version, d.medium, d.address});
  }
  return keys;
}

// Set comparison ignores order and would merge duplicates, which is why callers also check the
// count.
std::set<Key> FoundKeys(const SecondarySearchJob& job) {
  std::set<Key> keys;
  for (const SecondaryDevice& d : job.Found()) {
    keys.insert({d.id, d.manufacturer, d.version, d.medium, d.address});
  }
  return keys;
}

// A network whose IDs part from 12345678 at each digit in turn, so that the
// descent from the last digit meets a collision at every one of them.
sim::Network EveryDigit(bool staggered) {
  // Each ID after the first has a 0 in place of one digit of 12345678, one position per ID.
  const QStringList ids = {"12345678", "02345678", "10345678", "12045678", "12305678",
                           "12340678", "12345078", "12345608", "12345670"};
  // Per-device answer delays in ms, used only when staggered is true; two devices use 30 and one
  // uses 0.
  const int latencies[] = {30, 11, 75, 40, 0, 62, 30, 18, 50};
  sim::Network network;
  for (int i = 0; i < ids.size(); ++i) {
    sim::Device d;
    // The index modulo 3 spreads the nine devices over addresses 0, 1 and 2.
    d.address = quint8(i % 3);  // three share 0, three 1, three 2
    d.id = ids[i].toUInt();
    d.manufacturer = *sim::PackManufacturer("ABC");
    d.medium = 0x04;
    // A different energy value per device makes each reply distinct.
    d.records = {sim::EnergyKwhRecord(1000 + i)};
    if (staggered) d.latencyMs = latencies[i];
    network.devices.push_back(d);
  }
  return network;
}

void Search(SimBench& bench, const QString& mask = "FFFFFFFF") {
  // Start must accept the mask, the bench must run to completion, and no bus job may remain
  // afterwards.
  ASSERT_TRUE(bench.station.secondarySearch.Start(mask));
  ASSERT_TRUE(bench.Run());
  EXPECT_FALSE(bench.station.secondarySearch.BusJobRunning());
}

TEST(SecondarySearch, FindsEveryDeviceOnceAndNothingElse) {
  struct Case {
    const char* name;
    sim::Network network;
    // The defaults are 2400 Bd and no pacing; cases override them in order.
    const char* baud = "2400";
    bool fast = true;
  };
  sim::Network echoing = sim::DefaultNetwork();
  echoing.echo = true;
  const Case cases[] = {
      {"the built-in network", sim::DefaultNetwork()},
      {"shared addresses", sim::LoadNetwork(TARVIO_SIM_NETWORKS_DIR "/shared-addresses.json")},
      {"shared addresses at 9600 Bd",
       sim::LoadNetwork(TARVIO_SIM_NETWORKS_DIR "/shared-addresses.json"), "9600"},
      {"shared addresses, each answer after the response delay",
       sim::LoadNetwork(TARVIO_SIM_NETWORKS_DIR "/shared-addresses.json"), "2400", false},
      {"a collision at every digit, all at once", EveryDigit(false)},
      {"a collision at every digit, staggered", EveryDigit(true)},
      {"a collision at every digit, staggered, 9600 Bd", EveryDigit(true), "9600"},
      {"an echoing converter", echoing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimBench bench(c.network);
    bench.Open(c.baud);
    // Pacing each answer by UD_delay makes every device reply only after the response delay.
    if (!c.fast) bench.station.fast.controls.pacedMs = bench.controls.UD_delay;
    Search(bench);

    const std::vector<SecondaryDevice>& found = bench.station.secondarySearch.Found();
    EXPECT_EQ(FoundKeys(bench.station.secondarySearch), Expected(c.network));
    // The set check above hides duplicates, so the count proves each device was listed once.
    EXPECT_EQ(found.size(), c.network.devices.size()) << "each device once";
    // The device table as the search fills it, a row for each.
    const StringGrid& devices = bench.tables.Grid_devices;
    // A header row plus one row per found device, filled in the order of Found().
    ASSERT_EQ(devices.RowCount(), int(found.size()) + 1);
    for (int row = 1; row < devices.RowCount(); ++row) {
      EXPECT_EQ(devices.Cell(kColId, row), found[size_t(row - 1)].id);
      EXPECT_EQ(devices.Cell(kColAddress, row), QString::number(found[size_t(row - 1)].address));
    }
    EXPECT_EQ(bench.Status(), QStringLiteral("Total devices found = %1").arg(found.size()));
    // The bus panel's progress ends reset to (0, 0).
    EXPECT_EQ(bench.feedback.progress.value(kPanelBus), std::make_pair(0, 0));
    // Every device was let go.
    for (const sim::Device& d : bench.router.SimBus().Devices()) EXPECT_FALSE(d.selected) << d.id;
  }
}

TEST(SecondarySearch, AMaskSearchesItsIdsOnlyAndShowsHowFarItGot) {
  SimBench bench;
  bench.Open();
  std::vector<int> progress;
  bench.feedback.echoProgress = [&](int panel, int done, int total) {
    // Records progress in thousandths; for example, 3 done of 12 is stored as 250.
    if (panel == kPanelBus && total > 0) progress.push_back(done * 1000 / total);
  };
  Search(bench, "3100FFFF");
  EXPECT_EQ(FoundKeys(bench.station.secondarySearch), Expected(sim::DefaultNetwork(), "3100FFFF"));
  // Four devices of the default network fall under 3100FFFF.
  EXPECT_EQ(bench.station.secondarySearch.Found().size(), 4u);
  ASSERT_FALSE(progress.empty());
  // Progress must never go back and must end at 1000, the whole masked range.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), 1000);
}

// A device whose confirming reply comes garbled is not listed, though it
// acknowledged and answered the first read: a twin takes its ID and
// manufacturer the moment it is selected exactly, and the two replies to the
// confirming REQ_UD2 garble each other.
TEST(SecondarySearch, AHitWhoseConfirmationIsGarbledIsNotListed) {
  SimBench bench;
  bench.Open();
  sim::Bus& bus = bench.router.SimBus();
  const quint32 victim = 42000205;
  bool twinned = false;
  bus.OnFrame = [&](const sim::Frame& frame, const QByteArray&) {
    // A long frame with CI 0x52, 8 data bytes and a fifth byte other than 0xFF counts as the exact
    // selection.
    const bool exactSelection = frame.kind == sim::Frame::Kind::Long && frame.ci == 0x52 &&
                                frame.data.size() == 8 && quint8(frame.data[4]) != 0xFF;
    // Acts only once, and only for the victim's ID bytes.
    if (!exactSelection || twinned || frame.data.left(4) != sim::IdBytes(victim)) return;
    twinned = true;
    // The twin copies the victim's ID and manufacturer, starts selected and carries different
    // records, so both answer the confirming request.
    sim::Device twin = *bus.FindById(victim);
    twin.selected = true;
    twin.records = {sim::VolumeLitresRecord(7)};
    bus.Devices().push_back(twin);
  };
  Search(bench);
  ASSERT_TRUE(twinned);
  std::set<Key> expected = Expected(sim::DefaultNetwork());
  // The victim is the only device expected to be missing.
  std::erase_if(expected, [](const Key& k) { return std::get<0>(k) == "42000205"; });
  EXPECT_EQ(FoundKeys(bench.station.secondarySearch), expected);
  EXPECT_TRUE(
      bench.Memo().contains("The device with ID 42000205 did not confirm its reply: not listed"));
}

TEST(SecondarySearch, DevicesThatShareTheirWholeIdAreNamedAndNotListed) {
  // Two devices share 55550001 with different manufacturers, and the second answers 41 ms later;
  // only 55550002 may be listed.
  SimBench bench(sim::ParseNetwork(R"({"devices": [
    {"kind": "meter", "address": 1, "id": "55550001", "manufacturer": "ABC", "energy_kwh": 1},
    {"kind": "meter", "address": 2, "id": "55550001", "manufacturer": "QRS", "energy_kwh": 2,
     "latency_ms": 41},
    {"kind": "meter", "address": 0, "id": "55550002", "manufacturer": "QRS", "energy_kwh": 3}]})"));
  bench.Open();
  Search(bench);
  const std::vector<SecondaryDevice>& found = bench.station.secondarySearch.Found();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, "55550002");
  EXPECT_TRUE(bench.Memo().contains(
      "No single valid answer at ID 55550001 (several devices may share it): not listed"))
      << bench.Memo().join("\n").toStdString();
}

TEST(SecondarySearch, RefusesWhatItCannotStartAndStopsWhereItIs) {
  SimBench bench;
  SecondarySearchJob& job = bench.station.secondarySearch;
  EXPECT_FALSE(job.Start());
  EXPECT_EQ(bench.feedback.messages, QStringList{"You are not connected to any serial port!"});
  bench.Open();
  // A 7-character mask and one holding an 'A' are both refused; with the not-connected message
  // that makes three.
  EXPECT_FALSE(job.Start("3100FFF"));
  EXPECT_FALSE(job.Start("3100FFFA"));
  EXPECT_EQ(bench.feedback.messages.size(), 3);
  EXPECT_TRUE(bench.feedback.messages.last().startsWith("\"3100FFFA\" is no ID mask"));
  bench.feedback.answers = {false};  // No to "Search confirmation"
  bench.tables.Grid_devices.SetCell(kColId, 1, "kept");
  // Answering no to the confirmation refuses the start and leaves the table untouched.
  EXPECT_FALSE(job.Start());
  EXPECT_EQ(bench.tables.Grid_devices.Cell(kColId, 1), "kept");

  bench.SetRange(1, 5);
  bench.station.search.Butt_searchClick();
  EXPECT_FALSE(job.Start());
  EXPECT_EQ(bench.Memo().last(),
            "The bus is busy with the search of the bus; the search by secondary address was not "
            "started.");
  // The next Start succeeds, so the bus search no longer holds the bus after this click.
  bench.station.search.Butt_readClick();

  int finished = 0;
  job.OnFinished = [&] { ++finished; };
  ASSERT_TRUE(job.Start());
  bench.clock.Advance(300);
  // Stopping 300 ms in frees the bus and calls OnFinished exactly once.
  job.Stop();
  EXPECT_FALSE(bench.station.busJobs.Running());
  EXPECT_EQ(finished, 1);
  // Running afterwards must still finish within 1000 ms.
  EXPECT_TRUE(bench.Run(1000));
}

}  // namespace
}  // namespace tarvio

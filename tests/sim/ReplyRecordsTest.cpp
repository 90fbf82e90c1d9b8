// The records of the devices' RSP_UD, read back with a record walker of the
// test's own that follows EN 13757-3 and knows nothing of our devices.

#include "sim/Bus.h"
#include "sim/Network.h"

#include "SimTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvio::sim {
namespace {

using test::Hex;
using test::HexOf;

struct Walked {
  QByteArray head;  // DIF, DIFEs, VIF, VIFEs
  QByteArray data;
  std::string Text() const { return (HexOf(head) + " | " + HexOf(data)).toStdString(); }
};

// Splits the records of a long frame (user data from byte 19 up to the
// checksum). DIF 0F hands the rest of the frame to the maker as data.
std::vector<Walked> Walk(const QByteArray& frame) {
  std::vector<Walked> out;
  const int end = int(frame.size()) - 2;
  int i = 19;
  auto byte = [&](int at) { return quint8(frame[at]); };
  while (i < end) {
    const int start = i;
    const quint8 dif = byte(i++);
    if (dif == 0x2F) continue;  // idle filler
    Walked r;
    if (dif == 0x0F || dif == 0x1F) {
      r.head = frame.mid(start, 1);
      r.data = frame.mid(i, end - i);
      out.push_back(r);
      break;
    }
    bool more = dif & 0x80;
    while (more && i < end) more = byte(i++) & 0x80;  // DIFEs
    if (i >= end) {
      ADD_FAILURE() << "record at " << start << " ends before its VIF";
      break;
    }
    more = byte(i++) & 0x80;                          // VIF
    while (more && i < end) more = byte(i++) & 0x80;  // VIFEs
    static const int kLength[16] = {0, 1, 2, 3, 4, 4, 6, 8, 0, 1, 2, 3, 4, -1, 6, 0};
    int length = kLength[dif & 0x0F];
    if (length < 0) length = i < end ? 1 + byte(i) : 0;  // LVAR, text up to BFh
    if (more || i + length > end) {
      ADD_FAILURE() << "record at " << start << " runs past the frame";
      break;
    }
    r.head = frame.mid(start, i - start);
    r.data = frame.mid(i, length);
    out.push_back(r);
    i += length;
  }
  return out;
}

std::vector<std::string> Texts(const std::vector<Walked>& records) {
  std::vector<std::string> out;
  for (const Walked& r : records) out.push_back(r.Text());
  return out;
}

qint64 LittleEndian(const QByteArray& bytes) {
  qint64 value = 0;
  for (qsizetype i = bytes.size(); i-- > 0;) value = value * 256 + quint8(bytes[i]);
  return value;
}

QByteArray ReadAt(int address) {
  Bus bus(DefaultNetwork().devices);
  qint64 now = 0;
  QByteArray frame = Hex("10 5B 00 00 16");  // REQ_UD2
  frame[2] = char(address);
  frame[3] = char(0x5B + address);
  return test::Exchange(bus, frame, now);
}

TEST(SimCounterReply, TheDefaultCounterAt7ByHand) {
  EXPECT_EQ(HexOf(ReadAt(7)),
            "68 6F 6F 68 08 07 72 07 01 00 57 8D 59 14 07 00 80 00 00 "
            "04 13 E1 10 00 00 "
            "84 00 13 DC 05 00 00 84 10 13 B0 04 00 00 84 20 13 E8 03 00 00 84 30 13 6D 02 00 00 "
            "84 00 ED 30 00 06 00 00 84 10 ED 30 00 0C 00 00 "
            "84 20 ED 30 00 12 00 00 84 30 ED 30 00 16 00 00 "
            "81 00 FD 32 06 81 10 FD 32 06 81 20 FD 32 04 81 30 FD 32 08 "
            "0F 7F 00 02 A8 9E 00 00 00 00 "
            "40 16");
}

// Both default counters: model and pulse width in the header, then total,
// four tariff registers, four tariff starts, four durations and the battery.
TEST(SimCounterReply, CountersReportTheirRegistersInOrder) {
  struct Case {
    int address;
    quint8 version, status, vif;
    qint64 total;
    qint64 tariffs[4];
    int starts[4], durations[4];
    int drops, main, backup;  // volts × 51
  };
  const Case cases[] = {
      {7,
       0x14,
       0x80,
       0x13,
       4321,
       {1500, 1200, 1000, 621},
       {6, 12, 18, 22},
       {6, 6, 4, 8},
       2,
       168,
       158},
      {8, 0x22, 0x40, 0x06, 975, {410, 285, 190, 90}, {7, 11, 17, 23}, {4, 6, 6, 8}, 0, 184, 148},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const QByteArray frame = ReadAt(c.address);
    ASSERT_GT(frame.size(), 19);
    EXPECT_EQ(quint8(frame[13]), c.version);
    EXPECT_EQ(quint8(frame[16]), c.status);
    EXPECT_EQ(frame.size(), quint8(frame[1]) + 6);

    const std::vector<Walked> records = Walk(frame);
    ASSERT_EQ(records.size(), 14u) << HexOf(frame).toStdString();
    const QByteArray vif(1, char(c.vif));
    EXPECT_EQ(records[0].head, Hex("04") + vif);
    EXPECT_EQ(LittleEndian(records[0].data), c.total);
    qint64 sum = 0;
    for (int k = 0; k < 4; ++k) {
      SCOPED_TRACE(k + 1);
      const char tariff = char(k << 4);
      const Walked& value = records[size_t(1 + k)];
      EXPECT_EQ(value.head, Hex("84") + tariff + vif);
      EXPECT_EQ(value.data.size(), 4);
      EXPECT_EQ(LittleEndian(value.data), c.tariffs[k]);
      sum += LittleEndian(value.data);

      // Date and time of type F: minute, hour, day and month all 0 but
      // the hour.
      const Walked& start = records[size_t(5 + k)];
      EXPECT_EQ(start.head, Hex("84") + tariff + Hex("ED 30"));
      EXPECT_EQ(start.data, Hex("00") + char(c.starts[k]) + Hex("00 00"));

      const Walked& duration = records[size_t(9 + k)];
      EXPECT_EQ(duration.head, Hex("81") + tariff + Hex("FD 32"));
      EXPECT_EQ(duration.data, QByteArray(1, char(c.durations[k])));
    }
    EXPECT_EQ(sum, c.total);
    // The battery record is last, with exactly eight data bytes to the
    // checksum.
    EXPECT_EQ(HexOf(records[13].head), "0F");
    EXPECT_EQ(records[13].data,
              Hex("7F 00") + char(c.drops) + char(c.main) + char(c.backup) + Hex("00 00 00 00"));
  }
}

// Each member of the network file changes its own bytes and nothing else.
TEST(SimCounterReply, NetworkFileMembersSetTheRegisters) {
  const QByteArray base = R"({"kind": "counter", "address": 9, "id": "00000009")";
  auto walk = [&](const QByteArray& members) {
    const Network n = ParseNetwork(R"({"devices": [)" + base + members + "}]}");
    return Texts(Walk(n.devices.at(0).RspUd()));
  };
  // A counter that the file says nothing more of: all registers 0, fresh
  // batteries of 3.6 V and 3.0 V.
  const std::vector<std::string> defaults = walk("");
  ASSERT_EQ(defaults, (std::vector<std::string>{
                          "04 13 | 00 00 00 00",
                          "84 00 13 | 00 00 00 00",
                          "84 10 13 | 00 00 00 00",
                          "84 20 13 | 00 00 00 00",
                          "84 30 13 | 00 00 00 00",
                          "84 00 ED 30 | 00 00 00 00",
                          "84 10 ED 30 | 00 00 00 00",
                          "84 20 ED 30 | 00 00 00 00",
                          "84 30 ED 30 | 00 00 00 00",
                          "81 00 FD 32 | 00",
                          "81 10 FD 32 | 00",
                          "81 20 FD 32 | 00",
                          "81 30 FD 32 | 00",
                          "0F | 7F 00 00 B8 99 00 00 00 00",
                      }));

  struct Case {
    const char* members;
    std::vector<std::pair<int, const char*>> changed;  // record index, text
  };
  const Case cases[] = {
      {R"(, "total": 70000, "total_vif": "0x3B")",
       {{0, "04 3B | 70 11 01 00"},
        {1, "84 00 3B | 00 00 00 00"},
        {2, "84 10 3B | 00 00 00 00"},
        {3, "84 20 3B | 00 00 00 00"},
        {4, "84 30 3B | 00 00 00 00"}}},
      {R"(, "tariffs": [1, 256, 65536, 4294967295])",
       {{1, "84 00 13 | 01 00 00 00"},
        {2, "84 10 13 | 00 01 00 00"},
        {3, "84 20 13 | 00 00 01 00"},
        {4, "84 30 13 | FF FF FF FF"}}},
      {R"(, "tariff_start_hours": [0, 9, 22, 23])",
       {{6, "84 10 ED 30 | 00 09 00 00"},
        {7, "84 20 ED 30 | 00 16 00 00"},
        {8, "84 30 ED 30 | 00 17 00 00"}}},
      {R"(, "tariff_duration_hours": [1, 24, 99, 255])",
       {{9, "81 00 FD 32 | 01"},
        {10, "81 10 FD 32 | 18"},
        {11, "81 20 FD 32 | 63"},
        {12, "81 30 FD 32 | FF"}}},
      {R"(, "battery_drops": 255, "battery_main_v": 2.75, "battery_backup_v": 0)",
       {{13, "0F | 7F 00 FF 8C 00 00 00 00 00"}}},
      {R"(, "battery_main_v": 5, "battery_backup_v": 3.65)",
       {{13, "0F | 7F 00 00 FF BA 00 00 00 00"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.members);
    std::vector<std::string> expected = defaults;
    for (const auto& [index, text] : c.changed) expected[size_t(index)] = text;
    EXPECT_EQ(walk(c.members), expected);
  }
}

// Other makers' meters report their reading first; what follows it is for a
// reader that goes on.
TEST(SimMeterReply, TheReadingComesFirst) {
  const Network network = DefaultNetwork();
  struct Case {
    quint32 id;
    std::vector<std::string> records;
  };
  const Case cases[] = {
      {31000101, {"04 06 | 39 30 00 00", "04 6D | 1E 0E 4F 36"}},  // 12345 kWh, a time stamp
      {31000102, {"04 06 | 38 22 00 00", "44 06 | 13 20 00 00"}},  // 8760 kWh, 8211 at due date
      {42000205, {"04 13 | 40 E2 01 00"}},                         // 123456 l
      {42000299, {"04 13 | 64 00 00 00"}},                         // 100 l
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const Device* device = nullptr;
    for (const Device& d : network.devices) {
      if (d.id == c.id) device = &d;
    }
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->kind, DeviceKind::Meter);
    EXPECT_EQ(Texts(Walk(device->RspUd())), c.records);
  }
  // The time stamp is a valid date and time of type F: 15 June 2026, 14:30.
  const QByteArray t = Hex("1E 0E 4F 36");
  const int year = ((quint8(t[2]) >> 5) & 7) | ((quint8(t[3]) >> 4) << 3);
  EXPECT_EQ(QString::asprintf("%04d-%02d-%02d %02d:%02d", 2000 + year, quint8(t[3]) & 0x0F,
                              quint8(t[2]) & 0x1F, quint8(t[1]) & 0x1F, quint8(t[0]) & 0x3F)
                .toStdString(),
            "2026-06-15 14:30");
}

}  // namespace
}  // namespace tarvio::sim

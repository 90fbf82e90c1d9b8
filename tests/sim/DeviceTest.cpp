/*
 * Exercises the default network's simulated M-Bus devices through a Bus, with frames in and
 * answers out written as hex strings and checked with the test's own framing arithmetic. The
 * SimDevices fixture keeps one Bus and a running time, and tests that need a clean network rebuild
 * the bus before each case. Reading, acknowledging and staying silent are covered, and so are
 * secondary-address selection with wildcards and setting primary addresses, including a counter
 * that takes one address per input. Broadcasts, fixed line rates and two devices answering at one
 * address are covered as well. The free-standing tests at the end check manufacturer code packing
 * and the value coding that a DIF selects.
 */
#include "sim/Bus.h"
#include "sim/Network.h"

#include "SimTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace tarvio::sim {
namespace {

using test::Hex;
using test::HexOf;

// Checks framing of a long frame with the test's own arithmetic.
void ExpectWellFormedLongFrame(const QByteArray& frame) {
  // Nine bytes is the smallest long frame, with a length of 3; ASSERT returns early, so the
  // indexing below never runs past a shorter answer.
  ASSERT_GE(frame.size(), 9);
  const int n = int(frame.size());
  EXPECT_EQ(quint8(frame[0]), 0x68);
  EXPECT_EQ(quint8(frame[3]), 0x68);
  EXPECT_EQ(quint8(frame[1]), quint8(frame[2]));
  // The length byte excludes the four header bytes and the checksum and stop bytes, e.g. a 27-byte
  // answer carries 15h (21).
  EXPECT_EQ(quint8(frame[1]), n - 6);
  int sum = 0;
  // The checksum covers the bytes from the C field up to the byte before the checksum itself.
  for (int i = 4; i < n - 2; ++i) sum += quint8(frame[i]);
  EXPECT_EQ(quint8(frame[n - 2]), sum % 256);
  EXPECT_EQ(quint8(frame[n - 1]), 0x16);
}

class SimDevices : public ::testing::Test {
 protected:
  QByteArray Send(const char* hex) { return test::Exchange(bus, Hex(hex), now); }
  // A set, so the order of the devices on the bus does not matter when comparing.
  std::set<int> SelectedAddresses() const {
    std::set<int> out;
    for (const Device& d : bus.Devices()) {
      if (d.selected) out.insert(d.address);
    }
    return out;
  }

  Bus bus{DefaultNetwork().devices};
  qint64 now = 0;
};

TEST_F(SimDevices, ReqUd2AnswersWithTheDevicesRspUdAndCountsTheAccessNumber) {
  const QByteArray reply = Send("10 5B 05 60 16");
  // water meter at 5: ID 42000205, "GHI" = 1D09h, version 10h, medium 07h,
  // access 0, status 0, no signature, then 04 13 (volume, litres) 123456
  EXPECT_EQ(HexOf(reply),
            "68 15 15 68 08 05 72 05 02 00 42 09 1D 10 07 00 00 00 00 04 13 40 E2 01 00 3F 16");
  ExpectWellFormedLongFrame(reply);

  const QByteArray again = Send("10 7B 05 80 16");  // FCB set: answered alike
  ASSERT_EQ(again.size(), reply.size());
  // Index 15 is the access number, which went from 0 in the first answer to 1 in this one.
  EXPECT_EQ(quint8(again[15]), 0x01);  // access number
  ExpectWellFormedLongFrame(again);
}

TEST_F(SimDevices, CountersCarryOurManufacturerModelAndPulseWidth) {
  const QByteArray reply = Send("10 5B 07 62 16");
  ExpectWellFormedLongFrame(reply);
  // Thirteen bytes from the C field: C, address, CI 72h, ID, manufacturer, version, medium, access
  // number and the status byte that carries the pulse width.
  EXPECT_EQ(HexOf(reply.mid(4, 13)), "08 07 72 07 01 00 57 8D 59 14 07 00 80");
  // The total as a 32-bit binary record, low byte first: E1 10 is 10E1h, i.e. 4321.
  EXPECT_EQ(HexOf(reply.mid(19, 6)), "04 13 E1 10 00 00");  // total 4321
  const QByteArray other = Send("10 5B 08 63 16");          // 2 inputs, 10 ms, electricity in kWh
  ExpectWellFormedLongFrame(other);
  EXPECT_EQ(HexOf(other.mid(4, 13)), "08 08 72 08 01 00 57 8D 59 22 02 00 40");
  EXPECT_EQ(HexOf(other.mid(19, 6)), "04 06 CF 03 00 00");  // total 975
}

TEST_F(SimDevices, NobodyAnswersAnAbsentAddressAnAnswerlessBroadcastOrAddressZero) {
  // An absent address, FFh, address 0, FDh with no device selected, SND_NKE to an absent address
  // and an unknown C field at a present one: none may answer.
  for (const char* frame : {"10 5B 03 5E 16", "10 5B FF 5A 16", "10 5B 00 5B 16", "10 5B FD 58 16",
                            "10 40 03 43 16", "10 49 05 4E 16" /* unknown request */}) {
    EXPECT_EQ(HexOf(Send(frame)), "") << frame;
  }
}

TEST_F(SimDevices, CommandsToAPrimaryAddressAreAcknowledged) {
  EXPECT_EQ(HexOf(Send("10 40 05 45 16")), "E5");                 // SND_NKE
  EXPECT_EQ(HexOf(Send("68 03 03 68 53 05 50 A8 16")), "E5");     // application reset
  EXPECT_EQ(HexOf(Send("68 04 04 68 53 05 5F 01 B8 16")), "E5");  // a command it does not know
  EXPECT_EQ(HexOf(Send("10 5A 05 5F 16")), "E5");                 // REQ_UD1: no alarm data
}

// Device 1 is selected first, so every case also shows whether a device that
// does not match lets go of an earlier selection.
TEST_F(SimDevices, SelectionBySecondaryAddressWithWildcards) {
  struct Case {
    const char* name;
    const char* selection;
    std::set<int> selected;  // primary addresses
    const char* answeredId;  // ID bytes in the answer to REQ_UD2 at FD
  };
  const Case cases[] = {
      {"full ID", "68 0B 0B 68 53 FD 52 05 02 00 42 FF FF FF FF E7 16", {5}, "05 02 00 42"},
      {"wildcard digit", "68 0B 0B 68 53 FD 52 99 02 F0 42 FF FF FF FF 6B 16", {0}, "99 02 00 42"},
      {"no match", "68 0B 0B 68 53 FD 52 78 56 34 12 FF FF FF FF B2 16", {}, nullptr},
      {"matching ID, other manufacturer",
       "68 0B 0B 68 53 FD 52 05 02 00 42 43 04 FF FF 30 16",
       {},
       nullptr},
      {"any ID, manufacturer and version",
       "68 0B 0B 68 53 FD 52 FF FF FF FF 8D 59 22 FF A5 16",
       {8},
       "08 01 00 57"},
      {"any ID, medium", "68 0B 0B 68 53 FD 52 FF FF FF FF FF FF FF 16 B1 16", {0}, "99 02 00 42"},
      {"same ID again", "68 0B 0B 68 53 FD 52 01 01 00 31 FF FF FF FF D1 16", {1}, "01 01 00 31"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bus = Bus(DefaultNetwork().devices);
    // Each case rebuilds the bus and selects device 1 first, so a selection that matches nothing
    // must also leave device 1 unselected.
    ASSERT_EQ(HexOf(Send("68 0B 0B 68 53 FD 52 01 01 00 31 FF FF FF FF D1 16")), "E5");
    ASSERT_EQ(SelectedAddresses(), std::set<int>{1});

    // A selection is acknowledged only when some device matched; with no match the line stays
    // silent.
    EXPECT_EQ(HexOf(Send(c.selection)), c.selected.empty() ? "" : "E5");
    EXPECT_EQ(SelectedAddresses(), c.selected);
    const QByteArray reply = Send("10 5B FD 58 16");
    if (!c.answeredId) {
      EXPECT_EQ(HexOf(reply), "");
      continue;
    }
    ExpectWellFormedLongFrame(reply);
    EXPECT_EQ(HexOf(reply.mid(7, 4)), c.answeredId);
    // The answer at FDh carries the selected device's own primary address, not FDh.
    EXPECT_EQ(quint8(reply[5]), *c.selected.begin());  // its own primary address
  }
}

TEST_F(SimDevices, SndNkeAtFdAnswersAndEndsTheSelection) {
  ASSERT_EQ(HexOf(Send("68 0B 0B 68 53 FD 52 05 02 00 42 FF FF FF FF E7 16")), "E5");
  ASSERT_EQ(Send("10 5B FD 58 16").size(), 27);
  EXPECT_EQ(HexOf(Send("10 40 FD 3D 16")), "E5");
  EXPECT_EQ(SelectedAddresses(), std::set<int>{});
  EXPECT_EQ(HexOf(Send("10 5B FD 58 16")), "");
  // The SND_NKE above cleared the selection, so this one reaches no device.
  EXPECT_EQ(HexOf(Send("10 40 FD 3D 16")), "");  // nobody selected: nobody answers
}

TEST_F(SimDevices, SettingThePrimaryAddressOfTheSelectedDevice) {
  struct Case {
    const char* name;
    const char* selection;
    const char* oldRequest;  // REQ_UD2 to the old address, if it had one
    const char* idBytes;
    bool longFrame;  // our counters confirm with their data
  };
  const Case cases[] = {
      {"other maker's meter", "68 0B 0B 68 53 FD 52 01 01 00 31 FF FF FF FF D1 16",
       "10 5B 01 5C 16", "01 01 00 31", false},
      {"our counter", "68 0B 0B 68 53 FD 52 07 01 00 57 FF FF FF FF FD 16", "10 5B 07 62 16",
       "07 01 00 57", true},
      {"meter without an address", "68 0B 0B 68 53 FD 52 99 02 00 42 FF FF FF FF 7B 16", nullptr,
       "99 02 00 42", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bus = Bus(DefaultNetwork().devices);
    ASSERT_EQ(HexOf(Send(c.selection)), "E5");
    // Sets primary address 9 on whichever device is selected, with its checksum 25h worked out by
    // hand.
    const QByteArray answer = Send("68 06 06 68 53 FD 51 01 7A 09 25 16");
    if (c.longFrame) {
      ExpectWellFormedLongFrame(answer);
      EXPECT_EQ(HexOf(answer.mid(4, 7)), QStringLiteral("08 09 72 ") + c.idBytes);
    } else {
      EXPECT_EQ(HexOf(answer), "E5");
    }
    if (c.oldRequest) {
      // The device has left its old address, so a request there is not answered.
      EXPECT_EQ(HexOf(Send(c.oldRequest)), "");
    }
    const QByteArray reply = Send("10 5B 09 64 16");
    ExpectWellFormedLongFrame(reply);
    EXPECT_EQ(HexOf(reply.mid(4, 7)), QStringLiteral("08 09 72 ") + c.idBytes);
  }
}

// REQ_UD2 to `a` and "set primary address N" to FD, with the test's own
// checksums.
QByteArray ReqUd2(int a) {
  // The short-frame checksum is C plus the address, mod 256: ReqUd2(5) gives 60h, and ReqUd2(250)
  // gives 15Bh + ... wait, 5Bh + FAh = 155h, so 55h.
  return Hex("10 5B") + char(a) + char((0x5B + a) & 0xFF) + char(0x16);
}
QByteArray SetAddress(int n) {
  // Sums from the C field on: SetAddress(20) sums 53 FD 51 01 7A 14 to 230h, so its checksum is
  // 30h.
  QByteArray frame = Hex("68 06 06 68 53 FD 51 01 7A") + char(n);
  int sum = 0;
  for (qsizetype i = 4; i < frame.size(); ++i) sum += quint8(frame[i]);
  return frame + char(sum & 0xFF) + char(0x16);
}

TEST_F(SimDevices, ACounterGivenAnAddressAnswersAtOneAddressPerInputWithItsOwnTotal) {
  struct Case {
    const char* name;
    const char* selection;
    int oldAddress;
    int first;
    std::vector<int> answering;  // the inputs' addresses, in order
    std::vector<quint32> totals;
  };
  const Case cases[] = {
      {"4 inputs",
       "68 0B 0B 68 53 FD 52 07 01 00 57 FF FF FF FF FD 16",
       7,
       20,
       {20, 21, 22, 23},
       {4321, 1180, 96, 0}},
      {"4 inputs from 248",
       "68 0B 0B 68 53 FD 52 07 01 00 57 FF FF FF FF FD 16",
       7,
       248,
       {248, 249, 250},
       {4321, 1180, 96}},
      {"2 inputs",
       "68 0B 0B 68 53 FD 52 08 01 00 57 FF FF FF FF FE 16",
       8,
       30,
       {30, 31},
       {975, 312}},
      {"1 input, at 0 before",
       "68 0B 0B 68 53 FD 52 02 02 00 57 FF FF FF FF F9 16",
       0,
       40,
       {40},
       {64}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bus = Bus(DefaultNetwork().devices);
    // The further inputs have no address yet.
    for (size_t k = 1; k < c.answering.size(); ++k) {
      EXPECT_EQ(HexOf(test::Exchange(bus, ReqUd2(c.first + int(k)), now)), "");
    }
    ASSERT_EQ(HexOf(Send(c.selection)), "E5");
    const QByteArray confirmation = test::Exchange(bus, SetAddress(c.first), now);
    ExpectWellFormedLongFrame(confirmation);
    EXPECT_EQ(quint8(confirmation[5]), c.first);

    for (size_t k = 0; k < c.answering.size(); ++k) {
      SCOPED_TRACE(k);
      const int a = c.answering[k];
      const QByteArray reply = test::Exchange(bus, ReqUd2(a), now);
      ExpectWellFormedLongFrame(reply);
      ASSERT_GT(reply.size(), 25);
      EXPECT_EQ(quint8(reply[5]), a);
      EXPECT_EQ(HexOf(reply.mid(7, 4)), HexOf(confirmation.mid(7, 4)));  // one ID
      const QByteArray total = reply.mid(21, 4);
      // The top byte is cast to quint32 before shifting by 24, so a byte of 80h or more cannot
      // overflow a signed int.
      EXPECT_EQ(quint32(quint8(total[0]) | quint8(total[1]) << 8 | quint8(total[2]) << 16 |
                        quint32(quint8(total[3])) << 24),
                c.totals[k]);
    }
    const int after = c.first + int(c.answering.size());
    // The address past the last input is only asked when it is a valid one: from 248 the inputs
    // end at 250, and 251 is never sent.
    if (after <= 250) {
      EXPECT_EQ(HexOf(test::Exchange(bus, ReqUd2(after), now)), "");
    }
    if (c.oldAddress != 0) {
      EXPECT_EQ(HexOf(test::Exchange(bus, ReqUd2(c.oldAddress), now)), "");
    }
  }
}

TEST_F(SimDevices, AnAddressBeyond250IsNotTaken) {
  ASSERT_EQ(HexOf(Send("68 0B 0B 68 53 FD 52 01 01 00 31 FF FF FF FF D1 16")), "E5");
  // Setting address FDh is acknowledged, yet the device keeps address 1.
  EXPECT_EQ(HexOf(Send("68 06 06 68 53 FD 51 01 7A FD 19 16")), "E5");
  EXPECT_EQ(bus.FindById(31000101)->address, 1);
}

TEST_F(SimDevices, BroadcastsReachEveryDevice) {
  // FF: all carry out the command and keep silent
  ASSERT_EQ(HexOf(Send("68 0B 0B 68 53 FD 52 FF FF FF FF FF FF FF FF 9A 16")), "E5");
  auto selectedCount = [&] {
    return std::count_if(bus.Devices().begin(), bus.Devices().end(),
                         [](const Device& d) { return d.selected; });
  };
  ASSERT_EQ(size_t(selectedCount()), bus.Devices().size());
  EXPECT_EQ(HexOf(Send("10 40 FF 3F 16")), "");
  EXPECT_EQ(selectedCount(), 0);
  // FE: all answer, so a lone device can be read without knowing its address
  Bus viaBroadcast({*bus.FindByAddress(5)});
  Bus viaAddress({*bus.FindByAddress(5)});
  // FEh is answered like the device's own address, byte for byte; the buses hold only one device,
  // so no answers collide.
  const QByteArray reply = test::Exchange(viaBroadcast, Hex("10 5B FE 59 16"), now);
  EXPECT_EQ(reply.size(), 27);
  EXPECT_EQ(reply, test::Exchange(viaAddress, Hex("10 5B 05 60 16"), now));
}

TEST_F(SimDevices, ADeviceWithAFixedRateHearsOnlyThatRate) {
  // A device with a fixed rate ignores the line while it runs at the default rate.
  bus.FindByAddress(5)->baud = 300;
  EXPECT_EQ(HexOf(Send("10 5B 05 60 16")), "");
  bus.SetLine(LineSettings{300, Parity::Even, 8, 1});
  EXPECT_EQ(Send("10 5B 05 60 16").size(), 27);
  // Six hex pairs with their spaces are 17 characters; length 1Bh means a 33-byte answer from
  // device 1.
  EXPECT_EQ(HexOf(Send("10 5B 01 5C 16")).left(17), "68 1B 1B 68 08 01");  // followers too
}

// Two devices answering at once pull the line as a wired AND; the longer
// answer's tail passes alone.
TEST_F(SimDevices, DevicesAtTheSameAddressCollide) {
  Device heat = *bus.FindByAddress(1);
  Device water = *bus.FindByAddress(5);
  heat.address = water.address = 3;
  // The extra record makes the water meter's answer one byte longer than the heat meter's, 34
  // bytes against 33.
  water.records.push_back(ValueRecord(Hex("04FD17"), 0x1234));  // longer than the other
  qint64 t = 0;
  Bus heatAlone({heat});
  Bus waterAlone({water});
  const QByteArray a = test::Exchange(heatAlone, Hex("10 5B 03 5E 16"), t);
  const QByteArray b = test::Exchange(waterAlone, Hex("10 5B 03 5E 16"), t);
  ASSERT_EQ(a.size(), 33);
  ASSERT_EQ(b.size(), 34);
  QByteArray expected = b;
  // The overlapping bytes are ANDed, and the last byte of b stays as it is because a has already
  // ended.
  for (int i = 0; i < a.size(); ++i) expected[i] = char(a[i] & b[i]);

  Bus both({heat, water});
  const QByteArray garbled = test::Exchange(both, Hex("10 5B 03 5E 16"), t);
  EXPECT_EQ(HexOf(garbled), HexOf(expected));
  EXPECT_NE(garbled, a);
  EXPECT_NE(garbled, b);
}

TEST(SimManufacturer, PacksThreeLettersLowByteFirstOnTheWire) {
  struct Case {
    const char* letters;
    std::optional<quint16> code;
  };
  // The codes place each letter minus 64 in a 5-bit field, first letter highest: AAA gives 421h
  // and VLM 598Dh; lower case, a length other than three, a digit or '@' give no code.
  const Case cases[] = {{"VLM", 0x598D}, {"ABC", 0x0443}, {"AAA", 0x0421},
                        {"ZZZ", 0x6B5A}, {"vlm", {}},     {"AB", {}},
                        {"ABCD", {}},    {"A1C", {}},     {"@AB", {}}};
  for (const Case& c : cases) {
    EXPECT_EQ(PackManufacturer(c.letters), c.code) << c.letters;
    if (c.code) {
      EXPECT_EQ(UnpackManufacturer(*c.code), c.letters);
    }
  }
  Device d;
  d.manufacturer = *PackManufacturer("VLM");
  // Offsets 11 and 12 hold the manufacturer, low byte first, so 598Dh is sent as 8D 59.
  EXPECT_EQ(HexOf(d.RspUd().mid(11, 2)), "8D 59");
}

TEST(SimRecords, ValuesAreCodedAsTheDifSays) {
  struct Case {
    quint8 dif;
    qint64 value;
    const char* data;  // nullptr: not encodable
  };
  // The low nibble of the DIF picks the coding: 1 to 4, 6 and 7 are binary integers, 5 is a 32-bit
  // real (1.0 is 3F800000h), and 9 to C and E are BCD; 8, D and F give none, and values that do
  // not fit, or negative BCD, are refused.
  const Case cases[] = {
      {0x00, 0, ""},
      {0x01, 255, "FF"},
      {0x01, -1, "FF"},
      {0x01, 256, nullptr},
      {0x02, 0x1234, "34 12"},
      {0x03, 0x123456, "56 34 12"},
      {0x04, 12345, "39 30 00 00"},
      {0x04, 0xFFFFFFFFLL, "FF FF FF FF"},
      {0x04, 0x100000000LL, nullptr},
      {0x05, 1, "00 00 80 3F"},
      {0x06, 0x010203040506LL, "06 05 04 03 02 01"},
      {0x07, -2, "FE FF FF FF FF FF FF FF"},
      {0x09, 42, "42"},
      {0x0A, 1234, "34 12"},
      {0x0A, 12345, nullptr},
      {0x0B, 123456, "56 34 12"},
      {0x0C, 12345678, "78 56 34 12"},
      {0x0C, -1, nullptr},
      {0x0E, 123456789012LL, "12 90 78 56 34 12"},
      {0x84, 7, "07 00 00 00"},  // the DIFE flag does not change the coding
      {0x08, 0, nullptr},
      {0x0D, 1, nullptr},
      {0x0F, 1, nullptr},
  };
  for (const Case& c : cases) {
    // Returns no bytes when the DIF has no coding or the value does not fit it; a 1-byte integer
    // still takes -1 as FFh.
    const auto data = EncodeValue(c.dif, c.value);
    if (!c.data) {
      EXPECT_FALSE(data) << int(c.dif) << " " << c.value;
    } else {
      ASSERT_TRUE(data) << int(c.dif) << " " << c.value;
      EXPECT_EQ(HexOf(*data), c.data) << int(c.dif) << " " << c.value;
    }
  }
}

}  // namespace
}  // namespace tarvio::sim

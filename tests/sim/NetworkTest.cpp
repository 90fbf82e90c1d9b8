/*
 * Checks how network descriptions become simulated devices. ParseNetwork turns JSON into a Network
 * of Device values, LoadNetwork reads a file and puts its path before any error, and
 * DefaultNetwork supplies the built-in devices. The tests compare the shipped file with the
 * built-in network and put those devices on a Bus to exchange frames with them. They check the
 * RspUd bytes that given members produce and match the error text for each malformed input,
 * including numbers far beyond any integer range. ErrorOf turns a parse into its message for all
 * the failure checks.
 */
#include "sim/Network.h"

#include "core/Errors.h"
#include "sim/Bus.h"

#include "SimTestSupport.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace tarvio::sim {
namespace {

using test::Hex;
using test::HexOf;

// Returns the text of the Error that ParseNetwork throws, or "no error" when it accepts the input,
// so an expected failure that never comes shows up as a mismatched string; exceptions of other
// types are not caught here.
QString ErrorOf(const QByteArray& json) {
  try {
    ParseNetwork(json);
  } catch (const Error& e) {
    return e.Text();
  }
  return "no error";
}

TEST(SimNetwork, ShippedDefaultFileDescribesTheBuiltInNetwork) {
  // TARVIO_SIM_NETWORKS_DIR must expand to a string literal, since adjacent literals are joined
  // into the path.
  const Network fromFile = LoadNetwork(TARVIO_SIM_NETWORKS_DIR "/default.json");
  const Network builtIn = DefaultNetwork();
  ASSERT_EQ(fromFile.devices.size(), builtIn.devices.size());
  for (size_t i = 0; i < builtIn.devices.size(); ++i) {
    // The index is printed from 1 to match the "device N" numbering in the parser's messages;
    // reply bytes are compared as hex text so that a mismatch prints readably.
    EXPECT_TRUE(fromFile.devices[i] == builtIn.devices[i]) << "device " << i + 1;
    EXPECT_EQ(HexOf(fromFile.devices[i].RspUd()), HexOf(builtIn.devices[i].RspUd()));
  }
}

// Every device of the built-in network can be reached, each by its own ID.
TEST(SimNetwork, EveryDefaultDeviceAnswersWithItsOwnId) {
  Bus bus(DefaultNetwork().devices);
  qint64 now = 0;
  // The fourth byte of each short request is 0x5B plus the address in its third byte; the number
  // paired with it is the full length of the reply from that device.
  const std::pair<const char*, int> requests[] = {{"10 5B 01 5C 16", 33},
                                                  {"10 5B 02 5D 16", 33},
                                                  {"10 5B 05 60 16", 27},
                                                  {"10 5B 07 62 16", 117},
                                                  {"10 5B 08 63 16", 117}};
  for (const auto& [request, size] : requests) {
    const QByteArray reply = test::Exchange(bus, Hex(request), now);
    ASSERT_EQ(reply.size(), size) << request;
    // Byte 5 of a long-frame reply holds the answering address, so it must equal the address byte
    // of the request.
    EXPECT_EQ(reply[5], Hex(request)[2]);
  }
  // A long frame to address FD carrying an ID selects the device with that ID, which acknowledges
  // with the single byte E5; a short request to FD then reaches that device, and its reply carries
  // the same four ID bytes after 72.
  ASSERT_EQ(
      HexOf(test::Exchange(bus, Hex("68 0B 0B 68 53 FD 52 99 02 00 42 FF FF FF FF 7B 16"), now)),
      "E5");
  EXPECT_EQ(HexOf(test::Exchange(bus, Hex("10 5B FD 58 16"), now).mid(5, 6)), "00 72 99 02 00 42");

  // A set drops duplicates, so equal sizes show that no two default devices share an ID.
  QSet<quint32> ids;
  for (const Device& d : bus.Devices()) ids.insert(d.id);
  EXPECT_EQ(ids.size(), qsizetype(bus.Devices().size()));
}

TEST(SimNetwork, RecordsFromTheFileAreSentAsDescribed) {
  const Network network = ParseNetwork(R"({"devices": [
      {"kind": "counter", "address": 9, "id": "00000001", "total": 5, "total_vif": "0x3B",
       "records": [{"head": "8401 3B", "value": 7}, {"head": "0C13", "value": 12345678},
                   {"head": "02FD17", "data": "01 02"}]},
      {"kind": "meter", "address": 10, "id": "99999999", "manufacturer": "ZZZ", "version": 255,
       "medium": "0x16", "access": 200, "status": "0x04", "baud": 9600,
       "parity": "None", "data_bits": 7, "latency_ms": 250,
       "records_hex": "0406 01000000 0F"}]})");
  ASSERT_EQ(network.devices.size(), 2u);
  const Device& counter = network.devices[0];
  EXPECT_EQ(counter.kind, DeviceKind::Counter);
  // Bytes 4 to 18 are the frame header: address 9, then the ID "00000001" with its digit pairs in
  // reverse order as 01 00 00 00, and defaults for the members the file leaves out.
  EXPECT_EQ(HexOf(counter.RspUd().mid(4, 15)), "08 09 72 01 00 00 00 8D 59 00 00 00 00 00 00");
  // A counter's further records follow its tariff durations; its battery
  // record stays last.
  const QByteArray records = counter.RecordBytes();
  // The total of 5 comes first under the given total_vif 3B, and the first tariff register takes
  // the same VIF.
  EXPECT_EQ(HexOf(records.left(13)), "04 3B 05 00 00 00 84 00 3B 00 00 00 00");
  // The last 33 bytes are the fourth duration record, then the three file records in their given
  // order (12345678 under 0C13 written as 78 56 34 12), then the battery record with its nine data
  // bytes.
  EXPECT_EQ(HexOf(records.right(33)),
            "81 30 FD 32 00 84 01 3B 07 00 00 00 0C 13 78 56 34 12 02 FD 17 01 02 "
            "0F 7F 00 00 B8 99 00 00 00 00");
  // The reply carries RecordBytes unchanged from byte 19 on.
  EXPECT_EQ(counter.RspUd().mid(19, records.size()), records);

  // Unless told otherwise a device is on 8E1 and answers after 30 ms.
  EXPECT_EQ(counter.parity, Parity::Even);
  EXPECT_EQ(counter.dataBits, 8);
  EXPECT_EQ(counter.latencyMs, 30);

  const Device& meter = network.devices[1];
  EXPECT_EQ(meter.baud, 9600);
  EXPECT_EQ(meter.parity, Parity::None);
  EXPECT_EQ(meter.dataBits, 7);
  EXPECT_EQ(meter.latencyMs, 250);
  // The header takes version 255 as FF, medium 0x16, access 200 as C8 and status 0x04 from the
  // file, and records_hex follows it byte for byte.
  EXPECT_EQ(HexOf(meter.RspUd().mid(4, 22)),
            "08 0A 72 99 99 99 99 5A 6B FF 16 C8 04 00 00 04 06 01 00 00 00 0F");
}

TEST(SimNetwork, FaultsAreReportedWithDeviceAndMember) {
  struct Case {
    const char* json;
    const char* message;
  };
  // Each message is the expected start of the error text; where the parser goes on, such as after
  // "offset" or after the tariffs array wording, only this prefix is compared.
  const Case cases[] = {
      {R"({"devices": [)", "not valid JSON at offset"},
      {R"([])", "the top level must be an object"},
      {R"({"meters": []})", "\"meters\" is not a member of a network"},
      {R"({"devices": {}})", "\"devices\" must be an array"},
      {R"({"devices": [], "echo": 1})", "\"echo\" must be true or false"},
      {R"({"devices": [1]})", "device 1 must be an object"},
      {R"({"devices": [{"address": 1, "id": "12345678", "manufacturer": "ABC"}]})",
       "device 1: \"kind\" is missing"},
      {R"({"devices": [{"kind": "gauge", "address": 1, "id": "12345678"}]})",
       "device 1: \"kind\" must be \"meter\" or \"counter\", not \"gauge\""},
      {R"({"devices": [{"kind": "counter", "address": 1, "id": "12345678"},
                       {"kind": "counter", "adress": 2, "id": "12345679"}]})",
       "device 2: \"adress\" is not a member of a device"},
      {R"({"devices": [{"kind": "counter", "id": "12345678"}]})",
       "device 1: \"address\" is missing"},
      {R"({"devices": [{"kind": "counter", "address": 251, "id": "12345678"}]})",
       "device 1: \"address\" must be a whole number from 0 to 250"},
      {R"({"devices": [{"kind": "counter", "address": 1.5, "id": "12345678"}]})",
       "device 1: \"address\" must be a whole number from 0 to 250"},
      {R"({"devices": [{"kind": "counter", "address": "1", "id": "12345678"}]})",
       "device 1: \"address\" must be a whole number from 0 to 250"},
      {R"({"devices": [{"kind": "counter", "address": 1, "id": "1234567"}]})",
       "device 1: \"id\" must be 8 decimal digits, not \"1234567\""},
      {R"({"devices": [{"kind": "counter", "address": 1, "id": "1234567A"}]})",
       "device 1: \"id\" must be 8 decimal digits, not \"1234567A\""},
      {R"({"devices": [{"kind": "counter", "address": 1, "id": 12345678}]})",
       "device 1: \"id\" must be a string"},
      {R"({"devices": [{"kind": "meter", "address": 1, "id": "12345678"}]})",
       "device 1: \"manufacturer\" is missing"},
      {R"({"devices": [{"kind": "meter", "address": 1, "id": "12345678", "manufacturer": "abc"}]})",
       "device 1: \"manufacturer\" must be 3 letters A..Z, not \"abc\""},
      {R"({"devices": [{"kind": "counter", "address": 1, "id": "12345678", "manufacturer": "VL"}]})",
       "device 1: \"manufacturer\" must be 3 letters A..Z, not \"VL\""},
      {R"({"devices": [{"kind": "counter", "address": 1, "id": "12345678", "version": 256}]})",
       "device 1: \"version\" must be a whole number from 0 to 255"},
      {R"({"devices": [{"kind": "counter", "address": 1, "id": "12345678", "status": "0x100"}]})",
       "device 1: \"status\" must be 0..255 or \"0x00\"..\"0xFF\", not \"0x100\""},
      {R"({"devices": [{"kind": "counter", "address": 1, "id": "12345678", "medium": "7"}]})",
       "device 1: \"medium\" must be 0..255 or \"0x00\"..\"0xFF\", not \"7\""},
      {R"({"devices": [{"kind": "counter", "address": 1, "id": "12345678", "baud": 1234}]})",
       "device 1: \"baud\" is not a standard rate"},
      {R"({"devices": [{"kind": "counter", "address": 1, "id": "12345678", "parity": "even"}]})",
       "device 1: \"parity\" must be \"None\", \"Even\", \"Odd\", \"Mark\" or \"Space\", not \"even\""},
      {R"({"devices": [{"kind": "counter", "address": 1, "id": "12345678", "data_bits": 9}]})",
       "device 1: \"data_bits\" must be a whole number from 7 to 8"},
      {R"({"devices": [{"kind": "counter", "address": 1, "id": "12345678", "latency_ms": -1}]})",
       "device 1: \"latency_ms\" must be a whole number from 0 to 10000"},
      {R"({"devices": [{"kind": "counter", "address": 1, "id": "12345678", "total": -1}]})",
       "device 1: \"total\" must be a whole number from 0 to 4294967295"},
      {R"({"devices": [{"kind": "meter", "address": 1, "id": "12345678", "manufacturer": "ABC",
                        "total_vif": 19}]})",
       "device 1: \"total_vif\" needs \"total\""},
      {R"({"devices": [{"kind": "counter", "address": 1, "id": "12345678", "total_vif": "0x93"}]})",
       "device 1: \"total_vif\" must be below 0x80"},
      {R"({"devices": [{"kind": "meter", "address": 1, "id": "12345678", "manufacturer": "ABC",
                        "battery_drops": 1}]})",
       "device 1: \"battery_drops\" is for counters only"},
      {R"({"devices": [{"kind": "counter", "address": 1, "id": "12345678", "records_hex": "00",
                        "tariffs": [1, 2, 3, 4]}]})",
       "device 1: \"records_hex\" cannot be combined with \"tariffs\""},
      {R"({"devices": [{"kind": "counter", "address": 1, "id": "12345678", "tariffs": [1, 2, 3]}]})",
       "device 1: \"tariffs\" must be an array of 4 whole numbers from 0 to 4294967295"},
      {R"({"devices": [{"kind": "counter", "address": 1, "id": "12345678", "tariffs": 5}]})",
       "device 1: \"tariffs\" must be an array of 4 whole numbers"},
      {R"({"devices": [{"kind": "counter", "address": 1, "id": "12345678",
                        "tariff_start_hours": [0, 6, 12, 24]}]})",
       "device 1: \"tariff_start_hours\" must be an array of 4 whole numbers from 0 to 23"},
      {R"({"devices": [{"kind": "counter", "address": 1, "id": "12345678",
                        "tariff_duration_hours": [1, 2, 3.5, 4]}]})",
       "device 1: \"tariff_duration_hours\" must be an array of 4 whole numbers from 0 to 255"},
      {R"({"devices": [{"kind": "counter", "address": 1, "id": "12345678",
                        "tariff_duration_hours": [1, 2, "3", 4]}]})",
       "device 1: \"tariff_duration_hours\" must be an array of 4 whole numbers from 0 to 255"},
      {R"({"devices": [{"kind": "counter", "address": 1, "id": "12345678", "battery_main_v": 5.1}]})",
       "device 1: \"battery_main_v\" must be a number of volts from 0 to 5"},
      {R"({"devices": [{"kind": "counter", "address": 1, "id": "12345678",
                        "battery_backup_v": "3.0"}]})",
       "device 1: \"battery_backup_v\" must be a number of volts from 0 to 5"},
      {R"({"devices": [{"kind": "counter", "address": 1, "id": "12345678", "battery_drops": 256}]})",
       "device 1: \"battery_drops\" must be a whole number from 0 to 255"},
      {R"({"devices": [{"kind": "counter", "address": 1, "id": "12345678", "version": "0x22",
                        "input_totals": [1, 2]}]})",
       "device 1: \"input_totals\" must be an array of at most 1 whole numbers from 0 to 4294967295"},
      {R"({"devices": [{"kind": "counter", "address": 1, "id": "12345678", "version": "0x14",
                        "input_addresses": [2, 251]}]})",
       "device 1: \"input_addresses\" must be an array of at most 3 whole numbers from 0 to 250"},
      {R"({"devices": [{"kind": "meter", "address": 1, "id": "12345678", "manufacturer": "ABC",
                        "input_totals": []}]})",
       "device 1: \"input_totals\" is for counters only"},
      {R"({"devices": [{"kind": "counter", "address": 1, "id": "12345678", "total": 1,
                        "records_hex": "00"}]})",
       "device 1: \"records_hex\" cannot be combined with \"total\""},
      {R"({"devices": [{"kind": "counter", "address": 1, "id": "12345678", "records_hex": "040"}]})",
       "device 1: \"records_hex\" must be pairs of hex digits, not \"040\""},
      {R"({"devices": [{"kind": "counter", "address": 1, "id": "12345678",
                        "records": [{"head": "0113", "value": 256}]}]})",
       "device 1: \"records[1]\" has a value that DIF 01 cannot carry"},
      {R"({"devices": [{"kind": "counter", "address": 1, "id": "12345678",
                        "records": [{"head": "0413", "value": 1}, {"head": "0413"}]}]})",
       "device 1: \"records[2]\" needs either \"value\" or \"data\""},
      {R"({"devices": [{"kind": "counter", "address": 1, "id": "12345678",
                        "records": [{"head": "0413", "value": 1, "unit": "l"}]}]})",
       "device 1: \"records[1]\" has an unknown member \"unit\""},
  };
  // left() cuts the actual text to the length of the expected message, so this is a prefix match;
  // an actual text shorter than the message fails.
  for (const Case& c : cases)
    EXPECT_EQ(ErrorOf(c.json).left(int(std::strlen(c.message))), c.message);

  // 240 bytes of records fill a long frame; one more does not fit.
  auto withRecords = [](int bytes) {
    // Builds a counter whose records_hex is the given number of zero bytes, two hex digits each.
    return R"({"devices": [{"kind": "counter", "address": 1, "id": "12345678", "records_hex": ")" +
           QByteArray(2 * bytes, '0') + R"("}]})";
  };
  // 240 record bytes plus the 19 header bytes and the closing checksum and stop byte make 261, a
  // full long frame.
  EXPECT_EQ(ParseNetwork(withRecords(240)).devices[0].RspUd().size(), 261);
  EXPECT_EQ(ErrorOf(withRecords(241)),
            "device 1: \"records_hex\" take 241 bytes; one long frame holds at most 240");
  // A counter's own 96 bytes of registers count too.
  auto counterWith = [](int dataBytes) {
    // One record with DIF 0D and the given number of data bytes, so the record takes dataBytes + 1
    // bytes.
    return R"({"devices": [{"kind": "counter", "address": 1, "id": "12345678",
                            "records": [{"head": "0D", "data": ")" +
           QByteArray(2 * dataBytes, '0') + R"("}]}]})";
  };
  // 143 data bytes plus the DIF give 144, which with the counter's 96 register bytes (6 for the
  // total, 28 for the tariff registers, 32 for their starts, 20 for their durations, 10 for the
  // battery record) reach exactly 240.
  EXPECT_EQ(ParseNetwork(counterWith(143)).devices[0].RspUd().size(), 261);
  // One byte more and the battery record goes into a second telegram; a
  // record that no telegram holds is an error.
  EXPECT_EQ(ParseNetwork(counterWith(144)).devices[0].TelegramRecords().size(), 2u);
  // With 239 data bytes the record itself is 240 bytes, one more than a telegram leaves once its
  // DIF 1F is counted, so no split can hold it.
  EXPECT_EQ(ErrorOf(counterWith(239)),
            "device 1: \"records\" hold a record of 240 bytes; a telegram carries at most 239 "
            "besides the DIF 1F");
}

// A number far beyond any integer type is refused by name before anything
// converts it (the sanitizers flag such a conversion).
TEST(SimNetwork, EveryNumberIsRangeCheckedBeforeItIsConverted) {
  // member is the name the error must begin with; json is a single device with %1 where the number
  // goes.
  struct Case {
    const char* member;
    const char* json;  // %1 stands for the number
  };
  const Case cases[] = {
      {"address", R"({"kind": "counter", "address": %1, "id": "12345678"})"},
      {"version", R"({"kind": "counter", "address": 1, "id": "12345678", "version": %1})"},
      {"baud", R"({"kind": "counter", "address": 1, "id": "12345678", "baud": %1})"},
      {"data_bits", R"({"kind": "counter", "address": 1, "id": "12345678", "data_bits": %1})"},
      {"latency_ms", R"({"kind": "counter", "address": 1, "id": "12345678", "latency_ms": %1})"},
      {"telegram_bytes",
       R"({"kind": "counter", "address": 1, "id": "12345678", "telegram_bytes": %1})"},
      {"total", R"({"kind": "counter", "address": 1, "id": "12345678", "total": %1})"},
      {"energy_kwh",
       R"({"kind": "meter", "address": 1, "id": "12345678", "manufacturer": "ABC",
           "energy_kwh": %1})"},
      {"tariffs",
       R"({"kind": "counter", "address": 1, "id": "12345678", "tariffs": [1, %1, 3, 4]})"},
      {"tariff_start_hours",
       R"({"kind": "counter", "address": 1, "id": "12345678", "tariff_start_hours": [%1, 0, 0, 0]})"},
      {"battery_drops",
       R"({"kind": "counter", "address": 1, "id": "12345678", "battery_drops": %1})"},
      {"battery_main_v",
       R"({"kind": "counter", "address": 1, "id": "12345678", "battery_main_v": %1})"},
      {"input_addresses",
       R"({"kind": "counter", "address": 1, "id": "12345678", "version": "0x14",
           "input_addresses": [%1]})"},
      {"input_totals",
       R"({"kind": "counter", "address": 1, "id": "12345678", "version": "0x14",
           "input_totals": [2, %1]})"},
      {"records[1]",
       R"({"kind": "counter", "address": 1, "id": "12345678",
           "records": [{"head": "0713", "value": %1}]})"},
  };
  // 7.8e123 and its negative lie far outside every integer type, and 1e19 is just above the
  // largest signed 64-bit value though below the largest unsigned one, so each check must work on
  // the parsed double before any cast.
  for (const char* number : {"7.8e123", "-7.8e123", "1e19"}) {
    for (const Case& c : cases) {
      // QString::arg puts the number in place of %1, and wrapping the device in a network makes it
      // "device 1".
      const QByteArray json =
          R"({"devices": [)" + QString::fromUtf8(c.json).arg(number).toUtf8() + "]}";
      // Only the start is checked: the message must name this member, whatever it says after.
      EXPECT_TRUE(ErrorOf(json).startsWith(QStringLiteral("device 1: \"%1\" ").arg(c.member)))
          << c.member << " = " << number << ": " << ErrorOf(json).toStdString();
    }
    // The concentrator's refresh value meets the same test, with "concentrator" instead of a
    // device number in the message.
    const QByteArray kvx = R"({"devices": [], "concentrator": {"id": "61000001", "refresh": )" +
                           QByteArray(number) + "}}";
    EXPECT_TRUE(ErrorOf(kvx).startsWith("concentrator: \"refresh\" "))
        << ErrorOf(kvx).toStdString();
    // An entry whose address is far out of range must be reported as needing "address".
    const QByteArray entry =
        R"({"devices": [], "concentrator": {"id": "61000001", "entries": [{"address": )" +
        QByteArray(number) + "}]}}";
    EXPECT_TRUE(ErrorOf(entry).startsWith("concentrator: \"entries[1]\" needs \"address\""))
        << ErrorOf(entry).toStdString();
  }
}

TEST(SimNetwork, LoadNamesTheFile) {
  // The temporary directory gives a path that does not exist yet and a place for the bad file; it
  // is removed when dir goes out of scope.
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString missing = dir.filePath("absent.json");
  try {
    // If LoadNetwork returns instead of throwing, ADD_FAILURE marks the test failed without ending
    // it.
    LoadNetwork(missing);
    ADD_FAILURE() << "no error for a missing file";
  } catch (const Error& e) {
    // The file system's reason follows the colon and is not compared.
    EXPECT_TRUE(e.Text().startsWith("Cannot read the network file " + missing + ": "))
        << e.Text().toStdString();
  }
  const QString bad = dir.filePath("bad.json");
  QFile file(bad);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Address 300 is out of range; this meter also lacks its manufacturer, yet the address is the
  // fault reported.
  file.write(R"({"devices": [{"kind": "meter", "address": 300, "id": "12345678"}]})");
  file.close();
  try {
    LoadNetwork(bad);
    ADD_FAILURE() << "no error for a bad file";
  } catch (const Error& e) {
    // A parse error from a file keeps its text, with "Network file", the path and a colon put
    // before it.
    EXPECT_EQ(e.Text(), "Network file " + bad +
                            ": device 1: \"address\" must be a whole number from 0 to 250");
  }
}

}  // namespace
}  // namespace tarvio::sim

/*
 * Tests the decoder by building RSP_UD reply texts with `Reply`, passing them to
 * `Decoder::DecodeReply`, and reading back the device, tariff and measurement grids and the
 * recorded memo lines. The fixture connects one `Controls`, fake clock, recording feedback, fixed
 * formats, `DeviceTable` and `BusJobState` to the decoder. Each test changes controls, job flags
 * or reply fields before decoding. Because gtest builds a new fixture for every test, reply fields
 * and table rows do not carry over from one test to the next.
 */
#include "core/FakeClock.h"
#include "core/RecordingFeedback.h"
#include "decode/Decoder.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace tarvio {
namespace {

// An RSP_UD as reply text: fixed data header, the records (hex, spaces
// allowed), checksum and stop byte.
struct Reply {
  // Written as two hex digits right after the C field 08 and before CI 72.
  int address = 5;
  // Eight hex digits, written into the body pair by pair in reverse, so "12345678" goes out as
  // "78563412", low byte first.
  QString id = "12345678";
  QString manufacturer = "4304";  // "ABC", low byte first
  // Version, medium and status fill the fixed header as version, medium, access number 00, status,
  // then the two zero signature bytes.
  int version = 0x01;
  int medium = 0x04;
  int status = 0x00;

  // Whitespace is stripped, so records can be grouped for reading. With no records the body is 3
  // bytes (C, address, CI) plus 12 header bytes, 15 in all, so the frame starts "680F0F68".
  QString operator()(QString records) const {
    records.remove(QRegularExpression("\\s"));
    const QString body = QString::asprintf("08%02X72", address) + id.mid(6, 2) + id.mid(4, 2) +
                         id.mid(2, 2) + id.mid(0, 2) + manufacturer +
                         QString::asprintf("%02X%02X00%02X0000", version, medium, status) + records;
    // The checksum is the sum of every body byte, C field included, kept to its low eight bits
    // when written.
    int sum = 0;
    for (int i = 0; i < body.size(); i += 2) sum += body.mid(i, 2).toInt(nullptr, 16);
    const int length = int(body.size()) / 2;
    // Long frame layout: 68, L, L, 68, body, checksum, stop byte 16.
    return QString::asprintf("68%02X%02X68", length, length) + body +
           QString::asprintf("%02X16", sum & 0xFF);
  }
};

class DecoderTest : public ::testing::Test {
 protected:
  // Members are built in declaration order, so controls, feedback and job already exist when
  // `tables` and `decoder` take references to them. UD_digits 2 makes 10000 litres print as
  // "10.00", and Read_row 1 sends cells to the first device row.
  DecoderTest()
      : tables(controls, feedback), decoder(tables, job, controls, clock, feedback, formats) {
    controls.UD_digits = 2;
    job.Read_row = 1;
    job.Store_values = true;
  }

  // `Device` and `Counter` follow `job.Read_row`, while `View` always reads row 1 of the
  // measurement grid.
  QString Device(int col) const { return tables.Grid_devices.Cell(col, job.Read_row); }
  QString Counter(int col) const { return tables.Grid_tarriff.Cell(col, job.Read_row); }
  QString View(int col) const { return tables.Grid_measurement.Cell(col, 1); }
  QStringList Memo(Memo memo) { return feedback.Lines(memo); }

  Controls controls;
  // The fixed clock gives the "14:05:09" and "06.12.2026" expected in the time and date cells.
  FakeClock clock{QDateTime(QDate(2026, 12, 6), QTime(14, 5, 9))};
  RecordingFeedback feedback;
  FixedFormats formats;
  DeviceTable tables;
  BusJobState job;
  Decoder decoder;
  Reply reply;
};

// DIF 04 is a 32-bit integer and VIF 13 is litres. 10 27 00 00, low byte first, is 0x2710 = 10000,
// which shows as 10.00 m3 with two decimals.
TEST_F(DecoderTest, FirstPlainValueIsShownAsTotalAndEndsTheWalkForOtherMakers) {
  // 10000 litres, then a tariff register the walk must not reach.
  decoder.DecodeReply(reply("04 13 10 27 00 00  84 10 13 01 00 00 00"));
  EXPECT_EQ(Device(kColValue), "10.00");
  EXPECT_EQ(Device(kColUnit), "m3");
  EXPECT_EQ(Device(kColPulses), "10000");
  EXPECT_EQ(Device(kColTime), "14:05:09");
  EXPECT_EQ(Device(kColDate), "06.12.2026");
  EXPECT_EQ(Counter(kCntTotal), "10.00 m3");
  EXPECT_EQ(Counter(kCntTime), "14:05:09");
  EXPECT_EQ(Counter(kCntDate), "06.12.2026");
  EXPECT_EQ(Counter(kCntTariff1 + 1), "");
  EXPECT_TRUE(decoder.Stop_decoding);
}

// With Check_type on, the maker's walk runs. Version 0x24 names model QTRB-4 with four inputs, and
// status 0x80 gives a 50ms pulse width. Tariff 4 holds 0A = 10 Wh, which shows as 0.01 kWh.
TEST_F(DecoderTest, CounterWalkFillsTariffsStartsDurationsAndBattery) {
  controls.Check_type = true;
  reply.version = 0x24;
  reply.status = 0x80;
  decoder.DecodeReply(
      reply("04 03 E8 03 00 00"                 // total 1000 Wh
            "04 03 01 00 00 00"                 // a second plain value: not shown
            "84 10 03 F4 01 00 00"              // tariff 2: 500 Wh
            "84 70 03 0A 00 00 00"              // subunit bit: tariff 4
            "84 20 ED 00 00 14 06 0C"           // tariff 3 starts at 14h = 20:00
            "81 30 FD 2E 08"                    // tariff 4 lasts 8 h
            "0F 7F 00 02 A8 9E 00 00 00 00"));  // battery: 2 drops, 3.30 V / 3.10 V
  EXPECT_EQ(Device(kColValue), "1.00");
  EXPECT_EQ(Device(kColUnit), "kWh");
  EXPECT_EQ(Counter(kCntTotal), "1.00 kWh");
  EXPECT_EQ(Counter(kCntTariff1 + 1), "0.50 kWh");
  EXPECT_EQ(Counter(kCntTariff1 + 3), "0.01 kWh");
  EXPECT_EQ(Counter(14), "20:00");  // T3 start
  EXPECT_EQ(Counter(17), "8 h");    // T4 duration
  EXPECT_EQ(Device(kColBattery), "3.30V/3.10V");
  EXPECT_EQ(Memo(Memo::Current), QStringList{"Drops under 2.8V = 2"});
  EXPECT_EQ(View(5), "QTRB-4");
  EXPECT_EQ(Device(kColType), "QTRB-4");
  EXPECT_EQ(Device(kColPulseWidth), "50ms");
  EXPECT_EQ(job.Input_count, 4);
}

// The second record of each case is 04 13 02, which is 2 litres and shows as "0.00" m3. An empty
// value means the walk stopped before reaching that record.
TEST_F(DecoderTest, RecordsThatAreSkippedOrEndTheWalk) {
  const struct {
    const char* name;
    bool velmora;
    const char* records;
    const char* value;  // device "Value" afterwards
  } cases[] = {
      {"storage number 1 is skipped", false, "44 13 01 00 00 00  04 13 02 00 00 00", "0.00"},
      {"idle filler ends the walk without the switch", false,
       "2F 00 00 00 00 00 00 00 00 00  04 13 02 00 00 00", ""},
      {"idle filler is stepped over with the switch", true,
       "2F 00 00 00 00 00 00 00 00 00  04 13 02 00 00 00", "0.00"},
      {"time point ends the walk", true, "04 6D 00 00 00 00  04 13 02 00 00 00", ""},
      {"enhanced identification ends the walk", true,
       "07 79 00 00 00 00 00 00 00 00  04 13 02 00 00 00", ""},
      {"manufacturer specific ends it without the switch", false, "01 7F 00  04 13 02 00 00 00",
       ""},
      {"a second DIFE ends the walk", true, "84 80 13 00 00 00 00  04 13 02 00 00 00", ""},
      {"a second VIFE ends the walk", true, "04 93 80 00 00 00 00  04 13 02 00 00 00", ""},
      // The walk looks at the byte after each DIF for the stop byte: a VIF of
      // 16h ends it before the record.
      {"a VIF of 16h looks like the end", true, "05 13 00 00 00 00  04 16 02 00 00 00", ""},
      {"a real value shows nothing and the walk goes on", true,
       "05 13 00 00 80 3F  04 13 02 00 00 00", "0.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    controls.Check_type = c.velmora;
    // Clearing row 1 stops the previous case's value from passing for this one.
    tables.Grid_devices.ClearRow(1);
    decoder.DecodeReply(reply(c.records));
    EXPECT_EQ(Device(kColValue), c.value);
  }
}

// Low DIF nibbles 1 to 4 are 8- to 32-bit signed binary, 9 to C are 2- to 8-digit BCD, and E is
// 12-digit BCD. With three decimals, FF FF FF FF is -1 and prints as -0.001. BCD pulses keep their
// leading zeros.
TEST_F(DecoderTest, ValueCodings) {
  controls.UD_digits = 3;
  const struct {
    const char* record;
    const char* value;
    const char* unit;
    const char* pulses;
  } cases[] = {
      {"01 13 FF", "0.255", "m3", "255"},
      {"02 13 FF FF", "65.535", "m3", "65535"},
      {"03 13 FF FF FF", "16777.215", "m3", "16777215"},
      {"04 13 FF FF FF FF", "-0.001", "m3", "-1"},
      {"04 13 00 00 00 80", "-2147483.648", "m3", "-2147483648"},
      {"09 13 42", "0.042", "m3", "42"},
      {"0A 13 34 12", "1.234", "m3", "1234"},
      {"0B 06 56 34 12", "123456.000", "kWh", "123456"},
      {"0C 13 34 12 00 00", "1.234", "m3", "00001234"},
      {"0E 13 78 56 34 12 00 99", "12345.678", "m3", "0012345678"},
      {"0E 07 99 99 99 99 99 00", "9.999999999E+10", "kWh", "9999999999"},
      {"04 6B 05 00 00 00", "0.000", "Unknown", "5"},
      {"04 3B 07 00 00 00", "7.000", "l/h", "7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    tables.Grid_devices.ClearRow(1);
    decoder.DecodeReply(reply(c.record));
    EXPECT_EQ(Device(kColValue), c.value);
    EXPECT_EQ(Device(kColUnit), c.unit);
    EXPECT_EQ(Device(kColPulses), c.pulses);
  }
}

// The high BCD digit F is not decimal, so neither value nor pulses are written.
TEST_F(DecoderTest, BcdWithANonDecimalDigitShowsNothing) {
  decoder.DecodeReply(reply("0C 13 34 12 00 F0"));
  EXPECT_EQ(Device(kColValue), "");
  EXPECT_EQ(Device(kColPulses), "");
}

// Only the battery, start and duration cells are written. The 32-bit total and tariff 1 stay
// empty.
TEST_F(DecoderTest, WithoutStoreValuesOnlyBatteryStartAndDurationAreWritten) {
  controls.Check_type = true;
  job.Store_values = false;
  decoder.DecodeReply(reply(
      "04 13 10 27 00 00  84 00 13 01 00 00 00  81 20 FD 2E 05  0F 7F 00 00 FF FF 00 00 00 00"));
  EXPECT_EQ(Device(kColValue), "");
  EXPECT_EQ(Counter(kCntTariff1), "");
  EXPECT_EQ(Counter(15), "5 h");  // T3 duration
  EXPECT_EQ(Device(kColBattery), "5.00V/5.00V");
}

// VIFE 2E ends the extension chain, so its duration shows. AE has its high bit set, which
// announces another VIFE, so the walk ends without writing anything.
TEST_F(DecoderTest, DurationRecordWithAnExtendedVifeEndsTheWalk) {
  controls.Check_type = true;
  decoder.DecodeReply(reply("81 20 FD 2E 05"));
  EXPECT_EQ(Counter(15), "5 h");
  tables.Grid_tarriff.ClearRow(1);
  decoder.DecodeReply(reply("81 20 FD AE 05  04 13 01 00 00 00"));
  EXPECT_EQ(Counter(15), "");
  EXPECT_EQ(Device(kColValue), "");
}

// Without Check_type, only the generic header is shown. Version 0x3A appears as decimal 58, medium
// 04 as "Heat", no model is named, and there is one input.
TEST_F(DecoderTest, HeaderOfOtherMakersAndOfTheMakersCounters) {
  reply.medium = 0x04;
  reply.version = 0x3A;
  decoder.DecodeReply(reply(""));
  EXPECT_EQ(View(0), "12345678");
  EXPECT_EQ(View(1), "5");
  EXPECT_EQ(View(2), "Heat");
  EXPECT_EQ(View(3), "58");
  EXPECT_EQ(View(4), "ABC");
  EXPECT_EQ(View(5), "");
  EXPECT_EQ(Device(kColType), "");
  EXPECT_EQ(job.Input_count, 1);

  controls.Check_type = true;
  const struct {
    int version, status;
    const char* model;
    int inputs;
    const char* width;
  } cases[] = {
      {0x3A, 0xE0, "QTRC-A", 1, "default 50ms"},
      {0x45, 0x10, "Unknown", 5, "Unknown"},
      {0x12, 0x20, "QTRA-2", 2, "5ms"},
      {0x20, 0xA0, "QTRB-0", 0, "100ms"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    reply.version = c.version;
    reply.status = c.status;
    // Memos are cleared so each case checks only its own lines. Only the 0x3A case, model QTRC-A,
    // reports a wrong input count.
    feedback.memos.clear();
    decoder.DecodeReply(reply(""));
    EXPECT_EQ(View(5), c.model);
    EXPECT_EQ(Device(kColType), c.model);
    EXPECT_EQ(job.Input_count, c.inputs);
    EXPECT_EQ(Device(kColPulseWidth), c.width);
    const QStringList expected =
        c.version == 0x3A
            ? QStringList{"Incorrect number of inputs for Velmora counter, ID=12345678"}
            : QStringList{};
    EXPECT_EQ(Memo(Memo::Current), expected);
  }
}

// The manufacturer word is read low byte first and split into three 5-bit letters, each plus 64.
// "8D59" is 0x598D, which splits into 22, 12 and 13, giving "VLM".
TEST_F(DecoderTest, MediumWordsAndManufacturerLetters) {
  const std::pair<int, const char*> media[] = {
      {0x02, "Electricity"}, {0x06, "Hot Water"}, {0x07, "Hot Water"},
      {0x16, "Cold Water"},  {0x08, "Heat"},      {0x03, "Gas"},
      {0x00, "Other"},       {0x0B, "Cold"},      {0x0C, "Unknown"}};
  for (const auto& [medium, word] : media) {
    reply.medium = medium;
    decoder.DecodeReply(reply(""));
    EXPECT_EQ(View(2), word);
    EXPECT_EQ(Device(kColMeasuring), word);
    EXPECT_EQ(Counter(2), word);
  }
  // The first letter is not masked: 0xFFFF gives chr(127).
  reply.manufacturer = "FFFF";
  decoder.DecodeReply(reply(""));
  EXPECT_EQ(View(4), QString(QChar(127)) + "__");
  reply.manufacturer = "8D59";
  // With Send_phase off, the letters reach the view but not the device's manufacturer cell.
  job.Send_phase = false;
  decoder.DecodeReply(reply(""));
  EXPECT_EQ(View(4), "VLM");
  EXPECT_EQ(Device(kColMfr), "");
  job.Send_phase = true;
  decoder.DecodeReply(reply(""));
  EXPECT_EQ(Device(kColMfr), "VLM");
}

// Each found device takes one new row in both grids, and an empty last row stays below them. After
// two devices the count is 4 and row 3 is blank.
TEST_F(DecoderTest, SearchAppendsEachDeviceToBothTables) {
  job.Search_mode = true;
  job.Store_values = false;
  for (int address : {3, 9}) {
    reply.address = address;
    decoder.DecodeReply(reply("04 13 10 27 00 00"));
    job.Read_row += 1;  // the search moves on once per polled address
  }
  EXPECT_EQ(tables.Grid_devices.RowCount(), 4);
  EXPECT_EQ(tables.Grid_tarriff.RowCount(), 4);
  EXPECT_EQ(tables.Grid_devices.Row(2),
            (QStringList{"12345678", "9", "Heat", "", "", "ABC", "", "", "", "", "", "", ""}));
  EXPECT_EQ(tables.Grid_tarriff.Row(1).mid(0, 4), (QStringList{"12345678", "3", "Heat", ""}));
  EXPECT_EQ(tables.Grid_devices.Row(3), QStringList(13, QString()));
}

// While searching, the counter's cells go to the row it was just appended to (row 1), not to
// Read_row 7.
TEST_F(DecoderTest, DuringASearchACountersCellsGoToItsAppendedRow) {
  job.Search_mode = true;
  job.Store_values = false;
  job.Read_row = 7;  // wherever the search's row counter is, it names no device
  controls.Check_type = true;
  reply.version = 0x14;
  reply.status = 0x40;
  decoder.DecodeReply(reply("0F 7F 00 00 A8 9E 00 00 00 00"));
  EXPECT_EQ(tables.Grid_devices.Cell(kColType, 1), "QTRA-4");
  EXPECT_EQ(tables.Grid_devices.Cell(kColPulseWidth, 1), "10ms");
  EXPECT_EQ(tables.Grid_devices.Cell(kColBattery, 1), "3.30V/3.10V");
  EXPECT_EQ(tables.Grid_devices.RowCount(), 3);
  EXPECT_EQ(tables.Grid_devices.Row(2), QStringList(13, QString()));
}

// Rows 249 and 250 take addresses 10 and 11. The third device finds the table full, is not added,
// and leaves a memo.
TEST_F(DecoderTest, SearchStopsAppendingAtRow250) {
  job.Search_mode = true;
  tables.Grid_devices.SetRowCount(250);  // rows 1..248 taken, 249 the empty last row
  tables.Grid_tarriff.SetRowCount(250);
  for (int row = 1; row < 249; ++row) tables.Grid_devices.SetCell(kColAddress, row, "1");
  job.Read_row = 400;  // the search's row counter runs on past the table
  for (int address : {10, 11, 12}) {
    reply.address = address;
    decoder.DecodeReply(reply("04 13 10 27 00 00"));
  }
  EXPECT_EQ(tables.Grid_devices.RowCount(), 251);
  EXPECT_EQ(tables.Grid_devices.Cell(kColAddress, 249), "10");
  EXPECT_EQ(tables.Grid_devices.Cell(kColAddress, 250), "11");
  EXPECT_EQ(tables.Grid_tarriff.RowCount(), 251);
  EXPECT_EQ(tables.Grid_tarriff.Cell(1, 250), "11");
  EXPECT_EQ(Memo(Memo::Current),
            QStringList{"Device table is full, device at address 12 not added"});
}

// Each prefix of a full reply is decoded only to show that no cut reads past the text, so nothing
// is asserted for those calls.
TEST_F(DecoderTest, MalformedOrShortRepliesNeverReadPastTheText) {
  controls.Check_type = true;
  const QString full = reply("0F 7F 00 02 A8 9E 00 00 00 00");
  for (int cut = 0; cut <= full.size(); ++cut) decoder.DecodeReply(full.left(cut));
  // A record whose data would run past the checksum shows nothing.
  tables.Grid_devices.ClearRow(1);
  decoder.DecodeReply(reply("04 13 10 27"));
  EXPECT_EQ(Device(kColValue), "");
  // A byte that is not hexadecimal in the address ends the decoding there.
  tables.Grid_measurement.ClearRow(1);
  QString bad = reply("");
  // Index 10 is the address's first digit, just after "680F0F6808". The ID cell then stays empty,
  // while the manufacturer cell is still filled.
  bad.replace(10, 2, "G5");
  decoder.DecodeReply(bad);
  EXPECT_EQ(View(0), "");
  EXPECT_EQ(View(4), "ABC");
}

// `HexToInt` accepts exactly eight hex digits and reads them as a signed 32-bit value, so FFFFFFFF
// is -1. Two digits or a non-hex digit give no value.
TEST(Decoder, HexToIntAndValuePrinting) {
  EXPECT_EQ(Decoder::HexToInt(u"0000003A"), 58);
  EXPECT_EQ(Decoder::HexToInt(u"FFFFFFFF"), -1);
  EXPECT_EQ(Decoder::HexToInt(u"7fffffff"), 2147483647);
  EXPECT_EQ(Decoder::HexToInt(u"80000000"), -2147483647 - 1);
  EXPECT_FALSE(Decoder::HexToInt(u"3A").has_value());
  EXPECT_FALSE(Decoder::HexToInt(u"0000003G").has_value());

  // `FormatValue` gives a fixed number of decimals with the chosen separator and no grouping.
  // Halves round away from zero, so 2.5 with 0 decimals prints "3". A value like 12345678901
  // switches to exponent form, and -0.0001 at two decimals prints without a sign.
  const struct {
    double value;
    int decimals;
    QChar separator;
    const char* text;
  } cases[] = {
      {10.0, 2, '.', "10.00"},
      {1234567.891, 3, ',', "1234567,891"},  // no group separator
      {0.1234567891234, 6, '.', "0.123457"},
      {12345.6789012345, 6, '.', "12345.678900"},  // ten significant digits first
      {-0.0001, 2, '.', "0.00"},
      {0.0, 0, '.', "0"},
      {12345678901.0, 2, '.', "1.234567890E+10"},
      {2.5, 0, '.', "3"},  // halves round away from zero
      {-2.5, 0, '.', "-3"},
      {0.0125, 3, '.', "0.013"},
      {1e-300, 6, '.', "0.000000"},
      {-1234.5678, 1, ',', "-1234,6"},
      {9999999999.4, 0, '.', "9999999999"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decoder::FormatValue(c.value, c.decimals, c.separator), c.text) << c.value;
  }
}

}  // namespace
}  // namespace tarvio

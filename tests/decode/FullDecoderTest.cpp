// The full decoder on hand-made records: every data type and VIF range, the
// extensions, the fixed data structure and the errors. Each expected value is
// worked out by hand from EN 13757-3.
#include "core/Text.h"
#include "decode/full/FullReply.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <random>

namespace tarvio::full {
namespace {

// Parses space-separated hex with the application's own argument parser. Text it rejects yields an
// empty array, so a typo in a case shows up as a wrong decode instead of stopping the test.
QByteArray Hex(const char* text) {
  return ParseHexArgs({QString::fromLatin1(text)}).value_or(QByteArray());
}

// A long frame around `data` (everything after CI) with a good checksum.
QByteArray Frame(const QByteArray& data, quint8 ci = 0x72, quint8 address = 1) {
  // The body is the control byte 08h, the address and the CI field, followed by the data. Both
  // length bytes and the checksum cover exactly this body.
  QByteArray body = QByteArray(1, char(0x08)) + char(address) + char(ci) + data;
  quint8 sum = 0;
  // The checksum is the byte sum of the body modulo 256. For address 1, CI 70h and no data, the
  // bytes 08 01 70 sum to 79h.
  for (char c : body) sum = quint8(sum + quint8(c));
  // Start 68h, the body length twice, 68h, the body, the checksum and stop 16h. A frame is
  // therefore always its length byte plus 6 bytes long; a 3-byte body makes a 9-byte frame.
  return QByteArray(1, char(0x68)) + char(body.size()) + char(body.size()) + char(0x68) + body +
         char(sum) + char(0x16);
}

// ID 12345678, manufacturer "ABC" (0443h), version 1, water, access 55h.
const char* const kHeader = "78 56 34 12 43 04 01 07 55 00 00 00";

// Each record string is decoded behind the 12-byte kHeader, in a long frame with the default CI
// 72h and address 1.
FullReply Decode(const char* records) {
  return DecodeFrame(Frame(Hex(kHeader) + Hex(records)));
}

// One single-record expectation: the record's hex exactly as RawText must return it, plus every
// text and number the decoder must derive from it.
struct Case {
  const char* record;
  const char* function;
  quint64 storage;
  quint32 tariff;
  quint16 subunit;
  const char* quantity;
  const char* value;
  const char* unit;
};

// Asserts a clean decode with exactly one record before comparing fields. A case that fails or
// splits into several records stops here, before records[0] is read.
void Expect(const Case& c) {
  const FullReply reply = Decode(c.record);
  SCOPED_TRACE(c.record);
  ASSERT_EQ(reply.error, QString());
  ASSERT_EQ(reply.records.size(), 1u);
  const Record& r = reply.records[0];
  EXPECT_EQ(FunctionText(r.function), c.function);
  EXPECT_EQ(r.storage, c.storage);
  EXPECT_EQ(r.tariff, c.tariff);
  EXPECT_EQ(r.subunit, c.subunit);
  EXPECT_EQ(QuantityText(reply, r), QString::fromUtf8(c.quantity));
  EXPECT_EQ(ValueText(reply, r), c.value);
  EXPECT_EQ(UnitText(r), QString::fromUtf8(c.unit));
  // RawText must reproduce the case string byte for byte, so every case is written in upper-case
  // hex with single spaces.
  EXPECT_EQ(RawText(reply, r), QString::fromLatin1(c.record));
}

// The function text expected when the DIF's function bits are 00.
const char* const kNow = "Instantaneous value";

TEST(FullDecoder, DataTypes) {
  // The value bytes follow the DIF's data type, then the VIF's scale applies. 01 2B FE is the
  // signed byte -2 in W. 04 06 FF FF FF FF is -1 × 1000 Wh. 0B 61 18 00 F0 is BCD 18 with an F
  // sign nibble, scaled by 0.01 to -0.18 K.
  const Case cases[] = {
      // Binary integers are signed (type B), little end first.
      {"01 2B FE", kNow, 0, 0, 0, "Power", "-2", "W"},
      {"02 5A C9 00", kNow, 0, 0, 0, "Flow temperature", "20.1", "°C"},
      {"03 13 15 31 00", kNow, 0, 0, 0, "Volume", "12.565", "m^3"},
      {"04 06 FF FF FF FF", kNow, 0, 0, 0, "Energy", "-1000", "Wh"},
      {"06 13 00 00 00 00 00 80", kNow, 0, 0, 0, "Volume", "-140737488355.328", "m^3"},
      {"07 13 FE FF FF FF FF FF FF FF", kNow, 0, 0, 0, "Volume", "-0.002", "m^3"},
      // Codes and identifiers are unsigned; one beyond 63 bits stays hex.
      {"06 FD 0C FC 03 6D 00 2D 00", kNow, 0, 0, 0, "Model / version", "193280672764", ""},
      {"07 FD 17 01 00 00 00 00 00 00 80", kNow, 0, 0, 0, "Error flags", "80 00 00 00 00 00 00 01",
       ""},
      // 32-bit reals keep the digits the real carries.
      {"05 5B 2B 4B AC 41", kNow, 0, 0, 0, "Flow temperature", "21.536703", "°C"},
      {"05 5A 00 00 C0 3F", kNow, 0, 0, 0, "Flow temperature", "0.15", "°C"},
      // BCD of 2 to 12 digits; F in the top nibble is a minus sign.
      {"09 74 04", kNow, 0, 0, 0, "Actuality duration", "4", "s"},
      {"0A 5A 43 04", kNow, 0, 0, 0, "Flow temperature", "44.3", "°C"},
      {"0B 61 18 00 F0", kNow, 0, 0, 0, "Temperature difference", "-0.18", "K"},
      {"0C 13 67 45 23 01", kNow, 0, 0, 0, "Volume", "1234.567", "m^3"},
      {"0E 03 78 56 34 12 90 00", kNow, 0, 0, 0, "Energy", "9012345678", "Wh"},
      {"0C 2A DD B4 EB DD", kNow, 0, 0, 0, "Power", "invalid", "W"},
      // Time points by size: G, J, F, I; F marked invalid, a year out of range.
      {"42 6C DF 1C", kNow, 1, 0, 0, "Date", "2014-12-31", ""},
      {"03 6D 1E 0E 0C", kNow, 0, 0, 0, "Date and time", "12:14:30", ""},
      {"04 6D 19 0F 8A 17", kNow, 0, 0, 0, "Date and time", "2012-07-10T15:25", ""},
      {"04 6D 10 09 05 C5", kNow, 0, 0, 0, "Date and time", "1996-05-05T09:16", ""},
      {"46 6D 00 00 08 16 27 00", kNow, 1, 0, 0, "Date and time", "2016-07-22T08:00:00", ""},
      {"04 6D A1 15 E9 17", kNow, 0, 0, 0, "Date and time", "invalid", ""},
      {"84 8F 0F 6D 00 00 E1 F1", kNow, 510, 0, 0, "Date and time", "invalid", ""},
      // Variable length: text (sent last character first), BCD, binary.
      {"0D 78 11 34 31 38 35 30 32 38 30 32 31 39 35 37 31 30 30 47", kNow, 0, 0, 0,
       "Fabrication number", "G0017591208205814", ""},
      {"0D 13 C2 34 12", kNow, 0, 0, 0, "Volume", "1.234", "m^3"},
      {"0D 13 D2 34 12", kNow, 0, 0, 0, "Volume", "-1.234", "m^3"},
      {"0D 13 E2 34 12", kNow, 0, 0, 0, "Volume", "4.660", "m^3"},
      {"0D FD 16 F0 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F", kNow, 0, 0, 0, "Password",
       "0F 0E 0D 0C 0B 0A 09 08 07 06 05 04 03 02 01 00", ""},
      // No data.
      {"00 13", kNow, 0, 0, 0, "Volume", "", "m^3"},
  };
  for (const Case& c : cases) Expect(c);
}

TEST(FullDecoder, PrimaryVifRanges) {
  // One case per VIF range, each with its own scale. In 04 2D 5B 01 00 00, 15Bh = 347, times 100
  // W, is 34700 W. In 02 27 37 0D, 0D37h = 3383 days, and 3383 × 86400 = 292291200 s.
  const Case cases[] = {
      {"04 00 05 00 00 00", kNow, 0, 0, 0, "Energy", "0.005", "Wh"},
      {"04 0E 07 00 00 00", kNow, 0, 0, 0, "Energy", "7000000", "J"},
      {"04 16 07 00 00 00", kNow, 0, 0, 0, "Volume", "7", "m^3"},
      {"04 1A 07 00 00 00", kNow, 0, 0, 0, "Mass", "0.7", "kg"},
      {"04 22 09 00 00 00", kNow, 0, 0, 0, "On time", "32400", "s"},
      {"02 27 37 0D", kNow, 0, 0, 0, "Operating time", "292291200", "s"},
      {"04 2D 5B 01 00 00", kNow, 0, 0, 0, "Power", "34700", "W"},
      {"04 33 02 00 00 00", kNow, 0, 0, 0, "Power", "2000", "J/h"},
      {"04 3B 1F 02 00 00", kNow, 0, 0, 0, "Volume flow", "0.543", "m^3/h"},
      {"02 43 05 00", kNow, 0, 0, 0, "Volume flow", "0.0005", "m^3/min"},
      {"02 4F 05 00", kNow, 0, 0, 0, "Volume flow", "0.05", "m^3/s"},
      {"02 53 05 00", kNow, 0, 0, 0, "Mass flow", "5", "kg/h"},
      {"02 59 D9 07", kNow, 0, 0, 0, "Flow temperature", "20.09", "°C"},
      {"02 5D 87 07", kNow, 0, 0, 0, "Return temperature", "19.27", "°C"},
      {"02 62 02 00", kNow, 0, 0, 0, "Temperature difference", "0.2", "K"},
      {"02 65 D6 08", kNow, 0, 0, 0, "External temperature", "22.62", "°C"},
      {"02 69 0A 00", kNow, 0, 0, 0, "Pressure", "0.10", "bar"},
      {"02 6E 0C 00", kNow, 0, 0, 0, "H.C.A. units", "12", ""},
      {"01 72 18", kNow, 0, 0, 0, "Averaging duration", "86400", "s"},
      {"01 75 02", kNow, 0, 0, 0, "Actuality duration", "120", "s"},
      {"0C 78 61 15 01 24", kNow, 0, 0, 0, "Fabrication number", "24011561", ""},
      {"0C 79 78 56 34 12", kNow, 0, 0, 0, "Enhanced identification", "12345678", ""},
      {"01 7A 05", kNow, 0, 0, 0, "Bus address", "5", ""},
      {"02 7F 10 B5", kNow, 0, 0, 0, "Manufacturer specific", "-19184", ""},
      // Plain text in place of a VIF, with a correction factor 10^-2 after it.
      {"02 FC 03 48 52 25 74 22 15", kNow, 0, 0, 0, "%RH", "54.10", ""},
      {"84 00 7C 01 43 F3 0D 00 00", kNow, 0, 0, 0, "C", "3571", ""},
  };
  for (const Case& c : cases) Expect(c);
}

TEST(FullDecoder, ExtensionTables) {
  // FB and FD select the second and third VIF tables. In 02 FD 48 44 09 the value reads 0944h =
  // 2372, and the expected 237.2 V applies a factor of 0.1.
  const Case cases[] = {
      // FB: energy in 0.1 MWh and 1 GJ, temperatures in °F.
      {"04 FB 00 08 00 00 00", kNow, 0, 0, 0, "Energy", "800000", "Wh"},
      {"04 FB 09 03 00 00 00", kNow, 0, 0, 0, "Energy", "3000000000", "J"},
      {"04 FB 11 02 00 00 00", kNow, 0, 0, 0, "Volume", "2000", "m^3"},
      {"02 FB 59 64 00", kNow, 0, 0, 0, "Flow temperature", "1.00", "°F"},
      {"02 FB 23 0A 00", kNow, 0, 0, 0, "Volume", "10", "US gal"},
      // FD: currency, codes, durations, volts and amperes.
      {"04 FD 02 10 27 00 00", kNow, 0, 0, 0, "Credit", "1000.0", "currency units"},
      {"01 FD 17 04", kNow, 0, 0, 0, "Error flags", "4", ""},
      {"01 FD 1B 02", kNow, 0, 0, 0, "Digital input", "2", ""},
      {"0C FD 10 95 50 26 21", kNow, 0, 0, 0, "Customer location", "21265095", ""},
      {"0D FD 0B 06 35 33 32 44 56 52", kNow, 0, 0, 0, "Parameter set identification", "RVD235",
       ""},
      {"01 FD 32 06", kNow, 0, 0, 0, "Duration of tariff", "21600", "s"},
      {"04 FD 30 00 0E 21 1C", kNow, 0, 0, 0, "Start of tariff", "2009-12-01T14:00", ""},
      {"01 FD 28 01", kNow, 0, 0, 0, "Storage interval", "1", "month"},
      {"02 FD 6D 0A 00", kNow, 0, 0, 0, "Operating time battery", "864000", "s"},
      {"02 FD 48 44 09", kNow, 0, 0, 0, "Voltage", "237.2", "V"},
      {"02 FD 59 E6 00", kNow, 0, 0, 0, "Current", "0.230", "A"},
      {"02 FD 60 38 00", kNow, 0, 0, 0, "Reset counter", "56", ""},
      {"0B FD 3A 56 34 12", kNow, 0, 0, 0, "Dimensionless", "123456", ""},
  };
  for (const Case& c : cases) Expect(c);
}

TEST(FullDecoder, CombinableExtensions) {
  // VIF bit 7 announces VIFEs. The expected texts show a VIFE either appending a qualifier to the
  // quantity or changing the scale or unit. In 04 93 16 FF FF FF FF, VIF 13h turns -1 into -0.001
  // m^3 and VIFE 16h adds the overflow text.
  const Case cases[] = {
      {"04 93 22 05 00 00 00", kNow, 0, 0, 0, "Volume", "0.005", "m^3/h"},
      {"04 83 3B 88 13 00 00", kNow, 0, 0, 0, "Energy, accumulation only if positive contributions",
       "5000", "Wh"},
      {"04 86 3C 02 00 00 00", kNow, 0, 0, 0,
       "Energy, accumulation of abs value only if negative contributions", "2000", "Wh"},
      {"02 BB 40 0A 00", kNow, 0, 0, 0, "Volume flow, lower limit value", "0.010", "m^3/h"},
      {"02 BB 48 0B 00", kNow, 0, 0, 0, "Volume flow, upper limit value", "0.011", "m^3/h"},
      {"02 BB 49 03 00", kNow, 0, 0, 0, "Volume flow, number of exceeds of upper limit", "3", ""},
      {"04 BE 50 71 BB B0 00", kNow, 0, 0, 0, "Volume flow, duration of first lower limit exceed",
       "11582321", "s"},
      {"04 BE 5A 02 00 00 00", kNow, 0, 0, 0, "Volume flow, duration of first upper limit exceed",
       "7200", "s"},
      {"04 AD 6F 32 14 7A 18", kNow, 0, 0, 0, "Power, date/time of last end", "2011-08-26T20:50",
       ""},
      {"04 AD 4B 32 14 7A 18", kNow, 0, 0, 0, "Power, date/time of end of first upper limit exceed",
       "2011-08-26T20:50", ""},
      {"02 96 39 DF 1C", kNow, 0, 0, 0, "Volume, start date/time of", "2014-12-31", ""},
      {"42 EC 7E FF 1C", kNow, 1, 0, 0, "Date, future value", "2015-12-31", ""},
      {"04 93 16 FF FF FF FF", kNow, 0, 0, 0, "Volume, error: data overflow", "-0.001", "m^3"},
      {"0E 84 00 01 00 00 00 00 00", kNow, 0, 0, 0, "Energy", "10", "Wh"},
      {"02 96 7D 05 00", kNow, 0, 0, 0, "Volume", "5000", "m^3"},
      {"04 90 28 A0 86 01 00", kNow, 0, 0, 0, "Volume, increment per input pulse on channel 0",
       "0.100000", "m^3"},
      // After 7F the VIFEs are the maker's and are not read.
      {"04 AB FF 01 FE FF FF FF", kNow, 0, 0, 0, "Power, manufacturer-specific extension", "-2",
       "W"},
  };
  for (const Case& c : cases) Expect(c);
}

TEST(FullDecoder, FunctionStorageTariffSubunit) {
  // DIF bit 6 is the lowest storage bit and bits 5..4 are the function. Each DIFE adds four
  // storage bits, two tariff bits and one subunit bit above those before it. DA 02 gives storage 2
  // × 2 + 1 = 5. In 82 80 01, the second DIFE's storage 1 sits above 1 + 4 bits, giving 32. In 84
  // 90 40, the tariff is 1 and the subunit is 1 << 1 = 2.
  const Case cases[] = {
      {"12 3B 39 17", "Maximum value", 0, 0, 0, "Volume flow", "5.945", "m^3/h"},
      {"22 65 70 08", "Minimum value", 0, 0, 0, "External temperature", "21.60", "°C"},
      {"32 5A 00 00", "Value during error state", 0, 0, 0, "Flow temperature", "0.0", "°C"},
      {"8B 60 04 37 18 02", kNow, 0, 2, 1, "Energy", "218370", "Wh"},
      {"DA 02 3B 13 01", "Maximum value", 5, 0, 0, "Volume flow", "0.113", "m^3/h"},
      // Second DIFEs add their bits above the first's.
      {"84 90 40 03 AE 1E 00 00", kNow, 0, 1, 2, "Energy", "7854", "Wh"},
      {"82 80 01 6C C1 13", kNow, 32, 0, 0, "Date", "2014-03-01", ""},
      {"8E 80 10 84 00 00 00 00 00 00 00", kNow, 0, 4, 0, "Energy", "0", "Wh"},
      // The maker's data, with and without more records to follow.
      {"0F 01 02 03", "Manufacturer specific", 0, 0, 0, "Manufacturer data", "01 02 03", ""},
      {"1F", "More records follow", 0, 0, 0, "Manufacturer data", "", ""},
  };
  for (const Case& c : cases) Expect(c);
}

TEST(FullDecoder, HeaderIdleFillerAndMoreRecordsFollow) {
  // The 2Fh bytes are idle filler and yield no record. The closing 1Fh is kept as a record and
  // sets the flag, so there are two records, not four.
  const FullReply reply = Decode("2F 2F 04 13 01 00 00 00 2F 1F");
  EXPECT_EQ(reply.error, QString());
  ASSERT_EQ(reply.records.size(), 2u);
  EXPECT_EQ(ValueText(reply, reply.records[0]), "0.001");
  EXPECT_TRUE(reply.moreRecordsFollow);
  EXPECT_EQ(IdText(reply.header), "12345678");
  EXPECT_EQ(ManufacturerText(reply.header), "ABC");
  EXPECT_EQ(MediumText(reply.header.medium), "Water");
  EXPECT_EQ(reply.header.access, 0x55);

  // Mode 2: the header and the data most significant byte first, text in
  // reading order.
  const FullReply mode2 = DecodeFrame(Frame(
      Hex("12 34 56 78 04 43 01 07 55 00 00 00 04 13 00 00 30 39 0D FD 0B 03 41 42 43"), 0x76));
  // CI 76h selects mode 2. The ID bytes 12 34 56 78 and manufacturer 04 43 are kHeader's in
  // reverse order, yet they must give the same texts.
  EXPECT_EQ(mode2.error, QString());
  EXPECT_EQ(IdText(mode2.header), "12345678");
  EXPECT_EQ(ManufacturerText(mode2.header), "ABC");
  ASSERT_EQ(mode2.records.size(), 2u);
  // Read most significant byte first, 00 00 30 39 is 3039h = 12345, which times 0.001 m^3 is
  // 12.345 m^3.
  EXPECT_EQ(ValueText(mode2, mode2.records[0]), "12.345");
  EXPECT_EQ(ValueText(mode2, mode2.records[1]), "ABC");
}

TEST(FullDecoder, FixedDataStructure) {
  // Status 00: BCD counters, actual values. Medium and unit bytes E9 7E:
  // medium 0111 (water), counter 1 in litres (29h), counter 2 3Eh, "same but
  // historic": counter 1's unit at the fixed date.
  FullReply reply =
      DecodeFrame(Frame(Hex("78 56 34 12 0A 00 E9 7E 01 00 00 00 35 01 00 00"), 0x73));
  EXPECT_EQ(reply.error, QString());
  EXPECT_EQ(IdText(reply.header), "12345678");
  EXPECT_EQ(MediumText(reply.header.medium), "Water");
  ASSERT_EQ(reply.records.size(), 2u);
  EXPECT_EQ(FunctionText(reply.records[0].function), "Actual value");
  // Counter 1 is BCD 00000001 litres, given in the base unit as 0.001 m^3.
  EXPECT_EQ(ValueText(reply, reply.records[0]), "0.001");
  EXPECT_EQ(UnitText(reply.records[0]), "m^3");
  EXPECT_EQ(FunctionText(reply.records[1].function), "Stored value");
  EXPECT_EQ(reply.records[1].storage, 1u);
  // Counter 2 is BCD 00000135 in counter 1's litres, so 0.135 m^3, reported as storage 1.
  EXPECT_EQ(ValueText(reply, reply.records[1]), "0.135");
  EXPECT_EQ(UnitText(reply.records[1]), "m^3");

  // Status 80h: binary counters; 40h: both at the fixed date. Units 05h
  // (kWh) and 32h (l/h), medium 0100 (heat).
  reply = DecodeFrame(Frame(Hex("93 92 91 90 10 C0 05 72 83 19 00 00 69 00 00 00"), 0x73));
  ASSERT_EQ(reply.records.size(), 2u);
  EXPECT_EQ(MediumText(reply.header.medium), "Heat (outlet)");
  // Counter 1 is binary 1983h = 6531 kWh, given as 6531000 Wh.
  EXPECT_EQ(ValueText(reply, reply.records[0]), "6531000");
  EXPECT_EQ(UnitText(reply.records[0]), "Wh");
  EXPECT_EQ(FunctionText(reply.records[0].function), "Stored value");
  // Counter 2 is binary 69h = 105 l/h, given as 0.105 m^3/h.
  EXPECT_EQ(ValueText(reply, reply.records[1]), "0.105");
  EXPECT_EQ(UnitText(reply.records[1]), "m^3/h");
}

TEST(FullDecoder, TelegramsJoinAndMustComeFromOneMeter) {
  // The first telegram ends in 1Fh, so a second follows. Both carry kHeader, so they come from one
  // meter.
  const QByteArray first = Frame(Hex(kHeader) + Hex("04 13 01 00 00 00 1F"));
  const QByteArray second = Frame(Hex(kHeader) + Hex("04 06 02 00 00 00"));
  FullReply reply = DecodeFrames({first, second});
  EXPECT_EQ(reply.error, QString());
  // Each joined telegram counts once.
  EXPECT_EQ(reply.frames, 2);
  // The flag follows only the last telegram, which has no 1Fh.
  EXPECT_FALSE(reply.moreRecordsFollow);
  // Telegram 1 gives the volume and its 1Fh record, and telegram 2 gives the energy.
  ASSERT_EQ(reply.records.size(), 3u);
  EXPECT_EQ(ValueText(reply, reply.records[2]), "2000");
  // A record from the second telegram shows only its own bytes.
  EXPECT_EQ(RawText(reply, reply.records[2]), "04 06 02 00 00 00");

  QByteArray other = Hex(kHeader);
  // Changing the lowest ID byte from 78h to 79h makes the ID 12345679.
  other[0] = 0x79;
  reply = DecodeFrames({first, Frame(other + Hex("04 06 02 00 00 00"))});
  EXPECT_EQ(reply.error, "Telegram 2 comes from another meter");
  // The two records of the first telegram survive the rejected second one.
  EXPECT_EQ(reply.records.size(), 2u);
}

TEST(FullDecoder, ErrorsKeepWhatWasDecoded) {
  struct ErrorCase {
    QByteArray frame;
    const char* error;
    size_t records;
  };
  const QByteArray header = Hex(kHeader);
  const QByteArray good = Hex("04 13 01 00 00 00");
  QByteArray badSum = Frame(header + good);
  // Adds one to the checksum byte, the byte before stop 16h, so the sum no longer matches.
  badSum[badSum.size() - 2] = char(badSum[badSum.size() - 2] + 1);
  // Each case names the error and how many records were kept before it. In 04 13 01 00, DIF 04
  // needs 4 data bytes but only 2 are left. The DIFE and VIFE cases chain eleven bytes with bit 7
  // set. In the text case, FC's length 13h means 19 bytes, but only 2 follow. In the cut frame, 18
  // data bytes give length byte 21 and a 27-byte frame, and left(25) removes the last two bytes.
  const ErrorCase cases[] = {
      {Frame(header + good + Hex("04 13 01 00")), "Record 2: it needs 4 data bytes, 2 are left", 1},
      {Frame(header + good + Hex("8B 8B 8B 8B 8B 8B 8B 8B 8B 8B 8B 60 04 37 18 02")),
       "Record 2: more than 10 DIFEs", 1},
      {Frame(header + Hex("8B 60 84 84 84 84 84 84 84 84 84 84 84 04 37 18 02")),
       "Record 1: more than 10 VIFEs", 0},
      {Frame(header + good + Hex("8B")), "Record 2: the telegram ends inside its DIFEs", 1},
      {Frame(header + Hex("02 FC 13 48 52")),
       "Record 1: the telegram ends inside its plain-text VIF", 0},
      {Frame(header + Hex("0D 13 F7 00")),
       "Record 1: the length byte F7h of its variable-length data is reserved", 0},
      {Frame(header + good + Hex("3F")),
       "Record 2: DIF 3Fh is a special function that a reply does not carry", 1},
      {badSum, "Telegram 1: checksum error", 1},
      {Frame(Hex("78 56 34 12 24")), "The fixed data header is cut short", 0},
      {Frame(Hex("08"), 0x70), "Application error: Application busy", 0},
      {Frame(QByteArray(), 0x70), "Application error: Unspecified error", 0},
      {Frame(Hex("01 7A 08"), 0x51), "Telegram 1: CI field 51h is not a reply with data", 0},
      {Hex("E5"), "Telegram 1 is not a long frame", 0},
      {Frame(header + good).left(25),
       "Telegram 1: its length byte says 27 bytes, 25 came; Record 1: it needs 4 data bytes, 2 are "
       "left",
       0},
  };
  // On a failure the whole frame is printed in hex.
  for (const ErrorCase& c : cases) {
    const FullReply reply = DecodeFrame(c.frame);
    EXPECT_EQ(reply.error, c.error) << HexWords(c.frame).toStdString();
    EXPECT_EQ(reply.records.size(), c.records) << HexWords(c.frame).toStdString();
  }
}

// Any bytes at all, cut anywhere or changed anywhere: the decoder neither
// crashes nor reads outside them (the sanitizers watch), and every record it
// keeps lies inside the bytes.
TEST(FullDecoder, SurvivesAnyBytes) {
  // The record string mixes text, plain-text VIFs, a long VIFE chain, variable-length data, a real
  // and manufacturer data. Cutting or changing it therefore reaches many parsing paths.
  const QByteArray frame = Frame(
      Hex(kHeader) +
      Hex("0D 7C 08 44 49 20 2E 74 73 75 63 0A 35 35 37 36 37 30 41 4C 39 30 84 8F 0F 6D 00 00 E1 "
          "F1 02 FC 03 48 52 25 74 22 15 0E 84 00 01 00 00 00 00 00 0D FD 16 F0 00 01 02 03 04 05 "
          "06 07 08 09 0A 0B 0C 0D 0E 0F 05 5B 2B 4B AC 41 1F 01 02"));
  // A fixed seed makes every run try the same changes, so a failure repeats.
  std::mt19937 random(13757);
  int decoded = 0;
  auto check = [&](const QByteArray& bytes) {
    const FullReply reply = DecodeFrame(bytes);
    for (const Record& r : reply.records) {
      // Each byte range of a kept record must end inside reply.bytes; an end equal to the size is
      // allowed.
      ASSERT_LE(r.offset + r.length, reply.bytes.size());
      ASSERT_LE(r.valueOffset + r.valueLength, reply.bytes.size());
      ASSERT_LE(r.plainTextOffset + r.plainTextLength, reply.bytes.size());
    }
    // The texts too, now and then: they read the same bytes again.
    if (++decoded % 16 == 0) (void)ReplyJson(reply);
  };
  // Every prefix, from the empty array (n = 0) to the whole frame.
  for (qsizetype n = 0; n <= frame.size(); ++n) check(frame.left(n));
  for (int round = 0; round < 1500; ++round) {
    QByteArray changed = frame;
    // Overwrites one random position with a random byte.
    changed[qsizetype(random() % quint32(changed.size()))] = char(random());
    check(changed);
    // Noise of 0 to 299 random bytes.
    QByteArray noise(qsizetype(random() % 300), '\0');
    for (char& c : noise) c = char(random());
    // Giving the noise a long frame's two 68h start bytes lets more of it get past the first frame
    // checks.
    if (noise.size() > 6) noise[0] = noise[3] = char(0x68);
    check(noise);
  }
}

TEST(FullDecoder, JsonNumbersIndependentOfTheLocale) {
  // German, whose decimal separator is a comma, is the default locale only while the frame is
  // decoded.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  const FullReply reply = Decode("03 13 15 31 00 05 5B 2B 4B AC 41 04 6D 19 0F 8A 17 0F 00 16");
  // Restores the C locale before the JSON step and for the tests that follow.
  QLocale::setDefault(QLocale::c());
  const QByteArray json = ReplyJson(reply);
  // Keys come sorted. Volume and temperature are JSON numbers, while the date and the manufacturer
  // bytes are strings. The 16 in 0F 00 16 is record data, not the frame's stop byte.
  EXPECT_EQ(json.toStdString(),
            R"({"header":{"access":85,"id":"12345678","manufacturer":"ABC","medium":"Water",)"
            R"("signature":0,"status":0,"version":1},"records":[)"
            R"({"function":"Instantaneous value","quantity":"Volume","raw":"03 13 15 31 00",)"
            R"("storage":0,"subunit":0,"tariff":0,"unit":"m^3","value":12.565},)"
            R"({"function":"Instantaneous value","quantity":"Flow temperature",)"
            R"("raw":"05 5B 2B 4B AC 41","storage":0,"subunit":0,"tariff":0,"unit":"°C",)"
            R"("value":21.536703},)"
            R"({"function":"Instantaneous value","quantity":"Date and time",)"
            R"("raw":"04 6D 19 0F 8A 17","storage":0,"subunit":0,"tariff":0,"unit":"",)"
            R"("value":"2012-07-10T15:25"},)"
            R"({"function":"Manufacturer specific","quantity":"Manufacturer data",)"
            R"("raw":"0F 00 16","storage":0,"subunit":0,"tariff":0,"unit":"","value":"00 16"}]})");
}

}  // namespace
}  // namespace tarvio::full

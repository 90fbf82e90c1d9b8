/*
 * Checks the lookup tables that turn between M-Bus codes and text: a two-digit hex VIF gives a
 * unit text and a multiplier, a medium name gives a code, a pulse value with a unit gives a VIF,
 * and a baud rate gives a code. Each test walks a table of cases and attaches the input to any
 * failure. Out parameters start at a sentinel, so a test can tell a written value from an
 * untouched one.
 */
#include "decode/Dictionaries.h"

#include <gtest/gtest.h>

#include <ostream>

namespace tarvio {
namespace {

// A multiplier no table row holds: it must survive every unknown VIF.
constexpr double kUntouched = -7.25;

// Takes the first and last VIF of each run, where an off-by-one in the table would show. Within a
// run the multiplier grows tenfold per code; for the kWh run 00..07 it is 10^(n-6), so 03 gives
// 10^-3 and 07 gives 10. Codes between runs must read Unknown. Codes with bit 7 set are expected
// to be unknown, except FC and FF.
TEST(Dictionaries, VifUnitAtEveryRunBoundary) {
  const struct {
    const char* vif;
    const char* text;
    double multiplier;
  } cases[] = {
      {"00", "kWh", 0.000001},
      {"03", "kWh", 0.001},
      {"07", "kWh", 10},
      {"08", "kJ", 0.001},
      {"0D", "kJ", 100},
      {"0E", "MJ", 1},
      {"0F", "MJ", 10},
      {"10", "m3", 0.000001},
      {"13", "m3", 0.001},
      {"17", "m3", 10},
      {"18", "Unknown", kUntouched},
      {"27", "Unknown", kUntouched},
      {"28", "W", 0.001},
      {"2D", "W", 100},
      {"2E", "kW", 1},
      {"2F", "kW", 10},
      {"30", "Unknown", kUntouched},
      {"37", "Unknown", kUntouched},
      {"38", "l/h", 0.001},
      {"3B", "l/h", 1},
      {"3F", "l/h", 10000},
      {"40", "Unknown", kUntouched},
      {"67", "Unknown", kUntouched},
      {"68", "mbar", 1},
      {"6A", "mbar", 100},
      {"6B", "Unknown", kUntouched},
      {"6C", "Unknown", kUntouched},
      {"6D", "Time stamp", 1},
      {"6E", "Dimensionless", 1},
      {"6F", "Unknown", kUntouched},
      {"70", "Average duration", 1},
      {"71", "Unknown", kUntouched},
      {"73", "Unknown", kUntouched},
      {"74", "Actuality Duration", 1},
      {"75", "Unknown", kUntouched},
      {"7B", "Unknown", kUntouched},
      {"7C", "ASCII string - not decoded", 1},
      {"7D", "Unknown", kUntouched},
      {"7E", "Unknown", kUntouched},
      {"7F", "Manufacturer specific", 1},
      {"80", "Unknown", kUntouched},
      {"84", "Unknown", kUntouched},
      {"93", "Unknown", kUntouched},  // 13h with the extension bit
      {"FB", "Unknown", kUntouched},
      {"FC", "ASCII string - not decoded", 1},
      {"FD", "Unknown", kUntouched},
      {"FE", "Unknown", kUntouched},
      {"FF", "Manufacturer specific", 1},
  };
  for (const auto& c : cases) {
    // Starts at the sentinel, so an unknown VIF passes only if VifUnit leaves the multiplier
    // unwritten.
    double multiplier = kUntouched;
    EXPECT_EQ(VifUnit(c.vif, multiplier), c.text) << c.vif;
    EXPECT_EQ(multiplier, c.multiplier) << c.vif;
  }
}

// Only two upper-case hex digits name a VIF; anything a lenient number
// parser would accept must stay unknown.
TEST(Dictionaries, VifUnitComparesTheWholeTextCaseSensitively) {
  // Every one of these must miss: lower-case digits, one or three digits, padding, signs, a 0x
  // prefix, the empty string and non-hex letters.
  for (const char* vif : {"0a", "0f", "3b", "6d", "7c", "fc", "ff", "F", "3", "013", "130", " 13",
                          "13 ", "+F", "-1", "0x", "", "1G", "G0"}) {
    double multiplier = kUntouched;
    EXPECT_EQ(VifUnit(vif, multiplier), "Unknown") << '"' << vif << '"';
    EXPECT_EQ(multiplier, kUntouched) << '"' << vif << '"';
  }
}

// The whole name must match, case included. Any other name, including one with a trailing space
// and the empty string, gives 0Fh, while "Other" is a real entry with 00h.
TEST(Dictionaries, MediumCode) {
  const struct {
    const char* name;
    quint8 code;
  } cases[] = {
      {"Electricity", 0x02},
      {"Hot water", 0x06},
      {"Cold water", 0x16},
      {"Heat cost allocator", 0x08},
      {"Heat meter", 0x04},
      {"Cold meter", 0x0B},
      {"Gas", 0x03},
      {"Other", 0x00},
      {"heat cost allocator", 0x0F},
      {"heat meter", 0x0F},
      {"Hot Water", 0x0F},  // the device table's word, not the list's
      {"Gas ", 0x0F},
      {"", 0x0F},
      {"Water", 0x0F},
  };
  for (const auto& c : cases) EXPECT_EQ(MediumCode(c.name), c.code) << c.name;
}

// A power of ten from 0.001 to 10000 adds its exponent plus 3 to the unit's base VIF (Wh 00h, kJ
// 08h, l 10h): 10 Wh gives 0 + 1 + 3 = 04h. Any other pulse text or unit spelling gives 00h. N/A
// gives 6Eh for any pulse.
TEST(Dictionaries, UnitVolumeVif) {
  const struct {
    const char* pulse;
    const char* unit;
    quint8 vif;
  } cases[] = {
      {"0.001", "Wh", 0x00}, {"10", "Wh", 0x04},    {"10000", "Wh", 0x07}, {"0.001", "kJ", 0x08},
      {"1", "kJ", 0x0B},     {"10000", "kJ", 0x0F}, {"0.001", "l", 0x10},  {"0.1", "l", 0x12},
      {"10000", "l", 0x17},  {"5", "l", 0x00},      {"5", "kJ", 0x00},  // 00h, not the unit's base
      {"", "kJ", 0x00},      {"1.0", "l", 0x00},    {"0,001", "Wh", 0x00}, {"100000", "l", 0x00},
      {"1", "N/A", 0x6E},    {"5", "N/A", 0x6E},    {"", "N/A", 0x6E},     {"1", "wh", 0x00},
      {"1", "L", 0x00},      {"1", "m3", 0x00},     {"1", "n/a", 0x00},    {"1", "", 0x00},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UnitVolumeVif(c.pulse, c.unit), c.vif) << c.pulse << " " << c.unit;
  }
}

// The six rates map in order to the consecutive codes B8h..BDh.
TEST(Dictionaries, BaudCode) {
  const struct {
    const char* text;
    quint8 code;
  } known[] = {{"300", 0xB8},  {"600", 0xB9},  {"1200", 0xBA},
               {"2400", 0xBB}, {"4800", 0xBC}, {"9600", 0xBD}};
  for (const auto& c : known) {
    quint8 code = 0x42;
    bool found = false;  // set by the call, whatever it was
    BaudCode(c.text, code, found);
    EXPECT_TRUE(found) << c.text;
    EXPECT_EQ(code, c.code) << c.text;
  }
  // Found starts true so that the call is seen to clear it. The code must keep its 42h sentinel.
  for (const char* text : {"19200", "38400", "110", "", "9600 ", "1200.0", "0300"}) {
    quint8 code = 0x42;
    bool found = true;
    BaudCode(text, code, found);
    EXPECT_FALSE(found) << '"' << text << '"';
    EXPECT_EQ(code, 0x42) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace tarvio

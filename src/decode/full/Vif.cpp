/*
 * Translates value information codes into a Meaning: Primary handles a plain VIF, TableFd and
 * TableFb the first extension behind the two escape codes, and Combinable each further extension
 * on top of what those calls filled in. The table functions set a quantity, a unit and a power of
 * ten. Durations also carry a factor to seconds, codes and counters are marked unsigned, and date
 * fields are marked as time points. Combinable only adjusts: it appends a per-unit, adds notes,
 * shifts the exponent, or turns the value into a duration or a time point. The helpers write only
 * the fields they name, so every other field keeps what the Meaning already held.
 */
#include "decode/full/Vif.h"

namespace tarvio::full::vif {
namespace {

// nn of a duration: seconds, minutes, hours, days; given in seconds.
void Duration(Meaning& m, int nn) {
  // The index nn & 3 picks the multiplier: 0 seconds, 1 minutes, 2 hours, 3 days. For example, nn
  // 2 gives factor 3600 with unit s, so a raw value of 5 means 18000 s.
  static constexpr qint64 kSeconds[4] = {1, 60, 3600, 86400};
  m.unit = "s";
  m.factor = kSeconds[nn & 3];
  m.exponent = 0;
}

// pp of the longer durations: hours, days, months, years. Months and years
// have no fixed length in seconds and keep their own unit.
void LongDuration(Meaning& m, int pp) {
  static constexpr qint64 kSeconds[2] = {3600, 86400};
  m.exponent = 0;
  // With bit 1 clear the code means hours or days, which convert to seconds; pp 1 gives factor
  // 86400. Month and year keep factor 1 and their own unit.
  if ((pp & 3) < 2) {
    m.unit = "s";
    m.factor = kSeconds[pp & 1];
  } else {
    m.unit = (pp & 3) == 2 ? "month" : "year";
    m.factor = 1;
  }
}

// Writes only quantity, unit and exponent; factor, unitPer, timePoint, isUnsigned and the notes
// keep their earlier values.
void Set(Meaning& m, const char* quantity, const char* unit, int exponent) {
  m.quantity = quantity;
  m.unit = unit;
  m.exponent = exponent;
}

// Used for identifiers and counters: no unit, exponent 0, and marked unsigned. The factor is left
// as it was.
void Code(Meaning& m, const char* quantity) {
  m.quantity = quantity;
  m.unit = "";
  m.exponent = 0;
  m.isUnsigned = true;
}

void Reserved(Meaning& m) {
  Set(m, "Reserved", "", 0);
}

// Clears the unit and exponent; only the flag tells the decoder to read the value as a time point
// instead of a number.
void TimePoint(Meaning& m, const char* quantity) {
  Set(m, quantity, "", 0);
  m.timePoint = true;
}

}  // namespace

// Each group of eight codes shares a quantity. The low three bits (n3) give the exponent offset,
// or the low two bits (n2) where a group splits into two quantities of four. For example, 0x13 is
// group 0x10 with n3 3: volume in m^3 with exponent -3.
void Primary(quint8 code, Meaning& m) {
  const int n3 = code & 7;
  const int n2 = code & 3;
  // Dividing by eight maps each case label to its group number. Codes 0x80 and above give group 16
  // or more and land in default.
  switch (code >> 3) {
    case 0x00 >> 3:
      // Codes 0x00..0x07 give Wh exponents -3..+4, so 0x03 is plain Wh and 0x06 is 10^3 Wh.
      return Set(m, "Energy", "Wh", n3 - 3);
    case 0x08 >> 3:
      return Set(m, "Energy", "J", n3);
    case 0x10 >> 3:
      return Set(m, "Volume", "m^3", n3 - 6);
    case 0x18 >> 3:
      return Set(m, "Mass", "kg", n3 - 3);
    case 0x20 >> 3:
      // Bit 2 separates on time from operating time, and the low two bits pick the time unit. For
      // example, 0x26 is operating time in hours, factor 3600.
      m.quantity = code < 0x24 ? "On time" : "Operating time";
      return Duration(m, n2);
    case 0x28 >> 3:
      return Set(m, "Power", "W", n3 - 3);
    case 0x30 >> 3:
      return Set(m, "Power", "J/h", n3);
    case 0x38 >> 3:
      return Set(m, "Volume flow", "m^3/h", n3 - 6);
    case 0x40 >> 3:
      return Set(m, "Volume flow", "m^3/min", n3 - 7);
    case 0x48 >> 3:
      return Set(m, "Volume flow", "m^3/s", n3 - 9);
    case 0x50 >> 3:
      return Set(m, "Mass flow", "kg/h", n3 - 3);
    case 0x58 >> 3:
      // Bit 2 splits flow from return, which leaves two exponent bits, so the range is -3..0. For
      // example, 0x59 counts hundredths of a degree.
      return Set(m, code < 0x5C ? "Flow temperature" : "Return temperature", "°C", n2 - 3);
    case 0x60 >> 3:
      return code < 0x64 ? Set(m, "Temperature difference", "K", n2 - 3)
                         : Set(m, "External temperature", "°C", n2 - 3);
    case 0x68 >> 3:
      // The lower four codes are pressure. The upper four are single meanings, with 0x6F left
      // reserved.
      if (code < 0x6C) return Set(m, "Pressure", "bar", n2 - 3);
      if (code == 0x6C) return TimePoint(m, "Date");
      if (code == 0x6D) return TimePoint(m, "Date and time");
      if (code == 0x6E) return Set(m, "H.C.A. units", "", 0);
      return Reserved(m);
    case 0x70 >> 3:
      m.quantity = code < 0x74 ? "Averaging duration" : "Actuality duration";
      return Duration(m, n2);
    case 0x78 >> 3:
      // This group is decided code by code, because its members are not one quantity with an
      // exponent.
      switch (code) {
        case 0x78:
          return Code(m, "Fabrication number");
        case 0x79:
          return Code(m, "Enhanced identification");
        case 0x7A:
          return Code(m, "Bus address");
        case 0x7E:
          return Set(m, "Any VIF", "", 0);
        case 0x7F:
          return Set(m, "Manufacturer specific", "", 0);
        default:
          return Reserved(m);  // 7B and 7D without their extension
      }
    default:
      return Reserved(m);
  }
}

void TableFd(quint8 code, Meaning& m) {
  const int n2 = code & 3;
  if (code < 0x08) return Set(m, code < 0x04 ? "Credit" : "Debit", "currency units", n2 - 3);
  // Here the full low nibble is the exponent: 0x46 gives -3, millivolts. Current spans -12..+3 the
  // same way.
  if (code >= 0x40 && code < 0x50) return Set(m, "Voltage", "V", (code & 0x0F) - 9);
  if (code >= 0x50 && code < 0x60) return Set(m, "Current", "A", (code & 0x0F) - 12);
  // The table is indexed directly by code. Null entries fall through to the switch below, where
  // 0x1C and 0x1D get a unit and 0x19 and 0x1F end reserved.
  static const char* const kCodes[0x20] = {
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      "Access number",
      "Medium",
      "Manufacturer",
      "Parameter set identification",
      "Model / version",
      "Hardware version",
      "Firmware version",
      "Software version",
      "Customer location",
      "Customer",
      "Access code user",
      "Access code operator",
      "Access code system operator",
      "Access code developer",
      "Password",
      "Error flags",
      "Error mask",
      nullptr,
      "Digital output",
      "Digital input",
      nullptr,
      nullptr,
      "Retry",
      nullptr,
  };
  // The code < 0x20 guard keeps the index inside the 32 entries.
  if (code < 0x20 && kCodes[code] != nullptr) return Code(m, kCodes[code]);
  switch (code) {
    case 0x1C:
      return Set(m, "Baud rate", "Bd", 0);
    case 0x1D:
      return Set(m, "Response delay time", "bit times", 0);
    case 0x20:
      return Code(m, "First storage number for cyclic storage");
    case 0x21:
      return Code(m, "Last storage number for cyclic storage");
    case 0x22:
      return Code(m, "Size of storage block");
    case 0x24:
    case 0x25:
    case 0x26:
    case 0x27:
      m.quantity = "Storage interval";
      return Duration(m, n2);
    case 0x28:
      return Set(m, "Storage interval", "month", 0);
    case 0x29:
      return Set(m, "Storage interval", "year", 0);
    case 0x2C:
    case 0x2D:
    case 0x2E:
    case 0x2F:
      m.quantity = "Duration since last readout";
      return Duration(m, n2);
    case 0x30:
      return TimePoint(m, "Start of tariff");
    case 0x31:
    case 0x32:
    // Code 0x30 takes the first of the four slots, so only n2 values 1..3 reach Duration here:
    // minutes, hours or days.
    case 0x33:
      m.quantity = "Duration of tariff";
      return Duration(m, n2);
    case 0x34:
    case 0x35:
    case 0x36:
    case 0x37:
      m.quantity = "Period of tariff";
      return Duration(m, n2);
    case 0x38:
      return Set(m, "Period of tariff", "month", 0);
    case 0x39:
      return Set(m, "Period of tariff", "year", 0);
    case 0x3A:
      return Set(m, "Dimensionless", "", 0);
    case 0x60:
      return Code(m, "Reset counter");
    case 0x61:
      return Code(m, "Cumulation counter");
    case 0x62:
      return Code(m, "Control signal");
    case 0x63:
      return Code(m, "Day of week");
    case 0x64:
      return Code(m, "Week number");
    case 0x65:
      return Code(m, "Time point of day change");
    case 0x66:
      return Code(m, "State of parameter activation");
    case 0x67:
      return Code(m, "Special supplier information");
    case 0x68:
    case 0x69:
    case 0x6A:
    case 0x6B:
      m.quantity = "Duration since last cumulation";
      // The same two bits mean hours, days, months or years here, so LongDuration is used. For
      // example, 0x6A is months.
      return LongDuration(m, n2);
    case 0x6C:
    case 0x6D:
    case 0x6E:
    case 0x6F:
      m.quantity = "Operating time battery";
      return LongDuration(m, n2);
    case 0x70:
      return TimePoint(m, "Date and time of battery change");
    default:
      return Reserved(m);
  }
}

// Extends the primary quantities to larger magnitudes and to US and Fahrenheit units. Any code
// that the switch and the ranges below do not match ends Reserved.
void TableFb(quint8 code, Meaning& m) {
  const int n1 = code & 1;
  const int n2 = code & 3;
  switch (code) {
    case 0x00:
    case 0x01:
      // Only bit 0 varies: 0x00 gives Wh at exponent 5, and 0x01 at exponent 6.
      return Set(m, "Energy", "Wh", n1 + 5);  // 10^(n-1) MWh
    case 0x08:
    case 0x09:
      return Set(m, "Energy", "J", n1 + 8);  // 10^(n-1) GJ
    case 0x10:
    case 0x11:
      return Set(m, "Volume", "m^3", n1 + 2);  // 10^(n+2) m^3
    case 0x18:
    case 0x19:
      return Set(m, "Mass", "kg", n1 + 5);  // 10^(n+2) t
    case 0x21:
      return Set(m, "Volume", "ft^3", -1);
    case 0x22:
      return Set(m, "Volume", "US gal", -1);
    case 0x23:
      return Set(m, "Volume", "US gal", 0);
    case 0x24:
      return Set(m, "Volume flow", "US gal/min", -3);
    case 0x25:
      return Set(m, "Volume flow", "US gal/min", 0);
    case 0x26:
      return Set(m, "Volume flow", "US gal/h", 0);
    case 0x28:
    case 0x29:
      return Set(m, "Power", "W", n1 + 5);  // 10^(n-1) MW
    case 0x30:
    case 0x31:
      return Set(m, "Power", "J/h", n1 + 8);  // 10^(n-1) GJ/h
    default:
      break;
  }
  if (code >= 0x58 && code < 0x68) {
    static const char* const kTemperatures[4] = {"Flow temperature", "Return temperature",
                                                 "Temperature difference", "External temperature"};
    // Each quantity takes four codes. For example, 0x5E gives (0x5E - 0x58) >> 2 = 1, return
    // temperature, and n2 2 gives exponent -1.
    return Set(m, kTemperatures[(code - 0x58) >> 2], "°F", n2 - 3);
  }
  if (code >= 0x70 && code < 0x74) return Set(m, "Cold / warm temperature limit", "°F", n2 - 3);
  if (code >= 0x74 && code < 0x78) return Set(m, "Cold / warm temperature limit", "°C", n2 - 3);
  // Covers 0x78..0x7F, with the low three bits giving exponents -3..+4.
  if (code >= 0x78) return Set(m, "Cumulative count max power", "W", (code & 7) - 3);
  Reserved(m);
}

// Applies one combinable extension on top of what earlier calls set. The checks run from the error
// table, through the per-unit table and the switch, to the bit patterns. Returns false only for
// 0x7F.
bool Combinable(quint8 code, Meaning& m) {
  // Entry 0 is null because code 0 adds no note.
  static const char* const kErrors[0x20] = {
      nullptr,
      "error: too many DIFEs",
      "error: storage number not implemented",
      "error: unit number not implemented",
      "error: tariff number not implemented",
      "error: function not implemented",
      "error: data class not implemented",
      "error: data size not implemented",
      "error: reserved code",
      "error: reserved code",
      "error: reserved code",
      "error: too many VIFEs",
      "error: illegal VIF group",
      "error: illegal VIF exponent",
      "error: VIF/DIF mismatch",
      "error: unimplemented action",
      "error: reserved code",
      "error: reserved code",
      "error: reserved code",
      "error: reserved code",
      "error: reserved code",
      "error: no data available",
      "error: data overflow",
      "error: data underflow",
      "error: data error",
      "error: reserved code",
      "error: reserved code",
      "error: reserved code",
      "error: premature end of record",
      "error: reserved code",
      "error: reserved code",
      "error: reserved code",
  };
  // Covers 0x20..0x38, 25 entries. The null slots 0x27..0x2B pass those codes on to the switch,
  // where they have their own meaning.
  static const char* const kPer[] = {"/s",    "/min",  "/h",    "/d",    "/week", "/month", "/year",
                                     nullptr, nullptr, nullptr, nullptr, nullptr, "/l",     "/m^3",
                                     "/kg",   "/K",    "/kWh",  "/GJ",   "/kW",   "/(K*l)", "/V",
                                     "/A",    "*s",    "*s/V",  "*s/A"};
  static const char* const kPulses[4] = {
      "increment per input pulse on channel 0", "increment per input pulse on channel 1",
      "increment per output pulse on channel 0", "increment per output pulse on channel 1"};
  // E100 uf1b and E110 1f1b: u lower or upper limit, f first or last,
  // b begin or end.
  static const char* const kLimitTimes[8] = {"date/time of begin of first lower limit exceed",
                                             "date/time of end of first lower limit exceed",
                                             "date/time of begin of last lower limit exceed",
                                             "date/time of end of last lower limit exceed",
                                             "date/time of begin of first upper limit exceed",
                                             "date/time of end of first upper limit exceed",
                                             "date/time of begin of last upper limit exceed",
                                             "date/time of end of last upper limit exceed"};
  static const char* const kLimitDurations[4] = {
      "duration of first lower limit exceed", "duration of last lower limit exceed",
      "duration of first upper limit exceed", "duration of last upper limit exceed"};
  static const char* const kTimes[4] = {"date/time of first begin", "date/time of first end",
                                        "date/time of last begin", "date/time of last end"};

  if (code < 0x20) {
    // Meaning::Note keeps at most four notes, so any further one is dropped.
    if (kErrors[code] != nullptr) m.Note(kErrors[code]);
    return true;
  }
  // The earlier return guarantees code is at least 0x20, so the index here is 0..0x18.
  if (code <= 0x38 && kPer[code - 0x20] != nullptr) {
    m.unitPer = kPer[code - 0x20];
    return true;
  }
  switch (code) {
    case 0x27:
      m.Note("per revolution / measurement");
      return true;
    case 0x28:
    case 0x29:
    case 0x2A:
    case 0x2B:
      m.Note(kPulses[code - 0x28]);
      return true;
    // Turns the record into a time point: the unit is emptied, and the numeric scale of the base
    // VIF no longer applies.
    case 0x39:
      m.Note("start date/time of");
      m.timePoint = true;
      m.unit = "";
      return true;
    case 0x3A:
      m.Note("uncorrected unit");
      return true;
    case 0x3B:
      m.Note("accumulation only if positive contributions");
      return true;
    case 0x3C:
      m.Note("accumulation of abs value only if negative contributions");
      return true;
    case 0x40:
      m.Note("lower limit value");
      return true;
    case 0x48:
      m.Note("upper limit value");
      return true;
    // A count of exceeds replaces the base quantity's scale, so unit, exponent and factor go back
    // to plain 1 and the value is unsigned.
    case 0x41:
    case 0x49:
      m.Note(code == 0x41 ? "number of exceeds of lower limit"
                          : "number of exceeds of upper limit");
      m.unit = "";
      m.exponent = 0;
      m.factor = 1;
      m.isUnsigned = true;
      return true;
    case 0x7D:
      // Scales by a thousand on top of the base exponent: a Wh base with exponent 0 becomes
      // exponent 3.
      m.exponent += 3;
      return true;
    case 0x7E:
      m.Note("future value");
      return true;
    case 0x7F:
      m.Note("manufacturer-specific extension");
      // False tells the caller not to interpret the extensions that follow.
      return false;
    default:
      break;
  }
  // Matches 0x42, 0x43, 0x46, 0x47, 0x4A, 0x4B, 0x4E and 0x4F. Bits 3 and 2 become index bits 2
  // and 1, and bit 0 stays, so 0x4E gives index 6. Codes 0x44, 0x45, 0x4C and 0x4D match nothing
  // here and end as reserved.
  if ((code & 0xF2) == 0x42) {  // E100 uf1b
    m.Note(kLimitTimes[((code >> 1) & 6) | (code & 1)]);
    m.timePoint = true;
    m.unit = "";
    return true;
  }
  if ((code & 0xF0) == 0x50) {  // E101 ufnn
    // Bits 3..2 choose the text, and bits 1..0 the time unit. For example, 0x5D gives index 3
    // (last upper) in minutes.
    m.Note(kLimitDurations[(code >> 2) & 3]);
    Duration(m, code & 3);
    return true;
  }
  if ((code & 0xF8) == 0x60) {  // E110 0fnn
    // Covers 0x60..0x67: bit 2 picks first or last, so 0x66 is the duration of last in hours.
    m.Note((code & 4) ? "duration of last" : "duration of first");
    Duration(m, code & 3);
    return true;
  }
  // Matches 0x6A, 0x6B, 0x6E and 0x6F. Bit 2 becomes index bit 1, so 0x6E gives index 2, date/time
  // of last begin.
  if ((code & 0xFA) == 0x6A) {  // E110 1f1b
    m.Note(kTimes[((code >> 1) & 2) | (code & 1)]);
    m.timePoint = true;
    m.unit = "";
    return true;
  }
  if ((code & 0xF8) == 0x70) {  // E111 0nnn
    // Shifts the exponent by nnn - 6: 0x70 lowers it by 6, 0x76 leaves it as it is, and 0x77 adds
    // one.
    m.exponent += (code & 7) - 6;
    return true;
  }
  if ((code & 0xFC) == 0x78) {  // E111 10nn
    m.Note("additive correction constant");
    // 0x78 shifts the exponent by -3, and 0x7B leaves it unchanged.
    m.exponent += (code & 3) - 3;
    return true;
  }
  // 0x7C, and any code matched by none of the checks above such as 0x3D, only adds a note; the
  // meaning is otherwise unchanged.
  m.Note(code == 0x7C ? "extended VIFE" : "reserved VIFE");
  return true;
}

}  // namespace tarvio::full::vif

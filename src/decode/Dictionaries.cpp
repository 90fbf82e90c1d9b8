#include "decode/Dictionaries.h"

#include <QLatin1String>

#include <array>
#include <iterator>
#include <vector>

namespace tarvio {
namespace {

// A run of consecutive VIFs with one text; the multipliers follow code order.
struct VifRun {
  int first;
  int last;
  const char* text;
  std::array<double, 8> multipliers;
};

constexpr VifRun kVifRuns[] = {
    {0x00, 0x07, "kWh", {0.000001, 0.00001, 0.0001, 0.001, 0.01, 0.1, 1, 10}},
    {0x08, 0x0D, "kJ", {0.001, 0.01, 0.1, 1, 10, 100}},
    {0x0E, 0x0F, "MJ", {1, 10}},
    {0x10, 0x17, "m3", {0.000001, 0.00001, 0.0001, 0.001, 0.01, 0.1, 1, 10}},
    {0x28, 0x2D, "W", {0.001, 0.01, 0.1, 1, 10, 100}},
    {0x2E, 0x2F, "kW", {1, 10}},
    {0x38, 0x3F, "l/h", {0.001, 0.01, 0.1, 1, 10, 100, 1000, 10000}},
    {0x68, 0x6A, "mbar", {1, 10, 100}},
    {0x6D, 0x6D, "Time stamp", {1}},
    {0x6E, 0x6E, "Dimensionless", {1}},
    {0x70, 0x70, "Average duration", {1}},
    {0x74, 0x74, "Actuality Duration", {1}},
    {0x7F, 0x7F, "Manufacturer specific", {1}},
    {0xFF, 0xFF, "Manufacturer specific", {1}},
    {0x7C, 0x7C, "ASCII string - not decoded", {1}},
    {0xFC, 0xFC, "ASCII string - not decoded", {1}},
};

// Every run must have exactly one (non-zero) multiplier per code.
constexpr bool RunsAreWellFormed() {
  for (const VifRun& run : kVifRuns) {
    const int count = run.last - run.first + 1;
    if (count < 1 || count > 8) return false;
    for (int i = 0; i < 8; ++i) {
      if ((run.multipliers[size_t(i)] != 0) != (i < count)) return false;
    }
  }
  return true;
}
static_assert(RunsAreWellFormed());

// Value of an upper-case hex digit, -1 for anything else (lower case too:
// codes come from the reply text, which is upper case by construction).
int UpperHexDigit(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

// The code of a two-digit VIF text, -1 when the text is not exactly that.
int VifCode(const QString& vif) {
  if (vif.size() != 2) return -1;
  const int high = UpperHexDigit(vif[0]);
  const int low = UpperHexDigit(vif[1]);
  return (high < 0 || low < 0) ? -1 : high * 16 + low;
}

struct NamedCode {
  const char* name;
  quint8 code;
};

// In the order of the medium list.
constexpr NamedCode kMedia[] = {
    {"Electricity", 0x02}, {"Hot water", 0x06},
    {"Cold water", 0x16},  {"Heat cost allocator", 0x08},
    {"Heat meter", 0x04},  {"Cold meter", 0x0B},
    {"Gas", 0x03},         {"Other", 0x00},
};
constexpr quint8 kOtherMedium = 0x0F;

// Base VIF of each programmable unit; the pulse value's position is added.
constexpr NamedCode kUnitBases[] = {{"Wh", 0x00}, {"kJ", 0x08}, {"l", 0x10}};
constexpr const char* kPulseValues[] = {"0.001", "0.01", "0.1", "1", "10", "100", "1000", "10000"};
// Heat cost allocators count in units of their own, whatever the pulse value.
constexpr const char* kAllocatorUnit = "N/A";
constexpr quint8 kAllocatorVif = 0x6E;

constexpr NamedCode kBaudRates[] = {{"300", 0xB8},  {"600", 0xB9},  {"1200", 0xBA},
                                    {"2400", 0xBB}, {"4800", 0xBC}, {"9600", 0xBD}};

const NamedCode* Find(const auto& table, const QString& name) {
  for (const NamedCode& row : table) {
    if (name == QLatin1String(row.name)) return &row;
  }
  return nullptr;
}

}  // namespace

QString VifUnit(const QString& vif, double& multiplier) {
  return VifUnit(VifCode(vif), multiplier);
}

QString VifUnit(int code, double& multiplier) {
  // The unit texts are made once: a reading asks for them with every value.
  static const std::vector<QString> kTexts = [] {
    std::vector<QString> texts;
    for (const VifRun& run : kVifRuns) texts.push_back(QString::fromLatin1(run.text));
    return texts;
  }();
  for (size_t i = 0; i < std::size(kVifRuns); ++i) {
    const VifRun& run = kVifRuns[i];
    if (code >= run.first && code <= run.last) {
      multiplier = run.multipliers[size_t(code - run.first)];
      return kTexts[i];
    }
  }
  return QStringLiteral("Unknown");
}

quint8 MediumCode(const QString& name) {
  const NamedCode* row = Find(kMedia, name);
  return row ? row->code : kOtherMedium;
}

quint8 UnitVolumeVif(const QString& pulseValue, const QString& unit) {
  if (unit == QLatin1String(kAllocatorUnit)) return kAllocatorVif;
  const NamedCode* base = Find(kUnitBases, unit);
  if (!base) return 0x00;
  for (size_t i = 0; i < std::size(kPulseValues); ++i) {
    if (pulseValue == QLatin1String(kPulseValues[i])) return quint8(base->code + i);
  }
  return 0x00;
}

void BaudCode(const QString& text, quint8& code, bool& found) {
  found = true;
  const NamedCode* row = Find(kBaudRates, text);
  if (row) {
    code = row->code;
  } else {
    found = false;
  }
}

QString BaudText(quint8 code) {
  for (const NamedCode& row : kBaudRates) {
    if (row.code == code) return QString::fromLatin1(row.name);
  }
  return {};
}

}  // namespace tarvio

#include "core/Text.h"
#include "decode/full/FullReply.h"

#include <QJsonArray>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace tarvio::full {
namespace {

// Powers of ten that a double holds exactly.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// value × 10^exponent with one rounding where the power of ten is exact:
// 3 × 10^-1 is 0.3, not 0.30000000000000004.
double Scale(double value, int exponent) {
  if (exponent >= 0) {
    return exponent <= 22 ? value * kPow10[exponent] : value * std::pow(10.0, exponent);
  }
  return -exponent <= 22 ? value / kPow10[-exponent] : value * std::pow(10.0, exponent);
}

// A 32-bit real carries about seven digits: it is scaled from the shortest
// decimal that gives back the same real, so 21.536703 stays 21.536703.
double ScaleSingle(float value, int exponent) {
  if (!std::isfinite(value)) return value;
  char text[64];
  auto [end, ec] = std::to_chars(text, text + 40, value, std::chars_format::scientific);
  if (ec != std::errc()) return Scale(value, exponent);
  char* e = std::find(text, end, 'e');
  if (e == end) return Scale(value, exponent);
  int power = 0;
  std::from_chars(e + 1 + (e[1] == '+'), end, power);
  end = std::to_chars(e + 1, text + sizeof text, power + exponent).ptr;
  double scaled = 0;
  std::from_chars(text, end, scaled);
  return scaled;
}

// |mantissa| × 10^exponent in plain decimal notation, exactly.
QString DecimalText(qint64 mantissa, int exponent) {
  const quint64 magnitude = mantissa < 0 ? 0 - quint64(mantissa) : quint64(mantissa);
  std::string digits = std::to_string(magnitude);
  if (exponent > 0 && magnitude != 0) {
    digits.append(size_t(exponent), '0');
  } else if (exponent < 0) {
    const int shift = -exponent;
    if (int(digits.size()) <= shift) digits.insert(0, size_t(shift + 1 - int(digits.size())), '0');
    digits.insert(digits.size() - size_t(shift), 1, '.');
  }
  if (mantissa < 0) digits.insert(0, 1, '-');
  return QString::fromLatin1(digits.data(), qsizetype(digits.size()));
}

QString RealText(double value) {
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value))
    return value < 0 ? QStringLiteral("-Infinity") : QStringLiteral("Infinity");
  char text[400];
  auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  if (ec != std::errc()) return QString::number(value, 'g', 17);
  return QString::fromLatin1(text, end - text);
}

QByteArray Bytes(const FullReply& reply, quint16 offset, quint16 length, bool reversed) {
  QByteArray bytes = reply.bytes.mid(offset, length);
  if (reversed) std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

QString WhenText(const Record& r) {
  const When& w = r.when;
  char text[32];
  if (r.kind == ValueKind::Time) {
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", w.hour, w.minute, w.second);
  } else if (r.kind == ValueKind::Date) {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", w.year, w.month, w.day);
  } else if (w.seconds) {
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", w.year, w.month, w.day,
                  w.hour, w.minute, w.second);
  } else {
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d", w.year, w.month, w.day, w.hour,
                  w.minute);
  }
  return QString::fromLatin1(text);
}

}  // namespace

QString FunctionText(Function function) {
  switch (function) {
    case Function::Instantaneous:
      return QStringLiteral("Instantaneous value");
    case Function::Maximum:
      return QStringLiteral("Maximum value");
    case Function::Minimum:
      return QStringLiteral("Minimum value");
    case Function::DuringError:
      return QStringLiteral("Value during error state");
    case Function::ManufacturerData:
      return QStringLiteral("Manufacturer specific");
    case Function::MoreRecordsFollow:
      return QStringLiteral("More records follow");
    case Function::Actual:
      return QStringLiteral("Actual value");
    case Function::Stored:
      return QStringLiteral("Stored value");
  }
  return {};
}

QString QuantityText(const FullReply& reply, const Record& record) {
  QString text = record.plainTextLength > 0
                     ? QString::fromLatin1(Bytes(reply, record.plainTextOffset,
                                                 record.plainTextLength, !record.msbFirst))
                     : QString::fromUtf8(record.quantity);
  for (int i = 0; i < record.noteCount; ++i) {
    text += QStringLiteral(", ") + QString::fromUtf8(record.notes[size_t(i)]);
  }
  return text;
}

QString UnitText(const Record& record) {
  return QString::fromUtf8(record.unit) + QString::fromUtf8(record.unitPer);
}

double Number(const Record& record) {
  switch (record.kind) {
    case ValueKind::Integer:
      return Scale(double(record.mantissa), record.exponent);
    case ValueKind::Real:
      return record.single ? ScaleSingle(float(record.real), record.exponent)
                           : Scale(record.real, record.exponent);
    default:
      return std::numeric_limits<double>::quiet_NaN();
  }
}

QString ValueText(const FullReply& reply, const Record& record) {
  switch (record.kind) {
    case ValueKind::None:
      return {};
    case ValueKind::Invalid:
      return QStringLiteral("invalid");
    case ValueKind::Integer:
      return DecimalText(record.mantissa, record.exponent);
    case ValueKind::Real:
      return RealText(Number(record));
    case ValueKind::Text:
      return QString::fromLatin1(
          Bytes(reply, record.valueOffset, record.valueLength, record.reversed));
    case ValueKind::Hex:
      return HexWords(Bytes(reply, record.valueOffset, record.valueLength, record.reversed));
    case ValueKind::Date:
    case ValueKind::DateTime:
    case ValueKind::Time:
      return WhenText(record);
  }
  return {};
}

QJsonValue ValueJson(const FullReply& reply, const Record& record) {
  switch (record.kind) {
    case ValueKind::None:
    case ValueKind::Invalid:
      return QJsonValue::Null;
    case ValueKind::Integer:
      // Exact while it stays a whole number that 64 bits hold.
      if (record.exponent >= 0 && record.exponent <= 18) {
        qint64 whole = 0;
        if (!__builtin_mul_overflow(record.mantissa, qint64(kPow10[record.exponent]), &whole)) {
          return QJsonValue(whole);
        }
      }
      return Number(record);
    case ValueKind::Real: {
      const double value = Number(record);
      return std::isfinite(value) ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
    }
    default:
      return ValueText(reply, record);
  }
}

QString RawText(const FullReply& reply, const Record& record) {
  return HexWords(reply.bytes.mid(record.offset, record.length));
}

QString IdText(const Header& header) {
  return header.hasId ? QStringLiteral("%1").arg(header.id, 8, 16, QChar('0')).toUpper()
                      : QString();
}

QString ManufacturerText(const Header& header) {
  if (!header.hasManufacturer) return {};
  QString letters;
  for (int shift : {10, 5, 0}) letters += QChar(64 + ((header.manufacturer >> shift) & 31));
  return letters;
}

QString MediumText(quint8 medium) {
  static const char* const kMedia[0x38] = {
      "Other",
      "Oil",
      "Electricity",
      "Gas",
      "Heat (outlet)",
      "Steam",
      "Warm water (30 °C to 90 °C)",
      "Water",
      "Heat cost allocator",
      "Compressed air",
      "Cooling load meter (outlet)",
      "Cooling load meter (inlet)",
      "Heat (inlet)",
      "Heat / cooling load meter",
      "Bus / system component",
      "Unknown medium",
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      "Hot water (90 °C and above)",
      "Cold water",
      "Dual register (hot / cold) water meter",
      "Pressure",
      "A/D converter",
      "Smoke detector",
      "Room sensor",
      "Gas detector",
      nullptr,
      nullptr,
      nullptr,
      "Breaker (electricity)",
      "Valve (gas or water)",
      nullptr,
      nullptr,
      nullptr,
      "Customer unit (display device)",
      nullptr,
      nullptr,
      "Waste water",
      "Garbage",
      "Carbon dioxide",
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      "Communication controller",
      "Unidirectional repeater",
      "Bidirectional repeater",
      nullptr,
      nullptr,
      "Radio converter (system side)",
      "Radio converter (meter side)",
  };
  const char* name = medium < std::size(kMedia) ? kMedia[medium] : nullptr;
  return name != nullptr ? QString::fromUtf8(name) : QStringLiteral("Reserved");
}

QJsonObject HeaderJson(const Header& header) {
  const QJsonValue none = QJsonValue::Null;
  return QJsonObject{
      {"id", IdText(header)},
      {"manufacturer", ManufacturerText(header)},
      {"version", header.hasManufacturer ? QJsonValue(header.version) : none},
      {"medium", header.hasId ? MediumText(header.medium) : QString()},
      {"access", header.hasAccess ? QJsonValue(header.access) : none},
      {"status", header.hasAccess ? QJsonValue(header.status) : none},
      {"signature", header.hasSignature ? QJsonValue(header.signature) : none},
  };
}

QJsonObject RecordJson(const FullReply& reply, const Record& record) {
  return QJsonObject{
      {"function", FunctionText(record.function)},
      {"storage", qint64(record.storage)},
      {"tariff", qint64(record.tariff)},
      {"subunit", record.subunit},
      {"quantity", QuantityText(reply, record)},
      {"value", ValueJson(reply, record)},
      {"unit", UnitText(record)},
      {"raw", RawText(reply, record)},
  };
}

QJsonObject ReplyJson(const FullReply& reply) {
  QJsonArray records;
  for (const Record& record : reply.records) records.append(RecordJson(reply, record));
  QJsonObject object{{"header", HeaderJson(reply.header)}, {"records", records}};
  if (!reply.error.isEmpty()) object["error"] = reply.error;
  return object;
}

}  // namespace tarvio::full

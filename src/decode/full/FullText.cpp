/*
 * Turns a decoded FullReply into the texts of the record view and into the JSON that scripts read,
 * without decoding anything again. Records hold only offsets into FullReply::bytes, so every text,
 * hex dump and string value is cut from those bytes through Span, which clamps to what the reply
 * holds. Numbers go one of two ways: Number scales a mantissa or real to a double with a single
 * rounding, while ValueText and PutValue print integers from their digits so that no binary
 * rounding shows. The JSON writers reserve room once and then write through a raw pointer, so each
 * size estimate must cover the longest text its writer can produce.
 */
#include "core/JsonWriter.h"
#include "core/Text.h"
#include "decode/full/FullReply.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace tarvio::full {
namespace {

// Powers of ten that a double holds exactly.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Whole numbers up to this a double holds exactly.
constexpr qint64 kExact = qint64(1) << 53;

// value × 10^exponent with one rounding where the power of ten is exact:
// 3 × 10^-1 is 0.3, not 0.30000000000000004.
double Scale(double value, int exponent) {
  if (exponent >= 0) {
    // 10^22 is the largest power of ten the table holds; past it std::pow supplies the factor.
    return exponent <= 22 ? value * kPow10[exponent] : value * std::pow(10.0, exponent);
  }
  // For negative exponents the value is divided by the exact 10^n rather than multiplied by an
  // inexact 10^-n, so 3 with exponent -1 gives 3 / 10 = 0.3.
  return -exponent <= 22 ? value / kPow10[-exponent] : value * std::pow(10.0, exponent);
}

// A 32-bit real carries about seven digits: it is scaled from the shortest
// decimal that gives back the same real, so 21.536703 stays 21.536703.
double ScaleSingle(float value, int exponent) {
  // NaN and infinities are returned unscaled, since they have no decimal form to shift.
  if (!std::isfinite(value)) return value;
  char text[64];
  // Shortest scientific form that reads back as the same float, e.g. 21.536703f gives
  // 2.1536703e+01; only 40 bytes are offered, so the exponent can later be rewritten into the rest
  // of the buffer.
  auto [end, ec] = std::to_chars(text, text + 40, value, std::chars_format::scientific);
  if (ec != std::errc()) return Scale(value, exponent);
  char* e = std::find(text, end, 'e');
  if (e == end) return Scale(value, exponent);
  int power = 0;
  // std::from_chars does not accept a leading '+', so it is skipped; in the example the digits 01
  // give power 1.
  std::from_chars(e + 1 + (e[1] == '+'), end, power);
  // The meter's exponent is added to the printed one and written over the old exponent: with
  // exponent -3 the text becomes 2.1536703e-2, which parses to the double nearest 0.021536703.
  end = std::to_chars(e + 1, text + sizeof text, power + exponent).ptr;
  double scaled = 0;
  std::from_chars(text, end, scaled);
  return scaled;
}

// |mantissa| × 10^exponent in plain decimal notation, exactly.
QString DecimalText(qint64 mantissa, int exponent) {
  // The magnitude is taken in unsigned arithmetic so that negating the most negative qint64 does
  // not overflow.
  const quint64 magnitude = mantissa < 0 ? 0 - quint64(mantissa) : quint64(mantissa);
  std::string digits = std::to_string(magnitude);
  // Zero stays 0 instead of gaining trailing zeros.
  if (exponent > 0 && magnitude != 0) {
    digits.append(size_t(exponent), '0');
  } else if (exponent < 0) {
    const int shift = -exponent;
    // Leading zeros are added so one digit stays before the point: 5 with exponent -3 becomes
    // 0005, then 0.005; -1234 with exponent -2 gives -12.34.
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
  // Fixed notation of the shortest form that reads back as the same double; the 400 bytes hold
  // even the longest such text, and the 'g' form is used only if to_chars still reports no room.
  auto [end, ec] = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  if (ec != std::errc()) return QString::number(value, 'g', 17);
  return QString::fromLatin1(text, end - text);
}

// The bytes at offset, as far as the reply has them.
QByteArrayView Span(const FullReply& reply, quint16 offset, quint16 length) {
  const qsizetype size = reply.bytes.size();
  // Both offset and length are clamped: with 10 bytes, offset 8 and length 5 yield the last 2
  // bytes, and an offset past the end yields an empty view.
  const qsizetype from = std::min<qsizetype>(offset, size);
  return QByteArrayView(reply.bytes).sliced(from, std::min<qsizetype>(length, size - from));
}

QByteArray Bytes(const FullReply& reply, quint16 offset, quint16 length, bool reversed) {
  QByteArray bytes = Span(reply, offset, length).toByteArray();
  // Values sent last first are put back into reading order.
  if (reversed) std::reverse(bytes.begin(), bytes.end());
  return bytes;
}

char* Digits(char* p, int value, int width) {
  // Fills exactly width digits from the right, zero-padded: 7 at width 2 gives 07; digits beyond
  // the width are dropped.
  for (int i = width - 1; i >= 0; --i, value /= 10) p[i] = char('0' + value % 10);
  return p + width;
}

// A date or time in ISO 8601 into `text`: 2012-07-10, 15:25:00,
// 2012-07-10T15:25 (type F) or 2012-07-10T15:25:00 (type I).
std::string_view WhenChars(const Record& r, char (&text)[24]) {
  const When& w = r.when;
  char* p = text;
  if (r.kind != ValueKind::Time) {
    // Years above 9999 get a fifth digit; a quint16 year never needs more, and the longest form,
    // 20 characters, fits the 24 bytes.
    p = Digits(p, w.year, w.year > 9999 ? 5 : 4);
    *p++ = '-';
    p = Digits(p, w.month, 2);
    *p++ = '-';
    p = Digits(p, w.day, 2);
    // Type G ends after the day.
    if (r.kind == ValueKind::Date) return {text, size_t(p - text)};
    *p++ = 'T';
  }
  p = Digits(p, w.hour, 2);
  *p++ = ':';
  p = Digits(p, w.minute, 2);
  // A time of type J always shows seconds; a date-time shows them only when it is type I.
  if (r.kind == ValueKind::Time || w.seconds) {
    *p++ = ':';
    p = Digits(p, w.second, 2);
  }
  return {text, size_t(p - text)};
}

QString WhenText(const Record& r) {
  char text[24];
  const std::string_view when = WhenChars(r, text);
  return QString::fromLatin1(when.data(), qsizetype(when.size()));
}

}  // namespace

namespace {

constexpr std::string_view FunctionName(Function function) {
  switch (function) {
    case Function::Instantaneous:
      return "Instantaneous value";
    case Function::Maximum:
      return "Maximum value";
    case Function::Minimum:
      return "Minimum value";
    case Function::DuringError:
      return "Value during error state";
    case Function::ManufacturerData:
      return "Manufacturer specific";
    case Function::MoreRecordsFollow:
      return "More records follow";
    case Function::Actual:
      return "Actual value";
    case Function::Stored:
      return "Stored value";
  }
  return "";
}

// The names go into JSON as they are.
static_assert([] {
  for (int f = int(Function::Instantaneous); f <= int(Function::Stored); ++f) {
    if (!json::IsPlain(FunctionName(Function(f)))) return false;
  }
  return true;
}());

}  // namespace

QString FunctionText(Function function) {
  const std::string_view name = FunctionName(function);
  return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

QString QuantityText(const FullReply& reply, const Record& record) {
  // Plain text from the meter is reversed unless the reply is mode 2, where texts already come in
  // reading order.
  QString text = record.plainTextLength > 0
                     ? QString::fromLatin1(Bytes(reply, record.plainTextOffset,
                                                 record.plainTextLength, !record.msbFirst))
                     : QString::fromUtf8(record.quantity);
  // Each note of a VIF extension follows after a comma, as in quantity, note, note.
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
      // Integers go through the same single rounding as reals; exactness is kept only in the text
      // forms.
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
      // A real's text is printed from its scaled double, so a 32-bit real shows only the digits
      // ScaleSingle kept.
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

QString RawText(const FullReply& reply, const Record& record) {
  // QByteArray::mid clamps to the bytes there are, so a record reaching past the end shows what
  // there is.
  return HexWords(reply.bytes.mid(record.offset, record.length));
}

namespace {

// The identification number as its eight BCD digits (hex where a meter
// sends digits above 9).
std::string_view IdChars(const Header& header, char (&text)[8]) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  // The top nibble comes first: id 0x12345678 prints 12345678, and a nibble above 9 prints as A to
  // F.
  for (int i = 0; i < 8; ++i) text[i] = kHex[(header.id >> (28 - 4 * i)) & 0xF];
  return {text, 8};
}

// The maker's three letters, five bits each.
std::string_view ManufacturerChars(const Header& header, char (&letters)[3]) {
  // Bits 14 to 10, 9 to 5 and 4 to 0 each hold a letter as its value plus 64, so 1 is A and 26 is
  // Z.
  for (int i = 0; i < 3; ++i) letters[i] = char(64 + ((header.manufacturer >> (10 - 5 * i)) & 31));
  return {letters, 3};
}

}  // namespace

QString IdText(const Header& header) {
  char text[8];
  return header.hasId ? QString::fromLatin1(IdChars(header, text)) : QString();
}

QString ManufacturerText(const Header& header) {
  char letters[3];
  return header.hasManufacturer ? QString::fromLatin1(ManufacturerChars(header, letters))
                                : QString();
}

namespace {

const char* MediumName(quint8 medium) {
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
  // Codes past the table and its empty slots both give Reserved.
  const char* name = medium < std::size(kMedia) ? kMedia[medium] : nullptr;
  return name != nullptr ? name : "Reserved";
}

}  // namespace

QString MediumText(quint8 medium) {
  return QString::fromUtf8(MediumName(medium));
}

void WriteHeaderJson(JsonWriter& json, const Header& header) {
  char id[8];
  char letters[3];
  json.BeginObject();
  json.Key("access");
  // Missing numbers are written as null and missing texts as empty strings, so each key is always
  // present.
  header.hasAccess ? json.Integer(header.access) : json.Null();
  json.Key("id");
  json.String(header.hasId ? IdChars(header, id) : std::string_view());
  json.Key("manufacturer");
  json.String(header.hasManufacturer ? ManufacturerChars(header, letters) : std::string_view());
  json.Key("medium");
  // The medium comes with the identification number, so it depends on hasId; likewise status
  // follows hasAccess and version follows hasManufacturer.
  json.String(header.hasId ? MediumName(header.medium) : "");
  json.Key("signature");
  header.hasSignature ? json.Integer(header.signature) : json.Null();
  json.Key("status");
  header.hasAccess ? json.Integer(header.status) : json.Null();
  json.Key("version");
  header.hasManufacturer ? json.Integer(header.version) : json.Null();
  json.EndObject();
}

namespace {

// The record's value at p: a number, null, or a string (at most
// ValueRoom(record) bytes).
qsizetype ValueRoom(const Record& record) {
  // Two bytes for quotes plus the larger of a number's room and the escaped room of every value
  // byte; WriteRecord reserves exactly this for PutValue, so PutValue must never write more.
  return 2 + std::max<qsizetype>(json::kNumberRoom, json::kEscapedRoom * record.valueLength);
}

char* PutValue(char* p, const FullReply& reply, const Record& record) {
  switch (record.kind) {
    case ValueKind::None:
    case ValueKind::Invalid:
      break;
    case ValueKind::Integer:
      // Exact while it stays a whole number that 64 bits hold.
      if (record.exponent >= 0 && record.exponent <= 18) {
        // Exponents 0 to 18 keep a power of ten that fits in qint64; 12 with exponent 3 prints
        // 12000, and a product that overflows falls through to the next case.
        qint64 whole = 0;
        if (!__builtin_mul_overflow(record.mantissa, qint64(kPow10[record.exponent]), &whole)) {
          return json::PutInteger(p, whole);
        }
      }
      // Where Number scales with one rounding, its double is the nearest to
      // the decimal, which is printed from the digits alone.
      if (record.mantissa >= -kExact && record.mantissa <= kExact && record.exponent >= -22 &&
          record.exponent <= 22) {
        // For example, 1234 with exponent -2 is written 12.34 straight from its digits.
        return json::PutDecimal(p, record.mantissa, record.exponent);
      }
      // Outside those ranges the double from Number is printed as it is.
      return json::PutNumber(p, Number(record));
    case ValueKind::Real:
      return json::PutNumber(p, Number(record));
    case ValueKind::Text:
      *p++ = '"';
      p = json::PutLatin1(p, Span(reply, record.valueOffset, record.valueLength), record.reversed);
      *p++ = '"';
      return p;
    case ValueKind::Hex:
      *p++ = '"';
      p = json::PutHexWords(p, Span(reply, record.valueOffset, record.valueLength),
                            record.reversed);
      *p++ = '"';
      return p;
    case ValueKind::Date:
    case ValueKind::DateTime:
    case ValueKind::Time: {
      char text[24];
      *p++ = '"';
      p = json::Put(p, WhenChars(record, text));
      *p++ = '"';
      return p;
    }
  }
  // None and Invalid leave the switch and become null.
  return json::Put(p, "null");
}

// A text of the tables; none is missing, but a missing one is no text.
std::string_view TableText(const char* text) {
  return text != nullptr ? std::string_view(text) : std::string_view();
}

// A record is written in one go, through a pointer, into room made once for
// all of it: written member by member it would cost twice as much.
void WriteRecord(JsonWriter& json, const FullReply& reply, const Record& record) {
  static constexpr JsonKey kFunction = "function", kQuantity = "quantity", kRaw = "raw",
                           kStorage = "storage", kSubunit = "subunit", kTariff = "tariff",
                           kUnit = "unit", kValue = "value";
  // The keys, braces, commas, the quotes of four strings (the value's are
  // in its room) and three integers.
  static constexpr qsizetype kFixed = [] {
    // Two braces, seven commas between eight members, the quotes of function, quantity, raw and
    // unit, and 20 characters for each integer, enough for any qint64 with its sign; then the
    // keys' own text.
    qsizetype n = 2 + 7 + 2 * 4 + 3 * 20;
    for (const JsonKey& key :
         {kFunction, kQuantity, kRaw, kStorage, kSubunit, kTariff, kUnit, kValue}) {
      n += qsizetype(key.Text().size());
    }
    return n;
  }();
  const std::string_view function = FunctionName(record.function);
  const bool plain = record.plainTextLength > 0;
  const QByteArrayView plainText = Span(reply, record.plainTextOffset, record.plainTextLength);
  const std::string_view quantity = plain ? std::string_view() : TableText(record.quantity);
  const std::string_view unit = TableText(record.unit);
  const std::string_view unitPer = TableText(record.unitPer);
  const QByteArrayView raw = Span(reply, record.offset, record.length);
  // Every table text and the plain text may grow when escaped, so their total is multiplied by
  // kEscapedRoom.
  qsizetype texts = qsizetype(function.size() + quantity.size() + unit.size() + unitPer.size()) +
                    plainText.size();
  std::array<std::string_view, 4> notes;
  for (int i = 0; i < record.noteCount; ++i) {
    notes[size_t(i)] = TableText(record.notes[size_t(i)]);
    // Each note also costs its two-character separator.
    texts += 2 + qsizetype(notes[size_t(i)].size());
  }

  // Raw bytes take three characters each as spaced hex; everything below writes through p into
  // this one reservation, so any member added below must have its size counted here too.
  char* p =
      json.BeginValue(kFixed + json::kEscapedRoom * texts + 3 * raw.size() + ValueRoom(record));
  *p++ = '{';
  p = json::PutKey(p, kFunction);
  *p++ = '"';
  p = json::Put(p, function);
  p = json::Put(p, "\",");
  p = json::PutKey(p, kQuantity);
  *p++ = '"';
  // Plain text is reversed unless the reply is mode 2, as in QuantityText; table texts go through
  // PutText for escaping.
  p = plain ? json::PutLatin1(p, plainText, !record.msbFirst) : json::PutText(p, quantity);
  for (int i = 0; i < record.noteCount; ++i) {
    p = json::Put(p, ", ");
    p = json::PutText(p, notes[size_t(i)]);
  }
  p = json::Put(p, "\",");
  p = json::PutKey(p, kRaw);
  *p++ = '"';
  p = json::PutHexWords(p, raw);
  p = json::Put(p, "\",");
  p = json::PutKey(p, kStorage);
  p = json::PutInteger(p, qint64(record.storage));
  *p++ = ',';
  p = json::PutKey(p, kSubunit);
  p = json::PutInteger(p, record.subunit);
  *p++ = ',';
  p = json::PutKey(p, kTariff);
  p = json::PutInteger(p, record.tariff);
  *p++ = ',';
  p = json::PutKey(p, kUnit);
  *p++ = '"';
  p = json::PutText(p, unit);
  // The unit and its per-hour suffix form one string, as UnitText joins them.
  p = json::PutText(p, unitPer);
  p = json::Put(p, "\",");
  p = json::PutKey(p, kValue);
  p = PutValue(p, reply, record);
  *p++ = '}';
  // The end pointer tells the writer where this record stopped within the reserved room.
  json.EndValue(p);
}

}  // namespace

void WriteRecordsJson(JsonWriter& json, const FullReply& reply) {
  json.BeginArray();
  // Records are written in the order the reply holds them.
  for (const Record& record : reply.records) WriteRecord(json, reply, record);
  json.EndArray();
}

QByteArray ReplyJson(const FullReply& reply) {
  // Only a starting capacity of 256 bytes plus 192 per record; WriteRecord still asks for the room
  // each record needs.
  JsonWriter json(qsizetype(256 + 192 * reply.records.size()));
  json.BeginObject();
  // error is the alphabetically first key and is left out entirely when empty.
  if (!reply.error.isEmpty()) {
    json.Key("error");
    json.String(reply.error);
  }
  json.Key("header");
  WriteHeaderJson(json, reply.header);
  json.Key("records");
  WriteRecordsJson(json, reply);
  json.EndObject();
  return json.Take();
}

}  // namespace tarvio::full

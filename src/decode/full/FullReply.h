#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <vector>

namespace tarvio {
class JsonWriter;
}

// Every record of an RSP_UD as EN 13757-3 defines it, for the record view and
// for scripts: numbers with their units, storage numbers, tariffs, subunits.
// This decoder shares nothing with the display decoder of the window's tables
// but the reply bytes.
//
// Decoding never throws and never reads outside the bytes it is given: what
// cannot be decoded ends the walk with an error text, and the records decoded
// before it stay. The walk itself builds no strings; texts are made when a
// record is shown.
namespace tarvio::full {

// A record's function field, and what stands in for it where there is none.
enum class Function : quint8 {
  Instantaneous,
  Maximum,
  Minimum,
  DuringError,
  ManufacturerData,   // DIF 0F: the rest of the reply is the maker's own
  MoreRecordsFollow,  // DIF 1F: the same, and the meter has another telegram
  Actual,             // fixed data structure: the counter as it stands
  Stored,             // fixed data structure: the counter at the fixed date
};

enum class ValueKind : quint8 {
  None,      // no data (or a selection for readout)
  Invalid,   // data the standard's coding does not allow (a BCD digit A..E,
             // a date marked invalid or out of range)
  Integer,   // mantissa × 10^exponent, exact
  Real,      // a 32-bit real, scaled
  Text,      // characters of the reply
  Hex,       // bytes shown as hex: the maker's data, a long binary number
  Date,      // type G
  DateTime,  // type F (to the minute) or I (to the second)
  Time,      // type J
};

// A date, time or both as the meter sent it (local time of the meter).
struct When {
  quint16 year = 0;
  quint8 month = 0, day = 0, hour = 0, minute = 0, second = 0;
  bool seconds = false;  // type I carries seconds, type F does not
};

struct Record {
  // The record's bytes in FullReply::bytes, DIF to last data byte.
  quint16 offset = 0;
  quint16 length = 0;

  Function function = Function::Instantaneous;
  quint64 storage = 0;
  quint32 tariff = 0;
  quint16 subunit = 0;

  // What the value is: a quantity from the tables, or the plain text a
  // meter sent in place of a VIF; notes that the VIF extensions add.
  const char* quantity = "";
  quint16 plainTextOffset = 0;
  quint8 plainTextLength = 0;  // 0: `quantity` applies
  std::array<const char*, 4> notes{};
  quint8 noteCount = 0;
  const char* unit = "";
  const char* unitPer = "";  // "/h" of a VIF extension "per hour"
  // Mode 2 (CI 76, 77): multi-byte fields are sent most significant byte
  // first, and texts in reading order.
  bool msbFirst = false;

  ValueKind kind = ValueKind::None;
  qint8 exponent = 0;
  qint64 mantissa = 0;
  // Real: the value before its power of ten; `single` when the meter sent a
  // 32-bit real, which is then printed with the digits that real carries.
  double real = 0;
  bool single = false;
  When when;
  // Text and Hex values: the bytes, and whether they were sent last first.
  quint16 valueOffset = 0;
  quint16 valueLength = 0;
  bool reversed = false;
};

struct Header {
  quint8 c = 0, a = 0, ci = 0;
  bool hasId = false;  // CI 72/76/73/77: identification number, medium
  bool hasManufacturer = false;
  bool hasAccess = false;
  bool hasSignature = false;
  quint32 id = 0;  // BCD digits as sent
  quint16 manufacturer = 0;
  quint8 version = 0, medium = 0, access = 0, status = 0;
  quint16 signature = 0;
};

struct FullReply {
  // The frames decoded, one after the other; records point into them.
  QByteArray bytes;
  Header header;
  std::vector<Record> records;
  int frames = 0;
  // The last frame ends with DIF 1F: the meter has another telegram.
  bool moreRecordsFollow = false;
  // Empty when every byte was understood.
  QString error;
};

// One long frame, 68 L L 68 C A CI data CS 16. A frame whose length, checksum
// or stop byte is wrong is still decoded as far as its bytes go, with an error.
FullReply DecodeFrame(QByteArrayView frame);
// The telegrams of one reading, in the order they came; the header is the
// first telegram's.
FullReply DecodeFrames(const std::vector<QByteArray>& frames);

// Texts of a record, independent of the locale.
QString FunctionText(Function function);
QString QuantityText(const FullReply& reply, const Record& record);
QString UnitText(const Record& record);
// The value as shown in the record view: a number in plain decimal notation,
// a date in ISO 8601, text, bytes in hex; empty for no value.
QString ValueText(const FullReply& reply, const Record& record);
// The value as a number; NaN when it is not one.
double Number(const Record& record);
// The record's bytes as spaced upper-case hex.
QString RawText(const FullReply& reply, const Record& record);

QString IdText(const Header& header);
QString ManufacturerText(const Header& header);
// The medium's name as EN 13757-3 gives it.
QString MediumText(quint8 medium);

// The JSON text of a reply, compact and in UTF-8: {"error": "...", "header":
// {...}, "records": [...]}, without "error" when there is none. Keys come in
// alphabetical order, as scripts have always seen them. A record's "value" is
// a number, null where there is none or it is invalid, or text (dates, plain
// text, the maker's bytes in hex).
QByteArray ReplyJson(const FullReply& reply);
// The header object and the records array, for lines that carry keys of
// their own beside them.
void WriteHeaderJson(JsonWriter& json, const Header& header);
void WriteRecordsJson(JsonWriter& json, const FullReply& reply);

}  // namespace tarvio::full

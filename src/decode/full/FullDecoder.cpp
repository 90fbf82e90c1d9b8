#include "decode/full/FullReply.h"
#include "decode/full/Vif.h"

#include <cstring>
#include <iterator>
#include <limits>

namespace tarvio::full {
namespace {

constexpr quint8 kLongStart = 0x68;
constexpr quint8 kStop = 0x16;
// The standard allows at most ten DIFEs and ten VIFEs per record.
constexpr int kMaxExtensions = 10;
// Records point into the joined bytes with 16-bit offsets.
constexpr qsizetype kMaxBytes = std::numeric_limits<quint16>::max();

const char* const kApplicationErrors[] = {
    "Unspecified error",          "Unimplemented CI field",
    "Buffer too long, truncated", "Too many records",
    "Premature end of record",    "More than 10 DIFEs",
    "More than 10 VIFEs",         "Reserved",
    "Application busy",           "Too many readouts",
};

void AddError(FullReply& reply, const QString& text) {
  if (!reply.error.isEmpty()) reply.error += "; ";
  reply.error += text;
}

QString Hex2(int byte) {
  return QString::number(byte, 16).toUpper().rightJustified(2, QChar('0')) + QChar('h');
}

// The years of types F, G and I carry no century: a meter that does not set
// the hundred-year bits means 1981..2080.
int FullYear(int year, int hundreds) {
  if (hundreds != 0) return 1900 + 100 * hundreds + year;
  return year < 81 ? 2000 + year : 1900 + year;
}

// Types G (date), J (time), F (date and time to the minute) and I (to the
// second), by their size; `p` least significant byte first. False for a
// value marked invalid or with a field out of range.
bool ReadWhen(const quint8* p, int n, When& w, ValueKind& kind) {
  int year = 0;
  bool invalid = false;
  switch (n) {
    case 2:  // G
      kind = ValueKind::Date;
      w.day = p[0] & 0x1F;
      w.month = p[1] & 0x0F;
      year = ((p[1] >> 4) << 3) | (p[0] >> 5);
      w.year = quint16(FullYear(year, 0));
      break;
    case 3:  // J
      kind = ValueKind::Time;
      w.second = p[0] & 0x3F;
      w.minute = p[1] & 0x3F;
      w.hour = p[2] & 0x1F;
      w.seconds = true;
      return w.second < 60 && w.minute < 60 && w.hour < 24;
    case 4:  // F
      kind = ValueKind::DateTime;
      w.minute = p[0] & 0x3F;
      invalid = p[0] & 0x80;
      w.hour = p[1] & 0x1F;
      w.day = p[2] & 0x1F;
      w.month = p[3] & 0x0F;
      year = ((p[3] >> 4) << 3) | (p[2] >> 5);
      w.year = quint16(FullYear(year, (p[1] >> 5) & 3));
      break;
    case 6:  // I
      kind = ValueKind::DateTime;
      w.second = p[0] & 0x3F;
      w.minute = p[1] & 0x3F;
      invalid = p[1] & 0x80;
      w.hour = p[2] & 0x1F;
      w.day = p[3] & 0x1F;
      w.month = p[4] & 0x0F;
      year = ((p[4] >> 4) << 3) | (p[3] >> 5);
      w.year = quint16(FullYear(year, 0));
      w.seconds = true;
      break;
    default:
      return false;
  }
  return !invalid && year <= 99 && w.month >= 1 && w.month <= 12 && w.day >= 1 && w.hour < 24 &&
         w.minute < 60 && w.second < 60;
}

// BCD digits, least significant byte first; a top nibble F makes the value
// negative (type A). False for any other digit above 9.
bool ReadBcd(const quint8* p, int n, qint64& value) {
  value = 0;
  bool negative = false;
  for (int i = n - 1; i >= 0; --i) {
    for (int shift : {4, 0}) {
      int digit = (p[i] >> shift) & 0x0F;
      if (digit == 0x0F && i == n - 1 && shift == 4) {
        negative = true;
        digit = 0;
      } else if (digit > 9) {
        return false;
      }
      value = value * 10 + digit;
    }
  }
  if (negative) value = -value;
  return true;
}

quint64 ReadBinary(const quint8* p, int n) {
  quint64 value = 0;
  for (int i = n - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

class Walker {
 public:
  Walker(FullReply& reply, qsizetype begin, qsizetype end, bool msbFirst)
      : reply_(reply),
        b_(reinterpret_cast<const quint8*>(reply.bytes.constData())),
        pos_(begin),
        end_(end),
        msbFirst_(msbFirst) {}

  qsizetype Left() const { return end_ - pos_; }
  qsizetype Pos() const { return pos_; }
  const quint8* At(qsizetype at) const { return b_ + at; }

  // A multi-byte field, least significant byte first whatever the mode; at
  // most 16 bytes, valid until the next call.
  const quint8* Ordered(qsizetype at, int n) {
    if (!msbFirst_) return b_ + at;
    for (int i = 0; i < n; ++i) scratch_[i] = b_[at + n - 1 - i];
    return scratch_;
  }

  bool LongHeader(Header& h) {
    if (Left() < 12) {
      AddError(reply_, "The fixed data header is cut short");
      return false;
    }
    h.hasId = h.hasManufacturer = h.hasAccess = h.hasSignature = true;
    h.id = quint32(ReadBinary(Ordered(pos_, 4), 4));
    h.manufacturer = quint16(ReadBinary(Ordered(pos_ + 4, 2), 2));
    h.version = b_[pos_ + 6];
    h.medium = b_[pos_ + 7];
    h.access = b_[pos_ + 8];
    h.status = b_[pos_ + 9];
    h.signature = quint16(ReadBinary(Ordered(pos_ + 10, 2), 2));
    pos_ += 12;
    return true;
  }

  bool ShortHeader(Header& h) {
    if (Left() < 4) {
      AddError(reply_, "The short data header is cut short");
      return false;
    }
    h.hasAccess = h.hasSignature = true;
    h.access = b_[pos_];
    h.status = b_[pos_ + 1];
    h.signature = quint16(ReadBinary(Ordered(pos_ + 2, 2), 2));
    pos_ += 4;
    return true;
  }

  // Counter 1 and counter 2 of the fixed data structure.
  void FixedStructure(Header& h);
  // The variable data records up to the end of the telegram.
  void Records();

 private:
  int Number() const { return int(reply_.records.size()) + 1; }
  void Fail(const QString& text) {
    AddError(reply_, QStringLiteral("Record %1: ").arg(Number()) + text);
  }
  // The record's data as a value of the kind its DIF names.
  void Value(Record& r, const vif::Meaning& m, int field, qsizetype at, int n);
  bool VariableValue(Record& r, qsizetype at, int& n);
  // The DIFEs after `dif`, and the VIF with its VIFEs; false, with the error
  // noted, when the telegram ends inside them or they are too many.
  bool Difes(Record& r, quint8 dif);
  bool Vif(Record& r, vif::Meaning& m);
  void SetInteger(Record& r, qint64 value, const vif::Meaning& m);

  FullReply& reply_;
  const quint8* b_;
  qsizetype pos_;
  qsizetype end_;
  bool msbFirst_;
  quint8 scratch_[16] = {};
};

void Walker::SetInteger(Record& r, qint64 value, const vif::Meaning& m) {
  qint64 scaled = 0;
  if (__builtin_mul_overflow(value, m.factor, &scaled)) {
    r.kind = ValueKind::Real;
    r.real = double(value) * double(m.factor);
    return;
  }
  r.kind = ValueKind::Integer;
  r.mantissa = scaled;
}

bool Walker::VariableValue(Record& r, qsizetype at, int& n) {
  if (Left() < 1) {
    Fail("the length byte of its variable-length data is missing");
    return false;
  }
  const int lvar = b_[at];
  int bytes = 0;
  if (lvar <= 0xBF) {
    bytes = lvar;
  } else if (lvar <= 0xC9 || (lvar >= 0xD0 && lvar <= 0xD9)) {
    bytes = lvar & 0x0F;
  } else if (lvar >= 0xE0 && lvar <= 0xEF) {
    bytes = lvar - 0xE0;
  } else if (lvar >= 0xF0 && lvar <= 0xF4) {
    bytes = 4 * (lvar - 0xEC);
  } else if (lvar == 0xF5) {
    bytes = 48;
  } else if (lvar == 0xF6) {
    bytes = 64;
  } else {
    Fail(QStringLiteral("the length byte %1 of its variable-length data is reserved")
             .arg(Hex2(lvar)));
    return false;
  }
  n = 1 + bytes;
  if (Left() < n) {
    Fail(QStringLiteral("it needs %1 data bytes, %2 are left").arg(n).arg(Left()));
    return false;
  }
  r.valueOffset = quint16(at + 1);
  r.valueLength = quint16(bytes);
  r.reversed = !msbFirst_;
  if (lvar <= 0xBF) {
    r.kind = ValueKind::Text;
  } else if (lvar <= 0xD9) {
    // BCD of 2 × (LVAR − C0h) digits, negative from D0h on.
    qint64 value = 0;
    if (!ReadBcd(Ordered(at + 1, bytes), bytes, value)) {
      r.kind = ValueKind::Invalid;
    } else {
      r.kind = ValueKind::Integer;
      r.mantissa = lvar >= 0xD0 ? -value : value;
    }
  } else if (bytes <= 8) {
    // A binary number short enough for 64 bits.
    const quint64 raw = ReadBinary(Ordered(at + 1, bytes), bytes);
    const int shift = 64 - 8 * bytes;
    r.kind = ValueKind::Integer;
    r.mantissa = bytes == 0 ? 0 : qint64(raw << shift) >> shift;
  } else {
    r.kind = ValueKind::Hex;
  }
  return true;
}

void Walker::Value(Record& r, const vif::Meaning& m, int field, qsizetype at, int n) {
  switch (field) {
    case 0x0:
    case 0x8:
      r.kind = ValueKind::None;
      return;
    case 0x5: {
      if (m.timePoint) {
        r.kind = ValueKind::Invalid;
        return;
      }
      const quint32 bits = quint32(ReadBinary(Ordered(at, 4), 4));
      float f = 0;
      std::memcpy(&f, &bits, sizeof f);
      r.kind = ValueKind::Real;
      r.real = f;
      r.single = true;
      return;
    }
    case 0x9:
    case 0xA:
    case 0xB:
    case 0xC:
    case 0xE: {
      qint64 value = 0;
      if (!ReadBcd(Ordered(at, n), n, value)) {
        r.kind = ValueKind::Invalid;
      } else {
        SetInteger(r, value, m);
      }
      return;
    }
    default:
      break;
  }
  // Binary integers of 1, 2, 3, 4, 6 or 8 bytes.
  const quint8* p = Ordered(at, n);
  if (m.timePoint && (n == 2 || n == 3 || n == 4 || n == 6)) {
    if (!ReadWhen(p, n, r.when, r.kind)) r.kind = ValueKind::Invalid;
    return;
  }
  const quint64 raw = ReadBinary(p, n);
  if (m.isUnsigned) {
    if (raw > quint64(std::numeric_limits<qint64>::max())) {
      r.kind = ValueKind::Hex;  // an 8-byte code beyond 63 bits
      r.valueOffset = quint16(at);
      r.valueLength = quint16(n);
      r.reversed = !msbFirst_;
      return;
    }
    SetInteger(r, qint64(raw), m);
    return;
  }
  const int shift = 64 - 8 * n;
  SetInteger(r, qint64(raw << shift) >> shift, m);
}

void Walker::FixedStructure(Header& h) {
  if (Left() < 16) {
    AddError(reply_, "The fixed data structure is cut short");
    return;
  }
  // ID (4, BCD), access number, status, medium and units (2), counters (4+4).
  const qsizetype start = pos_;
  h.hasId = h.hasAccess = true;
  h.id = quint32(ReadBinary(Ordered(start, 4), 4));
  h.access = b_[start + 4];
  h.status = b_[start + 5];
  const quint8* mu = Ordered(start + 6, 2);
  const quint8 unitByte1 = mu[0];
  const quint8 unitByte2 = mu[1];
  h.medium = quint8(((unitByte2 >> 6) << 2) | (unitByte1 >> 6));
  const bool binary = h.status & 0x80;
  const bool fixedDate = h.status & 0x40;

  // The physical units of the fixed data structure: power of ten and unit.
  struct Unit {
    const char* quantity;
    const char* unit;
    qint8 exponent;
  };
  auto unitOf = [](int code) -> Unit {
    if (code >= 0x02 && code <= 0x0A) return {"Energy", "Wh", qint8(code - 0x02)};
    if (code >= 0x0B && code <= 0x13) return {"Energy", "J", qint8(code - 0x0B + 3)};
    if (code >= 0x14 && code <= 0x1C) return {"Power", "W", qint8(code - 0x14)};
    if (code >= 0x1D && code <= 0x25) return {"Power", "J/h", qint8(code - 0x1D + 3)};
    if (code >= 0x26 && code <= 0x2E) return {"Volume", "m^3", qint8(code - 0x26 - 6)};
    if (code >= 0x2F && code <= 0x37) return {"Volume flow", "m^3/h", qint8(code - 0x2F - 6)};
    if (code == 0x38) return {"Temperature", "°C", -3};
    if (code == 0x39) return {"H.C.A. units", "", 0};
    if (code == 0x00) return {"Time (h, m, s)", "", 0};
    if (code == 0x01) return {"Date (D, M, Y)", "", 0};
    if (code == 0x3F) return {"Without unit", "", 0};
    return {"Reserved", "", 0};
  };
  Unit units[2] = {unitOf(unitByte1 & 0x3F), unitOf(unitByte2 & 0x3F)};
  // 3Eh, "same but historic": counter 2 is counter 1's quantity at the
  // fixed date.
  const bool historic = (unitByte2 & 0x3F) == 0x3E;
  if (historic) units[1] = units[0];

  for (int k = 0; k < 2; ++k) {
    const qsizetype at = start + 8 + 4 * k;
    Record r;
    r.offset = quint16(at);
    r.length = 4;
    r.msbFirst = msbFirst_;
    const bool stored = fixedDate || (k == 1 && historic);
    r.function = stored ? Function::Stored : Function::Actual;
    r.storage = stored ? 1 : 0;
    r.quantity = units[k].quantity;
    r.unit = units[k].unit;
    r.exponent = units[k].exponent;
    const quint8* p = Ordered(at, 4);
    qint64 value = 0;
    if (binary) {
      r.kind = ValueKind::Integer;
      r.mantissa = qint32(ReadBinary(p, 4));
    } else if (ReadBcd(p, 4, value)) {
      r.kind = ValueKind::Integer;
      r.mantissa = value;
    } else {
      r.kind = ValueKind::Invalid;
    }
    reply_.records.push_back(r);
  }
  pos_ += 16;
}

bool Walker::Difes(Record& r, quint8 dif) {
  bool more = dif & 0x80;
  for (int i = 0; more; ++i) {
    if (i == kMaxExtensions) {
      Fail("more than 10 DIFEs");
      return false;
    }
    if (pos_ >= end_) {
      Fail("the telegram ends inside its DIFEs");
      return false;
    }
    // Each DIFE adds the next bits of the storage number, tariff and subunit.
    const quint8 dife = b_[pos_++];
    r.storage |= quint64(dife & 0x0F) << (1 + 4 * i);
    r.tariff |= quint32((dife >> 4) & 3) << (2 * i);
    r.subunit |= quint16(((dife >> 6) & 1) << i);
    more = dife & 0x80;
  }
  return true;
}

bool Walker::Vif(Record& r, vif::Meaning& m) {
  if (pos_ >= end_) {
    Fail("the telegram ends before its VIF");
    return false;
  }
  const quint8 vifByte = b_[pos_++];
  const quint8 code = vifByte & 0x7F;
  bool more = vifByte & 0x80;
  bool readExtensions = true;
  int extensions = 0;
  if (code == 0x7C) {
    // Plain text in place of the VIF: a length byte and the text; any VIFEs
    // follow the text.
    if (pos_ >= end_ || Left() < 1 + b_[pos_]) {
      Fail("the telegram ends inside its plain-text VIF");
      return false;
    }
    r.plainTextLength = b_[pos_];
    r.plainTextOffset = quint16(pos_ + 1);
    pos_ += 1 + r.plainTextLength;
    if (r.plainTextLength == 0) m.quantity = "Plain text";
  } else if (vifByte == 0xFD || vifByte == 0xFB) {
    if (pos_ >= end_) {
      Fail("the telegram ends before the code of its extended VIF");
      return false;
    }
    const quint8 table = b_[pos_++];
    ++extensions;
    (vifByte == 0xFD ? vif::TableFd : vif::TableFb)(table & 0x7F, m);
    more = table & 0x80;
  } else {
    vif::Primary(code, m);
    // Manufacturer-specific VIF: its VIFEs are the maker's too.
    readExtensions = code != 0x7F;
  }
  while (more) {
    if (++extensions > kMaxExtensions) {
      Fail("more than 10 VIFEs");
      return false;
    }
    if (pos_ >= end_) {
      Fail("the telegram ends inside its VIFEs");
      return false;
    }
    const quint8 vife = b_[pos_++];
    more = vife & 0x80;
    if (readExtensions) readExtensions = vif::Combinable(vife & 0x7F, m);
  }
  return true;
}

void Walker::Records() {
  // Data bytes by the DIF's data field; variable length (D) is read from its
  // length byte, special functions (F) are handled on their own.
  static constexpr int kDataBytes[16] = {0, 1, 2, 3, 4, 4, 6, 8, 0, 1, 2, 3, 4, 0, 6, 0};
  reply_.records.reserve(reply_.records.size() + size_t(Left() / 5));
  while (pos_ < end_) {
    const qsizetype start = pos_;
    const quint8 dif = b_[pos_];
    if ((dif & 0x0F) == 0x0F) {
      if (dif == 0x2F) {  // idle filler
        ++pos_;
        continue;
      }
      if (dif != 0x0F && dif != 0x1F) {
        Fail(QStringLiteral("DIF %1 is a special function that a reply does not carry")
                 .arg(Hex2(dif)));
        return;
      }
      // The maker's own data up to the end of the telegram.
      Record r;
      r.offset = quint16(start);
      r.length = quint16(end_ - start);
      r.msbFirst = msbFirst_;
      r.function = dif == 0x0F ? Function::ManufacturerData : Function::MoreRecordsFollow;
      r.quantity = "Manufacturer data";
      r.kind = end_ - start > 1 ? ValueKind::Hex : ValueKind::None;
      r.valueOffset = quint16(start + 1);
      r.valueLength = quint16(end_ - start - 1);
      reply_.records.push_back(r);
      reply_.moreRecordsFollow = dif == 0x1F;
      pos_ = end_;
      return;
    }

    Record r;
    r.offset = quint16(start);
    r.msbFirst = msbFirst_;
    r.function = Function((dif >> 4) & 3);
    r.storage = (dif >> 6) & 1;
    ++pos_;
    vif::Meaning m;
    if (!Difes(r, dif) || !Vif(r, m)) return;

    const int field = dif & 0x0F;
    int n = kDataBytes[field];
    if (field == 0xD) {
      if (!VariableValue(r, pos_, n)) return;
    } else {
      if (Left() < n) {
        Fail(QStringLiteral("it needs %1 data bytes, %2 are left").arg(n).arg(Left()));
        return;
      }
      Value(r, m, field, pos_, n);
    }
    pos_ += n;
    r.length = quint16(pos_ - start);
    r.quantity = m.quantity;
    r.unit = m.unit;
    r.unitPer = m.unitPer;
    r.exponent = qint8(m.exponent);
    r.notes = m.notes;
    r.noteCount = m.noteCount;
    reply_.records.push_back(r);
  }
}

// Decodes the frame at bytes[begin, begin + size) into `reply`; `first`
// makes its header the reply's.
void DecodeOne(FullReply& reply, qsizetype begin, qsizetype size) {
  const auto* b = reinterpret_cast<const quint8*>(reply.bytes.constData()) + begin;
  const int number = ++reply.frames;
  reply.moreRecordsFollow = false;
  const bool first = number == 1;
  // Named only in an error: most telegrams have none, and the text costs
  // more than decoding a record.
  const auto telegram = [number] { return QStringLiteral("Telegram %1").arg(number); };
  if (size < 9 || b[0] != kLongStart || b[3] != kLongStart || b[1] != b[2] || b[1] < 3) {
    AddError(reply, telegram() + " is not a long frame");
    return;
  }
  const int length = b[1];
  qsizetype dataEnd = 4 + length;
  if (size != length + 6) {
    AddError(reply, QStringLiteral("%1: its length byte says %2 bytes, %3 came")
                        .arg(telegram())
                        .arg(length + 6)
                        .arg(size));
    dataEnd = qMin(dataEnd, size - 2);
  } else {
    quint8 sum = 0;
    for (qsizetype i = 4; i < dataEnd; ++i) sum = quint8(sum + b[i]);
    if (sum != b[dataEnd]) AddError(reply, telegram() + ": checksum error");
    if (b[dataEnd + 1] != kStop) AddError(reply, telegram() + ": no stop byte");
  }
  if (dataEnd < 7) return;

  Header h;
  h.c = b[4];
  h.a = b[5];
  h.ci = b[6];
  // Bit 2 of the CI field: mode 2, most significant byte first.
  const bool msbFirst = h.ci == 0x76 || h.ci == 0x77;
  Walker walker(reply, begin + 7, begin + dataEnd, msbFirst);
  bool records = false;
  bool ok = true;
  switch (h.ci) {
    case 0x72:
    case 0x76:
      ok = walker.LongHeader(h);
      records = true;
      break;
    case 0x7A:
      ok = walker.ShortHeader(h);
      records = true;
      break;
    case 0x78:
      records = true;
      break;
    case 0x73:
    case 0x77:
      walker.FixedStructure(h);
      break;
    case 0x70: {
      const int code = walker.Left() > 0 ? *walker.At(walker.Pos()) : 0;
      AddError(reply, QStringLiteral("Application error: %1")
                          .arg(code < int(std::size(kApplicationErrors)) ? kApplicationErrors[code]
                                                                         : "Reserved"));
      break;
    }
    default:
      AddError(
          reply,
          QStringLiteral("%1: CI field %2 is not a reply with data").arg(telegram(), Hex2(h.ci)));
      break;
  }
  if (first) {
    reply.header = h;
  } else if (h.hasId && reply.header.hasId &&
             (h.id != reply.header.id || h.manufacturer != reply.header.manufacturer)) {
    AddError(reply, telegram() + " comes from another meter");
    return;
  }
  if (ok && records) walker.Records();
}

}  // namespace

FullReply DecodeFrame(QByteArrayView frame) {
  FullReply reply;
  if (frame.size() > kMaxBytes) {
    AddError(reply, "Telegram 1 is not a long frame");
    return reply;
  }
  reply.bytes = frame.toByteArray();
  DecodeOne(reply, 0, reply.bytes.size());
  return reply;
}

FullReply DecodeFrames(const std::vector<QByteArray>& frames) {
  FullReply reply;
  qsizetype total = 0;
  for (const QByteArray& frame : frames) total += frame.size();
  reply.bytes.reserve(qMin(total, kMaxBytes));
  for (const QByteArray& frame : frames) {
    if (reply.bytes.size() + frame.size() > kMaxBytes) {
      AddError(reply, QStringLiteral("Only %1 telegrams fit into one reading").arg(reply.frames));
      break;
    }
    const qsizetype begin = reply.bytes.size();
    reply.bytes.append(frame);
    DecodeOne(reply, begin, frame.size());
  }
  return reply;
}

}  // namespace tarvio::full

#include "core/JsonWriter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tarvio {
namespace {

// The character after the backslash that stands for a byte in a string, 'u'
// for \u00xx, 0 for a byte written as it is.
constexpr auto kEscapes = [] {
  std::array<char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[size_t(c)] = 'u';
  table['\b'] = 'b';
  table['\f'] = 'f';
  table['\n'] = 'n';
  table['\r'] = 'r';
  table['\t'] = 't';
  table['"'] = '"';
  table['\\'] = '\\';
  return table;
}();

constexpr char kLowerHex[] = "0123456789abcdef";

// "00 " ... "FF ": a byte's hex pair and the space after it, in the order
// of the bytes in memory.
constexpr auto kHexWords = [] {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::array<quint32, 256> table{};
  for (quint32 b = 0; b < 256; ++b) {
    const char text[4] = {kDigits[b >> 4], kDigits[b & 0xF], ' ', 0};
    table[b] = std::bit_cast<quint32>(text);
  }
  return table;
}();

constexpr quint64 kPow2_53 = quint64(1) << 53;

char* Escape(char* p, char16_t c, char how) {
  *p++ = '\\';
  *p++ = how;
  if (how == 'u') {
    for (int shift = 12; shift >= 0; shift -= 4) *p++ = kLowerHex[(c >> shift) & 0xF];
  }
  return p;
}

// A byte of a string: as it is or escaped.
inline char* PutByte(char* p, unsigned char c) {
  const char how = kEscapes[c];
  if (how == 0) {
    *p++ = char(c);
    return p;
  }
  return Escape(p, c, how);
}

template <typename T>
T Load(const char* p) {
  T value;
  std::memcpy(&value, p, sizeof value);
  return value;
}

template <typename T>
void Store(char* p, T value) {
  std::memcpy(p, &value, sizeof value);
}

// Whether one of eight bytes is a control character, a quote or a
// backslash (the bit tricks find a byte below a bound and a zero byte).
inline bool NeedsEscape(quint64 bytes) {
  constexpr quint64 kOnes = 0x0101010101010101;
  constexpr quint64 kHigh = 0x8080808080808080;
  auto zero = [](quint64 v) { return (v - kOnes) & ~v & kHigh; };
  const quint64 control = (bytes - 0x20 * kOnes) & ~bytes & kHigh;
  return (control | zero(bytes ^ ('"' * kOnes)) | zero(bytes ^ ('\\' * kOnes))) != 0;
}

// Copies n bytes that need no escape to p, eight or four at a time (the last
// word overlaps the one before rather than reaching past the end); false,
// with p's bytes undefined, when one needs an escape.
bool CopyPlain(char* p, const char* s, size_t n) {
  if (n >= 8) {
    size_t i = 0;
    for (; i + 8 < n; i += 8) {
      const auto word = Load<quint64>(s + i);
      if (NeedsEscape(word)) return false;
      Store(p + i, word);
    }
    const auto last = Load<quint64>(s + n - 8);
    if (NeedsEscape(last)) return false;
    Store(p + n - 8, last);
    return true;
  }
  if (n >= 4) {
    const auto first = Load<quint32>(s);
    const auto last = Load<quint32>(s + n - 4);
    if (NeedsEscape(first | quint64(last) << 32)) return false;
    Store(p, first);
    Store(p + n - 4, last);
    return true;
  }
  for (size_t i = 0; i < n; ++i) {
    if (kEscapes[static_cast<unsigned char>(s[i])] != 0) return false;
    p[i] = s[i];
  }
  return true;
}

// Text with something to escape, byte by byte. Kept out of the common path,
// which then needs fewer registers.
[[gnu::noinline]] char* PutEscaped(char* p, std::string_view utf8) {
  for (const char c : utf8) p = PutByte(p, static_cast<unsigned char>(c));
  return p;
}

// A number from its shortest digits (d.ddd × 10^exponent): -0.0ddd, d.ddd,
// ddd00 or d.ddde±xx, whichever is shorter, the plain form when both are as
// long; so never more than a sign, 17 digits, a point and e-308.
char* PutDigits(char* p, bool negative, const char* digits, int count, int exponent) {
  const int point = exponent + 1;  // digits before the decimal point
  const int magnitude = std::abs(exponent);
  const int exponentLength = count + (count > 1 ? 1 : 0) + 2 + (magnitude >= 100 ? 3 : 2);
  const int plainLength = point <= 0 ? 2 - point + count : point < count ? count + 1 : point;
  if (negative) *p++ = '-';
  if (plainLength > exponentLength) {
    *p++ = digits[0];
    if (count > 1) {
      *p++ = '.';
      p = json::Put(p, std::string_view(digits + 1, size_t(count - 1)));
    }
    *p++ = 'e';
    *p++ = exponent < 0 ? '-' : '+';
    if (magnitude < 10) *p++ = '0';
    return std::to_chars(p, p + 3, magnitude).ptr;
  }
  if (point <= 0) {
    p = json::Put(p, "0.");
    std::memset(p, '0', size_t(-point));
    return json::Put(p - point, std::string_view(digits, size_t(count)));
  }
  if (point < count) {
    p = json::Put(p, std::string_view(digits, size_t(point)));
    *p++ = '.';
    return json::Put(p, std::string_view(digits + point, size_t(count - point)));
  }
  p = json::Put(p, std::string_view(digits, size_t(count)));
  std::memset(p, '0', size_t(point - count));
  return p + (point - count);
}

}  // namespace

namespace json {

char* PutText(char* p, std::string_view utf8) {
  // Most text needs no escape at all and is copied whole.
  if (CopyPlain(p, utf8.data(), utf8.size())) return p + utf8.size();
  return PutEscaped(p, utf8);
}

char* PutLatin1(char* p, QByteArrayView bytes, bool reversed) {
  const qsizetype n = bytes.size();
  for (qsizetype i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(bytes[reversed ? n - 1 - i : i]);
    if (c < 0x80) {
      p = PutByte(p, c);
    } else {
      *p++ = char(0xC0 | (c >> 6));
      *p++ = char(0x80 | (c & 0x3F));
    }
  }
  return p;
}

char* PutHexWords(char* p, QByteArrayView bytes, bool reversed) {
  const qsizetype n = bytes.size();
  if (n == 0) return p;
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  // Each pair is stored with its space as four bytes, the fourth overwritten
  // by the next pair; the last pair goes without its space.
  const qsizetype step = reversed ? -1 : 1;
  const unsigned char* byte = reversed ? b + n - 1 : b;
  for (qsizetype i = 1; i < n; ++i, byte += step, p += 3) Store(p, kHexWords[*byte]);
  std::memcpy(p, &kHexWords[*byte], 2);
  return p + 2;
}

char* PutLongInteger(char* p, qint64 value) {
  return std::to_chars(p, p + 20, value).ptr;
}

char* PutNumber(char* p, double value) {
  if (!std::isfinite(value)) return Put(p, "null");
  // A whole number that a double holds exactly, as an integer.
  if (std::fabs(value) <= double(kPow2_53) && std::trunc(value) == value) {
    return PutInteger(p, qint64(value));
  }
  // The shortest digits that give back the double: d.ddde±xx.
  char text[32];
  const char* const end =
      std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
  const char* t = text;
  const bool negative = *t == '-';
  if (negative) ++t;
  char digits[20];
  int count = 0;
  for (; t < end && *t != 'e'; ++t) {
    if (*t != '.') digits[count++] = *t;
  }
  int exponent = 0;
  std::from_chars(t + 1 + (t[1] == '+'), end, exponent);
  return PutDigits(p, negative, digits, count, exponent);
}

char* PutDecimal(char* p, qint64 mantissa, int exponent) {
  const bool negative = mantissa < 0;
  quint64 magnitude = negative ? 0 - quint64(mantissa) : quint64(mantissa);
  if (magnitude >= 1'000'000'000'000'000 || exponent < -250 || exponent > 250) {
    // The nearest double, read from the decimal text.
    char text[48];
    char* end = std::to_chars(text, text + 24, mantissa).ptr;
    *end++ = 'e';
    end = std::to_chars(end, text + sizeof text, exponent).ptr;
    *end = 0;
    double value = 0;
    if (std::from_chars(text, end, value).ec == std::errc::result_out_of_range) {
      // Beyond the doubles, or below the normal ones: strtod says which
      // (the text has no decimal point, so the locale does not matter).
      value = std::strtod(text, nullptr);
    }
    return PutNumber(p, value);
  }
  if (magnitude == 0) return PutInteger(p, 0);
  // Up to 15 significant digits, each decimal in the range of normal doubles
  // names a double of its own, so its digits are that double's shortest.
  while (magnitude % 10 == 0) {
    magnitude /= 10;
    ++exponent;
  }
  char digits[20];
  const int count = int(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
  if (exponent >= 0 && count + exponent <= 16) {
    quint64 whole = magnitude;
    for (int i = 0; i < exponent; ++i) whole *= 10;
    if (whole <= kPow2_53) return PutInteger(p, negative ? -qint64(whole) : qint64(whole));
  }
  return PutDigits(p, negative, digits, count, exponent + count - 1);
}

}  // namespace json

JsonWriter::JsonWriter(qsizetype capacity) {
  Grow(std::max<qsizetype>(capacity, 16));
}

void JsonWriter::Grow(qsizetype n) {
  const qsizetype used = cursor_ - begin_;
  text_.resize(std::max<qsizetype>(2 * (end_ - begin_), used + n));
  begin_ = text_.data();
  cursor_ = begin_ + used;
  end_ = begin_ + text_.size();
}

void JsonWriter::String(QStringView text) {
  char* p = BeginValue(text.size() * json::kEscapedRoom + 2);
  *p++ = '"';
  const char16_t* s = text.utf16();
  const char16_t* const end = s + text.size();
  while (s < end) {
    const char16_t u = *s++;
    if (u < 0x80) {
      p = PutByte(p, static_cast<unsigned char>(u));
    } else if (u < 0x800) {
      *p++ = char(0xC0 | (u >> 6));
      *p++ = char(0x80 | (u & 0x3F));
    } else if (QChar::isHighSurrogate(u) && s < end && QChar::isLowSurrogate(*s)) {
      const char32_t c = QChar::surrogateToUcs4(u, *s++);
      *p++ = char(0xF0 | (c >> 18));
      *p++ = char(0x80 | ((c >> 12) & 0x3F));
      *p++ = char(0x80 | ((c >> 6) & 0x3F));
      *p++ = char(0x80 | (c & 0x3F));
    } else if (QChar::isSurrogate(u)) {
      // Half a pair is no character that UTF-8 can carry.
      p = Escape(p, u, 'u');
    } else {
      *p++ = char(0xE0 | (u >> 12));
      *p++ = char(0x80 | ((u >> 6) & 0x3F));
      *p++ = char(0x80 | (u & 0x3F));
    }
  }
  *p++ = '"';
  EndValue(p);
}

QByteArray JsonWriter::Take() {
  text_.truncate(cursor_ - begin_);
  QByteArray text = std::move(text_);
  text_ = QByteArray();
  begin_ = cursor_ = end_ = nullptr;
  comma_ = false;
  return text;
}

}  // namespace tarvio

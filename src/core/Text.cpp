/*
 * Converts between QString and Windows-1252 bytes, reads decimal and hexadecimal text, and prints
 * bytes as upper-case hex. Both code page directions share one 32-entry table for bytes
 * 0x80..0x9F; every other byte stands for the Unicode character of the same number. The three hex
 * printers differ only in the separators they hand to one writer.
 */
#include "core/Text.h"

#include <QRegularExpression>

#include <array>

namespace tarvio {
namespace {

// 0x80..0x9F of Windows-1252; 0 where the code page has no character.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// `before` goes ahead of the first byte and `between` ahead of each later one, a zero char writing
// nothing. For 10 5B: HexSpaced gives " 10 5B" (2 × 3 characters), HexWords "10 5B" (one fewer)
// and HexPlain "105B" (2 × 2).
QString Hex(const QByteArray& bytes, char before, char between) {
  static constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  const qsizetype n = bytes.size();
  if (n == 0) return {};
  const qsizetype width = between ? 3 : 2;
  // The size is exact, so every uninitialised character is overwritten by the loop.
  QString out(n * width - (between && !before ? 1 : 0), Qt::Uninitialized);
  QChar* p = out.data();
  for (qsizetype i = 0; i < n; ++i) {
    const char separator = i == 0 ? before : between;
    if (separator) *p++ = QLatin1Char(separator);
    const auto b = static_cast<unsigned char>(bytes[i]);
    *p++ = QChar(kDigits[b >> 4]);
    *p++ = QChar(kDigits[b & 0x0F]);
  }
  return out;
}

}  // namespace

QByteArray ToCp1252(const QString& text) {
  QByteArray out;
  out.reserve(text.size());
  for (QChar c : text) {
    const char16_t u = c.unicode();
    // The five bytes the code page leaves undefined were read as the control
    // characters of the same number, and go back as those bytes: a file read
    // and written again keeps every byte.
    const bool undefined = u >= 0x80 && u <= 0x9F && kHigh[u - 0x80] == 0;
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF) || undefined) {
      out.append(static_cast<char>(u));
      continue;
    }
    // A character found in no defined table slot, including anything above 0xFF, becomes '?'; a
    // surrogate pair gives two of them.
    char mapped = '?';
    for (size_t i = 0; i < kHigh.size(); ++i) {
      if (kHigh[i] != 0 && kHigh[i] == u) mapped = static_cast<char>(0x80 + i);
    }
    out.append(mapped);
  }
  return out;
}

QString FromCp1252(const QByteArray& bytes) {
  QString out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x80 && b <= 0x9F) {
      const char16_t u = kHigh[b - 0x80];
      // Undefined slots come back as the control character of the byte's own number, which
      // ToCp1252 writes back as that byte.
      out.append(QChar(u != 0 ? u : char16_t(b)));
    } else {
      out.append(QChar(char16_t(b)));
    }
  }
  return out;
}

bool AllDigits(const QString& text) {
  if (text.isEmpty()) return false;
  for (QChar c : text) {
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

std::optional<int> BoundedNumber(const QString& text, int max) {
  if (!AllDigits(text)) return std::nullopt;
  qint64 value = 0;
  for (QChar c : text) {
    value = value * 10 + (c.unicode() - u'0');
    // Checked after each digit, so the value stays within max*10+9 and no length of text can
    // overflow: "0042" with max 50 gives 42, "51" gives nullopt.
    if (value > max) return std::nullopt;
  }
  return int(value);
}

QString HexSpaced(const QByteArray& bytes) {
  return Hex(bytes, ' ', ' ');
}
QString HexWords(const QByteArray& bytes) {
  return Hex(bytes, 0, ' ');
}
QString HexPlain(const QByteArray& bytes) {
  return Hex(bytes, 0, 0);
}

std::optional<QByteArray> ParseHexArgs(const QStringList& args, QString* error) {
  static const QRegularExpression kSpace(QStringLiteral("\\s+"));
  QByteArray out;
  for (const QString& arg : args) {
    for (const QString& word : arg.split(kSpace, Qt::SkipEmptyParts)) {
      // Pairs are counted within each word: "105B 16" gives three bytes, while "105 B16" fails on
      // "105". No arguments, or only white space, give an empty array rather than nullopt.
      if (word.size() % 2 != 0) {
        if (error) *error = QStringLiteral("'%1' is not a sequence of hex byte pairs").arg(word);
        return std::nullopt;
      }
      for (qsizetype i = 0; i < word.size(); i += 2) {
        const int hi = HexDigitValue(word[i]);
        const int lo = HexDigitValue(word[i + 1]);
        if (hi < 0 || lo < 0) {
          if (error) *error = QStringLiteral("'%1' is not a sequence of hex byte pairs").arg(word);
          return std::nullopt;
        }
        out.append(static_cast<char>(hi * 16 + lo));
      }
    }
  }
  return out;
}

}  // namespace tarvio

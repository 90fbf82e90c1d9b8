#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarvio {

// Files exchanged with the Windows program are 8-bit Windows-1252 text.
QByteArray ToCp1252(const QString& text);  // unmappable characters become '?'
QString FromCp1252(const QByteArray& bytes);

// The value of a hexadecimal digit (either case), or -1.
inline int HexDigitValue(QChar c) {
  const char16_t u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  return -1;
}

// The number fields' key rule: the digits 0 to 9 and Backspace pass.
inline bool DigitOrBackspace(QChar key) {
  return (key >= u'0' && key <= u'9') || key == QChar(8);
}

// Whether the text is one or more ASCII digits (QChar::isDigit would let
// other scripts' digits in).
bool AllDigits(const QString& text);
// The number that a text of decimal digits holds (leading zeros allowed)
// when it is at most `max`; nullopt for an empty text, any other character,
// or a larger number however many digits it has.
std::optional<int> BoundedNumber(const QString& text, int max);

// " 10 5B 05 60 16": every byte as a space and two upper-case hex digits.
QString HexSpaced(const QByteArray& bytes);
// "10 5B 05 60 16": upper-case hex bytes separated by single spaces.
QString HexWords(const QByteArray& bytes);
// "105B056016": upper-case hex with no separator (the reply text).
QString HexPlain(const QByteArray& bytes);

// Bytes given as hex on a command line: each argument is split at white space
// into pairs of hex digits, any case. Empty when an argument is not such text.
std::optional<QByteArray> ParseHexArgs(const QStringList& args, QString* error = nullptr);

}  // namespace tarvio

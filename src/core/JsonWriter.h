#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>
#include <QtGlobal>

#include <cstddef>
#include <cstring>
#include <string_view>

// Compact JSON text written straight into one growing buffer, for output that
// is made often (a line per meter, a frame decoded in a script's loop):
// building a QJsonObject and serializing it costs many times the decoding.
//
// The text is byte for byte what QJsonDocument::toJson(Compact) gives for the
// same values, so scripts see no difference: strings escape `"`, `\` and every
// control character (\b \f \n \r \t, otherwise \u00xx) and keep other text as
// UTF-8; a whole double of at most 2^53 prints as an integer, any other double
// as the shorter of plain and exponent notation of its shortest digits, and
// NaN and infinities as null. Members are written in the order they are
// given: the caller orders the keys.
namespace tarvio {

// A member's name, kept as the text that introduces its value ("name":).
// Names are written as they are, so each is checked when the program is
// built: printable ASCII without a quote or backslash.
class JsonKey {
 public:
  template <std::size_t N>
  consteval JsonKey(const char (&name)[N]) {
    static_assert(N + 2 <= sizeof text_, "a key that long");
    text_[0] = '"';
    for (std::size_t i = 0; i + 1 < N; ++i) {
      const char c = name[i];
      if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') throw "a key that needs escaping";
      text_[i + 1] = c;
    }
    text_[N] = '"';
    text_[N + 1] = ':';
    size_ = N + 2;
  }
  // "name":
  constexpr std::string_view Text() const { return {text_, size_}; }

 private:
  char text_[32] = {};
  std::size_t size_ = 0;
};

// The pieces of JSON text, each written at `p` into room the caller has made
// (at most the bytes the comment names) and returning the end of what it
// wrote. JsonWriter is made of them; a caller that writes many small values
// in a row (the members of a decoded record) uses them directly, with one
// JsonWriter::BeginValue for all of them.
namespace json {

// "name": (Text().size() bytes).
inline char* PutKey(char* p, JsonKey key) {
  const std::string_view text = key.Text();
  std::memcpy(p, text.data(), text.size());
  return p + text.size();
}
// Whether a text goes into a string as it is, for texts checked when the
// program is built and then written with Put.
constexpr bool IsPlain(std::string_view text) {
  for (const char c : text) {
    if ((c >= 0 && c < 0x20) || c == '"' || c == '\\') return false;
  }
  return true;
}
// Text as it is: punctuation, or a text IsPlain has passed.
inline char* Put(char* p, std::string_view ascii) {
  std::memcpy(p, ascii.data(), ascii.size());
  return p + ascii.size();
}
// The most an escaped text grows to per byte or UTF-16 unit: \u00xx.
constexpr qsizetype kEscapedRoom = 6;
// The inside of a string: UTF-8 text, which must be valid UTF-8 (the
// program's own texts), escaped (kEscapedRoom bytes a byte).
char* PutText(char* p, std::string_view utf8);
// Bytes taken as Latin-1 characters, escaped; `reversed`: last byte first
// (kEscapedRoom bytes a byte).
char* PutLatin1(char* p, QByteArrayView bytes, bool reversed = false);
// Bytes as upper-case hex pairs separated by spaces, "0F 00 16" (3 bytes a
// byte).
char* PutHexWords(char* p, QByteArrayView bytes, bool reversed = false);
// Integers take at most 20 bytes, every other number at most kNumberRoom.
char* PutLongInteger(char* p, qint64 value);
inline char* PutInteger(char* p, qint64 value) {
  if (value >= 0 && value < 10) {
    *p = char('0' + value);
    return p + 1;
  }
  return PutLongInteger(p, value);
}
constexpr qsizetype kNumberRoom = 24;
char* PutNumber(char* p, double value);
// mantissa × 10^exponent: the text PutNumber gives for the double nearest to
// it, made from the digits without the double's arithmetic where they are
// known to be that double's shortest digits.
char* PutDecimal(char* p, qint64 mantissa, int exponent);

}  // namespace json

class JsonWriter {
 public:
  explicit JsonWriter(qsizetype capacity = 1024);

  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  // The next value is the member `key` of the object being written.
  void Key(JsonKey key) {
    char* p = BeginValue(qsizetype(key.Text().size()));
    cursor_ = json::PutKey(p, key);
    comma_ = false;
  }

  void Null() { EndValue(json::Put(BeginValue(4), "null")); }
  void Bool(bool value) { EndValue(json::Put(BeginValue(5), value ? "true" : "false")); }
  void Integer(qint64 value) { EndValue(json::PutInteger(BeginValue(20), value)); }
  void Number(double value) { EndValue(json::PutNumber(BeginValue(json::kNumberRoom), value)); }
  void Decimal(qint64 mantissa, int exponent) {
    EndValue(json::PutDecimal(BeginValue(json::kNumberRoom), mantissa, exponent));
  }
  void String(std::string_view utf8) {
    char* p = BeginValue(qsizetype(utf8.size()) * json::kEscapedRoom + 2);
    *p++ = '"';
    p = json::PutText(p, utf8);
    *p++ = '"';
    EndValue(p);
  }
  void String(QStringView text);

  // A string made of parts: BeginString, any of the parts, EndString.
  void BeginString() {
    char* p = BeginValue(1);
    *p = '"';
    cursor_ = p + 1;
  }
  void Utf8(std::string_view utf8) {
    Reserve(qsizetype(utf8.size()) * json::kEscapedRoom);
    cursor_ = json::PutText(cursor_, utf8);
  }
  void Latin1(QByteArrayView bytes, bool reversed = false) {
    Reserve(bytes.size() * json::kEscapedRoom);
    cursor_ = json::PutLatin1(cursor_, bytes, reversed);
  }
  void HexWords(QByteArrayView bytes, bool reversed = false) {
    Reserve(bytes.size() * 3);
    cursor_ = json::PutHexWords(cursor_, bytes, reversed);
  }
  void EndString() { Close('"'); }

  // A value written through the json:: functions: room for `n` bytes after
  // the comma that separates it from the value before, and where it goes;
  // EndValue(end) takes what was written up to `end`, at most n bytes.
  char* BeginValue(qsizetype n) {
    Reserve(n + 1);
    char* p = cursor_;
    *p = ',';
    p += comma_ ? 1 : 0;
    limit_ = p + n;
    return p;
  }
  void EndValue(char* end) {
    // Past the room asked for, the writing may have run past the buffer.
    Q_ASSERT(end >= cursor_ && end <= limit_);
    cursor_ = end;
    comma_ = true;
  }

  // The text written so far; the writer is empty afterwards.
  QByteArray Take();

 private:
  void Open(char bracket) {
    char* p = BeginValue(1);
    *p = bracket;
    cursor_ = p + 1;
    comma_ = false;
  }
  void Close(char bracket) {
    Reserve(1);
    *cursor_++ = bracket;
    comma_ = true;
  }
  // Room for `n` more bytes at cursor_.
  void Reserve(qsizetype n) {
    if (end_ - cursor_ < n) Grow(n);
  }
  void Grow(qsizetype n);

  QByteArray text_;
  char* begin_ = nullptr;  // text_'s bytes; cursor_ and end_ point into them
  char* cursor_ = nullptr;
  char* end_ = nullptr;
  // A value was written at this level, so the next one needs a comma.
  bool comma_ = false;
  char* limit_ = nullptr;  // the end of the room the last BeginValue made
};

}  // namespace tarvio

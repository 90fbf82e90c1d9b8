#include "core/Formats.h"
#include "core/Text.h"

#include <gtest/gtest.h>

namespace tarvio {
namespace {

TEST(Text, Cp1252RoundTripsTheHighRangeAndReplacesTheUnmappable) {
  const QString text = QString::fromUtf8("\u20ac \u00e4\u00f6 \u2013 \u0160");
  const QByteArray bytes = ToCp1252(text);
  EXPECT_EQ(bytes, QByteArray("\x80 \xe4\xf6 \x96 \x8a"));
  EXPECT_EQ(FromCp1252(bytes), text);
  EXPECT_EQ(ToCp1252(QString::fromUtf8("\u4e00")), QByteArray("?"));
  // Every byte comes back, the five the code page leaves undefined included
  // (a device file's description holding 81h is saved again as 81h).
  QByteArray all;
  for (int b = 0; b < 256; ++b) all.append(char(b));
  EXPECT_EQ(ToCp1252(FromCp1252(all)), all);
  // A control character other than those five has no byte of its own.
  EXPECT_EQ(ToCp1252(QString(QChar(0x80))), QByteArray("?"));
}

TEST(Text, HexForms) {
  const QByteArray b("\x10\x5b\x05\x60\x16", 5);
  EXPECT_EQ(HexSpaced(b), " 10 5B 05 60 16");
  EXPECT_EQ(HexWords(b), "10 5B 05 60 16");
  EXPECT_EQ(HexPlain(b), "105B056016");
  EXPECT_EQ(HexWords({}), "");
}

TEST(Text, ParseHexArgs) {
  EXPECT_EQ(ParseHexArgs({"10 5b", "0560\t16"}), QByteArray("\x10\x5b\x05\x60\x16", 5));
  EXPECT_EQ(ParseHexArgs({}), QByteArray());
  EXPECT_EQ(ParseHexArgs({"  "}), QByteArray());
  QString error;
  EXPECT_FALSE(ParseHexArgs({"E5", "123"}, &error).has_value());
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(ParseHexArgs({"GG"}).has_value());
}

TEST(Formats, TimeZoneIsStrippedFromTheLongTimeFormat) {
  EXPECT_EQ(SystemFormats::StripTimeZone("HH:mm:ss t"), "HH:mm:ss");
  EXPECT_EQ(SystemFormats::StripTimeZone("h:mm:ss AP tttt"), "h:mm:ss AP");
  EXPECT_EQ(SystemFormats::StripTimeZone("HH 'at' mm"), "HH 'at' mm");
}

TEST(Formats, TheShortDateIsNumericInEveryLocale) {
  const QDate date(2026, 12, 6);
  const struct {
    QLocale locale;
    const char* date;
  } cases[] = {
      // The C locale's short date names the month: a four-digit numeric one
      // takes its place.
      {QLocale::c(), "06.12.2026"},
      {QLocale(QLocale::German, QLocale::Germany), "06.12.26"},
      {QLocale(QLocale::English, QLocale::UnitedStates), "12/6/26"},
      {QLocale(QLocale::English, QLocale::UnitedKingdom), "06/12/2026"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale.name().toStdString());
    EXPECT_EQ(SystemFormats(c.locale).ShortDate(date), c.date);
  }
  EXPECT_EQ(SystemFormats(QLocale::c()).LongTime(QTime(14, 5, 9)), "14:05:09");
}

TEST(Text, AddressCellsHoldDigitsOnlyAndNoMoreThanTheLimit) {
  const struct {
    const char* text;
    std::optional<int> number;
  } cases[] = {
      {"7", 7},
      {"0007", 7},
      {"250", 250},
      {"0", 0},
      {"251", {}},
      {"", {}},
      {" 7", {}},
      {"7a", {}},
      {"-1", {}},
      {"+5", {}},
      {"٣", {}},                     // an Arabic-Indic three is no ASCII digit
      {"99999999999999999999", {}},  // far beyond any integer: larger, never wrapped
      {"00000000000000000000000250", 250},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(BoundedNumber(QString::fromUtf8(c.text), 250), c.number);
  }
  EXPECT_TRUE(AllDigits("00000001"));
  EXPECT_FALSE(AllDigits(""));
}

}  // namespace
}  // namespace tarvio

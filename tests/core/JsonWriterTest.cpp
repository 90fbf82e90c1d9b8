// The hand-written JSON writer against QJsonDocument: for the same values the
// text must be the same bytes, since scripts have read QJsonDocument's text.
#include "core/JsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

namespace tarvio {
namespace {

QByteArray QtText(const QJsonArray& array) {
  return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// Every kind of UTF-16 unit: each ASCII character (controls, quote,
// backslash, DEL), Latin-1, two- and three-byte UTF-8, a surrogate pair, and
// halves of pairs alone, also at the end.
QString EveryKindOfCharacter() {
  QString text;
  for (char16_t u = 0; u < 0x100; ++u) text += QChar(u);
  text += QStringView(u"\u07FF\u0800°€\uFFFD\uFFFF");
  text += QString::fromUcs4(U"\U0001F600\U0010FFFF");
  text += QChar(0xD800);
  text += QChar('A');
  text += QChar(0xDC00);
  text += QChar(0xDBFF);
  text += QChar(0xD800);
  return text;
}

TEST(JsonWriter, StringsAreEscapedAsQtEscapesThem) {
  const QString text = EveryKindOfCharacter();
  JsonWriter json;
  json.BeginArray();
  json.String(text);
  json.String(QStringView());
  json.EndArray();
  EXPECT_EQ(json.Take(), QtText({text, QString()}));

  // Bytes as Latin-1, forwards and backwards, and UTF-8 text in parts.
  QByteArray bytes;
  for (int b = 0; b < 256; ++b) bytes += char(b);
  QByteArray backwards = bytes;
  std::reverse(backwards.begin(), backwards.end());
  const QByteArray utf8 = "\t°C \"per\" \\h\x01";
  json.BeginArray();
  json.BeginString();
  json.Latin1(bytes);
  json.EndString();
  json.BeginString();
  json.Latin1(bytes, true);
  json.Utf8(utf8.toStdString());
  json.EndString();
  json.String(utf8.toStdString());
  json.EndArray();
  EXPECT_EQ(json.Take(), QtText({QString::fromLatin1(bytes),
                                 QString::fromLatin1(backwards) + QString::fromUtf8(utf8),
                                 QString::fromUtf8(utf8)}));

  json.BeginArray();
  json.BeginString();
  json.HexWords(QByteArray::fromHex("0f00a516"));
  json.EndString();
  json.BeginString();
  json.HexWords(QByteArray::fromHex("0f00a516"), true);
  json.EndString();
  json.BeginString();
  json.HexWords({});
  json.EndString();
  json.EndArray();
  EXPECT_EQ(json.Take(), R"(["0F 00 A5 16","16 A5 00 0F",""])");
}

// Writes `numbers` as one array with the writer and with Qt; on a
// difference, names the first number that differs.
void ExpectSameNumbers(const std::vector<double>& numbers) {
  JsonWriter json;
  QJsonArray qt;
  json.BeginArray();
  for (double d : numbers) {
    json.Number(d);
    qt.append(d);
  }
  json.EndArray();
  const QByteArray ours = json.Take();
  const QByteArray theirs = QtText(qt);
  if (ours == theirs) return;
  for (double d : numbers) {
    JsonWriter one;
    one.BeginArray();
    one.Number(d);
    one.EndArray();
    ASSERT_EQ(one.Take(), QtText({d})) << std::hexfloat << d;
  }
  FAIL() << "the arrays differ, no number alone does";
}

TEST(JsonWriter, NumbersArePrintedAsQtPrintsThem) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  // Whole numbers up to 2^53 and beyond, the switch between plain and
  // exponent notation (ties go to plain), two- and three-digit exponents,
  // subnormals, and what JSON has no number for.
  ExpectSameNumbers({0.0,
                     -0.0,
                     1,
                     -1,
                     12.565,
                     21.536703,
                     0.001,
                     0.0001,
                     0.00012,
                     1.2345e-3,
                     3e-7,
                     1e15,
                     9.007e15,
                     -9.007e15,
                     0x1p53,
                     -0x1p53,
                     0x1p53 + 2,
                     9.008e15,
                     1e16,
                     -1e16,
                     123456789012345678.0,
                     9.2233720368547758e18,
                     -9.2233720368547758e18,
                     1.2345678901234568e21,
                     1e21,
                     1.25e20,
                     1e100,
                     1.5e-100,
                     2.5e-310,
                     5e-324,
                     std::numeric_limits<double>::max(),
                     std::numeric_limits<double>::min(),
                     kInf,
                     -kInf,
                     std::nan("")});

  std::mt19937_64 random(13757);
  // Any bit pattern.
  std::vector<double> numbers;
  while (numbers.size() < 20000) {
    const double d = std::bit_cast<double>(random());
    if (std::isfinite(d)) numbers.push_back(d);
  }
  ExpectSameNumbers(numbers);
  // The values a meter gives: whole numbers of up to 16 digits with a power
  // of ten, and short decimals at every magnitude.
  numbers.clear();
  for (int i = 0; i < 20000; ++i) {
    const auto digits = qint64(random() % 9'007'199'254'740'993ULL) >> (random() % 53);
    const int exponent = int(random() % 61) - 30;
    const double value = double(i % 2 ? digits : -digits) * std::pow(10.0, exponent);
    numbers.push_back(value);
    numbers.push_back(double(digits % 100000) / 1000);
  }
  ExpectSameNumbers(numbers);
}

// A decimal, mantissa × 10^exponent, is written as the double nearest to it.
TEST(JsonWriter, DecimalsAreWrittenAsTheNearestDouble) {
  struct Decimal {
    qint64 mantissa;
    int exponent;
  };
  std::vector<Decimal> decimals = {{0, -3},
                                   {0, 400},
                                   {12565, -3},
                                   {-12565, -3},
                                   {1000, -3},
                                   {1, 15},
                                   {9007, 12},
                                   {9008, 12},
                                   {9007199254740993, 0},
                                   {123, 20},
                                   {1, -5},
                                   {12, -5},
                                   {5, -324},
                                   {1, -400},
                                   {1, 309},
                                   {-1, 400},
                                   {std::numeric_limits<qint64>::min(), -3},
                                   {std::numeric_limits<qint64>::max(), 5}};
  std::mt19937_64 random(2024);
  for (int i = 0; i < 20000; ++i) {
    // Short and long mantissas, exponents within and beyond the doubles.
    const auto mantissa = qint64(random()) >> (random() % 64);
    decimals.push_back({mantissa, int(random() % 61) - 30});
    decimals.push_back({mantissa, int(random() % 700) - 350});
  }
  JsonWriter json;
  QJsonArray qt;
  json.BeginArray();
  for (const auto& [mantissa, exponent] : decimals) {
    json.Decimal(mantissa, exponent);
    const std::string text = std::to_string(mantissa) + "e" + std::to_string(exponent);
    qt.append(std::strtod(text.c_str(), nullptr));
  }
  json.EndArray();
  const QList<QByteArray> ours = json.Take().chopped(1).mid(1).split(',');
  const QList<QByteArray> theirs = QtText(qt).chopped(1).mid(1).split(',');
  ASSERT_EQ(ours.size(), theirs.size());
  for (qsizetype i = 0; i < ours.size(); ++i) {
    ASSERT_EQ(ours[i], theirs[i]) << decimals[size_t(i)].mantissa << "e"
                                  << decimals[size_t(i)].exponent;
  }
}

TEST(JsonWriter, ObjectsAndArraysNestWithTheirCommas) {
  JsonWriter json;
  json.BeginObject();
  json.Key("a");
  json.Integer(std::numeric_limits<qint64>::min());
  json.Key("b");
  json.BeginArray();
  json.EndArray();
  json.Key("c");
  json.BeginArray();
  json.BeginObject();
  json.EndObject();
  json.BeginObject();
  json.Key("x");
  json.Null();
  json.Key("y");
  json.BeginArray();
  json.Bool(true);
  json.Bool(false);
  json.Integer(std::numeric_limits<qint64>::max());
  json.EndArray();
  json.EndObject();
  json.Null();
  json.EndArray();
  json.Key("d");
  json.String("");
  json.EndObject();
  const QJsonObject expected{
      {"a", std::numeric_limits<qint64>::min()},
      {"b", QJsonArray()},
      {"c",
       QJsonArray{QJsonObject(),
                  QJsonObject{{"x", QJsonValue::Null},
                              {"y", QJsonArray{true, false, std::numeric_limits<qint64>::max()}}},
                  QJsonValue::Null}},
      {"d", ""},
  };
  EXPECT_EQ(json.Take(), QJsonDocument(expected).toJson(QJsonDocument::Compact));

  // Taken, the writer starts a new text; a long one grows its buffer.
  json.BeginArray();
  for (int i = 0; i < 3000; ++i) json.String("0123456789");
  json.EndArray();
  const QByteArray text = json.Take();
  EXPECT_EQ(text.size(), 2 + 3000 * 13 - 1);
  EXPECT_EQ(QJsonDocument::fromJson(text).array().size(), 3000);
}

}  // namespace
}  // namespace tarvio

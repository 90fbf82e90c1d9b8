// The JSON text of decode --full, written by hand, against the same object
// built as a QJsonObject and serialized by QJsonDocument, as the command
// printed it before: the same bytes on every frame of the corpus, on those
// frames changed at random, and on records made to need every escape.
#include "core/Text.h"
#include "decode/full/FullReply.h"
#include "support/Corpus.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace tarvio::full {
namespace {

QJsonValue ValueObject(const FullReply& reply, const Record& record) {
  switch (record.kind) {
    case ValueKind::None:
    case ValueKind::Invalid:
      return QJsonValue::Null;
    case ValueKind::Integer:
      if (record.exponent >= 0 && record.exponent <= 18) {
        qint64 whole = record.mantissa;
        bool overflow = false;
        for (int i = 0; i < record.exponent && !overflow; ++i) {
          overflow = __builtin_mul_overflow(whole, qint64(10), &whole);
        }
        if (!overflow) return QJsonValue(whole);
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

QByteArray QtReplyJson(const FullReply& reply) {
  const Header& h = reply.header;
  const QJsonValue none = QJsonValue::Null;
  const QJsonObject header{
      {"id", IdText(h)},
      {"manufacturer", ManufacturerText(h)},
      {"version", h.hasManufacturer ? QJsonValue(h.version) : none},
      {"medium", h.hasId ? MediumText(h.medium) : QString()},
      {"access", h.hasAccess ? QJsonValue(h.access) : none},
      {"status", h.hasAccess ? QJsonValue(h.status) : none},
      {"signature", h.hasSignature ? QJsonValue(h.signature) : none},
  };
  QJsonArray records;
  for (const Record& r : reply.records) {
    records.append(QJsonObject{
        {"function", FunctionText(r.function)},
        {"storage", qint64(r.storage)},
        {"tariff", qint64(r.tariff)},
        {"subunit", r.subunit},
        {"quantity", QuantityText(reply, r)},
        {"value", ValueObject(reply, r)},
        {"unit", UnitText(r)},
        {"raw", RawText(reply, r)},
    });
  }
  QJsonObject object{{"header", header}, {"records", records}};
  if (!reply.error.isEmpty()) object["error"] = reply.error;
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

TEST(FullJson, SameTextAsQJsonDocumentOnEveryCorpusFrameAndItsChangedCopies) {
  std::mt19937 random(13757);
  int frames = 0, records = 0;
  for (const char* folder : {"test-frames", "error-frames", "unsupported-frames"}) {
    const QDir dir(QDir(test::CorpusDir()).filePath(folder));
    for (const QString& file : dir.entryList({"*.hex"}, QDir::Files, QDir::Name)) {
      const QByteArray frame = test::FrameOf(dir.filePath(file));
      const FullReply reply = DecodeFrame(frame);
      ASSERT_EQ(ReplyJson(reply), QtReplyJson(reply)) << folder << "/" << file.toStdString();
      ++frames;
      records += int(reply.records.size());
      // Changed bytes give other headers, values, texts and errors.
      for (int round = 0; round < 40 && !frame.isEmpty(); ++round) {
        QByteArray changed = frame;
        for (int n = 0; n < 3; ++n) {
          changed[qsizetype(random() % quint32(changed.size()))] = char(random());
        }
        const FullReply other = DecodeFrame(changed);
        ASSERT_EQ(ReplyJson(other), QtReplyJson(other))
            << folder << "/" << file.toStdString() << ": " << HexWords(changed).toStdString();
      }
    }
  }
  EXPECT_GE(frames, 100);
  EXPECT_GE(records, 900);
}

QByteArray Frame(const QByteArray& data) {
  QByteArray body = QByteArray::fromHex("080172") + data;
  quint8 sum = 0;
  for (char c : body) sum = quint8(sum + quint8(c));
  return QByteArray::fromHex("68") + char(body.size()) + char(body.size()) +
         QByteArray::fromHex("68") + body + char(sum) + QByteArray::fromHex("16");
}

TEST(FullJson, EscapesTextsAndNamesNumbersJsonHasNot) {
  // Manufacturer letters 28, 28, 28 ("\\\"); a plain-text VIF with a quote, a
  // backslash and a control character; a text value with Latin-1, a line
  // break, DEL and NUL; a 32-bit NaN and infinity; a 64-bit integer times
  // 10^4 Wh beyond 64 bits.
  const FullReply reply =
      DecodeFrame(Frame(QByteArray::fromHex("785634129C73010755000000"
                                            "0D7C03225C0104E90A7F00"
                                            "0513 0000C07F 0513 0000807F"
                                            "0707 FFFFFFFFFFFFFF7F")));
  const QByteArray json = ReplyJson(reply);
  ASSERT_EQ(reply.error, QString());
  ASSERT_EQ(reply.records.size(), 4u) << json.toStdString();
  EXPECT_EQ(json, QtReplyJson(reply));
  EXPECT_TRUE(json.contains(R"("manufacturer":"\\\\\\")")) << json.toStdString();
  EXPECT_TRUE(json.contains(R"("quantity":"\u0001\\\"")")) << json.toStdString();
  EXPECT_TRUE(json.contains("\"value\":\"\\u0000\x7F\\n\xC3\xA9\"")) << json.toStdString();
  EXPECT_TRUE(json.contains(R"("value":9.223372036854776e+22)")) << json.toStdString();
  EXPECT_EQ(json.count(R"("value":null)"), 2);
}

}  // namespace
}  // namespace tarvio::full

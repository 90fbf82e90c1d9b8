// Every record of every real meter telegram of the corpus, decoded by the
// full decoder, against the normalized decoding of an established library
// beside each frame. Where the two differ, the difference is listed below
// with the reason the standard gives; the test fails on any difference not
// listed and on any listed difference that no longer occurs.
#include "decode/full/FullReply.h"
#include "support/Corpus.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <map>
#include <set>

namespace tarvio::full {
namespace {

using test::CorpusDir;
using test::FrameOf;

// One <DataRecord> of a .norm.xml; a field the file leaves out is empty.
using TheirRecord = std::map<QString, QString>;

std::vector<TheirRecord> TheirRecords(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  // The files say ISO-8859-1 but are UTF-8 ("°C"): read as text, the
  // declaration does not apply.
  QXmlStreamReader xml(QString::fromUtf8(file.readAll()));
  std::vector<TheirRecord> records;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (xml.name() == u"DataRecord") {
      records.emplace_back();
    } else if (!records.empty() && xml.name() != u"MBusData") {
      const QString name = xml.name().toString();
      records.back()[name] = xml.readElementText();
    }
  }
  return records;
}

// The library spells "no unit" in several ways; ours is empty.
QString TheirUnit(const QString& unit) {
  static const QStringList kNoUnit = {"-", "Units for H.C.A.", "Reserved"};
  return kNoUnit.contains(unit) ? QString() : unit;
}

// Dates in one form: the library prints a meter's local time as UTC ("Z")
// and adds seconds that a type F time point does not carry.
QString DateForm(QString text) {
  if (text.endsWith('Z')) text.chop(1);
  if (text.size() == 16 && text[10] == 'T') text += ":00";
  return text;
}

bool SameValue(const Record& record, const QString& ours, const QString& theirs) {
  if (ours == theirs) return true;
  bool okOurs = false, okTheirs = false;
  const double a = ours.toDouble(&okOurs);
  const double b = theirs.toDouble(&okTheirs);
  if (okOurs && okTheirs) {
    // The library prints the binary value of a 32-bit real with six
    // decimals; ours is the shortest decimal that gives back the same real.
    // Both name one real when they lie within its precision.
    const double precision = record.kind == ValueKind::Real ? 0x1p-23 * std::fabs(b) : 0;
    return std::fabs(a - b) <= 0.5e-6 + 1e-9 * std::fabs(b) + precision;
  }
  return DateForm(ours) == DateForm(theirs);
}

// A difference from the library, and why the standard makes ours right.
struct Known {
  const char* frame;
  int record;  // -1: the number of records
  const char* field;
  const char* reason;
};

// Type G and F dates need day 1..31 and month 1..12; 00 00 is no date.
const char* const kNoDate = "date field 0000: day 0 and month 0 are not a date (type G)";
// Type A: BCD digits are 0..9, only a top nibble F is a sign. Meters in an
// error state send such patterns (the function field says so).
const char* const kBadBcd = "BCD digits A..E are not a number (type A)";
// E110 1f1b: "date (/time) of" turns the record into a time point of type F.
const char* const kDateOf = "VIFE 6Fh (E110 1f1b) is the date/time of the value, type F";
// E101 ufnn: the duration of a limit exceed, in seconds for nn = 0.
const char* const kDurationOf = "VIFE 50h/58h (E101 ufnn) is a duration of limit exceed, in s";
// The fixed data structure in the base units every other record uses.
const char* const kFixedUnit =
    "fixed data structure: unit code in base units (l -> m^3, kWh -> Wh)";
// Unit code 3Eh of counter 2: "same but historic", counter 1's unit at the
// fixed date.
const char* const kHistoric = "fixed data structure: unit code 3Eh, counter 2 is historic";

const Known kKnown[] = {
    {"ACW_Itron-BM-plus-m", 2, "value", kNoDate},
    {"itron_bm_+m", 2, "value", kNoDate},
    {"siemens_water", 3, "value", kNoDate},
    {"siemens_wfh21", 3, "value", kNoDate},
    {"ELS_Elster-F96-Plus", 4, "value", kBadBcd},
    {"ELS_Elster-F96-Plus", 5, "value", kBadBcd},
    {"abb_f95", 2, "value", kBadBcd},
    {"abb_f95", 3, "value", kBadBcd},
    {"REL-Relay-Padpuls2", 1, "value", "type F with IV set (bit 7 of the minute byte): invalid"},
    {"SEN_Pollustat", 12, "unit", kDurationOf},
    {"SEN_Pollustat", 13, "unit", kDurationOf},
    {"landis+gyr_ultraheat_t230", 19, "unit", kDateOf},
    {"landis+gyr_ultraheat_t230", 19, "value", "VIFE 6Fh, and 00 00 00 00 is no date"},
    {"landis+gyr_ultraheat_t230", 20, "unit", kDateOf},
    {"landis+gyr_ultraheat_t230", 20, "value", "VIFE 6Fh, and 00 00 00 00 is no date"},
    {"landis+gyr_ultraheat_t230", 21, "unit", kDateOf},
    {"landis+gyr_ultraheat_t230", 21, "value", kDateOf},
    {"landis+gyr_ultraheat_t230", 22, "unit", kDateOf},
    {"landis+gyr_ultraheat_t230", 22, "value", kDateOf},
    {"landis+gyr_ultraheat_t230", 32, "value", "type F year field 127 is outside 0..99"},
    {"manual_frame2", 0, "unit", kFixedUnit},
    {"manual_frame2", 0, "value", kFixedUnit},
    {"manual_frame2", 1, "function", kHistoric},
    {"manual_frame2", 1, "storage", kHistoric},
    {"manual_frame2", 1, "unit", kHistoric},
    {"manual_frame2", 1, "value", kHistoric},
    {"sen_pollusonic_2", 0, "unit", kFixedUnit},
    {"sen_pollusonic_2", 0, "value", kFixedUnit},
    {"sen_pollusonic_2", 1, "unit", kFixedUnit},
    {"sen_pollusonic_2", 1, "value", kFixedUnit},
    {"sen_pollutherm", 2, "function",
     "VIF 7Bh lacks the extension bit that table FB needs; the DIF alone still gives the "
     "function and an 8-digit BCD number"},
    {"sen_pollutherm", 2, "value", "as above: the BCD number 302, quantity unknown"},
};

TEST(FullCorpus, EveryRecordAgreesWithTheLibraryOrIsAListedDifference) {
  const QDir dir(QDir(CorpusDir()).filePath("test-frames"));
  ASSERT_TRUE(dir.exists()) << "corpus not found at " << CorpusDir().toStdString();
  using Key = std::tuple<QString, int, QString>;  // frame, record, field
  std::map<Key, QString> found;
  int frames = 0, records = 0;
  auto differ = [&](const QString& frame, int record, const QString& field, const QString& ours,
                    const QString& theirs) {
    found[{frame, record, field}] = QStringLiteral("%1 #%2 %3: ours \"%4\", library \"%5\"")
                                        .arg(frame)
                                        .arg(record)
                                        .arg(field, ours, theirs);
  };
  for (const QString& file : dir.entryList({"*.hex"}, QDir::Files, QDir::Name)) {
    const QString name = file.chopped(4);
    const FullReply reply = DecodeFrame(FrameOf(dir.filePath(file)));
    const std::vector<TheirRecord> theirs = TheirRecords(dir.filePath(name + ".norm.xml"));
    ++frames;
    EXPECT_EQ(reply.error, QString()) << name.toStdString();
    if (reply.records.size() != theirs.size()) {
      differ(name, -1, "records", QString::number(reply.records.size()),
             QString::number(theirs.size()));
    }
    for (size_t i = 0; i < std::min(reply.records.size(), theirs.size()); ++i) {
      const Record& r = reply.records[i];
      const TheirRecord& t = theirs[i];
      auto field = [&](const QString& key) {
        const auto it = t.find(key);
        return it == t.end() ? QString() : it->second;
      };
      auto number = [&](const QString& key) {
        const QString text = field(key);
        return text.isEmpty() ? QStringLiteral("0") : text;
      };
      const int id = int(i);
      ++records;
      const QString values[][3] = {
          {"function", FunctionText(r.function), field("Function")},
          {"storage", QString::number(r.storage), number("StorageNumber")},
          {"tariff", QString::number(r.tariff), number("Tariff")},
          {"subunit", QString::number(r.subunit), number("Device")},
          {"unit", UnitText(r), TheirUnit(field("Unit"))},
      };
      for (const auto& [key, ours, their] : values) {
        if (ours != their) differ(name, id, key, ours, their);
      }
      const QString value = ValueText(reply, r);
      if (!SameValue(r, value, field("Value"))) differ(name, id, "value", value, field("Value"));
    }
  }

  std::set<Key> listed;
  for (const Known& k : kKnown) listed.insert({k.frame, k.record, k.field});
  QStringList unexplained, gone;
  for (const auto& [key, detail] : found) {
    if (!listed.count(key)) unexplained << detail;
  }
  for (const Key& key : listed) {
    if (!found.count(key)) {
      gone << QStringLiteral("%1 #%2 %3")
                  .arg(std::get<0>(key))
                  .arg(std::get<1>(key))
                  .arg(std::get<2>(key));
    }
  }
  EXPECT_GE(frames, 70);
  EXPECT_GE(records, 900);
  EXPECT_EQ(unexplained, QStringList{}) << unexplained.join('\n').toStdString();
  EXPECT_EQ(gone, QStringList{});
  if (::testing::Test::HasFailure()) return;
  // The differences and their reasons, for the record.
  for (const Known& k : kKnown) {
    std::cout << k.frame << " #" << k.record << " " << k.field << ": " << k.reason << "\n";
  }
}

// Frames that are malformed or carry an application error: decoded without
// a fault, each with an error text that says what is wrong.
TEST(FullCorpus, ErrorFramesSayWhatIsWrong) {
  const QDir dir(QDir(CorpusDir()).filePath("error-frames"));
  ASSERT_TRUE(dir.exists());
  QStringList silent;
  int frames = 0;
  for (const QString& file : dir.entryList({"*.hex"}, QDir::Files, QDir::Name)) {
    const FullReply reply = DecodeFrame(FrameOf(dir.filePath(file)));
    ++frames;
    if (reply.error.isEmpty()) silent << file;
  }
  EXPECT_EQ(frames, 20);
  EXPECT_EQ(silent, QStringList{});
}

}  // namespace
}  // namespace tarvio::full

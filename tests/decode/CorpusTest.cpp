// Real RSP_UD telegrams of many makers' meters, with the decoding of an
// independent open-source library beside each: every frame goes through the
// reply check and the decoder without a fault, and the first plain value
// agrees with the library's.
#include "core/Text.h"
#include "decode/Dictionaries.h"
#include "support/Corpus.h"
#include "support/MemoryBench.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cmath>

namespace tarvio {
namespace {

using test::CorpusDir;
using test::FrameOf;

// The text of an element (<Value>, <Unit>) of the first <DataRecord> of a
// decoding file.
QString FirstRecord(const QString& path, QStringView element) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  QXmlStreamReader xml(&file);
  bool inRecord = false;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == u"DataRecord") inRecord = true;
    if (inRecord && xml.isStartElement() && xml.name() == element) return xml.readElementText();
  }
  return {};
}

// Our units in the library's base units.
struct BaseUnit {
  const char* ours;
  const char* theirs;
  double factor;
};
constexpr BaseUnit kBaseUnits[] = {{"kWh", "Wh", 1e3},     {"kJ", "J", 1e3},     {"MJ", "J", 1e6},
                                   {"m3", "m^3", 1},       {"W", "W", 1},        {"kW", "W", 1e3},
                                   {"l/h", "m^3/h", 1e-3}, {"mbar", "bar", 1e-3}};

// A first record that our walk shows as the device's value: no DIFE, no
// VIFE, a coding that carries a number, not another storage number, not a
// record that ends the walk.
bool FirstRecordIsPlainValue(const QByteArray& frame) {
  if (frame.size() < 23) return false;
  const auto dif = quint8(frame[19]);
  const auto vif = quint8(frame[20]);
  const int low = dif & 0x0F;
  const bool numeric = (low >= 1 && low <= 4) || (low >= 9 && low <= 0xC) || low == 0xE;
  return dif < 0x80 && (dif >> 4) != 4 && numeric && vif < 0x80 && vif != 0x79 && vif != 0x7C &&
         vif != 0x7F && vif != 0x6D && vif != 0x6C;
}

TEST(Corpus, EveryFrameGoesThroughTheCheckAndTheDecoder) {
  const QDir root(CorpusDir());
  ASSERT_TRUE(root.exists()) << "corpus not found at " << CorpusDir().toStdString();
  int frames = 0;
  QStringList rejected;
  for (const char* folder : {"test-frames", "error-frames", "unsupported-frames"}) {
    const QDir dir(root.filePath(folder));
    for (const QString& name : dir.entryList({"*.hex"}, QDir::Files, QDir::Name)) {
      const QByteArray frame = FrameOf(dir.filePath(name));
      ++frames;
      for (bool velmora : {false, true}) {
        for (bool addressing : {false, true}) {
          test::MemoryBench bench;
          MemoryLink& wire = bench.Open();
          bench.controls.Check_type = velmora;
          bench.controls.UD_digits = 6;
          bench.station.job.Store_values = true;
          bench.station.job.Send_phase = true;
          wire.input = frame;
          bench.link.Expect_long = true;
          addressing ? bench.link.CheckReply() : bench.link.CheckReadReply();
          if (QString(folder) == "test-frames" && !velmora && !addressing &&
              bench.decoded.isEmpty()) {
            rejected << name + ": " + bench.feedback.Status(kPanelBus);
          }
        }
      }
    }
  }
  EXPECT_GE(frames, 100);
  // Every real frame of a working meter passes the reply check.
  EXPECT_EQ(rejected, QStringList{}) << rejected.join('\n').toStdString();
}

TEST(Corpus, FirstPlainValueAgreesWithTheLibrary) {
  const QDir dir(QDir(CorpusDir()).filePath("test-frames"));
  ASSERT_TRUE(dir.exists());
  int compared = 0, scaled = 0;
  QStringList differences, otherStructure;
  for (const QString& name : dir.entryList({"*.hex"}, QDir::Files, QDir::Name)) {
    const QByteArray frame = FrameOf(dir.filePath(name));
    // Our decoder knows the variable data structure (CI 72) only; a frame of
    // the fixed structure (CI 73) is read as if it were one, and differs.
    if (frame.size() > 6 && quint8(frame[6]) != 0x72) {
      otherStructure << name;
      continue;
    }
    if (!FirstRecordIsPlainValue(frame)) continue;
    const QString base = dir.filePath(name.chopped(4));
    const QString theirRaw = FirstRecord(base + ".xml", u"Value");

    test::MemoryBench bench;
    MemoryLink& wire = bench.Open();
    bench.controls.UD_digits = 6;
    bench.station.job.Store_values = true;
    wire.input = frame;
    bench.link.Expect_long = true;
    bench.link.CheckReadReply();
    const DeviceTable& tables = bench.station.tables;
    const QString pulses = tables.Grid_devices.Cell(kColPulses, 1);
    const QString unit = tables.Grid_devices.Cell(kColUnit, 1);
    const QString value = tables.Grid_devices.Cell(kColValue, 1);

    ++compared;
    bool ok = false;
    const qint64 ours = pulses.toLongLong(&ok);
    if (!ok || ours != theirRaw.toLongLong()) {
      differences << QStringLiteral("%1: pulses %2, library %3").arg(name, pulses, theirRaw);
      continue;
    }
    for (const BaseUnit& u : kBaseUnits) {
      if (unit != u.ours) continue;
      const QString theirUnit = FirstRecord(base + ".norm.xml", u"Unit");
      const double theirs = FirstRecord(base + ".norm.xml", u"Value").toDouble();
      const double mine = value.toDouble() * u.factor;
      ++scaled;
      if (theirUnit != u.theirs ||
          std::fabs(mine - theirs) > 0.5e-6 * u.factor + 1e-9 * std::fabs(theirs)) {
        differences << QStringLiteral("%1: %2 %3, library %4 %5")
                           .arg(name, value, unit, QString::number(theirs, 'g', 12), theirUnit);
      }
    }
  }
  std::cout << "compared " << compared << " first values, " << scaled << " of them scaled; "
            << "not compared (not CI 72): " << otherStructure.join(", ").toStdString() << "\n";
  EXPECT_GE(compared, 30);
  EXPECT_EQ(differences, QStringList{}) << differences.join('\n').toStdString();
}

}  // namespace
}  // namespace tarvio

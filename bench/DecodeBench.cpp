// Times the reply check plus the decoding of every frame of the meter corpus,
// as the reading job runs them: bytes waiting on the link, CheckReadReply,
// DecodeReply into the tables; and beside it the full decoding of every
// record of the same frames, with and without its JSON.
#include "FullDecode.h"
#include "core/FakeClock.h"
#include "core/Formats.h"
#include "core/Platform.h"
#include "core/Text.h"
#include "jobs/Station.h"
#include "serial/MemoryLink.h"

#include <QDir>

#include <benchmark/benchmark.h>

namespace tarvio {
namespace {

// Feedback that keeps nothing: the benchmark measures decoding, not logging.
class QuietFeedback : public Feedback {
 public:
  void SetStatus(int, const QString&) override {}
  void AddLine(Memo, const QString&) override {}
  void ShowMessage(const QString&) override {}
  bool Ask(const QString&, const QString&) override { return true; }
  void SetEnabled(const QString&, bool) override {}
  void SetLabel(const QString&, const QString&, const QString&) override {}
};

class NoPorts : public LinkFactory {
 public:
  bool Probe(const QString&) override { return false; }
  std::unique_ptr<SerialLink> Create(const QString&) override { return nullptr; }
};

void CheckAndDecodeCorpus(benchmark::State& state) {
  static const std::vector<QByteArray> frames = LoadCorpus();
  if (frames.empty()) {
    state.SkipWithError("corpus not found");
    return;
  }
  FakeClock clock;
  QuietFeedback feedback;
  FixedFormats formats;
  FolderPlatform platform(QDir::tempPath());
  NoPorts links;
  Station station({clock, clock, feedback, formats, platform, links});
  auto owned = std::make_unique<MemoryLink>();
  MemoryLink* link = owned.get();
  station.Comm1.Open(std::move(owned), "corpus");
  link->keepTrace = false;
  station.controls.Check_type = state.range(0) != 0;
  station.job.Store_values = true;
  station.job.Read_row = 1;

  for (auto _ : state) {
    for (const QByteArray& frame : frames) {
      link->input = frame;
      station.mbus.Expect_long = true;
      station.mbus.CheckReadReply();
    }
  }
  state.SetItemsProcessed(state.iterations() * int64_t(frames.size()));
  // Seconds per frame (printed with an SI prefix: "1.1u" is 1.1 microseconds).
  state.counters["per_frame"] =
      benchmark::Counter(double(frames.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}

BENCHMARK(CheckAndDecodeCorpus)->Arg(0)->Arg(1)->ArgName("velmora")->Unit(benchmark::kMicrosecond);

// The full decoding of every frame: all records with their values (numbers,
// dates and texts); with json = 1 also the JSON text that decode --full prints.
void FullDecodeCorpus(benchmark::State& state) {
  static const std::vector<QByteArray> frames = LoadCorpus();
  if (frames.empty()) {
    state.SkipWithError("corpus not found");
    return;
  }
  const bool json = state.range(0) != 0;
  for (auto _ : state) {
    for (const QByteArray& frame : frames) {
      if (json) {
        benchmark::DoNotOptimize(FullDecodeJson(frame));
      } else {
        benchmark::DoNotOptimize(FullDecode(frame));
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * int64_t(frames.size()));
  state.counters["per_frame"] =
      benchmark::Counter(double(frames.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}

BENCHMARK(FullDecodeCorpus)->Arg(0)->Arg(1)->ArgName("json")->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarvio

BENCHMARK_MAIN();

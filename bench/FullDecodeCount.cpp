// Counts the instructions of the full decoding per corpus frame under
// callgrind: instrumentation runs only around the decoding, over every frame,
// ten times; with --json, also the JSON text that decode --full prints. Run
// by scripts/bench.sh --callgrind:
//   valgrind --tool=callgrind --instr-atstart=no tarvio-fullcount [--json]
#include "FullDecode.h"

#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const std::vector<QByteArray> frames = tarvio::LoadCorpus();
  if (frames.empty()) {
    std::fprintf(stderr, "corpus not found\n");
    return 1;
  }
  constexpr int kRounds = 10;
  const bool json = argc > 1 && std::strcmp(argv[1], "--json") == 0;
  auto decode = [json](const QByteArray& frame) {
    return json ? double(tarvio::FullDecodeJson(frame)) : tarvio::FullDecode(frame);
  };
  double sink = 0;
  // One round uncounted first: the first calls set up what Qt keeps.
  for (const QByteArray& frame : frames) sink += decode(frame);
  CALLGRIND_START_INSTRUMENTATION;
  for (int round = 0; round < kRounds; ++round) {
    for (const QByteArray& frame : frames) sink += decode(frame);
  }
  CALLGRIND_STOP_INSTRUMENTATION;
  std::printf("decodings %d\nsink %g\n", int(frames.size()) * kRounds, sink);
  return 0;
}

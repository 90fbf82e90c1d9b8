// The concentrator's console: answers arriving in pieces of any size, with
// received-characters events that announce any count.
#include "FuzzInput.h"

#include "concentrator/KvxLine.h"
#include "core/RecordingFeedback.h"
#include "serial/MemoryLink.h"
#include "serial/SerialPort.h"

using namespace tarvio;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  SerialPort comm;
  auto owned = std::make_unique<MemoryLink>();
  MemoryLink& link = *owned;
  link.keepTrace = false;
  comm.Open(std::move(owned), "fuzz");
  RecordingFeedback feedback;
  KvxConsole console(comm, feedback);
  console.Page_shown = true;
  qsizetype lines = 0;
  console.onLine = [&](const QString&) { ++lines; };

  while (!in.AtEnd()) {
    // A piece: its length, then how its event counts (the bytes waiting,
    // fewer, more, or none at all), then its bytes.
    const quint8 length = in.Byte();
    const quint8 count = in.Byte();
    link.input += in.Take(length);
    const int waiting = int(link.input.size());
    switch (count % 4) {
      case 0:
        console.Comm1RxChar(waiting);
        break;
      case 1:
        console.Comm1RxChar(count / 4);
        break;
      case 2:
        console.Comm1RxChar(waiting + 2000 * (count / 4));
        break;
      default:
        console.Comm1RxChar(-int(count));
        break;
    }
  }
  while (!link.input.isEmpty()) console.Comm1RxChar(int(link.input.size()));
  (void)lines;
  return 0;
}

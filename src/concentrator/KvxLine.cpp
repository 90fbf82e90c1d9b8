/*
 * Puts the concentrator on the serial line. The guard checks the open flag of PortControl and
 * reports a closed port. The console turns received bytes into text lines, keeping the unfinished
 * line in Console_line between receive events.
 */
#include "concentrator/KvxLine.h"

#include "core/Text.h"

#include <algorithm>
#include <array>

namespace tarvio {

bool KvxPort::Guard() {
  if (port_.Port_open) return true;
  feedback_.SetStatus(kPanelConcentrator, "Serial port is not open");
  feedback_.AddLine(Memo::LogKvx, "Serial port is not open");
  return false;
}

void KvxConsole::Comm1RxChar(int count) {
  // Off the concentrator's tab nothing is read, so the bytes stay queued in the port.
  if (!Page_shown || count <= 0) return;
  std::array<char, kBufferSize> buffer;
  // Reads at most 1012 bytes; any bytes left over stay queued and arrive with a later event.
  const int read = comm_.ReadInto(buffer.data(), std::min(count, kBufferSize));
  static const char* const kNames[] = {"<SOH>", "<STX>", "<ETX>", "<EOT>", "<ENQ>", "<ACK>"};
  // Bytes other than the named ones, CR and LF are single-byte text; a run of
  // them is converted at once.
  QByteArray text;
  // Clamping keeps a negative or oversized count from ReadInto inside the buffer.
  for (int i = 0; i < std::clamp(read, 0, kBufferSize); ++i) {
    const auto byte = quint8(buffer[size_t(i)]);
    if (byte >= 0x01 && byte <= 0x06) {
      text += kNames[byte - 1];
    } else if (byte == 0x0D) {
      // CR is dropped, so CR LF and a bare LF both end a line the same way.
      continue;
    } else if (byte == 0x0A) {
      Console_line += FromCp1252(text);
      text.clear();
      QString line;
      // The swap hands over the finished line and leaves Console_line empty for the next one. With
      // "OK\r\nA" the line "OK" is logged, and "A" waits.
      line.swap(Console_line);
      feedback_.AddLine(Memo::LogKvx, line);
      if (onLine) onLine(line);
    } else {
      text += char(byte);
    }
  }
  // Text after the last LF is kept in Console_line until a later event completes the line.
  Console_line += FromCp1252(text);
}

}  // namespace tarvio

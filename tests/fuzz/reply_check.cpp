// The reply checks fed with whatever the port delivered, and DecodeReply on
// every frame they pass, under the settings that change how a reply is taken:
// which check, what is expected and from whom, the counters switch, the
// digits after the decimal point, and where the decoded values go.
#include "FuzzInput.h"

#include "cli/CliSupport.h"

using namespace tarvio;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  const quint8 mode = in.Byte();
  const quint8 digits = in.Byte();
  const quint8 row = in.Byte();
  const quint8 found = in.Byte();
  static const QDateTime kNow(QDate(2026, 12, 6), QTime(14, 5, 9));
  cli::ReplayStation replay(in.Rest(), kNow);
  Station& s = replay.station;
  s.controls.Check_type = (mode & 0x01) != 0;
  s.controls.UD_digits = digits % 7;
  s.job.Store_values = (mode & 0x02) != 0;
  s.job.Search_mode = (mode & 0x04) != 0;
  s.job.View_only = (mode & 0x08) != 0;
  // Rows past the table's end and a search that has filled it are cases too.
  s.job.Read_row = row;
  s.job.Job_row = row;
  s.job.Found_count = found;
  s.job.Search_address = row;
  // A search appends to a table of one to 250 body rows.
  if (s.job.Search_mode) s.tables.Grid_devices.SetRowCount(2 + found % 250);
  s.mbus.Expect_ack = (mode & 0x10) != 0;
  s.mbus.Expect_long = (mode & 0x20) != 0 || !s.mbus.Expect_ack;
  if (mode & 0x40) s.mbus.Expect_from = row;
  if (mode & 0x80) {
    s.mbus.CheckReply();
  } else {
    s.mbus.CheckReadReply();
  }
  // A second check finds what the first left waiting, or nothing.
  s.mbus.Expect_long = true;
  s.mbus.CheckReadReply();
  return 0;
}

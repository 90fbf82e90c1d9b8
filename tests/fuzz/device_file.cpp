// The device-list file loader: whatever a file holds is loaded into the
// tables, and saving those tables gives back records that load the same.
#include "FuzzInput.h"

#include "core/Controls.h"
#include "core/RecordingFeedback.h"
#include "table/DeviceFile.h"

#include <cstdlib>

using namespace tarvio;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  const QByteArray bytes = in.Rest();
  const std::vector<DeviceRecord> records = DecodeRecords(bytes);

  Controls controls;
  RecordingFeedback feedback;
  DeviceTable tables(controls, feedback);
  PutRecords(tables, records, records.size() % 2 ? CountersMedium::Fill : CountersMedium::Leave);
  if (records.empty()) return 0;
  const QByteArray saved = EncodeTable(tables.Grid_devices);
  // Every text fits its field already, so nothing may change on the way.
  if (DecodeRecords(saved) != records) std::abort();
  return 0;
}

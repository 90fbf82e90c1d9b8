#pragma once

namespace tarvio {

// State of the jobs that read the bus (the search and read loop, the
// programming of counters), which the decoder consults to know where a reply
// belongs.
struct BusJobState {
  bool Search_mode = false;   // a search by primary address runs: answering devices are appended
  int Search_address = 0;     // the address of the current send/check pair
  int Found_count = 0;        // devices found by the current or last search
  bool Send_phase = false;    // the next tick sends (true) or checks (false)
  bool Single_row = false;    // reading the selected row only
  int Job_row = 1;            // the device-table row being read
  int Read_row = 1;           // the row that receives decoded values
  bool Store_values = false;  // decoded values go into row Read_row
  int Input_count = 1;        // inputs of the last decoded counter
};

}  // namespace tarvio

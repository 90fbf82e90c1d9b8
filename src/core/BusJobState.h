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
  // The reply being decoded answers a selection or address change: it shows
  // in the measurement view only, for it belongs to no row of the tables.
  bool View_only = false;
};

// Decoded replies go to the measurement view only while one lives.
class ViewOnlyScope {
 public:
  explicit ViewOnlyScope(BusJobState& job) : job_(job), before_(job.View_only) {
    job_.View_only = true;
  }
  ~ViewOnlyScope() { job_.View_only = before_; }
  ViewOnlyScope(const ViewOnlyScope&) = delete;
  ViewOnlyScope& operator=(const ViewOnlyScope&) = delete;

 private:
  BusJobState& job_;
  bool before_;
};

}  // namespace tarvio

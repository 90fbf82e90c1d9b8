#pragma once

#include "concentrator/EntryTable.h"
#include "concentrator/KvxControls.h"
#include "concentrator/KvxLine.h"
#include "core/Clock.h"
#include "core/Feedback.h"

namespace tarvio {

// The concentrator tab's buttons that send one command: the free command
// line, the buttons of "GET INFO FROM KORVEX", "Set READOUT", and the global
// functions (clock, calendar, lock, ID, sort order and table, refresh time).
// Each passes the port guard first and logs what it does in the log window.
// Each returns whether it wrote its command.
class KvxFunctions {
 public:
  KvxFunctions(KvxPort& port, KvxControls& controls, const EntryTable& table, Clock& clock,
               Feedback& feedback)
      : port_(port), controls_(controls), table_(table), clock_(clock), feedback_(feedback) {}

  bool BitBtn59Click();  // "Send command": the command field as typed
  bool BitBtn28Click();  // "Get main info"
  bool BitBtn29Click();  // "Get service info"
  bool BitBtn30Click();  // "Get addresses"
  bool BitBtn43Click();  // "Set READOUT"
  bool BitBtn46Click();  // "Lock"
  bool BitBtn47Click();  // "Unlock" (laid out hidden and disabled)
  // "Get entry info": the entry of the row last selected, with the first
  // parameter box that is checked.
  bool BitBtn31Click();
  // Checking one of "Parameter 0" to "Parameter 2" (index 0 to 2) unchecks the
  // other two; unchecking leaves them.
  void Check_paramClick(int index);

  bool BitBtn44Click();  // "Set DATE": the PC's date
  bool BitBtn45Click();  // "Set TIME": the PC's time
  bool BitBtn48Click();  // "Change ID" (laid out disabled)
  bool BitBtn49Click();  // "Sort"
  // "by address" and "by user number": checking one unchecks the other.
  void Check_sort_addressClick();
  void Check_sort_userClick();
  bool BitBtn56Click();  // "Create sort table"
  bool BitBtn58Click();  // "Refresh time"

 private:
  // A button that logs one line (and, when given, sets panel 2) and then
  // sends its fixed command.
  bool Single(const QString& line, const QByteArray& command, const QString& status = {});
  void Log(const QString& line) { feedback_.AddLine(Memo::LogKvx, line); }

  KvxPort& port_;
  KvxControls& controls_;
  const EntryTable& table_;
  Clock& clock_;
  Feedback& feedback_;
};

}  // namespace tarvio

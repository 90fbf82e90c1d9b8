/*
 * Carries out the concentrator tab's send buttons. Each one calls KvxPort::Guard first, so a
 * closed port stops it before any log line of its own. It then reads what it needs from
 * KvxControls, the selected row of the EntryTable or the Clock, builds the command with the kvx
 * functions, and writes it through the port in one piece. A false result means nothing was
 * written.
 */
#include "concentrator/KvxFunctions.h"

#include "concentrator/KvxCommands.h"
#include "core/Text.h"

namespace tarvio {

bool KvxFunctions::Single(const QString& line, const QByteArray& command, const QString& status) {
  // Order: guard, log line, optional status on the concentrator panel, then the write.
  if (!port_.Guard()) return false;
  Log(line);
  if (!status.isEmpty()) feedback_.SetStatus(kPanelConcentrator, status);
  port_.Write(command);
  return true;
}

bool KvxFunctions::BitBtn59Click() {
  if (!port_.Guard()) return false;
  const QString text = controls_.Edit_kvx_command;
  // The guard runs first, so an empty field on a closed port still reports the port; an empty
  // field on an open port returns without any log.
  if (text.isEmpty()) return false;
  Log("Sending command " + text);
  // The text goes out exactly as typed, encoded in Windows-1252, with no head added.
  port_.Write(ToCp1252(text));
  return true;
}

bool KvxFunctions::BitBtn28Click() {
  return Single("Getting main info...", kvx::GetMain());
}

bool KvxFunctions::BitBtn29Click() {
  return Single("Getting service info...", kvx::GetService());
}

bool KvxFunctions::BitBtn30Click() {
  return Single("Getting device list...", kvx::GetAddresses());
}

bool KvxFunctions::BitBtn43Click() {
  return Single("Readout", kvx::SetReadout(), "Readout in progress...");
}

bool KvxFunctions::BitBtn46Click() {
  return Single("Locking KORVEX...", kvx::SetLock());
}

bool KvxFunctions::BitBtn47Click() {
  return Single("Unlocking KORVEX...", kvx::SetUnlock());
}

bool KvxFunctions::BitBtn31Click() {
  if (!port_.Guard()) return false;
  const int row = table_.Entry_row;
  // Entry_row starts at 251, before any cell is selected, and is 0 when the header is selected;
  // both send nothing.
  if (row <= 0 || row > EntryTable::kMaxRows) return false;
  // The address is sent as the cell holds it, unchecked.
  const QString address = table_.Grid_devices2.Cell(kEntAddress, row);
  // This line is logged before the parameter check, so it appears even when no parameter box is
  // ticked.
  Log("Getting entry info for device " + address + "...");
  // The first ticked box wins: with boxes 0 and 2 both ticked, "0" is sent.
  const char* parameter = controls_.Check_param0   ? "0"
                          : controls_.Check_param1 ? "1"
                          : controls_.Check_param2 ? "2"
                                                   : nullptr;
  if (!parameter) {
    Log("You should select parameter...");
    return false;
  }
  port_.Write(kvx::GetEntry(address, parameter));
  return true;
}

void KvxFunctions::Check_paramClick(int index) {
  bool* const boxes[] = {&controls_.Check_param0, &controls_.Check_param1, &controls_.Check_param2};
  // An index outside 0..2, or a box that was just unchecked, changes nothing.
  if (index < 0 || index > 2 || !*boxes[index]) return;
  for (int i = 0; i < 3; ++i) {
    if (i != index) *boxes[i] = false;
  }
}

bool KvxFunctions::BitBtn44Click() {
  if (!port_.Guard()) return false;
  // The date comes from Clock::Now(), so a test clock decides what is sent.
  const std::optional<QByteArray> command = kvx::SetDate(clock_.Now().date());
  if (!command) {
    Log("Error in date - wrong format?");
    return false;
  }
  port_.Write(*command);
  Log("Setting date of KORVEX...");
  return true;
}

bool KvxFunctions::BitBtn45Click() {
  if (!port_.Guard()) return false;
  port_.Write(kvx::SetTime(clock_.Now().time()));
  Log("Setting time of KORVEX...");
  return true;
}

bool KvxFunctions::BitBtn48Click() {
  if (!port_.Guard()) return false;
  const QString id = controls_.Edit_kvx_id;
  if (id.isEmpty()) {
    Log("Enter ID in the field!");
    feedback_.SetStatus(kPanelConcentrator, "Enter ID in the field!");
    return false;
  }
  // Only the length is tested: any 8 characters are sent.
  if (id.size() != 8) {
    Log("ID must be 8 digits!");
    feedback_.SetStatus(kPanelConcentrator, "Incorrect ID in the field!");
    return false;
  }
  Log("Setting ID for KORVEX...");
  port_.Write(kvx::SetIdent(id));
  return true;
}

bool KvxFunctions::BitBtn49Click() {
  if (!port_.Guard()) return false;
  // "by address" wins when both boxes are ticked; by default only "by user number" is.
  const char* order = controls_.Check_sort_address ? "0"
                      : controls_.Check_sort_user  ? "1"
                                                   : nullptr;
  if (!order) {
    Log("You should select parameter...");
    return false;
  }
  const QString line = "Sorting devices...please wait ";
  Log(line);
  feedback_.SetStatus(kPanelConcentrator, line);
  port_.Write(kvx::SetSortOrder(order));
  return true;
}

void KvxFunctions::Check_sort_addressClick() {
  if (controls_.Check_sort_address) controls_.Check_sort_user = false;
}

void KvxFunctions::Check_sort_userClick() {
  if (controls_.Check_sort_user) controls_.Check_sort_address = false;
}

bool KvxFunctions::BitBtn56Click() {
  return Single("Setting sort table, all functions disabled...", kvx::SetSortTable());
}

bool KvxFunctions::BitBtn58Click() {
  if (!port_.Guard()) return false;
  QString seconds = controls_.Edit_kvx_refresh;
  if (seconds.isEmpty()) {
    Log("Wrong refresh time, skipping...");
    return false;
  }
  // A one-character value is padded: "4" is sent as "04". Longer values go as typed, so "123"
  // stays "123".
  if (seconds.size() == 1) seconds.prepend('0');
  Log("Setting visualisation refresh time to " + seconds + " seconds...");
  port_.Write(kvx::SetRefresh(seconds));
  return true;
}

}  // namespace tarvio

/*
 * Builds one table of every stored setting: its section, its key and a pointer to the Settings
 * member that holds it. Reading and writing both walk this table, so they share one order.
 */
#include "app/settings/Settings.h"

namespace tarvio {

void ForEachKey(Settings& s, const std::function<void(const SettingKey&)>& visit) {
  const QString com = "Com port";
  visit({com, "Name", &s.comPort.Name});
  visit({com, "Speed", &s.comPort.Speed});
  visit({com, "Parity", &s.comPort.Parity});
  visit({com, "Data bits", &s.comPort.DataBits});
  visit({com, "Stop bits", &s.comPort.StopBits});
  visit({com, "Timeout", &s.comPort.Timeout});
  visit({com, "RTS", &s.comPort.RTS});
  visit({com, "AutoOpen", &s.comPort.AutoOpen});
  visit({"Energy", "Devices", &s.energy.Devices});
  visit({"Energy", "DevicesMin", &s.energy.DevicesMin});
  const QString other = "Other";
  visit({other, "Separator", &s.other.Separator});
  visit({other, "AutoLoad", &s.other.AutoLoad});
  visit({other, "AutoRun", &s.other.AutoRun});
  visit({other, "Velmora", &s.other.Velmora});
  visit({other, "Delay", &s.other.Delay});
  visit({other, "DigitsDP", &s.other.DigitsDP});
  visit({other, "LastFile", &s.other.LastFile});
  for (int i = 0; i < int(s.tariffs.size()); ++i) {
    // Sections count from 1, so index 0 gives "Tarriff1" and index 3 gives "Tarriff4". These texts
    // are the names looked up in the file, so renaming one would leave stored values unread.
    const QString section = QStringLiteral("Tarriff%1").arg(i + 1);
    visit({section, "StartTime", &s.tariffs[size_t(i)].StartTime});
    visit({section, "Duration", &s.tariffs[size_t(i)].Duration});
  }
  // The trailing true sets writtenOnceOn, so Echo is only added to a file when it is on or the
  // file already has it.
  visit({"Line", "Echo", &s.line.Echo, true});
}

}  // namespace tarvio

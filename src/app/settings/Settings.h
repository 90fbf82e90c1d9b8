#pragma once

#include <QString>

#include <array>
#include <functional>
#include <variant>

namespace tarvio {

// The user's choices that survive a restart, grouped as the settings file
// groups them, with the values a first start shows. The window fills its
// controls from here at start and collects them back at close; the file
// format lives elsewhere.
struct Settings {
  struct ComPort {
    QString Name = "COM3";
    QString Speed = "300";
    QString Parity = "Even";
    QString DataBits = "8";
    QString StopBits = "1";
    QString Timeout = "0";  // whole milliseconds, kept as the text the field shows
    bool RTS = false;
    bool AutoOpen = false;
    bool operator==(const ComPort&) const = default;
  };
  struct Energy {
    int Devices = 10;    // end address of the search
    int DevicesMin = 1;  // start address of the search
    bool operator==(const Energy&) const = default;
  };
  struct Other {
    QString Separator = ";";
    bool AutoLoad = false;
    bool AutoRun = false;
    bool Velmora = false;
    int Delay = 1200;  // response delay, ms
    int DigitsDP = 3;
    QString LastFile;  // full path of the last device-table file, empty if none
    bool operator==(const Other&) const = default;
  };
  struct Tariff {
    QString StartTime;
    QString Duration;
    bool operator==(const Tariff&) const = default;
  };
  // The line behind the port, beyond what its settings say.
  struct Line {
    bool Echo = false;  // the level converter echoes what is sent
    bool operator==(const Line&) const = default;
  };

  ComPort comPort;
  Energy energy;
  Other other;
  std::array<Tariff, 4> tariffs;
  Line line;

  bool operator==(const Settings&) const = default;
};

// One key of the settings file and the member that holds its value.
struct SettingKey {
  QString section;
  QString key;
  std::variant<QString*, int*, bool*> value;
  // A switch that goes into the file only once it is on, or when the file
  // has it already: a file that never needed it keeps the sections it had.
  bool writtenOnceOn = false;
};

// Every key in the order the file is read and written: "Com port", "Energy",
// "Other", then "Tarriff1" to "Tarriff4" with StartTime before Duration, then
// "Line".
void ForEachKey(Settings& settings, const std::function<void(const SettingKey&)>& visit);

}  // namespace tarvio

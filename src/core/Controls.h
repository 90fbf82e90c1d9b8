#pragma once

#include <QString>

namespace tarvio {

// Whether the text of a number field with an up-down is a number. When it is
// not (letters pasted in), the up-down keeps an older position that the field
// no longer shows: a job refuses such a field as its check refuses a value
// out of range, rather than work with that position.
inline bool HoldsNumber(const QString& text) {
  bool number = false;
  text.trimmed().toInt(&number);
  return number;
}

// The values of the window's controls that the core reads while it works.
// The window binds its widgets to these; the command line and the tests set
// them directly.
struct Controls {
  int UD_timeout = 0;            // "Timeout, ms": pause after every sent byte, 0..1000
  bool rts_control = false;      // "Control RTS": raise RTS while a telegram is written
  int UD_delay = 1200;           // "Response delay (100 - 9900)", ms
  bool Check_type = false;       // "Velmora counters"
  bool Check_mbus_show = false;  // "Show m-bus telegrams" (hidden, never checked)
  int UD_digits = 3;             // "Digits after decimal point", 0..6
  QString Edit_count_min = "1";  // "Start address" as typed
  int UD_count_min = 1;          // its position, 1..251
  QString Edit_count = "10";     // "End address" as typed
  int UD_count = 10;             // its position, 1..251
  QString Edit_ID;               // the ID field of secondary addressing
  QString Edit_separator = ";";  // "Export separator": at most one character, may be empty
};

}  // namespace tarvio

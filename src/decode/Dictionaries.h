#pragma once

#include <QString>
#include <QtGlobal>

namespace tarvio {

// Lookups between the codes of the bus and the words of the window. Every key
// is compared whole and case-sensitively, as the combo boxes or the reply
// text supply it; none of them fails.

// Unit or description of a value record's VIF, given as two upper-case hex
// digits ("13", "3B"). The multiplier turns the record's raw integer straight
// into the unit shown. An unknown VIF gives "Unknown" and leaves the
// multiplier as the caller set it.
QString VifUnit(const QString& vif, double& multiplier);
// The same for a VIF already read as a number (0..255; anything else is
// unknown).
QString VifUnit(int vif, double& multiplier);

// Medium code for a name of the medium list ("Electricity" 02h, ...); any
// other text gives 0Fh.
quint8 MediumCode(const QString& name);

// VIF that a counter is programmed with for its unit ("Wh", "kJ", "l", "N/A")
// and the pulse value ("0.001" .. "10000"). "N/A" gives 6Eh whatever the pulse
// value; an unknown unit or pulse value gives 00h.
quint8 UnitVolumeVif(const QString& pulseValue, const QString& unit);

// Baud-rate switch code (B8h..BDh) for a bit rate text ("300" .. "9600").
// Sets found; a text outside the list clears it and leaves code unwritten.
void BaudCode(const QString& text, quint8& code, bool& found);
// The bit rate text of a baud-rate switch code (BBh gives "2400"); empty for
// a code outside the list.
QString BaudText(quint8 code);

}  // namespace tarvio

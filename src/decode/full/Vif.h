#pragma once

#include <QtGlobal>

#include <array>

// The value information tables of EN 13757-3: what a VIF and its extensions
// say a record's value is, in which unit and at which power of ten.
namespace tarvio::full::vif {

struct Meaning {
  const char* quantity = "";
  const char* unit = "";
  const char* unitPer = "";
  int exponent = 0;
  // Durations are given in seconds: minutes, hours and days multiply.
  qint64 factor = 1;
  // The value is a point in time: a date, a date and time or a time,
  // told apart by the size of the data.
  bool timePoint = false;
  // Numbers, codes and bit fields that are never negative.
  bool isUnsigned = false;
  std::array<const char*, 4> notes{};
  quint8 noteCount = 0;

  void Note(const char* text) {
    if (noteCount < notes.size()) notes[noteCount++] = text;
  }
};

// The primary table, the VIF without its extension bit (7B, 7C, 7D and 7F are
// the decoder's to handle).
void Primary(quint8 code, Meaning& m);
// The tables behind VIF FD and VIF FB: their first VIFE without the
// extension bit.
void TableFd(quint8 code, Meaning& m);
void TableFb(quint8 code, Meaning& m);
// A combinable VIFE without its extension bit. False for 7F: the VIFEs that
// follow are the maker's own and are not read.
bool Combinable(quint8 code, Meaning& m);

}  // namespace tarvio::full::vif

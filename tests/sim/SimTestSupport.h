#pragma once

#include "sim/Bus.h"

#include <QByteArray>
#include <QString>

namespace tarvio::sim::test {

// "10 5B 05 60 16" -> bytes. Frames in the tests are written out by hand so
// that no frame code of the program takes part in checking itself.
inline QByteArray Hex(const char* text) {
  return QByteArray::fromHex(QByteArray(text));
}
inline QString HexOf(const QByteArray& bytes) {
  return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// Plays the master on a bus without a link: the frame's bytes follow each
// other at the line rate from `nowNs` on, and everything the devices put on
// the line in answer is returned once it has fully arrived.
inline QByteArray Exchange(Bus& bus, const QByteArray& frame, qint64& nowNs) {
  for (char b : frame) {
    nowNs += bus.CharNs();
    bus.MasterByte(quint8(b), nowNs);
  }
  QByteArray answer;
  while (const auto next = bus.NextArrivalNs()) {  // until the line is quiet
    nowNs = *next;
    answer.append(bus.TakeArrived(nowNs));
  }
  return answer;
}

}  // namespace tarvio::sim::test

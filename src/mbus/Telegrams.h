#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace tarvio {

// M-Bus link-layer frames as the master sends them.
namespace frame {
constexpr quint8 kAck = 0xE5;
constexpr quint8 kShortStart = 0x10;
constexpr quint8 kLongStart = 0x68;
constexpr quint8 kStop = 0x16;
constexpr quint8 kSndNke = 0x40;
constexpr quint8 kSndUd = 0x53;
constexpr quint8 kReqUd2 = 0x5B;
constexpr quint8 kSelected = 0xFD;  // the address of the device selected by its ID
}  // namespace frame

// Sum modulo 256.
quint8 Checksum(QByteArrayView bytes);
// 10 C A CS 16
QByteArray ShortFrame(quint8 c, quint8 a);
// 68 L L 68 C A CI data CS 16; with no data it is the control frame.
QByteArray LongFrame(quint8 c, quint8 a, quint8 ci, QByteArrayView data = {});

// The ID as four BCD bytes, least significant pair first. Each of the eight
// characters converts on its own; throws a conversion error for a character
// that is not a digit or an ID that is not eight characters long.
QByteArray IdToBcd(const QString& id);

QByteArray RequestDataTelegram(quint8 address);
QByteArray SndNkeTelegram(quint8 address);
QByteArray ApplicationResetTelegram(quint8 address);
QByteArray SelectTelegram(const QString& id);
// Selection by a mask of the secondary address: eight digits, each 0..9 or F
// (any digit; f too), with the manufacturer (packed code, low byte first on
// the wire), version and medium, FFFF, FF and FF matching any. Throws a
// conversion error for any other mask.
QByteArray SelectMaskTelegram(const QString& mask, quint16 manufacturer = 0xFFFF,
                              quint8 version = 0xFF, quint8 medium = 0xFF);
QByteArray SetAddressTelegram(quint8 newAddress);

}  // namespace tarvio

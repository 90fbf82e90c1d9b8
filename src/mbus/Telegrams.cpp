/*
 * Assembles M-Bus master frames byte by byte. ShortFrame and LongFrame put start bytes, length,
 * checksum and stop around the control, address and CI fields. The telegram builders fill those
 * fields and the data, converting IDs and masks to BCD first. Conversion errors are thrown before
 * any frame is built.
 */
#include "mbus/Telegrams.h"

#include "core/Errors.h"

namespace tarvio {

quint8 Checksum(QByteArrayView bytes) {
  unsigned sum = 0;
  // Bytes are summed as unsigned values and only the low byte is kept, so 5Bh + FEh gives 59h.
  for (char b : bytes) sum += static_cast<unsigned char>(b);
  return static_cast<quint8>(sum & 0xFF);
}

QByteArray ShortFrame(quint8 c, quint8 a) {
  QByteArray t;
  t.append(char(frame::kShortStart)).append(char(c)).append(char(a));
  // The checksum covers C and A only, leaving out the start byte, so ShortFrame(5Bh, 01h) is 10 5B
  // 01 5C 16.
  t.append(char(Checksum(t.sliced(1)))).append(char(frame::kStop));
  return t;
}

QByteArray LongFrame(quint8 c, quint8 a, quint8 ci, QByteArrayView data) {
  const auto length = static_cast<quint8>(3 + data.size());
  QByteArray t;
  t.append(char(frame::kLongStart)).append(char(length)).append(char(length));
  t.append(char(frame::kLongStart)).append(char(c)).append(char(a)).append(char(ci));
  t.append(data);
  // The checksum starts at C, after 68 L L 68; with no data L is 3.
  t.append(char(Checksum(t.sliced(4)))).append(char(frame::kStop));
  return t;
}

QByteArray IdToBcd(const QString& id) {
  if (id.size() != 8) throw ConversionError(id);
  int d[8];
  for (int i = 0; i < 8; ++i) {
    const QChar c = id[i];
    if (c < '0' || c > '9') throw ConversionError(QString(c));
    d[i] = c.unicode() - '0';
  }
  QByteArray bcd;
  // Pairs are taken from the end of the ID, so "12345678" becomes 78 56 34 12.
  for (int pair = 3; pair >= 0; --pair) bcd.append(char(16 * d[2 * pair] + d[2 * pair + 1]));
  return bcd;
}

QByteArray RequestDataTelegram(quint8 address) {
  return ShortFrame(frame::kReqUd2, address);
}

QByteArray SndNkeTelegram(quint8 address) {
  return ShortFrame(frame::kSndNke, address);
}

QByteArray ApplicationResetTelegram(quint8 address) {
  return LongFrame(frame::kSndUd, address, 0x50);
}

QByteArray SelectTelegram(const QString& id) {
  // Manufacturer, version and medium are wildcards: the ID alone selects.
  const QByteArray data = IdToBcd(id) + QByteArray("\xFF\xFF\xFF\xFF", 4);
  return LongFrame(frame::kSndUd, frame::kSelected, 0x52, data);
}

QByteArray SelectMaskTelegram(const QString& mask, quint16 manufacturer, quint8 version,
                              quint8 medium) {
  if (mask.size() != 8) throw ConversionError(mask);
  int d[8];
  for (int i = 0; i < 8; ++i) {
    const QChar c = mask[i];
    if (c >= '0' && c <= '9') {
      d[i] = c.unicode() - '0';
    } else if (c == 'F' || c == 'f') {
      d[i] = 0xF;
    } else {
      throw ConversionError(QString(c));
    }
  }
  QByteArray data;
  // Packed as IdToBcd packs an ID, with F nibbles kept, so "1234FFFF" gives FF FF 34 12.
  for (int pair = 3; pair >= 0; --pair) data.append(char(16 * d[2 * pair] + d[2 * pair + 1]));
  data.append(char(manufacturer & 0xFF)).append(char(manufacturer >> 8));
  data.append(char(version)).append(char(medium));
  return LongFrame(frame::kSndUd, frame::kSelected, 0x52, data);
}

QByteArray SetAddressTelegram(quint8 newAddress) {
  // One record: DIF 01 (8-bit integer), VIF 7A (bus address), the value.
  const char data[] = {0x01, 0x7A, static_cast<char>(newAddress)};
  // Sent to frame::kSelected, so the new address reaches the device selected beforehand by its ID.
  return LongFrame(frame::kSndUd, frame::kSelected, 0x51, QByteArrayView(data, 3));
}

}  // namespace tarvio

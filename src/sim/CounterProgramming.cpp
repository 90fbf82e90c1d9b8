// Our pulse counters' side of the programming telegrams (see
// CounterProgramming.h). Everything is parsed here with the simulator's own
// code, independent of the master's telegram builders.

#include "sim/Device.h"

#include <QStringList>

namespace tarvio::sim {
namespace {

constexpr quint8 kCiApplicationReset = 0x50;
constexpr quint8 kCiDataSend = 0x51;
// The EN 13757-3 baud-rate switch codes B8h..BFh in the CI field.
constexpr int kSwitchRates[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400};
constexpr quint8 kFirstSwitchCode = 0xB8;

quint8 At(const QByteArray& data, int i) {
  return quint8(data[i]);
}

bool Starts(const QByteArray& data, std::initializer_list<quint8> head) {
  if (data.size() < qsizetype(head.size())) return false;
  int i = 0;
  for (quint8 b : head) {
    if (At(data, i++) != b) return false;
  }
  return true;
}

QString Hex2(quint8 b) {
  return QStringLiteral("%1").arg(b, 2, 16, QChar('0')).toUpper() + 'h';
}

// Four BCD bytes, least significant pair first; nullopt for a nibble above 9.
std::optional<quint32> BcdId(const QByteArray& bytes) {
  quint32 id = 0;
  for (int i = 3; i >= 0; --i) {
    const quint8 b = At(bytes, i);
    if ((b >> 4) > 9 || (b & 0x0F) > 9) return std::nullopt;
    id = id * 100 + (b >> 4) * 10 + (b & 0x0F);
  }
  return id;
}

struct TariffBlock {
  int tariff;  // 0..3
  quint8 startHour;
  quint8 durationHours;
};

// The tariff plan: whole 13-byte blocks, each for one tariff; nullopt when
// the data is anything else.
std::optional<std::vector<TariffBlock>> TariffPlan(const QByteArray& data) {
  if (data.isEmpty() || data.size() % 13 != 0) return std::nullopt;
  std::vector<TariffBlock> plan;
  for (qsizetype at = 0; at < data.size(); at += 13) {
    const QByteArray b = data.mid(at, 13);
    const quint8 k = At(b, 1);
    const bool valid = (k & 0xCF) == 0 && Starts(b, {0x84, k, 0xED, 0x30, 0x00}) && At(b, 6) == 0 &&
                       At(b, 7) == 0 && Starts(b.mid(8), {0x81, k, 0xFD, 0x32});
    if (!valid) return std::nullopt;
    plan.push_back({k >> 4, At(b, 5), At(b, 12)});
  }
  return plan;
}

}  // namespace

std::optional<QByteArray> Device::Program(const Frame& frame, bool answer) {
  const QByteArray& data = frame.data;
  // An accepted data telegram: the change, then the data that show it.
  auto changed = [&](const QString& what) {
    setup.lastChange = what;
    return answer ? SendRspUd() : QByteArray();
  };
  // A programming telegram that a locked counter does not take.
  auto refusedWhileLocked = [&]() -> std::optional<QByteArray> {
    if (!setup.locked) return std::nullopt;
    setup.lastChange = "refused: locked";
    return QByteArray();
  };

  if (frame.ci >= kFirstSwitchCode && frame.ci < kFirstSwitchCode + 8 && data.isEmpty()) {
    if (auto refused = refusedWhileLocked()) return refused;
    // The acknowledgement still goes out at the old rate; from then on the
    // counter hears only the new one.
    baud = kSwitchRates[frame.ci - kFirstSwitchCode];
    setup.lastChange = QStringLiteral("baud rate %1").arg(baud);
    return answer ? QByteArray(1, char(kAck)) : QByteArray();
  }
  if (frame.ci == kCiApplicationReset && data.isEmpty()) {
    if (auto refused = refusedWhileLocked()) return refused;
    setup.locked = true;
    setup.lastChange = "locked";
    return answer ? QByteArray(1, char(kAck)) : QByteArray();
  }
  if (frame.ci != kCiDataSend) return std::nullopt;

  if (Starts(data, {0x0F, 0xFF, 0x00, 0x04}) && data.size() == 8) {
    // Only the right value unlocks; a wrong one is refused whatever the state.
    for (int i = 0; i < 4; ++i) {
      if (At(data, 4 + i) != kUnlockValue[i]) {
        setup.lastChange = "unlock refused: wrong value";
        return QByteArray();
      }
    }
    setup.locked = false;
    return changed("unlocked");
  }

  if (data.size() == 10 && Starts(data, {0x07, 0x79})) {
    const std::optional<quint32> newId = BcdId(data.mid(2, 4));
    const quint16 maker = quint16(At(data, 6) | (At(data, 7) << 8));
    if (!newId || maker != manufacturer) return std::nullopt;
    if (auto refused = refusedWhileLocked()) return refused;
    id = *newId;
    medium = At(data, 9);
    return changed(QStringLiteral("ID %1, medium %2").arg(id, 8, 10, QChar('0')).arg(Hex2(medium)));
  }

  if (data.size() == 6 && At(data, 0) == 0x0F && At(data, 2) == 0x03 && At(data, 4) == 0x01 &&
      At(data, 5) == 0x01) {
    // The tariff registers repeat the total's VIF without a VIFE.
    if (At(data, 1) >= 0x80) return std::nullopt;
    if (auto refused = refusedWhileLocked()) return refused;
    counter.totalVif = At(data, 1);
    medium = At(data, 3);
    return changed(
        QStringLiteral("unit VIF %1, medium %2").arg(Hex2(counter.totalVif), Hex2(medium)));
  }

  if (data.size() == 8 && Starts(data, {0x0F, 0xFD, 0x0B, 0x04})) {
    const quint8 parity = At(data, 6);
    const quint8 pulse = At(data, 7);
    if (parity > 3 || pulse > 5) return std::nullopt;
    if (auto refused = refusedWhileLocked()) return refused;
    static const char* const kParities[] = {"", "odd", "even", "none"};
    static const int kPulseMs[] = {0, 5, 10, 20, 50, 100};
    QStringList what;
    if (parity != 0) {
      setup.parity = parity;
      what << QStringLiteral("parity %1").arg(kParities[parity]);
    }
    if (pulse != 0) {
      // The pulse width is the status byte's first digit: 2, 4, 6, 8, A.
      status = quint8(((pulse * 2) << 4) | (status & 0x0F));
      what << QStringLiteral("pulse width %1 ms").arg(kPulseMs[pulse]);
    }
    return changed(what.isEmpty() ? QStringLiteral("line settings not changed") : what.join(", "));
  }

  if (data.size() == 6 && Starts(data, {0x04, 0x6D})) {
    if (auto refused = refusedWhileLocked()) return refused;
    setup.clock = data.mid(2);
    return changed("clock " + QString::fromLatin1(setup.clock.toHex(' ').toUpper()));
  }

  if (const std::optional<std::vector<TariffBlock>> plan = TariffPlan(data)) {
    if (auto refused = refusedWhileLocked()) return refused;
    QStringList what;
    for (const TariffBlock& block : *plan) {
      counter.tariffStartHours[size_t(block.tariff)] = block.startHour;
      counter.tariffDurationHours[size_t(block.tariff)] = block.durationHours;
      what << QStringLiteral("tariff %1 from %2:00 for %3 h")
                  .arg(block.tariff + 1)
                  .arg(block.startHour)
                  .arg(block.durationHours);
    }
    return changed(what.join(", "));
  }
  return std::nullopt;
}

}  // namespace tarvio::sim

// A meter with more records than one long frame carries answers REQ_UD2 in
// several telegrams, as EN 13757-2/-3 meters do: each telegram but the last
// ends with DIF 1F ("more records follow"), and the master asks for the next
// one by toggling the FCB. A request with the FCB it sent last is a repeat:
// the meter sends the same telegram again, unchanged. SND_NKE starts the
// sequence over; after the last telegram it starts over by itself.
#include "sim/Device.h"

namespace tarvio::sim {
namespace {

constexpr char kMoreRecordsFollow = 0x1F;

}  // namespace

std::vector<QByteArray> Device::TelegramRecords() const {
  const std::vector<QByteArray> list = RecordList();
  std::vector<QByteArray> telegrams(1);
  for (size_t i = 0; i < list.size(); ++i) {
    QByteArray& current = telegrams.back();
    // A record that is not the last leaves room for the DIF 1F that may have
    // to follow it.
    const qsizetype room = list[i].size() + (i + 1 < list.size() ? 1 : 0);
    if (!current.isEmpty() && current.size() + room > telegramBytes) {
      current.append(kMoreRecordsFollow);
      telegrams.emplace_back();
    }
    telegrams.back().append(list[i]);
  }
  return telegrams;
}

QByteArray Device::AnswerReqUd2(bool fcb) {
  const std::vector<QByteArray> telegrams = TelegramRecords();
  // A single telegram answers every request afresh, whatever its FCB.
  if (telegrams.size() == 1) return SendRspUd();
  if (lastFcb == fcb && !lastTelegram.isEmpty()) return lastTelegram;
  telegram = lastFcb ? (telegram + 1) % int(telegrams.size()) : 0;
  lastFcb = fcb;
  lastTelegram = RspUdWith(telegrams[size_t(telegram)]);
  ++access;
  return lastTelegram;
}

void Device::ResetTelegrams() {
  lastFcb.reset();
  telegram = 0;
  lastTelegram.clear();
}

}  // namespace tarvio::sim

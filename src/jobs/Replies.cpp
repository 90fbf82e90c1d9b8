#include "jobs/Replies.h"

namespace tarvio {

void Replies::Keep(const QString& reply) {
  last_ = reply;
  // Byte k of the reply text is at characters 2k and 2k+1: the address is
  // byte 5, the CI field byte 6, the ID bytes 10 down to 7 as the
  // measurement view shows it. Only the long header and the fixed structure
  // carry an ID there.
  if (reply.size() < 22) return;
  bool ok = false;
  const int address = reply.mid(10, 2).toInt(&ok, 16);
  if (ok) byAddress_.insert(address, reply);
  const QStringView ci = QStringView(reply).mid(12, 2);
  if (ci == u"72" || ci == u"73" || ci == u"76" || ci == u"77") {
    byId_.insert(reply.mid(20, 2) + reply.mid(18, 2) + reply.mid(16, 2) + reply.mid(14, 2), reply);
  }
}

QString Replies::Find(const QString& id, const QString& address) const {
  if (!id.isEmpty()) {
    const auto it = byId_.constFind(id);
    if (it != byId_.constEnd()) return *it;
  }
  bool ok = false;
  const int number = address.toInt(&ok);
  return ok ? byAddress_.value(number) : QString();
}

}  // namespace tarvio

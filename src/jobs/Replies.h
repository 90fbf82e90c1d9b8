#pragma once

#include <QHash>
#include <QString>

namespace tarvio {

// The last reply text of every device that answered, so that every record
// of it can be shown later (the record view). A device is found by its ID
// and, for a row without one, by its primary address.
class Replies {
 public:
  void Keep(const QString& reply);
  // The last reply of all; empty before the first.
  const QString& Last() const { return last_; }
  // The last reply of the device with this ID; with no ID, or none kept
  // under it, the last reply from this primary address (decimal text,
  // leading zeros allowed). Empty when there is none.
  QString Find(const QString& id, const QString& address) const;

 private:
  QString last_;
  QHash<QString, QString> byId_;
  QHash<int, QString> byAddress_;
};

}  // namespace tarvio

/*
 * Builds the concentrator's command texts: a fixed head, followed by one argument or by an address
 * and value joined by a comma. The arguments are converted to Windows-1252 bytes. Time and date
 * are formatted from Qt values with zero-padded two-digit parts.
 */
#include "concentrator/KvxCommands.h"

#include "core/Text.h"

namespace tarvio::kvx {
namespace {

QByteArray Command(const char* head, const QString& argument) {
  // SetEntry("12") gives "SET ENTR=12"; the argument is neither trimmed nor checked.
  return QByteArray(head) + ToCp1252(argument);
}

QByteArray Command(const char* head, const QString& address, const QString& value) {
  // SetUnit("12", "3") gives "SET UNIT=12,3".
  return QByteArray(head) + ToCp1252(address) + ',' + ToCp1252(value);
}

QString TwoDigits(int n) {
  // Pads to width 2 with zeros: 7 becomes "07", 23 stays "23".
  return QStringLiteral("%1").arg(n, 2, 10, QChar('0'));
}

}  // namespace

QByteArray SetEntry(const QString& address) {
  return Command("SET ENTR=", address);
}
QByteArray SetUnit(const QString& address, const QString& code) {
  return Command("SET UNIT=", address, code);
}
QByteArray SetMultiplier(const QString& address, const QString& value) {
  return Command("SET CONM=", address, value);
}
QByteArray SetDivider(const QString& address, const QString& value) {
  return Command("SET COND=", address, value);
}
QByteArray SetInitial(const QString& address, const QString& value) {
  return Command("SET INIT=", address, value);
}
QByteArray SetNumber(const QString& address, const QString& value) {
  return Command("SET NUMB=", address, value);
}
QByteArray SetText(const QString& address, const QString& text) {
  return Command("SET TEXT=", address, text);
}
QByteArray DeleteEntry(const QString& address) {
  return Command("DEL ENTR=", address);
}
QByteArray GetEntry(const QString& address, const QString& parameter) {
  return Command("GET ENTR=", address, parameter);
}
QByteArray SetIdent(const QString& id) {
  return Command("SET IDEN=", id);
}
QByteArray SetSortOrder(const QString& order) {
  return Command("SET SRTP=", order);
}
QByteArray SetRefresh(const QString& seconds) {
  return Command("SET REFR=", seconds);
}

QByteArray SetTime(const QTime& time) {
  // Hour 9, minute 5 gives "SET TIME=09:05"; seconds are dropped.
  return Command("SET TIME=", TwoDigits(time.hour()) + ':' + TwoDigits(time.minute()));
}

std::optional<QByteArray> SetDate(const QDate& date) {
  // An invalid date or one before year 1 gives no command; the caller logs this and writes
  // nothing.
  if (!date.isValid() || date.year() < 1) return std::nullopt;
  const QString year = QString::number(date.year());
  // A year from 100 on keeps its last two digits, so one ending in 07 sends "07"; years 1 to 99 go
  // unpadded, so year 7 sends "7".
  return Command("SET DATE=", TwoDigits(date.day()) + '/' + TwoDigits(date.month()) + '/' +
                                  (date.year() >= 100 ? year.right(2) : year));
}

}  // namespace tarvio::kvx

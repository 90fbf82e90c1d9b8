#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QTime>

#include <optional>

// The concentrator's commands exactly as they go on the line: the ASCII text
// of the command and nothing else (no start byte, no checksum, no CR or LF).
// Arguments are sent as the table cells and fields hold them, leading zeros
// and spaces included; text beyond ASCII goes out in Windows-1252.
namespace tarvio::kvx {

QByteArray SetEntry(const QString& address);                             // SET ENTR=a
QByteArray SetUnit(const QString& address, const QString& code);         // SET UNIT=a,c
QByteArray SetMultiplier(const QString& address, const QString& value);  // SET CONM=a,m
QByteArray SetDivider(const QString& address, const QString& value);     // SET COND=a,d
QByteArray SetInitial(const QString& address, const QString& value);     // SET INIT=a,v
QByteArray SetNumber(const QString& address, const QString& value);      // SET NUMB=a,n
QByteArray SetText(const QString& address, const QString& text);         // SET TEXT=a,t
QByteArray DeleteEntry(const QString& address);                          // DEL ENTR=a
QByteArray GetEntry(const QString& address, const QString& parameter);   // GET ENTR=a,p

inline QByteArray GetMain() {
  return "GET MAIN";
}
inline QByteArray GetService() {
  return "GET SERV";
}
inline QByteArray GetAddresses() {
  return "GET ADDR";
}
inline QByteArray SetReadout() {
  return "SET READ";
}
inline QByteArray SetLock() {
  return "SET LOCK";
}
inline QByteArray SetUnlock() {
  return "SET UNLK";
}
inline QByteArray SetSortTable() {
  return "SET SORT";
}

QByteArray SetIdent(const QString& id);         // SET IDEN=12345678
QByteArray SetSortOrder(const QString& order);  // SET SRTP=0 by address, 1 by user number
QByteArray SetRefresh(const QString& seconds);  // SET REFR=07, as given
// SET TIME=HH:MM, 24 hours, both zero-padded.
QByteArray SetTime(const QTime& time);
// SET DATE=DD/MM/YY: day and month zero-padded, the year's last two digits
// (a year below 100 as it is). nullopt when a part cannot be formed (no valid
// date, a year below 1).
std::optional<QByteArray> SetDate(const QDate& date);

}  // namespace tarvio::kvx

#pragma once

#include <QByteArray>
#include <QString>

namespace tarvio {

// The name the program is registered under to start with the user's session.
inline constexpr const char* kAutostartName = "Orvand reader";

// Registers `programPath` to start when the user logs on, under `name`,
// replacing an entry of that name: on Windows the string value `name` under
// HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Run; elsewhere
// the XDG autostart file "<name>.desktop" in AutostartFolder(). False when it
// cannot be written.
bool WriteAutostart(const QString& name, const QString& programPath);
// Removes the entry; nothing happens when there is none.
void DeleteAutostart(const QString& name);

#ifndef Q_OS_WIN
// $XDG_CONFIG_HOME/autostart; ~/.config/autostart when XDG_CONFIG_HOME is not
// set or not an absolute path.
QString AutostartFolder();
// The desktop entry that starts `programPath`.
QByteArray AutostartEntry(const QString& name, const QString& programPath);
#endif

}  // namespace tarvio

#include "core/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace tarvio {

QString SettingsFolder(const QString& home, const QString& programFolder,
                       const QString& userFolder) {
  if (!home.isEmpty()) return home;
  const QFileInfo program(programFolder);
  if (program.isDir() && program.isWritable()) return programFolder;
  return userFolder;
}

QString SystemPlatform::ProgramFolder() const {
  const QString user = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  const QString folder =
      SettingsFolder(qEnvironmentVariable("TARVIO_HOME"), ExecutableFolder(), user);
  if (folder == user) QDir().mkpath(folder);
  return folder;
}

QString SystemPlatform::ExecutableFolder() const {
  return QCoreApplication::applicationDirPath();
}

}  // namespace tarvio

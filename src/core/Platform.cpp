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

QString InstalledManualFolder(const QString& executableFolder) {
  const QDir prefix(executableFolder + "/..");
  if (QFileInfo(executableFolder).fileName() != "bin" || !prefix.exists("share/tarvio")) return {};
  return QDir::cleanPath(prefix.filePath("share/doc/tarvio"));
}

QString SystemPlatform::ProgramFolder() const {
  const QString user = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  const QString executable = ExecutableFolder();
  const QString beside = InstalledManualFolder(executable).isEmpty() ? executable : QString();
  const QString folder = SettingsFolder(qEnvironmentVariable("TARVIO_HOME"), beside, user);
  if (folder == user) QDir().mkpath(folder);
  return folder;
}

QString SystemPlatform::ManualFolder() const {
  const QString executable = ExecutableFolder();
  const QString installed = InstalledManualFolder(executable);
  return installed.isEmpty() ? executable : installed;
}

QString SystemPlatform::ExecutableFolder() {
  return QCoreApplication::applicationDirPath();
}

}  // namespace tarvio

/*
 * Picks the folders the running program uses: SettingsFolder ranks TARVIO_HOME, then the
 * executable's folder, then the user's configuration folder, and InstalledManualFolder recognises
 * an installed layout. SystemPlatform feeds both with the real environment; on Windows it takes
 * the executable's path from the system and tests the folder by creating a file there.
 */
#include "core/Platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include "core/win32/ProgramFolder.h"
#endif

namespace tarvio {

QString SettingsFolder(const QString& home, const QString& programFolder,
                       const QString& userFolder) {
  // A set TARVIO_HOME wins without any check that it exists or can be written.
  if (!home.isEmpty()) return home;
  const QFileInfo program(programFolder);
  if (program.isDir() && program.isWritable()) return programFolder;
  return userFolder;
}

QString InstalledManualFolder(const QString& executableFolder) {
  const QDir prefix(executableFolder + "/..");
  // Installed means the executable sits in a folder named bin whose parent holds share/tarvio:
  // /usr/bin gives /usr/share/doc/tarvio, cleanPath removing the "..".
  if (QFileInfo(executableFolder).fileName() != "bin" || !prefix.exists("share/tarvio")) return {};
  return QDir::cleanPath(prefix.filePath("share/doc/tarvio"));
}

QString SystemPlatform::ProgramFolder() const {
  const QString user = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  const QString executable = ExecutableFolder();
  const QString home = qEnvironmentVariable("TARVIO_HOME");
  QString beside = InstalledManualFolder(executable).isEmpty() ? executable : QString();
#ifdef Q_OS_WIN
  // QFileInfo::isWritable judges a Windows folder by its read-only attribute,
  // which "C:\Program Files\..." does not carry: there only trying tells.
  if (home.isEmpty() && !beside.isEmpty() &&
      !win32::FolderTakesNewFiles(QDir::toNativeSeparators(beside).toStdWString())) {
    // An empty path is no directory, so SettingsFolder falls through to the user folder.
    beside.clear();
  }
#endif
  const QString folder = SettingsFolder(home, beside, user);
  // Only the user folder is created; TARVIO_HOME and the executable's folder are used as they
  // stand, and a failed mkpath goes unreported.
  if (folder == user) QDir().mkpath(folder);
  return folder;
}

QString SystemPlatform::ManualFolder() const {
  const QString executable = ExecutableFolder();
  const QString installed = InstalledManualFolder(executable);
  return installed.isEmpty() ? executable : installed;
}

QString SystemPlatform::ExecutableFolder() {
#ifdef Q_OS_WIN
  // The system's own answer, which needs no application object.
  const QString program = QString::fromStdWString(win32::ProgramFilePath());
  if (!program.isEmpty()) return QFileInfo(QDir::fromNativeSeparators(program)).absolutePath();
#endif
  return QCoreApplication::applicationDirPath();
}

}  // namespace tarvio

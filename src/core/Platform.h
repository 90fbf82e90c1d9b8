#pragma once

#include <QString>

namespace tarvio {

// Where the program keeps its files.
class Platform {
 public:
  virtual ~Platform() = default;
  // The folder of the files the program writes for itself: the settings file
  // and the telegram log "log.txt".
  virtual QString ProgramFolder() const = 0;
  // The folder of the user manual "UsrMan.pdf".
  virtual QString ManualFolder() const { return ProgramFolder(); }
};

// The folder of the settings file and the telegram log: `home` (TARVIO_HOME)
// whenever it is set; otherwise the program's own folder while the program may
// write there; otherwise `userFolder`, the user's configuration folder for the
// program (an installed program cannot write beside itself).
QString SettingsFolder(const QString& home, const QString& programFolder,
                       const QString& userFolder);

// An installed program (bin/ beside share/tarvio/, as `cmake --install` and
// the Debian package lay it out) keeps its manual in share/doc/tarvio and never
// writes beside its executable, even when it runs as root. Empty for a
// program run where it was built.
QString InstalledManualFolder(const QString& executableFolder);

// The running program's folders.
class SystemPlatform : public Platform {
 public:
  // SettingsFolder of TARVIO_HOME, the executable's folder (unless the
  // program is installed) and the user's configuration folder for the
  // program, which is created when it is the one chosen.
  QString ProgramFolder() const override;
  // share/doc/tarvio of an installed program, else the executable's folder
  // (TARVIO_HOME or not).
  QString ManualFolder() const override;
  static QString ExecutableFolder();
};

// Everything in one given folder (tests, the command line's offline commands).
class FolderPlatform : public Platform {
 public:
  explicit FolderPlatform(QString folder) : folder_(std::move(folder)) {}
  QString ProgramFolder() const override { return folder_; }

 private:
  QString folder_;
};

}  // namespace tarvio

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
  // The folder of the files installed with the program (the user manual).
  virtual QString ExecutableFolder() const { return ProgramFolder(); }
};

// The folder of the settings file and the telegram log: `home` (TARVIO_HOME)
// whenever it is set; otherwise the program's own folder while the program may
// write there; otherwise `userFolder`, the user's configuration folder for the
// program (an installed program cannot write beside itself).
QString SettingsFolder(const QString& home, const QString& programFolder,
                       const QString& userFolder);

// The running program's folders.
class SystemPlatform : public Platform {
 public:
  // SettingsFolder of TARVIO_HOME, the executable's folder and the user's
  // configuration folder for the program, which is created when it is the
  // one chosen.
  QString ProgramFolder() const override;
  // The executable's folder, TARVIO_HOME or not.
  QString ExecutableFolder() const override;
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

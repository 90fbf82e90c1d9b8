#pragma once

#include <QString>

namespace tarvio {

// Where the program keeps the files that live beside it (log.txt, the INI
// file, the manual).
class Platform {
 public:
  virtual ~Platform() = default;
  virtual QString ProgramFolder() const = 0;
};

// TARVIO_HOME when set, otherwise the folder of the running executable.
class SystemPlatform : public Platform {
 public:
  QString ProgramFolder() const override;
};

class FolderPlatform : public Platform {
 public:
  explicit FolderPlatform(QString folder) : folder_(std::move(folder)) {}
  QString ProgramFolder() const override { return folder_; }

 private:
  QString folder_;
};

}  // namespace tarvio

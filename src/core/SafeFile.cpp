#include "core/SafeFile.h"

#include "core/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tarvio {
namespace {

Error WriteError(const QString& path, const QString& reason) {
  return Error(
      QStringLiteral("Cannot write file \"%1\". %2").arg(QDir::toNativeSeparators(path), reason));
}

// Writes to a device or pipe that already exists: there is no old content to
// keep, and renaming a new file over it would replace the device itself.
bool WriteDirectly(const QString& path, const QByteArray& bytes, QString* reason) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    if (reason) *reason = file.errorString();
    return false;
  }
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    throw WriteError(path, file.errorString());
  }
  return true;
}

}  // namespace

bool WriteWholeFile(const QString& path, const QByteArray& bytes, QString* reason) {
  const QFileInfo info(path);
  if (info.exists() && !info.isFile() && !info.isDir()) return WriteDirectly(path, bytes, reason);

  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    if (reason) *reason = file.errorString();
    return false;
  }
  // commit() does not notice that flushing its buffer wrote only part of it
  // (a full disk, a file size limit) and would rename the short file over the
  // old one, so the content is flushed and checked first.
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    const QString why = file.errorString();
    file.cancelWriting();
    throw WriteError(path, why);
  }
  if (!file.commit()) throw WriteError(path, file.errorString());
  return true;
}

}  // namespace tarvio

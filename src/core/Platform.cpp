#include "core/Platform.h"

#include <QCoreApplication>

namespace tarvio {

QString SystemPlatform::ProgramFolder() const {
  const QString home = qEnvironmentVariable("TARVIO_HOME");
  if (!home.isEmpty()) return home;
  return QCoreApplication::applicationDirPath();
}

}  // namespace tarvio

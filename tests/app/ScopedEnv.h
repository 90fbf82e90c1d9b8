#pragma once

#include <QByteArray>
#include <QString>

namespace tarvio::test {

// Sets an environment variable for the life of the object; the value it had
// (or its absence) comes back after.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const QString& value)
      : name_(name), wasSet_(qEnvironmentVariableIsSet(name)), old_(qgetenv(name)) {
    qputenv(name, value.toLocal8Bit());
  }
  ~ScopedEnv() {
    if (wasSet_) {
      qputenv(name_, old_);
    } else {
      qunsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  bool wasSet_;
  QByteArray old_;
};

}  // namespace tarvio::test

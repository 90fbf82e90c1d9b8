#include "app/settings/Autostart.h"

#include "core/Errors.h"
#include "core/SafeFile.h"

#include <QDir>

#ifdef Q_OS_WIN
#include "app/settings/win32/RegistryAutostart.h"
#endif

namespace tarvio {

#ifdef Q_OS_WIN

// The registry calls of win32/ rather than QSettings: they are the code the
// MinGW check builds and runs without Qt (tests/win32), and they take exactly
// the steps the entry needs (the Run key opened for full access and created
// when missing, one string value, a plain yes or no).
bool WriteAutostart(const QString& name, const QString& programPath) {
  return win32::WriteRunValue(name.toStdWString(),
                              QDir::toNativeSeparators(programPath).toStdWString());
}

void DeleteAutostart(const QString& name) {
  win32::DeleteRunValue(name.toStdWString());
}

#else

namespace {

// A value of the desktop entry format: backslash and control characters as
// escapes.
QString EscapeValue(const QString& text) {
  QString out;
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// One argument of an Exec line: in double quotes, with the characters the
// format reserves inside quotes escaped, and "%" doubled (a lone one starts a
// field code).
QString QuoteArgument(const QString& argument) {
  QString out = "\"";
  for (const QChar c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
    if (c == '%') out += '%';
  }
  return out + "\"";
}

QString EntryPath(const QString& name) {
  return QDir(AutostartFolder()).filePath(name + ".desktop");
}

}  // namespace

QString AutostartFolder() {
  QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
  if (config.isEmpty() || QDir::isRelativePath(config)) {
    config = QDir::home().filePath(".config");
  }
  return QDir(config).filePath("autostart");
}

QByteArray AutostartEntry(const QString& name, const QString& programPath) {
  const QString text =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=" +
      EscapeValue(name) +
      "\n"
      "Exec=" +
      EscapeValue(QuoteArgument(programPath)) + "\n";
  return text.toUtf8();
}

bool WriteAutostart(const QString& name, const QString& programPath) {
  if (!QDir().mkpath(AutostartFolder())) return false;
  // Replaced only by a complete entry: a full disk leaves the old one whole.
  try {
    return WriteWholeFile(EntryPath(name), AutostartEntry(name, programPath));
  } catch (const Error&) {
    return false;
  }
}

void DeleteAutostart(const QString& name) {
  QFile::remove(EntryPath(name));
}

#endif

}  // namespace tarvio

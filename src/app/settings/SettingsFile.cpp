#include "app/settings/SettingsFile.h"

#include "core/Errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tarvio {

namespace {

const QString kComPort = QStringLiteral("Com port");

Error UnableToWrite(const QString& path) {
  return Error(QStringLiteral("Unable to write to %1").arg(QDir::toNativeSeparators(path)));
}

}  // namespace

QString SettingsFileName(const QString& programPath) {
  return QFileInfo(programPath).completeBaseName() + ".ini";
}

bool EnsureSettingsFile(const QString& path) {
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) return true;
  // Only a missing file is created: one that is there but cannot be read may
  // still hold the user's settings.
  return !file.exists() && file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

Settings ReadSettings(const IniFile& ini) {
  Settings settings;
  ForEachKey(settings, [&ini](const SettingKey& key) {
    if (auto* text = std::get_if<QString*>(&key.value)) {
      **text = ini.ReadString(key.section, key.key, **text);
    } else if (auto* number = std::get_if<int*>(&key.value)) {
      **number = ini.ReadInteger(key.section, key.key, **number);
    } else {
      bool* flag = std::get<bool*>(key.value);
      *flag = ini.ReadBool(key.section, key.key, *flag);
    }
  });
  return settings;
}

void WriteSettings(IniFile& ini, const Settings& settings, bool writePort) {
  Settings values = settings;
  // Without the port, the stored port keys stay as they are; a key the file
  // lacks gets the value a start reads for it, so that a new file still has
  // its sections in their order.
  if (!writePort) values.comPort = Settings().comPort;
  ForEachKey(values, [&ini, writePort](const SettingKey& key) {
    if (!writePort && key.section == kComPort && ini.HasKey(key.section, key.key)) return;
    if (key.writtenOnceOn && !ini.HasKey(key.section, key.key) && !*std::get<bool*>(key.value)) {
      return;
    }
    if (auto* text = std::get_if<QString*>(&key.value)) {
      ini.WriteString(key.section, key.key, **text);
    } else if (auto* number = std::get_if<int*>(&key.value)) {
      ini.WriteInteger(key.section, key.key, **number);
    } else {
      ini.WriteBool(key.section, key.key, *std::get<bool*>(key.value));
    }
  });
}

std::optional<Settings> LoadSettings(const QString& path) {
  const std::optional<IniFile> ini = IniFile::Load(path);
  if (!ini) return std::nullopt;
  return ReadSettings(*ini);
}

void SaveSettings(const QString& path, const Settings& settings, bool writePort) {
  // The file as it is now, so that what others keep in it stays.
  std::optional<IniFile> ini = IniFile::Load(path);
  if (!ini) throw UnableToWrite(path);
  WriteSettings(*ini, settings, writePort);
  if (!ini->Save(path)) throw UnableToWrite(path);
}

}  // namespace tarvio

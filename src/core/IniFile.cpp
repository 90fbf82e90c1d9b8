#include "core/IniFile.h"

#include "core/Errors.h"
#include "core/SafeFile.h"
#include "core/Text.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace tarvio {
namespace {

bool IsSectionLine(const QString& line) {
  const QString t = line.trimmed();
  return t.startsWith('[') && t.contains(']');
}

QString SectionName(const QString& line) {
  const QString t = line.trimmed();
  return t.mid(1, t.indexOf(']') - 1).trimmed();
}

// The key of a "Key=Value" line, or a null string for any other line.
QString KeyOf(const QString& line) {
  const qsizetype eq = line.indexOf('=');
  if (eq < 0 || IsSectionLine(line)) return QString();
  return line.left(eq).trimmed();
}

constexpr char kUtf8Bom[] = "\xEF\xBB\xBF";

// UTF-8, so that any path can be kept. Files written before were
// Windows-1252, which is never valid UTF-8 once it holds a letter beyond
// ASCII: such a file is read as it was written. `bom` tells whether a UTF-8
// file began with a byte order mark, which the decoder takes off.
QString DecodeSettingsText(const QByteArray& bytes, bool* bom) {
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QString text = utf8(bytes);
  *bom = !utf8.hasError() && bytes.startsWith(kUtf8Bom);
  return utf8.hasError() ? FromCp1252(bytes) : text;
}

bool SameName(const QString& a, const QString& b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

// A value as the line after "=" holds it: trimmed, and without one pair of
// matching quotes around it.
QString ValueOf(const QString& line) {
  QString value = line.mid(line.indexOf('=') + 1).trimmed();
  if (value.size() >= 2 && ((value.startsWith('"') && value.endsWith('"')) ||
                            (value.startsWith('\'') && value.endsWith('\'')))) {
    value = value.mid(1, value.size() - 2);
  }
  return value;
}

// The text to write after "=" so that ValueOf gives `value` back: in quotes
// when reading would otherwise trim spaces off it or take quotes away.
QString StoredForm(const QString& value) {
  const QString trimmed = value.trimmed();
  const bool quoted = trimmed.size() >= 2 && ((trimmed.startsWith('"') && trimmed.endsWith('"')) ||
                                              (trimmed.startsWith('\'') && trimmed.endsWith('\'')));
  return trimmed.size() != value.size() || quoted ? '"' + value + '"' : value;
}

}  // namespace

std::optional<IniFile> IniFile::Load(const QString& path, QString* error) {
  QFile file(path);
  if (!file.exists()) return IniFile();
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = file.errorString();
    return std::nullopt;
  }
  return Parse(file.readAll());
}

IniFile IniFile::Parse(const QByteArray& bytes) {
  IniFile ini;
  if (bytes.isEmpty()) return ini;
  QString text = DecodeSettingsText(bytes, &ini.bom_);
  ini.endsWithNewline_ = text.endsWith('\n');
  if (ini.endsWithNewline_) text.chop(1);
  ini.lines_ = text.split('\n');
  // A line break is "\r\n" or "\n"; a "\r" at the very end of a file that
  // does not end with a line break is text, or a second reading would take
  // it off.
  for (qsizetype i = 0; i < ini.lines_.size(); ++i) {
    const bool broken = i + 1 < ini.lines_.size() || ini.endsWithNewline_;
    if (broken && ini.lines_[i].endsWith('\r')) ini.lines_[i].chop(1);
  }
  return ini;
}

std::optional<int> IniFile::ParseInteger(const QString& text) {
  const QString t = text.trimmed();
  bool ok = false;
  int value = 0;
  if (t.startsWith("0x", Qt::CaseInsensitive)) {
    value = int(t.mid(2).toUInt(&ok, 16));
  } else if (t.startsWith('$')) {
    value = int(t.mid(1).toUInt(&ok, 16));
  } else {
    value = t.toInt(&ok, 10);
  }
  if (!ok) return std::nullopt;
  return value;
}

qsizetype IniFile::FindSection(const QString& section) const {
  for (qsizetype i = 0; i < lines_.size(); ++i) {
    if (IsSectionLine(lines_[i]) && SameName(SectionName(lines_[i]), section)) return i;
  }
  return -1;
}

qsizetype IniFile::FindKey(qsizetype header, const QString& key) const {
  for (qsizetype i = header + 1; i < lines_.size() && !IsSectionLine(lines_[i]); ++i) {
    const QString name = KeyOf(lines_[i]);
    if (!name.isNull() && SameName(name, key)) return i;
  }
  return -1;
}

qsizetype IniFile::SectionEnd(qsizetype header) const {
  qsizetype end = header + 1;
  for (qsizetype i = header + 1; i < lines_.size() && !IsSectionLine(lines_[i]); ++i) {
    if (!lines_[i].trimmed().isEmpty()) end = i + 1;
  }
  return end;
}

bool IniFile::HasKey(const QString& section, const QString& key) const {
  const qsizetype header = FindSection(section);
  return header >= 0 && FindKey(header, key) >= 0;
}

QString IniFile::ReadString(const QString& section, const QString& key,
                            const QString& fallback) const {
  const qsizetype header = FindSection(section);
  const qsizetype line = header < 0 ? -1 : FindKey(header, key);
  if (line < 0) return fallback;
  return ValueOf(lines_[line]);
}

int IniFile::ReadInteger(const QString& section, const QString& key, int fallback) const {
  const qsizetype header = FindSection(section);
  if (header < 0 || FindKey(header, key) < 0) return fallback;
  return ParseInteger(ReadString(section, key, QString())).value_or(fallback);
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool fallback) const {
  return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::WriteString(const QString& section, const QString& key, const QString& value) {
  const QString line = key + "=" + StoredForm(value);
  qsizetype header = FindSection(section);
  if (header < 0) {
    lines_.append("[" + section + "]");
    lines_.append(line);
    return;
  }
  const qsizetype existing = FindKey(header, key);
  if (existing >= 0) {
    // A line that already reads as the value stays as the user wrote it;
    // otherwise the key keeps its own spelling and only the value changes.
    const QString& old = lines_[existing];
    if (ValueOf(old) != value)
      lines_[existing] = old.left(old.indexOf('=') + 1) + StoredForm(value);
    return;
  }
  lines_.insert(SectionEnd(header), line);
}

QByteArray IniFile::Bytes() const {
  if (lines_.isEmpty()) return {};
  QString text = lines_.join("\r\n");
  if (endsWithNewline_) text += "\r\n";
  // A mark the file began with goes back, or a second one (now text) would
  // be taken off at the next reading.
  return (bom_ ? QByteArray(kUtf8Bom) : QByteArray()) + text.toUtf8();
}

bool IniFile::Save(const QString& path, QString* error) const {
  try {
    return WriteWholeFile(path, Bytes(), error);
  } catch (const Error& e) {
    if (error) *error = e.Text();
    return false;
  }
}

}  // namespace tarvio

#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tarvio {

// The Windows private-profile text format, as the settings file has always
// been written: "[Section]" lines, "Key=Value" lines, CR LF. The text is
// UTF-8 (the settings file has no Windows peer to exchange with, and a path
// may hold any letter); a file that is not valid UTF-8 was written as
// Windows-1252 and is read as such. Names are matched without regard to case and keep their
// spaces; a value is everything after the first "=", trimmed, so "Separator=;"
// holds ";" (there are no inline comments). Lines the program does not know
// are kept as they are, so a file round-trips unchanged.
class IniFile {
 public:
  // Reads the file; an absent file reads as empty. Empty optional when it
  // exists but cannot be read, with the system's reason in `error`.
  static std::optional<IniFile> Load(const QString& path, QString* error = nullptr);
  static IniFile Parse(const QByteArray& bytes);

  bool HasKey(const QString& section, const QString& key) const;
  // The stored text, or `fallback` when the key is missing.
  QString ReadString(const QString& section, const QString& key, const QString& fallback) const;
  // A whole number in decimal, or hexadecimal after "0x" (or "$"); any other
  // text, or a missing key, gives `fallback`.
  int ReadInteger(const QString& section, const QString& key, int fallback) const;
  // Any integer other than 0 is true; no integer gives `fallback`.
  bool ReadBool(const QString& section, const QString& key, bool fallback) const;

  // Replaces the key's value where it stands, or adds the key at the end of
  // its section, or adds the section at the end of the file.
  void WriteString(const QString& section, const QString& key, const QString& value);
  void WriteInteger(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
  }
  void WriteBool(const QString& section, const QString& key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
  }

  QByteArray Bytes() const;
  // Writes the whole file through a temporary file that replaces the old one
  // only when complete. False with the system's reason in `error`.
  bool Save(const QString& path, QString* error = nullptr) const;

  static std::optional<int> ParseInteger(const QString& text);

 private:
  // Index of the section's header line, or -1.
  qsizetype FindSection(const QString& section) const;
  // Index of the key's line within the section starting at `header`, or -1.
  qsizetype FindKey(qsizetype header, const QString& key) const;
  // One past the section's last line that holds anything.
  qsizetype SectionEnd(qsizetype header) const;

  QStringList lines_;
  bool endsWithNewline_ = true;
  bool bom_ = false;  // the file began with UTF-8's byte order mark
};

}  // namespace tarvio

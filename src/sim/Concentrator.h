#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <vector>

namespace tarvio::sim {

// The maker's bus concentrator on the same line as the meters. It is
// configured with short ASCII commands that carry no terminator, so it takes
// the bytes the master wrote until the line falls quiet as one command (the
// bus decides when; see Bus). It answers every command of its own with one
// line ending in CR LF: "OK", "ERROR" (a command it does not know or an
// argument it refuses) or "NO ENTRY" (an entry command for an address it has
// no entry for); the GET commands answer with STX, the text and ETX before
// the CR LF. Bytes that are not a command of its own (an M-Bus frame, noise)
// get no answer.
class Concentrator {
 public:
  // One entry per meter, the values kept as the master sent them.
  struct Entry {
    QByteArray unit;  // "1" kWh, "2" m3, "3" kJ, empty for none
    QByteArray multiplier = "1";
    QByteArray divider = "1";
    QByteArray initial = "0";
    QByteArray number;  // user number
    QByteArray text;
    bool operator==(const Entry&) const = default;
  };

  // A command longer than this is noise; the bytes beyond are not kept.
  static constexpr qsizetype kMaxCommand = 256;

  // Hears one byte the master wrote.
  void Hear(quint8 byte);
  // Whether bytes of a command not yet ended have been heard.
  bool Hearing() const { return heard_ > 0; }
  // The line has fallen quiet: the bytes heard are one command. Returns the
  // bytes heard and sets `answer` to what the concentrator sends back (empty
  // when the bytes were not for it).
  QByteArray EndOfCommand(QByteArray& answer);
  // The answer to one whole command; empty when it is not for the
  // concentrator.
  QByteArray Answer(const QByteArray& command);

  QString name;    // free text for people, not sent
  quint32 id = 0;  // 8 decimal digits
  QByteArray date = "01/01/26";
  QByteArray time = "00:00";
  QByteArray sortOrder = "1";  // "0" by address, "1" by user number
  QByteArray refresh = "04";   // seconds of the display's refresh
  bool locked = false;
  int readouts = 0;  // "SET READ" received
  std::map<int, Entry> entries;
  // The addresses in display order, made by "SET SORT"; any change of the
  // entries makes it out of date, and it is then dropped.
  std::vector<int> sortTable;

  bool operator==(const Concentrator&) const = default;

 private:
  QByteArray Set(const QByteArray& name, const QByteArray& argument, bool hasArgument);
  QByteArray Get(const QByteArray& name, const QByteArray& argument, bool hasArgument) const;
  QByteArray SetEntryValue(const QByteArray& name, const QByteArray& argument);
  QByteArray GetEntry(const QByteArray& argument) const;
  QByteArray MainInfo() const;

  QByteArray command_;
  qsizetype heard_ = 0;
};

}  // namespace tarvio::sim

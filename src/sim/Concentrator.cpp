/*
 * Parses and answers the concentrator's text commands. Hear gathers bytes and EndOfCommand hands
 * them to Answer, which checks the keyword and control characters, splits the rest at the first
 * '=' and passes it to Get, Set or the DEL branch. Set and SetEntryValue change the public
 * settings and entries, and drop sortTable when an entry is added or removed or a user number
 * changes. Get, GetEntry and MainInfo build framed text from that state, and the helpers above
 * them check argument formats.
 */
#include "sim/Concentrator.h"

#include <QList>

#include <algorithm>

namespace tarvio::sim {
namespace {

const QByteArray kOk = "OK\r\n";
const QByteArray kError = "ERROR\r\n";
const QByteArray kNoEntry = "NO ENTRY\r\n";

// A GET command's answer: STX, the text, ETX, then the line end.
QByteArray Framed(const QByteArray& text) {
  // The STX char is joined by QByteArray's operator+, giving STX, text, ETX, CR LF.
  return '\x02' + text + "\x03\r\n";
}

// The size check comes first because all_of is true on empty text, so only a minimum of at least 1
// refuses it.
bool Digits(const QByteArray& text, qsizetype min, qsizetype max) {
  if (text.size() < min || text.size() > max) return false;
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// An entry's address: a primary address 1 to 250, leading zeros allowed.
int Address(const QByteArray& text) {
  // 0 marks refusal, and callers treat it as invalid: "007" gives 7, while "000" and "251" give 0.
  if (!Digits(text, 1, 3)) return 0;
  const int address = text.toInt();
  return address <= 250 ? address : 0;
}

bool InitialValue(const QByteArray& text) {
  // Up to 10 characters of digits with at most one dot; a lone "." fails, but "5." and ".5" pass.
  if (text.isEmpty() || text.size() > 10 || text.count('.') > 1 || text == ".") return false;
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == '.'; });
}

// "HH:MM", 24 hours.
bool TimeText(const QByteArray& text) {
  // "23:59" passes; "24:00" fails the hour check.
  return text.size() == 5 && text[2] == ':' && Digits(text.left(2), 2, 2) &&
         Digits(text.mid(3), 2, 2) && text.left(2).toInt() < 24 && text.mid(3).toInt() < 60;
}

// "DD/MM/YY".
bool DateText(const QByteArray& text) {
  if (text.size() != 8 || text[2] != '/' || text[5] != '/') return false;
  const QByteArray day = text.left(2), month = text.mid(3, 2), year = text.mid(6);
  if (!Digits(day, 2, 2) || !Digits(month, 2, 2) || !Digits(year, 2, 2)) return false;
  const int d = day.toInt(), m = month.toInt(), y = 2000 + year.toInt();
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // kDays allows 29 for February, and non-leap years cut it to 28: "29/02/24" passes, "29/02/25"
  // fails.
  return m >= 1 && m <= 12 && d >= 1 && d <= (m == 2 && !leap ? 28 : kDays[m - 1]);
}

}  // namespace

void Concentrator::Hear(quint8 byte) {
  // Bytes past the limit are dropped but still counted, so EndOfCommand can tell a cut-off command
  // from one of exactly kMaxCommand bytes.
  if (command_.size() < kMaxCommand) command_.append(char(byte));
  ++heard_;
}

QByteArray Concentrator::EndOfCommand(QByteArray& answer) {
  QByteArray command;
  // The swap leaves command_ empty for the next command.
  command.swap(command_);
  // A command cut short by the limit is noise, whatever it starts with.
  answer = heard_ > kMaxCommand ? QByteArray() : Answer(command);
  // Clearing the count makes Hearing() false until the next byte.
  heard_ = 0;
  return command;
}

QByteArray Concentrator::Answer(const QByteArray& command) {
  const QByteArray keyword = command.left(4);
  // The keyword includes its space, so a bare "GET" or unknown text gets silence, not ERROR.
  if (keyword != "GET " && keyword != "SET " && keyword != "DEL ") return {};
  // Every M-Bus frame holds its stop byte 16h or is the single byte E5h, so
  // a command of ours never holds a control character; bytes that do were
  // not meant for the concentrator.
  for (char c : command) {
    if (quint8(c) < 0x20 || quint8(c) == 0x7F) return {};
  }
  const QByteArray rest = command.mid(4);
  // Only the first '=' splits, so the argument may hold more '=' and the name may be empty.
  const qsizetype equals = rest.indexOf('=');
  const bool hasArgument = equals >= 0;
  const QByteArray name = hasArgument ? rest.left(equals) : rest;
  const QByteArray argument = hasArgument ? rest.mid(equals + 1) : QByteArray();
  if (keyword == "GET ") return Get(name, argument, hasArgument);
  if (keyword == "SET ") return Set(name, argument, hasArgument);
  // Only DEL commands reach this point.
  if (name != "ENTR" || !hasArgument) return kError;
  const int address = Address(argument);
  if (address == 0) return kError;
  // erase returns how many entries were removed; 0 means the address had none.
  if (entries.erase(address) == 0) return kNoEntry;
  sortTable.clear();
  return kOk;
}

QByteArray Concentrator::Set(const QByteArray& name, const QByteArray& argument, bool hasArgument) {
  if (!hasArgument) {
    if (name == "READ") {
      ++readouts;
    } else if (name == "LOCK" || name == "UNLK") {
      locked = name == "LOCK";
    } else if (name == "SORT") {
      sortTable.clear();
      // The map iterates by ascending address, so sort order "0" leaves the table by address, and
      // stable_sort keeps address order among equal user numbers.
      for (const auto& [address, entry] : entries) sortTable.push_back(address);
      if (sortOrder == "1") {
        // By user number; entries without one come last, each group by address.
        std::stable_sort(sortTable.begin(), sortTable.end(), [this](int a, int b) {
          const QByteArray& na = entries.at(a).number;
          const QByteArray& nb = entries.at(b).number;
          // When exactly one number is empty, the entry with a number sorts first.
          if (na.isEmpty() != nb.isEmpty()) return nb.isEmpty();
          return na.toInt() < nb.toInt();
        });
      }
    } else {
      return kError;
    }
    return kOk;
  }
  if (name == "ENTR") {
    const int address = Address(argument);
    if (address == 0) return kError;
    // An entry that exists keeps its values.
    if (entries.emplace(address, Entry{}).second) sortTable.clear();
    return kOk;
  }
  if (name == "UNIT" || name == "CONM" || name == "COND" || name == "INIT" || name == "NUMB" ||
      name == "TEXT") {
    return SetEntryValue(name, argument);
  }
  bool valid = false;
  if (name == "IDEN") {
    valid = Digits(argument, 8, 8);
    // Eight digits always fit in quint32.
    if (valid) id = argument.toUInt();
  } else if (name == "SRTP") {
    valid = argument == "0" || argument == "1";
    if (valid) sortOrder = argument;
  } else if (name == "TIME") {
    valid = TimeText(argument);
    if (valid) time = argument;
  } else if (name == "DATE") {
    valid = DateText(argument);
    if (valid) date = argument;
  } else if (name == "REFR") {
    valid = Digits(argument, 1, 2) && argument.toInt() >= 4 && argument.toInt() <= 30;
    // A one-digit value is padded: "4" is kept as "04".
    if (valid) refresh = argument.rightJustified(2, '0');
  }
  return valid ? kOk : kError;
}

QByteArray Concentrator::SetEntryValue(const QByteArray& name, const QByteArray& argument) {
  const qsizetype comma = argument.indexOf(',');
  // The value is everything after the first comma and may itself contain commas.
  if (comma < 0) return kError;
  const int address = Address(argument.left(comma));
  const QByteArray value = argument.mid(comma + 1);
  if (address == 0) return kError;
  const auto it = entries.find(address);
  // The lookup comes before the value check, so a bad value for a missing entry answers NO ENTRY.
  if (it == entries.end()) return kNoEntry;
  Entry& entry = it->second;
  if (name == "UNIT") {
    // An empty value clears the unit.
    if (value != "" && value != "1" && value != "2" && value != "3") return kError;
    entry.unit = value;
  } else if (name == "CONM" || name == "COND") {
    // One to four digits, not zero; "0000" is refused, "0010" is kept with its zeros.
    if (!Digits(value, 1, 4) || value.toInt() == 0) return kError;
    (name == "CONM" ? entry.multiplier : entry.divider) = value;
  } else if (name == "INIT") {
    if (!InitialValue(value)) return kError;
    entry.initial = value;
  } else if (name == "NUMB") {
    if (!Digits(value, 1, 3)) return kError;
    entry.number = value;
    // A new user number can change the display order.
    sortTable.clear();
  } else {
    if (value.isEmpty() || value.size() > 20) return kError;
    entry.text = value;
  }
  return kOk;
}

QByteArray Concentrator::Get(const QByteArray& name, const QByteArray& argument,
                             bool hasArgument) const {
  // Only ENTR takes an argument; ENTR without one ends in ERROR below.
  if (name == "ENTR" && hasArgument) return GetEntry(argument);
  if (hasArgument) return kError;
  if (name == "MAIN") return Framed(MainInfo());
  if (name == "SERV") {
    return Framed(QByteArray("SERVICE FW=1.00 READOUTS=") + QByteArray::number(readouts) +
                  " SORTTABLE=" + QByteArray::number(qsizetype(sortTable.size())));
  }
  if (name == "ADDR") {
    QList<QByteArray> addresses;
    // Without a sort table, addresses come in map order, ascending.
    if (!sortTable.empty()) {
      for (int address : sortTable) addresses << QByteArray::number(address);
    } else {
      for (const auto& [address, entry] : entries) addresses << QByteArray::number(address);
    }
    return Framed("ADDR=" + addresses.join(','));
  }
  return kError;
}

QByteArray Concentrator::GetEntry(const QByteArray& argument) const {
  const qsizetype comma = argument.indexOf(',');
  if (comma < 0) return kError;
  const int address = Address(argument.left(comma));
  const QByteArray parameter = argument.mid(comma + 1);
  // Parameter 0, 1 or 2 picks which group of the entry's values is shown.
  if (address == 0 || (parameter != "0" && parameter != "1" && parameter != "2")) return kError;
  const auto it = entries.find(address);
  if (it == entries.end()) return kNoEntry;
  const Entry& e = it->second;
  QByteArray text = "ENTR=" + QByteArray::number(address);
  if (parameter == "0") {
    text += " UNIT=" + e.unit + " CONM=" + e.multiplier + " COND=" + e.divider;
  } else if (parameter == "1") {
    text += " INIT=" + e.initial + " NUMB=" + e.number;
  } else {
    text += " TEXT=" + e.text;
  }
  return Framed(text);
}

QByteArray Concentrator::MainInfo() const {
  // The ID is padded to 8 digits: 1234 shows as "00001234".
  return "KORVEX ID=" + QByteArray::number(id).rightJustified(8, '0') + " DATE=" + date +
         " TIME=" + time + " ENTRIES=" + QByteArray::number(qsizetype(entries.size())) +
         " SORT=" + sortOrder + " REFR=" + refresh + " LOCK=" + (locked ? "1" : "0");
}

}  // namespace tarvio::sim

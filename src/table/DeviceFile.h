#pragma once

#include "core/SafeFile.h"

#include "core/Feedback.h"
#include "table/DeviceTable.h"
#include "table/StringGrid.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace tarvio {

// One `Device record` of a device-table file ("*.orv"): the five texts of a
// device-table row that identify the device. Measured values are not stored.
struct DeviceRecord {
  QString ID;           // device-table column 0, at most 8 characters in the file
  QString Address;      // column 1, at most 3
  QString Measuring;    // column 2, at most 32
  QString MFR;          // column 5, at most 30
  QString Description;  // column 6, at most 250

  bool operator==(const DeviceRecord&) const = default;
};

// A device-table file is a plain sequence of records of this size: no header,
// no count, no trailer. Each field is one length byte followed by the text's
// Windows-1252 bytes; the bytes after the valid characters are not
// significant.
inline constexpr int kDeviceRecordSize = 328;

// The record's 328 bytes; texts longer than their field are cut to the field's
// maximum, and the unused bytes are zeros.
QByteArray EncodeRecord(const DeviceRecord& record);
// Every whole record of a file's bytes, in order; a trailing part shorter than
// a record is ignored. A length byte larger than its field is taken as the
// field's maximum.
std::vector<DeviceRecord> DecodeRecords(const QByteArray& bytes);

// The record of a device-table row (columns 0, 1, 2, 5 and 6).
DeviceRecord RecordOfRow(const StringGrid& devices, int row);
// One record for every body row of the device table, empty rows included.
QByteArray EncodeTable(const StringGrid& devices);

// What a load writes into column 2 ("Medium") of the Counters Data table: the
// open command leaves it alone, the automatic load at start-up fills it.
enum class CountersMedium { Leave, Fill };

// Makes the tables hold exactly one body row per record and writes the
// records into them: ID and address into both tables, measuring text,
// manufacturer and description into the device table (and the measuring text
// into the Counters Data table with CountersMedium::Fill). Every other cell,
// the check marks and the selection keep what they held. With no records the
// tables are not touched.
void PutRecords(DeviceTable& tables, const std::vector<DeviceRecord>& records,
                CountersMedium medium);

// Reads the whole records of a file. Throws Error when it cannot be read.
std::vector<DeviceRecord> ReadRecords(const QString& path);
// ReadRecords and PutRecords; returns the number of records loaded (0: the
// tables were not touched).
int LoadRows(const QString& path, DeviceTable& tables, CountersMedium medium);

// True when a file dialog's answer names no file: the dialog was cancelled
// (empty) or the name is still the bare pattern it started with ("*.orv").
bool NoFileChosen(const QString& name, const QString& pattern);

// Writes every body row of the device table to `path` (see WriteWholeFile for
// the result and the failures).
bool SaveRows(const QString& path, const StringGrid& devices, QString* reason = nullptr);

// The device-table file commands of the first tab and the toolbar.
class DeviceFiles {
 public:
  DeviceFiles(DeviceTable& tables, Feedback& feedback);

  // "Open": choose a file and load its records into the device and Counters
  // Data tables.
  void Open2Click();
  // "Load from file": as Open2Click, but the device table's cells are emptied
  // before the records are written in (only when the file holds a record, so
  // a cancelled dialog or an empty file loses nothing).
  void BitBtn15Click();
  // "Save": choose a file and write every body row of the device table into
  // it. A file that cannot be created is refused with a message; a write that
  // fails after that throws Error and leaves any previous file whole.
  void BitBtn14Click();
  // "Save to file": the same as BitBtn14Click.
  void BitBtn23Click();

  // The automatic load at start-up: nothing when the file does not exist or
  // holds no record; otherwise loads it, filling the Counters Data table's
  // medium column too, and makes it the current file. True when loaded.
  bool LoadLastFile(const QString& path);

  // The current device-table file: the full path of the file last opened,
  // loaded at start-up or saved; empty at start, never cleared.
  QString Current_file;

 private:
  void Load(bool emptyDeviceCells);

  DeviceTable& tables_;
  Feedback& feedback_;
};

}  // namespace tarvio

/*
 * Converts between device-table rows and the fixed 328-byte records of an .orv file, and carries
 * out the open, load and save commands on such files. Encoding goes from a row to a DeviceRecord,
 * then to five length-prefixed Windows-1252 fields. Decoding reverses this, and PutRecords writes
 * the result into both the device grid and the Counters Data grid. DeviceFiles asks Feedback for a
 * file name and filters cancelled or bare-pattern answers through NoFileChosen. It keeps the
 * chosen path in Current_file. Read failures are thrown as Error; saving reports through
 * WriteWholeFile's result.
 */
#include "table/DeviceFile.h"

#include "core/Errors.h"
#include "core/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>

namespace tarvio {
namespace {

// A length-prefixed text of a record: the length byte at `offset`, then at
// most size - 1 characters.
struct Field {
  int offset;
  int size;
};

// Each offset is the running sum of the sizes before it: 0, 9, 13, 46, 77, ending at 328. Each
// size includes the length byte, so ID holds at most 8 characters.
constexpr std::array<Field, 5> kFields = {{{0, 9}, {9, 4}, {13, 33}, {46, 31}, {77, 251}}};
static_assert(kFields[4].offset + kFields[4].size == kDeviceRecordSize);

// The device-table columns of the five fields, in field order.
constexpr std::array<int, 5> kColumns = {kColId, kColAddress, kColMeasuring, kColMfr,
                                         kColDescription};

// Writes the length byte, then the text's bytes right after it. Example: Address "12345" in field
// {9, 4} becomes "123", so byte 9 is 3 and bytes 10 to 12 hold the digits. Cutting the converted
// bytes as well keeps the copy inside the field whatever the conversion yields.
void PutField(QByteArray& record, Field field, const QString& text) {
  const QByteArray bytes = ToCp1252(text.left(field.size - 1)).left(field.size - 1);
  record[field.offset] = static_cast<char>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), record.begin() + field.offset + 1);
}

QString TakeField(const char* record, Field field) {
  // Clamping the length byte keeps a read inside its own field. A length of 200 in the 4-byte
  // address field reads only 3 characters.
  const int length =
      std::min(int(static_cast<unsigned char>(record[field.offset])), field.size - 1);
  return FromCp1252(QByteArray(record + field.offset + 1, length));
}

QString Native(const QString& path) {
  return QDir::toNativeSeparators(path);
}

// A file that exists and is not a directory (the file dialog's idea of it).
bool FileExists(const QFileInfo& info) {
  return info.exists() && !info.isDir();
}

}  // namespace

QByteArray EncodeRecord(const DeviceRecord& record) {
  // The record starts all zeros, so the bytes each field leaves unused stay zero.
  QByteArray out(kDeviceRecordSize, '\0');
  const std::array<const QString*, 5> texts = {&record.ID, &record.Address, &record.Measuring,
                                               &record.MFR, &record.Description};
  for (size_t i = 0; i < kFields.size(); ++i) PutField(out, kFields[i], *texts[i]);
  return out;
}

std::vector<DeviceRecord> DecodeRecords(const QByteArray& bytes) {
  std::vector<DeviceRecord> records;
  records.reserve(size_t(bytes.size() / kDeviceRecordSize));
  // The loop takes only whole records. 700 bytes give two records, and the trailing 44 bytes are
  // ignored.
  for (qsizetype at = 0; at + kDeviceRecordSize <= bytes.size(); at += kDeviceRecordSize) {
    const char* record = bytes.constData() + at;
    records.push_back({TakeField(record, kFields[0]), TakeField(record, kFields[1]),
                       TakeField(record, kFields[2]), TakeField(record, kFields[3]),
                       TakeField(record, kFields[4])});
  }
  return records;
}

DeviceRecord RecordOfRow(const StringGrid& devices, int row) {
  return {devices.Cell(kColumns[0], row), devices.Cell(kColumns[1], row),
          devices.Cell(kColumns[2], row), devices.Cell(kColumns[3], row),
          devices.Cell(kColumns[4], row)};
}

QByteArray EncodeTable(const StringGrid& devices) {
  QByteArray out;
  // Row 0 is the header, so the body has RowCount - 1 rows. The max keeps the reservation at 0 for
  // a grid with no rows.
  out.reserve(qsizetype(std::max(0, devices.RowCount() - 1)) * kDeviceRecordSize);
  for (int row = 1; row < devices.RowCount(); ++row) out += EncodeRecord(RecordOfRow(devices, row));
  return out;
}

void PutRecords(DeviceTable& tables, const std::vector<DeviceRecord>& records,
                CountersMedium medium) {
  if (records.empty()) return;
  StringGrid& devices = tables.Grid_devices;
  StringGrid& counters = tables.Grid_tarriff;
  // One header row plus one row per record: 3 records give 4 rows in each grid.
  const int rows = int(records.size()) + 1;
  devices.SetRowCount(rows);
  counters.SetRowCount(rows);
  for (int row = 1; row < rows; ++row) {
    const DeviceRecord& record = records[size_t(row - 1)];
    devices.SetCell(kColId, row, record.ID);
    devices.SetCell(kColAddress, row, record.Address);
    devices.SetCell(kColMeasuring, row, record.Measuring);
    devices.SetCell(kColMfr, row, record.MFR);
    devices.SetCell(kColDescription, row, record.Description);
    counters.SetCell(kColId, row, record.ID);
    counters.SetCell(kColAddress, row, record.Address);
    // The medium column of the Counters Data table is written only for the start-up load.
    if (medium == CountersMedium::Fill) counters.SetCell(kColMeasuring, row, record.Measuring);
  }
}

std::vector<DeviceRecord> ReadRecords(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw Error(
        QStringLiteral("Cannot open file \"%1\". %2").arg(Native(path), file.errorString()));
  }
  const QByteArray bytes = file.readAll();
  // A readAll that fails part-way is detected here, so a partly read file is not decoded.
  if (file.error() != QFileDevice::NoError) {
    throw Error(
        QStringLiteral("Cannot read file \"%1\". %2").arg(Native(path), file.errorString()));
  }
  return DecodeRecords(bytes);
}

int LoadRows(const QString& path, DeviceTable& tables, CountersMedium medium) {
  const std::vector<DeviceRecord> records = ReadRecords(path);
  PutRecords(tables, records, medium);
  return int(records.size());
}

bool NoFileChosen(const QString& name, const QString& pattern) {
  // Comparing the bare file name as well treats a directory followed by the unchanged pattern as
  // no choice either.
  return name.isEmpty() || name == pattern || QFileInfo(name).fileName() == pattern;
}

bool SaveRows(const QString& path, const StringGrid& devices, QString* reason) {
  return WriteWholeFile(path, EncodeTable(devices), reason);
}

DeviceFiles::DeviceFiles(DeviceTable& tables, Feedback& feedback)
    : tables_(tables), feedback_(feedback) {}

void DeviceFiles::Open2Click() {
  Load(false);
}

void DeviceFiles::BitBtn15Click() {
  Load(true);
}

void DeviceFiles::Load(bool emptyDeviceCells) {
  const QString name = feedback_.AskOpenFileName("*.orv", "orv");
  if (NoFileChosen(name, "*.orv")) return;
  const QFileInfo info(name);
  if (!FileExists(info)) return;
  // The name counts as the current file before anything is read.
  Current_file = info.absoluteFilePath();
  const std::vector<DeviceRecord> records = ReadRecords(name);
  // An empty file returns before the clear, so the device table keeps its cells.
  if (records.empty()) return;
  if (emptyDeviceCells) tables_.Grid_devices.ClearBody();
  PutRecords(tables_, records, CountersMedium::Leave);
}

void DeviceFiles::BitBtn14Click() {
  const QString name = feedback_.AskSaveFileName("*.orv", "");
  if (NoFileChosen(name, "*.orv")) return;
  // No reason is asked for; any failure of the write gets the same message.
  if (!SaveRows(name, tables_.Grid_devices)) {
    feedback_.ShowMessage("Can not create file, may be you dont have write permissions");
    return;
  }
  feedback_.ShowMessage("Data saved to file successfully");
  // The current file changes only after a successful save.
  Current_file = QFileInfo(name).absoluteFilePath();
}

void DeviceFiles::BitBtn23Click() {
  BitBtn14Click();
}

bool DeviceFiles::LoadLastFile(const QString& path) {
  if (path.isEmpty()) return false;
  const QFileInfo info(path);
  if (!FileExists(info)) return false;
  // Read errors propagate to the caller. A file with no record leaves both the tables and
  // Current_file untouched.
  if (LoadRows(path, tables_, CountersMedium::Fill) == 0) return false;
  Current_file = info.absoluteFilePath();
  return true;
}

}  // namespace tarvio

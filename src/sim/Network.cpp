/*
 * Turns a JSON network description into Device and Concentrator values, and also builds a default
 * network in code. ParseNetwork checks the top-level members, reads each device through
 * DeviceReader and the optional concentrator through ReadConcentrator. LoadNetwork reads a file
 * and puts its path in front of any error. DeviceReader rejects unknown members before reading
 * anything, then reads members in an order that later checks depend on, and every failure throws
 * Error naming the device number and the member. Concentrator entries are replayed as text
 * commands through Concentrator::Answer, so a file passes only what that command handling accepts.
 */
#include "sim/Network.h"

#include "core/Errors.h"
#include "core/Text.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>

namespace tarvio::sim {
namespace {

// Every member a device object may hold besides the counter registers; Read fails on any key
// outside both lists.
const QSet<QString> kMembers = {"kind",           "name",      "address",    "id",
                                "manufacturer",   "version",   "medium",     "access",
                                "status",         "baud",      "energy_kwh", "volume_l",
                                "total",          "total_vif", "records",    "records_hex",
                                "telegram_bytes", "parity",    "data_bits",  "latency_ms"};
// The registers of our counters beyond the total.
const QStringList kCounterMembers = {
    "tariffs",          "tariff_start_hours", "tariff_duration_hours", "battery_main_v",
    "battery_backup_v", "battery_drops",      "input_addresses",       "input_totals"};

// Reads one device object; every error names the device and the member.
class DeviceReader {
 public:
  // The object is held by reference, so the reader must not outlive it; number is the 1-based
  // position used in messages.
  DeviceReader(const QJsonObject& object, int number) : object_(object), number_(number) {}

  Device Read() const {
    // Unknown keys are rejected before anything else, so a misspelt member is reported instead of
    // being ignored.
    for (auto it = object_.begin(); it != object_.end(); ++it) {
      if (!kMembers.contains(it.key()) && !kCounterMembers.contains(it.key())) {
        Fail(it.key(), "is not a member of a device");
      }
    }
    Device device;
    const QString kind = String("kind", true);
    if (kind == "meter") {
      device.kind = DeviceKind::Meter;
    } else if (kind == "counter") {
      device.kind = DeviceKind::Counter;
    } else {
      Fail("kind", QStringLiteral("must be \"meter\" or \"counter\", not \"%1\"").arg(kind));
    }
    device.name = String("name", false);
    // Required, 0 to 250; 0 leaves the device reachable only through selection.
    device.address = quint8(Integer("address", 0, kMaxPrimaryAddress, true, 0));
    device.id = Id();

    const bool counter = device.kind == DeviceKind::Counter;
    // A counter without a manufacturer gets VLM, the packed kOwnManufacturer; a meter must name
    // one.
    const QString letters =
        counter && !object_.contains("manufacturer") ? "VLM" : String("manufacturer", true);
    const auto code = PackManufacturer(letters);
    if (!code) {
      Fail("manufacturer", QStringLiteral("must be 3 letters A..Z, not \"%1\"").arg(letters));
    }
    device.manufacturer = *code;

    // version must be read before MoreInputs below, which sizes the input list from it through
    // Inputs().
    device.version = Byte("version", 0);
    device.medium = Byte("medium", 0);
    device.access = Byte("access", 0);
    device.status = Byte("status", 0);
    if (object_.contains("baud")) {
      // Numbers outside 0..38400 fail the range check; 0 passes it but not the list, so only an
      // omitted baud leaves the device following the master.
      device.baud = int(Integer("baud", 0, 38400, true, 0));
      static const QList<int> kRates = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400};
      if (!kRates.contains(device.baud)) Fail("baud", "is not a standard rate from 300 to 38400");
    }
    if (object_.contains("parity")) {
      static const QMap<QString, Parity> kParities = {{"None", Parity::None},
                                                      {"Even", Parity::Even},
                                                      {"Odd", Parity::Odd},
                                                      {"Mark", Parity::Mark},
                                                      {"Space", Parity::Space}};
      const QString parity = String("parity", true);
      if (!kParities.contains(parity)) {
        Fail("parity", QStringLiteral(
                           "must be \"None\", \"Even\", \"Odd\", \"Mark\" or \"Space\", not \"%1\"")
                           .arg(parity));
      }
      device.parity = kParities.value(parity);
    }
    // Only 7 or 8 data bits; a missing member keeps the Device default of 8, as a missing latency
    // keeps 30 ms.
    device.dataBits = int(Integer("data_bits", 7, 8, false, device.dataBits));
    device.latencyMs = int(Integer("latency_ms", 0, 10000, false, device.latencyMs));

    // A meter may not carry counter registers at all, even set to their defaults.
    if (!counter) {
      for (const QString& member : kCounterMembers) {
        if (object_.contains(member)) Fail(member, "is for counters only");
      }
    }
    // records_hex replaces every other way of giving records, a counter's registers included,
    // because RecordList then sends the raw bytes alone.
    if (object_.contains("records_hex")) {
      for (const QString& other : QStringList{"energy_kwh", "volume_l", "total", "total_vif",
                                              "records", "telegram_bytes"} +
                                      kCounterMembers) {
        if (object_.contains(other)) {
          Fail("records_hex", QStringLiteral("cannot be combined with \"%1\"").arg(other));
        }
      }
      // An empty string is accepted and gives a device that sends no records.
      device.rawRecords = Hex("records_hex", String("records_hex", true));
    } else {
      // Counter is read before Records, which then leaves total and total_vif to the registers.
      if (counter) device.counter = Counter();
      device.records = Records(counter);
    }
    // The lowest value, 2, still fits a one-byte record beside the DIF 1F checked below.
    device.telegramBytes =
        int(Integer("telegram_bytes", 2, kMaxTelegramRecordBytes, false, kMaxTelegramRecordBytes));
    if (counter) device.moreInputs = MoreInputs(device.Inputs());
    // ID, manufacturer, version, medium, access, status and signature take
    // 12 of the 252 bytes that a long frame carries after CI. Records sent as
    // is make one telegram; records described one by one fill as many as
    // they need.
    if (device.rawRecords) {
      // Raw records go in one telegram, so they must fit the 240 bytes left after the 12-byte
      // header: 241 bytes fail.
      const qsizetype recordBytes = device.RecordBytes().size();
      if (recordBytes > kMaxTelegramRecordBytes) {
        Fail("records_hex",
             QStringLiteral("take %1 bytes; one long frame holds at most 240").arg(recordBytes));
      }
    } else {
      for (const QByteArray& record : device.RecordList()) {
        // Each record must fit a telegram together with the closing DIF 1F: with telegram_bytes
        // 240 a 239-byte record passes and a 240-byte one fails.
        if (record.size() + 1 > device.telegramBytes) {
          Fail("records", QStringLiteral("hold a record of %1 bytes; a telegram carries at most %2 "
                                         "besides the DIF 1F")
                              .arg(record.size())
                              .arg(device.telegramBytes - 1));
        }
      }
    }
    return device;
  }

 private:
  [[noreturn]] void Fail(const QString& member, const QString& problem) const {
    // A message reads, for example: device 3: "baud" is not a standard rate from 300 to 38400.
    throw Error(QStringLiteral("device %1: \"%2\" %3").arg(number_).arg(member, problem));
  }

  QString String(const QString& member, bool required) const {
    // A missing optional string is empty; a present value of any other JSON type fails, even when
    // the member is not required.
    const QJsonValue value = object_.value(member);
    if (value.isUndefined()) {
      if (required) Fail(member, "is missing");
      return {};
    }
    if (!value.isString()) Fail(member, "must be a string");
    return value.toString();
  }

  qint64 Integer(const QString& member, qint64 low, qint64 high, bool required,
                 qint64 fallback) const {
    const QJsonValue value = object_.value(member);
    if (value.isUndefined()) {
      if (required) Fail(member, "is missing");
      return fallback;
    }
    const double number = value.toDouble();
    // The range is checked on the double before the conversion, so no out-of-range number reaches
    // qint64: "address": 12.5 or 251 both fail.
    if (!value.isDouble() || std::floor(number) != number || number < double(low) ||
        number > double(high)) {
      Fail(member, QStringLiteral("must be a whole number from %1 to %2").arg(low).arg(high));
    }
    return qint64(number);
  }

  // A byte as a number or as "0x" and hex digits, which reads better for
  // codes such as a model or a pulse width.
  quint8 Byte(const QString& member, quint8 fallback) const {
    const QJsonValue value = object_.value(member);
    // A string must start with 0x and hold at most two hex digits: "0x1F" gives 31, while "0x001",
    // "31" and "0X1F" fail.
    if (value.isString()) {
      const QString text = value.toString();
      bool ok = false;
      const uint number = text.startsWith("0x") ? text.mid(2).toUInt(&ok, 16) : 0;
      if (!ok || number > 255 || text.size() > 4) {
        Fail(member, QStringLiteral("must be 0..255 or \"0x00\"..\"0xFF\", not \"%1\"").arg(text));
      }
      return quint8(number);
    }
    // Anything that is not a string goes through Integer, so a boolean or an array fails there.
    return quint8(Integer(member, 0, 255, false, fallback));
  }

  quint32 Id() const {
    const QString text = String("id", true);
    // Exactly eight ASCII digits, leading zeros allowed; the largest, 99999999, fits in quint32.
    bool digits = text.size() == 8;
    for (QChar c : text) digits = digits && c >= QChar('0') && c <= QChar('9');
    if (!digits) Fail("id", QStringLiteral("must be 8 decimal digits, not \"%1\"").arg(text));
    return text.toUInt();
  }

  QByteArray Hex(const QString& member, const QString& text) const {
    QString compact = text;
    // Only spaces are dropped: "04 13" and "0413" read alike, while tabs, a 0x prefix or an odd
    // number of digits fail.
    compact.remove(' ');
    bool ok = compact.size() % 2 == 0;
    for (QChar c : compact) ok = ok && QStringLiteral("0123456789abcdefABCDEF").contains(c);
    if (!ok) Fail(member, QStringLiteral("must be pairs of hex digits, not \"%1\"").arg(text));
    return QByteArray::fromHex(compact.toLatin1());
  }

  // Four numbers, one per tariff.
  std::array<qint64, 4> Four(const QString& member, qint64 low, qint64 high) const {
    std::array<qint64, 4> out{};
    const QJsonValue value = object_.value(member);
    // A missing member leaves all four registers at 0.
    if (value.isUndefined()) return out;
    const QJsonArray list = value.toArray();
    bool ok = value.isArray() && list.size() == 4;
    // The loop stops at the first bad element; the array is then discarded, because Fail throws.
    for (qsizetype i = 0; ok && i < 4; ++i) {
      const double number = list[i].toDouble(-1);
      ok = list[i].isDouble() && std::floor(number) == number && number >= double(low) &&
           number <= double(high);
      // Converted only once in range: a double beyond qint64 has no integer.
      if (ok) out[size_t(i)] = qint64(number);
    }
    if (!ok) {
      Fail(member,
           QStringLiteral("must be an array of 4 whole numbers from %1 to %2").arg(low).arg(high));
    }
    return out;
  }

  // The addresses and totals of a counter's inputs after the first: at most
  // one number per further input of its model, the rest 0.
  std::vector<Device::Input> MoreInputs(int inputs) const {
    // inputs is at least 1, so a single-input counter gets an empty list, and any non-empty
    // input_addresses or input_totals then fails in List.
    std::vector<Device::Input> more(size_t(inputs - 1));
    // Addresses run from 0 to 250, 0 leaving that input without one; shorter arrays leave later
    // inputs at address 0 and total 0, so [9] on a four-input counter addresses only input 2.
    const QList<qint64> addresses = List("input_addresses", kMaxPrimaryAddress, more.size());
    const QList<qint64> totals = List("input_totals", 0xFFFFFFFFLL, more.size());
    for (qsizetype k = 0; k < addresses.size(); ++k) more[size_t(k)].address = quint8(addresses[k]);
    for (qsizetype k = 0; k < totals.size(); ++k) more[size_t(k)].total = quint32(totals[k]);
    return more;
  }

  // An array of at most `count` whole numbers from 0 to `high`; empty when
  // the member is missing.
  QList<qint64> List(const QString& member, qint64 high, size_t count) const {
    const QJsonValue value = object_.value(member);
    if (value.isUndefined()) return {};
    const QJsonArray list = value.toArray();
    // The length is checked before the elements, so an array that is too long fails even when its
    // numbers are fine.
    bool ok = value.isArray() && size_t(list.size()) <= count;
    QList<qint64> out;
    for (qsizetype i = 0; ok && i < list.size(); ++i) {
      const double number = list[i].toDouble(-1);
      ok = list[i].isDouble() && std::floor(number) == number && number >= 0 &&
           number <= double(high);
      if (ok) out.append(qint64(number));
    }
    if (!ok) {
      Fail(member, QStringLiteral("must be an array of at most %1 whole numbers from 0 to %2 (one "
                                  "per input after the first)")
                       .arg(count)
                       .arg(high));
    }
    return out;
  }

  quint8 Volts(const QString& member, quint8 fallback) const {
    const QJsonValue value = object_.value(member);
    if (value.isUndefined()) return fallback;
    // BatteryByte scales the volts: 3.6 V gives 3.6 × 51 + 0.5 = 184.1, stored as 184, and 5 V
    // gives 255.
    const double volts = value.toDouble(-1);
    if (!value.isDouble() || volts < 0 || volts > 5.0) {
      Fail(member, "must be a number of volts from 0 to 5");
    }
    return BatteryByte(volts);
  }

  CounterRegisters Counter() const {
    CounterRegisters c;
    // Starts from the CounterRegisters defaults, so omitted members keep litres as the unit and
    // the default battery voltages.
    c.totalVif = Byte("total_vif", c.totalVif);
    // The tariff registers repeat this VIF after a DIFE; with the extension
    // bit set every record would claim a VIFE it does not have.
    if (c.totalVif >= 0x80) Fail("total_vif", "must be below 0x80 (a VIF without a VIFE)");
    // Any value that fits the 32-bit binary total record is allowed.
    c.total = quint32(Integer("total", 0, 0xFFFFFFFFLL, false, 0));
    const auto tariffs = Four("tariffs", 0, 0xFFFFFFFFLL);
    const auto starts = Four("tariff_start_hours", 0, 23);
    const auto durations = Four("tariff_duration_hours", 0, 255);
    // The values were range-checked in Four, so the narrowing casts keep them whole: starts 0..23,
    // durations 0..255.
    for (size_t k = 0; k < 4; ++k) {
      c.tariffs[k] = quint32(tariffs[k]);
      c.tariffStartHours[k] = quint8(starts[k]);
      c.tariffDurationHours[k] = quint8(durations[k]);
    }
    c.batteryDrops = quint8(Integer("battery_drops", 0, 255, false, 0));
    c.mainBattery = Volts("battery_main_v", c.mainBattery);
    c.backupBattery = Volts("battery_backup_v", c.backupBattery);
    return c;
  }

  // The records that members describe one by one; a counter's total is one
  // of its registers instead (see Counter).
  std::vector<Record> Records(bool counter) const {
    std::vector<Record> records;
    // Energy and volume come first in device.records, ahead of a meter's total and the listed
    // records, which fixes their order in the RSP_UD.
    if (object_.contains("energy_kwh")) {
      records.push_back(EnergyKwhRecord(Integer("energy_kwh", 0, 0xFFFFFFFFLL, true, 0)));
    }
    if (object_.contains("volume_l")) {
      records.push_back(VolumeLitresRecord(Integer("volume_l", 0, 0xFFFFFFFFLL, true, 0)));
    }
    // For a counter, total and total_vif are registers read in Counter, so they add no record
    // here.
    if (!counter && object_.contains("total")) {
      records.push_back(
          TotalRecord(Byte("total_vif", 0x13), Integer("total", 0, 0xFFFFFFFFLL, true, 0)));
    } else if (!counter && object_.contains("total_vif")) {
      Fail("total_vif", "needs \"total\"");
    }
    if (!object_.contains("records")) return records;
    const QJsonValue list = object_.value("records");
    if (!list.isArray()) Fail("records", "must be an array");
    // index counts from 1, so the first element is reported as records[1].
    int index = 0;
    for (const QJsonValue& item : list.toArray()) {
      ++index;
      const QString where = QStringLiteral("records[%1]").arg(index);
      if (!item.isObject()) Fail(where, "must be an object");
      const QJsonObject r = item.toObject();
      for (auto it = r.begin(); it != r.end(); ++it) {
        // A record holds only head and either value or data.
        if (it.key() != "head" && it.key() != "value" && it.key() != "data") {
          Fail(where, QStringLiteral("has an unknown member \"%1\"").arg(it.key()));
        }
      }
      if (!r.value("head").isString()) Fail(where, "needs \"head\" as a hex string");
      const QByteArray head = Hex(where, r.value("head").toString());
      // The first head byte is the DIF that EncodeValue reads, so an empty head is refused.
      if (head.isEmpty()) Fail(where, "needs at least a DIF in \"head\"");
      if (r.contains("value") == r.contains("data"))
        Fail(where, "needs either \"value\" or \"data\"");
      // data bytes are sent exactly as given, with no check against the DIF's length.
      if (r.contains("data")) {
        if (!r.value("data").isString()) Fail(where, "needs \"data\" as a hex string");
        records.push_back(Record{head, Hex(where, r.value("data").toString())});
        continue;
      }
      const double number = r.value("value").toDouble();
      // Only whole numbers below 9.2e18 in size are converted; anything else, or a value the DIF
      // cannot code, fails: head 01 with value 300 fails, since one byte holds -128 to 255.
      const auto data =
          r.value("value").isDouble() && std::floor(number) == number && std::abs(number) < 9.2e18
              ? EncodeValue(quint8(head[0]), qint64(number))
              : std::nullopt;
      if (!data) {
        // The DIF is shown as two lowercase hex digits, such as DIF 0f.
        Fail(where, QStringLiteral("has a value that DIF %1 cannot carry")
                        .arg(quint8(head[0]), 2, 16, QChar('0')));
      }
      records.push_back(Record{head, *data});
    }
    return records;
  }

  const QJsonObject& object_;
  int number_;
};

// Reads the concentrator object. Its entries are made by the commands the
// master would send, so a file is held to the same rules as the line.
Concentrator ReadConcentrator(const QJsonValue& value) {
  auto fail = [](const QString& member, const QString& problem) {
    throw Error(QStringLiteral("concentrator: \"%1\" %2").arg(member, problem));
  };
  // Errors here name the concentrator instead of a device number.
  if (!value.isObject()) throw Error("\"concentrator\" must be an object");
  const QJsonObject object = value.toObject();
  static const QSet<QString> kKvxMembers = {"id", "name", "sort", "refresh", "locked", "entries"};
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (!kKvxMembers.contains(it.key())) fail(it.key(), "is not a member of the concentrator");
  }
  Concentrator kvx;
  // id must be a string of eight ASCII digits, as for a device.
  const QString id = object.value("id").toString();
  if (!object.value("id").isString() || id.size() != 8 ||
      !std::all_of(id.begin(), id.end(), [](QChar c) { return c >= '0' && c <= '9'; })) {
    fail("id", "must be a string of 8 decimal digits");
  }
  kvx.id = id.toUInt();
  if (object.contains("name") && !object.value("name").isString()) fail("name", "must be a string");
  // A missing name leaves it empty.
  kvx.name = object.value("name").toString();
  if (object.contains("sort")) {
    const QString sort = object.value("sort").toString();
    if (sort != "address" && sort != "user") fail("sort", "must be \"address\" or \"user\"");
    // The sort order is kept as the text "0" for address and "1" for user.
    kvx.sortOrder = sort == "address" ? "0" : "1";
  }
  if (object.contains("refresh")) {
    // A non-number reads as -1 and fails the lower bound; only whole seconds from 4 to 30 pass.
    const double seconds = object.value("refresh").toDouble(-1);
    if (std::floor(seconds) != seconds || seconds < 4 || seconds > 30) {
      fail("refresh", "must be a whole number of seconds from 4 to 30");
    }
    // Stored as two digits: 4 becomes "04", 30 stays "30".
    kvx.refresh = QByteArray::number(int(seconds)).rightJustified(2, '0');
  }
  if (object.contains("locked") && !object.value("locked").isBool()) {
    fail("locked", "must be true or false");
  }
  // A missing locked reads as false.
  kvx.locked = object.value("locked").toBool();

  if (!object.contains("entries")) return kvx;
  if (!object.value("entries").isArray()) fail("entries", "must be an array");
  // Each entry member and the command word it is sent with, in the order the commands go out.
  static const QList<std::pair<QString, QByteArray>> kValues = {
      {"unit", "UNIT"},    {"multiplier", "CONM"}, {"divider", "COND"},
      {"initial", "INIT"}, {"number", "NUMB"},     {"text", "TEXT"}};
  int index = 0;
  for (const QJsonValue& item : object.value("entries").toArray()) {
    ++index;
    const QString where = QStringLiteral("entries[%1]").arg(index);
    const QJsonObject entry = item.toObject();
    if (!item.isObject()) fail(where, "must be an object");
    for (auto it = entry.begin(); it != entry.end(); ++it) {
      const bool known =
          it.key() == "address" || std::any_of(kValues.begin(), kValues.end(),
                                               [&](const auto& v) { return v.first == it.key(); });
      if (!known) fail(where, QStringLiteral("has an unknown member \"%1\"").arg(it.key()));
    }
    // A missing or non-numeric address reads as -1 and fails.
    const double address = entry.value("address").toDouble(-1);
    if (std::floor(address) != address || address < 1 || address > 250) {
      fail(where, "needs \"address\" from 1 to 250");
    }
    const QByteArray a = QByteArray::number(int(address));
    // entries is keyed by address, so a second entry with the same address is refused before any
    // command for it runs.
    if (kvx.entries.count(int(address)) != 0) fail(where, "repeats an address");
    // The entry is opened with SET ENTR before its value commands, which carry the same address,
    // for example SET UNIT=12,kWh.
    kvx.Answer("SET ENTR=" + a);
    for (const auto& [member, command] : kValues) {
      if (!entry.contains(member)) continue;
      if (!entry.value(member).isString())
        fail(where, QStringLiteral("\"%1\" must be a string").arg(member));
      // The text is converted with ToCp1252 before it goes into the command.
      const QByteArray text = ToCp1252(entry.value(member).toString());
      // Any reply other than exactly OK followed by CR LF counts as a rejection of that value.
      if (kvx.Answer("SET " + command + "=" + a + "," + text) != "OK\r\n") {
        fail(where, QStringLiteral("\"%1\" is not a value the concentrator takes").arg(member));
      }
    }
  }
  return kvx;
}

}  // namespace

Network ParseNetwork(const QByteArray& json) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  // A syntax error reports the byte offset and message that Qt gives.
  if (error.error != QJsonParseError::NoError) {
    throw Error(QStringLiteral("not valid JSON at offset %1: %2")
                    .arg(error.offset)
                    .arg(error.errorString()));
  }
  if (!document.isObject()) throw Error("the top level must be an object with \"devices\"");
  const QJsonObject top = document.object();
  for (auto it = top.begin(); it != top.end(); ++it) {
    // Only devices, concentrator and echo may appear at the top level.
    if (it.key() != "devices" && it.key() != "concentrator" && it.key() != "echo") {
      throw Error(QStringLiteral("\"%1\" is not a member of a network").arg(it.key()));
    }
  }
  // devices must be present and an array, though it may be empty.
  if (!top.value("devices").isArray()) throw Error("\"devices\" must be an array");
  Network network;
  int number = 0;
  for (const QJsonValue& item : top.value("devices").toArray()) {
    ++number;
    if (!item.isObject()) throw Error(QStringLiteral("device %1 must be an object").arg(number));
    const QJsonObject object = item.toObject();
    // The reader holds a reference to object, which lives until Read returns.
    network.devices.push_back(DeviceReader(object, number).Read());
  }
  if (top.contains("concentrator"))
    network.concentrator = ReadConcentrator(top.value("concentrator"));
  if (top.contains("echo")) {
    // echo is taken only as a JSON boolean; a missing echo leaves the Network default.
    if (!top.value("echo").isBool()) throw Error("\"echo\" must be true or false");
    network.echo = top.value("echo").toBool();
  }
  return network;
}

Network LoadNetwork(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw Error(
        QStringLiteral("Cannot read the network file %1: %2").arg(path, file.errorString()));
  }
  try {
    return ParseNetwork(file.readAll());
  } catch (const Error& e) {
    throw Error(QStringLiteral("Network file %1: %2").arg(path, e.Text()));
  }
}

Network DefaultNetwork() {
  // Builds a device with the given identity and records; counters have their registers set after
  // this.
  auto make = [](DeviceKind kind, const char* name, quint8 address, quint32 id,
                 const char* manufacturer, quint8 version, quint8 medium, quint8 status,
                 std::vector<Record> records) {
    Device d;
    d.kind = kind;
    d.name = QString::fromUtf8(name);
    d.address = address;
    d.id = id;
    // Every manufacturer given below is three capital letters, so the result is used without a
    // check.
    d.manufacturer = *PackManufacturer(QString::fromLatin1(manufacturer));
    d.version = version;
    d.medium = medium;
    d.status = status;
    d.records = std::move(records);
    return d;
  };
  using K = DeviceKind;

  // Meters of other makers put their reading first; some add a time stamp
  // (date and time of type F: 15 June 2026, 14:30) or the value at the last
  // due date (storage 1).
  Device heat1 = make(K::Meter, "Heat meter, flat 1", 1, 31000101, "ABC", 0x01, 0x04, 0x00,
                      {EnergyKwhRecord(12345),
                       Record{QByteArray::fromHex("046D"), QByteArray::fromHex("1E0E4F36")}});
  Device heat2 = make(K::Meter, "Heat meter, flat 2", 2, 31000102, "DEF", 0x02, 0x04, 0x00,
                      {EnergyKwhRecord(8760), ValueRecord(QByteArray::fromHex("4406"), 8211)});

  // Water, litres: a tariff plan that covers the day, the registers adding
  // up to the total.
  Device water =
      make(K::Counter, "Pulse counter, 4 inputs, 50 ms", 7, 57000107, "VLM", 0x14, 0x07, 0x80, {});
  // The registers add up to the total, 1500 + 1200 + 1000 + 621 = 4321, and the starts chain: 6 +
  // 6 = 12, 12 + 6 = 18, 18 + 4 = 22, and 22 + 8 wraps to 6.
  water.counter.totalVif = 0x13;
  water.counter.total = 4321;
  water.counter.tariffs = {1500, 1200, 1000, 621};
  water.counter.tariffStartHours = {6, 12, 18, 22};
  water.counter.tariffDurationHours = {6, 6, 4, 8};
  water.counter.batteryDrops = 2;
  // Inputs 2 to 4 have no primary address until the counter is given one.
  water.moreInputs = {{0, 1180}, {0, 96}, {0, 0}};
  water.counter.mainBattery = BatteryByte(3.3);
  water.counter.backupBattery = BatteryByte(3.1);

  // Electricity, kWh.
  Device power =
      make(K::Counter, "Pulse counter, 2 inputs, 10 ms", 8, 57000108, "VLM", 0x22, 0x02, 0x40, {});
  // Here too the registers add up to the total, 410 + 285 + 190 + 90 = 975, and the durations 4 +
  // 6 + 6 + 8 make 24 hours from 7 round to 7.
  power.counter.totalVif = 0x06;
  power.counter.total = 975;
  power.counter.tariffs = {410, 285, 190, 90};
  power.counter.tariffStartHours = {7, 11, 17, 23};
  power.counter.tariffDurationHours = {4, 6, 6, 8};
  power.counter.batteryDrops = 0;
  // The second input has total 312 but address 0, so no primary address reaches it.
  power.moreInputs = {{0, 312}};
  power.counter.mainBattery = BatteryByte(3.6);
  power.counter.backupBattery = BatteryByte(2.9);

  // Devices fresh from the factory, at address 0: reached through selection
  // by their IDs only, so a search by primary address does not find them.
  // Gas, litres; a counter of three inputs and one of a single input.
  Device gas3 =
      make(K::Counter, "Pulse counter, 3 inputs, new", 0, 57000201, "VLM", 0x33, 0x03, 0xE0, {});
  // gas3 keeps the default unit of litres and tariff registers of 0.
  gas3.counter.total = 120;
  gas3.moreInputs = {{0, 45}, {0, 7}};
  Device gas1 =
      make(K::Counter, "Pulse counter, 1 input, new", 0, 57000202, "VLM", 0x11, 0x03, 0x20, {});
  gas1.counter.total = 64;

  Network network;
  network.devices = {
      heat1,
      heat2,
      make(K::Meter, "Water meter, basement", 5, 42000205, "GHI", 0x10, 0x07, 0x00,
           {VolumeLitresRecord(123456)}),
      water,
      power,
      make(K::Meter, "Water meter, new, no primary address", 0, 42000299, "GHI", 0x10, 0x16, 0x00,
           {VolumeLitresRecord(100)}),
      make(K::Meter, "Heat meter, new, no primary address", 0, 31000201, "ABC", 0x01, 0x04, 0x00,
           {EnergyKwhRecord(0)}),
      make(K::Meter, "Heat meter, new, no primary address", 0, 31000202, "DEF", 0x02, 0x04, 0x00,
           {EnergyKwhRecord(3)}),
      gas3,
      gas1,
  };
  // The concentrator gets only a name and an id; its other settings keep their defaults.
  network.concentrator.emplace();
  network.concentrator->name = "KORVEX concentrator";
  network.concentrator->id = 61000001;
  return network;
}

}  // namespace tarvio::sim

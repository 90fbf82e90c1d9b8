/*
 * Builds one bus telegram from the command line and prints it as hex words, without opening any
 * port. Telegram peels off the kind: select takes an ID instead of an address, the four kinds that
 * need only the address come from a table of builders, and every other kind goes with the
 * arguments after the address to ProgrammingTelegram, which checks their count and values. Every
 * bad argument ends in a thrown Usage, so nothing is printed unless the whole telegram was built.
 */
#include "cli/CliCounterValues.h"
#include "cli/Commands.h"
#include "core/Text.h"
#include "decode/Dictionaries.h"
#include "jobs/ProgrammingJob.h"
#include "mbus/Programming.h"
#include "mbus/Telegrams.h"

#include <QRegularExpression>

namespace tarvio::cli {
namespace {

// Accepts exactly eight ASCII digits with nothing around them: "12345678" passes, while "1234567"
// or "1234567A" throws Usage. The pattern is compiled once, on first use, and the ID is returned
// unchanged.
QString CheckedId(const QString& id) {
  static const QRegularExpression kId("^[0-9]{8}$");
  if (!kId.match(id).hasMatch()) {
    throw Usage{QStringLiteral("the ID must be exactly eight digits, not '%1'").arg(id)};
  }
  return id;
}

// With no arguments the telegram carries the current local time; otherwise only the two arguments
// --at and one value are allowed. The value must match the format to the minute, so one with
// seconds or without the T gives an invalid QDateTime and a Usage.
QDateTime ParseAt(const QStringList& args) {
  if (args.isEmpty()) return QDateTime::currentDateTime();
  if (args.size() != 2 || args[0] != "--at")
    throw Usage{"date-time takes only --at YYYY-MM-DDTHH:MM"};
  const QDateTime at = QDateTime::fromString(args[1], "yyyy-MM-ddTHH:mm");
  if (!at.isValid()) {
    throw Usage{QStringLiteral("--at must be YYYY-MM-DDTHH:MM, not '%1'").arg(args[1])};
  }
  return at;
}

// The telegrams that take the address and further arguments.
QByteArray ProgrammingTelegram(const QString& kind, quint8 a, const QStringList& args) {
  // Checks the count of arguments after the address; for unlock `what` is empty, so its message
  // ends after ADDRESS.
  auto exactly = [&](qsizetype count, const char* what) {
    if (args.size() != count) throw Usage{QStringLiteral("%1 takes ADDRESS %2").arg(kind, what)};
  };
  if (kind == "baud-change") {
    exactly(1, "BAUD");
    const QString baud = Choice(args[0], ProgrammingChoices::BaudRates(), "BAUD");
    // code starts at zero, the value the telegram carries if BaudCode leaves it unset.
    quint8 code = 0;
    bool found = false;
    BaudCode(baud, code, found);
    return BaudChangeTelegram(a, code);
  }
  if (kind == "identification") {
    exactly(2, "MEDIUM ID");
    const QString medium = Choice(args[0], ProgrammingChoices::Media(), "MEDIUM");
    return IdentificationTelegram(a, MediumCode(medium), CheckedId(args[1]));
  }
  if (kind == "type-and-value") {
    exactly(3, "MEDIUM UNIT VOLUME");
    const QString medium = Choice(args[0], ProgrammingChoices::Media(), "MEDIUM");
    const QString unit = Choice(args[1], ProgrammingChoices::Units(), "UNIT");
    const QString volume = Choice(args[2], ProgrammingChoices::Volumes(), "VOLUME");
    return TypeAndValueTelegram(a, MediumCode(medium), UnitVolumeVif(volume, unit));
  }
  if (kind == "parity") {
    exactly(1, "TEXT");
    // The position of the chosen text in the list is the byte sent, so the first item gives 0; the
    // pulse widths below work the same way.
    const QStringList& items = ProgrammingChoices::Parities();
    return ParityTelegram(a, quint8(items.indexOf(Choice(args[0], items, "the parity"))));
  }
  if (kind == "pulse-width") {
    exactly(1, "TEXT");
    const QStringList& items = ProgrammingChoices::PulseWidths();
    return PulseWidthTelegram(a, quint8(items.indexOf(Choice(args[0], items, "the pulse width"))));
  }
  if (kind == "date-time") return DateTimeTelegram(a, ParseAt(args));
  if (kind == "unlock") {
    exactly(0, "");
    return UnlockTelegram(a);
  }
  if (kind == "tariffs") {
    TariffOptions tariffs;
    // Each argument must be taken by TakeTariffOption; the first one it does not take ends the
    // command with Usage.
    for (qsizetype i = 0; i < args.size(); ++i) {
      if (!TakeTariffOption(args, i, tariffs)) {
        throw Usage{QStringLiteral("tariffs does not take '%1'").arg(args[i])};
      }
    }
    // `given` counts the --tariff options taken; with none, no telegram is built and the command
    // exits through Usage.
    if (tariffs.given == 0) {
      throw Usage{"tariffs needs at least one --tariff K START DURATION (no tariff, no telegram)"};
    }
    return TariffsTelegram(a, BuildTariffData(tariffs.startTimes, tariffs.durations));
  }
  throw Usage{QStringLiteral("unknown telegram '%1'").arg(kind)};
}

int Telegram(const QStringList& args, const Options&, Io& io) {
  if (args.size() < 2) throw Usage{"telegram takes a kind and its arguments"};
  const QString& kind = args[0];
  // select is handled before the address is parsed, since its argument is an eight-digit ID that
  // would fail the 0 to 255 range.
  if (kind == "select") {
    if (args.size() != 2) throw Usage{"select takes one ID"};
    io.out << HexWords(SelectTelegram(CheckedId(args[1]))) << "\n";
    return 0;
  }
  // ParseNumber holds the address to 0 to 255, so it fits the byte; it runs before the kind is
  // known, so "telegram nosuch 300" fails on the address, not on the kind.
  const auto a = static_cast<quint8>(ParseNumber(args[1], 0, 255, "the address"));
  using Builder = QByteArray (*)(quint8);
  // The kinds whose telegram is built from the address alone, each with its builder.
  const std::pair<const char*, Builder> kinds[] = {{"request-data", RequestDataTelegram},
                                                   {"snd-nke", SndNkeTelegram},
                                                   {"app-reset", ApplicationResetTelegram},
                                                   {"set-address", SetAddressTelegram}};
  for (const auto& [name, build] : kinds) {
    if (kind != name) continue;
    if (args.size() != 2) throw Usage{QStringLiteral("%1 takes one ADDRESS").arg(kind)};
    io.out << HexWords(build(a)) << "\n";
    return 0;
  }
  // Everything else, unknown kinds included, goes to ProgrammingTelegram with the arguments after
  // the address.
  io.out << HexWords(ProgrammingTelegram(kind, a, args.mid(2))) << "\n";
  return 0;
}

}  // namespace

const Command kTelegramCommand = {
    "telegram",
    "  telegram request-data|snd-nke|app-reset|set-address|unlock ADDRESS\n"
    "  telegram select ID\n"
    "  telegram baud-change|parity|pulse-width|identification|type-and-value|date-time|tariffs\n"
    "           ADDRESS ...\n"
    "      print the telegram as hex bytes (ADDRESS 0 to 255, ID eight digits)\n",
    "usage: tarvio-cli telegram KIND ARGUMENTS\n"
    "\n"
    "Prints the telegram the program would send, as upper-case hex bytes separated by\n"
    "spaces, and sends nothing. ADDRESS is a primary address, 0 to 255.\n"
    "\n"
    "  request-data ADDRESS   REQ_UD2 to ADDRESS\n"
    "  snd-nke ADDRESS        SND_NKE to ADDRESS\n"
    "  app-reset ADDRESS      application reset of ADDRESS (the counters' lock)\n"
    "  set-address ADDRESS    give the selected device (FD) the primary address ADDRESS\n"
    "  select ID              select the device with the eight-digit ID\n"
    "\n"
    "Programming the maker's counters (values as the window's combo boxes show them):\n"
    "  baud-change ADDRESS BAUD               BAUD 300, 2400, 4800 or 9600\n"
    "  identification ADDRESS MEDIUM ID       MEDIUM \"Electricity\", \"Hot water\", \"Cold water\",\n"
    "                                         \"Heat cost allocator\", \"Heat meter\", \"Cold meter\",\n"
    "                                         \"Gas\" or \"Other\"; ID eight digits\n"
    "  type-and-value ADDRESS MEDIUM UNIT VOLUME\n"
    "                                         UNIT l, Wh, kJ or N/A; VOLUME 0.001, 0.01, 0.1, 1,\n"
    "                                         10, 100, 1000 or 10000 (the unit per pulse)\n"
    "  parity ADDRESS TEXT                    \"Not changed\", Odd, Even or None\n"
    "  pulse-width ADDRESS TEXT               \"Not changed\", 5ms, 10ms, 20ms, 50ms or 100ms\n"
    "  date-time ADDRESS [--at YYYY-MM-DDTHH:MM]\n"
    "                                         the given local time, or now\n"
    "  unlock ADDRESS                         the unlock telegram\n"
    "  tariffs ADDRESS --tariff K START DURATION [--tariff ...]\n"
    "                                         K 1 to 4, START and DURATION 0 to 99 (hours);\n"
    "                                         without --tariff nothing is printed (exit 2)\n"
    "\n"
    "examples: tarvio-cli telegram request-data 5    prints 10 5B 05 60 16\n"
    "          tarvio-cli telegram baud-change 5 2400 prints 68 03 03 68 53 05 BB 13 16\n",
    Telegram};

}  // namespace tarvio::cli

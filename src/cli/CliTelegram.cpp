#include "cli/Commands.h"
#include "core/Text.h"
#include "mbus/Telegrams.h"

#include <QRegularExpression>

namespace tarvio::cli {
namespace {

int Telegram(const QStringList& args, const Options&, Io& io) {
  if (args.size() != 2) throw Usage{"telegram takes a kind and one argument"};
  const QString& kind = args[0];
  if (kind == "select") {
    static const QRegularExpression kId("^[0-9]{8}$");
    if (!kId.match(args[1]).hasMatch()) {
      throw Usage{QStringLiteral("the ID must be exactly eight digits, not '%1'").arg(args[1])};
    }
    io.out << HexWords(SelectTelegram(args[1])) << "\n";
    return 0;
  }
  using Builder = QByteArray (*)(quint8);
  const std::pair<const char*, Builder> kinds[] = {{"request-data", RequestDataTelegram},
                                                   {"snd-nke", SndNkeTelegram},
                                                   {"app-reset", ApplicationResetTelegram},
                                                   {"set-address", SetAddressTelegram}};
  for (const auto& [name, build] : kinds) {
    if (kind == name) {
      const int address = ParseNumber(args[1], 0, 255, "the address");
      io.out << HexWords(build(static_cast<quint8>(address))) << "\n";
      return 0;
    }
  }
  throw Usage{QStringLiteral("unknown telegram '%1'").arg(kind)};
}

}  // namespace

const Command kTelegramCommand = {
    "telegram",
    "  telegram request-data|snd-nke|app-reset|set-address ADDRESS\n"
    "  telegram select ID\n"
    "      print the telegram as hex bytes (ADDRESS 0 to 255, ID eight digits)\n",
    "usage: tarvio-cli telegram KIND ARGUMENT\n"
    "\n"
    "Prints the telegram the program would send, as upper-case hex bytes separated by\n"
    "spaces, and sends nothing.\n"
    "\n"
    "  request-data ADDRESS   REQ_UD2 to ADDRESS (0 to 255)\n"
    "  snd-nke ADDRESS        SND_NKE to ADDRESS\n"
    "  app-reset ADDRESS      application reset of ADDRESS\n"
    "  set-address ADDRESS    give the selected device (FD) the primary address ADDRESS\n"
    "  select ID              select the device with the eight-digit ID\n"
    "\n"
    "example: tarvio-cli telegram request-data 5   prints 10 5B 05 60 16\n",
    Telegram};

}  // namespace tarvio::cli

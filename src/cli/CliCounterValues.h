#pragma once

#include "cli/CliSupport.h"

#include <array>

// The values of the counter programming group boxes as the commands take
// them (telegram, program).
namespace tarvio::cli {

// `text` when it is one of the combo box's `items`; otherwise a usage error
// that names `what` and lists the items.
QString Choice(const QString& text, const QStringList& items, const QString& what);

// The "Counter Tarrifs" edits as --tariff K START DURATION options fill them.
struct TariffOptions {
  std::array<QString, 4> startTimes;  // tariffs 1 to 4; empty when not given
  std::array<QString, 4> durations;
  int given = 0;
};
// Takes --tariff K START DURATION at args[i] (K 1 to 4, START and DURATION 0
// to 99, each tariff once); false for any other argument.
bool TakeTariffOption(const QStringList& args, qsizetype& i, TariffOptions& tariffs);

}  // namespace tarvio::cli

/*
 * Implements two argument helpers: a check that a text is one of a combo box's items, and the
 * parser that fills the tariff edits from --tariff options.
 */
#include "cli/CliCounterValues.h"

namespace tarvio::cli {

// Only an exact, case-sensitive match is accepted; otherwise the error quotes every item.
QString Choice(const QString& text, const QStringList& items, const QString& what) {
  if (items.contains(text)) return text;
  QStringList quoted;
  for (const QString& item : items) quoted << "'" + item + "'";
  throw Usage{QStringLiteral("%1 must be one of %2, not '%3'").arg(what, quoted.join(", "), text)};
}

bool TakeTariffOption(const QStringList& args, qsizetype& i, TariffOptions& tariffs) {
  if (args[i] != "--tariff") return false;
  // The last of the three values sits at i + 3, which must lie inside args.
  if (i + 3 >= args.size()) throw Usage{"--tariff needs K START DURATION"};
  const int k = ParseNumber(args[i + 1], 1, 4, "the tariff K");
  // The edits hold two digits; the numbers go as they are typed.
  const int start = ParseNumber(args[i + 2], 0, 99, "START");
  const int duration = ParseNumber(args[i + 3], 0, 99, "DURATION");
  // K 1 to 4 maps to slots 0 to 3. A non-empty start text marks that tariff as already given.
  const auto slot = size_t(k - 1);
  if (!tariffs.startTimes[slot].isEmpty()) {
    throw Usage{QStringLiteral("tariff %1 is given twice").arg(k)};
  }
  tariffs.startTimes[slot] = QString::number(start);
  tariffs.durations[slot] = QString::number(duration);
  ++tariffs.given;
  // This skips the three values; the caller's loop increment then steps past the last one.
  i += 3;
  return true;
}

}  // namespace tarvio::cli

/*
 * Checks that ForEachKey visits every setting of a Settings object in the order the settings file
 * stores them, handing out the section, the key name and a typed pointer to the member. Stored
 * renders each pointer as the file would write it. A second pass writes through the pointers to
 * show that they reach the object's own fields.
 */
#include "app/settings/Settings.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace tarvio::test {
namespace {

// Renders a key's value as it appears in the file: strings as they are, ints in decimal, bools as
// "1" or "0". Any value that is neither a QString* nor an int* is read as a bool*.
QString Stored(const SettingKey& key) {
  if (auto* text = std::get_if<QString*>(&key.value)) return **text;
  if (auto* number = std::get_if<int*>(&key.value)) return QString::number(**number);
  return *std::get<bool*>(key.value) ? "1" : "0";
}

TEST(Settings, EveryKeyInFileOrderWithItsFirstStartValue) {
  // Section, key and the value a first start has, as the file would store it.
  const QStringList expected = {
      "Com port|Name|COM3",   "Com port|Speed|300",  "Com port|Parity|Even", "Com port|Data bits|8",
      "Com port|Stop bits|1", "Com port|Timeout|0",  "Com port|RTS|0",       "Com port|AutoOpen|0",
      "Energy|Devices|10",    "Energy|DevicesMin|1", "Other|Separator|;",    "Other|AutoLoad|0",
      "Other|AutoRun|0",      "Other|Velmora|0",     "Other|Delay|1200",     "Other|DigitsDP|3",
      "Other|LastFile|",      "Tarriff1|StartTime|", "Tarriff1|Duration|",   "Tarriff2|StartTime|",
      "Tarriff2|Duration|",   "Tarriff3|StartTime|", "Tarriff3|Duration|",   "Tarriff4|StartTime|",
      "Tarriff4|Duration|",   "Line|Echo|0",
  };
  Settings settings;
  QStringList keys;
  ForEachKey(settings, [&](const SettingKey& key) {
    // Joining section, key and value with "|" lets one list comparison check order, names and
    // values together. An empty value leaves a trailing bar, as in "Other|LastFile|".
    keys << key.section + "|" + key.key + "|" + Stored(key);
  });
  EXPECT_EQ(keys, expected);

  // The visitor hands out the members themselves.
  ForEachKey(settings, [](const SettingKey& key) {
    if (key.section == "Tarriff3" && key.key == "Duration") *std::get<QString*>(key.value) = "45";
    if (key.key == "Delay") *std::get<int*>(key.value) = 700;
  });
  // tariffs[2] is the third tariff section, "Tarriff3", so the pointer handed out for that key
  // must land in this element.
  EXPECT_EQ(settings.tariffs[2].Duration, "45");
  EXPECT_EQ(settings.other.Delay, 700);
}

}  // namespace
}  // namespace tarvio::test

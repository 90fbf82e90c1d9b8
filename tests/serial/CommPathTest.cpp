#include "serial/win32/CommPath.h"

#include <gtest/gtest.h>

#include <string>

namespace tarvio::win32 {
namespace {

TEST(CommDevicePath, NumberedPortsGoThroughTheDeviceNamespaceOtherNamesAreLeftAlone) {
  const struct {
    const char* name;
    const char* path;
  } cases[] = {
      {"COM1", R"(\\.\COM1)"},
      {"COM8", R"(\\.\COM8)"},
      {"COM10", R"(\\.\COM10)"},  // not openable by its bare name
      {"COM256", R"(\\.\COM256)"},
      {"com3", R"(\\.\com3)"},
      {R"(\\.\COM12)", R"(\\.\COM12)"},  // already a device path
      {"COM", "COM"},
      {"COM3:", "COM3:"},
      {"COMx1", "COMx1"},
      {" COM3", " COM3"},
      {"CNCA0", "CNCA0"},  // a virtual port's own name, typed as it is
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CommDevicePath(c.name), c.path) << c.name;
}

}  // namespace
}  // namespace tarvio::win32

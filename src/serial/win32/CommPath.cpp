/*
 * Gives a port name the device-namespace prefix when it is COM followed by digits, in any case,
 * and leaves every other name unchanged.
 */
#include "serial/win32/CommPath.h"

#include <algorithm>

namespace tarvio::win32 {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsComName(std::string_view name) {
  if (name.size() < 4) return false;
  const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
  if (upper(name[0]) != 'C' || upper(name[1]) != 'O' || upper(name[2]) != 'M') return false;
  // "COM3:" fails here on the colon.
  return std::all_of(name.begin() + 3, name.end(), IsDigit);
}

}  // namespace

std::string CommDevicePath(std::string_view name) {
  if (IsComName(name)) return "\\\\.\\" + std::string(name);
  return std::string(name);
}

}  // namespace tarvio::win32

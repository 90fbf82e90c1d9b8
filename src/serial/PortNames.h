#pragma once

#include <QString>
#include <QStringList>

namespace tarvio {

// The serial devices offered in the port list, in natural order ("ttyUSB2"
// before "ttyUSB10"). On Windows the fixed names COM1 to COM8. Elsewhere the
// UARTs that are really fitted (/dev/ttyS*), the USB adapters (/dev/ttyUSB*,
// /dev/ttyACM*) and their stable names under /dev/serial/by-id, as full
// paths. The roots are parameters so that a test can give a tree of its own.
QStringList AvailablePortNames(const QString& devRoot = QStringLiteral("/dev"),
                               const QString& sysRoot = QStringLiteral("/sys"));

}  // namespace tarvio

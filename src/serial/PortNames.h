#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace tarvio {

// The serial devices offered in the port list, in natural order ("ttyUSB2"
// before "ttyUSB10"). On Windows the fixed names COM1 to COM8. Elsewhere the
// UARTs that are really fitted (/dev/ttyS*), the USB adapters (/dev/ttyUSB*,
// /dev/ttyACM*) and their stable names under /dev/serial/by-id, as full
// paths. The roots are parameters so that a test can give a tree of its own.
QStringList AvailablePortNames(const QString& devRoot = QStringLiteral("/dev"),
                               const QString& sysRoot = QStringLiteral("/sys"));

// A port name tcp://HOST:PORT (any case of "tcp"): the bus behind a
// serial-to-Ethernet gateway.
bool IsTcpPortName(const QString& name);
struct TcpAddress {
  QString host;  // a name, an IPv4 address, or an IPv6 address without brackets
  quint16 port = 0;
};
// The host and port of such a name (an IPv6 address in brackets); nullopt for
// any other name or a port that is not 1..65535.
std::optional<TcpAddress> ParseTcpPortName(const QString& name);

}  // namespace tarvio

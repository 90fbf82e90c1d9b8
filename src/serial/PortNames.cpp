#include "serial/PortNames.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringView>
#include <QtGlobal>

#include <algorithm>

namespace tarvio {

namespace {

bool IsAsciiDigit(QChar c) {
  return c >= u'0' && c <= u'9';
}

// Compares runs of digits by their value and everything else character by
// character.
int NaturalCompare(QStringView a, QStringView b) {
  qsizetype i = 0;
  qsizetype j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsAsciiDigit(a[i]) && IsAsciiDigit(b[j])) {
      const qsizetype startA = i;
      const qsizetype startB = j;
      while (i < a.size() && IsAsciiDigit(a[i])) ++i;
      while (j < b.size() && IsAsciiDigit(b[j])) ++j;
      QStringView runA = a.sliced(startA, i - startA);
      QStringView runB = b.sliced(startB, j - startB);
      while (runA.size() > 1 && runA.front() == u'0') runA = runA.sliced(1);
      while (runB.size() > 1 && runB.front() == u'0') runB = runB.sliced(1);
      if (runA.size() != runB.size()) return runA.size() < runB.size() ? -1 : 1;
      if (const int c = runA.compare(runB); c != 0) return c;
      continue;
    }
    if (a[i] != b[j]) return a[i] < b[j] ? -1 : 1;
    ++i;
    ++j;
  }
  const qsizetype restA = a.size() - i;
  const qsizetype restB = b.size() - j;
  return restA == restB ? 0 : (restA < restB ? -1 : 1);
}

#ifndef Q_OS_WIN
// "ttyUSB12" for the prefix "ttyUSB", but not "ttyUSB" or "ttyUSBx1".
bool IsNumbered(const QString& name, QStringView prefix) {
  if (name.size() <= prefix.size() || !name.startsWith(prefix)) return false;
  return std::all_of(name.cbegin() + prefix.size(), name.cend(), IsAsciiDigit);
}

// The kernel lists a ttyS device for every possible 8250 port; only those
// with a device behind them and a known UART type are fitted.
bool IsFittedUart(const QString& sysRoot, const QString& name) {
  const QString dir = sysRoot + QStringLiteral("/class/tty/") + name;
  if (!QFileInfo::exists(dir + QStringLiteral("/device"))) return false;
  QFile type(dir + QStringLiteral("/type"));
  if (!type.open(QIODevice::ReadOnly)) return true;  // no type to judge by
  return type.readAll().trimmed() != "0";
}
#endif

}  // namespace

QStringList AvailablePortNames(const QString& devRoot, const QString& sysRoot) {
  QStringList names;
#ifdef Q_OS_WIN
  Q_UNUSED(devRoot);
  Q_UNUSED(sysRoot);
  for (int i = 1; i <= 8; ++i) names << QStringLiteral("COM%1").arg(i);
#else
  const QDir::Filters filters = QDir::Files | QDir::System | QDir::NoDotAndDotDot;
  const QDir dev(devRoot);
  const QStringList candidates = dev.entryList(
      {QStringLiteral("ttyS*"), QStringLiteral("ttyUSB*"), QStringLiteral("ttyACM*")}, filters);
  for (const QString& name : candidates) {
    if (IsNumbered(name, u"ttyUSB") || IsNumbered(name, u"ttyACM") ||
        (IsNumbered(name, u"ttyS") && IsFittedUart(sysRoot, name))) {
      names << dev.filePath(name);
    }
  }
  // Links named after the adapter's maker and serial number, which stay the
  // same whichever USB socket it is plugged into. A link whose device has
  // gone is left out.
  const QDir byId(devRoot + QStringLiteral("/serial/by-id"));
  for (const QString& name : byId.entryList(filters)) {
    const QString path = byId.filePath(name);
    if (QFileInfo::exists(path)) names << path;
  }
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    const int c = NaturalCompare(a, b);
    return c != 0 ? c < 0 : a < b;
  });
#endif
  return names;
}

bool IsTcpPortName(const QString& name) {
  return name.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive);
}

std::optional<TcpAddress> ParseTcpPortName(const QString& name) {
  static const QRegularExpression kName(
      QStringLiteral("^tcp://(?:\\[([0-9A-Fa-f:.]+)\\]|([^:/\\[\\]\\s]+)):([0-9]{1,5})$"),
      QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = kName.match(name);
  if (!match.hasMatch()) return std::nullopt;
  const int port = match.captured(3).toInt();
  if (port < 1 || port > 65535) return std::nullopt;
  return TcpAddress{match.captured(1).isEmpty() ? match.captured(2) : match.captured(1),
                    quint16(port)};
}

}  // namespace tarvio

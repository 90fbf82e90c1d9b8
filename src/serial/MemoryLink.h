#pragma once

#include "serial/SerialLink.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace tarvio {

// A link with no device behind it: what is written is kept, what the reader
// takes is whatever was put into its input queue. It replays received bytes
// for the command line's reply check and lets tests watch the wire.
class MemoryLink : public SerialLink {
 public:
  void Open(const QString& name, const LineSettings& settings) override {
    name_ = name;
    settings_ = settings;
    open_ = true;
  }
  void Close() override { open_ = false; }
  bool WriteByte(quint8 byte) override {
    written.append(char(byte));
    Trace(QString::asprintf("%02X", byte));
    if (onWrite) onWrite(byte);
    return true;
  }
  bool WriteText(const QByteArray& text) override {
    written.append(text);
    Trace("text " + QString::fromLatin1(text.toHex(' ').toUpper()));
    return true;
  }
  void SetRts(bool on) override { Trace(on ? "RTS on" : "RTS off"); }
  void DrainOutput() override { Trace("drain"); }
  QByteArray ReadAvailable() override {
    Trace("read");
    QByteArray all = input;
    input.clear();
    return all;
  }
  int ReadInto(char* buffer, int count) override {
    const int n = static_cast<int>(qMin<qsizetype>(count, input.size()));
    std::copy_n(input.constData(), n, buffer);
    input.remove(0, n);
    return n;
  }
  void Purge() override {
    Trace("purge");
    input.clear();
  }

  bool IsOpen() const { return open_; }
  const LineSettings& Settings() const { return settings_; }

  QByteArray input;
  QByteArray written;
  // Every operation in order, with the time given by `now` when set.
  QStringList trace;
  std::function<qint64()> now;
  bool keepTrace = true;
  // Lets a test play the device: called after every written byte.
  std::function<void(quint8)> onWrite;

 private:
  void Trace(const QString& what) {
    if (!keepTrace) return;
    trace.append(now ? QStringLiteral("%1 %2").arg(now()).arg(what) : what);
  }
  QString name_;
  LineSettings settings_;
  bool open_ = false;
};

}  // namespace tarvio

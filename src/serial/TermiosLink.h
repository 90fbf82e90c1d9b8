#pragma once

#include "serial/DescriptorLink.h"

#include <QString>

#include <termios.h>

#include <memory>

namespace tarvio {

// `current` turned into the raw binary line the program needs: no echo, no
// line editing, no character translation, no flow control of any kind, no
// parity check of received characters (the parity bit is only generated on
// sending), reads that wait for at least one byte (with O_NONBLOCK that makes
// "nothing there" read as EAGAIN and a hang-up as 0 bytes), and the bit rate,
// parity, data bits and stop bits of `settings`. Throws SerialError for a rate
// or frame the system cannot produce.
termios LineTermios(const termios& current, const LineSettings& settings);

// A serial device on a POSIX system through termios; the input queue, the
// writes and the hang-up are DescriptorLink's.
class TermiosLink final : public DescriptorLink {
 public:
  TermiosLink() = default;
  ~TermiosLink() override;

  void Open(const QString& name, const LineSettings& settings) override;
  void SetRts(bool on) override;
  void DrainOutput() override;
  void Purge() override;

 private:
  bool IsGone(int error) const override;
  void Releasing(int fd) override;
  // A call on the device failed with `error`: a hang-up, or SerialError
  // naming `step`.
  void Failed(const QString& step, int error);

  QString name_;
};

// The line that names why `name` could not be opened: the system's error
// `error` and, for the usual causes, what it means (the device does not
// exist; the user is not in `group`, the group that owns it; another program
// has it).
QString OpenFailure(const QString& name, int error, const QString& group);

class TermiosLinkFactory final : public LinkFactory {
 public:
  bool Probe(const QString& name) override;
  QString ProbeFailure() const override { return failure_; }
  std::unique_ptr<SerialLink> Create(const QString& name) override;

 private:
  QString failure_;
};

}  // namespace tarvio

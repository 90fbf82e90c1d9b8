#pragma once

#include "serial/SerialLink.h"

#include <QByteArray>

#include <sys/types.h>

#include <memory>

class QObject;
class QSocketNotifier;

namespace tarvio {

// What a serial device and a connection to a gateway have in common on a
// POSIX system: a non-blocking descriptor whose received bytes are moved into
// a queue of our own as soon as they arrive, so the read-readiness notifier is
// quiet while a reader leaves them waiting and a read taken after a long pause
// still sees everything that came meanwhile; writes that wait a while for
// room; and a hang-up (0 bytes read, or an error that says the far end is
// gone) raised once, from the event loop when a call of the program found it,
// for the owner closes the port in its handler.
class DescriptorLink : public SerialLink {
 public:
  // What the input queue holds; further bytes are dropped until it is read.
  static constexpr qsizetype kInputQueueSize = 4096;

  ~DescriptorLink() override;
  DescriptorLink(const DescriptorLink&) = delete;
  DescriptorLink& operator=(const DescriptorLink&) = delete;

  void Close() override;
  bool WriteByte(quint8 byte) override;
  bool WriteText(const QByteArray& text) override;
  QByteArray ReadAvailable() override;
  int ReadInto(char* buffer, int count) override;

 protected:
  DescriptorLink();

  // Takes over an open, non-blocking descriptor as this opening's.
  void Adopt(int fd);
  int Descriptor() const { return fd_; }
  bool HungUp() const { return hungUp_; }
  // Drains the descriptor for a reader; a hang-up found there is reported
  // from the event loop. True when bytes came in.
  bool DrainForReader();
  void DropQueue() { queue_.clear(); }
  // The far end is gone: nothing is read or written any more, and the owner
  // is told from the event loop.
  void HangUpLater();

  // Writes what it can of `data` without waiting, as write(2) does.
  virtual ssize_t WriteSome(const char* data, size_t size);
  // An error of a write that says the far end is gone.
  virtual bool IsGone(int error) const = 0;
  // Called before the descriptor is closed, to let go of what the opening
  // took (a lock).
  virtual void Releasing(int /*fd*/) {}

 private:
  struct Drained {
    bool arrived = false;  // bytes were taken from the descriptor
    bool hungUp = false;   // the far end went away during this drain
  };

  Drained Drain();
  // Raises OnRxChar from the event loop for bytes still queued.
  void AnnounceLater();
  void Readable();
  void MarkHungUp();
  void ReportHangupLater();
  bool WriteAll(const char* data, qsizetype size);

  int fd_ = -1;
  QByteArray queue_;
  bool hungUp_ = false;
  // Counts openings and closings, so that a report queued for one opening is
  // not delivered to the next.
  quint64 opening_ = 0;
  QSocketNotifier* notifier_ = nullptr;
  std::unique_ptr<QObject> context_;
  std::shared_ptr<bool> alive_;
};

}  // namespace tarvio

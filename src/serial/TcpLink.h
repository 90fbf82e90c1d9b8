#pragma once

#include "serial/DescriptorLink.h"
#include "serial/PortNames.h"

#include <QString>

#include <memory>

namespace tarvio {

// The M-Bus through a serial-to-Ethernet gateway: a TCP connection that
// carries the line's bytes both ways, in plain POSIX sockets. Like the
// termios link it moves received bytes into a queue of its own as soon as
// they come, so a read after a pause sees everything that came meanwhile. The
// gateway owns the line: its rate and frame are set there, so the line
// settings given to Open are not sent anywhere, and there are no modem
// lines. A connection that the far end closes or resets is a hang-up, raised
// once; the owner then closes the port as for a pulled adapter.
class TcpLink final : public DescriptorLink {
 public:
  static constexpr int kConnectWaitMs = 5000;

  // Connects, waiting at most kConnectWaitMs. Throws SerialError naming the
  // address and the system's error.
  void Open(const QString& name, const LineSettings& settings) override;
  void SetRts(bool) override {}
  // The bytes are out of the program once written; the gateway's line is
  // beyond its sight.
  void DrainOutput() override {}
  // What the connection holds is dropped too.
  void Purge() override;

 private:
  // Without SIGPIPE: a closed connection is a hang-up, not the program's end.
  ssize_t WriteSome(const char* data, size_t size) override;
  bool IsGone(int error) const override;
};

// Opens tcp:// names. A probe only checks the name: a gateway may take one
// connection at a time, so none is made before the port is opened.
class TcpLinkFactory final : public LinkFactory {
 public:
  bool Probe(const QString& name) override;
  QString ProbeFailure() const override { return failure_; }
  std::unique_ptr<SerialLink> Create(const QString& name) override;

 private:
  QString failure_;
};

}  // namespace tarvio

// The simulator's network files: any text is read or refused with a message,
// and a network that is read answers a request at every address.
#include "FuzzInput.h"

#include "core/Errors.h"
#include "sim/Bus.h"
#include "sim/Network.h"

using namespace tarvio;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzInput in(data, size);
  sim::Network network;
  try {
    network = sim::ParseNetwork(in.Rest());
  } catch (const Error&) {
    return 0;
  }
  for (const sim::Device& device : network.devices) {
    for (int input = 0; input < device.Inputs(); ++input) (void)device.RspUd(input);
    (void)device.TelegramRecords();
  }
  sim::Bus bus(network.devices);
  bus.Kvx() = network.concentrator;
  qint64 now = 0;
  auto send = [&](const QByteArray& frame) {
    for (char b : frame) bus.MasterByte(quint8(b), now += bus.CharNs());
    while (const auto next = bus.NextArrivalNs()) (void)bus.TakeArrived(now = *next);
  };
  for (const sim::Device& device : network.devices) {
    const quint8 a = device.address;
    send(QByteArray::fromHex("105B") + char(a) + char(quint8(0x5B + a)) + char(0x16));
  }
  if (network.concentrator) send("GET MAIN");
  return 0;
}

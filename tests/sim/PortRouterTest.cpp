/*
 * Checks that PortRouter handles the port name SIM, in either case, itself with a link onto its
 * own simulated bus, and passes every other name to the LinkFactory it was given.
 */
#include "sim/PortRouter.h"

#include "core/FakeClock.h"

#include "SimTestSupport.h"

#include <gtest/gtest.h>

namespace tarvio::sim {
namespace {

using test::Hex;
using test::HexOf;

// Refuses every port and records each call, to show which names the router passed on.
class RefusingDevices : public LinkFactory {
 public:
  bool Probe(const QString& name) override {
    asked << "probe " + name;
    return false;
  }
  std::unique_ptr<SerialLink> Create(const QString& name) override {
    asked << "create " + name;
    return nullptr;
  }
  QStringList asked;
};

TEST(SimPortRouter, SimGoesToTheSimulatedBusEverythingElseToTheDevices) {
  FakeClock clock;
  RefusingDevices devices;
  PortRouter router(devices, DefaultNetwork(), clock, clock);

  EXPECT_TRUE(router.Probe("SIM"));
  EXPECT_FALSE(router.Probe("/dev/ttyUSB0"));
  EXPECT_EQ(router.Create("/dev/ttyUSB0"), nullptr);
  EXPECT_EQ(devices.asked, (QStringList{"probe /dev/ttyUSB0", "create /dev/ttyUSB0"}));

  // Device 5 is moved to address 6, so a reply from 6 proves the link uses the router's bus.
  router.SimBus().FindByAddress(5)->address = 6;  // the link must use this very bus
  auto link = router.Create("sim");
  ASSERT_NE(link, nullptr);
  link->Open("sim", LineSettings{9600, Parity::Even, 8, 1});
  ASSERT_TRUE(link->WriteText(Hex("10 5B 06 61 16")));
  // Lets 100 ms pass on the fake clock so the device has time to answer.
  clock.Pause(100);
  EXPECT_EQ(HexOf(link->ReadAvailable().left(6)), "68 15 15 68 08 06");
  // Neither "SIM" nor "sim" reached the factory.
  EXPECT_EQ(devices.asked.size(), 2);
}

}  // namespace
}  // namespace tarvio::sim

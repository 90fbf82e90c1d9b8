/*
 * Tests the button that opens and closes the serial port, run on a MemoryBench whose link factory,
 * clock and feedback record each effect. Each TogglePort call opens when the port is closed and
 * closes when it is open: an opening probes the name, parses the setting texts and creates a link,
 * and a closing releases it. The recorded status line, settings controls, memo lines and messages
 * show what the user would see after each step. A failed probe or opening, and a hang-up, leave
 * the port closed and ready to open again.
 */
#include "support/MemoryBench.h"

#include <gtest/gtest.h>

namespace tarvio {
namespace {

TEST(TogglePort, OpensWithTheSettingsAndClosesAgain) {
  test::MemoryBench bench;
  bench.port.TogglePort("COM3", "2400", "Even", "7", "2");
  ASSERT_TRUE(bench.port.Port_open);
  const LineSettings& line = bench.links.last->Settings();
  EXPECT_EQ(line.baud, 2400);
  EXPECT_EQ(line.parity, Parity::Even);
  EXPECT_EQ(line.dataBits, 7);
  EXPECT_EQ(line.stopBits, 2);
  EXPECT_EQ(bench.feedback.Status(kPanelPort), "COM3 is open");
  for (const QString& control : PortControl::SettingsControls()) {
    EXPECT_FALSE(bench.feedback.Enabled(control)) << control.toStdString();
  }
  EXPECT_EQ(PortControl::SettingsControls().size(), 7);

  // A second click closes: opening twice in a row is impossible.
  bench.port.TogglePort("COM3", "2400", "Even", "7", "2");
  EXPECT_FALSE(bench.port.Port_open);
  EXPECT_FALSE(bench.comm.IsOpen());
  // The closing waits 30 ms in total on the bench clock.
  EXPECT_EQ(bench.clock.PausedMs(), 30);
  EXPECT_EQ(bench.feedback.Status(kPanelPort), "COM3 is closed");
  for (const QString& control : PortControl::SettingsControls()) {
    EXPECT_TRUE(bench.feedback.Enabled(control)) << control.toStdString();
  }
  const QStringList both = {"Serial port opened", "Serial port closed"};
  EXPECT_EQ(bench.feedback.Lines(Memo::Current), both);
  EXPECT_EQ(bench.feedback.Lines(Memo::LogKvx), both);
  // Only the opening probes, so the close adds no second entry.
  EXPECT_EQ(bench.links.probed, QStringList{"COM3"});
}

TEST(TogglePort, UnknownSettingTextsKeepThePreviousValue) {
  test::MemoryBench bench;
  // Nothing chosen yet: 1200 bit/s, no parity, 8 data bits, 1 stop bit.
  bench.port.TogglePort("COM3", "1200", "even", "9", "3");
  EXPECT_EQ(bench.links.last->Settings().baud, 1200);
  EXPECT_EQ(bench.links.last->Settings().parity, Parity::None);
  EXPECT_EQ(bench.links.last->Settings().dataBits, 8);
  EXPECT_EQ(bench.links.last->Settings().stopBits, 1);
  // A call while open closes, so the empty texts are never parsed.
  bench.port.TogglePort("", "", "", "", "");

  bench.port.TogglePort("COM3", "2400", "Mark", "7", "2");
  bench.port.TogglePort("", "", "", "", "");
  // Each unknown text keeps the value of the last opening (2400, Mark, 7, 2), not the default.
  bench.port.TogglePort("COM3", "19200", "Parity", "", "1.5");
  EXPECT_EQ(bench.links.last->Settings().baud, 2400);
  EXPECT_EQ(bench.links.last->Settings().parity, Parity::Mark);
  EXPECT_EQ(bench.links.last->Settings().dataBits, 7);
  EXPECT_EQ(bench.links.last->Settings().stopBits, 2);
}

TEST(TogglePort, FailuresLeaveThePortClosed) {
  {
    test::MemoryBench bench;
    bench.links.probeSucceeds = false;
    bench.port.TogglePort("COM8", "300", "Even", "8", "1");
    EXPECT_EQ(bench.feedback.messages, QStringList{"This serial port is already in use!"});
    EXPECT_EQ(bench.feedback.Status(kPanelPort), "COM8 is closed");
    EXPECT_FALSE(bench.port.Port_open);
    EXPECT_EQ(bench.links.last, nullptr);
  }
  {
    test::MemoryBench bench;
    // A rate that is not a number throws before any link exists, unlike the unlisted 19200 above,
    // which kept the previous rate.
    EXPECT_THROW(bench.port.TogglePort("COM3", "fast", "Even", "8", "1"), Error);
    EXPECT_FALSE(bench.port.Port_open);
    EXPECT_EQ(bench.links.last, nullptr);
  }
  {
    test::MemoryBench bench;
    bench.links.openError = true;
    try {
      bench.port.TogglePort("COM3", "300", "Even", "8", "1");
      FAIL() << "no error";
    } catch (const SerialError& e) {
      EXPECT_EQ(e.Text(), "Cannot set line settings: Input/output error");
    }
    EXPECT_FALSE(bench.port.Port_open);
    EXPECT_FALSE(bench.comm.IsOpen());
    // A failed opening logs nothing and leaves the settings controls enabled.
    EXPECT_TRUE(bench.feedback.Lines(Memo::Current).isEmpty());
    EXPECT_TRUE(bench.feedback.Enabled("Combo_com_name"));
  }
}

TEST(TogglePort, AHangUpIsReportedOnceAndClosesThePort) {
  test::MemoryBench bench;
  MemoryLink& wire = bench.Open();
  wire.OnHangup();
  // The port is already closed, so no second message is shown.
  wire.OnHangup();  // a second sign of the same hang-up changes nothing
  EXPECT_EQ(bench.feedback.messages.size(), 1);
  EXPECT_TRUE(bench.feedback.messages.value(0).contains("COM3"));
  EXPECT_FALSE(bench.port.Port_open);
  EXPECT_FALSE(bench.comm.IsOpen());
  EXPECT_EQ(bench.feedback.Status(kPanelPort), "COM3 is closed");
  EXPECT_TRUE(bench.feedback.Enabled("rts_control"));
  EXPECT_EQ(bench.feedback.Lines(Memo::Current).back(), "Serial port closed");
  EXPECT_EQ(bench.feedback.Lines(Memo::LogKvx).back(), "Serial port closed");

  // The port opens again afterwards.
  bench.Open();
  EXPECT_TRUE(bench.port.Port_open);
}

}  // namespace
}  // namespace tarvio

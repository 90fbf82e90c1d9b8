#include "WindowSupport.h"

#include "app/PanelStatusBar.h"
#include "app/UpDown.h"
#include "serial/SerialLink.h"
#include "support/Files.h"
#include "table/DeviceFile.h"

#include <QDir>
#include <QElapsedTimer>

namespace tarvio::app::test {
namespace {

using tarvio::test::FileSizeLimit;
using tarvio::test::ReadAll;
using tarvio::test::WriteAll;

const QByteArray kTariffsEmpty =
    "[Tarriff1]\r\nStartTime=\r\nDuration=\r\n"
    "[Tarriff2]\r\nStartTime=\r\nDuration=\r\n"
    "[Tarriff3]\r\nStartTime=\r\nDuration=\r\n"
    "[Tarriff4]\r\nStartTime=\r\nDuration=\r\n";

const QByteArray kFirstStartFile =
    "[Com port]\r\n"
    "Name=COM3\r\n"
    "Speed=300\r\n"
    "Parity=Even\r\n"
    "Data bits=8\r\n"
    "Stop bits=1\r\n"
    "Timeout=0\r\n"
    "RTS=0\r\n"
    "AutoOpen=0\r\n"
    "[Energy]\r\n"
    "Devices=10\r\n"
    "DevicesMin=1\r\n"
    "[Other]\r\n"
    "Separator=;\r\n"
    "AutoLoad=0\r\n"
    "AutoRun=0\r\n"
    "Velmora=0\r\n"
    "Delay=1200\r\n"
    "DigitsDP=3\r\n"
    "LastFile=\r\n" +
    kTariffsEmpty;

TEST_F(WindowTest, AFirstStartCreatesAnEmptyFileAndTheCloseWritesEveryKeyInOrder) {
  for (const bool simulate : {false, true}) {
    SCOPED_TRACE(simulate ? "simulated" : "normal");
    QFile::remove(settingsFile);
    StartOnFile(simulate);
    ASSERT_TRUE(QFileInfo(settingsFile).isFile());
    EXPECT_EQ(ReadAll(settingsFile), "");
    // The window shows the first start's values (see the layout test).
    EXPECT_EQ(ui().Edit_delay->text(), "1200");

    // A simulated start keeps "SIM" out of the file, but the port section
    // still comes first, with the first start's port.
    EXPECT_TRUE(window->close());
    EXPECT_EQ(ReadAll(settingsFile), kFirstStartFile);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("; ").toStdString();
  }
}

TEST_F(WindowTest, AStoredFileIsShownActedOnAndWrittenBackUnchanged) {
  const QString orv = home.filePath("site.orv");
  StringGrid devices(13, 4);
  devices.SetRow(1, {"11111111", "1", "Gas"});
  devices.SetRow(2, {"22222222", "2", "Heat"});
  devices.SetRow(3, {"33333333", "3", "Other"});
  ASSERT_TRUE(SaveRows(orv, devices));
  // Every key away from its default, names in the case a user may have
  // typed them, a blank line, a comment and a section of someone else's.
  const QByteArray stored =
      "; site 4\r\n"
      "[com port]\r\n"
      "Name=SIM\r\n"
      "Speed=4800\r\n"
      "Parity=Odd\r\n"
      "data bits=7\r\n"
      "Stop bits=2\r\n"
      "Timeout=25\r\n"
      "RTS=1\r\n"
      "AutoOpen=1\r\n"
      "\r\n"
      "[Energy]\r\n"
      "Devices=40\r\n"
      "DevicesMin=5\r\n"
      "[Other]\r\n"
      "Separator=,\r\n"
      "AutoLoad=1\r\n"
      "AutoRun=0\r\n"
      "Velmora=1\r\n"
      "Delay=2500\r\n"
      "DigitsDP=5\r\n"
      "LastFile=" +
      orv.toUtf8() +
      "\r\n"
      "[Tarriff1]\r\nStartTime=06\r\nDuration=12\r\n"
      "[Tarriff2]\r\nStartTime=18\r\nDuration=04\r\n"
      "[Tarriff3]\r\nStartTime=\r\nDuration=\r\n"
      "[Tarriff4]\r\nStartTime=22\r\nDuration=08\r\n"
      "[Notes]\r\n"
      "Installer=K. Vaher\r\n";
  WriteAll(settingsFile, stored);
  StartOnFile();
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join("; ").toStdString();

  EXPECT_EQ(ui().Combo_com_parity->currentText(), "Odd");
  EXPECT_EQ(ui().Edit_timeout->text(), "25");
  EXPECT_EQ(ui().Edit_count_min->text(), "5");
  EXPECT_EQ(ui().Edit_separator->text(), ",");
  EXPECT_EQ(ui().Edit_delay->text(), "2500");
  EXPECT_EQ(station().Timer_UART->Interval(), 2500);
  EXPECT_EQ(station().Timer_select->Interval(), 2500);
  EXPECT_EQ(ui().Edit_start_time4->text(), "22");
  // "Velmora": both switches on, the counter boxes enabled.
  EXPECT_TRUE(ui().Check_velmoratype->isChecked());
  EXPECT_TRUE(ui().Check_type->isChecked());
  EXPECT_TRUE(ui().Check_type2->isChecked());
  EXPECT_TRUE(ui().GroupBox7->isEnabled());
  EXPECT_TRUE(ui().GroupBox8->isEnabled());
  EXPECT_EQ(ui().GroupBox7->title(), "   Main counter settings   ");
  EXPECT_EQ(ui().GroupBox8->title(), "   Counter Tarrifs   ");
  EXPECT_EQ(ui().PageControl1->currentWidget(), ui().TabSheet1);
  // "AutoOpen": the stored port with the stored line settings.
  ASSERT_TRUE(station().port.Port_open);
  const LineSettings line = station().Comm1.Settings();
  EXPECT_EQ(line.baud, 4800);
  EXPECT_EQ(line.parity, Parity::Odd);
  EXPECT_EQ(line.dataBits, 7);
  EXPECT_EQ(line.stopBits, 2);
  EXPECT_EQ(ui().StatusBar1->PanelText(kPanelPort), "SIM is open");
  // "AutoLoad": the three records, every row checked.
  EXPECT_EQ(ui().Grid_devices->model()->rowCount(), 3);
  for (int row = 1; row <= 3; ++row) EXPECT_TRUE(station().tables.Checked(row)) << row;

  EXPECT_TRUE(window->close());
  EXPECT_FALSE(station().port.Port_open);
  EXPECT_EQ(ReadAll(settingsFile), stored);
}

TEST_F(WindowTest, ATimeoutThatIsNoNumberIsReportedAndTheOtherKeysAreStillReadAndKept) {
  Settings s;
  s.comPort = {"SIM", "9600", "None", "8", "1", "ten", true, false};
  s.energy = {30, 2};
  s.other = {",", false, false, true, 300, 4, ""};
  s.tariffs[1] = {"07", "09"};
  Start(s);
  const QByteArray stored = ReadAll(settingsFile);
  EXPECT_EQ(boxes, QStringList{"Tarvio|'ten' is not a valid integer value"});
  EXPECT_EQ(ui().Edit_timeout->text(), "0");
  EXPECT_TRUE(ui().rts_control->isChecked());
  EXPECT_TRUE(ui().Check_type->isChecked());
  EXPECT_EQ(station().controls.UD_delay, 300);
  EXPECT_EQ(ui().PageControl1->currentWidget(), ui().TabSheet1);

  // The close writes what the field shows in place of the text it could not
  // take, and every other key as it was.
  EXPECT_TRUE(window->close());
  QByteArray expected = stored;
  expected.replace("Timeout=ten", "Timeout=0");
  EXPECT_EQ(ReadAll(settingsFile), expected);
}

TEST_F(WindowTest, WithoutASettingsFileNothingIsReadNothingSavedAndNothingSaid) {
  WriteAll(home.filePath("plain"), "not a folder");
  ASSERT_TRUE(QDir(home.path()).mkdir("folder.ini"));
  // A file that cannot be created, and a name that is taken by a folder.
  for (const char* name : {"plain/tarvio.ini", "folder.ini"}) {
    SCOPED_TRACE(name);
    settingsFile = home.filePath(name);
    ASSERT_FALSE(QFileInfo(settingsFile).isFile());
    StartOnFile();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("; ").toStdString();
    // The controls show a first start's values, on the first tab.
    EXPECT_EQ(ui().Combo_com_name->currentText(), "COM3");
    EXPECT_EQ(ui().Edit_delay->text(), "1200");
    EXPECT_EQ(station().Timer_UART->Interval(), 1200);
    EXPECT_EQ(ui().Edit_separator->text(), ";");
    EXPECT_EQ(ui().PageControl1->currentWidget(), ui().TabSheet1);

    // The close still closes the port.
    ui().Combo_com_name->setEditText("SIM");
    window->BitBtn3Click();
    ASSERT_TRUE(station().port.Port_open);
    ui().UD_delay->setPosition(500);
    // Settings that were never read are not saved, even where the file
    // could be made by now.
    if (QFileInfo(home.filePath("plain")).isFile()) {
      ASSERT_TRUE(QFile::remove(home.filePath("plain")));
      ASSERT_TRUE(QDir(home.path()).mkdir("plain"));
    }
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(station().port.Port_open);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join("; ").toStdString();
  }
  for (const char* folder : {"plain", "folder.ini"}) {
    EXPECT_TRUE(QDir(home.filePath(folder)).isEmpty()) << folder;
  }
}

TEST_F(WindowTest, SettingsThatCannotBeWrittenAreReportedAndTheWindowStaysOpen) {
  Settings s;
  s.other.Delay = 700;
  Start(s);
  const QByteArray stored = ReadAll(settingsFile);
  ui().Combo_com_name->setEditText("SIM");
  window->BitBtn3Click();
  ASSERT_TRUE(station().port.Port_open);
  ui().UD_delay->setPosition(900);
  {
    // A full disk: the new file stops short of its end.
    FileSizeLimit full(16);
    EXPECT_FALSE(window->close());
  }
  EXPECT_EQ(boxes, QStringList{"Tarvio|Unable to write to " + settingsFile});
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(station().port.Port_open);
  EXPECT_EQ(ReadAll(settingsFile), stored);
  EXPECT_EQ(QDir(home.path()).entryList(QDir::Files), QStringList{"tarvio.ini"});

  // With room again the same close goes through.
  EXPECT_TRUE(window->close());
  EXPECT_FALSE(station().port.Port_open);
  EXPECT_TRUE(ReadAll(settingsFile).contains("\r\nDelay=900\r\n"));
}

TEST_F(WindowTest, ASimulatedStartLeavesTheStoredPortAlone) {
  const QByteArray port =
      "[Com port]\r\n"
      "Name=/dev/ttyUSB7\r\n"
      "Speed=9600\r\n"
      "Parity=None\r\n"
      "AutoOpen=1\r\n";
  WriteAll(settingsFile, port + "[Other]\r\nDelay=700\r\n");
  StartOnFile(/*simulate=*/true);
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join("; ").toStdString();
  ASSERT_TRUE(station().port.Port_open);
  EXPECT_EQ(ui().StatusBar1->PanelText(kPanelPort), "SIM is open");
  // On the simulated devices' line, whatever the stored port's.
  EXPECT_EQ(station().Comm1.Settings().baud, 2400);
  EXPECT_EQ(station().Comm1.Settings().parity, Parity::Even);
  EXPECT_EQ(ui().Edit_delay->text(), "700");

  EXPECT_TRUE(window->close());
  // The stored port keys stay; the ones the file lacks get the first start's
  // values, as a start would read them. The other keys go where they belong:
  // after "Delay" in its section, the new sections at the end.
  EXPECT_EQ(ReadAll(settingsFile), port +
                                       "Data bits=8\r\n"
                                       "Stop bits=1\r\n"
                                       "Timeout=0\r\n"
                                       "RTS=0\r\n"
                                       "[Other]\r\n"
                                       "Delay=700\r\n"
                                       "Separator=;\r\n"
                                       "AutoLoad=0\r\n"
                                       "AutoRun=0\r\n"
                                       "Velmora=0\r\n"
                                       "DigitsDP=3\r\n"
                                       "LastFile=\r\n"
                                       "[Energy]\r\n"
                                       "Devices=10\r\n"
                                       "DevicesMin=1\r\n" +
                                       kTariffsEmpty);
}

class AutostartTest : public WindowTest {
 protected:
  const QString entry = home.filePath("config/autostart/Orvand reader.desktop");
  const QByteArray expected =
      "[Desktop Entry]\n"
      "Type=Application\n"
      "Name=Orvand reader\n"
      "Exec=\"" +
      QCoreApplication::applicationFilePath().toUtf8() + "\"\n";
};

TEST_F(AutostartTest, WhileItIsOnEveryStartWritesTheEntryAgainAndUncheckingRemovesIt) {
  Settings s;
  s.other.AutoRun = true;
  Start(s);
  EXPECT_TRUE(ui().Check_autostart->isChecked());
  EXPECT_EQ(ReadAll(entry), expected);
  // Whatever became of the entry meanwhile, the next start writes it again.
  WriteAll(entry, "stale");
  Start(s);
  EXPECT_EQ(ReadAll(entry), expected);

  // Off: the start leaves the entry alone.
  s.other.AutoRun = false;
  WriteAll(entry, "stale");
  Start(s);
  EXPECT_FALSE(ui().Check_autostart->isChecked());
  EXPECT_EQ(ReadAll(entry), "stale");

  // The user's clicks: on writes, off removes, off with nothing there does
  // nothing.
  ui().Check_autostart->click();
  EXPECT_EQ(ReadAll(entry), expected);
  ui().Check_autostart->click();
  EXPECT_FALSE(QFile::exists(entry));
  ui().Check_autostart->click();
  ui().Check_autostart->click();
  EXPECT_FALSE(QFile::exists(entry));
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join("; ").toStdString();
}

TEST_F(AutostartTest, AnEntryThatCannotBeWrittenIsReportedAndTheStartGoesOn) {
  // The configuration folder is a file: no autostart folder can be made.
  WriteAll(home.filePath("config"), "");
  Settings s;
  s.other.AutoRun = true;
  s.other.Velmora = true;
  s.other.Delay = 300;
  Start(s);
  EXPECT_EQ(boxes, QStringList{"Tarvio|Failed to set data for 'Orvand reader'"});
  EXPECT_TRUE(ui().Check_autostart->isChecked());
  // The keys after "AutoRun" and the later steps.
  EXPECT_TRUE(ui().Check_type->isChecked());
  EXPECT_EQ(station().controls.UD_delay, 300);
  EXPECT_EQ(ui().PageControl1->currentWidget(), ui().TabSheet1);

  // A click: removing is quiet, writing fails again, the box stays checked.
  boxes.clear();
  ui().Check_autostart->click();
  ui().Check_autostart->click();
  EXPECT_EQ(boxes, QStringList{"Tarvio|Failed to set data for 'Orvand reader'"});
  EXPECT_TRUE(ui().Check_autostart->isChecked());

  // The close stores the box as it is.
  EXPECT_TRUE(window->close());
  EXPECT_TRUE(ReadAll(settingsFile).contains("\r\nAutoRun=1\r\n"));
}

TEST_F(WindowTest, ANewResponseDelayRestartsARunningBusTimerAndRetimesAStoppedOne) {
  JobTimer& uart = *station().Timer_UART;
  JobTimer& select = *station().Timer_select;
  QElapsedTimer sinceChange;
  qint64 tickAfter = -1;
  uart.SetOnTick([&] {
    if (tickAfter < 0) tickAfter = sinceChange.elapsed();
    uart.Stop();
  });
  ui().UD_delay->setPosition(1000);
  uart.Start();
  QTest::qWait(600);

  sinceChange.start();
  ui().UD_delay->setPosition(500);
  EXPECT_TRUE(uart.IsRunning());
  EXPECT_EQ(uart.Interval(), 500);
  EXPECT_FALSE(select.IsRunning());
  EXPECT_EQ(select.Interval(), 500);
  ASSERT_TRUE(WaitFor([&] { return tickAfter >= 0; }, 3000));
  // A full new interval after the change; without the restart the tick would
  // have come 400 ms after it, 1000 ms after the start.
  EXPECT_GE(tickAfter, 480);
}

}  // namespace
}  // namespace tarvio::app::test

/*
 * Tests the main window TForm1 through the WindowTest fixture. It covers the captions, fonts and
 * tabs of a first start, stored settings reaching the controls and the station's state, opening,
 * searching and reading the simulated bus from the buttons, input filters on number fields, the
 * file dialogs, both ways of closing, the about box, links opened on the desktop, the status bar
 * clock and scaling on resize. Every message box is recorded in boxes and answered from answers,
 * so a test can assert both what was asked and what followed.
 */
#include "WindowSupport.h"

#include "app/FormResizer.h"
#include "app/PanelStatusBar.h"
#include "app/TForm5.h"
#include "app/UpDown.h"
#include "core/Formats.h"
#include "serial/PortControl.h"
#include "support/Files.h"
#include "table/DeviceFile.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMap>
#include <QProgressBar>
#include <QTimer>
#include <QUrl>

namespace tarvio::app::test {
namespace {

// Returns the text a user reads on the widget: a group box's title, a button's text or a label's
// text, falling back to the window title for the top-level form.
QString Caption(QWidget* widget) {
  if (auto* box = qobject_cast<QGroupBox*>(widget)) return box->title();
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
  if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
  return widget->windowTitle();
}

// SetUp starts the window without a settings file, so everything checked here is the first start's
// state.
TEST_F(WindowTest, StartsWithTheLayoutsCaptionsAndTheFirstStartsSettings) {
  struct Case {
    const char* name;
    const char* caption;
  };
  const Case captions[] = {
      {"TForm1", "M-bus counters and KORVEX configuration software - VELMORA"},
      {"GroupBox2", "   Serial port settings   "},
      {"GroupBox1", "    Define tax instruments in the network    "},
      {"GroupBox4", "   Currently selected device in the network    "},
      {"CheckBox2", "Auto open serial port "},
      {"Check_type", "Velmora counters"},
      {"Check_type2", "Velmora counters"},
      {"BitBtn26", "Clear log"},
      {"BitBtn25", "Address devices automatically"},
      {"Label_exist", "Not tested"},
      {"Label_status", "Status: unknown"},
      {"BitBtn41", "Set consequently ALL PARAMETERS"},
      {"Check_mbus_show", "Show m-bus telegrams"},
  };
  for (const Case& c : captions) {
    // "TForm1" stands for the window itself, which findChild cannot return because it searches
    // only children.
    QWidget* widget =
        c.name == QString("TForm1") ? window.get() : window->findChild<QWidget*>(c.name);
    ASSERT_NE(widget, nullptr) << c.name;
    EXPECT_EQ(Caption(widget), c.caption) << c.name;
  }
  EXPECT_TRUE(ui().Check_type->font().bold());
  EXPECT_TRUE(ui().BitBtn16->font().bold());
  // The window asks for "MS Sans Serif" 8 point; without it, DejaVu Sans.
  EXPECT_EQ(ui().BitBtn26->font().family(), "MS Sans Serif");
  EXPECT_EQ(ui().BitBtn26->font().pointSize(), 8);
#ifndef Q_OS_WIN
  // QFontInfo reports the family that was actually matched, not the one the font asks for.
  EXPECT_EQ(QFontInfo(ui().BitBtn26->font()).family(), "DejaVu Sans");
#endif

  // The tabs: the concentrator's is there, hidden and disabled; the first is shown.
  QTabWidget& pages = *ui().PageControl1;
  ASSERT_EQ(pages.count(), 3);
  EXPECT_EQ(pages.tabText(0), "   M-bus counters setup  ");
  EXPECT_EQ(pages.tabText(1), "   KORVEX setup   ");
  EXPECT_EQ(pages.tabText(2), "   Counters Data   ");
  // The concentrator's tab button is hidden and its page disabled, so neither a click nor a
  // keyboard switch reaches it.
  EXPECT_FALSE(pages.isTabVisible(1));
  EXPECT_FALSE(ui().TabSheet2->isEnabled());
  EXPECT_EQ(pages.currentIndex(), 0);

  for (QWidget* hidden : std::initializer_list<QWidget*>{
           ui().Memo_log, ui().Memo_meter, ui().Memo_export2, ui().Grid_devices_temp,
           ui().Check_mbus_show, ui().Butt_unlock, ui().BitBtn47, ui().BitBtn57}) {
    // isVisibleTo judges each widget against the window, so it fails only for controls that are
    // hidden themselves or sit inside a hidden parent.
    EXPECT_FALSE(hidden->isVisibleTo(window.get())) << hidden->objectName().toStdString();
  }
  EXPECT_FALSE(ui().GroupBox7->isEnabled());
  EXPECT_FALSE(ui().GroupBox8->isEnabled());

  // What a first start shows, and what the core then works with.
  EXPECT_EQ(ui().Combo_com_name->currentText(), "COM3");
  EXPECT_EQ(ui().Combo_com_speed->currentText(), "300");
  EXPECT_EQ(ui().Combo_com_parity->currentText(), "Even");
  EXPECT_EQ(ui().Combo_com_bits->currentText(), "8");
  EXPECT_EQ(ui().Combo_com_stop->currentText(), "1");
  EXPECT_EQ(ui().Edit_timeout->text(), "0");
  EXPECT_EQ(ui().Edit_count_min->text(), "1");
  EXPECT_EQ(ui().Edit_count->text(), "10");
  EXPECT_EQ(ui().Edit_separator->text(), ";");
  EXPECT_EQ(ui().Edit_delay->text(), "1200");
  EXPECT_EQ(ui().Edit_digits->text(), "3");
  // "SIM" in the port list is the name the other tests type to open the simulated bus.
  EXPECT_TRUE(ui().Combo_com_name->findText("SIM") >= 0);
  // The core's delay and the select timer's interval both follow the delay field.
  EXPECT_EQ(station().controls.UD_delay, 1200);
  EXPECT_EQ(station().Timer_select->Interval(), 1200);
  EXPECT_EQ(station().controls.UD_digits, 3);
  EXPECT_EQ(window->ui().StatusBar1->PanelText(kPanelPort), "COM is closed");
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join("; ").toStdString();
  // The status bar: 150, 350 and 350 pixels, the clock in the rest.
  EXPECT_EQ(ui().StatusBar1->PanelRect(1), QRect(150, 0, 350, 19));
  EXPECT_EQ(ui().StatusBar1->PanelRect(3).left(), 850);
  EXPECT_EQ(ui().StatusBar1->PanelRect(3).right(), window->width() - 1);
}

// Start writes s with WriteSettings and opens a new window on the file. CollectSettings must then
// give back an equal value, a full round trip through the controls.
TEST_F(WindowTest, SettingsShowInTheControlsReachTheCoreAndComeBack) {
  Settings s;
  // The fields follow the file's key order: name, speed, parity, data bits, stop bits, timeout,
  // RTS, AutoOpen. AutoOpen false keeps the port closed during the start.
  s.comPort = {"SIM", "4800", "Odd", "7", "2", "25", true, false};
  s.energy = {40, 5};
  // Separator, AutoLoad, AutoRun, Velmora, Delay, DigitsDP and LastFile, in that order. Velmora
  // true is what checks both boxes below.
  s.other = {",", false, false, true, 2500, 5, ""};
  s.tariffs[0] = {"06", "12"};
  s.tariffs[3] = {"22", "08"};
  Start(s);

  EXPECT_EQ(window->CollectSettings(), s);
  const Controls& controls = station().controls;
  EXPECT_EQ(controls.UD_count_min, 5);
  EXPECT_EQ(controls.UD_count, 40);
  EXPECT_EQ(controls.Edit_separator, ",");
  EXPECT_EQ(controls.UD_timeout, 25);
  EXPECT_TRUE(controls.rts_control);
  EXPECT_EQ(controls.UD_delay, 2500);
  EXPECT_EQ(station().Timer_select->Interval(), 2500);
  EXPECT_EQ(controls.UD_digits, 5);
  // "Always VELMORA counters" switches both boxes on, with the counter boxes.
  EXPECT_TRUE(ui().Check_type->isChecked());
  EXPECT_TRUE(ui().Check_type2->isChecked());
  EXPECT_TRUE(controls.Check_type);
  EXPECT_TRUE(ui().GroupBox7->isEnabled());
  EXPECT_TRUE(ui().GroupBox8->isEnabled());
}

TEST_F(WindowTest, AutoLoadFillsTheTablesFromTheLastFileAndChecksEveryRow) {
  const QString path = home.filePath("site.orv");
  // Thirteen columns and four rows: the header row and three device records.
  StringGrid devices(13, 4);
  devices.SetRow(1, {"11111111", "1", "Gas"});
  devices.SetRow(2, {"22222222", "2", "Heat"});
  devices.SetRow(3, {"33333333", "3", "Other"});
  ASSERT_TRUE(SaveRows(path, devices));

  Settings s;
  s.other.AutoLoad = true;
  s.other.LastFile = path;
  Start(s);
  // Three model rows for the three records, since the header row is not body. Model row 2 is the
  // third record.
  EXPECT_EQ(ui().Grid_devices->model()->rowCount(), 3);
  EXPECT_EQ(ui().Grid_devices->model()->index(2, 0).data().toString(), "33333333");
  EXPECT_EQ(ui().Grid_tarriff->model()->rowCount(), 3);
  // The tariff view is filled from the same records; column 2 of the second record holds its
  // medium.
  EXPECT_EQ(ui().Grid_tarriff->model()->index(1, 2).data().toString(), "Heat");
  // Checked counts grid rows, so the records are rows 1 to 3.
  for (int row = 1; row <= 3; ++row) EXPECT_TRUE(station().tables.Checked(row)) << row;
  EXPECT_EQ(window->CollectSettings().other.LastFile, path);

  // A missing or empty last file loads nothing, nothing is said, and "Select
  // All" still checks the one empty row.
  tarvio::test::WriteAll(home.filePath("empty.orv"), "");
  // Each start reuses s with only LastFile changed, so AutoLoad stays on.
  for (const char* name : {"gone.orv", "empty.orv"}) {
    s.other.LastFile = home.filePath(name);
    Start(s);
    // With nothing loaded, a single empty body row remains.
    EXPECT_EQ(ui().Grid_devices->model()->rowCount(), 1) << name;
    EXPECT_EQ(ui().Grid_devices->model()->index(0, 0).data().toString(), "") << name;
    EXPECT_TRUE(station().tables.Checked(1)) << name;
    // A last file that gave no records is dropped, so a close would store an empty LastFile.
    EXPECT_EQ(window->CollectSettings().other.LastFile, "") << name;
  }
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join("; ").toStdString();
}

TEST_F(WindowTest, TheTwoVelmoraBoxesStayEqualWhoeverChangesThem) {
  // Clicking either box must update the other box, the core flag and both group boxes.
  QTest::mouseClick(ui().Check_type2, Qt::LeftButton);
  EXPECT_TRUE(ui().Check_type->isChecked());
  EXPECT_TRUE(station().controls.Check_type);
  EXPECT_TRUE(ui().GroupBox7->isEnabled());
  EXPECT_TRUE(ui().GroupBox8->isEnabled());

  // Set by the program, as the start does: the handlers run as for a click.
  ui().Check_type->setChecked(false);
  EXPECT_FALSE(ui().Check_type2->isChecked());
  EXPECT_FALSE(station().controls.Check_type);
  EXPECT_FALSE(ui().GroupBox7->isEnabled());
  EXPECT_FALSE(ui().GroupBox8->isEnabled());
}

TEST_F(WindowTest, ConnectButtonOpensTheSimulatedBusAndASecondClickClosesIt) {
  ui().Combo_com_name->setEditText("SIM");
  ui().Combo_com_speed->setEditText("2400");
  // BitBtn3 toggles the port: this click opens it at the speed in the field, and the second click
  // closes it.
  QTest::mouseClick(ui().BitBtn3, Qt::LeftButton);

  ASSERT_TRUE(station().port.Port_open);
  EXPECT_EQ(station().Comm1.Settings().baud, 2400);
  EXPECT_EQ(ui().StatusBar1->PanelText(kPanelPort), "SIM is open");
  // SettingsControls names the widgets that are locked while the port is open.
  for (const QString& name : PortControl::SettingsControls()) {
    EXPECT_FALSE(window->findChild<QWidget*>(name)->isEnabled()) << name.toStdString();
  }
  // The arrows of a disabled field are locked too.
  EXPECT_FALSE(ui().UD_timeout->isEnabled());
  // The other settings stay changeable while the port is open.
  EXPECT_TRUE(ui().Edit_delay->isEnabled());
  EXPECT_TRUE(ui().UD_delay->isEnabled());

  QTest::mouseClick(ui().BitBtn3, Qt::LeftButton);
  EXPECT_FALSE(station().port.Port_open);
  EXPECT_EQ(ui().StatusBar1->PanelText(kPanelPort), "SIM is closed");
  for (const QString& name : PortControl::SettingsControls()) {
    EXPECT_TRUE(window->findChild<QWidget*>(name)->isEnabled()) << name.toStdString();
  }
  EXPECT_TRUE(ui().UD_timeout->isEnabled());
  // Both the open and the close are logged, in that order, to each memo.
  EXPECT_EQ(ui().Memo_current->toPlainText(), "Serial port opened\nSerial port closed");
  EXPECT_EQ(ui().Memo_log_kvx->toPlainText(), "Serial port opened\nSerial port closed");
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join("; ").toStdString();

  // BitBtn26 is "Clear log"; it empties the current memo.
  QTest::mouseClick(ui().BitBtn26, Qt::LeftButton);
  EXPECT_TRUE(ui().Memo_current->toPlainText().isEmpty());
}

TEST_F(WindowTest, SearchAndReadTheSimulatedBusFromTheButtons) {
  ui().Combo_com_name->setEditText("SIM");
  ui().Combo_com_speed->setEditText("9600");
  QTest::mouseClick(ui().BitBtn3, Qt::LeftButton);
  ASSERT_TRUE(station().port.Port_open);
  // The counters' long replies take about 140 ms at 9600 Bd.
  ui().UD_delay->setPosition(300);
  // The search runs from the lower address field, 1 on a first start, up to 8. That is why the
  // progress maximum is 8.
  ui().Edit_count->setText("8");

  // Only the confirmation box takes this answer; any later box would get the default.
  answers.push_back(QMessageBox::Yes);  // "Search confirmation"
  QTest::mouseClick(ui().Butt_search, Qt::LeftButton);
  // How far the search is shows beside the job's status text while it runs.
  ASSERT_TRUE(WaitFor([&] { return station().job.Search_address == 4; }, 15000));
  const QProgressBar* progress = window->feedback().ProgressBar(kPanelBus);
  ASSERT_NE(progress, nullptr);
  EXPECT_FALSE(progress->isHidden());
  EXPECT_EQ(progress->maximum(), 8);
  EXPECT_GE(progress->value(), 3);
  // It keeps to the right end of the panel, clear of the panel's own text.
  const QRect panel = ui().StatusBar1->PanelRect(kPanelBus);
  EXPECT_LE(progress->geometry().right(), panel.right());
  EXPECT_GE(progress->geometry().left(), panel.left() + 200);
  ASSERT_TRUE(WaitFor([&] { return !station().Timer_UART->IsRunning(); }, 15000));
  EXPECT_TRUE(progress->isHidden());
  // The confirmation is the only box the whole search raised.
  EXPECT_EQ(boxes,
            QStringList{"Search confirmation|This will clear devices in the table, are you sure?"});
  // Five of the addresses 1 to 8 answered; the loop below reads which ones.
  EXPECT_EQ(ui().StatusBar1->PanelText(kPanelBus), "Total devices found = 5");

  // The view shows what the search appended.
  const QAbstractItemModel& devices = *ui().Grid_devices->model();
  ASSERT_EQ(devices.rowCount(), 5);
  QStringList addresses;
  for (int row = 0; row < devices.rowCount(); ++row) {
    addresses << devices.index(row, kColAddress).data().toString();
  }
  EXPECT_EQ(addresses, (QStringList{"1", "2", "5", "7", "8"}));

  QTest::mouseClick(ui().BitBtn1, Qt::LeftButton);  // "Select All"
  QTest::mouseClick(ui().BitBtn8, Qt::LeftButton);  // the toolbar's "Read all checked"
  // The read job runs on the same UART timer, so the timer stopping marks its end.
  ASSERT_TRUE(WaitFor([&] { return !station().Timer_UART->IsRunning(); }, 15000));
  for (int row = 0; row < devices.rowCount(); ++row) {
    SCOPED_TRACE(row);
    EXPECT_FALSE(devices.index(row, kColValue).data().toString().isEmpty());
    EXPECT_FALSE(devices.index(row, kColUnit).data().toString().isEmpty());
    EXPECT_FALSE(devices.index(row, kColTime).data().toString().isEmpty());
    EXPECT_FALSE(devices.index(row, kColDate).data().toString().isEmpty());
  }
  // The last checked row holds address 8, so the read's log ends with that device.
  EXPECT_TRUE(ui().Memo_current->toPlainText().contains("Reading device with primary address 8"));
}

TEST_F(WindowTest, ErrorsOfTheCoreEndUpInAMessageBox) {
  ui().Combo_com_name->setEditText("SIM");
  // "fast" cannot be parsed as a speed. The core's error reaches a box under the program's title,
  // and the port stays closed.
  ui().Combo_com_speed->setEditText("fast");
  QTest::mouseClick(ui().BitBtn3, Qt::LeftButton);
  EXPECT_EQ(boxes, QStringList{"Tarvio|'fast' is not a valid integer value"});
  EXPECT_FALSE(station().port.Port_open);

  // A device that is not there: the port's own refusal, not an error.
  boxes.clear();
  ui().Combo_com_name->setEditText("/dev/tarvio-no-such-port");
  ui().Combo_com_speed->setEditText("2400");
  QTest::mouseClick(ui().BitBtn3, Qt::LeftButton);
  EXPECT_EQ(boxes, QStringList{"Tarvio|This serial port is already in use!"});
  // The port panel names the port even when opening it failed.
  EXPECT_EQ(ui().StatusBar1->PanelText(kPanelPort), "/dev/tarvio-no-such-port is closed");
  // The memo says which of the causes it was.
  EXPECT_TRUE(ui().Memo_current->toPlainText().endsWith(
      "Cannot open /dev/tarvio-no-such-port: No such file or directory (the device does not "
      "exist)"))
      << ui().Memo_current->toPlainText().toStdString();
}

TEST_F(WindowTest, UpDownArrowsStepTheFieldWithinTheRangeAndTheCoreFollows) {
  UpDown& delay = *ui().UD_delay;
  // A click in the upper half of an arrow widget steps up, and one in the lower half steps down.
  // The points lie 3 pixels inside its top and bottom edges.
  const QPoint upper(8, 3);
  const QPoint lower(8, delay.height() - 3);
  QTest::mouseClick(&delay, Qt::LeftButton, {}, upper);
  // One step of the delay is 100: 1200 becomes 1300, and the core and the select timer follow.
  EXPECT_EQ(ui().Edit_delay->text(), "1300");
  EXPECT_EQ(station().controls.UD_delay, 1300);
  EXPECT_EQ(station().Timer_select->Interval(), 1300);
  delay.setPosition(9900);
  // At 9900 a further step up leaves the field unchanged.
  QTest::mouseClick(&delay, Qt::LeftButton, {}, upper);
  EXPECT_EQ(ui().Edit_delay->text(), "9900");

  QTest::mouseClick(ui().UD_digits, Qt::LeftButton, {}, lower);
  // One step down takes the digits from 3 to 2.
  EXPECT_EQ(ui().Edit_digits->text(), "2");
  EXPECT_EQ(station().controls.UD_digits, 2);
  QTest::mouseClick(ui().UD_timeout, Qt::LeftButton, {}, upper);
  // The timeout steps by 1, from the first start's 0 to 1.
  EXPECT_EQ(station().controls.UD_timeout, 1);

  // A number typed into an editable field is where the arrows go on from.
  ui().Edit_count->setText("200");
  QTest::mouseClick(ui().UD_count, Qt::LeftButton, {}, upper);
  EXPECT_EQ(ui().Edit_count->text(), "201");
  ui().Edit_count->setText("999");
  // Text typed above the range moves the position only as far as 251.
  EXPECT_EQ(ui().UD_count->position(), 251);
}

TEST_F(WindowTest, NumberFieldsTakeOnlyTheirCharacters) {
  struct Case {
    QLineEdit* edit;
    const char* typed;
    const char* shown;
  };
  // Each field is cleared and then fed the keys one by one, with '\b' meaning Backspace. For
  // example, "4x2\b7" drops the x, erases the 2 and adds the 7, giving "47". On Edit_from the
  // Backspace itself is refused, so "12\b3" becomes "123".
  const Case cases[] = {
      {ui().Edit_count_min, "4x2\b7", "47"},
      {ui().Edit_count, "1 0.", "10"},
      {ui().Edit_primary, "2a5", "25"},
      {ui().Edit_start_time1, "0:6", "06"},
      // Backspace is refused here as well.
      {ui().Edit_from, "12\b3", "123"},
      // No filter: any text.
      {ui().Edit_separator, ",", ","},
      // The addresses take at most 3 characters.
      {ui().Edit_count_min, "1234", "123"},
      {ui().Edit_count, "99999999999", "999"},
      {ui().Edit_from, "2500", "250"},
  };
  ui().Check_type->setChecked(true);  // enables the tariff fields
  for (const Case& c : cases) {
    c.edit->clear();
    for (const char* p = c.typed; *p; ++p) {
      if (*p == '\b') {
        QTest::keyClick(c.edit, Qt::Key_Backspace);
      } else {
        QTest::keyClick(c.edit, *p);
      }
    }
    EXPECT_EQ(c.edit->text(), c.shown) << c.edit->objectName().toStdString();
  }

  // Paste is a typed character too.
  ui().Edit_count->clear();
  QTest::keyClick(ui().Edit_count, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(ui().Edit_count->text(), "");

  // An end address typed too long is refused by the search, not replaced by
  // the one shown before.
  ui().Combo_com_name->setEditText("SIM");
  QTest::mouseClick(ui().BitBtn3, Qt::LeftButton);
  ui().Edit_count_min->setText("1");
  // Eleven nines leave "999" in the three-character field. That is above the search's 250, so the
  // search refuses with a box and the timer never starts.
  QTest::keyClicks(ui().Edit_count, "99999999999");
  QTest::mouseClick(ui().Butt_search, Qt::LeftButton);
  EXPECT_EQ(boxes, QStringList{"Tarvio|Maximum allowed search count is 250 devices!"});
  EXPECT_FALSE(station().Timer_UART->IsRunning());

  // An ID typed by hand is no longer the ID of a table row.
  station().tables.Selected_row = 1;
  station().tables.Id_from_table = true;
  // The 'k' is filtered out, so nothing reaches the ID handler and the row stays 1.
  QTest::keyClick(ui().Edit_ID, 'k');
  EXPECT_EQ(station().tables.Selected_row, 1);
  QTest::keyClicks(ui().Edit_ID, "123");
  EXPECT_EQ(ui().Edit_ID->text(), "123");
  EXPECT_EQ(station().controls.Edit_ID, "123");
  // Once an ID is typed, it no longer refers to a table row: the selected row becomes 251 and
  // Id_from_table is cleared.
  EXPECT_EQ(station().tables.Selected_row, 251);
  EXPECT_FALSE(station().tables.Id_from_table);
}

TEST_F(WindowTest, TheFileDialogsStartWithTheirPatternAndReplaceAFileWithoutAsking) {
  const struct {
    bool save;
    const char* filter;
    const char* suffix;
  } cases[] = {{false, "*.orv", "orv"}, {true, "*.orv", ""}, {true, "*.csv", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.save ? "save" : "open", c.filter).toStdString());
    QString name;
    bool asksBeforeReplacing = true;
    // The dialogs are modal and block inside the Ask calls, but this timer still fires in their
    // event loop. It reads the initial name and the overwrite option, then rejects the dialog so
    // the call returns "".
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      look.stop();
      // "fileNameEdit" is the name field of Qt's own file dialog; a native dialog has no such
      // child.
      if (auto* field = dialog->findChild<QLineEdit*>("fileNameEdit")) name = field->text();
      asksBeforeReplacing = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
      dialog->reject();
    });
    look.start(20);
    const QString chosen = c.save ? window->feedback().AskSaveFileName(c.filter, c.suffix)
                                  : window->feedback().AskOpenFileName(c.filter, c.suffix);
    EXPECT_EQ(chosen, "");
    // The filter pattern is the name the dialog starts with.
    EXPECT_EQ(name, c.filter);
    // The file chosen for a save is replaced as it is: the core asks nothing.
    EXPECT_EQ(asksBeforeReplacing, !c.save);
  }
}

TEST_F(WindowTest, CloseButtonAsksFirst) {
  ui().Combo_com_name->setEditText("SIM");
  window->BitBtn3Click();
  ASSERT_TRUE(station().port.Port_open);

  // No leaves both the window and the port open; the Yes below closes both.
  answers = {QMessageBox::No};
  QTest::mouseClick(ui().BitBtn5, Qt::LeftButton);
  EXPECT_EQ(boxes, QStringList{"Close confirmation|This will close the program, are you sure?"});
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(station().port.Port_open);

  answers = {QMessageBox::Yes};
  QTest::mouseClick(ui().BitBtn5, Qt::LeftButton);
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(station().port.Port_open);
}

TEST_F(WindowTest, TheCloseBoxClosesWithoutAQuestionAndClosesThePort) {
  ui().Combo_com_name->setEditText("SIM");
  window->BitBtn3Click();
  ASSERT_TRUE(station().port.Port_open);
  // close() takes the window-manager path: no question is asked, and the port is closed on the way
  // out.
  EXPECT_TRUE(window->close());
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join("; ").toStdString();
  EXPECT_FALSE(station().port.Port_open);
  EXPECT_EQ(ui().Memo_current->toPlainText(), "Serial port opened\nSerial port closed");
}

TEST_F(WindowTest, TheAboutBoxIsShownWithoutBlockingAndNeverTwice) {
  QTest::mouseClick(ui().BitBtn7, Qt::LeftButton);
  // The second click must bring back the same box rather than open another.
  QTest::mouseClick(ui().BitBtn7, Qt::LeftButton);
  int shown = 0;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (qobject_cast<TForm5*>(top) && top->isVisible()) ++shown;
  }
  EXPECT_EQ(shown, 1);
  TForm5& about = window->about();
  EXPECT_TRUE(about.isVisible());
  EXPECT_FALSE(about.isModal());
  // The box is not modal, so the button's click returned without waiting in a nested event loop.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(about.windowTitle(), "About...");
  EXPECT_EQ(about.size(), QSize(352, 197));
  // The title bar has no close button; the box's own BitBtn1 hides it.
  EXPECT_FALSE(about.windowFlags() & Qt::WindowCloseButtonHint);

  about.findChild<QPushButton*>("BitBtn1")->click();
  EXPECT_FALSE(about.isVisible());
}

// Receives what the window hands to the desktop to open.
class UrlCatcher : public QObject {
  Q_OBJECT

 public:
  // The URLs in the order the window handed them to the desktop.
  QList<QUrl> urls;

 public slots:
  // QDesktopServices calls this slot by name for every "file" URL, so the URLs are collected here
  // instead of being opened.
  void Open(const QUrl& url) { urls.append(url); }
};

TEST_F(WindowTest, TheManualOpensFromBesideTheProgramTheLogFromBesideTheSettings) {
  // The manual's place beside the test executable.
  const QString manual = QDir(QCoreApplication::applicationDirPath()).filePath("UsrMan.pdf");
  ASSERT_FALSE(QFile::exists(manual));
  // Both in the settings' folder: only the log is taken from there, and the
  // missing manual is not reported.
  tarvio::test::WriteAll(home.filePath("UsrMan.pdf"), "");
  tarvio::test::WriteAll(home.filePath("log.txt"), "");
  UrlCatcher catcher;
  QDesktopServices::setUrlHandler("file", &catcher, "Open");
  // BitBtn6 asks for the manual and BitBtn11 for the log. Here only the log is found, in the
  // settings' folder.
  QTest::mouseClick(ui().BitBtn6, Qt::LeftButton);
  QTest::mouseClick(ui().BitBtn11, Qt::LeftButton);
  // Installed beside the program.
  tarvio::test::WriteAll(manual, "");
  QTest::mouseClick(ui().BitBtn6, Qt::LeftButton);
  QFile::remove(manual);
  // Unset so that later desktop calls are not sent to the catcher, which is destroyed at the end
  // of this test.
  QDesktopServices::unsetUrlHandler("file");

  EXPECT_EQ(catcher.urls, (QList<QUrl>{QUrl::fromLocalFile(home.filePath("log.txt")),
                                       QUrl::fromLocalFile(manual)}));
  EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(WindowTest, ClockShowsTimeAndDateAndRepaintsOnlyWhenItsTextChanges) {
  const SystemFormats formats;
  auto clockText = [&](const QDateTime& at) {
    // The clock text is five spaces, the system's long time, a comma and three spaces, then the
    // system's short date.
    return "     " + formats.LongTime(at.time()) + ",   " + formats.ShortDate(at.date());
  };
  const QDateTime now = QDateTime::currentDateTime();
  const QString shown = ui().StatusBar1->PanelText(kPanelClock);
  // The text was set at the last tick, which may fall in the second before now was read.
  EXPECT_TRUE(shown == clockText(now) || shown == clockText(now.addSecs(-1)))
      << shown.toStdString();

  // Count the status bar's paints over half a second: the clock's text
  // changes at most once.
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  QTest::qWait(100);
  ui().StatusBar1->installEventFilter(&counter);
  QTest::qWait(500);
  ui().StatusBar1->removeEventFilter(&counter);
  // Only one second boundary can fall in 500 ms, so the text changes at most once.
  EXPECT_LE(counter.paints, 2);

  // And it follows the seconds.
  QTest::qWait(1100);
  // After 1.1 seconds the seconds have moved on at least once.
  EXPECT_NE(ui().StatusBar1->PanelText(kPanelClock), shown);
}

TEST_F(WindowTest, ContentsScaleWithTheWindowAndComeBackWhenItIsRestored) {
  struct Snapshot {
    QRect geometry;
    int pointSize;
  };
  // Records the geometry and point size of every named child, skipping Qt's internal "qt_" widgets
  // and separate windows.
  auto snapshot = [this] {
    QMap<QString, Snapshot> all;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
      const QString name = widget->objectName();
      if (name.isEmpty() || name.startsWith("qt_") || widget->isWindow()) continue;
      all.insert(name, {widget->geometry(), widget->font().pointSize()});
    }
    return all;
  };
  const QMap<QString, Snapshot> before = snapshot();
  const QSize laidOut = window->size();
  ASSERT_EQ(laidOut, QSize(1033, 817));
  auto resizeTo = [this](QSize size) {
    window->resize(size);
    // A resize may take effect later, so the loop waits until the window reports the new size.
    const bool resized = WaitFor([&] { return window->size() == size; });
    QTest::qWait(20);  // the main window lays out its bars on a posted request
    return resized;
  };

  struct Case {
    double h, v;
    int fontPt;
  };
  // Each case gives the horizontal and vertical factors and the point size the 8-point fonts must
  // reach at that size.
  for (const Case& c : {Case{1.5, 1.5, 12}, Case{2.0, 1.0, 8}, Case{1.2, 6.5, 48}}) {
    const QSize size(qRound(laidOut.width() * c.h), qRound(laidOut.height() * c.v));
    ASSERT_TRUE(resizeTo(size));
    // The factors are taken from the rounded size, so the expected rectangles use the ratios the
    // window actually got.
    const double h = double(size.width()) / laidOut.width();
    const double v = double(size.height()) / laidOut.height();
    for (const char* name : {"PageControl1", "GroupBox2", "Grid_devices", "BitBtn26"}) {
      const QRect was = before[name].geometry;
      // Each coordinate is scaled by its own axis and rounded; at 1.5, for example, a width of 100
      // becomes 150.
      const QRect expected(qRound(was.x() * h), qRound(was.y() * v), qRound(was.width() * h),
                           qRound(was.height() * v));
      EXPECT_EQ(window->findChild<QWidget*>(name)->geometry(), expected) << name << " " << c.v;
    }
    EXPECT_EQ(ui().BitBtn26->font().pointSize(), c.fontPt);
    EXPECT_EQ(ui().Check_type->font().pointSize(), c.fontPt);
    EXPECT_TRUE(ui().Check_type->font().bold());
    // The status bar's height of 19 scales with the vertical factor alone.
    EXPECT_EQ(ui().StatusBar1->height(), qRound(19 * v));
  }

  ASSERT_TRUE(resizeTo(laidOut));
  const QMap<QString, Snapshot> after = snapshot();
  // After the restore, every widget must be back exactly at its laid-out geometry and font. Three
  // resizes in a row must leave no drift.
  for (auto it = before.begin(); it != before.end(); ++it) {
    EXPECT_EQ(after[it.key()].geometry, it->geometry) << it.key().toStdString();
    EXPECT_EQ(after[it.key()].pointSize, it->pointSize) << it.key().toStdString();
  }
}

}  // namespace
}  // namespace tarvio::app::test

#include "WindowTest.moc"

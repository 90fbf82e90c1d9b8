#include "WindowSupport.h"

#include "app/PanelStatusBar.h"
#include "app/UpDown.h"
#include "app/WindowClock.h"
#include "sim/PortRouter.h"

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace tarvio::app::test {
namespace {

// While the window's clock pauses, the event loop runs (timers, painting)
// but no input, no request to close and no job tick gets through.
TEST(WindowClock, APauseServesTheEventLoopButTakesNoInputAndRunsNoJob) {
  WindowClock clock;
  QWidget window;
  auto* button = new QPushButton("press", &window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });

  int plainTicks = 0;
  QTimer plain;  // no job: the status bar's clock, say
  QObject::connect(&plain, &QTimer::timeout, [&] { ++plainTicks; });
  plain.start(10);
  int jobTicks = 0;
  const std::unique_ptr<JobTimer> job = clock.CreateTimer();
  job->SetOnTick([&] { ++jobTicks; });
  job->SetInterval(10);
  job->Start();
  QTimer::singleShot(50, [&] {
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(button, Qt::Key_Space);
    window.close();
  });

  clock.Pause(300);
  EXPECT_GT(plainTicks, 5);
  EXPECT_EQ(jobTicks, 0);
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(clock.TicksHeld());

  // Afterwards everything gets through again.
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(WaitFor([&] { return jobTicks > 0; }));
  job->Stop();
}

// A message the program shows from inside a pause (the port hung up during
// automatic addressing) takes the user's answer; the window behind it still
// takes none, and a dialog that was open before the pause takes none either.
TEST(WindowClock, AMessageShownDuringAPauseCanBeAnswered) {
  WindowClock clock;
  QWidget window;
  auto* button = new QPushButton("press", &window);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });

  bool answered = false;
  QTimer::singleShot(30, [&] {
    QMessageBox box(QMessageBox::NoIcon, "Tarvio", "The connection was lost.", QMessageBox::Ok,
                    &window);
    // Typed by the user a moment after the box shows; if it never gets
    // through, the box is closed by force after two seconds.
    QTimer::singleShot(50, [&] {
      QTest::mouseClick(button, Qt::LeftButton);
      QTest::keyClick(&box, Qt::Key_Return);
    });
    QTimer::singleShot(2000, &box, [&] { box.done(QMessageBox::Cancel); });
    answered = box.exec() == QMessageBox::Ok;
  });
  clock.Pause(100);
  EXPECT_TRUE(answered);
  EXPECT_EQ(clicks, 0);

  QDialog before(&window);
  auto* inside = new QPushButton("inside", &before);
  int insideClicks = 0;
  QObject::connect(inside, &QPushButton::clicked, [&] { ++insideClicks; });
  before.setModal(true);
  before.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&before));
  QTimer::singleShot(30, [&] { QTest::mouseClick(inside, Qt::LeftButton); });
  clock.Pause(100);
  EXPECT_EQ(insideClicks, 0);
}

class AddressingWindowTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    ui().Combo_com_name->setEditText("SIM");
    ui().Combo_com_speed->setEditText("9600");
    QTest::mouseClick(ui().BitBtn3, Qt::LeftButton);
    ASSERT_TRUE(station().port.Port_open);
    // The counters' long replies take about 140 ms at 9600 Bd.
    ui().UD_delay->setPosition(300);
  }

  void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
  bool WaitForTheAnswer() {
    return WaitFor([&] { return station().busJobs.Running() == nullptr; }, 5000);
  }
  QString Cell(QTableView* view, int row, int col) {
    return view->model()->index(row, col).data().toString();
  }
};

TEST_F(AddressingWindowTest, SelectTheNewMeterGiveItAddress3AndAddItToTheTable) {
  QTest::keyClicks(ui().Edit_ID, "42000299");
  Click(ui().BitBtn17);  // "Select"
  ASSERT_TRUE(WaitForTheAnswer());
  EXPECT_EQ(ui().Label_exist->text(), "Device online and running");
  EXPECT_EQ(ui().Label_exist->palette().color(QPalette::WindowText), QColor(0x00, 0x80, 0x00));
  EXPECT_EQ(ui().Label_status->text(), "Device selected");
  // The measurement view shows the selected device.
  EXPECT_EQ(Cell(ui().Grid_measurement, 0, 0), "42000299");
  EXPECT_EQ(Cell(ui().Grid_measurement, 0, 2), "Cold Water");

  ui().Edit_primary->selectAll();
  QTest::keyClicks(ui().Edit_primary, "3");
  Click(ui().BitBtn18);  // "Set"
  ASSERT_TRUE(WaitForTheAnswer());
  EXPECT_EQ(ui().StatusBar1->PanelText(kPanelBus), "Current device address changed");
  EXPECT_TRUE(
      ui().Memo_current->toPlainText().contains("Device 42000299 adress changing...success"));

  Click(ui().BitBtn22);  // "Add to table" beside the measurement view
  QTableView* devices = ui().Grid_devices;
  ASSERT_EQ(devices->model()->rowCount(), 2);
  EXPECT_EQ(Cell(devices, 0, kColId), "42000299");
  EXPECT_EQ(Cell(devices, 0, kColAddress), "3");
  EXPECT_EQ(Cell(devices, 0, kColMfr), "GHI");
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join("; ").toStdString();
  // The other button refuses the same device again.
  Click(ui().BitBtn19);
  EXPECT_EQ(boxes,
            QStringList{"Tarvio|Device with this ID already found. Will not be duplicated."});

  // A new search finds it at 3.
  ui().Edit_count_min->setText("2");
  ui().Edit_count->setText("4");
  answers.push_back(QMessageBox::Yes);
  Click(ui().Butt_search);
  ASSERT_TRUE(WaitFor([&] { return !station().Timer_UART->IsRunning(); }, 15000));
  QStringList addresses;
  for (int row = 0; row < devices->model()->rowCount(); ++row) {
    addresses << Cell(devices, row, kColAddress);
  }
  EXPECT_EQ(addresses, (QStringList{"2", "3"}));
}

TEST_F(AddressingWindowTest, AutomaticAddressingKeepsTheWindowAliveButTakesNoClick) {
  DeviceTable& tables = station().tables;
  tables.Grid_devices.SetRowCount(3);
  tables.Grid_devices.SetCell(kColId, 1, "31000201");
  tables.Grid_devices.SetCell(kColId, 2, "31000202");
  ui().Edit_from->setText("40");

  // Half-way through the first row's selection: the event loop runs, the
  // status bar says where the run is, and a click on "Search m-bus net"
  // goes nowhere.
  QString progress;
  bool cursorBusy = false;
  QTimer::singleShot(150, [&] {
    if (const QProgressBar* bar = window->feedback().ProgressBar(kPanelBus)) {
      if (!bar->isHidden()) progress = bar->text();
    }
    cursorBusy = QApplication::overrideCursor() != nullptr;
    Click(ui().Butt_search);
  });
  Click(ui().BitBtn25);

  EXPECT_EQ(progress, "1 / 2");
  EXPECT_TRUE(cursorBusy);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(window->feedback().ProgressBar(kPanelBus)->isHidden());
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join("; ").toStdString();
  EXPECT_FALSE(station().Timer_UART->IsRunning());
  // Not even refused: the click never reached the button.
  EXPECT_FALSE(ui().Memo_current->toPlainText().contains("The bus is busy"));
  EXPECT_EQ(Cell(ui().Grid_devices, 0, kColAddress), "40");
  EXPECT_EQ(Cell(ui().Grid_devices, 1, kColAddress), "41");
  // Nor was it kept for later.
  QTest::qWait(50);
  EXPECT_FALSE(station().Timer_UART->IsRunning());
}

}  // namespace
}  // namespace tarvio::app::test

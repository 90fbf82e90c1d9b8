// The window on a pseudo-terminal (or a TCP gateway) served by tarvio-sim,
// whose far end goes away while a job runs: one message, the port shown closed, the job stopped
// with one line and nothing of it going on; the port opens again, and the
// job runs, without a restart.
#include "WindowSupport.h"

#include "app/PanelStatusBar.h"
#include "support/SimServer.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

namespace tarvio::app::test {
namespace {

using tarvio::test::SimServer;

class PortLostWindowTest : public WindowTest {
 protected:
  void Connect(const QString& path) {
    ui().Combo_com_name->setEditText(path);
    ui().Combo_com_speed->setEditText("9600");
    QTest::mouseClick(ui().BitBtn3, Qt::LeftButton);
    ASSERT_TRUE(station().port.Port_open) << boxes.join("; ").toStdString();
    ui().UD_delay->setPosition(300);
  }
  QStringList Memo() { return ui().Memo_current->toPlainText().split('\n'); }
  // The lines from the port's closing on.
  QStringList MemoSinceLost() {
    const QStringList memo = Memo();
    return memo.mid(memo.lastIndexOf("Serial port closed"));
  }
  void ExpectLost(const QString& path, const QString& job) {
    EXPECT_EQ(boxes, QStringList{"Tarvio|The connection to " + path +
                                 " was lost (the device was removed or its far end closed). The "
                                 "port has been closed."});
    EXPECT_EQ(ui().StatusBar1->PanelText(kPanelPort), path + " is closed");
    EXPECT_TRUE(ui().Combo_com_name->isEnabled());
    EXPECT_EQ(MemoSinceLost(),
              (QStringList{"Serial port closed", "Stopped " + job + ": the port was lost."}));
    EXPECT_EQ(station().busJobs.Running(), nullptr);
  }
  QStringList FoundAddresses() {
    QStringList found;
    QAbstractItemModel* model = ui().Grid_devices->model();
    for (int row = 0; row < model->rowCount(); ++row) {
      const QString address = model->index(row, kColAddress).data().toString();
      if (!address.isEmpty()) found << address;
    }
    return found;
  }
  void SearchStopsAndRunsAgain(const QStringList& serve);
};

// A search over the port that `serve` makes (a pseudo-terminal, or a TCP
// gateway typed into the port box): the server goes away in the middle.
void PortLostWindowTest::SearchStopsAndRunsAgain(const QStringList& serve) {
  SimServer server({}, serve);
  ASSERT_FALSE(server.Path().isEmpty());
  Connect(server.Path());
  ui().Edit_count_min->setText("1");
  ui().Edit_count->setText("250");
  answers.push_back(QMessageBox::Yes);
  QTest::mouseClick(ui().Butt_search, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return Memo().contains("Testing device 3"); }, 5000));
  boxes.clear();  // the search's confirmation

  server.Kill();
  ASSERT_TRUE(WaitFor([&] { return !station().port.Port_open; }, 2000));
  // Nothing goes on: no further address is tested, no tick runs.
  QTest::qWait(1000);
  ExpectLost(server.Path(), "the search of the bus");
  EXPECT_FALSE(station().Timer_UART->IsRunning());
  EXPECT_FALSE(station().job.Search_mode);

  // A new simulator, the port opened again from the window: the same search
  // runs to its end.
  boxes.clear();
  SimServer again({}, serve);
  ASSERT_FALSE(again.Path().isEmpty());
  Connect(again.Path());
  ui().Edit_count->setText("10");
  answers.push_back(QMessageBox::Yes);
  QTest::mouseClick(ui().Butt_search, Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return !station().Timer_UART->IsRunning(); }, 15000));
  EXPECT_EQ(FoundAddresses(), (QStringList{"1", "2", "5", "7", "8"}));
  EXPECT_EQ(boxes, QStringList{"Search confirmation|This will clear devices in the table, are you "
                               "sure?"});
}

TEST_F(PortLostWindowTest, ASearchStopsAtOnceAndRunsAgainOnceThePortIsOpenAgain) {
  SearchStopsAndRunsAgain({"--pty"});
}

TEST_F(PortLostWindowTest, AGatewayThatClosesItsConnectionIsAPulledAdapter) {
  SearchStopsAndRunsAgain({"--tcp", "0"});
}

// Automatic addressing blocks inside its click; the hang-up is seen at its
// next pause, and the run ends there instead of trying every row on a port
// that is gone.
TEST_F(PortLostWindowTest, AutomaticAddressingEndsAtItsNextPause) {
  SimServer server;
  ASSERT_FALSE(server.Path().isEmpty());
  Connect(server.Path());
  DeviceTable& tables = station().tables;
  const QStringList ids = {"42000299", "11111111", "22222222", "33333333", "31000201"};
  tables.Grid_devices.SetRowCount(int(ids.size()) + 1);
  for (int row = 1; row <= ids.size(); ++row)
    tables.Grid_devices.SetCell(kColId, row, ids[row - 1]);
  ui().Edit_from->setText("40");

  QTimer::singleShot(900, [&] { server.Kill(); });
  QElapsedTimer run;
  run.start();
  QTest::mouseClick(ui().BitBtn25, Qt::LeftButton);
  // Rows 2 to 4 alone would take nine selections of 300 ms each.
  EXPECT_LT(run.elapsed(), 2500);
  ExpectLost(server.Path(), "the automatic addressing");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(tables.Grid_devices.Cell(kColAddress, 1), "40");
  EXPECT_EQ(tables.Grid_devices.Cell(kColAddress, 5), "");
}

}  // namespace
}  // namespace tarvio::app::test

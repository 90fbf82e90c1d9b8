// Makes the pictures of the user manual from the real window: the window is
// started offscreen on the simulated bus, worked through its own buttons as a
// user would, and each scene is grabbed as a PNG.
//
//   tarvio-manual-shots FOLDER
//
// Runs on the real clock (a few seconds a scene); TARVIO_HOME should name an
// empty folder, so the pictures show a first start.

#include "app/RecordView.h"
#include "app/SecondarySearchPanel.h"
#include "app/TForm1.h"
#include "app/WindowFeedback.h"
#include "jobs/Station.h"
#include "table/DeviceTable.h"
#include "ui_TForm1.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include <cstdio>
#include <functional>

namespace {

using tarvio::app::TForm1;

// Serves the event loop until `done` holds; false after `ms`.
bool WaitFor(const std::function<bool()>& done, int ms = 60000) {
  QDeadlineTimer deadline(ms);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}

// Lets the window settle (layout, painting) for a moment.
void Settle(int ms = 300) {
  WaitFor([] { return false; }, ms);
}

bool Idle(TForm1& window) {
  return window.station().busJobs.Running() == nullptr;
}

bool Save(const QPixmap& picture, const QDir& folder, const QString& name) {
  const QString path = folder.filePath(name);
  if (!picture.save(path, "PNG")) {
    std::fprintf(stderr, "tarvio-manual-shots: cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

// The part of the first tab that holds the given widgets.
QPixmap Region(QWidget& tab, std::initializer_list<QWidget*> widgets) {
  QRect area;
  for (QWidget* w : widgets) area |= QRect(w->mapTo(&tab, QPoint(0, 0)), w->size());
  return tab.grab(area.adjusted(-4, -4, 4, 4));
}

void Click(QPushButton* button) {
  button->click();
  QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: tarvio-manual-shots FOLDER\n");
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  if (!QDir().mkpath(folder.path())) return 1;
  const QString settings = QDir(qEnvironmentVariable("TARVIO_HOME", QDir::tempPath()))
                               .filePath("tarvio-manual-shots.ini");
  bool ok = true;

  {
    TForm1 window;
    // Every question is answered Yes, as the user of these scenes does.
    window.feedback().answer = [](const QMessageBox& box) {
      return box.standardButtons() & QMessageBox::Yes ? QMessageBox::Yes : QMessageBox::Ok;
    };
    window.FormCreate({settings, /*simulate=*/true, /*concentrator=*/true});
    window.show();
    Ui::TForm1& ui = window.ui();
    // The counters' long replies need about 600 ms at 2400 Bd.
    ui.UD_delay->setPosition(700);
    ui.Edit_count->setText("10");
    Settle();

    // A search of 1 to 10.
    Click(ui.Butt_search);
    ok &= WaitFor([&] { return Idle(window); });
    Settle();
    ok &= Save(window.grab(), folder, "search.png");

    // The new meter at address 0, reached by its ID, given address 3 and
    // added to the table.
    ui.Edit_ID->setText("42000299");
    Click(ui.BitBtn17);
    ok &= WaitFor([&] { return Idle(window); });
    ui.Edit_primary->setText("3");
    Click(ui.BitBtn18);
    ok &= WaitFor([&] { return Idle(window); });
    Click(ui.BitBtn19);
    Settle();
    ok &= Save(Region(*ui.TabSheet1, {ui.GroupBox5, ui.GroupBox4}), folder, "secondary.png");

    // Every row read, the maker's counters decoded in full.
    ui.Check_type2->setChecked(true);
    Click(ui.BitBtn1);
    Click(ui.BitBtn16);
    ok &= WaitFor([&] { return Idle(window); });
    Settle();
    ok &= Save(window.grab(), folder, "read.png");

    // The pulse width of the counters at 7 and 8, the only rows checked.
    Click(ui.BitBtn24);
    tarvio::DeviceTable& tables = window.station().tables;
    for (int row = 1; row < tables.Grid_devices.RowCount(); ++row) {
      const QString address = tables.Grid_devices.Cell(tarvio::kColAddress, row);
      if (address == "7" || address == "8") tables.SetChecked(row, true);
    }
    ui.Grid_devices->viewport()->update();
    ui.BitBtn26->click();  // "Clear log"
    ui.Combo_mbus_pulse->setCurrentText("20ms");
    Click(ui.Butt_pulse);
    ok &= WaitFor([&] { return Idle(window); });
    Settle();
    ok &= Save(Region(*ui.TabSheet1, {ui.GroupBox1, ui.GroupBox7, ui.GroupBox8, ui.Memo_current}),
               folder, "programming.png");

    // Every record of the counter at 7, in the record view.
    window.recordView().ShowRowRecords(4);
    window.recordView().Dialog().resize(860, 470);
    Settle(500);
    ok &= Save(window.recordView().Dialog().grab(), folder, "records.png");
    window.recordView().Dialog().hide();

    // The concentrator's tab: the devices found, made active, the answers.
    ui.PageControl1->setCurrentWidget(ui.TabSheet2);
    Settle();
    Click(ui.BitBtn55);  // "GET DATA FROM TARVIO TABLE"
    Click(ui.BitBtn32);  // "Select all"
    Click(ui.BitBtn34);  // "Set selected ACTIVE"
    ok &= WaitFor([&] { return Idle(window); });
    Settle(1500);
    Click(ui.BitBtn28);  // "Get main info"
    Settle(1500);
    ok &= Save(window.grab(), folder, "concentrator.png");

    // The search by secondary address over the IDs 4200xxxx: the meter at 5
    // and the new one at 0. It fills the device table, so it comes last.
    ui.PageControl1->setCurrentWidget(ui.TabSheet1);
    tarvio::app::SecondarySearchPanel& search = window.secondarySearch();
    search.Open();
    search.Dialog().Mask().setText("4200FFFF");
    search.SearchClick();
    ok &= WaitFor([&] { return Idle(window); });
    Settle();
    ok &= Save(search.Dialog().grab(), folder, "secondary-search.png");
    search.Dialog().hide();

    window.CloseOnRequest();
  }
  QFile::remove(settings);
  return ok ? 0 : 1;
}

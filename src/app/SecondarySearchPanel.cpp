/*
 * Runs the search by secondary address from a dialog. The panel adds an entry to the device
 * table's context menu that opens the dialog. It passes Search and Stop to the station's
 * secondarySearch job and writes the echo box straight into the port settings. Show copies the
 * job's state into the dialog; it runs on opening, after each click, and from the job's progress
 * and finish callbacks.
 */
#include "app/SecondarySearchPanel.h"

#include "app/RecordView.h"
#include "app/TForm1.h"
#include "jobs/Station.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tarvio::app {

SecondarySearchDialog::SecondarySearchDialog(QWidget* parent)
    : QDialog(parent),
      mask_(new QLineEdit("FFFFFFFF", this)),
      echo_(new QCheckBox("The converter echoes what is sent", this)),
      fast_(new QCheckBox("Judge each answer as soon as it is complete", this)),
      search_(new QPushButton("Search", this)),
      stop_(new QPushButton("Stop", this)),
      progress_(new QProgressBar(this)),
      found_(new QLabel(this)) {
  setWindowTitle("Search by secondary address");
  mask_->setObjectName("Edit_mask");
  mask_->setMaxLength(8);
  // Accepts digits or F (lower-case f too), up to eight characters; shorter texts are accepted,
  // and SearchClick upper-cases what was typed.
  mask_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9Ff]{0,8}"), mask_));
  mask_->setToolTip("Eight characters: a digit, or F for any digit");
  fast_->setChecked(true);
  fast_->setToolTip("Unchecked, every answer is judged one response delay after its request");
  // The range matches the job's per-mille progress, so 250 shows 25%.
  progress_->setRange(0, 1000);
  progress_->setValue(0);
  progress_->setFormat("%p%");
  stop_->setEnabled(false);

  auto* form = new QFormLayout;
  form->addRow("IDs to search:", mask_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(search_);
  buttons->addWidget(stop_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(echo_);
  layout->addWidget(fast_);
  layout->addWidget(progress_);
  layout->addWidget(found_);
  layout->addLayout(buttons);
  // A height of 0 is raised to the layout's minimum, so the dialog opens as short as its contents
  // allow.
  resize(420, 0);
}

SecondarySearchPanel::SecondarySearchPanel(TForm1& window)
    : QObject(&window), window_(window), dialog_(new SecondarySearchDialog(&window)) {
  // Each request builds a fresh menu, so the action is added every time and goes with that menu.
  connect(&window.recordView(), &RecordViewPanel::DeviceMenuShown, this, [this](QMenu* menu) {
    connect(menu->addAction("Search by secondary address..."), &QAction::triggered, this,
            [this] { Open(); });
  });
  connect(&dialog_->Search(), &QPushButton::clicked, this, &SecondarySearchPanel::SearchClick);
  connect(&dialog_->Stop(), &QPushButton::clicked, this, &SecondarySearchPanel::StopClick);
  connect(&dialog_->Echo(), &QCheckBox::toggled, this,
          [this](bool on) { window_.station().Comm1.Echo = on; });
  SecondarySearchJob& job = window.station().secondarySearch;
  // These assignments replace any callbacks the job had before.
  job.OnProgress = [this] { Show(); };
  job.OnFinished = [this] { Show(); };
}

void SecondarySearchPanel::Open() {
  Show();
  dialog_->show();
  dialog_->raise();
  dialog_->activateWindow();
}

void SecondarySearchPanel::Show() {
  const Station& station = window_.station();
  const SecondarySearchJob& job = station.secondarySearch;
  const bool running = job.BusJobRunning();
  // The echo found by itself shows here too.
  dialog_->Echo().setChecked(station.Comm1.Echo);
  // While the job runs, Search, the mask and the fast setting are locked and only Stop is enabled.
  dialog_->Search().setEnabled(!running);
  dialog_->Stop().setEnabled(running);
  dialog_->Mask().setEnabled(!running);
  dialog_->Fast().setEnabled(!running);
  dialog_->Progress().setValue(job.Permille());
  dialog_->Found().setText(QStringLiteral("Devices found: %1").arg(job.Found().size()));
}

void SecondarySearchPanel::SearchClick() {
  window_.Guard([this] {
    Station& station = window_.station();
    // Unchecked, the window's own pace: one response delay per answer.
    station.fast.controls.pacedMs =
        dialog_->Fast().isChecked() ? std::nullopt : std::optional<int>(station.controls.UD_delay);
    // Reset before Start, so the figure from an old run does not show.
    dialog_->Progress().setValue(0);
    station.secondarySearch.Start(dialog_->Mask().text().toUpper());
  });
  // Called outside Guard, so the buttons show the job's real state even when Start failed.
  Show();
}

void SecondarySearchPanel::StopClick() {
  window_.Guard([this] { window_.station().secondarySearch.Stop(); });
  // Called after Guard, so the buttons follow the job whether or not Stop failed.
  Show();
}

}  // namespace tarvio::app

/*
 * Wires the counter settings widgets to a ProgrammingJob. A combo box edit goes through the job's
 * change handler, then ShowJobTexts copies back any text the handler altered. Tariff edits are
 * stored straight into the job's controls. Each button runs its job step inside TForm1::Guard. The
 * panel is parented to the form, so its connections last as long as the window.
 */
#include "app/CounterPanel.h"

#include "app/TForm1.h"
#include "jobs/ProgrammingJob.h"
#include "ui_TForm1.h"

#include <functional>

namespace tarvio::app {

CounterPanel::CounterPanel(Ui::TForm1& ui, ProgrammingJob& job, TForm1& form)
    : QObject(&form), ui_(ui), job_(job) {
  using Change = void (ProgrammingJob::*)(const QString&);
  const std::pair<QComboBox*, Change> combos[] = {
      {ui.Combo_medium, &ProgrammingJob::Combo_mediumChange},
      {ui.Combo_unit, &ProgrammingJob::Combo_unitChange},
      {ui.Combo_volume, &ProgrammingJob::Combo_volumeChange},
      {ui.Combo_mbus_baud, &ProgrammingJob::Combo_mbus_baudChange},
      {ui.Combo_mbus_parity, &ProgrammingJob::Combo_mbus_parityChange},
      {ui.Combo_mbus_pulse, &ProgrammingJob::Combo_mbus_pulseChange},
  };
  for (const auto& [combo, change] : combos) {
    // The structured binding is copied into the capture because C++17 lambdas cannot capture
    // structured bindings directly; the button loop below does the same.
    connect(combo, &QComboBox::editTextChanged, this, [this, change = change](const QString& text) {
      std::invoke(change, job_, text);
      ShowJobTexts();
    });
  }

  QLineEdit* const starts[] = {ui.Edit_start_time1, ui.Edit_start_time2, ui.Edit_start_time3,
                               ui.Edit_start_time4};
  QLineEdit* const durations[] = {ui.Edit_duration1, ui.Edit_duration2, ui.Edit_duration3,
                                  ui.Edit_duration4};
  // k indexes both arrays and the job's four tariff slots, so the arrays must list the four
  // tariffs in the same order as those slots.
  for (size_t k = 0; k < 4; ++k) {
    connect(starts[k], &QLineEdit::textChanged, this,
            [this, k](const QString& text) { job_.controls.Edit_start_time[k] = text; });
    connect(durations[k], &QLineEdit::textChanged, this,
            [this, k](const QString& text) { job_.controls.Edit_duration[k] = text; });
  }

  using Starter = void (ProgrammingJob::*)();
  const std::pair<QPushButton*, Starter> buttons[] = {
      {ui.Butt_set_medium, &ProgrammingJob::Butt_set_mediumClick},
      {ui.Butt_type, &ProgrammingJob::Butt_typeClick},
      {ui.Butt_baud, &ProgrammingJob::Butt_baudClick},
      {ui.Butt_parity, &ProgrammingJob::Butt_parityClick},
      {ui.Butt_pulse, &ProgrammingJob::Butt_pulseClick},
      {ui.Butt_lock, &ProgrammingJob::Butt_lockClick},
      {ui.Butt_set_date, &ProgrammingJob::Butt_set_dateClick},
      {ui.Butt_unlock, &ProgrammingJob::Butt_unlockClick},
      {ui.BitBtn27, &ProgrammingJob::BitBtn27Click},
  };
  for (const auto& [button, starter] : buttons) {
    connect(button, &QPushButton::clicked, this,
            [this, &form, starter = starter] { form.Guard([&] { std::invoke(starter, job_); }); });
  }
}

void CounterPanel::ShowJobTexts() {
  const ProgrammingControls& values = job_.controls;
  const std::pair<QComboBox*, const QString*> shown[] = {
      {ui_.Combo_unit, &values.Combo_unit},
      {ui_.Combo_volume, &values.Combo_volume},
      {ui_.Combo_mbus_baud, &values.Combo_mbus_baud},
  };
  // Setting a text runs its change handler again, which keeps it.
  for (const auto& [combo, text] : shown) {
    // The comparison ends the loop: setEditText emits editTextChanged, whose handler runs this
    // function again, and unless the handler alters the text once more, it now matches and nothing
    // is set.
    if (combo->currentText() != *text) combo->setEditText(*text);
  }
}

}  // namespace tarvio::app

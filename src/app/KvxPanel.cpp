/*
 * Wires the concentrator tab's widgets to the core's Concentrator. The constructor builds a
 * DeviceGrid over the entry table, connects buttons, fields and check boxes, and follows which
 * page is shown. Field and box values are copied into the core's KvxControls once at connection
 * and again at every change, so the core reads the widgets' current state. After a box click the
 * core's handler may change other values, and ShowBoxes copies those back to the widgets.
 */
#include "app/KvxPanel.h"

#include "app/DeviceGrid.h"
#include "app/TForm1.h"
#include "concentrator/Concentrator.h"
#include "ui_TForm1.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace tarvio::app {
namespace {

// Packs the entry table's grid and callbacks for DeviceGrid. Every lambda holds a reference to
// `table`, so the table must outlive the grid, which the destructor ensures.
DeviceGrid::Table EntryTableOf(EntryTable& table) {
  return {table.Grid_devices2,
          [&table](int row) { return table.Checked(row); },
          [&table](int row, bool checked) { table.SetChecked(row, checked); },
          [&table](int col, int row) { table.Grid_devices2SelectCell(col, row); },
          [&table](QChar key) { return table.Grid_devices2KeyPress(key); },
          {},
          table.onCheckChanged};
}

}  // namespace

const QList<int>& KvxPanel::ColumnWidths() {
  // Built on the first call; the returned reference stays valid for the program's life.
  static const QList<int> kWidths = {75, 59, 64, 64, 64, 64, 68, 152};
  return kWidths;
}

KvxPanel::KvxPanel(TForm1& form, Concentrator& kvx)
    : QObject(&form),
      form_(form),
      kvx_(kvx),
      // The entry table draws its focused cell selected.
      entryGrid_(new DeviceGrid(*form.ui().Grid_devices2, EntryTableOf(kvx.entries), ColumnWidths(),
                                {}, true, this)) {
  ConnectButtons();
  ConnectFields();
  ConnectBoxes();
  // The console reads the port only while the tab is the page shown.
  QTabWidget* pages = form.ui().PageControl1;
  const auto pageChanged = [this, pages] {
    kvx_.console.Page_shown = pages->currentWidget() == form_.ui().TabSheet2;
  };
  connect(pages, &QTabWidget::currentChanged, this, pageChanged);
  // Runs once now, so the console's flag matches the page shown at construction rather than
  // waiting for the first tab change.
  pageChanged();
}

KvxPanel::~KvxPanel() {
  // The view goes before the core's table it watches.
  delete entryGrid_;
}

void KvxPanel::ShowTab() {
  Ui::TForm1& ui = form_.ui();
  ui.PageControl1->setTabVisible(ui.PageControl1->indexOf(ui.TabSheet2), true);
  ui.TabSheet2->setEnabled(true);
}

void KvxPanel::ConnectButtons() {
  Ui::TForm1& ui = form_.ui();
  Concentrator& kvx = kvx_;
  EntryTable& entries = kvx.entries;
  KvxFunctions& functions = kvx.functions;
  EntryJobs& jobs = kvx.jobs;
  // Pairs each button with the core handler it runs; the lambdas hold references into kvx_, which
  // must outlive this panel.
  const std::pair<QPushButton*, std::function<void()>> buttons[] = {
      {ui.BitBtn55, [&kvx] { kvx.BitBtn55Click(); }},
      {ui.BitBtn60, [&kvx] { kvx.BitBtn60Click(); }},
      {ui.BitBtn57, [&kvx] { kvx.BitBtn57Click(); }},
      {ui.BitBtn53, [&entries] { entries.BitBtn53Click(); }},
      {ui.BitBtn54, [&entries] { entries.BitBtn54Click(); }},
      {ui.BitBtn32, [&entries] { entries.BitBtn32Click(); }},
      {ui.BitBtn33, [&entries] { entries.BitBtn33Click(); }},
      {ui.BitBtn50, [&entries] { entries.BitBtn50Click(); }},
      {ui.BitBtn51, [&entries] { entries.BitBtn51Click(); }},
      {ui.BitBtn52, [&entries] { entries.BitBtn52Click(); }},
      {ui.BitBtn34, [&jobs] { jobs.BitBtn34Click(); }},
      {ui.BitBtn35, [&jobs] { jobs.BitBtn35Click(); }},
      {ui.BitBtn36, [&jobs] { jobs.BitBtn36Click(); }},
      {ui.BitBtn37, [&jobs] { jobs.BitBtn37Click(); }},
      {ui.BitBtn38, [&jobs] { jobs.BitBtn38Click(); }},
      {ui.BitBtn39, [&jobs] { jobs.BitBtn39Click(); }},
      {ui.BitBtn40, [&jobs] { jobs.BitBtn40Click(); }},
      {ui.BitBtn42, [&jobs] { jobs.BitBtn42Click(); }},
      {ui.BitBtn41, [&jobs] { jobs.BitBtn41Click(); }},
      {ui.BitBtn59, [&functions] { functions.BitBtn59Click(); }},
      {ui.BitBtn28, [&functions] { functions.BitBtn28Click(); }},
      {ui.BitBtn29, [&functions] { functions.BitBtn29Click(); }},
      {ui.BitBtn30, [&functions] { functions.BitBtn30Click(); }},
      {ui.BitBtn31, [&functions] { functions.BitBtn31Click(); }},
      {ui.BitBtn43, [&functions] { functions.BitBtn43Click(); }},
      {ui.BitBtn44, [&functions] { functions.BitBtn44Click(); }},
      {ui.BitBtn45, [&functions] { functions.BitBtn45Click(); }},
      {ui.BitBtn46, [&functions] { functions.BitBtn46Click(); }},
      {ui.BitBtn47, [&functions] { functions.BitBtn47Click(); }},
      {ui.BitBtn48, [&functions] { functions.BitBtn48Click(); }},
      {ui.BitBtn49, [&functions] { functions.BitBtn49Click(); }},
      {ui.BitBtn56, [&functions] { functions.BitBtn56Click(); }},
      {ui.BitBtn58, [&functions] { functions.BitBtn58Click(); }},
  };
  for (const auto& [button, handler] : buttons) {
    // `handler` is copied into the slot because the array is gone when this method returns. Guard
    // sends any error to the window's handler, and with this as context the connection ends with
    // the panel.
    connect(button, &QPushButton::clicked, this,
            [this, handler = handler] { form_.Guard(handler); });
  }
}

void KvxPanel::ConnectFields() {
  Ui::TForm1& ui = form_.ui();
  KvxControls& controls = kvx_.controls;
  const std::pair<QLineEdit*, QString*> fields[] = {
      {ui.Edit_kvx_command, &controls.Edit_kvx_command},
      {ui.Edit_unit_kvx, &controls.Edit_unit_kvx},
      {ui.Edit_multiplier_kvx, &controls.Edit_multiplier_kvx},
      {ui.Edit_divider_kvx, &controls.Edit_divider_kvx},
      {ui.Edit_kvx_id, &controls.Edit_kvx_id},
      {ui.Edit_kvx_refresh, &controls.Edit_kvx_refresh},
  };
  for (const auto& [edit, value] : fields) {
    *value = edit->text();
    // Unlike textEdited, textChanged also fires for text set by code, so those changes reach the
    // core too.
    connect(edit, &QLineEdit::textChanged, this,
            [value = value](const QString& text) { *value = text; });
  }
}

void KvxPanel::ConnectBoxes() {
  Ui::TForm1& ui = form_.ui();
  KvxControls& controls = kvx_.controls;
  KvxFunctions& functions = kvx_.functions;
  QCheckBox* const params[] = {ui.Check_param0, ui.Check_param1, ui.Check_param2};
  bool* const paramValues[] = {&controls.Check_param0, &controls.Check_param1,
                               &controls.Check_param2};
  for (int i = 0; i < 3; ++i) {
    *paramValues[i] = params[i]->isChecked();
    // Order matters: the value is stored before the core's click handler reads it, and ShowBoxes
    // runs last to show what the handler changed. setChecked there emits toggled for any box whose
    // state differs, which runs that box's handler in turn.
    connect(params[i], &QCheckBox::toggled, this,
            [this, &functions, value = paramValues[i], i](bool on) {
              *value = on;
              functions.Check_paramClick(i);
              ShowBoxes();
            });
  }
  // The sort boxes follow the same pattern: store the value, run the core handler, then show the
  // result.
  controls.Check_sort_address = ui.Check_sort_address->isChecked();
  controls.Check_sort_user = ui.Check_sort_user->isChecked();
  connect(ui.Check_sort_address, &QCheckBox::toggled, this, [this, &controls, &functions](bool on) {
    controls.Check_sort_address = on;
    functions.Check_sort_addressClick();
    ShowBoxes();
  });
  connect(ui.Check_sort_user, &QCheckBox::toggled, this, [this, &controls, &functions](bool on) {
    controls.Check_sort_user = on;
    functions.Check_sort_userClick();
    ShowBoxes();
  });
}

void KvxPanel::ShowBoxes() {
  Ui::TForm1& ui = form_.ui();
  const KvxControls& controls = kvx_.controls;
  const std::pair<QCheckBox*, bool> boxes[] = {
      {ui.Check_param0, controls.Check_param0},
      {ui.Check_param1, controls.Check_param1},
      {ui.Check_param2, controls.Check_param2},
      {ui.Check_sort_address, controls.Check_sort_address},
      {ui.Check_sort_user, controls.Check_sort_user},
  };
  // setChecked does nothing for a box already in the given state.
  for (const auto& [box, checked] : boxes) box->setChecked(checked);
}

}  // namespace tarvio::app

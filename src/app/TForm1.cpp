#include "app/TForm1.h"

#include "app/AddressingPanel.h"
#include "app/Application.h"
#include "app/CounterPanel.h"
#include "app/DeviceGrid.h"
#include "app/GridView.h"
#include "app/KeyFilter.h"
#include "app/KvxPanel.h"
#include "app/PanelStatusBar.h"
#include "app/RecordView.h"
#include "app/SecondarySearchPanel.h"
#include "app/StringGridModel.h"
#include "app/TForm5.h"
#include "app/UpDown.h"
#include "app/WindowClock.h"
#include "app/WindowFeedback.h"
#include "app/settings/Autostart.h"
#include "app/settings/SettingsFile.h"
#include "concentrator/Concentrator.h"
#include "core/Errors.h"
#include "core/Formats.h"
#include "core/Platform.h"
#include "jobs/Station.h"
#include "serial/PortNames.h"
#include "serial/SystemLink.h"
#include "sim/Network.h"
#include "sim/PortRouter.h"
#include "ui_TForm1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <optional>

namespace tarvio::app {

namespace {

// Status bar panels 0 to 2; panel 3, the clock, takes the rest.
const QVector<int> kPanelWidths = {150, 350, 350};
constexpr int kStatusBarHeight = 19;

const QList<int> kMeasurementWidths(6, 95);
const QList<int> kCountersWidths(18, 64);

// Room between a tab's text and the edge of the tab control.
constexpr int kTabMargin = 16;

void CondenseToFit(QLabel& label, int width) {
  QFont font = label.font();
  const int needed = QFontMetrics(font).horizontalAdvance(label.text());
  if (needed <= width || width <= 0) return;
  font.setStretch(std::max(50, 100 * width / needed));
  label.setFont(font);
}

}  // namespace

// What the window's station is built on: the system's clock (pausing with
// the window painting), formats and folder, the serial devices, and the
// simulated bus for "SIM".
struct TForm1::Services {
  WindowClock clock;
  SystemFormats formats;
  SystemPlatform platform;
  SystemLinkFactory devices;
  sim::PortRouter router{devices, sim::DefaultNetwork(), clock, clock};
  WindowFeedback feedback;
  Station station{{clock, clock, feedback, formats, platform, router}};
  Concentrator kvx{station};
};

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), ui_(std::make_unique<Ui::TForm1>()) {
  LoadResources();
  ui_->setupUi(this);
  services_ = std::make_unique<Services>();
  services_->feedback.Bind(
      {this, ui_->StatusBar1, ui_->Memo_current, ui_->Memo_log_kvx, ui_->Memo_meter});
  about_ = new TForm5(this);
  SetUpControls();
  SetUpGrids();
  Connect();
  // The counter programming boxes; the window owns the panel.
  new CounterPanel(*ui_, station().program, *this);
  recordView_ = new RecordViewPanel(*this);
  secondarySearch_ = new SecondarySearchPanel(*this);
  new AddressingPanel(*this);
  kvxPanel_ = new KvxPanel(*this, services_->kvx);
}

TForm1::~TForm1() {
  Timer_time.stop();
  // The views go before the station whose grids they watch.
  delete deviceGrid_;
  delete kvxPanel_;
  ui_->Grid_tarriff->setModel(nullptr);
  ui_->Grid_measurement->setModel(nullptr);
  ui_->Grid_devices_temp->setModel(nullptr);
  qDeleteAll(findChildren<StringGridModel*>(Qt::FindDirectChildrenOnly));
}

Station& TForm1::station() {
  return services_->station;
}

Concentrator& TForm1::concentrator() {
  return services_->kvx;
}

WindowFeedback& TForm1::feedback() {
  return services_->feedback;
}

void TForm1::SetUpControls() {
  Ui::TForm1& ui = *ui_;
  // X11 has no fixed border that still lets a window be maximised: the
  // window may grow (its contents scale with it) but not shrink below its
  // laid-out size.
  setMinimumSize(size());
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, frameSize(),
                             screen->availableGeometry())
             .topLeft());
  }
  ui.PageControl1->setTabVisible(ui.PageControl1->indexOf(ui.TabSheet2), false);

  const std::pair<UpDown*, QLineEdit*> pairs[] = {
      {ui.UD_timeout, ui.Edit_timeout}, {ui.UD_count_min, ui.Edit_count_min},
      {ui.UD_count, ui.Edit_count},     {ui.UD_set_address, ui.Edit_primary},
      {ui.UD_from, ui.Edit_from},       {ui.UD_delay, ui.Edit_delay},
      {ui.UD_digits, ui.Edit_digits},   {ui.UD_kvx_refresh, ui.Edit_kvx_refresh},
  };
  for (const auto& [upDown, edit] : pairs) upDown->SetAssociate(edit);

  auto* digits = new KeyFilter(KeyFilter::DigitOrBackspace, this);
  for (QLineEdit* edit :
       {ui.Edit_count_min, ui.Edit_count, ui.Edit_primary, ui.Edit_start_time1, ui.Edit_start_time2,
        ui.Edit_start_time3, ui.Edit_start_time4, ui.Edit_duration1, ui.Edit_duration2,
        ui.Edit_duration3, ui.Edit_duration4, ui.Edit_multiplier_kvx, ui.Edit_divider_kvx,
        ui.Edit_kvx_id}) {
    edit->installEventFilter(digits);
  }
  ui.Edit_from->installEventFilter(new KeyFilter(KeyFilter::Digit, this));
  ui.Edit_ID->installEventFilter(
      new KeyFilter([this](QChar c) { return station().tables.Edit_IDKeyPress(c); }, this));

  ui.StatusBar1->SetPanelWidths(kPanelWidths);
  ui.StatusBar1->setFixedHeight(kStatusBarHeight);
  // The clock's text changes once a second, so the timer wakes just after
  // each change instead of every 20 ms: an idle window then costs nothing
  // measurable.
  Timer_time.setSingleShot(true);
  Timer_time.setTimerType(Qt::PreciseTimer);
}

void TForm1::SetUpGrids() {
  Ui::TForm1& ui = *ui_;
  DeviceTable& tables = station().tables;
  deviceGrid_ = new DeviceGrid(*ui.Grid_devices, tables, [this] { SyncFromCore(); });

  for (QTableView* grid : {ui.Grid_measurement, ui.Grid_tarriff, ui.Grid_devices_temp}) {
    auto* delegate = new GridDelegate({}, grid);
    grid->setItemDelegate(delegate);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  }
  ui.Grid_measurement->setModel(new StringGridModel(tables.Grid_measurement, false, this));
  SetUpGridView(*ui.Grid_measurement, kMeasurementWidths);
  ui.Grid_tarriff->setModel(new StringGridModel(tables.Grid_tarriff, false, this));
  SetUpGridView(*ui.Grid_tarriff, kCountersWidths);
  ui.Grid_devices_temp->setModel(new StringGridModel(tables.Grid_devices_temp, false, this));
  SetUpGridView(*ui.Grid_devices_temp, DeviceGrid::ColumnWidths());
}

void TForm1::Connect() {
  Ui::TForm1& ui = *ui_;
  Controls& controls = station().controls;
  DeviceTable& tables = station().tables;

  connect(ui.BitBtn3, &QPushButton::clicked, this, &TForm1::BitBtn3Click);
  connect(ui.BitBtn5, &QPushButton::clicked, this, &TForm1::BitBtn5Click);
  connect(ui.BitBtn6, &QPushButton::clicked, this, &TForm1::BitBtn6Click);
  connect(ui.BitBtn7, &QPushButton::clicked, this, &TForm1::BitBtn7Click);
  connect(ui.BitBtn11, &QPushButton::clicked, this, &TForm1::BitBtn11Click);
  connect(ui.BitBtn26, &QPushButton::clicked, this, &TForm1::BitBtn26Click);
  const std::pair<QPushButton*, void (DeviceTable::*)()> tableButtons[] = {
      {ui.BitBtn1, &DeviceTable::BitBtn1Click},   {ui.BitBtn24, &DeviceTable::BitBtn24Click},
      {ui.BitBtn12, &DeviceTable::BitBtn12Click}, {ui.BitBtn13, &DeviceTable::BitBtn13Click},
      {ui.BitBtn20, &DeviceTable::BitBtn20Click},
  };
  for (const auto& [button, handler] : tableButtons) {
    connect(button, &QPushButton::clicked, this,
            [this, &tables, handler = handler] { Guard([&] { (tables.*handler)(); }); });
  }
  // The bus jobs, the device-table files and the exports: each button is one
  // call into the core.
  SearchReadJob& search = station().search;
  const std::pair<QPushButton*, void (SearchReadJob::*)()> jobButtons[] = {
      {ui.Butt_search, &SearchReadJob::Butt_searchClick},
      {ui.Butt_read, &SearchReadJob::Butt_readClick},
      {ui.BitBtn10, &SearchReadJob::BitBtn10Click},
      {ui.BitBtn16, &SearchReadJob::BitBtn16Click},
      {ui.BitBtn8, &SearchReadJob::BitBtn16Click},  // the toolbar's "Read all checked"
  };
  for (const auto& [button, handler] : jobButtons) {
    connect(button, &QPushButton::clicked, this,
            [this, &search, handler = handler] { Guard([&] { (search.*handler)(); }); });
  }
  DeviceFiles& files = station().files;
  const std::pair<QPushButton*, void (DeviceFiles::*)()> fileButtons[] = {
      {ui.BitBtn2, &DeviceFiles::Open2Click},
      {ui.BitBtn14, &DeviceFiles::BitBtn14Click},
      {ui.BitBtn15, &DeviceFiles::BitBtn15Click},
      {ui.BitBtn23, &DeviceFiles::BitBtn23Click},
  };
  for (const auto& [button, handler] : fileButtons) {
    connect(button, &QPushButton::clicked, this,
            [this, &files, handler = handler] { Guard([&] { (files.*handler)(); }); });
  }
  Exports& exports = station().exports;
  connect(ui.BitBtn4, &QPushButton::clicked, this,
          [this, &exports] { Guard([&] { exports.BitBtn4Click(); }); });
  connect(ui.BitBtn61, &QPushButton::clicked, this,
          [this, &exports] { Guard([&] { exports.BitBtn61Click(); }); });
  connect(ui.BitBtn9, &QPushButton::clicked, this, &TForm1::BitBtn9Click);

  // Check boxes run their handlers whenever their state changes, also when
  // the program sets them.
  connect(ui.Check_type, &QCheckBox::toggled, this, &TForm1::Check_typeClick);
  connect(ui.Check_type2, &QCheckBox::toggled, this, &TForm1::Check_type2Click);
  connect(ui.Check_autostart, &QCheckBox::toggled, this, &TForm1::Check_autostartClick);
  connect(ui.rts_control, &QCheckBox::toggled, this,
          [&controls](bool on) { controls.rts_control = on; });
  connect(ui.Check_mbus_show, &QCheckBox::toggled, this,
          [&controls](bool on) { controls.Check_mbus_show = on; });

  connect(ui.Edit_timeout, &QLineEdit::textChanged, this,
          [this, &controls] { controls.UD_timeout = ui_->UD_timeout->position(); });
  connect(ui.Edit_delay, &QLineEdit::textChanged, this, &TForm1::Edit_delayChange);
  connect(ui.Edit_digits, &QLineEdit::textChanged, this,
          [this, &controls] { controls.UD_digits = ui_->UD_digits->position(); });
  connect(ui.Edit_ID, &QLineEdit::textChanged, this,
          [&controls](const QString& text) { controls.Edit_ID = text; });
  connect(ui.Edit_count_min, &QLineEdit::textChanged, this, [this, &controls](const QString& text) {
    controls.Edit_count_min = text;
    controls.UD_count_min = ui_->UD_count_min->position();
  });
  connect(ui.Edit_count, &QLineEdit::textChanged, this, [this, &controls](const QString& text) {
    controls.Edit_count = text;
    controls.UD_count = ui_->UD_count->position();
  });
  connect(ui.Edit_separator, &QLineEdit::textChanged, this,
          [&controls](const QString& text) { controls.Edit_separator = text; });

  connect(&Timer_time, &QTimer::timeout, this, &TForm1::Timer_timeTimer);
}

void TForm1::FormCreate(const StartOptions& options) {
  Ui::TForm1& ui = *ui_;
  settingsFile_ = options.settingsFile;
  writePortSettings_ = !options.simulate;

  // 1, 5. The station was built a moment ago: the port is closed, no
  // device-table file is loaded, every job flag, address flag and check mark
  // is clear and the reading row is the first. Nothing to reset.
  // 2. The panel widths were set with the status bar (SetUpControls).
  ui.StatusBar1->SetPanelText(kPanelPort, "COM is closed");
  // 3.
  ui.Memo_log->clear();
  // 4.
  station().tables.WriteHeaders();
  concentrator().entries.WriteHeaders();

  // 6. The explanation on the Counters Data tab was laid out for a narrower
  // font than most systems have; where it would run off the tab, its letters
  // are set closer.
  const int tabWidth = ui.PageControl1->width() - 2 * kTabMargin;
  for (QLabel* label : {ui.Label_data1, ui.Label_data2, ui.Label_data3}) {
    CondenseToFit(*label, tabWidth - label->x());
  }
  // Labels fit their captions before the resizer takes their bounds.
  for (QLabel* label : findChildren<QLabel*>()) {
    if (IsAutoSizeLabel(*label)) label->adjustSize();
  }
  FormResizer1.Record(*this, *ui.centralwidget);

  // The names of the serial devices this system has, and the simulated bus.
  ui.Combo_com_name->clear();
  ui.Combo_com_name->addItems(AvailablePortNames());
  ui.Combo_com_name->addItem("SIM");

  // 7. Files are found by their full paths; the current folder stays as it is.
  // 8, 9. Without a settings file (its folder cannot be written) nothing is
  // read and nothing will be saved. The controls then show what a first
  // start shows rather than their bare layout (no port name, no separator,
  // 100 ms): a program that can run, with nothing opened or loaded.
  std::optional<Settings> stored;
  if (EnsureSettingsFile(settingsFile_)) stored = LoadSettings(settingsFile_);
  settingsRead_ = stored.has_value();
  Settings settings = stored.value_or(Settings{});
  if (options.simulate) {
    // The simulated devices' own line, whatever the stored port uses.
    settings.comPort.Name = "SIM";
    settings.comPort.Speed = "2400";
    settings.comPort.Parity = "Even";
    settings.comPort.DataBits = "8";
    settings.comPort.StopBits = "1";
  }
  ApplySettings(settings);
  // 10. UD_delay retimed the bus timers through Edit_delayChange; the other
  // values reach the core here.
  SyncToCore();
  // 11. Checking the switches runs their handlers, which enable the counter
  // boxes; unchecked they stay as laid out.
  const bool velmora = ui.Check_velmoratype->isChecked();
  ui.Check_type->setChecked(velmora);
  ui.Check_type2->setChecked(velmora);
  // 12. The concentrator's tab only when asked for: nothing else shows it.
  if (options.concentrator) kvxPanel_->ShowTab();
  ui.PageControl1->setCurrentWidget(ui.TabSheet1);
  // 13.
  if (ui.CheckBox2->isChecked() || options.simulate) BitBtn3Click();
  // 14. "Select All" also when nothing was loaded.
  if (ui.Check_autoload->isChecked()) {
    Guard([&] { station().files.LoadLastFile(settings.other.LastFile); });
    Guard([&] { station().tables.BitBtn1Click(); });
  }

  Timer_timeTimer();
}

bool TForm1::FormClose() {
  // 1. Files are found by their full paths.
  // 2. Settings that were never read are not written either: the controls
  // hold no choice of the user's that the file lacks.
  const bool save = settingsRead_ && EnsureSettingsFile(settingsFile_);
  // 3. A failed save keeps the window and the port as they are.
  if (save) {
    try {
      SaveSettings(settingsFile_, CollectSettings(), writePortSettings_);
    } catch (const Error& error) {
      if (!endingOnRequest_) {
        feedback().ShowError(error.Text());
        return false;
      }
      std::fprintf(stderr, "tarvio: %s\n", qPrintable(error.Text()));
    }
  }
  // 4.
  if (station().port.Port_open) BitBtn3Click();
  return true;
}

void TForm1::ApplySettings(const Settings& s) {
  Ui::TForm1& ui = *ui_;
  ui.Combo_com_name->setEditText(s.comPort.Name);
  ui.Combo_com_speed->setEditText(s.comPort.Speed);
  ui.Combo_com_parity->setEditText(s.comPort.Parity);
  ui.Combo_com_bits->setEditText(s.comPort.DataBits);
  ui.Combo_com_stop->setEditText(s.comPort.StopBits);
  // A failed conversion is reported and the field keeps what it showed; the
  // keys after it are still read.
  Guard([&] {
    const std::optional<int> timeout = IniFile::ParseInteger(s.comPort.Timeout);
    if (!timeout) throw ConversionError(s.comPort.Timeout);
    ui.UD_timeout->setPosition(*timeout);
  });
  ui.rts_control->setChecked(s.comPort.RTS);
  ui.CheckBox2->setChecked(s.comPort.AutoOpen);
  ui.UD_count->setPosition(s.energy.Devices);
  ui.UD_count_min->setPosition(s.energy.DevicesMin);
  ui.Edit_separator->setText(s.other.Separator);
  ui.Check_autoload->setChecked(s.other.AutoLoad);
  ui.Check_autostart->setChecked(s.other.AutoRun);
  ui.Check_velmoratype->setChecked(s.other.Velmora);
  ui.UD_delay->setPosition(s.other.Delay);
  ui.UD_digits->setPosition(s.other.DigitsDP);
  station().Comm1.Echo = s.line.Echo;
  QLineEdit* const starts[] = {ui.Edit_start_time1, ui.Edit_start_time2, ui.Edit_start_time3,
                               ui.Edit_start_time4};
  QLineEdit* const durations[] = {ui.Edit_duration1, ui.Edit_duration2, ui.Edit_duration3,
                                  ui.Edit_duration4};
  for (size_t i = 0; i < s.tariffs.size(); ++i) {
    starts[i]->setText(s.tariffs[i].StartTime);
    durations[i]->setText(s.tariffs[i].Duration);
  }
}

Settings TForm1::CollectSettings() const {
  const Ui::TForm1& ui = *ui_;
  Settings s;
  s.comPort.Name = ui.Combo_com_name->currentText();
  s.comPort.Speed = ui.Combo_com_speed->currentText();
  s.comPort.Parity = ui.Combo_com_parity->currentText();
  s.comPort.DataBits = ui.Combo_com_bits->currentText();
  s.comPort.StopBits = ui.Combo_com_stop->currentText();
  s.comPort.Timeout = ui.Edit_timeout->text();
  s.comPort.RTS = ui.rts_control->isChecked();
  s.comPort.AutoOpen = ui.CheckBox2->isChecked();
  s.energy.Devices = ui.UD_count->position();
  s.energy.DevicesMin = ui.UD_count_min->position();
  s.other.Separator = ui.Edit_separator->text();
  s.other.AutoLoad = ui.Check_autoload->isChecked();
  s.other.AutoRun = ui.Check_autostart->isChecked();
  s.other.Velmora = ui.Check_velmoratype->isChecked();
  s.other.Delay = ui.UD_delay->position();
  s.other.DigitsDP = ui.UD_digits->position();
  s.other.LastFile = services_->station.files.Current_file;
  s.line.Echo = services_->station.Comm1.Echo;
  const QLineEdit* const starts[] = {ui.Edit_start_time1, ui.Edit_start_time2, ui.Edit_start_time3,
                                     ui.Edit_start_time4};
  const QLineEdit* const durations[] = {ui.Edit_duration1, ui.Edit_duration2, ui.Edit_duration3,
                                        ui.Edit_duration4};
  for (size_t i = 0; i < s.tariffs.size(); ++i) {
    s.tariffs[i].StartTime = starts[i]->text();
    s.tariffs[i].Duration = durations[i]->text();
  }
  return s;
}

void TForm1::SyncToCore() {
  Ui::TForm1& ui = *ui_;
  Controls& controls = station().controls;
  controls.UD_timeout = ui.UD_timeout->position();
  controls.rts_control = ui.rts_control->isChecked();
  controls.UD_digits = ui.UD_digits->position();
  controls.Check_type = ui.Check_type->isChecked();
  controls.Check_mbus_show = ui.Check_mbus_show->isChecked();
  controls.Edit_ID = ui.Edit_ID->text();
  controls.Edit_count_min = ui.Edit_count_min->text();
  controls.UD_count_min = ui.UD_count_min->position();
  controls.Edit_count = ui.Edit_count->text();
  controls.UD_count = ui.UD_count->position();
  controls.Edit_separator = ui.Edit_separator->text();
  station().SetResponseDelay(ui.UD_delay->position());
}

void TForm1::SyncFromCore() {
  const Controls& controls = station().controls;
  if (ui_->Edit_ID->text() != controls.Edit_ID) ui_->Edit_ID->setText(controls.Edit_ID);
}

void TForm1::Guard(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const Error& error) {
    feedback().ShowError(error.Text());
  } catch (const std::exception& error) {
    feedback().ShowError(QString::fromLocal8Bit(error.what()));
  }
  SyncFromCore();
}

void TForm1::BitBtn3Click() {
  Ui::TForm1& ui = *ui_;
  Guard([&] {
    station().port.TogglePort(ui.Combo_com_name->currentText(), ui.Combo_com_speed->currentText(),
                              ui.Combo_com_parity->currentText(), ui.Combo_com_bits->currentText(),
                              ui.Combo_com_stop->currentText());
  });
}

void TForm1::BitBtn5Click() {
  if (feedback().Ask("Close confirmation", "This will close the program, are you sure?")) {
    close();
  }
}

void TForm1::OpenDocument(const QString& folder, const QString& name) {
  // A missing document, or one that no program opens, is not reported.
  const QString path = QDir(folder).filePath(name);
  if (QFileInfo::exists(path)) QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void TForm1::BitBtn6Click() {
  // Beside the executable where it was built, in share/doc/tarvio where it was
  // installed.
  OpenDocument(station().seams.platform.ManualFolder(), "UsrMan.pdf");
}

void TForm1::BitBtn11Click() {
  // Beside the settings file.
  OpenDocument(station().seams.platform.ProgramFolder(), "log.txt");
}

void TForm1::BitBtn7Click() {
  about_->ShowModeless();
}

void TForm1::BitBtn9Click() {
  // On the first tab the toolbar exports the device table, on the other tabs
  // (the Counters Data tab too) the concentrator's entry table.
  if (ui_->PageControl1->currentWidget() == ui_->TabSheet1) {
    Guard([this] { station().exports.BitBtn4Click(); });
  } else {
    Guard([this] { concentrator().BitBtn57Click(); });
  }
}

void TForm1::BitBtn26Click() {
  ui_->Memo_current->clear();
}

void TForm1::Timer_timeTimer() {
  const Seams& seams = station().seams;
  const QDateTime now = seams.clock.Now();
  ui_->StatusBar1->SetPanelText(kPanelClock, "     " + seams.formats.LongTime(now.time()) + ",   " +
                                                 seams.formats.ShortDate(now.date()));
  // Next just after the second changes.
  Timer_time.start(1000 - now.time().msec() + 5);
}

void TForm1::Check_typeClick() {
  Ui::TForm1& ui = *ui_;
  const bool on = ui.Check_type->isChecked();
  station().controls.Check_type = on;
  ui.Check_type2->setChecked(on);
  ui.GroupBox7->setEnabled(on);
  ui.GroupBox8->setEnabled(on);
}

void TForm1::Check_type2Click() {
  ui_->Check_type->setChecked(ui_->Check_type2->isChecked());
}

void TForm1::Check_autostartClick() {
  Guard([this] {
    if (ui_->Check_autostart->isChecked()) {
      // The box keeps its new state when the entry cannot be written.
      if (!WriteAutostart(kAutostartName, QCoreApplication::applicationFilePath())) {
        throw Error(QStringLiteral("Failed to set data for '%1'").arg(kAutostartName));
      }
    } else {
      DeleteAutostart(kAutostartName);
    }
  });
}

void TForm1::Edit_delayChange() {
  // The bus timers Timer_UART, Timer_select and Timer_program: a running one
  // starts its wait again with the new interval, a stopped one only takes it.
  // Timer_auto takes the delay when its jobs start.
  Guard([this] { station().SetResponseDelay(ui_->UD_delay->position()); });
}

void TForm1::CloseOnRequest() {
  endingOnRequest_ = true;
  feedback().SuppressDialogs();
  // Each open box returns as if dismissed; the handler that opened it then
  // finishes without showing another.
  for (int i = 0; i < 32; ++i) {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) break;
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
      dialog->reject();
    } else {
      modal->close();
    }
  }
  close();
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (!FormClose()) {
    event->ignore();
    return;
  }
  about_->hide();
  Timer_time.stop();
  event->accept();
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  FormResizer1.Rescale(event->size());
}

}  // namespace tarvio::app

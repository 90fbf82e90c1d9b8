#pragma once

#include "app/FormResizer.h"
#include "app/settings/Settings.h"

#include <QMainWindow>
#include <QTimer>

#include <functional>
#include <memory>

namespace Ui {
class TForm1;
}

namespace tarvio {
class Concentrator;
class Station;
}  // namespace tarvio

namespace tarvio::app {

class DeviceGrid;
class RecordViewPanel;
class KvxPanel;
class SecondarySearchPanel;
class TForm5;
class WindowFeedback;

// The main window: a thin view of a Station. Its widgets show and edit the
// station's values, and its handlers are short calls into the station; every
// handler that calls into the core shows a tarvio::Error in a message box
// instead of letting it escape.
class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  // Builds the window on the real clock, the system's formats and the
  // program's folder, with the simulated bus under the port name "SIM".
  // FormCreate then starts it.
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  struct StartOptions {
    // Read once by FormCreate, written once by FormClose.
    QString settingsFile;
    // A demonstration on the simulated bus: the port controls show "SIM" at
    // 2400 Bd 8E1 instead of the stored port, the port is opened at start,
    // and the close leaves the stored "Com port" keys alone.
    bool simulate = false;
    // The concentrator's tab is shown and enabled; the layout hides and
    // disables it.
    bool concentrator = false;
  };

  // The start: job state, status bar, headers, the resizer's reference; the
  // settings file into the controls; the bus timers, the counters switches,
  // the first tab; then the port opened and the last device-table file
  // loaded when the settings say so.
  void FormCreate(const StartOptions& options);
  // The close, whatever closed the window: the controls into the settings
  // file, then the port closed. False, with the window to stay open, when the
  // settings could not be written.
  bool FormClose();

  Ui::TForm1& ui() { return *ui_; }
  Station& station();
  Concentrator& concentrator();
  WindowFeedback& feedback();
  TForm5& about() { return *about_; }
  DeviceGrid& deviceGrid() { return *deviceGrid_; }
  RecordViewPanel& recordView() { return *recordView_; }
  SecondarySearchPanel& secondarySearch() { return *secondarySearch_; }
  KvxPanel& kvxPanel() { return *kvxPanel_; }

  // The settings into the controls, and the controls' values as settings
  // (with the current device-table file as "LastFile").
  void ApplySettings(const Settings& settings);
  Settings CollectSettings() const;

  // Runs a handler under the general error handler, then shows the values the
  // core may have changed. The panels that bind a group of controls to a job
  // of the core run their handlers through it too.
  void Guard(const std::function<void()>& handler);

  // Ends the program as the window's close box does, but also when a box is
  // open, and without asking anything (the system asked the program to end).
  void CloseOnRequest();

  // Handlers.
  void BitBtn3Click();   // connect to the port, or disconnect
  void BitBtn5Click();   // close after confirmation
  void BitBtn6Click();   // the user manual
  void BitBtn7Click();   // the About box
  void BitBtn9Click();   // the toolbar's export
  void BitBtn11Click();  // the telegram log
  void BitBtn26Click();  // "Clear log"
  void Timer_timeTimer();
  void Check_typeClick();
  void Check_type2Click();
  void Check_autostartClick();
  void Edit_delayChange();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Services;

  void SetUpControls();
  void SetUpGrids();
  void Connect();
  void SyncToCore();
  void SyncFromCore();
  void OpenDocument(const QString& folder, const QString& name);

  std::unique_ptr<Ui::TForm1> ui_;
  std::unique_ptr<Services> services_;
  DeviceGrid* deviceGrid_ = nullptr;
  RecordViewPanel* recordView_ = nullptr;
  SecondarySearchPanel* secondarySearch_ = nullptr;
  KvxPanel* kvxPanel_ = nullptr;
  TForm5* about_ = nullptr;
  QTimer Timer_time;
  FormResizer FormResizer1;

  QString settingsFile_;
  // The settings file was read at start; only then is it written at close.
  bool settingsRead_ = false;
  bool writePortSettings_ = true;
  // The system asked the program to end: it ends even when the settings
  // cannot be written.
  bool endingOnRequest_ = false;
};

}  // namespace tarvio::app

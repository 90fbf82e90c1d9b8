#pragma once

#include <QString>

namespace tarvio {

// The memos the core writes to. The window shows Current and LogKvx; Meter is
// a hidden working memo.
enum class Memo { Current, LogKvx, Meter };

// Status bar panels.
enum Panel { kPanelPort = 0, kPanelBus = 1, kPanelConcentrator = 2, kPanelClock = 3 };

// Everything the core tells or asks the user goes through here. The window
// implements it with widgets and message boxes; tests record it; the command
// line prints it to stderr.
class Feedback {
 public:
  virtual ~Feedback() = default;
  // Sets a status bar panel and repaints the status bar at once, because the
  // thread often pauses right afterwards.
  virtual void SetStatus(int panel, const QString& text) = 0;
  // Repaints the whole window (the rest of it is not repainted while the
  // thread pauses).
  virtual void RepaintWindow() {}
  virtual void AddLine(Memo memo, const QString& line) = 0;
  // How far a long job is: `done` of `total` steps, shown beside the status
  // panel of its job (kPanelBus or kPanelConcentrator) without touching the
  // panel's text. A total of 0 hides it.
  virtual void SetProgress(int panel, int done, int total) {
    Q_UNUSED(panel);
    Q_UNUSED(done);
    Q_UNUSED(total);
  }
  // A modal message box with an OK button.
  virtual void ShowMessage(const QString& text) = 0;
  // A warning box with Yes and No; true for Yes.
  virtual bool Ask(const QString& title, const QString& text) = 0;
  // Enables or disables a control of the window, named by its object name.
  virtual void SetEnabled(const QString& control, bool enabled) = 0;
  // Sets the caption of a label, named by its object name, and its colour
  // ("black", "red", "green", ...; empty keeps the colour it has).
  virtual void SetLabel(const QString& label, const QString& text, const QString& color = {}) = 0;
  // The open and save file dialogs: `filter` is both the initial file name and
  // the filter ("*.orv"); `defaultSuffix` is appended to a name typed without
  // an extension (empty: none). Returns the chosen full path, empty when the
  // user cancelled.
  virtual QString AskOpenFileName(const QString& filter, const QString& defaultSuffix) {
    Q_UNUSED(filter);
    Q_UNUSED(defaultSuffix);
    return {};
  }
  virtual QString AskSaveFileName(const QString& filter, const QString& defaultSuffix) {
    Q_UNUSED(filter);
    Q_UNUSED(defaultSuffix);
    return {};
  }
};

// Hides a job's progress when its run ends, however it ends (a blocking run
// that an error cuts short included).
class ProgressScope {
 public:
  ProgressScope(Feedback& feedback, int panel) : feedback_(feedback), panel_(panel) {}
  ~ProgressScope() { feedback_.SetProgress(panel_, 0, 0); }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;

 private:
  Feedback& feedback_;
  int panel_;
};

}  // namespace tarvio

#pragma once

#include "core/Feedback.h"

#include <QMap>
#include <QMessageBox>
#include <QPointer>

#include <functional>

class QLabel;
class QProgressBar;
class QPlainTextEdit;
class QWidget;

namespace tarvio::app {

class PanelStatusBar;

// Whether a label fits itself to its caption (a single-line label that has
// not been told otherwise with the property "autoSize" = false).
bool IsAutoSizeLabel(const QLabel& label);

// The core's feedback shown in the main window: status panels, the log memos,
// message boxes, and the controls named by the core.
class WindowFeedback : public Feedback {
 public:
  struct Widgets {
    QWidget* window = nullptr;
    PanelStatusBar* status = nullptr;
    QPlainTextEdit* current = nullptr;  // Memo_current
    QPlainTextEdit* logKvx = nullptr;   // Memo_log_kvx
    QPlainTextEdit* meter = nullptr;    // Memo_meter
  };

  WindowFeedback() = default;
  void Bind(const Widgets& widgets) { w_ = widgets; }

  void SetStatus(int panel, const QString& text) override;
  void RepaintWindow() override;
  void AddLine(Memo memo, const QString& line) override;
  // A bar over the right end of the job's panel, shown only while the job
  // runs: the panel's own text keeps the rest of it.
  void SetProgress(int panel, int done, int total) override;
  QProgressBar* ProgressBar(int panel) const { return progress_.value(panel); }
  void ShowMessage(const QString& text) override;
  bool Ask(const QString& title, const QString& text) override;
  void SetEnabled(const QString& control, bool enabled) override;
  void SetLabel(const QString& label, const QString& text, const QString& color = {}) override;
  QString AskOpenFileName(const QString& filter, const QString& defaultSuffix) override;
  QString AskSaveFileName(const QString& filter, const QString& defaultSuffix) override;

  // The general error handler's box: the error's text, an error icon.
  void ShowError(const QString& text);

  // Shows a message box modally and returns the button that closed it. While
  // `answer` is set it answers instead of the user (tests); after
  // SuppressDialogs nothing is shown and the answer is NoButton.
  QMessageBox::StandardButton Exec(QMessageBox& box);
  std::function<QMessageBox::StandardButton(const QMessageBox& box)> answer;
  // Likewise for the file dialogs: the chosen path, empty for Cancel.
  std::function<QString(bool save, const QString& filter)> chooseFile;

  // The program is ending on request: no further box may hold it up.
  void SuppressDialogs() { suppressed_ = true; }

 private:
  QString AskFileName(bool save, const QString& filter, const QString& defaultSuffix);

  Widgets w_;
  bool suppressed_ = false;
  QMap<int, QProgressBar*> progress_;  // children of the status bar
};

}  // namespace tarvio::app

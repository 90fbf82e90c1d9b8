#pragma once

#include "core/Feedback.h"

#include <QMap>
#include <QStringList>

#include <deque>
#include <functional>

namespace tarvio {

// Keeps every line, message, question, file dialog and status text; answers
// questions from a script (Yes when the script is empty) and file dialogs from
// another (cancelled when it is empty). Used by tests and the command line.
class RecordingFeedback : public Feedback {
 public:
  void SetStatus(int panel, const QString& text) override;
  void RepaintWindow() override { ++windowRepaints; }
  void AddLine(Memo memo, const QString& line) override;
  void SetProgress(int panel, int done, int total) override;
  void ShowMessage(const QString& text) override;
  bool Ask(const QString& title, const QString& text) override;
  void SetEnabled(const QString& control, bool enabled) override;
  void SetLabel(const QString& label, const QString& text, const QString& color = {}) override;
  QString AskOpenFileName(const QString& filter, const QString& defaultSuffix) override;
  QString AskSaveFileName(const QString& filter, const QString& defaultSuffix) override;

  QStringList& Lines(Memo memo) { return memos[static_cast<int>(memo)]; }
  QString Status(int panel) const { return status.value(panel); }
  bool Enabled(const QString& control) const { return enabled.value(control, true); }

  QMap<int, QString> status;
  QMap<int, QStringList> memos;
  QStringList messages;
  QStringList questions;  // "title: text"
  std::deque<bool> answers;
  // Every file dialog shown: "open *.orv orv", "save *.csv" (kind, filter and
  // the default suffix when there is one).
  QStringList fileDialogs;
  // The names the file dialogs answer, in order; an empty script (or an empty
  // name) is a cancelled dialog.
  std::deque<QString> fileAnswers;
  QMap<QString, bool> enabled;
  QMap<QString, QString> labels;       // caption by label name
  QMap<QString, QString> labelColors;  // colour by label name
  int windowRepaints = 0;
  // The last progress of each panel: done and total, total 0 when hidden.
  QMap<int, std::pair<int, int>> progress;
  // Called for every change of the progress.
  std::function<void(int panel, int done, int total)> echoProgress;
  // Called for every line of `echoMemo`, message and question as it happens
  // (for example to echo it to stderr).
  std::function<void(const QString&)> echo;
  Memo echoMemo = Memo::Current;

 private:
  QString AnswerFileDialog(const QString& kind, const QString& filter,
                           const QString& defaultSuffix);
};

}  // namespace tarvio

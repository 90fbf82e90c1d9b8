/*
 * Implements Feedback without a window: each call is stored in a public field for later
 * inspection, questions and file dialogs take their answers from the front of their queues, and
 * the optional echo callbacks pass lines, messages, questions and progress on as they arrive.
 */
#include "core/RecordingFeedback.h"

namespace tarvio {

void RecordingFeedback::SetStatus(int panel, const QString& text) {
  status[panel] = text;
}

void RecordingFeedback::AddLine(Memo memo, const QString& line) {
  Lines(memo).append(line);
  // Only lines of echoMemo are echoed; every line is still recorded.
  if (echo && memo == echoMemo) echo(line);
}

void RecordingFeedback::SetProgress(int panel, int done, int total) {
  progress[panel] = {done, total};
  if (echoProgress) echoProgress(panel, done, total);
}

void RecordingFeedback::ShowMessage(const QString& text) {
  messages.append(text);
  if (echo) echo(text);
}

bool RecordingFeedback::Ask(const QString& title, const QString& text) {
  questions.append(title + ": " + text);
  if (echo) echo(title + ": " + text);
  // An exhausted script answers Yes, so a run with no answers goes ahead at each question.
  if (answers.empty()) return true;
  const bool yes = answers.front();
  answers.pop_front();
  return yes;
}

void RecordingFeedback::SetEnabled(const QString& control, bool on) {
  enabled[control] = on;
}

void RecordingFeedback::SetLabel(const QString& label, const QString& text, const QString& color) {
  labels[label] = text;
  // An empty colour keeps whatever colour the label had before.
  if (!color.isEmpty()) labelColors[label] = color;
}

QString RecordingFeedback::AskOpenFileName(const QString& filter, const QString& defaultSuffix) {
  return AnswerFileDialog("open", filter, defaultSuffix);
}

QString RecordingFeedback::AskSaveFileName(const QString& filter, const QString& defaultSuffix) {
  return AnswerFileDialog("save", filter, defaultSuffix);
}

QString RecordingFeedback::AnswerFileDialog(const QString& kind, const QString& filter,
                                            const QString& defaultSuffix) {
  fileDialogs.append(defaultSuffix.isEmpty() ? kind + ' ' + filter
                                             : kind + ' ' + filter + ' ' + defaultSuffix);
  // An empty queue gives an empty name, the answer of a cancelled dialog.
  if (fileAnswers.empty()) return {};
  QString name = fileAnswers.front();
  fileAnswers.pop_front();
  return name;
}

}  // namespace tarvio

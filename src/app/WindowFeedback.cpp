/*
 * Carries the core's feedback to the widgets given to Bind, and each method does nothing when its
 * widget is missing. Message boxes go through Exec and file dialogs through AskFileName. In both,
 * the suppress flag returns an empty answer, and a set test hook answers instead of the user.
 * Progress bars are made on first use, one per status panel, and are kept for reuse as children of
 * the status bar.
 */
#include "app/WindowFeedback.h"

#include "app/Application.h"
#include "app/PanelStatusBar.h"

#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QVariant>

#include <algorithm>

namespace tarvio::app {

bool IsAutoSizeLabel(const QLabel& label) {
  const QVariant autoSize = label.property("autoSize");
  // With no "autoSize" property a single-line label sizes itself, with the property it follows the
  // property's value, and a word-wrapped label never does.
  return !label.wordWrap() && (!autoSize.isValid() || autoSize.toBool());
}

void WindowFeedback::SetStatus(int panel, const QString& text) {
  if (w_.status) w_.status->SetPanelText(panel, text, true);
}

void WindowFeedback::SetProgress(int panel, int done, int total) {
  if (!w_.status) return;
  // A reference into the map: the first use inserts a null entry, and assigning the new bar stores
  // it there.
  QProgressBar*& bar = progress_[panel];
  // A total of 0 or less ends the display: the bar is hidden but kept.
  if (total <= 0) {
    if (bar) bar->hide();
    return;
  }
  if (!bar) {
    bar = new QProgressBar(w_.status);
    bar->setTextVisible(true);
    bar->setFormat("%v / %m");
    bar->setAlignment(Qt::AlignCenter);
  }
  constexpr int kWidth = 110;
  const QRect rect = w_.status->PanelRect(panel).adjusted(0, 2, -3, -1);
  // The bar covers the right 110 pixels of the panel: for a panel 300 wide its left edge moves 190
  // in, and a panel narrower than 110 is covered whole.
  bar->setGeometry(rect.adjusted(std::max(0, rect.width() - kWidth), 0, 0, 0));
  bar->setRange(0, total);
  // A done value beyond the range is limited: 12 of 10 shows 10, and -1 shows 0.
  bar->setValue(std::clamp(done, 0, total));
  bar->show();
  // The thread may pause right after (a blocking job): paint now.
  bar->repaint();
}

void WindowFeedback::RepaintWindow() {
  if (w_.window) w_.window->repaint();
}

void WindowFeedback::AddLine(Memo memo, const QString& line) {
  // Any memo other than Current and LogKvx goes to the meter memo.
  QPlainTextEdit* target = memo == Memo::Current  ? w_.current
                           : memo == Memo::LogKvx ? w_.logKvx
                                                  : w_.meter;
  if (target) target->appendPlainText(line);
}

QMessageBox::StandardButton WindowFeedback::Exec(QMessageBox& box) {
  // Suppressed boxes return NoButton, so Ask answers "No".
  if (suppressed_) return QMessageBox::NoButton;
  if (answer) return answer(box);
  box.exec();
  return box.standardButton(box.clickedButton());
}

void WindowFeedback::ShowMessage(const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, kApplicationTitle, text, QMessageBox::Ok, w_.window);
  Exec(box);
}

void WindowFeedback::ShowError(const QString& text) {
  QMessageBox box(QMessageBox::Critical, kApplicationTitle, text, QMessageBox::Ok, w_.window);
  Exec(box);
}

bool WindowFeedback::Ask(const QString& title, const QString& text) {
  QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Yes | QMessageBox::No, w_.window);
  box.setDefaultButton(QMessageBox::Yes);
  return Exec(box) == QMessageBox::Yes;
}

void WindowFeedback::SetEnabled(const QString& control, bool enabled) {
  if (!w_.window) return;
  // The control is looked up by object name among all the window's descendants; an unknown name
  // changes nothing.
  if (QWidget* widget = w_.window->findChild<QWidget*>(control)) widget->setEnabled(enabled);
}

void WindowFeedback::SetLabel(const QString& label, const QString& text, const QString& color) {
  if (!w_.window) return;
  QLabel* widget = w_.window->findChild<QLabel*>(label);
  if (!widget) return;
  widget->setText(text);
  // An empty colour keeps the label's current text colour.
  if (!color.isEmpty()) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, QColor(color));
    widget->setPalette(palette);
  }
  // Resizing lets a longer text show in full instead of being cut off.
  if (IsAutoSizeLabel(*widget)) widget->adjustSize();
}

QString WindowFeedback::AskFileName(bool save, const QString& filter,
                                    const QString& defaultSuffix) {
  if (suppressed_) return {};
  if (chooseFile) return chooseFile(save, filter);
  QFileDialog dialog(w_.window);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilter(filter);
  dialog.setDefaultSuffix(defaultSuffix);
  // The name field starts with the pattern, and a save replaces the file
  // chosen without a question, as the program's dialogs always have.
  dialog.selectFile(filter);
  if (save) dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (dialog.exec() != QDialog::Accepted) return {};
  // value(0) gives an empty path when nothing was selected.
  return dialog.selectedFiles().value(0);
}

QString WindowFeedback::AskOpenFileName(const QString& filter, const QString& defaultSuffix) {
  return AskFileName(false, filter, defaultSuffix);
}

QString WindowFeedback::AskSaveFileName(const QString& filter, const QString& defaultSuffix) {
  return AskFileName(true, filter, defaultSuffix);
}

}  // namespace tarvio::app

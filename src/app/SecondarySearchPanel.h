#pragma once

#include <QDialog>
#include <QObject>

class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;

namespace tarvio::app {

class TForm1;

// "Search by secondary address": finds every device by its ID with wildcard
// selections (SecondarySearchJob) and fills the device table as "Search
// m-bus net" does. A window of its own, opened from the device table's
// context menu, so the main window's laid-out controls stay as they are.
class SecondarySearchDialog : public QDialog {
  Q_OBJECT

 public:
  explicit SecondarySearchDialog(QWidget* parent = nullptr);

  QLineEdit& Mask() const { return *mask_; }
  QCheckBox& Echo() const { return *echo_; }
  QCheckBox& Fast() const { return *fast_; }
  QPushButton& Search() const { return *search_; }
  QPushButton& Stop() const { return *stop_; }
  QProgressBar& Progress() const { return *progress_; }
  QLabel& Found() const { return *found_; }

 private:
  QLineEdit* mask_;
  QCheckBox* echo_;
  QCheckBox* fast_;
  QPushButton* search_;
  QPushButton* stop_;
  QProgressBar* progress_;
  QLabel* found_;
};

// Opens the dialog from the device table's context menu and binds it to the
// station's search by secondary address; the handlers run through
// TForm1::Guard.
class SecondarySearchPanel : public QObject {
  Q_OBJECT

 public:
  explicit SecondarySearchPanel(TForm1& window);

  SecondarySearchDialog& Dialog() const { return *dialog_; }
  void Open();
  void SearchClick();
  void StopClick();

 private:
  // The dialog's controls as the job stands.
  void Show();

  TForm1& window_;
  SecondarySearchDialog* dialog_;
};

}  // namespace tarvio::app

#pragma once

#include <QDialog>
#include <QObject>
#include <QString>

class QLabel;
class QMenu;
class QPoint;
class QTableWidget;

namespace tarvio::app {

class TForm1;

// Every record of one reply as the full decoder reads it: function, storage,
// tariff, subunit, quantity, value, unit and the record's bytes. A window of
// its own, so the main window's laid-out controls stay as they are.
class RecordViewDialog : public QDialog {
  Q_OBJECT

 public:
  explicit RecordViewDialog(QWidget* parent = nullptr);

  // Fills the dialog with the records of `reply` (a reply text); an empty
  // text shows that there is no reply yet.
  void ShowReply(const QString& reply, const QString& device);

  QLabel& HeaderLabel() const { return *header_; }
  QTableWidget& Table() const { return *table_; }

 private:
  QLabel* header_;
  QTableWidget* table_;
};

// Opens the record view from the window: a double-click on the measurement
// view shows the last reply of all, "Show all records" in the device
// table's context menu the last reply of that row's device.
class RecordViewPanel : public QObject {
  Q_OBJECT

 public:
  explicit RecordViewPanel(TForm1& form);

  RecordViewDialog& Dialog() const { return *dialog_; }
  // The handlers, as the mouse reaches them.
  void Grid_measurementDblClick();
  void ShowRowRecords(int row);

 signals:
  // The device table's context menu is about to show: other panels add
  // their actions to it.
  void DeviceMenuShown(QMenu* menu);

 private:
  void DeviceMenu(const QPoint& point);

  TForm1& form_;
  RecordViewDialog* dialog_;
};

}  // namespace tarvio::app

#pragma once

#include <QObject>

namespace tarvio {
class Concentrator;
}

namespace tarvio::app {

class DeviceGrid;
class TForm1;

// Binds the concentrator's tab, "   KORVEX setup   ", to the core's
// Concentrator: the entry table with its check boxes, every button through
// the window's general error handler, the fields and check boxes to the
// tab's control values, and which page is shown to the console.
class KvxPanel : public QObject {
  Q_OBJECT

 public:
  // The widths of the entry table's 8 columns, without grid lines.
  static const QList<int>& ColumnWidths();

  KvxPanel(TForm1& form, Concentrator& kvx);
  ~KvxPanel() override;

  DeviceGrid& EntryGrid() { return *entryGrid_; }

  // Shows and enables the tab, which the layout hides and disables.
  void ShowTab();

 private:
  void ConnectButtons();
  void ConnectFields();
  void ConnectBoxes();
  // The check boxes as the core's values say, after a click changed others.
  void ShowBoxes();

  TForm1& form_;
  Concentrator& kvx_;
  DeviceGrid* entryGrid_;
};

}  // namespace tarvio::app

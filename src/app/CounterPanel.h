#pragma once

#include <QObject>

namespace Ui {
class TForm1;
}

namespace tarvio {
class ProgrammingJob;
}

namespace tarvio::app {

class TForm1;

// Binds the group boxes "   Main counter settings   " and
// "   Counter Tarrifs   " to the programming job: the combo boxes' texts go
// through the job's change handlers (which clear a text that is not an item
// and let the medium propose a unit) and back, the tariff edits into the
// job's values, and each button starts its step under the window's error
// handler. Enabling the boxes belongs to the "Velmora counters" switch.
class CounterPanel : public QObject {
 public:
  CounterPanel(Ui::TForm1& ui, ProgrammingJob& job, TForm1& form);

 private:
  // Shows the job's texts in the combo boxes where a change handler changed
  // them.
  void ShowJobTexts();

  Ui::TForm1& ui_;
  ProgrammingJob& job_;
};

}  // namespace tarvio::app

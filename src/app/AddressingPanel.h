#pragma once

#include <QObject>
#include <QString>

namespace tarvio::app {

class TForm1;

// Binds the group "   Secondary addressing   ", the "Add to table" button of
// the measurement group and "Address devices automatically" with its start
// number to the station's addressing jobs. The handlers run through
// TForm1::Guard.
//
// Automatic addressing blocks the window from the click to the end, as the
// run waits for each answer inside the click. Its pauses go through the
// window's clock (WindowClock), which keeps painting but takes no input and
// runs no other job; the mouse pointer shows the wait, and status panel 2,
// the concentrator's line (idle while this job holds the bus), shows which
// row of how many is being addressed, and gets its own text back at the end.
class AddressingPanel : public QObject {
  Q_OBJECT

 public:
  explicit AddressingPanel(TForm1& window);

  void BitBtn25Click();

 private:
  TForm1& window_;
};

}  // namespace tarvio::app

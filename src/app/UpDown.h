#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace tarvio::app {

// A pair of arrow buttons that steps a number shown in an associated edit
// field. The field holds the value: a click first takes the number the field
// shows (a typed one included), steps it within the range and writes it back,
// so the field's change handler runs as for any change of its text. The
// arrows are enabled exactly while the field is, so disabling the field locks
// the value.
class UpDown : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int minimum READ minimum WRITE setMinimum)
  Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
  Q_PROPERTY(int increment READ increment WRITE setIncrement)
  Q_PROPERTY(int position READ position WRITE setPosition)

 public:
  explicit UpDown(QWidget* parent = nullptr);

  void SetAssociate(QLineEdit* edit);
  QLineEdit* Associate() const { return qobject_cast<QLineEdit*>(edit_.data()); }

  int minimum() const { return min_; }
  int maximum() const { return max_; }
  int increment() const { return step_; }
  void setMinimum(int value);
  void setMaximum(int value);
  void setIncrement(int value) { step_ = value > 0 ? value : 1; }

  // The number the field shows, limited to the range; the last position when
  // the field holds no number.
  int position() const;
  // Limits the value to the range and shows it in the field.
  void setPosition(int value);
  // One step up (+1) or down (-1), as a click on an arrow.
  void step(int direction);

  QSize sizeHint() const override { return {16, 21}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  int Clamp(int value) const;
  void Repeat();

  // Kept as a widget: the field reports events while its destructor runs,
  // when it is no longer a line edit.
  QPointer<QWidget> edit_;
  int min_ = 0;
  int max_ = 100;
  int step_ = 1;
  int position_ = 0;
  int pressed_ = 0;  // +1 upper arrow held, -1 lower arrow held
  QTimer repeat_;
};

}  // namespace tarvio::app

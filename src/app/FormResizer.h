#pragma once

#include <QFont>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QVector>
#include <QWidget>

namespace tarvio::app {

// Scales a window's contents with the window. Record() notes the window's
// size and, for every control laid out by position, its bounds and font;
// Rescale() gives each control its recorded bounds times the window's growth
// (width for left and width, height for top and height) and its font size
// times the height's growth, between 8 and 48 points. At the recorded size
// every control gets its recorded bounds and font back exactly.
class FormResizer {
 public:
  static constexpr int kMinFontPt = 8;
  static constexpr int kMaxFontPt = 48;

  // Controls are the named widgets under `form` whose bounds no layout
  // manages and that do not fill their parent (tab pages); a bar managed by
  // a layout of the window keeps its place but scales its height and font.
  void Record(QWidget& form, QWidget& client);
  void Rescale(const QSize& clientSize);

  QSize RecordedSize() const { return size_; }
  int Count() const { return int(controls_.size()); }

 private:
  struct Control {
    QPointer<QWidget> widget;
    QRect bounds;
    QFont font;
    bool heightOnly = false;  // placed by a layout: only its height scales
  };

  QSize size_;
  QVector<Control> controls_;
};

}  // namespace tarvio::app

#pragma once

#include <QStatusBar>
#include <QStringList>
#include <QVector>

namespace tarvio::app {

// A status bar of fixed-width text panels, the last one taking the rest of the
// bar. It paints the panels itself, and a panel whose text did not change is
// not repainted, so a clock that sets the same text fifty times a second
// costs no drawing.
class PanelStatusBar : public QStatusBar {
  Q_OBJECT

 public:
  explicit PanelStatusBar(QWidget* parent = nullptr);

  // Widths of all panels but the last.
  void SetPanelWidths(const QVector<int>& widths);
  int PanelCount() const { return int(texts_.size()); }
  QString PanelText(int panel) const { return texts_.value(panel); }
  // Sets a panel's text; `now` paints it before returning (the thread may be
  // about to pause), otherwise it is painted with the next paint event.
  void SetPanelText(int panel, const QString& text, bool now = false);
  QRect PanelRect(int panel) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVector<int> widths_;
  QStringList texts_;
};

}  // namespace tarvio::app

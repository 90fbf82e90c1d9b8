#pragma once

#include <QList>
#include <QStyledItemDelegate>

#include <functional>

class QPainter;
class QTableView;

namespace tarvio::app {

// Height of a grid row without its grid line.
inline constexpr int kGridRowHeight = 18;

// Gives a table view the look of the program's grids: rows of 18 pixels, the
// given column widths (both without the grid line, which the view adds), a
// header row of the same height, no row header, texts drawn from the top left
// of each cell, no tooltips. Takes ownership of nothing.
void SetUpGridView(QTableView& view, const QList<int>& columnWidths);

// The check box of a row as the device table draws it: an outline square and,
// when checked, a cross of two lines; no theme glyph. Given the left, top and
// bottom of the rectangle it is drawn in.
void DrawCheckBox(QPainter& painter, int left, int top, int bottom, bool checked,
                  const QColor& color);

// Whether a mouse release at `point` hits the check box of `cell` (a cell's
// rectangle without its grid line): strictly inside the left part of the cell,
// L < x < L + A - 1 and T < y < B with A = B - T - 2.
bool InCheckBoxArea(const QRect& cell, const QPoint& point);

// Where the ID of a check-box cell is drawn and edited: right of the box.
QRect CheckCellTextRect(const QRect& cell);

// Paints every cell's text from its top left corner, as the grids always did,
// and, when `checked` is given, column 0 of every row with a check box in
// front of the text. Editors write the model at every change of their text,
// so the model always holds what the user sees.
class GridDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using CheckedRow = std::function<bool(int modelRow)>;
  explicit GridDelegate(CheckedRow checked = {}, QObject* parent = nullptr);

  // Whether the cell with the keyboard focus is drawn in the selection colour
  // like the rest of the selection.
  bool focusedCellSelected = false;

  // Called with every editor created, for example to filter its keys.
  std::function<void(QWidget* editor)> onEditorCreated;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;

 private:
  bool IsCheckCell(const QModelIndex& index) const { return checked_ && index.column() == 0; }

  CheckedRow checked_;
};

}  // namespace tarvio::app

/*
 * Sets up the program's grids and paints their cells. SetUpGridView fixes a table view's row,
 * header and column sizes. GridDelegate paints each cell's text from the top left, draws a
 * hand-made check box in column 0 when a row callback is given, and has its line editors write the
 * model on every keystroke. DrawCheckBox, InCheckBoxArea and CheckCellTextRect all derive their
 * geometry from the cell's height, so the drawn box, the clickable area and the text or editor to
 * its right line up.
 */
#include "app/GridView.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPainter>
#include <QTableView>

namespace tarvio::app {

namespace {
// Added to every row height and column width: each section keeps one pixel for the grid line the
// view draws.
constexpr int kGridLine = 1;
// Pixels between a cell's left and top edges and its text.
constexpr int kTextInset = 2;
}  // namespace

void SetUpGridView(QTableView& view, const QList<int>& columnWidths) {
  view.setShowGrid(true);
  view.setWordWrap(false);
  view.setTextElideMode(Qt::ElideNone);
  view.setCornerButtonEnabled(false);
  // The row header is hidden, but its section sizes still set the row heights below.
  view.verticalHeader()->hide();
  QHeaderView* rows = view.verticalHeader();
  // A minimum of 1 keeps small sizes from being raised to the header's default minimum.
  rows->setMinimumSectionSize(1);
  // Each row is 18 + 1 = 19 pixels, fixed so the user cannot drag it.
  rows->setDefaultSectionSize(kGridRowHeight + kGridLine);
  rows->setSectionResizeMode(QHeaderView::Fixed);
  QHeaderView* header = view.horizontalHeader();
  header->setMinimumSectionSize(1);
  header->setFixedHeight(kGridRowHeight + kGridLine);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setHighlightSections(false);
  header->setSectionsClickable(false);
  header->setStretchLastSection(false);
  for (int col = 0; col < columnWidths.size(); ++col) {
    // A width of 75 becomes a section of 76.
    header->resizeSection(col, columnWidths[col] + kGridLine);
  }
  // Set after the sizes are given, so the user cannot resize columns.
  header->setSectionResizeMode(QHeaderView::Fixed);
}

void DrawCheckBox(QPainter& painter, int left, int top, int bottom, bool checked,
                  const QColor& color) {
  painter.save();
  // Without antialiasing, one-pixel lines land on whole pixels.
  painter.setRenderHint(QPainter::Antialiasing, false);
  QPen pen(color);
  pen.setWidth(1);
  pen.setCapStyle(Qt::SquareCap);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // S = B - T - 8 pixels a side (10 in a row of 18). QPainter's outline and
  // lines take in their last pixel, hence the - 1 on every far edge.
  const int s = bottom - top - 8;
  const int x = left + 2;
  const int y = top + 4;
  // In a row of 18 with top at 0, s is 10 and y is 4, so the square covers rows 4 to 13 and
  // columns left + 2 to left + 11.
  painter.drawRect(x, y, s - 1, s - 1);
  if (checked) {
    // The two diagonals: top left to bottom right, then bottom left (top + 3 + s equals y + s - 1)
    // to top right.
    painter.drawLine(x, y, x + s - 1, y + s - 1);
    painter.drawLine(x, top + 3 + s, x + s - 1, top + 4);
  }
  painter.restore();
}

bool InCheckBoxArea(const QRect& cell, const QPoint& point) {
  const int left = cell.left();
  const int top = cell.top();
  const int bottom = cell.top() + cell.height();
  // For a cell 18 high, a is 16: a release counts when x is 1 to 14 pixels right of the left edge
  // and y lies strictly between top and bottom.
  const int a = bottom - top - 2;
  return left < point.x() && point.x() < left + a - 1 && top < point.y() && point.y() < bottom;
}

QRect CheckCellTextRect(const QRect& cell) {
  // The text starts height - 4 pixels from the left, 14 in a row of 18, past the box that ends at
  // 11; the width is clamped at 0 for cells narrower than that.
  const int textLeft = cell.left() + (cell.height() - 6) + 2;
  return QRect(textLeft, cell.top(), std::max(0, cell.left() + cell.width() - textLeft),
               cell.height());
}

GridDelegate::GridDelegate(CheckedRow checked, QObject* parent)
    : QStyledItemDelegate(parent), checked_(std::move(checked)) {}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                         const QModelIndex& index) const {
  QStyleOptionViewItem opt(option);
  // Fills text, font, palette and state from the model for this index.
  initStyleOption(&opt, index);
  // The cell that has the keyboard focus shows the focus frame instead of
  // the selection colour.
  if ((opt.state & QStyle::State_HasFocus) && !focusedCellSelected) {
    opt.state &= ~QStyle::State_Selected;
  }
  const QWidget* widget = opt.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  // Disabled wins; otherwise the group follows whether the window is active.
  const QPalette::ColorGroup group =
      opt.state & QStyle::State_Enabled
          ? (opt.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive)
          : QPalette::Disabled;
  // The cell's own background: the selection colour on a selected cell.
  style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

  const QRect cell = opt.rect;
  QRect textArea = cell;
  int textLeft = cell.left() + kTextInset;
  QColor textColor = opt.palette.color(
      group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text);
  if (IsCheckCell(index)) {
    // The box and the ID keep the grid's text colour, selected or not.
    textColor = opt.palette.color(group, QPalette::Text);
    DrawCheckBox(*painter, cell.left(), cell.top(), cell.top() + cell.height(),
                 checked_(index.row()), textColor);
    textArea = CheckCellTextRect(cell);
    textLeft = textArea.left() + kTextInset;
  }
  painter->save();
  // The clip cuts long text at the cell edge and keeps it off the box.
  painter->setClipRect(textArea, Qt::IntersectClip);
  painter->setFont(opt.font);
  painter->setPen(textColor);
  // Top-left aligned on a single line: no vertical centring and no elision.
  painter->drawText(QRect(textLeft, cell.top() + kTextInset, cell.right() + 1 - textLeft,
                          cell.height() - kTextInset),
                    Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, opt.text);
  painter->restore();

  if (opt.state & QStyle::State_HasFocus) {
    QStyleOptionFocusRect focus;
    // Copies only the base QStyleOption fields (state, palette, rect, font and the like) from the
    // item option.
    focus.QStyleOption::operator=(opt);
    focus.rect = cell;
    // With this flag, styles that show focus frames only after keyboard navigation draw the frame
    // on every focused cell.
    focus.state |= QStyle::State_KeyboardFocusChange;
    focus.backgroundColor = opt.palette.color(
        group, opt.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Base);
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
  }
}

QWidget* GridDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
  QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
  if (auto* line = qobject_cast<QLineEdit*>(editor)) {
    // createEditor is const, but connecting and emitting commitData need a non-const receiver.
    auto* self = const_cast<GridDelegate*>(this);
    // textEdited fires for the user's typing, not for setText; each change is committed to the
    // model at once.
    connect(line, &QLineEdit::textEdited, self, [self, line] { emit self->commitData(line); });
  }
  // Runs for every non-null editor, whether or not it is a line edit.
  if (editor && onEditorCreated) onEditorCreated(editor);
  return editor;
}

void GridDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
  QStyledItemDelegate::updateEditorGeometry(editor, option, index);
  // The box stays visible and clickable while its ID is edited.
  if (IsCheckCell(index)) editor->setGeometry(CheckCellTextRect(option.rect));
}

}  // namespace tarvio::app

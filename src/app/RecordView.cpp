/*
 * Shows the decoded records of one reply in a separate dialog. ShowReply turns the hex reply text
 * into bytes, decodes them with the full decoder, and fills a header line and one table row per
 * record. RecordViewPanel opens the dialog from a double-click on the measurement view and from
 * the device table's context menu, which it builds and lets other panels extend through
 * DeviceMenuShown.
 */
#include "app/RecordView.h"

#include "app/StringGridModel.h"
#include "app/TForm1.h"
#include "decode/full/FullReply.h"
#include "jobs/Station.h"
#include "ui_TForm1.h"

#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tarvio::app {

RecordViewDialog::RecordViewDialog(QWidget* parent)
    : QDialog(parent), header_(new QLabel(this)), table_(new QTableWidget(this)) {
  setWindowTitle("All records");
  header_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  header_->setWordWrap(true);
  table_->setColumnCount(8);
  table_->setHorizontalHeaderLabels(
      {"Function", "Storage", "Tariff", "Subunit", "Quantity", "Value", "Unit", "Raw"});
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Rows are 20 pixels high, and the last column, the raw bytes, takes the remaining width.
  table_->verticalHeader()->setDefaultSectionSize(20);
  table_->horizontalHeader()->setStretchLastSection(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(header_);
  layout->addWidget(table_);
  resize(980, 520);
}

void RecordViewDialog::ShowReply(const QString& reply, const QString& device) {
  // Clears the rows of an earlier reply, even when the new reply is empty.
  table_->setRowCount(0);
  if (reply.isEmpty()) {
    header_->setText(QStringLiteral("No reply of %1 has been read yet.").arg(device));
    return;
  }
  // The reply text is hex; QByteArray::fromHex skips characters that are not hex digits.
  const full::FullReply decoded = full::DecodeFrame(QByteArray::fromHex(reply.toLatin1()));
  const full::Header& h = decoded.header;
  QStringList parts{QStringLiteral("Address %1").arg(h.a)};
  if (h.hasId) parts << "ID " + full::IdText(h);
  if (h.hasManufacturer) {
    parts << full::ManufacturerText(h) << QStringLiteral("version %1").arg(h.version);
  }
  if (h.hasId) parts << full::MediumText(h.medium);
  if (h.hasAccess) {
    // The status is two upper-case hex digits: 5 gives 05h and 171 gives ABh.
    parts << QStringLiteral("access number %1").arg(h.access)
          << "status " + QString::number(h.status, 16).toUpper().rightJustified(2, '0') + "h";
  }
  QString text = parts.join(", ");
  // A decode error goes on its own line below the summary; any records the decoder returned are
  // still listed.
  if (!decoded.error.isEmpty()) text += "\n" + decoded.error;
  header_->setText(text);

  table_->setRowCount(int(decoded.records.size()));
  int row = 0;
  for (const full::Record& r : decoded.records) {
    const QString cells[] = {full::FunctionText(r.function),
                             QString::number(r.storage),
                             QString::number(r.tariff),
                             QString::number(r.subunit),
                             full::QuantityText(decoded, r),
                             full::ValueText(decoded, r),
                             full::UnitText(r),
                             full::RawText(decoded, r)};
    for (int col = 0; col < 8; ++col) {
      // setItem gives the table ownership of each item.
      auto* item = new QTableWidgetItem(cells[col]);
      if (col == 5) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      table_->setItem(row, col, item);
    }
    ++row;
  }
  // Sized to the texts once all rows are in.
  table_->resizeColumnsToContents();
}

RecordViewPanel::RecordViewPanel(TForm1& form)
    : QObject(&form), form_(form), dialog_(new RecordViewDialog(&form)) {
  Ui::TForm1& ui = form.ui();
  connect(ui.Grid_measurement, &QAbstractItemView::doubleClicked, this,
          [this] { Grid_measurementDblClick(); });
  ui.Grid_devices->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ui.Grid_devices, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& point) { DeviceMenu(point); });
}

void RecordViewPanel::Grid_measurementDblClick() {
  form_.Guard([&] {
    // Guard sends any error to the window's handler. show keeps the dialog modeless, and raise
    // brings it forward if it is already open.
    dialog_->ShowReply(form_.station().replies.Last(), "any device");
    dialog_->show();
    dialog_->raise();
  });
}

void RecordViewPanel::ShowRowRecords(int row) {
  form_.Guard([&] {
    const StringGrid& devices = form_.station().tables.Grid_devices;
    // Reads the row's ID and address from the core's device table; the label names the device by
    // ID, or by address when the ID cell is empty.
    const QString id = devices.Cell(kColId, row);
    const QString address = devices.Cell(kColAddress, row);
    dialog_->ShowReply(form_.station().replies.Find(id, address),
                       id.isEmpty() ? "address " + address : "ID " + id);
    dialog_->show();
    dialog_->raise();
  });
}

void RecordViewPanel::DeviceMenu(const QPoint& point) {
  QTableView& view = *form_.ui().Grid_devices;
  const QModelIndex index = view.indexAt(point);
  QMenu menu(&view);
  if (index.isValid()) {
    // Maps the view's row to the row of the core's table.
    const int row = StringGridModel::GridRow(index);
    connect(menu.addAction("Show all records"), &QAction::triggered, this,
            [this, row] { ShowRowRecords(row); });
  }
  // Listeners add their actions before the menu shows; the menu on the stack and its actions go
  // when this method returns.
  emit DeviceMenuShown(&menu);
  // A click outside the rows with nothing added by listeners shows no menu. exec blocks until the
  // menu closes.
  if (!menu.isEmpty()) menu.exec(view.viewport()->mapToGlobal(point));
}

}  // namespace tarvio::app

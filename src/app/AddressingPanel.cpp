#include "app/AddressingPanel.h"

#include "app/PanelStatusBar.h"
#include "app/TForm1.h"
#include "app/UpDown.h"
#include "jobs/Station.h"
#include "ui_TForm1.h"

#include <QApplication>

namespace tarvio::app {

AddressingPanel::AddressingPanel(TForm1& window) : QObject(&window), window_(window) {
  Ui::TForm1& ui = window.ui();
  SecondaryAddressingJob& secondary = window.station().secondary;
  AutoAddressingJob& automatic = window.station().autoAddressing;

  const std::pair<QPushButton*, void (SecondaryAddressingJob::*)()> buttons[] = {
      {ui.BitBtn17, &SecondaryAddressingJob::BitBtn17Click},  // "Select"
      {ui.BitBtn21, &SecondaryAddressingJob::BitBtn21Click},  // "Deselect device"
      {ui.BitBtn18, &SecondaryAddressingJob::BitBtn18Click},  // "Set"
      {ui.BitBtn19, &SecondaryAddressingJob::BitBtn19Click},  // "Add to table"
      {ui.BitBtn22, &SecondaryAddressingJob::BitBtn19Click},  // its twin beside the view
  };
  for (const auto& [button, handler] : buttons) {
    connect(button, &QPushButton::clicked, this, [this, &secondary, handler = handler] {
      window_.Guard([&] { (secondary.*handler)(); });
    });
  }
  connect(ui.BitBtn25, &QPushButton::clicked, this, &AddressingPanel::BitBtn25Click);

  // The fields' values as the jobs read them, now and after every change.
  const auto primaryChanged = [&ui, &secondary] {
    secondary.Edit_primary = ui.Edit_primary->text();
    secondary.UD_set_address = ui.UD_set_address->position();
  };
  const auto fromChanged = [&ui, &automatic] { automatic.UD_from = ui.UD_from->position(); };
  connect(ui.Edit_primary, &QLineEdit::textChanged, this, primaryChanged);
  connect(ui.Edit_from, &QLineEdit::textChanged, this, fromChanged);
  primaryChanged();
  fromChanged();
}

void AddressingPanel::BitBtn25Click() {
  // The run blocks input; the status bar's progress says which row it is at.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  window_.Guard([this] { window_.station().autoAddressing.BitBtn25Click(); });
  QApplication::restoreOverrideCursor();
}

}  // namespace tarvio::app

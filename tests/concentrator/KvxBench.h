#pragma once

#include "concentrator/Concentrator.h"
#include "support/MemoryBench.h"
#include "support/SimBench.h"

namespace tarvio::test {

// The concentrator on the simulated line, on the fake clock; the commands
// the simulated concentrator took are kept in the order it heard them.
struct KvxSimBench : SimBench {
  KvxSimBench() {
    router.SimBus().OnCommand = [this](const QByteArray& command, const QByteArray&) {
      heard << QString::fromLatin1(command);
      heardMs << NowMs();
    };
  }

  // Opens "SIM" with the concentrator's tab shown, so its console reads the
  // answers.
  void OpenTab() {
    Open();
    kvx.console.Page_shown = true;
  }
  sim::Concentrator& Device() { return *router.SimBus().Kvx(); }
  QStringList& Log() { return feedback.Lines(tarvio::Memo::LogKvx); }

  // Fills the entry table with rows of cells, row 1 first, every row checked.
  void Entries(const QList<QStringList>& rows) {
    StringGrid& grid = kvx.entries.Grid_devices2;
    grid.SetRowCount(int(rows.size()) + 1);
    for (int row = 1; row <= rows.size(); ++row) {
      grid.SetRow(row, rows[row - 1]);
      kvx.entries.SetChecked(row, true);
    }
  }

  Concentrator kvx{station};
  QStringList heard;
  QList<qint64> heardMs;  // when each command was taken (the line fell quiet)
};

// The concentrator on a MemoryLink: the bytes its buttons write, and bytes
// put into the port for its console.
struct KvxMemoryBench : MemoryBench {
  QStringList& Log() { return feedback.Lines(tarvio::Memo::LogKvx); }
  Concentrator kvx{station};
};

}  // namespace tarvio::test

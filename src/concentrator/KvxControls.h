#pragma once

#include <QString>

namespace tarvio {

// The values of the concentrator tab's controls that its functions read. The
// window binds its widgets to these; the command line and the tests set them
// directly. The separator and the response delay are the first tab's
// (Controls).
struct KvxControls {
  QString Edit_kvx_command;     // the free command line
  QString Edit_unit_kvx;        // "Unit" for "Same for all"
  QString Edit_multiplier_kvx;  // "Multiplier"
  QString Edit_divider_kvx;     // "Divider"
  bool Check_param0 = true;     // "Parameter 0" of "Get entry info"
  bool Check_param1 = false;
  bool Check_param2 = false;
  bool Check_sort_address = false;  // "by address"
  bool Check_sort_user = true;      // "by user number"
  QString Edit_kvx_id;              // the concentrator's new ID (laid out disabled)
  QString Edit_kvx_refresh = "4";   // "Refresh time", seconds as typed
};

}  // namespace tarvio

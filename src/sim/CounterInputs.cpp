// Our counters with several inputs: one primary address and one total per
// input, one device otherwise (one ID, one selection, one set of registers).
#include "sim/Device.h"

namespace tarvio::sim {

int Device::Inputs() const {
  if (kind != DeviceKind::Counter) return 1;
  const int digit = version & 0x0F;
  return digit >= 1 && digit <= 9 ? digit : 1;
}

int Device::InputAt(quint8 primary) const {
  if (primary == 0) return -1;
  if (primary == address) return 0;
  const int inputs = Inputs();
  for (int k = 1; k < inputs && k <= int(moreInputs.size()); ++k) {
    if (moreInputs[size_t(k - 1)].address == primary) return k;
  }
  return -1;
}

void Device::TakeAddress(quint8 first) {
  address = first;
  if (kind != DeviceKind::Counter) return;
  moreInputs.resize(size_t(Inputs() - 1));
  for (size_t k = 0; k < moreInputs.size(); ++k) {
    const size_t next = first + k + 1;
    moreInputs[k].address = first != 0 && next <= kMaxPrimaryAddress ? quint8(next) : 0;
  }
}

Device Device::InputView(int input) const {
  Device view = *this;
  const Input at = size_t(input - 1) < moreInputs.size() ? moreInputs[size_t(input - 1)] : Input{};
  view.address = at.address;
  view.counter.total = at.total;
  view.moreInputs.clear();
  return view;
}

}  // namespace tarvio::sim

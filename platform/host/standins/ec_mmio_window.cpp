#include "host/standins/ec_mmio_window.h"

#include <cstdio>

#include "host/boot.h"
#include "host/protocols.h"

namespace host::standins {

EcMmioWindow *EcMmioWindow::windows_[kMaxWindows] = {};

template <size_t Slot>
EFI_STATUS EFIAPI EcMmioWindow::SetMmioWindowAt(UINT64 Base, BOOLEAN Open) {
  EcMmioWindow *window = windows_[Slot];
  return window != nullptr ? window->Set(Base, Open) : EFI_NOT_READY;
}

template <size_t... Slots>
constexpr EC_SET_MMIO_WINDOW EcMmioWindow::EntryFor(size_t slot, std::index_sequence<Slots...>) {
  constexpr EC_SET_MMIO_WINDOW entries[] = {SetMmioWindowAt<Slots>...};
  return entries[slot];
}

EcMmioWindow::EcMmioWindow(EcFanController &controller) : controller_(controller) {
  for (size_t slot = 0; slot < kMaxWindows; slot++) {
    if (windows_[slot] == nullptr) {
      windows_[slot] = this;
      slot_ = slot;
      protocol_.SetMmioWindow = EntryFor(slot, std::make_index_sequence<kMaxWindows>());
      return;
    }
  }
  std::fprintf(stderr, "EcMmioWindow: more than %zu windows at once\n", kMaxWindows);
}

EcMmioWindow::~EcMmioWindow() {
  if (slot_ < kMaxWindows) windows_[slot_] = nullptr;
}

EFI_STATUS EcMmioWindow::Install(Boot &boot) {
  if (protocol_.SetMmioWindow == nullptr) return EFI_OUT_OF_RESOURCES;
  return boot.Protocols().InstallProtocolInterface(&handle_, &gEcMmioWindowProtocolGuid,
                                                   EFI_NATIVE_INTERFACE, &protocol_);
}

EFI_STATUS EcMmioWindow::Set(UINT64 Base, BOOLEAN Open) {
  calls_.push_back({Base, Open != FALSE});
  return controller_.SetWindow(Base, Open != FALSE) ? EFI_SUCCESS : EFI_INVALID_PARAMETER;
}

}  // namespace host::standins

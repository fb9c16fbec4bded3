// Stand-in of EC_MMIO_WINDOW_PROTOCOL over the embedded controller model: SetMmioWindow
// opens or closes the controller's register window. Records each call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "host/devices/ec_fan_controller.h"
#include "setup_companion/ec_mmio_window_protocol.h"

namespace host {

class Boot;

namespace standins {

class EcMmioWindow {
 public:
  // At most kMaxWindows at a time: the protocol's call takes no This pointer, so each window
  // answers through an entry point of its own.
  static constexpr size_t kMaxWindows = 8;

  explicit EcMmioWindow(EcFanController &controller);
  ~EcMmioWindow();
  EcMmioWindow(const EcMmioWindow &) = delete;
  EcMmioWindow &operator=(const EcMmioWindow &) = delete;

  // EFI_OUT_OF_RESOURCES when kMaxWindows others were alive at construction.
  EFI_STATUS Install(Boot &boot);
  // The protocol this window answers through (its SetMmioWindow is NULL without an entry).
  EC_MMIO_WINDOW_PROTOCOL *Protocol() { return &protocol_; }
  const std::vector<std::pair<uint64_t, bool>> &Calls() const { return calls_; }

 private:
  template <size_t Slot>
  static EFI_STATUS EFIAPI SetMmioWindowAt(UINT64 Base, BOOLEAN Open);
  template <size_t... Slots>
  static constexpr EC_SET_MMIO_WINDOW EntryFor(size_t slot, std::index_sequence<Slots...>);
  EFI_STATUS Set(UINT64 Base, BOOLEAN Open);

  static EcMmioWindow *windows_[kMaxWindows];

  EcFanController &controller_;
  size_t slot_ = kMaxWindows;
  EC_MMIO_WINDOW_PROTOCOL protocol_{};
  EFI_HANDLE handle_ = nullptr;
  std::vector<std::pair<uint64_t, bool>> calls_;
};

}  // namespace standins
}  // namespace host

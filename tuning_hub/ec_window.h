// The second controller's memory window (EC_MMIO_WINDOW_PROTOCOL), open for a scope when
// the board can open it.
#pragma once

#include "library/uefi_lib.h"
#include "setup_companion/ec_mmio_window_protocol.h"

namespace tuning_hub {

class EC_WINDOW_SCOPE {
 public:
  // Open (optional) is set while the window is open.
  explicit EC_WINDOW_SCOPE(BOOLEAN *Open = nullptr) : mOpen(Open) {
    VOID *I = nullptr;
    if (EFI_ERROR(gBS->LocateProtocol(&gEcMmioWindowProtocolGuid, nullptr, &I)) || I == nullptr) return;
    mWindow = static_cast<EC_MMIO_WINDOW_PROTOCOL *>(I);
    mWindow->SetMmioWindow(EC_MMIO_WINDOW_BASE, TRUE);
    if (mOpen != nullptr) *mOpen = TRUE;
  }
  ~EC_WINDOW_SCOPE() {
    if (mWindow == nullptr) return;
    mWindow->SetMmioWindow(EC_MMIO_WINDOW_BASE, FALSE);
    if (mOpen != nullptr) *mOpen = FALSE;
  }
  EC_WINDOW_SCOPE(const EC_WINDOW_SCOPE &) = delete;
  EC_WINDOW_SCOPE &operator=(const EC_WINDOW_SCOPE &) = delete;

 private:
  BOOLEAN *mOpen;
  EC_MMIO_WINDOW_PROTOCOL *mWindow = nullptr;
};

}  // namespace tuning_hub

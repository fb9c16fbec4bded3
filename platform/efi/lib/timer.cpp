// Delays: the boot services' stall while it may be called, a timestamp-counter loop after
// ExitBootServices and in SMM.
#include "library/timer.h"

#include "efi/efi_backend.h"
#include "library/io.h"
#include "library/uefi_lib.h"

namespace {

// Used when the counter was never measured: 4 GHz, so that on any slower processor a
// delay only comes out longer.
constexpr UINT64 FALLBACK_TICKS_PER_MICROSECOND = 4000;
constexpr UINTN CALIBRATION_MICROSECONDS = 1000;

UINT64 mTicksPerMicrosecond = 0;

UINT64 ReadTsc() { return AsmReadTsc(); }

VOID TscDelay(UINTN MicroSeconds) {
  const UINT64 PerMicrosecond =
      mTicksPerMicrosecond != 0 ? mTicksPerMicrosecond : FALLBACK_TICKS_PER_MICROSECOND;
  const UINT64 Start = ReadTsc();
  const UINT64 Ticks = MicroSeconds > MAX_UINTN / PerMicrosecond
                           ? MAX_UINTN
                           : (UINT64)MicroSeconds * PerMicrosecond;
  while (ReadTsc() - Start < Ticks) {
    __asm__ volatile("pause");
  }
}

}  // namespace

VOID EfiCalibrateTsc() {
  if (gBS == nullptr) {
    return;
  }
  const UINT64 Start = ReadTsc();
  gBS->Stall(CALIBRATION_MICROSECONDS);
  const UINT64 Ticks = ReadTsc() - Start;
  mTicksPerMicrosecond = Ticks / CALIBRATION_MICROSECONDS;
}

UINT64 EfiTscTicksPerMicrosecond() { return mTicksPerMicrosecond; }

UINTN MicroSecondDelay(UINTN MicroSeconds) {
  if (EfiBootServicesUsable()) {
    gBS->Stall(MicroSeconds);
  } else {
    TscDelay(MicroSeconds);
  }
  return MicroSeconds;
}

UINTN NanoSecondDelay(UINTN NanoSeconds) {
  // Round up: a delay is a lower bound.
  MicroSecondDelay(NanoSeconds / 1000 + (NanoSeconds % 1000 != 0 ? 1 : 0));
  return NanoSeconds;
}

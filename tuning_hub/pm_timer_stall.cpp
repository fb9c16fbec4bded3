// Timed waits on the ACPI PM timer (3.579545 MHz).
#include "board_buses.h"
#include "library/io.h"

namespace tuning_hub {
namespace {

constexpr UINT32 PM_TIMER_OFFSET = 8;
constexpr UINT32 PM_TIMER_24BIT_MASK = 0x00FFFFFF;

BOOLEAN Suspect(UINT32 Value) { return Value == 0 || Value == 0xFFFFFFFF; }

}  // namespace

UINT32 PmTimerTicksBetween(UINT32 Previous, UINT32 Now) {
  if (Now < Previous && Previous <= PM_TIMER_24BIT_MASK) {
    return (Now + PM_TIMER_24BIT_MASK + 1) - Previous;
  }
  return Now - Previous;
}

UINT32 PmTimerRead(UINT16 PmBase) { return IoRead32((UINT16)(PmBase + PM_TIMER_OFFSET)); }

UINT64 gTuningRequestedWaitUs;

EFI_STATUS PmTimerStall(UINT64 Microseconds, UINT16 PmBase) {
  const UINT16 Port = (UINT16)(PmBase + PM_TIMER_OFFSET);
  UINT32 Previous = IoRead32(Port);
  if (Suspect(Previous)) {
    IoWrite8(0xEB, 0x55);
    Previous = IoRead32(Port);
    if (Suspect(Previous) && Microseconds / 100 != 0) {
      IoWrite8(0xEB, 0x55);
      return EFI_SUCCESS;  // no working timer: do not wait at all
    }
  }
  const UINT64 Limit = UINT64_MAX / 358;
  const UINT64 Ticks = (Microseconds > Limit ? Limit : Microseconds) * 358 / 100;
  UINT64 Elapsed = 0;
  UINTN Unchanged = 0;
  while (Elapsed < Ticks) {
    UINT32 Now = IoRead32(Port);
    if (Now == Previous) {
      if (++Unchanged >= TUNING_PM_STUCK_READS) {
        return EFI_TIMEOUT;  // the timer stopped: the wait cannot be measured
      }
      continue;
    }
    Unchanged = 0;
    Elapsed += PmTimerTicksBetween(Previous, Now);
    Previous = Now;
  }
  UINT64 Overshoot = Elapsed - Ticks;
  if (Overshoot <= Ticks) {
    return EFI_SUCCESS;
  }
  return (Overshoot - Ticks > Ticks / 100) ? EFI_TIMEOUT : EFI_SUCCESS;
}

}  // namespace tuning_hub

// Timed waits on the ACPI PM timer (3.579545 MHz).
#include "board_buses.h"
#include "library/debug.h"
#include "library/io.h"
#include "library/timer.h"

namespace tuning_hub {
namespace {

constexpr UINT32 PM_TIMER_OFFSET = 8;
constexpr UINT32 PM_TIMER_24BIT_MASK = 0x00FFFFFF;

BOOLEAN Suspect(UINT32 Value) { return Value == 0 || Value == 0xFFFFFFFF; }

// With more than this left to wait (a few microseconds) the loop idles between readings,
// half the rest at a time: a wait costs a few dozen readings instead of one per
// microsecond, and the timer still measures all of it. An idle stays below half the
// period of a 24-bit timer, so no wrap passes unseen between two readings.
constexpr UINT64 PM_IDLE_ABOVE_TICKS = 8;
constexpr UINT64 PM_IDLE_MAX_MICROSECONDS = 1000000;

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
    const UINT64 Rest = Ticks - Elapsed;
    BOOLEAN Idled = FALSE;
    if (Rest > PM_IDLE_ABOVE_TICKS) {
      UINT64 IdleUs = Rest / 2 * 100 / 358;
      MicroSecondDelay((UINTN)(IdleUs > PM_IDLE_MAX_MICROSECONDS ? PM_IDLE_MAX_MICROSECONDS : IdleUs));
      Idled = TRUE;
    }
    UINT32 Now = IoRead32(Port);
    if (Now == Previous) {
      // A counting timer moves in any idle; without one, after a bounded number of reads.
      if (Idled || ++Unchanged >= TUNING_PM_STUCK_READS) {
        DEBUG((DEBUG_ERROR, "TuningHub: PM timer stopped at %x, wait not measured\n", Now));
        return EFI_TIMEOUT;  // the wait cannot be measured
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
  if (Overshoot - Ticks > Ticks / 100) {
    DEBUG((DEBUG_ERROR, "TuningHub: PM timer wait of %lu us overshot by %lu ticks\n", Microseconds, Overshoot));
    return EFI_TIMEOUT;
  }
  return EFI_SUCCESS;
}

}  // namespace tuning_hub

// The toolkit's microsecond clock, counted from the ACPI PM timer.
#pragma once

#include "uefi/uefi_base.h"

namespace setup_gui {

inline constexpr UINT16 GUI_PM_TIMER_DEFAULT_PORT = 0x808;
inline constexpr UINT8 GUI_PM_TIMER_DEFAULT_WIDTH = 24;
// 20 ms in 100 ns units: often enough that the counter never wraps twice unseen.
inline constexpr UINT64 GUI_CLOCK_TIMER_PERIOD = 200000;

extern UINT64 &gClockMicroseconds;
extern EFI_EVENT &gClockTimerEvent;

// The PM-timer port and counter width (24 or 32 bits; other widths count as 24). Restarts
// the clock at 0.
VOID SetClockSource(UINT16 Port, UINT8 Width);
// Starts the clock at 0 from the current counter.
VOID ResetClock();
// Advances the clock from the PM timer (TPL_NOTIFY while it runs).
VOID UpdateClock();
VOID EFIAPI ClockTimerNotify(EFI_EVENT Event, VOID *Context);
// Creates and starts the 20 ms clock event. EFI_SUCCESS or the event service's status.
EFI_STATUS StartClockTimer();
VOID StopClockTimer();
UINT64 EFIAPI GetMicroseconds();
UINT64 EFIAPI GetMilliseconds();

}  // namespace setup_gui

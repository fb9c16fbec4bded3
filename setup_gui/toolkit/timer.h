// The 256 window timers: each fires GUI_MSG_TIMER at its window every Interval ms.
#pragma once

#include "setup_gui/gui_window.h"

namespace setup_gui {

inline constexpr UINT32 GUI_TIMER_COUNT = 256;
inline constexpr UINT32 GUI_TIMER_NONE = 0xFFFFFFFF;

struct GUI_TIMER {
  GUI_WINDOW *Window;
  UINT32 Interval;  // ms; 0 never fires
  UINT32 Due;       // ms since start
  UINT8 Active;
};
static_assert(sizeof(GUI_TIMER) == 24);

extern GUI_TIMER *&gTimers;

EFI_STATUS AllocateTimers();  // EFI_SUCCESS; EFI_OUT_OF_RESOURCES
VOID FreeTimers();
// Index of the first inactive slot with Due = now + IntervalMs; GUI_TIMER_NONE when all are
// active or the timers are not allocated.
UINT32 EFIAPI SetTimer(GUI_WINDOW *Window, UINT32 IntervalMs);
// EFI_SUCCESS; EFI_INVALID_PARAMETER for an index above 255; GUI_STATUS_BAD_WINDOW for an
// inactive slot.
EFI_STATUS EFIAPI ResetTimer(UINT32 Index, UINT32 IntervalMs);
// EFI_SUCCESS; EFI_INVALID_PARAMETER unless 1 <= Index <= 255; GUI_STATUS_BAD_WINDOW for
// an inactive slot.
EFI_STATUS EFIAPI KillTimer(UINT32 Index);
// Stops every timer of a window that is no longer alive (slot 0 stays taken, dormant).
VOID KillDeadWindowTimers();
// The first due timer as a GUI_MSG_TIMER record (its Due advanced by one period); FALSE
// when none is due.
BOOLEAN TakeDueTimer(UINT32 NowMs, GUI_MESSAGE *Out);

}  // namespace setup_gui

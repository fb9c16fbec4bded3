#include "toolkit/timer.h"

#include "toolkit/clock.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/utility_memory.h"
#include "toolkit/window.h"

namespace setup_gui {

GUI_TIMER *&gTimers = gToolkitState.Timers;

EFI_STATUS AllocateTimers() {
  if (gTimers != nullptr) {
    return EFI_SUCCESS;
  }
  return AllocateZeroed((VOID **)&gTimers, GUI_TIMER_COUNT * sizeof(GUI_TIMER));
}

VOID FreeTimers() { FreeAndClear((VOID **)&gTimers); }

UINT32 EFIAPI SetTimer(GUI_WINDOW *Window, UINT32 IntervalMs) {
  if (gTimers == nullptr) {
    return GUI_TIMER_NONE;
  }
  for (UINT32 Index = 0; Index < GUI_TIMER_COUNT; Index++) {
    GUI_TIMER &Timer = gTimers[Index];
    if (!Timer.Active) {
      Timer = {Window, IntervalMs, (UINT32)GetMilliseconds() + IntervalMs, 1};
      return Index;
    }
  }
  return GUI_TIMER_NONE;
}

EFI_STATUS EFIAPI ResetTimer(UINT32 Index, UINT32 IntervalMs) {
  if (Index >= GUI_TIMER_COUNT || gTimers == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  GUI_TIMER &Timer = gTimers[Index];
  if (!Timer.Active) {
    return GUI_STATUS_BAD_WINDOW;
  }
  Timer.Interval = IntervalMs;
  Timer.Due = (UINT32)GetMilliseconds() + IntervalMs;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI KillTimer(UINT32 Index) {
  if (Index < 1 || Index >= GUI_TIMER_COUNT || gTimers == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  GUI_TIMER &Timer = gTimers[Index];
  if (!Timer.Active) {
    return GUI_STATUS_BAD_WINDOW;
  }
  Timer = {};
  return EFI_SUCCESS;
}

VOID KillDeadWindowTimers() {
  if (gTimers == nullptr) {
    return;
  }
  for (UINT32 Index = 0; Index < GUI_TIMER_COUNT; Index++) {
    GUI_TIMER &Timer = gTimers[Index];
    if (Timer.Active && Timer.Window != nullptr && !IsWindowAlive(Timer.Window)) {
      if (Index == 0) {
        Timer.Window = nullptr;  // the root's slot stays taken, dormant
        Timer.Interval = 0;
      } else {
        Timer = {};
      }
    }
  }
}

BOOLEAN TakeDueTimer(UINT32 NowMs, GUI_MESSAGE *Out) {
  if (gTimers == nullptr) {
    return FALSE;
  }
  for (UINT32 Index = 0; Index < GUI_TIMER_COUNT; Index++) {
    GUI_TIMER &Timer = gTimers[Index];
    if (Timer.Active && Timer.Interval != 0 && (INT32)(NowMs - Timer.Due) >= 0) {
      *Out = {Timer.Window, GUI_MSG_TIMER, Index, NowMs};
      Timer.Due += Timer.Interval;  // missed periods come one per call
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace setup_gui

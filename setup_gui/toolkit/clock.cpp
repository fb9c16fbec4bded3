#include "toolkit/clock.h"

#include "library/io.h"
#include "library/uefi_lib.h"
#include "toolkit/toolkit_state.h"

namespace setup_gui {

UINT64 &gClockMicroseconds = gToolkitState.ClockMicroseconds;
EFI_EVENT &gClockTimerEvent = gToolkitState.ClockTimerEvent;

namespace {

// The 3.58 MHz counter to microseconds: ticks * 100 / 358.
constexpr UINT64 TICKS_PER_100_US = 358;
constexpr UINT32 JITTER_LIMIT = 0x10000;
constexpr UINT32 MIN_STEP_TICKS = 3;

UINT16 &mPmTimerPort = gToolkitState.PmTimerPort;
UINT8 &mPmTimerWidth = gToolkitState.PmTimerWidth;
UINT32 &mLastReading = gToolkitState.PmTimerLastReading;
// ticks * 100 not yet turned into whole microseconds, so no update loses time
UINT64 &mRemainder = gToolkitState.PmTimerRemainder;

class TplGuard {
 public:
  explicit TplGuard(EFI_TPL Tpl) : mOld(gBS->RaiseTPL(Tpl)) {}
  ~TplGuard() { gBS->RestoreTPL(mOld); }
  TplGuard(const TplGuard &) = delete;
  TplGuard &operator=(const TplGuard &) = delete;

 private:
  EFI_TPL mOld;
};

UINT32 ReadCounter() {
  UINT32 Value = IoRead32(mPmTimerPort);
  return mPmTimerWidth == 32 ? Value : (Value & 0xFFFFFF);
}

}  // namespace

VOID SetClockSource(UINT16 Port, UINT8 Width) {
  mPmTimerPort = Port;
  mPmTimerWidth = Width == 32 ? 32 : 24;
  ResetClock();
}

VOID ResetClock() {
  gClockMicroseconds = 0;
  mRemainder = 0;
  mLastReading = ReadCounter();
}

VOID UpdateClock() {
  // The 20 ms timer's notify and the loop both come here; the read and the update are one
  // step, so neither sees the other's half-done state.
  TplGuard Guard(TPL_NOTIFY);
  UINT32 Now = ReadCounter();
  UINT64 Elapsed;
  if (Now < mLastReading) {
    if (mLastReading - Now < JITTER_LIMIT) {
      return;
    }
    // A wrap: for a 32-bit counter the unsigned difference is already modulo 2^32.
    Elapsed = mPmTimerWidth == 32 ? (UINT64)(UINT32)(Now - mLastReading)
                                  : (UINT64)Now + (1ull << 24) - mLastReading;
  } else {
    Elapsed = Now - mLastReading;
  }
  if (Elapsed <= MIN_STEP_TICKS) {
    return;  // counted at the next reading
  }
  mLastReading = Now;
  UINT64 Scaled = Elapsed * 100 + mRemainder;
  gClockMicroseconds += Scaled / TICKS_PER_100_US;
  mRemainder = Scaled % TICKS_PER_100_US;
}

VOID EFIAPI ClockTimerNotify(EFI_EVENT Event, VOID *Context) { UpdateClock(); }

EFI_STATUS StartClockTimer() {
  if (gClockTimerEvent != nullptr) {
    return EFI_SUCCESS;
  }
  EFI_STATUS Status = gBS->CreateEvent(EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_NOTIFY, ClockTimerNotify,
                                       nullptr, &gClockTimerEvent);
  if (EFI_ERROR(Status)) {
    gClockTimerEvent = nullptr;
    return Status;
  }
  Status = gBS->SetTimer(gClockTimerEvent, TimerPeriodic, GUI_CLOCK_TIMER_PERIOD);
  if (EFI_ERROR(Status)) {
    StopClockTimer();
  }
  return Status;
}

VOID StopClockTimer() {
  if (gClockTimerEvent != nullptr) {
    gBS->SetTimer(gClockTimerEvent, TimerCancel, 0);
    gBS->CloseEvent(gClockTimerEvent);
    gClockTimerEvent = nullptr;
  }
}

UINT64 EFIAPI GetMicroseconds() {
  UpdateClock();
  return gClockMicroseconds;
}

UINT64 EFIAPI GetMilliseconds() { return GetMicroseconds() / 1000; }

}  // namespace setup_gui

// TUNING_FAILSAFE_INTERFACE: the slots, the boot check and the install.
#include "fch_registers.h"
#include "failsafe.h"
#include "library/base_memory.h"
#include "library/io.h"
#include "library/timer.h"
#include "tpl_guard.h"

namespace tuning_hub {
namespace {

// The order one operation runs over the devices.
constexpr UINT32 mDispatchOrder[] = {
    TUNING_FAILSAFE_DEVICE_SIO_WATCHDOG, TUNING_FAILSAFE_DEVICE_BOARD_WATCHDOG,
    TUNING_FAILSAFE_DEVICE_COUNTER,      TUNING_FAILSAFE_DEVICE_SMBUS_WATCHDOG,
    TUNING_FAILSAFE_DEVICE_DELAY,        TUNING_FAILSAFE_DEVICE_CLOCK_WATCHDOG,
};
// Devices 0-6 as the boot check visits them.
constexpr UINT32 mBootCheckDevices[] = {
    TUNING_FAILSAFE_DEVICE_SIO_WATCHDOG,   TUNING_FAILSAFE_DEVICE_BOARD_WATCHDOG,
    TUNING_FAILSAFE_DEVICE_CLOCK_WATCHDOG, TUNING_FAILSAFE_DEVICE_SMBUS_WATCHDOG,
    TUNING_FAILSAFE_DEVICE_COUNTER,        TUNING_FAILSAFE_DEVICE_DELAY,
};
constexpr UINT32 RESET_WATCHDOG_MS = 200;
constexpr UINTN RESET_WAIT_MS = 10 * RESET_WATCHDOG_MS;

TUNING_FAILSAFE_REQUEST *RequestOf(VOID *Request) {
  return static_cast<TUNING_FAILSAFE_REQUEST *>(Request);
}

// Steps 1 and 2 of the boot check: a forced reset clears every device, then every device
// that fired marks the boot as failed and is stopped.
VOID TakeBootStatus(TUNING_HUB *Hub) {
  if (FailsafeReadFlags() & FAILSAFE_FLAG_RESET_PENDING) {
    for (UINT32 Device : mBootCheckDevices) {
      FailsafeDeviceOperation(Hub, Device, FAILSAFE_CLEAR, 0, nullptr);
    }
    FailsafeWriteFlags(FailsafeReadFlags() & ~FAILSAFE_FLAG_RESET_PENDING);
  }
  for (UINT32 Device : mBootCheckDevices) {
    if (FailsafeDeviceOperation(Hub, Device, FAILSAFE_STATUS, 0, nullptr) == EFI_TIMEOUT) {
      UINT32 Flags = FailsafeReadFlags();
      FailsafeWriteFlags((Flags | FAILSAFE_FLAG_FIRED) & ~FAILSAFE_FLAG_COUNTER);
      FailsafeDeviceOperation(Hub, Device, FAILSAFE_STOP, 0, nullptr);
    }
  }
  Hub->Failsafe.BootChecked = TRUE;
}

VOID UpdateFlags(TUNING_HUB *Hub) {
  TUNING_FAILSAFE_STATE &S = Hub->Failsafe;
  UINT32 Flags = FailsafeReadFlags();
  if (S.TunedValuesInUse) {
    if (!(Flags & FAILSAFE_FLAG_ACKNOWLEDGED) && (Flags & FAILSAFE_FLAG_FIRED)) {
      Flags |= FAILSAFE_FLAG_NOTICE | FAILSAFE_FLAG_ACKNOWLEDGED;
    }
    if (S.NoticePending) Flags |= FAILSAFE_FLAG_NOTICE;
  } else if (Flags & FAILSAFE_FLAG_NOTICE) {
    S.NoticePending = 1;
    Flags &= ~FAILSAFE_FLAG_NOTICE;
  }
  FailsafeWriteFlags(Flags);
}

VOID CheckBoot(TUNING_HUB *Hub) {
  if (!Hub->Failsafe.Probed) FailsafeProbeDevices(Hub);
  TakeBootStatus(Hub);
  UpdateFlags(Hub);
}

// Slots 2-6 run one operation; the request is the caller's and is copied into the hub.
EFI_STATUS RunSlot(TUNING_HUB_PROTOCOL *Hub, VOID *Request, FAILSAFE_OPERATION Operation) {
  if (Request == nullptr) return EFI_INVALID_PARAMETER;
  TPL_GUARD Guard(TPL_NOTIFY);
  TUNING_FAILSAFE_REQUEST *R = RequestOf(Request);
  return FailsafeRun(HubOf(Hub), Operation, R->Device, R->Value, R);
}

EFI_STATUS EFIAPI StartFailsafeDevice(TUNING_HUB_PROTOCOL *Hub, VOID *Request) {
  return RunSlot(Hub, Request, FAILSAFE_START);
}

EFI_STATUS EFIAPI StopFailsafeDevice(TUNING_HUB_PROTOCOL *Hub, VOID *Request) {
  return RunSlot(Hub, Request, FAILSAFE_STOP);
}

EFI_STATUS EFIAPI ForceFailsafeReset(TUNING_HUB_PROTOCOL *Hub, VOID *Request) {
  if (Request == nullptr) return EFI_INVALID_PARAMETER;
  TPL_GUARD Guard(TPL_NOTIFY);
  FailsafeWriteFlags(FailsafeReadFlags() | FAILSAFE_FLAG_RESET_PENDING);
  return RunSlot(Hub, Request, FAILSAFE_FORCE);
}

EFI_STATUS EFIAPI GetFailsafeStatus(TUNING_HUB_PROTOCOL *Hub, VOID *Request) {
  return RunSlot(Hub, Request, FAILSAFE_STATUS);
}

EFI_STATUS EFIAPI ClearFailsafeDevice(TUNING_HUB_PROTOCOL *Hub, VOID *Request) {
  return RunSlot(Hub, Request, FAILSAFE_CLEAR);
}

EFI_STATUS EFIAPI CheckBootFailsafe(TUNING_HUB_PROTOCOL *Hub, VOID *Request) {
  TPL_GUARD Guard(TPL_NOTIFY);
  CheckBoot(HubOf(Hub));
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI IsFailsafeActive(TUNING_HUB_PROTOCOL *Hub, VOID *Request) {
  return (FailsafeReadFlags() & FAILSAFE_FLAG_FIRED) ? EFI_TIMEOUT : EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetFailsafeNotice(TUNING_HUB_PROTOCOL *Hub, VOID *Request) {
  return (FailsafeReadFlags() & FAILSAFE_FLAG_NOTICE) ? EFI_TIMEOUT : EFI_SUCCESS;
}

// Answers EFI_UNSUPPORTED although it changed the flags: callers take that answer as
// "done" and nothing may start to treat it as a failure.
EFI_STATUS EFIAPI AcknowledgeFailsafe(TUNING_HUB_PROTOCOL *Hub, VOID *Request) {
  TPL_GUARD Guard(TPL_NOTIFY);
  FailsafeWriteFlags((FailsafeReadFlags() & ~FAILSAFE_FLAG_NOTICE) | FAILSAFE_FLAG_ACKNOWLEDGED);
  return EFI_UNSUPPORTED;
}

// Answers EFI_UNSUPPORTED after writing the flags, as AcknowledgeFailsafe does.
EFI_STATUS EFIAPI UpdateFailsafeFlags(TUNING_HUB_PROTOCOL *Hub, VOID *Request) {
  TPL_GUARD Guard(TPL_NOTIFY);
  UpdateFlags(HubOf(Hub));
  return EFI_UNSUPPORTED;
}

}  // namespace

UINT32 FailsafeWatchdogTimeFor(UINT32 Value) {
  if (Value & TUNING_FAILSAFE_DELAY_MICROSECONDS) return Value;  // not a time-out in ms
  return Value > MAX_UINT32 - FAILSAFE_WAIT_MARGIN_MS ? MAX_UINT32 : Value + FAILSAFE_WAIT_MARGIN_MS;
}

EFI_STATUS FailsafeRun(TUNING_HUB *Hub, FAILSAFE_OPERATION Operation, UINT32 Device,
                       UINT32 Value, TUNING_FAILSAFE_REQUEST *Request) {
  TUNING_FAILSAFE_STATE &S = Hub->Failsafe;
  S.Request = {Device, Value};
  S.Operation = Operation;
  BOOLEAN Accepted = FALSE, Aborted = FALSE, Fired = FALSE;
  EFI_STATUS Only = EFI_UNSUPPORTED;
  for (UINT32 Code : mDispatchOrder) {
    if (Device != Code && Device != TUNING_FAILSAFE_DEVICE_ALL) continue;
    // Starting every device arms the watchdogs and then waits T: the watchdogs get the
    // wait plus a margin, since their counts round down (the Super I/O's 64 ms units, the
    // clock generator's 300 ms) and would otherwise reset the board inside the wait.
    UINT32 DeviceValue = Value;
    if (Device == TUNING_FAILSAFE_DEVICE_ALL && Operation == FAILSAFE_START &&
        Code != TUNING_FAILSAFE_DEVICE_DELAY && Code != TUNING_FAILSAFE_DEVICE_COUNTER) {
      DeviceValue = FailsafeWatchdogTimeFor(Value);
    }
    EFI_STATUS Status = FailsafeDeviceOperation(Hub, Code, Operation, DeviceValue, Request);
    Only = Status;
    Accepted |= Status == EFI_SUCCESS;
    Aborted |= Status == EFI_ABORTED;
    Fired |= Status == EFI_TIMEOUT;
  }
  switch (Operation) {
    case FAILSAFE_START:
      // A delay alone reports its wait's own status.
      if (Device == TUNING_FAILSAFE_DEVICE_DELAY) return Only;
      return Accepted ? EFI_SUCCESS : EFI_UNSUPPORTED;
    case FAILSAFE_FORCE:
      return Accepted ? EFI_SUCCESS : EFI_UNSUPPORTED;
    case FAILSAFE_STOP:
      return Aborted ? EFI_ABORTED : EFI_SUCCESS;
    case FAILSAFE_STATUS:
      return Fired ? EFI_TIMEOUT : Accepted ? EFI_SUCCESS : EFI_UNSUPPORTED;
    case FAILSAFE_CLEAR:
      return EFI_SUCCESS;
  }
  return EFI_UNSUPPORTED;
}

BOOLEAN FailsafeBootFired(TUNING_HUB *Hub) {
  TPL_GUARD Guard(TPL_NOTIFY);
  if (!Hub->Failsafe.Probed) FailsafeProbeDevices(Hub);
  if (!Hub->Failsafe.BootChecked) TakeBootStatus(Hub);
  return (FailsafeReadFlags() & FAILSAFE_FLAG_FIRED) != 0;
}

EFI_STATUS FailsafeResetNow(TUNING_HUB *Hub) {
  if (!EFI_ERROR(FailsafeDeviceOperation(Hub, TUNING_FAILSAFE_DEVICE_SIO_WATCHDOG,
                                         FAILSAFE_START, RESET_WATCHDOG_MS, nullptr))) {
    for (UINTN Ms = 0; Ms < RESET_WAIT_MS; ++Ms) {
      MicroSecondDelay(1000);
    }
  }
  // No Super I/O, or its watchdog never fired.
  IoWrite8(RESET_PORT, RESET_HARD);
  for (UINTN Ms = 0; Ms < RESET_WAIT_MS; ++Ms) {
    MicroSecondDelay(1000);
  }
  return EFI_DEVICE_ERROR;
}

EFI_STATUS EFIAPI InstallFailsafeInterface(TUNING_HUB_PROTOCOL *Hub, VOID *Request) {
  TUNING_HUB *Self = HubOf(Hub);
  {
    TPL_GUARD Guard(TPL_NOTIFY);
    FailsafeProbeDevices(Self);
    CheckBoot(Self);
  }
  Hub->UpdateHubFlags(Hub, 0xFFFFFFFF, TUNING_HUB_FLAG_FAILSAFE);
  TUNING_SLOT *Slots = Hub->Failsafe.Slot;
  Slots[TUNING_FAILSAFE_START_DEVICE] = StartFailsafeDevice;
  Slots[TUNING_FAILSAFE_STOP_DEVICE] = StopFailsafeDevice;
  Slots[TUNING_FAILSAFE_FORCE_RESET] = ForceFailsafeReset;
  Slots[TUNING_FAILSAFE_GET_STATUS] = GetFailsafeStatus;
  Slots[TUNING_FAILSAFE_CLEAR_DEVICE] = ClearFailsafeDevice;
  Slots[TUNING_FAILSAFE_CHECK_BOOT] = CheckBootFailsafe;
  Slots[TUNING_FAILSAFE_IS_ACTIVE] = IsFailsafeActive;
  Slots[TUNING_FAILSAFE_GET_NOTICE] = GetFailsafeNotice;
  Slots[TUNING_FAILSAFE_ACKNOWLEDGE] = AcknowledgeFailsafe;
  Slots[TUNING_FAILSAFE_UPDATE_FLAGS] = UpdateFailsafeFlags;
  return InstallMarker(&gTuningFailsafeReadyProtocolGuid);
}

}  // namespace tuning_hub

// The failsafe's devices and their five routines: Start, Stop, Force, Status, Clear.
#include "board_buses.h"
#include "clock_generator_access.h"
#include "failsafe.h"
#include "library/io.h"

namespace tuning_hub {
namespace {

// Super I/O watchdog, logical device 7.
constexpr UINT8 SIO_WATCHDOG_LDN = 7;
constexpr UINT32 SIO_SECONDS_FROM = 15001;
constexpr UINT8 SIO_MODE_64MS = 0x30, SIO_MODE_SECONDS = 0x90;

// Board watchdog drivers.
constexpr UINT8 SMBUS_WATCHDOG_REGISTER = 9;
constexpr UINT8 SMBUS_WATCHDOG_INIT_COMMAND = 6, SMBUS_WATCHDOG_INIT_VALUE = 0x1A;
constexpr UINTN FCH_PM_WATCHDOG_DECODE = 0xFED80300;
constexpr UINTN FCH_WATCHDOG_DISABLED = 0xFED80E80;
constexpr UINT32 FCH_WATCHDOG_DISABLED_BIT = 1u << 17;
constexpr UINTN FCH_WATCHDOG_CONTROL = 0xFED80B00, FCH_WATCHDOG_COUNT = 0xFED80B04;
constexpr UINT8 FCH_WATCHDOG_START = 0x93, FCH_WATCHDOG_FIRED = 0x02;

// Clock-generator watchdog (paged registers).
constexpr UINT16 CLOCK_REG_CONTROL = 9, CLOCK_REG_ENABLE = 704, CLOCK_REG_WATCHDOG = 709,
                 CLOCK_REG_STATUS0 = 762, CLOCK_REG_STATUS1 = 763;

// SMBus watchdog devices, register 4; the last one is on the ASF bus.
constexpr UINT8 SMBUS_DEVICE_ADDRESSES[] = {0x20, 0x22, 0x24, 0x26, 0x28, 0x2A};
constexpr UINT8 SMBUS_DEVICE_ASF = 0x2A;
constexpr UINT8 SMBUS_DEVICE_REGISTER = 4;

// Signature records of the SMBus probe.
struct SIGNATURE_TEST {
  UINT8 Offset, Mask, Value;
};
struct SIGNATURE_RECORD {
  UINT8 Count;
  SIGNATURE_TEST Tests[2];
  UINT8 Type;
};
constexpr SIGNATURE_RECORD mSignatures[] = {
    {2, {{7, 0xFF, 0x50}, {8, 0x0F, 0x01}}, 1},
    {2, {{7, 0xFF, 0x5A}, {8, 0xFF, 0xA5}}, 2},
};
constexpr UINT8 PROBE_FIRST = 0xD2, PROBE_LAST = 0xDE;
constexpr UINT8 TYPE_CLOCK = 0, TYPE_SMBUS_WATCHDOG = 1, TYPE_FCH_ENABLE = 2, TYPE_UNKNOWN = 4;
constexpr UINT8 CLOCK_ADDRESS = TUNING_CLOCK_GENERATOR_ADDRESS;

BOOLEAN Present(TUNING_HUB *Hub, UINT8 Type) {
  return Hub->Failsafe.Devices[Type].Presence == TUNING_DEVICE_PRESENT;
}

BOOLEAN FlagsFired() { return (FailsafeReadFlags() & FAILSAFE_FLAG_FIRED) != 0; }

// --- Super I/O watchdog -----------------------------------------------------------------

EFI_STATUS SioStop(TUNING_HUB *Hub) {
  SIO_CONFIG_GUARD Guard(SIO_WATCHDOG_LDN);
  SioWrite(0xF1, SioRead(0xF1) & 0xBB);
  SioWrite(0xF4, 0);
  SioWrite(0x75, 0x17);
  SioWrite(0x72, SioRead(0x72) & 0xEF);
  SioWrite(0x73, 0);
  SioWrite(0x74, 0);
  // An absent Super I/O reads all ones.
  return SioRead(0x73) == 0 ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

EFI_STATUS SioStart(TUNING_HUB *Hub, UINT32 T) {
  SioStop(Hub);
  UINT8 Mode;
  UINT16 Count = SioWatchdogCount(T, &Mode);
  SIO_CONFIG_GUARD Guard(SIO_WATCHDOG_LDN);
  SioWrite(0x28, SioRead(0x28) & 0xFD);
  SioWrite(0x73, (UINT8)Count);
  SioWrite(0x74, (UINT8)(Count >> 8));
  SioWrite(0x72, (UINT8)((SioRead(0x72) & 0x0F) | Mode));
  SioWrite(0x75, 0);
  SioWrite(0xF0, 0);
  SioWrite(0xF1, 0x44);
  SioWrite(0xF4, 0x17);
  // The watchdog runs only if the chip took the count and the mode.
  BOOLEAN Armed = SioRead(0x73) == (UINT8)Count && SioRead(0x74) == (UINT8)(Count >> 8) &&
                  (SioRead(0x72) & 0xF0) == Mode;
  return Armed ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

// --- board watchdog: SMBus and FCH drivers ------------------------------------------

BOOLEAN FchDriverPresent(TUNING_HUB *Hub) {
  return Present(Hub, TYPE_FCH_ENABLE) &&
         (MmioRead32(FCH_WATCHDOG_DISABLED) & FCH_WATCHDOG_DISABLED_BIT) == 0;
}

EFI_STATUS SmbusDriverStart(TUNING_HUB *Hub, UINT32 T) {
  if (!Present(Hub, TYPE_SMBUS_WATCHDOG)) return EFI_UNSUPPORTED;
  UINT8 Address = Hub->Failsafe.Devices[TYPE_SMBUS_WATCHDOG].Address;
  UINT8 Old;
  SmbusBlockReadByte(Address, 0, &Old);
  SmbusBlockWriteByte(Address, SMBUS_WATCHDOG_REGISTER, 0);
  EFI_STATUS Status =
      SmbusBlockWriteByte(Address, SMBUS_WATCHDOG_REGISTER, SmbusWatchdogCount(T) | 0x40);
  if (!EFI_ERROR(Status)) Hub->Failsafe.SmbusWatchdogActive = TRUE;
  return Status;
}

EFI_STATUS SmbusDriverStop(TUNING_HUB *Hub) {
  if (!Present(Hub, TYPE_SMBUS_WATCHDOG)) return EFI_UNSUPPORTED;
  Hub->Failsafe.SmbusWatchdogActive = FALSE;
  return SmbusBlockWriteByte(Hub->Failsafe.Devices[TYPE_SMBUS_WATCHDOG].Address,
                             SMBUS_WATCHDOG_REGISTER, 0);
}

EFI_STATUS SmbusDriverStatus(TUNING_HUB *Hub) {
  if (!Present(Hub, TYPE_SMBUS_WATCHDOG)) return EFI_UNSUPPORTED;
  UINT8 Value;
  EFI_STATUS Status =
      SmbusBlockReadByte(Hub->Failsafe.Devices[TYPE_SMBUS_WATCHDOG].Address, 0, &Value);
  if (EFI_ERROR(Status)) return EFI_UNSUPPORTED;
  return ((Value & 0x80) && (Value & 0x3F) != 2) ? EFI_TIMEOUT : EFI_SUCCESS;
}

EFI_STATUS FchDriverStart(TUNING_HUB *Hub, UINT32 T) {
  if (!FchDriverPresent(Hub)) return EFI_UNSUPPORTED;
  MmioWrite32(FCH_WATCHDOG_COUNT, FchWatchdogCount(T));
  MmioWrite8(FCH_WATCHDOG_CONTROL, FCH_WATCHDOG_START);
  MmioWrite8(FCH_WATCHDOG_CONTROL, FCH_WATCHDOG_START);
  Hub->Failsafe.FchWatchdogActive = TRUE;
  return EFI_SUCCESS;
}

EFI_STATUS FchDriverStop(TUNING_HUB *Hub) {
  if (!FchDriverPresent(Hub)) return EFI_UNSUPPORTED;
  // The fired bit is write-one-to-clear and latched across resets: a plain 0 would leave
  // it set, and every later boot would take it for a new failure.
  MmioWrite8(FCH_WATCHDOG_CONTROL, FCH_WATCHDOG_FIRED);
  Hub->Failsafe.FchWatchdogActive = FALSE;
  return EFI_SUCCESS;
}

EFI_STATUS FchDriverStatus(TUNING_HUB *Hub) {
  if (!FchDriverPresent(Hub)) return EFI_UNSUPPORTED;
  return (MmioRead8(FCH_WATCHDOG_CONTROL) & FCH_WATCHDOG_FIRED) ? EFI_TIMEOUT : EFI_SUCCESS;
}

EFI_STATUS EitherAccepted(EFI_STATUS A, EFI_STATUS B) {
  return (A == EFI_SUCCESS || B == EFI_SUCCESS) ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

EFI_STATUS BoardOperation(TUNING_HUB *Hub, FAILSAFE_OPERATION Operation, UINT32 T) {
  switch (Operation) {
    case FAILSAFE_FORCE:
      T = 0;
      [[fallthrough]];
    case FAILSAFE_START:
      return EitherAccepted(SmbusDriverStart(Hub, T), FchDriverStart(Hub, T));
    case FAILSAFE_STOP:
    case FAILSAFE_CLEAR:
      return EitherAccepted(SmbusDriverStop(Hub), FchDriverStop(Hub));
    case FAILSAFE_STATUS: {
      EFI_STATUS A = SmbusDriverStatus(Hub), B = FchDriverStatus(Hub);
      if (A == EFI_UNSUPPORTED && B == EFI_UNSUPPORTED) return EFI_UNSUPPORTED;
      return (A == EFI_TIMEOUT || B == EFI_TIMEOUT || FlagsFired()) ? EFI_TIMEOUT : EFI_SUCCESS;
    }
  }
  return EFI_UNSUPPORTED;
}

// --- clock-generator watchdog ---------------------------------------------------------

EFI_STATUS ClockRead(TUNING_HUB *Hub, UINT16 Register, UINT8 *Value) {
  return ClockGeneratorRead(Hub, Register, Value);
}

EFI_STATUS ClockWrite(TUNING_HUB *Hub, UINT16 Register, UINT8 Value) {
  return ClockGeneratorWrite(Hub, Register, Value);
}

EFI_STATUS ClockStop(TUNING_HUB *Hub) {
  UINT8 Value;
  EFI_STATUS Status = ClockRead(Hub, CLOCK_REG_WATCHDOG, &Value);
  if (EFI_ERROR(Status)) return EFI_UNSUPPORTED;
  return EFI_ERROR(ClockWrite(Hub, CLOCK_REG_WATCHDOG, 0)) ? EFI_UNSUPPORTED : EFI_SUCCESS;
}

EFI_STATUS ClockOperation(TUNING_HUB *Hub, FAILSAFE_OPERATION Operation, UINT32 T) {
  if (!Present(Hub, TYPE_CLOCK)) return EFI_UNSUPPORTED;
  switch (Operation) {
    case FAILSAFE_STOP:
      return ClockStop(Hub);
    case FAILSAFE_CLEAR: {
      // The expiry latched in 763 survives the reset it caused: Clear writes it back as
      // well, or the next boot check would take the forced reset for a new failure.
      EFI_STATUS Status = ClockStop(Hub);
      UINT8 Latched;
      if (!EFI_ERROR(Status) && !EFI_ERROR(ClockRead(Hub, CLOCK_REG_STATUS1, &Latched)) &&
          (Latched & 1)) {
        ClockWrite(Hub, CLOCK_REG_STATUS1, Latched);
      }
      return Status;
    }
    case FAILSAFE_FORCE:
      T = 0;
      [[fallthrough]];
    case FAILSAFE_START: {
      if (EFI_ERROR(ClockStop(Hub))) return EFI_UNSUPPORTED;
      UINT8 Control, Enable;
      if (EFI_ERROR(ClockRead(Hub, CLOCK_REG_CONTROL, &Control)) ||
          EFI_ERROR(ClockWrite(Hub, CLOCK_REG_CONTROL, Control & 0x0F)) ||
          EFI_ERROR(ClockRead(Hub, CLOCK_REG_ENABLE, &Enable)) ||
          EFI_ERROR(ClockWrite(Hub, CLOCK_REG_ENABLE, Enable | 0x33)) ||
          EFI_ERROR(ClockWrite(Hub, CLOCK_REG_WATCHDOG, ClockWatchdogCount(T)))) {
        return EFI_UNSUPPORTED;
      }
      return EFI_SUCCESS;
    }
    case FAILSAFE_STATUS: {
      UINT8 S0, S1;
      if (EFI_ERROR(ClockRead(Hub, CLOCK_REG_STATUS0, &S0)) ||
          EFI_ERROR(ClockRead(Hub, CLOCK_REG_STATUS1, &S1))) {
        return EFI_UNSUPPORTED;
      }
      if (S1 & 1) ClockWrite(Hub, CLOCK_REG_STATUS1, S1);  // write back to clear
      return ((S0 & 1) || (S1 & 1) || FlagsFired()) ? EFI_TIMEOUT : EFI_SUCCESS;
    }
  }
  return EFI_UNSUPPORTED;
}

// --- SMBus watchdog devices -------------------------------------------------------------

EFI_STATUS DeviceRead(UINT8 Address, UINT8 *Value) {
  return Address == SMBUS_DEVICE_ASF ? AsfReadByte(Address, SMBUS_DEVICE_REGISTER, Value)
                                     : I2cReadByte(Address, SMBUS_DEVICE_REGISTER, Value);
}

EFI_STATUS DeviceWrite(UINT8 Address, UINT8 Value) {
  return Address == SMBUS_DEVICE_ASF ? AsfWriteByte(Address, SMBUS_DEVICE_REGISTER, Value)
                                     : I2cWriteByte(0, Address, SMBUS_DEVICE_REGISTER, Value);
}

EFI_STATUS DevicesStop() {
  BOOLEAN Answered = FALSE;
  for (UINT8 Address : SMBUS_DEVICE_ADDRESSES) {
    UINT8 Value;
    if (EFI_ERROR(DeviceRead(Address, &Value))) continue;
    Answered = TRUE;
    if (Value >= 0x40) {
      DeviceWrite(Address, 1);
      DeviceWrite(Address, 1);
    }
  }
  return Answered ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

EFI_STATUS DevicesOperation(TUNING_HUB *Hub, FAILSAFE_OPERATION Operation, UINT32 T) {
  switch (Operation) {
    case FAILSAFE_STOP:
    case FAILSAFE_CLEAR:
      return DevicesStop();
    case FAILSAFE_FORCE:
      T = 0;
      [[fallthrough]];
    case FAILSAFE_START: {
      DevicesStop();
      BOOLEAN Accepted = FALSE;
      for (UINT8 Address : SMBUS_DEVICE_ADDRESSES) {
        if (!EFI_ERROR(DeviceWrite(Address, SmbusDeviceTimerCode(T)))) Accepted = TRUE;
      }
      return Accepted ? EFI_SUCCESS : EFI_UNSUPPORTED;
    }
    case FAILSAFE_STATUS: {
      BOOLEAN Answered = FALSE, Fired = FALSE;
      for (UINT8 Address : SMBUS_DEVICE_ADDRESSES) {
        UINT8 Value;
        if (EFI_ERROR(DeviceRead(Address, &Value))) continue;
        Answered = TRUE;
        if (Value & 0x40) Fired = TRUE;
      }
      if (!Answered) return EFI_UNSUPPORTED;
      return (Fired || FlagsFired()) ? EFI_TIMEOUT : EFI_SUCCESS;
    }
  }
  return EFI_UNSUPPORTED;
}

// --- boot-attempt counter ---------------------------------------------------------------

EFI_STATUS CounterOperation(FAILSAFE_OPERATION Operation) {
  UINT32 Flags = FailsafeReadFlags();
  UINT32 Counter = (Flags & FAILSAFE_FLAG_COUNTER) >> FAILSAFE_FLAG_COUNTER_SHIFT;
  switch (Operation) {
    case FAILSAFE_START:
      if (Counter >= FAILSAFE_COUNTER_LIMIT) return EFI_UNSUPPORTED;
      return FailsafeWriteFlags((Flags & ~FAILSAFE_FLAG_COUNTER) |
                                ((Counter + 1) << FAILSAFE_FLAG_COUNTER_SHIFT));
    case FAILSAFE_STOP:
      return FailsafeWriteFlags(Flags & ~(FAILSAFE_FLAG_COUNTER | FAILSAFE_FLAG_RESET_PENDING));
    case FAILSAFE_FORCE:
      return FailsafeWriteFlags(Flags | FAILSAFE_FLAG_RESET_PENDING);
    case FAILSAFE_STATUS:
      if (Counter >= FAILSAFE_COUNTER_LIMIT) {
        Flags = (Flags & ~FAILSAFE_FLAG_COUNTER) | FAILSAFE_FLAG_FIRED_HIGH;
        FailsafeWriteFlags(Flags);
      }
      return (Flags & FAILSAFE_FLAG_FIRED) ? EFI_TIMEOUT : EFI_SUCCESS;
    case FAILSAFE_CLEAR:
      // Callers rely on this answer although the flags changed: it is the only device
      // whose Clear leaves the others' results alone.
      FailsafeWriteFlags(Flags & (FAILSAFE_FLAG_FOREIGN | FAILSAFE_FLAG_RESET_PENDING));
      return EFI_UNSUPPORTED;
  }
  return EFI_UNSUPPORTED;
}

// --- delay ------------------------------------------------------------------------------

EFI_STATUS DelayStart(TUNING_HUB *Hub, UINT32 Value, TUNING_FAILSAFE_REQUEST *Request) {
  UINT64 Microseconds;
  if (Value & TUNING_FAILSAFE_DELAY_MICROSECONDS) {
    Microseconds = Value & ~TUNING_FAILSAFE_DELAY_MICROSECONDS;
    if (Request != nullptr) Request->Value = Value & ~TUNING_FAILSAFE_DELAY_MICROSECONDS;
  } else {
    Microseconds = (UINT64)Value * 1000;
  }
  UINT32 PmBase = Hub->Protocol.PmBase != 0 ? Hub->Protocol.PmBase : TUNING_PM_BASE;
  return PmTimerStall(Microseconds, (UINT16)PmBase);
}

}  // namespace

UINT16 SioWatchdogCount(UINT32 T, UINT8 *Mode) {
  if (T < SIO_SECONDS_FROM) {
    *Mode = SIO_MODE_64MS;
    return T < 128 ? 2 : (UINT16)(T / 64);
  }
  *Mode = SIO_MODE_SECONDS;
  UINT32 Seconds = T / 1000;
  return Seconds > 0xFFFF ? 0xFFFF : (UINT16)Seconds;
}

UINT8 SmbusWatchdogCount(UINT32 T) {
  if (T == 0) return 1;
  UINT64 Units = ((UINT64)T + 299) / 300;
  return Units > 63 ? 63 : (UINT8)Units;
}

UINT32 FchWatchdogCount(UINT32 T) {
  if (T == 0) return 2;
  UINT64 Seconds = ((UINT64)T + 999) / 1000 + 1;
  return Seconds > 64 ? 64 : (UINT32)Seconds;
}

UINT8 ClockWatchdogCount(UINT32 T) {
  // Six count bits in 300 ms units less one; below 300 ms the shortest count, and never
  // into the two enable bits.
  UINT32 Units = T / 300;
  UINT32 Count = Units == 0 ? 0 : Units - 1;
  return (UINT8)((Count > 0x3F ? 0x3F : Count) | 0xC0);
}

UINT8 SmbusDeviceTimerCode(UINT32 T) {
  if (T < 2000) return 0x81;
  if (T < 4000) return 0x91;
  if (T < 8000) return 0xA1;
  return 0xB1;
}

VOID FailsafeProbeDevices(TUNING_HUB *Hub) {
  TUNING_FAILSAFE_STATE &S = Hub->Failsafe;
  for (TUNING_DEVICE_ENTRY &Entry : S.Devices) {
    Entry.Presence = TUNING_DEVICE_ABSENT;
    Entry.Address = 0;
  }
  for (UINTN Address = PROBE_FIRST; Address <= PROBE_LAST; Address += 2) {
    UINT8 Block[TUNING_SMBUS_BLOCK_SIZE];
    UINT8 Count;
    if (EFI_ERROR(SmbusReadBlock((UINT8)Address, 0, Block, &Count))) continue;
    UINT8 Type = TYPE_UNKNOWN;
    for (const SIGNATURE_RECORD &Record : mSignatures) {
      BOOLEAN Match = TRUE;
      for (UINTN I = 0; I < Record.Count; ++I) {
        const SIGNATURE_TEST &Test = Record.Tests[I];
        if ((Block[Test.Offset] & Test.Mask) != Test.Value) Match = FALSE;
      }
      if (Match) {
        Type = Record.Type;
        break;
      }
    }
    S.Devices[Type] = {TUNING_DEVICE_PRESENT, (UINT8)Address};
  }
  S.Devices[TYPE_CLOCK] = {TUNING_DEVICE_PRESENT, CLOCK_ADDRESS};
  S.ClockPageKnown = FALSE;
  if (Present(Hub, TYPE_SMBUS_WATCHDOG)) {
    SmbusBlockWriteByte(S.Devices[TYPE_SMBUS_WATCHDOG].Address, SMBUS_WATCHDOG_INIT_COMMAND,
                        SMBUS_WATCHDOG_INIT_VALUE);
  }
  if (FchDriverPresent(Hub)) {
    MmioWrite8(FCH_PM_WATCHDOG_DECODE, MmioRead8(FCH_PM_WATCHDOG_DECODE) | 0x80);
  }
  S.Probed = TRUE;
}

EFI_STATUS FailsafeDeviceOperation(TUNING_HUB *Hub, UINT32 Device, FAILSAFE_OPERATION Operation,
                                   UINT32 Value, TUNING_FAILSAFE_REQUEST *Request) {
  switch (Device) {
    case TUNING_FAILSAFE_DEVICE_SIO_WATCHDOG:
      if (Operation == FAILSAFE_START) return SioStart(Hub, Value);
      if (Operation == FAILSAFE_FORCE) return SioStart(Hub, 0);
      if (Operation == FAILSAFE_STOP) return SioStop(Hub);
      return EFI_UNSUPPORTED;
    case TUNING_FAILSAFE_DEVICE_BOARD_WATCHDOG:
      return BoardOperation(Hub, Operation, Value);
    case TUNING_FAILSAFE_DEVICE_CLOCK_WATCHDOG:
      return ClockOperation(Hub, Operation, Value);
    case TUNING_FAILSAFE_DEVICE_SMBUS_WATCHDOG:
      return DevicesOperation(Hub, Operation, Value);
    case TUNING_FAILSAFE_DEVICE_COUNTER:
      return CounterOperation(Operation);
    case TUNING_FAILSAFE_DEVICE_DELAY:
      return Operation == FAILSAFE_START ? DelayStart(Hub, Value, Request) : EFI_UNSUPPORTED;
    default:
      return EFI_UNSUPPORTED;
  }
}

}  // namespace tuning_hub

// The failsafe's devices and their five routines: Start, Stop, Force, Status, Clear.
#include "fch_registers.h"
#include "board_buses.h"
#include "clock_generator_access.h"
#include "failsafe.h"
#include "library/io.h"

namespace tuning_hub {
namespace {

// Super I/O watchdog, logical device 7. Start loads the count, sets the mode in the high
// nibble of the control register and the bits of 0xF1, and writes 0x17 to 0xF4 and 0 to
// 0x75; Stop undoes each of these the other way round (0x17 to 0x75).
constexpr UINT8 SIO_WATCHDOG_LDN = 7;
constexpr UINT8 SIO_REG_28 = 0x28;
constexpr UINT8 SIO_REG_28_START_CLEAR = 0x02;  // cleared by Start
constexpr UINT8 SIO_WDT_CONTROL = 0x72;
constexpr UINT8 SIO_WDT_COUNT_LOW = 0x73, SIO_WDT_COUNT_HIGH = 0x74;
constexpr UINT8 SIO_WDT_REG_75 = 0x75, SIO_WDT_REG_F0 = 0xF0, SIO_WDT_REG_F1 = 0xF1,
                SIO_WDT_REG_F4 = 0xF4;
constexpr UINT8 SIO_WDT_CONTROL_MODE = 0xF0;    // the mode nibble; the low one is kept
constexpr UINT8 SIO_WDT_CONTROL_ENABLE = 0x10;  // in both modes; Stop clears it
constexpr UINT8 SIO_WDT_F1_BITS = 0x44;         // set by Start, cleared by Stop
constexpr UINT8 SIO_WDT_RUN_STOP_VALUE = 0x17;  // 0xF4 while running, 0x75 while stopped
// Up to 15000 ms the count is in 64 ms units (15000 / 64 = 234); from 15001 ms it is in whole
// seconds, so 15001 gives 15.
constexpr UINT32 SIO_SECONDS_FROM = 15001;
constexpr UINT8 SIO_MODE_64MS = 0x30, SIO_MODE_SECONDS = 0x90;
// This equals two 64 ms units, so the fixed count of 2 below it meets 128 / 64 = 2 without a jump.
constexpr UINT32 SIO_SHORTEST_FROM = 128;  // below it the count is 2
constexpr UINT16 SIO_SHORTEST_COUNT = 2;
constexpr UINT32 SIO_UNIT_64MS = 64;
// SioStop clears only bit 0x10 to disable the watchdog, so both mode values must contain it;
// otherwise Stop would leave one mode enabled.
static_assert((SIO_MODE_64MS & SIO_WDT_CONTROL_ENABLE) != 0 &&
              (SIO_MODE_SECONDS & SIO_WDT_CONTROL_ENABLE) != 0);

// Board watchdog drivers.
constexpr UINT8 SMBUS_WATCHDOG_REGISTER = 9;
constexpr UINT8 SMBUS_WATCHDOG_INIT_COMMAND = 6, SMBUS_WATCHDOG_INIT_VALUE = 0x1A;
constexpr UINT8 SMBUS_WATCHDOG_START_BIT = 0x40;  // set by Start, with the count in bits 0-5
constexpr UINT8 SMBUS_WATCHDOG_EXPIRED = 0x80, SMBUS_WATCHDOG_COUNT_MASK = 0x3F;
constexpr UINT8 SMBUS_WATCHDOG_NOT_FIRED_COUNT = 2;  // expired with this count is no firing
constexpr UINT32 SMBUS_WATCHDOG_UNIT_MS = 300;
constexpr UINT32 FCH_WATCHDOG_LONGEST_SECONDS = 64;

// Clock-generator watchdog (paged registers).
constexpr UINT16 CLOCK_REG_CONTROL = 9, CLOCK_REG_ENABLE = 704, CLOCK_REG_WATCHDOG = 709,
                 CLOCK_REG_STATUS0 = 762, CLOCK_REG_STATUS1 = 763;
constexpr UINT8 CLOCK_CONTROL_KEEP = 0x0F;      // Start clears the high nibble
constexpr UINT8 CLOCK_ENABLE_WATCHDOG = 0x33;   // ORed in by Start
constexpr UINT8 CLOCK_STATUS_EXPIRED = 0x01;    // in both status registers
constexpr UINT8 CLOCK_WATCHDOG_ENABLE = 0xC0, CLOCK_WATCHDOG_COUNT_MASK = 0x3F;
constexpr UINT32 CLOCK_WATCHDOG_UNIT_MS = 300;

// SMBus watchdog devices, register 4; the last one is on the ASF bus.
constexpr UINT8 SMBUS_DEVICE_ADDRESSES[] = {0x20, 0x22, 0x24, 0x26, 0x28, 0x2A};
constexpr UINT8 SMBUS_DEVICE_ASF = 0x2A;
constexpr UINT8 SMBUS_DEVICE_REGISTER = 4;
constexpr UINT8 SMBUS_DEVICE_FIRED = 0x40;  // Stop acts on any value from here up
constexpr UINT8 SMBUS_DEVICE_STOP = 1;

// Signature records of the SMBus probe.
struct SIGNATURE_TEST {
  UINT8 Offset, Mask, Value;
};
// A record matches when each of its first Count tests holds, a test being (Block[Offset] & Mask)
// == Value. Count must stay between 1 and 2: zero would match every device, and more would run
// past Tests.
struct SIGNATURE_RECORD {
  UINT8 Count;
  SIGNATURE_TEST Tests[2];
  UINT8 Type;
};
// The masks decide how strict a test is: with 0x0F at offset 8, a byte of 0x31 still passes for
// type 1, while type 2 needs exactly 0xA5.
constexpr SIGNATURE_RECORD mSignatures[] = {
    {2, {{7, 0xFF, 0x50}, {8, 0x0F, 0x01}}, 1},
    {2, {{7, 0xFF, 0x5A}, {8, 0xFF, 0xA5}}, 2},
};
constexpr UINT8 PROBE_FIRST = 0xD2, PROBE_LAST = 0xDE;
// These values index Failsafe.Devices, and the signature records carry them as Type, so the table
// must have an entry for index 4.
constexpr UINT8 TYPE_CLOCK = 0, TYPE_SMBUS_WATCHDOG = 1, TYPE_FCH_ENABLE = 2, TYPE_UNKNOWN = 4;
constexpr UINT8 CLOCK_ADDRESS = TUNING_CLOCK_GENERATOR_ADDRESS;

BOOLEAN Present(TUNING_HUB *Hub, UINT8 Type) {
  return Hub->Failsafe.Devices[Type].Presence == TUNING_DEVICE_PRESENT;
}

// The status routines add this stored failure to what the hardware says, so a device that answers
// keeps reporting a time-out after its own fired bit is gone, until the flag is cleared.
BOOLEAN FlagsFired() { return (FailsafeReadFlags() & FAILSAFE_FLAG_FIRED) != 0; }

// --- Super I/O watchdog -----------------------------------------------------------------

EFI_STATUS SioStop(TUNING_HUB *Hub) {
  SIO_CONFIG_GUARD Guard(SIO_WATCHDOG_LDN);
  SioWrite(SIO_WDT_REG_F1, SioRead(SIO_WDT_REG_F1) & (UINT8)~SIO_WDT_F1_BITS);
  SioWrite(SIO_WDT_REG_F4, 0);
  SioWrite(SIO_WDT_REG_75, SIO_WDT_RUN_STOP_VALUE);
  SioWrite(SIO_WDT_CONTROL, SioRead(SIO_WDT_CONTROL) & (UINT8)~SIO_WDT_CONTROL_ENABLE);
  SioWrite(SIO_WDT_COUNT_LOW, 0);
  SioWrite(SIO_WDT_COUNT_HIGH, 0);
  // An absent Super I/O reads all ones.
  return SioRead(SIO_WDT_COUNT_LOW) == 0 ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

// Arms the watchdog for T milliseconds and checks by read-back. T = 0 is valid and gives the
// shortest count, which is how Force uses it.
EFI_STATUS SioStart(TUNING_HUB *Hub, UINT32 T) {
  // The stop comes before this function opens its own guard, because SioStop holds one for its
  // whole body. Its result is ignored: the read-back at the end detects an absent chip.
  SioStop(Hub);
  UINT8 Mode;
  UINT16 Count = SioWatchdogCount(T, &Mode);
  SIO_CONFIG_GUARD Guard(SIO_WATCHDOG_LDN);
  SioWrite(SIO_REG_28, SioRead(SIO_REG_28) & (UINT8)~SIO_REG_28_START_CLEAR);
  SioWrite(SIO_WDT_COUNT_LOW, (UINT8)Count);
  SioWrite(SIO_WDT_COUNT_HIGH, (UINT8)(Count >> 8));
  // The mode nibble holds the enable bit, so it is written after both count bytes; enabling first
  // would run the watchdog on the zero count SioStop left.
  SioWrite(SIO_WDT_CONTROL,
           (UINT8)((SioRead(SIO_WDT_CONTROL) & (UINT8)~SIO_WDT_CONTROL_MODE) | Mode));
  SioWrite(SIO_WDT_REG_75, 0);
  SioWrite(SIO_WDT_REG_F0, 0);
  SioWrite(SIO_WDT_REG_F1, SIO_WDT_F1_BITS);
  SioWrite(SIO_WDT_REG_F4, SIO_WDT_RUN_STOP_VALUE);
  // The watchdog runs only if the chip took the count and the mode.
  BOOLEAN Armed = SioRead(SIO_WDT_COUNT_LOW) == (UINT8)Count &&
                  SioRead(SIO_WDT_COUNT_HIGH) == (UINT8)(Count >> 8) &&
                  (SioRead(SIO_WDT_CONTROL) & SIO_WDT_CONTROL_MODE) == Mode;
  // The mode comparison matters for an absent chip: a saturated count of 0xFFFF would match two
  // reads of 0xFF, but a control nibble of 0xF0 equals neither mode.
  return Armed ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

// --- board watchdog: SMBus and FCH drivers ------------------------------------------

BOOLEAN FchDriverPresent(TUNING_HUB *Hub) {
  // Evaluated afresh on each call, so the FCH driver can become unsupported after the probe if the
  // clock control turns active.
  return Present(Hub, TYPE_FCH_ENABLE) &&
         (MmioRead32(FCH_CLOCK_STATUS) & FCH_CLOCK_CONTROL_ACTIVE) == 0;  // not while the FCH's clock control runs
}

// The count and the start bit go out in one byte: T = 1000 rounds up to 4 units, so 0x44 is
// written.
EFI_STATUS SmbusDriverStart(TUNING_HUB *Hub, UINT32 T) {
  if (!Present(Hub, TYPE_SMBUS_WATCHDOG)) return EFI_UNSUPPORTED;
  UINT8 Address = Hub->Failsafe.Devices[TYPE_SMBUS_WATCHDOG].Address;
  UINT8 Old;
  SmbusBlockReadByte(Address, 0, &Old);
  // The register is zeroed first so that a running count is stopped before the new one is loaded.
  SmbusBlockWriteByte(Address, SMBUS_WATCHDOG_REGISTER, 0);
  EFI_STATUS Status =
      SmbusBlockWriteByte(Address, SMBUS_WATCHDOG_REGISTER,
                          SmbusWatchdogCount(T) | SMBUS_WATCHDOG_START_BIT);
  if (!EFI_ERROR(Status)) Hub->Failsafe.SmbusWatchdogActive = TRUE;
  return Status;
}

EFI_STATUS SmbusDriverStop(TUNING_HUB *Hub) {
  if (!Present(Hub, TYPE_SMBUS_WATCHDOG)) return EFI_UNSUPPORTED;
  // Cleared before the write, so the hub regards the watchdog as inactive even if the bus write
  // fails.
  Hub->Failsafe.SmbusWatchdogActive = FALSE;
  return SmbusBlockWriteByte(Hub->Failsafe.Devices[TYPE_SMBUS_WATCHDOG].Address,
                             SMBUS_WATCHDOG_REGISTER, 0);
}

EFI_STATUS SmbusDriverStatus(TUNING_HUB *Hub) {
  if (!Present(Hub, TYPE_SMBUS_WATCHDOG)) return EFI_UNSUPPORTED;
  UINT8 Value;
  EFI_STATUS Status =
      SmbusBlockReadByte(Hub->Failsafe.Devices[TYPE_SMBUS_WATCHDOG].Address, 0, &Value);
  // A device that does not answer counts as missing, not as fired, so a bus error cannot mark the
  // boot as failed.
  if (EFI_ERROR(Status)) return EFI_UNSUPPORTED;
  // For example 0x85 (expired, count 5) is a firing, while 0x82 (expired, count 2) is not.
  return ((Value & SMBUS_WATCHDOG_EXPIRED) &&
          (Value & SMBUS_WATCHDOG_COUNT_MASK) != SMBUS_WATCHDOG_NOT_FIRED_COUNT)
             ? EFI_TIMEOUT
             : EFI_SUCCESS;
}

EFI_STATUS FchDriverStart(TUNING_HUB *Hub, UINT32 T) {
  if (!FchDriverPresent(Hub)) return EFI_UNSUPPORTED;
  // The count goes in before the control byte, so the watchdog starts on the new time.
  MmioWrite32(FCH_WATCHDOG_COUNT, FchWatchdogCount(T));
  // Twice on purpose: the start sequence of this watchdog writes the control byte twice.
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

// Both arguments are evaluated before the call, so both drivers run even if one succeeds. C++
// leaves their order open, so neither driver may depend on the other having run first. Any other
// error is reduced to EFI_UNSUPPORTED.
EFI_STATUS EitherAccepted(EFI_STATUS A, EFI_STATUS B) {
  return (A == EFI_SUCCESS || B == EFI_SUCCESS) ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

EFI_STATUS BoardOperation(TUNING_HUB *Hub, FAILSAFE_OPERATION Operation, UINT32 T) {
  switch (Operation) {
    case FAILSAFE_FORCE:
      // Zero selects the short counts: the SMBus driver writes 0x41 and the FCH driver a count of
      // 2.
      T = 0;
      [[fallthrough]];
    case FAILSAFE_START:
      return EitherAccepted(SmbusDriverStart(Hub, T), FchDriverStart(Hub, T));
    case FAILSAFE_STOP:
    case FAILSAFE_CLEAR:
      return EitherAccepted(SmbusDriverStop(Hub), FchDriverStop(Hub));
    case FAILSAFE_STATUS: {
      EFI_STATUS A = SmbusDriverStatus(Hub), B = FchDriverStatus(Hub);
      // Checked before the stored flag, so a board with neither driver answers unsupported even
      // when an earlier failure is recorded.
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
  // The value read is not needed; the read tests whether the generator answers. The probe marks
  // the clock entry present without asking it, so absence shows up here.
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
          (Latched & CLOCK_STATUS_EXPIRED)) {
        // Latched has the expired bit set, and writing the value back is what clears it.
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
      // The chain stops at the first failed access. The watchdog register comes last because
      // ClockWatchdogCount includes the enable bits; the control and enable registers must be
      // ready by then. After a failure the earlier writes stay in place.
      if (EFI_ERROR(ClockRead(Hub, CLOCK_REG_CONTROL, &Control)) ||
          EFI_ERROR(ClockWrite(Hub, CLOCK_REG_CONTROL, Control & CLOCK_CONTROL_KEEP)) ||
          EFI_ERROR(ClockRead(Hub, CLOCK_REG_ENABLE, &Enable)) ||
          EFI_ERROR(ClockWrite(Hub, CLOCK_REG_ENABLE, Enable | CLOCK_ENABLE_WATCHDOG)) ||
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
      // This makes Status consume the expiry in 763: a later call may no longer see it, so the
      // caller has to record the time-out, as the boot check does in the flag word.
      if (S1 & CLOCK_STATUS_EXPIRED) ClockWrite(Hub, CLOCK_REG_STATUS1, S1);  // write back to clear
      return ((S0 & CLOCK_STATUS_EXPIRED) || (S1 & CLOCK_STATUS_EXPIRED) || FlagsFired())
                 ? EFI_TIMEOUT
                 : EFI_SUCCESS;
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

// Devices that do not answer are skipped; one answer is enough for success, even when nothing had
// to be stopped.
EFI_STATUS DevicesStop() {
  BOOLEAN Answered = FALSE;
  for (UINT8 Address : SMBUS_DEVICE_ADDRESSES) {
    UINT8 Value;
    if (EFI_ERROR(DeviceRead(Address, &Value))) continue;
    Answered = TRUE;
    // The comparison covers more than the fired bit: the timer codes 0x81 to 0xB1 are also above
    // 0x40, so a register that still holds one is stopped too.
    if (Value >= SMBUS_DEVICE_FIRED) {
      // Twice on purpose: the stop sequence of these devices writes the stop value twice.
      DeviceWrite(Address, SMBUS_DEVICE_STOP);
      DeviceWrite(Address, SMBUS_DEVICE_STOP);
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
      // The result is ignored, since the writes below find out for themselves which devices
      // answer.
      DevicesStop();
      BOOLEAN Accepted = FALSE;
      for (UINT8 Address : SMBUS_DEVICE_ADDRESSES) {
        // The same code goes to every address, and one successful write is enough for the whole
        // group.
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
        // Tests the bit rather than the range DevicesStop uses: 0x81 has bit 0x40 clear, so a
        // timer code alone is not taken for a firing.
        if (Value & SMBUS_DEVICE_FIRED) Fired = TRUE;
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
      // At the limit the count is left alone, so it cannot grow further, and Status can still find
      // it there.
      if (Counter >= FAILSAFE_COUNTER_LIMIT) return EFI_UNSUPPORTED;
      return FailsafeWriteFlags((Flags & ~FAILSAFE_FLAG_COUNTER) |
                                ((Counter + 1) << FAILSAFE_FLAG_COUNTER_SHIFT));
    case FAILSAFE_STOP:
      return FailsafeWriteFlags(Flags & ~(FAILSAFE_FLAG_COUNTER | FAILSAFE_FLAG_RESET_PENDING));
    case FAILSAFE_FORCE:
      // Only records that a reset is wanted, so the next boot check clears the devices instead of
      // reporting a failure; the reset itself must come from another device.
      return FailsafeWriteFlags(Flags | FAILSAFE_FLAG_RESET_PENDING);
    case FAILSAFE_STATUS:
      // The full count is exchanged for the fired flag in one write. The count restarts at zero
      // while the failure stays recorded, and the answer below uses the updated word.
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
    // The caller's request is changed too: it gets the plain number back without the unit bit.
    if (Request != nullptr) Request->Value = Value & ~TUNING_FAILSAFE_DELAY_MICROSECONDS;
  } else {
    // Widened before multiplying, since anything above 4294967 ms would overflow 32 bits.
    Microseconds = (UINT64)Value * 1000;
  }
  UINT32 PmBase = Hub->Protocol.PmBase != 0 ? Hub->Protocol.PmBase : TUNING_PM_BASE;
  // Adds the requested time before waiting, so it is counted whatever the stall returns.
  gTuningRequestedWaitUs += Microseconds;
  return PmTimerStall(Microseconds, (UINT16)PmBase);
}

}  // namespace

// Rounds down, so the watchdog can fire before T: 200 ms gives 3 units, or 192 ms. FailsafeRun
// adds a margin for this when it starts all devices.
UINT16 SioWatchdogCount(UINT32 T, UINT8 *Mode) {
  if (T < SIO_SECONDS_FROM) {
    *Mode = SIO_MODE_64MS;
    return T < SIO_SHORTEST_FROM ? SIO_SHORTEST_COUNT : (UINT16)(T / SIO_UNIT_64MS);
  }
  *Mode = SIO_MODE_SECONDS;
  UINT32 Seconds = T / 1000;
  // The count registers hold 16 bits; without the cap, 65536 seconds would wrap to 0.
  return Seconds > 0xFFFF ? 0xFFFF : (UINT16)Seconds;
}

// Rounds up to 300 ms units, so 301 ms gives 2. The cap of 63, reached at 18900 ms, keeps the
// count out of the start bit that SmbusDriverStart ORs in. The 64-bit sum keeps a large T from
// wrapping.
UINT8 SmbusWatchdogCount(UINT32 T) {
  if (T == 0) return 1;
  UINT64 Units = ((UINT64)T + SMBUS_WATCHDOG_UNIT_MS - 1) / SMBUS_WATCHDOG_UNIT_MS;
  return Units > SMBUS_WATCHDOG_COUNT_MASK ? SMBUS_WATCHDOG_COUNT_MASK : (UINT8)Units;
}

// Rounds up to seconds and adds one more: 1500 ms gives 2 + 1 = 3. From 62001 ms on the result is
// 64, the cap.
UINT32 FchWatchdogCount(UINT32 T) {
  if (T == 0) return 2;
  UINT64 Seconds = ((UINT64)T + 999) / 1000 + 1;
  return Seconds > FCH_WATCHDOG_LONGEST_SECONDS ? FCH_WATCHDOG_LONGEST_SECONDS : (UINT32)Seconds;
}

UINT8 ClockWatchdogCount(UINT32 T) {
  // Six count bits in 300 ms units less one; below 300 ms the shortest count, and never
  // into the two enable bits.
  UINT32 Units = T / CLOCK_WATCHDOG_UNIT_MS;
  // The test for zero keeps the subtraction from wrapping. 900 ms is 3 units, stored as 2, and
  // returns 0xC2; from 19200 ms on the result is 0xFF.
  UINT32 Count = Units == 0 ? 0 : Units - 1;
  return (UINT8)((Count > CLOCK_WATCHDOG_COUNT_MASK ? CLOCK_WATCHDOG_COUNT_MASK : Count) |
                 CLOCK_WATCHDOG_ENABLE);
}

// Picks one of four steps; each limit belongs to the longer step, so 1999 gives 0x81 and 2000
// gives 0x91. Anything from 8000 ms up shares the last code.
UINT8 SmbusDeviceTimerCode(UINT32 T) {
  if (T < 2000) return 0x81;
  if (T < 4000) return 0x91;
  if (T < 8000) return 0xA1;
  return 0xB1;
}

// Fills the device table that the Present checks rely on, so it has to run before any board or
// clock operation. It can run again, since it starts by emptying the table.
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
    // A device that answers but matches no record is still noted, under the unknown type.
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
    // One entry per type: if two addresses yield the same type, the higher one replaces the lower.
    S.Devices[Type] = {TUNING_DEVICE_PRESENT, (UINT8)Address};
  }
  // Set after the scan and without a bus access, so the clock entry is always present; ClockStop
  // and the reads find out whether the generator answers.
  S.Devices[TYPE_CLOCK] = {TUNING_DEVICE_PRESENT, CLOCK_ADDRESS};
  S.ClockPageKnown = FALSE;
  if (Present(Hub, TYPE_SMBUS_WATCHDOG)) {
    SmbusBlockWriteByte(S.Devices[TYPE_SMBUS_WATCHDOG].Address, SMBUS_WATCHDOG_INIT_COMMAND,
                        SMBUS_WATCHDOG_INIT_VALUE);
  }
  // Must follow the scan, because FchDriverPresent looks up the entry it filled. The
  // read-modify-write keeps the register's other bits.
  if (FchDriverPresent(Hub)) {
    MmioWrite8(FCH_PM_WATCHDOG_DECODE,
               MmioRead8(FCH_PM_WATCHDOG_DECODE) | FCH_PM_WATCHDOG_DECODE_ENABLE);
  }
  S.Probed = TRUE;
}

// Handles one device code per call; FailsafeRun expands the code for all devices. Unsupported
// combinations answer EFI_UNSUPPORTED, which its loop counts as neither accepted nor fired.
// Request matters only to the delay.
EFI_STATUS FailsafeDeviceOperation(TUNING_HUB *Hub, UINT32 Device, FAILSAFE_OPERATION Operation,
                                   UINT32 Value, TUNING_FAILSAFE_REQUEST *Request) {
  switch (Device) {
    case TUNING_FAILSAFE_DEVICE_SIO_WATCHDOG:
      if (Operation == FAILSAFE_START) return SioStart(Hub, Value);
      // Zero becomes count 2 in the 64 ms mode, so the reset follows after about 128 ms.
      if (Operation == FAILSAFE_FORCE) return SioStart(Hub, 0);
      if (Operation == FAILSAFE_STOP) return SioStop(Hub);
      // Status and Clear end here: this watchdog does not report a firing, so the boot check
      // learns nothing from it.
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
      // A delay has nothing to stop, force, query or clear, so only Start is accepted; it returns
      // after the wait.
      return Operation == FAILSAFE_START ? DelayStart(Hub, Value, Request) : EFI_UNSUPPORTED;
    default:
      return EFI_UNSUPPORTED;
  }
}

}  // namespace tuning_hub

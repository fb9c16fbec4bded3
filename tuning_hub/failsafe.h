// The overclock failsafe: hardware watchdogs that reset a boot with tuned settings when it
// hangs, a boot-attempt counter and the "failsafe fired" state in a CMOS flag word, and a
// calibrated delay.
#pragma once

#include "hub.h"

namespace tuning_hub {

// TUNING_FAILSAFE_FLAGS: a UINT32 in the upper CMOS bank at 0xC0 (bits 0-7) - 0xC3.
enum : UINT32 {
  FAILSAFE_FLAG_FOREIGN = 1u << 0,  // not the hub's: kept by every update
  FAILSAFE_FLAG_COUNTER_SHIFT = 1,
  FAILSAFE_FLAG_COUNTER = 3u << 1,
  FAILSAFE_FLAG_RESET_PENDING = 1u << 3,
  FAILSAFE_FLAG_FIRED = 3u << 4,
  FAILSAFE_FLAG_FIRED_HIGH = 1u << 5,
  FAILSAFE_FLAG_NOTICE = 1u << 6,
  FAILSAFE_FLAG_ACKNOWLEDGED = 1u << 7,
};
inline constexpr UINT8 FAILSAFE_CMOS_INDEX = 0xC0;
inline constexpr UINT32 FAILSAFE_COUNTER_LIMIT = 3;
// What the watchdogs get beyond the wait when every device starts at once: more than the
// coarsest count's rounding (300 ms) plus the wait's own bus time.
inline constexpr UINT32 FAILSAFE_WAIT_MARGIN_MS = 500;

// Operations, in the order of a device's routine table.
enum FAILSAFE_OPERATION : UINT32 {
  FAILSAFE_START, FAILSAFE_STOP, FAILSAFE_FORCE, FAILSAFE_STATUS, FAILSAFE_CLEAR,
};

// The flag word. A word that this hub cannot have written (bits 8-31 not clear: a new
// board's 0xFF, or random bytes after a battery loss) reads as a clean word: counter 0,
// nothing pending, not fired, with bit 0 kept.
UINT32 FailsafeReadFlags();
// Writes the word, low byte first, and reads it back. EFI_SUCCESS; EFI_DEVICE_ERROR when
// the CMOS does not hold what was written.
EFI_STATUS FailsafeWriteFlags(UINT32 Flags);

// Watchdog counts for a time-out of T ms.
UINT16 SioWatchdogCount(UINT32 T, UINT8 *Mode);
UINT8 SmbusWatchdogCount(UINT32 T);   // 300 ms units, 1-63
UINT32 FchWatchdogCount(UINT32 T);    // seconds, 2-64
UINT8 ClockWatchdogCount(UINT32 T);   // register 709 value (0xC0-0xFF)
UINT8 SmbusDeviceTimerCode(UINT32 T); // register 4 value

// The watchdogs' time-out when every device starts with Value: the wait plus the margin.
UINT32 FailsafeWatchdogTimeFor(UINT32 Value);

// Runs Operation on the device(s) Device names (8: all) in the dispatch order and
// combines the answers as the slot of that operation does. Value is the time-out for
// Start; Request (may be NULL) gets the delay's rewritten Value.
EFI_STATUS FailsafeRun(TUNING_HUB *Hub, FAILSAFE_OPERATION Operation, UINT32 Device,
                       UINT32 Value, TUNING_FAILSAFE_REQUEST *Request);
// One operation on one device. EFI_UNSUPPORTED for a device that is absent or lacks it.
EFI_STATUS FailsafeDeviceOperation(TUNING_HUB *Hub, UINT32 Device, FAILSAFE_OPERATION Operation,
                                   UINT32 Value, TUNING_FAILSAFE_REQUEST *Request);
// Fills the device-type table by probing the SMBus and initialises the board-watchdog
// drivers (once per boot).
VOID FailsafeProbeDevices(TUNING_HUB *Hub);

// True when this boot follows a failed one (flag bits 4-5). Takes this boot's watchdog
// status first if nothing did yet, so that engines installed before the failsafe get a
// true answer.
BOOLEAN FailsafeBootFired(TUNING_HUB *Hub);

// Resets the machine now: arms the Super I/O watchdog for 200 ms and waits for it; when
// the watchdog is absent or does not fire, resets through port 0xCF9. Returns only when
// neither reset happened: EFI_DEVICE_ERROR.
EFI_STATUS FailsafeResetNow(TUNING_HUB *Hub);

}  // namespace tuning_hub

// The fan page's view of one fan: FAN_SETTINGS_DATA and the fan's capabilities decoded into
// a curve record, and written back through FAN_CONTROL_PROTOCOL with a journal entry.
#pragma once

#include <cstddef>

#include "setup_companion/fan_control_protocol.h"

namespace setup_gui {

// Fan mode question values the page acts on: manual (the curve editor's) and full speed.
inline constexpr UINT32 FAN_MODE_MANUAL = 2;
inline constexpr UINT32 FAN_MODE_FULL = 3;

// Entry 0 is the control item, entries 1..9 the curve points.
inline constexpr UINTN FAN_CURVE_ENTRIES = 10;

struct FAN_CURVE_POINT {
  UINT32 Temperature;
  UINT32 Duty;  // 0-255
  INT32 Value;
};

struct FAN_CURVE_RECORD {
  UINT32 Byte6;
  UINT32 StartTemp;
  UINT32 MaxTemp;
  UINT32 StartDuty;
  INT32 Count;  // entries used in Points
  FAN_CURVE_POINT Points[FAN_CURVE_ENTRIES];
  UINT8 Signed;
  UINT8 Reserved;  // always 1
  BOOLEAN Absolute;
  UINT32 DutyMode;
  UINT32 Byte7;
  UINT8 MinDuty;
  UINT8 Pad[15];
};
static_assert(sizeof(FAN_CURVE_RECORD) == 168);
static_assert(offsetof(FAN_CURVE_RECORD, Points) == 20 && offsetof(FAN_CURVE_RECORD, Signed) == 140);

// The fan control protocol the page uses; NULL until located.
extern FAN_CONTROL_PROTOCOL *&gFanControl;

// Locates FAN_CONTROL_PROTOCOL once. EFI_SUCCESS; the locate status.
EFI_STATUS LocateFanControl();

// Points a fan's capabilities announce, capped to what the settings record and the curve
// record hold.
UINTN FanCurvePointCount(UINT64 Capabilities);

// Decodes the fan's settings and capabilities. EFI_SUCCESS; EFI_UNSUPPORTED without the
// protocol; the protocol's status (the record is left zeroed).
EFI_STATUS ReadFanCurve(UINT16 FanId, FAN_CURVE_RECORD *Record);
// Encodes the record into the fan's settings and sets them; the change journal gets an
// entry only when the settings were taken. EFI_SUCCESS; EFI_UNSUPPORTED without the
// protocol; EFI_INVALID_PARAMETER for a NULL record; the protocol's status (nothing is set
// when reading failed).
EFI_STATUS WriteFanCurve(UINT16 FanId, const FAN_CURVE_RECORD *Record);

}  // namespace setup_gui

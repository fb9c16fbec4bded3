// Curve records to and from FAN_SETTINGS_DATA.
#include "features/fan_curve.h"

#include "features/features_state.h"
#include "front_end/journal.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/uefi_lib.h"

namespace setup_gui {

FAN_CONTROL_PROTOCOL *&gFanControl = gFeaturesState.FanControl;

namespace {

constexpr UINT64 FAN_CAP_DUTY_MODE = 0x7;
constexpr UINT32 FAN_CAP_POINTS_SHIFT = 3;
constexpr UINT64 FAN_CAP_POINTS_MASK = 0xF;
constexpr UINT64 FAN_CAP_SIGNED = 1u << 7;
constexpr UINT32 FAN_CAP_REFERENCE_SHIFT = 8;
constexpr UINT32 FAN_CAP_MIN_DUTY_SHIFT = 10;
constexpr UINT64 FAN_CAP_MIN_DUTY_MASK = 0x3F;
constexpr UINT32 FAN_REFERENCE_CONTROL = 0;  // words relative to the control word
constexpr UINT32 FAN_REFERENCE_PREVIOUS = 1;  // words relative to the previous point
constexpr UINT32 FAN_REFERENCE_ABSOLUTE = 2;
constexpr UINT16 FAN_WORD_SIGN = 0x8000;

UINT32 Reference(UINT64 Capabilities) { return (UINT32)(Capabilities >> FAN_CAP_REFERENCE_SHIFT) & 3; }

INT32 DecodeWord(UINT16 Word, BOOLEAN Signed) {
  if (Signed && (Word & FAN_WORD_SIGN) != 0) {
    return -(INT32)(Word & ~FAN_WORD_SIGN);
  }
  return Word;
}

UINT16 EncodeWord(INT32 Value, BOOLEAN Signed) {
  if (Value < 0) {
    if (!Signed) {
      return 0;
    }
    INT32 Magnitude = -Value > 0x7FFF ? 0x7FFF : -Value;
    return (UINT16)(FAN_WORD_SIGN | Magnitude);
  }
  return (UINT16)(Value > 0xFFFF ? 0xFFFF : Value);
}

UINT8 Saturate8(UINT32 Value) { return (UINT8)(Value > 255 ? 255 : Value); }

// Both records zeroed, then filled from the protocol.
EFI_STATUS ReadFan(UINT16 FanId, FAN_SETTINGS_DATA *Settings, FAN_DEFAULTS_DATA *Defaults) {
  ZeroMem(Settings, sizeof(*Settings));
  ZeroMem(Defaults, sizeof(*Defaults));
  if (gFanControl == NULL) {
    return EFI_UNSUPPORTED;
  }
  EFI_STATUS Status = gFanControl->GetFanSettings(FanId, Settings);
  if (!EFI_ERROR(Status)) {
    Status = gFanControl->GetFanDefaults(FanId, Defaults);
  }
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "FanCurve: reading fan %x failed: %r\n", FanId, Status));
  }
  return Status;
}

}  // namespace

EFI_STATUS LocateFanControl() {
  if (gFanControl != NULL) {
    return EFI_SUCCESS;
  }
  VOID *Interface = NULL;
  EFI_STATUS Status = gBS->LocateProtocol(&gFanControlProtocolGuid, NULL, &Interface);
  if (EFI_ERROR(Status) || Interface == NULL) {
    DEBUG((DEBUG_ERROR, "FanCurve: no fan control protocol: %r\n", Status));
    return EFI_ERROR(Status) ? Status : EFI_NOT_FOUND;
  }
  gFanControl = (FAN_CONTROL_PROTOCOL *)Interface;
  return EFI_SUCCESS;
}

UINTN FanCurvePointCount(UINT64 Capabilities) {
  UINTN Count = (UINTN)((Capabilities >> FAN_CAP_POINTS_SHIFT) & FAN_CAP_POINTS_MASK);
  // Capabilities can announce up to 15 points; the settings hold FAN_CONTROL_POINT_COUNT.
  if (Count > FAN_CONTROL_POINT_COUNT) Count = FAN_CONTROL_POINT_COUNT;
  if (Count > FAN_CURVE_ENTRIES - 1) Count = FAN_CURVE_ENTRIES - 1;
  return Count;
}

EFI_STATUS ReadFanCurve(UINT16 FanId, FAN_CURVE_RECORD *Record) {
  if (Record == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  ZeroMem(Record, sizeof(*Record));
  FAN_SETTINGS_DATA Settings;
  FAN_DEFAULTS_DATA Defaults;
  EFI_STATUS Status = ReadFan(FanId, &Settings, &Defaults);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  const UINT64 Caps = Defaults.Capabilities;
  Record->StartTemp = Settings.Control[0];
  Record->Byte6 = Settings.Byte6;
  Record->MaxTemp = Settings.Control[2];
  Record->StartDuty = Settings.Control[3];
  Record->Byte7 = Settings.Byte7;
  Record->Points[0] = {Settings.Control[1], Settings.Control[3], (INT32)Settings.ControlWord};
  Record->Count = 1;
  Record->Reserved = 1;
  Record->Signed = (Caps & FAN_CAP_SIGNED) != 0;
  Record->Absolute = Reference(Caps) == FAN_REFERENCE_ABSOLUTE;
  Record->DutyMode = (UINT32)(Caps & FAN_CAP_DUTY_MODE);
  Record->MinDuty = (UINT8)((Caps >> FAN_CAP_MIN_DUTY_SHIFT) & FAN_CAP_MIN_DUTY_MASK);
  if (Record->StartDuty < Record->MinDuty) Record->StartDuty = Record->MinDuty;
  const UINTN Points = FanCurvePointCount(Caps);
  for (UINTN i = 0; i < Points; i++) {
    const FAN_POINT_SETTINGS &Point = Settings.Point[i];
    FAN_CURVE_POINT &Entry = Record->Points[i + 1];
    Entry.Temperature = Point.Temperature;
    Entry.Duty = Record->DutyMode != 0 ? Point.Duty : 0;
    Entry.Value = DecodeWord(Point.Word, Record->Signed);
    if (Reference(Caps) == FAN_REFERENCE_CONTROL) {
      Entry.Value += Record->Points[0].Value;
    } else if (Reference(Caps) == FAN_REFERENCE_PREVIOUS) {
      Entry.Value += Record->Points[i].Value;
    }
    Record->Count++;
  }
  return EFI_SUCCESS;
}

EFI_STATUS WriteFanCurve(UINT16 FanId, const FAN_CURVE_RECORD *Record) {
  if (Record == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  FAN_SETTINGS_DATA New;
  FAN_DEFAULTS_DATA Defaults;
  EFI_STATUS Status = ReadFan(FanId, &New, &Defaults);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  const UINT64 Caps = Defaults.Capabilities;
  const BOOLEAN Signed = (Caps & FAN_CAP_SIGNED) != 0;
  const UINT32 DutyMode = (UINT32)(Caps & FAN_CAP_DUTY_MODE);
  New.Control[0] = (UINT8)Record->StartTemp;
  New.Byte6 = (UINT8)Record->Byte6;
  New.Control[2] = (UINT8)Record->MaxTemp;
  New.Byte7 = (UINT8)Record->Byte7;
  New.Control[3] = Saturate8(Record->StartDuty);
  New.Control[1] = (UINT8)Record->Points[0].Temperature;
  New.ControlWord = (UINT16)Record->Points[0].Value;
  const UINTN Points = FanCurvePointCount(Caps);
  for (UINTN i = 0; i < Points; i++) {
    const FAN_CURVE_POINT &Entry = Record->Points[i + 1];
    FAN_POINT_SETTINGS &Point = New.Point[i];
    Point.Temperature = (UINT8)Entry.Temperature;
    Point.Byte6 = (UINT8)Record->Byte6;
    if (DutyMode != 0) Point.Duty = Saturate8(Entry.Duty);
    if (Reference(Caps) == FAN_REFERENCE_ABSOLUTE) {
      Point.Word = Signed ? EncodeWord(Entry.Value, TRUE) : (UINT16)Entry.Value;
    } else {
      INT32 Base = Reference(Caps) == FAN_REFERENCE_CONTROL ? Record->Points[0].Value
                                                             : Record->Points[i].Value;
      Point.Word = EncodeWord(Entry.Value - Base, Signed);
    }
  }
  FAN_SETTINGS_DATA Old;
  ZeroMem(&Old, sizeof(Old));
  Status = gFanControl->GetFanSettings(FanId, &Old);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "FanCurve: reading fan %x before the write failed: %r\n", FanId, Status));
    return Status;
  }
  // The companion's own writes into the browser data are not the user's changes.
  JournalSetEnabled(FALSE);
  Status = gFanControl->SetFanSettings(FanId, &New);
  JournalSetEnabled(TRUE);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "FanCurve: setting fan %x failed: %r\n", FanId, Status));
    return Status;
  }
  // Recorded once the fan took the settings, so a refused write leaves no entry behind.
  JournalRecordFanChange(FanId, sizeof(New), &Old, &New);
  return EFI_SUCCESS;
}

}  // namespace setup_gui

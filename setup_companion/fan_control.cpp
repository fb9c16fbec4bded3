// FAN_CONTROL_PROTOCOL: fan settings between the setup program, the tuning hub's monitor
// items, the sensor variable in the form browser and the embedded controller.
// Outside input: the sensor variable, which the OS can write, as the form browser holds
// it. It is read into a SENSOR_VARIABLE_SIZE buffer (a caller's size is cut to it), and
// the field map's offsets are checked at compile time to lie inside that size.
#include "companion.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/io.h"
#include "library/memory_allocation.h"
#include "library/uefi_lib.h"
#include "setup_companion/companion_variables.h"
#include "setup_companion/ec_mmio_window_protocol.h"
#include "setup_companion/fan_control_protocol.h"
#include "tuning_hub/tuning_hub_protocol.h"
#include "tuning_hub/tuning_requests.h"

namespace setup_companion {
namespace {

constexpr UINTN mItemsPerFan = 1 + FAN_CONTROL_POINT_COUNT;
constexpr UINT32 mNotStored = 0xFFFFFFFF;

struct FAN_BOARD {
  UINT16 FanId;
  UINT32 ControlItem;
  UINT32 FirstPointItem;
  UINT16 EcRegisterA;
  UINT16 EcRegisterB;
};

constexpr FAN_BOARD mFans[FAN_CONTROL_FAN_COUNT] = {
    {0x27A0, 76, 161, 0x9E8, 0x9E7}, {0x27A4, 77, 170, 0x9F0, 0x9EF},
    {0x27A8, 80, 179, 0x9EA, 0x9E9}, {0x27AC, 81, 188, 0x9EC, 0x9EB},
    {0x27B2, 82, 197, 0x9EE, 0x9ED}, {0x27B7, 83, 206, 0x9F8, 0x9F7},
    {0x27BC, 84, 215, 0x9F4, 0x9F3}, {0x27C1, 85, 224, 0x9F6, 0x9F5},
};
constexpr UINT16 mFanListHeader = 0x080A;  // 8 fans, 10 ids follow
constexpr UINT16 mFanReadoutPage = 0x27D5;
constexpr UINT16 mFanExtraPage = 0x27E8;

constexpr UINT32 mSensorBlockStart = 10;
constexpr UINT32 mSensorBlockSize = 45;
constexpr UINT32 mSensorLockStart = 601;

// The fan's FanMode byte chooses where a written item value comes from.
constexpr UINT8 mFanModePreset = 1;
constexpr UINT8 mFanModeCaller = 2;
constexpr UINT8 mFanModeOff = 3;

// Fields of an item value; byte n of the value is at bit 8n, the word at bit 32.
enum : UINTN { mByte0, mByte1, mByte2, mByte3, mWord, mByte6, mByte7, mFieldCount };
constexpr UINTN mByte6Position = 6;
constexpr UINTN mByte7Position = 7;

struct FAN_FIELD_MAP_ENTRY {
  UINT32 ItemId;
  UINT32 ModeOffset;
  UINT32 LockOffset;
  UINT32 Offset[mFieldCount];  // in the sensor variable, or mNotStored
  UINT64 Default;
  UINT16 PresetWord;
  UINT8 PresetByte0;
  UINT8 PresetByte1;
  UINT8 PresetByte3;
};

struct ITEM_DEFAULTS {
  UINT8 Byte0, Byte1, Byte2, Byte3;
  UINT16 Word;
  UINT8 Byte6;
  UINT8 PresetByte0, PresetByte1, PresetByte3;
  UINT16 PresetWord;
};

// Rows: control, points 0-4, points 5-8.
constexpr ITEM_DEFAULTS mFirstFanDefaults[7] = {
    {0, 20, 70, 66, 54, 3, 0, 20, 66, 17},   {0, 30, 70, 132, 17, 3, 0, 30, 87, 17},
    {0, 40, 70, 153, 8, 3, 0, 40, 108, 17},  {0, 50, 70, 163, 10, 3, 0, 50, 129, 34},
    {0, 60, 70, 175, 44, 3, 0, 60, 171, 66}, {0, 65, 70, 204, 81, 3, 0, 65, 213, 66},
    {0, 70, 70, 255, 0, 3, 0, 70, 255, 0},
};
constexpr ITEM_DEFAULTS mOtherFanDefaults[7] = {
    {0, 20, 60, 63, 40, 3, 0, 20, 63, 16},    {0, 30, 60, 111, 40, 3, 0, 30, 87, 17},
    {0, 40, 60, 159, 36, 3, 0, 40, 108, 12},  {0, 45, 60, 183, 36, 3, 0, 45, 117, 16},
    {0, 50, 60, 207, 36, 3, 0, 50, 127, 100}, {0, 55, 60, 231, 36, 3, 0, 55, 191, 100},
    {0, 60, 60, 255, 0, 3, 0, 60, 255, 0},
};
constexpr UINT8 mDefaultByte7[FAN_CONTROL_FAN_COUNT] = {2, 2, 0, 0, 0, 8, 2, 2};
constexpr UINT16 mSecondFanControlPresetWord = 16;

constexpr UINT64 PackValue(UINT8 Byte0, UINT8 Byte1, UINT8 Byte2, UINT8 Byte3, UINT16 Word,
                           UINT8 Byte6, UINT8 Byte7) {
  return UINT64{Byte0} | UINT64{Byte1} << 8 | UINT64{Byte2} << 16 | UINT64{Byte3} << 24 |
         UINT64{Word} << 32 | UINT64{Byte6} << 48 | UINT64{Byte7} << 56;
}

constexpr UINT32 BlockStart(UINTN Fan) { return mSensorBlockStart + mSensorBlockSize * Fan; }

constexpr FAN_FIELD_MAP_ENTRY MakeRow(UINTN Fan, UINTN Item) {
  const ITEM_DEFAULTS &D =
      (Fan < 2 ? mFirstFanDefaults : mOtherFanDefaults)[Item < 6 ? Item : 6];
  const UINT32 B = BlockStart(Fan);
  FAN_FIELD_MAP_ENTRY Row = {};
  Row.ItemId = Item == 0 ? mFans[Fan].ControlItem
                         : mFans[Fan].FirstPointItem + static_cast<UINT32>(Item - 1);
  Row.ModeOffset = B;
  Row.LockOffset = mSensorLockStart + static_cast<UINT32>(Fan);
  if (Item == 0) {
    for (UINT32 Byte = 0; Byte < 4; Byte++) Row.Offset[Byte] = B + 1 + Byte;
    Row.Offset[mWord] = B + 5;
  } else {
    const UINT32 Point = static_cast<UINT32>(Item - 1);
    Row.Offset[mByte0] = mNotStored;
    Row.Offset[mByte1] = B + 9 + 4 * Point;
    Row.Offset[mByte2] = mNotStored;
    Row.Offset[mByte3] = B + 10 + 4 * Point;
    Row.Offset[mWord] = B + 11 + 4 * Point;
  }
  Row.Offset[mByte6] = B + 7;
  Row.Offset[mByte7] = B + 8;
  Row.Default = PackValue(D.Byte0, D.Byte1, D.Byte2, D.Byte3, D.Word, D.Byte6, mDefaultByte7[Fan]);
  Row.PresetWord = Fan == 1 && Item == 0 ? mSecondFanControlPresetWord : D.PresetWord;
  Row.PresetByte0 = D.PresetByte0;
  Row.PresetByte1 = D.PresetByte1;
  Row.PresetByte3 = D.PresetByte3;
  return Row;
}

struct FAN_FIELD_MAP {
  FAN_FIELD_MAP_ENTRY Row[FAN_CONTROL_FAN_COUNT * mItemsPerFan + 1];  // ended by item id 0
};

constexpr FAN_FIELD_MAP MakeFieldMap() {
  FAN_FIELD_MAP Map = {};
  for (UINTN Fan = 0; Fan < FAN_CONTROL_FAN_COUNT; Fan++) {
    for (UINTN Item = 0; Item < mItemsPerFan; Item++) {
      Map.Row[Fan * mItemsPerFan + Item] = MakeRow(Fan, Item);
    }
  }
  return Map;
}

constexpr FAN_FIELD_MAP mFieldMap = MakeFieldMap();

constexpr bool FieldMapFitsSensorVariable() {
  for (const FAN_FIELD_MAP_ENTRY &Row : mFieldMap.Row) {
    if (Row.ItemId == 0) break;
    if (Row.LockOffset >= SENSOR_VARIABLE_SIZE) return false;
    for (UINTN Field = 0; Field < mFieldCount; Field++) {
      const UINT32 Width = Field == mWord ? 2 : 1;
      if (Row.Offset[Field] != mNotStored && Row.Offset[Field] + Width > SENSOR_VARIABLE_SIZE)
        return false;
    }
  }
  return true;
}
static_assert(FieldMapFitsSensorVariable());
static_assert(mFieldMap.Row[FAN_CONTROL_FAN_COUNT * mItemsPerFan].ItemId == 0);

// The embedded controller's fan registers.
constexpr UINT16 mEcTakeSettingsRegister = 0x947;
constexpr UINT8 mEcTakeSettings = 1u << 1;
constexpr UINT8 mEcModeBias = 0x30;
constexpr UINT16 mBusDelayPort = 0xEB;

TUNING_SUB_INTERFACE *mMonitor;
TUNING_MONITOR_REQUEST *mMonitorRequest;

// The fields of one item value, by byte position.
struct ITEM_FIELDS {
  UINT8 Byte[4];
  UINT16 Word;
  UINT8 Byte6;
  UINT8 Byte7;
};

UINT8 ValueByte(UINT64 Value, UINTN Position) { return static_cast<UINT8>(Value >> (8 * Position)); }
UINT16 ValueWord(UINT64 Value) { return static_cast<UINT16>(Value >> 32); }

UINT64 ReplaceByte(UINT64 Value, UINTN Position, UINT8 Byte) {
  return (Value & ~(UINT64{0xFF} << (8 * Position))) | UINT64{Byte} << (8 * Position);
}

UINT64 ReplaceWord(UINT64 Value, UINT16 Word) {
  return (Value & ~(UINT64{0xFFFF} << 32)) | UINT64{Word} << 32;
}

INTN FanIndex(UINT16 FanId) {
  for (UINTN Fan = 0; Fan < FAN_CONTROL_FAN_COUNT; Fan++) {
    if (mFans[Fan].FanId == FanId) return static_cast<INTN>(Fan);
  }
  return -1;
}

const FAN_FIELD_MAP_ENTRY &FieldRow(UINTN Fan, UINTN Item) {
  ASSERT(Fan < FAN_CONTROL_FAN_COUNT && Item < mItemsPerFan);
  return mFieldMap.Row[Fan * mItemsPerFan + Item];

}

EFI_STATUS BindMonitorService() {
  if (mMonitor != nullptr) {
    return EFI_SUCCESS;
  }
  VOID *Interface = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&gTuningHubProtocolGuid, nullptr, &Interface)) ||
      Interface == nullptr) {
    DEBUG((DEBUG_ERROR, "SetupCompanion: no tuning hub for the fans\n"));
    return EFI_UNSUPPORTED;
  }
  auto *Hub = static_cast<TUNING_HUB_PROTOCOL *>(Interface);
  TUNING_SUB_INTERFACE *Sub = nullptr;
  if (EFI_ERROR(Hub->GetInterface(Hub, &Sub, TUNING_TYPE_MONITOR)) || Sub == nullptr) {
    DEBUG((DEBUG_ERROR, "SetupCompanion: tuning hub has no monitor interface\n"));
    return EFI_UNSUPPORTED;
  }
  mMonitor = Sub;
  return EFI_SUCCESS;
}

EFI_STATUS ReadFanItem(UINT32 Id) {
  if (EFI_ERROR(BindMonitorService())) {
    return EFI_UNSUPPORTED;
  }
  if (mMonitorRequest == nullptr) {
    mMonitorRequest =
        static_cast<TUNING_MONITOR_REQUEST *>(AllocateZeroPool(sizeof(TUNING_MONITOR_REQUEST)));
    if (mMonitorRequest == nullptr) {
      DEBUG((DEBUG_ERROR, "SetupCompanion: no memory for the monitor request\n"));
      return EFI_UNSUPPORTED;
    }
  }
  mMonitorRequest->Id = Id;
  if (EFI_ERROR(TUNING_SLOTS(mMonitor)[TUNING_MONITOR_READ](mMonitor->Hub, mMonitorRequest))) {
    DEBUG((DEBUG_ERROR, "SetupCompanion: fan item %x not read\n", Id));
    return EFI_UNSUPPORTED;
  }
  return EFI_SUCCESS;
}

EFI_STATUS WriteFanItem(UINT32 Id) {
  if (EFI_ERROR(BindMonitorService()) || mMonitorRequest == nullptr) {
    return EFI_UNSUPPORTED;
  }
  mMonitorRequest->Id = Id;
  if (EFI_ERROR(TUNING_SLOTS(mMonitor)[TUNING_MONITOR_WRITE](mMonitor->Hub, mMonitorRequest))) {
    DEBUG((DEBUG_ERROR, "SetupCompanion: fan item %x not written\n", Id));
    return EFI_UNSUPPORTED;
  }
  return EFI_SUCCESS;
}

// Keeps the controller's register window open for its lifetime when the board can open it.
class EC_WINDOW_GUARD {
 public:
  EC_WINDOW_GUARD() : mWindow(nullptr) {
    VOID *Interface = nullptr;
    if (!EFI_ERROR(gBS->LocateProtocol(&gEcMmioWindowProtocolGuid, nullptr, &Interface)) &&
        Interface != nullptr) {
      mWindow = static_cast<EC_MMIO_WINDOW_PROTOCOL *>(Interface);
      mWindow->SetMmioWindow(EC_MMIO_WINDOW_BASE, TRUE);
    }
    IoWrite8(mBusDelayPort, 0xEB);
  }
  ~EC_WINDOW_GUARD() {
    if (mWindow != nullptr) {
      mWindow->SetMmioWindow(EC_MMIO_WINDOW_BASE, FALSE);
    }
    IoWrite8(mBusDelayPort, 0xEB);
  }
  EC_WINDOW_GUARD(const EC_WINDOW_GUARD &) = delete;
  EC_WINDOW_GUARD &operator=(const EC_WINDOW_GUARD &) = delete;

 private:
  EC_MMIO_WINDOW_PROTOCOL *mWindow;
};

VOID SetEcFanMode(UINTN Fan, UINT8 Byte7, UINT8 Byte0) {
  EC_WINDOW_GUARD Window;
  MmioWrite8(EC_MMIO_WINDOW_BASE + mFans[Fan].EcRegisterA, Byte0 != 0 ? Byte0 : 1);
  MmioWrite8(EC_MMIO_WINDOW_BASE + mFans[Fan].EcRegisterB, static_cast<UINT8>(Byte7 + mEcModeBias));
  const UINTN Take = EC_MMIO_WINDOW_BASE + mEcTakeSettingsRegister;
  MmioWrite8(Take, static_cast<UINT8>(MmioRead8(Take) | mEcTakeSettings));
  MmioRead8(Take);
}

// The value written for an item from its row, the fan's mode and lock and the caller's fields.
UINT64 BuildItemValue(const FAN_FIELD_MAP_ENTRY &Row, BOOLEAN Control, UINT8 Mode, UINT8 Lock,
                      const ITEM_FIELDS &Fields) {
  UINT64 Value = Row.Default;
  if (Mode == mFanModePreset) {
    Value = ReplaceByte(Value, mByte0, Row.PresetByte0);
    Value = ReplaceByte(Value, mByte1, Row.PresetByte1);
    Value = ReplaceByte(Value, mByte3, Row.PresetByte3);
    Value = ReplaceWord(Value, Row.PresetWord);
  } else if (Mode == mFanModeCaller) {
    if (Control) {
      for (UINTN Byte = 0; Byte < 4; Byte++) Value = ReplaceByte(Value, Byte, Fields.Byte[Byte]);
    } else {
      Value = ReplaceByte(Value, mByte1, Fields.Byte[1]);
      Value = ReplaceByte(Value, mByte3, Fields.Byte[3]);
    }
    Value = ReplaceWord(Value, Fields.Word);
  } else if (Mode == mFanModeOff) {
    Value = 0;
  }
  if (Lock != 0) {
    Value = ReplaceWord(Value, 0);
  }
  Value = ReplaceByte(Value, mByte7Position, Fields.Byte7);
  Value = ReplaceByte(Value, mByte6Position, Mode == mFanModeOff ? 0 : Fields.Byte6);
  return Value;
}

ITEM_FIELDS FieldsFromSettings(const FAN_SETTINGS_DATA &Data, UINTN Item) {
  ITEM_FIELDS Fields = {};
  if (Item == 0) {
    CopyMem(Fields.Byte, Data.Control, sizeof Fields.Byte);
    Fields.Word = Data.ControlWord;
  } else {
    const FAN_POINT_SETTINGS &Point = Data.Point[Item - 1];
    Fields.Byte[1] = Point.Temperature;
    Fields.Byte[3] = Point.Duty;
    Fields.Word = Point.Word;
  }
  Fields.Byte6 = Data.Byte6;
  Fields.Byte7 = Data.Byte7;
  return Fields;
}

ITEM_FIELDS FieldsFromVariable(const UINT8 *Sensor, const FAN_FIELD_MAP_ENTRY &Row) {
  ITEM_FIELDS Fields = {};
  for (UINTN Byte = 0; Byte < 4; Byte++) {
    if (Row.Offset[Byte] != mNotStored) Fields.Byte[Byte] = Sensor[Row.Offset[Byte]];
  }
  Fields.Word = ReadUint16(&Sensor[Row.Offset[mWord]]);
  Fields.Byte6 = Sensor[Row.Offset[mByte6]];
  Fields.Byte7 = Sensor[Row.Offset[mByte7]];
  return Fields;
}

VOID StoreItemValue(UINT8 *Sensor, const FAN_FIELD_MAP_ENTRY &Row, UINT64 Value) {
  for (UINTN Byte = 0; Byte < 4; Byte++) {
    if (Row.Offset[Byte] != mNotStored) Sensor[Row.Offset[Byte]] = ValueByte(Value, Byte);
  }
  Sensor[Row.Offset[mWord]] = ValueByte(Value, 4);
  Sensor[Row.Offset[mWord] + 1] = ValueByte(Value, 5);
  Sensor[Row.Offset[mByte6]] = ValueByte(Value, mByte6Position);
  Sensor[Row.Offset[mByte7]] = ValueByte(Value, mByte7Position);
}

EFI_STATUS EFIAPI GetFanList(UINT16 *Buffer) {
  Buffer[0] = mFanListHeader;
  Buffer[1] = 0;
  for (UINTN Fan = 0; Fan < FAN_CONTROL_FAN_COUNT; Fan++) Buffer[2 + Fan] = mFans[Fan].FanId;
  Buffer[10] = mFanReadoutPage;
  Buffer[11] = mFanExtraPage;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetFanDefaults(UINT16 FanId, FAN_DEFAULTS_DATA *Data) {
  ZeroMem(Data, sizeof *Data);
  const INTN Fan = FanIndex(FanId);
  if (Fan < 0) {
    return EFI_SUCCESS;
  }
  const UINT32 B = BlockStart(static_cast<UINTN>(Fan));
  Data->Capabilities = FAN_CAPABILITIES;
  UINTN Entry = 0;
  for (UINT32 Byte = 0; Byte < 4; Byte++) Data->Field[Entry++] = {B + 1 + Byte, 1};
  Data->Field[Entry++] = {B + 5, 2};
  Data->Field[Entry++] = {0, 0};
  for (UINT32 Point = 0; Point < FAN_CONTROL_POINT_COUNT; Point++) {
    Data->Field[Entry++] = {B + 9 + 4 * Point, 1};
    Data->Field[Entry++] = {B + 10 + 4 * Point, 1};
    Data->Field[Entry++] = {B + 11 + 4 * Point, 2};
    Data->Field[Entry++] = {0, 0};
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetFanSettings(UINT16 FanId, FAN_SETTINGS_DATA *Data) {
  ZeroMem(Data, sizeof *Data);
  const INTN Fan = FanIndex(FanId);
  if (Fan < 0) {
    DEBUG((DEBUG_ERROR, "SetupCompanion: fan %x unknown\n", (UINT32)FanId));
    return EFI_UNSUPPORTED;
  }
  const FAN_BOARD &Board = mFans[Fan];
  EFI_STATUS Status = ReadFanItem(Board.ControlItem);
  if (EFI_ERROR(Status)) {
    return EFI_UNSUPPORTED;
  }
  UINT64 Value = mMonitorRequest->Value;
  for (UINTN Byte = 0; Byte < 4; Byte++) Data->Control[Byte] = ValueByte(Value, Byte);
  Data->ControlWord = ValueWord(Value);
  Data->Byte6 = ValueByte(Value, mByte6Position);
  Data->Byte7 = ValueByte(Value, mByte7Position);
  for (UINT32 Point = 0; Point < FAN_CONTROL_POINT_COUNT; Point++) {
    Status = ReadFanItem(Board.FirstPointItem + Point);
    if (EFI_ERROR(Status)) {
      continue;
    }
    Value = mMonitorRequest->Value;
    FAN_POINT_SETTINGS &P = Data->Point[Point];
    P.Temperature = ValueByte(Value, 1);
    P.Duty = ValueByte(Value, 3);
    P.Word = ValueWord(Value);
    P.Byte6 = ValueByte(Value, mByte6Position);
  }
  return Status;
}

EFI_STATUS EFIAPI SetFanSettings(UINT16 FanId, FAN_SETTINGS_DATA *Data) {
  BROWSER_CALL_GUARD Guard;
  UINT8 Sensor[SENSOR_VARIABLE_SIZE];
  UINTN Size = sizeof Sensor;
  EFI_STATUS Status = GetBrowserData(&Size, Sensor, &gSensorVariableGuid, u"VtSensorVarName");
  if (EFI_ERROR(Status)) {
    return Status;
  }
  const INTN Fan = FanIndex(FanId);
  if (Fan < 0) {
    DEBUG((DEBUG_ERROR, "SetupCompanion: fan %x unknown\n", (UINT32)FanId));
    return EFI_UNSUPPORTED;
  }
  for (UINTN Item = 0; Item < mItemsPerFan; Item++) {
    const FAN_FIELD_MAP_ENTRY &Row = FieldRow(static_cast<UINTN>(Fan), Item);
    if (EFI_ERROR(ReadFanItem(Row.ItemId))) {
      return EFI_UNSUPPORTED;
    }
    const UINT8 Mode = Sensor[Row.ModeOffset];
    const UINT64 Value =
        BuildItemValue(Row, Item == 0, Mode, Sensor[Row.LockOffset], FieldsFromSettings(*Data, Item));
    if (Item == 0) {
      SetEcFanMode(static_cast<UINTN>(Fan), Data->Byte7, ValueByte(Value, 0));
    }
    mMonitorRequest->Value = Value;
    Status = WriteFanItem(Row.ItemId);
    if (EFI_ERROR(Status)) {
      continue;
    }
    if (Mode <= mFanModeOff) {
      StoreItemValue(Sensor, Row, Value);
      Status = SetBrowserData(Size, Sensor, &gSensorVariableGuid, u"VtSensorVarName");
    }
  }
  return Status;
}

EFI_STATUS EFIAPI AccessFanVariable(BOOLEAN Write, UINTN *Size, UINT8 *Buffer) {
  BROWSER_CALL_GUARD Guard;
  if (*Size > SENSOR_VARIABLE_SIZE) {
    *Size = SENSOR_VARIABLE_SIZE;
  }
  if (!Write) {
    return GetBrowserData(Size, Buffer, &gSensorVariableGuid, u"VtSensorVarName");
  }
  EFI_STATUS Status = SetBrowserData(*Size, Buffer, &gSensorVariableGuid, u"VtSensorVarName");
  if (*Size < SENSOR_VARIABLE_SIZE) {
    DEBUG((DEBUG_ERROR, "SetupCompanion: sensor variable write of %lx bytes lacks the fans\n",
            (UINT64)*Size));
    return EFI_ERROR(Status) ? Status : EFI_BAD_BUFFER_SIZE;  // the fan fields reach byte 608
  }
  for (UINTN Fan = 0; Fan < FAN_CONTROL_FAN_COUNT; Fan++) {
    for (UINTN Item = 0; Item < mItemsPerFan; Item++) {
      const FAN_FIELD_MAP_ENTRY &Row = FieldRow(Fan, Item);
      Status = ReadFanItem(Row.ItemId);
      if (EFI_ERROR(Status)) {
        break;
      }
      mMonitorRequest->Value = BuildItemValue(Row, Item == 0, Buffer[Row.ModeOffset],
                                              Buffer[Row.LockOffset], FieldsFromVariable(Buffer, Row));
      Status = WriteFanItem(Row.ItemId);
    }
  }
  return Status;
}

}  // namespace

FAN_CONTROL_PROTOCOL gFanControlProtocol = {
    GetFanList, GetFanDefaults, GetFanSettings, SetFanSettings, AccessFanVariable,
};

VOID ResetFanState() {
  mMonitor = nullptr;
  mMonitorRequest = nullptr;
}

}  // namespace setup_companion

// TUNING_MONITOR_INTERFACE: its slots and the boot-time application of "VtSensorVarName".
// Outside input: "VtSensorVarName", which the OS can write, read whole into pool at any
// size. Every byte is read through a bounds check against the size read (a short variable
// lacks the fields behind its end), and the tag is written only when the variable holds
// the whole header.
#include "failsafe.h"
#include "item_engine.h"
#include "library/base_memory.h"
#include "library/io.h"
#include "library/memory_allocation.h"
#include "library/uefi_lib.h"
#include "monitor.h"
#include "setup_companion/companion_variables.h"

namespace tuning_hub {
namespace {

constexpr UINT8 mSensorTag[8] = {'9', 'X', 'P', 'L', 'M', '3', '1', '7'};
constexpr UINTN SENSOR_HEADER = 10;  // tag and UINT16 size
constexpr UINT32 SENSOR_ATTRIBUTES = 7;
constexpr UINT64 STOP_NONZERO = 0xFFFE;
constexpr UINT8 FAN_PRESET = 1, FAN_VALUES = 2, FAN_OFF = 3;
constexpr UINT8 OUTPUT_RELEASE = 0, OUTPUT_OFF = 1, OUTPUT_ON = 2;
constexpr UINT32 OUTPUT_WAIT_MS = 100;
constexpr UINT64 GPIO_BLOCK_ENABLE = 0xFEC40000;

// The output switch of each fan's control item: its variable byte, item-engine kind and
// GPIO-block line mask.
struct FAN_OUTPUT {
  UINT32 ControlItem;
  UINT32 Position;
  UINT32 Kind;
  UINT32 LineMask;
};
constexpr FAN_OUTPUT mOutputs[] = {
    {76, 573, 51, 0x01}, {77, 574, 52, 0x80}, {80, 579, 53, 0x02}, {81, 580, 54, 0x04},
    {82, 581, 55, 0x08}, {83, 582, 56, 0x10}, {84, 583, 57, 0x20}, {85, 584, 58, 0x40},
};

BOOLEAN Byte(const UINT8 *S, UINTN Size, INT32 Position, UINT8 *Out) {
  if (Position < 0 || (UINTN)Position >= Size) return FALSE;
  *Out = S[Position];
  return TRUE;
}

UINT64 Replace(UINT64 V, UINTN Shift, UINT64 Mask, UINT64 Field) {
  return (V & ~(Mask << Shift)) | (Field & Mask) << Shift;
}

// The setting of a kind-7 item from its row and the variable.
UINT64 FanSetting(const TUNING_FAN_MAP_ROW &R, const UINT8 *S, UINTN Size, UINT8 Mode) {
  UINT64 V = R.Preset;
  UINT8 B = 0;
  if (Mode == FAN_PRESET) {
    V = Replace(V, 32, 0xFFFF, R.PresetWord);
    V = Replace(V, 0, 0xFF, R.PresetByte[0]);
    V = Replace(V, 8, 0xFF, R.PresetByte[1]);
    V = Replace(V, 24, 0xFF, R.PresetByte[2]);
  } else if (Mode == FAN_VALUES) {
    for (UINTN N = 0; N < 4; ++N)
      if (Byte(S, Size, R.BytePosition[N], &B)) V = Replace(V, 8 * N, 0xFF, B);
    UINT8 Hi = 0;
    if (Byte(S, Size, R.WordPosition, &B) && Byte(S, Size, R.WordPosition + 1, &Hi))
      V = Replace(V, 32, 0xFFFF, (UINT64)Hi << 8 | B);
  } else if (Mode == FAN_OFF) {
    V = 0;
  }
  if (Byte(S, Size, R.OffPosition, &B) && B != 0) V = Replace(V, 32, 0xFFFF, 0);
  if (Byte(S, Size, R.Byte7Position, &B)) V = Replace(V, 56, 0xFF, B);
  if (Mode == FAN_OFF) V = Replace(V, 48, 0xFF, 0);
  else if (Byte(S, Size, R.Byte6Position, &B)) V = Replace(V, 48, 0xFF, B);
  return V;
}

VOID ApplyOutput(TUNING_HUB *Hub, UINT32 ControlItem, const UINT8 *S, UINTN Size) {
  for (const FAN_OUTPUT &O : mOutputs) {
    UINT8 B = 0;
    if (O.ControlItem != ControlItem || !Byte(S, Size, (INT32)O.Position, &B)) continue;
    if (B == OUTPUT_ON) ItemWrite(Hub, O.Kind, 1);
    else if (B == OUTPUT_OFF) ItemWrite(Hub, O.Kind, 0);
    else if (B == OUTPUT_RELEASE && (MmioRead32(GPIO_BLOCK_ENABLE) & O.LineMask)) {
      // A driven line is let go after the output has settled; a released one needs nothing.
      FailsafeDeviceOperation(Hub, TUNING_FAILSAFE_DEVICE_DELAY, FAILSAFE_START, OUTPUT_WAIT_MS, nullptr);
      MmioWrite32(GPIO_BLOCK_ENABLE, MmioRead32(GPIO_BLOCK_ENABLE) & ~O.LineMask);
    }
  }
}

EFI_STATUS EFIAPI ReadMonitorItem(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  if (Request == nullptr) return EFI_INVALID_PARAMETER;
  auto *R = static_cast<TUNING_MONITOR_REQUEST *>(Request);
  UINT64 Value = 0;
  UINT32 Divisor = 1;
  EFI_STATUS Status = MonitorRead(HubOf(P), R->Id, &Value, &Divisor);
  if (!EFI_ERROR(Status)) {
    R->Value = Value;
    R->Divisor = Divisor;
  }
  return Status;
}

EFI_STATUS EFIAPI WriteMonitorItem(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  if (Request == nullptr) return EFI_INVALID_PARAMETER;
  auto *R = static_cast<TUNING_MONITOR_REQUEST *>(Request);
  return MonitorWrite(HubOf(P), R->Id, R->Value);
}

}  // namespace

VOID ApplySensorBytes(TUNING_HUB *Hub, const UINT8 *S, UINTN Size) {
  for (const TUNING_MONITOR_ITEM *I = gTuningMonitorItems; I->Id < TUNING_MONITOR_ITEM_END; ++I) {
    if (I->Kind < TUNING_MONITOR_DUTY_LIMIT || I->SensorPosition == TUNING_SENSOR_NOT_STORED) continue;
    UINT8 B = 0;
    if (!Byte(S, Size, (INT32)I->SensorPosition, &B)) continue;  // a short variable lacks it
    if (I->Kind == TUNING_MONITOR_DUTY) {
      MonitorWrite(Hub, I->Id, B);
    } else if (I->Kind == TUNING_MONITOR_FAN_STOP) {
      if (B != 0) MonitorWrite(Hub, I->Id, STOP_NONZERO);
    } else if (I->Kind == TUNING_MONITOR_FAN_CONTROL) {
      const TUNING_FAN_MAP_ROW *Row = FindFanMapRow(I->Id);
      if (Row == nullptr) continue;
      MonitorWrite(Hub, I->Id, FanSetting(*Row, S, Size, B));
      ApplyOutput(Hub, I->Id, S, Size);
    }
  }
}

EFI_STATUS EFIAPI ApplySensorVariable(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  TUNING_HUB *Hub = HubOf(P);
  UINTN Size = 0;
  VOID *Buffer = nullptr;
  if (EFI_ERROR(ReadVariableAlloc(u"VtSensorVarName", &gSensorVariableGuid, &Size, &Buffer)) || Buffer == nullptr)
    return EFI_SUCCESS;
  auto *S = static_cast<UINT8 *>(Buffer);
  if (!Hub->Monitor.SensorTagged && Size >= SENSOR_HEADER) {
    Hub->Monitor.SensorTagged = TRUE;
    UINT8 Header[SENSOR_HEADER];
    CopyMem(Header, mSensorTag, sizeof mSensorTag);
    Header[8] = (UINT8)Size;
    Header[9] = (UINT8)(Size >> 8);
    if (CompareMem(S, Header, SENSOR_HEADER) != 0) {  // written only when it changes
      CopyMem(S, Header, SENSOR_HEADER);
      gRT->SetVariable(const_cast<CHAR16 *>(u"VtSensorVarName"), const_cast<EFI_GUID *>(&gSensorVariableGuid),
                       SENSOR_ATTRIBUTES, Size, S);
    }
  }
  ApplySensorBytes(Hub, S, Size);
  FreePool(Buffer);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI InstallMonitorInterface(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  TUNING_HUB *Hub = HubOf(P);
  for (const TUNING_MONITOR_ITEM *I = gTuningMonitorItems; I->Id < TUNING_MONITOR_ITEM_END; ++I) {
    const TUNING_MONITOR_ITEM *Selected = nullptr;
    if (EFI_ERROR(SelectMonitorItem(Hub, I->Id, &Selected)) || EFI_ERROR(MonitorInitItem(Hub, *Selected))) {
      ResetSlots(Hub, TUNING_TYPE_MONITOR);
      return EFI_UNSUPPORTED;
    }
  }
  P->Monitor.Slot[TUNING_MONITOR_READ] = ReadMonitorItem;
  P->Monitor.Slot[TUNING_MONITOR_WRITE] = WriteMonitorItem;
  P->UpdateHubFlags(P, 0xFFFFFFFF, TUNING_HUB_FLAG_MONITOR);
  return InstallMarker(&gTuningMonitorReadyProtocolGuid);
}

}  // namespace tuning_hub

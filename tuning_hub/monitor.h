// The hardware monitor behind TUNING_MONITOR_INTERFACE: the board's monitor items, the two
// environment controllers they live on and the sensor variable "VtSensorVarName".
#pragma once

#include "hub.h"

namespace tuning_hub {

enum : UINT8 { TUNING_CHIP_SIO = 3, TUNING_CHIP_FIXED = 4, TUNING_CHIP_EC = 6 };
enum : UINT8 {
  TUNING_MONITOR_STATUS = 0, TUNING_MONITOR_VOLTAGE = 1, TUNING_MONITOR_TEMPERATURE = 2,
  TUNING_MONITOR_FAN_SPEED = 3, TUNING_MONITOR_DUTY_LIMIT = 4, TUNING_MONITOR_DUTY = 5,
  TUNING_MONITOR_FAN_STOP = 6, TUNING_MONITOR_FAN_CONTROL = 7,
};
inline constexpr UINT32 TUNING_MONITOR_ITEM_END = 273;
inline constexpr UINT32 TUNING_SENSOR_NOT_STORED = 0xFFFFFFFF;

// Reading x Multiply / Divide, then x Factor (volts x 100000).
struct TUNING_MONITOR_SCALER {
  UINT32 Multiply, Divide, Factor;
};

// One monitor item: where it lives and where the sensor variable keeps it.
struct TUNING_MONITOR_ITEM {
  UINT32 Id;
  UINT8 Chip;
  UINT8 Kind;
  UINT8 Channel;
  UINT8 Fan;  // kind 7: the fan (0-7); 0xFF: none
  TUNING_MONITOR_SCALER Scaler;
  UINT32 SensorPosition;  // byte position, TUNING_SENSOR_NOT_STORED: not in the variable
};

// The board's items, ended by an id of TUNING_MONITOR_ITEM_END or more.
extern const TUNING_MONITOR_ITEM gTuningMonitorItems[];

// Fan-control map row of a kind-7 item (positions in the sensor variable).
struct TUNING_FAN_MAP_ROW {
  UINT32 ItemId;
  INT32 ModePosition;
  INT32 OffPosition;
  INT32 BytePosition[4];
  INT32 WordPosition;
  INT32 Byte6Position, Byte7Position;
  UINT64 Preset;
  UINT16 PresetWord;
  UINT8 PresetByte[3];  // setting bytes 0, 1 and 3
};
// The row of a kind-7 item, or NULL.
const TUNING_FAN_MAP_ROW *FindFanMapRow(UINT32 ItemId);

// The selected item of Id (cached). EFI_SUCCESS; EFI_UNSUPPORTED.
EFI_STATUS SelectMonitorItem(TUNING_HUB *Hub, UINT32 Id, const TUNING_MONITOR_ITEM **Item);
// Reads an item into Value / Divisor. EFI_SUCCESS; EFI_UNSUPPORTED (unknown id, no value);
// EFI_DEVICE_ERROR (the controller's bank was never granted).
EFI_STATUS MonitorRead(TUNING_HUB *Hub, UINT32 Id, UINT64 *Value, UINT32 *Divisor);
// Writes an item. EFI_SUCCESS; EFI_UNSUPPORTED; EFI_DEVICE_ERROR as MonitorRead.
EFI_STATUS MonitorWrite(TUNING_HUB *Hub, UINT32 Id, UINT64 Value);

// The first controller's bank lock: granted within the poll limit or EFI_TIMEOUT.
inline constexpr UINTN TUNING_BANK_LOCK_POLLS = 1200;
inline constexpr UINT64 TUNING_BANK_LOCK_POLL_US = 20;

// Applies the sensor variable's bytes (Size of them) to the fans and outputs.
VOID ApplySensorBytes(TUNING_HUB *Hub, const UINT8 *Sensor, UINTN Size);

}  // namespace tuning_hub

namespace tuning_hub {
// One-time set-up of an item's controller inputs and outputs. EFI_SUCCESS; EFI_DEVICE_ERROR
// (bank never granted); EFI_UNSUPPORTED (a fixed source of another value kind).
EFI_STATUS MonitorInitItem(TUNING_HUB *Hub, const TUNING_MONITOR_ITEM &Item);
}  // namespace tuning_hub

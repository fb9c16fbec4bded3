// Request records of the tuning hub's slots (fixed layouts shared with every caller).
#pragma once

#include "uefi/uefi_base.h"

// Item values are scaled by 100000; these two name the item's Auto and Normal value.
inline constexpr UINT32 TUNING_ITEM_VALUE_AUTO = 0xFFFFFFFE;
inline constexpr UINT32 TUNING_ITEM_VALUE_NORMAL = 0xFFFFFFFD;

struct TUNING_ITEM_REQUEST {
  UINT32 Key;
  UINT32 Value;
};
static_assert(sizeof(TUNING_ITEM_REQUEST) == 8);

struct TUNING_MONITOR_REQUEST {
  UINT32 Id;
  UINT32 Reserved0;
  UINT64 Value;
  UINT32 Divisor;
  UINT32 Reserved1;
};
static_assert(sizeof(TUNING_MONITOR_REQUEST) == 24 && offsetof(TUNING_MONITOR_REQUEST, Value) == 8 &&
              offsetof(TUNING_MONITOR_REQUEST, Divisor) == 16);

struct TUNING_CLOCK_REQUEST {
  UINT32 Item;
  UINT32 Value;
  UINT32 Divisor;
  UINT32 Default;
};
static_assert(sizeof(TUNING_CLOCK_REQUEST) == 16 && offsetof(TUNING_CLOCK_REQUEST, Default) == 12);

// Failsafe devices (Device of TUNING_FAILSAFE_REQUEST); 1 and 7 name none.
enum : UINT32 {
  TUNING_FAILSAFE_DEVICE_SIO_WATCHDOG = 0,
  TUNING_FAILSAFE_DEVICE_BOARD_WATCHDOG = 2,
  TUNING_FAILSAFE_DEVICE_CLOCK_WATCHDOG = 3,
  TUNING_FAILSAFE_DEVICE_SMBUS_WATCHDOG = 4,
  TUNING_FAILSAFE_DEVICE_COUNTER = 5,
  TUNING_FAILSAFE_DEVICE_DELAY = 6,
  TUNING_FAILSAFE_DEVICE_ALL = 8,
};
// A delay Value with this bit set counts microseconds instead of milliseconds.
inline constexpr UINT32 TUNING_FAILSAFE_DELAY_MICROSECONDS = 0x80000000u;

struct TUNING_FAILSAFE_REQUEST {
  UINT32 Device;
  UINT32 Value;  // read by slot 2 only: a time-out in ms, or for the delay device a wait
};
static_assert(sizeof(TUNING_FAILSAFE_REQUEST) == 8);

struct TUNING_OC_REQUEST {
  UINT32 Selector;  // parameter block number
  UINT32 Index;     // parameter number
  UINT32 Value;
  UINT32 Reserved;
  VOID *Buffer;
};
static_assert(sizeof(TUNING_OC_REQUEST) == 24 && offsetof(TUNING_OC_REQUEST, Buffer) == 16);

// The processor data record of ApplyReferenceClock (OC slot 14, the request's Buffer): the
// request bytes in, what was measured and programmed out.
struct TUNING_REFERENCE_CLOCK_RECORD {
  UINT8 EcClockByte;  // out: the embedded controller's byte at index 0x2B
  UINT8 Request;      // in: TUNING_REFCLK_*
  UINT16 Reserved;
  UINT32 P0Mhz;            // out: the P0 frequency the counter was measured against
  UINT32 MeasuredClock;    // out: effective reference clock in 0.01 MHz; 0 when not measurable
  UINT32 ProgrammedClock;  // out: the reference clock written, in 0.01 MHz
};
static_assert(sizeof(TUNING_REFERENCE_CLOCK_RECORD) == 16);
inline constexpr UINT8 TUNING_REFCLK_SETTLE = 0x01;  // wait 10 ms before measuring
inline constexpr UINT8 TUNING_REFCLK_LONG = 0x02;    // measure over 3 ms (else 1 ms)

// Request of the option slots 2-5 (packed: the fields after Decimals are unaligned).
#pragma pack(push, 1)
struct TUNING_OPTION_QUERY {
  UINT32 Op;       // 0 query, 1 probe
  UINT32 Key;      // the question's "Setup" offset
  UINT32 Command;  // 0xAA00-0xAA08
  UINT32 Index;
  UINT32 Value;
  UINT8 Reserved0[8];
  UINT32 Multiplier;
  UINT32 Divisor;
  UINT8 Decimals;
  UINT8 Reserved1[3];
  const CHAR16 *AnswerText;
  const CHAR16 *const *OptionTexts;
  const CHAR16 *TypedText;
  UINT8 ViewType;  // 15 item engine, 12 clock engine, 10 OC parameters
  UINT32 Flags;
  UINT32 RecordCount;
  VOID *Records;
};
#pragma pack(pop)
static_assert(offsetof(TUNING_OPTION_QUERY, Multiplier) == 28 &&
              offsetof(TUNING_OPTION_QUERY, Decimals) == 36 &&
              offsetof(TUNING_OPTION_QUERY, AnswerText) == 40 &&
              offsetof(TUNING_OPTION_QUERY, ViewType) == 64 &&
              offsetof(TUNING_OPTION_QUERY, Flags) == 65 &&
              offsetof(TUNING_OPTION_QUERY, RecordCount) == 69 &&
              offsetof(TUNING_OPTION_QUERY, Records) == 73 && sizeof(TUNING_OPTION_QUERY) == 81);

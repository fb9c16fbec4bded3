// The clock engine behind TUNING_CLOCK_INTERFACE: the board's clock items with their
// variants, ranges and setup descriptors, item selection, and the two clock drivers (the
// external generator at 0xD2 and the FCH's own generator).
#pragma once

#include "hub.h"

namespace tuning_hub {

inline constexpr UINT32 TUNING_CLOCK_ITEM_END = 12;  // ends the item table; items are below
inline constexpr UINT32 TUNING_CLOCK_NO_LINK = 12;

// Setup descriptor flags.
enum : UINT8 { TUNING_CLOCK_OFFERS_AUTO = 1u << 1, TUNING_CLOCK_OFFERS_NORMAL = 1u << 3 };
// Enabling condition flags.
enum : UINT8 { TUNING_CLOCK_COND_NONZERO = 1u << 0, TUNING_CLOCK_COND_ONE = 1u << 1 };
// Driver source word.
enum : UINT32 {
  TUNING_CLOCK_SOURCE_DRIVER = 0xF,
  TUNING_CLOCK_SOURCE_FCH = 1u << 0,
  TUNING_CLOCK_SOURCE_FCH_DIVIDER = 1u << 19,
  TUNING_CLOCK_SOURCE_REVISION_TEST_SHIFT = 12,
};

struct TUNING_CLOCK_CONDITION {
  UINT32 Offset;  // "Setup" offset
  UINT8 Width;    // 0 ends a list
  UINT8 Flags;
};

struct TUNING_CLOCK_SETUP {
  UINT32 Offset;
  UINT8 Width;
  UINT8 Flags;
  const CHAR16 *Unit;
  UINT16 Key;
  const TUNING_CLOCK_CONDITION *Conditions;
};

typedef EFI_STATUS (*TUNING_CLOCK_PROBE)(TUNING_HUB *Hub, UINT32 Reserved);

struct TUNING_CLOCK_VARIANT {
  TUNING_CLOCK_PROBE Probe;
  const TUNING_CLOCK_RANGE *Ranges;
  UINT32 Default;
  UINT32 Divisor;
  const TUNING_CLOCK_SETUP *Setup;
};

struct TUNING_CLOCK_DRIVER_ENTRY {
  UINT32 Source;
  UINT32 Revision;  // the revision nibble of the source's test
  UINT32 LinkedItem;
};

struct TUNING_CLOCK_ITEM_DESC {
  const TUNING_CLOCK_VARIANT *const *Variants;        // NULL-ended
  const TUNING_CLOCK_DRIVER_ENTRY *const *Drivers;    // NULL-ended
};

struct TUNING_CLOCK_ITEM {
  UINT32 Item;
  const TUNING_CLOCK_ITEM_DESC *Desc;
};

// The board's clock item table, ended by TUNING_CLOCK_ITEM_END.
extern const TUNING_CLOCK_ITEM gTuningClockItems[];

// The selection of Item (cached). EFI_SUCCESS; EFI_UNSUPPORTED for an item of 12 or more,
// one not in the table, or one without a variant or driver entry that passes.
EFI_STATUS SelectClockItem(TUNING_HUB *Hub, UINT32 Item, TUNING_CLOCK_SELECTION **Selection);
// Drops every cached selection (the ranges return to the board's).
VOID ResetClockSelections(TUNING_HUB *Hub);
// The base value and the scaling words again from the item defaults and the PEI
// reference-clock word (a memory profile changed it), exported to the hand-off; nothing
// before a clock driver is ready.
VOID ClockRecomputeScaling(TUNING_HUB *Hub);

// Option list of a selection: Auto and Normal first when offered, then the range values.
UINT32 ClockOptionCount(const TUNING_CLOCK_SELECTION *Selection);
// The value at Index (0 for Auto and Normal); Index must be below ClockOptionCount.
UINT32 ClockOptionValue(const TUNING_CLOCK_SELECTION *Selection, UINT32 Index);
// The index of the variant's default value, 0 when no range holds it.
UINT32 ClockDefaultIndex(const TUNING_CLOCK_SELECTION *Selection);
// The option view of Item (its selection given): option count and default index, cached
// until a range moves or the selections are dropped.
VOID ClockView(TUNING_HUB *Hub, UINT32 Item, const TUNING_CLOCK_SELECTION *Selection, UINT32 *Count,
               UINT32 *DefaultIndex);

// Drivers, in the order of the operations below.
enum TUNING_CLOCK_DRIVER_ID : UINTN { TUNING_CLOCK_DRIVER_FCH, TUNING_CLOCK_DRIVER_EXTERNAL };

struct TUNING_CLOCK_DRIVER {
  BOOLEAN (*Serves)(UINT32 Source);
  EFI_STATUS (*Init)(TUNING_HUB *Hub);
  EFI_STATUS (*Prepare)(TUNING_HUB *Hub);
  EFI_STATUS (*Read)(TUNING_HUB *Hub, const TUNING_CLOCK_SELECTION *Selection,
                     TUNING_CLOCK_REQUEST *Request);
  EFI_STATUS (*Program)(TUNING_HUB *Hub, const TUNING_CLOCK_SELECTION *Selection,
                        const TUNING_CLOCK_REQUEST *Request);
  EFI_STATUS (*Request2)(TUNING_HUB *Hub, const TUNING_CLOCK_SELECTION *Selection);
  EFI_STATUS (*Request3)(TUNING_HUB *Hub, const TUNING_CLOCK_SELECTION *Selection);
};

extern const TUNING_CLOCK_DRIVER gTuningClockDrivers[TUNING_CLOCK_DRIVERS];

// External generator: frequency from its dividers and the reprogramming sequence.
// Read: EFI_SUCCESS; EFI_UNSUPPORTED for an item or source it does not serve;
// EFI_DEVICE_ERROR when the chip does not answer or holds a zero divider.
// Program: EFI_SUCCESS; EFI_UNSUPPORTED as Read, or for a Value of 0; EFI_DEVICE_ERROR.
EFI_STATUS ExternalClockRead(TUNING_HUB *Hub, UINT32 Item, UINT32 Source, TUNING_CLOCK_REQUEST *Request);
EFI_STATUS ExternalClockProgram(TUNING_HUB *Hub, UINT32 Item, UINT32 Source,
                                const TUNING_CLOCK_REQUEST *Request);
// FCH generator: Read EFI_SUCCESS, EFI_UNSUPPORTED for items above 2 or a zero divisor.
// Program: EFI_SUCCESS when it took the request (a reset may follow and not return);
// EFI_UNSUPPORTED for other items, other processors or without clock control.
EFI_STATUS FchClockRead(TUNING_HUB *Hub, UINT32 Item, UINT32 Source, TUNING_CLOCK_REQUEST *Request);
EFI_STATUS FchClockProgram(TUNING_HUB *Hub, UINT32 Item, UINT32 Source,
                           const TUNING_CLOCK_REQUEST *Request);
// FCH clock control active (PM register 4 bit 1 set, then 0xFED80E80 bit 17).
BOOLEAN FchClockControlActive();

}  // namespace tuning_hub

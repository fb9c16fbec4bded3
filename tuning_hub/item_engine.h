// The item engine behind TUNING_ITEM_INTERFACE: the board's kinds with their variants,
// value ranges and register fields, and the read, write and apply operations on them.
#pragma once

#include "hub.h"

namespace tuning_hub {

inline constexpr UINT32 TUNING_ITEM_KIND_END = 61;  // ends the kind table; kinds are below
inline constexpr UINT32 TUNING_ITEM_OFFSET_ZERO = 0x7FFFFFFF;
inline constexpr UINT32 TUNING_ITEM_ENUM_BASE = 0x80000000;
inline constexpr UINT32 TUNING_ITEM_RAMP_STEP = 5000;  // 0.05 V

// One range of a value descriptor: Start + n x Step maps to FirstCode + n x CodeStep,
// n = 0 up to the code LastCode. The register fields of the kind carry the code. A range
// with CodeStep 0 ends a list.
struct TUNING_VALUE_RANGE {
  UINT32 Start;
  INT32 Step;
  UINT32 FirstCode;
  UINT32 LastCode;
  INT32 CodeStep;
};
static_assert(sizeof(TUNING_VALUE_RANGE) == 20);

struct TUNING_VALUE_DESC {
  UINT32 Default;
  const TUNING_VALUE_RANGE *Ranges;
};

typedef EFI_STATUS (*TUNING_ITEM_PROBE)(TUNING_HUB *Hub, UINT32 Kind);

struct TUNING_ITEM_VARIANT {
  TUNING_ITEM_PROBE Probe;
  const TUNING_VALUE_DESC *Value;
};

// Display flags of a setup descriptor.
enum : UINT32 {
  TUNING_DISPLAY_NUMERIC = 1u << 1,
  TUNING_DISPLAY_SCALED = 1u << 2,
  TUNING_DISPLAY_TEXTS = 1u << 3,
  TUNING_DISPLAY_OFFSET = 1u << 6,
  TUNING_DISPLAY_TUNABLE = 1u << 10,
  TUNING_DISPLAY_EXPORTED = 1u << 11,
  TUNING_DISPLAY_NO_NORMAL = 1u << 13,
};
// Behaviour flags the engine reads (the classes read the rail and level bits).
enum : UINT32 {
  TUNING_BEHAVIOUR_GROUP_MASK = 0xF,
  TUNING_BEHAVIOUR_APPLIED = 1u << 5,
  TUNING_BEHAVIOUR_NO_GROUP_RAMP = 1u << 13,
  TUNING_BEHAVIOUR_NO_RAMP = 1u << 19,
  TUNING_BEHAVIOUR_ALL_MODE_ONLY = 1u << 20,
};

struct TUNING_ITEM_SETUP {
  UINT32 Offset;  // in "Setup"
  UINT8 Width;    // 1, 2 or 4; 0 = no "Setup" value
  UINT32 DisplayFlags;
  UINT32 Behaviour;
  const CHAR16 *const *OptionTexts;  // NULL-ended
  UINT16 Key;
  UINT8 ExportFlags;
};

struct TUNING_KIND_DESC {
  const TUNING_ITEM_VARIANT *const *Variants;  // NULL-ended
  const TUNING_REGISTER_FIELD *Fields;         // ended by Register 0xFF
  const TUNING_ITEM_SETUP *Setup;              // NULL: no setup question
  UINT32 Order;                                // apply order 0, 2 or 3
};

struct TUNING_KIND_ENTRY {
  UINT32 Kind;
  const TUNING_KIND_DESC *Desc;
};

// The board's kind table, ended by a kind of TUNING_ITEM_KIND_END or more.
extern const TUNING_KIND_ENTRY gTuningKinds[];
// Every register field of the table (for the classes' Init).
extern const TUNING_REGISTER_FIELD *const gTuningKindFields[];
extern const UINTN gTuningKindFieldCount;

// The description of Kind, or NULL.
const TUNING_KIND_DESC *FindKind(UINT32 Kind);
// The selected variant of Kind (cached). EFI_SUCCESS; EFI_UNSUPPORTED for a kind without
// description or without a variant whose probe succeeds.
EFI_STATUS SelectItemVariant(TUNING_HUB *Hub, UINT32 Kind, const TUNING_KIND_DESC **Desc,
                             const TUNING_ITEM_VARIANT **Variant);
// Drops the cached variants (voltage-sensitive items changed).
VOID ResetItemSelections(TUNING_HUB *Hub);

// The option view of an item (TUNING_ITEM_VIEW, hub.h), built on first use and cached for
// the boot (dropped with the variants when voltage-sensitive items change).
// EFI_SUCCESS; EFI_UNSUPPORTED (no variant).
EFI_STATUS ItemView(TUNING_HUB *Hub, UINT32 Kind, TUNING_ITEM_VIEW *View);
// The range value at Index (FirstValue and above) of the selected variant; FALSE past the end.
BOOLEAN ItemRangeValue(const TUNING_VALUE_DESC *Value, UINT32 Index, UINT32 *Out);
// Number of range values of a descriptor.
UINT32 ItemRangeCount(const TUNING_VALUE_DESC *Value);
// The option index of Value in the view (first range value not below it; the default's
// index when above all ranges). Auto and Normal are not matched.
UINT32 ItemIndexOfValue(const TUNING_VALUE_DESC *Desc, const TUNING_ITEM_VIEW &View, UINT32 Value);

// Reads Kind's current value. EFI_SUCCESS; EFI_UNSUPPORTED.
EFI_STATUS ItemRead(TUNING_HUB *Hub, UINT32 Kind, UINT32 *Value);
// Writes Kind (Auto and Normal resolved), ramping unless the item or the hub says not to.
// EFI_SUCCESS; EFI_UNSUPPORTED (no variant, a class failed); EFI_DEVICE_ERROR when the
// hardware never takes the value.
EFI_STATUS ItemWrite(TUNING_HUB *Hub, UINT32 Kind, UINT32 Value);
// The Auto value of Kind; *Unchanged is TRUE when it is the stored default unmodified.
UINT32 ItemAutoValue(TUNING_HUB *Hub, UINT32 Kind, BOOLEAN *Unchanged);
// The "Setup" setting of Kind: 0 Auto, 1 Normal, 2 a value (in *Value). EFI_UNSUPPORTED
// for a kind without a setup descriptor.
EFI_STATUS ItemSetupSetting(TUNING_HUB *Hub, UINT32 Kind, UINT32 *Status, UINT32 *Value,
                            UINT32 *StoredIndex);

}  // namespace tuning_hub

// Processor and memory overclocking parameters (TUNING_OC_INTERFACE): the parameter blocks
// handed over by PEI, their records and index map, processor detection and the settings
// applied to the processor and the embedded controller.
#pragma once

#include "hub.h"

namespace tuning_hub {

// A parameter record inside blocks 0/4 and 1/5.
struct TUNING_OC_PARAMETER {
  UINT32 Flags;
  UINT32 Minimum;
  UINT32 Maximum;
  UINT32 Step;
  UINT32 Divisor;
  UINT32 Value;  // the default in blocks 0 and 1, the chosen value in 4 and 5
};
static_assert(sizeof(TUNING_OC_PARAMETER) == 24);

// A field of a memory-profile record (blocks 2 and 6).
#pragma pack(push, 1)
struct TUNING_OC_PROFILE_FIELD {
  UINT32 Flags;
  UINT16 Minimum;
  UINT16 Maximum;
  UINT16 Step;
  UINT16 Divisor;
  UINT32 Value;
};
#pragma pack(pop)
static_assert(sizeof(TUNING_OC_PROFILE_FIELD) == 16);

enum : UINT32 {
  TUNING_OC_FLAG_AUTO_ZERO = 1u << 0,
  TUNING_OC_FLAG_CHANGED = 1u << 1,
  TUNING_OC_FLAG_THIRDS = 1u << 2,
  TUNING_OC_FLAG_VOLTS = 1u << 3,
  TUNING_OC_FLAG_GHZ = 1u << 4,  // also: divisor capped at 100 with two decimals
  TUNING_OC_FLAG_MHZ = 1u << 5,
  TUNING_OC_FLAG_DEPENDENT = 1u << 6,
  TUNING_OC_FLAG_FIXED_RANGE = 1u << 8,
  TUNING_OC_FLAG_NOT_TUNED = 1u << 9,
  TUNING_OC_FLAG_TEXTS = 1u << 11,
  TUNING_OC_FLAG_TRIPLE = 1u << 14,
  TUNING_OC_FLAG_MEMORY_CLOCK = 1u << 20,
  TUNING_OC_FLAG_ROUND_THIRDS = 3u << 20,
  TUNING_OC_FLAG_DISABLED_TEXT = 1u << 22,
};

// Fields of the processor block (0 and 4) and memory block (1 and 5).
inline constexpr UINTN TUNING_OC_GENERATION = 1103;
inline constexpr UINTN TUNING_OC_BOOST_BYTE = 1105;
inline constexpr UINTN TUNING_OC_CLASS_BYTE = 1106;
inline constexpr UINTN TUNING_OC_FEATURE_BYTE = 1107;
inline constexpr UINTN TUNING_OC_CPUID = 1108;  // UINT32 CPUID 1 EAX
inline constexpr UINTN TUNING_OC_X3D = 1115;
inline constexpr UINTN TUNING_OC_EXPORT_SWITCH = 1116;   // blocks 0 and 1
// The one-byte fields of main-HOB offsets 3368-3372 (Bytes3368); 2249 is the memory
// timing table selector A.
inline constexpr UINTN TUNING_OC_BYTE_TIMING_B = 0, TUNING_OC_BYTE_PROFILE = 1,
                       TUNING_OC_BYTE_PROFILE_CHANGED = 2, TUNING_OC_BYTE_CPU_PROFILE = 3,
                       TUNING_OC_BYTE_MEMORY_OVERRIDE = 4;
// Memory-profile record: VDD, VDDQ and VPP fields first; a record is valid when its
// first field's divisor is not 0.
inline constexpr UINT32 TUNING_OC_RAIL_VDD = 0, TUNING_OC_RAIL_VDDQ = 1, TUNING_OC_RAIL_VPP = 2;

// Memory-profile record (blocks 2 and 6): 62 fields of 16 bytes; fields 0-2 the VDD, VDDQ
// and VPP voltages, 3 the memory clock (MT/s), 4 the reference clock (0.01 MHz, 0: the
// nominal one). The built memory block's four parameter records (map order: "Setup" 141,
// 143, 153, 136) are the memory clock, VDD, VDDQ and VPP.
inline constexpr UINTN TUNING_OC_PROFILE_CLOCK = 3, TUNING_OC_PROFILE_REFERENCE_CLOCK = 4;
inline constexpr UINTN TUNING_OC_MEMORY_CLOCK_RECORD = 4, TUNING_OC_MEMORY_VDD_RECORD = 28,
                       TUNING_OC_MEMORY_VDDQ_RECORD = 76, TUNING_OC_MEMORY_VPP_RECORD = 1064;

// An entry of the built-in memory timing tables (A: 1564-byte entries, B: 1560): clock,
// voltages and primary timings, then the further timing words (0: the memory code's own).
#pragma pack(push, 1)
struct TUNING_MEMORY_TIMING_HEADER {
  UINT32 MemoryClock;     // MT/s
  UINT32 ReferenceClock;  // 0.01 MHz
  UINT32 Vdd, Vddq, Vpp;  // volts x 100000
  UINT16 Primary[6];      // tCL, tRCD, tRP, tRAS, tRC, tRFC (clocks)
};
template <UINTN EntrySize>
struct TUNING_MEMORY_TIMING_ENTRY {
  TUNING_MEMORY_TIMING_HEADER Header;
  UINT16 Timings[(EntrySize - sizeof(TUNING_MEMORY_TIMING_HEADER)) / sizeof(UINT16)];
};
#pragma pack(pop)
inline constexpr UINTN TUNING_MEMORY_TIMING_A_SIZE = 1564, TUNING_MEMORY_TIMING_B_SIZE = 1560;
static_assert(sizeof(TUNING_MEMORY_TIMING_HEADER) == 32);
static_assert(sizeof(TUNING_MEMORY_TIMING_ENTRY<TUNING_MEMORY_TIMING_A_SIZE>) == TUNING_MEMORY_TIMING_A_SIZE);
static_assert(sizeof(TUNING_MEMORY_TIMING_ENTRY<TUNING_MEMORY_TIMING_B_SIZE>) == TUNING_MEMORY_TIMING_B_SIZE);

// The entry selector byte A (Table 0) or B (Table 1) names: 1 the first entry; 0 or a byte
// past the table, NULL.
const TUNING_MEMORY_TIMING_HEADER *OcTimingTableEntry(TUNING_HUB *Hub, UINT32 Table);
// The entry of OC selector 12: table A's when selected, else table B's, else NULL.
const VOID *OcSelectedTimingEntry(TUNING_HUB *Hub);
// The highest voltage of a rail among the selected table entries (a lower bound of the
// PMIC Auto values); FALSE when no entry is selected.
BOOLEAN OcTimingVoltageBound(TUNING_HUB *Hub, UINT32 Rail, UINT32 *Bound);
// The profile record Index names when it is valid (first field with a divisor); index 0
// is no profile. NULL otherwise.
const UINT8 *OcValidProfile(TUNING_HUB *Hub, UINT8 Index);
// After LoadParameterBlock (selectors 1-3): the chosen profile's four records into the
// built memory block, its reference clock into the PEI word (the clock scaling follows),
// then the selected timing entry's clock and voltages. Nothing with the failsafe fired.
VOID OcApplyProfileSelection(TUNING_HUB *Hub);

// One entry of the parameter index map.
struct TUNING_OC_MAP_ITEM {
  UINT32 Selector;
  INT32 RecordOffset;  // in the block; special bytes: their position code
  UINT32 Index;        // the parameter's "Setup" offset
  UINT16 Width;
  UINT16 Key;
};
// Entry N of the map in lookup order (selectors 0, 1, 2, 8); NULL past its end.
const TUNING_OC_MAP_ITEM *OcMapItem(UINTN N);
// The map entry of Index, or NULL.
const TUNING_OC_MAP_ITEM *FindOcParameter(UINT32 Index);
// The record bytes of a map entry of selectors 0 and 1 in the built block (4 or 5), or of
// the default block (0 or 1) when Defaults; NULL for other selectors. Records inside the
// blocks are unaligned: they are read and written by copy.
UINT8 *OcRecord(TUNING_HUB *Hub, const TUNING_OC_MAP_ITEM *Item, BOOLEAN Defaults);
inline TUNING_OC_PARAMETER OcLoadRecord(const UINT8 *At) {
  TUNING_OC_PARAMETER R;
  for (UINTN N = 0; N < sizeof R; ++N) reinterpret_cast<UINT8 *>(&R)[N] = At[N];
  return R;
}
inline VOID OcStoreRecord(UINT8 *At, const TUNING_OC_PARAMETER &R) {
  for (UINTN N = 0; N < sizeof R; ++N) At[N] = reinterpret_cast<const UINT8 *>(&R)[N];
}
// The parameter's range with the fixed-range flag applied.
VOID OcRange(const TUNING_OC_PARAMETER *Record, UINT32 *Minimum, UINT32 *Maximum, UINT32 *Default);
// Value checked against the record: outside its range 0 (records allowing Auto) or the default.
UINT32 OcCheckValue(const TUNING_OC_PARAMETER *Record, UINT32 Value);

BOOLEAN OcIsX3d(TUNING_HUB *Hub);
UINT8 OcGenerationCode(TUNING_HUB *Hub);
// Processor family from CPUID (0x17, 0x19, 0x1A, ...).
UINT32 OcFamily();
// The selected memory profile's voltage of a rail (x 100000). FALSE when no valid
// profile is selected or its field has no divisor.
BOOLEAN OcProfileVoltage(TUNING_HUB *Hub, UINT32 Rail, UINT32 *Value);
// The user's override of a rail (x 100000): with the memory-override byte set, the built
// profile record's (block 6) nonzero field. FALSE otherwise.
BOOLEAN OcOverrideVoltage(TUNING_HUB *Hub, UINT32 Rail, UINT32 *Value);
// Records a regulator write for the embedded controller's overclocking record.
// EFI_SUCCESS; EFI_OUT_OF_RESOURCES when 30 writes are already recorded.
EFI_STATUS OcRecordRegulatorWrite(TUNING_HUB *Hub, UINT8 DeviceClass, UINT8 Address, UINT8 Register,
                                  UINT8 Value);
// Writes the "OCOV" record into the embedded controller's window. EFI_SUCCESS;
// EFI_NOT_FOUND when the window holds no "OCOV" header (nothing written).
EFI_STATUS OcWriteOcovRecord(TUNING_HUB *Hub);

inline constexpr UINT64 TUNING_OCOV_BASE = 0xFE110100;
inline constexpr UINTN TUNING_OCOV_AREA = 160;  // entry area behind the 16-byte header
inline constexpr UINTN TUNING_OCOV_ENTRY = 16;
inline constexpr UINTN TUNING_OCOV_AREA_ENTRIES = TUNING_OCOV_AREA / TUNING_OCOV_ENTRY;

}  // namespace tuning_hub

namespace tuning_hub {
// Option view of an OC parameter (records of blocks 0/1 and profile fields).
struct TUNING_OC_VIEW {
  UINT32 Flags;  // the record's flags
  UINT32 Minimum, Maximum, Step, Default, Divisor, Decimals;
  UINT32 Current;  // the chosen value
};
// The view of the parameter at "Setup" offset Index. EFI_SUCCESS; EFI_UNSUPPORTED (not
// a record parameter).
EFI_STATUS OcView(TUNING_HUB *Hub, UINT32 Index, TUNING_OC_VIEW *View);
// Value moved onto the parameter's grid (thirds, memory frequencies); Previous is the
// last answer (for the direction of odd memory frequencies); Up: the first grid value at
// or above Value, else the nearest below.
UINT32 OcGridValue(const TUNING_OC_VIEW &View, UINT32 Value, UINT32 Previous, BOOLEAN Up);
}  // namespace tuning_hub

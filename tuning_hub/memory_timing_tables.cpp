// The board's built-in memory timing tables (selector bytes A and B of the memory block)
// and what follows a memory-profile choice: the profile's records in the built memory
// block, its reference clock, and the selected table entry's voltages and clock.
#include "clock_engine.h"
#include "library/base_memory.h"
#include "oc_parameters.h"

namespace tuning_hub {
namespace {

constexpr UINT32 V(UINT32 Millivolts) { return Millivolts * 100; }

// A preset: clock, reference clock, voltages and the primary timings; every timing the
// preset does not name stays 0, which the memory code takes as its own choice.
template <UINTN EntrySize>
constexpr TUNING_MEMORY_TIMING_ENTRY<EntrySize> Preset(UINT32 Clock, UINT32 Vdd, UINT32 Vddq, UINT32 Vpp,
                                                       UINT16 Cl, UINT16 Rcd, UINT16 Rp, UINT16 Ras,
                                                       UINT16 Rc, UINT16 Rfc) {
  TUNING_MEMORY_TIMING_ENTRY<EntrySize> E = {};
  E.Header = {Clock, 10000, Vdd, Vddq, Vpp, {Cl, Rcd, Rp, Ras, Rc, Rfc}};
  return E;
}

constexpr TUNING_MEMORY_TIMING_ENTRY<TUNING_MEMORY_TIMING_A_SIZE> mTableA[] = {
    Preset<TUNING_MEMORY_TIMING_A_SIZE>(6000, V(1350), V(1350), V(1800), 30, 36, 36, 76, 112, 884),
    Preset<TUNING_MEMORY_TIMING_A_SIZE>(6400, V(1400), V(1400), V(1800), 32, 38, 38, 80, 118, 944),
};
constexpr TUNING_MEMORY_TIMING_ENTRY<TUNING_MEMORY_TIMING_B_SIZE> mTableB[] = {
    Preset<TUNING_MEMORY_TIMING_B_SIZE>(5600, V(1250), V(1250), V(1800), 28, 34, 34, 72, 106, 824),
    Preset<TUNING_MEMORY_TIMING_B_SIZE>(7200, V(1450), V(1450), V(1800), 34, 44, 44, 84, 128, 1062),
};

// Memory-block records in map order and the profile field each takes.
struct PROFILE_RECORD {
  UINTN BlockOffset;
  UINTN ProfileField;
};
constexpr PROFILE_RECORD mProfileRecords[] = {
    {TUNING_OC_MEMORY_CLOCK_RECORD, TUNING_OC_PROFILE_CLOCK},
    {TUNING_OC_MEMORY_VDD_RECORD, TUNING_OC_RAIL_VDD},
    {TUNING_OC_MEMORY_VDDQ_RECORD, TUNING_OC_RAIL_VDDQ},
    {TUNING_OC_MEMORY_VPP_RECORD, TUNING_OC_RAIL_VPP},
};
static_assert(TUNING_OC_MEMORY_VPP_RECORD + sizeof(TUNING_OC_PARAMETER) <= TUNING_OC_BLOCK5_SIZE);
static_assert((TUNING_OC_PROFILE_REFERENCE_CLOCK + 1) * sizeof(TUNING_OC_PROFILE_FIELD) <=
              TUNING_OC_BLOCK2_RECORD_SIZE);

// Selector byte N (1-based) of a table of Count entries; 0 and bytes past the table: none.
template <typename ENTRY, UINTN Count>
const TUNING_MEMORY_TIMING_HEADER *Pick(const ENTRY (&Table)[Count], UINT8 Selector) {
  return Selector == 0 || Selector > Count ? nullptr : &Table[Selector - 1].Header;
}

TUNING_OC_PROFILE_FIELD ProfileField(const UINT8 *Profile, UINTN Field) {
  TUNING_OC_PROFILE_FIELD F;
  CopyMem(&F, Profile + Field * sizeof F, sizeof F);
  return F;
}

// A record's value for a quantity in the hub's units (volts x 100000, MT/s x 1): the
// record's own scale, range-checked as every value is.
VOID StoreScaled(TUNING_HUB *Hub, UINTN Offset, UINT32 Quantity, UINT32 Unit) {
  UINT8 *At = Hub->Oc.Block5 + Offset;
  TUNING_OC_PARAMETER Record = OcLoadRecord(At);
  UINT32 Divisor = Record.Divisor == 0 ? 1 : Record.Divisor;
  UINT64 Value = (UINT64)Quantity * Divisor / Unit;
  UINT32 Checked = OcCheckValue(&Record, Value > 0xFFFFFFFF ? 0xFFFFFFFF : (UINT32)Value);
  if (Checked != Record.Value) Record.Flags |= TUNING_OC_FLAG_CHANGED;
  Record.Value = Checked;
  OcStoreRecord(At, Record);
}

}  // namespace

const TUNING_MEMORY_TIMING_HEADER *OcTimingTableEntry(TUNING_HUB *Hub, UINT32 Table) {
  return Table == 0 ? Pick(mTableA, Hub->Oc.Byte2249) : Pick(mTableB, Hub->Oc.Bytes3368[TUNING_OC_BYTE_TIMING_B]);
}

const VOID *OcSelectedTimingEntry(TUNING_HUB *Hub) {
  const TUNING_MEMORY_TIMING_HEADER *A = OcTimingTableEntry(Hub, 0);
  return A != nullptr ? A : OcTimingTableEntry(Hub, 1);
}

BOOLEAN OcTimingVoltageBound(TUNING_HUB *Hub, UINT32 Rail, UINT32 *Bound) {
  BOOLEAN Found = FALSE;
  *Bound = 0;
  for (UINT32 Table = 0; Table < 2; ++Table) {
    const TUNING_MEMORY_TIMING_HEADER *E = OcTimingTableEntry(Hub, Table);
    if (E == nullptr) continue;
    UINT32 V = Rail == TUNING_OC_RAIL_VDD ? E->Vdd : Rail == TUNING_OC_RAIL_VDDQ ? E->Vddq : E->Vpp;
    if (V > *Bound) *Bound = V;
    Found = TRUE;
  }
  return Found;
}

const UINT8 *OcValidProfile(TUNING_HUB *Hub, UINT8 Index) {
  if (Index == 0 || Index >= TUNING_OC_BLOCK2_RECORDS) return nullptr;  // 0: no profile chosen
  const UINT8 *Profile = Hub->Oc.Block2 + (UINTN)Index * TUNING_OC_BLOCK2_RECORD_SIZE;
  return ProfileField(Profile, TUNING_OC_RAIL_VDD).Divisor != 0 ? Profile : nullptr;
}

VOID OcApplyProfileSelection(TUNING_HUB *Hub) {
  if (Hub->Oc.UseDefaults) return;  // a fired failsafe boots without profile and tables
  const UINT8 *Profile = OcValidProfile(Hub, Hub->Oc.Bytes3368[TUNING_OC_BYTE_PROFILE]);
  if (Profile != nullptr) {
    for (const PROFILE_RECORD &R : mProfileRecords) {
      TUNING_OC_PROFILE_FIELD F = ProfileField(Profile, R.ProfileField);
      TUNING_OC_PARAMETER Default = OcLoadRecord(Hub->Oc.Block1 + R.BlockOffset);
      TUNING_OC_PARAMETER Record = {F.Flags | TUNING_OC_FLAG_CHANGED, F.Minimum, F.Maximum, F.Step, F.Divisor, F.Value};
      OcStoreRecord(Hub->Oc.Block5 + R.BlockOffset, Record);
      if (F.Value != Default.Value && !(Default.Flags & TUNING_OC_FLAG_NOT_TUNED)) Hub->Failsafe.TunedValuesInUse = 1;
    }
    Hub->Oc.PeiReferenceClock = ProfileField(Profile, TUNING_OC_PROFILE_REFERENCE_CLOCK).Value;
    ClockRecomputeScaling(Hub);
  }
  // The entry selector 12 answers with (table A before B) sets the clock and voltages.
  if (const auto *E = static_cast<const TUNING_MEMORY_TIMING_HEADER *>(OcSelectedTimingEntry(Hub))) {
    StoreScaled(Hub, TUNING_OC_MEMORY_CLOCK_RECORD, E->MemoryClock, 1);
    StoreScaled(Hub, TUNING_OC_MEMORY_VDD_RECORD, E->Vdd, 100000);
    StoreScaled(Hub, TUNING_OC_MEMORY_VDDQ_RECORD, E->Vddq, 100000);
    StoreScaled(Hub, TUNING_OC_MEMORY_VPP_RECORD, E->Vpp, 100000);
    Hub->Failsafe.TunedValuesInUse = 1;
  }
}

}  // namespace tuning_hub

// The parameter index map, range checks, processor detection helpers and the embedded
// controller's overclocking record.
#include "oc_parameters.h"

#include "board_buses.h"
#include "ec_window.h"
#include "library/base_memory.h"
#include "library/io.h"
#include "library/uefi_lib.h"
#include "processor_id.h"
#include "setup_companion/ec_mmio_window_protocol.h"

namespace tuning_hub {
namespace {

// Shorthand for one map row: block selector, record offset, "Setup" offset, width in bytes and
// key.
constexpr TUNING_OC_MAP_ITEM P(UINT32 Selector, INT32 Record, UINT32 Index, UINT16 Width, UINT16 Key) {
  return {Selector, Record, Index, Width, Key};
}

struct OC_MAP {
  // Processor, memory, profile and special rows plus the end row, 79 in all. A row added in
  // MakeMap needs the matching count raised here, or the build fails.
  TUNING_OC_MAP_ITEM Item[10 + 4 + 62 + 2 + 1];
};

constexpr OC_MAP MakeMap() {
  OC_MAP M = {};
  UINTN N = 0;
  const TUNING_OC_MAP_ITEM Processor[] = {
      P(0, 0, 75, 2, 310),    P(0, 24, 85, 4, 312),   P(0, 816, 98, 4, 336), P(0, 840, 102, 4, 390),
      P(0, 96, 115, 2, 400),  P(0, 120, 77, 2, 402),  P(0, 144, 79, 2, 404), P(0, 168, 81, 2, 406),
      P(0, 192, 83, 2, 408),  P(0, 888, 341, 2, 394),
      P(1, 4, 141, 2, 550),   P(1, 28, 143, 2, 557),  P(1, 76, 153, 4, 568), P(1, 1064, 136, 2, 523)};
  for (const TUNING_OC_MAP_ITEM &I : Processor) M.Item[N++] = I;
  // The 62 profile fields: odd "Setup" offsets 181-303 with odd keys 761-885, records
  // at 0, 32, ... 960 and then 16, 48, ... 976.
  for (UINT32 F = 0; F < 62; ++F) {
    // The even-numbered fields come first, then the odd ones: F = 30 gives record 960, and F = 31
    // starts over at record 16 with "Setup" offset 243 and key 823.
    INT32 Record = F < 31 ? (INT32)(32 * F) : (INT32)(16 + 32 * (F - 31));
    M.Item[N++] = P(2, Record, 181 + 2 * F, 2, (UINT16)(761 + 2 * F));
  }
  // The second number is a position code that SpecialByte looks up, not an offset into a block.
  M.Item[N++] = P(8, 9388, 135, 1, 0x200);
  M.Item[N++] = P(8, 9392, 152, 1, 0);
  // The end marker. Its Index is 0, so searches must stop at selector 14 before comparing indexes.
  M.Item[N++] = P(14, -6, 0, 0, 0);
  return M;
}
constexpr OC_MAP mMap = MakeMap();
// Fails if fewer rows were filled than the array holds, since the last one would then be zeroed.
static_assert(mMap.Item[sizeof(mMap.Item) / sizeof(mMap.Item[0]) - 1].Selector == 14);

// Bounds of every record the map names lie inside its block.
constexpr bool MapFitsBlocks() {
  for (const TUNING_OC_MAP_ITEM &I : mMap.Item) {
    // The addition is unsigned, so a negative offset wraps to a huge number and is rejected too.
    if (I.Selector <= 1 && I.RecordOffset + sizeof(TUNING_OC_PARAMETER) > TUNING_OC_BLOCK0_SIZE) return false;
    if (I.Selector == 2 && I.RecordOffset + sizeof(TUNING_OC_PROFILE_FIELD) > TUNING_OC_BLOCK6_SIZE) return false;
    if (I.Index + I.Width > TUNING_SETUP_SIZE) return false;
  }
  return true;
}
static_assert(MapFitsBlocks());

}  // namespace

// Null for the end row as well as for any larger N, so callers can use the result as their loop
// condition.
const TUNING_OC_MAP_ITEM *OcMapItem(UINTN N) {
  if (N >= sizeof(mMap.Item) / sizeof(mMap.Item[0]) || mMap.Item[N].Selector == 14) return nullptr;
  return &mMap.Item[N];
}

const TUNING_OC_MAP_ITEM *FindOcParameter(UINT32 Index) {
  for (const TUNING_OC_MAP_ITEM &I : mMap.Item) {
    if (I.Selector == 14) break;
    // Matches only a field's first byte: 75 finds the two-byte frequency, 76 finds nothing.
    if (I.Index == Index) return &I;
  }
  return nullptr;
}

UINT8 *OcRecord(TUNING_HUB *Hub, const TUNING_OC_MAP_ITEM *Item, BOOLEAN Defaults) {
  UINT8 *Block = nullptr;
  if (Item->Selector == 0) Block = Defaults ? Hub->Oc.Block0 : Hub->Oc.Block4;
  else if (Item->Selector == 1) Block = Defaults ? Hub->Oc.Block1 : Hub->Oc.Block5;
  // Selectors 2 and 8 have no record of this type, so callers that accept any map item must check
  // for null.
  if (Block == nullptr) return nullptr;
  return Block + Item->RecordOffset;
}

VOID OcRange(const TUNING_OC_PARAMETER *Record, UINT32 *Minimum, UINT32 *Maximum, UINT32 *Default) {
  // The flag replaces the record's own range and default altogether.
  if (Record->Flags & TUNING_OC_FLAG_FIXED_RANGE) {
    *Minimum = 0;
    *Maximum = 254;
    *Default = 170;
    return;
  }
  *Minimum = Record->Minimum;
  *Maximum = Record->Maximum;
  *Default = Record->Value;
}

// An in-range value passes unchanged. With the fixed range, 255 becomes 0 if the record allows
// Auto and 170 if not.
UINT32 OcCheckValue(const TUNING_OC_PARAMETER *Record, UINT32 Value) {
  UINT32 Min, Max, Default;
  OcRange(Record, &Min, &Max, &Default);
  if (Value >= Min && Value <= Max) return Value;
  if ((Record->Flags & TUNING_OC_FLAG_AUTO_ZERO) && Value == 0) return 0;
  return (Record->Flags & TUNING_OC_FLAG_AUTO_ZERO) ? 0 : Default;
}

BOOLEAN OcIsX3d(TUNING_HUB *Hub) {
  UINT8 X = Hub->Oc.Block0[TUNING_OC_X3D];
  return X == 1 || X == 2;
}

UINT8 OcGenerationCode(TUNING_HUB *Hub) { return Hub->Oc.Block0[TUNING_OC_GENERATION]; }

UINT32 OcFamily() { return ReadProcessorId().Family; }

namespace {

BOOLEAN FieldVoltage(const UINT8 *Record, UINT32 Rail, UINT32 *Value) {
  TUNING_OC_PROFILE_FIELD Field;
  // Copied out because the record address may be unaligned.
  CopyMem(&Field, Record + Rail * sizeof Field, sizeof Field);
  // A divisor of 0 cannot be used and a value of 0 means no voltage is given; both report FALSE
  // and leave *Value alone.
  if (Field.Divisor == 0 || Field.Value == 0) return FALSE;
  // Scales to units of 10 microvolts: 1350 with divisor 1000 gives 135000, or 1.35 V. The product
  // is 64-bit because a 32-bit one would overflow from a value of 42950 on.
  UINT64 V = (UINT64)Field.Value * 100000 / Field.Divisor;
  if (V >= TUNING_ITEM_VALUE_NORMAL) return FALSE;
  *Value = (UINT32)V;
  return TRUE;
}

}  // namespace

BOOLEAN OcProfileVoltage(TUNING_HUB *Hub, UINT32 Rail, UINT32 *Value) {
  // Reads the unmodified profile, whereas OcOverrideVoltage reads the built copy in Block6 that
  // carries the user's edits.
  const UINT8 *Record = OcValidProfile(Hub, Hub->Oc.Bytes3368[TUNING_OC_BYTE_PROFILE]);
  return Record != nullptr && FieldVoltage(Record, Rail, Value);
}

BOOLEAN OcOverrideVoltage(TUNING_HUB *Hub, UINT32 Rail, UINT32 *Value) {
  return Hub->Oc.Bytes3368[TUNING_OC_BYTE_MEMORY_OVERRIDE] != 0 && FieldVoltage(Hub->Oc.Block6, Rail, Value);
}

EFI_STATUS OcRecordRegulatorWrite(TUNING_HUB *Hub, UINT8 DeviceClass, UINT8 Address, UINT8 Register,
                                  UINT8 Value) {
  TUNING_OC_STATE &Oc = Hub->Oc;
  for (UINT32 N = 0; N < Oc.OcovCount; ++N) {  // a register written again keeps one record
    if (Oc.Ocov[N].Address == Address && Oc.Ocov[N].Register == Register) {
      Oc.Ocov[N].Value = Value;
      return EFI_SUCCESS;
    }
  }
  // Checked after the search, so a register already on the list can still be updated when the list
  // is full.
  if (Oc.OcovCount >= TUNING_OCOV_MAX_RECORDS) return EFI_OUT_OF_RESOURCES;
  Oc.Ocov[Oc.OcovCount++] = {0x800080, DeviceClass, Address, Register, Value};
  return EFI_SUCCESS;
}

namespace {

constexpr UINT64 OCOV_WAIT_US = 500000;

}  // namespace

EFI_STATUS OcWriteOcovRecord(TUNING_HUB *Hub) {
  EFI_STATUS Status = EFI_NOT_FOUND;
  {
    // The braces limit Window's lifetime to the register accesses, so it has ended before the long
    // wait below.
    EC_WINDOW_SCOPE Window;
    UINT8 Header[16];
    // The whole header is read first because it is written back whole; bytes not changed below
    // keep the controller's values.
    for (UINTN N = 0; N < sizeof Header; ++N) Header[N] = MmioRead8(TUNING_OCOV_BASE + N);
    if (Header[0] == 'O' && Header[1] == 'C' && Header[2] == 'O' && Header[3] == 'V') {
      const TUNING_OC_STATE &Oc = Hub->Oc;
      // The controller's entry area holds ten entries; further records are not sent.
      UINT32 Count = Oc.OcovCount < TUNING_OCOV_AREA_ENTRIES ? Oc.OcovCount : (UINT32)TUNING_OCOV_AREA_ENTRIES;
      // Starts zeroed, so unused entries clear whatever an earlier record left in the area.
      UINT8 Area[TUNING_OCOV_AREA] = {};
      BOOLEAN Agree = TRUE;
      for (UINT32 N = 0; N < Count; ++N) {
        const TUNING_OCOV_REQUEST &R = Oc.Ocov[N];
        UINT8 *E = Area + N * TUNING_OCOV_ENTRY;
        E[0] = R.DeviceClass;
        E[1] = R.Address;
        CopyMem(E + 2, &R.Type, 4);
        E[6] = R.DeviceClass & 0xF;
        E[8] = 0x03;
        E[11] = E[13] = E[14] = R.Register;
        E[12] = R.Value;
        if (E[11] != E[13] || E[12] != R.Value) Agree = FALSE;
      }
      if (Count > 0) {
        // The entries are written before the header that announces their length, so the new length
        // does not appear ahead of its data.
        for (UINTN N = 0; N < TUNING_OCOV_AREA; ++N) MmioWrite8(TUNING_OCOV_BASE + 16 + N, Area[N]);
        // The length is stored low byte first: three entries are 48 bytes, giving 0x30 and 0x00.
        UINT16 Bytes = (UINT16)(TUNING_OCOV_ENTRY * Count);
        Header[5] = (UINT8)Bytes;
        Header[6] = (UINT8)(Bytes >> 8);
        Header[7] = Agree ? 0x10 : 0x01;
      } else {
        // With nothing recorded, the entry area and the length bytes stay as they were.
        Header[7] = 0x10;
      }
      for (UINTN N = 0; N < sizeof Header; ++N) MmioWrite8(TUNING_OCOV_BASE + N, Header[N]);
      // With 12 records, ten are written and the caller learns that the rest did not fit.
      Status = Oc.OcovCount > Count ? EFI_BUFFER_TOO_SMALL : EFI_SUCCESS;
    }
  }
  // The wait is added to the shared total and performed whatever the status, even when no header
  // was found.
  gTuningRequestedWaitUs += OCOV_WAIT_US;
  PmTimerStall(OCOV_WAIT_US, TUNING_PM_BASE);
  return Status;
}

}  // namespace tuning_hub

namespace tuning_hub {

EFI_STATUS OcView(TUNING_HUB *Hub, UINT32 Index, TUNING_OC_VIEW *View) {
  const TUNING_OC_MAP_ITEM *I = FindOcParameter(Index);
  if (I == nullptr) return EFI_UNSUPPORTED;
  // A profile field has no separate default record here, so Default and Current both show the
  // Block6 value.
  if (I->Selector == 2) {
    TUNING_OC_PROFILE_FIELD F;
    CopyMem(&F, Hub->Oc.Block6 + I->RecordOffset, sizeof F);
    *View = {F.Flags, F.Minimum, F.Maximum, F.Step ? F.Step : 1u, F.Value, F.Divisor ? F.Divisor : 1u, 0, F.Value};
  } else {
    UINT8 *At = OcRecord(Hub, I, TRUE);
    if (At == nullptr) return EFI_UNSUPPORTED;
    // Range, step and default come from the default block, and only the current value from the
    // built one. A step or divisor of 0 becomes 1, because OcGridValue takes a remainder by the
    // step.
    TUNING_OC_PARAMETER R = OcLoadRecord(At), Built = OcLoadRecord(OcRecord(Hub, I, FALSE));
    *View = {R.Flags, 0, 0, R.Step ? R.Step : 1u, 0, R.Divisor ? R.Divisor : 1u, 0, Built.Value};
    OcRange(&R, &View->Minimum, &View->Maximum, &View->Default);
  }
  // Auto is stored as 0, so 0 has to count as in range.
  if (View->Flags & TUNING_OC_FLAG_AUTO_ZERO) View->Minimum = 0;
  if ((View->Flags & TUNING_OC_FLAG_GHZ) && View->Divisor > 100) View->Divisor = 100;
  UINT32 Digits = 0;
  // Counts the decimals from the divisor: 1000 gives 3, 100 gives 2, 1 gives 0.
  for (UINT32 D = View->Divisor; D > 1; D /= 10) ++Digits;
  View->Decimals = Digits;
  return EFI_SUCCESS;
}

UINT32 OcGridValue(const TUNING_OC_VIEW &View, UINT32 Value, UINT32 Previous, BOOLEAN Up) {
  // An out-of-range value returns to the default; it is not clamped to the nearer end.
  if (Value < View.Minimum || Value > View.Maximum) return View.Default;
  UINT32 Step = View.Step;
  // The grid starts at Minimum. With a minimum of 0 and a step of 25, 110 moves up to 125 or down
  // to 100; moving up also falls back to 100 when the maximum is 120.
  UINT32 Offset = (Value - View.Minimum) % Step;
  if (Offset != 0) Value = Up && Value + (Step - Offset) <= View.Maximum ? Value + (Step - Offset) : Value - Offset;
  if (View.Flags & TUNING_OC_FLAG_THIRDS) {
    // Brings the last two digits onto 00, 33 or 66, so 6667 becomes 6666. The rounding flag spans
    // two bits, hence the comparison with the full mask; it turns 3199 into 3200, which the cut to
    // hundreds below would otherwise make 3100.
    UINT32 Last = Value % 100;
    if (Last == 1 || Last == 34 || Last == 67) Value -= 1;
    else if ((View.Flags & TUNING_OC_FLAG_ROUND_THIRDS) == TUNING_OC_FLAG_ROUND_THIRDS &&
             (Last == 32 || Last == 65 || Last == 99))
      Value += 1;
  }
  if (View.Flags & TUNING_OC_FLAG_MEMORY_CLOCK) {
    Value = Value / 100 * 100;
    // Below 8000, odd hundreds are skipped in the direction of travel: 5300 becomes 5400 coming
    // from 5200, and 5200 coming from 5400. The lowest clocks use fixed replacements instead.
    if (Value < 8000) {
      if (Value == 2100 || Value == 3100) Value = 2400;
      else if (Value == 2300) Value = 2000;
      else if (Value == 2500) Value = 3200;
      else if (Value >= 3200 && (Value / 100) % 2 == 1) Value = Value >= Previous ? Value + 100 : Value - 100;
    }
  }
  return Value;
}

}  // namespace tuning_hub

// TUNING_OC_INTERFACE: the parameter blocks, single parameters, the rebuild from "Setup",
// processor detection and the settings written to the processor.
#include "fch_registers.h"
#include "board_buses.h"
#include "clock_engine.h"
#include "failsafe.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/io.h"
#include "library/pcd.h"
#include "oc_parameters.h"
#include "processor_id.h"

namespace tuning_hub {
namespace {

// Ties a request selector to a byte range of the hub's state, so the block calls can share one
// lookup and one copy path.
struct OC_BLOCK {
  UINT32 Selector;
  // Relative to the start of Hub->Oc; BlockData turns it into a pointer.
  UINTN Offset;  // in TUNING_OC_STATE
  UINTN Size;
};

// Offset and size both come from the member itself, so resizing a block in TUNING_OC_STATE changes
// the copy length without an edit here.
#define BLOCK(Sel, Member) {Sel, offsetof(TUNING_OC_STATE, Member), sizeof(TUNING_OC_STATE::Member)}
// Selectors are not array positions: 8, 11 and 12 have no entry, so selector 9 sits at position 8
// and selector 13 at position 10. Search with FindBlock instead of indexing.
constexpr OC_BLOCK mBlocks[] = {
    BLOCK(0, Block0), BLOCK(1, Block1), BLOCK(2, Block2), BLOCK(3, Block3), BLOCK(4, Block4),
    BLOCK(5, Block5), BLOCK(6, Block6), BLOCK(7, Block7), BLOCK(9, Block9), BLOCK(10, Block10),
    BLOCK(13, Block13),
};
#undef BLOCK
// Callers pass buffers of these sizes, so a layout change that alters them must stop the build.
static_assert(sizeof(TUNING_OC_STATE::Block2) == 5952 && sizeof(TUNING_OC_STATE::Block13) == 484);

// These selectors have no entry in mBlocks: 11 succeeds without touching a buffer, 12 hands out a
// pointer, and 8 marks the single bytes that only the parameter calls reach.
constexpr UINT32 SELECTOR_NOTHING = 11, SELECTOR_TABLE = 12, SELECTOR_SPECIAL = 8;
// The position of a code here is its index into both SpecialBytes and SpecialChanged: 9388 is byte
// 0 and 9392 is byte 3. Reordering the list would redirect the parameters to other bytes.
constexpr UINT32 mSpecialCodes[4] = {9388, 9389, 9390, 9392};

// The P-state definitions are consecutive MSRs starting at MSR_PSTATE0, so P3 is 0xC0010067.
constexpr UINT32 MSR_PSTATE_LIMIT = 0xC0010061, MSR_PSTATE_CONTROL = 0xC0010062,
                 MSR_PSTATE0 = 0xC0010064, MSR_HWCR = 0xC0010015, MSR_PATCH = 0x8B,
                 MSR_BOOST_A = 0xC00110EA, MSR_BOOST_B = 0xC00110E9, MSR_APIC_BASE = 0x1B;
constexpr UINTN PSTATE_COUNT = 8;
constexpr UINT32 SMN_PSTATE_TABLE = 0x5A820;
constexpr UINT32 PCI_SMN_INDEX = 0x800000B8, PCI_SMN_DATA = 0x800000BC;
constexpr UINT32 PCD_PSTATE_SET = 1075, PCD_PSTATE_RATIO = 1074;
// Byte offsets into the "Setup" data, the same numbering as the Index column of the parameter map.
constexpr UINTN SETUP_BOOST = 117, SETUP_MEM_BOOST = 135, SETUP_MEM_BOOST_MODE = 140,
                SETUP_PSTATE_BOOST = 133, SETUP_REFERENCE_CLOCK = 89;

const OC_BLOCK *FindBlock(UINT32 Selector) {
  for (const OC_BLOCK &B : mBlocks)
    if (B.Selector == Selector) return &B;
  return nullptr;
}

UINT8 *BlockData(TUNING_HUB *Hub, const OC_BLOCK &B) { return reinterpret_cast<UINT8 *>(&Hub->Oc) + B.Offset; }

// Records the selector in the hub before the caller has validated it, so even a rejected request
// leaves its selector behind. A null request leaves the previous one in place.
TUNING_OC_REQUEST *RequestOf(TUNING_HUB *Hub, VOID *Request) {
  auto *R = static_cast<TUNING_OC_REQUEST *>(Request);
  if (R != nullptr) Hub->Oc.Selector = R->Selector;
  return R;
}

// A block's copy needs a buffer; a nonzero Reserved word gives its size.
EFI_STATUS CheckBuffer(const TUNING_OC_REQUEST *R, const OC_BLOCK *B) {
  // The missing block must be ruled out first, because the size check below dereferences B.
  if (B == nullptr) return EFI_UNSUPPORTED;
  if (R->Buffer == nullptr) return EFI_INVALID_PARAMETER;
  if (R->Reserved != 0 && R->Reserved < B->Size) return EFI_BUFFER_TOO_SMALL;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetParameterBlock(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  TUNING_HUB *Hub = HubOf(P);
  TUNING_OC_REQUEST *R = RequestOf(Hub, Request);
  if (R == nullptr) return EFI_INVALID_PARAMETER;
  // Answered before the buffer check, so this selector needs no buffer.
  if (R->Selector == SELECTOR_NOTHING) return EFI_SUCCESS;
  const OC_BLOCK *B = FindBlock(R->Selector);
  EFI_STATUS Status = CheckBuffer(R, B);
  if (EFI_ERROR(Status)) return Status;
  // A raw copy of the whole block: the records inside are not range-checked here, as they are in
  // Parameter. The export follows the copy so that it works on the new contents.
  CopyMem(BlockData(Hub, *B), R->Buffer, B->Size);
  ExportTuningHobs(Hub, 6);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetParameterBlock(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  TUNING_HUB *Hub = HubOf(P);
  TUNING_OC_REQUEST *R = RequestOf(Hub, Request);
  if (R == nullptr) return EFI_INVALID_PARAMETER;
  if (R->Selector == SELECTOR_NOTHING) return EFI_SUCCESS;
  // The caller receives a pointer to the entry and no copy, so it must not write through it. The
  // pointer is NULL, still with EFI_SUCCESS, when no timing entry is selected.
  if (R->Selector == SELECTOR_TABLE) {
    R->Buffer = const_cast<VOID *>(OcSelectedTimingEntry(Hub));
    return EFI_SUCCESS;
  }
  const OC_BLOCK *B = FindBlock(R->Selector);
  EFI_STATUS Status = CheckBuffer(R, B);
  if (EFI_ERROR(Status)) return Status;
  CopyMem(R->Buffer, BlockData(Hub, *B), B->Size);
  return EFI_SUCCESS;
}

// Returns the byte and, through Changed, its flag at the same index. For an unknown code it
// returns null and leaves Changed unset.
UINT8 *SpecialByte(TUNING_HUB *Hub, INT32 Code, UINT8 **Changed) {
  for (UINTN N = 0; N < 4; ++N) {
    if ((INT32)mSpecialCodes[N] == Code) {
      *Changed = &Hub->Oc.SpecialChanged[N];
      return &Hub->Oc.SpecialBytes[N];
    }
  }
  return nullptr;
}

// Points into the built profile in Block6, not the source profiles in Block2. The field type is
// packed, so an unaligned record offset is acceptable.
TUNING_OC_PROFILE_FIELD *ProfileField(TUNING_HUB *Hub, const TUNING_OC_MAP_ITEM *I) {
  return reinterpret_cast<TUNING_OC_PROFILE_FIELD *>(Hub->Oc.Block6 + I->RecordOffset);
}

// An out-of-range value becomes 0 when the field allows Auto, otherwise the field's present value.
// With a range of 1100-1435 and a present value of 1250, a request for 1500 gives 0 or 1250.
UINT32 CheckProfile(const TUNING_OC_PROFILE_FIELD *F, UINT32 Value) {
  if (Value >= F->Minimum && Value <= F->Maximum) return Value;
  return (F->Flags & TUNING_OC_FLAG_AUTO_ZERO) ? 0 : F->Value;
}

EFI_STATUS Parameter(TUNING_HUB *Hub, TUNING_OC_REQUEST *R, BOOLEAN Set) {
  // Only R->Index picks the parameter. The selector the caller passed is overwritten with the
  // map's, both in the request and in the hub.
  const TUNING_OC_MAP_ITEM *I = FindOcParameter(R->Index);
  if (I == nullptr) return EFI_UNSUPPORTED;
  R->Selector = I->Selector;
  Hub->Oc.Selector = I->Selector;
  // For these items RecordOffset holds a position code, not a byte offset, so they must be handled
  // before anything adds it to a block address.
  if (I->Selector == SELECTOR_SPECIAL) {
    UINT8 *Changed = nullptr;
    UINT8 *Byte = SpecialByte(Hub, I->RecordOffset, &Changed);
    if (Byte == nullptr) return EFI_UNSUPPORTED;
    // The flag compares the old byte with the new one, so it must be computed before the byte is
    // stored.
    if (Set) {
      *Changed = *Byte != (UINT8)R->Value;
      *Byte = (UINT8)R->Value;
    } else {
      // Reading also clears the changed flag, so a change is reported until the first read.
      R->Value = *Byte;
      *Changed = 0;
    }
    return EFI_SUCCESS;
  }
  // Profile fields have their own 16-byte layout and are edited in place in Block6; unlike the
  // records below, they get no CHANGED flag.
  if (I->Selector == 2) {
    TUNING_OC_PROFILE_FIELD *F = ProfileField(Hub, I);
    if (Set) F->Value = CheckProfile(F, R->Value);
    else R->Value = CheckProfile(F, F->Value);
    return EFI_SUCCESS;
  }
  // FALSE selects the built block, so a set never alters the defaults in blocks 0 and 1.
  UINT8 *At = OcRecord(Hub, I, FALSE);
  if (At == nullptr) return EFI_UNSUPPORTED;
  TUNING_OC_PARAMETER Record = OcLoadRecord(At);
  if (Set) {
    // The value is corrected rather than refused: an out-of-range request still returns
    // EFI_SUCCESS with 0 or the fallback stored.
    UINT32 V = OcCheckValue(&Record, R->Value);
    // Compared with the currently stored value. Once set, the flag stays on here even if a later
    // call restores the old value; LoadRecords drops it by starting again from the default record.
    if (V != Record.Value) Record.Flags |= TUNING_OC_FLAG_CHANGED;
    Record.Value = V;
    OcStoreRecord(At, Record);
  } else {
    // The caller gets the checked value, but the stored record is not corrected.
    R->Value = OcCheckValue(&Record, Record.Value);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetParameter(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  TUNING_OC_REQUEST *R = RequestOf(HubOf(P), Request);
  return R == nullptr ? EFI_INVALID_PARAMETER : Parameter(HubOf(P), R, TRUE);
}

EFI_STATUS EFIAPI GetParameter(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  TUNING_OC_REQUEST *R = RequestOf(HubOf(P), Request);
  return R == nullptr ? EFI_INVALID_PARAMETER : Parameter(HubOf(P), R, FALSE);
}

// Reads a little-endian field and zero-extends it: bytes 10 27 with width 2 give 0x2710, or 10000.
// A field past the end of the data or wider than 4 bytes reads as 0, which the callers then
// range-check like any other value.
UINT32 SetupValue(const UINT8 *Setup, UINT32 Offset, UINT32 Width) {
  UINT32 V = 0;
  if (Offset + Width <= TUNING_SETUP_SIZE && Width <= 4) CopyMem(&V, Setup + Offset, Width);
  return V;
}

// Selectors 0 and 1: the default block's records into the built block, with the "Setup"
// values that lie in range.
VOID LoadRecords(TUNING_HUB *Hub, UINT32 Selector) {
  const UINT8 *Setup = Hub->SetupData;
  // OcMapItem returns null at the end of the map, which ends the loop.
  for (UINTN N = 0; const TUNING_OC_MAP_ITEM *I = OcMapItem(N); ++N) {
    if (I->Selector != Selector) continue;
    // Built starts as a full copy of the default, so flags, range, step and divisor are renewed
    // too and earlier edits of the built record are lost.
    TUNING_OC_PARAMETER Default = OcLoadRecord(OcRecord(Hub, I, TRUE)), Built = Default;
    UINT32 Min, Max, Def;
    OcRange(&Default, &Min, &Max, &Def);
    UINT32 Value = Def;
    // Without usable "Setup" data the default stands. Otherwise the stored value is checked
    // against the default record, so a stale or corrupt setting cannot leave the range.
    if (!Hub->Oc.UseDefaults && Setup != nullptr) Value = OcCheckValue(&Default, SetupValue(Setup, I->Index, I->Width));
    Built.Value = Value;
    OcStoreRecord(OcRecord(Hub, I, FALSE), Built);
    // Tells the failsafe that this boot departs from the defaults. Records flagged NOT_TUNED may
    // differ without counting.
    if (Value != Def && !(Default.Flags & TUNING_OC_FLAG_NOT_TUNED)) Hub->Failsafe.TunedValuesInUse = 1;
  }
}

VOID LoadProfile(TUNING_HUB *Hub) {
  UINT8 Index = Hub->Oc.Bytes3368[TUNING_OC_BYTE_PROFILE];
  // An index past the last profile falls back to record 0, which keeps the copy below inside
  // Block2.
  if (Index >= TUNING_OC_BLOCK2_RECORDS) Index = 0;
  CopyMem(Hub->Oc.Block6, Hub->Oc.Block2 + (UINTN)Index * TUNING_OC_BLOCK2_RECORD_SIZE, TUNING_OC_BLOCK6_SIZE);
  // "Setup" values replace profile values only when the user's override is on, defaults are not
  // forced and the data was read.
  BOOLEAN Keep = !Hub->Oc.UseDefaults && Hub->Oc.Bytes3368[TUNING_OC_BYTE_MEMORY_OVERRIDE] != 0 &&
                 Hub->SetupData != nullptr;
  for (UINTN N = 0; const TUNING_OC_MAP_ITEM *I = OcMapItem(N); ++N) {
    if (I->Selector != 2) continue;
    TUNING_OC_PROFILE_FIELD *F = ProfileField(Hub, I);
    // Without the override, fields that allow Auto are cleared to 0 and the others keep the
    // profile's own value.
    UINT32 Forced = (F->Flags & TUNING_OC_FLAG_AUTO_ZERO) ? 0 : F->Value;
    UINT32 V = Keep ? CheckProfile(F, SetupValue(Hub->SetupData, I->Index, I->Width)) : Forced;
    // The override byte is set but could not be honoured, and clearing the field changed it. This
    // must run before F->Value is overwritten, because it compares against the old value.
    if (!Keep && Hub->Oc.Bytes3368[TUNING_OC_BYTE_MEMORY_OVERRIDE] != 0 && V != F->Value)
      Hub->Failsafe.TunedValuesInUse = 1;
    F->Value = V;
  }
}

EFI_STATUS EFIAPI LoadParameterBlock(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  TUNING_HUB *Hub = HubOf(P);
  TUNING_OC_REQUEST *R = RequestOf(Hub, Request);
  if (R == nullptr || R->Selector > 3) return EFI_UNSUPPORTED;
  // "Setup" is read again on each call, and UseDefaults, which LoadRecords and LoadProfile
  // consult, is decided from that read. A failed read or a fired failsafe both force the defaults.
  EFI_STATUS Status = ReadSetupVariable(Hub);
  Hub->Oc.UseDefaults = EFI_ERROR(Status) || FailsafeBootFired(Hub);
  switch (R->Selector) {
    case 0:
      LoadRecords(Hub, 0);
      if (Hub->Oc.UseDefaults) {
        // The selections are tested before they are cleared, since afterwards nothing shows that
        // they were in use.
        if (Hub->Oc.Byte2249 || Hub->Oc.Bytes3368[TUNING_OC_BYTE_TIMING_B]) Hub->Failsafe.TunedValuesInUse = 1;
        Hub->Oc.Byte2249 = 0;
        Hub->Oc.Bytes3368[TUNING_OC_BYTE_TIMING_B] = 0;
      }
      break;
    case 1:
      LoadRecords(Hub, 1);
      // Selector 1 sets the profile byte that selectors 2 and 3 index with, so it has to be loaded
      // before them for a new "Setup" choice to reach them. If there is no data but defaults are
      // not forced, neither branch runs and the old selection stays.
      if (Hub->SetupData != nullptr && !Hub->Oc.UseDefaults) {
        Hub->Oc.SpecialBytes[0] = Hub->SetupData[SETUP_MEM_BOOST];
        Hub->Oc.Bytes3368[TUNING_OC_BYTE_PROFILE] = Hub->SetupData[SETUP_MEM_BOOST];
      } else if (Hub->Oc.UseDefaults) {
        if (Hub->Oc.SpecialBytes[0] || Hub->Oc.SpecialBytes[1] || Hub->Oc.SpecialBytes[3])
          Hub->Failsafe.TunedValuesInUse = 1;
        Hub->Oc.SpecialBytes[0] = Hub->Oc.SpecialBytes[1] = Hub->Oc.SpecialBytes[3] = 0;
        Hub->Oc.Bytes3368[TUNING_OC_BYTE_PROFILE] = 0;
      }
      break;
    case 2: LoadProfile(Hub); break;
    // The modulo keeps an oversized profile number inside Block3.
    default: Hub->Oc.Block7[0] = Hub->Oc.Block3[Hub->Oc.Bytes3368[TUNING_OC_BYTE_PROFILE] % TUNING_OC_BLOCK3_SIZE]; break;
  }
  // Must follow the switch: selector 1 rebuilds the memory records from scratch and would
  // overwrite what the profile selection puts there. The export comes last so that it covers both.
  if (R->Selector != 0) OcApplyProfileSelection(Hub);
  ExportTuningHobs(Hub, 6);
  return EFI_SUCCESS;
}

// P0 frequency in MHz from a P-state MSR; 0 for a DID of 0.
UINT32 PstateMhz(UINT32 Family, UINT64 Msr) {
  // Family 0x1A counts in 5 MHz steps: 900 in the low 12 bits is 4500 MHz.
  if (Family == 0x1A) return (UINT32)(Msr & 0xFFF) * 5;
  if (Family == 0x19) {
    // Multiplier times 200 over the divisor: 180 * 200 / 8 is 4500 MHz.
    UINT32 Did = (UINT32)(Msr >> 8) & 0x3F;
    return Did == 0 ? 0 : (UINT32)(Msr & 0xFF) * 200 / Did;
  }
  // Other families are not decoded and get a fixed figure.
  return 2000;
}

EFI_STATUS EFIAPI RefreshProcessorInfo(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  TUNING_HUB *Hub = HubOf(P);
  TUNING_OC_REQUEST *R = RequestOf(Hub, Request);
  if (R == nullptr || R->Selector > 3) return EFI_UNSUPPORTED;
  // Only selector 0 detects anything; selectors 1 to 3 go straight to the export.
  if (R->Selector == 0) {
    TUNING_PROCESSOR_ID Id = ReadProcessorId();
    UINT8 Generation = ProcessorGeneration(Id);
    UINT8 *B0 = Hub->Oc.Block0;
    Hub->Oc.Family = (UINT8)Id.Family;
    Hub->Oc.Model = (UINT8)Id.Model;
    B0[TUNING_OC_GENERATION] = Generation;
    UINT32 Eax = 0;
    AsmCpuid(1, &Eax, nullptr, nullptr, nullptr);
    CopyMem(B0 + TUNING_OC_CPUID, &Eax, 4);
    B0[TUNING_OC_CLASS_BYTE] = (Generation == 0 || Generation == 1 || Generation == 4) ? 5 : 3;
    B0[TUNING_OC_FEATURE_BYTE] = Generation <= 4 ? 1 : 0;
    // The frequency record (offset 75) takes the P0 frequency as its default.
    UINT32 Mhz = PstateMhz(Id.Family, AsmReadMsr64(MSR_PSTATE0));
    // B0 starts with the record of map index 75. Only its Value changes, so the range stays as
    // handed over. LoadParameterBlock copies this default into Block4, so detection must run first
    // for the frequency to show up there.
    TUNING_OC_PARAMETER Ratio = OcLoadRecord(B0);
    // A frequency of 0 means it could not be decoded; the existing default is kept then.
    if (Mhz != 0) Ratio.Value = Mhz;
    OcStoreRecord(B0, Ratio);
    (VOID)AsmReadMsr64(MSR_PATCH);
  }
  ExportTuningHobs(Hub, 6);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CheckOcSelector(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  TUNING_OC_REQUEST *R = RequestOf(HubOf(P), Request);
  return R != nullptr && R->Selector <= 3 ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

// Read-modify-write of an SMN register through PCI 0:0.0 registers 0xB8/0xBC.
VOID SmnUpdate(UINT32 Address, UINT32 Keep, UINT32 Set) {
  // Port 0xCF8 selects a PCI configuration register and 0xCFC transfers its data. The SMN address
  // goes into 0xB8 once, and the read and the write through 0xBC both use it, so nothing else may
  // touch this index pair in between.
  IoWrite32(0xCF8, PCI_SMN_INDEX);
  IoWrite32(0xCFC, Address);
  IoWrite32(0xCF8, PCI_SMN_DATA);
  UINT32 V = IoRead32(0xCFC);
  IoWrite32(0xCF8, PCI_SMN_DATA);
  IoWrite32(0xCFC, (V & Keep) | Set);
}

VOID ApplyPstates(TUNING_HUB *Hub, UINT32 Mhz) {
  UINT32 Family = OcFamily();
  // When this is false, only the SMN copy of the table is changed and the MSRs stay as they are.
  BOOLEAN WriteMsrs = Hub->Protocol.ProcessorSwitch != 0 || Family == 0x15;
  // Read once before the loop, as the lower P-states take over bits of the original P0 definition.
  UINT64 P0 = AsmReadMsr64(MSR_PSTATE0);
  for (UINTN N = 0; N < PSTATE_COUNT; ++N) {
    UINT32 Msr = MSR_PSTATE0 + (UINT32)N;
    UINT64 V = AsmReadMsr64(Msr);
    // Bit 63 marks a definition as enabled; disabled P-states are left alone.
    if (!(V >> 63)) continue;
    UINT64 New = V;
    if (Family == 0x1A) {
      // P0 always takes the target, while the others are only lowered to it. With a target of 4000
      // MHz, a P1 of 4200 drops to 4000 (4000 / 5 = 800) and a P2 of 3000 stays.
      if (N == 0 || PstateMhz(Family, V) > Mhz) New = (V & ~0xFFFull) | ((Mhz / 5) & 0xFFF);
      // Lower P-states take P0's voltage ID, bits 14-21 plus bit 32.
      if (N != 0) New = (New & ~(0xFFull << 14 | 1ull << 32)) | (P0 & (0xFFull << 14 | 1ull << 32));
    } else if (Family == 0x19) {
      UINT32 Did = (UINT32)(V >> 8) & 0x3F;
      if (Did == 0) continue;  // a P-state without divisor is left alone
      // The divisor is kept and only the multiplier is recomputed: 4000 * 8 / 200 = 160. The
      // division truncates, so 4010 MHz also ends up as 4000. P1 is rewritten whatever its present
      // frequency.
      if (N == 0 || PstateMhz(Family, V) > Mhz || (N == 1 && Family < 27 && Family != 24))
        New = (V & ~0xFFull) | ((Mhz * Did / 200) & 0xFF);
      if (N != 0) New = (New & ~(0xFFull << 14)) | (P0 & (0xFFull << 14));
    } else {
      continue;
    }
    if (WriteMsrs) {
      // Bits 4-6 give the highest P-state number. If there is a state besides P0, the core moves
      // to P1 first so that P0 is not redefined while in use.
      if (N == 0 && ((AsmReadMsr64(MSR_PSTATE_LIMIT) >> 4) & 7) != 0) AsmWriteMsr64(MSR_PSTATE_CONTROL, 1);
      AsmWriteMsr64(Msr, New);
    }
    if (Family == 0x17 || Family == 0x19 || Family == 0x1A) {
      // Selects the definition bits that go into the low word; the register's other bits are
      // preserved.
      UINT32 LowMask = Family == 0x1A ? (0xFFFu | 0xFFu << 14) : 0x3FFFFFu;
      // Each P-state takes 8 bytes, low word first: P1 is at 0x5A828 and 0x5A82C.
      SmnUpdate(SMN_PSTATE_TABLE + 8 * (UINT32)N, ~LowMask, (UINT32)New & LowMask);
      // Bit 31 of the high word is bit 63 of the definition, the enable bit. Family 0x1A also
      // carries definition bit 32 in bit 0, which is why the mask below clears that bit first.
      UINT32 HighSet = 1u << 31 | (Family == 0x1A ? (UINT32)(New >> 32) & 1 : 0);
      SmnUpdate(SMN_PSTATE_TABLE + 4 + 8 * (UINT32)N, Family == 0x1A ? ~1u : 0xFFFFFFFFu, HighSet);
    }
  }
  // Requests P0 once all definitions are rewritten, which also undoes the move to P1 above.
  if (WriteMsrs) AsmWriteMsr64(MSR_PSTATE_CONTROL, 0);
  LibPcdSetBoolS(PCD_PSTATE_SET, TRUE);
  LibPcdSet32S(PCD_PSTATE_RATIO, Mhz);
}

EFI_STATUS EFIAPI ApplyProcessorSettings(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  TUNING_HUB *Hub = HubOf(P);
  TUNING_OC_REQUEST *R = RequestOf(Hub, Request);
  if (R == nullptr) return EFI_INVALID_PARAMETER;
  // Selector 13 only sends the recorded regulator writes to the embedded controller. Selectors 1
  // to 3 are accepted with nothing to apply.
  if (R->Selector == 13) return OcWriteOcovRecord(Hub);
  if (R->Selector != 0) return R->Selector <= 3 ? EFI_SUCCESS : EFI_UNSUPPORTED;
  TUNING_OC_PARAMETER Ratio = OcLoadRecord(Hub->Oc.Block4);
  UINT32 Mhz = Ratio.Divisor == 0 ? 0 : Ratio.Value / Ratio.Divisor;  // a PEI divisor of 0: no ratio
  // A target of 0 leaves the P-states untouched.
  if (Mhz != 0) ApplyPstates(Hub, Mhz);
  // The second record of Block4, map index 85.
  TUNING_OC_PARAMETER Boost = OcLoadRecord(Hub->Oc.Block4 + 24);
  // HWCR bit 25 disables core boost. The "Setup" choice is taken over only while boost is enabled
  // and the boost record holds 0.
  if (!((AsmReadMsr64(MSR_HWCR) >> 25) & 1) && Boost.Value == 0 && Hub->SetupData != nullptr)
    Hub->Oc.Block0[TUNING_OC_BOOST_BYTE] = Hub->SetupData[SETUP_BOOST];
  UINT32 Family = OcFamily();
  if ((Family == 0x19 || Family == 0x1A) && Hub->Oc.Block0[TUNING_OC_BOOST_BYTE] != 1)
    (VOID)AsmReadMsr64(0xC0010292);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ReadLiveParameter(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  TUNING_OC_REQUEST *R = RequestOf(HubOf(P), Request);
  // Index 75, the P0 frequency, is the only live parameter. The value comes from the MSR, so it
  // can differ from the one stored in the blocks.
  if (R == nullptr || R->Selector != 0 || R->Index != 75) return EFI_UNSUPPORTED;
  UINT32 Family = OcFamily();
  if (Family != 0x19 && Family != 0x1A) return EFI_UNSUPPORTED;
  R->Value = PstateMhz(Family, AsmReadMsr64(MSR_PSTATE0));
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI WriteLiveParameter(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  TUNING_OC_REQUEST *R = RequestOf(HubOf(P), Request);
  if (R == nullptr || R->Selector != 0 || R->Index != 75) return EFI_UNSUPPORTED;
  UINT32 Family = OcFamily();
  UINT64 V = AsmReadMsr64(MSR_PSTATE0);
  // Clears multiplier and divisor together and sets the divisor to 8, which makes each multiplier
  // step 25 MHz: 4500 / 25 = 180, and 180 * 200 / 8 is 4500 again. Values between steps round
  // down.
  if (Family == 0x19) V = (V & ~0x3FFFull) | 0x800 | ((R->Value / 25) & 0xFF);
  else if (Family == 0x1A) V = (V & ~0xFFFull) | ((R->Value / 5) & 0xFFF);
  else return EFI_UNSUPPORTED;
  // Rewrites the P0 definition only; no P-state change is requested here.
  AsmWriteMsr64(MSR_PSTATE0, V);
  return EFI_SUCCESS;
}

constexpr UINT32 MSR_MPERF = 0xE7;
constexpr UINT64 REFCLK_SETTLE_US = 10000, REFCLK_SHORT_US = 1000, REFCLK_LONG_US = 3000;
constexpr UINT32 REFCLK_NOMINAL = 10000;  // 100.00 MHz, what the P-state frequencies assume

// The effective reference clock in 0.01 MHz: the counter that runs at the P0 frequency,
// counted over a PM-timer window. 0 when the P0 frequency is unknown or a clock stands.
UINT32 MeasureReferenceClock(UINT32 P0Mhz, UINT64 WindowUs) {
  if (P0Mhz == 0) return 0;
  // Both ends read the counter, then the timer: the two reads' cost falls out.
  UINT64 Counter = AsmReadMsr64(MSR_MPERF);
  UINT32 Start = PmTimerRead(TUNING_PM_BASE);
  // Without a finished wait the window length is unknown, so no result is given.
  if (EFI_ERROR(PmTimerStall(WindowUs, TUNING_PM_BASE))) return 0;
  UINT64 Counted = AsmReadMsr64(MSR_MPERF) - Counter;
  UINT32 Ticks = PmTimerTicksBetween(Start, PmTimerRead(TUNING_PM_BASE));
  // A count of 0 ticks would divide by zero, and a counter that did not move gives no clock.
  if (Ticks == 0 || Counted == 0) return 0;
  // The product is formed in 128 bits, so a large count cannot overflow before the division.
  UINT64 Hz = (UINT64)((unsigned __int128)Counted * TUNING_PM_TIMER_HZ / Ticks);
  // At 10000 units (100 MHz) the counter runs at P0Mhz * 1000000 Hz, so one unit is P0Mhz * 100
  // Hz. With a P0 of 4500 MHz, 4590000000 Hz / 450000 gives 10200, or 102.00 MHz.
  UINT64 Unit = (UINT64)P0Mhz * 100;  // Hz per 0.01 MHz of reference clock
  // Adding half a unit rounds to the nearest instead of down.
  UINT64 Clock = (Hz + Unit / 2) / Unit;
  return Clock > 0xFFFFFFFF ? 0 : (UINT32)Clock;
}

EFI_STATUS EFIAPI ApplyReferenceClock(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  TUNING_HUB *Hub = HubOf(P);
  TUNING_OC_REQUEST *R = RequestOf(Hub, Request);
  if (R == nullptr || R->Selector != 0) return EFI_UNSUPPORTED;
  auto *Record = static_cast<TUNING_REFERENCE_CLOCK_RECORD *>(R->Buffer);
  // The record is optional; without it the clock is programmed but nothing is reported. The
  // measurement comes before the register writes below, so it shows the clock as it was on entry.
  if (Record != nullptr) {
    if (Record->Request & TUNING_REFCLK_SETTLE) PmTimerStall(REFCLK_SETTLE_US, TUNING_PM_BASE);
    Record->P0Mhz = PstateMhz(OcFamily(), AsmReadMsr64(MSR_PSTATE0));
    Record->MeasuredClock = MeasureReferenceClock(
        Record->P0Mhz, (Record->Request & TUNING_REFCLK_LONG) ? REFCLK_LONG_US : REFCLK_SHORT_US);
    if (Record->MeasuredClock == 0) {
      DEBUG((DEBUG_ERROR, "TuningHub: reference clock not measurable (P0 %u MHz)\n", Record->P0Mhz));
    }
  }
  UINT32 Clock = REFCLK_NOMINAL;
  // The nominal clock stays unless "Setup" asks for another one and the clock interface returns a
  // nonzero setting.
  if (Hub->SetupData != nullptr && Hub->SetupData[SETUP_REFERENCE_CLOCK] != 0) {
    TUNING_CLOCK_REQUEST C = {0, 0, 0, 0};
    TUNING_SUB_INTERFACE *Sub = SubInterfaceOf(Hub, TUNING_TYPE_CLOCK);
    if (!EFI_ERROR(TUNING_SLOTS(Sub)[TUNING_CLOCK_GET_SETTING](P, &C)) && C.Value != 0) Clock = C.Value;
  }
  IoWrite32(0xCF8, 0x8000006C);
  IoWrite32(0xCFC, 0x42430000 + Clock);
  IoWrite32(0xCF8, 0x80000068);
  // The strap is read between selecting register 0x68 and writing it; with the fixed strap that
  // register gets the nominal clock, while register 0x6C has already received the requested one.
  BOOLEAN Fixed =
      ((MmioRead32(FCH_CLOCK_STRAPS) >> FCH_CLOCK_STRAP_SHIFT) & FCH_CLOCK_STRAP_MASK) == FCH_CLOCK_STRAP_FIXED;
  IoWrite32(0xCFC, 0x4D430000 + (Fixed ? REFCLK_NOMINAL : Clock));
  if (Record != nullptr) {
    IoWrite8(0xA45, 0x2B);
    Record->EcClockByte = IoRead8(0xA46);
    Record->ProgrammedClock = Clock;
  }
  // Bit 8 of the APIC base marks the bootstrap processor. Any other processor is moved to its
  // highest-numbered, slowest P-state.
  if (!((AsmReadMsr64(MSR_APIC_BASE) >> 8) & 1)) {
    UINT64 Limit = (AsmReadMsr64(MSR_PSTATE_LIMIT) >> 4) & 7;
    AsmWriteMsr64(MSR_PSTATE_CONTROL, (AsmReadMsr64(MSR_PSTATE_CONTROL) & ~7ull) | Limit);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ApplyBoostMsrs(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  TUNING_HUB *Hub = HubOf(P);
  TUNING_OC_REQUEST *R = RequestOf(Hub, Request);
  if (R == nullptr || R->Selector != 0) return EFI_UNSUPPORTED;
  const UINT8 *S = Hub->SetupData;
  // Without "Setup" data there is no choice to apply, which is not an error.
  if (S == nullptr) return EFI_SUCCESS;
  UINT8 G = OcGenerationCode(Hub);
  if (S[SETUP_MEM_BOOST] != 0 && S[SETUP_MEM_BOOST_MODE] == 1 && G == 1) AsmWriteMsr64(MSR_BOOST_A, 0x226902C0);
  // Clears the low byte and preserves the rest of the register.
  if (S[SETUP_PSTATE_BOOST] == 0 && G == 4) AsmWriteMsr64(MSR_BOOST_B, AsmReadMsr64(MSR_BOOST_B) & ~0xFFull);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI StoreOcSelector(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  // RequestOf does the work by recording the selector; a null request also succeeds and changes
  // nothing.
  RequestOf(HubOf(P), Request);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetOcStatusBits(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  TUNING_OC_REQUEST *R = RequestOf(HubOf(P), Request);
  if (R == nullptr) return EFI_INVALID_PARAMETER;
  // Bits accumulate: this call can set them but not clear them.
  HubOf(P)->Oc.StatusWord |= R->Value;
  ExportTuningHobs(HubOf(P), 6);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetOcStatusBits(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  TUNING_OC_REQUEST *R = RequestOf(HubOf(P), Request);
  if (R == nullptr) return EFI_INVALID_PARAMETER;
  // Bit 20 is derived from the hub flags at each read and is not stored in StatusWord by this
  // call.
  R->Value = HubOf(P)->Oc.StatusWord | ((P->Flags & TUNING_HUB_FLAG_OC_STATUS_BIT20) ? 1u << 20 : 0);
  return EFI_SUCCESS;
}

}  // namespace

// Fills the slots first, then updates the hub flags and installs the marker last, so whoever
// reacts to the marker finds a complete table. The marker's status is the result.
EFI_STATUS EFIAPI InstallOcInterface(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  TUNING_SLOT *S = P->Oc.Slot;
  S[TUNING_OC_SET_BLOCK] = SetParameterBlock;
  S[TUNING_OC_GET_BLOCK] = GetParameterBlock;
  S[4] = TuningReturnSuccess;
  S[5] = TuningReturnSuccess;
  S[TUNING_OC_SET_PARAMETER] = SetParameter;
  S[TUNING_OC_GET_PARAMETER] = GetParameter;
  S[TUNING_OC_LOAD_BLOCK] = LoadParameterBlock;
  S[TUNING_OC_REFRESH_PROCESSOR] = RefreshProcessorInfo;
  S[TUNING_OC_CHECK_SELECTOR] = CheckOcSelector;
  S[TUNING_OC_APPLY_PROCESSOR] = ApplyProcessorSettings;
  S[TUNING_OC_READ_LIVE] = ReadLiveParameter;
  S[TUNING_OC_WRITE_LIVE] = WriteLiveParameter;
  S[TUNING_OC_APPLY_REFERENCE_CLOCK] = ApplyReferenceClock;
  S[TUNING_OC_APPLY_BOOST_MSRS] = ApplyBoostMsrs;
  S[TUNING_OC_STORE_SELECTOR_FIRST] = StoreOcSelector;
  S[TUNING_OC_STORE_SELECTOR_SECOND] = StoreOcSelector;
  S[TUNING_OC_SET_STATUS_BITS] = SetOcStatusBits;
  S[TUNING_OC_GET_STATUS_BITS] = GetOcStatusBits;
  P->UpdateHubFlags(P, 0xFFFFFFFF, TUNING_HUB_FLAG_ITEM_OR_OC);
  return InstallMarker(&gTuningOcReadyProtocolGuid);
}

}  // namespace tuning_hub

// The board mapping: "Setup" and the tuning hub's memory data into the CBS image and the
// AOD data. Outside input: "Setup" and the AOD variable, which the OS can write. Every AOD
// field is checked against the variable's own size (an AOD variable of 44 bytes is valid),
// every tuning-hub block is read into a buffer of its full size, and the profile index is
// bounded before it indexes a block.
#include "board_mapping.h"

#include "board_layout.h"
#include "cbs_bridge.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/io.h"
#include "library/memory_allocation.h"
#include "library/uefi_lib.h"
#include "tuning_hub/tuning_hub_protocol.h"
#include "tuning_hub/tuning_requests.h"

namespace cbs_bridge {
namespace {

// "Setup" offsets.
enum : UINTN {
  // SETUP_DRAM_ODT and SETUP_PROC_ODT each start a run of five bytes. SETUP_DRAM_RTT_PARK (162 +
  // 3) and SETUP_PROC_CS_ODT (170 + 2) name single bytes inside those runs.
  SETUP_SETTING_108 = 108, SETUP_GLOBAL_CSTATE = 121, SETUP_AUTO_RATE_BOOST = 134,
  SETUP_PROFILE = 135, SETUP_SPEED_STEP = 138, SETUP_TREF_RULE = 139, SETUP_TARGET_RATE = 141,
  SETUP_AOD_BYTE = 151, SETUP_PROC_CK_DRIVE = 157, SETUP_PROC_CA_DRIVE = 158,
  SETUP_PROC_DQ_DRIVE = 160, SETUP_PROC_DQS_DRIVE = 161, SETUP_DRAM_ODT = 162,
  SETUP_DRAM_RTT_PARK = 165, SETUP_PROC_ODT = 170, SETUP_PROC_CS_ODT = 172, SETUP_DRAM_DQ = 178,
  SETUP_OPTION_WORD = 307, SETUP_OPTION_WORD32 = 311, SETUP_VOLTAGE3 = 335,
  SETUP_RULE_WORD = 339, SETUP_PAIR_A = 341, SETUP_VOLTAGE1 = 360, SETUP_VOLTAGE2 = 370,
  SETUP_VOLTAGE4 = 380, SETUP_IGPU_MODE = 469, SETUP_IGPU_VALUE = 470, SETUP_UMA_SIZE = 471,
  SETUP_SATA_MODE = 475, SETUP_SATA_PORTS = 477,
};

// Tuning-hub blocks and the fields read from them.
enum : UINT32 {
  // The BLOCK_ values select a block; PARAMETER_SPECIAL selects a parameter and goes with a
  // different slot of the same interface.
  BLOCK_PROCESSOR = 0, BLOCK_MEMORY = 1, BLOCK_PROFILES = 2, BLOCK_PROCESSOR_BUILT = 4,
  BLOCK_MEMORY_BUILT = 5, BLOCK_MANUAL = 6, BLOCK_MODULES = 10, PARAMETER_SPECIAL = 8,
};
// These sizes also dimension the buffers in MAPPING. The profile block comes to 6 x 992 = 5952
// bytes.
inline constexpr UINTN BLOCK_PROCESSOR_SIZE = 1118, BLOCK_MEMORY_SIZE = 1127,
                       BLOCK_MODULES_SIZE = 1540,
                       BLOCK_PROFILES_SIZE = MEMORY_PROFILE_RECORDS * MEMORY_TIMING_RECORD_SIZE;
enum : UINTN {
  // Several of these are bases of per-profile arrays: state steps by 4 bytes, rate by 24, the
  // voltage divisor by 24 per profile and 144 per voltage, and the present flags by 1 per profile
  // and 6 per voltage.
  B0_GENERATION = 1103, B0_X3D_FLAG = 1115,
  B1_PROFILE_STATE = 148, B1_PROFILE_RATE = 192, B1_VOLTAGE_DIVISOR = 476,
  B1_VOLTAGE_PRESENT = 1036, B1_RATE_PROFILE = 1060, B1_MANUAL_INDEX = 1092,
  B1_MODULE_FLAGS = 1112, B1_TIMING_LEVEL = 1116, B1_STEP_PROFILE = 1121, B1_SPEED_STEP = 1125,
  B5_RATE = 1084, B10_MODULE_SIZE = 44, B10_MODULE_KEY = 216, B10_MODULE_COUNT = 218,
  B10_RANKS = 220,
};
inline constexpr UINTN MAX_PROFILE = MEMORY_PROFILE_RECORDS - 1;
// Bits of the word at B1_MODULE_FLAGS. The top byte of the same word is what the override records
// compare with ProcessorKey.
inline constexpr UINT32 MODULE_FLAG_RULE_A_B = 1u << 6, MODULE_FLAG_PHX_8000 = 1u << 1;
inline constexpr UINT8 TUNING_ITEM_VDDIO_KEY = 14;
inline constexpr UINT32 VDDIO_HIGH = 111000;   // item values are scaled by 100000
inline constexpr UINT16 VOLTAGE_DEFAULT = 1100, VOLTAGE4_DEFAULT = 1800, VOLTAGE_HIGH = 1430;
inline constexpr UINT32 OPTION_WORD32_MAX = 1300;
inline constexpr UINT8 CMOS_VOLTAGE_INDEX_A = 0xA0, CMOS_VOLTAGE_INDEX_B = 0xA1;
inline constexpr UINT32 OPTION_QUERY_VALUE = 0xAA06;

// The mapping's working state: "Setup", the blocks of the tuning hub and the stores.
struct MAPPING {
  // The layout, image and AOD data are borrowed from the caller; Aod is null and AodSize 0 when
  // there is no AOD variable.
  const CBS_BOARD_LAYOUT *L;
  UINT8 *Image;
  UINT8 *Aod;
  UINTN AodSize;
  UINT8 Setup[TUNING_SETUP_SIZE];
  UINT32 SetupAttributes;
  // Set by MarkRuleWord alone; without it the changes made to the Setup copy are not stored.
  BOOLEAN SetupDirty;
  UINT8 Block0[BLOCK_PROCESSOR_SIZE];
  UINT8 Block4[BLOCK_PROCESSOR_SIZE];
  UINT8 Block5[BLOCK_MEMORY_SIZE];
  UINT8 Block10[BLOCK_MODULES_SIZE];
  UINT8 Block1[BLOCK_MEMORY_SIZE];
  UINT8 Block6[MEMORY_TIMING_RECORD_SIZE];
  UINT8 Block2[BLOCK_PROFILES_SIZE];
  UINT32 ManualMode;
  TUNING_HUB_PROTOCOL *Hub;
  // The memory rate in use. It starts as the target rate from "Setup", may be filled from the
  // profile, and stays 0 when neither gives one.
  UINT32 F;
  UINTN Profile;  // 0..MAX_PROFILE
  // Module size taken from block 10, and below it the average number of ranks per module; both
  // stay 0 when the block gives nothing.
  UINT32 S;
  UINT32 R;
  UINT32 V1;      // 0 when the profile gives no voltage 1

  // These readers do no range check, so the offset plus the width must stay inside
  // TUNING_SETUP_SIZE.
  UINT8 S8(UINTN O) const { return Setup[O]; }
  UINT16 S16(UINTN O) const { return ReadUnaligned16(Setup + O); }
  UINT32 S32(UINTN O) const { return ReadUnaligned32(Setup + O); }
  VOID SetS16(UINTN O, UINT16 V) { WriteUnaligned16(Setup + O, V); }

  // Offset 0 means the build lacks the field, so the write is dropped and the read gives 0. This
  // lets the steps run unchanged for both builds.
  VOID I8(UINT16 O, UINT8 V) { if (O != 0) Image[O] = V; }
  UINT8 GetI8(UINT16 O) const { return O != 0 ? Image[O] : 0; }
  VOID I16(UINT16 O, UINT16 V) { if (O != 0) WriteUnaligned16(Image + O, V); }
  UINT16 GetI16(UINT16 O) const { return O != 0 ? ReadUnaligned16(Image + O) : 0; }
  // A byte that still holds Auto takes V.
  VOID I8IfAuto(UINT16 O, UINT8 V) { if (O != 0 && Image[O] == 0xFF) Image[O] = V; }

  // AOD fields outside the variable's size are neither read (0) nor written.
  BOOLEAN AodHas(UINT16 O, UINTN W) const { return Aod != nullptr && O != 0 && O + W <= AodSize; }
  // A missing field and a field holding 0 look alike here. A rule that tests for 0 may therefore
  // go ahead without the field, but its writes are then dropped by the setters.
  UINT8 A8(UINT16 O) const { return AodHas(O, 1) ? Aod[O] : 0; }
  UINT16 A16(UINT16 O) const { return AodHas(O, 2) ? ReadUnaligned16(Aod + O) : 0; }
  UINT32 A32(UINT16 O) const { return AodHas(O, 4) ? ReadUnaligned32(Aod + O) : 0; }
  VOID SetA8(UINT16 O, UINT8 V) { if (AodHas(O, 1)) Aod[O] = V; }
  VOID SetA16(UINT16 O, UINT16 V) { if (AodHas(O, 2)) WriteUnaligned16(Aod + O, V); }
  VOID SetA32(UINT16 O, UINT32 V) { if (AodHas(O, 4)) WriteUnaligned32(Aod + O, V); }

  UINT32 B1U32(UINTN O) const { return ReadUnaligned32(Block1 + O); }
  // Half h of entry k of a timing record: its value and its limit word.
  static UINT32 Value(const UINT8 *Record, UINTN k, UINTN h) {
    // Entry 8, half 1 is read at 8 * 32 + 16 + 12 = 284 within the record.
    return ReadUnaligned32(Record + k * MEMORY_TIMING_ENTRY_SIZE + h * MEMORY_TIMING_HALF_SIZE +
                           MEMORY_TIMING_VALUE_OFFSET);
  }
  static UINT16 Limit(const UINT8 *Record, UINTN k, UINTN h) {
    return ReadUnaligned16(Record + k * MEMORY_TIMING_ENTRY_SIZE + h * MEMORY_TIMING_HALF_SIZE +
                           MEMORY_TIMING_LIMIT_OFFSET);
  }
  const UINT8 *ProfileRecord() const { return Block2 + Profile * MEMORY_TIMING_RECORD_SIZE; }

  // Writing a timing also marks it manual, so a later TimingManual test sees it as taken. An entry
  // without a control byte is skipped, and a Value2 of 0 is dropped by I16.
  VOID SetTiming(UINTN k, UINT16 V) {
    const CBS_TIMING_FIELD &T = L->Timing[k];
    if (T.Control == 0) return;
    Image[T.Control] = 1;
    I16(T.Value, V);
    I16(T.Value2, V);
  }
  // True for a timing set by any earlier step of this run, not just by the user, because
  // CopyDirectSettings clears the control bytes first.
  BOOLEAN TimingManual(UINTN k) const {
    return L->Timing[k].Control != 0 && Image[L->Timing[k].Control] == 1;
  }
  BOOLEAN PairAEnabled() const { return A8(L->AodPairAEnable) == 1; }
  // The enable byte and the value go together: rules that give way to an earlier choice look only
  // at the enable byte.
  VOID SetPairA(UINT16 V) { SetA8(L->AodPairAEnable, 1); SetA16(L->AodPairAValue, V); }
};

// --- the tuning hub ------------------------------------------------------------------------

TUNING_SUB_INTERFACE *HubInterface(TUNING_HUB_PROTOCOL *Hub, UINT32 Type) {
  // A missing hub, a failed call and a null interface all become null, so callers need a single
  // test.
  TUNING_SUB_INTERFACE *Sub = nullptr;
  if (Hub == nullptr || EFI_ERROR(Hub->GetInterface(Hub, &Sub, Type)) || Sub == nullptr) {
    return nullptr;
  }
  return Sub;
}

// The request lives on the stack for one call. Value is copied out whatever the status, so the
// caller must check the status before using it.
EFI_STATUS OcCall(TUNING_SUB_INTERFACE *Oc, UINTN Slot, UINT32 Selector, VOID *Buffer,
                  UINT32 Index = 0, UINT32 *Value = nullptr) {
  TUNING_OC_REQUEST Req = {Selector, Index, 0, 0, Buffer};
  EFI_STATUS Status = TUNING_SLOTS(Oc)[Slot](Oc->Hub, &Req);
  if (Value != nullptr) *Value = Req.Value;
  return Status;
}

// Step 3 and 6 of the procedure: every load and read, in order; the first failure ends it.
EFI_STATUS ReadTuningBlocks(MAPPING &Mp) {
  // The three loads come before the reads. OcCall takes no length, so each buffer in MAPPING must
  // be as large as the block read into it.
  TUNING_SUB_INTERFACE *Oc = HubInterface(Mp.Hub, TUNING_TYPE_OC);
  if (Oc == nullptr) return EFI_UNSUPPORTED;
  for (UINT32 Selector : {BLOCK_PROCESSOR, BLOCK_MEMORY, BLOCK_PROFILES}) {
    EFI_STATUS Status = OcCall(Oc, TUNING_OC_LOAD_BLOCK, Selector, nullptr);
    if (EFI_ERROR(Status)) return Status;
  }
  struct { UINT32 Selector; UINT8 *Buffer; } const First[] = {
      {BLOCK_PROCESSOR, Mp.Block0}, {BLOCK_PROCESSOR_BUILT, Mp.Block4},
      {BLOCK_MEMORY_BUILT, Mp.Block5}, {BLOCK_MODULES, Mp.Block10}, {BLOCK_MEMORY, Mp.Block1}};
  for (const auto &B : First) {
    EFI_STATUS Status = OcCall(Oc, TUNING_OC_GET_BLOCK, B.Selector, B.Buffer);
    if (EFI_ERROR(Status)) return Status;
  }
  // This must follow the read of block 1, because the parameter's index is taken from that block.
  EFI_STATUS Status = OcCall(Oc, TUNING_OC_GET_PARAMETER, PARAMETER_SPECIAL, nullptr,
                             Mp.B1U32(B1_MANUAL_INDEX), &Mp.ManualMode);
  if (EFI_ERROR(Status)) return Status;
  Status = OcCall(Oc, TUNING_OC_GET_BLOCK, BLOCK_MANUAL, Mp.Block6);
  if (EFI_ERROR(Status)) return Status;
  return OcCall(Oc, TUNING_OC_GET_BLOCK, BLOCK_PROFILES, Mp.Block2);
}

}  // namespace

// Asks the option interface to translate a raw "Setup" value, with the setting's offset as the
// key. The result is divided by 100, so 135000 comes back as 1350. A missing hub or interface, a
// failed call or a clear flag bit 0 gives 0.
UINT32 QueryTuningValue(UINT32 Key, UINT32 Value) {
  TUNING_HUB_PROTOCOL *Hub = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&gTuningHubProtocolGuid, nullptr,
                                    reinterpret_cast<VOID **>(&Hub)))) {
    return 0;
  }
  TUNING_SUB_INTERFACE *Option = HubInterface(Hub, TUNING_TYPE_OPTION);
  if (Option == nullptr) return 0;
  TUNING_OPTION_QUERY Query;
  // Clears the fields not set below, so that the test of Flags does not read stack leftovers.
  ZeroMem(&Query, sizeof Query);
  Query.Op = 0;
  Query.Key = Key;
  Query.Command = OPTION_QUERY_VALUE;
  Query.Index = Value;
  Query.Value = Value;
  Query.Multiplier = 1;
  EFI_STATUS Status = TUNING_SLOTS(Option)[TUNING_OPTION_QUERY_OPTION](Option->Hub, &Query);
  if (EFI_ERROR(Status) || (Query.Flags & 1) == 0) return 0;
  return Query.Value / 100;
}

namespace {

// --- the steps -----------------------------------------------------------------------------

VOID CopyDirectSettings(MAPPING &Mp) {
  // Runs before the tuning hub is looked up, so these settings reach the image even when the hub
  // is absent. It also resets the fields that later steps test to see whether an earlier one has
  // acted.
  const CBS_BOARD_LAYOUT &L = *Mp.L;
  Mp.I8(L.GlobalCstate, Mp.S8(SETUP_GLOBAL_CSTATE));
  Mp.I8(L.AcLoss, 0);
  // A mode of 2 becomes 0 in the image; every other value becomes 1.
  for (UINT16 O : L.SataMode) Mp.I8(O, Mp.S8(SETUP_SATA_MODE) == 2 ? 0 : 1);
  for (UINT16 O : L.SataPort) Mp.I8(O, Mp.S8(SETUP_SATA_PORTS));
  for (UINT16 O : L.SataPortCopy) Mp.I8(O, Mp.S8(SETUP_SATA_PORTS));
  // "Setup" names the drive strengths CK before CA; the image keeps CA first.
  Mp.I8(L.ProcDrive[0], Mp.S8(SETUP_PROC_CA_DRIVE));
  Mp.I8(L.ProcDrive[1], Mp.S8(SETUP_PROC_CK_DRIVE));
  Mp.I8(L.ProcDrive[2], Mp.S8(SETUP_PROC_DQ_DRIVE));
  Mp.I8(L.ProcDrive[3], Mp.S8(SETUP_PROC_DQS_DRIVE));
  for (UINTN i = 0; i < 5; ++i) Mp.I8(L.DramOdt[i], Mp.S8(SETUP_DRAM_ODT + i));
  for (UINTN i = 0; i < 5; ++i) Mp.I8(L.ProcOdt[i], Mp.S8(SETUP_PROC_ODT + i));
  Mp.I8(L.DramDq, Mp.S8(SETUP_DRAM_DQ));
  if (L.Igpu != 0) {
    UINT8 Mode = Mp.S8(SETUP_IGPU_MODE);
    // Mode 15 is passed through, 0 stays 0, and other modes take the separate value byte.
    Mp.I8(L.Igpu, Mode == 15 ? 15 : Mode != 0 ? Mp.S8(SETUP_IGPU_VALUE) : 0);
  }
  if (L.UmaSize != 0) {
    // There is no 32-bit image helper, so the test for offset 0 is made here.
    WriteUnaligned32(Mp.Image + L.UmaSize, Mp.S32(SETUP_UMA_SIZE));
  }
  // Starts at Auto; ApplyMemorySpeed or the end of RunMapping turns it to 1 when a rate or timing
  // is set.
  Mp.I8(L.ActiveTimings, 0xFF);
  for (const CBS_TIMING_FIELD &T : L.Timing) Mp.I8(T.Control, 0);
  // Clearing the option word and the entry enables lets later rules read 0 as "not set in this
  // run" instead of meeting values left in the variable.
  Mp.SetA32(L.AodOptionWord32, 0);
  for (UINT16 O : L.AodEntryEnable) Mp.SetA8(O, 0);
}

// x' = (a x + b) / c for speed steps 1, 2 and 3, kept to 16 bits; other steps keep x.
UINT16 RescaleBySpeedStep(UINT16 X, UINT8 Step) {
  // The ratios follow the 400 MT/s steps from 6000: 64/60, 68/64 and 72/68. B makes a remainder of
  // a third or more round up: at step 1, 28 gives (1792 + 40) / 60 = 30, while 34 gives 2216 / 60
  // = 36.
  struct { UINT32 A, B, C; } constexpr Steps[] = {{64, 40, 60}, {68, 43, 64}, {72, 45, 68}};
  if (Step < 1 || Step > 3) return X;
  return static_cast<UINT16>((Steps[Step - 1].A * X + Steps[Step - 1].B) / Steps[Step - 1].C);
}

VOID ApplyProfileTimings(MAPPING &Mp) {
  const UINTN p = Mp.Profile;
  if (Mp.F == 0) {
    // A target rate from "Setup" skips this choice. Otherwise the profile's own rate is taken
    // (profile 2 at 192 + 48 = 240), then replaced by the block 5 rate if this is the profile that
    // rate belongs to, and last by the speed step: step 2 gives 6800.
    Mp.F = Mp.B1U32(B1_PROFILE_RATE + 24 * p);
    UINT32 Alt = ReadUnaligned32(Mp.Block5 + B5_RATE);
    if (Alt != 0 && p == Mp.B1U32(B1_RATE_PROFILE)) Mp.F = Alt;
    if (Mp.S8(SETUP_SPEED_STEP) == 1) {
      UINT8 Step = Mp.Block1[B1_SPEED_STEP];
      if (Step >= 1 && Step <= 3) Mp.F = 6000 + 400 * Step;
    }
  }
  const BOOLEAN Level18 = Mp.Block1[B1_TIMING_LEVEL] >= 18;
  const UINT8 *Record = Mp.ProfileRecord();
  // Half 1 runs after half 0, so a nonzero value there replaces the one from half 0, while a 0
  // leaves it standing.
  for (UINTN h = 0; h < 2; ++h) {
    for (UINTN k = 0; k < MEMORY_TIMING_ENTRIES; ++k) {
      if ((Mp.L->Timing[k].Use & TIMING_USE_PROFILE) == 0) continue;
      // The record's Tref is used from 6600 MT/s up or at timing level 18 and above; Tfaw depends
      // on the level alone.
      if (k == TIMING_TREF && !(Mp.F >= 6600 || Level18)) continue;
      if (k == TIMING_TFAW && !Level18) continue;
      UINT16 V = static_cast<UINT16>(MAPPING::Value(Record, k, h));
      if (V == 0) continue;
      // A value this half gives is rescaled once, from the record, never from the image.
      if (Mp.S8(SETUP_SPEED_STEP) == 1 && static_cast<UINT16>(MAPPING::Value(Record, TIMING_TCL, h)) != 0 &&
          (k == TIMING_TCL || k == TIMING_TRCD || k == TIMING_TRP || k == TIMING_TRAS)) {
        // Only Tcl, Trcd, Trp and Tras are rescaled, and only when this half gives a Tcl. The
        // limit word of the same half then caps the result.
        V = RescaleBySpeedStep(V, Mp.Block1[B1_SPEED_STEP]);
        UINT16 Cap = MAPPING::Limit(Record, k, h);
        if (Cap != 0 && V > Cap) V = Cap;  // a limit of 0 is not given
      }
      Mp.SetTiming(k, V);
    }
  }
}

VOID ApplyMemorySpeed(MAPPING &Mp) {
  if (Mp.F != 0) {
    Mp.I16(Mp.L->MemorySpeed, static_cast<UINT16>(Mp.F));
    return;
  }
  // With no rate chosen, the rate of record 0 is used. The boost turns 5600 into 5800 but leaves
  // rates below 3200 alone.
  UINT16 Auto = ReadUnaligned16(Mp.Block1 + B1_PROFILE_RATE);
  if (Auto >= 3200 && Mp.S8(SETUP_AUTO_RATE_BOOST) == 1) {
    // Must be set here: F stays 0 on this path, so the final test in RunMapping would not count
    // the boost as a manual setting.
    Mp.I8(Mp.L->ActiveTimings, 1);
    Auto = static_cast<UINT16>(Auto + 200);
  }
  Mp.I16(Mp.L->MemorySpeed, Auto);
}

// Module rules A (word 11) and B (word 12) on entry 1 of the AOD data.
VOID ApplyModuleRule(MAPPING &Mp, UINT32 OneRankSize, UINT16 Word) {
  // Applies to one-rank modules of OneRankSize or two-rank modules of twice that: for 0x6000, that
  // is 0x6000 with R = 1 or 0xC000 with R = 2. An entry already enabled in this run is kept.
  const CBS_BOARD_LAYOUT &L = *Mp.L;
  if ((Mp.B1U32(B1_MODULE_FLAGS) & MODULE_FLAG_RULE_A_B) == 0) return;
  if (!((Mp.S == OneRankSize && Mp.R == 1) || (Mp.S == 2 * OneRankSize && Mp.R == 2))) return;
  if (Mp.A8(L.AodEntryEnable[0]) != 0) return;
  Mp.SetA8(L.AodMemoryEnable, 1);
  Mp.SetA8(L.AodEntryEnable[0], 1);
  Mp.SetA16(L.AodEntryWord[0], Word);
}

VOID ApplySpeedRules(MAPPING &Mp) {
  // The thresholds stack from the top down, so 10000 MT/s also passes the 8000, 7800 and 6800
  // rules. Most timings here overwrite the profile's values; Tfaw is written only while it is
  // still unset.
  const UINT32 F = Mp.F;
  const BOOLEAN Phx = Mp.L->SecondBuild;
  if (Phx && F >= 10000 && Mp.S == 0x6000) {
    if (Mp.A8(Mp.L->AodHighSpeed) == 0xFF) Mp.SetA8(Mp.L->AodHighSpeed, 1);
    Mp.I8(Mp.L->DfCstates, 0);
    if (Mp.A8(Mp.L->AodSpeedOptionWord) == 0xFF) Mp.SetA8(Mp.L->AodSpeedOptionWord, 1);
    // Setting 36 first marks Tfaw as manual, which keeps the 7800 rule below from lowering it to
    // 34.
    if (!Mp.TimingManual(TIMING_TFAW)) Mp.SetTiming(TIMING_TFAW, 36);
  }
  if (F >= 8000) {
    Mp.SetTiming(TIMING_TRDRD_SC, 1);
    Mp.SetTiming(TIMING_TWRWR_SC, 1);
  }
  if (F >= 7800) {
    Mp.SetTiming(TIMING_TRTP, 24);
    if (Phx && !Mp.TimingManual(TIMING_TFAW)) Mp.SetTiming(TIMING_TFAW, 34);
  }
  if (F >= 6800) {
    ApplyModuleRule(Mp, 0x4000, 11);
    ApplyModuleRule(Mp, 0x6000, 12);
  } else if (F >= 6000) {
    if (Phx && F == 6400 && Mp.S == 0x10000) {
      Mp.SetTiming(TIMING_TRTP, 24);
      if (!Mp.TimingManual(TIMING_TFAW)) Mp.SetTiming(TIMING_TFAW, 32);
    }
    ApplyModuleRule(Mp, 0x6000, 12);
  }
}

// value x 1000 / divisor of profile voltage n (0-2) of profile p; FALSE for a divisor of 0.
BOOLEAN ProfileVoltage(const MAPPING &Mp, UINTN n, UINT32 *Millivolts) {
  // For voltage 1 of profile 2 the divisor is at 476 + 144 + 48 = 668 and the value at 672.
  const UINTN At = B1_VOLTAGE_DIVISOR + 144 * n + 24 * Mp.Profile;
  UINT32 Divisor = Mp.B1U32(At);
  if (Divisor == 0) return FALSE;
  // The product is formed in 64 bits so that a large value cannot wrap. 135 over 100 gives 1350,
  // and results above 0xFFFF are held there to fit the 16-bit fields.
  UINT64 V = static_cast<UINT64>(Mp.B1U32(At + 4)) * 1000 / Divisor;
  *Millivolts = V > 0xFFFF ? 0xFFFF : static_cast<UINT32>(V);
  return TRUE;
}

// A guard of 1 or 2 stops the defaults from being written. A missing guard field reads as 0 and so
// does not.
BOOLEAN VoltageGuardKeeps(const MAPPING &Mp) {
  UINT8 Guard = Mp.A8(Mp.L->AodVoltageGuard);
  return Guard == 1 || Guard == 2;
}

VOID ApplyProfileVoltages(MAPPING &Mp) {
  const CBS_BOARD_LAYOUT &L = *Mp.L;
  const UINTN p = Mp.Profile;
  const BOOLEAN SetupVoltages = Mp.S16(SETUP_VOLTAGE1) != 0 || Mp.S16(SETUP_VOLTAGE2) != 0 ||
                                Mp.S16(SETUP_VOLTAGE3) != 0;
  // Defaults are written only for the automatic profile, when "Setup" gives none of the three
  // voltages and the guard allows it.
  if (!SetupVoltages && p == 0 && !VoltageGuardKeeps(Mp)) {
    Mp.SetA8(L.AodVoltageMode, 0);
    for (UINT16 O : L.AodVoltage) Mp.SetA16(O, VOLTAGE_DEFAULT);
  }
  if (p != 0 && Mp.Block1[B1_VOLTAGE_PRESENT + p] == 1) {
    Mp.SetA8(L.AodVoltageMode, 2);
    UINT32 V = 0;
    if (ProfileVoltage(Mp, 0, &V)) {
      // Kept for the 8000 MT/s rules here and in ApplySecondBuildRules, which require exactly
      // 1350.
      Mp.V1 = V;
      Mp.SetA16(L.AodVoltage[0], static_cast<UINT16>(V));
      UINT32 Word3 = V;
      // The second build caps the third word at 1400, or at 1450 from 8400 MT/s up: 1480 becomes
      // 1400 at 8000 and 1450 at 8400. The first build copies the voltage as it is.
      if (L.SecondBuild) Word3 = V < (Mp.F >= 8400 ? 1450u : 1400u) ? V : (Mp.F >= 8400 ? 1450u : 1400u);
      Mp.SetA16(L.AodVoltage[2], static_cast<UINT16>(Word3));
    }
    if (Mp.Block1[B1_VOLTAGE_PRESENT + 6 + p] == 1 && ProfileVoltage(Mp, 1, &V)) {
      Mp.SetA16(L.AodVoltage[1], static_cast<UINT16>(V));
    }
    if (Mp.Block1[B1_VOLTAGE_PRESENT + 12 + p] == 1) {
      Mp.SetA8(L.AodVoltage4Enable, 1);
      if (ProfileVoltage(Mp, 2, &V)) Mp.SetA16(L.AodVoltage4Word, static_cast<UINT16>(V));
    }
  }
  if (L.SecondBuild && p != 0 && Mp.F == 8000 &&
      (Mp.B1U32(B1_MODULE_FLAGS) & MODULE_FLAG_PHX_8000) != 0 && Mp.S == 0x6000 && Mp.V1 == 1350) {
    // A pair A from "Setup" is already enabled by now and is kept.
    if (!Mp.PairAEnabled()) Mp.SetPairA(850);
    if (Mp.A32(L.AodOptionWord32) == 0) Mp.SetA32(L.AodOptionWord32, 1300);
  }
}

// Byte keys are widened to 32 bits, so the caller must pass 0xFF as Any for them and 0xFFFFFFFF
// for the 32-bit keys.
BOOLEAN KeyMatches(UINT32 Key, UINT32 Any, UINT32 Value) { return Key == Any || Key == Value; }

VOID ApplyOverrideRecords(MAPPING &Mp) {
  const CBS_BOARD_LAYOUT &L = *Mp.L;
  // The order must match Choices in the record, where CK precedes CA; hence index 1 of ProcDrive
  // comes first. Choices 10 and 11 land in ProcOdt[1] and ProcOdt[2].
  const UINT16 ChoiceField[OVERRIDE_CHOICES] = {
      L.ProcDrive[1], L.ProcDrive[0], L.ProcDrive[2], L.ProcDrive[3], L.DramOdt[0], L.DramOdt[1],
      L.DramOdt[2], L.DramOdt[3], L.DramOdt[4], L.ProcOdt[0], L.ProcOdt[1], L.ProcOdt[2],
      L.ProcOdt[3], L.ProcOdt[4], L.DramDq};
  // Every matching record is applied in table order. Choices, pairs and the option word keep the
  // first value, while timings and voltages take the last. On the second build at 10000 MT/s with
  // size 0x6000 both rows match: unless pair A is already enabled, the first sets 825 and the
  // second's 850 is skipped.
  for (const MEMORY_OVERRIDE_RECORD &O : L.Overrides) {
    if (O.VariantKey != 0 && O.VariantKey != 0xFF) continue;
    if (!KeyMatches(O.ProcessorKey, 0xFFFFFFFF, Mp.B1U32(B1_MODULE_FLAGS) & 0xFF000000)) continue;
    if (!KeyMatches(O.Block0Key1, 0xFF, Mp.Block0[B0_GENERATION])) continue;
    if (!KeyMatches(O.Block0Key2, 0xFF, Mp.Block0[B0_X3D_FLAG])) continue;
    if (O.ModuleKey != 0xFF && O.ModuleKey != Mp.Block10[B10_MODULE_KEY] &&
        O.ModuleKey != Mp.Block10[B10_MODULE_KEY + 1]) {
      continue;
    }
    if (!KeyMatches(O.Ranks, 0xFF, Mp.R) || !KeyMatches(O.ModuleSize, 0xFFFFFFFF, Mp.S)) continue;
    // A rate of 0 matches no record; both ends of the range are included.
    if (Mp.F == 0 || Mp.F < O.MinRate || Mp.F > O.MaxRate) continue;
    struct { UINT8 Value; UINTN Entry; } const Timings[] = {
        {O.Trc, TIMING_TRC}, {O.Twr, TIMING_TWR}, {O.Twrrd, TIMING_TWRRD}};
    for (const auto &T : Timings) {
      // A timing the user gave in half 0 of the manual block is left alone.
      if (T.Value != 0xFF && MAPPING::Value(Mp.Block6, T.Entry, 0) == 0) Mp.SetTiming(T.Entry, T.Value);
    }
    for (UINTN i = 0; i < OVERRIDE_CHOICES; ++i) {
      if (O.Choices[i] != 0xFF) Mp.I8IfAuto(ChoiceField[i], O.Choices[i]);
    }
    if (O.PairB != 0xFFFF && Mp.A8(L.AodPairBEnable) != 1) {
      Mp.SetA8(L.AodPairBEnable, 1);
      Mp.SetA16(L.AodPairBValue, O.PairB);
    }
    if (O.PairA != 0xFFFF && !Mp.PairAEnabled()) Mp.SetPairA(O.PairA);
    if (O.OptionWord != 0xFFFF && Mp.A32(L.AodOptionWord32) == 0) {
      Mp.SetA32(L.AodOptionWord32, O.OptionWord);
    }
    // Record voltages count only if an earlier step has already switched the voltage mode to 2.
    if (Mp.A8(L.AodVoltageMode) == 2) {
      for (UINTN i = 0; i < 3; ++i) {
        if (O.Voltage[i] != 0xFFFF) Mp.SetA16(L.AodVoltage[i], O.Voltage[i]);
      }
    }
  }
}

VOID ApplyTrefRule(MAPPING &Mp) {
  const CBS_BOARD_LAYOUT &L = *Mp.L;
  if (Mp.S8(SETUP_PROFILE) == 0 || Mp.S8(SETUP_TREF_RULE) == 0 || Mp.F < L.SpeedRuleMin) return;
  if (!L.SecondBuild) {
    // Acts only if an earlier step already set this timing; it then becomes the image's Trdrd_sc_l
    // value plus 2.
    if (Mp.TimingManual(TIMING_TWRWR_SC_L)) {
      Mp.SetTiming(TIMING_TWRWR_SC_L,
                   static_cast<UINT16>(Mp.GetI16(L.Timing[TIMING_TRDRD_SC_L].Value) + 2));
    }
    if (Mp.S16(L.SetupAodWord) == 0xFFFF) Mp.SetA16(L.AodSetupWord, 2600);
  }
  const UINT8 *Record = Mp.ProfileRecord();
  UINT32 T = MAPPING::Value(Record, TIMING_TREF, 0);
  // Half 1 stands in when the low 16 bits of half 0 are zero.
  if ((T & 0xFFFF) == 0) T = MAPPING::Value(Record, TIMING_TREF, 1);
  UINT16 Tref;
  if (!L.SecondBuild && Mp.F > 8400) {
    // Tref is tripled above 8400 MT/s on the first build and quadrupled otherwise. Each limit is
    // the largest input whose product still fits: 3 * 21840 and 4 * 16380 are both 65520, or
    // 0xFFF0. At 8600 MT/s a 12000 becomes 36000.
    Tref = T > 21840 ? 0xFFF0 : static_cast<UINT16>(3 * T);
  } else {
    Tref = T > 16380 ? 0xFFF0 : static_cast<UINT16>(4 * T);
  }
  Mp.SetTiming(TIMING_TREF, Tref);
  if (L.SecondBuild) {
    if (!Mp.PairAEnabled() && Mp.F >= 6200 && Mp.F <= 8399) Mp.SetPairA(850);
    // Unlike the line above, this replaces a pair A set by a profile rule or record, yielding only
    // to one from "Setup".
    if (Mp.S16(SETUP_PAIR_A) == 0 && Mp.F >= 10000 && Mp.S == 0x6000) Mp.SetPairA(825);
  }
}

VOID ApplySetupVoltages(MAPPING &Mp) {
  const CBS_BOARD_LAYOUT &L = *Mp.L;
  // Under the automatic profile, voltages "Setup" leaves at 0 get the default unless the guard
  // keeps them. Under other profiles they keep what earlier steps wrote.
  const BOOLEAN Defaults = Mp.Profile == 0 && !VoltageGuardKeeps(Mp);
  const UINTN Sources[3] = {SETUP_VOLTAGE1, SETUP_VOLTAGE2, SETUP_VOLTAGE3};
  BOOLEAN Any = FALSE;
  for (UINTN Source : Sources) Any = Any || Mp.S16(Source) != 0;
  if (Any) {
    Mp.SetA8(L.AodVoltageMode, 2);
    for (UINTN i = 0; i < 3; ++i) {
      UINT16 V = Mp.S16(Sources[i]);
      if (V != 0) {
        Mp.SetA16(L.AodVoltage[i], static_cast<UINT16>(QueryTuningValue(Sources[i], V)));
      } else if (Defaults) {
        Mp.SetA16(L.AodVoltage[i], VOLTAGE_DEFAULT);
      }
    }
  }
  // The fourth voltage has an enable byte of its own and is handled apart from the other three.
  UINT16 V4 = Mp.S16(SETUP_VOLTAGE4);
  if (V4 != 0) {
    Mp.SetA8(L.AodVoltage4Enable, 1);
    Mp.SetA16(L.AodVoltage4Word, static_cast<UINT16>(QueryTuningValue(SETUP_VOLTAGE4, V4)));
  } else if (Defaults) {
    Mp.SetA8(L.AodVoltage4Enable, 0);
    Mp.SetA16(L.AodVoltage4Word, VOLTAGE4_DEFAULT);
  }
}

VOID ApplyVoltageChecks(MAPPING &Mp) {
  const CBS_BOARD_LAYOUT &L = *Mp.L;
  if (Mp.AodHas(L.AodVoltage[2], 2) && Mp.A8(L.AodVoltageMode) == 0 &&
      Mp.A16(L.AodVoltage[2]) == VOLTAGE_DEFAULT) {
    // Mode 0 with a default third voltage is checked against the hub's reading; above 111000,
    // which is 1.11, the mode becomes 2.
    TUNING_SUB_INTERFACE *Item = HubInterface(Mp.Hub, TUNING_TYPE_ITEM);
    TUNING_ITEM_REQUEST Req = {TUNING_ITEM_VDDIO_KEY, 0};
    if (Item != nullptr && !EFI_ERROR(TUNING_SLOTS(Item)[TUNING_ITEM_READ](Item->Hub, &Req)) &&
        Req.Value > VDDIO_HIGH) {
      Mp.SetA8(L.AodVoltageMode, 2);
    }
  }
  if (Mp.Profile == 0 && Mp.AodHas(L.AodVoltage[2], 2) &&
      Mp.A16(L.AodVoltage[2]) == VOLTAGE_DEFAULT) {
    for (UINT8 Index : {CMOS_VOLTAGE_INDEX_A, CMOS_VOLTAGE_INDEX_B}) {
      // The index must be written before the data, since it selects the CMOS byte that the data
      // port then clears.
      IoWrite8(CBS_CMOS_UPPER_INDEX_PORT, Index);
      IoWrite8(CBS_CMOS_UPPER_DATA_PORT, 0);
    }
  }
  for (UINTN i = 0; i < 2; ++i) {
    if (Mp.AodHas(L.AodVoltage[i], 2)) {
      // Strictly above: 1431 gives 1, while 1430 gives 0xFF.
      Mp.SetA8(L.AodHighFlag[i], Mp.A16(L.AodVoltage[i]) > VOLTAGE_HIGH ? 1 : 0xFF);
    }
  }
  if (Mp.Aod == nullptr) return;
  UINT16 V = Mp.S16(SETUP_OPTION_WORD32);
  UINT32 Word = Mp.A32(L.AodOptionWord32);
  // 1 forces the word to 0. With 0 or 0xFFFF the value from earlier steps stays, except under
  // profile 0, where it is cleared. Other values are translated by the hub, and the result is
  // capped at 1300.
  if (V == 1) {
    Word = 0;
  } else if (V == 0 || V == 0xFFFF) {
    if (Mp.Profile == 0) Word = 0;
  } else {
    Word = QueryTuningValue(SETUP_OPTION_WORD32, V);
  }
  Mp.SetA32(L.AodOptionWord32, Word > OPTION_WORD32_MAX ? OPTION_WORD32_MAX : Word);
}

VOID MarkRuleWord(MAPPING &Mp, UINT16 Value) {
  // Only an unset word (0 or 0xFFFF) is filled, so the first rule to mark it wins, and a word
  // stored by an earlier run does not cause another write of "Setup".
  UINT16 W = Mp.S16(SETUP_RULE_WORD);
  if (W == 0 || W == 0xFFFF) {
    Mp.SetS16(SETUP_RULE_WORD, Value);
    Mp.SetupDirty = TRUE;
  }
}

VOID ApplyManualTimings(MAPPING &Mp) {
  const CBS_BOARD_LAYOUT &L = *Mp.L;
  if (Mp.ManualMode != 1 && Mp.ManualMode != 2) return;
  for (UINTN Pass = 0; Pass < 2; ++Pass) {
    // Mode 1 reads half 0 in both passes. Mode 2 reads half 0 and then half 1, whose nonzero
    // values replace those from the first pass.
    const UINTN h = Mp.ManualMode == 1 ? 0 : Pass;
    for (UINTN k = 0; k < MEMORY_TIMING_ENTRIES; ++k) {
      UINT32 V = MAPPING::Value(Mp.Block6, k, h);
      if (V == 0) continue;
      if (k >= TIMING_AOD_ENTRY_FIRST && k <= TIMING_AOD_ENTRY_LAST) {
        // Entries 15 to 17 go to the AOD data as indexes 0 to 2, so entry 16 fills
        // AodEntryWord[1]; the image has no field for them.
        const UINTN e = k - TIMING_AOD_ENTRY_FIRST;
        Mp.SetA8(L.AodMemoryEnable, 1);
        Mp.SetA8(L.AodEntryEnable[e], 1);
        Mp.SetA16(L.AodEntryWord[e], static_cast<UINT16>(V));
      } else if ((L.Timing[k].Use & TIMING_USE_MANUAL) != 0) {
        Mp.SetTiming(k, static_cast<UINT16>(V));
      }
    }
    // One of "Trcd Wr" and "Trcd Rd" given: the other follows the profile's record.
    if (L.Timing[TIMING_TRCD_WR].Control != 0) {
      // Both timings share one control byte, so writing one marks the other manual too. Without a
      // value from the profile's record, the other would keep whatever the image held.
      BOOLEAN Wr = MAPPING::Value(Mp.Block6, TIMING_TRCD_WR, h) != 0;
      BOOLEAN Rd = MAPPING::Value(Mp.Block6, TIMING_TRCD_RD, h) != 0;
      if (Wr != Rd) {
        UINTN Other = Wr ? TIMING_TRCD_RD : TIMING_TRCD_WR;
        UINT16 V = static_cast<UINT16>(MAPPING::Value(Mp.ProfileRecord(), Other, h));
        if (V != 0) Mp.SetTiming(Other, V);
      }
    }
  }
}

VOID ApplySetupRule(MAPPING &Mp) {
  // Changes only the copy in memory. Byte 108 does not set SetupDirty itself, so it is stored only
  // when the rule word changes as well.
  Mp.Setup[SETUP_SETTING_108] = 1;
  MarkRuleWord(Mp, 7);
}

VOID ApplySecondBuildRules(MAPPING &Mp) {
  const CBS_BOARD_LAYOUT &L = *Mp.L;
  const UINT32 F = Mp.F;
  // A default for an unset word: 2200 for 6400 MT/s with size 0x10000, otherwise 2000. RunMapping
  // later replaces it if "Setup" gives a value.
  if (Mp.A16(L.AodSetupWord) == 0xFFFF) {
    Mp.SetA16(L.AodSetupWord, F == 6400 && Mp.S == 0x10000 ? 2200 : 2000);
  }
  if (F == 6400 && Mp.A8(L.AodSpeedOptionWord) == 0xFF && Mp.R == 1) {
    // The word covers two flag bytes, and 0x0101 sets both to 1. The 9000 MT/s rule below writes 1
    // instead, which leaves the second byte 0.
    Mp.SetA16(L.AodSpeedOptionWord, 0x0101);
    Mp.SetA8(L.AodSpeedOptionByte, 1);
  }
  if (F == 9000 && Mp.S == 0x6000) {
    if (Mp.A8(L.AodHighSpeed) == 0xFF) Mp.SetA8(L.AodHighSpeed, 1);
    if (Mp.A8(L.AodSpeedOptionWord) == 0xFF) {
      Mp.SetA16(L.AodSpeedOptionWord, 1);
      Mp.SetA8(L.AodSpeedOptionByte, 3);
    }
    Mp.I8IfAuto(L.ContextRestore, 0);
    ApplySetupRule(Mp);
  }
  if (F == 8000 && (Mp.B1U32(B1_MODULE_FLAGS) & MODULE_FLAG_PHX_8000) != 0 && Mp.S == 0x6000 &&
      Mp.V1 == 1350) {
    // The tests look at "Setup", not the image, because an override record may already have
    // replaced Auto there. The rule overrides such a record but not a choice of the user.
    if (Mp.S8(SETUP_DRAM_RTT_PARK) == 0xFF) Mp.I8(L.DramOdt[3], 6);
    if (Mp.S8(SETUP_PROC_CS_ODT) == 0xFF) Mp.I8(L.ProcOdt[2], 0);
    if (Mp.S8(SETUP_DRAM_DQ) == 0xFF) {
      Mp.I8(L.DramDq, 1);
      Mp.SetA8(L.AodDqRuleFlag, 1);
    }
    MarkRuleWord(Mp, 7);
    Mp.I8(L.DfCstates, 0);
  }
  if (F > 9000 && Mp.S == 0x6000) ApplySetupRule(Mp);
}

// Writes the rule word and byte 108 into a fresh read of "Setup", so that a change another
// driver made since the mapping read it is kept.
VOID WriteBackSetup(MAPPING &Mp) {
  UINT8 *Fresh = static_cast<UINT8 *>(AllocatePool(TUNING_SETUP_SIZE));
  if (Fresh == nullptr) return;
  UINTN Size = TUNING_SETUP_SIZE;
  UINT32 Attributes = 0;
  // The attributes of this fresh read are reused for the write. A failed read or another size
  // leaves the stored variable as it is.
  if (!EFI_ERROR(gRT->GetVariable(u"Setup", &gSetupVariableGuid, &Attributes, &Size, Fresh)) &&
      Size == TUNING_SETUP_SIZE) {
    CopyMem(Fresh + SETUP_RULE_WORD, Mp.Setup + SETUP_RULE_WORD, 2);
    Fresh[SETUP_SETTING_108] = Mp.Setup[SETUP_SETTING_108];
    gRT->SetVariable(u"Setup", &gSetupVariableGuid, Attributes, TUNING_SETUP_SIZE, Fresh);
  }
  FreePool(Fresh);
}

VOID RunMapping(MAPPING &Mp) {
  // The order of steps sets the priority: direct settings, profile, speed rules, records, "Setup"
  // voltages, then manual timings. Without a readable "Setup" of the exact size, nothing is
  // changed.
  const CBS_BOARD_LAYOUT &L = *Mp.L;
  UINTN Size = TUNING_SETUP_SIZE;
  if (EFI_ERROR(gRT->GetVariable(u"Setup", &gSetupVariableGuid, &Mp.SetupAttributes, &Size,
                                 Mp.Setup)) ||
      Size != TUNING_SETUP_SIZE) {
    return;
  }
  CopyDirectSettings(Mp);
  if (EFI_ERROR(gBS->LocateProtocol(&gTuningHubProtocolGuid, nullptr,
                                    reinterpret_cast<VOID **>(&Mp.Hub))) ||
      EFI_ERROR(ReadTuningBlocks(Mp))) {
    DEBUG((DEBUG_WARN, "CBS mapping: tuning hub data unavailable, memory settings left\n"));
    return;
  }
  Mp.F = Mp.S16(SETUP_TARGET_RATE);
  // The profile from "Setup" gives way to the rate profile if block 5 holds a rate, and both give
  // way to the step profile if the speed step is on.
  UINT32 p = Mp.S8(SETUP_PROFILE);
  if (Mp.B1U32(B1_RATE_PROFILE) != 0 && ReadUnaligned32(Mp.Block5 + B5_RATE) != 0) {
    p = Mp.B1U32(B1_RATE_PROFILE);
  }
  if (Mp.B1U32(B1_STEP_PROFILE) != 0 && Mp.S8(SETUP_SPEED_STEP) == 1) p = Mp.B1U32(B1_STEP_PROFILE);
  // The index selects a record in block 2 and entries in block 1, so one above 5 falls back to the
  // automatic profile 0.
  if (p > MAX_PROFILE) {
    DEBUG((DEBUG_WARN, "CBS mapping: memory profile %u does not exist, none used\n", (INT32)p));
    p = 0;
  }
  Mp.Profile = p;
  for (UINTN m = 0; m < 4; ++m) {
    UINT32 Size32 = ReadUnaligned32(Mp.Block10 + B10_MODULE_SIZE + 24 * m);
    // The last module slot with a real size wins; 0 and all ones are skipped.
    if (Size32 != 0 && Size32 != 0xFFFFFFFF) Mp.S = Size32;
  }
  UINT8 Count = Mp.Block10[B10_MODULE_COUNT];
  if (Count != 0) {
    UINT32 Sum = 0;
    for (UINTN m = 0; m < 4; ++m) Sum += Mp.Block10[B10_RANKS + m];
    // The division drops the remainder: rank bytes summing to 3 over two modules give 1.
    Mp.R = Sum / Count;
  }
  // The state is compared as signed, so a negative one also passes. This step comes before
  // ApplyMemorySpeed because it may fill in F.
  if (p != 0 && static_cast<INT32>(Mp.B1U32(B1_PROFILE_STATE + 4 * p)) < 6) ApplyProfileTimings(Mp);
  ApplyMemorySpeed(Mp);
  // Done before the rules so that their PairAEnabled tests see the user's choice.
  if (Mp.S16(SETUP_PAIR_A) != 0) Mp.SetPairA(Mp.S16(SETUP_PAIR_A));
  if (p != 0) ApplySpeedRules(Mp);
  ApplyProfileVoltages(Mp);
  if (p != 0) ApplyOverrideRecords(Mp);
  ApplyTrefRule(Mp);
  if (Mp.Aod != nullptr) {
    Mp.SetA16(L.AodOptionWord, static_cast<UINT16>(QueryTuningValue(
                                   SETUP_OPTION_WORD, Mp.S16(SETUP_OPTION_WORD))));
  }
  if (Mp.Aod != nullptr) ApplySetupVoltages(Mp);
  ApplyVoltageChecks(Mp);
  if (!L.SecondBuild && p != 0 && Mp.F >= 6000) {
    Mp.I8IfAuto(L.DfCstates, 0);
    Mp.I8IfAuto(L.BankSwapMode, 2);
    // Only an enable byte still at 0xFF is changed; pair A is then enabled with the value 0.
    if (Mp.A8(L.AodPairAEnable) == 0xFF) Mp.SetPairA(0);
    MarkRuleWord(Mp, 3);
  }
  // After the profile, the records and the Tref rule, so that the user's own timings replace
  // theirs.
  ApplyManualTimings(Mp);
  if (L.SecondBuild && p != 0) ApplySecondBuildRules(Mp);
  if (Mp.SetupDirty) WriteBackSetup(Mp);
  // Comes last so that a value from "Setup" replaces the 2600, 2200 or 2000 chosen by the rules.
  if (Mp.S16(L.SetupAodWord) != 0xFFFF) Mp.SetA16(L.AodSetupWord, Mp.S16(L.SetupAodWord));
  if (Mp.S8(SETUP_AOD_BYTE) != 0xFF) Mp.SetA8(L.AodSetupByte, Mp.S8(SETUP_AOD_BYTE));
  // A chosen rate or a single manual timing is enough to switch the active timings from Auto to 1.
  BOOLEAN Manual = Mp.F != 0;
  for (const CBS_TIMING_FIELD &T : L.Timing) Manual = Manual || (T.Control != 0 && Mp.Image[T.Control] == 1);
  if (Manual) Mp.I8(L.ActiveTimings, 1);
}

}  // namespace

VOID ApplyBoardSettingsToCbs(const CBS_BUILD_PROFILE &Profile, CBS_SETTINGS_IMAGE *Image,
                             AOD_SETUP_DATA *Aod) {
  if (Image == nullptr || Profile.Board == nullptr) return;
  // The block buffers alone take about 13 KB, so the state is allocated instead of placed on the
  // stack. Zeroed memory also gives F, S, R, V1 and SetupDirty their starting values.
  auto *Mp = static_cast<MAPPING *>(AllocateZeroPool(sizeof(MAPPING)));
  if (Mp == nullptr) return;
  Mp->L = Profile.Board;
  Mp->Image = reinterpret_cast<UINT8 *>(Image);
  Mp->Aod = reinterpret_cast<UINT8 *>(Aod);
  // The size comes from the data's own size word, which must match the real buffer, because AodHas
  // checks every AOD access against it.
  Mp->AodSize = Aod != nullptr ? Aod->Size : 0;
  RunMapping(*Mp);
  FreePool(Mp);
}

}  // namespace cbs_bridge

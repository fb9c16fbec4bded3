// Where the board mapping writes, per build: the CBS image fields, the AOD fields and the
// "Setup" offsets whose place differs between the builds, and the board override records.
// An offset of 0 names a field the build does not have (byte 0 of both stores is header).
#pragma once

#include <span>

#include "uefi/uefi_base.h"

namespace cbs_bridge {

// --- memory timing records of the tuning hub (blocks 2 and 6) -----------------------------
inline constexpr UINTN MEMORY_TIMING_ENTRIES = 31;
inline constexpr UINTN MEMORY_TIMING_HALF_SIZE = 16;
inline constexpr UINTN MEMORY_TIMING_ENTRY_SIZE = 32;
inline constexpr UINTN MEMORY_TIMING_RECORD_SIZE = MEMORY_TIMING_ENTRIES * MEMORY_TIMING_ENTRY_SIZE;
inline constexpr UINTN MEMORY_TIMING_LIMIT_OFFSET = 6;   // UINT16 in a half
inline constexpr UINTN MEMORY_TIMING_VALUE_OFFSET = 12;  // UINT32 in a half, 0 = not given
inline constexpr UINTN MEMORY_PROFILE_RECORDS = 6;       // block 2; record 0 is automatic
static_assert(MEMORY_TIMING_RECORD_SIZE == 992);

// Timing entries with a meaning of their own in the rules.
enum : UINT8 {
  TIMING_TCL = 0, TIMING_TRCD = 1, TIMING_TRCD_WR = 2, TIMING_TRCD_RD = 3, TIMING_TRP = 4,
  TIMING_TRAS = 5, TIMING_TRC = 6, TIMING_TWR = 7, TIMING_TREF = 8, TIMING_TRTP = 12,
  TIMING_AOD_ENTRY_FIRST = 15, TIMING_AOD_ENTRY_LAST = 17, TIMING_TFAW = 18,
  TIMING_TRDRD_SC_L = 21, TIMING_TRDRD_SC = 22, TIMING_TWRWR_SC_L = 25, TIMING_TWRWR_SC = 26,
  TIMING_TWRRD = 29,
};

// How a timing entry reaches the image: copied in the profile step, the manual step or both.
enum : UINT8 { TIMING_USE_PROFILE = 1, TIMING_USE_MANUAL = 2 };

struct CBS_TIMING_FIELD {
  UINT16 Control;  // control byte (1 = manual), 0 = the entry has no CBS timing
  UINT16 Value;    // UINT16 value
  UINT16 Value2;   // a second UINT16 value the entry also sets, or 0
  UINT8 Use;
};

// Board override record: keys of all ones match anything, values of all ones are none.
#pragma pack(push, 1)
struct MEMORY_OVERRIDE_RECORD {
  UINT32 ProcessorKey;  // block 1 UINT32 1112 & 0xFF000000
  UINT8 VariantKey;     // the record can apply only when this is 0 or 0xFF
  UINT8 Block0Key1;     // block 0 byte 1103
  UINT8 Block0Key2;     // block 0 byte 1115
  UINT8 ModuleKey;      // block 10 byte 216 or 217
  UINT8 Ranks;          // ranks per module
  UINT8 Reserved0[3];
  UINT32 ModuleSize;
  UINT16 MaxRate;
  UINT16 MinRate;
  UINT8 Trc;
  UINT8 Twr;
  UINT8 Twrrd;
  // Processor CK, CA, DQ, DQS drive strengths; DRAM RTT_NOM_WR, RTT_NOM_RD, RTT_WR,
  // RTT_PARK, DQS_RTT_PARK; processor CA, CK, CS, DQ, DQS ODT impedance; DRAM DQ drive.
  UINT8 Choices[15];
  UINT8 Reserved1[6];
  UINT16 PairB;
  UINT16 PairA;
  UINT16 OptionWord;
  UINT16 Voltage[3];
};
#pragma pack(pop)
static_assert(offsetof(MEMORY_OVERRIDE_RECORD, ModuleSize) == 12);
static_assert(offsetof(MEMORY_OVERRIDE_RECORD, MaxRate) == 16);
static_assert(offsetof(MEMORY_OVERRIDE_RECORD, Trc) == 20);
static_assert(offsetof(MEMORY_OVERRIDE_RECORD, Choices) == 23);
static_assert(offsetof(MEMORY_OVERRIDE_RECORD, PairB) == 44);
static_assert(offsetof(MEMORY_OVERRIDE_RECORD, PairA) == 46);
static_assert(offsetof(MEMORY_OVERRIDE_RECORD, OptionWord) == 48);
static_assert(offsetof(MEMORY_OVERRIDE_RECORD, Voltage) == 50);
static_assert(sizeof(MEMORY_OVERRIDE_RECORD) == 56);

inline constexpr UINT8 OVERRIDE_CHOICES = 15;

struct CBS_BOARD_LAYOUT {
  BOOLEAN SecondBuild;  // the PHX rules (the STX/KRK rules otherwise)
  // CBS image
  UINT16 ActiveTimings, MemorySpeed, DfCstates, BankSwapMode, GlobalCstate, AcLoss;
  UINT16 SataMode[2], SataPort[4], SataPortCopy[2];
  UINT16 ProcDrive[4];  // CA, CK, DQ, DQS
  UINT16 ProcOdt[5];    // CA, CK, CS, DQ, DQS
  UINT16 DramDq;
  UINT16 DramOdt[5];    // RTT_NOM_WR, RTT_NOM_RD, RTT_WR, RTT_PARK, DQS_RTT_PARK
  UINT16 Igpu, UmaSize, ContextRestore;
  CBS_TIMING_FIELD Timing[MEMORY_TIMING_ENTRIES];
  // "Setup"
  UINT16 SetupAodWord;  // UINT16 copied into AodSetupWord
  UINT16 SpeedRuleMin;  // the Tref rule's lowest rate
  // AOD data
  UINT16 AodOptionWord, AodVoltageGuard, AodMemoryEnable, AodDqRuleFlag, AodSetupWord,
      AodSetupByte, AodHighSpeed, AodPairAEnable, AodPairAValue, AodOptionWord32,
      AodPairBEnable, AodPairBValue, AodVoltageMode, AodVoltage[3], AodVoltage4Enable,
      AodVoltage4Word, AodSpeedOptionWord, AodSpeedOptionByte, AodHighFlag[2],
      AodEntryEnable[3], AodEntryWord[3];
  std::span<const MEMORY_OVERRIDE_RECORD> Overrides;
};

extern const CBS_BOARD_LAYOUT gCbsBoardStxKrk;
extern const CBS_BOARD_LAYOUT gCbsBoardPhx;

// Every image field of the layout lies inside an image of ImageSize bytes.
constexpr bool CbsBoardLayoutFits(const CBS_BOARD_LAYOUT &L, UINTN ImageSize) {
  auto In = [&](UINT16 Offset, UINTN Width) { return Offset + Width <= ImageSize; };
  bool Ok = In(L.ActiveTimings, 1) && In(L.MemorySpeed, 2) && In(L.DfCstates, 1) &&
            In(L.BankSwapMode, 1) && In(L.GlobalCstate, 1) && In(L.AcLoss, 1) &&
            In(L.DramDq, 1) && In(L.Igpu, 1) && In(L.UmaSize, 4) && In(L.ContextRestore, 1);
  for (UINT16 O : L.SataMode) Ok = Ok && In(O, 1);
  for (UINT16 O : L.SataPort) Ok = Ok && In(O, 1);
  for (UINT16 O : L.SataPortCopy) Ok = Ok && In(O, 1);
  for (UINT16 O : L.ProcDrive) Ok = Ok && In(O, 1);
  for (UINT16 O : L.ProcOdt) Ok = Ok && In(O, 1);
  for (UINT16 O : L.DramOdt) Ok = Ok && In(O, 1);
  for (const CBS_TIMING_FIELD &T : L.Timing)
    Ok = Ok && In(T.Control, 1) && In(T.Value, 2) && In(T.Value2, 2);
  return Ok;
}

}  // namespace cbs_bridge

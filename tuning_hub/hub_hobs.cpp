// The PEI hand-off HOBs: found and size-checked, copied in at entry and written back.
// Outside input: the five GUID HOBs the PEI phase left. Each must hold the bytes of every
// field copied from it, or the whole intake fails; the values are copied as they are, and
// none is checked here.
#include "hub.h"
#include "library/base_memory.h"
#include "library/hob.h"

namespace tuning_hub {
namespace {

// Export mode of a field; import copies every field.
enum : UINT8 { EXPORT_ITEM = 0, EXPORT_CLOCK = 2, EXPORT_OC = 6, IMPORT_ONLY = 0xFF };

// Each row ties a byte range in one HOB's data to a byte range of TUNING_HUB, so import and export
// are the same copy run in opposite directions.
struct HOB_FIELD {
  // Index into mHobGuids and into the Hobs arrays, which all share one order.
  UINT8 Hob;
  // Export compares this for equality, so mode 6 does not include the rows of mode 0 or 2.
  UINT8 Mode;
  UINT16 DataOffset;
  // The same count is used on both sides, so the hub member named in the row must be at least this
  // large.
  UINT16 Size;
  UINT32 HubOffset;
};

#define HUB_FIELD(Member) (UINT32) offsetof(TUNING_HUB, Member)

// A new row takes part in the import and raises its HOB's minimum size through RequiredSize.
// IMPORT_ONLY rows are copied in but never written back, because ExportTuningHobs refuses 0xFF as
// a mode.
constexpr HOB_FIELD mFields[] = {
    {TUNING_HOB_MAIN, EXPORT_OC, TUNING_MAIN_OC_BLOCK0, TUNING_OC_BLOCK0_SIZE, HUB_FIELD(Oc.Block0)},
    {TUNING_HOB_MAIN, EXPORT_OC, TUNING_MAIN_OC_BLOCK1, TUNING_OC_BLOCK1_SIZE, HUB_FIELD(Oc.Block1)},
    {TUNING_HOB_MAIN, EXPORT_OC, TUNING_MAIN_BYTE_2249, 1, HUB_FIELD(Oc.Byte2249)},
    {TUNING_HOB_MAIN, EXPORT_OC, TUNING_MAIN_OC_BLOCK4, TUNING_OC_BLOCK4_SIZE, HUB_FIELD(Oc.Block4)},
    {TUNING_HOB_MAIN, EXPORT_OC, TUNING_MAIN_BYTES_3368, 5, HUB_FIELD(Oc.Bytes3368)},
    {TUNING_HOB_MAIN, EXPORT_OC, TUNING_MAIN_OC_BLOCK5, TUNING_OC_BLOCK5_SIZE, HUB_FIELD(Oc.Block5)},
    {TUNING_HOB_MAIN, EXPORT_OC, TUNING_MAIN_REFERENCE_CLOCK, 4, HUB_FIELD(Oc.PeiReferenceClock)},
    {TUNING_HOB_MAIN, EXPORT_OC, TUNING_MAIN_OC_BLOCK9, TUNING_OC_BLOCK9_SIZE, HUB_FIELD(Oc.Block9)},
    {TUNING_HOB_MAIN, EXPORT_OC, TUNING_MAIN_OC_BLOCK10, TUNING_OC_BLOCK10_SIZE, HUB_FIELD(Oc.Block10)},
    {TUNING_HOB_MAIN, EXPORT_OC, TUNING_MAIN_OC_STATUS, 4, HUB_FIELD(Oc.StatusWord)},
    {TUNING_HOB_MAIN, EXPORT_OC, TUNING_MAIN_OC_BLOCK13, TUNING_OC_BLOCK13_SIZE, HUB_FIELD(Oc.Block13)},
    {TUNING_HOB_MAIN, EXPORT_CLOCK, TUNING_MAIN_CLOCK_WORDS, 4 * TUNING_CLOCK_WORD_COUNT,
     HUB_FIELD(Clock.ScalingWords)},
    {TUNING_HOB_MAIN, EXPORT_ITEM, TUNING_MAIN_ITEM_FLAGS, 4, HUB_FIELD(Item.FlagWord)},
    {TUNING_HOB_MAIN, IMPORT_ONLY, TUNING_MAIN_FAILSAFE_TUNED, 1, HUB_FIELD(Failsafe.TunedValuesInUse)},
    {TUNING_HOB_MAIN, IMPORT_ONLY, TUNING_MAIN_FAILSAFE_NOTICE, 1, HUB_FIELD(Failsafe.NoticePending)},
    {TUNING_HOB_PROFILE, EXPORT_OC, 0, TUNING_OC_BLOCK2_RECORDS * TUNING_OC_BLOCK2_RECORD_SIZE,
     HUB_FIELD(Oc.Block2)},
    {TUNING_HOB_AUX, EXPORT_OC, 0, TUNING_OC_BLOCK3_SIZE, HUB_FIELD(Oc.Block3)},
    {TUNING_HOB_BLOCK, EXPORT_OC, 0, TUNING_OC_BLOCK6_SIZE, HUB_FIELD(Oc.Block6)},
    {TUNING_HOB_FLAG, EXPORT_OC, 0, TUNING_OC_BLOCK7_SIZE, HUB_FIELD(Oc.Block7)},
};

#undef HUB_FIELD

const EFI_GUID *const mHobGuids[TUNING_HOB_COUNT] = {
    &gTuningPeiMainHobGuid, &gTuningPeiProfileHobGuid, &gTuningPeiAuxHobGuid,
    &gTuningPeiBlockHobGuid, &gTuningPeiFlagHobGuid};

// Data bytes a HOB must hold for every field the hub copies.
constexpr UINTN RequiredSize(UINTN Hob) {
  UINTN Size = 0;
  for (const HOB_FIELD &F : mFields) {
    // The furthest end of a row counts, not the sum of the sizes, so gaps between rows are covered
    // too.
    if (F.Hob == Hob && F.DataOffset + F.Size > Size) {
      Size = F.DataOffset + F.Size;
    }
  }
  return Size;
}

// The rows and the declared layout are compared at build time; a changed offset or size that moves
// the furthest end stops the build.
static_assert(RequiredSize(TUNING_HOB_MAIN) == TUNING_MAIN_SIZE);
static_assert(RequiredSize(TUNING_HOB_PROFILE) == 5952);

}  // namespace

// Hobs may be used only after EFI_SUCCESS: on a failure part way, the entries before the failing
// one are already set and the rest are null.
EFI_STATUS FindTuningHobs(VOID *Hobs[TUNING_HOB_COUNT]) {
  for (UINTN I = 0; I < TUNING_HOB_COUNT; ++I) {
    Hobs[I] = nullptr;
  }
  if (GetHobList() == nullptr) {
    return EFI_UNSUPPORTED;
  }
  for (UINTN I = 0; I < TUNING_HOB_COUNT; ++I) {
    VOID *Hob = GetFirstGuidHob(mHobGuids[I]);
    // The null test has to come first, since the size is read from the HOB's own header.
    if (Hob == nullptr || GET_GUID_HOB_DATA_SIZE(Hob) < RequiredSize(I)) {
      return EFI_UNSUPPORTED;
    }
    Hobs[I] = Hob;
  }
  return EFI_SUCCESS;
}

// Hobs must come from a successful FindTuningHobs; neither the pointers nor the sizes are tested
// again before the copies.
EFI_STATUS ImportTuningHobs(TUNING_HUB *Hub, VOID *const Hobs[TUNING_HOB_COUNT]) {
  for (const HOB_FIELD &F : mFields) {
    const UINT8 *Data = static_cast<const UINT8 *>(GET_GUID_HOB_DATA(Hobs[F.Hob]));
    CopyMem(reinterpret_cast<UINT8 *>(Hub) + F.HubOffset, Data + F.DataOffset, F.Size);
  }
  return EFI_SUCCESS;
}

// Writes back only the rows whose mode equals Mode. Mode 2, for example, copies the clock words
// alone.
EFI_STATUS ExportTuningHobs(TUNING_HUB *Hub, UINT32 Mode) {
  if (Mode != EXPORT_ITEM && Mode != EXPORT_CLOCK && Mode != EXPORT_OC) {
    return EFI_UNSUPPORTED;
  }
  VOID *Hobs[TUNING_HOB_COUNT];
  // The HOBs are looked up afresh, and all five must be present and large enough even when the
  // mode touches only the main one.
  if (EFI_ERROR(FindTuningHobs(Hobs))) {
    return EFI_UNSUPPORTED;
  }
  for (const HOB_FIELD &F : mFields) {
    if (F.Mode == Mode) {
      UINT8 *Data = static_cast<UINT8 *>(GET_GUID_HOB_DATA(Hobs[F.Hob]));
      CopyMem(Data + F.DataOffset, reinterpret_cast<const UINT8 *>(Hub) + F.HubOffset, F.Size);
    }
  }
  return EFI_SUCCESS;
}

}  // namespace tuning_hub

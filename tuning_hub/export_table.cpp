// ExportTuningTable (item slot 12): the "$QJSETUP" table of tunable setup items in ACPI NVS
// memory below 4 GB, its address in "VeloraSetupAddress".
#include "clock_engine.h"
#include "item_engine.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/uefi_lib.h"
#include "oc_parameters.h"

namespace tuning_hub {
namespace {

struct EXPORT_RANGE {
  UINT32 Start, Step, End, Divisor;  // Start and Step both 0 end a list
};
struct EXPORT_OPTION {
  UINT8 Value;
  UINT8 Length;  // bytes of the text and its four-byte zero end
  const CHAR16 *Text;
};
enum SOURCE : UINT8 { SOURCE_NONE, SOURCE_OC, SOURCE_CLOCK, SOURCE_ITEM, SOURCE_SETUP };

struct EXPORT_ITEM {
  UINT32 Id;
  UINT32 Offset;
  UINT8 Width;
  UINT16 Key;
  UINT8 Flags;
  EXPORT_RANGE Ranges[3];
  const EXPORT_OPTION *Options;  // ended by a NULL text
  UINT32 Default, Current;
  SOURCE Source;
  UINT32 Kind;  // item source: the item kind
};

constexpr UINT8 TextBytes(const CHAR16 *T) {
  UINT8 N = 0;
  while (T[N]) ++N;
  return (UINT8)(2 * N + 4);
}
#define OPT(V, T) {V, TextBytes(T), T}
constexpr EXPORT_OPTION mProfiles[] = {OPT(0, u"Disable"), OPT(1, u"Profile1"), OPT(2, u"Profile2"), {0, 0, nullptr}};
constexpr EXPORT_OPTION mFastBoot[] = {OPT(0, u"Disable"), OPT(1, u"Enable"), OPT(2, u"Ultra Fast"), {0, 0, nullptr}};
constexpr EXPORT_OPTION mLedModes[] = {OPT(0, u"OFF"),         OPT(1, u"Pulse Mode"), OPT(2, u"Color Cycle"),
                                       OPT(3, u"Static Mode"), OPT(4, u"Flash Mode"), OPT(5, u"Double Flash"),
                                       {0, 0, nullptr}};
constexpr EXPORT_OPTION mOnOff[] = {OPT(0, u"OFF"), OPT(1, u"ON"), {0, 0, nullptr}};
constexpr EXPORT_OPTION mEnable[] = {OPT(0, u"Disable"), OPT(1, u"Enable"), {0, 0, nullptr}};
#undef OPT

constexpr EXPORT_RANGE R(UINT32 Start, UINT32 Step, UINT32 End, UINT32 Divisor) { return {Start, Step, End, Divisor}; }
constexpr EXPORT_RANGE NONE = {0, 0, 0, 0};
constexpr EXPORT_RANGE RATIO = {16, 1, 63, 1};

constexpr EXPORT_ITEM mExports[] = {
    {1, 89, 4, 0x13E, 5, {R(10000, 1, 30000, 100), NONE}, nullptr, 0, 0, SOURCE_CLOCK, 0},
    {2, 75, 2, 0x136, 0, {RATIO, NONE}, nullptr, 35, 35, SOURCE_OC, 0},
    {3, 115, 2, 0x190, 0, {RATIO, NONE}, nullptr, 39, 39, SOURCE_OC, 0},
    {4, 77, 2, 0x192, 0, {RATIO, NONE}, nullptr, 39, 39, SOURCE_NONE, 0},
    {5, 79, 2, 0x194, 0, {RATIO, NONE}, nullptr, 39, 39, SOURCE_NONE, 0},
    {6, 81, 2, 0x196, 0, {RATIO, NONE}, nullptr, 39, 39, SOURCE_NONE, 0},
    {7, 83, 2, 0x198, 0, {RATIO, NONE}, nullptr, 39, 39, SOURCE_NONE, 0},
    {9, 141, 2, 0x226, 1, {R(2000, 400, 2400, 100), R(3200, 200, 12000, 100), NONE}, nullptr, 0, 0, SOURCE_OC, 0},
    {10, 135, 1, 0x200, 1, {R(0, 1, 2, 1), NONE}, mProfiles, 0, 0, SOURCE_OC, 0},
    {11, 98, 4, 0x150, 1, {R(400, 1, 4500, 1), NONE}, nullptr, 0, 0, SOURCE_OC, 0},
    {22, 4, 1, 0, 0, {R(0, 1, 2, 1), NONE}, mFastBoot, 0, 0, SOURCE_SETUP, 0},
    {16, 307, 2, 0, 29, {NONE}, nullptr, 0, 0, SOURCE_ITEM, 2},
    {18, 309, 2, 0, 29, {NONE}, nullptr, 0, 0, SOURCE_ITEM, 3},
    {17, 311, 2, 0x3E1, 29, {NONE}, nullptr, 0, 0, SOURCE_ITEM, 7},
    {15, 313, 2, 0x3E1, 29, {NONE}, nullptr, 0, 0, SOURCE_ITEM, 8},
    {30, 460, 1, 0, 0, {R(0, 1, 5, 1), NONE}, mLedModes, 3, 1, SOURCE_SETUP, 0},
    {38, 461, 4, 0, 4, {R(0, 1, 16777215, 1), NONE}, nullptr, 4, 4, SOURCE_SETUP, 0},
    {58, 465, 1, 0, 0, {R(0, 1, 1, 1), NONE}, mOnOff, 0, 1, SOURCE_SETUP, 0},
    {59, 443, 1, 0, 0, {R(0, 1, 1, 1), NONE}, mEnable, 0, 0, SOURCE_SETUP, 0},
};
static_assert(sizeof mExports / sizeof mExports[0] == 19);

#pragma pack(push, 1)
struct TUNING_EXPORT_HEADER {
  CHAR8 Signature[8];
  UINT16 Length;
  UINT8 Revision;  // 0x20
  UINT8 Checksum;
  UINT32 Reserved0;
  UINT16 Records;
  UINT8 Reserved1[14];
};
struct TUNING_EXPORT_RECORD {
  UINT64 Key;
  UINT32 IdFlags;
  UINT32 Reserved0;
  UINT32 Default;
  UINT32 Current;
  UINT32 Length;
  UINT8 Reserved1[8];
  UINT32 RangeCount;
};
#pragma pack(pop)
static_assert(sizeof(TUNING_EXPORT_HEADER) == 32 && offsetof(TUNING_EXPORT_HEADER, Records) == 16);
static_assert(sizeof(TUNING_EXPORT_RECORD) == 40 && offsetof(TUNING_EXPORT_RECORD, Length) == 24 &&
              offsetof(TUNING_EXPORT_RECORD, RangeCount) == 36);

constexpr UINTN SCRATCH_SIZE = 6144;
constexpr UINTN TRAILING_ZEROS = 200;
constexpr UINT32 VARIABLE_ATTRIBUTES = 7;

BOOLEAN RefreshOc(TUNING_HUB *Hub, EXPORT_ITEM *E) {
  if (E->Offset == 135) {
    E->Current = Hub->Oc.Bytes3368[TUNING_OC_BYTE_PROFILE];
    return TRUE;
  }
  if (E->Offset == 98 && !Hub->Oc.Block0[TUNING_OC_FEATURE_BYTE]) return FALSE;
  TUNING_OC_VIEW V;
  if (EFI_ERROR(OcView(Hub, E->Offset, &V))) return FALSE;
  E->Default = V.Default;
  E->Current = V.Current;
  UINTN Last = 0;
  while (Last + 1 < 3 && (E->Ranges[Last + 1].Start || E->Ranges[Last + 1].Step)) ++Last;
  E->Ranges[0].Start = V.Minimum;
  E->Ranges[Last].End = V.Maximum;
  UINT32 Family = Hub->Oc.Family;
  if ((E->Id == 2 || E->Id == 3) && (Family == 0x17 || Family == 0x19 || Family == 0x1A)) {
    E->Ranges[0].Step = 25;
    E->Ranges[0].Divisor = 100;
  }
  return TRUE;
}

BOOLEAN RefreshClock(TUNING_HUB *Hub, EXPORT_ITEM *E, const UINT8 *Setup) {
  TUNING_CLOCK_SELECTION *S = nullptr;
  if (EFI_ERROR(SelectClockItem(Hub, 0, &S))) return FALSE;
  E->Default = S->Variant->Default;
  UINT32 Configured = 0;
  CopyMem(&Configured, Setup + E->Offset, 4);
  UINT32 Count = ClockOptionCount(S);
  E->Current = 0;
  for (UINT32 N = 0; N < Count; ++N)
    if (ClockOptionValue(S, N) == Configured && Configured != 0) {
      E->Current = N;
      break;
    }
  if (S->Ranges[0].Start >= 0) {
    E->Ranges[0].Start = (UINT32)S->Ranges[0].Start;
    UINTN L = 0;
    while (L + 1 < TUNING_CLOCK_MAX_RANGES + 1 && S->Ranges[L + 1].Start != -1) ++L;
    E->Ranges[0].End = (UINT32)S->Ranges[L].End;
  }
  return TRUE;
}

BOOLEAN RefreshItem(TUNING_HUB *Hub, EXPORT_ITEM *E) {
  UINT32 Status = 0, Value = 0, Index = 0;
  if (EFI_ERROR(ItemSetupSetting(Hub, E->Kind, &Status, &Value, &Index))) return FALSE;
  E->Current = Status;  // Auto 0, Normal 1
  if (Status == 2) {
    TUNING_ITEM_VIEW V;
    const TUNING_KIND_DESC *D = nullptr;
    const TUNING_ITEM_VARIANT *Var = nullptr;
    E->Current = !EFI_ERROR(ItemView(Hub, E->Kind, &V)) && !EFI_ERROR(SelectItemVariant(Hub, E->Kind, &D, &Var))
                     ? ItemIndexOfValue(Var->Value, V, Value)
                     : 0;
  }
  return TRUE;
}

BOOLEAN Refresh(TUNING_HUB *Hub, EXPORT_ITEM *E, const UINT8 *Setup) {
  switch (E->Source) {
    case SOURCE_OC: return RefreshOc(Hub, E);
    case SOURCE_CLOCK: return RefreshClock(Hub, E, Setup);
    case SOURCE_ITEM: return RefreshItem(Hub, E);
    case SOURCE_SETUP:
      E->Current = 0;
      CopyMem(&E->Current, Setup + E->Offset, E->Width);
      return TRUE;
    default: return FALSE;
  }
}

UINTN RecordLength(const EXPORT_ITEM &E, UINT32 *Ranges, UINT32 *OptionBlock) {
  *Ranges = 0;
  while (*Ranges < 3 && (E.Ranges[*Ranges].Start || E.Ranges[*Ranges].Step)) ++*Ranges;
  *OptionBlock = 0;
  if (E.Options != nullptr) {
    *OptionBlock = 4;
    for (const EXPORT_OPTION *O = E.Options; O->Text; ++O) *OptionBlock += 4 + O->Length;
  }
  return sizeof(TUNING_EXPORT_RECORD) + 16 * *Ranges + *OptionBlock;
}

VOID WriteRecord(UINT8 *At, const EXPORT_ITEM &E, UINT32 Length, UINT32 Ranges, UINT32 OptionBlock) {
  TUNING_EXPORT_RECORD Rec = {};
  Rec.Key = E.Key;
  Rec.IdFlags = E.Id | (E.Options ? 1u << 20 : 0) | (UINT32)(E.Flags & 0x1F) << 22;
  Rec.Default = E.Default;
  Rec.Current = E.Current;
  Rec.Length = Length;
  Rec.RangeCount = Ranges;
  CopyMem(At, &Rec, sizeof Rec);
  At += sizeof Rec;
  for (UINT32 N = 0; N < Ranges; ++N) {
    const UINT32 Words[4] = {E.Ranges[N].Divisor, E.Ranges[N].Start, E.Ranges[N].Step, E.Ranges[N].End};
    CopyMem(At, Words, 16);
    At += 16;
  }
  if (E.Options == nullptr) return;
  CopyMem(At, &OptionBlock, 4);
  At += 4;
  for (const EXPORT_OPTION *O = E.Options; O->Text; ++O) {
    UINT32 V = O->Value;
    CopyMem(At, &V, 4);
    At += 4;
    UINTN TextLength = O->Length - 4;  // the zero end is already zero
    CopyMem(At, O->Text, TextLength);
    At += O->Length;
  }
}

// The table memory: ACPI NVS pages below 4 GB, reused when the old table is large enough.
UINT8 *TableMemory(TUNING_HUB *Hub, UINTN Size) {
  TUNING_ITEM_STATE &I = Hub->Item;
  UINTN Pages = (Size + 0xFFF) / 0x1000;
  if (I.ExportTable != nullptr && I.ExportPages >= Pages) return I.ExportTable;
  EFI_PHYSICAL_ADDRESS Address = 0xFFFFFFFF;
  if (EFI_ERROR(gBS->AllocatePages(AllocateMaxAddress, EfiACPIMemoryNVS, Pages, &Address))) return nullptr;
  if (I.ExportTable != nullptr) gBS->FreePages((EFI_PHYSICAL_ADDRESS)(UINTN)I.ExportTable, I.ExportPages);
  I.ExportTable = reinterpret_cast<UINT8 *>((UINTN)Address);
  I.ExportPages = Pages;
  return I.ExportTable;
}

VOID PublishAddress(UINT32 Address) {
  UINT32 Old = 0;
  UINTN Size = sizeof Old;
  UINT32 Attributes = 0;
  EFI_STATUS Status = gRT->GetVariable(const_cast<CHAR16 *>(u"VeloraSetupAddress"),
                                       const_cast<EFI_GUID *>(&gTuningExportVariableGuid), &Attributes, &Size, &Old);
  if (!EFI_ERROR(Status) && Size == sizeof Old && Old == Address && Attributes == VARIABLE_ATTRIBUTES) return;
  gRT->SetVariable(const_cast<CHAR16 *>(u"VeloraSetupAddress"), const_cast<EFI_GUID *>(&gTuningExportVariableGuid),
                   VARIABLE_ATTRIBUTES, sizeof Address, &Address);
}

}  // namespace

EFI_STATUS EFIAPI ExportTuningTable(TUNING_HUB_PROTOCOL *P, VOID *Request) {
  TUNING_HUB *Hub = HubOf(P);
  auto *Scratch = static_cast<UINT8 *>(AllocateZeroPool(SCRATCH_SIZE));
  if (Scratch == nullptr) return EFI_SUCCESS;
  UINTN Counter = TRAILING_ZEROS;
  UINTN Used = 0;
  UINT16 Records = 0;
  UINT8 *Setup = nullptr;
  UINTN SetupSize = 0;
  for (const EXPORT_ITEM &Static : mExports) {
    if (Setup == nullptr) {
      SetupSize = 0;
      VOID *Buffer = nullptr;
      if (EFI_ERROR(ReadVariableAlloc(u"Setup", &gSetupVariableGuid, &SetupSize, &Buffer))) continue;
      Setup = static_cast<UINT8 *>(Buffer);
      if (Setup == nullptr) continue;
    }
    if (Static.Offset + Static.Width > SetupSize) continue;
    EXPORT_ITEM E = Static;
    // The item engine reads "Setup" through the hub's copy.
    if (E.Source == SOURCE_ITEM && Hub->SetupData == nullptr) ReadSetupVariable(Hub);
    if (!Refresh(Hub, &E, Setup)) continue;
    UINT32 Ranges = 0, OptionBlock = 0;
    UINTN Length = RecordLength(E, &Ranges, &OptionBlock);
    if (Used + Length + TRAILING_ZEROS > SCRATCH_SIZE) break;
    WriteRecord(Scratch + Used, E, (UINT32)Length, Ranges, OptionBlock);
    Used += Length;
    Counter += Length;
    ++Records;
  }
  const BOOLEAN SetupRead = Setup != nullptr;
  if (Setup != nullptr) FreePool(Setup);
  UINTN Size = Counter + SCRATCH_SIZE;
  UINT8 *Table = TableMemory(Hub, Size);
  UINT32 Address = 0;
  if (Table != nullptr) {
    ZeroMem(Table, Hub->Item.ExportPages * 0x1000);
    TUNING_EXPORT_HEADER H = {{'$', 'Q', 'J', 'S', 'E', 'T', 'U', 'P'}, (UINT16)(32 + Counter), 0x20, 0, 0, Records, {}};
    CopyMem(Table, &H, sizeof H);
    CopyMem(Table + sizeof H, Scratch, Counter);
    UINT8 Sum = 0;
    for (UINTN N = 0; N < Size; ++N) Sum = (UINT8)(Sum + Table[N]);
    Table[offsetof(TUNING_EXPORT_HEADER, Checksum)] = (UINT8)(0 - Sum);
    Address = (UINT32)(UINTN)Table;
  }
  FreePool(Scratch);
  PublishAddress(Address);
  if (!SetupRead) {
    // A new board: the setup program stores "Setup" when it first runs; the table is empty.
    DEBUG((DEBUG_INFO, "TuningHub: $QJSETUP table at 0x%08x, no records: no \"Setup\" yet\n", Address));
  } else {
    DEBUG((DEBUG_INFO, "TuningHub: $QJSETUP table at 0x%08x, %u records\n", Address, (UINT32)Records));
  }
  return EFI_SUCCESS;
}

}  // namespace tuning_hub

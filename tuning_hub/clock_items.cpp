// The board's clock items and their selection.
#include "clock_engine.h"
#include "library/base_memory.h"

namespace tuning_hub {
namespace {

EFI_STATUS AlwaysProbe(TUNING_HUB *Hub, UINT32 Reserved) { return EFI_SUCCESS; }

constexpr TUNING_CLOCK_RANGE mBaseClockRanges[] = {{10000, 20000, 1}, {-1, 0, 0}};
constexpr TUNING_CLOCK_CONDITION mNoConditions[] = {{0, 0, 0}};
constexpr CHAR16 mMhz[] = u"MHz";

constexpr TUNING_CLOCK_SETUP mItem0Setup = {89, 4, TUNING_CLOCK_OFFERS_NORMAL, mMhz, 0x13E,
                                            mNoConditions};
constexpr TUNING_CLOCK_SETUP mItem3Setup = {94, 4, 0, mMhz, 0x14A, mNoConditions};

constexpr TUNING_CLOCK_VARIANT mItem0Variant = {AlwaysProbe, mBaseClockRanges, 10000, 100, &mItem0Setup};
constexpr TUNING_CLOCK_VARIANT mItem3Variant = {AlwaysProbe, mBaseClockRanges, 10000, 100, &mItem3Setup};
constexpr const TUNING_CLOCK_VARIANT *mItem0Variants[] = {&mItem0Variant, nullptr};
constexpr const TUNING_CLOCK_VARIANT *mItem3Variants[] = {&mItem3Variant, nullptr};

// Item 3's source (2) is served by neither driver: it can be configured, not measured.
constexpr TUNING_CLOCK_DRIVER_ENTRY mExternalEntry = {0, 0, TUNING_CLOCK_NO_LINK};
constexpr TUNING_CLOCK_DRIVER_ENTRY mUnservedEntry = {2, 0, TUNING_CLOCK_NO_LINK};
constexpr const TUNING_CLOCK_DRIVER_ENTRY *mItem0Drivers[] = {&mExternalEntry, nullptr};
constexpr const TUNING_CLOCK_DRIVER_ENTRY *mItem3Drivers[] = {&mUnservedEntry, nullptr};

constexpr TUNING_CLOCK_ITEM_DESC mItem0 = {mItem0Variants, mItem0Drivers};
constexpr TUNING_CLOCK_ITEM_DESC mItem3 = {mItem3Variants, mItem3Drivers};

BOOLEAN RevisionPasses(const TUNING_HUB *Hub, const TUNING_CLOCK_DRIVER_ENTRY *Entry) {
  UINT32 Test = (Entry->Source >> TUNING_CLOCK_SOURCE_REVISION_TEST_SHIFT) & 0xF;
  UINT32 Revision = Entry->Revision & 0xF;
  if (Test == 1) return Hub->Clock.BoardRevision >= Revision;
  if (Test == 2) return Hub->Clock.BoardRevision <= Revision;
  return TRUE;
}

// Values of one range; an inverted or stepless range holds none.
UINT32 RangeCount(const TUNING_CLOCK_RANGE &R) {
  if (R.Step <= 0 || R.End < R.Start) return 0;
  return (UINT32)(((INT64)R.End - R.Start) / R.Step) + 1;
}

UINT32 SpecialCount(const TUNING_CLOCK_SELECTION *S) {
  const TUNING_CLOCK_SETUP *Setup = S->Variant->Setup;
  if (Setup == nullptr) return 0;
  return ((Setup->Flags & TUNING_CLOCK_OFFERS_AUTO) ? 1 : 0) +
         ((Setup->Flags & TUNING_CLOCK_OFFERS_NORMAL) ? 1 : 0);
}

}  // namespace

constexpr TUNING_CLOCK_ITEM gTuningClockItems[] = {
    {0, &mItem0}, {3, &mItem3}, {TUNING_CLOCK_ITEM_END, nullptr}};

VOID ResetClockSelections(TUNING_HUB *Hub) {
  ZeroMem(Hub->Clock.Selections, sizeof(Hub->Clock.Selections));
  CacheInvalidate(Hub->Clock.Views);
}

VOID ClockView(TUNING_HUB *Hub, UINT32 Item, const TUNING_CLOCK_SELECTION *Selection, UINT32 *Count,
               UINT32 *DefaultIndex) {
  TUNING_CLOCK_VIEW_ENTRY *Free = nullptr;
  const TUNING_CLOCK_VIEW_ENTRY *Hit =
      CacheFind(Hub->Clock.Views, [Item](const TUNING_CLOCK_VIEW_ENTRY &E) { return E.Item == Item; }, &Free);
  if (Hit == nullptr) {
    *Free = {TUNING_CACHE_MARK, Item, ClockOptionCount(Selection), ClockDefaultIndex(Selection)};
    Hit = Free;
  }
  *Count = Hit->Count;
  *DefaultIndex = Hit->DefaultIndex;
}

EFI_STATUS SelectClockItem(TUNING_HUB *Hub, UINT32 Item, TUNING_CLOCK_SELECTION **Selection) {
  TUNING_CLOCK_STATE &S = Hub->Clock;
  if (Item >= TUNING_CLOCK_ITEM_END) return EFI_UNSUPPORTED;
  for (TUNING_CLOCK_SELECTION &Entry : S.Selections) {
    if (Entry.Mark == TUNING_CACHE_MARK && Entry.Item == Item) {
      S.CurrentItem = Item;
      *Selection = &Entry;
      return EFI_SUCCESS;
    }
  }
  const TUNING_CLOCK_ITEM *Found = nullptr;
  for (const TUNING_CLOCK_ITEM *I = gTuningClockItems; I->Item < TUNING_CLOCK_ITEM_END; ++I) {
    if (I->Item == Item) {
      Found = I;
      break;
    }
  }
  if (Found == nullptr) return EFI_UNSUPPORTED;
  const TUNING_CLOCK_VARIANT *Variant = nullptr;
  for (const TUNING_CLOCK_VARIANT *const *V = Found->Desc->Variants; *V != nullptr; ++V) {
    if ((*V)->Probe(Hub, 0) == EFI_SUCCESS) {
      Variant = *V;
      break;
    }
  }
  const TUNING_CLOCK_DRIVER_ENTRY *Driver = nullptr;
  for (const TUNING_CLOCK_DRIVER_ENTRY *const *D = Found->Desc->Drivers; *D != nullptr; ++D) {
    if (RevisionPasses(Hub, *D)) {
      Driver = *D;
      break;
    }
  }
  if (Variant == nullptr || Driver == nullptr) return EFI_UNSUPPORTED;

  TUNING_CLOCK_SELECTION *Entry = &S.Selections[0];
  for (TUNING_CLOCK_SELECTION &Free : S.Selections) {
    if (Free.Mark != TUNING_CACHE_MARK) {
      Entry = &Free;
      break;
    }
  }
  ZeroMem(Entry, sizeof(*Entry));
  Entry->Mark = TUNING_CACHE_MARK;
  Entry->Item = Item;
  Entry->Desc = Found->Desc;
  Entry->Variant = Variant;
  Entry->Driver = Driver;
  UINTN Count = 0;
  for (const TUNING_CLOCK_RANGE *R = Variant->Ranges; R->Start != -1 && Count < TUNING_CLOCK_MAX_RANGES;
       ++R) {
    Entry->Ranges[Count++] = *R;
  }
  Entry->Ranges[Count] = {-1, 0, 0};
  S.CurrentItem = Item;
  *Selection = Entry;
  return EFI_SUCCESS;
}

UINT32 ClockOptionCount(const TUNING_CLOCK_SELECTION *Selection) {
  UINT64 Count = SpecialCount(Selection);
  for (const TUNING_CLOCK_RANGE *R = Selection->Ranges; R->Start != -1; ++R) Count += RangeCount(*R);
  return Count > 0xFFFFFFFF ? 0xFFFFFFFF : (UINT32)Count;
}

UINT32 ClockOptionValue(const TUNING_CLOCK_SELECTION *Selection, UINT32 Index) {
  UINT32 Specials = SpecialCount(Selection);
  if (Index < Specials) return 0;
  Index -= Specials;
  for (const TUNING_CLOCK_RANGE *R = Selection->Ranges; R->Start != -1; ++R) {
    UINT32 Count = RangeCount(*R);
    if (Index < Count) return (UINT32)(R->Start + (INT64)Index * R->Step);
    Index -= Count;
  }
  return 0;
}

UINT32 ClockDefaultIndex(const TUNING_CLOCK_SELECTION *Selection) {
  UINT32 Index = SpecialCount(Selection);
  INT64 Default = Selection->Variant->Default;
  for (const TUNING_CLOCK_RANGE *R = Selection->Ranges; R->Start != -1; ++R) {
    UINT32 Count = RangeCount(*R);
    if (Count != 0 && Default >= R->Start && Default <= R->End && (Default - R->Start) % R->Step == 0)
      return Index + (UINT32)((Default - R->Start) / R->Step);
    Index += Count;
  }
  return 0;
}

}  // namespace tuning_hub

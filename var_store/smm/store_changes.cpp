// Where the SMM stores' images changed since the last mirror: the store operations of the
// NV and volatile stores are wrapped, and every write or erase widens its store's range.
// The mirror then compares only that range. Everything that writes an image without the
// store operations (a reload from flash, a committed rebuild, an imported image) rebuilds
// the name cache too, and the mirror compares whole images after a rebuild; operations
// that lost their wrapping (the flash object set up again) are caught the same way.
#include "var_store_smm.h"

namespace var_store_smm {
namespace {

NVRAM_STORE_OPS mTrackedMemoryOps;
NVRAM_WRITE mFlashWrite = NULL;
NVRAM_ERASE mFlashErase = NULL;

VOID Widen(NVRAM_CHANGED_RANGE *Range, const NVRAM_STORE *Store, const UINT8 *Address, UINTN Length) {
  if (Store == NULL || Store->Begin == NULL || Length == 0 || Address < Store->Begin ||
      Address >= Store->Begin + Store->Size) {
    return;
  }
  UINTN Low = (UINTN)(Address - Store->Begin);
  UINTN Rest = (UINTN)Store->Size - Low;
  UINTN High = Low + (Length < Rest ? Length : Rest);
  if (Range->High == 0) {
    Range->Low = Low;
  } else if (Low < Range->Low) {
    Range->Low = Low;
  }
  if (High > Range->High) {
    Range->High = High;
  }
}

VOID NoteChange(const UINT8 *Address, UINTN Length) {
  Widen(&gNvramSmm.NvChanged, gNvramSmm.Context.Globals.NvStore, Address, Length);
  Widen(&gNvramSmm.VolatileChanged, gNvramSmm.Context.Globals.VolatileStore, Address, Length);
}

BOOLEAN EFIAPI TrackedMemoryWrite(NVRAM_STORE_OPS *This, UINT8 *Address, UINTN Length, const VOID *Source) {
  NoteChange(Address, Length);
  return gNvramMemoryStoreOps.Write(This, Address, Length, Source);
}

BOOLEAN EFIAPI TrackedMemoryErase(NVRAM_STORE_OPS *This, UINT8 *Address, UINTN Length) {
  NoteChange(Address, Length);
  return gNvramMemoryStoreOps.Erase(This, Address, Length);
}

// The flash object's own operations run with the object itself: only its two entries are
// replaced, so This still begins the flash store.
BOOLEAN EFIAPI TrackedFlashWrite(NVRAM_STORE_OPS *This, UINT8 *Address, UINTN Length, const VOID *Source) {
  NoteChange(Address, Length);
  return mFlashWrite(This, Address, Length, Source);
}

BOOLEAN EFIAPI TrackedFlashErase(NVRAM_STORE_OPS *This, UINT8 *Address, UINTN Length) {
  NoteChange(Address, Length);
  return mFlashErase(This, Address, Length);
}

}  // namespace

BOOLEAN StoreChangesTracked(const NVRAM_STORE *Store) {
  if (Store == NULL || Store->Ops == NULL) {
    return FALSE;
  }
  if (Store->Ops == &mTrackedMemoryOps) {
    return mTrackedMemoryOps.Write == TrackedMemoryWrite && mTrackedMemoryOps.Erase == TrackedMemoryErase;
  }
  return Store->Ops == &gNvramSmm.Context.FlashStore.Ops && Store->Ops->Write == TrackedFlashWrite &&
         Store->Ops->Erase == TrackedFlashErase;
}

VOID TrackStoreChanges(NVRAM_STORE *Store) {
  if (Store == NULL || Store->Ops == NULL || StoreChangesTracked(Store)) {
    return;
  }
  if (Store->Ops == &gNvramMemoryStoreOps || Store->Ops == &mTrackedMemoryOps) {
    mTrackedMemoryOps = gNvramMemoryStoreOps;
    mTrackedMemoryOps.Write = TrackedMemoryWrite;
    mTrackedMemoryOps.Erase = TrackedMemoryErase;
    Store->Ops = &mTrackedMemoryOps;
    return;
  }
  NVRAM_STORE_OPS *Flash = &gNvramSmm.Context.FlashStore.Ops;
  if (Store->Ops != Flash || Flash->Write == NULL || Flash->Erase == NULL) {
    return;
  }
  if (Flash->Write != TrackedFlashWrite) {
    mFlashWrite = Flash->Write;
    Flash->Write = TrackedFlashWrite;
  }
  if (Flash->Erase != TrackedFlashErase) {
    mFlashErase = Flash->Erase;
    Flash->Erase = TrackedFlashErase;
  }
}

}  // namespace var_store_smm

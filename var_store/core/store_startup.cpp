// Start-up of the stores: the banks from the hand-off block, the NV store with its
// defaults, the store list, the volatile store, the name cache and the scratch pool.
#include "library/base_memory.h"
#include "var_store/nvram_defaults.h"

namespace var_store {
namespace {

// Builds the set of variable stores for one boot. InitNvramStores drives the sequence: the NV
// image is read from flash, or made blank in memory without a hand-off block, then brought back to
// defaults if needed, copied into the store list and joined by the volatile store, cache and
// scratch pool. The helpers put what they allocate straight into Context, so the caller can
// release it after a failure at a later step. Once the scratch pool exists, each failing exit goes
// through FreeNvramStores. The NV store is prepared in a local variable and copied into the list,
// so changes to it must come before BuildStoreList.
UINT8 *AllocateErased(NVRAM_CONTEXT *Context, UINTN Size, UINTN *Pages) {
  NVRAM_PLATFORM *p = Context->Platform;
  *Pages = EFI_SIZE_TO_PAGES(Size);
  // The size is rounded up to whole 4 KiB pages, so 0x1001 bytes take 2. The count is kept because
  // FreeImage hands the same one back.
  UINT8 *buffer = (p != NULL && p->AllocatePages != NULL) ? (UINT8 *)p->AllocatePages(p, *Pages) : NULL;
  if (buffer == NULL) {
    *Pages = 0;
    return NULL;
  }
  // Erased flash reads as ones, so the buffer looks like blank store space. Bytes of the last page
  // past Size are left as they came.
  SetMem(buffer, Size, 0xFF);
  return buffer;
}

// Pointer and count are cleared even when nothing could be freed, so a second call finds NULL and
// does nothing.
VOID FreeImage(NVRAM_CONTEXT *Context, UINT8 **Image, UINTN *Pages) {
  NVRAM_PLATFORM *p = Context->Platform;
  if (*Image != NULL && p != NULL && p->FreePages != NULL) {
    p->FreePages(p, *Image, *Pages);
  }
  *Image = NULL;
  *Pages = 0;
}

// The region is kept only when both banks lie inside it.
VOID FindRegion(NVRAM_CONTEXT *Context, NVRAM_STARTUP_SERVICES *Services, const NVRAM_HOB *Hob) {
  UINT64 base = 0;
  UINT64 length = 0;
  // Without region data the base and length in Context keep the zeros InitNvramStores gave them,
  // and start-up goes on.
  if (Services->GetMemorySpaceRegion == NULL ||
      EFI_ERROR(Services->GetMemorySpaceRegion(Services, Hob->NvramAddress, &base, &length))) {
    return;
  }
  UINT64 end = base + length;
  // A region that reaches the top of the address space overflows: base 0xFFFFFFFFFF000000 with
  // length 0x1000000 gives end 0. The upper limit then can't be compared, so only the bank's own
  // overflow is tested.
  BOOLEAN wraps = end < base;
  auto inside = [&](UINT64 bank) {
    return bank >= base && bank + Hob->NvramSize >= bank && (wraps || bank + Hob->NvramSize <= end);
  };
  if (inside(Hob->NvramAddress) && (Hob->BackupAddress == 0 || inside(Hob->BackupAddress))) {
    Context->NvramRegionBase = base;
    Context->NvramRegionLength = length;
  }
}

VOID AddDefaultsStore(NVRAM_CONTEXT *Context, const NVRAM_STORE *NvStore, UINT8 Kind) {
  NVRAM_STORE probe;
  // Opened into a local first, so that absent defaults don't use up a slot in the store list.
  if (OpenDefaultsStore(NvramDefaultsName(Kind), NvStore, &probe) == NULL) {
    return;
  }
  NVRAM_STORE *s = NvramAppendStore(Context);
  if (s != NULL) {
    *s = probe;
    Context->DefaultsKind[NvramStoreIndex(Context, s)] = Kind;
  }
}

// Opens the NV store described by the HOB into Store.
EFI_STATUS OpenFlashStore(NVRAM_CONTEXT *Context, NVRAM_STARTUP_SERVICES *Services, const NVRAM_HOB *Hob,
                          NVRAM_STORE *Store) {
  if (Hob->NvramAddress == 0 || Hob->NvramSize == 0) {
    return EFI_INVALID_PARAMETER;
  }
  // The block comes from the earlier phase: banks that wrap, overlap, or exceed what a
  // 24-bit version link can span are not a store.
  UINT64 size = Hob->NvramSize;
  UINT64 main = Hob->NvramAddress;
  UINT64 backup = Hob->BackupAddress;
  // Banks may touch but not overlap. With main 0x10000 and size 0x1000, backup 0x11000 passes,
  // while 0x10800 is refused. A backup address of 0 means there is no second bank.
  if (size > NVRAM_MAX_BANK_SIZE || main + size < main ||
      (backup != 0 && (backup + size < backup || (backup < main + size && main < backup + size)))) {
    return EFI_INVALID_PARAMETER;
  }
  FindRegion(Context, Services, Hob);
  // Kept in Context at once: the error returns below free nothing themselves and leave that to the
  // caller's FreeNvramStores.
  Context->NvImage = AllocateErased(Context, Hob->NvramSize, &Context->NvImagePages);
  if (Context->NvImage == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  NVRAM_FLASH_PROTOCOL *flash = Services->LocateFlash != NULL ? Services->LocateFlash(Services) : NULL;
  if (flash == NULL) {
    return EFI_NOT_FOUND;
  }
  NVRAM_FLASH_STORE *object = &Context->FlashStore;
  InitFlashStore(object, flash, Hob->NvramAddress, Hob->BackupAddress, Context->Platform);
  BOOLEAN no_flash = (Context->Globals.Mode & NVRAM_MODE_NO_FLASH_WRITE) != 0;
  UINT32 first = 0;
  EFI_STATUS status = object->Ops.Open(&object->Ops, Context->NvImage, Hob->NvramSize, no_flash, &first);
  if (EFI_ERROR(status)) {
    return status;
  }
  // In no-write mode the store gets the memory operations in place of the flash object's, though
  // its contents were still read through that object.
  NvramSetupStore(Store, Context->NvImage, Hob->NvramSize, first, STORE_NV,
                  no_flash ? &gNvramMemoryStoreOps : &object->Ops);
  ScanStoreEnd(Store);
  return status;
}

}  // namespace

// List order depends on the mode. With neither flag it is NV, standard defaults; with both it is
// manufacturing defaults, standard defaults, NV. Defaults that can't be opened are left out.
VOID BuildStoreList(NVRAM_CONTEXT *Context, const NVRAM_STORE *NvStore) {
  NVRAM_GLOBALS *g = &Context->Globals;
  g->StoreCount = 0;
  g->NvStore = NULL;
  BOOLEAN manufacturing = (g->Mode & NVRAM_MODE_MANUFACTURING) != 0;
  if (manufacturing) {
    AddDefaultsStore(Context, NvStore, NVRAM_DEFAULTS_MFG);
  }
  BOOLEAN defaults_first = (g->Mode & NVRAM_MODE_DEFAULTS_FIRST) != 0;
  if (defaults_first) {
    AddDefaultsStore(Context, NvStore, NVRAM_DEFAULTS_STD);
  }
  NVRAM_STORE *nv = NvramAppendStore(Context);
  if (nv == NULL) {
    return;
  }
  *nv = *NvStore;
  // Set only when a defaults store may stand ahead of the NV store in the list.
  if (defaults_first || manufacturing) {
    nv->Flags |= STORE_HIDE_SHADOWED;
  }
  if (!defaults_first) {
    AddDefaultsStore(Context, NvStore, NVRAM_DEFAULTS_STD);
  }
  ScanStoreEnd(nv);
  g->NvStore = nv;
}

EFI_STATUS InitNvramStores(NVRAM_CONTEXT *Context, NVRAM_STARTUP_SERVICES *Services) {
  if (Context == NULL || Services == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  NVRAM_HOB *hob = Services->FindNvramHob != NULL ? Services->FindNvramHob(Services) : NULL;
  NVRAM_HOB banks = {};
  if (hob != NULL) {
    // Copied before the reset bit is cleared, so this boot still sees the request.
    CopyMem(&banks, hob, sizeof(banks));
    hob->Mode &= ~NVRAM_MODE_RESET_DEFAULTS;  // one boot only
  }
  UINTN scratch = hob != NULL && banks.NvramSize > NVRAM_SCRATCH_MIN_SIZE ? banks.NvramSize : NVRAM_SCRATCH_MIN_SIZE;

  ZeroMem(&Context->Globals, sizeof(Context->Globals));
  ZeroMem(Context->DefaultsKind, sizeof(Context->DefaultsKind));
  Context->NvramRegionBase = 0;
  Context->NvramRegionLength = 0;
  // Without a hand-off block there is no bank to write to, so flash writes are off.
  Context->Globals.Mode = hob != NULL ? banks.Mode : NVRAM_MODE_NO_FLASH_WRITE;
  if (EFI_ERROR(ScratchPoolCreate(Context, scratch))) {
    return EFI_OUT_OF_RESOURCES;
  }

  NVRAM_STORE nv;
  EFI_STATUS opened = EFI_SUCCESS;
  if (hob == NULL) {
    Context->NvImage = AllocateErased(Context, NVRAM_MEMORY_NV_STORE_SIZE, &Context->NvImagePages);
    if (Context->NvImage == NULL) {
      FreeNvramStores(Context);
      return EFI_OUT_OF_RESOURCES;
    }
    NvramSetupStore(&nv, Context->NvImage, NVRAM_MEMORY_NV_STORE_SIZE, 0, STORE_NV, &gNvramMemoryStoreOps);
    ScanStoreEnd(&nv);
  } else {
    opened = OpenFlashStore(Context, Services, &banks, &nv);
    if (EFI_ERROR(opened)) {
      FreeNvramStores(Context);
      return opened;
    }
  }

  BOOLEAN load_file = FALSE;
  // A store without the standard defaults record is taken as never set up, which forces a reset
  // with load_file set. A reset asked for by the block alone leaves load_file FALSE.
  if (FindInStore(NVRAM_STD_DEFAULTS_NAME, &gNvramDefaultsGuid, &nv, NULL) == NULL) {
    Context->Globals.Mode |= NVRAM_MODE_RESET_DEFAULTS;
    load_file = TRUE;
  }
  if (Context->Globals.Mode & NVRAM_MODE_RESET_DEFAULTS) {
    // A reset that cannot be done leaves the store as it was; start-up goes on.
    ResetStoreToDefaults(Context, &nv, load_file,
                         load_file ? NVRAM_RESET_KEEP_UNDEFAULTED | NVRAM_RESET_KEEP_LIST_B : NVRAM_RESET_KEEP_LIST_B,
                         Services);
    Context->Globals.Mode &= ~NVRAM_MODE_RESET_DEFAULTS;
  }
  BuildStoreList(Context, &nv);

  Context->VolatileImage = AllocateErased(Context, NVRAM_VOLATILE_STORE_SIZE, &Context->VolatileImagePages);
  NVRAM_STORE *v = Context->VolatileImage != NULL ? NvramAppendStore(Context) : NULL;
  if (v == NULL) {
    FreeNvramStores(Context);
    return EFI_OUT_OF_RESOURCES;
  }
  NvramSetupStore(v, Context->VolatileImage, NVRAM_VOLATILE_STORE_SIZE, 0, 0, &gNvramMemoryStoreOps);
  ScanStoreEnd(v);
  Context->Globals.VolatileStore = v;

  // The cache is optional: if it can't be created, start-up goes on without it.
  if (!EFI_ERROR(CacheCreateGrowing(Context, NVRAM_CACHE_POOL_SIZE))) {
    CacheRebuild(Context);
  }

  UINTN largest = 0;
  for (UINT32 i = 0; i < Context->Globals.StoreCount; i++) {
    const NVRAM_STORE *s = &Context->Globals.Stores[i];
    if (!(s->Flags & STORE_DEFAULTS) && s->Size > largest) {
      largest = (UINTN)s->Size;
    }
  }
  // The first pool was sized from the block alone. If a listed store other than a defaults store
  // is larger, the pool is replaced by one that holds it.
  if (largest > Context->Scratch.BufferSize) {
    ScratchPoolDestroy(Context);
    if (EFI_ERROR(ScratchPoolCreate(Context, largest))) {
      FreeNvramStores(Context);
      return EFI_OUT_OF_RESOURCES;
    }
  }
  // Errors have already returned, so opened can only be success or a warning here; the warning is
  // hidden from an SMM caller.
  return Services->Smm ? EFI_SUCCESS : opened;
}

VOID FreeNvramStores(NVRAM_CONTEXT *Context) {
  CacheDestroy(Context);
  ScratchPoolDestroy(Context);
  FreeImage(Context, &Context->NvImage, &Context->NvImagePages);
  FreeImage(Context, &Context->VolatileImage, &Context->VolatileImagePages);
  ZeroMem(&Context->Globals, sizeof(Context->Globals));
}

}  // namespace var_store

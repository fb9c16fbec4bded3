// The variable services in SMM, the mirror into the runtime driver's copies, the lock
// requests (over a small variable-policy table), and the SMM protocols.
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/strings.h"
#include "library/uefi_lib.h"
#include "var_store/nvram_driver_services.h"
#include "var_store/nvram_rebuild.h"
#include "var_store_smm.h"

namespace var_store_smm {
namespace {

// --- variable-check properties ---------------------------------------------------------
struct NVRAM_PROPERTY_ENTRY {
  EFI_GUID Guid;
  CHAR16 *Name;  // SMRAM pool
  NVRAM_VAR_CHECK_PROPERTY Property;
};
constexpr UINTN NVRAM_PROPERTY_ENTRIES = 64;
NVRAM_PROPERTY_ENTRY mProperties[NVRAM_PROPERTY_ENTRIES];
UINTN mPropertyCount;

NVRAM_PROPERTY_ENTRY *FindProperty(const CHAR16 *Name, const EFI_GUID *Guid) {
  for (UINTN i = 0; i < mPropertyCount; i++) {
    if (CompareGuid(&mProperties[i].Guid, Guid) && StrCmp(mProperties[i].Name, Name) == 0) {
      return &mProperties[i];
    }
  }
  return NULL;
}

// A write the variable's properties refuse: read only, other attributes, or a size out of
// bounds (an append is measured by what it adds).
EFI_STATUS PropertyCheck(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN DataSize) {
  const NVRAM_PROPERTY_ENTRY *e = FindProperty(Name, Guid);
  if (e == NULL) {
    return EFI_SUCCESS;
  }
  const NVRAM_VAR_CHECK_PROPERTY &p = e->Property;
  if (p.Property & NVRAM_VAR_CHECK_READ_ONLY) {
    return EFI_WRITE_PROTECTED;
  }
  BOOLEAN remove = DataSize == 0 || (Attributes & (EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS)) == 0;
  if (remove) {
    return EFI_SUCCESS;
  }
  if (p.Attributes != 0 && (Attributes & ~EFI_VARIABLE_APPEND_WRITE) != p.Attributes) {
    return EFI_INVALID_PARAMETER;
  }
  if (!(Attributes & EFI_VARIABLE_APPEND_WRITE) && (DataSize < p.MinSize || DataSize > p.MaxSize)) {
    return EFI_INVALID_PARAMETER;
  }
  return EFI_SUCCESS;
}

// Locks bind the untrusted callers, who exist from ready-to-lock on; the firmware's own
// writes before it (the PEI import of a locked list, say) still go through. Properties
// bind every caller once set.
EFI_STATUS PolicyCheck(NVRAM_SET_VARIABLE *, const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes,
                       UINTN DataSize, const VOID *, UINT32 RequestSource) {
  EFI_STATUS status = VariablePolicyCheck(Name, Guid, Attributes, DataSize, RequestSource);
  if (status != EFI_SUCCESS) {
    return status;
  }
  return PropertyCheck(Name, Guid, Attributes, DataSize);
}

// Copies the region where two images differ: the mirror's cost follows the change. The
// images are page aligned, so the scan goes by 64-bit words.
BOOLEAN CopyDifference(UINT8 *To, const UINT8 *From, UINTN Size) {
  const UINTN words = Size / sizeof(UINT64);
  const UINT64 *to = (const UINT64 *)To;
  const UINT64 *from = (const UINT64 *)From;
  UINTN first = 0;
  while (first < words && to[first] == from[first]) {
    first++;
  }
  UINTN lo = first * sizeof(UINT64);
  while (lo < Size && To[lo] == From[lo]) {
    lo++;
  }
  if (lo == Size) {
    return FALSE;
  }
  UINTN hi = Size;
  while (hi > lo && hi % sizeof(UINT64) != 0 && To[hi - 1] == From[hi - 1]) {
    hi--;
  }
  while (hi >= lo + sizeof(UINT64) && hi % sizeof(UINT64) == 0 &&
         to[hi / sizeof(UINT64) - 1] == from[hi / sizeof(UINT64) - 1]) {
    hi -= sizeof(UINT64);
  }
  CopyMem(To + lo, From + lo, hi - lo);
  return TRUE;
}

// One store's copy brought level; TRUE when bytes differed. Whole images after moved
// records, and for a named store whose writes were not all seen; otherwise only the range
// the store operations changed (widened to whole words for the word scan).
BOOLEAN MirrorStore(const NVRAM_STORE *Store, UINT8 *Copy, NVRAM_CHANGED_RANGE *Range, BOOLEAN Whole, BOOLEAN Named) {
  const UINTN Size = (UINTN)Store->Size;
  BOOLEAN Differed = FALSE;
  if (Whole || !StoreChangesTracked(Store)) {
    Differed = (Whole || Named) && CopyDifference(Copy, Store->Begin, Size);
  } else if (Range->High > Range->Low && Range->Low < Size) {
    UINTN Low = Range->Low & ~(UINTN)(sizeof(UINT64) - 1);
    UINTN High = (Range->High + sizeof(UINT64) - 1) & ~(UINTN)(sizeof(UINT64) - 1);
    High = High < Size ? High : Size;
    Differed = CopyDifference(Copy + Low, Store->Begin + Low, High - Low);
  }
  Range->Low = 0;
  Range->High = 0;
  return Differed;
}

// --- EFI_SMM_VARIABLE_PROTOCOL -------------------------------------------------------------
EFI_STATUS EFIAPI TrustedSetVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN DataSize,
                                     const VOID *Data) {
  BOOLEAN was = gNvramSmm.UntrustedCaller;
  gNvramSmm.UntrustedCaller = FALSE;
  gNvramSmm.Set.RequestSource = NVRAM_REQUEST_TRUSTED;
  EFI_STATUS status = SmmSetVariable(Name, Guid, Attributes, DataSize, Data);
  gNvramSmm.UntrustedCaller = was;
  gNvramSmm.Set.RequestSource = (was && gNvramSmm.ReadyToLock) ? NVRAM_REQUEST_UNTRUSTED : NVRAM_REQUEST_TRUSTED;
  return status;
}

struct NVRAM_SMM_VARIABLE_PROTOCOL {
  EFI_GET_VARIABLE SmmGetVariable;
  EFI_GET_NEXT_VARIABLE_NAME SmmGetNextVariableName;
  EFI_SET_VARIABLE SmmSetVariable;
  EFI_QUERY_VARIABLE_INFO SmmQueryVariableInfo;
};
NVRAM_SMM_VARIABLE_PROTOCOL mTrustedProtocol = {SmmGetVariable, SmmGetNextVariableName, TrustedSetVariable,
                                                SmmQueryVariableInfo};
NVRAM_SMM_VARIABLE_PROTOCOL mUntrustedProtocol = {SmmGetVariable, SmmGetNextVariableName, SmmSetVariable,
                                                  SmmQueryVariableInfo};

// --- NVRAM_SMM_UPDATE_PROTOCOL ---------------------------------------------------------------
struct NVRAM_SMM_UPDATE_PROTOCOL {
  EFI_STATUS(EFIAPI *ImportNvramImage)(NVRAM_SMM_UPDATE_PROTOCOL *This, VOID *Image, UINTN Size, BOOLEAN Rewrite);
  EFI_STATUS(EFIAPI *MigrateNvramRange)(NVRAM_SMM_UPDATE_PROTOCOL *This, UINT64 Main, UINT64 Backup, UINTN Size);
  EFI_STATUS(EFIAPI *BeginNvramUpdate)(VOID);
  EFI_STATUS(EFIAPI *EndNvramUpdate)(VOID);
};

// The Secure Boot keys of an imported image never outvote the store's own: they are taken
// out of the image and the current ones copied in.
struct NVRAM_KEY_VARIABLE {
  const CHAR16 *Name;
  const EFI_GUID *Guid;
};
const NVRAM_KEY_VARIABLE mKeyVariables[] = {
    {u"PK", &gEfiGlobalVariableGuid},        {u"KEK", &gEfiGlobalVariableGuid},
    {u"db", &gNvramImageSecurityGuid},       {u"dbx", &gNvramImageSecurityGuid},
    {u"dbt", &gNvramImageSecurityGuid},      {u"dbr", &gNvramImageSecurityGuid},
};

EFI_STATUS KeepStoreKeys(const NVRAM_STORE *Nv, NVRAM_STORE *Image) {
  for (const NVRAM_KEY_VARIABLE &k : mKeyVariables) {
    const UINT8 *head = NULL;
    for (UINTN guard = 0; guard < 4 && (head = FindInStore(k.Name, k.Guid, Image, NULL)) != NULL; guard++) {
      EFI_STATUS status = MarkRecordDeleted(head, Image);
      if (EFI_ERROR(status)) {
        return status;
      }
    }
    EFI_STATUS status = CopyVariable(k.Name, k.Guid, Nv, Image);
    if (EFI_ERROR(status) && status != EFI_NOT_FOUND) {
      return status;
    }
  }
  return EFI_SUCCESS;
}

// Merges the variables the store keeps over an update (list B, the boot options, the
// Secure Boot keys) into a new NV image; with Rewrite the result becomes the store. The
// caller's buffer is outside input: it is worked on as an SMRAM copy, and the merged image
// goes back to it only without Rewrite.
EFI_STATUS EFIAPI ImportNvramImage(NVRAM_SMM_UPDATE_PROTOCOL *, VOID *Image, UINTN Size, BOOLEAN Rewrite) {
  NVRAM_CONTEXT *ctx = &gNvramSmm.Context;
  NVRAM_STORE *nv = ctx->Globals.NvStore;
  if (Image == NULL || Size == 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (nv == NULL || (Rewrite && Size != nv->Size)) {
    return EFI_BAD_BUFFER_SIZE;
  }
  if (Size > NVRAM_MAX_BANK_SIZE) {
    return EFI_BAD_BUFFER_SIZE;
  }
  // Wholly in SMRAM (an SMM caller) or wholly outside it.
  BOOLEAN outside = gNvramSmm.BufferCheck->IsBufferOutsideSmram(Image, Size);
  UINT8 *copy = (UINT8 *)AllocatePool(Size);
  if (copy == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  CopyMem(copy, Image, Size);
  UINTN d = NvramDataOffset(copy, Size);
  if (d == 0 || d + NVRAM_FFS_HEADER_SIZE >= Size) {
    FreePool(copy);
    return EFI_VOLUME_CORRUPTED;
  }
  NVRAM_STORE image;
  NvramSetupStore(&image, copy, Size, (UINT32)(d + NVRAM_FFS_HEADER_SIZE), STORE_NV, &gNvramMemoryStoreOps);
  ScanStoreEnd(&image);
  EFI_STATUS status = KeepStoreKeys(nv, &image);
  if (!EFI_ERROR(status)) {
    status = CopyStoreVariables(ctx, nv, &image, KeepListBOnly, NULL, gNvramCarryBootOptionsHooks);
  }
  if (!EFI_ERROR(status) && Rewrite) {
    status = CommitImage(ctx, nv, &image, FALSE);
    ctx->Globals.StoreHint = 0;
    RefreshDefaultsStores(ctx);
    CacheRebuild(ctx);
    MirrorSmmStoreChange();
  } else if (!EFI_ERROR(status) && outside) {
    CopyMem(Image, copy, Size);
  }
  FreePool(copy);
  return status;
}
constexpr UINT64 NVRAM_FLASH_WINDOW_BASE = 0xF8000000;
constexpr UINT64 NVRAM_RELATIVE_LIMIT = 0x4000000;

BOOLEAN InsideRegion(UINT64 Base, UINT64 Size) {
  const NVRAM_CONTEXT *ctx = &gNvramSmm.Context;
  UINT64 end = Base + Size;
  UINT64 region_end = ctx->NvramRegionBase + ctx->NvramRegionLength;
  return end >= Base && Base >= ctx->NvramRegionBase && region_end >= ctx->NvramRegionBase && end <= region_end;
}

// The new main range must already hold a store: the volume header and, at its data offset,
// the NVRAM file over the rest of the range.
BOOLEAN RangeHoldsStore(const UINT8 *Image, UINTN Size) {
  UINTN d = NvramDataOffset(Image, Size);
  if (d == 0 || d + NVRAM_FFS_HEADER_SIZE > Size) {
    return FALSE;
  }
  EFI_FFS_FILE_HEADER file;
  CopyMem(&file, Image + d, sizeof(file));
  UINTN file_size = file.Size[0] | (file.Size[1] << 8) | ((UINTN)file.Size[2] << 16);
  return CompareGuid(&file.Name, &gNvramFileGuid) && file.Type == NVRAM_FFS_TYPE_RAW && file_size == Size - d;
}

// Moves the NV store to new flash ranges of the NVRAM region (a flash layout change): the
// variables the store keeps over an update and the boot options are carried into the new
// range; any failure leaves the old range in use.
EFI_STATUS EFIAPI MigrateNvramRange(NVRAM_SMM_UPDATE_PROTOCOL *, UINT64 Main, UINT64 Backup, UINTN Size) {
  NVRAM_CONTEXT *ctx = &gNvramSmm.Context;
  NVRAM_STORE *nv = ctx->Globals.NvStore;
  NVRAM_FLASH_STORE *flash = &ctx->FlashStore;
  if (nv == NULL || nv->Ops != &flash->Ops) {
    return EFI_UNSUPPORTED;
  }
  if (Size == 0) {
    return EFI_INVALID_PARAMETER;
  }
  if (ctx->NvramRegionLength == 0 || Size > NVRAM_MAX_BANK_SIZE) {
    return EFI_SECURITY_VIOLATION;
  }
  if (Main < NVRAM_RELATIVE_LIMIT) {
    Main += NVRAM_FLASH_WINDOW_BASE;
  }
  if (Backup != 0 && Backup < NVRAM_RELATIVE_LIMIT) {
    Backup += NVRAM_FLASH_WINDOW_BASE;
  }
  if (!InsideRegion(Main, Size) || (Backup != 0 && (!InsideRegion(Backup, Size) ||
                                                    (Backup < Main + Size && Main < Backup + Size)))) {
    return EFI_SECURITY_VIOLATION;
  }
  UINTN pages = EFI_SIZE_TO_PAGES(Size);
  UINT8 *image = (UINT8 *)AllocatePages(pages);
  UINT8 *saved = (UINT8 *)AllocatePages(EFI_SIZE_TO_PAGES((UINTN)nv->Size));
  if (image == NULL || saved == NULL) {
    if (image != NULL) FreePages(image, pages);
    if (saved != NULL) FreePages(saved, EFI_SIZE_TO_PAGES((UINTN)nv->Size));
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS status = EFI_SUCCESS;
  if (ctx->Scratch.BufferSize < Size) {
    UINTN old = ctx->Scratch.BufferSize;
    ScratchPoolDestroy(ctx);
    if (EFI_ERROR(ScratchPoolCreate(ctx, Size))) {
      ScratchPoolCreate(ctx, old);
      status = EFI_UNSUPPORTED;
    }
  }
  NVRAM_FLASH_PROTOCOL *part = flash->Flash;
  if (!EFI_ERROR(status) && Backup != 0) {
    status = part->Read((VOID *)(UINTN)Backup, Size, image);
    if (!EFI_ERROR(status) && !NvramIsErased(image, Size)) {
      status = EFI_SECURITY_VIOLATION;
    }
  }
  if (!EFI_ERROR(status)) {
    status = part->Read((VOID *)(UINTN)Main, Size, image);
    if (!EFI_ERROR(status) && !RangeHoldsStore(image, Size)) {
      status = EFI_SECURITY_VIOLATION;
    }
  }
  if (EFI_ERROR(status)) {
    FreePages(image, pages);
    FreePages(saved, EFI_SIZE_TO_PAGES((UINTN)nv->Size));
    return status;
  }
  // Switch over, keeping all it takes to switch back.
  NVRAM_FLASH_STORE old_flash = *flash;
  NVRAM_STORE old_nv = *nv;
  UINT8 *old_image = ctx->NvImage;
  UINTN old_pages = ctx->NvImagePages;
  UINTN old_size = (UINTN)nv->Size;
  CopyMem(saved, nv->Begin, old_size);
  InitFlashStore(flash, part, Main, Backup, &gNvramSmm.Platform);
  UINT32 first = 0;
  status = flash->Ops.Open(&flash->Ops, image, Size, FALSE, &first);
  if (EFI_ERROR(status)) {
    *flash = old_flash;
    FreePages(image, pages);
    FreePages(saved, EFI_SIZE_TO_PAGES(old_size));
    return status;
  }
  NvramSetupStore(nv, image, Size, first, STORE_NV, &flash->Ops);
  ScanStoreEnd(nv);
  ctx->NvImage = image;
  ctx->NvImagePages = pages;
  NVRAM_STORE from;
  NvramSetupStore(&from, saved, old_size, old_nv.HeaderSize, STORE_NV, NULL);
  ScanStoreEnd(&from);
  status = CopyStoreVariables(ctx, &from, nv, KeepListBOnly, NULL, gNvramCarryBootOptionsHooks);
  FreePages(saved, EFI_SIZE_TO_PAGES(old_size));
  FreePages(old_image, old_pages);
  ctx->Globals.StoreHint = 0;
  RefreshDefaultsStores(ctx);
  CacheRebuild(ctx);
  MirrorSmmStoreChange();
  return status;
}

EFI_STATUS EFIAPI BeginNvramUpdate() {
  if (gNvramSmm.Set.NvramUpdateInProgress) {
    return EFI_ALREADY_STARTED;
  }
  gNvramSmm.Set.NvramUpdateInProgress = TRUE;
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI EndNvramUpdate() {
  if (!gNvramSmm.Set.NvramUpdateInProgress) {
    return EFI_NOT_STARTED;
  }
  gNvramSmm.Set.NvramUpdateInProgress = FALSE;
  return EFI_SUCCESS;
}
NVRAM_SMM_UPDATE_PROTOCOL mUpdateProtocol = {ImportNvramImage, MigrateNvramRange, BeginNvramUpdate, EndNvramUpdate};

}  // namespace

EFI_STATUS SmmVariablePropertySet(const CHAR16 *Name, const EFI_GUID *Guid, const NVRAM_VAR_CHECK_PROPERTY *Property) {
  if (gNvramSmm.ReadyToLock) {
    return EFI_ACCESS_DENIED;
  }
  if (Name == NULL || Name[0] == 0 || Guid == NULL || Property == NULL ||
      Property->Revision != NVRAM_VAR_CHECK_PROPERTY_REVISION) {
    return EFI_INVALID_PARAMETER;
  }
  NVRAM_PROPERTY_ENTRY *e = FindProperty(Name, Guid);
  if (e == NULL) {
    if (mPropertyCount == NVRAM_PROPERTY_ENTRIES) {
      return EFI_OUT_OF_RESOURCES;
    }
    CHAR16 *copy = (CHAR16 *)AllocateCopyPool((StrLen(Name) + 1) * sizeof(CHAR16), Name);
    if (copy == NULL) {
      return EFI_OUT_OF_RESOURCES;
    }
    e = &mProperties[mPropertyCount++];
    CopyMem(&e->Guid, Guid, sizeof(EFI_GUID));
    e->Name = copy;
  }
  CopyMem(&e->Property, Property, sizeof(*Property));
  return EFI_SUCCESS;
}

EFI_STATUS SmmVariablePropertyGet(const CHAR16 *Name, const EFI_GUID *Guid, NVRAM_VAR_CHECK_PROPERTY *Property) {
  if (Name == NULL || Name[0] == 0 || Guid == NULL || Property == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  const NVRAM_PROPERTY_ENTRY *e = FindProperty(Name, Guid);
  if (e == NULL) {
    return EFI_NOT_FOUND;
  }
  CopyMem(Property, &e->Property, sizeof(*Property));
  return EFI_SUCCESS;
}

BOOLEAN DxeCallAllowed() {
  if (!gNvramSmm.ReadyToLock) {
    return TRUE;
  }
  gNvramSmm.DxeCallViolations++;
  DEBUG((DEBUG_ERROR, "VarStoreSmm: call toward DXE refused after ready-to-lock\n"));
  return FALSE;
}

EFI_STATUS EFIAPI SmmGetVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes, UINTN *DataSize,
                                 VOID *Data) {
  return GetVariable(&gNvramSmm.Context, Name, Guid, Attributes, DataSize, Data);
}

EFI_STATUS EFIAPI SmmGetNextVariableName(UINTN *NameSize, CHAR16 *Name, EFI_GUID *Guid) {
  return GetNextVariableName(&gNvramSmm.Context, NameSize, Name, Guid);
}

EFI_STATUS EFIAPI SmmQueryVariableInfo(UINT32 Attributes, UINT64 *MaximumStorageSize, UINT64 *RemainingStorageSize,
                                       UINT64 *MaximumVariableSize) {
  if (gNvramSmm.ExitBootServices && !(Attributes & EFI_VARIABLE_RUNTIME_ACCESS)) {
    return EFI_INVALID_PARAMETER;
  }
  if (Attributes & EFI_VARIABLE_HARDWARE_ERROR_RECORD) {
    return NvramHwErrQueryInfo(&gNvramSmm.Context, Attributes, MaximumStorageSize, RemainingStorageSize,
                               MaximumVariableSize);
  }
  return QueryVariableInfo(&gNvramSmm.Context, Attributes, MaximumStorageSize, RemainingStorageSize,
                           MaximumVariableSize);
}

VOID MirrorSmmStoreChange() { MirrorSmmStores(NVRAM_AUTH_CHANGED_NV | NVRAM_AUTH_CHANGED_VOLATILE); }

VOID MirrorSmmStores(UINT32 Stores) {
  if (gNvramSmm.MirrorStopped || gNvramSmm.StatusWord == NULL) {
    return;
  }
  if (*gNvramSmm.StatusWord & NVRAM_STATUS_OUT_OF_STEP) {
    gNvramSmm.MirrorStopped = TRUE;
    return;
  }
  const NVRAM_STORE *nv = gNvramSmm.Context.Globals.NvStore;
  const NVRAM_STORE *v = gNvramSmm.Context.Globals.VolatileStore;
  if (nv == NULL || v == NULL || nv->Size != gNvramSmm.DxeNv.Size || nv->HeaderSize != gNvramSmm.DxeNv.HeaderSize ||
      v->Size != gNvramSmm.DxeVolatile.Size) {
    gNvramSmm.MirrorStopped = TRUE;
    *gNvramSmm.StatusWord = (UINT16)(*gNvramSmm.StatusWord | 0x01);
    return;
  }
  // Records that moved may have moved in either store: whole images then.
  const BOOLEAN moved = gNvramSmm.Context.CacheRebuilds != gNvramSmm.MirroredRebuilds;
  UINT16 changed = 0;
  if (MirrorStore(nv, gNvramSmm.DxeNv.Begin, &gNvramSmm.NvChanged, moved, (Stores & NVRAM_AUTH_CHANGED_NV) != 0)) {
    changed |= NVRAM_STATUS_NV_CHANGED;
  }
  if (MirrorStore(v, gNvramSmm.DxeVolatile.Begin, &gNvramSmm.VolatileChanged, moved,
                  (Stores & NVRAM_AUTH_CHANGED_VOLATILE) != 0)) {
    changed |= NVRAM_STATUS_VOLATILE_CHANGED;
  }
  TrackStoreChanges(gNvramSmm.Context.Globals.NvStore);
  TrackStoreChanges(gNvramSmm.Context.Globals.VolatileStore);
  if (changed != 0) {
    if (gNvramSmm.Context.CacheRebuilds != gNvramSmm.MirroredRebuilds) {
      changed |= NVRAM_STATUS_STORES_MOVED;
    }
    *gNvramSmm.StatusWord = (UINT16)(*gNvramSmm.StatusWord | changed);
  }
  gNvramSmm.MirroredRebuilds = gNvramSmm.Context.CacheRebuilds;
}

EFI_STATUS SmmSetVariableAndMirror(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN DataSize,
                                   const VOID *Data) {
  EFI_STATUS status = NvramHwErrQuotaCheck(&gNvramSmm.Context, Name, Guid, Attributes, DataSize);
  if (EFI_ERROR(status)) {
    return status;
  }
  status = LocalSetVariable(&gNvramSmm.Set, Name, Guid, Attributes, DataSize, Data);
  // A write reaches the store its attributes name, plus the stores the mode machine wrote
  // ("AuditMode" deletes PK); a delete or a PK change may touch either store, and a write
  // that failed half-way may have collected one. The mirror compares only those.
  BOOLEAN Delete = (Attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS) == 0 ||
                   (DataSize == 0 && (Attributes & EFI_VARIABLE_APPEND_WRITE) == 0);
  BOOLEAN Pk = Name != NULL && Guid != NULL && CompareGuid(Guid, &gEfiGlobalVariableGuid) && StrCmp(Name, u"PK") == 0;
  UINT32 Stores = gNvramSmm.Auth.ChangedStores;
  if (EFI_ERROR(status) || Delete || Pk) {
    Stores |= NVRAM_AUTH_CHANGED_NV | NVRAM_AUTH_CHANGED_VOLATILE;
  } else {
    Stores |= (Attributes & EFI_VARIABLE_NON_VOLATILE) ? NVRAM_AUTH_CHANGED_NV : NVRAM_AUTH_CHANGED_VOLATILE;
  }
  MirrorSmmStores(Stores);
  gNvramSmm.Auth.ChangedStores = 0;
  return status;
}

// "MonotonicCounter" only ever grows: a write that would delete it, reshape it or move it
// back is refused, whoever sends it.
EFI_STATUS MonotonicCounterHook(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN DataSize,
                                const VOID *Data) {
  if (Name == NULL || Guid == NULL || StrCmp(Name, NVRAM_MONOTONIC_NAME) != 0 ||
      !CompareGuid(Guid, &gNvramMemTypeLockGuid)) {
    return EFI_UNSUPPORTED;
  }
  UINT32 next = 0;
  if (Attributes != NVRAM_ATTR_NV_BS_RT || DataSize != sizeof(next) || Data == NULL) {
    return EFI_WRITE_PROTECTED;
  }
  CopyMem(&next, Data, sizeof(next));
  UINT32 current = 0;
  UINTN size = sizeof(current);
  EFI_STATUS status = SmmGetVariable(Name, Guid, NULL, &size, &current);
  if (status == EFI_SUCCESS && size == sizeof(current) && next <= current) {
    return EFI_WRITE_PROTECTED;
  }
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI SmmSetVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN DataSize,
                                 const VOID *Data) {
  EFI_STATUS status = MonotonicCounterHook(Name, Guid, Attributes, DataSize, Data);
  if (status != EFI_UNSUPPORTED) {
    return status;
  }
  status = MorLockSetVariableHook(Name, Guid, Attributes, DataSize, Data);
  if (status != EFI_UNSUPPORTED) {
    return status;
  }
  return SmmSetVariableAndMirror(Name, Guid, Attributes, DataSize, Data);
}

EFI_STATUS CommitPendingFlashUpdate(BOOLEAN EraseOld) {
  NVRAM_CONTEXT *ctx = &gNvramSmm.Context;
  NVRAM_STORE *nv = ctx->Globals.NvStore;
  const NVRAM_MIRROR_TARGET &dxe = gNvramSmm.DxeNv;
  if (nv == NULL || dxe.Begin == NULL || dxe.Size == 0 || dxe.Size > NVRAM_MAX_BANK_SIZE ||
      dxe.HeaderSize == 0 || dxe.HeaderSize >= dxe.Size) {
    DEBUG((DEBUG_ERROR, "VarStoreSmm: pending flash update without a usable image\n"));
    return EFI_VOLUME_CORRUPTED;
  }
  // The runtime driver's image is outside SMRAM: it is read once into a copy.
  UINT8 *copy = (UINT8 *)AllocatePool((UINTN)dxe.Size);
  if (copy == NULL) {
    DEBUG((DEBUG_ERROR, "VarStoreSmm: no SMRAM for the pending flash update\n"));
    return EFI_OUT_OF_RESOURCES;
  }
  CopyMem(copy, dxe.Begin, (UINTN)dxe.Size);
  // Only a store image goes to flash: the volume header and the NVRAM file where the
  // records begin.
  UINTN d = NvramDataOffset(copy, (UINTN)dxe.Size);
  if (d == 0 || d + NVRAM_FFS_HEADER_SIZE != dxe.HeaderSize) {
    DEBUG((DEBUG_ERROR, "VarStoreSmm: pending flash update is not a store image\n"));
    FreePool(copy);
    return EFI_VOLUME_CORRUPTED;
  }
  NVRAM_STORE image;
  NvramSetupStore(&image, copy, (UINTN)dxe.Size, dxe.HeaderSize, STORE_NV, &gNvramMemoryStoreOps);
  ScanStoreEnd(&image);
  EFI_STATUS status = KeepStoreKeys(nv, &image);
  if (!EFI_ERROR(status)) {
    status = CommitImage(ctx, nv, &image, EraseOld);
  }
  if (EFI_ERROR(status)) {
    DEBUG((DEBUG_ERROR, "VarStoreSmm: pending flash update not committed: %r\n", status));
  }
  ctx->Globals.StoreHint = 0;
  RefreshDefaultsStores(ctx);
  FreePool(copy);
  return status;
}

EFI_STATUS SmmRequestToLock(const CHAR16 *Name, const EFI_GUID *Guid) {
  if (gNvramSmm.ReadyToLock) {
    return EFI_ACCESS_DENIED;
  }
  if (Name == NULL || Guid == NULL || Name[0] == 0) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_STATUS status = VariablePolicyLockNow(Name, Guid);
  if (status == EFI_ALREADY_STARTED) {
    // An older policy: the lock holds only when it refuses a delete from an untrusted caller.
    return VariablePolicyCheck(Name, Guid, 0, 0, NVRAM_REQUEST_UNTRUSTED) == EFI_WRITE_PROTECTED ? EFI_SUCCESS
                                                                                                 : EFI_ACCESS_DENIED;
  }
  if (EFI_ERROR(status)) {
    DEBUG((DEBUG_ERROR, "VarStoreSmm: lock request not registered: %r\n", status));
  }
  return status;
}

namespace {
// EDKII_SMM_VAR_CHECK_PROTOCOL: the property table for SMM code.
EFI_STATUS EFIAPI SmmRegisterSetVariableCheckHandler(VOID *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI SmmPropertySet(const CHAR16 *Name, const EFI_GUID *Guid, const NVRAM_VAR_CHECK_PROPERTY *Property) {
  return SmmVariablePropertySet(Name, Guid, Property);
}
EFI_STATUS EFIAPI SmmPropertyGet(const CHAR16 *Name, const EFI_GUID *Guid, NVRAM_VAR_CHECK_PROPERTY *Property) {
  return SmmVariablePropertyGet(Name, Guid, Property);
}
struct NVRAM_SMM_VAR_CHECK_PROTOCOL {
  EFI_STATUS(EFIAPI *SmmRegisterSetVariableCheckHandler)(VOID *Handler);
  EFI_STATUS(EFIAPI *SmmVariablePropertySet)(const CHAR16 *, const EFI_GUID *, const NVRAM_VAR_CHECK_PROPERTY *);
  EFI_STATUS(EFIAPI *SmmVariablePropertyGet)(const CHAR16 *, const EFI_GUID *, NVRAM_VAR_CHECK_PROPERTY *);
};
NVRAM_SMM_VAR_CHECK_PROTOCOL mSmmVarCheck = {SmmRegisterSetVariableCheckHandler, SmmPropertySet, SmmPropertyGet};
}  // namespace

EFI_STATUS InstallSmmProtocols() {
  gNvramSmm.Set.VariableCheck = PolicyCheck;
  EFI_HANDLE handle = NULL;
  EFI_STATUS status =
      gSmst->SmmInstallProtocolInterface(&handle, &gEfiSmmVariableProtocolGuid, EFI_NATIVE_INTERFACE, &mTrustedProtocol);
  if (EFI_ERROR(status)) {
    return status;
  }
  status = gSmst->SmmInstallProtocolInterface(&handle, &gNvramCommunicationGuid, EFI_NATIVE_INTERFACE,
                                              &mUntrustedProtocol);
  if (EFI_ERROR(status)) {
    return status;
  }
  status = gSmst->SmmInstallProtocolInterface(&handle, &gNvramSmmUpdateProtocolGuid, EFI_NATIVE_INTERFACE,
                                              &mUpdateProtocol);
  if (EFI_ERROR(status)) {
    return status;
  }
  return gSmst->SmmInstallProtocolInterface(&handle, &gEdkiiSmmVarCheckProtocolGuid, EFI_NATIVE_INTERFACE,
                                            &mSmmVarCheck);
}

}  // namespace var_store_smm

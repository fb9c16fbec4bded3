// The variable services in gRT, the monotonic counter, and the refresh of this driver's
// copies from the SMM driver's changed-store bits.
#include "library/base_memory.h"
#include "library/memory_allocation.h"
#include "library/strings.h"
#include "var_store/nvram_driver_services.h"
#include "var_store/nvram_pei_store.h"
#include "var_store_dxe.h"

namespace var_store_dxe {
namespace {

// The section is released on every path out of a service.
class CriticalSectionGuard {
 public:
  CriticalSectionGuard() : status_(BeginStoreCriticalSection()) {}
  ~CriticalSectionGuard() {
    if (!EFI_ERROR(status_)) {
      EndStoreCriticalSection();
    }
  }
  EFI_STATUS Status() const { return status_; }

 private:
  EFI_STATUS status_;
};

BOOLEAN NameMatches(const NVRAM_PEI_VARIABLE &v, const CHAR16 *Name) {
  UINTN chars = v.NameSize / sizeof(CHAR16);
  if (v.Name == NULL || chars == 0) {
    return FALSE;
  }
  const UINT8 *bytes = (const UINT8 *)v.Name;
  for (UINTN i = 0; i < chars; i++) {
    CHAR16 c = (CHAR16)(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    if (c != Name[i]) {
      return FALSE;
    }
    if (c == 0) {
      return TRUE;
    }
  }
  return FALSE;
}

// The PEI phase's variable-store block, for variables the stores do not have yet.
EFI_STATUS GetFromPeiStore(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes, UINTN *DataSize,
                           VOID *Data) {
  UINTN cursor = 0;
  NVRAM_PEI_VARIABLE v;
  while (NvramPeiNextVariable(gNvramDxe.PeiStore, gNvramDxe.PeiStoreSize, &cursor, &v)) {
    if (v.State != 0x3F || !CompareGuid(v.VendorGuid, Guid) || !NameMatches(v, Name)) {
      continue;
    }
    if (Attributes != NULL) {
      *Attributes = v.Attributes;
    }
    if (*DataSize < v.DataSize) {
      *DataSize = v.DataSize;
      return EFI_BUFFER_TOO_SMALL;
    }
    *DataSize = v.DataSize;
    CopyMem(Data, v.Data, v.DataSize);
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

// Keeps a write made while the SMM driver takes the stores over.
EFI_STATUS HoldWrite(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN DataSize, const VOID *Data) {
  UINTN name_size = (StrLen(Name) + 1) * sizeof(CHAR16);
  if (gNvramDxe.HeldBytes == NULL) {
    gNvramDxe.HeldBytes = (UINT8 *)AllocateRuntimePool(NVRAM_HELD_BYTES);
    gNvramDxe.HeldUsed = 0;
  }
  if (gNvramDxe.HeldBytes == NULL || gNvramDxe.HeldCount == NVRAM_HELD_WRITES ||
      name_size + DataSize > NVRAM_HELD_BYTES - gNvramDxe.HeldUsed) {
    return EFI_OUT_OF_RESOURCES;
  }
  NVRAM_HELD_WRITE *h = &gNvramDxe.Held[gNvramDxe.HeldCount++];
  CopyMem(&h->Guid, Guid, sizeof(EFI_GUID));
  h->Attributes = Attributes;
  h->NameSize = name_size;
  h->DataSize = DataSize;
  h->Offset = gNvramDxe.HeldUsed;
  CopyMem(gNvramDxe.HeldBytes + h->Offset, Name, name_size);
  if (DataSize != 0) {
    CopyMem(gNvramDxe.HeldBytes + h->Offset + name_size, Data, DataSize);
  }
  gNvramDxe.HeldUsed += name_size + DataSize;
  return EFI_SUCCESS;
}

BOOLEAN TakeOverStarted() {
  return !gNvramDxe.SmmStage && gNvramDxe.StatusBlock != NULL &&
         (gNvramDxe.StatusBlock->TakeOver & NVRAM_TAKEOVER_STARTED) != 0;
}

}  // namespace

VOID ReplayHeldWrites() {
  BOOLEAN forward = gNvramDxe.SmmStage && gNvramDxe.Communication != NULL;
  if (!forward && (gNvramDxe.SmmStage || TakeOverStarted())) {
    return;  // SMM cannot be reached yet
  }
  for (UINTN i = 0; i < gNvramDxe.HeldCount; i++) {
    const NVRAM_HELD_WRITE *h = &gNvramDxe.Held[i];
    const UINT8 *name = gNvramDxe.HeldBytes + h->Offset;
    if (forward) {
      ForwardSetVariable((const CHAR16 *)name, &h->Guid, h->Attributes, h->DataSize, name + h->NameSize);
    } else {
      // The take-over was given up: the stores are this driver's again.
      LocalSetVariable(&gNvramDxe.Set, (const CHAR16 *)name, &h->Guid, h->Attributes, h->DataSize,
                       name + h->NameSize);
    }
  }
  gNvramDxe.HeldCount = 0;
  gNvramDxe.HeldUsed = 0;
}

VOID SyncFromSmm() {
  if (gNvramDxe.HeldCount != 0) {
    ReplayHeldWrites();
  }
  if (!gNvramDxe.SmmStage || gNvramDxe.ReadsForwarded || gNvramDxe.StatusBlock == NULL) {
    return;
  }
  volatile NVRAM_STATUS_BLOCK *block = gNvramDxe.StatusBlock;
  UINT16 status = block->Status;
  if (status & NVRAM_STATUS_OUT_OF_STEP) {
    gNvramDxe.ReadsForwarded = TRUE;
    return;
  }
  NVRAM_CONTEXT *ctx = &gNvramDxe.Context;
  if ((status & (NVRAM_STATUS_NV_CHANGED | NVRAM_STATUS_VOLATILE_CHANGED)) == 0) {
    return;
  }
  // Where each copy ended before the change: what SMM appended lies behind it.
  NVRAM_STORE *nv = ctx->Globals.NvStore;
  NVRAM_STORE *v = ctx->Globals.VolatileStore;
  const UINT8 *nv_end = nv != NULL ? nv->End : NULL;
  const UINT8 *v_end = v != NULL ? v->End : NULL;
  // Without moved records the change is appends and state bits: the scan goes on from the
  // last record, and the defaults stores (moved only with a rebuild) stay where they are.
  const BOOLEAN moved = (status & NVRAM_STATUS_STORES_MOVED) != 0;
  if ((status & NVRAM_STATUS_NV_CHANGED) && nv != NULL) {
    ctx->Globals.StoreHint = 0;
    if (moved || !ExtendStoreEnd(nv)) {
      InitStoreDescriptor(nv);
      ScanStoreEnd(nv);
      RefreshDefaultsStores(ctx);
    }
  }
  if ((status & NVRAM_STATUS_VOLATILE_CHANGED) && v != NULL && (moved || !ExtendStoreEnd(v))) {
    InitStoreDescriptor(v);
    ScanStoreEnd(v);
  }
  block->Status = (UINT16)(status & NVRAM_STATUS_OUT_OF_STEP);
  // Moved records, or an end that went back, leave no cache node trustworthy.
  if ((status & NVRAM_STATUS_STORES_MOVED) || nv == NULL || v == NULL || nv_end == NULL ||
      v_end == NULL || nv->End < nv_end || v->End < v_end) {
    CacheRebuild(ctx);
    return;
  }
  // Only appends and state bits: the new heads join the cache where a rebuild would put them.
  UINT32 rebuilds = ctx->CacheRebuilds;
  if (status & NVRAM_STATUS_NV_CHANGED) {
    CacheNoteAppended(ctx, NvramStoreIndex(ctx, nv), nv_end);
  }
  if ((status & NVRAM_STATUS_VOLATILE_CHANGED) && ctx->CacheRebuilds == rebuilds) {
    CacheNoteAppended(ctx, NvramStoreIndex(ctx, v), v_end);
  }
}

EFI_STATUS EFIAPI RuntimeGetVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes,
                                     UINTN *DataSize, VOID *Data) {
  CriticalSectionGuard cs;
  if (EFI_ERROR(cs.Status())) {
    return cs.Status();
  }
  SyncFromSmm();
  if (Name == NULL || Guid == NULL || DataSize == NULL || (Data == NULL && *DataSize != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_STATUS status = gNvramDxe.ReadsForwarded ? ForwardGetVariable(Name, Guid, Attributes, DataSize, Data)
                                               : GetVariable(&gNvramDxe.Context, Name, Guid, Attributes, DataSize, Data);
  if (status == EFI_NOT_FOUND && gNvramDxe.PeiStore != NULL) {
    status = GetFromPeiStore(Name, Guid, Attributes, DataSize, Data);
  }
  return status;
}

EFI_STATUS EFIAPI RuntimeGetNextVariableName(UINTN *NameSize, CHAR16 *Name, EFI_GUID *Guid) {
  CriticalSectionGuard cs;
  if (EFI_ERROR(cs.Status())) {
    return cs.Status();
  }
  SyncFromSmm();
  if (gNvramDxe.ReadsForwarded) {
    return ForwardGetNextVariableName(NameSize, Name, Guid);
  }
  return GetNextVariableName(&gNvramDxe.Context, NameSize, Name, Guid);
}

EFI_STATUS EFIAPI RuntimeSetVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN DataSize,
                                     const VOID *Data) {
  CriticalSectionGuard cs;
  if (EFI_ERROR(cs.Status())) {
    return cs.Status();
  }
  EFI_STATUS status = ValidateSetVariable(&gNvramDxe.Set, Name, Guid, Attributes, DataSize, Data);
  if (EFI_ERROR(status)) {
    return status;
  }
  if (gNvramDxe.SmmStage) {
    if (gNvramDxe.HeldCount != 0) {
      ReplayHeldWrites();
    }
    return ForwardSetVariable(Name, Guid, Attributes, DataSize, Data);
  }
  if (TakeOverStarted()) {
    return HoldWrite(Name, Guid, Attributes, DataSize, Data);
  }
  if (gNvramDxe.HeldCount != 0) {
    ReplayHeldWrites();
  }
  status = NvramHwErrQuotaCheck(&gNvramDxe.Context, Name, Guid, Attributes, DataSize);
  if (EFI_ERROR(status)) {
    return status;
  }
  status = LocalSetVariable(&gNvramDxe.Set, Name, Guid, Attributes, DataSize, Data);
  // The mode machine wrote the stores served here: nothing is mirrored before the take-over.
  gNvramDxe.Auth.ChangedStores = 0;
  return status;
}

EFI_STATUS EFIAPI RuntimeQueryVariableInfo(UINT32 Attributes, UINT64 *MaximumStorageSize,
                                           UINT64 *RemainingStorageSize, UINT64 *MaximumVariableSize) {
  if ((Attributes & EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS) && gNvramDxe.Uefi270) {
    return EFI_UNSUPPORTED;
  }
  // At runtime only runtime variables exist for the caller.
  if (gNvramDxe.ExitBootServices && !(Attributes & EFI_VARIABLE_RUNTIME_ACCESS)) {
    return EFI_INVALID_PARAMETER;
  }
  // The answer is computed in the scratch pool over the cache: an event that wrote a
  // variable in the middle of it could collect the store under it.
  CriticalSectionGuard cs;
  if (EFI_ERROR(cs.Status())) {
    return cs.Status();
  }
  SyncFromSmm();
  if (gNvramDxe.ReadsForwarded) {
    return ForwardQueryVariableInfo(Attributes, MaximumStorageSize, RemainingStorageSize, MaximumVariableSize);
  }
  if (Attributes & EFI_VARIABLE_HARDWARE_ERROR_RECORD) {
    return NvramHwErrQueryInfo(&gNvramDxe.Context, Attributes, MaximumStorageSize, RemainingStorageSize,
                               MaximumVariableSize);
  }
  return QueryVariableInfo(&gNvramDxe.Context, Attributes, MaximumStorageSize, RemainingStorageSize,
                           MaximumVariableSize);
}

EFI_STATUS EFIAPI RuntimeGetNextHighMonotonicCount(UINT32 *HighCount) {
  if (HighCount == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  if (gNvramDxe.HighCount == 0) {
    UINT32 stored = 0;
    UINTN size = sizeof(stored);
    EFI_STATUS status = RuntimeGetVariable(NVRAM_MONOTONIC_NAME, &gNvramMemTypeLockGuid, NULL, &size, &stored);
    if (status == EFI_SUCCESS && size == sizeof(stored)) {
      gNvramDxe.HighCount = stored;
    } else if (status != EFI_NOT_FOUND && status != EFI_SUCCESS) {
      return status;
    }
  }
  if (gNvramDxe.HighCount == 0xFFFFFFFF) {
    return EFI_DEVICE_ERROR;  // the count never wraps
  }
  UINT32 next = gNvramDxe.HighCount + 1;
  EFI_STATUS status =
      RuntimeSetVariable(NVRAM_MONOTONIC_NAME, &gNvramMemTypeLockGuid, NVRAM_ATTR_NV_BS_RT, sizeof(next), &next);
  if (EFI_ERROR(status)) {
    return status;
  }
  gNvramDxe.HighCount = next;
  *HighCount = next;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetNextMonotonicCount(UINT64 *Count) {
  if (Count == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  UINT32 old = gNvramDxe.LowCount;
  gNvramDxe.LowCount = old + 1;
  UINT32 high = gNvramDxe.HighCount;
  if (old == 0xFFFFFFFF) {
    EFI_STATUS status = RuntimeGetNextHighMonotonicCount(&high);
    if (EFI_ERROR(status)) {
      return status;
    }
  }
  *Count = ((UINT64)high << 32) | gNvramDxe.LowCount;
  return EFI_SUCCESS;
}

}  // namespace var_store_dxe

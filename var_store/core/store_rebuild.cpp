// Rebuilds: filtered copies into compacted images, commits through the spare bank, and
// recovery of a store whose image no longer matches flash.
#include "library/base_memory.h"
#include "var_store/nvram_rebuild.h"

namespace var_store {
namespace {

// The longest name a record can hold (one byte a character when ASCII), as UCS-2 bytes.
constexpr UINTN kNameRoom = 2 * 0x10000;

constexpr UINTN mBootOrderMaxBytes = 100;

UINT8 *ImageEnd(const NVRAM_STORE *Store) { return Store->Begin + Store->Size; }

EFI_STATUS HookRead(NVRAM_HOOK_SERVICES *This, const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes,
                    UINTN *DataSize, VOID *Data) {
  return GetFromStore(Name, Guid, Attributes, DataSize, Data, This->Source, NULL);
}

EFI_STATUS HookCopy(NVRAM_HOOK_SERVICES *This, const CHAR16 *Name, const EFI_GUID *Guid) {
  return CopyVariable(Name, Guid, This->Source, This->Target);
}

// Slots 0..G-1 of the GUID table lie together below the image end.
UINTN GuidTableBytes(const NVRAM_STORE *Store) { return sizeof(EFI_GUID) * Store->GuidCount; }

// TRUE when the image's record area and GUID table fit behind the store's headers.
BOOLEAN ImageFits(const NVRAM_STORE *Store, const NVRAM_STORE *Image) {
  const UINT8 *from = FirstRecordPosition(Image);
  if (Image->End < from || Image->End > ImageEnd(Image) || GuidTableBytes(Image) > Image->Size) {
    return FALSE;
  }
  UINTN records = (UINTN)(Image->End - from);
  UINTN table = GuidTableBytes(Image);
  UINTN header = Store->HeaderSize;
  return header <= Store->Size && records + table <= Store->Size - header;
}

// Writes the image's records and GUID table into a freshly prepared store.
BOOLEAN WriteImageInOnePiece(NVRAM_STORE *Store, const NVRAM_STORE *Image) {
  NVRAM_STORE_OPS *ops = Store->Ops;
  const UINT8 *from = FirstRecordPosition(Image);
  UINTN records = (UINTN)(Image->End - from);
  UINTN table = GuidTableBytes(Image);
  if (!ops->BeginWrite(ops, Store->Begin, (UINTN)Store->Size, records + table)) {
    return FALSE;
  }
  UINT8 *to = (UINT8 *)FirstRecordPosition(Store);
  BOOLEAN ok = records == 0 || ops->Write(ops, to, records, from);
  if (ok && table != 0) {
    ok = ops->Write(ops, ImageEnd(Store) - table, table, ImageEnd(Image) - table);
  }
  ops->EndWrite(ops, Store->Begin, (UINTN)Store->Size);
  return ok;
}

VOID Rescan(NVRAM_STORE *Store) {
  InitStoreDescriptor(Store);
  ScanStoreEnd(Store);
}

// After the store's records moved: no stale hint, defaults re-pointed, cache rebuilt.
VOID StoreChanged(NVRAM_CONTEXT *Context, NVRAM_STORE *Store) {
  Store->LastFound = NULL;
  Context->Globals.StoreHint = 0;
  if (Store == Context->Globals.NvStore) {
    RefreshDefaultsStores(Context);
  }
  CacheRebuild(Context);
}

}  // namespace

const NVRAM_COPY_HOOK gNvramCarryBootOptionsHooks[] = {CarryBootOptions, NULL};

BOOLEAN NvramRecordName(const UINT8 *Record, CHAR16 *Buffer, UINTN BufferChars) {
  NVAR_NAME name;
  UINTN stored = 0;
  if (!NvarName(Record, &name, &stored) || name.Length >= BufferChars) {
    return FALSE;
  }
  for (UINTN i = 0; i < name.Length; i++) {
    Buffer[i] = NvarNameChar(&name, i);
  }
  Buffer[name.Length] = 0;
  return TRUE;
}

EFI_STATUS CarryBootOptions(NVRAM_HOOK_SERVICES *Services) {
  UINT16 order[mBootOrderMaxBytes / sizeof(UINT16)];
  UINTN size = sizeof(order);
  UINT32 attributes = 0;
  if (Services->Read(Services, u"BootOrder", &gEfiGlobalVariableGuid, &attributes, &size, order) != EFI_SUCCESS) {
    return EFI_SUCCESS;
  }
  EFI_STATUS status = Services->Copy(Services, u"BootOrder", &gEfiGlobalVariableGuid);
  if (EFI_ERROR(status) && status != EFI_ALREADY_STARTED) {
    return status;
  }
  // A trailing odd byte is no entry.
  for (UINTN i = 0; i < size / sizeof(UINT16); i++) {
    static constexpr CHAR16 hex[] = u"0123456789ABCDEF";
    CHAR16 name[] = u"Boot0000";
    for (UINTN digit = 0; digit < 4; digit++) {
      name[4 + digit] = hex[(order[i] >> (12 - 4 * digit)) & 0xF];
    }
    status = Services->Copy(Services, name, &gEfiGlobalVariableGuid);
    if (EFI_ERROR(status) && status != EFI_NOT_FOUND && status != EFI_ALREADY_STARTED) {
      return status;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS CopyStoreVariables(NVRAM_CONTEXT *Context, const NVRAM_STORE *Source, NVRAM_STORE *Target,
                              NVRAM_FILTER Filter, VOID *UserData, const NVRAM_COPY_HOOK *Hooks) {
  if (Source == NULL || Target == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  CHAR16 *name = (CHAR16 *)ScratchTake(Context, (UINTN)Source->Size);
  if (name == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  // The buffer holds the name being filtered (any name a record can hold), then the
  // index of the target's variables.
  UINTN name_bytes = Context->Scratch.BufferSize < kNameRoom ? Context->Scratch.BufferSize : kNameRoom;
  UINTN name_chars = name_bytes / sizeof(CHAR16);
  UINTN sources = 0;
  for (const UINT8 *r = FirstLiveVariable(Source); r != NULL; r = NextLiveVariable(r, Source)) {
    sources++;
  }
  NVRAM_COPY_INDEX index;
  CopyIndexInit(&index, Target, sources, (UINT8 *)name + name_bytes, Context->Scratch.BufferSize - name_bytes);
  EFI_STATUS status = EFI_SUCCESS;
  for (const UINT8 *r = FirstLiveVariable(Source); r != NULL; r = NextLiveVariable(r, Source)) {
    const EFI_GUID *guid = NvarGuid(r, Source);
    if (Filter != NULL && (guid == NULL || !NvramRecordName(r, name, name_chars) || !Filter(UserData, name, guid))) {
      continue;
    }
    // The first head of a name wins, as for readers; a later duplicate finds it copied.
    EFI_STATUS copied = CopyRecordVariableIndexed(r, Source, Target, &index);
    // An unreadable variable (no attributes) cannot be carried; it must not block the
    // rebuild that reclaims the store's space.
    if (EFI_ERROR(copied) && copied != EFI_NOT_FOUND && copied != EFI_ALREADY_STARTED && copied != EFI_ABORTED) {
      status = copied;
      break;
    }
  }
  ScratchRelease(Context, name);
  if (EFI_ERROR(status) || Hooks == NULL) {
    return status;
  }
  NVRAM_HOOK_SERVICES services = {HookRead, HookCopy, Source, Target};
  for (const NVRAM_COPY_HOOK *h = Hooks; *h != NULL; h++) {
    status = (*h)(&services);
    if (EFI_ERROR(status)) {
      return status;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS BuildCompactedImage(NVRAM_CONTEXT *Context, const NVRAM_STORE *Source, NVRAM_FILTER Filter,
                               VOID *UserData, NVRAM_STORE *Target, const NVRAM_COPY_HOOK *Hooks) {
  EFI_STATUS status = CreateMemoryStore(Context, Target, (UINTN)Source->Size, Source->HeaderSize, Source->Flags);
  if (EFI_ERROR(status)) {
    return status;
  }
  // The headers travel with the image, so a commit in one piece starts from the same D.
  CopyMem(Target->Begin, Source->Begin, Source->HeaderSize <= Source->Size ? Source->HeaderSize : 0);
  Rescan(Target);
  status = CopyStoreVariables(Context, Source, Target, Filter, UserData, Hooks);
  if (EFI_ERROR(status)) {
    ReleaseMemoryStore(Context, Target);
  }
  return status;
}

EFI_STATUS CommitImage(NVRAM_CONTEXT *Context, NVRAM_STORE *Store, const NVRAM_STORE *Image, BOOLEAN EraseOld) {
  if (Store == NULL || Image == NULL || Store->Ops == NULL) {
    return EFI_UNSUPPORTED;
  }
  NVRAM_STORE_OPS *ops = Store->Ops;
  // Checked before the bank is touched: a refused commit changes nothing.
  if (!ImageFits(Store, Image)) {
    return EFI_BAD_BUFFER_SIZE;
  }
  BOOLEAN single_bank = FALSE;
  if (ops->PrepareBank != NULL) {
    EFI_STATUS prepared = ops->PrepareBank(ops, Store->Begin, (UINTN)Store->Size);
    if (EFI_ERROR(prepared)) {
      Rescan(Store);
      StoreChanged(Context, Store);
      return prepared;
    }
    single_bank = prepared == NVRAM_WARN_SINGLE_BANK;
  }
  Rescan(Store);
  EFI_STATUS status = EFI_SUCCESS;
  if (single_bank) {
    status = CopyStoreVariables(Context, Image, Store, NULL, NULL, NULL);
  } else if (!ImageFits(Store, Image)) {
    status = EFI_BAD_BUFFER_SIZE;
  } else if (!WriteImageInOnePiece(Store, Image)) {
    status = EFI_DEVICE_ERROR;
  }
  if (ops->FinishBank != NULL) {
    BOOLEAN failed = EFI_ERROR(status);
    EFI_STATUS finished = ops->FinishBank(ops, failed, Store->Begin, (UINTN)Store->Size, EraseOld);
    if (!failed && EFI_ERROR(finished)) {
      ops->FinishBank(ops, TRUE, Store->Begin, (UINTN)Store->Size, FALSE);
      status = finished;
    }
  }
  Rescan(Store);
  StoreChanged(Context, Store);
  return status;
}

EFI_STATUS RebuildStore(NVRAM_CONTEXT *Context, NVRAM_STORE *Store) {
  if (Store == NULL || Store->Ops == NULL || Store->Ops->CheckState == NULL || Store->Ops->Open == NULL) {
    return EFI_UNSUPPORTED;
  }
  NVRAM_STORE_OPS *ops = Store->Ops;
  EFI_STATUS state = ops->CheckState(ops, Store->Begin);
  if (state == EFI_SUCCESS) {
    return EFI_SUCCESS;
  }
  NVRAM_STORE saved;
  EFI_STATUS status = CreateMemoryStore(Context, &saved, (UINTN)Store->Size, Store->HeaderSize, Store->Flags);
  if (EFI_ERROR(status)) {
    return status;
  }
  CopyMem(saved.Begin, Store->Begin, (UINTN)Store->Size);
  Rescan(&saved);

  UINT32 first = 0;
  EFI_STATUS opened = ops->Open(ops, Store->Begin, (UINTN)Store->Size, FALSE, &first);
  if (EFI_ERROR(opened) || first == 0) {
    // The image now mirrors whatever flash held; the descriptor must agree with it.
    Rescan(Store);
    StoreChanged(Context, Store);
    ReleaseMemoryStore(Context, &saved);
    return EFI_ERROR(opened) ? opened : EFI_VOLUME_CORRUPTED;
  }
  Store->HeaderSize = first;
  Rescan(Store);

  BOOLEAN media_changed = state == EFI_MEDIA_CHANGED && opened != NVRAM_WARN_FORMATTED;
  status = media_changed
               ? CopyStoreVariables(Context, &saved, Store, KeepListBOnly, Context, gNvramCarryBootOptionsHooks)
               : CopyStoreVariables(Context, &saved, Store, NULL, NULL, NULL);
  if (EFI_ERROR(status)) {
    status = CommitImage(Context, Store, &saved, FALSE);
  }
  ReleaseMemoryStore(Context, &saved);
  StoreChanged(Context, Store);
  if (EFI_ERROR(status)) {
    return status;
  }
  return media_changed ? NVRAM_WARN_RELOADED : NVRAM_WARN_FORMATTED;
}

}  // namespace var_store

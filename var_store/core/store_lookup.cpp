// Lookups over one store and over the store list, enumeration and QueryVariableInfo.
#include "library/base_memory.h"
#include "uefi/system_table.h"
#include "var_store/nvram_engine.h"

namespace var_store {
namespace {

UINT32 StoreCount(const NVRAM_CONTEXT *Context) {
  UINT32 n = Context->Globals.StoreCount;
  return n < NVRAM_MAX_STORES ? n : (UINT32)NVRAM_MAX_STORES;
}

BOOLEAN CacheUsable(const NVRAM_CONTEXT *Context) {
  return Context->Cache.Enabled && NvramBootServicesRunning(Context);
}

// TRUE when a store before Index of the same non-volatile kind holds the variable.
BOOLEAN ShadowedByEarlierStore(NVRAM_CONTEXT *Context, UINT32 Index, const NVAR_NAME *Name,
                               const EFI_GUID *Guid) {
  const NVRAM_STORE *self = &Context->Globals.Stores[Index];
  for (UINT32 j = 0; j < Index; j++) {
    const NVRAM_STORE *s = &Context->Globals.Stores[j];
    if ((s->Flags ^ self->Flags) & STORE_NV) {
      continue;
    }
    for (const UINT8 *r = FirstLiveVariable(s); r != NULL; r = NextLiveVariable(r, s)) {
      if (NvarMatchesName(r, Name, Guid, s)) {
        return TRUE;
      }
    }
  }
  return FALSE;
}

// The record of the given name in a store, using its LastFound hint when it still matches.
const UINT8 *FindFromHint(const CHAR16 *Name, const EFI_GUID *Guid, const NVRAM_STORE *Store) {
  const UINT8 *hint = Store->LastFound;
  if (hint != NULL && RecordInStore(hint, Store) && IsLiveVariable(hint, Store) &&
      NvarMatches(hint, Name, Guid, Store, NULL)) {
    return hint;
  }
  return FindInStore(Name, Guid, Store, NULL);
}

}  // namespace

const UINT8 *FindInStore(const CHAR16 *Name, const EFI_GUID *Guid, const NVRAM_STORE *Store,
                         UINTN *StoredNameSize) {
  if (Name == NULL || Guid == NULL || Store == NULL || Store->Begin == NULL) {
    return NULL;
  }
  for (const UINT8 *r = FirstLiveVariable(Store); r != NULL; r = NextLiveVariable(r, Store)) {
    if (NvarMatches(r, Name, Guid, Store, StoredNameSize)) {
      return r;
    }
  }
  return NULL;
}

EFI_STATUS GetFromStore(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes, UINTN *DataSize,
                        VOID *Data, const NVRAM_STORE *Store, const UINT8 **Record) {
  if (Name == NULL || Guid == NULL || DataSize == NULL || (Data == NULL && *DataSize != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  const UINT8 *head = FindInStore(Name, Guid, Store, NULL);
  if (head == NULL) {
    return EFI_NOT_FOUND;
  }
  if (Record != NULL) {
    *Record = head;
  }
  return ReadVariableValue(head, NewestVersion(head, Store), Store, Attributes, DataSize, Data);
}

EFI_STATUS ReadVariableValue(const UINT8 *Head, const UINT8 *Newest, const NVRAM_STORE *Store, UINT32 *Attributes,
                             UINTN *DataSize, VOID *Data) {
  const UINT8 *data = NULL;
  UINTN size = 0;
  if (!NvarData(Newest, Store, &data, &size)) {
    return EFI_ABORTED;
  }
  if (Attributes != NULL) {
    NvarAttributes(Head, Store, Attributes);
  }
  if (*DataSize < size) {
    *DataSize = size;
    return EFI_BUFFER_TOO_SMALL;
  }
  CopyMem(Data, data, size);
  *DataSize = size;
  return EFI_SUCCESS;
}

EFI_STATUS FindVariable(NVRAM_CONTEXT *Context, const CHAR16 *Name, const EFI_GUID *Guid,
                        NVRAM_FIND_RESULT *Result) {
  if (Context == NULL || Name == NULL || Guid == NULL || Result == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  ZeroMem(Result, sizeof(*Result));
  NVRAM_GLOBALS *g = &Context->Globals;
  UINT32 count = StoreCount(Context);
  UINT32 start = 0;
  if (CacheUsable(Context)) {
    const UINT8 *record = NULL;
    const UINT8 *newest = NULL;
    UINT32 index = 0;
    EFI_STATUS status = CacheFind(Context, Name, Guid, &record, &newest, &index);
    if (status == EFI_NOT_FOUND) {
      return EFI_NOT_FOUND;
    }
    if (status == EFI_SUCCESS) {
      NVRAM_STORE *s = &g->Stores[index];
      NvarMatches(record, Name, Guid, s, &Result->NameSize);
      Result->Record = record;
      Result->Newest = newest;
      Result->Store = s;
      if (!(s->Flags & STORE_DEFAULTS)) {
        Result->WritableRecord = record;
        Result->WritableNewest = newest;
        Result->WritableStore = s;
        return EFI_SUCCESS;
      }
      start = 0;  // a default: look for the writable occurrence
    }
  }
  for (UINT32 i = start; i < count; i++) {
    NVRAM_STORE *s = &g->Stores[i];
    if (Result->Record != NULL && (s->Flags & STORE_DEFAULTS)) {
      continue;
    }
    UINTN name_size = 0;
    const UINT8 *r = FindInStore(Name, Guid, s, &name_size);
    if (r == NULL) {
      continue;
    }
    if (Result->Record == NULL) {
      Result->Record = r;
      Result->Newest = NewestVersion(r, s);
      Result->Store = s;
      Result->NameSize = name_size;
    }
    if (!(s->Flags & STORE_DEFAULTS)) {
      Result->WritableRecord = r;
      Result->WritableNewest = NewestVersion(r, s);
      Result->WritableStore = s;
      break;
    }
  }
  return Result->Record != NULL ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS GetVariable(NVRAM_CONTEXT *Context, const CHAR16 *Name, const EFI_GUID *Guid,
                       UINT32 *Attributes, UINTN *DataSize, VOID *Data) {
  if (Name == NULL || Guid == NULL || DataSize == NULL || (Data == NULL && *DataSize != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  NVRAM_FIND_RESULT found;
  EFI_STATUS status = FindVariable(Context, Name, Guid, &found);
  if (EFI_ERROR(status)) {
    return status;
  }
  if (!NvramBootServicesRunning(Context) && !(NvarFlags(found.Record) & NVAR_FLAG_RUNTIME)) {
    return EFI_NOT_FOUND;
  }
  const UINT8 *data = NULL;
  UINTN size = 0;
  if (!NvarData(found.Newest, found.Store, &data, &size)) {
    return EFI_ABORTED;
  }
  if (Attributes != NULL) {
    NvarAttributes(found.Record, found.Store, Attributes);
  }
  if (*DataSize < size) {
    *DataSize = size;
    return EFI_BUFFER_TOO_SMALL;
  }
  CopyMem(Data, data, size);
  *DataSize = size;
  return EFI_SUCCESS;
}

EFI_STATUS GetNextVariableName(NVRAM_CONTEXT *Context, UINTN *NameSize, CHAR16 *Name, EFI_GUID *Guid) {
  if (Context == NULL || NameSize == NULL || Name == NULL || Guid == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN max_chars = *NameSize / sizeof(CHAR16);
  UINTN length = 0;
  while (length < max_chars && Name[length] != 0) {
    length++;
  }
  if (length == max_chars) {
    return EFI_INVALID_PARAMETER;
  }
  NVRAM_GLOBALS *g = &Context->Globals;
  UINT32 count = StoreCount(Context);
  BOOLEAN runtime_only = !NvramBootServicesRunning(Context);

  UINT32 index = 0;
  const UINT8 *candidate = NULL;
  BOOLEAN resume = FALSE;  // candidate continues a store after the given name
  if (length != 0) {
    UINT32 hint = g->StoreHint < count ? g->StoreHint : 0;
    const UINT8 *found = NULL;
    for (UINT32 k = 0; k < count && found == NULL; k++) {
      index = (hint + k) % count;
      found = FindFromHint(Name, Guid, &g->Stores[index]);
      if (found != NULL && runtime_only && !(NvarFlags(found) & NVAR_FLAG_RUNTIME)) {
        found = NULL;
      }
    }
    if (found == NULL) {
      return Context->UnknownNameStatus;
    }
    candidate = NextLiveVariable(found, &g->Stores[index]);
    resume = TRUE;
  }

  for (; index < count; index++) {
    NVRAM_STORE *s = &g->Stores[index];
    if (!resume) {
      candidate = s->Begin != NULL ? FirstLiveVariable(s) : NULL;
    }
    resume = FALSE;
    for (const UINT8 *r = candidate; r != NULL; r = NextLiveVariable(r, s)) {
      NVAR_NAME name;
      UINTN stored = 0;
      const EFI_GUID *guid = NvarGuid(r, s);
      // An empty name (a damaged record) is never listed: "" passed back restarts the walk.
      if ((runtime_only && !(NvarFlags(r) & NVAR_FLAG_RUNTIME)) || guid == NULL ||
          !NvarName(r, &name, &stored) || name.Length == 0) {
        continue;
      }
      if ((s->Flags & STORE_HIDE_SHADOWED) && ShadowedByEarlierStore(Context, index, &name, guid)) {
        continue;
      }
      UINTN needed = (name.Length + 1) * sizeof(CHAR16);
      if (*NameSize < needed) {
        *NameSize = needed;
        return EFI_BUFFER_TOO_SMALL;
      }
      for (UINTN i = 0; i < name.Length; i++) {
        Name[i] = NvarNameChar(&name, i);
      }
      Name[name.Length] = 0;
      CopyMem(Guid, guid, sizeof(EFI_GUID));
      *NameSize = needed;
      s->LastFound = (UINT8 *)r;
      g->StoreHint = index;
      return EFI_SUCCESS;
    }
  }
  g->StoreHint = 0;
  return EFI_NOT_FOUND;
}

EFI_STATUS QueryVariableInfo(NVRAM_CONTEXT *Context, UINT32 Attributes, UINT64 *MaximumStorageSize,
                             UINT64 *RemainingStorageSize, UINT64 *MaximumVariableSize) {
  if (Context == NULL || Attributes == 0 || MaximumStorageSize == NULL || RemainingStorageSize == NULL ||
      MaximumVariableSize == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  if (Attributes & EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS) {
    return EFI_UNSUPPORTED;
  }
  if ((Attributes & ~0x6Fu) != 0 || Attributes == EFI_VARIABLE_NON_VOLATILE ||
      ((Attributes & EFI_VARIABLE_RUNTIME_ACCESS) && !(Attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS))) {
    return EFI_INVALID_PARAMETER;
  }
  NVRAM_STORE *store = (Attributes & EFI_VARIABLE_NON_VOLATILE) ? Context->Globals.NvStore
                                                                 : Context->Globals.VolatileStore;
  if (store == NULL || store->Begin == NULL) {
    return EFI_NOT_READY;
  }
  // The figures of the store as a collection would leave it: every live variable as one
  // full record of its newest data, and one table entry per GUID those records name by
  // index. Worked out by a walk, without building the compacted copy.
  UINT64 used = store->HeaderSize + sizeof(EFI_GUID);
  UINT8 referenced[NVRAM_GUID_TABLE_MAX / 8] = {0};
  for (const UINT8 *r = FirstLiveVariable(store); r != NULL; r = NextLiveVariable(r, store)) {
    NVAR_NAME name;
    UINTN stored = 0;
    const UINT8 *data = NULL;
    UINTN data_size = 0;
    UINT32 attributes = 0;
    if (NvarGuid(r, store) == NULL || !NvarName(r, &name, &stored) ||
        !NvarData(NewestVersion(r, store), store, &data, &data_size) ||
        EFI_ERROR(NvarAttributes(r, store, &attributes))) {
      continue;  // a collection could not carry it either
    }
    BOOLEAN in_full = (NvarFlags(r) & NVAR_FLAG_GUID) != 0;
    if (!in_full) {
      UINT8 index = r[NVAR_HEADER_SIZE];
      referenced[index / 8] |= (UINT8)(1u << (index % 8));
    }
    used += FullRecordFixedSize(&name, attributes, in_full) + data_size;
  }
  // Two slots of a foreign table may hold one GUID; the copy would keep one entry.
  for (UINTN i = 0; i < NVRAM_GUID_TABLE_MAX; i++) {
    if (!(referenced[i / 8] & (1u << (i % 8)))) {
      continue;
    }
    BOOLEAN duplicate = FALSE;
    for (UINTN j = 0; j < i && !duplicate; j++) {
      duplicate = (referenced[j / 8] & (1u << (j % 8))) &&
                  CompareGuid((const EFI_GUID *)GuidSlot(store, i), (const EFI_GUID *)GuidSlot(store, j));
    }
    used += duplicate ? 0 : sizeof(EFI_GUID);
  }
  UINT64 size = store->Size;
  UINT64 remaining = size > used ? size - used : 0;
  UINT64 capped = remaining < 0xFFFF ? remaining : 0xFFFF;
  *MaximumStorageSize = size;
  *RemainingStorageSize = remaining;
  *MaximumVariableSize = capped > NVRAM_APPEND_MARGIN ? capped - NVRAM_APPEND_MARGIN : 0;
  return EFI_SUCCESS;
}

}  // namespace var_store

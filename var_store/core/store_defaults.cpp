// Defaults stores inside the NV store, and keeping them pointed at their variables.
// Outside input: a defaults image is the data of a variable in the NV store, and a new one
// comes from the OS's write of that variable. It is opened only as a store over that data
// (records reached through the record checks, so none leaves it), and a new image is
// refused unless every live variable in it has a GUID, a bounded non-empty name, valid
// attributes and data, and no name appears twice.
#include "library/base_memory.h"
#include "library/strings.h"
#include "var_store/nvram_defaults.h"

namespace var_store {
namespace {

BOOLEAN IsDefaultsVariable(const CHAR16 *Name, const EFI_GUID *Guid) {
  return CompareGuid(Guid, &gNvramDefaultsGuid) &&
         (StrCmp(Name, NVRAM_STD_DEFAULTS_NAME) == 0 || StrCmp(Name, NVRAM_MFG_DEFAULTS_NAME) == 0);
}

struct RESET_FILTER_DATA {
  const NVRAM_STORE *Defaults;  // NULL when "StdDefaults" could not be opened
  UINT32 Mode;
};

BOOLEAN KeepAfterReset(VOID *UserData, const CHAR16 *Name, const EFI_GUID *Guid) {
  const RESET_FILTER_DATA *d = (const RESET_FILTER_DATA *)UserData;
  if (IsDefaultsVariable(Name, Guid)) {
    return FALSE;  // taken from the source already
  }
  if ((d->Mode & NVRAM_RESET_KEEP_UNDEFAULTED) &&
      (d->Defaults == NULL || FindInStore(Name, Guid, d->Defaults, NULL) == NULL)) {
    return TRUE;
  }
  if (d->Mode & NVRAM_RESET_KEEP_LIST_B) {
    return KeepListBOnly(NULL, Name, Guid);
  }
  return FALSE;
}

// TRUE when the two stores hold byte for byte the same records and GUID table.
BOOLEAN SameContents(const NVRAM_STORE *A, const NVRAM_STORE *B) {
  const UINT8 *fa = FirstRecordPosition(A);
  const UINT8 *fb = FirstRecordPosition(B);
  UINTN la = A->End >= fa ? (UINTN)(A->End - fa) : 0;
  UINTN lb = B->End >= fb ? (UINTN)(B->End - fb) : 0;
  UINTN ta = sizeof(EFI_GUID) * A->GuidCount;
  UINTN tb = sizeof(EFI_GUID) * B->GuidCount;
  return la == lb && ta == tb && ta <= A->Size && CompareMem(fa, fb, la) == 0 &&
         CompareMem(A->Begin + A->Size - ta, B->Begin + B->Size - tb, ta) == 0;
}

VOID ReportProgress(NVRAM_CONTEXT *Context, UINT32 Value) {
  NVRAM_PLATFORM *p = Context->Platform;
  if (p != NULL && p->BootServicesRunning && p->ReportStatusCode != NULL) {
    p->ReportStatusCode(p, NVRAM_STATUS_CODE_PROGRESS_TYPE, Value);
  }
}

// The newest data of a head record.
BOOLEAN NewestData(const UINT8 *Head, const NVRAM_STORE *Store, const UINT8 **Data, UINTN *Size) {
  return NvarData(NewestVersion(Head, Store), Store, Data, Size);
}

// Names of defaults variables longer than this are refused.
constexpr UINTN mNameChars = 512;

}  // namespace

const EFI_GUID gNvramSetupGuid = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};

const CHAR16 *NvramDefaultsName(UINT8 Kind) {
  switch (Kind) {
    case NVRAM_DEFAULTS_STD:
      return NVRAM_STD_DEFAULTS_NAME;
    case NVRAM_DEFAULTS_MFG:
      return NVRAM_MFG_DEFAULTS_NAME;
    default:
      return NULL;
  }
}

NVRAM_STORE *OpenDefaultsStore(const CHAR16 *Name, const NVRAM_STORE *NvStore, NVRAM_STORE *Descriptor) {
  if (Name == NULL || NvStore == NULL || Descriptor == NULL) {
    return NULL;
  }
  const UINT8 *head = FindInStore(Name, &gNvramDefaultsGuid, NvStore, NULL);
  const UINT8 *data = NULL;
  UINTN size = 0;
  if (head == NULL || !NvarData(NewestVersion(head, NvStore), NvStore, &data, &size)) {
    return NULL;
  }
  NvramSetupStore(Descriptor, (UINT8 *)data, size, 0, STORE_DEFAULTS_FLAGS, NULL);
  ScanStoreEnd(Descriptor);
  return Descriptor;
}

VOID RefreshDefaultsStores(NVRAM_CONTEXT *Context) {
  NVRAM_GLOBALS *g = &Context->Globals;
  NVRAM_STORE *nv = g->NvStore;
  if (nv == NULL) {
    return;
  }
  for (UINT32 i = 0; i < g->StoreCount && i < NVRAM_MAX_STORES; i++) {
    NVRAM_STORE *s = &g->Stores[i];
    const CHAR16 *name = NvramDefaultsName(Context->DefaultsKind[i]);
    if (name == NULL || s->Flags != STORE_DEFAULTS_FLAGS) {
      continue;
    }
    if (OpenDefaultsStore(name, nv, s) == NULL) {
      // Gone from the NV store: an empty store that still lies inside the NV image.
      NvramSetupStore(s, nv->Begin, 0, 0, STORE_DEFAULTS_FLAGS, NULL);
    }
  }
}

}  // namespace var_store

namespace var_store {

EFI_STATUS ResetStoreToDefaults(NVRAM_CONTEXT *Context, NVRAM_STORE *Store, BOOLEAN LoadFile, UINT32 Mode,
                                NVRAM_STARTUP_SERVICES *Services) {
  if (Store == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  ReportProgress(Context, NVRAM_STATUS_CODE_RESET_DEFAULTS);
  NVRAM_STORE scratch;
  EFI_STATUS status = CreateMemoryStore(Context, &scratch, (UINTN)Store->Size, Store->HeaderSize, Store->Flags);
  if (EFI_ERROR(status)) {
    return status;
  }
  CopyMem(scratch.Begin, Store->Begin, Store->HeaderSize <= Store->Size ? Store->HeaderSize : 0);
  InitStoreDescriptor(&scratch);
  ScanStoreEnd(&scratch);

  NVRAM_STORE file;
  const NVRAM_STORE *source = Store;
  VOID *file_image = NULL;
  if (LoadFile) {
    UINTN file_size = 0;
    status = (Services == NULL || Services->ReadDefaultsFile == NULL)
                 ? EFI_NOT_FOUND
                 : Services->ReadDefaultsFile(Services, &file_image, &file_size);
    if (EFI_ERROR(status)) {
      ReleaseMemoryStore(Context, &scratch);
      return status;
    }
    NvramSetupStore(&file, (UINT8 *)file_image, file_image != NULL ? file_size : 0, 0, STORE_DEFAULTS_FLAGS, NULL);
    ScanStoreEnd(&file);
    source = &file;
  }
  static constexpr const CHAR16 *defaults_names[] = {NVRAM_STD_DEFAULTS_NAME, NVRAM_MFG_DEFAULTS_NAME};
  for (const CHAR16 *name : defaults_names) {
    EFI_STATUS copied = CopyVariable(name, &gNvramDefaultsGuid, source, &scratch);
    if (EFI_ERROR(copied) && copied != EFI_NOT_FOUND) {
      status = copied;
      break;
    }
  }
  if (!EFI_ERROR(status)) {
    NVRAM_STORE defaults;
    RESET_FILTER_DATA filter = {OpenDefaultsStore(NVRAM_STD_DEFAULTS_NAME, source, &defaults), Mode};
    status = CopyStoreVariables(Context, Store, &scratch, KeepAfterReset, &filter,
                                (Mode & NVRAM_RESET_KEEP_LIST_B) ? gNvramCarryBootOptionsHooks : NULL);
  }
  if (file_image != NULL && Services->FreeDefaultsFile != NULL) {
    Services->FreeDefaultsFile(Services, file_image);
  }
  // An empty result never replaces the store; nor does one that changes nothing.
  BOOLEAN holds_record = ValidRecordFrom(FirstRecordPosition(&scratch), &scratch) != NULL;
  if (!EFI_ERROR(status) && holds_record && !(source == Store && SameContents(Store, &scratch))) {
    status = CommitImage(Context, Store, &scratch, (Mode & NVRAM_RESET_ERASE_OLD_BANK) != 0);
  }
  ReleaseMemoryStore(Context, &scratch);
  return status;
}

BOOLEAN SetupSizeIsValid(EFI_GET_VARIABLE GetVariableFunction) {
  if (GetVariableFunction == NULL) {
    return TRUE;
  }
  UINTN size = 0;
  UINT8 none = 0;
  EFI_STATUS status = GetVariableFunction(u"Setup", &gNvramSetupGuid, NULL, &size, &none);
  return !(status == EFI_BUFFER_TOO_SMALL && size != NVRAM_SETUP_VARIABLE_SIZE);
}

EFI_STATUS CheckDefaultsImageUpdate(NVRAM_CONTEXT *Context, const CHAR16 *Name, UINTN NewSize, const VOID *NewData,
                                    const NVRAM_DEFAULTS_RULES *Rules) {
  NVRAM_STORE current;
  if (Name == NULL || Context->Globals.NvStore == NULL ||
      OpenDefaultsStore(Name, Context->Globals.NvStore, &current) == NULL) {
    return EFI_NOT_FOUND;
  }
  if (NewData == NULL && NewSize != 0) {
    return EFI_ACCESS_DENIED;
  }
  NVRAM_STORE image;
  NvramSetupStore(&image, (UINT8 *)NewData, NewData != NULL ? NewSize : 0, 0, STORE_DEFAULTS_FLAGS, NULL);
  ScanStoreEnd(&image);
  INT64 growth = (INT64)NewSize - (INT64)current.Size;
  BOOLEAN boot_services = NvramBootServicesRunning(Context);
  CHAR16 name[mNameChars];
  UINTN new_count = 0;
  for (const UINT8 *r = FirstLiveVariable(&image); r != NULL; r = NextLiveVariable(r, &image)) {
    new_count++;
    const EFI_GUID *guid = NvarGuid(r, &image);
    UINT32 attributes = 0;
    const UINT8 *data = NULL;
    UINTN size = 0;
    if (guid == NULL || !NvramRecordName(r, name, sizeof(name) / sizeof(name[0])) || name[0] == 0 ||
        EFI_ERROR(NvarAttributes(r, &image, &attributes)) || !NewestData(r, &image, &data, &size)) {
      return EFI_ACCESS_DENIED;
    }
    if (attributes > 0x7F ||
        ((attributes & EFI_VARIABLE_RUNTIME_ACCESS) && !(attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS)) ||
        (!boot_services && (attributes & (EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_RUNTIME_ACCESS)) !=
                               (EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_RUNTIME_ACCESS))) {
      return EFI_ACCESS_DENIED;
    }
    // A name given twice would let the image hide a removed variable.
    if (FindInStore(name, guid, &image, NULL) != r) {
      return EFI_ACCESS_DENIED;
    }
    if (Rules != NULL && Rules->NameRules != NULL &&
        EFI_ERROR(Rules->NameRules(Rules->UserData, name, guid, attributes, size, data))) {
      return EFI_ACCESS_DENIED;
    }
    BOOLEAN read_only = FALSE;
    if (Rules != NULL && Rules->VariableCheck != NULL) {
      EFI_STATUS checked = Rules->VariableCheck(Rules->UserData, name, guid, attributes, size, data);
      if (checked == EFI_WRITE_PROTECTED) {
        read_only = TRUE;
      } else if (EFI_ERROR(checked) && checked != EFI_NOT_READY) {
        return EFI_ACCESS_DENIED;
      }
    }
    const UINT8 *old_head = FindInStore(name, guid, &current, NULL);
    UINT32 old_attributes = 0;
    const UINT8 *old_data = NULL;
    UINTN old_size = 0;
    if (old_head == NULL || EFI_ERROR(NvarAttributes(old_head, &current, &old_attributes)) ||
        old_attributes != attributes || !NewestData(old_head, &current, &old_data, &old_size)) {
      return EFI_ACCESS_DENIED;
    }
    if (size != old_size) {
      if (!CompareGuid(guid, &gEfiGlobalVariableGuid) || StrCmp(name, u"PlatformLang") != 0 ||
          (INT64)size - (INT64)old_size != growth) {
        return EFI_ACCESS_DENIED;
      }
      growth = 0;
    }
    if (read_only && old_size != 0 && (size != old_size || CompareMem(data, old_data, size) != 0)) {
      return EFI_ACCESS_DENIED;
    }
  }
  // Every current variable must still be there: the image may not drop defaults.
  UINTN old_count = 0;
  for (const UINT8 *r = FirstLiveVariable(&current); r != NULL; r = NextLiveVariable(r, &current)) {
    const EFI_GUID *guid = NvarGuid(r, &current);
    if (guid != NULL && NvramRecordName(r, name, mNameChars) && FindInStore(name, guid, &current, NULL) == r) {
      old_count++;
    }
  }
  return (growth != 0 || new_count != old_count) ? EFI_ACCESS_DENIED : EFI_SUCCESS;
}

}  // namespace var_store

// SetVariable's rules, hook chain and store write path.
// Outside input: every request's name, attributes and data (the OS calls SetVariable). A
// name is at most 0x8000 characters with its terminator, attributes above 0x7F are refused,
// an authentication descriptor's length must fit the data, and a value (with an append's
// current data) is at most kValueMax bytes, assembled in a scratch buffer of twice that.
#include "var_store/nvram_set_variable.h"

#include "library/base_memory.h"
#include "library/debug.h"
#include "var_store/nvram_attributes.h"
#include "library/strings.h"

namespace var_store {
namespace {

// Longest name the path looks at (characters, terminator included); a longer one cannot
// fit any store record.
constexpr UINTN kNameMaxChars = 0x8000;

struct NAME_ATTR {
  const CHAR16 *Name;
  UINT32 Attributes;
};
constexpr UINT32 BS_RT = NVRAM_ATTR_BS_RT, NV_BS_RT = NVRAM_ATTR_NV_BS_RT, NV_BS_RT_AT = NVRAM_ATTR_NV_BS_RT_AT;

constexpr NAME_ATTR kGlobalTable[] = {
    {u"LangCodes", BS_RT},         {u"Lang", NV_BS_RT},
    {u"Timeout", NV_BS_RT},           {u"PlatformLangCodes", BS_RT},
    {u"PlatformLang", NV_BS_RT},      {u"ConIn", NV_BS_RT},
    {u"ConOut", NV_BS_RT},            {u"ErrOut", NV_BS_RT},
    {u"ConInDev", BS_RT},          {u"ConOutDev", BS_RT},
    {u"ErrOutDev", BS_RT},         {u"BootOrder", NV_BS_RT},
    {u"BootNext", NV_BS_RT},          {u"BootCurrent", BS_RT},
    {u"BootOptionSupport", BS_RT}, {u"DriverOrder", NV_BS_RT},
    {u"SysPrepOrder", NV_BS_RT},      {u"HwErrRecSupport", NV_BS_RT},
    {u"OsIndicationsSupported", BS_RT}, {u"OsIndications", NV_BS_RT},
    {u"SetupMode", BS_RT},         {u"KEK", NV_BS_RT_AT},
    {u"PK", NV_BS_RT_AT},                {u"SignatureSupport", BS_RT},
    {u"SecureBoot", BS_RT},        {u"KEKDefault", BS_RT},
    {u"PKDefault", BS_RT},         {u"dbDefault", BS_RT},
    {u"dbxDefault", BS_RT},        {u"dbtDefault", BS_RT},
    {u"VendorKeys", BS_RT},        {u"dbrDefault", BS_RT},
    {u"OsRecoveryOrder", NV_BS_RT_AT},   {u"AuditMode", BS_RT},
    {u"DeployedMode", BS_RT},      {u"devAuthBoot", BS_RT},
    {u"devdbDefault", BS_RT},
};

// Patterns end in four hexadecimal digits.
constexpr NAME_ATTR kPatternTable[] = {
    {u"Boot", NV_BS_RT},    {u"Driver", NV_BS_RT},        {u"Key", NV_BS_RT},
    {u"SysPrep", NV_BS_RT}, {u"PlatformRecovery", BS_RT},
};

constexpr NAME_ATTR kImageSecurityTable[] = {
    {u"db", NV_BS_RT_AT}, {u"dbx", NV_BS_RT_AT}, {u"dbt", NV_BS_RT_AT}, {u"dbr", NV_BS_RT_AT}};

BOOLEAN IsHex(CHAR16 C) {
  return (C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'F') || (C >= u'a' && C <= u'f');
}

// Prefix followed by exactly four hexadecimal digits.
BOOLEAN MatchesHexPattern(const CHAR16 *Name, const CHAR16 *Prefix) {
  UINTN P = StrLen(Prefix);
  if (StrnCmp(Name, Prefix, P) != 0) {
    return FALSE;
  }
  for (UINTN I = 0; I < 4; I++) {
    if (!IsHex(Name[P + I])) {
      return FALSE;
    }
  }
  return Name[P + 4] == 0;
}

BOOLEAN TableAccepts(const NAME_ATTR *Table, UINTN Count, const CHAR16 *Name, UINT32 Attributes) {
  for (UINTN I = 0; I < Count; I++) {
    if (StrCmp(Table[I].Name, Name) == 0) {
      return Attributes == Table[I].Attributes;
    }
  }
  return FALSE;
}

BOOLEAN GlobalAccepts(const CHAR16 *Name, UINT32 Attributes) {
  if (TableAccepts(kGlobalTable, sizeof(kGlobalTable) / sizeof(kGlobalTable[0]), Name, Attributes)) {
    return TRUE;
  }
  for (const NAME_ATTR &Row : kPatternTable) {
    if (MatchesHexPattern(Name, Row.Name)) {
      return Attributes == Row.Attributes;
    }
  }
  return FALSE;
}

// "PlatformLang": a NUL-terminated code without ';' that "PlatformLangCodes" lists.
EFI_STATUS CheckPlatformLang(NVRAM_CONTEXT *Context, UINTN DataSize, const VOID *Data) {
  const CHAR8 *Value = static_cast<const CHAR8 *>(Data);
  if (DataSize <= 2 || AsciiStrnLenS(Value, DataSize) + 1 != DataSize) {
    return EFI_INVALID_PARAMETER;
  }
  for (UINTN I = 0; I + 1 < DataSize; I++) {
    if (Value[I] == ';') {
      return EFI_INVALID_PARAMETER;
    }
  }
  UINT8 *Codes = ScratchTake(Context, 0x10000);
  if (Codes == NULL) {
    return EFI_SUCCESS;
  }
  UINTN CodesSize = 0x10000;
  EFI_STATUS Status = GetVariable(Context, u"PlatformLangCodes", &gEfiGlobalVariableGuid, NULL, &CodesSize, Codes);
  if (Status == EFI_SUCCESS) {
    Status = CodesSize < DataSize ? EFI_INVALID_PARAMETER : EFI_NOT_FOUND;
    UINTN Length = DataSize - 1;
    for (UINTN At = 0; Status == EFI_NOT_FOUND && At + Length <= CodesSize; At++) {
      BOOLEAN Start = At == 0 || Codes[At - 1] == ';';
      BOOLEAN Ends = At + Length == CodesSize || Codes[At + Length] == 0 || Codes[At + Length] == ';';
      if (Start && Ends && CompareMem(Codes + At, Value, Length) == 0) {
        Status = EFI_SUCCESS;
      }
    }
    if (Status == EFI_NOT_FOUND) {
      Status = EFI_INVALID_PARAMETER;
    }
  } else {
    Status = EFI_SUCCESS;
  }
  ScratchRelease(Context, Codes);
  return Status;
}

BOOLEAN IsDefaultsVariable(const CHAR16 *Name, const EFI_GUID *Guid) {
  return CompareGuid(Guid, &gNvramDefaultsGuid) &&
         (StrCmp(Name, NVRAM_STD_DEFAULTS_NAME) == 0 || StrCmp(Name, NVRAM_MFG_DEFAULTS_NAME) == 0);
}

BOOLEAN IsMemoryTypeVariable(const CHAR16 *Name, const EFI_GUID *Guid) {
  return (CompareGuid(Guid, &gNvramMemoryTypeInfoGuid) || CompareGuid(Guid, &gNvramMemTypeLockGuid)) &&
         (StrCmp(Name, u"MemoryTypeInformation") == 0 || StrCmp(Name, u"PreviousMemoryTypeInformation") == 0);
}

// The name, attribute and value rules of a request, without the variable-check service;
// Payload receives the value behind a time-based authentication descriptor.
EFI_STATUS CheckRequestRules(NVRAM_SET_VARIABLE *This, const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes,
                             UINTN DataSize, const VOID *Data, const UINT8 **PayloadOut, UINTN *PayloadSizeOut) {
  if (This == NULL || Name == NULL || Name[0] == 0 || Guid == NULL || (Data == NULL && DataSize != 0) ||
      Attributes >= 0x80) {
    return EFI_INVALID_PARAMETER;
  }
  if (StrnSizeS(Name, kNameMaxChars) > kNameMaxChars * sizeof(CHAR16)) {
    return EFI_INVALID_PARAMETER;
  }
  constexpr UINT32 kNvRt = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_RUNTIME_ACCESS;
  BOOLEAN Runtime = !NvramBootServicesRunning(This->Context);
  BOOLEAN Bs = (Attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS) != 0;
  if (((Attributes & EFI_VARIABLE_RUNTIME_ACCESS) && !Bs) ||
      (Runtime && Attributes != 0 && (Attributes & kNvRt) != kNvRt)) {
    return (Attributes & EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS) ? EFI_UNSUPPORTED : EFI_INVALID_PARAMETER;
  }
  UINT32 A = Attributes & ~EFI_VARIABLE_APPEND_WRITE;
  BOOLEAN Writes = (Attributes & EFI_VARIABLE_APPEND_WRITE) != 0 || DataSize != 0;
  if (Writes && Bs) {
    if (CompareGuid(Guid, &gEfiGlobalVariableGuid)) {
      if (!GlobalAccepts(Name, A)) {
        return EFI_INVALID_PARAMETER;
      }
      if (StrCmp(Name, u"Timeout") == 0 && DataSize != 2) {
        return EFI_INVALID_PARAMETER;
      }
      if (StrCmp(Name, u"PlatformLang") == 0) {
        EFI_STATUS Status = CheckPlatformLang(This->Context, DataSize, Data);
        if (Status != EFI_SUCCESS) {
          return Status;
        }
      }
    } else if (CompareGuid(Guid, &gNvramImageSecurityGuid)) {
      if (!TableAccepts(kImageSecurityTable, 4, Name, A)) {
        return EFI_INVALID_PARAMETER;
      }
    } else if (CompareGuid(Guid, &gNvramReservedWriteGuid)) {
      return EFI_INVALID_PARAMETER;
    } else if (A & EFI_VARIABLE_HARDWARE_ERROR_RECORD) {
      if (!CompareGuid(Guid, &gNvramHardwareErrorGuid) || !MatchesHexPattern(Name, u"HwErrRec")) {
        return EFI_INVALID_PARAMETER;
      }
    }
  }
  const UINT8 *Payload = static_cast<const UINT8 *>(Data);
  UINTN PayloadSize = DataSize;
  if ((Attributes & EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS) && DataSize != 0) {
    // The time stamp (16 bytes) and the descriptor whose length sits at offset 16.
    if (DataSize < 20) {
      return EFI_SECURITY_VIOLATION;
    }
    UINT32 Length = 0;
    CopyMem(&Length, Payload + 16, sizeof(Length));
    if (Length > DataSize - 16) {
      return EFI_SECURITY_VIOLATION;
    }
    Payload += 16 + Length;
    PayloadSize -= 16 + Length;
  }
  *PayloadOut = Payload;
  *PayloadSizeOut = PayloadSize;
  return EFI_SUCCESS;
}

// The rules a new defaults image's variables must pass.
EFI_STATUS DefaultsNameRules(VOID *UserData, const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes,
                             UINTN DataSize, const VOID *Data) {
  // A defaults image is not signed: an authenticated variable in it would be stored, and
  // served ahead of the NV store, without its signature ever being checked.
  if (Attributes & (EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS)) {
    return EFI_SECURITY_VIOLATION;
  }
  // The variable-check service has its own say below: a read-only variable is marked, not refused.
  const UINT8 *Payload = NULL;
  UINTN PayloadSize = 0;
  return CheckRequestRules(static_cast<NVRAM_SET_VARIABLE *>(UserData), Name, Guid, Attributes, DataSize, Data,
                           &Payload, &PayloadSize);
}

EFI_STATUS DefaultsVariableCheck(VOID *UserData, const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes,
                                 UINTN DataSize, const VOID *Data) {
  NVRAM_SET_VARIABLE *This = static_cast<NVRAM_SET_VARIABLE *>(UserData);
  if (This->VariableCheck == NULL) {
    return EFI_SUCCESS;
  }
  return This->VariableCheck(This, Name, Guid, Attributes, DataSize, Data, This->RequestSource);
}

// Without the authenticated-variable service only plain writes of plain variables go on.
EFI_STATUS NoAuthenticatedWrite(UINT32 Attributes, const NVRAM_AUTH_INFO &Auth) {
  constexpr UINT32 kCount = EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS;
  constexpr UINT32 kTime = EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS;
  if ((Attributes & kCount) && (Attributes & kTime)) {
    return EFI_INVALID_PARAMETER;
  }
  if ((Attributes & (kCount | kTime)) || (Auth.Attributes & (NVAR_EXT_FLAG_AUTH_COUNT | NVAR_EXT_FLAG_AUTH_TIME))) {
    return EFI_UNSUPPORTED;
  }
  return EFI_SUCCESS;
}

// One located variable: the writable occurrence W, its current value and auth info.
struct LOCATED {
  BOOLEAN Exists;              // an occurrence anywhere
  const UINT8 *FirstRecord;
  NVRAM_STORE *FirstStore;
  const UINT8 *W;              // head record in the NV or volatile store
  const UINT8 *WNewest;
  NVRAM_STORE *WStore;
  BOOLEAN HasCurrent;          // a current value (from W or a defaults store)
  UINT32 CurrentAttributes;
  UINTN CurrentSize;
  NVRAM_AUTH_INFO Auth;
  NVRAM_STORE *Target;
};

// Finds the variable, refuses a request that disagrees with where it is stored (runtime
// access after ExitBootServices, NV against volatile), picks the store to write and reads
// the current value into Current with its authentication info.
EFI_STATUS Locate(NVRAM_SET_VARIABLE *This, const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes,
                  UINT8 *Current, UINTN CurrentMax, LOCATED *L) {
  NVRAM_CONTEXT *Context = This->Context;
  BOOLEAN Runtime = !NvramBootServicesRunning(Context);
  BOOLEAN Bs = (Attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS) != 0;
  BOOLEAN Nv = (Attributes & EFI_VARIABLE_NON_VOLATILE) != 0;
  SetMem(L, sizeof(*L), 0);
  NVRAM_FIND_RESULT Found;
  SetMem(&Found, sizeof(Found), 0);
  EFI_STATUS Status = FindVariable(Context, Name, Guid, &Found);
  if (Status != EFI_SUCCESS && Status != EFI_NOT_FOUND) {
    return Status;
  }
  NVRAM_STORE *Source = NULL;
  const UINT8 *Newest = NULL;
  const UINT8 *Head = NULL;
  if (Status == EFI_SUCCESS) {
    L->Exists = TRUE;
    L->FirstRecord = Found.Record;
    L->FirstStore = Found.Store;
  }
  if (Status == EFI_SUCCESS && Found.WritableRecord != NULL) {
    L->W = Found.WritableRecord;
    L->WStore = Found.WritableStore;
    L->WNewest = Found.WritableNewest;
    if (Runtime && (NvarFlags(L->W) & NVAR_FLAG_RUNTIME) == 0) {
      return EFI_INVALID_PARAMETER;
    }
    BOOLEAN WInNv = L->WStore == Context->Globals.NvStore;
    BOOLEAN WInVolatile = L->WStore == Context->Globals.VolatileStore;
    if (Bs && (Nv ? !WInNv : !WInVolatile)) {
      return EFI_INVALID_PARAMETER;
    }
    L->Target = L->WStore;
    Source = L->WStore;
    Head = Found.WritableRecord;
    Newest = Found.WritableNewest;
  } else {
    if (Status == EFI_SUCCESS) {
      if (!Nv && Bs) {
        return EFI_INVALID_PARAMETER;
      }
      Source = Found.Store;
      Head = Found.Record;
      Newest = Found.Newest;
    }
    L->Target = Nv ? Context->Globals.NvStore : Context->Globals.VolatileStore;
  }
  if (Source != NULL) {
    UINTN Size = CurrentMax;
    // The record found above: a second search would cost a walk of the store.
    Status = ReadVariableValue(Head, Newest, Source, &L->CurrentAttributes, &Size, Current);
    if (Status == EFI_SUCCESS) {
      L->HasCurrent = TRUE;
      L->CurrentSize = Size;
    } else if (Status != EFI_ABORTED) {
      return Status == EFI_BUFFER_TOO_SMALL ? EFI_OUT_OF_RESOURCES : Status;
    }
    NvramGetAuthInfo(Head, Newest, Source, &L->Auth);
  }
  return EFI_SUCCESS;
}

// What a collecting pass copies: everything its filter keeps, except the variable being
// written, whose new record follows the copy. The store itself is not touched, so a pass
// that fails leaves it as it was.
struct COLLECT_FILTER {
  NVRAM_FILTER Keep;  // NULL: every other variable
  NVRAM_CONTEXT *Context;
  const CHAR16 *Name;
  const EFI_GUID *Guid;
};

BOOLEAN KeepAllButWritten(VOID *UserData, const CHAR16 *Name, const EFI_GUID *Guid) {
  const COLLECT_FILTER *F = static_cast<const COLLECT_FILTER *>(UserData);
  if (CompareGuid(Guid, F->Guid) && StrCmp(Name, F->Name) == 0) {
    return FALSE;
  }
  return F->Keep == NULL || F->Keep(F->Context, Name, Guid);
}

// One garbage-collecting pass: a compacted image with the new record, committed.
EFI_STATUS CollectPass(NVRAM_CONTEXT *Context, NVRAM_STORE *Target, NVRAM_FILTER Filter, const CHAR16 *Name,
                       const EFI_GUID *Guid, UINT32 Attributes, UINTN Size, const VOID *Data,
                       const NVRAM_AUTH_INFO *Auth) {
  static const NVRAM_COPY_HOOK kNoHooks[] = {NULL};
  COLLECT_FILTER Keep = {Filter, Context, Name, Guid};
  NVRAM_STORE Image;
  EFI_STATUS Status = BuildCompactedImage(Context, Target, KeepAllButWritten, &Keep, &Image, kNoHooks);
  if (Status != EFI_SUCCESS) {
    return Status;
  }
  Status = WriteVariableRecord(Name, Guid, Attributes, Size, Data, &Image, NULL, Auth, NULL, 0);
  if (Status == EFI_SUCCESS) {
    Status = CommitImage(Context, Target, &Image, FALSE);
  }
  ReleaseMemoryStore(Context, &Image);
  return Status;
}

constexpr UINTN kValueMax = 0xFFFF;

// The request as the write path carries it from step to step.
struct WRITE {
  NVRAM_SET_VARIABLE *This;
  NVRAM_CONTEXT *Context;
  const CHAR16 *Name;
  const EFI_GUID *Guid;
  UINT32 Attributes;  // as requested, APPEND included (what a signature covers)
  UINT32 A;           // without APPEND: what is stored (the authentication may change it)
  BOOLEAN Append;
  BOOLEAN Bs;
  UINT8 *Buffer;  // the current value (up to kValueMax), then room for appended data
  LOCATED L;
  const VOID *Payload;  // the data to store, after the authentication
  UINTN Size;
  BOOLEAN AppendPossible;  // the target's tail takes a record
};

// Finds the variable and the store to write, and brings that store into a state that
// takes records (a rebuild, tried twice). Afterwards W.L describes the store as it is.
EFI_STATUS LocateInSoundStore(WRITE &W) {
  for (UINTN Try = 0;; Try++) {
    EFI_STATUS Status = Locate(W.This, W.Name, W.Guid, W.A, W.Buffer, kValueMax, &W.L);
    if (Status != EFI_SUCCESS) {
      return Status;
    }
    if (W.L.Target == NULL) {
      return EFI_NOT_READY;
    }
    Status = RebuildStore(W.Context, W.L.Target);
    if (Status == EFI_SUCCESS) {
      break;
    }
    if (EFI_ERROR(Status)) {
      return Status;
    }
    if (Try == 1) {
      return EFI_DEVICE_ERROR;
    }
  }
  W.AppendPossible = StoreTailIsClean(W.L.Target);
  return StrSize(W.Name) > W.L.Target->Size ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}

// The payload to store and its attributes: the authenticated-write service's say, or
// plain writes only. EFI_ALREADY_STARTED: an append that adds nothing.
EFI_STATUS Authenticate(WRITE &W) {
  EFI_STATUS Status;
  if (W.This->VerifyAuthenticatedWrite != NULL) {
    UINT32 Requested = W.Attributes;  // the signature covers the attributes as requested
    Status = W.This->VerifyAuthenticatedWrite(W.This, W.Name, W.Guid, &Requested, &W.Payload, &W.Size, W.Buffer,
                                              W.L.HasCurrent ? W.L.CurrentSize : 0, &W.L.Auth);
    W.A = Requested & ~EFI_VARIABLE_APPEND_WRITE;
  } else {
    Status = NoAuthenticatedWrite(W.A, W.L.Auth);
  }
  if (Status == EFI_SUCCESS && W.Size > kValueMax) {
    return EFI_OUT_OF_RESOURCES;
  }
  return Status;
}

// The value to store: with APPEND the current value followed by the new data (joined in
// the buffer behind the current value).
EFI_STATUS JoinValue(WRITE &W, UINTN N, const VOID **Value, UINTN *ValueSize) {
  *Value = W.Payload;
  *ValueSize = N;
  if (W.Append) {
    UINTN Have = W.L.HasCurrent ? W.L.CurrentSize : 0;
    if (Have + N > kValueMax) {
      return EFI_OUT_OF_RESOURCES;
    }
    CopyMem(W.Buffer + Have, W.Payload, N);
    *Value = W.Buffer;
    *ValueSize = Have + N;
  }
  return EFI_SUCCESS;
}

// The new value behind the store's last record: a data-only record for a variable the
// store holds, a full record otherwise. EFI_OUT_OF_RESOURCES: no room (a collection may
// follow); *Unchanged: the value is already stored, nothing was written.
EFI_STATUS AppendValue(WRITE &W, UINTN N, const VOID *Value, UINTN ValueSize, BOOLEAN Defaults, BOOLEAN *Unchanged) {
  const LOCATED &L = W.L;
  *Unchanged = FALSE;
  if (L.W != NULL) {
    if (Defaults) {
      NVRAM_DEFAULTS_RULES Rules = {DefaultsNameRules, DefaultsVariableCheck, W.This};
      EFI_STATUS Status = CheckDefaultsImageUpdate(W.Context, W.Name, ValueSize, Value, &Rules);
      if (Status != EFI_SUCCESS) {
        return Status;
      }
    }
    return W.AppendPossible ? WriteDataOnlyRecord(L.W, L.Target, W.A, ValueSize, Value, L.WNewest, &L.Auth)
                            : EFI_OUT_OF_RESOURCES;
  }
  if (L.HasCurrent || W.Append) {
    BOOLEAN NothingToAppend = W.Append && N == 0;
    BOOLEAN SameValue = !W.Append && N == L.CurrentSize && (N == 0 || CompareMem(W.Payload, W.Buffer, N) == 0);
    if (NothingToAppend || SameValue) {
      *Unchanged = TRUE;
      return EFI_SUCCESS;
    }
  }
  return W.AppendPossible ? WriteVariableRecord(W.Name, W.Guid, W.A, ValueSize, Value, L.Target, NULL, &L.Auth, NULL, 0)
                          : EFI_OUT_OF_RESOURCES;
}

// The name cache after a new record at At (the defaults stores are read again when the
// record changes one of them).
VOID NoteNewRecord(WRITE &W, UINT8 *At, BOOLEAN Defaults) {
  NVRAM_CONTEXT *Context = W.Context;
  UINT32 Index = NvramStoreIndex(Context, W.L.Target);
  if (Defaults) {
    RefreshDefaultsStores(Context);
    CacheRebuild(Context);
  } else if (!W.L.Exists) {
    CacheAdd(Context, At, Index);
  } else if (W.L.W == NULL && (Context->Globals.Mode & (NVRAM_MODE_DEFAULTS_FIRST | NVRAM_MODE_MANUFACTURING)) == 0) {
    CacheUpdate(Context, At, Index);
  }
}

// Garbage collection with the new value in place of the old: everything kept first, then
// only the preserved variables for a modest value. A failure leaves the store rebuilt from
// what flash holds.
EFI_STATUS CollectWithValue(WRITE &W, const VOID *Value, UINTN ValueSize) {
  NVRAM_STORE *Target = W.L.Target;
  EFI_STATUS Status = CollectPass(W.Context, Target, NULL, W.Name, W.Guid, W.A, ValueSize, Value, &W.L.Auth);
  if (Status == EFI_OUT_OF_RESOURCES) {
    // A shrinking value counts as modest.
    UINTN Have = W.L.HasCurrent ? W.L.CurrentSize : 0;
    UINTN Growth = ValueSize > Have ? ValueSize - Have : 0;
    if (Growth < 512 || ValueSize < 1024 ||
        PreserveListMatches(gNvramPreserveListB, gNvramPreserveListBCount, W.Name, W.Guid) ||
        PreserveListMatches(gNvramPreserveListA, gNvramPreserveListACount, W.Name, W.Guid)) {
      Status = CollectPass(W.Context, Target, KeepPreserved, W.Name, W.Guid, W.A, ValueSize, Value, &W.L.Auth);
    }
  }
  if (Status != EFI_SUCCESS) {
    DEBUG((DEBUG_ERROR, "NVRAM: garbage collection for a write failed: %r\n", Status));
    RebuildStore(W.Context, Target);
  }
  return Status;
}

// A write of N bytes (or an append): appended when there is room, else after a garbage
// collection that keeps every other variable.
EFI_STATUS WriteValue(WRITE &W, UINTN N) {
  const VOID *Value = NULL;
  UINTN ValueSize = 0;
  EFI_STATUS Status = JoinValue(W, N, &Value, &ValueSize);
  if (Status != EFI_SUCCESS) {
    return Status;
  }
  if (W.L.W != NULL && W.L.HasCurrent && (W.L.CurrentAttributes & ~EFI_VARIABLE_APPEND_WRITE) != W.A) {
    // The data-only path refuses this too; a rebuild must not turn it into a rename.
    return EFI_INVALID_PARAMETER;
  }
  NVRAM_STORE *Target = W.L.Target;
  BOOLEAN Defaults = IsDefaultsVariable(W.Name, W.Guid);
  UINT8 *At = Target->End;
  BOOLEAN Unchanged = FALSE;
  Status = AppendValue(W, N, Value, ValueSize, Defaults, &Unchanged);
  if (Status == EFI_SUCCESS) {
    if (!Unchanged) {
      NoteNewRecord(W, At, Defaults);
    }
    return Status;
  }
  // A record refused for another reason than room is the answer, unless it was a device
  // error that left the tail damaged (only a collection can mend that).
  if (W.AppendPossible && Status != EFI_OUT_OF_RESOURCES &&
      !(Status == EFI_DEVICE_ERROR && !StoreTailIsClean(Target))) {
    return Status;
  }
  // Collecting a single flash bank erases the only copy of every variable in it before
  // the compacted image is written back: a power cut then would lose variables the caller
  // never touched. A full but sound store of that kind takes no write that needs space,
  // and every variable stays. Only a tail damaged by an earlier failed write is worth the
  // risk: without a collection that store could never take a record again.
  if (!StoreCommitKeepsOldCopy(Target) && StoreTailIsClean(Target)) {
    return EFI_OUT_OF_RESOURCES;
  }
  return CollectWithValue(W, Value, ValueSize);
}

// A delete (no data, or no access attributes): the variable's head record marked deleted.
EFI_STATUS DeleteVariable(WRITE &W) {
  const LOCATED &L = W.L;
  NVRAM_CONTEXT *Context = W.Context;
  if (L.W == NULL) {
    return EFI_NOT_FOUND;
  }
  if (W.A != 0 && L.HasCurrent && (L.CurrentAttributes & ~EFI_VARIABLE_APPEND_WRITE) != W.A) {
    return EFI_INVALID_PARAMETER;  // a delete that names other attributes keeps the variable
  }
  if (!NvramBootServicesRunning(Context) && L.WStore == Context->Globals.VolatileStore) {
    return EFI_INVALID_PARAMETER;
  }
  if (IsDefaultsVariable(W.Name, W.Guid)) {
    return EFI_WRITE_PROTECTED;
  }
  EFI_STATUS Status = MarkRecordDeleted(L.W, L.WStore);
  if (Status == EFI_SUCCESS && L.W == L.FirstRecord) {
    CacheForget(Context, L.W, NvramStoreIndex(Context, L.WStore));
  }
  return Status;
}

}  // namespace

VOID SetVariableInit(NVRAM_SET_VARIABLE *This, NVRAM_CONTEXT *Context) {
  SetMem(This, sizeof(*This), 0);
  This->Context = Context;
  This->RequestSource = NVRAM_REQUEST_TRUSTED;
  This->Hooks[0] = MemoryTypeInfoHook;
}

EFI_STATUS ValidateSetVariable(NVRAM_SET_VARIABLE *This, const CHAR16 *Name, const EFI_GUID *Guid,
                               UINT32 Attributes, UINTN DataSize, const VOID *Data) {
  const UINT8 *Payload = NULL;
  UINTN PayloadSize = 0;
  EFI_STATUS Rules = CheckRequestRules(This, Name, Guid, Attributes, DataSize, Data, &Payload, &PayloadSize);
  if (Rules != EFI_SUCCESS) {
    return Rules;
  }
  if (This->VariableCheck != NULL) {
    UINT32 A = Attributes & ~EFI_VARIABLE_APPEND_WRITE;
    EFI_STATUS Status = This->VariableCheck(This, Name, Guid, A, PayloadSize, Payload, This->RequestSource);
    if (Status != EFI_SUCCESS && Status != EFI_NOT_READY) {
      return Status;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS MemoryTypeInfoHook(NVRAM_SET_VARIABLE *This, const CHAR16 *Name, const EFI_GUID *Guid,
                              UINT32 Attributes, UINTN DataSize, const VOID *Data) {
  MEMORY_TYPE_INFO_LOCK *Lock = &This->MemoryTypeLock;
  if (CompareGuid(Guid, &gNvramMemTypeLockGuid) && StrCmp(Name, u"ZelMemTypeInfoOverwriteRequest") == 0) {
    if (Attributes != EFI_VARIABLE_BOOTSERVICE_ACCESS || DataSize != sizeof(Lock->Key) || Data == NULL) {
      return EFI_INVALID_PARAMETER;
    }
    if (!Lock->KeySet) {
      CopyMem(Lock->Key, Data, sizeof(Lock->Key));
      Lock->KeySet = TRUE;
      Lock->Locked = TRUE;
    } else {
      Lock->Locked = CompareMem(Lock->Key, Data, sizeof(Lock->Key)) != 0;
    }
    return EFI_SUCCESS;
  }
  if (IsMemoryTypeVariable(Name, Guid)) {
    BOOLEAN Delete = Attributes == 0 || DataSize == 0;
    BOOLEAN Write = Attributes == (EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS) && DataSize >= 8 &&
                    DataSize <= 136;
    if (!Delete && !Write) {
      return EFI_INVALID_PARAMETER;
    }
    return Lock->Locked ? EFI_ACCESS_DENIED : EFI_UNSUPPORTED;
  }
  return EFI_UNSUPPORTED;
}

EFI_STATUS LocalSetVariable(NVRAM_SET_VARIABLE *This, const CHAR16 *Name, const EFI_GUID *Guid,
                            UINT32 Attributes, UINTN DataSize, const VOID *Data) {
  EFI_STATUS Status = ValidateSetVariable(This, Name, Guid, Attributes, DataSize, Data);
  if (Status == EFI_SUCCESS) {
    for (NVRAM_SET_VARIABLE_HOOK Hook : This->Hooks) {
      Status = Hook != NULL ? Hook(This, Name, Guid, Attributes, DataSize, Data) : EFI_UNSUPPORTED;
      if (Status != EFI_UNSUPPORTED) {
        return Status;
      }
    }
  }
  if (Status != EFI_UNSUPPORTED) {
    return Status;
  }
  return StoreSetVariable(This, Name, Guid, Attributes, DataSize, Data);
}

EFI_STATUS StoreSetVariable(NVRAM_SET_VARIABLE *This, const CHAR16 *Name, const EFI_GUID *Guid,
                            UINT32 Attributes, UINTN DataSize, const VOID *Data) {
  if (This != NULL && This->NvramUpdateInProgress) {
    return EFI_DEVICE_ERROR;
  }
  if (DataSize > kValueMax) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS Status = ValidateSetVariable(This, Name, Guid, Attributes, DataSize, Data);
  if (Status != EFI_SUCCESS) {
    return Status;
  }
  // Current value first, the request's data after it (an append joins them in place).
  SCRATCH_GUARD Buffer(This->Context, 2 * kValueMax);
  if (Buffer.Get() == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  WRITE W = {This, This->Context, Name, Guid, Attributes, Attributes & ~EFI_VARIABLE_APPEND_WRITE,
             (Attributes & EFI_VARIABLE_APPEND_WRITE) != 0, (Attributes & EFI_VARIABLE_BOOTSERVICE_ACCESS) != 0,
             Buffer.Get(), {}, Data, DataSize, FALSE};
  Status = LocateInSoundStore(W);
  if (Status != EFI_SUCCESS) {
    return Status;
  }
  Status = Authenticate(W);
  if (Status == EFI_ALREADY_STARTED) {
    return EFI_SUCCESS;  // nothing new to store
  }
  if (Status != EFI_SUCCESS) {
    return Status;
  }
  UINTN N = W.A == 0 ? 0 : W.Size;
  return (W.Append || N != 0) && W.Bs ? WriteValue(W, N) : DeleteVariable(W);
}

}  // namespace var_store

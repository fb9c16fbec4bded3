// The Secure Boot mode machine, its derived variables, the trusted condition of custom key
// management, and the SetVariable hooks over the key, mode and read-only variables.
#include "auth_internal.h"
#include "library/base_memory.h"
#include "var_store/nvram_attributes.h"
#include "library/io.h"
#include "library/strings.h"

namespace var_store {
namespace {

constexpr UINT32 kBsRt = NVRAM_ATTR_BS_RT;
constexpr UINT32 kNvBsRt = NVRAM_ATTR_NV_BS_RT;
constexpr UINT32 kNvBs = NVRAM_ATTR_NV_BS;
constexpr UINT32 kPkAttributes = NVRAM_ATTR_NV_BS_RT_AT;
constexpr UINTN kSecureBootSetupSize = 7;

// The mode table: the derived values of each mode and which of them the OS may write.
struct MODE_ROW {
  UINT8 AuditMode;
  BOOLEAN AuditModeReadOnly;
  UINT8 DeployedMode;
  BOOLEAN DeployedModeReadOnly;
  UINT8 SetupMode;
};
constexpr MODE_ROW kModeTable[] = {
    {0, FALSE, 0, FALSE, 0},  // User
    {0, FALSE, 0, TRUE, 1},   // Setup
    {1, TRUE, 0, TRUE, 1},    // Audit
    {0, TRUE, 1, TRUE, 0},    // Deployed
};

struct NAMED {
  const CHAR16 *Name;
  const EFI_GUID *Guid;
};
constexpr NAMED kReadOnly[] = {
    {u"SetupMode", &gEfiGlobalVariableGuid},    {u"SecureBoot", &gEfiGlobalVariableGuid},
    {u"VendorKeys", &gEfiGlobalVariableGuid},   {u"SignatureSupport", &gEfiGlobalVariableGuid},
    {u"dbDefault", &gEfiGlobalVariableGuid},    {u"devdbDefault", &gEfiGlobalVariableGuid},
    {u"dbxDefault", &gEfiGlobalVariableGuid},   {u"dbtDefault", &gEfiGlobalVariableGuid},
    {u"dbrDefault", &gEfiGlobalVariableGuid},   {u"PKDefault", &gEfiGlobalVariableGuid},
    {u"KEKDefault", &gEfiGlobalVariableGuid},   {u"DeploymentModeNv", &gDeploymentModeNvGuid},
    {u"VendorKeysNv", &gVendorKeysNvGuid},
};

BOOLEAN Is(const CHAR16 *Name, const EFI_GUID *Guid, const CHAR16 *WantName, const EFI_GUID *WantGuid) {
  return CompareGuid(Guid, WantGuid) && StrCmp(Name, WantName) == 0;
}

BOOLEAN IsUpperHex(CHAR16 C) { return (C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'F'); }

NVRAM_AUTH_STATE *StateOf(NVRAM_SET_VARIABLE *SetVar) { return SetVar->Auth; }

BOOLEAN AfterExitBootServices(NVRAM_SET_VARIABLE *SetVar) { return !NvramBootServicesRunning(SetVar->Context); }

EFI_STATUS WriteByte(NVRAM_SET_VARIABLE *SetVar, const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes,
                     UINT8 Value) {
  return AuthWriteVariable(SetVar, Name, Guid, Attributes, 1, &Value);
}

EFI_STATUS WriteDerived(NVRAM_SET_VARIABLE *SetVar, const CHAR16 *Name, UINT8 Value) {
  return WriteByte(SetVar, Name, &gEfiGlobalVariableGuid, kBsRt, Value);
}

// The three mode variables from the table row of Mode.
EFI_STATUS WriteModeVariables(NVRAM_SET_VARIABLE *SetVar, UINT32 Mode) {
  const MODE_ROW &row = kModeTable[Mode];
  EFI_STATUS status = WriteDerived(SetVar, u"AuditMode", row.AuditMode);
  if (status == EFI_SUCCESS) {
    status = WriteDerived(SetVar, u"DeployedMode", row.DeployedMode);
  }
  if (status == EFI_SUCCESS) {
    status = WriteDerived(SetVar, u"SetupMode", row.SetupMode);
  }
  return status;
}

// "SecureBoot": 1 when PK is present and "SecureBootSetup" enables Secure Boot.
EFI_STATUS WriteSecureBoot(NVRAM_SET_VARIABLE *SetVar) {
  UINT8 setup[kSecureBootSetupSize] = {0};
  UINTN size = sizeof(setup);
  EFI_STATUS status = GetVariable(SetVar->Context, u"SecureBootSetup", &gSecureBootSetupGuid, NULL, &size, setup);
  BOOLEAN enabled = status == EFI_SUCCESS && size >= 1 && setup[0] == 1;
  return WriteDerived(SetVar, u"SecureBoot", (PkPresent(SetVar) && enabled) ? 1 : 0);
}

// A one-byte setup variable readable with attributes exactly BS and the expected byte.
BOOLEAN SetupByteIs(NVRAM_SET_VARIABLE *SetVar, const CHAR16 *Name, const EFI_GUID *Guid, UINTN Index,
                    UINT8 Want) {
  UINT8 value[kSecureBootSetupSize] = {0};
  UINTN size = sizeof(value);
  UINT32 attributes = 0;
  EFI_STATUS status = GetVariable(SetVar->Context, Name, Guid, &attributes, &size, value);
  return status == EFI_SUCCESS && attributes == EFI_VARIABLE_BOOTSERVICE_ACCESS && size > Index &&
         value[Index] == Want;
}

BOOLEAN AdministratorInSetup(NVRAM_SET_VARIABLE *SetVar) {
  return SetupByteIs(SetVar, u"SystemAccess", &gSystemAccessGuid, 0, 0);
}

}  // namespace

EFI_STATUS AuthReadByte(NVRAM_SET_VARIABLE *SetVar, const CHAR16 *Name, const EFI_GUID *Guid, UINT8 *Value,
                        UINT32 *Attributes) {
  UINT8 buffer[2] = {0};
  UINTN size = sizeof(buffer);
  EFI_STATUS status = GetVariable(SetVar->Context, Name, Guid, Attributes, &size, buffer);
  if (status == EFI_BUFFER_TOO_SMALL || (status == EFI_SUCCESS && size != 1)) {
    return EFI_BAD_BUFFER_SIZE;
  }
  if (status == EFI_SUCCESS) {
    *Value = buffer[0];
  }
  return status;
}

EFI_STATUS AuthWriteVariable(NVRAM_SET_VARIABLE *SetVar, const CHAR16 *Name, const EFI_GUID *Guid,
                             UINT32 Attributes, UINTN Size, const VOID *Data) {
  NVRAM_CONTEXT *context = SetVar->Context;
  NVRAM_STORE *volatile_store = context->Globals.VolatileStore;
  NVRAM_AUTH_STATE *state = StateOf(SetVar);
  if (Size == 1 && (Attributes & EFI_VARIABLE_NON_VOLATILE) == 0 && volatile_store != NULL &&
      volatile_store->Ops != NULL) {
    const UINT8 *head = FindInStore(Name, Guid, volatile_store, NULL);
    const UINT8 *newest = head != NULL ? NewestVersion(head, volatile_store) : NULL;
    const UINT8 *data = NULL;
    UINTN size = 0;
    UINT32 attributes = 0;
    // In place only where no checksum covers the byte.
    if (head != NULL && (NvarFlags(newest) & NVAR_FLAG_EXT_HEADER) == 0 &&
        NvarData(newest, volatile_store, &data, &size) && size == 1 &&
        NvarAttributes(head, volatile_store, &attributes) == EFI_SUCCESS && attributes == Attributes) {
      if (*data == *static_cast<const UINT8 *>(Data)) {
        return EFI_SUCCESS;
      }
      if (!volatile_store->Ops->Write(volatile_store->Ops, const_cast<UINT8 *>(data), 1, Data)) {
        return EFI_DEVICE_ERROR;
      }
      state->ChangedStores |= NVRAM_AUTH_CHANGED_VOLATILE;
      return EFI_SUCCESS;
    }
  }
  EFI_STATUS status = StoreSetVariable(SetVar, Name, Guid, Attributes, Size, Data);
  if (status == EFI_SUCCESS) {
    state->ChangedStores |= (Attributes & EFI_VARIABLE_NON_VOLATILE) ? NVRAM_AUTH_CHANGED_NV
                                                                     : NVRAM_AUTH_CHANGED_VOLATILE;
  }
  return status;
}

BOOLEAN AuthCmosOneShot(NVRAM_AUTH_STATE *State) {
  (VOID) State;
  constexpr UINTN kIndex = 0x70;
  constexpr UINTN kData = 0x71;
  constexpr UINT8 kRegister = 0x53;
  constexpr UINT8 kOneShot = 0x80;
  IoWrite8(kIndex, kRegister);
  UINT8 value = IoRead8(kData);
  if ((value & kOneShot) == 0) {
    return FALSE;
  }
  IoWrite8(kIndex, kRegister);
  IoWrite8(kData, (UINT8)(value & ~kOneShot));
  return TRUE;
}

VOID AuthVariableInit(NVRAM_AUTH_STATE *State) {
  SetMem(State, sizeof(*State), 0);
  State->Mode = SECURE_BOOT_MODE_SETUP;
  State->PkUpdate = PK_UPDATE_NONE;
  State->PreBootPhase = 1;
  State->VendorKeys = 1;
  State->Heap = CertHeapInit(State->HeapArea, sizeof(State->HeapArea));
}

VOID AuthVariableInstall(NVRAM_SET_VARIABLE *SetVar, NVRAM_AUTH_STATE *State) {
  SetVar->Auth = State;
  SetVar->VerifyAuthenticatedWrite = VerifyAuthenticatedWrite;
  SetVar->Hooks[1] = SecureBootSetupGuard;
  SetVar->Hooks[2] = SecureBootKeyHook;
  SetVar->Hooks[3] = SecureBootModeHook;
  SetVar->Hooks[4] = ReadOnlyAuthVariableHook;
}

EFI_STATUS AuthVariableStartup(NVRAM_SET_VARIABLE *SetVar) {
  NVRAM_AUTH_STATE *state = StateOf(SetVar);
  BOOLEAN pk = PkPresent(SetVar);
  UINT8 stored = 0;
  EFI_STATUS status = AuthReadByte(SetVar, u"DeploymentModeNv", &gDeploymentModeNvGuid, &stored, NULL);
  BOOLEAN have = status == EFI_SUCCESS && stored <= SECURE_BOOT_MODE_DEPLOYED;
  UINT8 vendor = 1;
  EFI_STATUS vendor_status = AuthReadByte(SetVar, u"VendorKeysNv", &gVendorKeysNvGuid, &vendor, NULL);
  state->PreBootPhase = 1;
  if (state->Smm) {
    state->Mode = have ? stored : SECURE_BOOT_MODE_USER;
    state->VendorKeys = vendor_status == EFI_SUCCESS ? vendor : 1;
    return EFI_SUCCESS;
  }

  UINT32 mode = have ? stored : (pk ? SECURE_BOOT_MODE_USER : SECURE_BOOT_MODE_SETUP);
  if (!pk && (mode == SECURE_BOOT_MODE_USER || mode == SECURE_BOOT_MODE_DEPLOYED)) {
    mode = SECURE_BOOT_MODE_SETUP;
  } else if (pk && mode == SECURE_BOOT_MODE_SETUP) {
    mode = SECURE_BOOT_MODE_USER;
  } else if (pk && mode == SECURE_BOOT_MODE_AUDIT) {
    mode = SECURE_BOOT_MODE_DEPLOYED;
  }
  state->Mode = mode;
  status = EFI_SUCCESS;
  if (!have || mode != stored) {
    status = WriteByte(SetVar, u"DeploymentModeNv", &gDeploymentModeNvGuid, kNvBsRt, (UINT8)mode);
  }
  if (status == EFI_SUCCESS) {
    status = WriteModeVariables(SetVar, mode);
  }
  if (status == EFI_SUCCESS) {
    status = WriteByte(SetVar, u"AuthVarPreBootPhase", &gSecureBootSetupGuid, kBsRt, 1);
  }
  if (status == EFI_SUCCESS) {
    status = WriteSecureBoot(SetVar);
  }
  if (status == EFI_SUCCESS) {
    UINT8 support[AUTH_SIGNATURE_SUPPORT_SIZE];
    SignatureSupportValue(support);
    status = AuthWriteVariable(SetVar, u"SignatureSupport", &gEfiGlobalVariableGuid, kBsRt, sizeof(support), support);
  }
  if (status == EFI_SUCCESS && vendor_status != EFI_SUCCESS) {
    vendor = 1;
    status = WriteByte(SetVar, u"VendorKeysNv", &gVendorKeysNvGuid, kNvBs, vendor);
  }
  if (status == EFI_SUCCESS) {
    state->VendorKeys = vendor;
    status = WriteDerived(SetVar, u"VendorKeys", vendor);
  }
  return status;
}

EFI_STATUS AuthVariableSetPreBootPhase(NVRAM_SET_VARIABLE *SetVar, UINT8 Phase) {
  StateOf(SetVar)->PreBootPhase = Phase;
  return WriteByte(SetVar, u"AuthVarPreBootPhase", &gSecureBootSetupGuid, kBsRt, Phase);
}

UINT32 SecureBootVariableClass(const CHAR16 *Name, const EFI_GUID *Guid) {
  if (Is(Name, Guid, u"PK", &gEfiGlobalVariableGuid)) {
    return AUTH_CLASS_PK;
  }
  if (Is(Name, Guid, u"KEK", &gEfiGlobalVariableGuid)) {
    return AUTH_CLASS_KEK;
  }
  if (CompareGuid(Guid, &gNvramImageSecurityGuid)) {
    return AUTH_CLASS_IMAGE_SECURITY;
  }
  if (Is(Name, Guid, u"OsRecoveryOrder", &gEfiGlobalVariableGuid)) {
    return AUTH_CLASS_OS_RECOVERY;
  }
  constexpr UINTN kPrefix = 10;  // "OsRecovery"
  if (StrnCmp(Name, u"OsRecovery", kPrefix) == 0 && IsUpperHex(Name[kPrefix]) && IsUpperHex(Name[kPrefix + 1]) &&
      IsUpperHex(Name[kPrefix + 2]) && IsUpperHex(Name[kPrefix + 3]) && Name[kPrefix + 4] == 0) {
    return AUTH_CLASS_OS_RECOVERY;
  }
  if (Is(Name, Guid, u"devdb", &gNvramReservedWriteGuid)) {
    return AUTH_CLASS_DEVDB;
  }
  return AUTH_CLASS_PRIVATE;
}

BOOLEAN PkPresent(NVRAM_SET_VARIABLE *SetVar) {
  UINT32 attributes = 0;
  UINTN size = 0;
  EFI_STATUS status = GetVariable(SetVar->Context, u"PK", &gEfiGlobalVariableGuid, &attributes, &size, NULL);
  return (status == EFI_BUFFER_TOO_SMALL || status == EFI_SUCCESS) &&
         (attributes & EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS) != 0;
}

BOOLEAN SetupAuthorized(NVRAM_SET_VARIABLE *SetVar) {
  NVRAM_AUTH_STATE *state = StateOf(SetVar);
  if (AfterExitBootServices(SetVar)) {
    return FALSE;
  }
  // The mode machine's own PK deletion on the way to Audit mode.
  if (state->Mode == SECURE_BOOT_MODE_AUDIT && state->PkUpdate == PK_UPDATE_BY_MODE_MACHINE) {
    return TRUE;
  }
  // Custom mode rests on volatile setup variables: only platform code may have written
  // them, so it ends where other code starts to run.
  if (state->ReadyToLock) {
    return FALSE;
  }
  return AdministratorInSetup(SetVar) && SetupByteIs(SetVar, u"SecureBootSetup", &gSecureBootSetupGuid, 1, 1);
}

EFI_STATUS DeletePkInternally(NVRAM_SET_VARIABLE *SetVar) {
  NVRAM_AUTH_STATE *state = StateOf(SetVar);
  UINTN size = 0;
  if (GetVariable(SetVar->Context, u"PK", &gEfiGlobalVariableGuid, NULL, &size, NULL) == EFI_NOT_FOUND) {
    return EFI_SUCCESS;
  }
  UINT8 descriptor[TIME_AUTH_HEADER_SIZE];
  SetMem(descriptor, sizeof(descriptor), 0);
  EFI_TIME now = {2026, 9, 23, 11, 35, 15, 0, 0, 0, 0, 0};
  if (state->GetTime != NULL && state->GetTime(state, &now) != EFI_SUCCESS) {
    now = {2026, 9, 23, 11, 35, 15, 0, 0, 0, 0, 0};
  }
  now.Pad1 = 0;
  now.Nanosecond = 0;
  now.TimeZone = 0;
  now.Daylight = 0;
  now.Pad2 = 0;
  CopyMem(descriptor, &now, sizeof(now));
  const UINT32 length = 24;
  const UINT16 revision = 0x0200;
  const UINT16 type = 0x0EF1;
  CopyMem(descriptor + 16, &length, 4);
  CopyMem(descriptor + 20, &revision, 2);
  CopyMem(descriptor + 22, &type, 2);
  CopyMem(descriptor + 24, &gEfiCertPkcs7Guid, sizeof(EFI_GUID));
  UINT8 saved = state->PkUpdate;
  state->PkUpdate = PK_UPDATE_BY_MODE_MACHINE;
  EFI_STATUS status = LocalSetVariable(SetVar, u"PK", &gEfiGlobalVariableGuid, kPkAttributes, sizeof(descriptor),
                                       descriptor);
  state->PkUpdate = saved;
  if (status == EFI_SUCCESS) {
    state->ChangedStores |= NVRAM_AUTH_CHANGED_NV;
  }
  return status == EFI_NOT_FOUND ? EFI_SUCCESS : status;
}

EFI_STATUS SecureBootModeTransition(NVRAM_SET_VARIABLE *SetVar, UINT32 New) {
  NVRAM_AUTH_STATE *state = StateOf(SetVar);
  UINT32 current = state->Mode;
  if (current > SECURE_BOOT_MODE_DEPLOYED || New > SECURE_BOOT_MODE_DEPLOYED) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_STATUS status = WriteByte(SetVar, u"DeploymentModeNv", &gDeploymentModeNvGuid, kNvBsRt, (UINT8)New);
  if (status != EFI_SUCCESS) {
    return status;
  }
  state->Mode = New;
  if (current == SECURE_BOOT_MODE_USER && New == SECURE_BOOT_MODE_AUDIT) {
    status = PkPresent(SetVar) ? DeletePkInternally(SetVar) : EFI_NOT_FOUND;
    if (status != EFI_SUCCESS) {
      state->Mode = current;
      WriteByte(SetVar, u"DeploymentModeNv", &gDeploymentModeNvGuid, kNvBsRt, (UINT8)current);
      return status;
    }
  }
  // Every pair leaves the derived variables as the table gives them for the new mode, so
  // they never disagree with "DeploymentModeNv".
  return WriteModeVariables(SetVar, New);
}

EFI_STATUS UpdateModeAfterPkChange(NVRAM_SET_VARIABLE *SetVar) {
  NVRAM_AUTH_STATE *state = StateOf(SetVar);
  BOOLEAN pk = PkPresent(SetVar);
  UINT32 mode = state->Mode;
  UINT32 next = mode;
  if (pk && mode == SECURE_BOOT_MODE_SETUP) {
    next = SECURE_BOOT_MODE_USER;
  } else if (pk && mode == SECURE_BOOT_MODE_AUDIT) {
    next = SECURE_BOOT_MODE_DEPLOYED;
  } else if (!pk && (mode == SECURE_BOOT_MODE_USER || mode == SECURE_BOOT_MODE_DEPLOYED)) {
    next = SECURE_BOOT_MODE_SETUP;
  }
  EFI_STATUS status = next != mode ? SecureBootModeTransition(SetVar, next) : EFI_SUCCESS;
  if (status == EFI_SUCCESS && state->PreBootPhase == 1) {
    status = WriteSecureBoot(SetVar);
  }
  return status;
}

EFI_STATUS SecureBootSetupGuard(NVRAM_SET_VARIABLE *SetVar, const CHAR16 *Name, const EFI_GUID *Guid,
                                UINT32 Attributes, UINTN DataSize, const VOID *Data) {
  (VOID) Attributes;
  (VOID) Data;
  if (!Is(Name, Guid, u"SecureBootSetup", &gSecureBootSetupGuid)) {
    return EFI_UNSUPPORTED;
  }
  // Every check comes before the CMOS one-shot: the OS reaches CMOS through ports 0x70/0x71,
  // so the bit must not open the variable after ExitBootServices or for a bad size.
  if (AfterExitBootServices(SetVar) || DataSize != kSecureBootSetupSize) {
    return EFI_WRITE_PROTECTED;
  }
  NVRAM_AUTH_STATE *state = StateOf(SetVar);
  if (state->TakeCmosOneShot != NULL && state->TakeCmosOneShot(state)) {
    return EFI_UNSUPPORTED;
  }
  return AdministratorInSetup(SetVar) ? EFI_UNSUPPORTED : EFI_WRITE_PROTECTED;
}

EFI_STATUS SecureBootKeyHook(NVRAM_SET_VARIABLE *SetVar, const CHAR16 *Name, const EFI_GUID *Guid,
                             UINT32 Attributes, UINTN DataSize, const VOID *Data) {
  UINT32 klass = SecureBootVariableClass(Name, Guid);
  if (klass == AUTH_CLASS_PRIVATE) {
    return EFI_UNSUPPORTED;
  }
  NVRAM_AUTH_STATE *state = StateOf(SetVar);
  EFI_STATUS status = StoreSetVariable(SetVar, Name, Guid, Attributes, DataSize, Data);
  if (status != EFI_SUCCESS) {
    return status;
  }
  if (state->VendorKeys == 1 && (state->Mode == SECURE_BOOT_MODE_USER || state->Mode == SECURE_BOOT_MODE_DEPLOYED) &&
      SetupAuthorized(SetVar)) {
    // Keys changed in custom mode are no longer the vendor's.
    status = WriteByte(SetVar, u"VendorKeysNv", &gVendorKeysNvGuid, kNvBs, 0);
    if (status == EFI_SUCCESS) {
      state->VendorKeys = 0;
      status = WriteDerived(SetVar, u"VendorKeys", 0);
    }
    if (status != EFI_SUCCESS) {
      return status;
    }
  }
  return klass == AUTH_CLASS_PK ? UpdateModeAfterPkChange(SetVar) : EFI_SUCCESS;
}

EFI_STATUS SecureBootModeHook(NVRAM_SET_VARIABLE *SetVar, const CHAR16 *Name, const EFI_GUID *Guid,
                              UINT32 Attributes, UINTN DataSize, const VOID *Data) {
  BOOLEAN audit = Is(Name, Guid, u"AuditMode", &gEfiGlobalVariableGuid);
  if (!audit && !Is(Name, Guid, u"DeployedMode", &gEfiGlobalVariableGuid)) {
    return EFI_UNSUPPORTED;
  }
  if (AfterExitBootServices(SetVar)) {
    return EFI_WRITE_PROTECTED;
  }
  if (DataSize != 1 || Attributes == 0 || Data == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 value = *static_cast<const UINT8 *>(Data);
  if (value > 1) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 current = 0;
  EFI_STATUS status = AuthReadByte(SetVar, Name, Guid, &current, NULL);
  if (status != EFI_SUCCESS) {
    return status;
  }
  if (current == value) {
    return EFI_SUCCESS;
  }
  NVRAM_AUTH_STATE *state = StateOf(SetVar);
  const MODE_ROW &row = kModeTable[state->Mode <= SECURE_BOOT_MODE_DEPLOYED ? state->Mode : 0];
  BOOLEAN writable = audit ? !row.AuditModeReadOnly
                           : (!row.DeployedModeReadOnly ||
                              (state->Mode == SECURE_BOOT_MODE_DEPLOYED && SetupAuthorized(SetVar)));
  if (state->Mode > SECURE_BOOT_MODE_DEPLOYED || !writable) {
    return EFI_WRITE_PROTECTED;
  }
  if (audit) {
    return SecureBootModeTransition(SetVar, SECURE_BOOT_MODE_AUDIT);
  }
  return SecureBootModeTransition(SetVar, state->Mode == SECURE_BOOT_MODE_DEPLOYED ? SECURE_BOOT_MODE_USER
                                                                                    : SECURE_BOOT_MODE_DEPLOYED);
}

namespace {
EFI_STATUS PreBootPhaseHook(NVRAM_SET_VARIABLE *SetVar, const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes,
                            UINTN DataSize, const VOID *Data) {
  if (!Is(Name, Guid, u"AuthVarPreBootPhase", &gSecureBootSetupGuid)) {
    return EFI_UNSUPPORTED;
  }
  if (AfterExitBootServices(SetVar) || DataSize == 0 || (Attributes & kBsRt) == 0) {
    return EFI_WRITE_PROTECTED;
  }
  if (DataSize != 1 || Data == NULL || Attributes != kBsRt) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 next = *static_cast<const UINT8 *>(Data);
  if (next > 2) {
    return EFI_INVALID_PARAMETER;
  }
  // The phases run 1 -> 2 -> 0 and never back: "SecureBoot" is recomputed only in phase 1.
  constexpr UINT8 kOrder[] = {2, 0, 1};  // position of phase 0, 1, 2 in the boot
  UINT8 current = StateOf(SetVar)->PreBootPhase;
  UINT8 at = current <= 2 ? kOrder[current] : 2;
  if (kOrder[next] < at) {
    return EFI_WRITE_PROTECTED;
  }
  return kOrder[next] == at ? EFI_SUCCESS : AuthVariableSetPreBootPhase(SetVar, next);
}
}  // namespace

EFI_STATUS ReadOnlyAuthVariableHook(NVRAM_SET_VARIABLE *SetVar, const CHAR16 *Name, const EFI_GUID *Guid,
                                    UINT32 Attributes, UINTN DataSize, const VOID *Data) {
  EFI_STATUS phase = PreBootPhaseHook(SetVar, Name, Guid, Attributes, DataSize, Data);
  if (phase != EFI_UNSUPPORTED) {
    return phase;
  }
  for (const NAMED &v : kReadOnly) {
    if (Is(Name, Guid, v.Name, v.Guid)) {
      UINTN size = 0;
      EFI_STATUS status = GetVariable(SetVar->Context, Name, Guid, NULL, &size, NULL);
      BOOLEAN exists = status == EFI_BUFFER_TOO_SMALL || status == EFI_SUCCESS;
      return (AfterExitBootServices(SetVar) || exists) ? EFI_WRITE_PROTECTED : EFI_UNSUPPORTED;
    }
  }
  return EFI_UNSUPPORTED;
}

}  // namespace var_store

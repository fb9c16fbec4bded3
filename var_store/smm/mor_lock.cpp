// The memory-overwrite-request lock (reset-attack mitigation): once active, the lock
// variable takes a 1-byte lock or an 8-byte key, and the request variable is frozen while
// locked.
// Outside input: the OS's writes of both variables. Only the exact attributes and sizes
// (1 or 8 bytes for the lock, 1 byte for the request) are taken; anything else is refused
// before a byte is read.
#include "library/base_memory.h"
#include "library/strings.h"
#include "var_store_smm.h"

namespace var_store_smm {
namespace {

constexpr UINT32 NVRAM_MOR_ATTRIBUTES = NVRAM_ATTR_NV_BS_RT;
constexpr UINT8 NVRAM_MOR_UNLOCKED = 0;
constexpr UINT8 NVRAM_MOR_LOCKED_WITHOUT_KEY = 1;
constexpr UINT8 NVRAM_MOR_LOCKED_WITH_KEY = 2;

BOOLEAN Is(const CHAR16 *Name, const EFI_GUID *Guid, const CHAR16 *Expected, const EFI_GUID &ExpectedGuid) {
  return Name != NULL && Guid != NULL && StrCmp(Name, Expected) == 0 && CompareGuid(Guid, &ExpectedGuid);
}

EFI_STATUS StoreLockValue(UINT8 Value) {
  return SmmSetVariableAndMirror(NVRAM_MOR_LOCK_NAME, &gMorLockGuid, NVRAM_MOR_ATTRIBUTES, 1, &Value);
}

EFI_STATUS LockVariable(UINT32 Attributes, UINTN DataSize, const VOID *Data) {
  NVRAM_MOR_LOCK *mor = &gNvramSmm.Mor;
  if (DataSize != 0 && Data == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  if (Attributes == 0 || DataSize == 0 || Data == NULL) {
    return EFI_WRITE_PROTECTED;  // the lock is never deleted
  }
  if (Attributes != NVRAM_MOR_ATTRIBUTES || (DataSize != 1 && DataSize != 8)) {
    return EFI_INVALID_PARAMETER;
  }
  if (mor->Locked) {
    if (DataSize != 8 || !mor->KeySet) {
      return EFI_ACCESS_DENIED;
    }
    BOOLEAN match = CompareMem(Data, mor->Key, sizeof(mor->Key)) == 0;
    mor->KeySet = FALSE;  // one try
    ZeroMem(mor->Key, sizeof(mor->Key));
    if (match) {
      mor->Locked = FALSE;
      return StoreLockValue(NVRAM_MOR_UNLOCKED);
    }
    StoreLockValue(NVRAM_MOR_LOCKED_WITHOUT_KEY);
    return EFI_ACCESS_DENIED;
  }
  if (DataSize == 1) {
    UINT8 value = *(const UINT8 *)Data;
    if (value == NVRAM_MOR_UNLOCKED) {
      return EFI_UNSUPPORTED;
    }
    if (value == NVRAM_MOR_LOCKED_WITHOUT_KEY) {
      mor->Locked = TRUE;
      return EFI_UNSUPPORTED;
    }
    return EFI_INVALID_PARAMETER;
  }
  CopyMem(mor->Key, Data, sizeof(mor->Key));
  mor->KeySet = TRUE;
  mor->Locked = TRUE;
  return StoreLockValue(NVRAM_MOR_LOCKED_WITH_KEY);
}

EFI_STATUS RequestVariable(UINT32 Attributes, UINTN DataSize, const VOID *Data) {
  if (Attributes != NVRAM_MOR_ATTRIBUTES || DataSize != 1 || Data == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  UINT8 value = *(const UINT8 *)Data;
  if (value != 0x00 && value != 0x01 && value != 0x11) {
    return EFI_INVALID_PARAMETER;
  }
  return gNvramSmm.Mor.Locked ? EFI_ACCESS_DENIED : EFI_UNSUPPORTED;
}

}  // namespace

EFI_STATUS MorLockSetVariableHook(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN DataSize,
                                  const VOID *Data) {
  if (!gNvramSmm.Mor.Active) {
    return EFI_UNSUPPORTED;
  }
  if (Is(Name, Guid, NVRAM_MOR_LOCK_NAME, gMorLockGuid)) {
    return LockVariable(Attributes, DataSize, Data);
  }
  if (Is(Name, Guid, NVRAM_MOR_NAME, gMorControlGuid)) {
    return RequestVariable(Attributes, DataSize, Data);
  }
  return EFI_UNSUPPORTED;
}

}  // namespace var_store_smm

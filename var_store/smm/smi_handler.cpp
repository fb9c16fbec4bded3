// The SMI handler of the variable messages. The communication buffer is outside input:
// it is checked with the buffer-check service, copied into SMRAM, validated and served
// from the copy, and only the reply's own fields go back.
#include "library/base_memory.h"
#include "library/memory_allocation.h"
#include "library/uefi_lib.h"
#include "var_store_smm.h"

namespace var_store_smm {
namespace {

// A name of NameSize bytes (at least one character, even) that ends with a 0 character.
BOOLEAN NameIsTerminated(const UINT8 *Name, UINT64 NameSize) {
  if (NameSize < sizeof(CHAR16) || (NameSize & 1) != 0) {
    return FALSE;
  }
  return Name[NameSize - 2] == 0 && Name[NameSize - 1] == 0;
}

// The name must end within NameSize (GetNextVariableName's rule: not necessarily last).
BOOLEAN NameEndsWithin(const UINT8 *Name, UINT64 NameSize) {
  for (UINT64 i = 0; i + 1 < NameSize; i += 2) {
    if (Name[i] == 0 && Name[i + 1] == 0) {
      return TRUE;
    }
  }
  return FALSE;
}

// The name moved into an SMRAM pool buffer of its own (aligned for CHAR16).
CHAR16 *CopyName(const UINT8 *Name, UINT64 NameSize) { return (CHAR16 *)AllocateCopyPool((UINTN)NameSize, Name); }

// A message's terminated name (even size, at least one character) moved into a pool
// buffer of its own, and its GUID: EFI_SUCCESS, EFI_INVALID_PARAMETER, EFI_OUT_OF_RESOURCES.
EFI_STATUS TakeName(const UINT8 *NameBytes, UINT64 NameSize, const EFI_GUID *GuidField, CHAR16 **Name,
                    EFI_GUID *Guid) {
  if (!NameIsTerminated(NameBytes, NameSize)) {
    return EFI_INVALID_PARAMETER;
  }
  *Name = CopyName(NameBytes, NameSize);
  if (*Name == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  CopyMem(Guid, GuidField, sizeof(*Guid));
  return EFI_SUCCESS;
}

// The rules of a GetVariable or SetVariable message: size > 48, the name within the
// message, 48 + name + data = size; then its name and GUID as TakeName.
EFI_STATUS TakeVariableMessage(UINT8 *m, UINTN size, CHAR16 **Name, EFI_GUID *Guid) {
  NVRAM_MSG_VARIABLE *msg = (NVRAM_MSG_VARIABLE *)m;
  if (size <= sizeof(*msg) || msg->NameSize > size - sizeof(*msg) ||
      size - sizeof(*msg) - msg->NameSize != msg->DataSize) {
    return EFI_INVALID_PARAMETER;
  }
  return TakeName(m + sizeof(*msg), msg->NameSize, &msg->Guid, Name, Guid);
}

UINTN GetVariableMessage(UINT8 *m, UINTN size, EFI_STATUS *status) {
  NVRAM_MSG_VARIABLE *msg = (NVRAM_MSG_VARIABLE *)m;
  CHAR16 *name = NULL;
  EFI_GUID guid;
  *status = TakeVariableMessage(m, size, &name, &guid);
  if (*status != EFI_SUCCESS) {
    return sizeof(UINT64);
  }
  UINTN data_size = (UINTN)msg->DataSize;
  UINT8 *data = data_size != 0 ? m + sizeof(*msg) + msg->NameSize : NULL;
  UINT32 attributes = 0;
  UINTN sent = data_size;
  *status = SmmGetVariable(name, &guid, &attributes, &data_size, data);
  FreePool(name);
  msg->Attributes = attributes;
  msg->DataSize = data_size;
  UINTN back = sizeof(*msg) + (UINTN)msg->NameSize;
  if (*status == EFI_SUCCESS && data_size <= sent) {
    back += data_size;
  }
  return back;
}

UINTN GetNextNameMessage(UINT8 *m, UINTN size, EFI_STATUS *status) {
  NVRAM_MSG_NEXT_NAME *msg = (NVRAM_MSG_NEXT_NAME *)m;
  if (size <= sizeof(*msg) || msg->NameSize != size - sizeof(*msg) || msg->NameSize < sizeof(CHAR16) ||
      !NameEndsWithin(m + sizeof(*msg), msg->NameSize)) {
    *status = EFI_INVALID_PARAMETER;
    return sizeof(UINT64);
  }
  CHAR16 *name = CopyName(m + sizeof(*msg), msg->NameSize);
  if (name == NULL) {
    *status = EFI_OUT_OF_RESOURCES;
    return sizeof(UINT64);
  }
  UINTN name_size = (UINTN)msg->NameSize;
  UINTN room = name_size;
  EFI_GUID guid;
  CopyMem(&guid, &msg->Guid, sizeof(guid));
  *status = SmmGetNextVariableName(&name_size, name, &guid);
  if (*status == EFI_SUCCESS && name_size <= room) {
    CopyMem(m + sizeof(*msg), name, name_size);
    CopyMem(&msg->Guid, &guid, sizeof(guid));
  }
  FreePool(name);
  msg->NameSize = name_size;
  return size;
}

UINTN SetVariableMessage(UINT8 *m, UINTN size, EFI_STATUS *status) {
  NVRAM_MSG_VARIABLE *msg = (NVRAM_MSG_VARIABLE *)m;
  CHAR16 *name = NULL;
  EFI_GUID guid;
  *status = TakeVariableMessage(m, size, &name, &guid);
  if (*status != EFI_SUCCESS) {
    return sizeof(UINT64);
  }
  // The data already lies in the SMRAM copy of the message.
  const UINT8 *data = msg->DataSize != 0 ? m + sizeof(*msg) + msg->NameSize : NULL;
  *status = SmmSetVariable(name, &guid, msg->Attributes, (UINTN)msg->DataSize, data);
  FreePool(name);
  return sizeof(UINT64);
}

UINTN QueryMessage(UINT8 *m, UINTN size, EFI_STATUS *status) {
  NVRAM_MSG_QUERY_INFO *msg = (NVRAM_MSG_QUERY_INFO *)m;
  if (size != sizeof(*msg)) {
    *status = EFI_INVALID_PARAMETER;
    return sizeof(UINT64);
  }
  *status = SmmQueryVariableInfo(msg->Attributes, &msg->MaximumStorageSize, &msg->RemainingStorageSize,
                                 &msg->MaximumVariableSize);
  return sizeof(*msg);
}

UINTN LockMessage(UINT8 *m, UINTN size, EFI_STATUS *status) {
  NVRAM_MSG_LOCK *msg = (NVRAM_MSG_LOCK *)m;
  CHAR16 *name = NULL;
  EFI_GUID guid;
  *status = size <= sizeof(*msg) || msg->NameSize != size - sizeof(*msg)
                ? EFI_INVALID_PARAMETER
                : TakeName(m + sizeof(*msg), msg->NameSize, &msg->Guid, &name, &guid);
  if (*status != EFI_SUCCESS) {
    return sizeof(UINT64);
  }
  *status = SmmRequestToLock(name, &guid);
  FreePool(name);
  return sizeof(UINT64);
}

UINTN PropertyMessage(UINT8 *m, UINTN size, BOOLEAN set, EFI_STATUS *status) {
  NVRAM_MSG_PROPERTY *msg = (NVRAM_MSG_PROPERTY *)m;
  if (set && gNvramSmm.ReadyToLock) {
    *status = EFI_ACCESS_DENIED;
    return sizeof(UINT64);
  }
  CHAR16 *name = NULL;
  EFI_GUID guid;
  *status = size <= sizeof(*msg) || msg->NameSize > size - sizeof(*msg)
                ? EFI_INVALID_PARAMETER
                : TakeName(m + sizeof(*msg), msg->NameSize, &msg->Guid, &name, &guid);
  if (*status != EFI_SUCCESS) {
    return sizeof(UINT64);
  }
  NVRAM_VAR_CHECK_PROPERTY property;
  CopyMem(&property, &msg->Property, sizeof(property));
  *status = set ? SmmVariablePropertySet(name, &guid, &property) : SmmVariablePropertyGet(name, &guid, &property);
  FreePool(name);
  if (!set && *status == EFI_SUCCESS) {
    CopyMem(&msg->Property, &property, sizeof(property));
  }
  return set ? sizeof(UINT64) : sizeof(*msg);
}

UINTN ExitBootServicesMessage(UINT8 *, UINTN size, EFI_STATUS *status) {
  if (size == sizeof(UINT64)) {
    gNvramSmm.ExitBootServices = TRUE;
    gNvramSmm.Platform.BootServicesRunning = FALSE;
    CacheDisable(&gNvramSmm.Context);
    UpdateAuthenticatedVariableState();
    *status = EFI_SUCCESS;
  }
  return sizeof(UINT64);
}

UINTN OsLoaderStartedMessage(UINT8 *, UINTN size, EFI_STATUS *status) {
  if (size == sizeof(UINT64)) {
    *status = gNvramSmm.OsLoaderStarted ? EFI_ALREADY_STARTED : EFI_SUCCESS;
    gNvramSmm.OsLoaderStarted = TRUE;
  }
  return sizeof(UINT64);
}

UINTN PropertySetMessage(UINT8 *m, UINTN size, EFI_STATUS *status) { return PropertyMessage(m, size, TRUE, status); }
UINTN PropertyGetMessage(UINT8 *m, UINTN size, EFI_STATUS *status) { return PropertyMessage(m, size, FALSE, status); }

// One handler per function code: it checks the message's own size rules, sets *status
// (left EFI_INVALID_PARAMETER when a rule fails) and returns the bytes that go back.
struct NVRAM_MESSAGE_HANDLER {
  UINT64 Function;
  UINTN (*Handle)(UINT8 *Message, UINTN Size, EFI_STATUS *Status);
};
constexpr NVRAM_MESSAGE_HANDLER mHandlers[] = {
    {NVRAM_FN_GET_VARIABLE, GetVariableMessage},
    {NVRAM_FN_GET_NEXT_NAME, GetNextNameMessage},
    {NVRAM_FN_SET_VARIABLE, SetVariableMessage},
    {NVRAM_FN_QUERY_INFO, QueryMessage},
    {NVRAM_FN_REQUEST_TO_LOCK, LockMessage},
    {NVRAM_FN_EXIT_BOOT_SERVICES, ExitBootServicesMessage},
    {NVRAM_FN_OS_LOADER_STARTED, OsLoaderStartedMessage},
    {NVRAM_FN_PROPERTY_SET, PropertySetMessage},
    {NVRAM_FN_PROPERTY_GET, PropertyGetMessage},
};

}  // namespace

UINTN DispatchMessage(UINT8 *Copy, UINTN Size) {
  UINT64 code = 0;
  CopyMem(&code, Copy, sizeof(code));
  EFI_STATUS status = EFI_INVALID_PARAMETER;  // also the answer to an unknown code
  UINTN back = sizeof(UINT64);
  for (const NVRAM_MESSAGE_HANDLER &h : mHandlers) {
    if (h.Function == code) {
      back = h.Handle(Copy, Size, &status);
      break;
    }
  }
  CopyMem(Copy, &status, sizeof(status));
  return back <= Size ? back : Size;
}

EFI_STATUS EFIAPI VariableSmiHandler(EFI_HANDLE, const VOID *, VOID *CommBuffer, UINTN *CommBufferSize) {
  if (CommBuffer == NULL || CommBufferSize == NULL || gNvramSmm.BufferCheck == NULL) {
    return EFI_SUCCESS;
  }
  UINTN size = *CommBufferSize;  // read once
  if (!gNvramSmm.BufferCheck->IsBufferOutsideSmram(CommBuffer, size) || size <= 7) {
    return EFI_SUCCESS;
  }
  UINTN start = (UINTN)CommBuffer;
  UINTN skip = ((start + 7) & ~(UINTN)7) - start;
  if (size - skip <= 7) {
    return EFI_SUCCESS;
  }
  UINT8 *buffer = (UINT8 *)CommBuffer + skip;
  size -= skip;
  if (size > gNvramSmm.MessageCapacity) {
    EFI_STATUS refused = EFI_INVALID_PARAMETER;
    CopyMem(buffer, &refused, sizeof(refused));
    return EFI_SUCCESS;
  }
  CopyMem(gNvramSmm.Message, buffer, size);
  UINTN back = DispatchMessage(gNvramSmm.Message, size);
  CopyMem(buffer, gNvramSmm.Message, back);
  return EFI_SUCCESS;
}

}  // namespace var_store_smm

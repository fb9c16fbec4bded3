// The MM communication buffer, the forwarded messages, and the lock and check protocols
// whose calls go to the SMM driver.
// Outside input: the callers' names and sizes, and the answers in the communication
// buffer, which the OS can reach. A name must end inside the room the buffer leaves, a
// message never exceeds CommCapacity, and an answer's size is taken only when it is no
// larger than what was sent, before anything is copied out of the buffer.
#include "library/base_memory.h"
#include "library/memory_allocation.h"
#include "library/uefi_lib.h"
#include "var_store_dxe.h"

namespace var_store_dxe {
namespace {

constexpr UINT64 NVRAM_FOUR_GB = 0x100000000ULL;

// Bytes of Name up to and including its terminator within Limit bytes; 0 when it does not
// end there.
UINTN NameSizeWithin(const CHAR16 *Name, UINTN Limit) {
  for (UINTN i = 0; (i + 1) * sizeof(CHAR16) <= Limit; i++) {
    if (Name[i] == 0) {
      return (i + 1) * sizeof(CHAR16);
    }
  }
  return 0;
}

// --- EDKII_VARIABLE_LOCK_PROTOCOL and EDKII_VAR_CHECK_PROTOCOL -----------------------------
struct NVRAM_LOCK_PROTOCOL {
  EFI_STATUS(EFIAPI *RequestToLock)(const NVRAM_LOCK_PROTOCOL *This, const CHAR16 *Name, const EFI_GUID *Guid);
};
struct NVRAM_CHECK_PROTOCOL {
  EFI_STATUS(EFIAPI *RegisterSetVariableCheckHandler)(VOID *Handler);
  EFI_STATUS(EFIAPI *VariablePropertySet)(const CHAR16 *Name, const EFI_GUID *Guid,
                                          const NVRAM_VAR_CHECK_PROPERTY *Property);
  EFI_STATUS(EFIAPI *VariablePropertyGet)(const CHAR16 *Name, const EFI_GUID *Guid,
                                          NVRAM_VAR_CHECK_PROPERTY *Property);
};

EFI_STATUS EFIAPI RequestToLock(const NVRAM_LOCK_PROTOCOL *, const CHAR16 *Name, const EFI_GUID *Guid) {
  UINT8 *m = CommMessage();
  if (m == NULL) {
    return EFI_UNSUPPORTED;
  }
  if (Name == NULL || Guid == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN limit = gNvramDxe.CommCapacity - sizeof(NVRAM_MSG_LOCK);
  UINTN name_size = NameSizeWithin(Name, limit);
  if (name_size == 0) {
    return EFI_OUT_OF_RESOURCES;
  }
  NVRAM_MSG_LOCK *msg = (NVRAM_MSG_LOCK *)m;
  msg->Function = NVRAM_FN_REQUEST_TO_LOCK;
  msg->NameSize = name_size;
  CopyMem(&msg->Guid, Guid, sizeof(EFI_GUID));
  CopyMem(m + sizeof(*msg), Name, name_size);
  return SendToSmm(sizeof(*msg) + name_size);
}

EFI_STATUS EFIAPI RegisterSetVariableCheckHandler(VOID *) { return EFI_UNSUPPORTED; }

EFI_STATUS ForwardProperty(UINT64 Function, const CHAR16 *Name, const EFI_GUID *Guid,
                           NVRAM_VAR_CHECK_PROPERTY *Property) {
  if (Function == NVRAM_FN_PROPERTY_SET && gNvramDxe.ReadyToLock) {
    return EFI_ACCESS_DENIED;
  }
  UINT8 *m = CommMessage();
  if (m == NULL) {
    return EFI_UNSUPPORTED;
  }
  if (Name == NULL || Name[0] == 0 || Guid == NULL || Property == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN name_size = NameSizeWithin(Name, gNvramDxe.CommCapacity - sizeof(NVRAM_MSG_PROPERTY));
  if (name_size == 0) {
    return EFI_OUT_OF_RESOURCES;
  }
  NVRAM_MSG_PROPERTY *msg = (NVRAM_MSG_PROPERTY *)m;
  msg->Function = Function;
  CopyMem(&msg->Guid, Guid, sizeof(EFI_GUID));
  msg->NameSize = name_size;
  CopyMem(&msg->Property, Property, sizeof(*Property));
  CopyMem(m + sizeof(*msg), Name, name_size);
  EFI_STATUS status = SendToSmm(sizeof(*msg) + name_size);
  if (Function == NVRAM_FN_PROPERTY_GET && status == EFI_SUCCESS) {
    CopyMem(Property, &msg->Property, sizeof(*Property));
  }
  return status;
}

EFI_STATUS EFIAPI VariablePropertySet(const CHAR16 *Name, const EFI_GUID *Guid,
                                      const NVRAM_VAR_CHECK_PROPERTY *Property) {
  NVRAM_VAR_CHECK_PROPERTY copy;
  if (Property == NULL) {
    return ForwardProperty(NVRAM_FN_PROPERTY_SET, Name, Guid, NULL);
  }
  CopyMem(&copy, Property, sizeof(copy));
  return ForwardProperty(NVRAM_FN_PROPERTY_SET, Name, Guid, &copy);
}

EFI_STATUS EFIAPI VariablePropertyGet(const CHAR16 *Name, const EFI_GUID *Guid, NVRAM_VAR_CHECK_PROPERTY *Property) {
  return ForwardProperty(NVRAM_FN_PROPERTY_GET, Name, Guid, Property);
}

NVRAM_LOCK_PROTOCOL mLockProtocol = {RequestToLock};
NVRAM_CHECK_PROTOCOL mCheckProtocol = {RegisterSetVariableCheckHandler, VariablePropertySet, VariablePropertyGet};

}  // namespace

EFI_STATUS InstallLockAndCheckProtocols() {
  EFI_HANDLE handle = NULL;
  EFI_STATUS status = gBS->InstallProtocolInterface(&handle, &gEdkiiVariableLockProtocolGuid,
                                                    EFI_NATIVE_INTERFACE, &mLockProtocol);
  if (EFI_ERROR(status)) {
    return status;
  }
  return gBS->InstallProtocolInterface(&handle, &gEdkiiVarCheckProtocolGuid, EFI_NATIVE_INTERFACE, &mCheckProtocol);
}

EFI_STATUS SetupCommBuffer() {
  UINT64 nv_max = 0, volatile_max = 0, remaining = 0, largest = 0;
  EFI_STATUS status = QueryVariableInfo(&gNvramDxe.Context, NVRAM_ATTR_NV_BS_RT, &nv_max, &remaining, &largest);
  if (EFI_ERROR(status)) {
    return status;
  }
  status = QueryVariableInfo(&gNvramDxe.Context, NVRAM_ATTR_BS_RT, &volatile_max, &remaining, &largest);
  if (EFI_ERROR(status)) {
    return status;
  }
  if (nv_max >= NVRAM_FOUR_GB || volatile_max >= NVRAM_FOUR_GB) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINTN size = (UINTN)(2 * (nv_max > volatile_max ? nv_max : volatile_max));
  if (size <= EFI_MM_COMMUNICATE_HEADER_SIZE + sizeof(NVRAM_MSG_PROPERTY)) {
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_MM_COMMUNICATE_HEADER *buffer = (EFI_MM_COMMUNICATE_HEADER *)AllocateRuntimeZeroPool(size);
  if (buffer == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  CopyMem(&buffer->HeaderGuid, &gNvramCommunicationGuid, sizeof(EFI_GUID));
  gNvramDxe.CommBuffer = buffer;
  gNvramDxe.CommBufferPhysical = buffer;
  gNvramDxe.CommSize = size;
  gNvramDxe.CommCapacity = size - EFI_MM_COMMUNICATE_HEADER_SIZE;
  return EFI_SUCCESS;
}

EFI_STATUS SendToSmm(UINTN MessageLength) {
  if (gNvramDxe.Communication == NULL) {
    return EFI_UNSUPPORTED;
  }
  if (gNvramDxe.CommBuffer == NULL || MessageLength > gNvramDxe.CommCapacity || MessageLength < sizeof(UINT64)) {
    return EFI_OUT_OF_RESOURCES;
  }
  UINT64 *code = (UINT64 *)gNvramDxe.CommBuffer->Data;
  UINT64 sent = *code;
  gNvramDxe.CommBuffer->MessageLength = MessageLength;
  UINTN size = MessageLength + EFI_MM_COMMUNICATE_HEADER_SIZE;
  EFI_STATUS status = gNvramDxe.Communication->Communicate(gNvramDxe.Communication, gNvramDxe.CommBufferPhysical,
                                                           gNvramDxe.CommBuffer, &size);
  if (EFI_ERROR(status)) {
    return status;
  }
  if (*code == sent) {
    return EFI_NO_RESPONSE;
  }
  return (EFI_STATUS)*code;
}

EFI_STATUS ForwardSimple(UINT64 Function) {
  UINT8 *m = CommMessage();
  if (m == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  *(UINT64 *)m = Function;
  return SendToSmm(sizeof(UINT64));
}

EFI_STATUS ForwardGetVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes, UINTN *DataSize,
                              VOID *Data) {
  UINT8 *m = CommMessage();
  if (m == NULL) {
    return EFI_UNSUPPORTED;
  }
  if (Name == NULL || Guid == NULL || DataSize == NULL || (Data == NULL && *DataSize != 0)) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN room = gNvramDxe.CommCapacity - sizeof(NVRAM_MSG_VARIABLE);
  UINTN name_size = NameSizeWithin(Name, room);
  if (name_size == 0) {
    return EFI_NOT_FOUND;
  }
  UINTN data_room = room - name_size;
  UINTN sent = *DataSize < data_room ? *DataSize : data_room;
  NVRAM_MSG_VARIABLE *msg = (NVRAM_MSG_VARIABLE *)m;
  msg->Function = NVRAM_FN_GET_VARIABLE;
  CopyMem(&msg->Guid, Guid, sizeof(EFI_GUID));
  msg->Attributes = 0;
  msg->NameSize = name_size;
  msg->DataSize = sent;
  CopyMem(m + sizeof(*msg), Name, name_size);
  EFI_STATUS status = SendToSmm(sizeof(*msg) + name_size + sent);
  if (status == EFI_SUCCESS || status == EFI_BUFFER_TOO_SMALL) {
    // What SMM answered is bounded by what was sent before it is copied.
    if (status == EFI_SUCCESS && msg->DataSize > sent) {
      return EFI_DEVICE_ERROR;
    }
    *DataSize = (UINTN)msg->DataSize;
    if (Attributes != NULL) {
      *Attributes = msg->Attributes;
    }
    if (status == EFI_SUCCESS) {
      CopyMem(Data, m + sizeof(*msg) + name_size, (UINTN)msg->DataSize);
    }
  }
  return status;
}

EFI_STATUS ForwardGetNextVariableName(UINTN *NameSize, CHAR16 *Name, EFI_GUID *Guid) {
  UINT8 *m = CommMessage();
  if (m == NULL) {
    return EFI_UNSUPPORTED;
  }
  if (NameSize == NULL || Name == NULL || Guid == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN current = NameSizeWithin(Name, *NameSize);
  if (current == 0) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN room = gNvramDxe.CommCapacity - sizeof(NVRAM_MSG_NEXT_NAME);
  if (current > room) {
    return EFI_NOT_FOUND;
  }
  UINTN sent = *NameSize < room ? *NameSize : room;
  NVRAM_MSG_NEXT_NAME *msg = (NVRAM_MSG_NEXT_NAME *)m;
  msg->Function = NVRAM_FN_GET_NEXT_NAME;
  msg->NameSize = sent;
  CopyMem(&msg->Guid, Guid, sizeof(EFI_GUID));
  SetMem(m + sizeof(*msg), sent, 0);
  CopyMem(m + sizeof(*msg), Name, current);
  EFI_STATUS status = SendToSmm(sizeof(*msg) + sent);
  if (status == EFI_SUCCESS && msg->NameSize > sent) {
    return EFI_DEVICE_ERROR;
  }
  *NameSize = (UINTN)msg->NameSize;
  if (status == EFI_SUCCESS) {
    CopyMem(Name, m + sizeof(*msg), (UINTN)msg->NameSize);
    CopyMem(Guid, &msg->Guid, sizeof(EFI_GUID));
  }
  return status;
}

EFI_STATUS ForwardSetVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN DataSize,
                              const VOID *Data) {
  UINT8 *m = CommMessage();
  if (m == NULL) {
    return EFI_UNSUPPORTED;
  }
  UINTN room = gNvramDxe.CommCapacity - sizeof(NVRAM_MSG_VARIABLE);
  UINTN name_size = NameSizeWithin(Name, room);
  if (name_size == 0 || DataSize > room - name_size) {
    return EFI_OUT_OF_RESOURCES;
  }
  NVRAM_MSG_VARIABLE *msg = (NVRAM_MSG_VARIABLE *)m;
  msg->Function = NVRAM_FN_SET_VARIABLE;
  CopyMem(&msg->Guid, Guid, sizeof(EFI_GUID));
  msg->Attributes = Attributes;
  msg->Reserved = 0;
  msg->NameSize = name_size;
  msg->DataSize = DataSize;
  CopyMem(m + sizeof(*msg), Name, name_size);
  if (DataSize != 0) {
    CopyMem(m + sizeof(*msg) + name_size, Data, DataSize);
  }
  EFI_STATUS status = SendToSmm(sizeof(*msg) + name_size + DataSize);
  // The data may be a secret (the memory-overwrite lock's key): it does not stay behind in
  // a buffer the OS can read. The answer is the code field alone.
  ZeroMem(m + sizeof(*msg) + name_size, DataSize);
  return status;
}

EFI_STATUS ForwardQueryVariableInfo(UINT32 Attributes, UINT64 *MaximumStorageSize, UINT64 *RemainingStorageSize,
                                    UINT64 *MaximumVariableSize) {
  UINT8 *m = CommMessage();
  if (m == NULL) {
    return EFI_UNSUPPORTED;
  }
  if (Attributes == 0 || MaximumStorageSize == NULL || RemainingStorageSize == NULL || MaximumVariableSize == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  NVRAM_MSG_QUERY_INFO *msg = (NVRAM_MSG_QUERY_INFO *)m;
  ZeroMem(msg, sizeof(*msg));
  msg->Function = NVRAM_FN_QUERY_INFO;
  msg->Attributes = Attributes;
  EFI_STATUS status = SendToSmm(sizeof(*msg));
  if (status == EFI_SUCCESS) {
    *MaximumStorageSize = msg->MaximumStorageSize;
    *RemainingStorageSize = msg->RemainingStorageSize;
    *MaximumVariableSize = msg->MaximumVariableSize;
  }
  return status;
}

}  // namespace var_store_dxe

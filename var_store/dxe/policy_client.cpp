// The variable-policy protocol in DXE: installed once the SMM driver is ready, each call a
// "VCPC" message to the SMM driver's policy table through a buffer of its own.
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/uefi_lib.h"
#include "var_store/nvram_policy.h"
#include "var_store_dxe.h"

namespace var_store_dxe {
namespace {

constexpr UINTN kMessageCapacity = NVRAM_POLICY_COMM_BUFFER_SIZE - EFI_MM_COMMUNICATE_HEADER_SIZE;
constexpr UINTN kHeader = sizeof(NVRAM_POLICY_COMM_HEADER);

// Holds TPL_CALLBACK (or the caller's higher level) while boot services run, so no
// notification sends a message of its own half-way through this one.
class PolicyTplGuard {
 public:
  PolicyTplGuard() {
    if (!gNvramDxe.ExitBootServices) {
      mOld = gBS->RaiseTPL(TPL_HIGH_LEVEL);
      gBS->RestoreTPL(mOld < TPL_CALLBACK ? TPL_CALLBACK : mOld);
      mRaised = TRUE;
    }
  }
  ~PolicyTplGuard() {
    if (mRaised) {
      gBS->RestoreTPL(mOld);
    }
  }
  PolicyTplGuard(const PolicyTplGuard &) = delete;
  PolicyTplGuard &operator=(const PolicyTplGuard &) = delete;

 private:
  EFI_TPL mOld = TPL_APPLICATION;
  BOOLEAN mRaised = FALSE;
};

UINT8 *PolicyMessage() {
  return gNvramDxe.PolicyBuffer == NULL ? NULL : gNvramDxe.PolicyBuffer->Data;
}

// Sends the message (header and Length - kHeader bytes of parameters already in place):
// the SMM driver's Result, or EFI_UNSUPPORTED / Communicate's error / EFI_NO_RESPONSE.
EFI_STATUS SendPolicyMessage(UINT32 Command, UINTN Length) {
  UINT8 *m = PolicyMessage();
  if (m == NULL || gNvramDxe.Communication == NULL) {
    return EFI_UNSUPPORTED;
  }
  NVRAM_POLICY_COMM_HEADER header = {NVRAM_POLICY_COMM_SIGNATURE, NVRAM_POLICY_COMM_REVISION, Command, 0,
                                     EFI_NO_RESPONSE};
  CopyMem(m, &header, sizeof(header));
  CopyMem(&gNvramDxe.PolicyBuffer->HeaderGuid, &gNvramPolicyCommunicationGuid, sizeof(EFI_GUID));
  gNvramDxe.PolicyBuffer->MessageLength = Length;
  UINTN size = Length + EFI_MM_COMMUNICATE_HEADER_SIZE;
  EFI_STATUS status = gNvramDxe.Communication->Communicate(gNvramDxe.Communication, gNvramDxe.PolicyBufferPhysical,
                                                           gNvramDxe.PolicyBuffer, &size);
  if (EFI_ERROR(status)) {
    DEBUG((DEBUG_ERROR, "VarStoreDxe: variable-policy message %u: %r\n", Command, status));
    return status;
  }
  CopyMem(&header, m, sizeof(header));
  return header.Result;
}

EFI_STATUS EFIAPI DisableVariablePolicy() {
  PolicyTplGuard guard;
  return SendPolicyMessage(NVRAM_POLICY_CMD_DISABLE, kHeader);
}

EFI_STATUS EFIAPI LockVariablePolicy() {
  PolicyTplGuard guard;
  return SendPolicyMessage(NVRAM_POLICY_CMD_LOCK, kHeader);
}

EFI_STATUS EFIAPI IsVariablePolicyEnabled(BOOLEAN *State) {
  if (State == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  PolicyTplGuard guard;
  UINT8 *m = PolicyMessage();
  if (m == NULL) {
    return EFI_UNSUPPORTED;
  }
  ZeroMem(m + kHeader, sizeof(NVRAM_POLICY_MSG_STATE));
  EFI_STATUS status = SendPolicyMessage(NVRAM_POLICY_CMD_IS_ENABLED, kHeader + sizeof(NVRAM_POLICY_MSG_STATE));
  if (status == EFI_SUCCESS) {
    NVRAM_POLICY_MSG_STATE state;
    CopyMem(&state, m + kHeader, sizeof(state));
    *State = state.State != 0;
  }
  return status;
}

EFI_STATUS EFIAPI RegisterVariablePolicy(const NVRAM_POLICY_ENTRY *Entry) {
  if (Entry == NULL || Entry->Size < sizeof(NVRAM_POLICY_ENTRY)) {
    return EFI_INVALID_PARAMETER;
  }
  PolicyTplGuard guard;
  UINT8 *m = PolicyMessage();
  if (m == NULL) {
    return EFI_UNSUPPORTED;
  }
  UINTN size = Entry->Size;  // read once: the entry is copied as this size
  if (size > kMessageCapacity - kHeader) {
    return EFI_OUT_OF_RESOURCES;
  }
  CopyMem(m + kHeader, Entry, size);
  return SendPolicyMessage(NVRAM_POLICY_CMD_REGISTER, kHeader + size);
}

EFI_STATUS EFIAPI DumpVariablePolicy(UINT8 *Policy, UINT32 *Size) {
  if (Size == NULL || (*Size != 0 && Policy == NULL)) {
    return EFI_INVALID_PARAMETER;
  }
  PolicyTplGuard guard;
  UINT8 *m = PolicyMessage();
  if (m == NULL) {
    return EFI_UNSUPPORTED;
  }
  const UINTN room = kMessageCapacity - kHeader - sizeof(NVRAM_POLICY_MSG_DUMP);
  UINT32 offset = 0;
  UINT32 total = 0;
  do {
    NVRAM_POLICY_MSG_DUMP dump = {offset, 0, 0, 0};
    CopyMem(m + kHeader, &dump, sizeof(dump));
    EFI_STATUS status = SendPolicyMessage(NVRAM_POLICY_CMD_DUMP, kMessageCapacity);
    if (status != EFI_SUCCESS) {
      return status;
    }
    CopyMem(&dump, m + kHeader, sizeof(dump));
    total = dump.TotalSize;
    // The answer is SMM's, but the buffer is shared: nothing it says moves a copy past the
    // room of either buffer.
    if (dump.PageSize > room || dump.PageSize > total - offset || total < offset) {
      return EFI_DEVICE_ERROR;
    }
    if (*Size < total) {
      *Size = total;
      return EFI_BUFFER_TOO_SMALL;
    }
    if (dump.PageSize == 0) {
      break;
    }
    CopyMem(Policy + offset, m + kHeader + sizeof(dump), dump.PageSize);
    offset += dump.PageSize;
  } while (offset < total);
  if (offset != total) {
    return EFI_DEVICE_ERROR;
  }
  *Size = total;
  return EFI_SUCCESS;
}

NVRAM_VARIABLE_POLICY_PROTOCOL mPolicyProtocol = {NVRAM_POLICY_PROTOCOL_REVISION, DisableVariablePolicy,
                                                  IsVariablePolicyEnabled,          RegisterVariablePolicy,
                                                  DumpVariablePolicy,               LockVariablePolicy};

}  // namespace

VOID EFIAPI OnSmmReadyForPolicy(EFI_EVENT Event, VOID *) {
  VOID *ready = NULL;
  if (EFI_ERROR(gBS->LocateProtocol(&gNvramSmmReadyProtocolGuid, NULL, &ready))) {
    return;  // the first signal of the notify, before the SMM driver is there
  }
  gBS->CloseEvent(Event);
  gNvramDxe.PolicyBuffer = (EFI_MM_COMMUNICATE_HEADER *)AllocateRuntimeZeroPool(NVRAM_POLICY_COMM_BUFFER_SIZE);
  if (gNvramDxe.PolicyBuffer == NULL) {
    DEBUG((DEBUG_ERROR, "VarStoreDxe: no buffer for the variable-policy client\n"));
    return;
  }
  gNvramDxe.PolicyBufferPhysical = gNvramDxe.PolicyBuffer;
  EFI_HANDLE handle = NULL;
  EFI_STATUS status =
      gBS->InstallProtocolInterface(&handle, &gEdkiiVariablePolicyProtocolGuid, EFI_NATIVE_INTERFACE, &mPolicyProtocol);
  if (EFI_ERROR(status)) {
    DEBUG((DEBUG_ERROR, "VarStoreDxe: variable-policy protocol: %r\n", status));
  }
}

}  // namespace var_store_dxe

// VarStoreSmm: the stores in SMRAM, the take-over of the runtime driver's stores, the SMI
// handler of the variable messages, the mirror into the runtime driver's copies, the PEI
// import, the update protocol and the memory-overwrite-request lock.
#pragma once

#include "uefi/smm.h"
#include "var_store/auth_variable.h"
#include "var_store/nvram_attributes.h"
#include "var_store/nvram_comm.h"
#include "var_store/nvram_set_variable.h"

namespace var_store_smm {

using namespace var_store;

struct NVRAM_MOR_LOCK {
  BOOLEAN Active;  // set at SMM ready-to-lock
  BOOLEAN Locked;
  BOOLEAN KeySet;
  UINT8 Key[8];
};

// A runtime-driver image the mirror copies into (outside SMRAM, checked at take-over).
struct NVRAM_MIRROR_TARGET {
  UINT8 *Begin;
  UINT64 Size;
  UINT32 HeaderSize;
};

// Offsets in a store image that changed since the last mirror; empty when High is 0.
struct NVRAM_CHANGED_RANGE {
  UINTN Low;
  UINTN High;
};

struct NVRAM_SMM {
  NVRAM_PLATFORM Platform;
  NVRAM_CONTEXT Context;
  NVRAM_SET_VARIABLE Set;
  // The authenticated-variable engine of every write after the take-over.
  NVRAM_AUTH_STATE Auth;
  NVRAM_SMM_BUFFER_CHECK_PROTOCOL *BufferCheck;
  // Adopted runtime-driver state.
  volatile UINT16 *StatusWord;
  volatile UINT8 *TakeOverByte;
  NVRAM_MIRROR_TARGET DxeNv;
  NVRAM_MIRROR_TARGET DxeVolatile;
  BOOLEAN MirrorStopped;
  // The context's CacheRebuilds when the copies were last brought level.
  UINT32 MirroredRebuilds;
  // What the store operations changed since then (store_changes.cpp).
  NVRAM_CHANGED_RANGE NvChanged;
  NVRAM_CHANGED_RANGE VolatileChanged;
  // Flags.
  BOOLEAN UntrustedCaller;
  BOOLEAN ReadyToLock;
  BOOLEAN ExitBootServices;
  BOOLEAN OsLoaderStarted;
  NVRAM_MOR_LOCK Mor;
  // Calls toward DXE code refused after ready-to-lock (each one is a fault of the caller).
  UINTN DxeCallViolations;
  // The SMM crypto service (NULL until it is installed).
  VOID *Crypto;
  // The SMRAM copy of a message.
  UINT8 *Message;
  UINTN MessageCapacity;
};

extern NVRAM_SMM gNvramSmm;

// --- services (smm_services.cpp) -----------------------------------------------------------
// The variable services on the SMM stores, with the UEFI statuses of the engine's
// services; writes also EFI_WRITE_PROTECTED (a locked variable, the monotonic count moved
// back), EFI_ACCESS_DENIED (the memory-overwrite lock) and EFI_OUT_OF_RESOURCES (the
// hardware error records' quota).
EFI_STATUS EFIAPI SmmGetVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes, UINTN *DataSize,
                                 VOID *Data);
EFI_STATUS EFIAPI SmmGetNextVariableName(UINTN *NameSize, CHAR16 *Name, EFI_GUID *Guid);
// Untrusted entry (SMI handler, runtime-services table): the MOR hook, then the write.
EFI_STATUS EFIAPI SmmSetVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN DataSize,
                                 const VOID *Data);
EFI_STATUS EFIAPI SmmQueryVariableInfo(UINT32 Attributes, UINT64 *MaximumStorageSize,
                                       UINT64 *RemainingStorageSize, UINT64 *MaximumVariableSize);
// LocalSetVariable, then the changed stores copied into the runtime driver's images; the
// write's status.
EFI_STATUS SmmSetVariableAndMirror(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN DataSize,
                                   const VOID *Data);
// Copies whichever stores differ from the runtime driver's copies (only the bytes that
// differ) and sets their changed bits; stops mirroring when sizes no longer match.
VOID MirrorSmmStoreChange();
// The same for the stores named (NVRAM_AUTH_CHANGED_*); both when records moved.
VOID MirrorSmmStores(UINT32 Stores);
// --- store changes (store_changes.cpp) -------------------------------------------------------
// Wraps Store's write and erase operations (memory or flash) so that each widens the
// store's changed range in gNvramSmm; nothing when they are wrapped already.
VOID TrackStoreChanges(NVRAM_STORE *Store);
// TRUE while every write and erase of Store goes through the wrapping.
BOOLEAN StoreChangesTracked(const NVRAM_STORE *Store);

// The runtime driver's NV image (a flash update left it pending there) becomes the NV
// store, with the store's own Secure Boot keys kept: EFI_SUCCESS; EFI_VOLUME_CORRUPTED  no
// usable image; EFI_OUT_OF_RESOURCES; CommitImage's errors (the store keeps its contents).
EFI_STATUS CommitPendingFlashUpdate(BOOLEAN EraseOld);
// EFI_SUCCESS; EFI_ACCESS_DENIED  after ready-to-lock, or an older lock that does not hold;
// EFI_INVALID_PARAMETER  a missing or empty name or GUID.
EFI_STATUS SmmRequestToLock(const CHAR16 *Name, const EFI_GUID *Guid);
// The variable-check properties (read only, attributes, size bounds) of single variables.
// Set: EFI_SUCCESS; EFI_ACCESS_DENIED  after ready-to-lock; EFI_INVALID_PARAMETER  an empty
// name or a revision other than 1; EFI_OUT_OF_RESOURCES  the table is full. Get:
// EFI_SUCCESS; EFI_NOT_FOUND  no property for the variable.
EFI_STATUS SmmVariablePropertySet(const CHAR16 *Name, const EFI_GUID *Guid, const NVRAM_VAR_CHECK_PROPERTY *Property);
EFI_STATUS SmmVariablePropertyGet(const CHAR16 *Name, const EFI_GUID *Guid, NVRAM_VAR_CHECK_PROPERTY *Property);
// TRUE when a call toward DXE code may be made now (before ready-to-lock); afterwards the
// attempt is counted and refused.
BOOLEAN DxeCallAllowed();
// Installs EFI_SMM_VARIABLE_PROTOCOL, its untrusted twin, the update protocol and the SMM
// variable-check protocol: EFI_SUCCESS or the install's error.
EFI_STATUS InstallSmmProtocols();
// Hands the engine's authenticated-write service what it needs of this driver: the crypto
// service and the phase (after ExitBootServices, after ready-to-lock). Called whenever one
// of them changes.
VOID UpdateAuthenticatedVariableState();

// --- variable policies (variable_policy.cpp) --------------------------------------------------
// The rules of the policy for a write: EFI_SUCCESS; EFI_WRITE_PROTECTED  the policy's lock
// holds (untrusted callers only); EFI_INVALID_PARAMETER  a size or attributes the policy
// refuses (every caller; deletes are not measured).
EFI_STATUS VariablePolicyCheck(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN DataSize,
                               UINT32 RequestSource);
// Registers a policy that locks the variable now: EFI_SUCCESS; EFI_ALREADY_STARTED  a policy
// for it exists; EFI_WRITE_PROTECTED  the table is locked; EFI_OUT_OF_RESOURCES.
EFI_STATUS VariablePolicyLockNow(const CHAR16 *Name, const EFI_GUID *Guid);
// No policy can be registered or disabled from now on (SMM ready-to-lock).
VOID VariablePolicyLockTable();
// An empty, enabled, unlocked table (driver entry).
VOID VariablePolicyReset();
// One "VCPC" message on an SMRAM copy of Size bytes; Result lands in its header. Returns
// how many bytes from the start of Copy go back to the caller.
UINTN DispatchPolicyMessage(UINT8 *Copy, UINTN Size);
EFI_STATUS EFIAPI VariablePolicySmiHandler(EFI_HANDLE DispatchHandle, const VOID *Context, VOID *CommBuffer,
                                           UINTN *CommBufferSize);
// Registers the policy SMI handler and installs the SMM interface: EFI_SUCCESS or the error.
EFI_STATUS InstallVariablePolicy();

// --- MOR (mor_lock.cpp) ----------------------------------------------------------------------
// EFI_UNSUPPORTED  not a MOR variable (or the hook is not active): the write goes on;
// anything else ends the request.
EFI_STATUS MorLockSetVariableHook(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN DataSize,
                                  const VOID *Data);

// --- SMI handler (smi_handler.cpp) ------------------------------------------------------------
EFI_STATUS EFIAPI VariableSmiHandler(EFI_HANDLE DispatchHandle, const VOID *Context, VOID *CommBuffer,
                                     UINTN *CommBufferSize);
// The message rules and dispatch on an SMRAM copy of Size bytes; the status lands in the
// code field. Fields the caller may read back are rewritten in Copy only.
// Returns how many bytes from the start of Copy go back to the caller.
UINTN DispatchMessage(UINT8 *Copy, UINTN Size);

}  // namespace var_store_smm

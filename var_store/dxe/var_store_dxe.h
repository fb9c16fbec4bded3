// VarStoreDxe: the UEFI variable and monotonic-counter services over the store engine,
// served locally until the SMM driver takes the stores over, then forwarded to it.
#pragma once

#include "uefi/system_table.h"
#include "var_store/auth_variable.h"
#include "var_store/nvram_attributes.h"
#include "var_store/nvram_comm.h"
#include "var_store/nvram_set_variable.h"

namespace var_store_dxe {

using namespace var_store;

// "_CS_" critical-section block.
struct NVRAM_CRITICAL_SECTION {
  UINT32 Signature;
  UINT8 Busy;
  UINT8 SmiWasEnabled;
  UINT8 MasterMask;
  UINT8 SlaveMask;
};
static_assert(sizeof(NVRAM_CRITICAL_SECTION) == 8);
inline constexpr UINT32 NVRAM_CS_SIGNATURE = SIGNATURE_32('_', 'C', 'S', '_');

// What the SMM driver writes: the status word, then the take-over byte.
struct NVRAM_STATUS_BLOCK {
  UINT16 Status;
  UINT8 TakeOver;
  UINT8 Reserved[5];
};
static_assert(sizeof(NVRAM_STATUS_BLOCK) == 8);

// A write made while the SMM driver was taking the stores over, sent to it afterwards.
inline constexpr UINTN NVRAM_HELD_WRITES = 16;
inline constexpr UINTN NVRAM_HELD_BYTES = 0x10000;
struct NVRAM_HELD_WRITE {
  EFI_GUID Guid;
  UINT32 Attributes;
  UINTN NameSize;
  UINTN DataSize;
  UINTN Offset;  // of the name, then the data, in the held-bytes buffer
};

// The platform setting "halt the HPET in the critical section".
inline constexpr UINTN NVRAM_PCD_HALT_HPET = 1581;
inline constexpr UINTN NVRAM_FCH_BASE = 0xFED80000;
inline constexpr UINTN NVRAM_HPET_BASE = 0xFED00000;

struct NVRAM_DXE {
  NVRAM_PLATFORM Platform;
  NVRAM_CONTEXT Context;
  NVRAM_SET_VARIABLE Set;
  // The authenticated-variable engine of the writes served here (before the take-over).
  NVRAM_AUTH_STATE Auth;
  NVRAM_CRITICAL_SECTION CriticalSection;
  NVRAM_STATUS_BLOCK *StatusBlock;  // runtime pool: the SMM driver writes it
  BOOLEAN SmmStage;
  BOOLEAN ReadsForwarded;
  BOOLEAN ReadyToLock;
  BOOLEAN ExitBootServices;
  BOOLEAN Uefi270;
  BOOLEAN HaltHpet;
  BOOLEAN HpetWasEnabled;
  UINT8 SavedFch2B2;
  UINTN FchBase;
  UINTN HpetBase;
  // The PEI variable-store block for the GetVariable fallback (until take-over or EBS).
  const UINT8 *PeiStore;
  UINTN PeiStoreSize;
  // Communication buffer.
  EFI_MM_COMMUNICATE_HEADER *CommBuffer;      // current (virtual after the map change)
  EFI_MM_COMMUNICATE_HEADER *CommBufferPhysical;
  UINTN CommSize;
  UINTN CommCapacity;  // for a message: CommSize - 24
  EFI_MM_COMMUNICATION2_PROTOCOL *Communication;
  // The variable-policy client's own buffer (16 KB, the communicate header included).
  EFI_MM_COMMUNICATE_HEADER *PolicyBuffer;
  EFI_MM_COMMUNICATE_HEADER *PolicyBufferPhysical;
  VOID *RscHandler;
  // Monotonic counter.
  UINT32 LowCount;
  UINT32 HighCount;
  // Held writes of the take-over window.
  NVRAM_HELD_WRITE Held[NVRAM_HELD_WRITES];
  UINTN HeldCount;
  UINT8 *HeldBytes;
  UINTN HeldUsed;
  EFI_EVENT ExitBootServicesEvent;
  EFI_EVENT VirtualAddressEvent;
  EFI_EVENT ReadyToBootEvent;
};

extern NVRAM_DXE gNvramDxe;

// --- critical section (critical_section.cpp) ---------------------------------------------
// EFI_SUCCESS; EFI_INVALID_PARAMETER  the block is not signed; EFI_ACCESS_DENIED  busy (a
// re-entrant call from an interrupt or event).
EFI_STATUS BeginStoreCriticalSection();
// EFI_SUCCESS; EFI_INVALID_PARAMETER  not signed; EFI_NOT_STARTED  not held.
EFI_STATUS EndStoreCriticalSection();

// --- communication (comm_forward.cpp) ----------------------------------------------------
// Allocates the communication buffer (2 x the larger maximum storage of the NV and the
// volatile store): EFI_SUCCESS; EFI_OUT_OF_RESOURCES; QueryVariableInfo's error.
EFI_STATUS SetupCommBuffer();
// Sends the message in the buffer: its result; EFI_UNSUPPORTED  no MM communication;
// EFI_OUT_OF_RESOURCES  no buffer or a message above the capacity; EFI_NO_RESPONSE  the
// code field was left unchanged; Communicate's error.
EFI_STATUS SendToSmm(UINTN MessageLength);
// The message area behind the communicate header.
inline UINT8 *CommMessage() { return gNvramDxe.CommBuffer == NULL ? NULL : gNvramDxe.CommBuffer->Data; }
// The services as messages to the SMM driver: SMM's answer; EFI_UNSUPPORTED  no buffer;
// EFI_INVALID_PARAMETER  a missing argument; EFI_NOT_FOUND  a name that does not fit the
// buffer (reads); EFI_OUT_OF_RESOURCES  a name or data that does not fit (writes);
// EFI_DEVICE_ERROR  a reply larger than what was sent; SendToSmm's errors.
EFI_STATUS ForwardGetVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes, UINTN *DataSize,
                              VOID *Data);
EFI_STATUS ForwardGetNextVariableName(UINTN *NameSize, CHAR16 *Name, EFI_GUID *Guid);
EFI_STATUS ForwardSetVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes, UINTN DataSize,
                              const VOID *Data);
EFI_STATUS ForwardQueryVariableInfo(UINT32 Attributes, UINT64 *MaximumStorageSize, UINT64 *RemainingStorageSize,
                                    UINT64 *MaximumVariableSize);
// A message that is only its code (exit-boot-services, OS loader started): as SendToSmm.
EFI_STATUS ForwardSimple(UINT64 Function);
// Installs the lock and the check protocols (at take-over): EFI_SUCCESS or the install's
// error.
EFI_STATUS InstallLockAndCheckProtocols();

// --- variable-policy client (policy_client.cpp) --------------------------------------------
// Notification of the SMM driver's ready protocol: installs the variable-policy protocol,
// whose calls go to the SMM driver's policy table (the event is closed first).
VOID EFIAPI OnSmmReadyForPolicy(EFI_EVENT Event, VOID *Context);

// --- services (runtime_services.cpp) -----------------------------------------------------
// The gRT and gBS entries: the UEFI statuses of each service, and EFI_ACCESS_DENIED when
// the critical section is held (a call from an interrupt or event during another one).
EFI_STATUS EFIAPI RuntimeGetVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes,
                                     UINTN *DataSize, VOID *Data);
EFI_STATUS EFIAPI RuntimeGetNextVariableName(UINTN *NameSize, CHAR16 *Name, EFI_GUID *Guid);
EFI_STATUS EFIAPI RuntimeSetVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 Attributes,
                                     UINTN DataSize, const VOID *Data);
EFI_STATUS EFIAPI RuntimeQueryVariableInfo(UINT32 Attributes, UINT64 *MaximumStorageSize,
                                           UINT64 *RemainingStorageSize, UINT64 *MaximumVariableSize);
EFI_STATUS EFIAPI RuntimeGetNextHighMonotonicCount(UINT32 *HighCount);
EFI_STATUS EFIAPI GetNextMonotonicCount(UINT64 *Count);
// Applies the SMM driver's changed-store bits (or switches to forwarded reads).
VOID SyncFromSmm();
// Sends the writes held during the take-over to the SMM driver, in their order, at the
// first service call once it can be reached (not from inside the take-over's SMI).
VOID ReplayHeldWrites();

// --- entry and events (dxe_entry.cpp) ----------------------------------------------------
// Called once by the SMM driver at the end of its take-over: EFI_SUCCESS (writes are
// forwarded from now on); EFI_ALREADY_STARTED; EFI_UNSUPPORTED  no communication buffer;
// LocateProtocol's error for MM communication.
EFI_STATUS EFIAPI OnNvramSmmReady();

}  // namespace var_store_dxe

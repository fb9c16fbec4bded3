// Variable policies: per variable (or per vendor GUID) rules on size and attributes and a
// lock, kept by the SMM driver and reached from DXE through the variable-policy protocol,
// whose calls travel to SMM as "VCPC" messages.
#pragma once

#include "uefi/uefi_base.h"

namespace var_store {

// The DXE protocol (the client that forwards to SMM) and the SMM driver's own interface.
inline constexpr EFI_GUID gEdkiiVariablePolicyProtocolGuid = {
    0x81D1675C, 0x86F6, 0x48DF, {0xBD, 0x95, 0x9A, 0x6E, 0x4F, 0x09, 0x25, 0xC3}};
inline constexpr EFI_GUID gNvramSmmPolicyProtocolGuid = {
    0x5640E7E6, 0xC937, 0x4952, {0xBA, 0x87, 0x95, 0x6B, 0x51, 0x42, 0x31, 0xED}};
// The SMI handler's GUID of the policy messages.
inline constexpr EFI_GUID gNvramPolicyCommunicationGuid = {
    0x3B1E8A52, 0x6C4D, 0x4F07, {0x9A, 0x2E, 0x51, 0xC8, 0x0D, 0x7F, 0x64, 0x93}};

inline constexpr UINT64 NVRAM_POLICY_PROTOCOL_REVISION = 0x10000;
inline constexpr UINT64 NVRAM_SMM_POLICY_PROTOCOL_REVISION = 0x20000;
inline constexpr UINT32 NVRAM_POLICY_ENTRY_VERSION = 0x10000;

inline constexpr UINT8 NVRAM_POLICY_NO_LOCK = 0;
inline constexpr UINT8 NVRAM_POLICY_LOCK_NOW = 1;
inline constexpr UINT8 NVRAM_POLICY_LOCK_ON_CREATE = 2;
inline constexpr UINT8 NVRAM_POLICY_LOCK_ON_VAR_STATE = 3;
inline constexpr UINT32 NVRAM_POLICY_NO_MAX_SIZE = 0xFFFFFFFF;

#pragma pack(push, 1)
// One policy. The variable's UCS-2 name (terminated) runs from OffsetToName to Size; an
// entry without a name (OffsetToName == Size) covers every variable of its namespace. A
// lock-on-state entry carries NVRAM_POLICY_LOCK_ON_STATE and its name before the name.
struct NVRAM_POLICY_ENTRY {
  UINT32 Version;
  UINT16 Size;
  UINT16 OffsetToName;
  EFI_GUID Namespace;
  UINT32 MinSize;
  UINT32 MaxSize;
  UINT32 AttributesMustHave;
  UINT32 AttributesCantHave;
  UINT8 LockPolicyType;
  UINT8 Reserved[3];
};
static_assert(sizeof(NVRAM_POLICY_ENTRY) == 44);
static_assert(offsetof(NVRAM_POLICY_ENTRY, Namespace) == 8 && offsetof(NVRAM_POLICY_ENTRY, LockPolicyType) == 40);

// The variable (terminated UCS-2 name behind this record) whose one-byte value Value locks.
struct NVRAM_POLICY_LOCK_ON_STATE {
  EFI_GUID Namespace;
  UINT8 Value;
  UINT8 Reserved;
};
static_assert(sizeof(NVRAM_POLICY_LOCK_ON_STATE) == 18);
#pragma pack(pop)

// --- messages to the SMM driver -------------------------------------------------------------
inline constexpr UINT32 NVRAM_POLICY_COMM_SIGNATURE = SIGNATURE_32('V', 'C', 'P', 'C');
inline constexpr UINT32 NVRAM_POLICY_COMM_REVISION = 1;
inline constexpr UINT32 NVRAM_POLICY_CMD_DISABLE = 1;
inline constexpr UINT32 NVRAM_POLICY_CMD_IS_ENABLED = 2;
inline constexpr UINT32 NVRAM_POLICY_CMD_REGISTER = 3;
inline constexpr UINT32 NVRAM_POLICY_CMD_DUMP = 4;
inline constexpr UINT32 NVRAM_POLICY_CMD_LOCK = 5;
// The DXE client's communication buffer, the communicate header included.
inline constexpr UINTN NVRAM_POLICY_COMM_BUFFER_SIZE = 0x4000;

// Every message starts with this header; the SMM driver writes Result. Behind it:
// IsEnabled: NVRAM_POLICY_MSG_STATE; Register: the entry (Size bytes, the rest of the
// message); Dump: NVRAM_POLICY_MSG_DUMP and the page.
struct NVRAM_POLICY_COMM_HEADER {
  UINT32 Signature;
  UINT32 Revision;
  UINT32 Command;
  UINT32 Reserved;
  EFI_STATUS Result;
};
static_assert(sizeof(NVRAM_POLICY_COMM_HEADER) == 24 && offsetof(NVRAM_POLICY_COMM_HEADER, Result) == 16);

struct NVRAM_POLICY_MSG_STATE {
  UINT8 State;  // out: 1 enabled
  UINT8 Reserved[7];
};
static_assert(sizeof(NVRAM_POLICY_MSG_STATE) == 8);

// The table as its entries back to back, a page at a time: the page from Offset fills the
// rest of the message; TotalSize and PageSize come back.
struct NVRAM_POLICY_MSG_DUMP {
  UINT32 Offset;
  UINT32 TotalSize;
  UINT32 PageSize;
  UINT32 Reserved;
};
static_assert(sizeof(NVRAM_POLICY_MSG_DUMP) == 16);

// The protocol (DXE revision 0x10000; the SMM interface revision 0x20000 adds two slots).
// Disable, Register and Lock answer EFI_WRITE_PROTECTED once the policies are locked;
// Register also EFI_INVALID_PARAMETER (a malformed entry), EFI_ALREADY_STARTED (a policy for
// that variable exists) and EFI_OUT_OF_RESOURCES (the table is full); Dump EFI_BUFFER_TOO_SMALL
// with the size needed. Through the DXE client every call also answers EFI_UNSUPPORTED
// without the SMM driver, and the MM communication's errors.
struct NVRAM_VARIABLE_POLICY_PROTOCOL {
  UINT64 Revision;
  EFI_STATUS(EFIAPI *DisableVariablePolicy)(VOID);
  EFI_STATUS(EFIAPI *IsVariablePolicyEnabled)(BOOLEAN *State);
  EFI_STATUS(EFIAPI *RegisterVariablePolicy)(const NVRAM_POLICY_ENTRY *Entry);
  EFI_STATUS(EFIAPI *DumpVariablePolicy)(UINT8 *Policy, UINT32 *Size);
  EFI_STATUS(EFIAPI *LockVariablePolicy)(VOID);
};
struct NVRAM_SMM_POLICY_PROTOCOL {
  NVRAM_VARIABLE_POLICY_PROTOCOL Base;
  EFI_STATUS(EFIAPI *GetVariablePolicyInfo)(VOID);                 // EFI_UNSUPPORTED
  EFI_STATUS(EFIAPI *GetLockOnVariableStateVariablePolicyInfo)(VOID);  // EFI_UNSUPPORTED
};

}  // namespace var_store

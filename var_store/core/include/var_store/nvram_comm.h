// What the runtime variable driver and the SMM variable driver share: the MM
// communication messages, the "NvramMailBox" hand-over block, the status word, and the
// protocols that pass between them and the firmware core.
#pragma once

#include "uefi/smm.h"
#include "var_store/nvram_flash_protocol.h"

namespace var_store {

inline constexpr EFI_GUID gNvramCommunicationGuid = {
    0x45AC8863, 0xE3FA, 0x4A38, {0xA2, 0x3C, 0x00, 0xBC, 0xD1, 0x0C, 0xBD, 0x50}};

// The flash services of the firmware core: in DXE the interface itself, in SMM a protocol
// whose member 0 returns it.
inline constexpr EFI_GUID gNvramFlashProtocolGuid = {
    0x7A3E6B21, 0x5C0D, 0x4E8F, {0x9B, 0x14, 0x2D, 0x63, 0xA8, 0x0F, 0x51, 0xC7}};
inline constexpr EFI_GUID gNvramSmmFlashProtocolGuid = {
    0x7A3E6B22, 0x5C0D, 0x4E8F, {0x9B, 0x14, 0x2D, 0x63, 0xA8, 0x0F, 0x51, 0xC7}};
struct NVRAM_SMM_FLASH_PROTOCOL {
  NVRAM_FLASH_PROTOCOL *(EFIAPI *GetFlash)(VOID);
};

// SMM buffer check: member 0 answers TRUE when [Buffer, Buffer + Length) lies wholly
// outside SMRAM and does not wrap.
inline constexpr EFI_GUID gNvramSmmBufferCheckProtocolGuid = {
    0xDA473D7F, 0x4B31, 0x4D63, {0x92, 0xB7, 0x3D, 0x90, 0x5E, 0xF8, 0x4B, 0x84}};
struct NVRAM_SMM_BUFFER_CHECK_PROTOCOL {
  BOOLEAN(EFIAPI *IsBufferOutsideSmram)(const VOID *Buffer, UINT64 Length);
};

// Installed in DXE by the SMM driver: its interfaces exist, and the take-over is done.
inline constexpr EFI_GUID gNvramSmmInterfacesProtocolGuid = {
    0x93BA1826, 0xDFFB, 0x45DD, {0x82, 0xA7, 0xE7, 0xDC, 0xAA, 0x3B, 0xBD, 0xF3}};
inline constexpr EFI_GUID gNvramSmmReadyProtocolGuid = {
    0x35C7AB69, 0xBDFA, 0x4C86, {0x9E, 0x5E, 0x6B, 0x04, 0xBE, 0x23, 0x78, 0x79}};
inline constexpr EFI_GUID gNvramSmmUpdateProtocolGuid = {
    0xF3224A5E, 0x17A3, 0x47C2, {0xA3, 0x8B, 0x48, 0x14, 0x56, 0x86, 0x3C, 0x74}};
inline constexpr EFI_GUID gEfiSmmVariableProtocolGuid = {
    0xED32D533, 0x99E6, 0x4209, {0x9C, 0xC0, 0x2D, 0x72, 0xCD, 0xD9, 0x98, 0xA7}};
inline constexpr EFI_GUID gNvramSmmRuntimeServicesTableGuid = {
    0x395C33FE, 0x287F, 0x413E, {0xA0, 0x55, 0x80, 0x88, 0xC0, 0xE1, 0xD4, 0x3E}};
inline constexpr EFI_GUID gNvramPeiVariableHobGuid = {
    0x9F7D5E81, 0x252A, 0x40E3, {0x91, 0x06, 0xD3, 0x45, 0x25, 0x50, 0x08, 0xBC}};
inline constexpr EFI_GUID gEdkiiVariableLockProtocolGuid = {
    0xCD3D0A05, 0x9E24, 0x437C, {0xA8, 0x91, 0x1E, 0xE0, 0x53, 0xDB, 0x76, 0x64}};
inline constexpr EFI_GUID gEdkiiVarCheckProtocolGuid = {
    0xAF23B340, 0x97B4, 0x4685, {0x8D, 0x4F, 0xA3, 0xF2, 0x81, 0x69, 0xB2, 0x1D}};
inline constexpr EFI_GUID gEdkiiSmmVarCheckProtocolGuid = {
    0xB0D8F3C1, 0xB7DE, 0x4BC1, {0xBC, 0x89, 0x2F, 0xB5, 0x62, 0xC8, 0xC4, 0x11}};
inline constexpr EFI_GUID gEfiRscHandlerProtocolGuid = {
    0x86212936, 0x0E76, 0x41C8, {0xA0, 0x3A, 0x2A, 0xF2, 0xFC, 0x1C, 0x39, 0xE2}};
// Memory overwrite request (reset-attack mitigation).
inline constexpr EFI_GUID gMorControlGuid = {
    0xE20939BE, 0x32D4, 0x41BE, {0xA1, 0x50, 0x89, 0x7F, 0x85, 0xD4, 0x98, 0x29}};
inline constexpr EFI_GUID gMorLockGuid = {
    0xBB983CCF, 0x151D, 0x40E1, {0xA0, 0x7B, 0x4A, 0x17, 0xBE, 0x16, 0x82, 0x92}};
inline constexpr CHAR16 NVRAM_MOR_NAME[] = u"MemoryOverwriteRequestControl";
inline constexpr CHAR16 NVRAM_MOR_LOCK_NAME[] = u"MemoryOverwriteRequestControlLock";

inline constexpr CHAR16 NVRAM_MAILBOX_NAME[] = u"NvramMailBox";
inline constexpr CHAR16 NVRAM_MONOTONIC_NAME[] = u"MonotonicCounter";
inline constexpr CHAR16 NVRAM_PEI_LIST_NAME[] = u"ZelPeiVarStr";

// Function codes; the SMM side overwrites the code with the EFI_STATUS.
inline constexpr UINT64 NVRAM_FN_GET_VARIABLE = 0xC000000000000000ULL;
inline constexpr UINT64 NVRAM_FN_GET_NEXT_NAME = 0xC000000000000001ULL;
inline constexpr UINT64 NVRAM_FN_SET_VARIABLE = 0xC000000000000002ULL;
inline constexpr UINT64 NVRAM_FN_QUERY_INFO = 0xC000000000000003ULL;
inline constexpr UINT64 NVRAM_FN_REQUEST_TO_LOCK = 0xC000000000000004ULL;
inline constexpr UINT64 NVRAM_FN_EXIT_BOOT_SERVICES = 0xC000000000000005ULL;
inline constexpr UINT64 NVRAM_FN_OS_LOADER_STARTED = 0xC000000000000006ULL;
inline constexpr UINT64 NVRAM_FN_PROPERTY_SET = 0xC000000000000007ULL;
inline constexpr UINT64 NVRAM_FN_PROPERTY_GET = 0xC000000000000008ULL;

#pragma pack(push, 1)
// GetVariable and SetVariable messages: name, then data.
struct NVRAM_MSG_VARIABLE {
  UINT64 Function;
  EFI_GUID Guid;
  UINT32 Attributes;
  UINT32 Reserved;
  UINT64 NameSize;
  UINT64 DataSize;
};
static_assert(sizeof(NVRAM_MSG_VARIABLE) == 48);
static_assert(offsetof(NVRAM_MSG_VARIABLE, Attributes) == 24 && offsetof(NVRAM_MSG_VARIABLE, NameSize) == 32);

struct NVRAM_MSG_NEXT_NAME {
  UINT64 Function;
  UINT64 NameSize;
  EFI_GUID Guid;
};
static_assert(sizeof(NVRAM_MSG_NEXT_NAME) == 32);

struct NVRAM_MSG_QUERY_INFO {
  UINT64 Function;
  UINT32 Attributes;
  UINT32 Reserved;
  UINT64 MaximumStorageSize;
  UINT64 RemainingStorageSize;
  UINT64 MaximumVariableSize;
};
static_assert(sizeof(NVRAM_MSG_QUERY_INFO) == 40);
static_assert(offsetof(NVRAM_MSG_QUERY_INFO, MaximumStorageSize) == 16);

struct NVRAM_MSG_LOCK {
  UINT64 Function;
  UINT64 NameSize;
  EFI_GUID Guid;
};
static_assert(sizeof(NVRAM_MSG_LOCK) == 32);

// The variable-check library's variable property.
struct NVRAM_VAR_CHECK_PROPERTY {
  UINT16 Revision;
  UINT16 Property;
  UINT32 Attributes;
  UINT64 MinSize;
  UINT64 MaxSize;
};
static_assert(sizeof(NVRAM_VAR_CHECK_PROPERTY) == 24);
inline constexpr UINT16 NVRAM_VAR_CHECK_PROPERTY_REVISION = 0x0001;
inline constexpr UINT16 NVRAM_VAR_CHECK_READ_ONLY = 0x0001;

struct NVRAM_MSG_PROPERTY {
  UINT64 Function;
  EFI_GUID Guid;
  UINT64 NameSize;
  NVRAM_VAR_CHECK_PROPERTY Property;
};
static_assert(sizeof(NVRAM_MSG_PROPERTY) == 56);
static_assert(offsetof(NVRAM_MSG_PROPERTY, NameSize) == 24 && offsetof(NVRAM_MSG_PROPERTY, Property) == 32);

// "NvramMailBox": where the SMM driver finds the runtime driver.
struct NVRAM_MAILBOX {
  UINT64 Globals;         // the runtime driver's NVRAM_GLOBALS
  UINT64 OnSmmReady;      // its OnNvramSmmReady
  UINT64 StatusWord;      // its status word
  UINT8 FlashUpdatePending;
  UINT8 EraseOldBank;
  UINT8 Reserved[6];
};
static_assert(sizeof(NVRAM_MAILBOX) == 32);
#pragma pack(pop)

// Status word: low byte, the runtime copies are out of step; high byte, changed stores.
inline constexpr UINT16 NVRAM_STATUS_OUT_OF_STEP = 0x00FF;
inline constexpr UINT16 NVRAM_STATUS_NV_CHANGED = 0x0100;
inline constexpr UINT16 NVRAM_STATUS_VOLATILE_CHANGED = 0x0200;
// With a changed-store bit: records of the SMM driver's stores moved (a rebuild), so the
// runtime driver rebuilds its name cache; without it only appends and state bits changed.
inline constexpr UINT16 NVRAM_STATUS_STORES_MOVED = 0x0400;
// Set by the SMM driver once its take-over has started: the runtime driver holds local
// writes from then on, so nothing is written behind the snapshot SMM adopts.
inline constexpr UINT8 NVRAM_TAKEOVER_STARTED = 0x01;

using NVRAM_ON_SMM_READY = EFI_STATUS(EFIAPI *)(VOID);

}  // namespace var_store

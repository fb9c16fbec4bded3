// SetVariable: the name and attribute rules, the hook chain and the store write path
// (data-only update, new record, delete, or a garbage-collecting rebuild).
#pragma once

#include "var_store/nvram_defaults.h"

namespace var_store {

inline constexpr EFI_GUID gNvramImageSecurityGuid = {
    0xD719B2CB, 0x3D3A, 0x4596, {0xA3, 0xBC, 0xDA, 0xD0, 0x0E, 0x67, 0x65, 0x6F}};
inline constexpr EFI_GUID gNvramReservedWriteGuid = {
    0xB9C2B4F4, 0xBF5F, 0x462D, {0x8A, 0xDF, 0xC5, 0xC7, 0x0A, 0xC3, 0x5D, 0xAD}};
inline constexpr EFI_GUID gNvramHardwareErrorGuid = {
    0x414E6BDD, 0xE47B, 0x47CC, {0xB2, 0x44, 0xBB, 0x61, 0x02, 0x0C, 0xF5, 0x16}};
inline constexpr EFI_GUID gNvramMemoryTypeInfoGuid = {
    0x4C19049F, 0x4137, 0x4DD3, {0x9C, 0x10, 0x8B, 0x97, 0xA8, 0x3F, 0xFD, 0xFA}};
inline constexpr EFI_GUID gNvramMemTypeLockGuid = {
    0x01368881, 0xC4AD, 0x4B1D, {0xB6, 0x31, 0xD5, 0x7A, 0x8E, 0xC8, 0xDB, 0x6B}};

inline constexpr UINT32 NVRAM_REQUEST_TRUSTED = 2;
inline constexpr UINT32 NVRAM_REQUEST_UNTRUSTED = 3;

struct MEMORY_TYPE_INFO_LOCK {
  BOOLEAN KeySet;
  BOOLEAN Locked;
  UINT8 Key[8];
};

struct NVRAM_SET_VARIABLE;
struct NVRAM_AUTH_STATE;

// A SetVariable hook: EFI_UNSUPPORTED passes the request on, anything else ends it.
using NVRAM_SET_VARIABLE_HOOK = EFI_STATUS (*)(NVRAM_SET_VARIABLE *This, const CHAR16 *Name, const EFI_GUID *Guid,
                                               UINT32 Attributes, UINTN DataSize, const VOID *Data);
inline constexpr UINTN NVRAM_SET_VARIABLE_HOOKS = 5;

// What a SetVariable needs around the engine; NULL services are absent.
struct NVRAM_SET_VARIABLE {
  NVRAM_CONTEXT *Context;
  // Between BeginNvramUpdate and EndNvramUpdate: every store write is refused.
  BOOLEAN NvramUpdateInProgress;
  UINT32 RequestSource;  // NVRAM_REQUEST_*
  // The variable-check service (NULL: every variable passes).
  EFI_STATUS (*VariableCheck)(NVRAM_SET_VARIABLE *This, const CHAR16 *Name, const EFI_GUID *Guid,
                              UINT32 Attributes, UINTN DataSize, const VOID *Data, UINT32 RequestSource);
  // The authenticated-variable service: may shorten *Data / *DataSize and update *AuthInfo.
  // *Attributes are the request's (APPEND included); CurrentData is followed by 0xFFFF
  // bytes the service may use for a payload it rewrites. NULL: plain writes pass,
  // authenticated ones get EFI_UNSUPPORTED.
  EFI_STATUS (*VerifyAuthenticatedWrite)(NVRAM_SET_VARIABLE *This, const CHAR16 *Name, const EFI_GUID *Guid,
                                         UINT32 *Attributes, const VOID **Data, UINTN *DataSize,
                                         const VOID *CurrentData, UINTN CurrentSize, NVRAM_AUTH_INFO *AuthInfo);
  // The hook chain in call order; slot 0 is MemoryTypeInfoHook, the Secure Boot hooks
  // fill the rest (NULL slots pass).
  NVRAM_SET_VARIABLE_HOOK Hooks[NVRAM_SET_VARIABLE_HOOKS];
  MEMORY_TYPE_INFO_LOCK MemoryTypeLock;
  // Secure Boot state of the authenticated-variable service (auth_variable.h), or NULL.
  NVRAM_AUTH_STATE *Auth;
};

// Sets This up over Context with the memory-type hook in the chain.
VOID SetVariableInit(NVRAM_SET_VARIABLE *This, NVRAM_CONTEXT *Context);

// The name, attribute and value rules and the variable check:
//   EFI_SUCCESS; EFI_INVALID_PARAMETER  a missing argument, attributes 0x80 and up, a
//   shape the tables refuse, a bad "Timeout" or "PlatformLang"; EFI_UNSUPPORTED  a
//   count-based request the runtime phase cannot take; the variable check's error.
EFI_STATUS ValidateSetVariable(NVRAM_SET_VARIABLE *This, const CHAR16 *Name, const EFI_GUID *Guid,
                               UINT32 Attributes, UINTN DataSize, const VOID *Data);

// The memory-type variables and their lock: EFI_UNSUPPORTED (not one of them, or a write
// that may go on), EFI_SUCCESS (the lock variable, nothing stored), EFI_ACCESS_DENIED
// (locked), EFI_INVALID_PARAMETER (a shape they never take).
EFI_STATUS MemoryTypeInfoHook(NVRAM_SET_VARIABLE *This, const CHAR16 *Name, const EFI_GUID *Guid,
                              UINT32 Attributes, UINTN DataSize, const VOID *Data);

// Validation, the hook chain, then StoreSetVariable; the first answer other than
// EFI_UNSUPPORTED is the result.
EFI_STATUS LocalSetVariable(NVRAM_SET_VARIABLE *This, const CHAR16 *Name, const EFI_GUID *Guid,
                            UINT32 Attributes, UINTN DataSize, const VOID *Data);

// The store write path:
//   EFI_SUCCESS; EFI_DEVICE_ERROR  an NVRAM update is in progress, the store kept being
//   replaced, or flash failed; EFI_OUT_OF_RESOURCES  more than 0xFFFF bytes, a name longer
//   than the store, or no room even after garbage collection; EFI_INVALID_PARAMETER  the
//   rules, or a request that disagrees with the stored variable (store kind, attributes,
//   runtime access); EFI_NOT_FOUND  delete of a variable the writable stores lack;
//   EFI_WRITE_PROTECTED  delete of a defaults variable; EFI_ACCESS_DENIED  a defaults
//   image the guard refuses; the authenticated-write service's error.
EFI_STATUS StoreSetVariable(NVRAM_SET_VARIABLE *This, const CHAR16 *Name, const EFI_GUID *Guid,
                            UINT32 Attributes, UINTN DataSize, const VOID *Data);

}  // namespace var_store

// Authenticated variables and the Secure Boot modes: the mode machine and its derived
// variables, the SetVariable hooks that guard the key and mode variables, the check of
// time-based (and stored count-based) authenticated writes, and the signature-list rules.
//
// What a driver sets up (runtime driver and SMM driver alike):
//   1. AuthVariableInit(&State) once, then the members marked "driver" below
//      (TakeCmosOneShot = AuthCmosOneShot on the board).
//   2. AuthVariableInstall(&SetVar, &State): fills the authenticated-write service and hook
//      slots 1-4 of its NVRAM_SET_VARIABLE.
//   3. AuthVariableStartup(&SetVar) after the stores are open (the SMM driver sets
//      State.Smm first: the derived variables are then only read, not written).
//   4. State.Crypto when the crypto protocol is located (NULL until then: signature checks
//      answer EFI_UNSUPPORTED, writes that need no signature still work).
//   5. State.ReadyToLock := TRUE at ready-to-lock (end of DXE); ExitBootServices is read
//      from the engine's platform (BootServicesRunning), as for every other rule.
//   6. AuthVariableSetPreBootPhase(&SetVar, 2) when the pre-boot protocol arrives and
//      (.., 0) at ReadyToBoot, or a SetVariable of "AuthVarPreBootPhase" with that value
//      (how the runtime driver tells the SMM driver's engine).
//   State.GetTime when the driver has a clock (the runtime driver: gRT->GetTime).
//   7. After every SetVariable: State.ChangedStores names the stores the mode machine wrote
//      itself (derived variables, "DeploymentModeNv", "VendorKeysNv", the PK it deletes);
//      mirror them with the request's own store and clear the member.
#pragma once

#include "var_store/cert_heap.h"
#include "var_store/nvram_set_variable.h"
#include "var_store/var_crypto_protocol.h"

namespace var_store {

inline constexpr EFI_GUID gSecureBootSetupGuid = {
    0x7B59104A, 0xC00D, 0x4158, {0x87, 0xFF, 0xF0, 0x4D, 0x63, 0x96, 0xA9, 0x15}};
inline constexpr EFI_GUID gDeploymentModeNvGuid = {
    0x97E8965F, 0xC761, 0x4F48, {0xB6, 0xE4, 0x9F, 0xFA, 0x9C, 0xB2, 0xA2, 0xD6}};
inline constexpr EFI_GUID gVendorKeysNvGuid = {
    0x550E42E1, 0xB6FA, 0x4E99, {0xBB, 0xD9, 0x1A, 0x90, 0x1F, 0x00, 0x1D, 0x7A}};
inline constexpr EFI_GUID gSystemAccessGuid = {
    0xE770BB69, 0xBCB4, 0x4D04, {0x9E, 0x97, 0x23, 0xFF, 0x94, 0x56, 0xFE, 0xAC}};
inline constexpr EFI_GUID gAuthVarPreBootProtocolGuid = {
    0x3AA83745, 0x9454, 0x4F7A, {0xA7, 0xC0, 0x90, 0xDB, 0xD0, 0x2F, 0xAB, 0x8E}};
inline constexpr EFI_GUID gEfiCertPkcs7Guid = {
    0x4AAFD29D, 0x68DF, 0x49EE, {0x8A, 0xA9, 0x34, 0x7D, 0x37, 0x56, 0x65, 0xA7}};
inline constexpr EFI_GUID gEfiCertRsa2048Sha256Guid = {
    0xA7717414, 0xC616, 0x4977, {0x94, 0x20, 0x84, 0x47, 0x12, 0xA7, 0x35, 0xBF}};
inline constexpr EFI_GUID gEfiCertX509Guid = {
    0xA5C059A1, 0x94E4, 0x4AA7, {0x87, 0xB5, 0xAB, 0x15, 0x5C, 0x2B, 0xF0, 0x72}};
inline constexpr EFI_GUID gEfiCertSha256Guid = {
    0xC1C41626, 0x504C, 0x4092, {0xAC, 0xA9, 0x41, 0xF9, 0x36, 0x93, 0x43, 0x28}};
inline constexpr EFI_GUID gEfiCertRsa2048Guid = {
    0x3C5766E8, 0x269C, 0x4E34, {0xAA, 0x14, 0xED, 0x77, 0x6E, 0x85, 0xB3, 0xB6}};

inline constexpr UINT32 SECURE_BOOT_MODE_USER = 0;
inline constexpr UINT32 SECURE_BOOT_MODE_SETUP = 1;
inline constexpr UINT32 SECURE_BOOT_MODE_AUDIT = 2;
inline constexpr UINT32 SECURE_BOOT_MODE_DEPLOYED = 3;

inline constexpr UINT8 PK_UPDATE_BY_MODE_MACHINE = 2;
inline constexpr UINT8 PK_UPDATE_NONE = 4;

inline constexpr UINT32 NVRAM_AUTH_CHANGED_NV = 0x01;
inline constexpr UINT32 NVRAM_AUTH_CHANGED_VOLATILE = 0x02;

inline constexpr UINTN SIGNATURE_LISTS_MAX_SIZE = 0x20000;
inline constexpr UINTN SIGNATURE_LIST_HEADER_SIZE = 28;
inline constexpr UINTN TIME_AUTH_HEADER_SIZE = 40;  // time stamp and certificate header
inline constexpr UINTN COUNT_AUTH_DESCRIPTOR_SIZE = 560;

// Variable classes of the Secure Boot checks.
inline constexpr UINT32 AUTH_CLASS_PK = 0;
inline constexpr UINT32 AUTH_CLASS_KEK = 1;
inline constexpr UINT32 AUTH_CLASS_IMAGE_SECURITY = 2;
inline constexpr UINT32 AUTH_CLASS_OS_RECOVERY = 3;
inline constexpr UINT32 AUTH_CLASS_DEVDB = 4;
inline constexpr UINT32 AUTH_CLASS_PRIVATE = 5;

struct NVRAM_AUTH_STATE {
  // --- driver ---
  VAR_CRYPTO_PROTOCOL *Crypto;
  BOOLEAN ReadyToLock;
  BOOLEAN Smm;
  // Reads CMOS 0x53 and clears bit 7: TRUE when the bit was set. NULL: no one-shot.
  BOOLEAN (*TakeCmosOneShot)(NVRAM_AUTH_STATE *This);
  // The current time for the PK the mode machine deletes; NULL: the fixed stamp.
  EFI_STATUS (*GetTime)(NVRAM_AUTH_STATE *This, EFI_TIME *Time);
  // --- kept by the mode machine ---
  UINT32 Mode;
  UINT8 PkUpdate;      // PK_UPDATE_*
  UINT8 PreBootPhase;  // "AuthVarPreBootPhase"
  UINT8 VendorKeys;
  UINT32 ChangedStores;  // NVRAM_AUTH_CHANGED_*, cleared by the driver
  CERT_HEAP *Heap;
  alignas(16) UINT8 HeapArea[CERT_HEAP_AREA_SIZE];
};

// The board's one-shot permission for "SecureBootSetup": CMOS register 0x53 bit 7, cleared
// when found set (TRUE). A driver sets State.TakeCmosOneShot to it.
BOOLEAN AuthCmosOneShot(NVRAM_AUTH_STATE *State);
// Clears State (mode Setup, no crypto) and lays the certificate heap over its area.
VOID AuthVariableInit(NVRAM_AUTH_STATE *State);
// Hooks State into SetVar: the authenticated-write service and hook slots 1-4.
VOID AuthVariableInstall(NVRAM_SET_VARIABLE *SetVar, NVRAM_AUTH_STATE *State);
// Derives the mode from PK and "DeploymentModeNv" and writes the derived variables (the SMM
// driver only reads): EFI_SUCCESS or the first failing write's error.
EFI_STATUS AuthVariableStartup(NVRAM_SET_VARIABLE *SetVar);
// "AuthVarPreBootPhase" := Phase (1 at start, 2 once the pre-boot protocol is there, 0 at
// ReadyToBoot): EFI_SUCCESS or the write's error.
EFI_STATUS AuthVariableSetPreBootPhase(NVRAM_SET_VARIABLE *SetVar, UINT8 Phase);

// The Secure Boot class of a variable (AUTH_CLASS_*).
UINT32 SecureBootVariableClass(const CHAR16 *Name, const EFI_GUID *Guid);
// The one trusted condition that lets custom key management skip signature checks:
// before ExitBootServices and ready-to-lock, an administrator in setup ("SystemAccess" 0)
// with custom mode allowed; or the mode machine's own PK deletion.
BOOLEAN SetupAuthorized(NVRAM_SET_VARIABLE *SetVar);
// PK exists with the time-based attribute.
BOOLEAN PkPresent(NVRAM_SET_VARIABLE *SetVar);
// Moves to mode New and writes the derived variables from the mode table:
//   EFI_SUCCESS; EFI_INVALID_PARAMETER  a current or new mode above 3; the write's error
//   (User -> Audit: PK's deletion error, "DeploymentModeNv" back to User).
EFI_STATUS SecureBootModeTransition(NVRAM_SET_VARIABLE *SetVar, UINT32 New);
// After a PK write: PK present, Setup -> User and Audit -> Deployed; without PK, User and
// Deployed -> Setup. EFI_SUCCESS or the transition's error.
EFI_STATUS UpdateModeAfterPkChange(NVRAM_SET_VARIABLE *SetVar);
// Deletes PK through SetVariable with an empty, unsigned descriptor as the mode machine:
// EFI_SUCCESS (also when PK is absent) or the write's error.
EFI_STATUS DeletePkInternally(NVRAM_SET_VARIABLE *SetVar);

// Checks a value made of EFI_SIGNATURE_LISTs; *Count := lists walked:
//   EFI_SUCCESS; EFI_SECURITY_VIOLATION  size 0, above 0x20000 or no data;
//   EFI_INVALID_PARAMETER  an unknown type, a list or signature size the type does not
//   take, a list that runs past the data or bytes after the last list, a certificate
//   that cannot be parsed; EFI_UNSUPPORTED  an X.509 key that is not RSA of 2048 bits or more.
EFI_STATUS ValidateSignatureLists(NVRAM_AUTH_STATE *State, const VOID *Data, UINTN Size, UINTN *Count);
// Removes from the lists at Data every signature Current already holds (same type, size
// and data after the owner GUID) and the lists left empty; Data must have passed
// ValidateSignatureLists. Returns the new size.
UINTN RemoveKnownSignatures(UINT8 *Data, UINTN Size, const UINT8 *Current, UINTN CurrentSize);

// The authenticated-write service of the store write path (NVRAM_SET_VARIABLE's member):
//   EFI_SUCCESS  *Data / *DataSize now the payload to store, *AuthInfo its counter and
//   key; EFI_ALREADY_STARTED  an APPEND that adds nothing (no write); EFI_UNSUPPORTED  a new
//   count-based write, or no crypto protocol; EFI_INVALID_PARAMETER  both kinds, a key
//   variable that is not non-volatile, bad signature lists, a PK of more than one entry;
//   EFI_SECURITY_VIOLATION  a malformed descriptor, an old time stamp, a signature that
//   does not hold or comes from another key.
EFI_STATUS VerifyAuthenticatedWrite(NVRAM_SET_VARIABLE *SetVar, const CHAR16 *Name, const EFI_GUID *Guid,
                                    UINT32 *Attributes, const VOID **Data, UINTN *DataSize,
                                    const VOID *CurrentData, UINTN CurrentSize, NVRAM_AUTH_INFO *AuthInfo);

// The SetVariable hooks, in chain order (EFI_UNSUPPORTED passes the request on).
EFI_STATUS SecureBootSetupGuard(NVRAM_SET_VARIABLE *SetVar, const CHAR16 *Name, const EFI_GUID *Guid,
                                UINT32 Attributes, UINTN DataSize, const VOID *Data);
EFI_STATUS SecureBootKeyHook(NVRAM_SET_VARIABLE *SetVar, const CHAR16 *Name, const EFI_GUID *Guid,
                             UINT32 Attributes, UINTN DataSize, const VOID *Data);
EFI_STATUS SecureBootModeHook(NVRAM_SET_VARIABLE *SetVar, const CHAR16 *Name, const EFI_GUID *Guid,
                              UINT32 Attributes, UINTN DataSize, const VOID *Data);
// Slot 4 also moves "AuthVarPreBootPhase" forward for a caller that writes it (the runtime
// driver once the SMM driver serves the writes): EFI_SUCCESS; EFI_WRITE_PROTECTED  a move
// back, a delete or after ExitBootServices; EFI_INVALID_PARAMETER  not one byte 0-2 with
// attributes BS|RT.
EFI_STATUS ReadOnlyAuthVariableHook(NVRAM_SET_VARIABLE *SetVar, const CHAR16 *Name, const EFI_GUID *Guid,
                                    UINT32 Attributes, UINTN DataSize, const VOID *Data);

}  // namespace var_store

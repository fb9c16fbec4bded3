/*
 * Publishes flash and SMM buffer-check services through fixed tables, with gPart and gBoard
 * selecting the board behind them. The constructor binds the flash part to the machine's blob and
 * AddHobs describes its two banks. Install sets both globals before it publishes anything, because
 * the forwarders use gPart without a null check. It also registers OnSmmLocked, which swaps five
 * service pointers for wrappers that record calls made from SMM and then forward them through the
 * saved originals.
 */
#include "nvram_board.h"

#include <string>

#include "host/hob_builder.h"
#include "host/protocols.h"
#include "host/smm.h"
#include "var_store/nvram_comm.h"
#include "var_store/nvram_layout.h"

namespace var_store_host {
namespace {

using var_store::NVRAM_FLASH_PROTOCOL;

// The current part's service table (one part is the service at a time) and the board
// whose write hook runs.
NVRAM_FLASH_PROTOCOL *gPart = nullptr;
NvramBoard *gBoard = nullptr;

EFI_STATUS EFIAPI Read(VOID *a, UINTN n, VOID *b) { return gPart->Read(a, n, b); }
EFI_STATUS EFIAPI Erase(VOID *a, UINTN n) { return gPart->Erase(a, n); }
EFI_STATUS EFIAPI Write(VOID *a, UINTN n, VOID *b) {
  // The hook runs before the bytes reach the part, so it sees the flash as it was; an empty hook
  // is skipped because calling an empty std::function throws.
  if (gBoard != nullptr && gBoard->on_flash_write) gBoard->on_flash_write();
  return gPart->Write(a, n, b);
}
EFI_STATUS EFIAPI EnableWrites() { return gPart->EnableWrites(); }
EFI_STATUS EFIAPI DisableWrites() { return gPart->DisableWrites(); }
NVRAM_FLASH_PROTOCOL gFlashService = {Read, Erase, Write, nullptr, EnableWrites, DisableWrites};
// DXE gets this pointer from Install and SMM gets it from GetFlash, so writes by either side pass
// through the same hook.
NVRAM_FLASH_PROTOCOL *gFlashInterface = &gFlashService;

NVRAM_FLASH_PROTOCOL *EFIAPI GetFlash() { return gFlashInterface; }
var_store::NVRAM_SMM_FLASH_PROTOCOL gSmmFlash = {GetFlash};

// Answers FALSE when there is no boot to ask, for an empty range, and for one that wraps: start
// 0xFFFFFFFFFFFFF000 with length 0x2000 sums to 0x1000, below start.
BOOLEAN EFIAPI IsBufferOutsideSmram(const VOID *buffer, UINT64 length) {
  host::Boot *boot = host::Boot::Current();
  uintptr_t start = (uintptr_t)buffer;
  if (boot == nullptr || length == 0 || start + length < start) {
    return FALSE;
  }
  return !boot->Smm().Overlaps(buffer, (size_t)length);
}
var_store::NVRAM_SMM_BUFFER_CHECK_PROTOCOL gBufferCheck = {IsBufferOutsideSmram};

// After SMM ready-to-lock no SMM code may call into DXE: the boot services and variable
// services a driver could reach are wrapped, and a call made from SMM is recorded as a
// violation of the boot (then served, so the test sees what follows).
EFI_LOCATE_PROTOCOL gLocateProtocol = nullptr;
EFI_INSTALL_PROTOCOL_INTERFACE gInstallProtocol = nullptr;
EFI_ALLOCATE_POOL gAllocatePool = nullptr;
EFI_GET_VARIABLE gGetVariable = nullptr;
EFI_SET_VARIABLE gSetVariable = nullptr;

// The wrappers ignore the result, since they forward the call whether or not it was recorded;
// calls from outside SMM leave no record.
bool CalledFromLockedSmm(const char *service) {
  host::Boot *boot = host::Boot::Current();
  if (boot == nullptr || !boot->Smm().InSmm()) return false;
  boot->RecordViolation(std::string("SMM called the DXE service ") + service + " after ready-to-lock");
  return true;
}
EFI_STATUS EFIAPI LockedLocateProtocol(const EFI_GUID *g, VOID *r, VOID **i) {
  CalledFromLockedSmm("LocateProtocol");
  return gLocateProtocol(g, r, i);
}
EFI_STATUS EFIAPI LockedInstallProtocol(EFI_HANDLE *h, const EFI_GUID *g, EFI_INTERFACE_TYPE t, VOID *i) {
  CalledFromLockedSmm("InstallProtocolInterface");
  return gInstallProtocol(h, g, t, i);
}
EFI_STATUS EFIAPI LockedAllocatePool(EFI_MEMORY_TYPE t, UINTN n, VOID **b) {
  CalledFromLockedSmm("AllocatePool");
  return gAllocatePool(t, n, b);
}
EFI_STATUS EFIAPI LockedGetVariable(const CHAR16 *n, const EFI_GUID *g, UINT32 *a, UINTN *s, VOID *d) {
  CalledFromLockedSmm("GetVariable");
  return gGetVariable(n, g, a, s, d);
}
EFI_STATUS EFIAPI LockedSetVariable(const CHAR16 *n, const EFI_GUID *g, UINT32 a, UINTN s, const VOID *d) {
  CalledFromLockedSmm("SetVariable");
  return gSetVariable(n, g, a, s, d);
}

EFI_STATUS EFIAPI OnSmmLocked(const EFI_GUID *, VOID *, EFI_HANDLE) {
  host::Boot *boot = host::Boot::Current();
  if (boot == nullptr) return EFI_SUCCESS;
  EFI_BOOT_SERVICES *bs = boot->BootServices();
  EFI_RUNTIME_SERVICES *rt = boot->RuntimeServices();
  // A second notification must stop here: saving again would store the wrapper as its own
  // original, and it would call itself without end.
  if (bs->LocateProtocol == LockedLocateProtocol) return EFI_SUCCESS;
  gLocateProtocol = bs->LocateProtocol;
  gInstallProtocol = bs->InstallProtocolInterface;
  gAllocatePool = bs->AllocatePool;
  gGetVariable = rt->GetVariable;
  gSetVariable = rt->SetVariable;
  bs->LocateProtocol = LockedLocateProtocol;
  bs->InstallProtocolInterface = LockedInstallProtocol;
  bs->AllocatePool = LockedAllocatePool;
  rt->GetVariable = LockedGetVariable;
  rt->SetVariable = LockedSetVariable;
  // The table headers carry a CRC32 over their contents, which the new pointers have made stale.
  boot->UpdateTableCrcs();
  return EFI_SUCCESS;
}

}  // namespace

NvramBoard::NvramBoard(host::Machine &machine) {
  std::vector<uint8_t> &blob = machine.NvBlob(kFlashBlob);
  // A new or differently sized blob becomes 0x80000 bytes of 0xFF, the erased state; one of the
  // right size keeps its contents.
  if (blob.size() != 2u * kBankSize) blob.assign(2u * kBankSize, 0xFF);
  flash_ = std::make_unique<host::NvramFlash>(blob, kFlashBase, 2u * kBankSize);
}

NvramBoard::~NvramBoard() {
  // An older board may go after a newer one was installed, and the newer one's hook must stay.
  if (gBoard == this) gBoard = nullptr;
}

void NvramBoard::AddHobs(std::vector<uint8_t> *hob_list, uint32_t mode) const {
  // The banks lie back to back: 0xFF000000 and 0xFF000000 + 0x40000 = 0xFF040000.
  var_store::NVRAM_HOB hob{kFlashBase, kFlashBase + kBankSize, kBankSize, mode};
  host::HobBuilder b;
  b.AddGuid(var_store::gNvramHobGuid, &hob, sizeof(hob));
  hob_list->insert(hob_list->end(), b.Bytes().begin(), b.Bytes().end());
}

// Stops at the first failing install and returns its status; what was installed before that stays.
EFI_STATUS NvramBoard::Install(host::Boot &boot) {
  gPart = flash_->Interface();
  gBoard = this;
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = boot.BootServices()->InstallProtocolInterface(
      &handle, &var_store::gNvramFlashProtocolGuid, EFI_NATIVE_INTERFACE, gFlashInterface);
  if (EFI_ERROR(status)) return status;
  EFI_HANDLE smm_handle = nullptr;
  status = boot.Smm().InstallProtocol(&smm_handle, &var_store::gNvramSmmFlashProtocolGuid, EFI_NATIVE_INTERFACE,
                                      &gSmmFlash);
  if (EFI_ERROR(status)) return status;
  status = boot.Smm().InstallProtocol(&smm_handle, &var_store::gNvramSmmBufferCheckProtocolGuid,
                                      EFI_NATIVE_INTERFACE, &gBufferCheck);
  if (EFI_ERROR(status)) return status;
  if (install_crypto) {
    EFI_HANDLE crypto_handle = nullptr;
    status = boot.BootServices()->InstallProtocolInterface(&crypto_handle, &var_store::gVarCryptoProtocolGuid,
                                                           EFI_NATIVE_INTERFACE, crypto_.Protocol());
    if (EFI_ERROR(status)) return status;
    status = boot.Smm().InstallProtocol(&smm_handle, &var_store::gVarSmmCryptoProtocolGuid, EFI_NATIVE_INTERFACE,
                                        crypto_.Protocol());
    if (EFI_ERROR(status)) return status;
  }
  void *registration = nullptr;
  return boot.Smm().RegisterProtocolNotify(&gEfiSmmReadyToLockProtocolGuid, OnSmmLocked, &registration);
}

}  // namespace var_store_host

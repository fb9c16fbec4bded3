#include "nvram_board.h"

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
  if (gBoard != nullptr && gBoard->on_flash_write) gBoard->on_flash_write();
  return gPart->Write(a, n, b);
}
EFI_STATUS EFIAPI EnableWrites() { return gPart->EnableWrites(); }
EFI_STATUS EFIAPI DisableWrites() { return gPart->DisableWrites(); }
NVRAM_FLASH_PROTOCOL gFlashService = {Read, Erase, Write, nullptr, EnableWrites, DisableWrites};
NVRAM_FLASH_PROTOCOL *gFlashInterface = &gFlashService;

NVRAM_FLASH_PROTOCOL *EFIAPI GetFlash() { return gFlashInterface; }
var_store::NVRAM_SMM_FLASH_PROTOCOL gSmmFlash = {GetFlash};

BOOLEAN EFIAPI IsBufferOutsideSmram(const VOID *buffer, UINT64 length) {
  host::Boot *boot = host::Boot::Current();
  uintptr_t start = (uintptr_t)buffer;
  if (boot == nullptr || length == 0 || start + length < start) {
    return FALSE;
  }
  return !boot->Smm().Overlaps(buffer, (size_t)length);
}
var_store::NVRAM_SMM_BUFFER_CHECK_PROTOCOL gBufferCheck = {IsBufferOutsideSmram};

}  // namespace

NvramBoard::NvramBoard(host::Machine &machine) {
  std::vector<uint8_t> &blob = machine.NvBlob(kFlashBlob);
  if (blob.size() != 2u * kBankSize) blob.assign(2u * kBankSize, 0xFF);
  flash_ = std::make_unique<host::NvramFlash>(blob, kFlashBase, 2u * kBankSize);
}

NvramBoard::~NvramBoard() {
  if (gBoard == this) gBoard = nullptr;
}

void NvramBoard::AddHobs(std::vector<uint8_t> *hob_list, uint32_t mode) const {
  var_store::NVRAM_HOB hob{kFlashBase, kFlashBase + kBankSize, kBankSize, mode};
  host::HobBuilder b;
  b.AddGuid(var_store::gNvramHobGuid, &hob, sizeof(hob));
  hob_list->insert(hob_list->end(), b.Bytes().begin(), b.Bytes().end());
}

EFI_STATUS NvramBoard::Install(host::Boot &boot) {
  gPart = reinterpret_cast<NVRAM_FLASH_PROTOCOL *>(flash_->Interface());
  gBoard = this;
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status = boot.BootServices()->InstallProtocolInterface(
      &handle, &var_store::gNvramFlashProtocolGuid, EFI_NATIVE_INTERFACE, gFlashInterface);
  if (EFI_ERROR(status)) return status;
  EFI_HANDLE smm_handle = nullptr;
  status = boot.Smm().InstallProtocol(&smm_handle, &var_store::gNvramSmmFlashProtocolGuid, EFI_NATIVE_INTERFACE,
                                      &gSmmFlash);
  if (EFI_ERROR(status)) return status;
  return boot.Smm().InstallProtocol(&smm_handle, &var_store::gNvramSmmBufferCheckProtocolGuid,
                                    EFI_NATIVE_INTERFACE, &gBufferCheck);
}

}  // namespace var_store_host

// What the variable drivers expect of the firmware core on the host: the NVRAM flash part
// (two banks in the flash part model, its bytes in a machine NV blob so settings survive
// a reset and a restart), the NVRAM hand-off HOB, the flash services in DXE and SMM, and
// the SMM buffer-check service.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "host/boot.h"
#include "host/standins/nvram_flash.h"

namespace var_store_host {

class NvramBoard {
 public:
  static constexpr const char *kFlashBlob = "nvram-flash";
  static constexpr uint64_t kFlashBase = 0xFF000000;
  static constexpr uint32_t kBankSize = 0x40000;  // 256 KB, a main and a backup bank

  // The flash part over the machine's "nvram-flash" blob (an erased part at first).
  explicit NvramBoard(host::Machine &machine);
  ~NvramBoard();
  NvramBoard(const NvramBoard &) = delete;
  NvramBoard &operator=(const NvramBoard &) = delete;
  // The NVRAM hand-off HOB of the earlier phase (the flash region itself is the PCI host
  // bridge's fixed range). Mode is NVRAM_MODE_*.
  void AddHobs(std::vector<uint8_t> *hob_list, uint32_t mode = 0) const;
  // Installs the flash service in DXE, and in SMM the SMM flash service and the buffer
  // check; from SMM ready-to-lock on, a call from SMM into the DXE boot or variable
  // services is recorded as a violation of the boot. EFI_SUCCESS or the install's error.
  EFI_STATUS Install(host::Boot &boot);

  host::NvramFlash &Flash() { return *flash_; }
  // Called before every flash write of either service (a test's interrupt or event).
  std::function<void()> on_flash_write;

 private:
  std::unique_ptr<host::NvramFlash> flash_;
};

}  // namespace var_store_host

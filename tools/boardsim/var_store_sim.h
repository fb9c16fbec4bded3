// The board simulator's variable services: the NVRAM flash part in the state folder, the
// hand-off HOBs that name it, the flash and buffer-check services VarStoreDxe and
// VarStoreSmm need, the FCH's SMI control bytes the critical section programs, and the
// boot log's line for each variable written.
#pragma once

#include <memory>

#include "host/boot.h"
#include "host/devices/fch_registers.h"
#include "nvram_board.h"

namespace boardsim {

class VarStoreSim {
 public:
  explicit VarStoreSim(host::Machine &machine);
  // Adds the HOBs to the boot's configuration.
  void Configure(host::BootConfig &config) const { board_.AddHobs(&config.hob_list); }
  // Installs the services in the new boot, and logs every variable the drivers write:
  // EFI_SUCCESS or the install's error.
  EFI_STATUS Install(host::Boot &boot);

 private:
  var_store_host::NvramBoard board_;
  std::unique_ptr<host::FchRegisterWindow> smi_window_;
};

}  // namespace boardsim

// What a new boot of a saved simulator state reads back through the variable services.
#pragma once

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "host/boot.h"
#include "host/devices/standard_board.h"
#include "host/images.h"
#include "host/smm.h"
#include "image_dir.h"
#include "nv_state.h"
#include "nvram_board.h"

namespace boardsim_test {

// The variable Name of the saved state in StateDir (empty when it cannot be read).
inline std::vector<uint8_t> SavedVariable(const std::string &state_dir, const char16_t *name, const EFI_GUID &guid) {
  host::Machine machine;
  std::string error;
  if (!boardsim::LoadNvState(state_dir, machine, &error)) return {};
  host::BuildStandardBoard(machine, {});
  // The variable drivers find the saved NVRAM flash part as the simulator hands it over.
  var_store_host::NvramBoard nvram(machine);
  host::BootConfig config;
  nvram.AddHobs(&config.hob_list);
  host::Boot boot(machine, std::move(config));
  if (nvram.Install(boot) != EFI_SUCCESS) return {};
  std::vector<uint8_t> data(4096);
  UINTN size = data.size();
  EFI_STATUS status = EFI_NOT_STARTED;
  ImageDirGuard images;
  setenv("FW_IMAGE_DIR", BOARDSIM_TEST_IMAGE_DIR, 1);
  boot.Run([&] {
    boot.Images().Dispatch({"VarStoreDxe"});
    boot.Smm().DispatchSmmDrivers({"VarStoreSmm"});
    status = boot.RuntimeServices()->GetVariable((CHAR16 *)name, (EFI_GUID *)&guid, nullptr, &size, data.data());
  });
  if (EFI_ERROR(status)) return {};
  data.resize(size);
  return data;
}

}  // namespace boardsim_test

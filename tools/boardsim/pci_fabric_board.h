// The board's PCI side in the simulator: the data fabric's services over the machine, the
// memory below the MMIO bottom the configuration token sets, a PCI device tree, and a PCI
// bus driver that enumerates it once the drivers ran. The "short of MMIO" board has a
// graphics card whose 32-bit BARs do not fit under the default MMIO bottom: the first boot
// lowers the bottom and resets cold, the next places every BAR.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "host/standins/amd_fabric_services.h"
#include "host/standins/pci_bus_harness.h"
#include "host/standins/pci_device_tree.h"

#include "host/machine.h"

namespace host {
class Boot;
}  // namespace host

namespace boardsim {

class PciFabricBoard {
 public:
  // Attaches the device tree to machine (once, for every boot of it).
  PciFabricBoard(host::Machine &machine, bool short_of_mmio);
  ~PciFabricBoard();

  // Before the drivers: TOP_MEM and the memory under the committed MMIO bottom, and the
  // fabric services. When ignore_bottom_token is set the bottom never moves (a token that
  // does not take effect). EFI_SUCCESS or the failing install's status.
  EFI_STATUS BeforeDrivers(host::Boot &boot, bool ignore_bottom_token = false);
  // After the drivers: enumerates the buses (outside the boot's Run, so that a reset the
  // host bridge asks for ends the boot afterwards) and prints what was placed.
  const host::standins::PciHarnessResult &AfterDrivers(host::Boot &boot, bool print);

  uint64_t MmioBottom() const { return bottom_; }

 private:
  std::vector<std::unique_ptr<host::PciFunction>> devices_;
  std::unique_ptr<host::standins::FabricServices> fabric_;
  host::standins::PciHarnessResult result_;
  uint64_t bottom_ = 0;
};

}  // namespace boardsim

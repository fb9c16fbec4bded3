// The board's side of the tuning hub in the simulator: the embedded controller's window
// protocol with the controller's "OCOV" record area, and, once the hub has started, the
// platform firmware's calls of the hub's sensor-variable and exported-table slots.
#pragma once

#include <memory>
#include <string>

#include "host/boot.h"
#include "host/devices/tuning_devices.h"
#include "host/standins/ec_mmio_window.h"

namespace boardsim {

class TuningHubHook {
 public:
  TuningHubHook(host::Boot &boot, host::TuningDevices &devices);
  // Installs EC_MMIO_WINDOW_PROTOCOL. Its status.
  EFI_STATUS Install();
  // After the driver Name has run: for the tuning hub, applies "VtSensorVarName" and
  // builds the exported table, printing its address.
  void AfterDriver(const std::string &name);

 private:
  host::Boot &boot_;
  host::TuningDevices &devices_;
  host::standins::EcMmioWindow window_;
};

}  // namespace boardsim

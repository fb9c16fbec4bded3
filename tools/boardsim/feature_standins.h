// The outside tables of the setup program's feature pages on the simulated board: the LED
// controller, the SPD provider over two DDR5 modules, the firmware update tool (newer
// variant) over the machine's flash part, the setup profile store with two slots, and the
// engine's SPD information page.
#pragma once

#include <memory>

#include "host/boot.h"
#include "host/machine.h"
#include "host/standins/setup_engine.h"

namespace boardsim {

class FeatureStandins {
 public:
  explicit FeatureStandins(host::Machine &machine);
  ~FeatureStandins();
  FeatureStandins(const FeatureStandins &) = delete;
  FeatureStandins &operator=(const FeatureStandins &) = delete;
  // Installs the LED protocol, names the tables to the engine, adds its SPD information
  // page and takes the SPD keys (Ctrl+S information, Ctrl+D setup).
  void Install(host::Boot &boot, host::SetupEngine &engine);

 private:
  void AddFlashInfo(host::SetupEngine &engine);
  static void AddSpdInfoPage(host::SetupEngine &engine);
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace boardsim

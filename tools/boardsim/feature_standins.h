// The outside tables of the setup program's feature pages on the simulated board: the LED
// controller, the SPD provider over two DDR5 modules, the firmware update tool (newer
// variant) over the machine's flash part and the setup profile store with two slots.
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
  // Installs the LED protocol and names the tables to the engine.
  void Install(host::Boot &boot, host::SetupEngine &engine);

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

}  // namespace boardsim

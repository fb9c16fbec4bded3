// The setup stage of a simulated boot: the platform pieces the setup program needs
// (form browser, boot data, protected store, theme plug-in, pointing device), the setup
// engine with the board's form, and the run of the setup program inside the engine.
#pragma once

#include <cstdint>
#include <memory>

#include "host/boot.h"
#include "host/machine.h"

namespace boardsim {

struct SetupStageParts;

class SetupStage {
 public:
  SetupStage();
  ~SetupStage();
  // Installs the platform pieces of this boot (before the drivers start).
  void Install(host::Boot &boot, host::Machine &machine);
  // Starts the setup program when its table is installed and runs it inside the engine
  // until it exits. A headless run ends the boot as idle at end_ns of virtual time.
  // Save and exit resets the machine, as the board's firmware does.
  void Run(host::Boot &boot, host::Machine &machine, uint64_t end_ns);
  // Takes the platform pieces away again while their boot still exists.
  void Finish();

 private:
  std::unique_ptr<SetupStageParts> parts_;
};

}  // namespace boardsim

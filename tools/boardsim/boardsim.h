// The board simulator: builds the board, boots it with every deliverable that exists and
// shows the screen, in a window or headless.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sensor_steps.h"

namespace boardsim {

struct Options {
  bool help = false;
  bool headless = false;
  bool fresh = false;          // ignore the saved non-volatile state
  bool quiet = false;          // no debug text from the firmware
  bool boot_time = false;      // print the boot's total virtual time at the end
  std::string state_dir = "boardsim-state";
  std::string keys_file;       // input script (see host/console/input_script.h)
  std::string screenshot;      // PNG written at the end of a headless run
  std::string image_dir;       // where the host images are; default: the build's
  std::string cpu = "raphael";  // processor preset
  uint32_t mode = 2;           // graphics mode at power-on (index into the mode list)
  uint32_t max_boots = 4;      // resets followed before the simulator gives up
  uint64_t run_ms = 1000;      // headless: virtual time run after the key script
  std::vector<SensorStep> sensor_steps;  // --temperature: sensor changes during the run
  bool pci_short_of_mmio = false;  // a PCI tree whose 32-bit BARs need a lower MMIO bottom
  bool pci_bottom_fixed = false;   // the MMIO bottom token never takes effect
};

// Parses argv. False with a message when an option is unknown or its value is bad.
bool ParseOptions(int argc, char **argv, Options *options, std::string *error);
const char *HelpText();

// Drivers in dispatch order: variable services first, the setup program last. Each
// entry is an image name; the CBS bridge that serves the preset's processor is chosen.
std::vector<std::string> DispatchOrder(const std::string &cpu_preset);

// Runs the simulator; returns the process exit code.
int Run(const Options &options);

}  // namespace boardsim

// Changes of the simulated board's temperature sensors at set times of a run
// (--temperature MS:CHANNEL:CELSIUS): the EC environment controller's channel reads the new
// temperature from MS virtual milliseconds after the input script started.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/devices/tuning_devices.h"
#include "host/virtual_clock.h"

namespace boardsim {

struct SensorStep {
  uint64_t at_ms;
  uint32_t channel;  // 0 processor, 2 board
  uint8_t celsius;
};

// "MS:CHANNEL:CELSIUS" (channel below 8, CELSIUS up to 150); false for anything else.
bool ParseSensorStep(const std::string &text, SensorStep *step);
// Sets an alarm on Clock for every step, Start being the script's start.
void ScheduleSensorSteps(host::VirtualClock &clock, uint64_t start_ns, host::TuningDevices &devices,
                         const std::vector<SensorStep> &steps);

}  // namespace boardsim

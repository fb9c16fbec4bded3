#include "sensor_steps.h"

#include <cstdlib>

#include "host/devices/environment_controllers.h"

namespace boardsim {

bool ParseSensorStep(const std::string &text, SensorStep *step) {
  uint64_t parts[3] = {};
  const uint64_t limits[3] = {24ull * 3600 * 1000, 7, 150};
  size_t at = 0;
  for (int i = 0; i < 3; i++) {
    const size_t end = i < 2 ? text.find(':', at) : text.size();
    if (end == std::string::npos || end == at || end - at > 12) return false;
    for (size_t c = at; c < end; c++)
      if (text[c] < '0' || text[c] > '9') return false;
    parts[i] = std::strtoull(text.substr(at, end - at).c_str(), nullptr, 10);
    if (parts[i] > limits[i]) return false;
    at = end + 1;
  }
  *step = {parts[0], (uint32_t)parts[1], (uint8_t)parts[2]};
  return true;
}

void ScheduleSensorSteps(host::VirtualClock &clock, uint64_t start_ns, host::TuningDevices &devices,
                         const std::vector<SensorStep> &steps) {
  for (const SensorStep &step : steps) {
    host::EcEnvironmentController *ec = &devices.ec_environment();
    clock.AddAlarm(start_ns + step.at_ms * 1000000ull, [ec, step] { ec->SetTemperature(step.channel, step.celsius); });
  }
}

}  // namespace boardsim

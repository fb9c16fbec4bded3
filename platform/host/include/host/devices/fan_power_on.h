// Power-on contents of the fan-control channels of the board's two hardware-monitor
// controllers, as the parts come out of reset: every fan header runs the board's default
// curve (start point, five rising points, full speed) until firmware programs another.
#pragma once

#include "host/devices/ec_fan_controller.h"
#include "host/devices/environment_controllers.h"

namespace host {

// Loads the default curve of every fan into the channel registers of both controllers.
void LoadFanPowerOnCurves(SioEnvironmentController &sio, EcFanController &ec);
// The same for the embedded controller's headers alone (a controller made on its own).
void LoadEcFanPowerOnCurves(EcFanController &ec);

}  // namespace host

// The board's removable storage: a SATA disk and, after it in the handle order, a USB stick
// whose files live in a folder of the state directory, so that screenshots written by the
// setup program (F12) can be opened on the host.
#pragma once

#include <string>

#include "host/console/console_devices.h"
#include "host/standins/setup_engine.h"

namespace boardsim {

// "<state_dir>/usb-stick".
std::string UsbStickFolder(const std::string &state_dir);
// Adds the disk and the stick to the console's volumes (the folder is made when missing).
// False when the stick's folder cannot be used.
bool AddBoardVolumes(host::ConsoleDevices &console, const std::string &state_dir);
// The engine allows screenshots on this board.
void AllowScreenshots(host::SetupEngine &engine);

}  // namespace boardsim

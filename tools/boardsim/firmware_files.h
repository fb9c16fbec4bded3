// The files of the board's firmware volume: the setup program's TrueType faces and its
// bitmap glyph sets (made at build time from the same face).
#pragma once

#include <memory>

#include "host/boot.h"
#include "host/standins/firmware_volume.h"

namespace boardsim {

// The volume, installed on the boot (NULL when a font file is missing on the host: the
// setup program then draws no text). The caller keeps it for the boot's lifetime.
std::unique_ptr<host::standins::FirmwareVolume> InstallFirmwareFiles(host::Boot &boot);

}  // namespace boardsim

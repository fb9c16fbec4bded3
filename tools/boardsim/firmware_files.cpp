#include "firmware_files.h"

#include <cstdio>

namespace boardsim {
namespace {

constexpr EFI_GUID kGlyphSetFile = {
    0x8A0A450A, 0xBEE9, 0x42C1, {0x95, 0x49, 0x2B, 0xB8, 0x29, 0x6A, 0xB3, 0xC3}};

}  // namespace

std::unique_ptr<host::standins::FirmwareVolume> InstallFirmwareFiles(host::Boot &boot) {
  auto fv = std::make_unique<host::standins::FirmwareVolume>();
  if (!host::standins::AddStandardFonts(*fv)) {
    std::printf("   firmware volume: the packaged fonts are missing\n");
  }
  if (!fv->AddRawFileFrom(kGlyphSetFile, BOARDSIM_GLYPH_SET_FILE)) {
    std::printf("   firmware volume: no glyph sets at %s\n", BOARDSIM_GLYPH_SET_FILE);
  }
  if (EFI_ERROR(fv->Install(boot.BootServices()))) {
    return nullptr;
  }
  return fv;
}

}  // namespace boardsim

// Fan profile files as a drive could hold them. The first byte chooses whether the stored
// CRC-32 is made to match (so the data part is reached) and the rest is the file; a file
// that passes is imported against a board variable.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "features/fan_curve.h"
#include "features/fan_profile.h"
#include "library/crc32.h"

namespace {

uint8_t gVariable[619];

EFI_STATUS EFIAPI Access(BOOLEAN Write, UINTN *Size, UINT8 *Buffer) {
  if (*Size > sizeof(gVariable)) *Size = sizeof(gVariable);
  if (Write) std::memcpy(gVariable, Buffer, *Size);
  else std::memcpy(Buffer, gVariable, *Size);
  return EFI_SUCCESS;
}

FAN_CONTROL_PROTOCOL gFan = {nullptr, nullptr, nullptr, nullptr, Access};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size == 0) return 0;
  bool FixCrc = (Data[0] & 1) != 0;
  std::vector<uint8_t> File(Data + 1, Data + Size);
  if (FixCrc && File.size() >= 8) {
    UINT32 Crc = CalculateCrc32(File.data() + 8, File.size() - 8);
    std::memcpy(File.data() + 4, &Crc, 4);
  }
  std::memset(gVariable, 0, sizeof(gVariable));
  std::memcpy(gVariable, "VTSENSOR", 8);
  gVariable[8] = 0x6B, gVariable[9] = 0x02;
  setup_gui::gFanControl = &gFan;
  UINT8 Current[setup_gui::FAN_PROFILE_DATA_MAX];
  UINT8 Profile[setup_gui::FAN_PROFILE_DATA_MAX];
  std::memcpy(Current, gVariable, sizeof(gVariable));
  UINTN ProfileSize = 0;
  EFI_STATUS Status = setup_gui::ParseFanProfileFile(File.data(), File.size(), Profile, &ProfileSize);
  setup_gui::ImportFanProfile(Status, Current, sizeof(gVariable), Profile, ProfileSize);
  setup_gui::gFanControl = nullptr;
  return 0;
}

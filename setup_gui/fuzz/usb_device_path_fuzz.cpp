// A file system's device path as another driver could install it, looked through for the
// USB node that makes it a screenshot target.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "front_end/screenshot.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  std::vector<uint8_t> Path(Data, Data + Size);  // exactly Size bytes: reads past them trip ASan
  setup_gui::DevicePathHasUsbNode(Size != 0 ? (const EFI_DEVICE_PATH_PROTOCOL *)Path.data() : nullptr, Size);
  return 0;
}

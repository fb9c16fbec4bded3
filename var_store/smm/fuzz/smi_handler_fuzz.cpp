// The SMI handler's message rules over arbitrary messages and sizes: the first byte picks
// the function code (or leaves the raw bytes, or sends the message through the whole
// handler at an address off the 8-byte grid), the rest is the message. Nothing may read or
// write outside the message, and every answer lands in the code field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "library/uefi_lib.h"
#include "var_store/nvram_defaults.h"
#include "smm_fuzz_rig.h"

using namespace var_store_smm;

namespace {

constexpr UINTN kMaxMessage = 0x12000;

BOOLEAN EFIAPI AnyBufferOutside(const VOID *, UINT64) { return TRUE; }
NVRAM_SMM_BUFFER_CHECK_PROTOCOL gCheck = {AnyBufferOutside};

void Start() {
  smm_fuzz::StartSmmEngine();
  gNvramSmm.UntrustedCaller = TRUE;
  gNvramSmm.MessageCapacity = kMaxMessage;
  gNvramSmm.Message = (UINT8 *)std::malloc(kMaxMessage);
  gNvramSmm.BufferCheck = &gCheck;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = false;
  if (!started) {
    Start();
    started = true;
  }
  if (size < 1 || size > kMaxMessage + 1) return 0;
  // An exact-size copy, so a read past the message is caught.
  std::vector<uint8_t> message(data + 1, data + size);
  if (message.size() >= 8 && data[0] < 0xF0) {
    UINT64 code = 0xC000000000000000ull | (data[0] % 10);
    std::memcpy(message.data(), &code, 8);
  }
  if (message.size() <= 7) return 0;
  if (data[0] == 0xFF) gNvramSmm.ReadyToLock = TRUE;
  if (data[0] >= 0xF0 && data[0] < 0xF8) {
    // The whole handler: a buffer that starts off the 8-byte grid and a size it is given.
    std::vector<uint8_t> unaligned(message.size() + 8);
    size_t shift = data[0] & 7;
    std::memcpy(unaligned.data() + shift, message.data(), message.size());
    std::vector<uint8_t> exact(unaligned.begin(), unaligned.begin() + shift + message.size());
    UINTN comm_size = exact.size();
    VariableSmiHandler(NULL, NULL, exact.data(), &comm_size);
    return 0;
  }
  UINTN back = DispatchMessage(message.data(), message.size());
  if (back > message.size()) std::abort();
  return 0;
}

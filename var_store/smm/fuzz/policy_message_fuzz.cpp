// The variable-policy messages over arbitrary bytes: the first byte picks the command (or
// leaves the raw header), the rest is the message on an exact-size SMRAM copy. Whatever a
// message registers is then held against a write named by the message's last bytes, so the
// rules walk every entry that was accepted. Nothing may read or write outside the message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "smm_fuzz_rig.h"
#include "var_store/nvram_policy.h"

using namespace var_store_smm;

namespace {

constexpr size_t kMaxMessage = NVRAM_POLICY_COMM_BUFFER_SIZE - EFI_MM_COMMUNICATE_HEADER_SIZE;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = false;
  if (!started) {
    smm_fuzz::StartSmmEngine();
    started = true;
  }
  if (size < 1 || size > kMaxMessage + 1) return 0;
  VariablePolicyReset();
  std::vector<uint8_t> message(data + 1, data + size);
  if (message.size() >= sizeof(NVRAM_POLICY_COMM_HEADER) && data[0] < 0xF0) {
    NVRAM_POLICY_COMM_HEADER header = {NVRAM_POLICY_COMM_SIGNATURE, NVRAM_POLICY_COMM_REVISION,
                                       (UINT32)(data[0] % 7), 0, 0};
    std::memcpy(message.data(), &header, sizeof header);
  }
  UINTN back = DispatchPolicyMessage(message.data(), message.size());
  if (back > message.size()) std::abort();
  // A write named by the message's tail (a terminated UCS-2 name in SMRAM of its own).
  std::vector<CHAR16> name(1 + (message.size() % 8), 0);
  for (size_t i = 0; i + 1 < name.size(); i++) name[i] = (CHAR16)(u'A' + message[message.size() - 1 - i] % 26);
  EFI_GUID guid;
  std::memset(&guid, message.empty() ? 0 : message.back(), sizeof guid);
  if (message.size() >= sizeof(NVRAM_POLICY_COMM_HEADER) + sizeof(NVRAM_POLICY_ENTRY)) {
    std::memcpy(&guid, message.data() + sizeof(NVRAM_POLICY_COMM_HEADER) + offsetof(NVRAM_POLICY_ENTRY, Namespace),
                sizeof guid);
  }
  VariablePolicyCheck(name.data(), &guid, 0x07, message.size() % 64, NVRAM_REQUEST_UNTRUSTED);
  return 0;
}

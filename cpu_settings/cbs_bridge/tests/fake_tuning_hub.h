// Test support: a recording TUNING_HUB_PROTOCOL with the slots the processor-settings
// drivers call (OC blocks and parameters, option queries, item reads). Blocks hold what a
// test puts there; every call is recorded in order.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tuning_hub/tuning_hub_protocol.h"
#include "tuning_hub/tuning_requests.h"

namespace tuning_fake {

using Bytes = std::vector<uint8_t>;

class FakeTuningHub {
 public:
  FakeTuningHub();  // every block zeroed at its size
  ~FakeTuningHub();
  // Installs the hub on a new handle of the bound boot.
  EFI_STATUS Install();
  TUNING_HUB_PROTOCOL *Protocol() { return &hub_; }

  static size_t BlockSize(uint32_t selector);
  Bytes &Block(uint32_t selector) { return blocks_[selector]; }
  void Put8(uint32_t selector, size_t at, uint8_t v) { blocks_[selector].at(at) = v; }
  void Put16(uint32_t selector, size_t at, uint16_t v);
  void Put32(uint32_t selector, size_t at, uint32_t v);

  // Calls made, e.g. "load 0", "get 10", "set 0", "param 8 1234", "query 307 5", "item 14".
  std::vector<std::string> calls;
  bool oc_supported = true;      // false: every OC slot answers EFI_UNSUPPORTED
  bool option_supported = true;
  std::set<uint32_t> failing_gets;  // selectors whose GetParameterBlock fails
  uint32_t special_value = 0;       // GetParameter of selector 8
  // The option answer for (key, value): the returned Value and whether Flags bit 0 is set.
  std::function<bool(uint32_t key, uint32_t value, uint32_t *answer)> option =
      [](uint32_t, uint32_t v, uint32_t *a) { *a = v * 100; return true; };
  uint32_t item14 = 0;
  bool item_supported = true;

 private:
  static EFI_STATUS EFIAPI GetInterface(TUNING_HUB_PROTOCOL *This, TUNING_SUB_INTERFACE **Sub,
                                        UINT32 Type);
  static EFI_STATUS EFIAPI SetBlock(TUNING_HUB_PROTOCOL *Hub, VOID *Request);
  static EFI_STATUS EFIAPI GetBlock(TUNING_HUB_PROTOCOL *Hub, VOID *Request);
  static EFI_STATUS EFIAPI GetParameter(TUNING_HUB_PROTOCOL *Hub, VOID *Request);
  static EFI_STATUS EFIAPI LoadBlock(TUNING_HUB_PROTOCOL *Hub, VOID *Request);
  static EFI_STATUS EFIAPI QueryOption(TUNING_HUB_PROTOCOL *Hub, VOID *Request);
  static EFI_STATUS EFIAPI ReadItem(TUNING_HUB_PROTOCOL *Hub, VOID *Request);
  static EFI_STATUS EFIAPI Unsupported(TUNING_HUB_PROTOCOL *Hub, VOID *Request);

  TUNING_HUB_PROTOCOL hub_;
  std::map<uint32_t, Bytes> blocks_;
  EFI_HANDLE handle_ = nullptr;
};

}  // namespace tuning_fake

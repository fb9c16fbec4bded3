// Signature lists the OS writes into PK, KEK and the image-security databases: the rules
// and the APPEND that leaves out signatures already stored must stay inside both values,
// and what an APPEND keeps must pass the rules again.
// Input: a 2-byte length L, L bytes of the current value, then the new value.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "var_store/auth_variable.h"

using namespace var_store;

namespace {

NVRAM_AUTH_STATE *State() {
  static NVRAM_AUTH_STATE *state = [] {
    auto *s = static_cast<NVRAM_AUTH_STATE *>(std::aligned_alloc(16, sizeof(NVRAM_AUTH_STATE)));
    AuthVariableInit(s);
    return s;
  }();
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 2 || Size > 0x22000) {
    return 0;
  }
  size_t split = Data[0] | (Data[1] << 8);
  if (split > Size - 2) {
    split = Size - 2;
  }
  // Exactly sized copies: a read past either value is caught.
  std::vector<uint8_t> current(Data + 2, Data + 2 + split);
  std::vector<uint8_t> incoming(Data + 2 + split, Data + Size);
  UINTN count = 0;
  EFI_STATUS current_ok = ValidateSignatureLists(State(), current.data(), current.size(), &count);
  EFI_STATUS incoming_ok = ValidateSignatureLists(State(), incoming.data(), incoming.size(), &count);
  if (incoming_ok != EFI_SUCCESS) {
    return 0;
  }
  // Stored values are walked whether or not they pass the rules.
  (VOID) current_ok;
  UINTN kept = RemoveKnownSignatures(incoming.data(), incoming.size(), current.data(), current.size());
  if (kept > incoming.size()) {
    std::abort();
  }
  if (kept != 0 && ValidateSignatureLists(State(), incoming.data(), kept, &count) != EFI_SUCCESS) {
    std::abort();
  }
  return 0;
}

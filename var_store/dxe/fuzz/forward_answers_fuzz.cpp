// The runtime driver's forwarded calls over the answers that whoever reaches the
// communication buffer (the OS at run time) may leave in it: the first byte picks the call,
// the next two the caller's buffer size, the rest is what the buffer holds when Communicate
// returns. Nothing may be written past the caller's buffers or read past the message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "var_store_dxe.h"

using namespace var_store_dxe;

namespace {

constexpr UINTN kCapacity = 0x1000;

const uint8_t *mAnswer = nullptr;
size_t mAnswerSize = 0;

// The other side: the answer's bytes over the message (the function code among them).
EFI_STATUS EFIAPI Communicate(const EFI_MM_COMMUNICATION2_PROTOCOL *, VOID *, VOID *Virtual, UINTN *) {
  auto *header = static_cast<EFI_MM_COMMUNICATE_HEADER *>(Virtual);
  std::memcpy(header->Data, mAnswer, mAnswerSize < kCapacity ? mAnswerSize : kCapacity);
  return EFI_SUCCESS;
}

EFI_MM_COMMUNICATION2_PROTOCOL mCommunication = {Communicate};

bool Start() {
  auto *buffer = static_cast<EFI_MM_COMMUNICATE_HEADER *>(std::calloc(1, EFI_MM_COMMUNICATE_HEADER_SIZE + kCapacity));
  gNvramDxe.CommBuffer = buffer;
  gNvramDxe.CommBufferPhysical = buffer;
  gNvramDxe.CommSize = EFI_MM_COMMUNICATE_HEADER_SIZE + kCapacity;
  gNvramDxe.CommCapacity = kCapacity;
  gNvramDxe.Communication = &mCommunication;
  return buffer != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const bool kStarted = Start();
  if (!kStarted || size < 3 || size > kCapacity + 3) return 0;
  const uint8_t call = data[0] % 4;
  const size_t caller = (data[1] | (size_t)data[2] << 8) % (2 * kCapacity);
  mAnswer = data + 3;
  mAnswerSize = size - 3;
  EFI_GUID guid = {};
  // Exact-size caller buffers, so that a write past them is caught.
  std::vector<uint8_t> bytes(caller == 0 ? 1 : caller);
  switch (call) {
    case 0: {
      UINTN data_size = caller;
      UINT32 attributes = 0;
      static const CHAR16 kName[] = u"Setup";
      ForwardGetVariable(kName, &guid, &attributes, &data_size, caller == 0 ? nullptr : bytes.data());
      break;
    }
    case 1: {
      // A name buffer of `caller` bytes (at least one character) holding the empty name.
      std::vector<CHAR16> name(caller / sizeof(CHAR16) == 0 ? 1 : caller / sizeof(CHAR16), 0);
      UINTN name_size = name.size() * sizeof(CHAR16);
      ForwardGetNextVariableName(&name_size, name.data(), &guid);
      break;
    }
    case 2: {
      UINT64 maximum = 0, remaining = 0, largest = 0;
      ForwardQueryVariableInfo(7, &maximum, &remaining, &largest);
      break;
    }
    default: {
      static const CHAR16 kName[] = u"Boot0001";
      ForwardSetVariable(kName, &guid, 7, caller, bytes.data());
      break;
    }
  }
  return 0;
}

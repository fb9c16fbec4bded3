// The runtime driver's forwarded calls and its variable-policy client over the answers that
// whoever reaches the communication buffers (the OS at run time) may leave in them: the
// first byte picks the call, the next two the caller's buffer size, the rest is what the
// buffer holds whenever Communicate returns. Nothing may be written past the caller's
// buffers or read past the messages.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/boot.h"
#include "var_store/nvram_policy.h"
#include "var_store_dxe.h"

using namespace var_store_dxe;

namespace {

constexpr UINTN kCapacity = 0x1000;
constexpr UINTN kPolicyCapacity = NVRAM_POLICY_COMM_BUFFER_SIZE - EFI_MM_COMMUNICATE_HEADER_SIZE;

const uint8_t *mAnswer = nullptr;
size_t mAnswerSize = 0;

// The other side: the answer's bytes over the message (the function code or the header's
// result among them), within the buffer the message came in.
EFI_STATUS EFIAPI Communicate(const EFI_MM_COMMUNICATION2_PROTOCOL *, VOID *, VOID *Virtual, UINTN *) {
  auto *header = static_cast<EFI_MM_COMMUNICATE_HEADER *>(Virtual);
  const size_t room = header == gNvramDxe.PolicyBuffer ? kPolicyCapacity : kCapacity;
  std::memcpy(header->Data, mAnswer, mAnswerSize < room ? mAnswerSize : room);
  return EFI_SUCCESS;
}

EFI_MM_COMMUNICATION2_PROTOCOL mCommunication = {Communicate};

struct WORLD {
  host::Machine Machine;
  host::Boot Boot{Machine};
  NVRAM_VARIABLE_POLICY_PROTOCOL *Policy = nullptr;
};

// One boot for every input: the communication buffer of the forwarded calls, and the
// policy client installed as it is once the SMM driver reports ready.
WORLD *Start() {
  auto *world = new WORLD;
  world->Boot.BindLibrary();
  auto *buffer = static_cast<EFI_MM_COMMUNICATE_HEADER *>(std::calloc(1, EFI_MM_COMMUNICATE_HEADER_SIZE + kCapacity));
  gNvramDxe.CommBuffer = buffer;
  gNvramDxe.CommBufferPhysical = buffer;
  gNvramDxe.CommSize = EFI_MM_COMMUNICATE_HEADER_SIZE + kCapacity;
  gNvramDxe.CommCapacity = kCapacity;
  gNvramDxe.Communication = &mCommunication;
  EFI_HANDLE ready = nullptr;
  world->Boot.BootServices()->InstallProtocolInterface(&ready, const_cast<EFI_GUID *>(&gNvramSmmReadyProtocolGuid),
                                                       EFI_NATIVE_INTERFACE, nullptr);
  EFI_EVENT event = nullptr;
  world->Boot.BootServices()->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnSmmReadyForPolicy, nullptr, &event);
  OnSmmReadyForPolicy(event, nullptr);
  VOID *policy = nullptr;
  world->Boot.BootServices()->LocateProtocol(const_cast<EFI_GUID *>(&gEdkiiVariablePolicyProtocolGuid), nullptr,
                                             &policy);
  world->Policy = static_cast<NVRAM_VARIABLE_POLICY_PROTOCOL *>(policy);
  return world;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static WORLD *const kWorld = Start();
  if (kWorld->Policy == nullptr || gNvramDxe.CommBuffer == nullptr || size < 3 || size > kPolicyCapacity + 3) return 0;
  const uint8_t call = data[0] % 6;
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
    case 3: {
      static const CHAR16 kName[] = u"Boot0001";
      ForwardSetVariable(kName, &guid, 7, caller, bytes.data());
      break;
    }
    case 4: {
      UINT32 dump_size = (UINT32)caller;
      kWorld->Policy->DumpVariablePolicy(caller == 0 ? nullptr : bytes.data(), &dump_size);
      break;
    }
    default: {
      BOOLEAN enabled = FALSE;
      kWorld->Policy->IsVariablePolicyEnabled(&enabled);
      break;
    }
  }
  return 0;
}

// The processor gate and the protocol install.
#include "cbs_bridge.h"
#include "library/debug.h"
#include "library/io.h"
#include "library/uefi_lib.h"

namespace cbs_bridge {
namespace {
constexpr UINT32 CPUID_EXTENDED_MAX = 0x80000000;
constexpr UINT32 CPUID_EXTENDED_SIGNATURE = 0x80000001;
}  // namespace

BOOLEAN ProcessorMatchesProfile(const CBS_BUILD_PROFILE &Profile) {
  UINT32 MaxLeaf = 0;
  AsmCpuid(CPUID_EXTENDED_MAX, &MaxLeaf, nullptr, nullptr, nullptr);
  if (MaxLeaf < CPUID_EXTENDED_SIGNATURE) {
    return FALSE;
  }
  UINT32 Signature = 0;
  AsmCpuid(CPUID_EXTENDED_SIGNATURE, &Signature, nullptr, nullptr, nullptr);
  return (Signature & CBS_PROCESSOR_GATE_MASK) == Profile.ProcessorGate;
}

EFI_STATUS InstallCbsBridge(const CBS_BUILD_PROFILE &Profile, CBS_BRIDGE_PROTOCOL *Bridge) {
  if (!ProcessorMatchesProfile(Profile)) {
    return EFI_SUCCESS;
  }
  EFI_HANDLE Handle = nullptr;
  EFI_STATUS Status = gBS->InstallProtocolInterface(&Handle, &gCbsBridgeProtocolGuid,
                                                    EFI_NATIVE_INTERFACE, Bridge);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "CBS: bridge protocol not installed (%r)\n", Status));
  }
  return Status;
}

AMD_CONFIG_TOKEN_PROTOCOL *LocateConfigTokens() {
  VOID *Tokens = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&gAmdConfigTokenProtocolGuid, nullptr, &Tokens))) {
    return nullptr;
  }
  return static_cast<AMD_CONFIG_TOKEN_PROTOCOL *>(Tokens);
}

}  // namespace cbs_bridge

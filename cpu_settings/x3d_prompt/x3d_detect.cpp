// X3D detection over the system management network (SMN), reached through the host
// bridge's index/data registers in the ECAM window.
#include "library/io.h"
#include "library/uefi_lib.h"
#include "x3d_prompt.h"

namespace x3d_prompt {
namespace {
constexpr UINTN SMN_INDEX_ADDRESS = 0xE00000B8;
constexpr UINTN SMN_DATA_ADDRESS = 0xE00000BC;
constexpr UINT32 SMN_DIE_PRESENCE = 0x0005D3BC;
constexpr UINT32 DIE_PRESENT_FIRST_BIT = 22;
constexpr UINT32 DIE_COUNT = 2;
constexpr UINT32 DIE_SHIFT = 25;

struct X3D_PROBE {
  UINT32 Signature;
  UINT32 Address;  // on die 0; die d adds d << 25
  UINT32 Mask;
};
constexpr X3D_PROBE mProbes[] = {
    {X3D_SIGNATURE_FIRST, 0x30081CE0, 0x07800000},
    {X3D_SIGNATURE_SECOND, 0x304A0064, 0x1C000000},
};

UINT32 SmnRead(UINT32 Address) {
  MmioWrite32(SMN_INDEX_ADDRESS, Address);
  return MmioRead32(SMN_DATA_ADDRESS);
}
}  // namespace

UINT32 ProcessorSignature() {
  UINT32 Eax = 0;
  AsmCpuid(0x80000001, &Eax, nullptr, nullptr, nullptr);
  return Eax & X3D_GATE_MASK;
}

BOOLEAN DetectX3dProcessor(UINT32 Signature) {
  const X3D_PROBE *Probe = nullptr;
  for (const X3D_PROBE &P : mProbes) {
    if (P.Signature == Signature) Probe = &P;
  }
  if (Probe == nullptr) return FALSE;
  const UINT32 Dies = SmnRead(SMN_DIE_PRESENCE);
  for (UINT32 Die = 0; Die < DIE_COUNT; ++Die) {
    if ((Dies & (1u << (DIE_PRESENT_FIRST_BIT + Die))) == 0) continue;
    if ((SmnRead(Die << DIE_SHIFT | Probe->Address) & Probe->Mask) != 0) return TRUE;
  }
  return FALSE;
}

}  // namespace x3d_prompt

#include "host/devices/cpu_presets.h"

#include <cstring>

namespace host {
namespace {
constexpr uint64_t kPstateEnable = 1ull << 63;

// Family 19h: frequency = FID x 200 / DID MHz (FID bits 0-7, DID bits 8-13), VID bits 14-21.
constexpr uint64_t Family19Pstate(unsigned mhz, unsigned vid) {
  return kPstateEnable | (uint64_t)vid << 14 | 8u << 8 | (mhz * 8 / 200);
}
// Family 1Ah: frequency = bits 0-11 x 5 MHz, VID bits 14-21.
constexpr uint64_t Family1APstate(unsigned mhz, unsigned vid) {
  return kPstateEnable | (uint64_t)vid << 14 | (mhz / 5);
}

constexpr CpuPreset kPresets[] = {
    {"raphael", "AMD Ryzen 7 7700X 8-Core Processor", 0x19, 0x61, 2, 16, 0, 0x0A601206,
     Family19Pstate(4500, 0x48)},
    {"phoenix", "AMD Ryzen 7 8700G w/ Radeon 780M Graphics", 0x19, 0x75, 2, 16, 0, 0x0A705206,
     Family19Pstate(4200, 0x4C)},
    {"phoenix_mobile", "AMD Ryzen 7 7840HS w/ Radeon 780M Graphics", 0x19, 0x74, 1, 16, 1,
     0x0A704107, Family19Pstate(3800, 0x50)},
    {"granite_ridge", "AMD Ryzen 9 9950X 16-Core Processor", 0x1A, 0x44, 0, 32, 0, 0x0B404023,
     Family1APstate(4300, 0x48)},
    {"krackan_point", "AMD Ryzen AI 7 350 w/ Radeon 860M", 0x1A, 0x60, 0, 16, 1, 0x0B600032,
     Family1APstate(2000, 0x58)},
};
static_assert(Family19Pstate(4500, 0) == (kPstateEnable | 0x8B4));
static_assert(Family1APstate(4300, 0) == (kPstateEnable | 860));

// Four ASCII characters as the register holds them (first character in the low byte).
constexpr uint32_t Chars(const char (&s)[5]) {
  return (uint32_t)(uint8_t)s[0] | (uint32_t)(uint8_t)s[1] << 8 | (uint32_t)(uint8_t)s[2] << 16 |
         (uint32_t)(uint8_t)s[3] << 24;
}

// Feature words of the recent desktop cores (SSE3..RDRAND, the AMD64 extensions). OSXSAVE
// (leaf 1 ECX bit 27) is set: the board's firmware has enabled the XSAVE register state by the
// time drivers run. Leaf 7 holds AVX2, BMI, AVX-512 (EBX) and VAES, GFNI (ECX).
constexpr uint32_t kLeaf1Ecx = 0x7EF8320B, kLeaf1Edx = 0x178BFBFF;
constexpr uint32_t kLeaf7Ebx = 0xF1BF97A9, kLeaf7Ecx = 0x00405FCE, kLeaf7Edx = 0x00000010;
constexpr uint32_t kExtEcx = 0x75C237FF, kExtEdx = 0x2FD3FBFF;
}  // namespace

std::span<const CpuPreset> CpuPresets() { return kPresets; }

const CpuPreset *FindCpuPreset(std::string_view name) {
  for (const auto &p : kPresets)
    if (name == p.name) return &p;
  return nullptr;
}

void ApplyCpuPreset(Machine &m, const CpuPreset &p) {
  constexpr uint32_t kAnySubleaf = 0xFFFFFFFFu;
  const uint32_t auth = Chars("Auth"), enti = Chars("enti"), camd = Chars("cAMD");
  const uint32_t sig = CpuSignature(p.family, p.model, p.stepping);

  m.SetCpuid(0, kAnySubleaf, {0x10, auth, camd, enti});
  m.SetCpuid(1, kAnySubleaf, {sig, (uint32_t)p.threads << 16 | 8u << 8, kLeaf1Ecx, kLeaf1Edx});
  m.SetCpuid(7, 0, {0, kLeaf7Ebx, kLeaf7Ecx, kLeaf7Edx});
  m.SetCpuid(0x80000000, kAnySubleaf, {0x80000028, auth, camd, enti});
  m.SetCpuid(0x80000001, kAnySubleaf, {sig, (uint32_t)p.package_type << 28, kExtEcx, kExtEdx});
  char brand[48] = {};
  std::strncpy(brand, p.brand, sizeof(brand) - 1);
  for (uint32_t i = 0; i < 3; ++i) {
    uint32_t r[4];
    std::memcpy(r, brand + 16 * i, 16);
    m.SetCpuid(0x80000002 + i, kAnySubleaf, {r[0], r[1], r[2], r[3]});
  }
  m.SetCpuid(0x80000008, kAnySubleaf, {0x3030, 0, (uint32_t)(p.threads - 1), 0});

  m.SetMsr(kMsrApicBase, 0xFEE00000ull | 1u << 11 | 1u << 8);  // enabled, bootstrap processor
  m.SetMsr(kMsrPatchLevel, p.patch_level);
  m.SetMsr(kMsrHwcr, 0x09000011);
  m.SetMsr(kMsrTopMem, 0x80000000ull);
  m.SetMsr(kMsrTopMem2, 0x480000000ull);
  unsigned bus_bits = 0;
  while (bus_bits < 8 && (1u << bus_bits) < (unsigned)m.EcamLastBus() + 1) ++bus_bits;
  m.SetMsr(kMsrMmioConfigBase, m.EcamBase() | bus_bits << 2 | 1);
  m.SetMsr(kMsrPstateLimit, 2u << 4);  // P0-P2 available
  m.SetMsr(kMsrPstateControl, 0);
  m.SetMsr(kMsrPstate0, p.pstate0);
  // P1 and P2 at lower frequencies.
  bool fam19 = p.family == 0x19;
  m.SetMsr(kMsrPstate0 + 1, fam19 ? Family19Pstate(2900, 0x70) : Family1APstate(2900, 0x70));
  m.SetMsr(kMsrPstate0 + 2, fam19 ? Family19Pstate(1600, 0x90) : Family1APstate(1600, 0x90));
}

}  // namespace host

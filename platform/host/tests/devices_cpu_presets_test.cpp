#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/devices/standard_board.h"

namespace host {
namespace {

struct PresetCase {
  const char *name;
  unsigned family, model;
  uint32_t gate;  // CPUID 0x80000001 EAX masked with 0x0FFF0F00, as drivers check it
  unsigned p0_mhz;
  const char *brand;
};

class CpuPresetTest : public ::testing::TestWithParam<PresetCase> {};

TEST_P(CpuPresetTest, IdentityReadsBackAsDriversDecodeIt) {
  const PresetCase &c = GetParam();
  Machine machine;
  BoardOptions options;
  options.cpu_preset = c.name;
  StandardBoard &board = BuildStandardBoard(machine, options);
  ASSERT_NE(board.cpu(), nullptr);

  uint32_t r[4];
  machine.Cpuid(0, 0, r);
  char vendor[13] = {};
  std::memcpy(vendor, &r[1], 4);
  std::memcpy(vendor + 4, &r[3], 4);
  std::memcpy(vendor + 8, &r[2], 4);
  EXPECT_STREQ(vendor, "AuthenticAMD");

  machine.Cpuid(1, 0, r);
  uint32_t sig = r[0];
  unsigned family = ((sig >> 8) & 0xF) + ((sig >> 20) & 0xFF);
  unsigned model = ((sig >> 16) & 0xF) << 4 | ((sig >> 4) & 0xF);
  EXPECT_EQ(family, c.family);
  EXPECT_EQ(model, c.model);
  // The vector features drivers choose code paths by: SSSE3, SSE4.1, AVX with OSXSAVE (the
  // register state enabled), AVX2 in leaf 7.
  constexpr uint32_t kVectorEcx = 1u << 9 | 1u << 19 | 1u << 27 | 1u << 28;
  EXPECT_EQ(r[2] & kVectorEcx, kVectorEcx);
  machine.Cpuid(0, 0, r);
  EXPECT_GE(r[0], 7u);
  machine.Cpuid(7, 0, r);
  EXPECT_NE(r[1] & 1u << 5, 0u);
  machine.Cpuid(0x80000001, 0, r);
  EXPECT_EQ(r[0], sig);
  EXPECT_EQ(r[0] & 0x0FFF0F00u, c.gate);

  std::string brand;
  for (uint32_t leaf = 0x80000002; leaf <= 0x80000004; ++leaf) {
    machine.Cpuid(leaf, 0, r);
    brand.append(reinterpret_cast<const char *>(r), 16);
  }
  EXPECT_STREQ(brand.c_str(), c.brand);

  uint64_t p0 = machine.ReadMsr(kMsrPstate0);
  EXPECT_TRUE(p0 >> 63);
  unsigned mhz = c.family == 0x19 ? (unsigned)(p0 & 0xFF) * 200 / (unsigned)((p0 >> 8) & 0x3F)
                                  : (unsigned)(p0 & 0xFFF) * 5;
  EXPECT_EQ(mhz, c.p0_mhz);
  EXPECT_NE(machine.ReadMsr(kMsrPatchLevel), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Presets, CpuPresetTest,
    ::testing::Values(
        PresetCase{"raphael", 0x19, 0x61, 0x00A60F00, 4500, "AMD Ryzen 7 7700X 8-Core Processor"},
        PresetCase{"phoenix", 0x19, 0x75, 0x00A70F00, 4200,
                   "AMD Ryzen 7 8700G w/ Radeon 780M Graphics"},
        PresetCase{"phoenix_mobile", 0x19, 0x74, 0x00A70F00, 3800,
                   "AMD Ryzen 7 7840HS w/ Radeon 780M Graphics"},
        PresetCase{"granite_ridge", 0x1A, 0x44, 0x00B40F00, 4300,
                   "AMD Ryzen 9 9950X 16-Core Processor"},
        PresetCase{"krackan_point", 0x1A, 0x60, 0x00B60F00, 2000,
                   "AMD Ryzen AI 7 350 w/ Radeon 860M"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CpuPresetMsrTest, MmioConfigBaseDescribesTheMachinesEcam) {
  Machine machine;
  machine.SetEcam(0xF0000000ull, 63);
  ApplyCpuPreset(machine, *FindCpuPreset("granite_ridge"));
  uint64_t v = machine.ReadMsr(kMsrMmioConfigBase);
  EXPECT_EQ(v & 1, 1u) << "enabled";
  EXPECT_EQ((v >> 2) & 0xF, 6u) << "64 buses";
  EXPECT_EQ(v & ~0xFFFFFull, 0xF0000000ull);
  uint32_t r[4];
  machine.Cpuid(0x80000008, 0, r);
  EXPECT_EQ((r[2] & 0xFF) + 1, 32u);
}

TEST(CpuPresetMsrTest, UnknownNameLeavesTheProcessorAlone) {
  Machine machine;
  BoardOptions options;
  options.cpu_preset = "no_such_part";
  StandardBoard &board = BuildStandardBoard(machine, options);
  EXPECT_EQ(board.cpu(), nullptr);
  EXPECT_FALSE(machine.IsMsrKnown(kMsrPstate0));
}

}  // namespace
}  // namespace host

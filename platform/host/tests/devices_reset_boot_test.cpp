// A reset through port 0xCF9 from inside a boot: what the next boot on the machine finds.
#include <gtest/gtest.h>

#include <cstring>

#include "host/boot.h"
#include "host/devices/standard_board.h"
#include "host/memory.h"
#include "library/io.h"
#include "library/memory_allocation.h"

namespace host {
namespace {

constexpr uint64_t kMs = 1000000;

struct ResetPortCase {
  const char *name;
  uint8_t value;
  ResetKind kind;
};

class ResetBootTest : public ::testing::TestWithParam<ResetPortCase> {};

// What a driver of the first boot does before it resets the board.
void FirstBootDriver(uint8_t reset_value, void **pool) {
  IoWrite8(0x80, 0x11);
  IoWrite8(0x72, 0xC0);
  IoWrite8(0x73, 0x5A);  // a flag in the upper CMOS bank
  IoWrite8(0x70, 0x40);
  IoWrite8(0x71, 0xA5);
  IoWrite8(0x21, 0x00);  // unmask everything
  MmioWrite32(0xFED00010, 1);  // HPET counting
  *pool = AllocatePool(64);
  if (*pool != nullptr) std::memset(*pool, 0xCC, 64);
  IoWrite8(0xCF9, reset_value);
  IoWrite8(0x80, 0x12);  // never reached
}

TEST_P(ResetBootTest, CmosSurvivesTheResetAndBootMemoryDoesNot) {
  Machine machine;
  StandardBoard &board = BuildStandardBoard(machine, {});
  void *pool = nullptr;
  RtcDateTime before;
  {
    Boot boot(machine);
    boot.BindLibrary();
    board.rtc().Set({2026, 12, 26, 6, 30, 0});
    ResetKind kind = boot.Run([&] {
      machine.Clock().Advance(300 * kMs);
      FirstBootDriver(GetParam().value, &pool);
    });
    EXPECT_EQ(kind, GetParam().kind);
    ASSERT_NE(pool, nullptr);
    EXPECT_TRUE(boot.Memory().Find(pool).has_value());
    machine.Clock().Advance(2000 * kMs);  // the board takes a while to come back
    before = board.rtc().Now();
  }

  Boot second(machine);
  second.BindLibrary();
  EXPECT_EQ(machine.BootCount(), 2u);
  uint8_t upper = 0, lower = 0;
  uint32_t hpet_config = 1, pm = 0;
  uint8_t mask = 0;
  ResetKind kind = second.Run([&] {
    IoWrite8(0x72, 0xC0);
    upper = IoRead8(0x73);
    IoWrite8(0x70, 0x40);
    lower = IoRead8(0x71);
    hpet_config = MmioRead32(0xFED00010);
    pm = IoRead32(0x808);
    mask = IoRead8(0x21);
    IoWrite8(0x80, 0x21);
  });
  EXPECT_EQ(kind, ResetKind::None);
  EXPECT_EQ(upper, 0x5A);
  EXPECT_EQ(lower, 0xA5);
  EXPECT_EQ(machine.NvBlob("cmos")[0xC0], 0x5A);
  // The first boot's pool block is gone with its boot.
  EXPECT_FALSE(second.Memory().Find(pool).has_value());
  // Volatile devices came back at their reset values; the RTC kept its time.
  EXPECT_EQ(hpet_config, 0u);
  EXPECT_LT(pm, 3580u) << "restarted at 0, a few port accesses ago";
  EXPECT_EQ(mask, 0xFF);
  EXPECT_EQ(board.rtc().Now(), before);
  EXPECT_EQ(before.minute, 30);
  EXPECT_EQ(before.second, 2);
  EXPECT_EQ(board.post_codes().ValuesOfBoot(1), std::vector<uint32_t>{0x11});
  EXPECT_EQ(board.post_codes().ValuesOfBoot(2), std::vector<uint32_t>{0x21});
}

INSTANTIATE_TEST_SUITE_P(ResetPort, ResetBootTest,
                         ::testing::Values(ResetPortCase{"Hard", 0x06, ResetKind::Warm},
                                           ResetPortCase{"Full", 0x0E, ResetKind::Cold}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace host

/*
 * Drives the board's fixed I/O ports as firmware would and checks both the values read back and
 * the device objects' own records. Writes go through the machine's port access, while the board
 * accessors show what these port reads do not return, such as time stamps, boot numbers and write
 * counts. Port accesses are free, so the time stamps equal the sum of the clock advances.
 */
#include <gtest/gtest.h>

#include "host/devices/standard_board.h"

namespace host {
namespace {

class LegacyPortsTest : public ::testing::Test {
 protected:
  // Exact times: the accesses here cost no time (the machine's own tests cover that).
  LegacyPortsTest() : board_(BuildStandardBoard(machine_, {})) {
    machine_.Timing().io_ns = 0;
    machine_.BeginBoot();
  }
  Machine machine_;
  StandardBoard &board_;
};

TEST_F(LegacyPortsTest, PostCodesKeepOrderWidthTimeAndBoot) {
  machine_.IoWrite(0x80, 1, 0x10);
  machine_.Clock().Advance(500);
  machine_.IoWrite(0x80, 2, 0xA0D1);
  machine_.Clock().Advance(500);
  machine_.IoWrite(0x80, 4, 0xDEADBEEF);
  // A one-byte read returns the low byte of the 32-bit code.
  EXPECT_EQ(machine_.IoRead(0x80, 1), 0xEFu) << "reads answer the last value";
  machine_.RequestReset(ResetKind::Warm);
  machine_.BeginBoot();
  machine_.IoWrite(0x80, 1, 0x9A);

  const auto &e = board_.post_codes().Entries();
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(board_.post_codes().Values(), (std::vector<uint32_t>{0x10, 0xA0D1, 0xDEADBEEF, 0x9A}));
  EXPECT_EQ(e[1].width, 2);
  EXPECT_EQ(e[2].width, 4);
  EXPECT_EQ(e[1].time_ns, 500u);
  EXPECT_EQ(e[2].time_ns, 1000u);
  // Boots count from 1: the fixture began the first, so the boot after the reset is 2, and the log
  // still holds the first boot's entries.
  EXPECT_EQ(board_.post_codes().ValuesOfBoot(2), (std::vector<uint32_t>{0x9A}));
  uint32_t last = 0;
  ASSERT_TRUE(board_.post_codes().Last(last));
  EXPECT_EQ(last, 0x9Au);
  // Port 0x81 is not the POST-code port.
  machine_.IoWrite(0x81, 1, 0x55);
  EXPECT_EQ(e.size(), 4u);
}

TEST_F(LegacyPortsTest, DelayPortCountsWrites) {
  for (int i = 0; i < 5; ++i) machine_.IoWrite(0xEB, 1, 0x55);
  machine_.IoWrite(0xEB, 1, 0);
  EXPECT_EQ(board_.delay_port().Writes(), 6u);
  EXPECT_EQ(board_.delay_port().LastValue(), 0u);
  // The last value written was 0, so 0xFF shows that a read does not echo it.
  EXPECT_EQ(machine_.IoRead(0xEB, 1), 0xFFu);
}

TEST_F(LegacyPortsTest, MasksReadBackAndResetToAllMasked) {
  EXPECT_EQ(machine_.IoRead(0x21, 1), 0xFFu);
  EXPECT_EQ(machine_.IoRead(0xA1, 1), 0xFFu);
  machine_.IoWrite(0x21, 1, 0xB8);
  machine_.IoWrite(0xA1, 1, 0x8F);
  EXPECT_EQ(machine_.IoRead(0x21, 1), 0xB8u);
  EXPECT_EQ(machine_.IoRead(0xA1, 1), 0x8Fu);
  EXPECT_EQ(board_.pic().Mask(LegacyPic::Slave), 0x8F);
  machine_.BeginBoot();
  EXPECT_EQ(machine_.IoRead(0x21, 1), 0xFFu);
}

TEST_F(LegacyPortsTest, InitializationWordsDoNotLandInTheMask) {
  // The usual cascade set-up: ICW1 edge + ICW4, vector base, cascade wiring, 8086 mode.
  const uint8_t master[] = {0x11, 0x68, 0x04, 0x01}, slave[] = {0x11, 0x70, 0x02, 0x01};
  // Bit 4 set in a write to 0x20 marks ICW1; the next three writes to 0x21 are then taken as ICW2
  // to ICW4 and not as masks.
  machine_.IoWrite(0x20, 1, master[0]);
  EXPECT_EQ(machine_.IoRead(0x21, 1), 0u) << "ICW1 clears the mask";
  for (int i = 1; i < 4; ++i) machine_.IoWrite(0x21, 1, master[i]);
  machine_.IoWrite(0xA0, 1, slave[0]);
  for (int i = 1; i < 4; ++i) machine_.IoWrite(0xA1, 1, slave[i]);
  EXPECT_TRUE(board_.pic().Initialized(LegacyPic::Master));
  EXPECT_EQ(board_.pic().VectorBase(LegacyPic::Master), 0x68);
  EXPECT_EQ(board_.pic().VectorBase(LegacyPic::Slave), 0x70);
  EXPECT_EQ(machine_.IoRead(0x21, 1), 0u);
  // The three words were not counted as mask writes, so the mask is still the 0 that ICW1 left.
  EXPECT_EQ(board_.pic().MaskWrites(LegacyPic::Master), 0u);
  machine_.IoWrite(0x21, 1, 0xFB);  // now OCW1
  EXPECT_EQ(machine_.IoRead(0x21, 1), 0xFBu);
  // OCW3 read-ISR and OCW2 EOI: nothing is pending or in service.
  machine_.IoWrite(0x20, 1, 0x0B);
  EXPECT_EQ(machine_.IoRead(0x20, 1), 0u);
  // 0x20 has bit 4 clear, so it is a command and not a new ICW1; the mask has to stay as it was.
  machine_.IoWrite(0x20, 1, 0x20);
  EXPECT_EQ(machine_.IoRead(0x21, 1), 0xFBu);
}

}  // namespace
}  // namespace host

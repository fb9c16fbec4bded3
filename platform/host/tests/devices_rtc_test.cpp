/*
 * Checks the real-time clock through the CMOS index and data ports and through the device object.
 * Tests set a time by registers or by Set, advance the virtual clock and compare registers, which
 * follow the format chosen in register B, with Now, which gives a plain 24-hour date. The update
 * cycle is tested to the nanosecond, so the phase matters: Set, releasing SET and leaving divider
 * reset each decide when the next update falls. The last tests cover what survives a boot, a new
 * machine and a lost battery.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cmos_ports.h"
#include "host/devices/standard_board.h"

namespace host {
namespace {

constexpr uint64_t kMs = 1000000, kSecond = 1000 * kMs;

class RtcTest : public ::testing::Test {
 protected:
  // Exact update windows: the port accesses here cost no time.
  RtcTest() : board_(BuildStandardBoard(machine_, {})) {
    machine_.Timing().io_ns = 0;
    machine_.BeginBoot();
  }

  uint8_t Reg(uint8_t index) { return CmosPortRead(machine_, 0x70, index); }
  void SetReg(uint8_t index, uint8_t value) { CmosPortWrite(machine_, 0x70, index, value); }
  // What firmware does to set the clock: hold SET, write, release.
  void SetTime(uint8_t mode, uint8_t sec, uint8_t min, uint8_t hour, uint8_t day, uint8_t month,
               uint8_t year, uint8_t century) {
    // SET keeps updates from changing registers between the writes below. The mode goes in with
    // it, so the values are already written in the format the clock will use, and is repeated at
    // the end because that write replaces the whole register.
    SetReg(Rtc::kRegisterB, Rtc::kBSet | mode);
    SetReg(Rtc::kSeconds, sec);
    SetReg(Rtc::kMinutes, min);
    SetReg(Rtc::kHours, hour);
    SetReg(Rtc::kDay, day);
    SetReg(Rtc::kMonth, month);
    SetReg(Rtc::kYear, year);
    SetReg(Rtc::kCentury, century);
    SetReg(Rtc::kRegisterB, mode);
  }

  Machine machine_;
  StandardBoard &board_;
};

TEST_F(RtcTest, NewMachineClockRunsFromItsFactoryTime) {
  // The mask drops bit 7, the update-in-progress flag, which depends on the moment of the read.
  EXPECT_EQ(Reg(Rtc::kRegisterA) & 0x7F, 0x26);
  EXPECT_EQ(Reg(Rtc::kRegisterB), Rtc::kB24Hour);
  EXPECT_EQ(Reg(Rtc::kRegisterD), Rtc::kDVrt);
  EXPECT_EQ(Reg(Rtc::kYear), 0x26);
  EXPECT_EQ(Reg(Rtc::kCentury), 0x20);
  // Days count from Sunday as 1.
  EXPECT_EQ(Reg(Rtc::kDayOfWeek), 5) << "2026-01-01 is a Thursday";
  // Updates fall on whole seconds from the start: after 61.5 s the clock shows 00:01:01, and the
  // next half second brings :02.
  machine_.Clock().Advance(61 * kSecond + 500 * kMs);
  EXPECT_EQ(Reg(Rtc::kSeconds), 0x01);
  EXPECT_EQ(Reg(Rtc::kMinutes), 0x01);
  EXPECT_EQ(Reg(Rtc::kHours), 0x00);
  machine_.Clock().Advance(500 * kMs);
  EXPECT_EQ(Reg(Rtc::kSeconds), 0x02);
}

struct FormatCase {
  const char *name;
  uint8_t mode;  // register B
  uint8_t hour;  // 0-23, set through Rtc::Set
  uint8_t minute;
  // What the registers must show. In 12-hour mode bit 7 means PM: hour 13 is 0x81 in BCD and 23 is
  // 0x8B in binary, while midnight is 0x12 and noon 0x92.
  uint8_t hour_reg, minute_reg;
};

// RtcTest already derives from Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base.
class RtcFormatTest : public RtcTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(RtcFormatTest, RegistersHoldTheSelectedFormat) {
  const FormatCase &c = GetParam();
  // The mode must be in place before Set, which stores the time in the format selected at that
  // moment.
  SetReg(Rtc::kRegisterB, c.mode);
  board_.rtc().Set({2026, 7, 4, c.hour, c.minute, 59, 0});
  EXPECT_EQ(Reg(Rtc::kHours), c.hour_reg);
  EXPECT_EQ(Reg(Rtc::kMinutes), c.minute_reg);
  EXPECT_EQ(Reg(Rtc::kSeconds), (c.mode & Rtc::kBBinary) ? 59 : 0x59);
  EXPECT_EQ(Reg(Rtc::kMonth), (c.mode & Rtc::kBBinary) ? 7 : 0x07);
  // One update later the minute has moved on in the same format.
  machine_.Clock().Advance(kSecond);
  EXPECT_EQ(Reg(Rtc::kSeconds), 0);
  RtcDateTime now = board_.rtc().Now();
  EXPECT_EQ(now.minute, (c.minute + 1) % 60);
  // The hour moves only from minute 59: 11:59 becomes 12 and 23:59 becomes 0. Now gives 24-hour
  // values whatever the register format.
  EXPECT_EQ(now.hour, c.minute == 59 ? (c.hour + 1) % 24 : c.hour);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, RtcFormatTest,
    ::testing::Values(FormatCase{"Bcd24", Rtc::kB24Hour, 13, 5, 0x13, 0x05},
                      FormatCase{"Bcd12Afternoon", 0, 13, 5, 0x81, 0x05},
                      FormatCase{"Bcd12Midnight", 0, 0, 30, 0x12, 0x30},
                      FormatCase{"Bcd12Noon", 0, 12, 0, 0x92, 0x00},
                      FormatCase{"Bcd12ElevenToNoon", 0, 11, 59, 0x11, 0x59},
                      FormatCase{"Binary24", Rtc::kBBinary | Rtc::kB24Hour, 23, 59, 23, 59},
                      FormatCase{"Binary12Evening", Rtc::kBBinary, 23, 45, 0x8B, 45},
                      FormatCase{"Binary12Noon", Rtc::kBBinary, 12, 10, 0x8C, 10}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RtcTest, TwelveHourClockTurnsFromElevenPmToTwelveAm) {
  // Bit 7 of the hour is PM; midnight must clear it, so the hour register goes from 0x91 to 0x12.
  SetTime(0, 0x59, 0x59, 0x80 | 0x11, 0x31, 0x12, 0x25, 0x20);  // 11:59:59 PM 2025-12-31
  machine_.Clock().Advance(kSecond);
  EXPECT_EQ(Reg(Rtc::kHours), 0x12);
  EXPECT_EQ(Reg(Rtc::kDay), 0x01);
  EXPECT_EQ(Reg(Rtc::kMonth), 0x01);
  EXPECT_EQ(Reg(Rtc::kYear), 0x26);
}

struct RolloverCase {
  RtcDateTime from;
  uint64_t seconds;
  RtcDateTime to;
};

class RtcRolloverTest : public RtcTest, public ::testing::WithParamInterface<RolloverCase> {};

TEST_P(RtcRolloverTest, CalendarFollowsMonthLengthsAndLeapYears) {
  const RolloverCase &c = GetParam();
  board_.rtc().Set(c.from);
  machine_.Clock().Advance(c.seconds * kSecond);
  RtcDateTime want = c.to;
  // The cases leave the weekday out; it is worked out here so that the comparison can cover the
  // whole structure.
  want.day_of_week = RtcDayOfWeek(want.year, want.month, want.day);
  EXPECT_EQ(board_.rtc().Now(), want);
  // The century is BCD in the default mode: 2100 gives 2 and 1, so 0x21.
  EXPECT_EQ(Reg(Rtc::kCentury), ((want.year / 1000) << 4) | (want.year / 100 % 10));
}

// 2000 is a leap year because 400 divides it, and 2100 is not. The long case adds 40 days, from
// March 10 to April 19, and 3661 s, which is 1:01:01.
INSTANTIATE_TEST_SUITE_P(
    Calendar, RtcRolloverTest,
    ::testing::Values(RolloverCase{{2024, 2, 28, 23, 59, 59}, 1, {2024, 2, 29, 0, 0, 0}},
                      RolloverCase{{2024, 2, 29, 23, 59, 59}, 1, {2024, 3, 1, 0, 0, 0}},
                      RolloverCase{{2023, 2, 28, 23, 59, 59}, 1, {2023, 3, 1, 0, 0, 0}},
                      RolloverCase{{2000, 2, 28, 23, 59, 59}, 1, {2000, 2, 29, 0, 0, 0}},
                      RolloverCase{{2100, 2, 28, 23, 59, 59}, 1, {2100, 3, 1, 0, 0, 0}},
                      RolloverCase{{2026, 4, 30, 23, 59, 59}, 1, {2026, 5, 1, 0, 0, 0}},
                      RolloverCase{{2026, 1, 31, 23, 59, 59}, 1, {2026, 2, 1, 0, 0, 0}},
                      RolloverCase{{2099, 12, 31, 23, 59, 59}, 1, {2100, 1, 1, 0, 0, 0}},
                      RolloverCase{{2026, 3, 10, 8, 0, 0}, 40 * 86400 + 3661, {2026, 4, 19, 9, 1, 1}},
                      RolloverCase{{2024, 1, 1, 0, 0, 0}, 366 * 86400, {2025, 1, 1, 0, 0, 0}}),
    [](const auto &info) {
      const RtcDateTime &f = info.param.from;
      char name[48];
      // Test names may hold only letters, digits and underscores, and must be unique within the
      // suite. With a four-digit year and two-digit fields, even a 20-digit second count needs 44
      // characters and the terminator, which fits in 48.
      std::snprintf(name, sizeof(name), "From%04u%02u%02u_%02u%02u%02u_Plus%llu", f.year, f.month,
                    f.day, f.hour, f.minute, f.second, (unsigned long long)info.param.seconds);
      return std::string(name);
    });

TEST_F(RtcTest, UpdateInProgressDuringTheLast244UsBeforeEachUpdate) {
  board_.rtc().Set({2026, 5, 5, 10, 20, 30});
  // Set starts a full second, so the update is due kSecond later. The steps stop 1 ns before the
  // window, at its start, 1 ns before the update and at the update.
  machine_.Clock().Advance(kSecond - Rtc::kUipWindowNs - 1);
  EXPECT_EQ(Reg(Rtc::kRegisterA) & Rtc::kAUip, 0);
  machine_.Clock().Advance(1);
  EXPECT_EQ(Reg(Rtc::kRegisterA) & Rtc::kAUip, Rtc::kAUip);
  EXPECT_EQ(Reg(Rtc::kSeconds), 0x30) << "the update has not happened yet";
  machine_.Clock().Advance(Rtc::kUipWindowNs - 1);
  EXPECT_EQ(Reg(Rtc::kRegisterA) & Rtc::kAUip, Rtc::kAUip);
  machine_.Clock().Advance(1);
  EXPECT_EQ(Reg(Rtc::kRegisterA) & Rtc::kAUip, 0);
  EXPECT_EQ(Reg(Rtc::kSeconds), 0x31);
}

TEST_F(RtcTest, SetBitHaltsUpdatesAndTheNextOneComesASecondAfterRelease) {
  SetReg(Rtc::kRegisterB, Rtc::kBSet | Rtc::kB24Hour);
  uint8_t sec = Reg(Rtc::kSeconds);
  // This stops 100 us before a whole second, where a running clock would show update in progress;
  // with SET held the flag stays 0.
  machine_.Clock().Advance(5 * kSecond - 100000);
  EXPECT_EQ(Reg(Rtc::kSeconds), sec);
  EXPECT_EQ(Reg(Rtc::kRegisterA) & Rtc::kAUip, 0);
  SetReg(Rtc::kRegisterB, Rtc::kB24Hour);
  machine_.Clock().Advance(kSecond - 1);
  EXPECT_EQ(Reg(Rtc::kSeconds), sec);
  machine_.Clock().Advance(1);
  EXPECT_EQ(Reg(Rtc::kSeconds), sec + 1);
}

TEST_F(RtcTest, DividerResetStopsTheClockAndReleaseUpdatesHalfASecondLater) {
  // Divider bits 111 hold the clock's divider chain in reset; writing 0x26 selects the normal time
  // base again.
  SetReg(Rtc::kRegisterA, 0x70);
  uint8_t sec = Reg(Rtc::kSeconds);
  machine_.Clock().Advance(3 * kSecond);
  EXPECT_EQ(Reg(Rtc::kSeconds), sec);
  SetReg(Rtc::kRegisterA, 0x26);
  machine_.Clock().Advance(500 * kMs - 1);
  EXPECT_EQ(Reg(Rtc::kSeconds), sec);
  machine_.Clock().Advance(1);
  EXPECT_EQ(Reg(Rtc::kSeconds), sec + 1);
}

TEST_F(RtcTest, RegisterCFlagsAreClearedByTheRead) {
  SetReg(Rtc::kRegisterA, 0x20);  // no periodic rate
  // An alarm at hh:mm:05 with hours and minutes "don't care".
  SetReg(Rtc::kSecondsAlarm, 0x05);
  // An alarm byte with its top two bits set matches any value, so both 0xC0 and 0xFF will do.
  SetReg(Rtc::kMinutesAlarm, 0xC0);
  SetReg(Rtc::kHoursAlarm, 0xFF);
  // Read only to discard flags gathered so far, so that the exact comparisons below see just the
  // new ones.
  Reg(Rtc::kRegisterC);
  SetReg(Rtc::kRegisterB, Rtc::kB24Hour | Rtc::kBUie);
  machine_.Clock().Advance(kSecond);
  EXPECT_EQ(Reg(Rtc::kRegisterC), Rtc::kCIrqf | Rtc::kCUf);
  EXPECT_EQ(Reg(Rtc::kRegisterC), 0);
  board_.rtc().Set({2026, 1, 1, 3, 4, 0});
  SetReg(Rtc::kRegisterB, Rtc::kB24Hour | Rtc::kBAie);
  Reg(Rtc::kRegisterC);
  // The clock is now at 03:04:04. UF is set by each update even when its interrupt is off, but
  // IRQF needs a flag whose enable bit is set; the alarm at :05 supplies it a second later.
  machine_.Clock().Advance(4 * kSecond);
  EXPECT_EQ(Reg(Rtc::kRegisterC), Rtc::kCUf) << "updates but no alarm yet, UF not enabled";
  machine_.Clock().Advance(kSecond);
  EXPECT_EQ(Reg(Rtc::kRegisterC), Rtc::kCIrqf | Rtc::kCAf | Rtc::kCUf);
  // SET clears the update interrupt enable.
  SetReg(Rtc::kRegisterB, Rtc::kBSet | Rtc::kBUie | Rtc::kB24Hour);
  EXPECT_EQ(Reg(Rtc::kRegisterB), Rtc::kBSet | Rtc::kB24Hour);
}

TEST_F(RtcTest, PeriodicFlagFollowsTheRateSelect) {
  SetReg(Rtc::kRegisterA, 0x26);  // 1024 Hz
  Reg(Rtc::kRegisterC);
  // One period at 1024 Hz is about 976.6 us: 900 us is too short, 1000 us is enough.
  machine_.Clock().Advance(900000);
  EXPECT_EQ(Reg(Rtc::kRegisterC) & Rtc::kCPf, 0);
  machine_.Clock().Advance(100000);
  EXPECT_EQ(Reg(Rtc::kRegisterC) & Rtc::kCPf, Rtc::kCPf);
}

TEST_F(RtcTest, TimeSurvivesResetsAndRunsAndKeepsCountingWhileOff) {
  board_.rtc().Set({2026, 12, 26, 5, 0, 0});
  machine_.Clock().Advance(90 * kSecond);
  machine_.BeginBoot();
  EXPECT_EQ(Reg(Rtc::kMinutes), 0x01);
  EXPECT_EQ(Reg(Rtc::kSeconds), 0x30);

  // The board simulator's next run starts from the saved blob.
  Machine next;
  // The blob must be in place before the board is built; this is how the new board finds a used
  // CMOS and not a new one.
  next.NvBlob(Cmos::kBlobName) = machine_.NvBlob(Cmos::kBlobName);
  StandardBoard &again = BuildStandardBoard(next, {});
  next.BeginBoot();
  EXPECT_FALSE(again.cmos().IsNew());
  // 05:00:00 plus 90 s; 2026-12-26 is a Saturday, day 7.
  EXPECT_EQ(again.rtc().Now(), (RtcDateTime{2026, 12, 26, 5, 1, 30, 7}));
  again.rtc().PassTime(3600);
  EXPECT_EQ(again.rtc().Now().hour, 6);
}

// A plain TEST, because the battery option has to be set before the board is built and the fixture
// builds its own with the defaults.
TEST(RtcBatteryTest, ValidTimeBitIsClearAfterBatteryLossUntilRegisterDIsRead) {
  Machine machine;
  BoardOptions options;
  options.battery_removed = true;
  BuildStandardBoard(machine, options);
  machine.BeginBoot();
  EXPECT_EQ(CmosPortRead(machine, 0x70, Rtc::kRegisterD), 0);
  // The index still selects register D, so reading the data port alone is a second read of it; the
  // first one turned the bit on.
  EXPECT_EQ(machine.IoRead(0x71, 1), Rtc::kDVrt);
}

TEST(RtcBatteryTest, ClockWithoutFactoryTimeStandsUntilFirmwareSetsItUp) {
  Machine machine;
  BoardOptions options;
  options.rtc_start.reset();
  StandardBoard &board = BuildStandardBoard(machine, options);
  machine.Clock().Advance(5 * kSecond);
  // With no start time the seconds register reads 0xFF, and 5 s of clock time do not move it.
  EXPECT_EQ(board.cmos().Peek(Rtc::kSeconds), 0xFF);
  // The divider and the format are set before the time, so that the clock runs from Set onwards
  // and its registers are binary.
  CmosPortWrite(machine, 0x70, Rtc::kRegisterA, 0x26);
  CmosPortWrite(machine, 0x70, Rtc::kRegisterB, Rtc::kB24Hour | Rtc::kBBinary);
  board.rtc().Set({2030, 6, 1, 12, 0, 0});
  machine.Clock().Advance(2 * kSecond);
  EXPECT_EQ(CmosPortRead(machine, 0x70, Rtc::kSeconds), 2);
}

}  // namespace
}  // namespace host

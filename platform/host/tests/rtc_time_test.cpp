// GetTime/SetTime and the wakeup timer over the board's MC146818 RTC: validation, every
// register format, time passing, update cycles, lost RTC contents and a missing RTC.
#include <gtest/gtest.h>

#include "host/boot.h"
#include "host/devices/standard_board.h"
#include "host/runtime.h"

namespace {

using host::RtcDateTime;

constexpr uint8_t kRegB = 0x0B;

EFI_TIME T(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second,
           uint32_t nanosecond = 0, int16_t zone = EFI_UNSPECIFIED_TIMEZONE, uint8_t daylight = 0) {
  EFI_TIME t{};
  t.Year = year;
  t.Month = month;
  t.Day = day;
  t.Hour = hour;
  t.Minute = minute;
  t.Second = second;
  t.Nanosecond = nanosecond;
  t.TimeZone = zone;
  t.Daylight = daylight;
  return t;
}

bool SameTime(const EFI_TIME &a, const EFI_TIME &b) {
  return a.Year == b.Year && a.Month == b.Month && a.Day == b.Day && a.Hour == b.Hour &&
         a.Minute == b.Minute && a.Second == b.Second && a.Nanosecond == b.Nanosecond &&
         a.TimeZone == b.TimeZone && a.Daylight == b.Daylight;
}

std::string Show(const EFI_TIME &t) {
  char text[64];
  std::snprintf(text, sizeof(text), "%04u-%02u-%02u %02u:%02u:%02u.%u tz %d dl %u", t.Year, t.Month,
                t.Day, t.Hour, t.Minute, t.Second, t.Nanosecond, t.TimeZone, t.Daylight);
  return text;
}

class RtcTimeTest : public ::testing::Test {
 protected:
  void WriteCmos(uint8_t index, uint8_t value) {
    machine_.IoWrite(0x70, 1, index);
    machine_.IoWrite(0x71, 1, value);
  }
  EFI_RUNTIME_SERVICES *rt() { return boot_->RuntimeServices(); }
  EFI_TIME Now() {
    EFI_TIME t{};
    EXPECT_EQ(rt()->GetTime(&t, nullptr), EFI_SUCCESS);
    return t;
  }

  host::Machine machine_;
  host::StandardBoard &board_ = host::BuildStandardBoard(machine_);
  std::unique_ptr<host::Boot> boot_ = std::make_unique<host::Boot>(machine_);
};

struct ValidationCase {
  const char *what;
  EFI_TIME time;
  bool valid;
};

const ValidationCase kValidation[] = {
    {"an ordinary time", T(2025, 6, 15, 12, 30, 45), true},
    {"leap day of a leap year", T(2024, 2, 29, 0, 0, 0), true},
    {"leap day of a year divisible by 400", T(2000, 2, 29, 0, 0, 0), true},
    {"leap day of a common year", T(2023, 2, 29, 0, 0, 0), false},
    {"leap day of a century year", T(1900, 2, 29, 0, 0, 0), false},
    {"30 February", T(2024, 2, 30, 0, 0, 0), false},
    {"31 April", T(2025, 4, 31, 0, 0, 0), false},
    {"31 December", T(2025, 12, 31, 23, 59, 59), true},
    {"first year", T(1900, 1, 1, 0, 0, 0), true},
    {"year before the first", T(1899, 12, 31, 23, 59, 59), false},
    {"last year", T(9999, 12, 31, 23, 59, 59), true},
    {"year after the last", T(10000, 1, 1, 0, 0, 0), false},
    {"month 0", T(2025, 0, 1, 0, 0, 0), false},
    {"month 13", T(2025, 13, 1, 0, 0, 0), false},
    {"day 0", T(2025, 1, 0, 0, 0, 0), false},
    {"day 32", T(2025, 1, 32, 0, 0, 0), false},
    {"hour 24", T(2025, 1, 1, 24, 0, 0), false},
    {"minute 60", T(2025, 1, 1, 0, 60, 0), false},
    {"second 60", T(2025, 1, 1, 0, 0, 60), false},
    {"largest nanosecond", T(2025, 1, 1, 0, 0, 0, 999999999), true},
    {"a whole second of nanoseconds", T(2025, 1, 1, 0, 0, 0, 1000000000), false},
    {"time zone -1440", T(2025, 1, 1, 0, 0, 0, 0, -1440), true},
    {"time zone 1440", T(2025, 1, 1, 0, 0, 0, 0, 1440), true},
    {"time zone -1441", T(2025, 1, 1, 0, 0, 0, 0, -1441), false},
    {"time zone 1441", T(2025, 1, 1, 0, 0, 0, 0, 1441), false},
    {"time zone unspecified", T(2025, 1, 1, 0, 0, 0, 0, EFI_UNSPECIFIED_TIMEZONE), true},
    {"time zone 0x0800", T(2025, 1, 1, 0, 0, 0, 0, 0x0800), false},
    {"both daylight bits", T(2025, 1, 1, 0, 0, 0, 0, 60, EFI_TIME_ADJUST_DAYLIGHT | EFI_TIME_IN_DAYLIGHT), true},
    {"an unknown daylight bit", T(2025, 1, 1, 0, 0, 0, 0, 60, 0x04), false},
};

TEST_F(RtcTimeTest, SetTimeValidatesAndLeavesTheClockAloneOnError) {
  for (const ValidationCase &c : kValidation) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(host::HostRuntime::IsValidTime(c.time), c.valid);
    RtcDateTime before = board_.rtc().Now();
    EFI_TIME t = c.time;
    EXPECT_EQ(rt()->SetTime(&t), c.valid ? EFI_SUCCESS : EFI_INVALID_PARAMETER);
    if (!c.valid) {
      EXPECT_EQ(board_.rtc().Now(), before);
      continue;
    }
    RtcDateTime now = board_.rtc().Now();
    EXPECT_EQ(now.year, c.time.Year);
    EXPECT_EQ(now.month, c.time.Month);
    EXPECT_EQ(now.day, c.time.Day);
    EXPECT_EQ(now.hour, c.time.Hour);
    EXPECT_EQ(now.second, c.time.Second);
  }
  EXPECT_EQ(rt()->SetTime(nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rt()->GetTime(nullptr, nullptr), EFI_INVALID_PARAMETER);
}

struct FormatCase {
  const char *what;
  uint8_t register_b;
  uint8_t hour;           // 0-23, written through SetTime
  uint8_t raw_hour;       // what the hours register must hold
  uint8_t raw_second;     // for second 59
  uint8_t raw_day_of_week;  // 2024-02-29 is a Thursday (5)
};

const FormatCase kFormats[] = {
    {"BCD, 24 hours", 0x02, 13, 0x13, 0x59, 0x05},
    {"binary, 24 hours", 0x06, 13, 13, 59, 5},
    {"BCD, 12 hours, afternoon", 0x00, 13, 0x81, 0x59, 0x05},
    {"BCD, 12 hours, midnight hour", 0x00, 0, 0x12, 0x59, 0x05},
    {"BCD, 12 hours, noon hour", 0x00, 12, 0x92, 0x59, 0x05},
    {"BCD, 12 hours, morning", 0x00, 11, 0x11, 0x59, 0x05},
    {"binary, 12 hours, evening", 0x04, 23, 0x80 | 11, 59, 5},
    {"binary, 12 hours, noon hour", 0x04, 12, 0x80 | 12, 59, 5},
};

TEST_F(RtcTimeTest, EveryRegisterFormatRoundTrips) {
  for (const FormatCase &c : kFormats) {
    SCOPED_TRACE(c.what);
    WriteCmos(kRegB, c.register_b);
    EFI_TIME set = T(2024, 2, 29, c.hour, 7, 59, 0, -300, EFI_TIME_ADJUST_DAYLIGHT);
    ASSERT_EQ(rt()->SetTime(&set), EFI_SUCCESS);
    EXPECT_EQ(board_.cmos().Peek(0x04), c.raw_hour);
    EXPECT_EQ(board_.cmos().Peek(0x00), c.raw_second);
    EXPECT_EQ(board_.cmos().Peek(0x06), c.raw_day_of_week);
    EXPECT_EQ(board_.cmos().Peek(0x32), (c.register_b & 0x04) ? 20 : 0x20);
    EXPECT_EQ(board_.cmos().Peek(kRegB), c.register_b) << "SET is released, the format kept";
    EFI_TIME got = Now();
    EXPECT_TRUE(SameTime(got, set)) << Show(got);
    // The part's own reading agrees.
    EXPECT_EQ(board_.rtc().Now().hour, c.hour);
  }
}

TEST_F(RtcTimeTest, TheClockRunsAcrossACenturyInBothFormats) {
  for (uint8_t format : {uint8_t{0x02}, uint8_t{0x06}, uint8_t{0x00}}) {
    SCOPED_TRACE(testing::Message() << "register B " << int(format));
    WriteCmos(kRegB, format);
    EFI_TIME set = T(2099, 12, 31, 23, 59, 58);
    ASSERT_EQ(rt()->SetTime(&set), EFI_SUCCESS);
    machine_.Clock().Advance(3'000'000'000ull);
    EFI_TIME got = Now();
    EXPECT_TRUE(SameTime(got, T(2100, 1, 1, 0, 0, 1))) << Show(got);
  }
}

TEST_F(RtcTimeTest, GetTimeWaitsOutAnUpdateCycle) {
  EFI_TIME set = T(2025, 3, 1, 10, 0, 0);
  ASSERT_EQ(rt()->SetTime(&set), EFI_SUCCESS);
  // The first update comes a second after SET is released; stop 100 us before it.
  machine_.Clock().Advance(1'000'000'000ull - 100'000);
  ASSERT_TRUE(board_.rtc().UpdateInProgress());
  uint64_t before = machine_.Clock().NowNs();
  EFI_TIME got = Now();
  EXPECT_EQ(got.Second, 1) << "read after the update, not across it";
  EXPECT_GE(machine_.Clock().NowNs() - before, 100'000u);
  EXPECT_LT(machine_.Clock().NowNs() - before, 1'000'000u);
}

TEST_F(RtcTimeTest, TimeZoneAndDaylightSurviveAReset) {
  EFI_TIME set = T(2025, 7, 4, 9, 15, 0, 0, 120, EFI_TIME_ADJUST_DAYLIGHT | EFI_TIME_IN_DAYLIGHT);
  ASSERT_EQ(rt()->SetTime(&set), EFI_SUCCESS);
  boot_.reset();
  boot_ = std::make_unique<host::Boot>(machine_);
  EFI_TIME_CAPABILITIES caps{};
  EFI_TIME got{};
  ASSERT_EQ(rt()->GetTime(&got, &caps), EFI_SUCCESS);
  EXPECT_EQ(got.TimeZone, 120);
  EXPECT_EQ(got.Daylight, EFI_TIME_ADJUST_DAYLIGHT | EFI_TIME_IN_DAYLIGHT);
  EXPECT_EQ(got.Nanosecond, 0u) << "the RTC counts whole seconds";
  EXPECT_EQ(caps.Resolution, 1u);
  EXPECT_FALSE(caps.SetsToZero);
}

TEST_F(RtcTimeTest, WakeupTimer) {
  BOOLEAN enabled = 1, pending = 1;
  EFI_TIME wake{};
  EXPECT_EQ(rt()->GetWakeupTime(nullptr, &pending, &wake), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rt()->GetWakeupTime(&enabled, nullptr, &wake), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rt()->GetWakeupTime(&enabled, &pending, nullptr), EFI_INVALID_PARAMETER);
  ASSERT_EQ(rt()->GetWakeupTime(&enabled, &pending, &wake), EFI_SUCCESS);
  EXPECT_FALSE(enabled);
  EXPECT_FALSE(pending);

  EFI_TIME bad = T(2025, 2, 29, 0, 0, 0);
  EXPECT_EQ(rt()->SetWakeupTime(TRUE, &bad), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rt()->SetWakeupTime(TRUE, nullptr), EFI_INVALID_PARAMETER);

  EFI_TIME now = T(2025, 5, 5, 5, 5, 0);
  ASSERT_EQ(rt()->SetTime(&now), EFI_SUCCESS);
  EFI_TIME alarm = T(2025, 5, 5, 5, 5, 10);
  ASSERT_EQ(rt()->SetWakeupTime(TRUE, &alarm), EFI_SUCCESS);
  ASSERT_EQ(rt()->GetWakeupTime(&enabled, &pending, &wake), EFI_SUCCESS);
  EXPECT_TRUE(enabled);
  EXPECT_FALSE(pending);
  EXPECT_TRUE(SameTime(wake, alarm));

  machine_.Clock().Advance(12'000'000'000ull);
  boot_.reset();
  boot_ = std::make_unique<host::Boot>(machine_);
  ASSERT_EQ(rt()->GetWakeupTime(&enabled, &pending, &wake), EFI_SUCCESS);
  EXPECT_TRUE(enabled) << "the setting survives a reset";
  EXPECT_TRUE(pending);

  ASSERT_EQ(rt()->SetWakeupTime(FALSE, nullptr), EFI_SUCCESS);
  ASSERT_EQ(rt()->GetWakeupTime(&enabled, &pending, &wake), EFI_SUCCESS);
  EXPECT_FALSE(enabled);
  EXPECT_FALSE(pending);
}

TEST(RtcStartup, LostContentsAreSetToTheDefaults) {
  for (bool battery_removed : {true, false}) {
    SCOPED_TRACE(battery_removed ? "battery removed" : "new machine without a set clock");
    host::Machine machine;
    host::BoardOptions options;
    options.battery_removed = battery_removed;
    options.rtc_start.reset();
    host::StandardBoard &board = host::BuildStandardBoard(machine, options);
    host::Boot boot(machine);
    EFI_TIME got{};
    ASSERT_EQ(boot.RuntimeServices()->GetTime(&got, nullptr), EFI_SUCCESS);
    EXPECT_TRUE(SameTime(got, T(2026, 1, 1, 0, 0, 0))) << Show(got);
    EXPECT_EQ(board.cmos().Peek(0x0A) & 0x70, 0x20) << "the divider runs";
    EXPECT_TRUE(board.rtc().Running());
    machine.Clock().Advance(5'000'000'000ull);
    ASSERT_EQ(boot.RuntimeServices()->GetTime(&got, nullptr), EFI_SUCCESS);
    EXPECT_GE(got.Second, 4);
  }
}

TEST(RtcStartup, AGoodClockIsLeftAlone) {
  host::Machine machine;
  host::BoardOptions options;
  options.rtc_start = RtcDateTime{2031, 8, 9, 10, 11, 12, 0};
  host::BuildStandardBoard(machine, options);
  host::Boot boot(machine);
  EFI_TIME got{};
  ASSERT_EQ(boot.RuntimeServices()->GetTime(&got, nullptr), EFI_SUCCESS);
  EXPECT_TRUE(SameTime(got, T(2031, 8, 9, 10, 11, 12))) << Show(got);
}

TEST(RtcStartup, NoRtcIsADeviceErrorAndDoesNotWait) {
  host::Machine machine;  // nothing on ports 0x70/0x71
  host::Boot boot(machine);
  uint64_t start = machine.Clock().NowNs();
  EFI_TIME t = T(2025, 1, 1, 0, 0, 0);
  EXPECT_EQ(boot.RuntimeServices()->GetTime(&t, nullptr), EFI_DEVICE_ERROR);
  EXPECT_EQ(boot.RuntimeServices()->SetTime(&t), EFI_DEVICE_ERROR);
  EXPECT_LT(machine.Clock().NowNs() - start, 100000u) << "a few port accesses, no update wait";
}

}  // namespace

// The setup-engine stand-in's date and time rows over the board's clock: key sequences
// through the statement's method slot 4 give the edited field (byte 123), the typed text
// (tables 59 and 60) and what the clock holds afterwards (leap years, a 31st moved into a
// 30-day month, digits past a field's width, Escape while typing); each change is recorded
// through hook slot 8 before it is written, and a change the clock refuses is recorded back.
// Also the weekday, its names and the field texts the rows are made of.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/boot.h"
#include "host/devices/standard_board.h"
#include "host/runtime.h"
#include "host/standins/setup_engine.h"
#include "library/memory_allocation.h"

namespace host {
namespace {

constexpr size_t kField = 123, kTyping = 115;
constexpr UINT8 kClosed = 0xFF;

std::vector<EFI_TIME> *gRecorded = nullptr;

EFI_STATUS EFIAPI RecordDateTime(EFI_TIME *Time) {
  gRecorded->push_back(*Time);
  return EFI_SUCCESS;
}

// Keys by name: "enter", "esc", "left", "right", "up", "down", "tab", "stab" (Shift+Tab),
// "bs"; anything else is typed character by character.
UINT32 KeyCode(const std::string &name) {
  if (name == "enter") return 13;
  if (name == "esc") return 0x170000;
  if (name == "left") return 0x40000;
  if (name == "right") return 0x30000;
  if (name == "up") return 0x10000;
  if (name == "down") return 0x20000;
  if (name == "tab") return 9;
  if (name == "stab") return 15;
  if (name == "bs") return 8;
  return 0;
}

class EngineDatesTest : public testing::Test {
 protected:
  void SetUp() override {
    boot_.BindLibrary();
    gRecorded = &recorded_;
    rt_ = *boot_.SystemTable()->RuntimeServices;
    engine_.AttachRuntime(&rt_);
    engine_.SetLanguages({{"en-US", u"en-US", u"English"}});
    UINT32 page = engine_.AddPage(0x10, 0x100);
    SetupQuestion date, time;
    date.type = 4, date.size = 0, date.prompt_id = 0x200;
    time.type = 5, time.size = 0, time.prompt_id = 0x201;
    engine_.AddQuestion(page, date);
    engine_.AddQuestion(page, time);
    hooks_[8] = (VOID *)RecordDateTime;
    GUI_MESSAGE request = {};
    request.Message = SETUP_REQUEST_EXCHANGE_TABLES;
    request.Param2 = (UINT64)(UINTN)hooks_;
    engine_.Callback()(&request);
  }
  void TearDown() override { gRecorded = nullptr; }

  void SetClock(UINT16 y, UINT8 mo, UINT8 d, UINT8 h = 12, UINT8 mi = 30, UINT8 s = 0) {
    EFI_TIME t = {};
    t.Year = y, t.Month = mo, t.Day = d, t.Hour = h, t.Minute = mi, t.Second = s;
    t.TimeZone = EFI_UNSPECIFIED_TIMEZONE;
    ASSERT_EQ(rt_.SetTime(&t), EFI_SUCCESS);
    recorded_.clear();
  }
  EFI_TIME Clock() {
    EFI_TIME t = {};
    EXPECT_EQ(rt_.GetTime(&t, nullptr), EFI_SUCCESS);
    return t;
  }
  // One key to row Index (0 date, 1 time) through method slot 4.
  EFI_STATUS Key(UINT32 index, UINT32 code) {
    UINT8 *st = engine_.Statement(0, index);
    VOID **methods;
    std::memcpy(&methods, st, sizeof(methods));
    auto handle = (EFI_STATUS(EFIAPI *)(VOID *, VOID *))methods[4];
    uint8_t record[48] = {};
    UINT16 kind = 1, high = (UINT16)(code >> 16), low = (UINT16)code;
    std::memcpy(record + 8, &kind, 2);
    std::memcpy(record + 12, &high, 2);
    std::memcpy(record + 14, &low, 2);
    return handle(st, record);
  }
  // Space-separated keys (see KeyCode); the status of the last one.
  EFI_STATUS Keys(UINT32 index, const std::string &keys) {
    EFI_STATUS status = EFI_SUCCESS;
    size_t at = 0;
    while (at < keys.size()) {
      size_t end = keys.find(' ', at);
      if (end == std::string::npos) end = keys.size();
      std::string word = keys.substr(at, end - at);
      at = end + 1;
      if (word.empty()) continue;
      if (UINT32 code = KeyCode(word)) {
        status = Key(index, code);
      } else {
        for (char c : word) status = Key(index, (UINT32)(unsigned char)c);
      }
    }
    return status;
  }
  std::u16string Typed(UINT32 index) {
    const CHAR16 *text = index == 0 ? engine_.DateEditText() : engine_.TimeEditText();
    return engine_.Statement(0, index)[kTyping] != 0 ? std::u16string((const char16_t *)text) : u"";
  }

  Machine machine_;
  StandardBoard &board_ = BuildStandardBoard(machine_);  // the clock on ports 0x70 and 0x71
  Boot boot_{machine_};
  EFI_RUNTIME_SERVICES rt_{};
  std::vector<EFI_TIME> recorded_;
  VOID *hooks_[kSetupHookCount] = {};
  SetupEngine engine_;
};

TEST_F(EngineDatesTest, KeySequencesEditTheDateInPlace) {
  struct Case {
    const char *name;
    UINTN order;
    UINT16 year;
    UINT8 month, day;
    const char *keys;
    UINT8 field;               // byte 123 afterwards
    const char16_t *typed;     // the text being typed afterwards
    UINT16 want_year;
    UINT8 want_month, want_day;
  } cases[] = {
      {"Enter opens on the first field", 0, 2026, 1, 15, "enter", 0, u"", 2026, 1, 15},
      {"Feb 29 typed in a leap year", 0, 2024, 2, 10, "enter right 29 enter", kClosed, u"", 2024, 2, 29},
      {"Feb 29 refused in another year", 0, 2023, 2, 10, "enter right 29 enter", 1, u"", 2023, 2, 10},
      {"Feb 29 stepped into the next year", 3, 2024, 2, 29, "enter +", 0, u"", 2025, 2, 28},
      {"31st, next month of 30 days", 0, 2026, 3, 31, "enter +", 0, u"", 2026, 4, 30},
      {"31 typed into a 30-day month", 0, 2026, 4, 10, "enter right 31 right", 2, u"", 2026, 4, 10},
      {"a typed month keeps the day in it", 0, 2026, 1, 31, "enter 6 tab", 1, u"", 2026, 6, 30},
      {"a day takes two digits", 0, 2026, 1, 15, "enter right 123", 1, u"12", 2026, 1, 15},
      {"the third digit is not taken", 0, 2026, 1, 15, "enter right 123 enter", kClosed, u"", 2026, 1, 12},
      {"a year takes four", 2, 2026, 1, 15, "enter stab 20304 enter", kClosed, u"", 2030, 1, 15},
      {"a year outside the range", 2, 2026, 1, 15, "enter left 1997 enter", 2, u"", 2026, 1, 15},
      {"Escape while typing", 0, 2026, 1, 15, "enter right 2 esc", 1, u"", 2026, 1, 15},
      {"Escape, then Enter writes nothing", 0, 2026, 1, 15, "enter right 2 esc enter", kClosed, u"", 2026, 1, 15},
      {"Backspace takes one back", 0, 2026, 1, 15, "enter right 27 bs 4 enter", kClosed, u"", 2026, 1, 24},
      {"the day wraps within its month", 0, 2026, 4, 30, "enter right +", 1, u"", 2026, 4, 1},
      {"and back", 0, 2026, 4, 1, "enter right -", 1, u"", 2026, 4, 30},
      {"the month wraps, the year stays", 0, 2026, 12, 5, "enter +", 0, u"", 2026, 1, 5},
      {"Left from the first field wraps", 0, 2026, 1, 15, "enter left", 2, u"", 2026, 1, 15},
      {"+ takes typed digits first", 0, 2026, 1, 15, "enter right 20 +", 1, u"", 2026, 1, 21},
      {"order 1: year, day, month", 1, 2026, 5, 15, "enter right right -", 2, u"", 2026, 4, 15},
      {"Up leaves the row and takes the digits", 0, 2026, 1, 15, "enter right 9 up", kClosed, u"", 2026, 1, 9},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    engine_.SetDateOrder(c.order);
    SetClock(c.year, c.month, c.day);
    engine_.Statement(0, 0)[kField] = kClosed;
    engine_.Statement(0, 0)[kTyping] = 0;
    Keys(0, c.keys);
    EXPECT_EQ(engine_.Statement(0, 0)[kField], c.field);
    EXPECT_EQ(Typed(0), c.typed);
    EFI_TIME now = Clock();
    EXPECT_EQ(now.Year, c.want_year);
    EXPECT_EQ(now.Month, c.want_month);
    EXPECT_EQ(now.Day, c.want_day);
    EXPECT_EQ(now.Hour, 12);  // a date change leaves the time
    // Every change was recorded (before the clock took it) with the time it wrote.
    bool changed = now.Year != c.year || now.Month != c.month || now.Day != c.day;
    ASSERT_EQ(recorded_.empty(), !changed);
    if (changed) {
      EXPECT_EQ(recorded_.back().Year, c.want_year);
      EXPECT_EQ(recorded_.back().Month, c.want_month);
      EXPECT_EQ(recorded_.back().Day, c.want_day);
    }
  }
}

TEST_F(EngineDatesTest, TimeFieldsWrapWithoutCarrying) {
  SetClock(2026, 12, 31, 23, 59, 30);
  EXPECT_EQ(Keys(1, "enter +"), EFI_SUCCESS);
  EFI_TIME now = Clock();
  EXPECT_EQ(now.Hour, 0);
  EXPECT_EQ(now.Day, 31);  // no carry into the date
  Keys(1, "right +");
  EXPECT_EQ(Clock().Minute, 0);
  EXPECT_EQ(Clock().Hour, 0);
  Keys(1, "tab 7");
  EXPECT_EQ(Typed(1), u"7");
  EXPECT_EQ(Typed(0), u"");  // the date's text is another
  Keys(1, "enter");
  now = Clock();
  EXPECT_EQ(now.Second, 7);
  EXPECT_EQ(engine_.Statement(0, 1)[kField], kClosed);
  SetClock(2026, 1, 1, 10, 0, 0);
  Keys(1, "enter 24 enter");  // hour 24 refused, the field stays open
  EXPECT_EQ(Clock().Hour, 10);
  EXPECT_EQ(engine_.Statement(0, 1)[kField], 0);
  EXPECT_TRUE(recorded_.empty());
}

// Which keys the row takes: closed, only Enter (Left and Right stay the page's); open,
// Escape closes before it would leave the page, and Up and Down are left to the page.
TEST_F(EngineDatesTest, ClosedRowsLeaveKeysToThePage) {
  SetClock(2026, 6, 10);
  struct Step {
    const char *keys;
    EFI_STATUS status;
    UINT8 field;
  } steps[] = {
      {"left", EFI_UNSUPPORTED, kClosed}, {"+", EFI_UNSUPPORTED, kClosed}, {"5", EFI_UNSUPPORTED, kClosed},
      {"esc", EFI_UNSUPPORTED, kClosed},  {"enter", EFI_SUCCESS, 0},       {"right", EFI_SUCCESS, 1},
      {"esc", EFI_SUCCESS, kClosed},      {"enter down", EFI_UNSUPPORTED, kClosed},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.keys);
    EXPECT_EQ(Keys(0, s.keys), s.status);
    EXPECT_EQ(engine_.Statement(0, 0)[kField], s.field);
  }
  EXPECT_TRUE(recorded_.empty());
  EXPECT_EQ(Clock().Day, 10);
}

EFI_STATUS EFIAPI RefusingSetTime(EFI_TIME *) { return EFI_DEVICE_ERROR; }

// A change the clock refuses: recorded, then recorded back to the time the clock kept (so
// the journal drops its entry), the clock unchanged.
TEST_F(EngineDatesTest, ARefusedWriteIsRecordedBack) {
  SetClock(2026, 6, 10);
  rt_.SetTime = RefusingSetTime;
  Keys(0, "enter +");
  EXPECT_EQ(Clock().Month, 6);
  ASSERT_EQ(recorded_.size(), 2u);
  EXPECT_EQ(recorded_[0].Month, 7);
  EXPECT_EQ(recorded_[1].Month, 6);
}

// The values a date row is made of: the weekday (Sunday 0) and its name in the second HII
// handle, the field texts, and the clock read for each kind of question.
TEST_F(EngineDatesTest, WeekdayNamesFieldTextsAndTheClock) {
  SETUP_CONTROL_OPS *ops = engine_.ControlOps();
  ASSERT_NE(ops->EngineGetWeekday, nullptr);
  struct Day {
    UINT16 year;
    UINT8 month, day;
    UINTN weekday;
  } days[] = {{2026, 12, 27, 0}, {2024, 2, 29, 4}, {2000, 1, 1, 6}, {2100, 3, 1, 1}, {1998, 1, 1, 4}};
  for (const Day &d : days) {
    uint8_t record[4];
    std::memcpy(record, &d.year, 2);
    record[2] = d.month, record[3] = d.day;
    EXPECT_EQ(ops->EngineGetWeekday(record), d.weekday) << d.year << "-" << (int)d.month << "-" << (int)d.day;
  }
  VOID *table = nullptr;
  ASSERT_EQ(engine_.Services()->HostGetTable(SETUP_TABLE_WEEKDAY_NAMES, &table), EFI_SUCCESS);
  const EFI_STRING_ID *names = (const EFI_STRING_ID *)table;
  CHAR16 *name = engine_.Services()->HostGetString(engine_.SecondHiiHandle(), names[4], nullptr);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(std::u16string((const char16_t *)name), u"Thursday");
  FreePool(name);
  CHAR16 text[SETUP_DATE_FIELD_CHARS];
  ops->EngineFormatDateField(7, text);
  EXPECT_EQ(std::u16string((const char16_t *)text), u"07");
  ops->EngineFormatDateField(2026, text);
  EXPECT_EQ(std::u16string((const char16_t *)text), u"2026");
  ops->EngineFormatDateField(~(UINTN)0, text);
  EXPECT_EQ(std::u16string((const char16_t *)text), u"18446744073709551615");
  EXPECT_TRUE(ops->EngineShowWeekday());
  engine_.SetShowWeekday(false);
  EXPECT_FALSE(ops->EngineShowWeekday());

  SetClock(2026, 3, 14, 15, 9, 26);
  uint8_t out[7];
  std::memset(out, 0xEE, sizeof(out));
  ops->EngineReadDateTime(engine_.Statement(0, 0) + 32, out);
  UINT16 year;
  std::memcpy(&year, out, 2);
  EXPECT_EQ(year, 2026);
  EXPECT_EQ(out[2], 3);
  EXPECT_EQ(out[3], 14);
  EXPECT_EQ(out[4], 0xEE);  // a date leaves the time bytes
  // A time question's statement carries its record (byte 136); the clock goes to 4-6.
  uint8_t *record;
  std::memcpy(&record, engine_.Statement(0, 1) + 136, sizeof(record));
  ASSERT_NE(record, nullptr);
  ops->EngineReadDateTime(engine_.Statement(0, 1) + 32, record);
  EXPECT_EQ(record[4], 15);
  EXPECT_EQ(record[5], 9);
  EXPECT_EQ(record[6], 26);
  for (UINT32 i = 0; i < 2; i++) EXPECT_EQ(engine_.Statement(0, i)[kField], kClosed);
}

}  // namespace
}  // namespace host

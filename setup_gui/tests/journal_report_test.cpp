// The change journal's report lines over the engine stand-in: a language setting by the
// names of its languages, the date and time in every date order under the time question's
// prompt, and fan settings under the title of the fan's page.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine_fixture.h"
#include "front_end/journal.h"
#include "front_end/question_access.h"
#include "library/memory_allocation.h"
#include "own_strings_fixture.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

constexpr EFI_GUID kSetupGuid = {0x11, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
constexpr EFI_GUID kLanguageGuid = {0x12, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
constexpr UINT16 kFanPageId = 0x77;
constexpr UINT16 kLanguageOffset = 2;
constexpr UINT16 kNumericOffset = 6;
constexpr UINT16 kCheckBoxOffset = 8;

class JournalReportTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    engine_.SetLanguages({{"en-US", u"en-US", u"English"}, {"de-DE", u"de-DE", u"Deutsch"}});
    ASSERT_EQ(LoadOwnStringPackage(), EFI_SUCCESS);  // the check-box states' own texts
    engine_.AddVarStore(u"Setup", kSetupGuid, 7, 16);
    language_store_ = engine_.AddVarStore(u"Lang", kLanguageGuid, 7, 16);
    ASSERT_EQ(language_store_, SETUP_VARSTORE_LANGUAGE);
    EFI_HII_HANDLE hii = engine_.MainHiiHandle();
    UINT32 main = engine_.AddPage(0x10, engine_.NewString(hii, u"Main"));
    host::SetupQuestion language;
    language.type = SETUP_CONTROL_ONE_OF;
    language.prompt_id = engine_.NewString(hii, u"Language");
    language.varstore = language_store_;
    language.var_offset = kLanguageOffset;
    // These option texts differ from the names given to SetLanguages, so a report built from the
    // options would read "first" and "second" and fail the comparison.
    language.options = {{0, engine_.NewString(hii, u"first")}, {1, engine_.NewString(hii, u"second")}};
    engine_.AddQuestion(main, language);
    host::SetupQuestion time;
    time.type = SETUP_CONTROL_TIME;
    time.prompt_id = engine_.NewString(hii, u"System Time");
    time.size = 0;
    engine_.AddQuestion(main, time);
    host::SetupQuestion numeric;
    // The report keeps the prompt only up to \x7F, so "(per step)" does not reach the line. The
    // \x7F in the expected text is the report's own separator, also present after prompts without
    // one.
    numeric.prompt_id = engine_.NewString(hii, u"CPU Clock\x7F(per step)");
    numeric.varstore = 0;
    numeric.var_offset = kNumericOffset;
    // The limit applies to the displayed value: raw 60 becomes 60 * 25 = 1500 and is held to 1000.
    numeric.maximum = 1000;
    numeric.display_scale = 25;  // the engine shows 25 MHz a step
    numeric.unit = u" MHz";
    engine_.AddQuestion(main, numeric);
    // Page in the upper half, question position in the lower: the numeric is the third one added,
    // hence 2. Adding a question before it would change the key.
    numeric_key_ = main << 16 | 2;
    host::SetupQuestion check_box;
    check_box.type = SETUP_CONTROL_CHECK_BOX;
    check_box.prompt_id = engine_.NewString(hii, u"Fast Boot");
    check_box.varstore = 0;
    check_box.var_offset = kCheckBoxOffset;
    engine_.AddQuestion(main, check_box);
    engine_.AddPage(kFanPageId, engine_.NewString(hii, u"CPU"));
    ImportHostBindings();
    ImportHostTables();
    JournalClear(FALSE);
    gJournalEnable = 0;
    JournalSetEnabled(TRUE);
  }
  void TearDown() override {
    JournalClear(FALSE);
    gJournalEnable = 0;
    FreeStringTable();
    ResetCurrentLanguageIndex();
    EngineFixture::TearDown();
  }

  // The formatted buffer belongs to the caller, so it is copied and freed. A failed format returns
  // a text that matches no expected line and shows up as a plain mismatch.
  std::u16string Report() {
    CHAR16 *out = nullptr;
    UINTN size = 0;
    if (JournalFormatReport(&out, &size, 0) != EFI_SUCCESS) return u"(nothing)";
    std::u16string text((const char16_t *)out);
    FreePool(out);
    return text;
  }

  UINT32 language_store_ = 0;
  SETUP_QUESTION_KEY numeric_key_ = 0;
};

TEST_F(JournalReportTest, LanguageLineNamesBothLanguages) {
  struct Case {
    UINT8 old_index, new_index;
    const char16_t *line;
  } cases[] = {
      {0, 1, u"Language \x7F  [English] \x2192 [Deutsch]\n"},
      {1, 0, u"Language \x7F  [Deutsch] \x2192 [English]\n"},
      {0, 5, u"Language\n"},  // no such language: the name alone
  };
  for (const Case &c : cases) {
    SCOPED_TRACE((int)c.new_index);
    // A report covers all recorded changes, so without clearing, the previous case's line would
    // appear as well.
    JournalClear(FALSE);
    engine_.VarStoreBuffer(language_store_)[kLanguageOffset] = c.old_index;
    UINT8 value = c.new_index;
    ASSERT_EQ(JournalRecordChange(language_store_, kLanguageOffset, 1, &value), EFI_SUCCESS);
    EXPECT_EQ(Report(), c.line);
  }
}

TEST_F(JournalReportTest, DateAndTimeLineFollowsTheDateOrder) {
  // Day 27 cannot pass for a month, so swapped fields show, and the single-digit second date
  // checks the zero padding. Order 1 is year, day, month, while the unknown order 7 falls back to
  // month, day, year.
  struct Case {
    UINTN order;
    const char16_t *line;
  } cases[] = {
      {0, u"System Time \x7F [12/27/2026 10:20:30] \x2192 [01/02/2027 03:04:05]\n"},
      {1, u"System Time \x7F [2026/27/12 10:20:30] \x2192 [2027/02/01 03:04:05]\n"},
      {2, u"System Time \x7F [27/12/2026 10:20:30] \x2192 [02/01/2027 03:04:05]\n"},
      {3, u"System Time \x7F [2026/12/27 10:20:30] \x2192 [2027/01/02 03:04:05]\n"},
      {7, u"System Time \x7F [12/27/2026 10:20:30] \x2192 [01/02/2027 03:04:05]\n"},  // as 0
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.order);
    JournalClear(FALSE);
    engine_.SetDateOrder(c.order);
    EFI_TIME now = {};
    now.Year = 2026, now.Month = 12, now.Day = 27, now.Hour = 10, now.Minute = 20, now.Second = 30;
    // The clock supplies the old side of the line; JournalRecordDateTime gets only the new time.
    ASSERT_EQ(gRT->SetTime(&now), EFI_SUCCESS);
    EFI_TIME later = {};
    later.Year = 2027, later.Month = 1, later.Day = 2, later.Hour = 3, later.Minute = 4, later.Second = 5;
    ASSERT_EQ(JournalRecordDateTime(&later), EFI_SUCCESS);
    EXPECT_EQ(Report(), c.line);
  }
}

// A numeric of a live page: converted and limited as its row shows it, in the engine's
// display form; the statement's own display text is left as it was.
TEST_F(JournalReportTest, NumericLineShowsTheDisplayedValues) {
  SETUP_STATEMENT *statement = GetPageStatement(numeric_key_);
  ASSERT_NE(statement, nullptr);
  ASSERT_NE(statement->TextBuffer, nullptr);
  // Differs from the values in the report, so formatting that left its own text in the statement's
  // buffer would be caught below.
  std::u16string shown = u"75 MHz";
  std::copy(shown.begin(), shown.end(), (char16_t *)statement->TextBuffer);
  struct Case {
    UINT8 old_raw, new_raw;
    const char16_t *line;
  } cases[] = {
      {4, 6, u"CPU Clock \x7F  [100 MHz] \x2192 [150 MHz]\n"},
      {4, 60, u"CPU Clock \x7F  [100 MHz] \x2192 [1000 MHz]\n"},  // 1500 held to the maximum
  };
  for (const Case &c : cases) {
    SCOPED_TRACE((int)c.new_raw);
    JournalClear(FALSE);
    // The store holds raw steps, not MHz: 4 * 25 is shown as 100 and 6 * 25 as 150.
    engine_.VarStoreBuffer(0)[kNumericOffset] = c.old_raw;
    UINT8 value = c.new_raw;
    ASSERT_EQ(JournalRecordChange(0, kNumericOffset, 1, &value), EFI_SUCCESS);
    EXPECT_EQ(Report(), c.line);
    EXPECT_EQ(std::u16string((const char16_t *)statement->TextBuffer), shown);
  }
}

// A check box (its two states have no engine strings) reads as its row shows it; a value
// that is neither state leaves the name alone.
TEST_F(JournalReportTest, CheckBoxLineNamesItsStates) {
  struct Case {
    UINT8 old_raw, new_raw;
    const char16_t *line;
  } cases[] = {
      {0, 1, u"Fast Boot \x7F  [Disabled] \x2192 [Enabled]\n"},
      {1, 0, u"Fast Boot \x7F  [Enabled] \x2192 [Disabled]\n"},
      {0, 7, u"Fast Boot\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE((int)c.new_raw);
    JournalClear(FALSE);
    engine_.VarStoreBuffer(0)[kCheckBoxOffset] = c.old_raw;
    UINT8 value = c.new_raw;
    // Recording accepts 7 although it is neither state; only the report falls back to the bare
    // name.
    ASSERT_EQ(JournalRecordChange(0, kCheckBoxOffset, 1, &value), EFI_SUCCESS);
    EXPECT_EQ(Report(), c.line);
  }
}

TEST_F(JournalReportTest, FanLineTakesItsPageTitle) {
  // Only the third byte differs; the line says that the settings changed, not which one.
  UINT8 before[4] = {1, 2, 3, 4}, after[4] = {1, 2, 9, 4};
  ASSERT_EQ(JournalRecordFanChange(kFanPageId, sizeof(after), before, after), EFI_SUCCESS);
  // Without a page to take a title from, the id itself is printed in decimal: 0x99 is 153. The two
  // changes keep separate lines, in recording order.
  ASSERT_EQ(JournalRecordFanChange(0x99, sizeof(after), before, after), EFI_SUCCESS);  // no page
  EXPECT_EQ(Report(), u"CPU Fan settings changed\nFan 153 settings changed\n");
}

}  // namespace
}  // namespace setup_gui_test

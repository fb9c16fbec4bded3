// The advanced frame's pieces over the engine stand-in: picture-tab spacing and the
// language label, the password flow with scripted entries, the date fields and a failed
// SetTime, the engine's value popup (cancel restores, capped values, step 0), the value
// chooser's write and the string entry's fresh buffer.
#include "front_end/advanced_frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "front_end/dialog_calls.h"
#include "front_end/engine_popups.h"
#include "front_end/journal.h"
#include "front_end/password_dialogs.h"
#include "own_strings_fixture.h"
#include "front_end/value_popups.h"
#include "front_end/question_access.h"
#include "library/memory_allocation.h"
#include "toolkit/text.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

TEST(AdvancedFrame, PictureTabSpacingAndLanguageLabels) {
  // The spacing is the width left over divided by the gaps between tabs. Seven tabs of 200 leave
  // 1840 - 1400 = 440, and 440 / 6 is 73 in integer division. One tab or none has no gap to divide
  // by, so both must give 0.
  struct Case {
    INT32 width, count, spacing;
  } cases[] = {{200, 7, (1840 - 7 * 200) / 6}, {200, 1, 0}, {200, 0, 0}, {300, 2, 1240}};
  for (const Case &c : cases) {
    EXPECT_EQ(PictureTabSpacing(1840, c.width, c.count), c.spacing) << c.count << " tabs";
  }
  // The label is the upper-cased part after the hyphen, or the whole code when there is no hyphen.
  // A hyphen with nothing behind it gives an empty label, not "ZH".
  struct Label {
    const CHAR8 *code;
    std::u16string label;
  } labels[] = {{"en-US", u"EN"}, {"zh-cht", u"CHT"}, {"de", u"DE"}, {"zh-", u""}, {"", u""}};
  for (const Label &l : labels) {
    // Left uninitialized, so FormatLanguageLabel has to write the terminator itself, even for an
    // empty label.
    CHAR16 out[9];
    FormatLanguageLabel(l.code, out);
    EXPECT_EQ(std::u16string((const char16_t *)out), l.label) << l.code;
  }
}

// Entries the password flow asks for, answered from a script.
struct EntryCall {
  GUI_TEXT_REF title;
  std::u16string prefilled;
};
std::vector<EntryCall> gEntries;
std::vector<std::u16string> gTyped;  // one answer per entry; "\x1b" cancels
std::vector<std::pair<GUI_TEXT_REF, UINT32>> gMessages;
UINT64 gMessageAnswer = GUI_ANSWER_YES;

EFI_STATUS ScriptedEntry(GUI_TEXT_REF Title, CHAR16 *Buffer, UINTN Chars, BOOLEAN) {
  // Recorded before the buffer is changed, so prefilled is what the user would have seen on
  // opening the entry.
  gEntries.push_back({Title, (const char16_t *)Buffer});
  // An exhausted script cancels as well: a flow that asks more often than the test expects ends
  // with EFI_ABORTED. A cancel mark is taken off the script, so the next entry gets the next
  // answer.
  if (gTyped.empty() || gTyped.front() == u"\x1b") {
    if (!gTyped.empty()) gTyped.erase(gTyped.begin());
    return EFI_ABORTED;
  }
  std::u16string t = gTyped.front();
  gTyped.erase(gTyped.begin());
  // The dialog edits in place: an earlier, longer text leaves its tail behind the end.
  for (size_t i = 0; i < t.size() && i + 1 < Chars; i++) Buffer[i] = t[i];
  // Chars includes the terminator. With 21, at most 20 characters are copied and the zero lands at
  // index 20 at the latest.
  Buffer[t.size() < Chars - 1 ? t.size() : Chars - 1] = 0;
  return EFI_SUCCESS;
}

std::vector<std::u16string> gMessageTexts;  // each message's text as shown

// Resolves the text while the message is being shown, so a test can check the formatted wording as
// well as the reference. The buffer starts zeroed and reads as empty if nothing is written to it.
UINT64 ScriptedMessage(GUI_TEXT_REF Text, GUI_TEXT_REF, UINT32 Flags) {
  gMessages.push_back({Text, Flags});
  CHAR16 shown[256] = {};
  ResolveText(Text, shown, 256);
  gMessageTexts.push_back((const char16_t *)shown);
  return gMessageAnswer;
}

// Runs ChangePassword against a real variable store with both dialogs scripted. Slot and Install
// reach into store 5 directly, so results are checked and old passwords planted without going
// through the flow under test. gTyped is not cleared in SetUp; a test that reaches an entry
// assigns its whole script first.
class PasswordTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    // Adds Store0 to Store5, so that index 5, the one used by Slot and Install, exists. Its 128
    // bytes hold the two 40-byte password slots.
    for (int i = 0; i < 6; i++) engine_.AddVarStore(u"Store" + std::u16string(1, u'0' + i), kGuid, 7, 128);
    ImportHostBindings();
    ASSERT_EQ(UseEnglishOwnStrings(engine_), EFI_SUCCESS);  // the flow's questions and notices
    gRunTextEntry = ScriptedEntry;
    gRunMessage = ScriptedMessage;
    gEntries.clear();
    gMessages.clear();
    gMessageAnswer = GUI_ANSWER_YES;
  }
  // The hooks are globals that outlive the fixture, so the real dialogs go back in. The own
  // strings were set up with engine_ and are released before the base class tears down.
  void TearDown() override {
    gRunTextEntry = RunDialogTextEntry;
    gRunMessage = RunDialogMessage;
    ReleaseOwnStrings();
    EngineFixture::TearDown();
  }
  // The two encoded passwords lie back to back: bytes 0 to 39 for the user, 40 to 79 for the
  // administrator.
  std::vector<uint8_t> Slot(UINT32 which) {
    auto &b = engine_.VarStoreBuffer(5);
    size_t at = which == SETUP_PASSWORD_USER ? 0 : 40;
    return std::vector<uint8_t>(b.begin() + at, b.begin() + at + 40);
  }
  std::vector<uint8_t> Encoded(const std::u16string &t) {
    auto e = host::SetupEngine::EncodedPassword(t);
    return std::vector<uint8_t>(e.begin(), e.end());
  }
  void Install(UINT32 which, const std::u16string &t) {
    auto e = host::SetupEngine::EncodedPassword(t);
    std::copy(e.begin(), e.end(), engine_.VarStoreBuffer(5).begin() + (which == 1 ? 0 : 40));
  }
  static constexpr EFI_GUID kGuid = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
};

TEST_F(PasswordTest, NewPasswordWithoutOneInstalledAsksOnlyForTheNewEntries) {
  gTyped = {u"secret", u"secret"};
  EXPECT_EQ(ChangePassword(SETUP_PASSWORD_ADMIN), EFI_SUCCESS);
  ASSERT_EQ(gEntries.size(), 2u);
  EXPECT_EQ(gEntries[0].title, GUI_TEXT_ADMIN_PASSWORD);
  EXPECT_EQ(gEntries[1].title, GUI_TEXT_PASSWORD_AGAIN);
  EXPECT_EQ(Slot(SETUP_PASSWORD_ADMIN), Encoded(u"secret"));
  // The other slot must still read as an encoded empty text, which shows that the write stayed
  // inside its own 40 bytes.
  EXPECT_EQ(Slot(SETUP_PASSWORD_USER), Encoded(u""));
}

// Two characters fall below the minimum of 3 and bring up a notice. A cancelled entry shows no
// message at all. An empty entry first asks whether to clear: NO ends the flow with that question
// as the last message, while YES clears and adds the reset notice. The accepted clear comes last,
// so the slot check after the loop sees its result.
TEST_F(PasswordTest, RefusedAndClearedEntries) {
  struct Case {
    std::vector<std::u16string> typed;
    UINT64 answer;
    EFI_STATUS status;
    UINT32 notice;  // the last message shown, 0 none (the short one's text is checked)
  } cases[] = {
      {{u"ab"}, GUI_ANSWER_OK, EFI_ABORTED, 0},
      {{u"abcd", u"abce"}, GUI_ANSWER_OK, EFI_ABORTED, GUI_TEXT_PASSWORD_MISMATCH},
      {{u"\x1b"}, GUI_ANSWER_OK, EFI_ABORTED, 0},
      {{u""}, GUI_ANSWER_NO, EFI_ABORTED, GUI_TEXT_CLEAR_PASSWORD},
      {{u""}, GUI_ANSWER_YES, EFI_SUCCESS, GUI_TEXT_PASSWORD_RESET},
  };
  for (const Case &c : cases) {
    gTyped = c.typed;
    // Cleared for each case, so that back() below can only be a message of the current case, and
    // an empty list means that none was shown.
    gMessages.clear();
    gMessageAnswer = c.answer;
    EXPECT_EQ(ChangePassword(SETUP_PASSWORD_USER), c.status) << c.typed[0].size();
    if (c.typed[0] == u"ab") {
      ASSERT_FALSE(gMessageTexts.empty());
      EXPECT_EQ(gMessageTexts.back(), u"Require at least 3 characters.");  // formatted with 3
      continue;
    }
    EXPECT_EQ(gMessages.empty() ? 0 : gMessages.back().first, c.notice);
  }
  EXPECT_EQ(Slot(SETUP_PASSWORD_USER), Encoded(u""));  // cleared: an encoded empty text
}

// The confirmation buffer still holds a longer earlier text behind its end: only what was
// typed is compared.
TEST_F(PasswordTest, EqualEntriesWithDifferentTailsAreAccepted) {
  // Twenty characters and the terminator; the length passed below is 20, without the terminator.
  CHAR16 buffer[21] = {};
  // The first text is accepted but its confirmation is cancelled, so the read fails after 14
  // characters have been typed.
  gTyped = {u"longerpassword", u"\x1b"};
  EXPECT_FALSE(ReadNewPassword(GUI_TEXT_USER_PASSWORD, buffer, 20));
  gTyped = {u"pass", u"pass"};
  buffer[10] = u'x';  // stale
  EXPECT_TRUE(ReadNewPassword(GUI_TEXT_USER_PASSWORD, buffer, 20));
  EXPECT_EQ(std::u16string((const char16_t *)buffer), u"pass");
  // Everything behind "pass" must be zero up to the end of the buffer, not just the terminator at
  // index 4. The x planted at index 10 would show up here if the tail were kept.
  for (int i = 4; i < 21; i++) EXPECT_EQ(buffer[i], 0) << i;
}

// With a password installed the flow asks three times: old, new, and new again. The second half
// starts from the "newpass" just stored, so its first three answers are all wrong.
TEST_F(PasswordTest, OldPasswordIsCheckedBoundedAndNeverPrefillsTheNewOne) {
  Install(SETUP_PASSWORD_ADMIN, u"oldpass");
  gTyped = {u"oldpass", u"newpass", u"newpass"};
  EXPECT_EQ(ChangePassword(SETUP_PASSWORD_ADMIN), EFI_SUCCESS);
  ASSERT_EQ(gEntries.size(), 3u);
  EXPECT_EQ(gEntries[0].title, GUI_TEXT_OLD_PASSWORD);
  EXPECT_EQ(gEntries[1].prefilled, u"");  // Enter alone would not keep the old one
  EXPECT_EQ(Slot(SETUP_PASSWORD_ADMIN), Encoded(u"newpass"));

  gEntries.clear();
  // If a wrong old password were let through, the two "newer" answers would be taken as the new
  // one. The entry count and the unchanged slot show that the flow stopped at the retry limit.
  gTyped = {u"wrong1", u"wrong2", u"wrong3", u"newer", u"newer"};
  EXPECT_EQ(ChangePassword(SETUP_PASSWORD_ADMIN), EFI_ACCESS_DENIED);
  EXPECT_EQ(gEntries.size(), (size_t)SETUP_PASSWORD_RETRIES);
  EXPECT_EQ(Slot(SETUP_PASSWORD_ADMIN), Encoded(u"newpass"));
}

TEST(DateTimeFields, ClampsDaysAndYears) {
  EFI_TIME t = {};
  t.Year = 2023, t.Month = 1, t.Day = 31;
  EXPECT_TRUE(SetDateTimeField(&t, GUI_DATE_MONTH_ID, 2));
  EXPECT_EQ(t.Day, 28);
  // January 31 is put back by direct assignment, so the next month change starts from a day that
  // February lacks. In 2024 it must become 29 where 2023 gave 28.
  t.Day = 31, t.Month = 1;
  EXPECT_TRUE(SetDateTimeField(&t, GUI_DATE_YEAR_ID, 2024));
  EXPECT_TRUE(SetDateTimeField(&t, GUI_DATE_MONTH_ID, 2));
  EXPECT_EQ(t.Day, 29);
  EXPECT_TRUE(SetDateTimeField(&t, GUI_DATE_YEAR_ID, 2100));
  EXPECT_FALSE(SetDateTimeField(&t, GUI_DATE_YEAR_ID, 2101));
  EXPECT_FALSE(SetDateTimeField(&t, GUI_TIME_HOUR_ID, 24));
  // Years outside the list go to its nearest end. With one entry per year, index 102 for 2100 puts
  // 1998 at index 0, so 1990 also gives 0 and 65535 gives 102.
  EXPECT_EQ(YearComboIndex(1990), 0u);
  EXPECT_EQ(YearComboIndex(2100), 102u);
  EXPECT_EQ(YearComboIndex(65535), 102u);
}

// Needs EFIAPI because it is placed in the runtime services table and called through that pointer.
EFI_STATUS EFIAPI FailingSetTime(EFI_TIME *) { return EFI_DEVICE_ERROR; }

// A date change may be journaled only after SetTime has accepted it. The same change is committed
// twice, first with a failing service and then with the saved one, so the only difference is the
// result of SetTime.
TEST_F(PasswordTest, FailedSetTimeLeavesNoJournalEntry) {
  JournalClear(FALSE);
  JournalSetEnabled(TRUE);
  EFI_TIME now;
  ASSERT_EQ(gRT->GetTime(&now, nullptr), EFI_SUCCESS);
  EFI_TIME later = now;
  // Picks a year that is sure to differ from the current one, so the commit has a real change to
  // make.
  later.Year = (UINT16)(now.Year == 2030 ? 2031 : 2030);
  auto saved = gRT->SetTime;
  gRT->SetTime = FailingSetTime;
  EXPECT_EQ(CommitDateTime(&later), EFI_DEVICE_ERROR);
  gRT->SetTime = saved;
  EXPECT_EQ(JournalCount(), 0u);
  EXPECT_EQ(CommitDateTime(&later), EFI_SUCCESS);
  EXPECT_EQ(JournalCount(), 1u);
  // Puts the clock back through the service itself rather than CommitDateTime, then switches off
  // and empties the journal, whose state is shared with other tests.
  gRT->SetTime(&now);
  JournalSetEnabled(FALSE);
  JournalClear(FALSE);
}

class EnginePopupTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    store_ = engine_.AddVarStore(u"Setup", kGuid, 7, 64);
    page_ = engine_.AddPage(0x10, 0x100);
    ImportHostBindings();
  }
  void TearDown() override {
    gChooseValueEntry = nullptr;
    gRunTextEntry = RunDialogTextEntry;
    gRunFieldsEntry = RunDialogFieldsEntry;
    EngineFixture::TearDown();
  }
  // Adds the question to the engine's page, imports the tables again so that it gets a statement,
  // and walks the page until GetPageStatement returns null. The last index found is the new
  // question. The key has the page in its upper 16 bits and the index in the lower. Callers may
  // hold an earlier pointer across a later Add, as the stepped-value test does.
  SETUP_STATEMENT *Add(host::SetupQuestion q) {
    q.varstore = store_;
    engine_.AddQuestion(page_, q);
    ImportHostTables();
    UINT32 index = 0;
    for (UINT32 i = 0;; i++) {
      SETUP_STATEMENT *s = GetPageStatement(page_ << 16 | i);
      if (s == nullptr) break;
      index = i;
    }
    return GetPageStatement(page_ << 16 | index);
  }
  // Copies the bytes into the low end of a zeroed 64-bit value, which is right on a little-endian
  // machine for sizes up to 8.
  UINT64 Stored(UINT16 offset, size_t size) {
    UINT64 v = 0;
    memcpy(&v, engine_.VarStoreBuffer(store_).data() + offset, size);
    return v;
  }
  // Each value takes two bytes, so questions sharing the store need offsets at least 2 apart. The
  // prompt id follows from the offset: offset 4 gives 0x304.
  static host::SetupQuestion Numeric(UINT16 offset, UINT64 min, UINT64 max, UINT64 step) {
    host::SetupQuestion q;
    q.type = SETUP_CONTROL_NUMERIC;
    q.prompt_id = 0x300 + offset;
    q.var_offset = offset;
    q.size = 2;
    q.minimum = min, q.maximum = max, q.step = step;
    return q;
  }
  // Builds an input record with the key's high half at byte 12 and its low half at byte 14. The
  // two halves are copied separately because the high one comes first, unlike in a little-endian
  // 32-bit value. All calls share record_, so a returned pointer holds its key only until the next
  // call.
  UINT8 *Key(UINT32 key) {
    memset(record_, 0, sizeof record_);
    UINT16 high = (UINT16)(key >> 16), low = (UINT16)key;
    memcpy(record_ + 12, &high, 2);
    memcpy(record_ + 14, &low, 2);
    return record_;
  }
  UINT32 store_ = 0, page_ = 0;
  UINT8 record_[48];
  static constexpr EFI_GUID kGuid = {0x9, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
};

// Range 10 to 20 in steps of 5 gives the entries 10, 15 and 20. Down moves from 15 to 20, and
// Enter stores it and closes the popup. A second open while one is up is refused.
TEST_F(EnginePopupTest, ValuePopupAppliesTheChoiceAndRestoresOnCancel) {
  SETUP_STATEMENT *s = Add(Numeric(4, 10, 20, 5));
  ASSERT_NE(s, nullptr);
  s->Current = 15;
  engine_.VarStoreBuffer(store_)[4] = 15;
  ASSERT_EQ(HookOpenValuePopup(s), EFI_SUCCESS);
  ASSERT_NE(gValuePopup, nullptr);
  EXPECT_EQ(gValuePopup->ItemCount, 3);
  EXPECT_EQ(gValuePopup->Selected, 1);  // 15
  EXPECT_EQ(HookOpenValuePopup(s), EFI_ALREADY_STARTED);
  HookValuePopupInput(s, Key(GUI_KEY_DOWN), 0, 0);
  HookValuePopupInput(s, Key(GUI_KEY_ENTER), 0, 0);
  EXPECT_EQ(gValuePopup, nullptr);
  EXPECT_EQ(Stored(4, 2), 20u);
  EXPECT_EQ(engine_.OpenPopups(), 0u);

  // Cancelled after the engine's own editor had already taken another value.
  ASSERT_EQ(HookOpenValuePopup(s), EFI_SUCCESS);
  // The popup opened on 20, and the value then changes underneath it. Escape must write the
  // opening value back, not just close, so 20 is expected again.
  s->Current = 10;
  engine_.VarStoreBuffer(store_)[4] = 10;
  HookValuePopupInput(s, Key(GUI_KEY_ESC), 0, 0);
  EXPECT_EQ(Stored(4, 2), 20u);
  EXPECT_EQ(HookValuePopupInput(s, Key(GUI_KEY_ESC), 0, 0), EFI_NOT_READY);
}

TEST_F(EnginePopupTest, SteppedValuesAreCappedAndStepZeroRefused) {
  SETUP_STATEMENT *wide = Add(Numeric(8, 0, 0xFFFFFFFFull, 1));
  SETUP_STATEMENT *zero = Add(Numeric(12, 0, 10, 0));
  ASSERT_EQ(HookOpenValuePopup(wide), EFI_SUCCESS);
  EXPECT_EQ(gValuePopup->ItemCount, SETUP_STEPPED_VALUE_MAX);
  // Closed before the next open, which would otherwise report EFI_ALREADY_STARTED and hide the
  // refusal of step 0.
  HookValuePopupInput(wide, Key(GUI_KEY_ESC), 0, 0);
  EXPECT_EQ(HookOpenValuePopup(zero), EFI_INVALID_PARAMETER);
  EXPECT_EQ(gValuePopup, nullptr);
  GUI_VALUE_ENTRY *entries = nullptr;
  UINT32 count = 0;
  INT32 selected = 0;
  EXPECT_EQ(BuildValueEntries(zero, &entries, &count, &selected), EFI_INVALID_PARAMETER);
  // The range has 2^32 values, so the builder must stop at the cap. It allocates the array and the
  // caller frees it. With minimum 0 and step 1, entry 7 reads "7".
  ASSERT_EQ(BuildValueEntries(wide, &entries, &count, &selected), EFI_SUCCESS);
  EXPECT_EQ(count, SETUP_STEPPED_VALUE_MAX);
  EXPECT_EQ(std::u16string((const char16_t *)entries[7].Text), u"7");
  FreePool(entries);
}

INT32 gPick = 0;
// Stands in for the chooser dialog. The result is an index into the entries, not an option value;
// -1 means cancelled.
INT32 PickEntry(const GUI_VALUE_ENTRY *, UINT32, INT32) { return gPick; }

TEST_F(EnginePopupTest, ValueChooserWritesTheChosenOptionButNotAGrayedOne) {
  host::SetupQuestion q;
  q.type = SETUP_CONTROL_ONE_OF;
  q.prompt_id = 0x400;
  q.var_offset = 20;
  q.options = {{3, 0x501}, {7, 0x502}, {9, 0x503}};
  q.callback = true;
  SETUP_STATEMENT *s = Add(q);
  ASSERT_NE(s, nullptr);
  gChooseValueEntry = PickEntry;
  // Index 2 is the third option, so 9 is stored, and one callback is expected because the question
  // asks for them. The cancelled round after it must leave the 9 alone.
  gPick = 2;
  EXPECT_EQ(ShowValueChooser(s), EFI_SUCCESS);
  EXPECT_EQ(Stored(20, 1), 9u);
  EXPECT_EQ(engine_.Callbacks().size(), 1u);
  gPick = -1;
  EXPECT_EQ(ShowValueChooser(s), EFI_ABORTED);
  EXPECT_EQ(Stored(20, 1), 9u);
}

// The option cache holds {text id, value} per option; MarkCurrent finds the stored value's
// index; a reload replaces the cache (the old one freed); other types have none. Enter on
// the question reloads it before the chooser opens.
TEST_F(EnginePopupTest, OptionCacheFollowsTheEngineAndTheStoredValue) {
  host::SetupQuestion q;
  q.type = SETUP_CONTROL_ONE_OF;
  q.prompt_id = 0x420;
  q.var_offset = 24;
  q.options = {{3, 0x501}, {7, 0x502}, {9, 0x503}};
  SETUP_STATEMENT *s = Add(q);
  ASSERT_NE(s, nullptr);
  engine_.VarStoreBuffer(store_)[24] = 7;
  ASSERT_EQ(LoadOptionCache(s, TRUE), EFI_SUCCESS);
  UINT16 count = 0, current = 0;
  const SETUP_OPTION_CACHE_ENTRY *cache = GetOptionCache(s, &count, &current);
  ASSERT_NE(cache, nullptr);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(cache[2].TextId, 0x503u);
  EXPECT_EQ(cache[2].Value, 9u);
  EXPECT_EQ(current, 1u);
  engine_.VarStoreBuffer(store_)[24] = 9;
  ASSERT_EQ(LoadOptionCache(s, FALSE), EFI_SUCCESS);  // not marked: the index stays
  // Fetched again because the reload replaced the cache and the earlier pointer must not be used.
  // The store now holds 9, but the index is still that of 7.
  GetOptionCache(s, &count, &current);
  EXPECT_EQ(current, 1u);
  // The chooser cancels and so writes nothing. The index can only move to 2 through the marked
  // reload that Enter does before opening it.
  gChooseValueEntry = [](const GUI_VALUE_ENTRY *, UINT32, INT32) { return -1; };
  EXPECT_EQ(InvokeStatementHandler(s, GUI_KEY_ENTER), EFI_ABORTED);
  GetOptionCache(s, &count, &current);
  EXPECT_EQ(current, 2u);
  SETUP_STATEMENT *n = Add(Numeric(40, 0, 10, 1));
  EXPECT_EQ(LoadOptionCache(n, TRUE), EFI_UNSUPPORTED);
  EXPECT_EQ(GetOptionCache(n, &count, &current), nullptr);
  EXPECT_EQ(LoadOptionCache(nullptr, TRUE), EFI_INVALID_PARAMETER);
}

std::u16string gStringAnswer;
// Writes no terminator, so the end of the text has to come from the buffer it was handed.
EFI_STATUS AnswerString(GUI_TEXT_REF, CHAR16 *Buffer, UINTN Chars, BOOLEAN) {
  for (size_t i = 0; i < gStringAnswer.size() && i + 1 < Chars; i++) Buffer[i] = gStringAnswer[i];
  return EFI_SUCCESS;
}

TEST_F(EnginePopupTest, StringEntryTextMovesIntoAFreshBufferOfTheQuestionsLength) {
  host::SetupQuestion q;
  q.type = SETUP_CONTROL_STRING;
  q.prompt_id = 0x410;
  q.var_offset = 30;
  q.size = 16;
  // Seven characters and a terminator fill the 16 bytes of the question. Of the eleven characters
  // typed, only "ABCDEFG" may come back, in a buffer that the caller frees.
  q.maximum = 7;
  SETUP_STATEMENT *s = Add(q);
  ASSERT_NE(s, nullptr);
  gRunTextEntry = AnswerString;
  gStringAnswer = u"ABCDEFGHIJK";
  CHAR16 *buffer = nullptr;
  ASSERT_EQ(HookReadString(s, 0, &buffer), EFI_SUCCESS);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(std::u16string((const char16_t *)buffer), u"ABCDEFG");
  FreePool(buffer);
}

// Slot 14 on a value list: first and last, moves by the whole range, typed text to the
// last entry not above it; a plain list takes only actions 1 and 2.
TEST_F(EnginePopupTest, PopupListActionsMoveWithinTheEntries) {
  SETUP_STATEMENT *s = Add(Numeric(40, 0, 100, 10));
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(HookOpenValuePopup(s), EFI_SUCCESS);
  SETUP_POPUP_RECORD *p = gValuePopup;
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->ItemCount, 11);
  EXPECT_EQ(HookPopupListAction(p, Key(0), 22), EFI_SUCCESS);
  EXPECT_EQ(p->Selected, 10);
  EXPECT_EQ(HookPopupListAction(p, Key(0), 21), EFI_SUCCESS);
  EXPECT_EQ(p->Selected, 0);
  EXPECT_EQ(HookPopupListAction(p, Key(0), 10), EFI_SUCCESS);  // down by the range: the end
  EXPECT_EQ(p->Selected, 10);
  // Typed "45": the entry 40 is the last not above it.
  for (CHAR16 c : {u'4', u'5'}) engine_.ControlOps()->EngineNumericInput(s, Key(c));
  EXPECT_EQ(HookPopupListAction(p, Key(0), 12), EFI_SUCCESS);
  EXPECT_EQ(p->Selected, 4);
  EXPECT_EQ(HookPopupListAction(p, Key(0), 99), EFI_UNSUPPORTED);
  HookValuePopupInput(s, Key(GUI_KEY_ESC), 0, 0);
  SETUP_POPUP_RECORD plain = {};
  plain.Style = SETUP_POPUP_STYLE_PLAIN;
  EXPECT_EQ(HookPopupListAction(&plain, Key(0), 2), EFI_SUCCESS);
  EXPECT_EQ(HookPopupListAction(&plain, Key(0), 10), EFI_UNSUPPORTED);
}

std::vector<std::u16string> gFieldAnswers;
std::vector<GUI_INPUT_FIELD> gFieldRecords;
// The multi-field dialog answered from a script: one text per writable field.
EFI_STATUS AnswerFields(GUI_INPUT_FIELD *Fields, INT32 Count, GUI_TEXT_REF) {
  // Taken before any editing, so the test can check sizes and marks afterwards. The copies are
  // shallow: Text still points at the buffers the dialog was given.
  gFieldRecords.assign(Fields, Fields + Count);
  for (INT32 i = 0; i < Count; i++) {
    if (Fields[i].ReadOnly) continue;
    // Running out of answers acts as a cancel, possibly after earlier fields have been filled.
    // That is the case in which nothing may reach the caller's texts.
    if (gFieldAnswers.empty()) return EFI_ABORTED;
    std::u16string t = gFieldAnswers.front();
    gFieldAnswers.erase(gFieldAnswers.begin());
    size_t n = t.size() < Fields[i].MaxChars - 1 ? t.size() : Fields[i].MaxChars - 1;
    for (size_t c = 0; c < n; c++) Fields[i].Text[c] = t[c];
    Fields[i].Text[n] = 0;
  }
  return EFI_SUCCESS;
}

// Slot 20: every writable field is edited, read-only ones are not, digits-only fields
// refuse letters, and nothing is written unless every entry was confirmed.
TEST_F(EnginePopupTest, TextFieldsAreWrittenOnlyWhenAllAreConfirmed) {
  gRunFieldsEntry = AnswerFields;
  CHAR16 name[9] = u"old", number[5] = u"12", fixed[5] = u"ro";
  SETUP_TEXT_FIELD fields[3] = {};
  // The second member is the length without terminator, so 8 becomes 9 in the dialog's record. The
  // third tells the fields apart: here 2 is free text, 1 is digits only and 0 is read-only.
  fields[0] = {0, 8, 2, {}, name};
  fields[1] = {0, 4, 1, {}, number};
  fields[2] = {0, 4, 0, {}, fixed};
  // The name is acceptable but "4x" is not a number. The whole call must fail with name still
  // "old", so accepted texts have to be held back until the last field passes.
  gFieldAnswers = {u"newname!", u"4x"};
  EXPECT_EQ(HookTextFieldsPopup(nullptr, 0, fields, 3, 0, nullptr), EFI_ABORTED);
  EXPECT_EQ(std::u16string((const char16_t *)name), u"old");
  gFieldAnswers = {u"newname!", u"42"};
  EXPECT_EQ(HookTextFieldsPopup(nullptr, 0, fields, 3, 0, nullptr), EFI_SUCCESS);
  EXPECT_EQ(std::u16string((const char16_t *)name), u"newname!");
  EXPECT_EQ(std::u16string((const char16_t *)number), u"42");
  EXPECT_EQ(std::u16string((const char16_t *)fixed), u"ro");
  // One dialog of three fields: sizes with the terminator, read-only and digits-only marks.
  ASSERT_EQ(gFieldRecords.size(), 3u);
  EXPECT_EQ(gFieldRecords[0].MaxChars, 9u);
  EXPECT_EQ(gFieldRecords[1].DigitsOnly, 1);
  EXPECT_EQ(gFieldRecords[2].ReadOnly, 1);
  gFieldAnswers = {};  // cancelled
  EXPECT_EQ(HookTextFieldsPopup(nullptr, 0, fields, 3, 0, nullptr), EFI_ABORTED);
  EXPECT_EQ(std::u16string((const char16_t *)name), u"newname!");
  // A non-null last argument is refused outright, whatever the fields hold.
  VOID *out = name;
  EXPECT_EQ(HookTextFieldsPopup(nullptr, 0, fields, 3, 0, &out), EFI_UNSUPPORTED);
}

}  // namespace
}  // namespace setup_gui_test

// Host hooks of the engine's popups: the option popup's index mapping, one key per read
// with type-ahead kept, the message-box type table, stepped values with step 0 and a huge
// range, and a cancelled value preview that restores the question's value.
#include "front_end/value_popups.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "front_end/engine_popups.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

class ValuePopupsTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ImportHostBindings();
  }
  void TearDown() override {
    gShowChoiceList = nullptr;
    gShowMessageBox = nullptr;
    EngineFixture::TearDown();
  }
};

struct ChoiceCall {
  std::vector<std::u16string> texts;
  INT32 preselected;
  bool dialog_open;
};
std::vector<ChoiceCall> gChoiceCalls;
INT32 gChoiceAnswer = 0;

INT32 RecordChoice(const CHAR16 *, CHAR16 **Texts, UINT32 Count, INT32 Preselected,
                   const CHAR16 *) {
  ChoiceCall call{{}, Preselected, gHostDialogOpen != FALSE};
  for (UINT32 i = 0; i < Count; i++) call.texts.push_back((const char16_t *)Texts[i]);
  gChoiceCalls.push_back(call);
  return gChoiceAnswer;
}

TEST_F(ValuePopupsTest, OptionPopupListsNamedOptionsAndAnswersTheirIndexInTheRecords) {
  EFI_HII_HANDLE h = engine_.MainHiiHandle();
  SETUP_HOOK_OPTION options[5] = {};
  options[0].StringId = 0;
  options[1].StringId = engine_.NewString(h, u"Auto");
  options[2].StringId = 1;
  options[3].StringId = engine_.NewString(h, u"Manual");
  options[4].StringId = engine_.NewString(h, u"Off");
  gShowChoiceList = RecordChoice;
  gChoiceCalls.clear();
  gChoiceAnswer = 1;  // "Manual"
  UINT16 index = 4;
  EXPECT_EQ(HookOptionPopup(h, 0, 0, options, 5, &index), EFI_SUCCESS);
  EXPECT_EQ(index, 3);
  ASSERT_EQ(gChoiceCalls.size(), 1u);
  EXPECT_EQ(gChoiceCalls[0].texts, (std::vector<std::u16string>{u"Auto", u"Manual", u"Off"}));
  EXPECT_EQ(gChoiceCalls[0].preselected, 2);
  EXPECT_TRUE(gChoiceCalls[0].dialog_open);
  EXPECT_FALSE(gHostDialogOpen);
  gChoiceAnswer = -1;
  EXPECT_EQ(HookOptionPopup(h, 0, 0, options, 5, &index), EFI_ABORTED);
  EXPECT_EQ(index, 3);
  gShowChoiceList = nullptr;  // no dialog: as cancelled
  EXPECT_EQ(HookOptionPopup(h, 0, 0, options, 5, &index), EFI_ABORTED);
  EXPECT_EQ(HookOptionPopup(h, 0, 0, options, 5, nullptr), EFI_INVALID_PARAMETER);
}

// A console whose queue the test fills; an endless source answers the same key forever.
struct FakeConsole {
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL protocol{};
  std::deque<EFI_KEY_DATA> queue;
  bool endless = false;
  int reads = 0;
  static EFI_STATUS EFIAPI Read(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *This, EFI_KEY_DATA *Data) {
    FakeConsole *self = reinterpret_cast<FakeConsole *>(This);
    self->reads++;
    if (self->endless) {
      *Data = {{0, u'x'}, {0, 0}};
      return EFI_SUCCESS;
    }
    if (self->queue.empty()) return EFI_NOT_READY;
    *Data = self->queue.front();
    self->queue.pop_front();
    return EFI_SUCCESS;
  }
  FakeConsole() { protocol.ReadKeyStrokeEx = Read; }
};

TEST(HookReadKey, OneKeyPerReadKeepsTypeAheadAndNeverLoops) {
  FakeConsole console;
  console.queue = {{{0, u'a'}, {0x80000001u, 0}}, {{0, u'b'}, {0, 0}}};
  SETUP_HOOK_KEY_RECORD record{};
  EXPECT_EQ(ReadHookKey(&console.protocol, &record), EFI_SUCCESS);
  EXPECT_EQ(record.Key.UnicodeChar, u'a');
  EXPECT_EQ(record.State.KeyShiftState, 0x80000001u);
  EXPECT_EQ(ReadHookKey(&console.protocol, &record), EFI_SUCCESS);
  EXPECT_EQ(record.Key.UnicodeChar, u'b');  // the typed-ahead key was kept
  EXPECT_EQ(ReadHookKey(&console.protocol, &record), EFI_NOT_READY);
  console.queue = {{{0, 0}, {0, EFI_KEY_STATE_EXPOSED}}};
  EXPECT_EQ(ReadHookKey(&console.protocol, &record), EFI_NOT_READY);
  console.endless = true;
  console.reads = 0;
  EXPECT_EQ(ReadHookKey(&console.protocol, &record), EFI_SUCCESS);
  EXPECT_EQ(console.reads, 1);
  EXPECT_EQ(ReadHookKey(nullptr, &record), EFI_INVALID_PARAMETER);
}

struct BoxCase {
  UINT8 type;
  UINT16 title;
  UINT32 flags;
};

UINT64 gBoxAnswer = 0;
UINT32 gBoxFlags = 0;
UINT64 AnswerBox(const CHAR16 *, const CHAR16 *, UINT32 Flags) {
  gBoxFlags = Flags;
  return gBoxAnswer;
}

TEST_F(ValuePopupsTest, MessageBoxTypesMapToFlagsAndOkOrYesAnswerFalse) {
  const BoxCase cases[] = {
      {0, 0, 0x60},     {1, 0, 0x03},     {5, 0, 0x03},         {2, 0, 0x12},
      {3, 0, 0x22},     {4, 0, 0x31},     {7, 0, 0x41},         {6, 0, 0x60},
      {0x13, 0, 0x1022}, {3, 36, 0x22 | SETUP_HOOK_MB_CHANGE_LIST},
      {3, 54, 0x22 | SETUP_HOOK_MB_CHANGE_LIST}, {3, 37, 0x22},
  };
  for (const BoxCase &c : cases) {
    EXPECT_EQ(MessageBoxFlagsOf(c.type, c.title), c.flags) << "type " << (int)c.type;
  }
  SETUP_HOOK_MESSAGE message{};
  message.HiiHandle = engine_.MainHiiHandle();
  message.TextId = engine_.NewString(message.HiiHandle, u"Save changes?");
  message.TitleId = 36;
  EXPECT_TRUE(HookMessageBox(&message, 3));  // no message box: not confirmed
  gShowMessageBox = AnswerBox;
  const std::pair<UINT64, BOOLEAN> answers[] = {{0, FALSE}, {2, FALSE}, {1, TRUE}, {3, TRUE}};
  for (auto [answer, result] : answers) {
    gBoxAnswer = answer;
    EXPECT_EQ(HookMessageBox(&message, 3), result) << "answer " << answer;
  }
  EXPECT_EQ(gBoxFlags, 0x22u | SETUP_HOOK_MB_CHANGE_LIST);
}

TEST(SteppedValues, StepZeroIsRefusedAndAHugeRangeIsCapped) {
  UINT64 values[SETUP_STEPPED_VALUE_MAX];
  UINT32 count = 99;
  EXPECT_EQ(ListSteppedValues(0, 10, 0, values, &count), EFI_INVALID_PARAMETER);
  EXPECT_EQ(CountSteppedValues(0, 10, 0), 0u);
  ASSERT_EQ(ListSteppedValues(1, 10, 3, values, &count), EFI_SUCCESS);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(values[3], 10u);
  EXPECT_EQ(CountSteppedValues(0, 0x100000000ULL, 1), SETUP_STEPPED_VALUE_MAX);
  EXPECT_EQ(CountSteppedValues(0, ~0ULL, 1), SETUP_STEPPED_VALUE_MAX);
  EXPECT_EQ(CountSteppedValues(5, 4, 1), 0u);
  ASSERT_EQ(ListSteppedValues(0, ~0ULL, 1ULL << 62, values, &count), EFI_SUCCESS);
  EXPECT_EQ(count, 4u);
}

// The number chooser walks a range of any size without listing it: typed digits choose the
// last stepped value not above the typed number, within the limits; step and screen keys
// stop at the ends; Backspace takes a digit back; a move forgets the typed digits.
TEST(NumberChooser, TypedDigitsAndStepKeysStayOnTheSteppedValuesOfTheRange) {
  constexpr UINT64 k48 = 1ull << 48;
  constexpr UINT32 BS = 8, UP = GUI_KEY_UP, DOWN = GUI_KEY_DOWN, PGUP = GUI_KEY_PAGE_UP,
                   PGDN = GUI_KEY_PAGE_DOWN, HOME = GUI_KEY_HOME, END = GUI_KEY_END;
  struct Case {
    const char *name;
    UINT64 minimum, maximum, step, current;
    std::vector<UINT32> keys;
    UINT64 value;
    UINT32 typed;  // digits left typed
  };
  const Case cases[] = {
      {"digits", 0, 100, 1, 5, {'4', '2'}, 42, 2},
      {"first digit replaces", 8, 70, 1, 12, {'3'}, 8, 1},  // 3 lies below the minimum
      {"above the maximum", 8, 70, 1, 12, {'9', '9'}, 70, 2},
      {"stepped down", 30, 400, 5, 142, {'1', '4', '3'}, 140, 3},
      {"backspace", 0, 1000, 1, 0, {'1', '2', '3', BS}, 12, 2},
      {"backspace to nothing keeps the value", 0, 1000, 1, 0, {'7', BS}, 7, 0},
      {"far into 2^48 by digits", 0, k48 - 1, 1, 0,
       {'2', '8', '1', '4', '7', '4', '9', '7', '6', '7', '1', '0', '6', '5', '5'}, k48 - 1, 15},
      {"2^48 by typing and a step", 0, k48 - 1, 1, 0, {'1', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', '0', DOWN},
       100000000001ull, 0},
      {"more digits than a UINT64 saturates", 0, k48 - 1, 1, 0,
       {'9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9', '9'},
       k48 - 1, 20},
      {"end of 2^48", 0, k48 - 1, 1, 3, {END}, k48 - 1, 0},
      {"end on the last step", 0, 100, 7, 0, {END}, 98, 0},
      {"page down from the top", 0, k48 - 1, 1, 0, {PGDN, PGDN}, 32, 0},
      {"page up stops at the minimum", 10, 1000, 10, 50, {PGUP}, 10, 0},
      {"down stops at the maximum", 0, 10, 5, 10, {DOWN, DOWN}, 10, 0},
      {"up stops at the minimum", 0, 10, 5, 0, {UP, '-'}, 0, 0},
      {"plus and minus", 0, 10, 1, 5, {'+', '+', '-'}, 6, 0},
      {"home", 4, 40, 4, 36, {HOME}, 4, 0},
      {"full UINT64 range", 0, ~0ull, 1, ~0ull, {DOWN}, ~0ull, 0},
      {"current off the steps", 0, 100, 10, 57, {}, 50, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    GUI_NUMBER_CHOICE choice;
    ASSERT_EQ(InitNumberChoice(&choice, c.minimum, c.maximum, c.step, c.current), EFI_SUCCESS);
    for (UINT32 key : c.keys) NumberChoiceKey(&choice, key);
    EXPECT_EQ(choice.Value, c.value);
    EXPECT_EQ(choice.TypedLength, c.typed);
    EXPECT_EQ((choice.Value - c.minimum) % c.step, 0u);
    EXPECT_EQ(NumberChoiceIndex(&choice), (choice.Value - c.minimum) / c.step);
  }
}

TEST(NumberChooser, EnterTakesEscapeCancelsAndBadLimitsAreRefused) {
  GUI_NUMBER_CHOICE choice;
  EXPECT_EQ(InitNumberChoice(&choice, 0, 10, 0, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(InitNumberChoice(&choice, 10, 9, 1, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(InitNumberChoice(nullptr, 0, 9, 1, 0), EFI_INVALID_PARAMETER);
  ASSERT_EQ(InitNumberChoice(&choice, 0, 9, 1, 4), EFI_SUCCESS);
  EXPECT_EQ(NumberChoiceKey(&choice, GUI_KEY_ENTER), GUI_NUMBER_KEY_TAKEN);
  EXPECT_EQ(NumberChoiceKey(&choice, GUI_KEY_ESC), GUI_NUMBER_KEY_CANCELLED);
  EXPECT_EQ(NumberChoiceKey(&choice, 'x'), GUI_NUMBER_KEY_IGNORED);
  EXPECT_EQ(NumberChoiceKey(&choice, GUI_KEY_LEFT), GUI_NUMBER_KEY_IGNORED);
  EXPECT_EQ(NumberChoiceKey(&choice, 8), GUI_NUMBER_KEY_IGNORED);  // nothing typed to take back
  EXPECT_EQ(choice.Value, 4u);
  EXPECT_EQ(NumberChoiceKey(&choice, '7'), GUI_NUMBER_KEY_MOVED);
  EXPECT_EQ(NumberChoiceKey(&choice, GUI_KEY_DOWN), GUI_NUMBER_KEY_MOVED);
  EXPECT_EQ(choice.Value, 8u);
  // Digits past the twentieth are not taken.
  for (int i = 0; i < 20; i++) EXPECT_EQ(NumberChoiceKey(&choice, '1'), GUI_NUMBER_KEY_MOVED);
  EXPECT_EQ(NumberChoiceKey(&choice, '1'), GUI_NUMBER_KEY_IGNORED);
  EXPECT_EQ(choice.Value, 9u);
}

TEST_F(ValuePopupsTest, ACancelledPreviewRestoresTheValueAndAnAcceptedOneKeepsIt) {
  UINT32 store = engine_.AddVarStore(u"Setup", {0x9, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}}, 7, 8);
  engine_.AddPage(0x10, 0x100);
  UINT32 page = engine_.AddPage(0x11, 0x101);
  host::SetupQuestion q;
  q.type = SETUP_CONTROL_NUMERIC;
  q.varstore = store;
  q.var_offset = 2;
  q.maximum = 100;
  q.step = 5;
  engine_.AddQuestion(page, q);
  engine_.VarStoreBuffer(store)[2] = 20;
  ImportHostTables();
  GUI_VALUE_PREVIEW preview{};
  SETUP_QUESTION_KEY key = page << 16;
  EXPECT_EQ(PreviewValue(&preview, 30), EFI_NOT_READY);
  ASSERT_EQ(OpenValuePreview(&preview, key), EFI_SUCCESS);
  EXPECT_EQ(OpenValuePreview(&preview, key), EFI_ALREADY_STARTED);
  EXPECT_EQ(PreviewValue(&preview, 35), EFI_SUCCESS);
  EXPECT_EQ(engine_.VarStoreBuffer(store)[2], 35);
  EXPECT_EQ(CloseValuePreview(&preview, FALSE), EFI_SUCCESS);
  EXPECT_EQ(engine_.VarStoreBuffer(store)[2], 20);
  ASSERT_EQ(OpenValuePreview(&preview, key), EFI_SUCCESS);
  EXPECT_EQ(PreviewValue(&preview, 45), EFI_SUCCESS);
  EXPECT_EQ(CloseValuePreview(&preview, TRUE), EFI_SUCCESS);
  EXPECT_EQ(engine_.VarStoreBuffer(store)[2], 45);
  EXPECT_EQ(CloseValuePreview(&preview, TRUE), EFI_NOT_READY);
}

}  // namespace
}  // namespace setup_gui_test

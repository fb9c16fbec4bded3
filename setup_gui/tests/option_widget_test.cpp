// The option widget's child by kind, option count and presentation; option texts of full
// length reloaded without overrunning their buffers; the popup list's item positions.
#include "front_end/option_widget.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine_fixture.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

struct ChildCase {
  UINT32 kind;
  UINT64 options;
  UINT16 presentation;
  GUI_OPTION_CHILD child;
};

// The rows sit on both sides of each limit. With presentation 0 a one-of changes from toggle to
// combo box between 2 and 3 options; with presentation 1 it changes from combo box to value button
// between 4 and 5. Presentation 2 gives a value button even for 2 options, and 3 a full button for
// 2 as well as 9.
TEST(OptionWidgetChild, KindOptionCountAndPresentationChooseTheChild) {
  const ChildCase cases[] = {
      {SETUP_ITEM_KIND_CHECK_BOX, 2, 0, GUI_OPTION_CHILD_TOGGLE},
      {SETUP_ITEM_KIND_CHECK_BOX, 2, 1, GUI_OPTION_CHILD_COMBO_BOX},
      {SETUP_ITEM_KIND_ONE_OF, 2, 0, GUI_OPTION_CHILD_TOGGLE},
      {SETUP_ITEM_KIND_ONE_OF, 3, 0, GUI_OPTION_CHILD_COMBO_BOX},
      {SETUP_ITEM_KIND_ONE_OF, 4, 1, GUI_OPTION_CHILD_COMBO_BOX},
      {SETUP_ITEM_KIND_ONE_OF, 5, 1, GUI_OPTION_CHILD_VALUE_BUTTON},
      {SETUP_ITEM_KIND_ONE_OF, 2, 2, GUI_OPTION_CHILD_VALUE_BUTTON},
      {SETUP_ITEM_KIND_ONE_OF, 9, 3, GUI_OPTION_CHILD_FULL_BUTTON},
      {SETUP_ITEM_KIND_ONE_OF, 2, 3, GUI_OPTION_CHILD_FULL_BUTTON},
      {SETUP_ITEM_KIND_NUMERIC, 0, 1, GUI_OPTION_CHILD_VALUE_BUTTON},
      {SETUP_ITEM_KIND_STRING, 0, 0, GUI_OPTION_CHILD_PROMPT_BUTTON},
      {SETUP_ITEM_KIND_DATE, 0, 0, GUI_OPTION_CHILD_PROMPT_BUTTON},
      {SETUP_ITEM_KIND_SUBMENU, 0, 0, GUI_OPTION_CHILD_PROMPT_BUTTON},
      {SETUP_ITEM_KIND_ACTION, 0, 0, GUI_OPTION_CHILD_PROMPT_BUTTON},
      {SETUP_ITEM_KIND_TEXT, 0, 0, GUI_OPTION_CHILD_NONE},
      {SETUP_ITEM_KIND_LABEL, 0, 0, GUI_OPTION_CHILD_NONE},
      {SETUP_ITEM_KIND_NONE, 2, 0, GUI_OPTION_CHILD_NONE},
  };
  for (const ChildCase &c : cases) {
    EXPECT_EQ(ChooseOptionChild(c.kind, c.options, c.presentation), c.child)
        << "kind " << c.kind << " options " << c.options << " presentation " << c.presentation;
  }
  // Kinds without an icon text, such as the numeric one, answer 0.
  EXPECT_EQ(OptionIconText(SETUP_ITEM_KIND_TIME), GUI_OPTION_TEXT_SET);
  EXPECT_EQ(OptionIconText(SETUP_ITEM_KIND_SUBMENU), GUI_OPTION_TEXT_GO);
  EXPECT_EQ(OptionIconText(SETUP_ITEM_KIND_ACTION), GUI_OPTION_TEXT_RUN);
  EXPECT_EQ(OptionIconText(SETUP_ITEM_KIND_NUMERIC), 0u);
}

class OptionTextsTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    store_ = engine_.AddVarStore(u"Setup", kGuid, 7, 16);
    engine_.AddPage(0x10, 0x100);  // page 0: its first question would have key 0
    UINT32 page = engine_.AddPage(0x11, 0x101);
    host::SetupQuestion q;
    q.type = SETUP_CONTROL_ONE_OF;
    q.varstore = store_;
    q.var_offset = 3;
    // Both sizes exceed what a load keeps: 70 options against 64 entries, and 200 characters
    // against 127. The repeated letter identifies the option, so value 1 is all "B" and value 63
    // all "L" (63 % 26 = 11).
    for (UINT64 v = 0; v < 70; v++) {
      std::u16string text(200, (char16_t)(u'A' + v % 26));
      q.options.push_back({v, engine_.NewString(engine_.MainHiiHandle(), text)});
    }
    engine_.AddQuestion(page, q);
    host::SetupQuestion label;
    label.type = SETUP_CONTROL_LABEL;
    label.size = 0;
    engine_.AddQuestion(page, label);
    // Offset 3 is the question's var_offset, and option v has value v, so the stored 40 makes
    // entry 40 the current one.
    engine_.VarStoreBuffer(store_)[3] = 40;
    ImportHostBindings();
    ImportHostTables();
    // A key holds the page index in its upper 16 bits and the position on the page below: 0x10000
    // is the one-of, 0x10001 the label, and 0x10002 names nothing.
    key_ = page << 16;
  }
  static constexpr EFI_GUID kGuid = {0x7, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
  UINT32 store_ = 0;
  SETUP_QUESTION_KEY key_ = 0;
};

TEST_F(OptionTextsTest, FullLengthTextsAreCutToTheirBufferAndCountToSixtyFour) {
  auto texts = std::make_unique<GUI_OPTION_TEXTS>();
  // The non-zero fill makes sure that the terminators and counts checked below were written by the
  // load and are not zeros left from the allocation.
  std::memset(texts.get(), 0x55, sizeof(GUI_OPTION_TEXTS));
  ASSERT_EQ(LoadOptionTexts(key_, GUI_OPTION_COMBO_CHARS, texts.get()), EFI_SUCCESS);
  EXPECT_EQ(texts->Count, 64u);
  EXPECT_EQ(texts->Current, 40u);
  EXPECT_EQ(std::u16string((const char16_t *)texts->Text[1]), std::u16string(31, u'B'));
  // A refresh reloads 127 characters; asking for more still stops at the buffer.
  ASSERT_EQ(LoadOptionTexts(key_, 500, texts.get()), EFI_SUCCESS);
  EXPECT_EQ(std::u16string((const char16_t *)texts->Text[63]), std::u16string(127, u'A' + 63 % 26));
  EXPECT_EQ(LoadOptionTexts(key_ + 1, 127, texts.get()), EFI_UNSUPPORTED);  // the label
  // A refused question also clears the count, so the 64 entries of the previous load no longer
  // appear valid.
  EXPECT_EQ(texts->Count, 0u);
  EXPECT_EQ(LoadOptionTexts(key_, 127, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(LoadOptionTexts(key_ + 2, 127, texts.get()), EFI_NOT_FOUND);
}

using OptionPopupItemsTest = ToolkitFixture;

TEST_F(OptionPopupItemsTest, PositionsAboveSixtyThreeAreRefusedAndTextsAreCopies) {
  GUI_OPTION_POPUP_ITEMS items;
  // The requested 100 items are cut to 64, which makes 63 the last valid position; a selection of
  // -1 means that nothing is chosen yet.
  InitOptionPopupItems(&items, 100);
  EXPECT_EQ(items.ItemCount, 64);
  EXPECT_EQ(items.Selected, -1);
  CHAR16 text[] = u"Profile 1";
  EXPECT_EQ(SetOptionPopupItem(&items, 63, text, 1), EFI_SUCCESS);
  EXPECT_EQ(SetOptionPopupItem(&items, 64, text, 0), GUI_OPTPOPUP_BAD_POSITION);
  EXPECT_EQ(SetOptionPopupSelection(&items, 64), GUI_OPTPOPUP_BAD_POSITION);
  // A position can be selected although no text was set for it.
  EXPECT_EQ(SetOptionPopupSelection(&items, 5), EFI_SUCCESS);
  // Changing the caller's buffer after the call shows that the item keeps its own copy.
  text[0] = u'X';
  EXPECT_EQ(std::u16string((const char16_t *)items.Texts[63]), u"Profile 1");
  EXPECT_EQ(items.Flags[63], 1);
  // A null text leaves an empty string in the slot, not a null pointer, so the first character can
  // still be read; only freeing the items sets the slot to null.
  EXPECT_EQ(SetOptionPopupItem(&items, 63, nullptr, 0), EFI_SUCCESS);  // replaced, old freed
  EXPECT_EQ(items.Texts[63][0], 0);
  FreeOptionPopupItems(&items);
  EXPECT_EQ(items.Texts[63], nullptr);
}

}  // namespace
}  // namespace setup_gui_test

// The option widget's button follows the active theme's id (plain push buttons below 21,
// skinned buttons from 21 on), not the address of the theme's instance, which is never below
// 21; either shows its value.
#include <gtest/gtest.h>

#include <string>

#include "front_end/host_bridge.h"
#include "front_end/option_widget_window.h"
#include "front_end/question_access.h"
#include "library/uefi_lib.h"
#include "setup_gui/gui_class_ids.h"
#include "themed_controls_fixture.h"
#include "toolkit/question_source.h"
#include "toolkit/window_class.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

constexpr EFI_GUID kGuid = {0x41, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};

class OptionWidgetWindowTest : public ThemedControlsFixture {
 protected:
  OptionWidgetWindowTest() : ThemedControlsFixture(SmallScreen(640, 480)) {}
  void SetUp() override {
    ThemedControlsFixture::SetUp();
    // The classes are registered once the base fixture is up and before a test creates its first
    // widget.
    ASSERT_EQ(RegisterOptionWidgetClasses(), EFI_SUCCESS);
    engine_.AttachRuntime(gRT);
    gHostCallback = engine_.Callback();
    UINT32 store = engine_.AddVarStore(u"Setup", kGuid, 7, 8);
    EFI_HII_HANDLE hii = engine_.MainHiiHandle();
    engine_.AddPage(0x10, engine_.NewString(hii, u"Unused"));  // a first page: key 0 is no question
    page_ = engine_.AddPage(0x11, engine_.NewString(hii, u"Boot"));
    // Nothing here writes to the variable store, so the question's value is the 0 that the test
    // later reads from the button.
    host::SetupQuestion numeric;
    numeric.prompt_id = engine_.NewString(hii, u"Timeout");
    numeric.varstore = store;
    numeric.var_offset = 1;
    numeric.maximum = 60;
    engine_.AddQuestion(page_, numeric);
    ImportHostBindings();
    ImportHostTables();
    gQuestionSource = SessionQuestionSource();
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp: the question source first, then the host bindings, and
    // the base fixture last.
    gQuestionSource = nullptr;
    ForgetHostBindings();
    ThemedControlsFixture::TearDown();
  }
  UINT32 page_ = 0;
};

// Ids 20 and 31 lie on either side of the limit of 21.
TEST_F(OptionWidgetWindowTest, ButtonKindFollowsTheThemeId) {
  struct Case {
    host::ThemePreset preset;
    UINT32 theme_id;
    UINT16 child_class;
  } cases[] = {{host::ThemePreset::Legacy, 20, GUI_CLASS_PUSH_BUTTON}, {host::ThemePreset::Modern, 31, GUI_CLASS_SKIN_BUTTON}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.theme_id);
    UseTheme(c.preset);
    ASSERT_NE(gActiveTheme, nullptr);
    // Checking the id first separates a changed preset from a wrong choice of button.
    ASSERT_EQ(gActiveTheme->ThemeId, c.theme_id);
    // The key is the page index shifted by 16 with position 0, which is the numeric question, the
    // first on its page.
    GUI_WINDOW *widget = CreateOptionWidget(0x77, parent_, page_ << 16, 0, 0, 500, 36, 300, 0);
    ASSERT_NE(widget, nullptr);
    GUI_WINDOW *child = FindChild(widget, GUI_OPTION_CHILD_ID);
    ASSERT_NE(child, nullptr);
    // A window carries the id at the end of its class chain, so the expected class is resolved the
    // same way before comparing.
    EXPECT_EQ(child->ClassId, ClassChainEnd(c.child_class));
    CHAR16 text[16] = {};
    SendMessage(child, GUI_MSG_GET_TEXT, (UINT64)(UINTN)text, 16);
    EXPECT_EQ(std::u16string((const char16_t *)text), u"0");  // the stored value
    // The widget goes before its theme is dropped, so that none is left when the next pass
    // switches themes.
    DestroyWindow(widget);
    DropTheme(plugin_);
  }
}

}  // namespace
}  // namespace setup_gui_test

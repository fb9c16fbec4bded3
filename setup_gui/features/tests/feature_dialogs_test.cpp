// The feature pages' default dialogs over the toolkit: the text input takes what is typed on
// the keyboard (Esc leaves the text as it was) and never fills the last character of the
// caller's buffer; the progress dialog follows the percentage and is gone after closing.
#include <string>

#include "controls_fixture.h"
#include "features/feature_dialogs.h"
#include "setup_gui/gui_controls.h"
#include "toolkit/dialogs.h"
#include "uefi/protocols/simple_text_in.h"

namespace setup_gui_test {
namespace {

class FeatureDialogsTest : public ControlsFixture {
 protected:
  void SetUp() override {
    ControlsFixture::SetUp();
    ASSERT_EQ(RegisterDialogClasses(), EFI_SUCCESS);
  }
  void Type(const std::u16string &text) {
    for (char16_t c : text) console_.Keys().Type(SCAN_NULL, c);
  }
};

TEST_F(FeatureDialogsTest, TextInputTakesTheTypedNameWithinTheBuffer) {
  CHAR16 name[6] = u"";
  Type(u"Fast12345\r");  // more than fits: the buffer keeps its terminator
  ASSERT_EQ(FeatureInputText(name, 6, 0xF8039), EFI_SUCCESS);
  EXPECT_EQ(std::u16string((const char16_t *)name), u"Fast1");
  console_.Keys().Type(SCAN_ESC, 0);
  EXPECT_EQ(FeatureInputText(name, 6, 0xF8039), EFI_ABORTED);
  EXPECT_EQ(std::u16string((const char16_t *)name), u"Fast1");
}

TEST_F(FeatureDialogsTest, ProgressDialogFollowsThePercentage) {
  FeatureProgress(FEATURE_PROGRESS_OPEN, 0);
  GUI_WINDOW *dialog = FeatureProgressWindow();
  ASSERT_NE(dialog, nullptr);
  FeatureProgress(FEATURE_PROGRESS_SET, 40);
  EXPECT_EQ(SendMessage(dialog, GUI_MSG_GET_VALUE, 0, 0), 40u);
  FeatureProgress(FEATURE_PROGRESS_SET, 250);  // held to 100
  EXPECT_EQ(SendMessage(dialog, GUI_MSG_GET_VALUE, 0, 0), 100u);
  FeatureProgress(FEATURE_PROGRESS_CLOSE, 0);
  EXPECT_EQ(FeatureProgressWindow(), nullptr);
  Drain();
}

}  // namespace
}  // namespace setup_gui_test

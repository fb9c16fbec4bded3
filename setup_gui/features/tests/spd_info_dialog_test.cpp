// The SPD information dialog over the engine's information page: the rows it reads, the
// heading row named by the engine's value, the module tabs kept across openings, and the
// "Ok" button below the table that closes it like Esc.
#include "engine_fixture.h"
#include "features/feature_windows.h"
#include "setup_gui/gui_class_ids.h"
#include "toolkit/button.h"
#include "toolkit/controls.h"
#include "toolkit/def_window_proc.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit/utility_scale.h"
#include "toolkit/focus.h"

namespace setup_gui_test {
namespace {

class SpdInfoDialogTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_EQ(RegisterClass(DefWindowProc, GUI_CLASS_NONE, 0, GUI_CLASS_BASE), EFI_SUCCESS);  // closes on request
    ASSERT_EQ(AllocateSkinTable(), EFI_SUCCESS);
    ASSERT_EQ(RegisterButtonClasses(), EFI_SUCCESS);
    ASSERT_EQ(RegisterControlClasses(), EFI_SUCCESS);
    ASSERT_EQ(RegisterSpdInfoDialog(), EFI_SUCCESS);
    CreateRoot();
    engine_.AddPage(0x400, 0x100);  // page index 0 row 0 would be key 0, "no question"
    UINT32 page = engine_.AddPage(0x500, 0x100);
    const std::u16string prompts[] = {u"Module Info\x7f" u"DIMM A1\x7f" u"DIMM B1", u"Size\x7f" u"16 GB\x7f" u"32 GB",
                                      u"Timing\x7f" u"tCL\x7f" u"tRCD", u"Clocks\x7f" u"40\\39\x7f" u"36"};
    UINT16 heading = 0;
    for (UINT16 i = 0; i < 4; i++) {
      host::SetupQuestion q;
      q.prompt_id = engine_.NewString(engine_.MainHiiHandle(), prompts[i]);
      q.question_id = (UINT16)(0x601 + i);
      engine_.AddQuestion(page, q);
      if (i == 2) heading = q.prompt_id;
    }
    engine_.SetValue(SETUP_VALUE_SPD_INFO_PAGE, 0x500 | (UINTN)heading << 16);
    ImportHostBindings();
    ImportHostTables();
  }
  GUI_WINDOW *Open() {
    GUI_WINDOW *d = CreateWindow(0x8D00, gRootWindow, 0, 0, 800, 300, 0, GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_SPD_INFO_DIALOG, nullptr);
    Drain();
    return d;
  }
};

TEST_F(SpdInfoDialogTest, RowsHeadingAndTabs) {
  GUI_WINDOW *dialog = Open();
  ASSERT_NE(dialog, nullptr);
  UINT32 rows, heading, modules, columns;
  ASSERT_TRUE(SpdInfoDialogShape(dialog, &rows, &heading, &modules, &columns));
  EXPECT_EQ(rows, 4u);
  EXPECT_EQ(heading, 2u);
  EXPECT_EQ(modules, 2u);
  EXPECT_EQ(columns, 2u);
  SendMessage(dialog, GUI_MSG_KEY, GUI_KEY_RIGHT, 0);
  EXPECT_EQ(SpdInfoSelectedModule(), 1u);
  SendMessage(dialog, GUI_MSG_KEY, GUI_KEY_ENTER, 0);
  Drain();
  EXPECT_FALSE(IsWindowAlive(dialog));
  // Opened again, it starts on the module chosen last.
  dialog = Open();
  EXPECT_EQ(SpdInfoSelectedModule(), 1u);
  SendMessage(dialog, GUI_MSG_KEY, GUI_KEY_RIGHT, 0);  // wraps to the first module
  EXPECT_EQ(SpdInfoSelectedModule(), 0u);
  DestroyWindow(dialog);
}

TEST_F(SpdInfoDialogTest, OkButtonBelowTheTableCloses) {
  const struct {
    const char *how;
    bool click;  // else Enter on the focused button
  } kWays[] = {{"click", true}, {"Enter", false}};
  for (const auto &way : kWays) {
    SCOPED_TRACE(way.how);
    GUI_WINDOW *dialog = Open();
    ASSERT_NE(dialog, nullptr);
    GUI_WINDOW *ok = FindChild(dialog, 512);
    ASSERT_NE(ok, nullptr);
    CHAR16 caption[16] = {};
    ButtonText(ok, caption, 16);
    EXPECT_EQ(std::u16string((const char16_t *)caption), u"Ok");
    // 100 x 36, centred, below the last of the four rows, with a 24-unit margin under it.
    const INT32 width = dialog->Rect.Right - dialog->Rect.Left, height = dialog->Rect.Bottom - dialog->Rect.Top;
    EXPECT_EQ(ok->Rect.Right - ok->Rect.Left, ScaleX(100));
    EXPECT_EQ(ok->Rect.Bottom - ok->Rect.Top, ScaleY(36));
    EXPECT_NEAR(ok->Rect.Left * 2 + ScaleX(100), width, 2);
    EXPECT_GE(ok->Rect.Top, ScaleY(24 + 30 * 5));
    EXPECT_NEAR(height - ok->Rect.Bottom, ScaleY(24), 2);
    if (way.click) {
      SendMessage(ok, GUI_MSG_BUTTON1_DOWN, 0, 0);
      SendMessage(ok, GUI_MSG_BUTTON1_UP, 0, 0);
    } else {
      SetFocus(ok);
      SendMessage(ok, GUI_MSG_KEY, GUI_KEY_ENTER, 0);
    }
    Drain();
    EXPECT_FALSE(IsWindowAlive(dialog));
  }
}

}  // namespace
}  // namespace setup_gui_test

// The SPD information dialog over the engine's information page: the rows it reads, the
// heading row named by the engine's value, the module tabs kept across openings.
#include "engine_fixture.h"
#include "features/feature_windows.h"
#include "setup_gui/gui_class_ids.h"
#include "toolkit/def_window_proc.h"

namespace setup_gui_test {
namespace {

class SpdInfoDialogTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_EQ(RegisterClass(DefWindowProc, GUI_CLASS_NONE, 0, GUI_CLASS_BASE), EFI_SUCCESS);  // closes on request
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

}  // namespace
}  // namespace setup_gui_test

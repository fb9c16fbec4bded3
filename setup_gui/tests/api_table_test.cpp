// GUI_API_PROTOCOL as a plug-in sees it: slots called through the table from an EFIAPI
// caller, aliases that share a function, and open slots left NULL.
#include "toolkit/api_table.h"

#include <gtest/gtest.h>

#include "host/standins/theme_plugin.h"
#include "toolkit/def_window_proc.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit_fixture.h"

namespace setup_gui_test {
namespace {

struct PluginRun {
  GUI_WINDOW *made;
  GUI_WINDOW *focus;
  UINT64 id_through_send;
  UINT64 focus_result;
  UINT16 dynamic_class;
};

UINT64 EFIAPI PluginProc(GUI_MESSAGE *Message) { return GUI_RESULT_PASS_TO_PARENT_CLASS; }

// What an outside plug-in does: everything through the table it was handed.
EFI_STATUS EFIAPI PluginUsesTheTable(const GUI_API_PROTOCOL *Api, PluginRun *Run) {
  if (Api->RegisterDynamicClass(PluginProc, 0, 16, &Run->dynamic_class) != EFI_SUCCESS) {
    return EFI_ABORTED;
  }
  Run->made = Api->CreateWindow(0x4242, (GUI_WINDOW *)1, 5, 6, 70, 80, 0,
                                GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE,
                                Run->dynamic_class, NULL);
  Run->id_through_send = Api->SendMessage(Run->made, GUI_MSG_GET_ID, 0, 0);
  Run->focus_result = Api->SetFocus(Run->made);
  Run->focus = Api->GetFocus();
  return Api->DestroyWindow(Run->made);
}

class ApiTableTest : public ToolkitFixture {
 protected:
  void SetUp() override {
    ToolkitFixture::SetUp();
    ASSERT_EQ(RegisterClass(DefWindowProc, GUI_CLASS_NONE, 0, GUI_CLASS_BASE), EFI_SUCCESS);
    CreateRoot();
  }
};

TEST_F(ApiTableTest, SlotsWorkThroughTheTable) {
  PluginRun run = {};
  ASSERT_EQ(PluginUsesTheTable(&gGuiApiTable, &run), EFI_SUCCESS);
  ASSERT_NE(run.made, nullptr);
  EXPECT_EQ(run.made->Parent, gRootWindow);  // the value 1 means the root
  EXPECT_EQ(run.id_through_send, 0x4242u);
  EXPECT_EQ(run.focus_result, 0u);
  EXPECT_EQ(run.focus, run.made);
  EXPECT_EQ(gFocusWindow, nullptr);  // released with the window
  EXPECT_GE(run.dynamic_class, GUI_CLASS_FIRST_DYNAMIC);

  EXPECT_EQ(gGuiApiTable.GetWindowId2, gGuiApiTable.GetWindowId);
  EXPECT_EQ(gGuiApiTable.DefWindowProc, &DefWindowProc);
  EXPECT_EQ(gGuiApiTable.GetApiVersion(), 0x05000000u);
  EXPECT_EQ(gGuiApiTable.GetStartMode(nullptr), EFI_INVALID_PARAMETER);  // the root exists
  EXPECT_EQ(gGuiApiTable.DrawText, &DrawText);
  EXPECT_EQ(gGuiApiTable.GetActiveTheme(), EFI_NOT_READY);
  const GUI_API_SLOT *slots = (const GUI_API_SLOT *)&gGuiApiTable;
  EXPECT_EQ(slots[62], (GUI_API_SLOT)gGuiApiTable.SetFocus);
  EXPECT_EQ(slots[203], (GUI_API_SLOT)gGuiApiTable.IsWindowOfClass);
}

TEST_F(ApiTableTest, PluginsGetTheToolkitsOwnTables) {
  host::ThemePlugin theme;
  ASSERT_EQ(theme.Install(boot_->BootServices()), EFI_SUCCESS);
  ASSERT_EQ(ChooseThemePlugins(41, nullptr), EFI_SUCCESS);
  EXPECT_EQ(theme.Instance()->Api, &gGuiApiTable);
  ASSERT_NE(theme.Instance()->Utility, nullptr);
  // The stand-in asked for its images through slot 150; no decoder yet, the rest is there.
  EXPECT_NE(theme.Instance()->Images, nullptr);
  StopThemePlugins();
  EXPECT_EQ(theme.Instance()->Images, nullptr);
  ForgetThemePlugins();
  theme.Detach();
}

}  // namespace
}  // namespace setup_gui_test

// The advanced frame in a started session: its children by start mode, tabs chosen with
// Left and Right, commands of unknown children handed to the engine, the help pane
// following the focus, Enter on a numeric through the value chooser, and the engine's
// popup mirrored into the option popup list (items bounded, keys handed back).
#include "front_end/advanced_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "front_end/dialog_calls.h"
#include "front_end/easy_mode_page.h"
#include "front_end/search_dialog.h"
#include "toolkit/hot_keys.h"
#include "front_end/session.h"
#include "front_end/settings.h"
#include "front_end/engine_popups.h"
#include "front_end/favorites.h"
#include "front_end/option_popup_list.h"
#include "front_end/page_view.h"
#include "front_end/password_dialogs.h"
#include "library/uefi_lib.h"
#include "front_end/statement_flags.h"
#include "setup_gui/gui_dialogs.h"
#include "front_end/value_popups.h"
#include "host/console/input_script.h"
#include "host/standins/hii_package_builder.h"
#include "host/standins/theme_plugin.h"
#include "live_reading.h"
#include "toolkit/paint.h"
#include "toolkit/screen.h"
#include "toolkit/theme.h"
#include "toolkit/utility_scale.h"
#include "toolkit/focus.h"
#include "toolkit/font.h"
#include "toolkit/text.h"
#include "toolkit/graphics_mode.h"
#include "setup_gui/gui_button.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_message.h"
#include "found_page.h"
#include "session_fixture.h"
#include "toolkit/def_window_proc.h"
#include "toolkit/message.h"
#include "toolkit/message_loop.h"
#include "toolkit/timer.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"
#include "toolkit/dialogs.h"
#include "toolkit/list_box.h"
#include "toolkit/skin_button.h"
#include "setup_gui/gui_controls.h"

namespace setup_gui_test {
namespace {

class AdvancedFrameTest : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    engine_->SetLanguages({{"en-US", u"en-US", u"English"}});
    EFI_HII_HANDLE h = engine_->MainHiiHandle();
    engine_->SetString(h, 0x10, "en-US", u"Main");
    engine_->SetString(h, 0x11, "en-US", u"Tuning");
    engine_->SetString(h, 0x12, "en-US", u"Boot");
    tuning_ = engine_->AddPage(2, 0x11, 1);
    boot_page_ = engine_->AddPage(3, 0x12, 1);
    engine_->AddMenuEntry((UINT16)tuning_, 0x11);
    engine_->AddMenuEntry((UINT16)boot_page_, 0x12);
    host::SetupQuestion ratio;
    ratio.type = 11;
    ratio.prompt_id = 0x300;
    ratio.help_id = 0x301;
    ratio.var_offset = 4;
    ratio.size = 1;
    ratio.minimum = 8, ratio.maximum = 12, ratio.step = 1;
    engine_->SetString(h, 0x300, "en-US", u"CPU Ratio");
    engine_->SetString(h, 0x301, "en-US", u"Multiplier of the cores");
    engine_->AddQuestion(tuning_, ratio);
  }
  void TearDown() override {
    gChooseValueEntry = nullptr;
    SessionFixture::TearDown();
  }
  void Type(const std::vector<UINT32> &keys) {
    for (UINT32 k : keys) console_.Keys().Type((UINT16)(k >> 16), (CHAR16)k);
  }
  // Plays an input script from now on the machine's clock (its waits let one dialog close
  // before the next one's keys come).
  void Play(const std::string &text) {
    host::InputScript script;
    std::string error;
    ASSERT_TRUE(host::ParseInputScript(text, &script, &error)) << error;
    host::PlayInputScript(machine_.Clock(), script, machine_.Clock().NowNs(), console_.Targets());
  }
  // Started and entered in the newer look of Theme (id 41) with the vertical tab bar.
  void StartNewerLook(host::ThemePlugin &theme) {
    ASSERT_EQ(theme.Install(boot_->BootServices()), EFI_SUCCESS);
    engine_->SetValue(SETUP_VALUE_THEME_ID, 41);
    engine_->SetCommandAnswer(SETUP_COMMAND_NEW_STYLE_TAB_BAR, 1);
    engine_->SetCommandAnswer(SETUP_COMMAND_GET_ICON, 0);
    StartAndEnter();
  }
  // A submenu on the Boot page (prompt 0x310) to a page of two numerics (0x311, 0x312); the
  // page's index.
  UINT32 AddBootSubmenu() {
    UINT32 sub = engine_->AddPage(7, 0x17, 1);
    host::SetupQuestion link;
    link.type = 1, link.prompt_id = 0x310, link.target_page = (UINT16)sub, link.size = 0;
    engine_->AddQuestion(boot_page_, link);
    host::SetupQuestion inner;
    inner.type = 11, inner.prompt_id = 0x311, inner.size = 1, inner.var_offset = 6, inner.maximum = 9;
    engine_->AddQuestion(sub, inner);
    inner.prompt_id = 0x312, inner.var_offset = 7;
    engine_->AddQuestion(sub, inner);
    return sub;
  }
  static constexpr EFI_GUID kStoreGuid = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
  UINT32 tuning_ = 0, boot_page_ = 0;
};

// What the open dialogs are while an engine's popup runs: a timer of a window of
// the test's own looks once, then types the case's keys.
struct DialogSeen {
  bool choice_list = false, chooser = false, input_dialog = false, host_dialog_open = false;
  GUI_WINDOW fields = {};  // the text-fields dialog as it was shown (Id 0: none)
  std::vector<UINT32> keys;
  size_t next = 0;
  host::ConsoleDevices *console = nullptr;
};
DialogSeen *gDialogSeen = nullptr;

UINT64 EFIAPI DialogLookoutProc(GUI_MESSAGE *Message) {
  if (Message->Message != GUI_MSG_TIMER || gDialogSeen == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  if (gDialogSeen->next == 0) {
    gDialogSeen->choice_list = FindDescendant(gRootWindow, GUI_CHOICE_DIALOG_ID) != nullptr;
    gDialogSeen->chooser = FindDescendant(gRootWindow, GUI_VALUE_CHOOSER_ID) != nullptr;
    gDialogSeen->input_dialog = FindDescendant(gRootWindow, GUI_INPUT_DIALOG_ID) != nullptr;
    gDialogSeen->host_dialog_open = gHostDialogOpen;
    GUI_WINDOW *fields = FindDescendant(gRootWindow, GUI_TEXT_FIELDS_DIALOG_ID);
    if (fields != nullptr) gDialogSeen->fields = *fields;
  }
  // One key a tick, so each is handled before the next comes.
  if (gDialogSeen->next < gDialogSeen->keys.size()) {
    UINT32 k = gDialogSeen->keys[gDialogSeen->next++];
    gDialogSeen->console->Keys().Type((UINT16)(k >> 16), (CHAR16)k);
  } else {
    KillTimer((UINT32)Message->Param1);
  }
  return 0;
}

TEST_F(AdvancedFrameTest, ChildrenTabsAndCommands) {
  StartAndEnter();
  for (UINT32 id : {GUI_PAGE_LIST_ID, GUI_HELP_PANE_ID, GUI_FAN_BUTTON_ID, GUI_TAB_ID_BASE, GUI_TAB_ID_BASE + 2}) {
    EXPECT_NE(FindChild(gAdvancedFrame, id), nullptr) << std::hex << id;
  }
  // Without an active theme there is no mode toggle (its size comes from the theme's images);
  // F2 still switches (easy_mode_test has the toggle with a theme).
  EXPECT_EQ(FindChild(gAdvancedFrame, GUI_MODE_BUTTON_ID), nullptr);
  EXPECT_EQ(FindChild(gAdvancedFrame, GUI_TAB_ID_BASE + 3), nullptr);
  EXPECT_EQ(engine_->PageList()->CurrentPage, 0);
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_RIGHT, 0);
  EXPECT_EQ(engine_->MenuTab(), 1u);
  EXPECT_EQ(engine_->PageList()->CurrentPage, (INT32)tuning_);
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_LEFT, 0);
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_LEFT, 0);  // wraps to the last tab
  EXPECT_EQ(engine_->PageList()->CurrentPage, (INT32)boot_page_);

  // A child the frame does not know: the engine gets the button request.
  SendMessage(gAdvancedFrame, GUI_MSG_COMMAND, 0xA100C1FF, 1);
  bool asked = false;
  for (UINT64 r : engine_->Requests()) asked |= r == SETUP_REQUEST_ADVANCED_BUTTON;
  EXPECT_TRUE(asked);
  GUI_FRAME_COMMAND search = FrameCommandOf(gAdvancedFrame, GUI_SEARCH_BUTTON_ID);
  EXPECT_EQ(search.Target, gRootWindow);
  EXPECT_EQ(search.Message, GUI_MSG_ROOT_OPEN_SEARCH);
}

TEST_F(AdvancedFrameTest, StartModeOneHasNoChildren) {
  InstallCompanionPage();
  ASSERT_EQ(StartSetupSession(engine_->Callback(), 1), EFI_SUCCESS);
  ASSERT_NE(gAdvancedFrame, nullptr);
  EXPECT_EQ(gAdvancedFrame->FirstChild, nullptr);
}

INT32 PickLast(const GUI_VALUE_ENTRY *, UINT32 Count, INT32) { return (INT32)Count - 1; }

TEST_F(AdvancedFrameTest, EnterOnANumericChoosesAValueAndTheHelpFollowsTheFocus) {
  StartAndEnter();
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_RIGHT, 0);
  CHAR16 prompt[64], value[64];
  FormatPageRow(0, prompt, value, 64);
  EXPECT_EQ(std::u16string((const char16_t *)prompt), u"CPU Ratio");
  EXPECT_EQ(std::u16string((const char16_t *)value), u"8");  // 0 stored: shown at the minimum
  gChooseValueEntry = PickLast;
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_ENTER, 0);
  EXPECT_EQ(engine_->VarStoreBuffer(0)[4], 12);
  FormatPageRow(0, prompt, value, 64);
  EXPECT_EQ(std::u16string((const char16_t *)value), u"12");
  // The help pane shows the focused question's help text.
  GUI_WINDOW *help = FindChild(gAdvancedFrame, GUI_HELP_PANE_ID);
  ASSERT_NE(help, nullptr);
  struct HELP {
    UINT64 id, handle;
    CHAR16 text[256];
  } *data = (HELP *)GetWindowClassData(help, GUI_CLASS_HELP_PANE);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::u16string((const char16_t *)data->text), u"Multiplier of the cores");
}

TEST_F(AdvancedFrameTest, EnginePopupIsMirroredWithBoundedItemsAndKeysGoBack) {
  StartAndEnter();
  SETUP_POPUP_RECORD record = {};
  CHAR16 title[] = u"Boot Mode";
  record.Title = title;
  record.Style = SETUP_POPUP_STYLE_PLAIN;  // not run modally
  record.First = 0;
  record.Last = 2;
  record.ItemCount = 3;
  HookShowPopupList(&record);
  GUI_WINDOW *popup = FindOptionPopupList();
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(gActivePopup, &record);
  GUI_OPTION_POPUP_DATA *data = OptionPopupDataOf(popup);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::u16string((const char16_t *)data->Title), u"Boot Mode");
  EXPECT_EQ(data->Items.ItemCount, 3);
  CHAR16 item[] = u"UEFI";
  EXPECT_EQ(SendMessage4(gRootWindow, GUI_MSG_OPTPOPUP_SET_ITEM, 1, (UINT64)(UINTN)item, 0, 0), 0u);
  EXPECT_EQ(std::u16string((const char16_t *)data->Items.Texts[1]), u"UEFI");
  EXPECT_EQ(SendMessage4(gRootWindow, GUI_MSG_OPTPOPUP_SET_ITEM, 64, (UINT64)(UINTN)item, 0, 0),
            GUI_OPTPOPUP_BAD_POSITION);
  EXPECT_EQ(ShowOptionPopupList(gAdvancedFrame, 0), EFI_ALREADY_STARTED);
  // A click on row 2 reaches the engine's record through the callback.
  GUI_MESSAGE click = {};
  click.Message = GUI_MSG_OPTPOPUP_SET_SEL;
  click.Param1 = 2;
  ASSERT_NE(data->ItemCallback, nullptr);
  data->ItemCallback(&click);
  EXPECT_EQ(record.Selected, 2);
  click.Param1 = 200;  // outside the record's range: not taken
  data->ItemCallback(&click);
  EXPECT_EQ(record.Selected, 2);
  // Down goes to the engine's popup class, which moves the selection within its items.
  SETUP_POPUP_RECORD *engine_popup = nullptr;
  SETUP_POPUP_CLASS *popup_class = nullptr;
  ASSERT_EQ(engine_->Services()->HostGetTable(SETUP_TABLE_POPUP, (VOID **)&popup_class), EFI_SUCCESS);
  ASSERT_EQ(popup_class->Create(&engine_popup), EFI_SUCCESS);
  engine_popup->ItemCount = 3;
  engine_popup->Last = 2;
  gActivePopup = engine_popup;
  SendMessage(popup, GUI_MSG_KEY, GUI_KEY_DOWN, 0);
  EXPECT_EQ(engine_popup->Selected, 1);
  EXPECT_EQ(SendMessage(gRootWindow, GUI_MSG_OPTPOPUP_CLOSE, 0, 0), EFI_SUCCESS);
  EXPECT_EQ(FindOptionPopupList(), nullptr);
  gActivePopup = nullptr;
  popup_class->Destroy(engine_popup, 1);
}

// A row whose question has a refresh interval repaints its value on its own timer: a value
// changed behind the view shows once the interval has passed on the machine's clock, not
// before; rows without an interval keep no timer.
TEST_F(AdvancedFrameTest, RefreshingRowsShowNewValuesOnTheirTimer) {
  StartAndEnter();
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_RIGHT, 0);  // Tuning: "CPU Ratio" in row 0
  GUI_PAGE_VIEW *view = GetFramePageView();
  ASSERT_GE(view->RowCount, 1u);
  GUI_WINDOW *list = FindChild(gAdvancedFrame, GUI_PAGE_LIST_ID);
  ASSERT_NE(list, nullptr);
  GUI_WINDOW *slot = FindChild(list, GUI_ROW_SLOT_ID_BASE);
  ASSERT_NE(slot, nullptr);
  GUI_ROW_SLOT *data = *(GUI_ROW_SLOT **)GetWindowClassData(slot, ::GUI_CLASS_STATEMENT_ROW);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->TimerId, GUI_TIMER_NONE);
  EXPECT_EQ(std::u16string((const char16_t *)data->Columns.Texts[2]), u"8");
  view->Rows[0].Statement->Control.RefreshInterval = 5;  // every 500 ms
  SendMessage(slot, GUI_MSG_TEXTS_CHANGED, 0, 0);
  EXPECT_NE(data->TimerId, GUI_TIMER_NONE);
  EXPECT_EQ(data->TimerInterval, 500u);
  engine_->VarStoreBuffer(0)[4] = 10;
  machine_.Clock().Advance(200ull * 1000 * 1000);
  PumpMessages();
  EXPECT_EQ(std::u16string((const char16_t *)data->Columns.Texts[2]), u"8");
  machine_.Clock().Advance(400ull * 1000 * 1000);
  PumpMessages();
  EXPECT_EQ(std::u16string((const char16_t *)data->Columns.Texts[2]), u"10");
  view->Rows[0].Statement->Control.RefreshInterval = 0;
  SendMessage(slot, GUI_MSG_TEXTS_CHANGED, 0, 0);
  EXPECT_EQ(data->TimerId, GUI_TIMER_NONE);
}

// A text row whose question refreshes periodically (a live reading) takes its refresh tick
// from the engine (EngineRefreshQuestion, which has its driver write the text afresh) and
// shows the new text once the interval has passed.
TEST_F(AdvancedFrameTest, RefreshingTextRowsAskTheEngineForTheNewText) {
  engine_->SetString(engine_->MainHiiHandle(), 0x320, "en-US", u"CPU Temperature");
  std::u16string reading = u"46 C";
  host::SetupQuestion text = LiveReading(*engine_, 0x77, 0x321, &reading);
  text.prompt_id = 0x320;
  text.refresh_interval = 5;
  engine_->AddQuestion(tuning_, text);
  engine_->SetCommandAnswer(113, 0);  // text rows are a prompt and its value, not split columns
  StartAndEnter();
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_RIGHT, 0);  // Tuning: "CPU Ratio", then the reading
  GUI_WINDOW *slot = FindChild(FindChild(gAdvancedFrame, GUI_PAGE_LIST_ID), GUI_ROW_SLOT_ID_BASE + 1);
  ASSERT_NE(slot, nullptr);
  GUI_ROW_SLOT *data = *(GUI_ROW_SLOT **)GetWindowClassData(slot, ::GUI_CLASS_STATEMENT_ROW);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::u16string((const char16_t *)data->Columns.Texts[2]), u"46 C");
  EXPECT_EQ(data->TimerInterval, 500u);
  reading = u"58 C";
  machine_.Clock().Advance(200ull * 1000 * 1000);
  PumpMessages();
  EXPECT_EQ(std::u16string((const char16_t *)data->Columns.Texts[2]), u"46 C");
  machine_.Clock().Advance(400ull * 1000 * 1000);
  PumpMessages();
  EXPECT_EQ(std::u16string((const char16_t *)data->Columns.Texts[2]), u"58 C");
  ASSERT_FALSE(engine_->RefreshCalls().empty());
  EXPECT_EQ(engine_->RefreshCalls().back().question_id, 0x77);
}

// The column header: shown over the page the engine names for it, taking the list's first
// row; the rows under it use the header's column grid; another page takes it away again.
TEST_F(AdvancedFrameTest, ColumnHeaderShowsOverTheEnginesPage) {
  static const CHAR16 *titles[] = {u"Current", u"Target", nullptr};
  engine_->SetValue(SETUP_VALUE_COLUMN_HEADER_PAGE, 2);  // the Tuning page's id
  engine_->SetValue(SETUP_VALUE_COLUMN_TITLES, (UINTN)titles);
  StartAndEnter();
  GUI_WINDOW *list = FindChild(gAdvancedFrame, GUI_PAGE_LIST_ID);
  ASSERT_NE(list, nullptr);
  const GUI_RECT plain = list->Rect;
  EXPECT_EQ(FindChild(gAdvancedFrame, GUI_COLUMN_HEADER_ID), nullptr);
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_RIGHT, 0);  // Tuning
  GUI_WINDOW *header = FindChild(gAdvancedFrame, GUI_COLUMN_HEADER_ID);
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->Rect.Top, plain.Top);
  EXPECT_EQ(list->Rect.Top, plain.Top + ScaleY(32));
  EXPECT_EQ(list->Rect.Bottom, plain.Bottom);
  GUI_ROW_SLOT *slot = *(GUI_ROW_SLOT **)GetWindowClassData(FindChild(list, GUI_ROW_SLOT_ID_BASE), ::GUI_CLASS_STATEMENT_ROW);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->Columns.Starts[3], 75u);
  EXPECT_EQ(slot->Columns.Starts[9], 129u);
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_LEFT, 0);  // Main
  EXPECT_EQ(FindChild(gAdvancedFrame, GUI_COLUMN_HEADER_ID), nullptr);
  EXPECT_EQ(list->Rect.Top, plain.Top);
  EXPECT_EQ(list->Rect.Bottom, plain.Bottom);
}

// A page with a refreshing action row runs the list's 300 ms timer, which formats every
// visible row afresh (a numeric changed behind the view shows); a page without one stops it.
TEST_F(AdvancedFrameTest, RefreshingActionRowsRunTheListTimer) {
  host::SetupQuestion action;
  action.type = SETUP_CONTROL_ACTION, action.prompt_id = 0x320, action.size = 0;
  engine_->AddQuestion(tuning_, action);
  StartAndEnter();
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_RIGHT, 0);  // Tuning: "CPU Ratio", the action
  GUI_PAGE_VIEW *view = GetFramePageView();
  ASSERT_EQ(view->RowCount, 2u);
  GUI_WINDOW *list = FindChild(gAdvancedFrame, GUI_PAGE_LIST_ID);
  EXPECT_EQ(GetWindowUserData(list), 0u);
  view->Rows[1].Statement->Control.RefreshInterval = 1;
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_DOWN, 0);  // any key repaints the frame
  EXPECT_NE(GetWindowUserData(list), 0u);
  GUI_ROW_SLOT *ratio = *(GUI_ROW_SLOT **)GetWindowClassData(FindChild(list, GUI_ROW_SLOT_ID_BASE), ::GUI_CLASS_STATEMENT_ROW);
  ASSERT_NE(ratio, nullptr);
  EXPECT_EQ(ratio->TimerId, GUI_TIMER_NONE);  // the numeric itself does not refresh
  engine_->VarStoreBuffer(0)[4] = 11;
  machine_.Clock().Advance(350ull * 1000 * 1000);
  PumpMessages();
  EXPECT_EQ(std::u16string((const char16_t *)ratio->Columns.Texts[2]), u"11");
  // The tick went to the action's own method as a refresh record, and it took it.
  ASSERT_FALSE(engine_->StatementActions().empty());
  const host::SetupStatementAction tick = engine_->StatementActions().back();
  EXPECT_EQ(tick.kind, 2);
  EXPECT_TRUE(tick.accepted);
  // A statement that does not take the tick repaints nothing.
  view->Rows[1].Statement->Methods = nullptr;
  engine_->VarStoreBuffer(0)[4] = 12;
  machine_.Clock().Advance(350ull * 1000 * 1000);
  PumpMessages();
  EXPECT_EQ(std::u16string((const char16_t *)ratio->Columns.Texts[2]), u"11");
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_LEFT, 0);  // Main: no action rows
  EXPECT_EQ(GetWindowUserData(list), 0u);
}

// Keys on a row go to its statement's own method (slot 4) first, as action records with
// the shift state; what the statement does not take goes to the list. Enter on a numeric
// opens the value chooser instead.
TEST_F(AdvancedFrameTest, RowKeysReachTheStatementsOwnMethodFirst) {
  host::SetupQuestion sub;
  sub.type = SETUP_CONTROL_SUBMENU, sub.prompt_id = 0x310, sub.question_id = 0x31, sub.size = 0;
  sub.target_page = (UINT16)boot_page_;
  engine_->AddQuestion(tuning_, sub);
  for (int i = 0; i < 40; i++) {  // the boot page scrolls
    host::SetupQuestion q;
    q.type = SETUP_CONTROL_NUMERIC, q.prompt_id = (UINT16)(0x400 + i), q.question_id = (UINT16)(0x40 + i);
    q.var_offset = (UINT16)(8 + i), q.maximum = 9;
    engine_->AddQuestion(boot_page_, q);
  }
  StartAndEnter();
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_RIGHT, 0);  // Tuning: "CPU Ratio", the submenu
  GUI_PAGE_VIEW *view = GetFramePageView();
  auto last = [this] { return engine_->StatementActions().back(); };
  // Enter on the numeric: the chooser, not the statement.
  gChooseValueEntry = PickLast;
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_ENTER, 0);
  EXPECT_TRUE(engine_->StatementActions().empty());
  EXPECT_EQ(engine_->VarStoreBuffer(0)[4], 12);
  // Down: offered to the statement, which leaves it to the list.
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_DOWN, 0);
  ASSERT_EQ(engine_->StatementActions().size(), 1u);
  EXPECT_EQ(last().action, GUI_KEY_DOWN);
  EXPECT_FALSE(last().accepted);
  EXPECT_EQ(GetPageFocus(view), 1);
  // Enter on the submenu: its method takes it and opens the page.
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_ENTER, 0);
  EXPECT_EQ(last().question_id, 0x31);
  EXPECT_EQ(last().kind, 1);
  EXPECT_EQ(last().action, GUI_KEY_ENTER);
  EXPECT_TRUE(last().accepted);
  EXPECT_EQ(engine_->PageList()->CurrentPage, (INT32)boot_page_);
  EXPECT_EQ(view->HistoryDepth, 1u);
  // Shift+PageDown: the statement sees the shift state, the list moves a screen.
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_PAGE_DOWN, 1);
  EXPECT_EQ(last().action, GUI_KEY_PAGE_DOWN);
  EXPECT_EQ(last().shift_state, 1u);
  EXPECT_FALSE(last().accepted);
  EXPECT_GT(GetPageFocus(view), 0);
  // Escape: not the statement's, the list goes back.
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_ESC, 0);
  EXPECT_EQ(last().action, GUI_KEY_ESC);
  EXPECT_EQ(engine_->PageList()->CurrentPage, (INT32)tuning_);
}

// The page list shows a page object it is handed: its rows format the handed frame's
// statements, also after the frame repaints, until the engine moves to another page.
TEST_F(AdvancedFrameTest, PageListShowsAReplacedPageUntilTheEngineMoves) {
  StartAndEnter();  // the Main tab: no rows
  GUI_WINDOW *list = FindChild(gAdvancedFrame, GUI_PAGE_LIST_ID);
  ASSERT_NE(list, nullptr);
  SETUP_STATEMENT *found[1] = {(SETUP_STATEMENT *)engine_->Statement(tuning_, 0)};  // "CPU Ratio"
  FoundPage page(found, 1);
  EXPECT_EQ(SendMessage(list, GUI_MSG_PAGE_REPLACED, (UINT64)(UINTN)&page.page, 0), 0u);
  GUI_ROW_SLOT *slot = *(GUI_ROW_SLOT **)GetWindowClassData(FindChild(list, GUI_ROW_SLOT_ID_BASE), ::GUI_CLASS_STATEMENT_ROW);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(slot->Statement, found[0]);
  EXPECT_EQ(std::u16string((const char16_t *)slot->Columns.Texts[1]), u"CPU Ratio");
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_DOWN, 0);  // repaints the frame
  EXPECT_EQ(GetFramePageView()->RowCount, 1u);
  EXPECT_EQ(slot->Statement, found[0]);
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_RIGHT, 0);  // the Tuning tab: the engine's page
  EXPECT_EQ(GetFramePageView()->PageObject, nullptr);
  EXPECT_EQ(GetFramePageView()->CurrentPage, (INT32)tuning_);
}

// A resolution change lays the frame out again at the new scale and back without drift:
// each child at its design place, the page list with as many row slots as it has room for
// (the view scrolls by them), tabs, bottom buttons and the clock made afresh.
TEST_F(AdvancedFrameTest, ScreenSizeChangeLaysTheFrameOutAtBothSizes) {
  StartAndEnter();
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_RIGHT, 0);  // Tuning
  struct Place {
    GUI_WINDOW *parent;
    UINT32 id;
    INT32 x, y, w, h;
  };
  const Place places[] = {{gAdvancedFrame, GUI_PAGE_LIST_ID, 45, 202, 1355, 708},
                          {gAdvancedFrame, GUI_MONITOR_PANEL_ID, 1402, 172, 472, 768},
                          {gAdvancedFrame, GUI_HELP_PANE_ID, 45, 910, 1240, 140},
                          {gAdvancedFrame, GUI_LOADLINE_CHART_ID, 100, 560, 620, 320},
                          {gAdvancedFrame, GUI_FAN_BUTTON_ID, 1300, 952, 164, 44},
                          {gAdvancedFrame, GUI_TAB_ID_BASE + 1, 40 + 820, 108, 200, 56}};
  auto check = [&](UINT32 width, UINT32 height) {
    SCOPED_TRACE(testing::Message() << width << "x" << height);
    ASSERT_EQ(ScreenWidth(gCurrentScreenSize), width);
    EXPECT_EQ(gAdvancedFrame->Rect.Right - gAdvancedFrame->Rect.Left, (INT32)width);
    EXPECT_EQ(gAdvancedFrame->Rect.Bottom - gAdvancedFrame->Rect.Top, (INT32)height);
    for (const Place &p : places) {
      GUI_WINDOW *w = FindChild(p.parent, p.id);
      ASSERT_NE(w, nullptr) << std::hex << p.id;
      EXPECT_EQ(w->Rect.Left, ScaleX(p.x)) << std::hex << p.id;
      EXPECT_EQ(w->Rect.Top, ScaleY(p.y)) << std::hex << p.id;
      EXPECT_EQ(w->Rect.Right - w->Rect.Left, ScaleX(p.w)) << std::hex << p.id;
      EXPECT_EQ(w->Rect.Bottom - w->Rect.Top, ScaleY(p.h)) << std::hex << p.id;
    }
    // The clock: as wide as its texts at this scale, its right edge at 1752.
    GUI_WINDOW *clock = FindChild(gRootWindow, GUI_CLOCK_ID);
    ASSERT_NE(clock, nullptr);
    GUI_FONT small = {}, large = {};
    SelectFont(0, ScaleY(24), 0xFFFFFFFF, &small);
    SelectFont(0, ScaleY(48), 0xFFFFFFFF, &large);
    INT32 date[2] = {}, day[2] = {}, time[2] = {};
    MeasureTextWithFont(u"0000/00/00", &small, date);
    MeasureTextWithFont(u"Wednesday", &small, day);
    MeasureTextWithFont(u"00:00", &large, time);
    EXPECT_EQ(clock->Rect.Right, ScaleX(1752));
    EXPECT_EQ(clock->Rect.Right - clock->Rect.Left, std::max(date[0], day[0]) + time[0] + ScaleX(4));
    EXPECT_EQ(clock->Rect.Bottom - clock->Rect.Top, ScaleY(52));
    GUI_WINDOW *list = FindChild(gAdvancedFrame, GUI_PAGE_LIST_ID);
    const INT32 rows = ScaleY(708) / ScaleY(32);
    EXPECT_NE(FindChild(list, GUI_ROW_SLOT_ID_BASE + (UINT32)rows - 1), nullptr);
    EXPECT_EQ(FindChild(list, GUI_ROW_SLOT_ID_BASE + (UINT32)rows), nullptr);
    GUI_WINDOW *last = FindChild(list, GUI_ROW_SLOT_ID_BASE + (UINT32)rows - 1);
    EXPECT_LE(last->Rect.Bottom, list->Rect.Bottom - list->Rect.Top);
    EXPECT_EQ(last->Rect.Right - last->Rect.Left, list->Rect.Right - list->Rect.Left - 2 * ScaleX(2));
    EXPECT_EQ(GetFramePageView()->VisibleRows, rows);
    // The rows still show the page.
    GUI_ROW_SLOT *slot = *(GUI_ROW_SLOT **)GetWindowClassData(FindChild(list, GUI_ROW_SLOT_ID_BASE), ::GUI_CLASS_STATEMENT_ROW);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(std::u16string((const char16_t *)slot->Columns.Texts[1]), u"CPU Ratio");
  };
  check(1920, 1080);
  for (auto [w, h] : {std::pair<UINT32, UINT32>{640, 480}, {1920, 1080}}) {
    gSettings->ResolutionWidth = w;
    gSettings->ResolutionHeight = h;
    ApplyResolutionSetting();
    PumpMessages();
    check(w, h);
  }
}

// The newer look at another resolution: the vertical bar keeps its place left of the list
// (the list moves right once, not twice), and the selected tab, made afresh with its bar,
// keeps the focus.
TEST_F(AdvancedFrameTest, ScreenSizeChangeKeepsTheTabBarAndItsFocus) {
  host::ThemePlugin theme(host::ThemePluginConfig{41});
  StartNewerLook(theme);
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_RIGHT, 0);  // to the selected tab
  GUI_WINDOW *bar = FindChild(gAdvancedFrame, GUI_TAB_BAR_ID);
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(GetFocus(), nullptr);
  ASSERT_EQ(GetFocus()->Parent, bar);
  gSettings->ResolutionWidth = 640;
  gSettings->ResolutionHeight = 480;
  ApplyResolutionSetting();
  PumpMessages();
  ASSERT_EQ(ScreenWidth(gCurrentScreenSize), 640u);
  bar = FindChild(gAdvancedFrame, GUI_TAB_BAR_ID);
  GUI_WINDOW *list = FindChild(gAdvancedFrame, GUI_PAGE_LIST_ID);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Rect.Left, ScaleX(45));
  EXPECT_EQ(list->Rect.Left, ScaleX(45) + ScaleX(240));
  EXPECT_EQ(bar->Rect.Top, list->Rect.Top);
  ASSERT_NE(GetFocus(), nullptr);
  EXPECT_EQ(GetFocus()->Parent, bar);
  EXPECT_EQ(GetFocus()->Id, GUI_TAB_ID_BASE);
  ASSERT_EQ(StopSetupSession(), EFI_SUCCESS);
  theme.Detach();
}

// A window of the root that makes its focusable child 0x51 afresh on a screen-size change,
// after a decoy 0x52 that may take the old child's pool slot.
UINT64 EFIAPI RebuildOnResizeProc(GUI_MESSAGE *Message) {
  if (Message->Message == GUI_MSG_SCREEN_SIZE_CHANGED) {
    for (UINT32 id : {0x51u, 0x52u}) {
      GUI_WINDOW *old = FindChild(Message->Window, id);
      if (old != nullptr) DestroyWindow(old);
    }
    for (UINT32 id : {0x52u, 0x51u}) {
      CreateWindow(id, Message->Window, (INT32)(id - 0x51) * 20, 0, 10, 10, 0,
                   GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE, GUI_CLASS_BASE, nullptr);
    }
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

// A resolution change gives the focus back to the window of the same ids, also when the
// re-layout made the focused window afresh and another window took its old place in the
// pool: a made-afresh child of a root window, and the second tab of the newer look's bar.
TEST_F(AdvancedFrameTest, ResolutionChangeGivesTheFocusBackByWindowIds) {
  host::ThemePlugin theme(host::ThemePluginConfig{41});
  StartNewerLook(theme);
  UINT16 rebuilding = GUI_CLASS_NONE;
  ASSERT_EQ(RegisterDynamicClass(RebuildOnResizeProc, GUI_CLASS_BASE, 0, &rebuilding), EFI_SUCCESS);
  GUI_WINDOW *holder = CreateWindow(0x50, gRootWindow, 0, 0, 100, 20, 0, GUI_WINDOW_FLAG_VISIBLE, rebuilding, nullptr);
  ASSERT_NE(holder, nullptr);
  GUI_WINDOW *first = CreateWindow(0x51, holder, 0, 0, 10, 10, 0, GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE,
                                   GUI_CLASS_BASE, nullptr);
  ASSERT_NE(first, nullptr);
  SetFocus(first);
  ASSERT_EQ(GetFocus(), first);
  gSettings->ResolutionWidth = 640;
  gSettings->ResolutionHeight = 480;
  ApplyResolutionSetting();
  PumpMessages();
  ASSERT_EQ(ScreenWidth(gCurrentScreenSize), 640u);
  ASSERT_NE(GetFocus(), nullptr);
  EXPECT_EQ(GetFocus(), FindChild(holder, 0x51));
  DestroyWindow(holder);

  // The bar's second tab has the focus; the bar and its tabs are made afresh.
  SetFocus(gAdvancedFrame);
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_RIGHT, 0);
  GUI_WINDOW *bar = FindChild(gAdvancedFrame, GUI_TAB_BAR_ID);
  ASSERT_NE(bar, nullptr);
  SendMessage(GetFocus(), GUI_MSG_KEY, GUI_KEY_DOWN, 0);
  PumpMessages();
  ASSERT_EQ(GetFocus(), FindChild(bar, GUI_TAB_ID_BASE + 1));
  gSettings->ResolutionWidth = 1920;
  gSettings->ResolutionHeight = 1080;
  ApplyResolutionSetting();
  PumpMessages();
  bar = FindChild(gAdvancedFrame, GUI_TAB_BAR_ID);
  ASSERT_NE(bar, nullptr);
  ASSERT_NE(GetFocus(), nullptr);
  EXPECT_EQ(GetFocus(), FindChild(bar, GUI_TAB_ID_BASE + 1));
  ASSERT_EQ(StopSetupSession(), EFI_SUCCESS);
  theme.Detach();
}

// The toolkit's input dialog behind the text entry: typed characters land in the caller's
// buffer, Enter confirms and Escape cancels; keys queued before the dialog opens are played
// into it.
TEST_F(AdvancedFrameTest, DialogTextEntryEditsTheBuffer) {
  StartAndEnter();
  struct Case {
    std::vector<UINT32> keys;
    EFI_STATUS status;
    std::u16string text;
  } cases[] = {
      {{u'a', u'b', u'c', GUI_KEY_ENTER}, EFI_SUCCESS, u"abc"},
      {{u'x', GUI_KEY_ESC}, EFI_ABORTED, u""},
  };
  for (const Case &c : cases) {
    Type(c.keys);
    CHAR16 buffer[8] = {};
    EXPECT_EQ(RunDialogTextEntry(0, buffer, 8, TRUE), c.status);
    EXPECT_EQ(std::u16string((const char16_t *)buffer), c.text);
    EXPECT_EQ(FindDescendant(gRootWindow, GUI_INPUT_DIALOG_ID), nullptr);
  }
}

// The password flow over the toolkit's dialogs, typed from the keyboard: a new password
// entered twice is stored encoded; an empty entry asks Yes/No ("y") and, after the notice,
// clears it; the old password is asked once one is installed, and Escape there ends the
// flow without a write.
TEST_F(AdvancedFrameTest, PasswordFlowRunsInTheToolkitDialogs) {
  for (int i = 0; i < 6; i++) engine_->AddVarStore(u"Store" + std::u16string(1, u'0' + i), kStoreGuid, 7, 128);
  StartAndEnter();
  auto slot = [&] {
    auto &b = engine_->VarStoreBuffer(5);
    return std::vector<uint8_t>(b.begin() + 40, b.begin() + 80);
  };
  auto encoded = [](const std::u16string &t) {
    auto e = host::SetupEngine::EncodedPassword(t);
    return std::vector<uint8_t>(e.begin(), e.end());
  };
  Play("text abcd\nkey enter\nwait 50ms\ntext abcd\nkey enter\n");
  EXPECT_EQ(ChangePassword(SETUP_PASSWORD_ADMIN), EFI_SUCCESS);
  EXPECT_EQ(slot(), encoded(u"abcd"));
  // Installed now: a wrong old password, then Escape in the second try.
  Play("text xyz\nkey enter\nwait 50ms\nkey enter\nwait 50ms\nkey esc\n");
  EXPECT_EQ(ChangePassword(SETUP_PASSWORD_ADMIN), EFI_ABORTED);
  EXPECT_EQ(slot(), encoded(u"abcd"));
  Play("text abcd\nkey enter\nwait 50ms\nkey enter\nwait 50ms\nchar y\nwait 50ms\nkey enter\n");
  EXPECT_EQ(ChangePassword(SETUP_PASSWORD_ADMIN), EFI_SUCCESS);
  EXPECT_EQ(slot(), encoded(u""));
  EXPECT_EQ(FindDescendant(gRootWindow, GUI_INPUT_DIALOG_ID), nullptr);
  EXPECT_EQ(FindDescendant(gRootWindow, GUI_MESSAGE_BOX_ID), nullptr);
}

// Slot 20 in the toolkit's multi-field dialog: both fields in one dialog, Tab between
// them and to Ok; a letter typed into the digits-only field is refused by the field.
TEST_F(AdvancedFrameTest, TextFieldsPopupEditsAllFieldsInOneDialog) {
  StartAndEnter();
  CHAR16 name[9] = u"", number[5] = u"";
  SETUP_TEXT_FIELD fields[2] = {};
  fields[0] = {0, 8, 2, {}, name};
  fields[1] = {0, 4, 1, {}, number};
  Play("wait 10ms\ntext new\nkey down\nwait 10ms\ntext 4x2\nkey down\nwait 10ms\nkey enter\nwait 500ms\nkey esc\n");
  // The dialog is the engine's text-fields window on the root, at least the theme's
  // dialog size.
  UINT16 lookout_class = GUI_CLASS_NONE;
  ASSERT_EQ(RegisterDynamicClass(DialogLookoutProc, GUI_CLASS_BASE, 0, &lookout_class), EFI_SUCCESS);
  GUI_WINDOW *lookout = CreateWindow(0x7E57, gRootWindow, 0, 0, 1, 1, 0, 0, lookout_class, nullptr);
  ASSERT_NE(lookout, nullptr);
  DialogSeen seen;
  seen.console = &console_;
  gDialogSeen = &seen;
  ASSERT_NE(SetTimer(lookout, 5), GUI_TIMER_NONE);
  EXPECT_EQ(HookTextFieldsPopup(nullptr, 0, fields, 2, 0, nullptr), EFI_SUCCESS);
  gDialogSeen = nullptr;
  DestroyWindow(lookout);
  EXPECT_EQ(seen.fields.Id, GUI_TEXT_FIELDS_DIALOG_ID);
  EXPECT_EQ(seen.fields.Parent, gRootWindow);
  EXPECT_GE(seen.fields.Rect.Right - seen.fields.Rect.Left, ScaleX(487));
  EXPECT_GE(seen.fields.Rect.Bottom - seen.fields.Rect.Top, ScaleY(243));
  EXPECT_FALSE(seen.input_dialog);
  EXPECT_EQ(std::u16string((const char16_t *)name), u"new");
  EXPECT_EQ(std::u16string((const char16_t *)number), u"42");
  Play("wait 10ms\nchar z\nkey esc\n");
  EXPECT_EQ(HookTextFieldsPopup(nullptr, 0, fields, 2, 0, nullptr), EFI_ABORTED);
  EXPECT_EQ(std::u16string((const char16_t *)name), u"new");
}

// Pixels of the frame as the display gets it.
GUI_COLOUR ScreenPixel(INT32 x, INT32 y) {
  return gFrameImage->Pixels[(size_t)y * (size_t)gFrameImage->Width + (size_t)x];
}

// A window's top-left corner on the screen.
void ScreenOrigin(GUI_WINDOW *w, INT32 *x, INT32 *y) {
  *x = *y = 0;
  for (; w != nullptr; w = w->Parent) {
    *x += w->Rect.Left;
    *y += w->Rect.Top;
  }
}

constexpr GUI_COLOUR kTabColour = 0xFF2B3A48, kSelectedTabColour = 0xFF3C6E96;

// The older look (no theme above 30): picture tabs across the top with icons by text id,
// the selected one drawn selected; no tab bar and no top-bar buttons.
TEST_F(AdvancedFrameTest, OlderLookHasPictureTabs) {
  StartAndEnter();
  EXPECT_EQ(FindChild(gAdvancedFrame, GUI_TAB_BAR_ID), nullptr);
  EXPECT_EQ(FindChild(gRootWindow, GUI_LANGUAGE_BUTTON_ID), nullptr);
  GUI_WINDOW *tabs[3];
  for (UINT32 i = 0; i < 3; i++) {
    tabs[i] = FindChild(gAdvancedFrame, GUI_TAB_ID_BASE + i);
    ASSERT_NE(tabs[i], nullptr) << i;
  }
  EXPECT_EQ(tabs[1]->Rect.Top, tabs[0]->Rect.Top);
  EXPECT_GT(tabs[1]->Rect.Left, tabs[0]->Rect.Right);
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_RIGHT, 0);
  ASSERT_EQ(InvalidateRect(gRootWindow, nullptr, TRUE), EFI_SUCCESS);
  PumpMessages();
  ASSERT_NE(gFrameImage, nullptr);
  for (UINT32 i = 0; i < 3; i++) {
    INT32 x, y;
    ScreenOrigin(tabs[i], &x, &y);
    EXPECT_EQ(ScreenPixel(x + 2, y + 2), i == 1 ? kSelectedTabColour : kTabColour) << i;
  }
  struct Icon {
    UINT16 text;
    BOOLEAN cafe;
    UINT32 icon;
  } icons[] = {{75, FALSE, 2102}, {2445, FALSE, 2100}, {2445, TRUE, 2111}, {2453, FALSE, 2107}, {7, FALSE, 0}};
  for (const Icon &c : icons) EXPECT_EQ(PictureTabIcon(c.text, c.cafe), c.icon) << c.text;
}

// The theme's layout values place the frame's parts: the page list's width (13), the help
// pane's height (11), the picture tabs' y (15), at every screen size.
TEST_F(AdvancedFrameTest, ThemeLayoutValuesPlaceTheListTheHelpPaneAndTheTabs) {
  host::ThemePlugin theme(host::ThemePluginConfig{20});
  theme.SetMetric(13, 1200);
  theme.SetMetric(11, 120);
  theme.SetMetric(15, 100);
  ASSERT_EQ(theme.Install(boot_->BootServices()), EFI_SUCCESS);
  engine_->SetValue(SETUP_VALUE_THEME_ID, 20);
  StartAndEnter();
  for (auto [width, height] : {std::pair<UINT32, UINT32>{1920, 1080}, {640, 480}}) {
    SCOPED_TRACE(width);
    gSettings->ResolutionWidth = width;
    gSettings->ResolutionHeight = height;
    ApplyResolutionSetting();
    PumpMessages();
    GUI_WINDOW *list = FindChild(gAdvancedFrame, GUI_PAGE_LIST_ID);
    GUI_WINDOW *help = FindChild(gAdvancedFrame, GUI_HELP_PANE_ID);
    GUI_WINDOW *tab = FindChild(gAdvancedFrame, GUI_TAB_ID_BASE + 1);
    ASSERT_NE(list, nullptr);
    ASSERT_NE(help, nullptr);
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(list->Rect.Right - list->Rect.Left, ScaleX(1200));
    EXPECT_EQ(help->Rect.Bottom - help->Rect.Top, ScaleY(120));
    EXPECT_EQ(help->Rect.Top, ScaleY(910));
    EXPECT_EQ(tab->Rect.Top, ScaleY(100));
  }
  ASSERT_EQ(StopSetupSession(), EFI_SUCCESS);
  theme.Detach();
}

// The theme's tab image (1054) gives the picture tabs their width (and so their spacing,
// (1840 - 3w) / 2 for three tabs); the bottom buttons carry their theme icons, the search
// button its icon alone.
TEST_F(AdvancedFrameTest, ThemeImagesSizeTheTabsAndIconTheBottomButtons) {
  host::ThemePlugin theme(host::ThemePluginConfig{20});
  std::vector<uint8_t> tab(180 * 56 * 4, 0xFF), icon(24 * 24 * 4, 0xFF);
  theme.AddImages({{1054, host::RgbaPng(tab, 180, 56)}, {2101, host::RgbaPng(icon, 24, 24)}, {2108, host::RgbaPng(icon, 24, 24)}});
  ASSERT_EQ(theme.Install(boot_->BootServices()), EFI_SUCCESS);
  engine_->SetValue(SETUP_VALUE_THEME_ID, 20);
  StartAndEnter();
  GUI_WINDOW *first = FindChild(gAdvancedFrame, GUI_TAB_ID_BASE), *second = FindChild(gAdvancedFrame, GUI_TAB_ID_BASE + 1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->Rect.Right - first->Rect.Left, ScaleX(180));
  EXPECT_EQ(second->Rect.Left, ScaleX(40 + 180 + PictureTabSpacing(1840, 180, 3)));
  EXPECT_EQ(PictureTabSpacing(1840, 180, 3), (1840 - 3 * 180) / 2);
  GUI_WINDOW *fan = FindChild(gAdvancedFrame, GUI_FAN_BUTTON_ID), *search = FindChild(gAdvancedFrame, GUI_SEARCH_BUTTON_ID);
  GUI_WINDOW *help = FindChild(gAdvancedFrame, GUI_HELP_BUTTON_ID);
  ASSERT_NE(fan, nullptr);
  ASSERT_NE(search, nullptr);
  ASSERT_NE(help, nullptr);
  EXPECT_EQ(GetWindowUserData(fan), 2101u);
  EXPECT_EQ(GetWindowUserData(search), 2108u);
  EXPECT_EQ(GetWindowUserData(help), 0u);  // the theme has no image 2109
  CHAR16 text[16] = {};
  GetWindowText(search, text, 16);
  EXPECT_EQ(text[0], 0);
  GetWindowText(fan, text, 16);
  EXPECT_EQ(std::u16string((const char16_t *)text), u"Fan [F6]");
  ASSERT_EQ(StopSetupSession(), EFI_SUCCESS);
  theme.Detach();
}

// The theme's images are drawn whole where the frame uses them: the favorite mark (848) left
// of x 720 in a marked row.
TEST_F(AdvancedFrameTest, FavoriteMarkIsTheThemesImage) {
  constexpr GUI_COLOUR kMark = 0xFF40C040;
  host::ThemePlugin theme(host::ThemePluginConfig{20});
  std::vector<uint8_t> rgba(10 * 10 * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 0x40, rgba[i + 1] = 0xC0, rgba[i + 2] = 0x40, rgba[i + 3] = 0xFF;
  theme.AddImages({{848, host::RgbaPng(rgba, 10, 10)}});
  ASSERT_EQ(theme.Install(boot_->BootServices()), EFI_SUCCESS);
  engine_->SetValue(SETUP_VALUE_THEME_ID, 20);
  StartAndEnter();
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_RIGHT, 0);  // Tuning: "CPU Ratio" in row 0
  GUI_PAGE_VIEW *view = GetFramePageView();
  ASSERT_GE(view->RowCount, 1u);
  GUI_WINDOW *slot = FindChild(FindChild(gAdvancedFrame, GUI_PAGE_LIST_ID), GUI_ROW_SLOT_ID_BASE);
  ASSERT_NE(slot, nullptr);
  SETUP_STATEMENT *s = view->Rows[0].Statement;
  SetStatementFlags(s, StatementFlags(s) | SETUP_STATEMENT_FLAG_MARK);
  ASSERT_EQ(InvalidateRect(gRootWindow, nullptr, TRUE), EFI_SUCCESS);
  PumpMessages();
  INT32 x, y;
  ScreenOrigin(slot, &x, &y);
  EXPECT_EQ(ScreenPixel(x + ScaleX(720) - ScaleX(8) - 2, y + (slot->Rect.Bottom - slot->Rect.Top) / 2), kMark);
  ASSERT_EQ(StopSetupSession(), EFI_SUCCESS);
  theme.Detach();
}

// A favorite's row carries its mark left of x 720, centred in the row; other rows do not.
TEST_F(AdvancedFrameTest, FavoriteRowsShowTheirMark) {
  StartAndEnter();
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_RIGHT, 0);  // Tuning: "CPU Ratio" in row 0
  GUI_PAGE_VIEW *view = GetFramePageView();
  ASSERT_GE(view->RowCount, 1u);
  GUI_WINDOW *slot = FindChild(FindChild(gAdvancedFrame, GUI_PAGE_LIST_ID), GUI_ROW_SLOT_ID_BASE);
  ASSERT_NE(slot, nullptr);
  INT32 x, y;
  ScreenOrigin(slot, &x, &y);
  const INT32 mark_x = x + ScaleX(720) - ScaleX(8) - 2, mark_y = y + (slot->Rect.Bottom - slot->Rect.Top) / 2;
  for (bool favorite : {false, true}) {
    SCOPED_TRACE(favorite);
    SETUP_STATEMENT *s = view->Rows[0].Statement;
    SetStatementFlags(s, favorite ? StatementFlags(s) | SETUP_STATEMENT_FLAG_MARK : StatementFlags(s) & ~SETUP_STATEMENT_FLAG_MARK);
    ASSERT_EQ(InvalidateRect(gRootWindow, nullptr, TRUE), EFI_SUCCESS);
    PumpMessages();
    EXPECT_EQ(ScreenPixel(mark_x, mark_y) == GUI_FAVORITE_MARK_COLOUR, favorite);
  }
}

// Insert on a row marks its question as a favorite (the row shows the mark), a second
// Insert takes the mark away.
TEST_F(AdvancedFrameTest, InsertTogglesTheFavoriteMark) {
  engine_->AddPage(SETUP_FAVORITES_PAGE_ID, 0x13, 1);
  StartAndEnter();
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_RIGHT, 0);  // Tuning: "CPU Ratio" in row 0
  GUI_PAGE_VIEW *view = GetFramePageView();
  ASSERT_GE(view->RowCount, 1u);
  for (bool marked : {true, false}) {
    SCOPED_TRACE(marked);
    EXPECT_TRUE(SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_INSERT, 0) == 0);
    EXPECT_EQ((StatementFlags(view->Rows[0].Statement) & SETUP_STATEMENT_FLAG_MARK) != 0, marked);
  }
  // Tab and character 15 are the list's and change nothing.
  GUI_WINDOW *focus = GetFocus();
  for (UINT32 key : {9u, 15u}) {
    EXPECT_EQ(SendMessage(gAdvancedFrame, GUI_MSG_KEY, key, 0), 0u) << key;
    EXPECT_EQ(GetFocus(), focus);
    EXPECT_EQ(GetPageFocus(view), 0);
  }
}

// With the theme's repeat interval (layout value 36), a Right that follows the last one too
// soon is ignored; after the interval it moves on.
TEST_F(AdvancedFrameTest, TabKeyRepeatsWithinTheThemesIntervalAreIgnored) {
  host::ThemePlugin theme(host::ThemePluginConfig{20});
  theme.SetMetric(36, 200);
  ASSERT_EQ(theme.Install(boot_->BootServices()), EFI_SUCCESS);
  engine_->SetValue(SETUP_VALUE_THEME_ID, 20);
  StartAndEnter();
  auto selected = [] {
    return ((GUI_ADVANCED_FRAME_DATA *)GetWindowClassData(gAdvancedFrame, GUI_CLASS_ADVANCED_FRAME))->SelectedTab;
  };
  machine_.Clock().Advance(1000ull * 1000 * 1000);
  UINT32 first = selected();
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_RIGHT, 0);
  EXPECT_EQ(selected(), (first + 1) % 3);
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_RIGHT, 0);  // at once: a repeat
  EXPECT_EQ(selected(), (first + 1) % 3);
  machine_.Clock().Advance(250ull * 1000 * 1000);
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_RIGHT, 0);
  EXPECT_EQ(selected(), (first + 2) % 3);
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_LEFT, 0);  // another key is no repeat
  EXPECT_EQ(selected(), (first + 1) % 3);
  ASSERT_EQ(StopSetupSession(), EFI_SUCCESS);
  theme.Detach();
}

// The newer look (theme 41): with the engine's new-style answer the tab bar stands left of
// the page view, which moves right, and lays its tabs out one under the other; without it
// the bar runs across the top with the tabs in a row. Either way the top bar carries the
// three icon buttons and the language button, and the selected tab is drawn selected.
TEST_F(AdvancedFrameTest, NewerLookHasTheTabBarAndTheTopBarButtons) {
  for (UINTN vertical : {1, 0}) {
    SCOPED_TRACE(vertical);
    host::ThemePlugin theme(host::ThemePluginConfig{41});
    ASSERT_EQ(theme.Install(boot_->BootServices()), EFI_SUCCESS);
    engine_->SetValue(SETUP_VALUE_THEME_ID, 41);
    engine_->SetCommandAnswer(SETUP_COMMAND_NEW_STYLE_TAB_BAR, vertical);
    engine_->SetCommandAnswer(SETUP_COMMAND_GET_ICON, 0);
    StartAndEnter();
    ASSERT_TRUE(gThemeIdOver30);
    GUI_WINDOW *bar = FindChild(gAdvancedFrame, GUI_TAB_BAR_ID);
    ASSERT_NE(bar, nullptr);
    GUI_WINDOW *list = FindChild(gAdvancedFrame, GUI_PAGE_LIST_ID);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(FindChild(gAdvancedFrame, GUI_TAB_ID_BASE), nullptr);  // no picture tabs
    GUI_WINDOW *tabs[3];
    for (UINT32 i = 0; i < 3; i++) {
      tabs[i] = FindChild(bar, GUI_TAB_ID_BASE + i);
      ASSERT_NE(tabs[i], nullptr) << i;
      EXPECT_EQ(tabs[i]->StyleTag, 0x1304);
    }
    if (vertical) {
      EXPECT_EQ(list->Rect.Left, ScaleX(45) + ScaleX(240));
      EXPECT_EQ(bar->Rect.Left, ScaleX(45));
      EXPECT_EQ(bar->Rect.Right - bar->Rect.Left, ScaleX(232));
      EXPECT_EQ(bar->Rect.Top, list->Rect.Top);
      EXPECT_EQ(tabs[0]->Rect.Top, ScaleY(24));
      EXPECT_EQ(tabs[1]->Rect.Top, ScaleY(24) + ScaleY(32) + ScaleY(24));
      EXPECT_EQ(tabs[1]->Rect.Left, tabs[0]->Rect.Left);
      EXPECT_EQ(tabs[0]->Rect.Bottom - tabs[0]->Rect.Top, ScaleY(32));
    } else {
      EXPECT_EQ(list->Rect.Left, ScaleX(45));
      EXPECT_EQ(tabs[1]->Rect.Top, tabs[0]->Rect.Top);
      EXPECT_GT(tabs[1]->Rect.Left, tabs[0]->Rect.Right);
      EXPECT_GE(tabs[0]->Rect.Right - tabs[0]->Rect.Left, ScaleX(40));  // text width + 40
      EXPECT_EQ(tabs[0]->Rect.Bottom - tabs[0]->Rect.Top, ScaleY(36));
    }
    // A tab's command selects it: exactly that tab of the bar is checked and drawn so.
    auto selected_tab = [] {
      return ((GUI_ADVANCED_FRAME_DATA *)GetWindowClassData(gAdvancedFrame, GUI_CLASS_ADVANCED_FRAME))->SelectedTab;
    };
    SendMessage(gAdvancedFrame, GUI_MSG_COMMAND, GUI_TAB_ID_BASE + (selected_tab() + 1) % 3, 1);
    ASSERT_EQ(InvalidateRect(gRootWindow, nullptr, TRUE), EFI_SUCCESS);
    PumpMessages();
    UINT32 selected = selected_tab();
    for (UINT32 i = 0; i < 3; i++) {
      EXPECT_EQ((tabs[i]->Flags & GUI_WINDOW_FLAG_CHECKED) != 0, i == selected) << i;
      INT32 x, y;
      ScreenOrigin(tabs[i], &x, &y);
      EXPECT_EQ(ScreenPixel(x + 4, y + 4), i == selected ? kSelectedTabColour : kTabColour) << i;
    }
    // A tab that takes the focus becomes the selected tab and the engine's.
    UINT32 other = (selected + 1) % 3;
    SetFocus(tabs[other]);
    PumpMessages();
    EXPECT_NE(tabs[other]->Flags & GUI_WINDOW_FLAG_CHECKED, 0u);
    EXPECT_EQ(selected_tab(), other);
    if (vertical) {
      // Right on the rows goes to the selected tab, Left there stays; Down on the bar takes
      // the next tab, Left gives the keys back to the rows.
      SetFocus(gAdvancedFrame);
      SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_LEFT, 0);
      EXPECT_EQ(selected_tab(), other);
      SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_RIGHT, 0);
      EXPECT_EQ(GetFocus(), tabs[other]);
      SendMessage(bar, GUI_MSG_KEY, GUI_KEY_DOWN, 0);
      PumpMessages();
      EXPECT_EQ(selected_tab(), (other + 1) % 3);
      EXPECT_EQ(GetFocus(), tabs[(other + 1) % 3]);
      SendMessage(bar, GUI_MSG_KEY, GUI_KEY_LEFT, 0);
      EXPECT_EQ(GetFocus(), gAdvancedFrame);
    }
    // The compact bottom buttons: flash at the right edge, fan left of it; no Back button.
    GUI_WINDOW *flash = FindChild(gAdvancedFrame, GUI_FLASH_BUTTON_ID), *fan = FindChild(gAdvancedFrame, GUI_FAN_BUTTON_ID);
    ASSERT_NE(flash, nullptr);
    ASSERT_NE(fan, nullptr);
    EXPECT_EQ(flash->Rect.Right, (INT32)console_.Graphics().Width() - ScaleX(56));
    EXPECT_EQ(flash->Rect.Right - flash->Rect.Left, ScaleX(200));
    EXPECT_LT(fan->Rect.Right, flash->Rect.Left);
    EXPECT_EQ(FindChild(gAdvancedFrame, GUI_HELP_BUTTON_ID), nullptr);
    EXPECT_EQ(FindChild(gAdvancedFrame, GUI_BACK_BUTTON_ID), nullptr);
    // The top bar.
    struct Button {
      UINT32 id;
      INT32 x, y, w, h;
      UINT16 tag;
    } buttons[] = {{GUI_TOP_BAR_ICON_FIRST, 1355, 31, 26, 26, 0x1302},
                   {GUI_TOP_BAR_ICON_FIRST + 1, 1405, 31, 26, 26, 0x1302},
                   {GUI_TOP_BAR_ICON_FIRST + 2, 1455, 31, 26, 26, 0x1302},
                   {GUI_LANGUAGE_BUTTON_ID, 1505, 16, 103, 59, 0x1303}};
    for (const Button &b : buttons) {
      GUI_WINDOW *w = FindChild(gRootWindow, b.id);
      ASSERT_NE(w, nullptr) << std::hex << b.id;
      EXPECT_EQ(w->Rect.Left, ScaleX(b.x));
      EXPECT_EQ(w->Rect.Top, ScaleY(b.y));
      EXPECT_EQ(w->Rect.Right - w->Rect.Left, ScaleX(b.w));
      EXPECT_EQ(w->Rect.Bottom - w->Rect.Top, ScaleY(b.h));
      EXPECT_EQ(w->StyleTag, b.tag);
      EXPECT_NE(w->Flags & GUI_WINDOW_FLAG_TOPMOST, 0u);
      EXPECT_EQ((w->Flags & GUI_WINDOW_FLAG_MODAL_EXEMPT) != 0, b.id == GUI_TOP_BAR_ICON_FIRST + 1);
      EXPECT_EQ(w->Flags & GUI_WINDOW_FLAG_DISABLED, 0u);  // the advanced frame is shown
    }
    CHAR16 label[16] = {};
    SendMessage(FindChild(gRootWindow, GUI_LANGUAGE_BUTTON_ID), GUI_MSG_GET_TEXT, (UINT64)(UINTN)label, 16);
    EXPECT_EQ(std::u16string((const char16_t *)label), u"EN");
    // Another screen: the first and third icon and the language button are disabled.
    GUI_WINDOW *screen = gCurrentScreen;
    gCurrentScreen = gRootWindow;
    UpdateTopBarButtons(gRootWindow);
    EXPECT_NE(FindChild(gRootWindow, GUI_TOP_BAR_ICON_FIRST)->Flags & GUI_WINDOW_FLAG_DISABLED, 0u);
    EXPECT_EQ(FindChild(gRootWindow, GUI_TOP_BAR_ICON_FIRST + 1)->Flags & GUI_WINDOW_FLAG_DISABLED, 0u);
    EXPECT_NE(FindChild(gRootWindow, GUI_LANGUAGE_BUTTON_ID)->Flags & GUI_WINDOW_FLAG_DISABLED, 0u);
    gCurrentScreen = screen;
    ASSERT_EQ(StopSetupSession(), EFI_SUCCESS);
    theme.Detach();
  }
}

// A path restored from elsewhere (the option search): the tab of its first page is
// selected, the engine stays on the page found, the history leads back through the path
// and the named row takes the focus.
TEST_F(AdvancedFrameTest, RestoredPathSelectsTheTabAndRebuildsTheHistory) {
  UINT32 sub = AddBootSubmenu();
  StartAndEnter();
  GUI_WINDOW *list = FindChild(gAdvancedFrame, GUI_PAGE_LIST_ID);
  engine_->PageList()->CurrentPage = (INT32)sub;
  SETUP_STATEMENT *second = (SETUP_STATEMENT *)engine_->Statement(sub, 1);
  ASSERT_NE(second, nullptr);
  UINT16 path[] = {(UINT16)boot_page_};
  EXPECT_EQ(SendMessage3(list, GUI_MSG_RESTORE_PATH, (UINT64)(UINTN)path, 1, GetRowKey(second)), 0u);
  GUI_PAGE_VIEW *view = GetFramePageView();
  EXPECT_EQ(((GUI_ADVANCED_FRAME_DATA *)GetWindowClassData(gAdvancedFrame, GUI_CLASS_ADVANCED_FRAME))->SelectedTab, 2u);
  EXPECT_EQ(engine_->PageList()->CurrentPage, (INT32)sub);
  EXPECT_EQ(view->CurrentPage, (INT32)sub);
  ASSERT_EQ(view->HistoryDepth, 1u);
  EXPECT_EQ(view->History[0].PageIndex, boot_page_);
  EXPECT_EQ(GetPageFocus(view), 1);
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_ESC, 0);  // back along the path
  EXPECT_EQ(engine_->PageList()->CurrentPage, (INT32)boot_page_);
  EXPECT_EQ(SendMessage3(list, GUI_MSG_RESTORE_PATH, 0, 1, 0), EFI_INVALID_PARAMETER);
}

// Choosing an option-search result (Enter in the field, then Enter or a double click on the
// result) shows the result's page in the frame: the tab that leads to it selected, the pages
// above it as the way back, the found question focused. On a tab's own first page there is
// no way back.
TEST_F(AdvancedFrameTest, ChosenSearchResultOpensItsPageUnderItsTab) {
  EFI_HII_HANDLE h = engine_->MainHiiHandle();
  UINT32 sub = AddBootSubmenu();
  engine_->SetString(h, 0x310, "en-US", u"Boot Settings");
  engine_->SetString(h, 0x311, "en-US", u"Boot Delay");
  engine_->SetString(h, 0x312, "en-US", u"Fast Boot");
  engine_->SetValue(SETUP_VALUE_SEARCH_ALLOWED, 1);
  StartAndEnter();
  struct Case {
    const char16_t *words;
    UINT32 tab;
    UINT32 page;
    UINT32 depth;
    INT32 focus;
    bool double_click;  // else Enter
  } cases[] = {{u"fast boot", 2, sub, 1, 1, false}, {u"cpu ratio", 1, tuning_, 0, 0, false},
               {u"fast boot", 2, sub, 1, 1, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.words, c.words + std::char_traits<char16_t>::length(c.words)));
    PostMessage(gRootWindow, GUI_MSG_ROOT_OPEN_SEARCH, 0, 0);
    PumpMessages();
    GUI_WINDOW *dialog = FindChild(gRootWindow, GUI_SEARCH_DIALOG_ID);
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(gCurrentScreen, dialog);
    GUI_WINDOW *edit = FindChild(dialog, SEARCH_EDIT_ID);
    ASSERT_NE(edit, nullptr);
    SendMessage(edit, GUI_MSG_SET_TEXT, (UINT64)(UINTN)c.words, 0);
    Type({GUI_KEY_ENTER});
    PumpMessages();
    GUI_WINDOW *results = FindChild(dialog, SEARCH_RESULT_LIST_ID);
    ASSERT_EQ(GetFocus(), results);
    if (c.double_click) {
      SendMessage(results, GUI_MSG_BUTTON1_DOWN, 20, (UINT64)ScaleY(48) / 2);
      SendMessage(results, GUI_MSG_BUTTON1_DBLCLK, 20, (UINT64)ScaleY(48) / 2);
    } else {
      Type({GUI_KEY_ENTER});
    }
    PumpMessages();
    EXPECT_EQ(gCurrentScreen, gAdvancedFrame);
    EXPECT_EQ(((GUI_ADVANCED_FRAME_DATA *)GetWindowClassData(gAdvancedFrame, GUI_CLASS_ADVANCED_FRAME))->SelectedTab,
              c.tab);
    EXPECT_EQ(engine_->PageList()->CurrentPage, (INT32)c.page);
    GUI_PAGE_VIEW *view = GetFramePageView();
    EXPECT_EQ(view->CurrentPage, (INT32)c.page);
    EXPECT_EQ(view->HistoryDepth, c.depth);
    if (c.depth > 0) {
      EXPECT_EQ(view->History[0].PageIndex, boot_page_);
    }
    EXPECT_EQ(GetPageFocus(view), c.focus);
  }
}

// A submenu opens its page with Enter; the Back button shows while there is somewhere to
// go back to, and Escape returns to the page before.
TEST_F(AdvancedFrameTest, SubmenuHistoryAndTheBackButton) {
  UINT32 sub = engine_->AddPage(7, 0x17, 1);
  host::SetupQuestion link;
  link.type = 1;
  link.prompt_id = 0x310;
  link.target_page = (UINT16)sub;
  link.size = 0;
  engine_->AddQuestion(boot_page_, link);
  host::SetupQuestion inner = link;
  inner.type = 11, inner.prompt_id = 0x311, inner.size = 1, inner.var_offset = 6, inner.maximum = 9;
  engine_->AddQuestion(sub, inner);
  StartAndEnter();
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_LEFT, 0);  // the last tab: Boot
  ASSERT_EQ(engine_->PageList()->CurrentPage, (INT32)boot_page_);
  PumpMessages();
  GUI_WINDOW *back = FindChild(gAdvancedFrame, GUI_BACK_BUTTON_ID);
  ASSERT_NE(back, nullptr);
  EXPECT_FALSE(IsWindowVisible(back));
  // It names its own text by id, so a change of language reaches it.
  EXPECT_EQ(back->Text, (GUI_TEXT_REF)GUI_TEXT_BACK);
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_ENTER, 0);
  EXPECT_EQ(engine_->PageList()->CurrentPage, (INT32)sub);
  EXPECT_TRUE(IsWindowVisible(back));
  // The path bar: the page it came from (a button back to it), then the page shown.
  EXPECT_NE(FindChild(gAdvancedFrame, GUI_PATH_BAR_FIRST), nullptr);
  EXPECT_NE(FindChild(gAdvancedFrame, GUI_PATH_BAR_FIRST + 1), nullptr);
  EXPECT_EQ(FindChild(gAdvancedFrame, GUI_PATH_BAR_FIRST + 2), nullptr);
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_ESC, 0);
  EXPECT_EQ(engine_->PageList()->CurrentPage, (INT32)boot_page_);
  EXPECT_FALSE(IsWindowVisible(back));
  EXPECT_EQ(FindChild(gAdvancedFrame, GUI_PATH_BAR_FIRST), nullptr);
  // A click on the path bar's first button goes back there as well.
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_ENTER, 0);
  ASSERT_EQ(engine_->PageList()->CurrentPage, (INT32)sub);
  SendMessage(gAdvancedFrame, GUI_MSG_COMMAND, GUI_PATH_BAR_FIRST, 1);
  PumpMessages();
  EXPECT_EQ(engine_->PageList()->CurrentPage, (INT32)boot_page_);
}

// The engine's option popup (slot 10) runs in the toolkit's choice list in both modes (the
// page view's own value chooser is not the engine's popup): the preselected option first,
// Down and Enter take the next, Escape cancels.
TEST_F(AdvancedFrameTest, EngineOptionPopupRunsInTheToolkitsChoiceListInBothModes) {
  for (bool easy : {false, true}) {
    SCOPED_TRACE(easy ? "easy mode" : "advanced mode");
    engine_->SetRequestAnswer(kInitialScreen, easy ? 1 : 2);
    InstallCompanionPage();
    ASSERT_EQ(StartSetupSession(engine_->Callback(), 0), EFI_SUCCESS);
    ASSERT_EQ(RefreshFromHost(FALSE), EFI_SUCCESS);
    ASSERT_TRUE(IsWindowVisible(easy ? gEasyModePage : gAdvancedFrame));
    PumpMessages();  // the screen has settled when the engine asks
    UINT16 lookout_class = GUI_CLASS_NONE;
    ASSERT_EQ(RegisterDynamicClass(DialogLookoutProc, GUI_CLASS_BASE, 0, &lookout_class), EFI_SUCCESS);
    GUI_WINDOW *lookout = CreateWindow(0x7E57, gRootWindow, 0, 0, 1, 1, 0, 0, lookout_class, nullptr);
    ASSERT_NE(lookout, nullptr);
    EFI_HII_HANDLE h = engine_->MainHiiHandle();
    SETUP_HOOK_OPTION options[3] = {};
    options[0].StringId = engine_->NewString(h, u"Auto");
    options[1].StringId = engine_->NewString(h, u"Manual");
    options[2].StringId = engine_->NewString(h, u"Off");
    struct Case {
      std::vector<UINT32> keys;
      EFI_STATUS status;
      UINT16 index;
    } cases[] = {{{GUI_KEY_DOWN, GUI_KEY_ENTER}, EFI_SUCCESS, 2}, {{GUI_KEY_ESC}, EFI_ABORTED, 1}};
    for (const Case &c : cases) {
      DialogSeen seen;
      seen.keys = c.keys;
      seen.console = &console_;
      gDialogSeen = &seen;
      ASSERT_NE(SetTimer(lookout, 50), GUI_TIMER_NONE);
      UINT16 index = 1;
      auto *option_popup = (EFI_STATUS(EFIAPI *)(EFI_HII_HANDLE, UINT16, UINT16, const SETUP_HOOK_OPTION *,
                                                  UINT16, UINT16 *))gSetupHookTable[10];
      EXPECT_EQ(option_popup(h, 0, 0, options, 3, &index), c.status);
      gDialogSeen = nullptr;
      EXPECT_EQ(index, c.index);
      EXPECT_TRUE(seen.choice_list);
      EXPECT_FALSE(seen.chooser);
      EXPECT_TRUE(seen.host_dialog_open);  // question writes wait while the engine does
      EXPECT_FALSE(gHostDialogOpen);
    }
    DestroyWindow(lookout);
    ASSERT_EQ(StopSetupSession(), EFI_SUCCESS);
  }
}

// The engine's value popup (slot 15) in a running session: its Draw comes back through the
// popup-list hook, the mirrored list shows the engine's formatted values and runs modally;
// Down and Enter from the keyboard reach the engine and the chosen value is stored.
TEST_F(AdvancedFrameTest, EngineValuePopupRunsInTheMirroredList) {
  StartAndEnter();
  SendMessage(gAdvancedFrame, GUI_MSG_KEY, GUI_KEY_RIGHT, 0);  // Tuning: "CPU Ratio" 8..12
  SETUP_STATEMENT *s = GetPageStatement(tuning_ << 16);
  ASSERT_NE(s, nullptr);
  engine_->VarStoreBuffer(0)[4] = 9;
  s->Current = 9;
  ASSERT_EQ(HookOpenValuePopup(s), EFI_SUCCESS);
  GUI_WINDOW *popup = FindOptionPopupList();
  ASSERT_NE(popup, nullptr);
  GUI_OPTION_POPUP_DATA *data = OptionPopupDataOf(popup);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->Items.ItemCount, 5);
  EXPECT_EQ(std::u16string((const char16_t *)data->Items.Texts[4]), u"12");
  EXPECT_EQ(data->Items.Selected, 1);  // the saved value 9
  console_.Keys().Type(0x02, 0);       // down
  console_.Keys().Type(0, u'\r');
  PumpMessages();  // the posted run: the popup is modal until the engine closes it
  EXPECT_EQ(gValuePopup, nullptr);
  EXPECT_EQ(FindOptionPopupList(), nullptr);
  EXPECT_EQ(engine_->VarStoreBuffer(0)[4], 10);
  EXPECT_EQ(engine_->OpenPopups(), 0u);
}

// The date and time dialog writes each step at once; Escape puts the changed fields back
// as they were when it opened, Enter keeps them.
TEST_F(AdvancedFrameTest, DateTimeDialogEscapeLeavesTheClock) {
  StartAndEnter();
  EFI_TIME before = {};
  ASSERT_EQ(gRT->GetTime(&before, nullptr), EFI_SUCCESS);
  Play("wait 20ms\nkey up\nwait 20ms\nkey esc\n");
  ASSERT_EQ(OpenDateTimeDialog(), EFI_SUCCESS);
  EFI_TIME after = {};
  ASSERT_EQ(gRT->GetTime(&after, nullptr), EFI_SUCCESS);
  EXPECT_EQ(after.Year, before.Year);
  EXPECT_EQ(after.Month, before.Month);
  Play("wait 20ms\nkey up\nwait 20ms\nkey enter\n");
  ASSERT_EQ(OpenDateTimeDialog(), EFI_SUCCESS);
  ASSERT_EQ(gRT->GetTime(&after, nullptr), EFI_SUCCESS);
  EXPECT_EQ(after.Year, before.Year == GUI_DATE_LAST_YEAR ? GUI_DATE_FIRST_YEAR : before.Year + 1);
}

// Steps run on the ticks of a timer of a window of the test's own while a modal dialog
// runs: step n on tick n + 1.
std::vector<std::function<void()>> *gModalSteps = nullptr;
size_t gModalStep = 0;

UINT64 EFIAPI ModalStepsProc(GUI_MESSAGE *Message) {
  if (Message->Message != GUI_MSG_TIMER || gModalSteps == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  if (gModalStep < gModalSteps->size()) (*gModalSteps)[gModalStep++]();
  Message->Result = 0;
  return 0;
}

class DateTimeDialogTest : public AdvancedFrameTest {
 protected:
  void TearDown() override {
    if (steps_window_ != nullptr && IsWindowAlive(steps_window_)) DestroyWindow(steps_window_);
    gModalSteps = nullptr;
    AdvancedFrameTest::TearDown();
  }
  // Opens the dialog with Steps run 40 ms apart inside its loop; the last step should close it.
  void OpenWithSteps(std::vector<std::function<void()>> steps) {
    steps_ = std::move(steps);
    gModalSteps = &steps_;
    gModalStep = 0;
    if (steps_class_ == GUI_CLASS_NONE) {
      ASSERT_EQ(RegisterDynamicClass(ModalStepsProc, GUI_CLASS_BASE, 0, &steps_class_), EFI_SUCCESS);
    }
    steps_window_ = CreateWindow(0x7E58, gRootWindow, 0, 0, 1, 1, 0, 0, steps_class_, nullptr);
    ASSERT_NE(steps_window_, nullptr);
    UINT32 timer = SetTimer(steps_window_, 40);
    ASSERT_NE(timer, GUI_TIMER_NONE);
    ASSERT_EQ(OpenDateTimeDialog(), EFI_SUCCESS);
    KillTimer(timer);
    gModalSteps = nullptr;
  }
  static GUI_WINDOW *Dialog() { return FindDescendant(gRootWindow, GUI_DATE_TIME_DIALOG_ID); }
  static GUI_WINDOW *Combo(UINT32 id) { return Dialog() != nullptr ? FindChild(Dialog(), id) : nullptr; }
  static INT32 Count(UINT32 id) { return Combo(id) != nullptr ? ListBoxDataOf(Combo(id))->Count : -1; }
  static UINT32 Shown(UINT32 id) {
    GUI_WINDOW *c = Combo(id);
    INT64 sel = (INT64)SendMessage(c, GUI_MSG_LIST_GET_SELECTION, 0, 0);
    return (UINT32)SendMessage(c, GUI_MSG_LIST_GET_ITEM, (UINT64)sel, 0);
  }
  // Chooses Value in combo Id as the user would (its selection changes).
  static void Choose(UINT32 id, UINT32 value) {
    INT64 index = (INT64)SendMessage(Combo(id), GUI_MSG_LIST_FIND_ITEM, value, 0);
    ASSERT_GE(index, 0) << value;
    SendMessage(Combo(id), GUI_MSG_LIST_SELECT, (UINT64)index, 0);
  }
  static void Close() { PostMessage(Dialog(), GUI_MSG_CLOSE_REQUEST, 0, 0); }
  static void SetClock(UINT16 year, UINT8 month, UINT8 day) {
    EFI_TIME t = {};
    ASSERT_EQ(gRT->GetTime(&t, nullptr), EFI_SUCCESS);
    t.Year = year, t.Month = month, t.Day = day, t.Hour = 12, t.Minute = 30, t.Second = 0;
    ASSERT_EQ(gRT->SetTime(&t), EFI_SUCCESS);
  }
  static EFI_TIME Clock() {
    EFI_TIME t = {};
    EXPECT_EQ(gRT->GetTime(&t, nullptr), EFI_SUCCESS);
    return t;
  }
  std::vector<std::function<void()>> steps_;
  GUI_WINDOW *steps_window_ = nullptr;
  UINT16 steps_class_ = GUI_CLASS_NONE;
};

// The dialog as it opens: window 0x3C2400 of its own class on the dialog base, centred and
// moved up by 64 pixels, the labels and six combos in two rows showing the clock, the day
// combo as long as the month, the year combo focused.
TEST_F(DateTimeDialogTest, OpensOnTheDialogBaseWithTheYearFocused) {
  StartAndEnter();
  SetClock(2024, 2, 10);
  GUI_WINDOW dialog = {};
  bool year_focused = false;
  UINT32 shown[6] = {};
  INT32 days = 0;
  const UINT32 ids[6] = {GUI_DATE_YEAR_ID, GUI_DATE_MONTH_ID, GUI_DATE_DAY_ID,
                         GUI_TIME_HOUR_ID, GUI_TIME_MINUTE_ID, GUI_TIME_SECOND_ID};
  OpenWithSteps({[&] {
    ASSERT_NE(Dialog(), nullptr);
    dialog = *Dialog();
    for (GUI_WINDOW *f = gFocusWindow; f != nullptr; f = f->Parent) year_focused |= f == Combo(GUI_DATE_YEAR_ID);
    for (int i = 0; i < 6; i++) shown[i] = Shown(ids[i]);
    days = Count(GUI_DATE_DAY_ID);
    EXPECT_NE(FindChild(Dialog(), 30948), nullptr);  // "System Date"
    EXPECT_NE(FindChild(Dialog(), 30949), nullptr);  // "System Time"
    Close();
  }});
  EXPECT_EQ(dialog.ClassId, GUI_CLASS_DATE_TIME_DIALOG);
  EXPECT_EQ(GetParentClass(GUI_CLASS_DATE_TIME_DIALOG), GUI_CLASS_DIALOG);
  GUI_RECT screen = ScreenBounds();
  const INT32 w = dialog.Rect.Right - dialog.Rect.Left, h = dialog.Rect.Bottom - dialog.Rect.Top;
  EXPECT_EQ(dialog.Rect.Left, (screen.Right - w) / 2);
  EXPECT_EQ(dialog.Rect.Top, (screen.Bottom - h) / 2 - 64);
  EXPECT_TRUE(year_focused);
  EXPECT_EQ(shown[0], 2024u);
  EXPECT_EQ(shown[1], 2u);
  EXPECT_EQ(shown[2], 10u);
  EXPECT_EQ(shown[3], 12u);
  EXPECT_EQ(shown[4], 30u);
  EXPECT_EQ(days, 29);
}

// Choosing a year or a month gives the day combo the month's days and clamps the day; the
// clock takes each choice at once.
TEST_F(DateTimeDialogTest, DayComboFollowsTheMonthAndYear) {
  StartAndEnter();
  struct Case {
    UINT16 year;
    UINT8 month;
    INT32 days;
  } cases[] = {{2024, 2, 29}, {2023, 2, 28}, {2000, 2, 29}, {2100, 2, 28}, {2026, 4, 30},
               {2026, 6, 30}, {2026, 12, 31}, {1998, 1, 31}};
  for (const Case &c : cases) {
    SetClock(2026, 1, 31);
    INT32 days = 0;
    UINT32 day_shown = 0;
    OpenWithSteps({[&] { Choose(GUI_DATE_YEAR_ID, c.year); },
                   [&] { Choose(GUI_DATE_MONTH_ID, c.month); },
                   [&] {
                     days = Count(GUI_DATE_DAY_ID);
                     day_shown = Shown(GUI_DATE_DAY_ID);
                     PostMessage(Combo(GUI_DATE_YEAR_ID), GUI_MSG_KEY, GUI_KEY_ENTER, 0);  // keep
                   }});
    EXPECT_EQ(days, c.days) << c.year << "-" << (int)c.month;
    EXPECT_EQ(day_shown, (UINT32)c.days) << c.year << "-" << (int)c.month;
    EFI_TIME t = Clock();
    EXPECT_EQ(t.Year, c.year);
    EXPECT_EQ(t.Month, c.month);
    EXPECT_EQ(t.Day, c.days);  // 31 clamped to the month's last day
  }
}

// Escape puts back every field changed in the dialog; Enter keeps them. Up and Down step the
// focused field, Right moves to the next one.
TEST_F(DateTimeDialogTest, EscapeRestoresAndEnterKeeps) {
  StartAndEnter();
  SetClock(2026, 3, 15);
  Play("wait 20ms\nkey up\nwait 20ms\nkey right\nwait 20ms\nkey down\nwait 20ms\nkey esc\n");
  ASSERT_EQ(OpenDateTimeDialog(), EFI_SUCCESS);
  EFI_TIME t = Clock();
  EXPECT_EQ(t.Year, 2026);
  EXPECT_EQ(t.Month, 3);
  EXPECT_EQ(t.Day, 15);
  Play("wait 20ms\nkey up\nwait 20ms\nkey right\nwait 20ms\nkey down\nwait 20ms\nkey enter\n");
  ASSERT_EQ(OpenDateTimeDialog(), EFI_SUCCESS);
  t = Clock();
  EXPECT_EQ(t.Year, 2027);
  EXPECT_EQ(t.Month, 2);
  EXPECT_EQ(t.Day, 15);
  EXPECT_EQ(Dialog(), nullptr);
}

// A month too short for the day clamps the day; Escape puts back the month and the day.
TEST_F(DateTimeDialogTest, EscapeAfterAShorterMonthPutsTheDayBack) {
  StartAndEnter();
  SetClock(2026, 1, 31);
  EFI_TIME during = {};
  OpenWithSteps({[] { Choose(GUI_DATE_MONTH_ID, 2); }, [&] { during = Clock(); }, [] { Close(); }});
  EXPECT_EQ(during.Month, 2);
  EXPECT_EQ(during.Day, 28);
  EFI_TIME t = Clock();
  EXPECT_EQ(t.Month, 1);
  EXPECT_EQ(t.Day, 31);
}

// A clock year the combo does not list shows as the nearest listed year and is never written
// back by the dialog's own following of the clock.
TEST_F(DateTimeDialogTest, YearOutsideTheListIsShownClampedAndKept) {
  StartAndEnter();
  EFI_TIME t = Clock();
  t.Year = 2150;
  if (EFI_ERROR(gRT->SetTime(&t))) GTEST_SKIP() << "the clock takes no year 2150";
  UINT32 shown = 0;
  OpenWithSteps({[&] { shown = Shown(GUI_DATE_YEAR_ID); }, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {},
                 [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] {}, [] { Close(); }});
  EXPECT_EQ(shown, (UINT32)GUI_DATE_LAST_YEAR);
  EXPECT_EQ(Clock().Year, 2150);  // 20 ticks of 40 ms: the 661 ms timer ran
}

// The top bar's clock opens the date and time dialog as the top bar's buttons do: on a
// click of the primary pointer button and on Enter while it has the focus (each time the
// dialog's Up and Enter step the year once). Other keys go on to the frame, which takes the
// focus.
TEST_F(AdvancedFrameTest, ClockClickAndEnterOpenTheDateTimeDialog) {
  StartAndEnter();
  GUI_WINDOW *clock = FindChild(gRootWindow, GUI_CLOCK_ID);
  ASSERT_NE(clock, nullptr);
  EFI_TIME time = {};
  ASSERT_EQ(gRT->GetTime(&time, nullptr), EFI_SUCCESS);
  UINT16 year = time.Year;
  struct Input {
    const char *what;
    UINT64 down, up;  // pointer messages; 0: Enter while focused
  } inputs[] = {{"click", GUI_MSG_BUTTON0_DOWN + 1, GUI_MSG_BUTTON0_UP + 1}, {"enter", 0, 0}};
  for (const Input &in : inputs) {
    SCOPED_TRACE(in.what);
    Play("wait 20ms\nkey up\nwait 20ms\nkey enter\n");
    if (in.down != 0) {
      PostMessage(clock, in.down, 4, 4);
      PostMessage(clock, in.up, 4, 4);
    } else {
      SetFocus(clock);
      Type({GUI_KEY_ENTER});
    }
    PumpMessages();
    year = year == GUI_DATE_LAST_YEAR ? GUI_DATE_FIRST_YEAR : (UINT16)(year + 1);
    ASSERT_EQ(gRT->GetTime(&time, nullptr), EFI_SUCCESS);
    EXPECT_EQ(time.Year, year);
  }
  // Down on the focused clock goes on to the frame, which takes the focus.
  ASSERT_EQ(GetFocus(), clock);
  Type({GUI_KEY_DOWN});
  PumpMessages();
  EXPECT_EQ(GetFocus(), gAdvancedFrame);
}

}  // namespace
}  // namespace setup_gui_test

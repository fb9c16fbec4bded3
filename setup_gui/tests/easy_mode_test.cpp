// The easy-mode page in a running setup session: panels from the companion's dashboard
// keys, the boot sequence panel and the page it opens, moves written back into the engine's
// boot order, the read-only boot panel, the mode switch and the quick access cells.
#include <gtest/gtest.h>

#include "own_strings_fixture.h"
#include "session_fixture.h"

#include <array>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "front_end/advanced_frame.h"
#include "front_end/boot_lists.h"
#include "front_end/boot_order_page.h"
#include "front_end/dashboard.h"
#include "front_end/dashboard_panels.h"
#include "front_end/easy_mode_page.h"
#include "front_end/host_bridge.h"
#include "front_end/mode_switch.h"
#include "front_end/option_widget_window.h"
#include "front_end/page_builder.h"
#include "front_end/page_view.h"
#include "front_end/password_dialogs.h"
#include "front_end/dialog_calls.h"
#include "front_end/engine_popups.h"
#include "front_end/favorites.h"
#include "setup_gui/gui_dialogs.h"
#include "front_end/question_access.h"
#include "front_end/quick_access.h"
#include "front_end/root_window.h"
#include "front_end/quick_access_windows.h"
#include "front_end/search_dialog.h"
#include "toolkit/control_common.h"
#include "toolkit/dialogs.h"
#include "toolkit/hot_keys.h"
#include "toolkit/label.h"
#include "toolkit/list_box.h"
#include "toolkit/text.h"
#include "front_end/session.h"
#include "front_end/settings.h"
#include "host/boot.h"
#include "host/console/console_devices.h"
#include "host/devices/standard_board.h"
#include "host/standins/setup_boot_data.h"
#include "host/standins/setup_engine.h"
#include "host/standins/theme_plugin.h"
#include "library/uefi_lib.h"
#include "setup_companion/companion_page_protocol.h"
#include "setup_companion/companion_variables.h"
#include "setup_gui/gui_button.h"
#include "setup_gui/gui_message.h"
#include "toolkit/focus.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/gui_image.h"
#include "toolkit/message.h"
#include "toolkit/message_loop.h"
#include "toolkit/paint.h"
#include "toolkit/font.h"
#include "toolkit/image_record_file.h"
#include "toolkit/pointer.h"
#include "toolkit/screen.h"
#include "toolkit/theme.h"
#include "toolkit/utility_scale.h"
#include <algorithm>
#include <tuple>
#include "toolkit/window.h"
#include "toolkit/window_class.h"
#include "setup_gui/gui_class_ids.h"
#include "uefi/protocols/simple_text_in.h"

namespace setup_gui_test {
namespace {

constexpr UINT64 kEasyScreen = 1;
constexpr UINT16 kSystemInfoPage = 0x2A0A, kQuickAccessPage = 0x2A0B, kSlotPage = 0x2A33;

UINT16 gKeys[COMPANION_DASHBOARD_KEY_ROOM];
EFI_STATUS gKeyStatus = EFI_SUCCESS;

EFI_STATUS EFIAPI FakeDashboardKeys(UINT16 *List) {
  for (UINTN i = 0; i < COMPANION_DASHBOARD_KEY_ROOM; i++) List[i] = gKeys[i];
  return gKeyStatus;
}

class EasyModeTest : public SessionFixture {
 protected:
  EasyModeTest() : SessionFixture(MakeConsole(), false) {}

  void SetUp() override {
    SessionFixture::SetUp();
    engine_->SetLanguages({{"en-US", u"en-US", u"English"}});
    ASSERT_EQ(InstallOwnStringPackage(), EFI_SUCCESS);  // the session loads its own texts
    engine_->SetRequestAnswer(kInitialScreen, kEasyScreen);
    const UINT16 keys[] = {7, kSystemInfoPage, kQuickAccessPage, 0x2A0C, 0x2A14, 0x2A15, 0x2A17, 0x2A18};
    for (UINTN i = 0; i < COMPANION_DASHBOARD_KEY_ROOM; i++) gKeys[i] = i < 8 ? keys[i] : 0xFFFF;
    gKeyStatus = EFI_SUCCESS;
    companion_.GetDashboardKeys = FakeDashboardKeys;
  }

  void TearDown() override {
    StopSetupSession();
    ForgetBootData();
    theme_.Detach();
    SessionFixture::TearDown();
  }

  UINT16 Text(const std::u16string &s) {
    UINT16 id = next_string_++;
    engine_->SetString(engine_->MainHiiHandle(), id, "en-US", s);
    return id;
  }
  UINT32 Page(UINT16 page_id, const std::u16string &title) {
    UINT32 index = engine_->AddPage(page_id, Text(title), 1);
    if (index == 0) engine_->AddMenuEntry((UINT16)index, 0);
    return index;
  }
  void Label(UINT32 page, const std::u16string &prompt) {
    host::SetupQuestion q;
    q.type = 2;
    q.size = 0;
    q.prompt_id = Text(prompt);
    q.question_id = next_question_++;
    engine_->AddQuestion(page, q);
  }
  void Numeric(UINT32 page, const std::u16string &prompt, UINT16 offset) {
    host::SetupQuestion q;
    q.type = 11;
    q.size = 1;
    q.var_offset = offset;
    q.maximum = 255;
    q.prompt_id = Text(prompt);
    q.question_id = next_question_++;
    engine_->AddQuestion(page, q);
  }

  // A form with the dashboard pages and boot options in a boot order with an empty and a
  // hidden slot.
  void BuildForm() {
    UINT32 main = Page(0x100, u"Main");
    Label(main, u"Main page");
    UINT32 advanced = Page(0x101, u"Advanced");
    engine_->AddMenuEntry((UINT16)advanced, 0);
    Numeric(advanced, u"Memory Voltage", 10);
    Numeric(advanced, u"Memory Clock", 11);
    Numeric(advanced, u"SoC Voltage", 12);
    UINT32 dram = Page(0x102, u"DRAM Settings");
    host::SetupQuestion submenu;
    submenu.type = 1;
    submenu.size = 0;
    submenu.prompt_id = Text(u"DRAM Settings");
    submenu.question_id = next_question_++;
    submenu.target_page = (UINT16)dram;
    engine_->AddQuestion(advanced, submenu);
    Numeric(dram, u"DRAM Voltage", 13);
    UINT32 info = Page(kSystemInfoPage, u"System Information");
    for (const char16_t *p : {u"B850 TEST BOARD", u"1.02", u"Processor\x7F" u"AMD Test 9950X 16-Core Processor Long Name",
                              u"32768 MB", u"0x0B404023", u"extra row one", u"extra row two"})
      Label(info, p);
    UINT32 quick = Page(kQuickAccessPage, u"Quick Access");
    quick_prompt_ = next_string_;
    Numeric(quick, u"CPU Ratio", 4);
    Numeric(quick, u"Memory Ratio", 5);
    Page(0x2A0C, u"Options");
    UINT32 processor = Page(0x2A14, u"Processor");
    host::SetupQuestion mode;
    mode.type = 6;
    mode.var_offset = 20;
    mode.prompt_id = Text(u"Processor Mode");
    mode.question_id = next_question_++;
    mode.options = {{mode_values_[0], Text(u"Eco")}, {mode_values_[1], Text(u"Balanced")}, {mode_values_[2], Text(u"Performance")}};
    mode.grayed_options = grayed_mode_options_;
    engine_->AddQuestion(processor, mode);
    processor_prompt_ = next_string_;
    Numeric(processor, u"Curve Offset", 21);
    Numeric(processor, u"Boost Clock", 22);
    engine_->SetValue(SETUP_VALUE_PROCESSOR_PANEL_KEY, (UINTN)(0x2A14u << 16 | mode.prompt_id));
    engine_->SetValue(SETUP_VALUE_PROCESSOR_PANEL_ALWAYS, 1);
    UINT32 memory = Page(0x2A15, u"Memory");
    Label(memory, u"DRAM");
    Label(memory, u"Slot\x7F" u"A1\x7F" u"A2");
    Label(memory, u"Size\x7F" u"16\x7F" u"16");
    UINT32 slots = Page(kSlotPage, u"Slots");
    Label(slots, u"PCIe Slot Info");
    Label(slots, u"PCIEX16_1: x16 Gen5");
    UINT32 fans = Page(0x2A18, u"Fans");
    if (fan_question_) next_question_ = 0x09C0;  // the fan page's question: the panel works
    Numeric(fans, u"CPU Fan Speed", 8);
    Numeric(fans, u"System Fan Speed", 9);
    engine_->VarStoreBuffer(0)[8] = 120;

    for (auto [number, name, flags] : std::vector<std::tuple<uint16_t, std::u16string, uint16_t>>{
             {1, u"UEFI: USB Stick", 0}, {2, u"Hidden Disk", SETUP_BOOT_OPTION_HIDDEN}, {3, u"SATA Disk", 0},
             {4, u"UEFI: PXE Network", 0}}) {
      host::standins::SetupBootOption o;
      o.number = number;
      o.name = name;
      o.flags = flags;
      boot_data_.AddOption(o);
    }
    boot_data_.SetBootOrder({0x1001, 0x00FF, 0x2002, 0x3003, 0x4004});
    ASSERT_EQ(boot_data_.Install(*boot_), EFI_SUCCESS);
    engine_->SetValue(SETUP_VALUE_HIDE_HIDDEN_BOOT_OPTIONS, 1);
  }

  void Start() {
    if (with_theme_) {
      ASSERT_EQ(theme_.Install(boot_->BootServices()), EFI_SUCCESS);
    }
    EFI_HANDLE handle = nullptr;
    ASSERT_EQ(boot_->BootServices()->InstallProtocolInterface(&handle, (EFI_GUID *)&gCompanionPageProtocolGuid,
                                                              EFI_NATIVE_INTERFACE, &companion_),
              EFI_SUCCESS);
    ASSERT_EQ(StartSetupSession(engine_->Callback(), 0), EFI_SUCCESS);
    ASSERT_NE(gEasyModePage, nullptr);
    ASSERT_EQ(RefreshFromHost(FALSE), EFI_SUCCESS);
    PumpMessages();
  }

  GUI_WINDOW *Panel(UINT32 index) { return FindChild(gEasyModePage, DASHBOARD_PANEL_ID_BASE + index); }
  // The search allowed, with the key words "volt" and "fan curve" stored.
  void StartWithStoredKeyWords() {
    engine_->SetValue(SETUP_VALUE_SEARCH_ALLOWED, 1);
    static const char16_t Words[] = u"volt\0fan curve\0";
    engine_->SetValue(SETUP_VALUE_SEARCH_TEXT, (UINTN)Words);
    Start();
  }
  // The option search opened from the root; NULL when it did not open.
  GUI_WINDOW *OpenSearch() {
    PostMessage(gRootWindow, GUI_MSG_ROOT_OPEN_SEARCH, 0, 0);
    PumpMessages();
    return FindChild(gRootWindow, GUI_SEARCH_DIALOG_ID);
  }
  // Bitmap text from the glyph sets the build makes (texts drawn into images are measured).
  static void LoadGlyphSets() {
    std::ifstream In(FW_TEST_GLYPH_SET_FILE, std::ios::binary);
    std::vector<uint8_t> Glyphs((std::istreambuf_iterator<char>(In)), {});
    ASSERT_EQ(LoadImageRecordFile(Glyphs.data(), Glyphs.size()), EFI_SUCCESS);
    ASSERT_EQ(SetUpBitmapFonts(), EFI_SUCCESS);
  }
  // The option widget's data of a dashboard question (NULL for another window).
  static const GUI_OPTION_WIDGET_DATA *WidgetOf(GUI_WINDOW *w) {
    EXPECT_NE(w, nullptr);
    return w != nullptr && IsWindowOfClass(w, GUI_CLASS_OPTION_WIDGET)
               ? (const GUI_OPTION_WIDGET_DATA *)GetWindowClassData(w, GUI_CLASS_OPTION_WIDGET)
               : nullptr;
  }

  // The quick access questions of the form, as item ids.
  UINT32 RatioItem() const { return (UINT32)kQuickAccessPage << 16 | quick_prompt_; }
  UINT32 MemoryItem() const { return (UINT32)kQuickAccessPage << 16 | (quick_prompt_ + 1); }
  // The settings' list and the engine's defaults; the panel rebuilds its cells.
  void SetQuickAccess(std::vector<UINT32> list, std::vector<UINT32> defaults) {
    ASSERT_NE(gSettings, nullptr);
    defaults_ = std::move(defaults);
    defaults_.push_back(0);
    engine_->SetValue(SETUP_VALUE_QUICK_ACCESS_DEFAULTS, (UINTN)defaults_.data());
    for (UINT32 &Id : gSettings->QuickAccess) Id = 0;
    for (size_t i = 0; i < list.size() && i < SETUP_QUICK_ACCESS_COUNT; i++) gSettings->QuickAccess[i] = list[i];
    PostMessage(Panel(DASHBOARD_QUICK_ACCESS), QUICK_ACCESS_MSG_REBUILD, 0, 0);
    PumpMessages();
  }

  // The order editor's grid origin (its dialog client rectangle) in window coordinates.
  static std::pair<INT32, INT32> GridOrigin(GUI_WINDOW *Editor) {
    GUI_RECT Client = {};
    GetDialogClientRect(Editor, &Client);
    return {Client.Left, Client.Top};
  }

  // A press at (x0, y0), a move to (x1, y1) and the release there.
  static void Drag(GUI_WINDOW *target, INT32 x0, INT32 y0, INT32 x1, INT32 y1) {
    SendMessage(target, GUI_MSG_BUTTON1_DOWN, (UINT64)x0, (UINT64)y0);
    SendMessage(target, GUI_MSG_MOUSE_MOVE, (UINT64)x1, (UINT64)y1);
    SendMessage(target, GUI_MSG_BUTTON1_UP, (UINT64)x1, (UINT64)y1);
  }

  // The screen at Width x Height, as the resolution setting asks.
  static void SetResolution(UINT32 Width, UINT32 Height) {
    ASSERT_NE(gSettings, nullptr);
    gSettings->ResolutionWidth = Width;
    gSettings->ResolutionHeight = Height;
    ApplyResolutionSetting();
    PumpMessages();
  }

  void Key(GUI_WINDOW *target, UINT32 code, UINT32 shift = 0) {
    PostMessage(target, GUI_MSG_KEY, code, shift);
    PumpMessages();
  }

  static host::ConsoleConfig MakeConsole() {
    host::ConsoleConfig config;
    config.graphics.modes = {{1920, 1080}, {1280, 720}, {640, 480}};
    config.mouse = false;
    return config;
  }

  host::standins::SetupBootData boot_data_;
  COMPANION_PAGE_PROTOCOL companion_ = {};
  UINT16 next_string_ = 0x100;
  UINT16 next_question_ = 1;
  UINT16 quick_prompt_ = 0;
  UINT16 processor_prompt_ = 0;
  bool fan_question_ = true;
  std::vector<UINT16> grayed_mode_options_;  // the processor mode question's grayed options
  UINT64 mode_values_[3] = {0, 1, 2};         // the values of its options Eco, Balanced, Performance
  bool with_theme_ = false;
  std::vector<UINT32> defaults_;
  host::ThemePlugin theme_{host::ThemePluginConfig{20}};
};

TEST_F(EasyModeTest, PanelsComeFromTheDashboardKeys) {
  BuildForm();
  Start();
  ASSERT_TRUE(IsWindowVisible(gEasyModePage));
  for (UINT32 i = 0; i < DASHBOARD_PANEL_COUNT; i++) {
    EXPECT_EQ(Panel(i) != nullptr, i != DASHBOARD_UNUSED) << i;
  }
  DASHBOARD_PANEL_DATA *Info = DashboardPanelData(Panel(DASHBOARD_SYSTEM_INFO));
  ASSERT_NE(Info, nullptr);
  EXPECT_EQ(Info->PageId, kSystemInfoPage);
  EXPECT_EQ(Info->ItemCount, 7u);  // more questions than labels: painted as five rows
  EXPECT_EQ(std::u16string((const char16_t *)Info->Title), u"System Information");
  EXPECT_EQ(std::u16string((const char16_t *)DashboardPanelData(Panel(DASHBOARD_PERIPHERALS))->Title), u"Peripherals");
  // The peripherals panel lists the slot page.
  const PERIPHERAL_LINES *Lines = (const PERIPHERAL_LINES *)DashboardPanelData(Panel(DASHBOARD_PERIPHERALS))->List;
  ASSERT_NE(Lines, nullptr);
  ASSERT_EQ(Lines->Count, 2u);
  EXPECT_EQ(std::u16string((const char16_t *)Lines->Line[0]), u"PCIe");
  // The boot sequence panel holds the two listed options.
  EXPECT_EQ(DashboardPanelData(Panel(DASHBOARD_BOOT_SEQUENCE))->EntryCount, 2u);
  // The focus starts on the fan-speed panel's button.
  GUI_WINDOW *Focus = GetFocus();
  ASSERT_NE(Focus, nullptr);
  EXPECT_EQ(GetParentWindow(Focus), Panel(DASHBOARD_FAN_SPEED));
  EXPECT_TRUE(IsWindowChainEnabled(Panel(DASHBOARD_FAN_SPEED)));
  // Painting every panel, the seven-question system information included, stays inside
  // its buffers.
  InvalidateScreen();
  RedrawWindow(gRootWindow);
  PumpMessages();
}

TEST_F(EasyModeTest, PanelsAndTheirControlsFollowAResolutionChange) {
  BuildForm();
  Start();
  GUI_WINDOW *Fans = Panel(DASHBOARD_FAN_SPEED);
  GUI_WINDOW *Button = FindChild(Fans, 0xA200C207);
  ASSERT_NE(Button, nullptr);
  const GUI_RECT Before = Button->Rect;
  SetResolution(1280, 720);
  ASSERT_EQ(ScreenWidth(gCurrentScreenSize), 1280u);
  // The panel takes its scaled place, the button two thirds of its old place inside it.
  const GUI_RECT Expected = DashboardPanelRect(DASHBOARD_FAN_SPEED);
  EXPECT_EQ(Fans->Rect.Left, Expected.Left);
  EXPECT_EQ(Fans->Rect.Top, Expected.Top);
  EXPECT_EQ(Button->Rect.Left, Before.Left * 2 / 3);
  EXPECT_EQ(Button->Rect.Right - Button->Rect.Left, (Before.Right - Before.Left) * 2 / 3);
  EXPECT_LE(Button->Rect.Bottom, Fans->Rect.Bottom - Fans->Rect.Top);
}

// Every window of the page, by its chain of ids from the page, and its rectangle.
void CollectRects(GUI_WINDOW *Window, const std::string &Path, std::map<std::string, GUI_RECT> *Out) {
  for (GUI_WINDOW *Child = Window->FirstChild; Child != nullptr; Child = Child->Next) {
    char Id[16];
    std::snprintf(Id, sizeof(Id), "/%08X", Child->Id);
    (*Out)[Path + Id] = Child->Rect;
    CollectRects(Child, Path + Id, Out);
  }
}

// Screen-size changes place the page's windows from their design size each time: back at
// 1920 x 1080 after 640 x 480 every window has its first rectangle again.
TEST_F(EasyModeTest, RepeatedResolutionChangesGiveTheFirstRectsBack) {
  with_theme_ = true;  // the mode toggle is made
  BuildForm();
  Start();
  ASSERT_EQ(ScreenWidth(gCurrentScreenSize), 1920u);
  std::map<std::string, GUI_RECT> First, Small, Again;
  CollectRects(gEasyModePage, "", &First);
  SetResolution(640, 480);
  ASSERT_EQ(ScreenWidth(gCurrentScreenSize), 640u);
  CollectRects(gEasyModePage, "", &Small);
  GUI_WINDOW *Toggle = FindChild(gEasyModePage, EASY_MODE_TOGGLE_ID);
  ASSERT_NE(Toggle, nullptr);
  EXPECT_LT(Toggle->Rect.Right - Toggle->Rect.Left, First["/A2000100"].Right - First["/A2000100"].Left);
  SetResolution(1920, 1080);
  CollectRects(gEasyModePage, "", &Again);
  ASSERT_EQ(Again.size(), First.size());
  for (const auto &[Path, Rect] : First) {
    SCOPED_TRACE(Path);
    ASSERT_EQ(Again.count(Path), 1u);
    const GUI_RECT &R = Again[Path];
    EXPECT_EQ(std::make_tuple(R.Left, R.Top, R.Right, R.Bottom), std::make_tuple(Rect.Left, Rect.Top, Rect.Right, Rect.Bottom));
  }
}

TEST_F(EasyModeTest, WithoutTheFanQuestionTheFocusGoesElsewhere) {
  fan_question_ = false;
  BuildForm();
  Start();
  EXPECT_FALSE(IsWindowChainEnabled(Panel(DASHBOARD_FAN_SPEED)));
  GUI_WINDOW *Focus = GetFocus();
  ASSERT_NE(Focus, nullptr);
  EXPECT_NE(GetParentWindow(Focus), Panel(DASHBOARD_FAN_SPEED));
}

TEST_F(EasyModeTest, WithoutDashboardKeysThereAreNoPanels) {
  BuildForm();
  gKeyStatus = EFI_NOT_FOUND;
  Start();
  EXPECT_EQ(Panel(DASHBOARD_SYSTEM_INFO), nullptr);
  EXPECT_EQ(Panel(DASHBOARD_BOOT_SEQUENCE), nullptr);
}

TEST_F(EasyModeTest, FewerKeysLeaveTheLaterPanelsWithoutAPage) {
  BuildForm();
  gKeys[0] = 2;
  Start();
  EXPECT_EQ(DashboardPanelData(Panel(DASHBOARD_QUICK_ACCESS))->PageId, kQuickAccessPage);
  EXPECT_EQ(DashboardPanelData(Panel(DASHBOARD_FAN_SPEED))->PageId, 0);
  EXPECT_EQ(DashboardPanelData(Panel(DASHBOARD_FAN_SPEED))->ItemCount, 0u);
}

// The clock of the top bar stays above the easy-mode page and the full-screen pages it
// opens: the pointer finds it there.
TEST_F(EasyModeTest, ClockStaysAboveTheEasyPageAndFullScreenPages) {
  BuildForm();
  Start();
  GUI_WINDOW *Clock = FindChild(gRootWindow, GUI_CLOCK_ID);
  ASSERT_NE(Clock, nullptr);
  auto AtClock = [Clock] {
    GUI_POINTER_STATE State = {};
    State.X = (Clock->Rect.Left + Clock->Rect.Right) / 2;
    State.Y = (Clock->Rect.Top + Clock->Rect.Bottom) / 2;
    return HitTestPoint(gRootWindow, &State);
  };
  ASSERT_TRUE(IsWindowVisible(gEasyModePage));
  EXPECT_EQ(AtClock(), Clock);
  Key(Panel(DASHBOARD_BOOT_SEQUENCE), GUI_KEY_ENTER);
  ASSERT_NE(FindChild(gRootWindow, BOOT_ORDER_FRAME_ID), nullptr);
  EXPECT_EQ(AtClock(), Clock);
}

// F11 on the easy-mode page opens the favorites in the advanced frame: the favorites ask
// the root for the easy-mode page's switch, which the root hands to the page.
TEST_F(EasyModeTest, FavoritesKeyOnTheEasyPageShowsTheAdvancedFrame) {
  BuildForm();
  Page(SETUP_FAVORITES_PAGE_ID, u"Favorites");
  engine_->SetValue(SETUP_VALUE_FAVORITES_ENABLED, 1);
  Start();
  ASSERT_TRUE(IsWindowVisible(gEasyModePage));
  ASSERT_FALSE(IsWindowVisible(gAdvancedFrame));
  gModeSwitchTime = 0;  // the switch at start is long past
  Key(gEasyModePage, GUI_KEY_F11);
  EXPECT_TRUE(IsWindowVisible(gAdvancedFrame));
  EXPECT_FALSE(IsWindowVisible(gEasyModePage));
}

TEST_F(EasyModeTest, BootPanelOpensThePageAndMovesAreStored) {
  BuildForm();
  Start();
  GUI_WINDOW *Boot = Panel(DASHBOARD_BOOT_SEQUENCE);
  ASSERT_TRUE(IsWindowFocusable(Boot));
  Key(Boot, GUI_KEY_ENTER);
  GUI_WINDOW *Frame = FindChild(gRootWindow, BOOT_ORDER_FRAME_ID);
  ASSERT_NE(Frame, nullptr);
  GUI_WINDOW *List = FindChild(Frame, BOOT_ORDER_LIST_ID);
  ASSERT_NE(List, nullptr);
  EXPECT_EQ(GetFocus(), List);
  // Shift+Up on the first entry changes nothing.
  Key(List, GUI_KEY_UP, EFI_LEFT_SHIFT_PRESSED);
  EXPECT_EQ(boot_data_.BootOrder(), (std::vector<uint16_t>{0x1001, 0x00FF, 0x2002, 0x3003, 0x4004}));
  // Shift+Down: the two listed options trade their slots; the empty and the hidden slot
  // and the slot beyond the option count keep theirs.
  Key(List, GUI_KEY_DOWN, EFI_LEFT_SHIFT_PRESSED);
  EXPECT_EQ(boot_data_.BootOrder(), (std::vector<uint16_t>{0x3003, 0x00FF, 0x2002, 0x1001, 0x4004}));
  // '-' moves it back up, Page Down down again.
  Key(List, u'-');
  EXPECT_EQ(boot_data_.BootOrder(), (std::vector<uint16_t>{0x1001, 0x00FF, 0x2002, 0x3003, 0x4004}));
  Key(List, GUI_KEY_PAGE_DOWN);
  EXPECT_EQ(boot_data_.BootOrder(), (std::vector<uint16_t>{0x3003, 0x00FF, 0x2002, 0x1001, 0x4004}));
  // Dragged with the pointer from the first row to below the last: appended.
  Drag(List, 10, 10, 10, 300);
  EXPECT_EQ(boot_data_.BootOrder(), (std::vector<uint16_t>{0x1001, 0x00FF, 0x2002, 0x3003, 0x4004}));
  // Dropped where it was taken: nothing is written.
  Drag(List, 10, 70, 10, 80);
  EXPECT_EQ(boot_data_.BootOrder(), (std::vector<uint16_t>{0x1001, 0x00FF, 0x2002, 0x3003, 0x4004}));
  Key(List, GUI_KEY_PAGE_UP);
  EXPECT_EQ(boot_data_.BootOrder(), (std::vector<uint16_t>{0x3003, 0x00FF, 0x2002, 0x1001, 0x4004}));
  // Plain Down past the end keeps the focus on the last entry.
  Key(List, GUI_KEY_DOWN);
  Key(List, GUI_KEY_DOWN);
  // Back closes the page; the dashboard shows the new first option.
  PostMessage(Frame, GUI_MSG_CLOSE_REQUEST, 0, 0);
  PumpMessages();
  EXPECT_EQ(FindChild(gRootWindow, BOOT_ORDER_FRAME_ID), nullptr);
  const SETUP_BOOT_ENTRY *Entries = (const SETUP_BOOT_ENTRY *)DashboardPanelData(Boot)->List;
  EXPECT_EQ(Entries[0].OptionNumber, 3);
}

std::vector<std::pair<UINT64, UINT64>> gOwnerHeard;
UINT64 EFIAPI RecordChosenEntry(GUI_MESSAGE *Message) {
  if (Message->Message == GUI_MSG_CHILD_VALUE_CHANGED) gOwnerHeard.push_back({Message->Param1, Message->Param2});
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

TEST_F(EasyModeTest, BootNowPageReportsTheChosenEntryToItsOwner) {
  BuildForm();
  Start();
  const UINT8 Count[2] = {3, 0};
  ASSERT_EQ(gRT->SetVariable((CHAR16 *)u"BootNowCount", (EFI_GUID *)&gBootNowCountVariableGuid,
                             EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, sizeof Count, (VOID *)Count),
            EFI_SUCCESS);
  UINT16 OwnerClass = GUI_CLASS_NONE;
  ASSERT_EQ(RegisterDynamicClass(RecordChosenEntry, GUI_CLASS_BASE, 0, &OwnerClass), EFI_SUCCESS);
  GUI_WINDOW *Owner = CreateWindow(0x5A5A0010, gRootWindow, 0, 0, 10, 10, 0, 0, OwnerClass, nullptr);
  ASSERT_NE(Owner, nullptr);
  GUI_WINDOW *Frame = OpenBootNowPage(Owner);
  ASSERT_NE(Frame, nullptr);
  GUI_WINDOW *List = FindChild(Frame, BOOT_ORDER_LIST_ID);
  ASSERT_NE(List, nullptr);
  gOwnerHeard.clear();
  Key(List, GUI_KEY_DOWN);
  Key(List, GUI_KEY_DOWN, EFI_LEFT_SHIFT_PRESSED);  // boot-now entries do not move
  Key(List, GUI_KEY_ENTER);
  SendMessage(List, GUI_MSG_BUTTON1_DOWN, 10, (UINT64)(2 * ScaleY(BOOT_ORDER_ROW_HEIGHT) + 5));  // the third row
  PumpMessages();
  EXPECT_EQ(gOwnerHeard, (std::vector<std::pair<UINT64, UINT64>>{{BOOT_ORDER_FRAME_ID, 1}, {BOOT_ORDER_FRAME_ID, 2}}));
  EXPECT_EQ(boot_data_.BootOrder(), (std::vector<uint16_t>{0x1001, 0x00FF, 0x2002, 0x3003, 0x4004}));
  DestroyWindow(Frame);
  PumpMessages();
}

TEST_F(EasyModeTest, BootPageScrollButtonsFollowTheShownRows) {
  host::standins::SetupBootOption Group;  // a legacy group of forty disks
  Group.number = 9;
  Group.name = u"Group";
  Group.legacy = true;
  Group.bbs_device_type = 2;
  for (int i = 0; i < 40; i++) Group.legacy_devices.push_back(u"Disk " + std::u16string(1, (char16_t)(u'A' + i % 26)));
  boot_data_.AddOption(Group);
  BuildForm();
  with_theme_ = true;
  Start();
  // A theme with the scroll images (up 2346/2347, down 2344/2345).
  for (UINT32 Id : {2344u, 2345u, 2346u, 2347u}) {
    GUI_IMAGE *Image = GetThemeImageById(Id, TRUE);
    ASSERT_NE(Image, nullptr);
    ASSERT_EQ(InitImage(Image, 40, 20), EFI_SUCCESS);
  }
  const UINT8 Count[2] = {40, 0};  // more entries than rows
  ASSERT_EQ(gRT->SetVariable((CHAR16 *)u"BootNowCount", (EFI_GUID *)&gBootNowCountVariableGuid,
                             EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS, sizeof Count, (VOID *)Count),
            EFI_SUCCESS);
  GUI_WINDOW *Frame = OpenBootNowPage(nullptr);
  ASSERT_NE(Frame, nullptr);
  GUI_WINDOW *List = FindChild(Frame, BOOT_ORDER_LIST_ID), *Up = FindChild(Frame, BOOT_ORDER_SCROLL_UP_ID),
             *Down = FindChild(Frame, BOOT_ORDER_SCROLL_DOWN_ID);
  ASSERT_NE(List, nullptr);
  ASSERT_NE(Up, nullptr);
  ASSERT_NE(Down, nullptr);
  EXPECT_EQ(Up->Rect.Bottom + 8, List->Rect.Top);  // 8 pixels from the list
  EXPECT_EQ(Down->Rect.Top, List->Rect.Bottom + 8);
  const BOOT_ORDER_LIST_DATA *Data = (const BOOT_ORDER_LIST_DATA *)GetWindowClassData(List, GUI_CLASS_BOOT_ORDER_LIST);
  ASSERT_LT(Data->VisibleRows, 40);
  EXPECT_FALSE(IsWindowVisible(Up));  // at the top
  EXPECT_TRUE(IsWindowVisible(Down));
  // The down button steps the focus; past the shown rows the list scrolls and Up shows.
  for (INT32 i = 0; i < Data->VisibleRows; i++) SendMessage(Frame, GUI_MSG_COMMAND, BOOT_ORDER_SCROLL_DOWN_ID, 0);
  EXPECT_EQ(Data->Focused, Data->VisibleRows);
  EXPECT_EQ(Data->FirstVisible, 1);
  EXPECT_TRUE(IsWindowVisible(Up));
  for (INT32 i = Data->Focused; i < 39; i++) SendMessage(Frame, GUI_MSG_COMMAND, BOOT_ORDER_SCROLL_DOWN_ID, 0);
  EXPECT_FALSE(IsWindowVisible(Down));  // the last row is shown
  SendMessage(Frame, GUI_MSG_COMMAND, BOOT_ORDER_SCROLL_UP_ID, 0);
  EXPECT_EQ(Data->Focused, 38);
  DestroyWindow(Frame);
  PumpMessages();
}

TEST_F(EasyModeTest, BootPageDraggedRowFollowsThePointer) {
  BuildForm();
  Start();
  GUI_WINDOW *Frame = OpenBootOrderPage(FALSE);
  ASSERT_NE(Frame, nullptr);
  GUI_WINDOW *List = FindChild(Frame, BOOT_ORDER_LIST_ID);
  ASSERT_NE(List, nullptr);
  const INT32 Row = ScaleY(BOOT_ORDER_ROW_HEIGHT), Y = 3 * Row;  // below both rows
  SendMessage(List, GUI_MSG_BUTTON1_DOWN, 10, 10);
  SendMessage(List, GUI_MSG_MOUSE_MOVE, 10, (UINT64)Y);
  InvalidateScreen();
  PumpMessages();
  GUI_RECT Screen;
  GUI_RECT Client = ClientBox(List);
  ClientRectToScreen(List, &Client, &Screen);
  // The dragged row's frame in the drop colour, centred on the pointer.
  const INT32 FrameTop = Screen.Top + Y - Row / 2;
  EXPECT_EQ(gFrameImage->Pixels[(size_t)FrameTop * gFrameImage->Width + Screen.Left + 40], 0xFFFFD800u);
  SendMessage(List, GUI_MSG_BUTTON1_UP, 10, (UINT64)Y);
  // Dropped below the last row: the first option moved to the end.
  EXPECT_EQ(boot_data_.BootOrder(), (std::vector<uint16_t>{0x3003, 0x00FF, 0x2002, 0x1001, 0x4004}));
  DestroyWindow(Frame);
  PumpMessages();
}

TEST_F(EasyModeTest, ReadOnlyBootPanelIgnoresEnter) {
  BuildForm();
  engine_->SetFlag(0, true);
  Start();
  GUI_WINDOW *Boot = Panel(DASHBOARD_BOOT_SEQUENCE);
  EXPECT_FALSE(IsWindowFocusable(Boot));
  Key(Boot, GUI_KEY_ENTER);
  EXPECT_EQ(FindChild(gRootWindow, BOOT_ORDER_FRAME_ID), nullptr);
}

TEST_F(EasyModeTest, ModeToggleCommandSwitchesOnceAndStoresTheMode) {
  BuildForm();
  Start();
  gModeSwitchBusy = TRUE;  // a switch already running: the command is not handled
  EXPECT_FALSE(HandleEasyModeCommand(gEasyModePage, EASY_MODE_TOGGLE_ID, 0));
  EXPECT_TRUE(IsWindowVisible(gEasyModePage));
  gModeSwitchBusy = FALSE;
  gModeSwitchTime = 0;
  ASSERT_NE(gSettings, nullptr);
  gSettings->Flags &= ~SETUP_SETTINGS_FLAG_ADVANCED;
  EXPECT_TRUE(HandleEasyModeCommand(gEasyModePage, EASY_MODE_TOGGLE_ID, 0));
  EXPECT_TRUE(IsWindowVisible(gAdvancedFrame));
  EXPECT_FALSE(IsWindowVisible(gEasyModePage));
  EXPECT_NE(gSettings->Flags & SETUP_SETTINGS_FLAG_ADVANCED, 0u);
  EXPECT_FALSE(gModeSwitchBusy);
}

int gClosePopups = 0;
UINT64 EFIAPI CountClosePopups(GUI_MESSAGE *Message) {
  if (Message->Message == GUI_MSG_CLOSE_POPUP) gClosePopups++;
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

TEST_F(EasyModeTest, ModeSwitchClosesOpenPopupsFirst) {
  BuildForm();
  Start();
  UINT16 PopupClass = GUI_CLASS_NONE;
  ASSERT_EQ(RegisterDynamicClass(CountClosePopups, GUI_CLASS_BASE, 0, &PopupClass), EFI_SUCCESS);
  GUI_WINDOW *Popup = CreateWindow(0x5A5A0001, gRootWindow, 10, 10, 100, 50, 0, GUI_WINDOW_FLAG_VISIBLE, PopupClass, nullptr);
  ASSERT_NE(Popup, nullptr);
  GUI_WINDOW *Inner = CreateWindow(0x5A5A0002, Popup, 1, 1, 20, 20, 0, GUI_WINDOW_FLAG_VISIBLE, PopupClass, nullptr);
  ASSERT_NE(Inner, nullptr);
  gClosePopups = 0;
  gModeSwitchTime = 0;
  EXPECT_TRUE(HandleEasyModeCommand(gEasyModePage, EASY_MODE_TOGGLE_ID, 0));
  EXPECT_EQ(gClosePopups, 2);  // every descendant of the root, hidden or not
  EXPECT_TRUE(IsWindowVisible(gAdvancedFrame));
}

std::vector<GUI_TEXT_REF> gEntryTitles;
EFI_STATUS RefuseEntry(GUI_TEXT_REF Title, CHAR16 *, UINTN, BOOLEAN) {
  gEntryTitles.push_back(Title);
  return EFI_ABORTED;
}

TEST_F(EasyModeTest, PasswordCommandsRunThePasswordFlow) {
  BuildForm();
  for (int i = 1; i < 6; i++) engine_->AddVarStore(u"Store" + std::u16string(1, u'0' + i), {1, 2, 3, {4}}, 7, 128);
  Start();
  auto Saved = gRunTextEntry;
  gRunTextEntry = RefuseEntry;
  gEntryTitles.clear();
  EXPECT_TRUE(HandleEasyModeCommand(gEasyModePage, 0x576002, 0));
  EXPECT_TRUE(HandleEasyModeCommand(gEasyModePage, 0x576003, 0));
  gRunTextEntry = Saved;
  // No password is set: each flow asks for the new one, administrator first, then user.
  EXPECT_EQ(gEntryTitles, (std::vector<GUI_TEXT_REF>{GUI_TEXT_ADMIN_PASSWORD, GUI_TEXT_USER_PASSWORD}));
}

TEST_F(EasyModeTest, ModeTogglesOnBothScreens) {
  BuildForm();
  with_theme_ = true;
  Start();
  GUI_WINDOW *EasyToggle = FindChild(gEasyModePage, EASY_MODE_TOGGLE_ID);
  // The advanced frame's own mode button (same id) leads back.
  GUI_WINDOW *AdvancedToggle = FindChild(gAdvancedFrame, MODE_TOGGLE_ADVANCED_ID);
  ASSERT_NE(EasyToggle, nullptr);
  ASSERT_NE(AdvancedToggle, nullptr);
  EXPECT_FALSE(IsWindowFocusable(EasyToggle));
  // The half under the pointer.
  const INT32 Width = EasyToggle->Rect.Right - EasyToggle->Rect.Left;
  SendMessage(EasyToggle, GUI_MSG_MOUSE_MOVE, (UINT64)(Width / 4), 2);
  EXPECT_EQ(GetWindowValue(EasyToggle), 1u);
  SendMessage(EasyToggle, GUI_MSG_MOUSE_MOVE, (UINT64)(Width * 3 / 4), 2);
  EXPECT_EQ(GetWindowValue(EasyToggle), 2u);
  SendMessage(EasyToggle, GUI_MSG_MOUSE_LEAVE, 0, 0);
  EXPECT_EQ(GetWindowValue(EasyToggle), 0u);
  // A click on either half switches the screen, there and back.
  gModeSwitchTime = 0;
  SendMessage(EasyToggle, GUI_MSG_BUTTON1_DOWN, 4, 2);
  SendMessage(EasyToggle, GUI_MSG_BUTTON1_UP, 4, 2);
  PumpMessages();
  EXPECT_TRUE(IsWindowVisible(gAdvancedFrame));
  EXPECT_NE(gSettings->Flags & SETUP_SETTINGS_FLAG_ADVANCED, 0u);
  gModeSwitchTime = 0;
  PostMessage(gAdvancedFrame, GUI_MSG_COMMAND, MODE_TOGGLE_ADVANCED_ID, 0);
  PumpMessages();
  EXPECT_TRUE(IsWindowVisible(gEasyModePage));
  EXPECT_EQ(gSettings->Flags & SETUP_SETTINGS_FLAG_ADVANCED, 0u);
}

// The advanced frame's mode toggle is the easy-mode page's kind of toggle at the same place
// (the theme's metrics), at every screen size; a click on it, Enter on it and F2 each switch
// to easy mode.
TEST_F(EasyModeTest, AdvancedFrameToggleAtTheThemesPlaceSwitchesByClickEnterAndF2) {
  BuildForm();
  with_theme_ = true;
  Start();
  auto to_advanced = [&] {
    gModeSwitchTime = 0;
    EXPECT_TRUE(HandleEasyModeCommand(gEasyModePage, EASY_MODE_TOGGLE_ID, 0));
    PumpMessages();
    ASSERT_TRUE(IsWindowVisible(gAdvancedFrame));
  };
  auto same_place = [&] {
    GUI_WINDOW *Toggle = FindChild(gAdvancedFrame, GUI_MODE_BUTTON_ID);
    GUI_WINDOW *Easy = FindChild(gEasyModePage, EASY_MODE_TOGGLE_ID);
    ASSERT_NE(Toggle, nullptr);
    ASSERT_NE(Easy, nullptr);
    EXPECT_EQ(Toggle->ClassId, gModeButtonClassId);
    EXPECT_FALSE(IsWindowFocusable(Toggle));
    EXPECT_EQ(std::make_tuple(Toggle->Rect.Left, Toggle->Rect.Top, Toggle->Rect.Right, Toggle->Rect.Bottom),
              std::make_tuple(Easy->Rect.Left, Easy->Rect.Top, Easy->Rect.Right, Easy->Rect.Bottom));
  };
  to_advanced();
  same_place();
  SetResolution(1280, 720);
  same_place();
  SetResolution(1920, 1080);
  same_place();
  struct Way {
    const char *name;
    std::function<void()> act;
  };
  const Way ways[] = {
      {"click",
       [&] {
         GUI_WINDOW *Toggle = FindChild(gAdvancedFrame, GUI_MODE_BUTTON_ID);
         SendMessage(Toggle, GUI_MSG_BUTTON1_DOWN, 4, 2);
         SendMessage(Toggle, GUI_MSG_BUTTON1_UP, 4, 2);
       }},
      {"Enter", [&] { SendMessage(FindChild(gAdvancedFrame, GUI_MODE_BUTTON_ID), GUI_MSG_KEY, GUI_KEY_ENTER, 0); }},
      {"F2", [&] { Key(gAdvancedFrame, 0x0C0000); }},
  };
  for (const Way &way : ways) {
    SCOPED_TRACE(way.name);
    to_advanced();
    gModeSwitchTime = 0;
    way.act();
    PumpMessages();
    EXPECT_TRUE(IsWindowVisible(gEasyModePage));
    EXPECT_FALSE(IsWindowVisible(gAdvancedFrame));
  }
}

TEST_F(EasyModeTest, BuiltThemeChooserListsTheInstalledTheme) {
  BuildForm();
  with_theme_ = true;  // the stand-in theme "Standard", the program's current theme
  engine_->SetValue(SETUP_VALUE_THEME_ID, theme_.Instance()->ThemeId & 0xFF);
  Start();
  const UINT8 *OneOf = BuildOneOfOpcode(BUILDER_THEME_PROMPT, 0, 1);
  ASSERT_NE(OneOf, nullptr);
  const UINT8 *Option = OneOf + (OneOf[1] & 0x7F);
  ASSERT_EQ(Option[0], IFR_ONE_OF_OPTION_OP);
  EXPECT_EQ(engine_->StringOf(engine_->MainHiiHandle(), (EFI_STRING_ID)(Option[2] | Option[3] << 8), "en-US"),
            u"Standard");
  EXPECT_EQ(Option[4], 0x10);  // the current theme is the default
  EXPECT_EQ(Option[6], theme_.Instance()->ThemeId & 0xFF);
  EXPECT_EQ(Option[Option[1]], IFR_END_OP);  // one theme, then the end
}

TEST_F(EasyModeTest, ThemeParameterAddsTheBoostPanelBesideTheOptionRows) {
  BuildForm();
  with_theme_ = true;
  theme_.SetMetric(22, 1);
  Start();
  GUI_WINDOW *Boost = FindChild(gEasyModePage, 0x38000064);
  ASSERT_NE(Boost, nullptr);
  GUI_WINDOW *Options = Panel(DASHBOARD_OPTION);
  const GUI_RECT Fans = DashboardPanelRect(DASHBOARD_FAN_SPEED);
  const GUI_RECT Peripherals = DashboardPanelRect(DASHBOARD_PERIPHERALS);
  EXPECT_EQ(Options->Rect.Right - Options->Rect.Left, Fans.Right - Fans.Left - 2);
  EXPECT_EQ(Boost->Rect.Left, Peripherals.Left);
  EXPECT_EQ(Boost->Rect.Top, Options->Rect.Top);
  EXPECT_EQ(Boost->Rect.Bottom, Options->Rect.Bottom);
  // Without status or row questions it still paints ("Not Ready", "Not Supported").
  InvalidateScreen();
  RedrawWindow(gRootWindow);
  PumpMessages();
}

TEST_F(EasyModeTest, AdvancedOnlyHasNoToggle) {
  BuildForm();
  with_theme_ = true;
  engine_->SetValue(SETUP_VALUE_ADVANCED_ONLY, 1);
  Start();
  if (gEasyModePage != nullptr) {
    EXPECT_EQ(FindChild(gEasyModePage, EASY_MODE_TOGGLE_ID), nullptr);
  }
}

TEST_F(EasyModeTest, QuickAccessCellsAndOneResetToTheDefaults) {
  BuildForm();
  Start();
  GUI_WINDOW *Quick = Panel(DASHBOARD_QUICK_ACCESS);
  const UINT32 Ratio = RatioItem(), Memory = MemoryItem();
  ResetQuickAccessRetries();
  SetQuickAccess({Ratio, Memory | QUICK_ACCESS_STYLE_FLAG}, {Memory});
  GUI_WINDOW *First = FindChild(Quick, QUICK_ACCESS_CELL_ID_BASE);
  GUI_WINDOW *Second = FindChild(Quick, QUICK_ACCESS_CELL_ID_BASE + 1);
  ASSERT_NE(First, nullptr);
  ASSERT_NE(Second, nullptr);
  EXPECT_EQ(WidgetOf(Second)->Presentation, QUICK_ACCESS_STYLE_FLAG);  // the style flag of the id
  EXPECT_EQ(WidgetOf(First)->Info.Key, FindItemKey(Ratio));
  EXPECT_EQ(First->Rect.Top, Second->Rect.Top);  // three per row
  EXPECT_LT(First->Rect.Right, Second->Rect.Left);
  // An id that no longer resolves resets the list to the defaults, once per run.
  gSettings->QuickAccess[0] = 0x7FFF7FFF;
  PostMessage(Quick, QUICK_ACCESS_MSG_REBUILD, 0, 0);
  PumpMessages();
  EXPECT_EQ(gSettings->QuickAccess[0], Memory);
  EXPECT_EQ(gSettings->QuickAccess[1], 0u);
  ASSERT_NE(FindChild(Quick, QUICK_ACCESS_CELL_ID_BASE), nullptr);
  gSettings->QuickAccess[0] = 0x7FFF7FFF;
  gSettings->QuickAccess[1] = Ratio;
  PostMessage(Quick, QUICK_ACCESS_MSG_REBUILD, 0, 0);
  PumpMessages();
  // The second bad id is skipped: the list stays, the cell of position 1 is there.
  EXPECT_EQ(gSettings->QuickAccess[0], 0x7FFF7FFFu);
  EXPECT_EQ(FindChild(Quick, QUICK_ACCESS_CELL_ID_BASE), nullptr);
  EXPECT_NE(FindChild(Quick, QUICK_ACCESS_CELL_ID_BASE + 1), nullptr);
}

INT32 gPickedEntry = 0;
INT32 PickEntry(const GUI_VALUE_ENTRY *, UINT32, INT32) { return gPickedEntry; }

// With a newer theme a number box is a skinned button: Enter and a click open the value
// chooser, whose choice is stored; Up leaves it for the panel above.
TEST_F(EasyModeTest, QuickAccessNumberBoxTakesEnterClickAndUp) {
  host::ThemePlugin newer{host::ThemePluginConfig{41}};
  ASSERT_EQ(newer.Install(boot_->BootServices()), EFI_SUCCESS);
  BuildForm();
  Start();
  SetQuickAccess({RatioItem()}, {RatioItem()});
  GUI_WINDOW *Cell = FindChild(Panel(DASHBOARD_QUICK_ACCESS), QUICK_ACCESS_CELL_ID_BASE);
  ASSERT_NE(Cell, nullptr);
  GUI_WINDOW *Box = FindChild(Cell, GUI_OPTION_CHILD_ID);
  ASSERT_NE(Box, nullptr);
  EXPECT_TRUE(IsWindowOfClass(Box, GUI_CLASS_SKIN_BUTTON));
  gChooseValueEntry = PickEntry;
  SetFocus(Box);
  gPickedEntry = 7;  // the values run from 0 in steps of 1
  Key(Box, GUI_KEY_ENTER);
  EXPECT_EQ(engine_->VarStoreBuffer(0)[4], 7);
  gPickedEntry = 9;
  PostMessage(Box, GUI_MSG_BUTTON1_DOWN, 4, 4);
  PostMessage(Box, GUI_MSG_BUTTON1_UP, 4, 4);
  PumpMessages();
  EXPECT_EQ(engine_->VarStoreBuffer(0)[4], 9);
  gChooseValueEntry = nullptr;
  // The box sits in the left third of the top row: Up goes to the fan-speed panel.
  SetFocus(Box);
  Key(Box, GUI_KEY_UP);
  ASSERT_NE(GetFocus(), nullptr);
  EXPECT_EQ(GetParentWindow(GetFocus()), Panel(DASHBOARD_FAN_SPEED));
  StopSetupSession();
  newer.Detach();
}

// The peripherals are a list box below the panel's title, one row per line; Up from the
// quick access panel's top middle cell lands in it.
TEST_F(EasyModeTest, PeripheralsListBelowTheTitleTakesUpFromTheMiddle) {
  BuildForm();
  Start();
  GUI_WINDOW *Peripherals = Panel(DASHBOARD_PERIPHERALS);
  GUI_WINDOW *List = FindChild(Peripherals, 0xA2000201);
  ASSERT_NE(List, nullptr);
  ASSERT_TRUE(IsWindowOfClass(List, GUI_CLASS_LIST_BOX));
  const INT32 W = Peripherals->Rect.Right - Peripherals->Rect.Left, H = Peripherals->Rect.Bottom - Peripherals->Rect.Top;
  EXPECT_EQ(List->Rect.Left, ScaleX(32));
  EXPECT_EQ(List->Rect.Right, W - ScaleX(32));
  EXPECT_EQ(List->Rect.Top, ScaleY(16 + 32));
  EXPECT_EQ(List->Rect.Bottom, H - ScaleY(16));
  ASSERT_EQ(SendMessage(List, GUI_MSG_LIST_GET_COUNT, 0, 0), 2u);
  CHAR16 Text[64];
  ListItemText(List, 0, Text, 64);
  EXPECT_EQ(std::u16string((const char16_t *)Text), u"PCIe");
  ListItemText(List, 1, Text, 64);
  EXPECT_EQ(std::u16string((const char16_t *)Text), u"PCIEX16_1: x16 Gen5");
  EXPECT_EQ(List->Font.Size, ScaleY(24));
  EXPECT_GE(ListBoxDataOf(List)->RowHeight, ScaleY(24) + 4);  // rows never closer than the font
  SetQuickAccess({RatioItem(), MemoryItem()}, {RatioItem()});
  GUI_WINDOW *Middle = FindChild(FindChild(Panel(DASHBOARD_QUICK_ACCESS), QUICK_ACCESS_CELL_ID_BASE + 1), GUI_OPTION_CHILD_ID);
  ASSERT_NE(Middle, nullptr);
  SetFocus(Middle);
  Key(Middle, GUI_KEY_UP);
  EXPECT_EQ(GetFocus(), List);
}

TEST_F(EasyModeTest, FanQuestionsOfQuickAccessGetTheFanHook) {
  BuildForm();
  Start();
  engine_->MarkFanQuestion(quick_prompt_);  // the ratio question stands for a fan's setting
  SetQuickAccess({RatioItem(), MemoryItem()}, {RatioItem()});
  const GUI_OPTION_WIDGET_DATA *Fan = WidgetOf(FindChild(Panel(DASHBOARD_QUICK_ACCESS), QUICK_ACCESS_CELL_ID_BASE));
  const GUI_OPTION_WIDGET_DATA *Other = WidgetOf(FindChild(Panel(DASHBOARD_QUICK_ACCESS), QUICK_ACCESS_CELL_ID_BASE + 1));
  ASSERT_NE(Fan, nullptr);
  ASSERT_NE(Other, nullptr);
  EXPECT_NE(Fan->ChangeHook, nullptr);
  EXPECT_EQ(Fan->ChangeHookArgument, (UINT64)kQuickAccessPage);  // the fan's form: the id's page part
  EXPECT_EQ(Other->ChangeHook, nullptr);
  EXPECT_EQ(CommandCount(SETUP_COMMAND_QUERY_FAN_QUESTION, quick_prompt_ + 1), 1u);
}

// The pointer code posts button n's press and release; the primary button is button 1.
TEST_F(EasyModeTest, HotkeyButtonsActOnAPrimaryClickOnly) {
  BuildForm();
  engine_->SetValue(SETUP_VALUE_SEARCH_ALLOWED, 1);
  Start();
  GUI_WINDOW *Bar = Panel(DASHBOARD_HOTKEY_BAR);
  ASSERT_NE(Bar, nullptr);
  GUI_WINDOW *Defaults = FindChild(Bar, 0xA200C202), *Search = FindChild(Bar, 0xA200C205);
  ASSERT_NE(Defaults, nullptr);
  ASSERT_NE(Search, nullptr);
  auto Click = [](GUI_WINDOW *Button, UINT64 N) {
    PostMessage(Button, GUI_MSG_BUTTON0_DOWN + N, 4, 4);
    PostMessage(Button, GUI_MSG_BUTTON0_UP + N, 4, 4);
    PumpMessages();
  };
  auto LoadRequests = [this] {
    return std::count(engine_->Requests().begin(), engine_->Requests().end(), SETUP_REQUEST_LOAD_VALUES);
  };
  // The secondary button focuses the button and does nothing else.
  Click(Defaults, 0);
  Click(Search, 0);
  EXPECT_EQ(GetFocus(), Search);
  EXPECT_EQ(LoadRequests(), 0);
  EXPECT_EQ(FindChild(gRootWindow, GUI_SEARCH_DIALOG_ID), nullptr);
  // "Load Defaults (F7)" loads the defaults as F7 does; "Search (Alt-F)" opens the search.
  Click(Defaults, 1);
  EXPECT_EQ(LoadRequests(), 1);
  Click(Search, 1);
  EXPECT_NE(FindChild(gRootWindow, GUI_SEARCH_DIALOG_ID), nullptr);
}

TEST_F(EasyModeTest, LanguageButtonRebuildsTheAdvancedBottomButtons) {
  BuildForm();
  Start();
  ASSERT_NE(gAdvancedFrame, nullptr);
  GUI_WINDOW *Fan = FindChild(gAdvancedFrame, GUI_FAN_BUTTON_ID);
  ASSERT_NE(Fan, nullptr);
  DestroyWindow(Fan);
  EXPECT_TRUE(HandleEasyModeCommand(gEasyModePage, 0xA200C201, 0));
  EXPECT_NE(FindChild(gAdvancedFrame, GUI_FAN_BUTTON_ID), nullptr);
  EXPECT_NE(FindChild(gAdvancedFrame, GUI_FLASH_BUTTON_ID), nullptr);
}

std::u16string gTextBoxText;
UINT32 gTextBoxTitle, gTextBoxFlags;
UINT64 RecordTextBox(const CHAR16 *Text, UINT32 TitleId, UINT32 Flags) {
  gTextBoxText = (const char16_t *)Text;
  gTextBoxTitle = TitleId;
  gTextBoxFlags = Flags;
  return 0;
}

TEST_F(EasyModeTest, GroupPopupListsItsQuestionsInOneColumn) {
  BuildForm();
  Start();
  const UINT32 Ratio = RatioItem(), Memory = MemoryItem();
  std::vector<UINT32> Groups = {0x2A0C0101, Ratio, 0x7FFF7FFF, Memory, 0, 0};
  engine_->SetTable(SETUP_TABLE_QUICK_ACCESS_GROUPS, Groups.data());
  GUI_WINDOW *Popup = CreateQuickAccessGroup(0x2A0C0101);
  ASSERT_NE(Popup, nullptr);
  // The id that does not resolve spends the run's one retry (a group keeps its list): the
  // popup builds again and skips it.
  PumpMessages();
  GUI_WINDOW *First = FindChild(Popup, QUICK_ACCESS_CELL_ID_BASE);
  GUI_WINDOW *Third = FindChild(Popup, QUICK_ACCESS_CELL_ID_BASE + 2);
  ASSERT_NE(First, nullptr);
  ASSERT_NE(Third, nullptr);
  EXPECT_EQ(FindChild(Popup, QUICK_ACCESS_CELL_ID_BASE + 1), nullptr);  // does not resolve: skipped
  EXPECT_EQ(First->Rect.Left, Third->Rect.Left);
  EXPECT_EQ(Third->Rect.Top, First->Rect.Bottom + 16);
  // A dialog: the rows start in its client rectangle, below its title.
  const auto [X, Y] = GridOrigin(Popup);
  EXPECT_GT(Y, 0);
  EXPECT_EQ(std::make_pair(First->Rect.Left, First->Rect.Top), std::make_pair(X, Y));
  EXPECT_TRUE(IsWindowOfClass(Popup, GUI_CLASS_DIALOG));
  EXPECT_EQ(GetParentWindow(GetFocus()), First);  // the first widget's control
  DestroyWindow(Popup);
  // A key without a group says so and opens nothing.
  auto Saved = gRootTextBox;
  gRootTextBox = RecordTextBox;
  EXPECT_EQ(ShowQuickAccessGroup(0x2A0C0202), EFI_NOT_FOUND);
  gRootTextBox = Saved;
  EXPECT_EQ(gTextBoxText, u"Not support yet");
  EXPECT_EQ(gTextBoxTitle, 0xF805Cu);
  EXPECT_EQ(gTextBoxFlags, 3u);
  EXPECT_EQ(FindChild(gRootWindow, QUICK_ACCESS_GROUP_ID), nullptr);
}

TEST_F(EasyModeTest, MemoryPanelOptionsFromTheEnginesTables) {
  BuildForm();
  const UINT32 Ratio = RatioItem(), Memory = MemoryItem();
  // The second id names no question; the first is replaced from table 78, whose first id
  // names none either.
  std::vector<UINT32> Keys = {Ratio, 0x7FFF7FFF, Memory | 0x8000, 0};
  std::vector<UINT32> Alternates = {0x7FFF7FFE, Memory, 0};
  engine_->SetTable(77, Keys.data());
  engine_->SetTable(78, Alternates.data());
  engine_->SetValue(119, Ratio & 0x7FFF);
  Start();
  GUI_WINDOW *MemoryPanel = Panel(DASHBOARD_MEMORY);
  GUI_WINDOW *First = FindChild(MemoryPanel, 0x20190311);
  GUI_WINDOW *Third = FindChild(MemoryPanel, 0x20190311 + 2);
  ASSERT_NE(First, nullptr);
  ASSERT_NE(Third, nullptr);
  EXPECT_EQ(FindChild(MemoryPanel, 0x20190311 + 1), nullptr);
  EXPECT_EQ(WidgetOf(First)->Info.Key, WidgetOf(Third)->Info.Key);  // both the memory question
  EXPECT_EQ(WidgetOf(Third)->Presentation, QUICK_ACCESS_STYLE_FLAG);  // the style flag
  EXPECT_EQ(Third->Rect.Bottom, First->Rect.Top);                  // stacked upwards
}

TEST_F(EasyModeTest, OrderEditorDragsAnItemAndTheCellsFollow) {
  BuildForm();
  Start();
  GUI_WINDOW *Quick = Panel(DASHBOARD_QUICK_ACCESS);
  const UINT32 Ratio = RatioItem(), Memory = MemoryItem();
  SetQuickAccess({Ratio, Memory}, {Ratio});
  const UINT64 RatioKey = WidgetOf(FindChild(Quick, QUICK_ACCESS_CELL_ID_BASE))->Info.Key;

  // Dropped where it began: nothing changes, the panel is not rebuilt.
  GUI_WINDOW *Editor = CreateQuickAccessOrder(Quick);
  ASSERT_NE(Editor, nullptr);
  auto [X, Y] = GridOrigin(Editor);  // cells lie below the editor's title
  EXPECT_GT(Y, 0);
  Drag(Editor, X + 10, Y + 10, X + 20, Y + 12);
  DestroyWindow(Editor);
  PumpMessages();
  EXPECT_EQ(gSettings->QuickAccess[0], Ratio);
  EXPECT_EQ(gSettings->QuickAccess[1], Memory);

  // The first item dropped beyond the grid goes last; closing commits it and the panel
  // shows the new order.
  Editor = CreateQuickAccessOrder(Quick);
  ASSERT_NE(Editor, nullptr);
  std::tie(X, Y) = GridOrigin(Editor);
  Drag(Editor, X + 10, Y + 10, X + 850, Y + 390);  // an empty cell of the last row
  DestroyWindow(Editor);
  PumpMessages();
  EXPECT_EQ(gSettings->QuickAccess[0], Memory);
  EXPECT_EQ(gSettings->QuickAccess[1], Ratio);
  EXPECT_EQ(gSettings->QuickAccess[2], 0u);
  EXPECT_EQ(WidgetOf(FindChild(Quick, QUICK_ACCESS_CELL_ID_BASE + 1))->Info.Key, RatioKey);
}

TEST_F(EasyModeTest, OrderEditorDragShowsTheDragImageAndCursorShapes) {
  BuildForm();
  with_theme_ = true;
  Start();
  GUI_WINDOW *Quick = Panel(DASHBOARD_QUICK_ACCESS);
  SetQuickAccess({RatioItem(), MemoryItem()}, {RatioItem()});
  LoadGlyphSets();  // the drag text is measured and drawn
  GUI_WINDOW *Editor = CreateQuickAccessOrder(Quick);
  ASSERT_NE(Editor, nullptr);
  const auto [X, Y] = GridOrigin(Editor);
  const INT32 Beyond = X + ScaleX(300) * 2 + 10;  // the third cell of the first row: no item
  SendMessage(Editor, GUI_MSG_MOUSE_MOVE, (UINT64)(X + 10), (UINT64)(Y + 10));
  EXPECT_EQ(GetCursorShape(), 1);  // the hand over a cell
  SendMessage(Editor, GUI_MSG_MOUSE_MOVE, (UINT64)Beyond, (UINT64)(Y + 10));
  EXPECT_EQ(GetCursorShape(), 0);  // the arrow beyond the items
  SendMessage(Editor, GUI_MSG_BUTTON1_DOWN, (UINT64)(X + 10), (UINT64)(Y + 10));
  EXPECT_EQ(GetCursorShape(), 11);  // dragging
  // The drag image: the cursor image with "CPU Ratio" cut to nine characters and a "."
  // in the drag colour at its bottom right.
  GUI_IMAGE *Cursor = GetThemeImageById(1541, FALSE), *Image = GetThemeImageById(1636, FALSE);
  ASSERT_NE(Cursor, nullptr);
  ASSERT_NE(Image, nullptr);
  EXPECT_GT(Image->Width, Cursor->Width + ScaleX(4));
  EXPECT_EQ(Image->Height, Cursor->Height);
  EXPECT_EQ(Image->Pixels[0], Cursor->Pixels[0]);
  size_t Drawn = 0;
  for (INT32 i = 0; i < Image->Width * Image->Height; i++) Drawn += (Image->Pixels[i] & 0xFFFFFF) == 0xFFD800;
  EXPECT_GT(Drawn, 0u);
  SendMessage(Editor, GUI_MSG_MOUSE_MOVE, (UINT64)(X + 20), (UINT64)(Y + 12));
  RedrawWindow(Editor);  // the image follows the pointer
  SendMessage(Editor, GUI_MSG_BUTTON1_UP, (UINT64)(X + 20), (UINT64)(Y + 12));
  EXPECT_EQ(GetCursorShape(), 1);  // released over a cell
  DestroyWindow(Editor);
  PumpMessages();
}

// Each mode option's window id is the base plus the option's value, and choosing it stores
// that value; values need not be the options' positions.
class ProcessorModeValuesTest : public EasyModeTest, public testing::WithParamInterface<std::array<UINT64, 3>> {};

TEST_P(ProcessorModeValuesTest, ModeOptionsSetTheMainQuestion) {
  const std::array<UINT64, 3> Values = GetParam();
  std::copy(Values.begin(), Values.end(), mode_values_);
  grayed_mode_options_ = {0};  // "Eco" is shown grayed: its option cannot be chosen
  BuildForm();
  engine_->VarStoreBuffer(0)[20] = (UINT8)Values[1];  // "Balanced" is current
  Start();
  GUI_WINDOW *Processor = Panel(DASHBOARD_PROCESSOR);
  ASSERT_NE(Processor, nullptr);
  UINT32 Children = 0;
  for (GUI_WINDOW *Child = Processor->FirstChild; Child != nullptr; Child = Child->Next) Children++;
  EXPECT_EQ(Children, 3u);
  GUI_WINDOW *Options[3];
  for (UINT32 i = 0; i < 3; i++) {
    Options[i] = FindChild(Processor, (UINT32)(0x20221212 + Values[i]));
    ASSERT_NE(Options[i], nullptr) << i;
    EXPECT_EQ(GetWindowValue(Options[i]), i == 1 ? 1u : 0u) << i;
    EXPECT_EQ((Options[i]->Flags & GUI_WINDOW_FLAG_DISABLED) == 0, i != 0) << i;
  }
  CHAR16 Name[32];
  WindowTextOf(Options[2], Name, 32);
  EXPECT_EQ(std::u16string((const char16_t *)Name), u"Performance");
  // A command whose id names no option value changes nothing.
  SendMessage(Processor, GUI_MSG_COMMAND, 0x20221212 + 77, 0);
  EXPECT_EQ(engine_->VarStoreBuffer(0)[20], Values[1]);
  Key(Options[2], GUI_KEY_ENTER);
  EXPECT_EQ(engine_->VarStoreBuffer(0)[20], Values[2]);
  EXPECT_EQ(GetWindowValue(Options[2]), 1u);
  EXPECT_EQ(GetWindowValue(Options[1]), 0u);
}

INSTANTIATE_TEST_SUITE_P(OptionValues, ProcessorModeValuesTest,
                         testing::Values(std::array<UINT64, 3>{0, 1, 2}, std::array<UINT64, 3>{5, 9, 200},
                                         std::array<UINT64, 3>{2, 0, 1}));

TEST_F(EasyModeTest, ProcessorPanelLayoutsFromTheHostValues) {
  BuildForm();
  const UINT32 Mode = engine_->Value(SETUP_VALUE_PROCESSOR_PANEL_KEY);
  const UINT32 Curve = 0x2A14u << 16 | processor_prompt_, Boost = 0x2A14u << 16 | (processor_prompt_ + 1);
  const INT64 None = -1;
  struct Case {
    const char *name;
    INT64 option, extra, x3d, x3d2;
    std::vector<UINT32> cells;  // window ids
    bool notice;
  };
  const std::vector<Case> cases = {
      {"two options", Curve, 0, None, None, {0x20240925, 0x20240926}, false},
      {"three options", Curve, Boost, None, None, {0x20240925, 0x20240926, 0x20240927}, false},
      {"an option that does not resolve falls back", 0x7FFF7FFF, 0, None, None, {}, false},
      {"two X3D keys in one value, with the notice", 0, 0, (INT64)((UINT64)Boost << 32 | Curve), None,
       {0x20241016, 0x20241017}, true},
      {"X3D keys from the second value, no notice", 0, 0, None, Curve, {0x20241016}, false},
  };
  for (const Case &c : cases) {
    engine_->SetValue(SETUP_VALUE_PROCESSOR_OPTION_KEY, (UINTN)c.option);
    engine_->SetValue(SETUP_VALUE_PROCESSOR_EXTRA_KEY, (UINTN)c.extra);
    engine_->SetValue(SETUP_VALUE_X3D_MODE_KEYS, (UINTN)c.x3d);
    engine_->SetValue(SETUP_VALUE_X3D_MODE_KEYS_2, (UINTN)c.x3d2);
    Start();
    GUI_WINDOW *Processor = Panel(DASHBOARD_PROCESSOR);
    ASSERT_NE(Processor, nullptr) << c.name;
    std::vector<UINT32> Cells;
    for (GUI_WINDOW *Child = Processor->FirstChild; Child != nullptr; Child = Child->Next)
      if (Child->Id != 0x20241079 && (Child->Id & 0xFFFFFF00) != 0x20221200) Cells.push_back(Child->Id);
    std::sort(Cells.begin(), Cells.end());
    EXPECT_EQ(Cells, c.cells) << c.name;
    EXPECT_EQ(FindChild(Processor, 0x20241079) != nullptr, c.notice) << c.name;
    if (c.extra != 0) {  // the extra option comes first, then the main question
      EXPECT_EQ(WidgetOf(FindChild(Processor, 0x20240925))->Info.Key, FindItemKey(Boost)) << c.name;
      EXPECT_EQ(WidgetOf(FindChild(Processor, 0x20240926))->Info.Key, FindItemKey(Mode)) << c.name;
    }
    // Without a layout of cells the main question's options are offered.
    EXPECT_EQ(FindChild(Processor, 0x20221212) != nullptr, c.cells.empty()) << c.name;
    StopSetupSession();
  }
  EXPECT_EQ(Mode, engine_->Value(SETUP_VALUE_PROCESSOR_PANEL_KEY));
}

TEST_F(EasyModeTest, X3dBadgeIsTheHeaderInTheBadgeColourWithMarkAndWords) {
  BuildForm();
  with_theme_ = true;
  theme_.SetColour(74, 0xFF204060);
  theme_.SetColour(66, 0xFFF0E0D0);
  Start();
  LoadGlyphSets();
  dashboard_panels::ComposeX3dBadge();  // without the header image: nothing to compose
  GUI_IMAGE *Header = GetThemeImageById(2054, TRUE), *Mark = GetThemeImageById(1285, TRUE);
  ASSERT_EQ(InitImage(Header, 400, 48), EFI_SUCCESS);
  ASSERT_EQ(InitImage(Mark, 12, 12), EFI_SUCCESS);
  for (INT32 i = 0; i < 400 * 48; i++) Header->Pixels[i] = 0xFF000000;
  for (INT32 i = 0; i < 12 * 12; i++) Mark->Pixels[i] = 0xFFFFFFFF;
  dashboard_panels::ComposeX3dBadge();
  GUI_IMAGE *Badge = GetThemeImageById(2055, FALSE);
  ASSERT_NE(Badge, nullptr);
  ASSERT_EQ(Badge->Width, 400);
  ASSERT_EQ(Badge->Height, 48);
  EXPECT_EQ(Badge->Pixels[47 * 400 + 399], 0xFF204060u);  // the header's shape in colour 74
  EXPECT_EQ(Badge->Pixels[24 * 400 + 2], 0xFFFFFFFFu);    // the mark at the left, centred
  size_t Words = 0;
  for (INT32 i = 0; i < 400 * 48; i++) Words += Badge->Pixels[i] == 0xFFF0E0D0u;
  EXPECT_GT(Words, 20u);  // "Built for X3D" in colour 66
}

TEST_F(EasyModeTest, SearchPathLeadsToTheResultWithItsParentsAsHistory) {
  BuildForm();
  engine_->SetValue(SETUP_VALUE_SEARCH_ALLOWED, 1);
  Start();
  GUI_WINDOW *Dialog = OpenSearch();
  ASSERT_NE(Dialog, nullptr);
  for (char16_t c : std::u16string(u"dram volt")) Key(FindChild(Dialog, SEARCH_EDIT_ID), c);
  // Two pages: the tab's first page, then the result's own.
  GUI_WINDOW *PathBar = FindChild(Dialog, SEARCH_PATH_ID);
  GUI_WINDOW *Own = FindChild(PathBar, SEARCH_PATH_BUTTON_ID);
  GUI_WINDOW *Tab = FindChild(PathBar, SEARCH_PATH_BUTTON_ID + 1);
  ASSERT_NE(Own, nullptr);
  ASSERT_NE(Tab, nullptr);
  EXPECT_LT(Tab->Rect.Left, Own->Rect.Left);
  CHAR16 Text[32];
  WindowTextOf(Own, Text, 32);
  EXPECT_EQ(std::u16string((const char16_t *)Text), u"DRAM Settings");
  // Its own page opens with the tab's page as the way back.
  SendMessage(Own, GUI_MSG_BUTTON1_DOWN, 2, 2);
  SendMessage(Own, GUI_MSG_BUTTON1_UP, 2, 2);
  PumpMessages();
  SETUP_PAGE_LIST *Pages = engine_->PageList();
  EXPECT_TRUE(IsWindowVisible(gAdvancedFrame));
  EXPECT_EQ(Pages->CurrentPage, 2);
  GUI_PAGE_HISTORY_ENTRY Entry = {};
  ASSERT_TRUE(PageBack(GetFramePageView(), &Entry));
  EXPECT_EQ(Entry.PageIndex, 1);
  EXPECT_EQ(Pages->CurrentPage, 1);
}

// The side column: headings underlined in the line colour, the help texts top-left aligned
// and wrapped to their width (the search help's long sentence no longer runs past its box).
TEST_F(EasyModeTest, SearchHeadingsAreUnderlinedAndHelpTextsWrapped) {
  BuildForm();
  engine_->SetValue(SETUP_VALUE_SEARCH_ALLOWED, 1);
  Start();
  LoadGlyphSets();  // the texts are measured
  GUI_WINDOW *Dialog = OpenSearch();
  ASSERT_NE(Dialog, nullptr);
  for (UINT32 Id : {0x14530101u, 0x14530102u, 0x14530103u}) {
    GUI_WINDOW *Heading = FindChild(Dialog, Id);
    ASSERT_NE(Heading, nullptr) << std::hex << Id;
    EXPECT_EQ(((GUI_LABEL_DATA *)GetWindowClassData(Heading, GUI_CLASS_LABEL))->FrameMode, 1u) << std::hex << Id;
  }
  GUI_WINDOW *Help = FindChild(Dialog, 0x14535001);
  ASSERT_NE(Help, nullptr);
  const GUI_LABEL_DATA *Data = (const GUI_LABEL_DATA *)GetWindowClassData(Help, GUI_CLASS_LABEL);
  EXPECT_EQ(Data->WordWrap, 1);
  EXPECT_EQ(Data->Align, 0x11u);
  const std::u16string Text((const char16_t *)Data->Text);
  EXPECT_NE(Text.find(u"every key"), std::u16string::npos);
  // Every line fits the label's width.
  size_t Start = 0;
  UINT32 Lines = 0;
  while (Start <= Text.size()) {
    size_t End = Text.find(u'\n', Start);
    std::u16string Line = Text.substr(Start, End == std::u16string::npos ? std::u16string::npos : End - Start);
    if (!Line.empty() && Line.back() == u'\r') Line.pop_back();
    INT32 Size[2] = {0, 0};
    MeasureInFont((const CHAR16 *)Line.c_str(), &Help->Font, Size);
    EXPECT_LE(Size[0], Help->Rect.Right - Help->Rect.Left) << std::string(Line.begin(), Line.end());
    Lines++;
    if (End == std::u16string::npos) break;
    Start = End + 1;
  }
  EXPECT_GT(Lines, 4u);  // the sentence took more than its one line
  const GUI_LABEL_DATA *OptionHelp =
      (const GUI_LABEL_DATA *)GetWindowClassData(FindChild(Dialog, SEARCH_HELP_ID), GUI_CLASS_LABEL);
  EXPECT_EQ(OptionHelp->WordWrap, 1);
}

TEST_F(EasyModeTest, KeyWordChipsSearchTheirWord) {
  BuildForm();
  StartWithStoredKeyWords();
  GUI_WINDOW *Dialog = OpenSearch();
  ASSERT_NE(Dialog, nullptr);
  GUI_WINDOW *Bar = FindChild(Dialog, 0x14532000);
  ASSERT_NE(Bar, nullptr);
  GUI_WINDOW *Volt = FindChild(Bar, 0x14532100), *Fan = FindChild(Bar, 0x14532101);
  ASSERT_NE(Volt, nullptr);
  ASSERT_NE(Fan, nullptr);
  EXPECT_EQ(FindChild(Bar, 0x14532102), nullptr);  // one chip per stored word
  CHAR16 Text[32];
  WindowTextOf(Fan, Text, 32);
  EXPECT_EQ(std::u16string((const char16_t *)Text), u"fan curve");
  EXPECT_LT(Volt->Rect.Right, Fan->Rect.Left);  // side by side, in list order
  EXPECT_FALSE(IsWindowVisible(FindChild(Volt, GUI_CHIP_CLOSE_BOX_ID)));
  // A click on a chip searches its word at once, the focus back in the edit.
  SendMessage(Volt, GUI_MSG_BUTTON1_DOWN, 4, 4);
  SendMessage(Volt, GUI_MSG_BUTTON1_UP, 4, 4);
  PumpMessages();
  GUI_WINDOW *Edit = FindChild(Dialog, SEARCH_EDIT_ID);
  WindowTextOf(Edit, Text, 32);
  EXPECT_EQ(std::u16string((const char16_t *)Text), u"volt");
  EXPECT_EQ(GetFocus(), Edit);
  EXPECT_TRUE(IsWindowVisible(FindChild(Dialog, SEARCH_RESULT_LIST_ID)));
  WindowTextOf(FindChild(Dialog, SEARCH_COUNT_ID), Text, 32);
  EXPECT_EQ(std::u16string((const char16_t *)Text), u"3 found");  // memory, SoC and DRAM voltage
}

TEST_F(EasyModeTest, OptionSearchFindsLeavesAndRestoresTheEnginePage) {
  BuildForm();
  StartWithStoredKeyWords();
  SETUP_PAGE_LIST *Pages = engine_->PageList();
  const INT32 Before = Pages->CurrentPage;
  GUI_WINDOW *Dialog = OpenSearch();
  ASSERT_NE(Dialog, nullptr);
  EXPECT_EQ(Pages->CurrentPage, SEARCH_CURRENT_PAGE);
  GUI_WINDOW *Edit = FindChild(Dialog, SEARCH_EDIT_ID);
  ASSERT_NE(Edit, nullptr);
  EXPECT_EQ(GetFocus(), Edit);
  GUI_WINDOW *List = FindChild(Dialog, SEARCH_RESULT_LIST_ID);
  GUI_WINDOW *Count = FindChild(Dialog, SEARCH_COUNT_ID);
  EXPECT_FALSE(IsWindowVisible(List));
  EXPECT_FALSE(IsWindowVisible(Count));
  // Both words, in either order and either case: one option.
  for (char16_t c : std::u16string(u"VOLT mem")) Key(Edit, c);
  EXPECT_TRUE(IsWindowVisible(List));
  EXPECT_TRUE(IsWindowVisible(Count));
  CHAR16 Text[32];
  WindowTextOf(Count, Text, 32);
  EXPECT_EQ(std::u16string((const char16_t *)Text), u"1 found");
  // The focused result's page path.
  GUI_WINDOW *PathBar = FindChild(Dialog, SEARCH_PATH_ID);
  ASSERT_NE(PathBar, nullptr);
  WindowTextOf(FindChild(PathBar, SEARCH_PATH_BUTTON_ID), Text, 32);
  EXPECT_EQ(std::u16string((const char16_t *)Text), u"Advanced");
  EXPECT_EQ(FindChild(PathBar, SEARCH_PATH_BUTTON_ID + 1), nullptr);
  // Enter moves into the results, Enter again opens the option's page in the advanced frame.
  Key(Edit, GUI_KEY_ENTER);
  EXPECT_EQ(GetFocus(), List);
  Key(List, GUI_KEY_ENTER);
  EXPECT_TRUE(IsWindowVisible(gAdvancedFrame));
  EXPECT_FALSE(IsWindowVisible(Dialog));
  EXPECT_EQ(Pages->CurrentPage, 1);
  // Opened again and closed: the page from before the search is back.
  Pages->CurrentPage = Before;
  PostMessage(gRootWindow, GUI_MSG_ROOT_OPEN_SEARCH, 0, 0);
  PumpMessages();
  EXPECT_EQ(FindChild(gRootWindow, GUI_SEARCH_DIALOG_ID), Dialog);  // reactivated, not a second one
  EXPECT_EQ(Pages->CurrentPage, SEARCH_CURRENT_PAGE);
  PostMessage(Dialog, GUI_MSG_CLOSE_REQUEST, 0, 0);
  PumpMessages();
  EXPECT_EQ(Pages->CurrentPage, Before);
  EXPECT_FALSE(IsWindowVisible(Dialog));
}

}  // namespace
}  // namespace setup_gui_test

// The fan and LED pages' child windows on the toolkit, over the real tuning hub and
// companion images and an engine with one form per fan: the fan list, the mode box and
// option rows, the read-outs refreshed over the virtual clock, the apply-to dialog, the
// curve editor's handles, edits and QJ buttons (a dragged handle ends in the Super I/O
// registers and the sensor variable), and the LED page's wheel, swatches, presets and mode
// group down to the LED controller stand-in.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dialogs_fixture.h"
#include "features/fan_curve.h"
#include "features/fan_led_controls.h"
#include "features/fan_page.h"
#include "features/feature_page_common.h"
#include "features/feature_windows.h"
#include "features/led_page.h"
#include "front_end/advanced_frame.h"
#include "front_end/host_bridge.h"
#include "front_end/journal.h"
#include "front_end/question_access.h"
#include "front_end/settings.h"
#include "host/devices/environment_controllers.h"
#include "host/devices/tuning_devices.h"
#include "host/images.h"
#include "host/standins/ec_mmio_window.h"
#include "host/standins/form_browser.h"
#include "host/standins/led_control.h"
#include "host/standins/setup_engine.h"
#include "host/standins/tuning_pei_hobs.h"
#include "setup_companion/companion_variables.h"
#include "toolkit/gui_seams.h"
#include "toolkit/host_services.h"
#include "toolkit/list_box.h"
#include "toolkit/question_source.h"
#include "toolkit/shapes.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/utility_scale.h"
#include "library/uefi_lib.h"
#include "uefi/protocols/simple_text_in.h"

namespace setup_gui_test {
namespace {

constexpr UINT16 kFanForms[8] = {0x27A0, 0x27A4, 0x27A8, 0x27AC, 0x27B2, 0x27B7, 0x27BC, 0x27C1};
constexpr UINT32 kSioFanIndex = 5;  // 0x27B7, on the Super I/O controller
constexpr size_t kSioBlock = 10 + 45 * kSioFanIndex;
constexpr uint64_t kMs = 1000000;
constexpr GUI_COLOUR kHandleColour = 0xFF3C82DC;
constexpr uint16_t kSioControlRegister = 0x100 + 8 * 2;  // the fan's control channel

uint32_t Rgb(const EFI_GRAPHICS_OUTPUT_BLT_PIXEL &p) { return 0xFF000000u | (uint32_t)p.Red << 16 | (uint32_t)p.Green << 8 | p.Blue; }

class FanLedWindowsTest : public DialogsFixture {
 protected:
  FanLedWindowsTest() : DialogsFixture(SmallScreen(1024, 768)) {
    devices_ = &host::BuildTuningDevices(machine_);
    window_ = std::make_unique<host::standins::EcMmioWindow>(devices_->ec());
  }
  void ConfigureBoot(host::BootConfig &config) override { config.hob_list = host::TuningPeiHobs{}.Build(); }
  void SetUp() override {
    DialogsFixture::SetUp();
    ASSERT_EQ(RegisterFeaturePages(), EFI_SUCCESS);
    gHostServices = engine_.Services();
    engine_.AttachRuntime(gRT);
    gHostCallback = engine_.Callback();
    BuildForms();
    ImportHostBindings();
    ImportHostTables();
    ASSERT_EQ(browser_.Install(*boot_), EFI_SUCCESS);
    ASSERT_EQ(window_->Install(*boot_), EFI_SUCCESS);
    std::vector<uint8_t> sensor(SENSOR_VARIABLE_SIZE, 0);
    for (UINT32 f = 0; f < 8; f++) sensor[10 + 45 * f] = 2;  // the fans take the caller's values
    browser_.AddStorage(gSensorVariableGuid, u"VtSensorVarName", sensor);
    auto results = boot_->Images().Dispatch({"TuningHubDxe", "SetupCompanionDxe"});
    ASSERT_EQ(results.size(), 2u);
    for (auto &r : results) ASSERT_EQ(r.status, EFI_SUCCESS) << r.name;
    gFanControl = nullptr;
    LedForget();
    JournalClear(FALSE);
    gJournalEnable = 1;
    settings_ = {};
    gSettings = &settings_;
  }
  void TearDown() override {
    while (gCurrentScreen != nullptr && IsWindowAlive(gCurrentScreen)) DestroyWindow(gCurrentScreen);
    Drain();
    gSettings = nullptr;
    JournalClear(FALSE);
    gJournalEnable = 0;
    gFanControl = nullptr;
    gHostServices = nullptr;
    LedForget();
    for (auto seam : {GuiSeamOpenFanPage, GuiSeamOpenLedPage, GuiSeamOpenSpdSetup, GuiSeamOpenFlashPage, GuiSeamSaveLoadProfiles})
      gGuiSeams.*seam = nullptr;
    ForgetHostBindings();
    DialogsFixture::TearDown();
  }

  // One form per fan: speed and duty read-outs, a label, the temperature source, the fan
  // mode, step up (option values 0, 2, 8), step down and the curve style; then the read-out
  // page.
  void BuildForms() {
    EFI_HII_HANDLE hii = engine_.MainHiiHandle();
    if (main_page_first_) engine_.AddPage(0x2700, engine_.NewString(hii, u"Main"), 0);
    live_ = engine_.AddVarStore(u"FanLive", EFI_GUID{0x1111, 0, 0, {0}}, 6, 64);
    setup_ = engine_.AddVarStore(u"FanSetup", EFI_GUID{0x2222, 0, 0, {0}}, 7, 64);
    UINT16 qid = 0x400;
    auto reading = [&](UINT32 page, const char16_t *prompt, UINT16 offset) {
      host::SetupQuestion q;
      q.type = 11, q.size = 2, q.varstore = live_, q.var_offset = offset, q.maximum = 0xFFFF;
      q.prompt_id = engine_.NewString(hii, prompt), q.question_id = qid++;
      engine_.AddQuestion(page, q);
    };
    auto choice = [&](UINT32 page, const char16_t *prompt, UINT16 offset, std::vector<std::pair<UINT64, const char16_t *>> o) {
      host::SetupQuestion q;
      q.type = 6, q.size = 1, q.varstore = setup_, q.var_offset = offset;
      q.prompt_id = engine_.NewString(hii, prompt), q.question_id = qid++;
      prompts_[prompt].push_back(q.prompt_id);
      for (auto &[v, t] : o) q.options.push_back({v, engine_.NewString(hii, t)});
      engine_.AddQuestion(page, q);
    };
    for (UINT32 f = 0; f < 8; f++) {
      UINT32 page = engine_.AddPage(kFanForms[f], engine_.NewString(hii, f == kSioFanIndex ? u"Pump" : u"Fan"), 1);
      const UINT16 base = (UINT16)(4 * f);
      reading(page, u"Fan Speed", (UINT16)(4 * f));
      reading(page, u"Fan Duty", (UINT16)(4 * f + 2));
      host::SetupQuestion label;
      label.type = 2, label.size = 0, label.prompt_id = engine_.NewString(hii, u"Control"), label.question_id = qid++;
      engine_.AddQuestion(page, label);
      choice(page, u"Source", (UINT16)(base + 1), {{0, u"CPU"}, {1, u"System"}});
      choice(page, u"Fan Mode", base, {{0, u"Standard"}, {1, u"Silent"}, {2, u"Manual"}, {3, u"Full"}});
      choice(page, u"Step Up", (UINT16)(base + 2), {{0, u"0.0"}, {2, u"0.2"}, {8, u"0.8"}});
      choice(page, u"Step Down", (UINT16)(base + 3), {{0, u"0.0"}, {1, u"0.1"}, {2, u"0.2"}, {3, u"0.3"}});
      choice(page, u"Curve Style", (UINT16)(32 + f), {{0, u"Slopes"}, {1, u"Steps"}});
      engine_.VarStoreBuffer(setup_)[base] = 2;  // manual
    }
    UINT32 readouts = engine_.AddPage(0x27D5, engine_.NewString(hii, u"Readings"), 1);
    reading(readouts, u"CPU Temp", 40);
    reading(readouts, u"Board Temp", 42);
    engine_.AddPage(0x27E8, engine_.NewString(hii, u"More"), 1);
  }

  GUI_WINDOW *OpenFanPage() {
    EXPECT_EQ(CallSeamWith(GuiSeamOpenFanPage, gRootWindow, 0, 0), EFI_SUCCESS);
    Drain();
    return FindChild(gRootWindow, FAN_PAGE_ID);
  }
  // The SIO fan selected in the list, as a click on its row would.
  GUI_WINDOW *OpenOnSioFan() {
    GUI_WINDOW *page = OpenFanPage();
    if (page == nullptr) return nullptr;
    SendMessage(FindChild(page, FAN_LIST_ID), GUI_MSG_LIST_SELECT, kSioFanIndex, 0);
    Drain();
    return page;
  }
  GUI_WINDOW *Editor(GUI_WINDOW *page) { return FindChild(page, FAN_CURVE_EDITOR_ID); }
  // The page on the SIO fan: its curve editor window into *editor, and the editor's model
  // (nullptr when the page or the editor is missing).
  FAN_CURVE_EDITOR *OpenSioEditor(GUI_WINDOW **editor) {
    GUI_WINDOW *page = OpenOnSioFan();
    *editor = page != nullptr ? Editor(page) : nullptr;
    return FanEditorOf(*editor);
  }
  // Centre of a window on the screen.
  void Centre(GUI_WINDOW *w, INT32 *x, INT32 *y) {
    INT32 at[2];
    ClientToScreen(w, (w->Rect.Right - w->Rect.Left) / 2, (w->Rect.Bottom - w->Rect.Top) / 2, at);
    *x = at[0], *y = at[1];
  }
  // A pointer drag on a window: pressed at its centre, moved by (dx, dy), released.
  void Drag(GUI_WINDOW *w, INT32 dx, INT32 dy) {
    const INT32 cx = (w->Rect.Right - w->Rect.Left) / 2, cy = (w->Rect.Bottom - w->Rect.Top) / 2;
    SendMessage(w, GUI_MSG_BUTTON1_DOWN, (UINT64)(INT64)cx, (UINT64)(INT64)cy);
    Drain();
    // The pointer travels in steps; each step is relative to where the window now is.
    const INT32 steps = 4;
    INT32 screen_x, screen_y;
    Centre(w, &screen_x, &screen_y);
    for (INT32 s = 1; s <= steps; s++) {
      INT32 at[2];
      ScreenToClient(w, screen_x + dx * s / steps, screen_y + dy * s / steps, at);
      SendMessage(w, GUI_MSG_MOUSE_MOVE, (UINT64)(INT64)at[0], (UINT64)(INT64)at[1]);
      Drain();
    }
    INT32 at[2];
    ScreenToClient(w, screen_x + dx, screen_y + dy, at);
    SendMessage(w, GUI_MSG_BUTTON1_UP, (UINT64)(INT64)at[0], (UINT64)(INT64)at[1]);
    Drain();
  }
  std::vector<uint8_t> Sensor() { return browser_.Storage(gSensorVariableGuid, u"VtSensorVarName"); }
  host::SioEnvironmentController &Sio() { return devices_->sio_environment(); }
  static uint16_t PointRegister(int k) { return (uint16_t)(0x100 + 8 * (27 + k)); }

  host::TuningDevices *devices_ = nullptr;
  std::unique_ptr<host::standins::EcMmioWindow> window_;
  host::standins::FormBrowser browser_;
  host::SetupEngine engine_;
  SETUP_SETTINGS settings_{};
  UINT32 live_ = 0, setup_ = 0;
  std::map<std::u16string, std::vector<EFI_STRING_ID>> prompts_;  // each fan's prompt of a row
  bool main_page_first_ = true;  // else the first fan's form is the engine's page 0
};

TEST_F(FanLedWindowsTest, FanPageBuildsItsListRowsReadoutsAndEditor) {
  GUI_WINDOW *page = OpenFanPage();
  ASSERT_NE(page, nullptr);
  GUI_WINDOW *list = FindChild(page, FAN_LIST_ID);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(SendMessage(list, GUI_MSG_LIST_GET_COUNT, 0, 0), 8u);
  // Mode box (on the manual option, shown: the points are absolute), rows 3, 5 and 6, the
  // read-outs of rows 0 and 1 and of the read-out page.
  GUI_WINDOW *mode = FindChild(page, FAN_MODE_BOX_ID);
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->Value, 2u);
  EXPECT_TRUE(IsWindowVisible(mode));
  for (UINT32 id : {FAN_ROW_ID_BASE, FAN_ROW_ID_BASE + 1, FAN_ROW_ID_BASE + 3, FAN_ROW_ID_BASE + 5, FAN_ROW_ID_BASE + 6,
                    FAN_READOUT_PAGE_ID_BASE, FAN_READOUT_PAGE_ID_BASE + 1})
    EXPECT_NE(FindChild(page, id), nullptr) << std::hex << id;
  EXPECT_EQ(FindChild(page, FAN_ROW_ID_BASE + 2), nullptr);  // the label row has no window
  GUI_WINDOW *speed = FindChild(page, FAN_ROW_ID_BASE), *second = FindChild(page, FAN_ROW_ID_BASE + 1);
  EXPECT_LT(speed->Rect.Right, second->Rect.Left);  // side by side, the second at least 192 units wide
  EXPECT_GE(second->Rect.Right - second->Rect.Left, ScaleX(192));
  EXPECT_EQ(speed->Rect.Top, second->Rect.Top);
  EXPECT_EQ(FindChild(page, FAN_READOUT_PAGE_ID_BASE + 2), nullptr);
  // The default curve: ten entries, handles 0 to 7, edits for points 1 to 7, "QJ Tuning"
  // shown and the shaper's handles and buttons hidden.
  GUI_WINDOW *editor = Editor(page);
  ASSERT_NE(editor, nullptr);
  EXPECT_TRUE(IsWindowChainEnabled(editor));
  for (UINT32 j = 0; j <= 7; j++) EXPECT_NE(FindChild(editor, FAN_HANDLE_ID_BASE + j), nullptr) << j;
  EXPECT_EQ(FindChild(editor, FAN_HANDLE_ID_BASE + 8), nullptr);
  for (UINT32 j = 1; j <= 7; j++) {
    EXPECT_NE(FindChild(editor, FAN_DUTY_EDIT_ID_BASE + j), nullptr) << j;
    EXPECT_NE(FindChild(editor, FAN_TEMP_EDIT_ID_BASE + j), nullptr) << j;
  }
  EXPECT_TRUE(IsWindowVisible(FindChild(editor, FAN_QJ_BUTTON_ID)));
  EXPECT_FALSE(IsWindowVisible(FindChild(editor, FAN_QJ_APPLY_ID)));
  EXPECT_FALSE(IsWindowVisible(FindChild(editor, FAN_SHAPER_HANDLE_ID_BASE)));
  // Each handle sits on its point, drawn in the handle colour; the temperature edit shows x.
  FAN_CURVE_EDITOR *e = FanEditorOf(editor);
  ASSERT_NE(e, nullptr);
  for (UINT32 j = 1; j <= 6; j++) {
    GUI_WINDOW *h = FindChild(editor, FAN_HANDLE_ID_BASE + j);
    INT32 sx, sy;
    FanEditorPointToScreen(e, e->P[j].X, e->P[j].Y, &sx, &sy);
    EXPECT_EQ((h->Rect.Left + h->Rect.Right) / 2, sx) << j;
    EXPECT_EQ((h->Rect.Top + h->Rect.Bottom) / 2, sy) << j;
    EXPECT_EQ((INT64)FindChild(editor, FAN_TEMP_EDIT_ID_BASE + j)->Value, e->P[j].X) << j;
    INT32 at[2], drawn = 0;
    ClientToScreen(h, 0, 0, at);
    for (INT32 y = 0; y < h->Rect.Bottom - h->Rect.Top; y++)
      for (INT32 x = 0; x < h->Rect.Right - h->Rect.Left; x++) drawn += Rgb(Display().Pixel(at[0] + x, at[1] + y)) == kHandleColour;
    EXPECT_GT(drawn, 8) << j;
  }
  EXPECT_EQ(e->P[1].X, 20);  // the default curve of the board's processor header
}

TEST_F(FanLedWindowsTest, FanListKeysChooseTheFanTheRowsAndEditorShow) {
  GUI_WINDOW *page = OpenFanPage();
  ASSERT_NE(page, nullptr);
  GUI_WINDOW *list = FindChild(page, FAN_LIST_ID);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(GetFocus(), list);
  for (int i = 0; i < 2; i++) SendMessage(list, GUI_MSG_KEY, GUI_KEY_DOWN, 0);
  SendMessage(list, GUI_MSG_KEY, GUI_KEY_ENTER, 0);
  Drain();
  FAN_CURVE_EDITOR *e = FanEditorOf(Editor(page));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->FanId, kFanForms[2]);
  EXPECT_EQ(e->P[e->Handles - 2].X, 60);  // a system header's curve reaches full speed at 60
  // The rows now address the third fan's questions.
  SetWindowValue(FindChild(page, FAN_ROW_ID_BASE + 3), 1);
  Drain();
  EXPECT_EQ(engine_.VarStoreBuffer(setup_)[4 * 2 + 1], 1);
  // A question changed elsewhere: the row shows it after the texts are refreshed, and
  // nothing is written back.
  engine_.VarStoreBuffer(setup_)[4 * 2 + 3] = 3;  // step down, the fourth option
  const std::vector<uint8_t> sensor = Sensor();
  PostMessage(page, GUI_MSG_REFRESH_TEXTS, 0, 0);
  Drain();
  EXPECT_EQ(FindChild(page, FAN_ROW_ID_BASE + 6)->Value, 3u);
  EXPECT_EQ(Sensor(), sensor);
  // Page Down on the page steps to the next fan.
  SendMessage(page, GUI_MSG_KEY, GUI_KEY_PAGE_DOWN, 0);
  Drain();
  EXPECT_EQ(FanEditorOf(Editor(page))->FanId, kFanForms[3]);
}

TEST_F(FanLedWindowsTest, ReadoutsFollowTheirQuestionOverTheClock) {
  GUI_WINDOW *page = OpenFanPage();
  ASSERT_NE(page, nullptr);
  GUI_WINDOW *speed = FindChild(page, FAN_ROW_ID_BASE);
  ASSERT_NE(speed, nullptr);
  INT32 at[2];
  ClientToScreen(speed, 0, 0, at);
  const UINTN width = (UINTN)(speed->Rect.Right - speed->Rect.Left), height = (UINTN)(speed->Rect.Bottom - speed->Rect.Top);
  // A mark on the screen over the read-out: it stays until the read-out paints itself again.
  auto mark = [&] {
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL magenta = {0xFF, 0x00, 0xFF, 0};
    Display().Protocol()->Blt(Display().Protocol(), &magenta, EfiBltVideoFill, 0, 0, (UINTN)at[0], (UINTN)at[1], width, height, 0);
  };
  auto marked = [&] { return Rgb(Display().Pixel((UINT32)at[0] + 2, (UINT32)at[1] + 2)) == 0xFFFF00FFu; };
  machine_.Clock().Advance(1100 * kMs);
  Drain();
  mark();
  machine_.Clock().Advance(1100 * kMs);  // a tick without a change repaints nothing
  Drain();
  EXPECT_TRUE(marked());
  engine_.VarStoreBuffer(live_)[0] = 0x34, engine_.VarStoreBuffer(live_)[1] = 0x12;  // 4660 rpm
  Drain();
  EXPECT_TRUE(marked());  // nothing is read between ticks
  machine_.Clock().Advance(1100 * kMs);
  Drain();
  EXPECT_FALSE(marked());
}

// The second read-out is selectable only when the engine says so: then it takes the focus,
// Enter and Space toggle it and the page keeps the choice per fan; otherwise it is a plain
// read-out that neither takes the focus nor answers the keys, and a stored choice shows nothing.
// The page's title is the engine's string 0x9C1; an engine without it leaves the page its
// menu name.
TEST_F(FanLedWindowsTest, PageTitleIsTheEnginesStringOrTheMenuName) {
  CHAR16 title[32];
  GUI_WINDOW *page = OpenFanPage();
  ASSERT_NE(page, nullptr);
  ResolveText(page->Text, title, 32);
  EXPECT_EQ(std::u16string((const char16_t *)title), u"Aerix 6");
  DestroyWindow(page);
  Drain();
  engine_.SetString(engine_.MainHiiHandle(), 0x9C1, GetLanguageCode(0), u"Fan Tuning");
  page = OpenFanPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Text, 0x9C1u);
  ResolveText(page->Text, title, 32);
  EXPECT_EQ(std::u16string((const char16_t *)title), u"Fan Tuning");
}

TEST_F(FanLedWindowsTest, SecondReadoutIsSelectableOnlyWhenTheEngineSaysSo) {
  for (const bool selectable : {true, false}) {
    SCOPED_TRACE(selectable ? "selectable" : "not selectable");
    engine_.SetValue(SETUP_VALUE_SENSOR_SELECTABLE, selectable ? 1 : 0);
    settings_ = {};
    GUI_WINDOW *page = OpenFanPage();
    ASSERT_NE(page, nullptr);
    GUI_WINDOW *second = FindChild(page, FAN_ROW_ID_BASE + 1);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ((second->Flags & GUI_WINDOW_FLAG_FOCUSABLE) != 0, selectable);
    SendMessage(second, GUI_MSG_KEY, GUI_KEY_ENTER, 0);
    Drain();
    EXPECT_EQ(FanReadoutSelected(0), selectable);
    SendMessage(second, GUI_MSG_KEY, GUI_KEY_SPACE, 0);
    Drain();
    EXPECT_FALSE(FanReadoutSelected(0));
    // A click acts as Enter only on a selectable read-out; the other button does nothing.
    SendMessage(second, GUI_MSG_BUTTON1_UP, 0, 0);
    Drain();
    EXPECT_EQ(FanReadoutSelected(0), selectable);
    SendMessage(second, GUI_MSG_BUTTON0_UP, 0, 0);
    Drain();
    EXPECT_EQ(FanReadoutSelected(0), selectable);
    DestroyWindow(page);
    Drain();
  }
}

TEST_F(FanLedWindowsTest, ModeBoxAndRowsReachTheQuestionsAndTheCurve) {
  GUI_WINDOW *page = OpenOnSioFan();
  ASSERT_NE(page, nullptr);
  GUI_WINDOW *mode = FindChild(page, FAN_MODE_BOX_ID);
  ASSERT_NE(mode, nullptr);
  const UINT16 base = (UINT16)(4 * kSioFanIndex);
  // "Standard": the question takes value 0 and the editor is disabled.
  SetWindowValue(mode, 0);
  Drain();
  EXPECT_EQ(engine_.VarStoreBuffer(setup_)[base], 0);
  EXPECT_FALSE(IsWindowChainEnabled(Editor(page)));
  SetWindowValue(mode, 2);
  Drain();
  EXPECT_EQ(engine_.VarStoreBuffer(setup_)[base], 2);
  EXPECT_TRUE(IsWindowChainEnabled(Editor(page)));
  // Step up, option "0.8": the question holds the option index and byte 7 of the fan the
  // option's value; step down, option 1: byte 6 the index.
  SetWindowValue(FindChild(page, FAN_ROW_ID_BASE + 5), 2);
  SetWindowValue(FindChild(page, FAN_ROW_ID_BASE + 6), 1);
  Drain();
  EXPECT_EQ(engine_.VarStoreBuffer(setup_)[base + 2], 8);  // the store holds option values
  EXPECT_EQ(engine_.VarStoreBuffer(setup_)[base + 3], 1);
  FAN_CURVE_RECORD curve;
  ASSERT_EQ(ReadFanCurve(kFanForms[kSioFanIndex], &curve), EFI_SUCCESS);
  EXPECT_EQ(curve.Byte7, 8u);
  EXPECT_EQ(curve.Byte6, 1u);
  EXPECT_EQ(Sensor()[kSioBlock + 8], 8);
}

TEST_F(FanLedWindowsTest, DraggedHandleEndsInTheRegistersAndTheSensorVariable) {
  GUI_WINDOW *editor = nullptr;
  FAN_CURVE_EDITOR *e = OpenSioEditor(&editor);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->FanId, kFanForms[kSioFanIndex]);
  GUI_WINDOW *handle = FindChild(editor, FAN_HANDLE_ID_BASE + 3);
  ASSERT_NE(handle, nullptr);
  const FAN_EDITOR_POINT before = e->P[3], left = e->P[2], right = e->P[4];
  const size_t journal = JournalCount();
  // Up and a little right: the duty rises but stays inside the neighbours' box.
  Drag(handle, 6, -60);
  EXPECT_GT(e->P[3].Y, before.Y);
  EXPECT_LE(e->P[3].Y, right.Y);
  EXPECT_GE(e->P[3].X, left.X);
  EXPECT_LE(e->P[3].X, right.X);
  // The handle sits on its point again and the edits show it.
  INT32 sx, sy;
  FanEditorPointToScreen(e, e->P[3].X, e->P[3].Y, &sx, &sy);
  EXPECT_EQ((handle->Rect.Top + handle->Rect.Bottom) / 2, sy);
  EXPECT_EQ((INT64)FindChild(editor, FAN_TEMP_EDIT_ID_BASE + 3)->Value, e->P[3].X);
  // P[1] is the control item, so point 3 is curve point 1: the Super I/O registers and the
  // sensor variable hold it.
  EXPECT_EQ(Sio().Reg(PointRegister(1) + 1), e->P[3].X);
  EXPECT_EQ(Sio().Reg(PointRegister(1) + 3), e->P[3].Y);
  std::vector<uint8_t> sensor = Sensor();
  EXPECT_EQ(sensor[kSioBlock + 9 + 4 * 1], e->P[3].X);
  EXPECT_EQ(sensor[kSioBlock + 9 + 4 * 1 + 1], e->P[3].Y);
  EXPECT_GT(JournalCount(), journal);
  // The controller runs the fan on the new curve: at the point's temperature, its duty, and
  // the fan's speed gets there over virtual time (this header steps its duty a count each
  // 0.8 s up, 0.3 s down).
  Sio().SetTemperature(2, (uint8_t)e->P[3].X);
  EXPECT_TRUE(Sio().Automatic(2));
  EXPECT_EQ(Sio().CurveDuty(2), e->P[3].Y);
  machine_.Clock().Advance((256 * 800 + 5000) * kMs);
  EXPECT_NEAR(Sio().Fan(2).Rpm(machine_.Clock()), host::FanModel::kMaxRpm * host::FanModelDuty((uint8_t)e->P[3].Y) / 127, 20);
  // A drag far below the left neighbour stops at its duty.
  Drag(FindChild(editor, FAN_HANDLE_ID_BASE + 4), 0, 400);
  EXPECT_EQ(e->P[4].Y, e->P[3].Y);
}

TEST_F(FanLedWindowsTest, HandleKeysAndEditsMoveTheirPoint) {
  GUI_WINDOW *editor = nullptr;
  FAN_CURVE_EDITOR *e = OpenSioEditor(&editor);
  ASSERT_NE(e, nullptr);
  GUI_WINDOW *handle = FindChild(editor, FAN_HANDLE_ID_BASE + 2);
  ASSERT_NE(handle, nullptr);
  SetFocus(handle);
  Drain();
  EXPECT_EQ(e->Selected, 2);  // the focused handle's point is annotated
  const FAN_EDITOR_POINT start = e->P[2];
  SendMessage(handle, GUI_MSG_KEY, GUI_KEY_RIGHT, EFI_SHIFT_STATE_VALID | EFI_LEFT_SHIFT_PRESSED);
  Drain();
  EXPECT_EQ(e->P[2].X, start.X + 1);
  SendMessage(handle, GUI_MSG_KEY, GUI_KEY_UP, EFI_SHIFT_STATE_VALID | EFI_RIGHT_SHIFT_PRESSED);
  Drain();
  EXPECT_EQ(e->P[2].Y, start.Y + 1);
  EXPECT_EQ(Sio().Reg(PointRegister(0) + 3), e->P[2].Y);
  SendMessage(handle, GUI_MSG_KEY, GUI_KEY_UP, 0);  // without Shift the handle does not move
  Drain();
  EXPECT_EQ(e->P[2].Y, start.Y + 1);
  // The duty edit of point 3: 50 % is duty 128, kept inside the neighbours.
  GUI_WINDOW *duty = FindChild(editor, FAN_DUTY_EDIT_ID_BASE + 3);
  ASSERT_NE(duty, nullptr);
  SetFocus(duty);
  for (UINT32 c : {u'5', u'0', (char16_t)GUI_KEY_ENTER}) SendMessage(duty, GUI_MSG_KEY, c, 0);
  Drain();
  const INT32 expected = std::max(e->P[2].Y, std::min(128, e->P[4].Y));
  EXPECT_EQ(e->P[3].Y, expected);
  EXPECT_EQ(Sio().Reg(PointRegister(1) + 3), expected);
  GUI_WINDOW *h3 = FindChild(editor, FAN_HANDLE_ID_BASE + 3);
  INT32 sx, sy;
  FanEditorPointToScreen(e, e->P[3].X, e->P[3].Y, &sx, &sy);
  EXPECT_EQ((h3->Rect.Top + h3->Rect.Bottom) / 2, sy);
}

TEST_F(FanLedWindowsTest, QjButtonsShapeTheCurveThroughTheLetteredHandles) {
  GUI_WINDOW *editor = nullptr;
  FAN_CURVE_EDITOR *e = OpenSioEditor(&editor);
  ASSERT_NE(e, nullptr);
  const FAN_CURVE_EDITOR saved = *e;
  SendMessage(editor, GUI_MSG_COMMAND, FAN_QJ_BUTTON_ID, 0);
  Drain();
  EXPECT_TRUE(e->QjMode);
  EXPECT_FALSE(IsWindowVisible(FindChild(editor, FAN_QJ_BUTTON_ID)));
  EXPECT_TRUE(IsWindowVisible(FindChild(editor, FAN_QJ_APPLY_ID)));
  EXPECT_FALSE(IsWindowChainEnabled(FindChild(editor, FAN_HANDLE_ID_BASE + 1)));
  for (UINT32 i = 0; i < 4; i++) EXPECT_TRUE(IsWindowVisible(FindChild(editor, FAN_SHAPER_HANDLE_ID_BASE + i))) << i;
  // Cancel leaves the points as they were.
  SendMessage(editor, GUI_MSG_COMMAND, FAN_QJ_CANCEL_ID, 0);
  Drain();
  EXPECT_FALSE(e->QjMode);
  for (INT32 k = 0; k < e->Handles; k++) EXPECT_EQ(e->P[k].Y, saved.P[k].Y) << k;
  // Again, B is dragged down, then "Apply": points 1 to 6 follow the samples, point 7 sits
  // at (x of D, 255) and the fan has the new curve.
  SendMessage(editor, GUI_MSG_COMMAND, FAN_QJ_BUTTON_ID, 0);
  Drain();
  const INT32 b_before = FanEditorShaper()->B[1].Y;
  Drag(FindChild(editor, FAN_SHAPER_HANDLE_ID_BASE + 1), 0, 60);
  EXPECT_LT(FanEditorShaper()->B[1].Y, b_before);
  FAN_EDITOR_SHAPER shaper = *FanEditorShaper();
  SendMessage(editor, GUI_MSG_COMMAND, FAN_QJ_APPLY_ID, 0);
  Drain();
  EXPECT_FALSE(e->QjMode);
  EXPECT_TRUE(IsWindowChainEnabled(FindChild(editor, FAN_HANDLE_ID_BASE + 1)));
  EXPECT_EQ(e->P[e->Handles - 2].X, shaper.B[3].X);
  EXPECT_EQ(e->P[e->Handles - 2].Y, 255);
  EXPECT_EQ(e->P[1].Y, shaper.Sample[e->P[1].X]);
  for (INT32 k = 1; k < e->Handles - 2; k++) EXPECT_LE(e->P[k].Y, e->P[k + 1].Y) << k;
  EXPECT_EQ(Sio().Reg(kSioControlRegister + 3), e->P[1].Y);  // P[1]: the control item's duty
}

// The messages for outside owners: a point set beyond the handles is refused, one set
// below its left neighbour is kept in its box when constrained and reaches the fan, a point
// converts to the screen in place, and a blank editor with a zero range divides by nothing.
TEST_F(FanLedWindowsTest, EditorAnswersItsOwnersMessages) {
  GUI_WINDOW *editor = nullptr;
  FAN_CURVE_EDITOR *e = OpenSioEditor(&editor);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(SendMessage(editor, FAN_EDITOR_MSG_SET_POINT, (UINT64)e->Handles, 0), 0x8000000000008106ull);
  const FAN_EDITOR_POINT left = e->P[2];
  EXPECT_EQ(SendMessage(editor, FAN_EDITOR_MSG_SET_POINT, 3, (UINT64)(left.X + 1) | (UINT64)(left.Y - 20) << 16), EFI_SUCCESS);
  EXPECT_EQ(e->P[3].Y, left.Y - 20);
  EXPECT_EQ(SendMessage(editor, FAN_EDITOR_MSG_CONSTRAIN, 3, 0), EFI_SUCCESS);
  EXPECT_EQ(e->P[3].Y, left.Y);
  EXPECT_EQ(Sio().Reg(PointRegister(1) + 3), left.Y);
  EXPECT_EQ(SendMessage(editor, FAN_EDITOR_MSG_CONSTRAIN, 40, 0), EFI_NOT_FOUND);
  FAN_EDITOR_POINT p = e->P[3];
  INT32 sx, sy;
  FanEditorPointToScreen(e, p.X, p.Y, &sx, &sy);
  EXPECT_EQ(SendMessage(editor, FAN_EDITOR_MSG_TO_SCREEN, (UINT64)(UINTN)&p, 0), EFI_SUCCESS);
  EXPECT_EQ(p.X, sx);
  EXPECT_EQ(p.Y, sy);
  EXPECT_EQ(SendMessage(editor, FAN_EDITOR_MSG_DRAW_SEGMENT, 0, 1), EFI_INVALID_PARAMETER);
  // Five points, raw units, a range of 0 x 0: held to 1 x 1, painted without a fault.
  EXPECT_EQ(SendMessage(editor, FAN_EDITOR_MSG_RESET, 5 | 1 << 16, 0), 0u);
  EXPECT_EQ(e->Handles, 5);
  EXPECT_TRUE(e->RawUnits);
  EXPECT_EQ(e->XMax, 1);
  EXPECT_EQ(e->YMax, 1);
  EXPECT_NE(FindChild(editor, FAN_HANDLE_ID_BASE + 3), nullptr);
  EXPECT_EQ(FindChild(editor, FAN_HANDLE_ID_BASE + 4), nullptr);
  InvalidateRect(editor, nullptr, FALSE);
  Drain();
}

TEST_F(FanLedWindowsTest, ApplyToDialogCopiesToTheTickedFans) {
  GUI_WINDOW *page = OpenOnSioFan();
  ASSERT_NE(page, nullptr);
  FAN_CURVE_RECORD curve;
  ASSERT_EQ(ReadFanCurve(kFanForms[kSioFanIndex], &curve), EFI_SUCCESS);
  for (int i = 1; i < curve.Count; i++) curve.Points[i].Temperature = 30 + 6 * i, curve.Points[i].Duty = 40 + 20 * i;
  ASSERT_EQ(WriteFanCurve(kFanForms[kSioFanIndex], &curve), EFI_SUCCESS);
  const std::vector<uint8_t> before = Sensor();
  UINT32 rows = 0;
  // In the dialog: every fan offered, all ticked; untick the first row, "Ok" (the selected
  // fan itself is skipped).
  Probe([&] {
    GUI_WINDOW *dialog = FindDescendant(gRootWindow, FAN_APPLY_DIALOG_ID);
    ASSERT_NE(dialog, nullptr);
    GUI_WINDOW *list = FindChild(dialog, FAN_APPLY_LIST_ID);
    ASSERT_NE(list, nullptr);
    rows = (UINT32)SendMessage(list, GUI_MSG_LIST_GET_COUNT, 0, 0);
    for (UINT32 r = 0; r < rows; r++)
      EXPECT_NE(SendMessage(list, GUI_MSG_LIST_GET_ITEM_FLAGS, r, 0) & GUI_LIST_ITEM_CHECKED, 0u) << r;
    SendMessage(list, GUI_MSG_LIST_SET_ITEM_FLAGS, 0, 0);
    SendMessage(dialog, GUI_MSG_COMMAND, FAN_APPLY_OK_ID, 0);
  });
  SendMessage(page, GUI_MSG_COMMAND, FAN_TUNE_ALL_ID, 0);
  Drain();
  EXPECT_EQ(rows, 8u);
  EXPECT_EQ(gModalWindow, nullptr);
  const std::vector<uint8_t> after = Sensor();
  for (UINT32 f = 0; f < 8; f++) {
    SCOPED_TRACE(f);
    const size_t b = 10 + 45 * f;
    if (f == 0 || f == kSioFanIndex) {  // unticked, or the source itself
      EXPECT_TRUE(std::equal(before.begin() + b + 9, before.begin() + b + 45, after.begin() + b + 9));
      continue;
    }
    EXPECT_EQ(after[b + 9 + 4 * 2], 48);
  }
  // Cancel copies nothing.
  Probe([&] { SendMessage(FindDescendant(gRootWindow, FAN_APPLY_DIALOG_ID), GUI_MSG_COMMAND, FAN_APPLY_CANCEL_ID, 0); });
  const std::vector<uint8_t> kept = Sensor();
  SendMessage(page, GUI_MSG_COMMAND, FAN_TUNE_ALL_ID, 0);
  Drain();
  EXPECT_EQ(Sensor(), kept);
}

// The three layouts of the page buttons: the page's own button class in the left column of
// the plain look, the theme's styled buttons along the bottom with styled buttons on (the
// styled grid), and the large theme's places; Up on the save button goes to the fan list.
TEST_F(FanLedWindowsTest, PageButtonsFollowTheLayout) {
  struct Layout {
    const char *name;
    BOOLEAN over20, over30;
    INT32 grid_x3;
    INT32 tune[4], save[4], load[4];  // x, y, width, height (design units)
  };
  const Layout layouts[] = {
      {"plain", FALSE, FALSE, 1304, {36, 178, 276, 32}, {36, 902, 276, 32}, {36, 958, 276, 32}},
      {"styled", TRUE, FALSE, 1320, {40, 952, 280, 44}, {1536, 952, 184, 44}, {1344, 952, 184, 44}},
      {"large", TRUE, TRUE, 1320, {40, 952, 280, 44}, {1680, 952, 200, 44}, {1472, 952, 200, 44}},
  };
  for (const Layout &l : layouts) {
    SCOPED_TRACE(l.name);
    gThemeIdOver20 = l.over20, gThemeIdOver30 = l.over30;
    GUI_WINDOW *page = OpenFanPage();
    ASSERT_NE(page, nullptr);
    const auto *grid = (const INT32 *)(UINTN)SendMessage(page, 0xD0006, 0, 0);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid[2], ScaleX(l.grid_x3));
    const std::pair<UINT32, const INT32 *> buttons[] = {
        {FAN_TUNE_ALL_ID, l.tune}, {FAN_SAVE_PROFILE_ID, l.save}, {FAN_LOAD_PROFILE_ID, l.load}};
    for (const auto &[id, at] : buttons) {
      GUI_WINDOW *b = FindChild(page, id);
      ASSERT_NE(b, nullptr) << std::hex << id;
      EXPECT_EQ(GetWindowClass(b), l.over20 ? GUI_CLASS_SKIN_BUTTON : GUI_CLASS_STYLED_BUTTON) << std::hex << id;
      if (l.over20) {
        EXPECT_EQ(b->StyleTag, 0x1101) << std::hex << id;
      }
      EXPECT_NEAR(b->Rect.Left, ScaleX(at[0]), 1) << std::hex << id;  // scaled in parts
      EXPECT_NEAR(b->Rect.Top, ScaleY(at[1]), 1) << std::hex << id;
      EXPECT_NEAR(b->Rect.Right - b->Rect.Left, ScaleX(at[2]), 1) << std::hex << id;
      EXPECT_EQ(b->Rect.Bottom - b->Rect.Top, ScaleY(at[3])) << std::hex << id;
    }
    // A click on "TUNE ALL" opens the apply-to dialog (the probe runs inside its loop).
    bool opened = false;
    GUI_WINDOW *tune = FindChild(page, FAN_TUNE_ALL_ID);
    SendMessage(tune, GUI_MSG_BUTTON1_DOWN, 4, 4);
    SendMessage(tune, GUI_MSG_BUTTON1_UP, 4, 4);
    Probe([&] {
      GUI_WINDOW *dialog = FindDescendant(gRootWindow, FAN_APPLY_DIALOG_ID);
      opened = dialog != nullptr;
      if (dialog != nullptr) SendMessage(dialog, GUI_MSG_COMMAND, FAN_APPLY_CANCEL_ID, 0);
    });
    Drain();
    EXPECT_TRUE(opened);
    // Up on the save button focuses the fan list.
    GUI_WINDOW *save = FindChild(page, FAN_SAVE_PROFILE_ID);
    SetFocus(save);
    SendMessage(save, GUI_MSG_KEY, GUI_KEY_UP, 0);
    Drain();
    if (!l.over20) {
      EXPECT_EQ(GetFocus(), FindChild(page, FAN_LIST_ID));
    }
    DestroyWindow(page);
    Drain();
  }
  gThemeIdOver20 = FALSE, gThemeIdOver30 = FALSE;
}

// Rows whose prompt the engine gives a special row's id as icon become 0xB0005100 and
// 0xB0005101: step up there still writes byte 7, and the second one on another row sets the
// editor's step drawing.
TEST_F(FanLedWindowsTest, SpecialRowsKeepTheirRowsMeaning) {
  for (EFI_STRING_ID id : prompts_[u"Step Up"]) engine_.SetCommandAnswerFor(SETUP_COMMAND_GET_ICON, id, FAN_SPECIAL_ROW_ID);
  for (EFI_STRING_ID id : prompts_[u"Curve Style"])
    engine_.SetCommandAnswerFor(SETUP_COMMAND_GET_ICON, id, FAN_SPECIAL_ROW_ID + 1);
  GUI_WINDOW *page = OpenOnSioFan();
  ASSERT_NE(page, nullptr);
  GUI_WINDOW *step_up = FindChild(page, FAN_SPECIAL_ROW_ID), *style = FindChild(page, FAN_SPECIAL_ROW_ID + 1);
  ASSERT_NE(step_up, nullptr);
  ASSERT_NE(style, nullptr);
  EXPECT_EQ(FindChild(page, FAN_ROW_ID_BASE + 5), nullptr);
  EXPECT_EQ(FindChild(page, FAN_ROW_ID_BASE + 7), nullptr);
  EXPECT_NE(FindChild(page, FAN_ROW_ID_BASE + 6), nullptr);
  EXPECT_GT(FindChild(page, FAN_ROW_ID_BASE + 6)->Rect.Top, step_up->Rect.Top);  // still in row order
  SetWindowValue(step_up, 2);
  Drain();
  FAN_CURVE_RECORD curve;
  ASSERT_EQ(ReadFanCurve(kFanForms[kSioFanIndex], &curve), EFI_SUCCESS);
  EXPECT_EQ(curve.Byte7, 8u);
  EXPECT_EQ(engine_.VarStoreBuffer(setup_)[4 * kSioFanIndex + 2], 8);
  FAN_CURVE_EDITOR *e = FanEditorOf(Editor(page));
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(e->StepCurve);
  SetWindowValue(style, 1);
  Drain();
  EXPECT_TRUE(e->StepCurve);
  EXPECT_EQ(engine_.VarStoreBuffer(setup_)[32 + kSioFanIndex], 1);
  // The refresh of the texts reaches the special rows as well.
  engine_.VarStoreBuffer(setup_)[32 + kSioFanIndex] = 0;
  PostMessage(page, GUI_MSG_REFRESH_TEXTS, 0, 0);
  Drain();
  EXPECT_EQ(style->Value, 0u);
}

// 0xD0005 makes the speed read-out at the place it names, for row 0 of the selected fan;
// 2328 puts the second read-out 8 units right of it at the next idle.
TEST_F(FanLedWindowsTest, SpeedReadoutIsMadeAndPlacedByMessage) {
  GUI_WINDOW *page = OpenOnSioFan();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(SendMessage(page, 0xD0005, 100 | 200 << 16, 300 | 40 << 16), EFI_SUCCESS);
  GUI_WINDOW *speed = FindChild(page, FAN_ROW_ID_BASE);
  ASSERT_NE(speed, nullptr);
  EXPECT_EQ(speed->Rect.Left, 100);
  EXPECT_EQ(speed->Rect.Top, 200);
  EXPECT_EQ(speed->Rect.Right, 400);
  EXPECT_EQ(speed->Rect.Bottom, 240);
  EXPECT_EQ(GetWindowClass(speed), GUI_CLASS_SENSOR_VALUE_READOUT);
  GUI_WINDOW *second = FindChild(page, FAN_ROW_ID_BASE + 1);
  ASSERT_NE(second, nullptr);
  const INT32 width = second->Rect.Right - second->Rect.Left, top = second->Rect.Top;
  SendMessage(page, 2328, 0, 0);
  EXPECT_NE(second->Rect.Left, 400 + ScaleX(8));  // not before the idle
  Drain();
  EXPECT_EQ(second->Rect.Left, 400 + ScaleX(8));
  EXPECT_EQ(second->Rect.Right - second->Rect.Left, width);
  EXPECT_EQ(second->Rect.Top, top);
}

// The first fan's form as the engine's first page: its speed read-out has question key 0.
class FanFirstFormTest : public FanLedWindowsTest {
 protected:
  FanFirstFormTest() { main_page_first_ = false; }
};

TEST_F(FanFirstFormTest, SpeedReadoutOfKeyZeroShowsAndFollowsItsQuestion) {
  GUI_WINDOW *page = OpenFanPage();
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(GetPageItemRange(kFanForms[0]) >> 16, 0u);
  GUI_WINDOW *speed = FindChild(page, FAN_ROW_ID_BASE);
  ASSERT_NE(speed, nullptr);
  CHAR16 prompt[32] = {};
  ASSERT_EQ(FanQuestionPrompt(0, prompt, 32), EFI_SUCCESS);
  EXPECT_EQ(std::u16string((const char16_t *)prompt), u"Fan Speed");
  // A value change is repainted at the next tick, an unchanged value is not.
  INT32 at[2];
  ClientToScreen(speed, 0, 0, at);
  auto mark = [&] {
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL magenta = {0xFF, 0x00, 0xFF, 0};
    Display().Protocol()->Blt(Display().Protocol(), &magenta, EfiBltVideoFill, 0, 0, (UINTN)at[0], (UINTN)at[1], 4, 4, 0);
  };
  auto marked = [&] { return Rgb(Display().Pixel((UINT32)at[0] + 2, (UINT32)at[1] + 2)) == 0xFFFF00FFu; };
  machine_.Clock().Advance(1100 * kMs);
  Drain();
  mark();
  machine_.Clock().Advance(1100 * kMs);
  Drain();
  EXPECT_TRUE(marked());
  engine_.VarStoreBuffer(live_)[0] = 0xE8, engine_.VarStoreBuffer(live_)[1] = 0x03;  // 1000 rpm
  machine_.Clock().Advance(1100 * kMs);
  Drain();
  EXPECT_FALSE(marked());
}

// The question source's change watch takes key 0 (row 0 of the first page) as a question:
// its first look reports a change even for the value 0, the next an unchanged value, and a
// change again; the free slots of the watch are no watch of key 0.
TEST_F(FanFirstFormTest, ChangeWatchWatchesKeyZero) {
  const GUI_QUESTION_SOURCE *source = SessionQuestionSource();
  engine_.VarStoreBuffer(live_)[0] = 0, engine_.VarStoreBuffer(live_)[1] = 0;
  EXPECT_EQ(source->RefreshItem(0), EFI_SUCCESS);
  EXPECT_EQ(source->RefreshItem(0), EFI_NOT_READY);
  engine_.VarStoreBuffer(live_)[0] = 0xE8, engine_.VarStoreBuffer(live_)[1] = 0x03;
  EXPECT_EQ(source->RefreshItem(0), EFI_SUCCESS);
  EXPECT_EQ(source->RefreshItem(0), EFI_NOT_READY);
  // Another key beside it keeps its own entry.
  EXPECT_EQ(source->RefreshItem(1), EFI_SUCCESS);
  EXPECT_EQ(source->RefreshItem(1), EFI_NOT_READY);
  EXPECT_EQ(source->RefreshItem(0), EFI_NOT_READY);
}

// ---- LED page ----

class LedWindowsTest : public FanLedWindowsTest {
 protected:
  void SetUp() override {
    FanLedWindowsTest::SetUp();
    ASSERT_EQ(led_.Install(boot_->BootServices(), &handle_), EFI_SUCCESS);
  }
  void TearDown() override {
    while (gCurrentScreen != nullptr && IsWindowAlive(gCurrentScreen)) DestroyWindow(gCurrentScreen);
    Drain();
    led_.Detach();
    FanLedWindowsTest::TearDown();
  }
  GUI_WINDOW *OpenLed() {
    EXPECT_EQ(CallSeamWith(GuiSeamOpenLedPage, gRootWindow, 0, 0), EFI_SUCCESS);
    Drain();
    return FindChild(gRootWindow, LED_PAGE_ID);
  }
  // The colour inside a swatch's framed rectangle.
  uint32_t SwatchColour(GUI_WINDOW *swatch) {
    INT32 x, y;
    Centre(swatch, &x, &y);
    return Rgb(Display().Pixel(x, y));
  }
  host::LedControl led_{0x2900};  // names a page the engine does not have
  EFI_HANDLE handle_ = nullptr;
};

TEST_F(LedWindowsTest, PageBuildsItsWheelSwatchesPresetsAndModes) {
  GUI_WINDOW *page = OpenLed();
  ASSERT_NE(page, nullptr);
  GUI_WINDOW *wheel = FindChild(page, LED_WHEEL_ID);
  ASSERT_NE(wheel, nullptr);
  EXPECT_EQ(wheel->Rect.Right - wheel->Rect.Left, LED_WHEEL_SIDE);
  for (UINT32 k = 0; k < 8; k++) {
    GUI_WINDOW *preset = FindChild(page, LED_PRESET_ID_BASE + k);
    ASSERT_NE(preset, nullptr) << k;
    EXPECT_EQ(SwatchColour(preset), gLedPresetColours[k]) << k;
  }
  GUI_WINDOW *current = FindChild(page, LED_CURRENT_SWATCH_ID), *fresh = FindChild(page, LED_NEW_SWATCH_ID);
  ASSERT_NE(current, nullptr);
  ASSERT_NE(fresh, nullptr);
  EXPECT_GT(fresh->Rect.Top, current->Rect.Top);  // "New" below "Current"
  EXPECT_EQ(SwatchColour(current), 0xFFFFFFFFu);
  // The wheel at full brightness: red to the right of the centre, white in it, and outside
  // the circle the panel it sits on, as just left of the wheel.
  INT32 at[2];
  ClientToScreen(wheel, 0, 0, at);
  EXPECT_EQ(Rgb(Display().Pixel(at[0] + 127, at[1] + 128)), 0xFFFFFFFFu);
  const uint32_t right = Rgb(Display().Pixel(at[0] + 250, at[1] + 128));
  EXPECT_GT((right >> 16) & 0xFF, 0xF0u);
  EXPECT_LT(right & 0xFF, 0x20u);
  EXPECT_EQ(Rgb(Display().Pixel(at[0] + 2, at[1] + 2)), Rgb(Display().Pixel(at[0] - 2, at[1] + 2)));
  EXPECT_EQ(Rgb(Display().Pixel(at[0] + LED_WHEEL_SIDE - 3, at[1] + LED_WHEEL_SIDE - 3)), Rgb(Display().Pixel(at[0] - 2, at[1] + 2)));
  // Seven modes by default, each a radio button; the group holds the current one.
  GUI_WINDOW *modes = FindChild(page, LED_MODE_GROUP_ID);
  ASSERT_NE(modes, nullptr);
  EXPECT_EQ(modes->UserData, 7u);
  EXPECT_EQ(modes->Value, 0u);
  EXPECT_EQ(LedModeIconId(7), 0u);  // the icon string ends at value 6
}

TEST_F(LedWindowsTest, WheelDragPreviewsOnNewAndTheLedsFollowOnRelease) {
  GUI_WINDOW *page = OpenLed();
  ASSERT_NE(page, nullptr);
  GUI_WINDOW *wheel = FindChild(page, LED_WHEEL_ID), *fresh = FindChild(page, LED_NEW_SWATCH_ID);
  const size_t shown = led_.Colours().size();
  // A click outside the circle changes nothing.
  SendMessage(wheel, GUI_MSG_BUTTON1_DOWN, 2, 2);
  SendMessage(wheel, GUI_MSG_BUTTON1_UP, 2, 2);
  Drain();
  EXPECT_EQ(led_.Colours().size(), shown);
  EXPECT_EQ(SwatchColour(fresh), 0xFFFFFFFFu);
  // Pressed at the centre, dragged right to full red: "New" follows, the LEDs wait.
  SendMessage(wheel, GUI_MSG_BUTTON1_DOWN, 127, 128);
  Drain();
  SendMessage(wheel, GUI_MSG_MOUSE_MOVE, 200, 128);
  Drain();
  SendMessage(wheel, GUI_MSG_MOUSE_MOVE, 254, 128);
  Drain();
  const uint32_t previewed = SwatchColour(fresh);
  EXPECT_GT((previewed >> 16) & 0xFF, 0xF0u);
  EXPECT_LT(previewed & 0xFF, 0x20u);
  EXPECT_EQ(led_.Colours().size(), shown);
  EXPECT_EQ(SwatchColour(FindChild(page, LED_CURRENT_SWATCH_ID)), 0xFFFFFFFFu);
  SendMessage(wheel, GUI_MSG_BUTTON1_UP, 254, 128);
  Drain();
  ASSERT_GT(led_.Colours().size(), shown);
  EXPECT_EQ(led_.Colour(), previewed);
}

TEST_F(LedWindowsTest, PresetClickAndModeButtonReachTheLeds) {
  GUI_WINDOW *page = OpenLed();
  ASSERT_NE(page, nullptr);
  GUI_WINDOW *preset = FindChild(page, LED_PRESET_ID_BASE + 3);
  SendMessage(preset, GUI_MSG_BUTTON1_UP, 4, 4);
  Drain();
  EXPECT_EQ(led_.Colour(), 0xFF0000FFu);
  EXPECT_EQ(SwatchColour(FindChild(page, LED_NEW_SWATCH_ID)), 0xFF0000FFu);
  GUI_HSV blue;
  ConvertRgbToHsv(&blue, 0xFF0000FF);
  EXPECT_EQ(FindChild(page, LED_WHEEL_ID)->Value, blue.Hue | (UINT32)blue.Saturation << 8 | (UINT32)blue.Value << 16);
  // Enter on a focused preset acts as a click.
  GUI_WINDOW *red = FindChild(page, LED_PRESET_ID_BASE + 1);
  SetFocus(red);
  SendMessage(red, GUI_MSG_KEY, GUI_KEY_ENTER, 0);
  Drain();
  EXPECT_EQ(led_.Colour(), 0xFFFF0000u);
  // The third radio button: the LEDs get that option's mode.
  GUI_WINDOW *modes = FindChild(page, LED_MODE_GROUP_ID);
  GUI_WINDOW *third = FindChild(modes, GUI_RADIO_BUTTON_ID_BASE + 2);
  ASSERT_NE(third, nullptr);
  SendMessage(third, GUI_MSG_KEY, GUI_KEY_SPACE, 0);
  Drain();
  EXPECT_EQ(modes->Value, 2u);
  EXPECT_EQ(led_.Mode(), 2);
}

// The brightness bar under the wheel: its track runs from black to the colour at full
// brightness, a click sets the brightness at once, a knob drag previews on "New" and the LEDs
// follow on release; the wheel repaints for the new brightness.
TEST_F(LedWindowsTest, BrightnessBarDimsTheColour) {
  GUI_WINDOW *page = OpenLed();
  ASSERT_NE(page, nullptr);
  GUI_WINDOW *bar = FindChild(page, LED_BRIGHTNESS_BAR_ID), *wheel = FindChild(page, LED_WHEEL_ID);
  ASSERT_NE(bar, nullptr);
  GUI_WINDOW *knob = FindChild(bar, LED_BRIGHTNESS_KNOB_ID);
  ASSERT_NE(knob, nullptr);
  EXPECT_GT(bar->Rect.Top, wheel->Rect.Bottom);
  EXPECT_EQ(knob->Rect.Left, 255);  // white: full brightness
  const INT32 hot = (knob->Rect.Right - knob->Rect.Left) / 2;
  SendMessage(FindChild(page, LED_PRESET_ID_BASE + 1), GUI_MSG_BUTTON1_UP, 4, 4);  // red
  Drain();
  // A click at brightness 128: the LEDs and "New" dim at once, the wheel's centre turns grey.
  const size_t shown = led_.Colours().size();
  SendMessage(bar, GUI_MSG_BUTTON1_DOWN, (UINT64)(128 + hot), 4);
  SendMessage(bar, GUI_MSG_BUTTON1_UP, (UINT64)(128 + hot), 4);
  Drain();
  ASSERT_GT(led_.Colours().size(), shown);
  EXPECT_EQ(led_.Colour(), ConvertHsvToRgb(0, 255, 128));
  EXPECT_EQ(SwatchColour(FindChild(page, LED_NEW_SWATCH_ID)), ConvertHsvToRgb(0, 255, 128));
  EXPECT_EQ(knob->Rect.Left, 128);
  INT32 at[2];
  ClientToScreen(bar, hot, (bar->Rect.Bottom - bar->Rect.Top) / 2, at);
  EXPECT_EQ(Rgb(Display().Pixel(at[0], at[1])), 0xFF000000u);
  EXPECT_EQ(Rgb(Display().Pixel(at[0] + 255, at[1])), 0xFFFF0000u);
  EXPECT_EQ((wheel->Value >> 16) & 0xFF, 128u);
  ClientToScreen(wheel, 127, 128, at);
  EXPECT_EQ(Rgb(Display().Pixel(at[0], at[1])), ConvertHsvToRgb(0, 0, 128));
  // The knob dragged 100 to the left: "New" follows, the LEDs wait for the release.
  const size_t before_drag = led_.Colours().size();
  SendMessage(knob, GUI_MSG_BUTTON1_DOWN, (UINT64)hot, 4);
  Drain();
  SendMessage(knob, GUI_MSG_MOUSE_MOVE, (UINT64)(INT64)(hot - 60), 4);
  Drain();
  SendMessage(knob, GUI_MSG_MOUSE_MOVE, (UINT64)(INT64)(hot - 40), 4);  // relative to the moved knob
  Drain();
  EXPECT_EQ(knob->Rect.Left, 28);
  EXPECT_EQ(SwatchColour(FindChild(page, LED_NEW_SWATCH_ID)), ConvertHsvToRgb(0, 255, 28));
  EXPECT_EQ(led_.Colours().size(), before_drag);
  SendMessage(knob, GUI_MSG_BUTTON1_UP, (UINT64)hot, 4);
  Drain();
  EXPECT_EQ(led_.Colour(), ConvertHsvToRgb(0, 255, 28));
  // Dragged past the left end it stops at 0.
  SendMessage(knob, GUI_MSG_BUTTON1_DOWN, (UINT64)hot, 4);
  SendMessage(knob, GUI_MSG_MOUSE_MOVE, (UINT64)(INT64)(hot - 200), 4);
  SendMessage(knob, GUI_MSG_BUTTON1_UP, (UINT64)(INT64)(hot - 200), 4);
  Drain();
  EXPECT_EQ(knob->Rect.Left, 0);
  EXPECT_EQ(led_.Colour(), ConvertHsvToRgb(0, 255, 0));
}

}  // namespace
}  // namespace setup_gui_test

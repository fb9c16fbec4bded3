// The advanced frame's hardware-monitor panel over the companion's monitor page: labels
// across the panel and values in two columns, every shown item inside the panel (rows that
// do not fit wait below and come up with the wheel or a click on the scroll track), the
// option's text in place of its index, and value texts split into value, unit and note.
#include "front_end/monitor_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front_end/advanced_frame.h"
#include "front_end/settings.h"
#include "host/standins/hii_package_builder.h"
#include "host/standins/theme_plugin.h"
#include "session_fixture.h"
#include "setup_gui/gui_button.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_message.h"
#include "toolkit/message.h"
#include "toolkit/message_loop.h"
#include "toolkit/paint.h"
#include "toolkit/screen.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"

namespace setup_gui_test {
namespace {

constexpr UINT16 kMonitorPageId = 0x2A26;

EFI_STATUS EFIAPI MonitorPages(UINT16 *List) {
  List[0] = 1;
  List[1] = kMonitorPageId;
  return EFI_SUCCESS;
}

class MonitorPanelTest : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    EFI_HII_HANDLE h = engine_->MainHiiHandle();
    engine_->SetString(h, 0x10, "en-US", u"Main");
    engine_->SetString(h, 0x20, "en-US", u"Monitor");
    engine_->SetString(h, 0x40, "en-US", u"Silent");
    engine_->SetString(h, 0x41, "en-US", u"Full Speed");
    page_index_ = engine_->AddPage(kMonitorPageId, 0x20, 0);
    ((COMPANION_PAGE_PROTOCOL *)page_)->GetMonitorPages = MonitorPages;
  }
  // A question of the monitor page with its prompt; its kind decides its place.
  void Add(host::SetupQuestion q, const std::u16string &prompt) {
    q.prompt_id = next_prompt_++;
    engine_->SetString(engine_->MainHiiHandle(), q.prompt_id, "en-US", prompt);
    engine_->AddQuestion(page_index_, q);
  }
  void AddFanModes(UINT32 count) {
    for (UINT32 i = 0; i < count; i++) {
      host::SetupQuestion mode;
      mode.type = 6;
      mode.var_offset = (UINT16)(8 + i);
      mode.options = {{0, 0x40}, {1, 0x41}};
      Add(mode, u"Fan " + std::u16string(1, (char16_t)(u'1' + i)) + u" Mode");
    }
  }
  GUI_WINDOW *Panel() { return FindChild(gAdvancedFrame, GUI_MONITOR_PANEL_ID); }
  std::vector<GUI_WINDOW *> Items() {
    std::vector<GUI_WINDOW *> items;
    for (GUI_WINDOW *w = Panel()->FirstChild; w != nullptr; w = w->Next) items.push_back(w);
    return items;
  }
  // Every shown item lies inside the panel's client area; the count of shown items.
  size_t ExpectShownInside() {
    GUI_WINDOW *panel = Panel();
    const INT32 width = panel->Rect.Right - panel->Rect.Left, height = panel->Rect.Bottom - panel->Rect.Top;
    size_t shown = 0;
    for (GUI_WINDOW *item : Items()) {
      if (!IsWindowVisible(item)) continue;
      shown++;
      EXPECT_GE(item->Rect.Left, 0) << std::hex << item->Id;
      EXPECT_GE(item->Rect.Top, 0) << std::hex << item->Id;
      EXPECT_LE(item->Rect.Right, width) << std::hex << item->Id;
      EXPECT_LE(item->Rect.Bottom, height) << std::hex << item->Id;
    }
    return shown;
  }
  UINT32 page_index_ = 0;
  UINT16 next_prompt_ = 0x100;
};

// Labels take a row of their own across the panel and end a half row; values alternate
// between the wide left and the narrow right column.
TEST_F(MonitorPanelTest, LabelsTakeFullRowsAndValuesTwoColumns) {
  const UINT32 L = SETUP_ITEM_KIND_LABEL, V = SETUP_ITEM_KIND_NUMERIC;
  const UINT32 kinds[] = {L, V, V, V, L, V, L};
  GUI_MONITOR_PANEL_DATA data;
  LayoutMonitorItems(kinds, 7, &data);
  struct Want {
    INT16 x, y, width, height;
    UINT16 row;
  };
  const Want want[] = {{32, 0, 416, 34, 0},   {32, 34, 248, 68, 1},  {288, 34, 152, 68, 1}, {32, 102, 248, 68, 2},
                       {32, 170, 416, 34, 3}, {32, 204, 248, 68, 4}, {32, 272, 416, 34, 5}};
  ASSERT_EQ(data.ItemCount, 7u);
  EXPECT_EQ(data.RowCount, 6u);
  for (UINT32 n = 0; n < 7; n++) {
    SCOPED_TRACE(n);
    EXPECT_EQ(data.Places[n].X, want[n].x);
    EXPECT_EQ(data.Places[n].Y, want[n].y);
    EXPECT_EQ(data.Places[n].Width, want[n].width);
    EXPECT_EQ(data.Places[n].Height, want[n].height);
    EXPECT_EQ(data.Places[n].Row, want[n].row);
    EXPECT_EQ(data.RowTop[want[n].row], want[n].y);
  }
}

TEST_F(MonitorPanelTest, ValueTextsSplitIntoValueUnitAndNote) {
  struct Case {
    const char16_t *text, *value, *unit, *note;
  } cases[] = {
      {u"45 C|max 90", u"45", u"C", u"max 90"},
      {u"1.325 V", u"1.325", u"V", u""},
      {u"1200 RPM and more", u"1200", u"RPM and ", u""},  // the unit keeps 8 characters
      {u"Silent", u"Silent", u"", u""},                   // no digit: the whole text
      {u"", u"", u"", u""},
      {u"|only a note", u"", u"", u"only a note"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    GUI_MONITOR_VALUE_TEXT out;
    SplitMonitorValue((const CHAR16 *)c.text, &out);
    EXPECT_EQ(std::u16string((const char16_t *)out.Value), c.value);
    EXPECT_EQ(std::u16string((const char16_t *)out.Unit), c.unit);
    EXPECT_EQ(std::u16string((const char16_t *)out.Note), c.note);
  }
}

// 29 values: 15 rows, more than the panel holds. What is shown stays inside the panel, the
// wheel brings the rows below up, a click below the thumb pages down, and the top comes
// back with the wheel the other way. A one-of shows its option's text.
TEST_F(MonitorPanelTest, ItemsStayInsideThePanelAndScroll) {
  AddFanModes(7);
  for (UINT32 i = 0; i < 22; i++) {
    host::SetupQuestion duty;
    duty.var_offset = (UINT16)(16 + i);
    duty.maximum = 100;
    Add(duty, u"Duty");
  }
  host::SetupQuestion grayed;  // grayed questions are not listed
  grayed.access = 3;
  Add(grayed, u"Grayed");
  StartAndEnter();
  ASSERT_NE(Panel(), nullptr);
  std::vector<GUI_WINDOW *> items = Items();
  ASSERT_EQ(items.size(), 29u);
  const size_t first = ExpectShownInside();
  EXPECT_EQ(first, 22u);  // 11 rows of 68 in 768
  EXPECT_FALSE(IsWindowVisible(FindChild(Panel(), GUI_MONITOR_ITEM_ID_BASE + 28)));

  GUI_WINDOW *last_item = FindChild(Panel(), GUI_MONITOR_ITEM_ID_BASE + 28);
  for (int notch = 0; notch < 10; notch++) SendMessage4(last_item, GUI_MSG_MOUSE_WHEEL, 0, 0, 0, 1);
  PumpMessages();
  EXPECT_TRUE(IsWindowVisible(last_item));
  EXPECT_FALSE(IsWindowVisible(FindChild(Panel(), GUI_MONITOR_ITEM_ID_BASE)));
  EXPECT_EQ(ExpectShownInside(), 21u);  // the last row holds one item
  for (int notch = 0; notch < 10; notch++) SendMessage4(Panel(), GUI_MSG_MOUSE_WHEEL, 0, 0, 0, (UINT64)-1);
  EXPECT_TRUE(IsWindowVisible(FindChild(Panel(), GUI_MONITOR_ITEM_ID_BASE)));
  // A press on the track below the thumb pages down, above it up.
  const INT32 height = Panel()->Rect.Bottom - Panel()->Rect.Top;
  SendMessage(Panel(), GUI_MSG_BUTTON1_DOWN, (UINT64)ScaleX(460), (UINT64)(height - 2));
  EXPECT_FALSE(IsWindowVisible(FindChild(Panel(), GUI_MONITOR_ITEM_ID_BASE)));
  ExpectShownInside();
  SendMessage(Panel(), GUI_MSG_BUTTON1_DOWN, (UINT64)ScaleX(460), 2);
  EXPECT_TRUE(IsWindowVisible(FindChild(Panel(), GUI_MONITOR_ITEM_ID_BASE)));

  CHAR16 text[64];
  MonitorItemValueText((SETUP_QUESTION_KEY)GetWindowUserData(FindChild(Panel(), GUI_MONITOR_ITEM_ID_BASE)), text, 64);
  EXPECT_EQ(std::u16string((const char16_t *)text), u"Silent");
  MonitorItemValueText((SETUP_QUESTION_KEY)GetWindowUserData(FindChild(Panel(), GUI_MONITOR_ITEM_ID_BASE + 7)), text, 64);
  EXPECT_EQ(std::u16string((const char16_t *)text), u"0");
}

// A screen-size change builds the items again at the new scale, still inside the panel.
TEST_F(MonitorPanelTest, ScreenSizeChangeKeepsTheItemsInside) {
  AddFanModes(7);
  StartAndEnter();
  for (auto [w, h] : {std::pair<UINT32, UINT32>{640, 480}, {1920, 1080}}) {
    gSettings->ResolutionWidth = w;
    gSettings->ResolutionHeight = h;
    ApplyResolutionSetting();
    PumpMessages();
    SCOPED_TRACE(w);
    ASSERT_EQ(Items().size(), 7u);
    EXPECT_EQ(ExpectShownInside(), 7u);
    GUI_WINDOW *right = FindChild(Panel(), GUI_MONITOR_ITEM_ID_BASE + 1);
    EXPECT_EQ(right->Rect.Left, ScaleX(288));
    EXPECT_EQ(right->Rect.Right - right->Rect.Left, ScaleX(152));
  }
}

// The monitor page's readings are text statements: each item asks the question's driver
// for a fresh reading (RefreshItem through the value record after the text, which holds the
// question id), shows the rewritten text and repaints only when it changed.
TEST_F(MonitorPanelTest, TextReadingsRefreshThroughTheirDriverAndRepaintOnChange) {
  engine_->SetLanguages({{"en-US", u"en-US", u"English"}});
  EFI_HII_HANDLE h = engine_->MainHiiHandle();
  engine_->SetString(h, 0x60, "en-US", u"46 C");
  engine_->SetString(h, 0x61, "en-US", u"1210 RPM");
  std::u16string reading = u"46 C";
  engine_->SetRefreshHandler(0x50, [&]() -> EFI_STATUS {
    engine_->SetString(h, 0x60, "en-US", reading);
    return EFI_SUCCESS;
  });
  host::SetupQuestion temperature;
  temperature.type = 3;
  temperature.size = 0;
  temperature.question_id = 0x50;
  temperature.text_two_id = 0x60;
  Add(temperature, u"CPU Temperature");
  host::SetupQuestion fan = temperature;  // no refresh handler: shown as it stands
  fan.question_id = 0x51;
  fan.text_two_id = 0x61;
  Add(fan, u"CPU Fan Speed");
  AddFanModes(1);
  StartAndEnter();
  // The value records are no items: three items, keyed by their shown index.
  ASSERT_EQ(Items().size(), 3u);
  GUI_WINDOW *item = FindChild(Panel(), GUI_MONITOR_ITEM_ID_BASE);
  GUI_WINDOW *fan_item = FindChild(Panel(), GUI_MONITOR_ITEM_ID_BASE + 1);
  CHAR16 text[64];
  MonitorItemValueText((SETUP_QUESTION_KEY)GetWindowUserData(fan_item), text, 64);
  EXPECT_EQ(std::u16string((const char16_t *)text), u"1210 RPM");
  MonitorItemValueText((SETUP_QUESTION_KEY)GetWindowUserData(FindChild(Panel(), GUI_MONITOR_ITEM_ID_BASE + 2)), text, 64);
  EXPECT_EQ(std::u16string((const char16_t *)text), u"Silent");

  RefreshMonitorItem(item);  // the first tick may paint what was never painted
  const size_t calls = engine_->RefreshCalls().size();
  EXPECT_FALSE(RefreshMonitorItem(item)) << "repainted without a change";
  ASSERT_EQ(engine_->RefreshCalls().size(), calls + 1);
  EXPECT_EQ(engine_->RefreshCalls().back().question_id, 0x50);
  EXPECT_EQ(engine_->RefreshCalls().back().action, 1u);
  EXPECT_EQ(engine_->RefreshCalls().back().in_callback, 1u);
  EXPECT_EQ(engine_->Value(SETUP_VALUE_IN_CALLBACK), 0u);  // put back after the callback
  reading = u"47 C";
  EXPECT_TRUE(RefreshMonitorItem(item));
  MonitorItemValueText((SETUP_QUESTION_KEY)GetWindowUserData(item), text, 64);
  EXPECT_EQ(std::u16string((const char16_t *)text), u"47 C");
  EXPECT_FALSE(RefreshMonitorItem(item));
  // A reading without a driver refresh is kept and not repainted again.
  RefreshMonitorItem(fan_item);
  EXPECT_FALSE(RefreshMonitorItem(fan_item));
  EXPECT_EQ(engine_->RefreshCalls().back().question_id, 0x51);
}

// With the theme's layout value 30 a group is filled behind each label and the items under
// it; an empty label is the theme's separator image 776 across the item; with the host's
// flag SETUP_VALUE_SHOW_AGESA_VERSION the values refresh every 1200 ms instead of 500.
TEST_F(MonitorPanelTest, GroupsSeparatorAndSlowRefreshFollowTheThemeAndTheHost) {
  constexpr GUI_COLOUR kGroup = 0xFF1F2B36, kSeparator = 0xFF40C040;
  host::ThemePlugin theme(host::ThemePluginConfig{20});
  theme.SetMetric(30, 1);
  std::vector<uint8_t> rgba(16 * 4 * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = 0x40, rgba[i + 1] = 0xC0, rgba[i + 2] = 0x40, rgba[i + 3] = 0xFF;
  }
  theme.AddImages({{776, host::RgbaPng(rgba, 16, 4)}});
  ASSERT_EQ(theme.Install(boot_->BootServices()), EFI_SUCCESS);
  engine_->SetValue(SETUP_VALUE_THEME_ID, 20);
  engine_->SetValue(SETUP_VALUE_SHOW_AGESA_VERSION, 1);
  engine_->SetLanguages({{"en-US", u"en-US", u"English"}});
  EFI_HII_HANDLE h = engine_->MainHiiHandle();
  engine_->SetString(h, 0x60, "en-US", u"46 C");
  engine_->SetRefreshHandler(0x50, []() -> EFI_STATUS { return EFI_SUCCESS; });
  host::SetupQuestion label;
  label.type = 2;
  label.size = 0;
  Add(label, u"Temperatures");
  host::SetupQuestion reading;
  reading.type = 3;
  reading.size = 0;
  reading.question_id = 0x50;
  reading.text_two_id = 0x60;
  Add(reading, u"CPU Temperature");
  Add(label, u"");  // a separator
  AddFanModes(1);
  StartAndEnter();
  ASSERT_EQ(Items().size(), 4u);
  ASSERT_EQ(InvalidateRect(gRootWindow, nullptr, TRUE), EFI_SUCCESS);
  PumpMessages();
  ASSERT_NE(gFrameImage, nullptr);
  auto pixel = [](INT32 x, INT32 y) { return gFrameImage->Pixels[(size_t)y * gFrameImage->Width + (size_t)x]; };
  auto origin = [](GUI_WINDOW *w, INT32 *x, INT32 *y) {
    for (*x = *y = 0; w != nullptr; w = w->Parent) *x += w->Rect.Left, *y += w->Rect.Top;
  };
  INT32 x, y;
  GUI_WINDOW *first = FindChild(Panel(), GUI_MONITOR_ITEM_ID_BASE);
  origin(first, &x, &y);
  EXPECT_EQ(pixel(x - ScaleX(4), y + ScaleY(10)), kGroup);  // the group's margin left of the label
  GUI_WINDOW *value = FindChild(Panel(), GUI_MONITOR_ITEM_ID_BASE + 1);
  INT32 vx, vy;
  origin(value, &vx, &vy);
  EXPECT_EQ(pixel(vx - ScaleX(4), vy + ScaleY(30)), kGroup);  // and beside the item under it
  GUI_WINDOW *separator = FindChild(Panel(), GUI_MONITOR_ITEM_ID_BASE + 2);
  origin(separator, &x, &y);
  const INT32 w = separator->Rect.Right - separator->Rect.Left, hgt = separator->Rect.Bottom - separator->Rect.Top;
  EXPECT_EQ(pixel(x + w / 2, y + hgt / 2), kSeparator);
  EXPECT_EQ(pixel(x + 2, y + hgt / 2), kSeparator);
  // The reading's refreshes on the machine's clock: none within 1 s, one by 1.3 s.
  auto calls = [&] {
    size_t n = 0;
    for (const auto &c : engine_->RefreshCalls()) n += c.question_id == 0x50;
    return n;
  };
  const size_t before = calls();
  machine_.Clock().Advance(1000ull * 1000 * 1000);
  PumpMessages();
  EXPECT_EQ(calls(), before);
  machine_.Clock().Advance(300ull * 1000 * 1000);
  PumpMessages();
  EXPECT_EQ(calls(), before + 1);
  ASSERT_EQ(StopSetupSession(), EFI_SUCCESS);
  theme.Detach();
}

}  // namespace
}  // namespace setup_gui_test

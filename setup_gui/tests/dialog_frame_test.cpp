// The older dialog look as the save confirmation shows it (the root's own title and question
// strings, "Yes" and "No"): with the theme's nine frame images, and without them, where a
// plain box must still stand out from a page drawn in the body colour. The hot-key legend and
// the credits get the same frame and their titles from the dialog base.
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "dialogs_fixture.h"
#include "own_strings_fixture.h"
#include "front_end/help_windows.h"
#include "themed_controls_fixture.h"
#include "host/standins/setup_engine.h"
#include "host/standins/theme_plugin.h"
#include "host/standins/theme_presets.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_dialogs.h"
#include "toolkit/api_table.h"
#include "toolkit/font.h"
#include "toolkit/host_services.h"
#include "toolkit/image_record_file.h"
#include "toolkit/own_strings.h"
#include "toolkit/raster_blit.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit/utility_scale.h"
#include "toolkit/utility_table.h"
#include "toolkit/window_class.h"

namespace setup_gui_test {
namespace {

constexpr GUI_COLOUR kEdge = 0xFFC8C8C8;   // theme colour 46
constexpr GUI_COLOUR kTitle = 0xFF40E0FF;  // theme colour 47
constexpr GUI_COLOUR kText = 0xFFFFFFFF;   // theme colour 98
constexpr UINT32 kConfirmFlags = 0x122;    // as the root asks: set 2 ("Yes", "No"), content 1

// At 1920 x 1080 the theme's frame images (drawn at their own size) meet the design insets.
class DialogFrameTest : public DialogsFixture {
 protected:
  DialogFrameTest() : DialogsFixture(SmallScreen(1920, 1080)) {}
  void SetUp() override {
    DialogsFixture::SetUp();
    ASSERT_EQ(UseEnglishOwnStrings(engine_), EFI_SUCCESS);  // the confirmation's own texts
    SetThemeCallTables((VOID *)&gGuiApiTable, (VOID *)&gGuiUtilityTable);
    std::ifstream in(FW_TEST_GLYPH_SET_FILE, std::ios::binary);
    std::vector<uint8_t> glyphs((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(LoadImageRecordFile(glyphs.data(), glyphs.size()), EFI_SUCCESS);
    ASSERT_EQ(SetUpBitmapFonts(), EFI_SUCCESS);
  }
  void TearDown() override {
    DropTheme(plugin_);
    ReleaseOwnStrings();
    DialogsFixture::TearDown();
  }
  void Use(std::unique_ptr<host::ThemePlugin> plugin) {
    plugin_ = std::move(plugin);
    plugin_->SetColour(46, kEdge);
    plugin_->SetColour(47, kTitle);
    plugin_->SetColour(98, kText);
    ASSERT_EQ(plugin_->Install(boot_->BootServices()), EFI_SUCCESS);
    ASSERT_EQ(ChooseThemePlugins(plugin_->Instance()->ThemeId, [] { return (EFI_STATUS)EFI_SUCCESS; }), EFI_SUCCESS);
    ASSERT_TRUE(gThemeIdUnder21);
  }
  GUI_COLOUR At(INT32 x, INT32 y) {
    const EFI_GRAPHICS_OUTPUT_BLT_PIXEL p = Display().Pixel((UINT32)x, (UINT32)y);
    return 0xFF000000u | (UINT32)p.Red << 16 | (UINT32)p.Green << 8 | p.Blue;
  }
  // Pixels of exactly Colour in the rows Top..Bottom of the box.
  size_t CountInRows(const GUI_WINDOW *box, INT32 top, INT32 bottom, GUI_COLOUR colour) {
    size_t n = 0;
    for (INT32 y = top; y < bottom; y++)
      for (INT32 x = box->Rect.Left; x < box->Rect.Right; x++) n += At(x, y) == colour;
    return n;
  }
  // Opens the confirmation as the root does and runs Look on the painted box; "n" closes it.
  void OpenConfirmation(const std::function<void(GUI_WINDOW *)> &look) {
    bool looked = false;
    ProbeAfter(200, [&] {
      GUI_WINDOW *box = FindDescendant(gRootWindow, GUI_MESSAGE_BOX_ID);
      ASSERT_NE(box, nullptr);
      look(box);
      looked = true;
      Type(u'n');
    });
    EXPECT_EQ(MessageBoxEx(GUI_OWN_STRING_BASE | 0x33, GUI_OWN_STRING_BASE | 0x09, kConfirmFlags, 0, nullptr, 0),
              (UINT64)GUI_MSGBOX_NO);
    EXPECT_TRUE(looked);
  }
  // The title in its band at y = 80 and the question in its rows, in their own colours.
  void ExpectTexts(GUI_WINDOW *box, GUI_COLOUR text) {
    CHAR16 title[64];
    ResolveText(box->Text, title, 64);
    EXPECT_EQ(std::u16string((const char16_t *)title), u"Save & Exit");
    const GUI_MSGBOX_DATA *data = (const GUI_MSGBOX_DATA *)GetWindowClassData(box, GUI_CLASS_MESSAGE_BOX);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::u16string((const char16_t *)data->Text), u"Are you sure?");
    const INT32 title_top = box->Rect.Top + ScaleY(80);
    EXPECT_GT(CountInRows(box, title_top, title_top + ScaleY(30), kTitle), 10u) << "no title drawn";
    const INT32 text_top = box->Rect.Top + data->TextY;
    EXPECT_GT(CountInRows(box, text_top, text_top + ScaleY(30), text), 10u) << "no question drawn";
  }

  host::SetupEngine engine_;
  std::unique_ptr<host::ThemePlugin> plugin_;
};

TEST_F(DialogFrameTest, WithoutFrameImagesAPlainBoxStandsOutFromThePage) {
  auto plugin = std::make_unique<host::ThemePlugin>(host::ThemePluginConfig{20});
  plugin->SetColour(45, kRootColour);  // the body colour is the page's
  Use(std::move(plugin));
  OpenConfirmation([&](GUI_WINDOW *box) {
    const INT32 left = box->Rect.Left + ScaleX(40), top = box->Rect.Top + ScaleY(40);
    const INT32 right = box->Rect.Right - ScaleX(40), bottom = box->Rect.Bottom - ScaleY(40);
    const INT32 mid_y = (box->Rect.Top + box->Rect.Bottom) / 2;
    EXPECT_EQ(At(left, mid_y), kEdge);
    EXPECT_EQ(At(right - 1, mid_y), kEdge);
    EXPECT_EQ(At((left + right) / 2, bottom - 1), kEdge);
    EXPECT_EQ(At(left + 3, top + 3), kRootColour);  // the theme's body colour, inside the edge
    EXPECT_EQ(At(right - 4, bottom - 4), kRootColour);
    EXPECT_EQ(At(left - 1, mid_y), kRootColour);  // the page around the box
    ExpectTexts(box, kText);
  });
}

// Without frame images a dark theme's box keeps its body colour (not a shade darker, which
// was black); the question is centred under the title over the button row, and the buttons
// the theme gives no face get a frame.
TEST_F(DialogFrameTest, PlainBoxKeepsTheBodyColourAndCentresItsText) {
  constexpr GUI_COLOUR kDarkBody = 0xFF2C3238;
  auto plugin = std::make_unique<host::ThemePlugin>(host::ThemePluginConfig{20});
  plugin->SetColour(45, kDarkBody);
  Use(std::move(plugin));
  OpenConfirmation([&](GUI_WINDOW *box) {
    const GUI_RECT r = box->Rect;
    EXPECT_EQ(At(r.Left + ScaleX(40) + 3, r.Top + ScaleY(40) + 3), kDarkBody);
    EXPECT_EQ(At(r.Right - ScaleX(40) - 4, r.Bottom - ScaleY(40) - 4), kDarkBody);
    GUI_RECT client;
    GetDialogClientRect(box, &client);
    const GUI_MSGBOX_DATA *data = (const GUI_MSGBOX_DATA *)GetWindowClassData(box, GUI_CLASS_MESSAGE_BOX);
    ASSERT_NE(data, nullptr);
    // The question's ink, left and right.
    INT32 ink_left = INT32_MAX, ink_right = -1;
    for (INT32 y = r.Top + data->TextY; y < r.Top + data->TextY + ScaleY(30); y++)
      for (INT32 x = r.Left; x < r.Right; x++)
        if (At(x, y) == kText) ink_left = std::min(ink_left, x), ink_right = std::max(ink_right, x);
    ASSERT_GE(ink_right, ink_left) << "no question drawn";
    const INT32 middle = (r.Left + r.Right) / 2;  // under the title, in the plain box's middle
    EXPECT_LE(std::abs((ink_left + ink_right) / 2 - middle), ScaleX(8));
    EXPECT_GT(ink_left - r.Left, client.Left + ScaleX(40));  // not at the client's left edge
    // "Yes" and "No" have a frame in the edge colour, the focused one in the title colour.
    GUI_WINDOW *yes = FindChild(box, GUI_MSGBOX_BUTTON_ID + 2), *no = FindChild(box, GUI_MSGBOX_BUTTON_ID + 3);
    ASSERT_NE(yes, nullptr);
    ASSERT_NE(no, nullptr);
    const INT32 no_mid_y = r.Top + (no->Rect.Top + no->Rect.Bottom) / 2;
    EXPECT_EQ(At(r.Left + no->Rect.Left, no_mid_y), kEdge);
    const INT32 yes_mid_y = r.Top + (yes->Rect.Top + yes->Rect.Bottom) / 2;
    EXPECT_EQ(At(r.Left + yes->Rect.Left, yes_mid_y), kTitle);
    // The button row is centred as the question is.
    const INT32 row_middle = r.Left + (yes->Rect.Left + no->Rect.Right) / 2;
    EXPECT_LE(std::abs(row_middle - middle), 1);
  });
}

// The lines of a text of several lines stand apart: between a line with descenders and the
// next one's capitals there are rows with no ink, a third of the font's size at least.
TEST_F(DialogFrameTest, LinesOfATextDoNotTouch) {
  Use(std::make_unique<host::ThemePlugin>(host::ThemePluginConfig{20}));
  bool looked = false;
  ProbeAfter(200, [&] {
    GUI_WINDOW *box = FindDescendant(gRootWindow, GUI_MESSAGE_BOX_ID);
    ASSERT_NE(box, nullptr);
    const GUI_MSGBOX_DATA *data = (const GUI_MSGBOX_DATA *)GetWindowClassData(box, GUI_CLASS_MESSAGE_BOX);
    ASSERT_NE(data, nullptr);
    const INT32 top = box->Rect.Top + data->TextY;
    std::vector<bool> inked;
    for (INT32 y = top; y < top + ScaleY(80); y++) inked.push_back(CountInRows(box, y, y + 1, kText) > 0);
    // Ink, then a gap, then ink again.
    size_t first_end = 0;
    while (first_end < inked.size() && !inked[first_end]) first_end++;
    while (first_end < inked.size() && inked[first_end]) first_end++;
    size_t second = first_end;
    while (second < inked.size() && !inked[second]) second++;
    EXPECT_LT(second, inked.size()) << "no second line";
    EXPECT_GE(second - first_end, (size_t)ScaleY(8));  // a third of the 24-unit font at least
    looked = true;
    Type(u'o');
  });
  EXPECT_EQ(MessageBoxEx((GUI_TEXT_REF)(UINTN)u"gjpqy gjpqy\nTHE NEXT LINE", 0, 0, 0, nullptr, 0), (UINT64)GUI_MSGBOX_OK);
  EXPECT_TRUE(looked);
}

TEST_F(DialogFrameTest, FrameImagesAroundTheBody) {
  auto plugin = std::make_unique<host::ThemePlugin>(host::ThemePresetConfig(host::ThemePreset::Legacy));
  host::ApplyThemePreset(*plugin, host::ThemePreset::Legacy);
  plugin->SetMetric(7, 1200);  // large enough for a body inside the 170 / 140 insets
  plugin->SetMetric(8, 600);
  constexpr GUI_COLOUR kBody = 0xFF2A3A4A;
  plugin->SetColour(45, kBody);
  Use(std::move(plugin));
  OpenConfirmation([&](GUI_WINDOW *box) {
    const GUI_RECT r = box->Rect;
    const INT32 mid_y = (r.Top + r.Bottom) / 2;
    EXPECT_EQ(At(r.Left, mid_y), host::kLegacyDialogFrameColour);         // left edge image
    EXPECT_EQ(At(r.Right - 1, mid_y), host::kLegacyDialogFrameColour);     // right edge image
    EXPECT_EQ(At((r.Left + r.Right) / 2, r.Bottom - 1), host::kLegacyDialogFrameColour);
    EXPECT_EQ(At(r.Left + ScaleX(170) + 1, 1 + r.Top), host::kLegacyDialogTitleColour);  // title piece
    EXPECT_EQ(At(r.Left - 1, mid_y), kRootColour);
    EXPECT_EQ(At(r.Right - ScaleX(170) - 3, r.Top + ScaleY(140) + 2), kBody);
    EXPECT_EQ(At(r.Left + ScaleX(170) + 2, r.Bottom - ScaleY(140) - 3), kBody);
    ExpectTexts(box, kText);
  });
}

// The legend and the credits open as dialogs: centred on the screen, framed, titled, their
// rows inside the client area the dialog base leaves them; Esc closes them.
TEST_F(DialogFrameTest, HotKeyLegendAndCreditsAreFramedTitledDialogs) {
  constexpr GUI_COLOUR kRowText = 0xFFF0F060;  // theme colours 69 and 70
  auto plugin = std::make_unique<host::ThemePlugin>(host::ThemePluginConfig{20});
  plugin->SetColour(45, kRootColour);
  plugin->SetColour(69, kRowText);
  plugin->SetColour(70, kRowText);
  Use(std::move(plugin));
  const struct {
    const char *what;
    EFI_STATUS (*open)();
    UINT32 id;
    std::u16string title;
  } kDialogs[] = {{"legend", OpenHotkeyLegend, LEGEND_WINDOW_ID, u"General Help"},
                  {"credits", OpenCreditsDialog, CREDITS_WINDOW_ID, u"Credits"}};
  for (const auto &dialog : kDialogs) {
    SCOPED_TRACE(dialog.what);
    bool looked = false;
    ProbeAfter(200, [&] {
      GUI_WINDOW *box = FindDescendant(gRootWindow, dialog.id);
      ASSERT_NE(box, nullptr);
      CHAR16 title[64];
      ResolveText(box->Text, title, 64);
      EXPECT_EQ(std::u16string((const char16_t *)title), dialog.title);
      const GUI_RECT r = box->Rect;
      EXPECT_LE(std::abs(r.Left + r.Right - 1920), 1);
      EXPECT_LE(std::abs(r.Top + r.Bottom - 1080), 1);
      // The plain box of the older look, with the title in its band.
      const INT32 mid_y = (r.Top + r.Bottom) / 2;
      EXPECT_EQ(At(r.Left + ScaleX(40), mid_y), kEdge);
      EXPECT_EQ(At(r.Right - ScaleX(40) - 1, mid_y), kEdge);
      EXPECT_EQ(At(r.Left + ScaleX(40) + 3, r.Top + ScaleY(40) + 3), kRootColour);
      EXPECT_GT(CountInRows(box, r.Top + ScaleY(80), r.Top + ScaleY(110), kTitle), 10u) << "no title drawn";
      // Every row's text lies inside the client area, none in the frame around it.
      GUI_RECT client;
      GetDialogClientRect(box, &client);
      const INT32 client_top = r.Top + client.Top, client_bottom = r.Top + client.Bottom;
      EXPECT_GT(CountInRows(box, client_top, client_bottom, kRowText), 100u);
      EXPECT_EQ(CountInRows(box, r.Top, client_top, kRowText), 0u);
      for (GUI_WINDOW *child = box->FirstChild; child != nullptr; child = child->Next) {
        if (child->Id == GUI_DIALOG_CLOSE_BOX_ID) continue;
        EXPECT_GE(child->Rect.Left, client.Left) << std::hex << child->Id;
        EXPECT_GE(child->Rect.Top, client.Top) << std::hex << child->Id;
        EXPECT_LE(child->Rect.Right, client.Right) << std::hex << child->Id;
        EXPECT_LE(child->Rect.Bottom, client.Bottom) << std::hex << child->Id;
      }
      if (dialog.id == CREDITS_WINDOW_ID) {
        // The first licence button has the focus and, without a face from the theme, shows
        // as a button: framed, in the title colour while focused.
        GUI_WINDOW *licence = FindChild(box, 0x7800);
        ASSERT_NE(licence, nullptr);
        EXPECT_EQ(gFocusWindow, licence);
        EXPECT_EQ(At(r.Left + licence->Rect.Left, r.Top + (licence->Rect.Top + licence->Rect.Bottom) / 2), kTitle);
      }
      looked = true;
      TypeScan(SCAN_ESC);
    });
    EXPECT_EQ(dialog.open(), EFI_SUCCESS);
    EXPECT_TRUE(looked);
    EXPECT_EQ(FindDescendant(gRootWindow, dialog.id), nullptr);
  }
}

}  // namespace
}  // namespace setup_gui_test

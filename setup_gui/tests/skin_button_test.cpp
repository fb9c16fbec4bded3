// The skinned button and the button family on a 1920x1080 screen (design units are pixels):
// the skins of each state on screen, icon placement and frames as drawn, text wrapping with
// real glyphs, clicks and keys reaching the owner from every kind of button, the preset
// buttons' looks, hints and arrow passing, and the Back button following its text.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "setup_gui/gui_button.h"
#include "setup_gui/gui_controls.h"
#include "toolkit/combo_box.h"
#include "toolkit/control_common.h"
#include "toolkit/focus.h"
#include "toolkit/font.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/image_ref.h"
#include "toolkit/skin_button.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/utility_scale.h"
#include "themed_controls_fixture.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

// With the parent at the screen origin, a button-relative pixel is found in the frame image by
// adding kX and kY.
constexpr INT32 kX = 20, kY = 20;  // where the buttons under test sit (the parent is at 0, 0)

// A solid image the test owns.
struct Solid {
  // Must be declared before image, whose initializer takes the address of these pixels. A copied
  // Solid would still point at the pixels of the one it was copied from.
  std::vector<GUI_COLOUR> pixels;
  GUI_IMAGE image;
  Solid(INT32 w, INT32 h, GUI_COLOUR c) : pixels((size_t)w * h, c), image{w, h, pixels.data(), 0, 0, 0, 0} {}
};

// Adds real glyphs and pixel readers to the themed fixture. The tests change a button, let the
// queue drain and then look at the colours in gFrameImage.
class SkinButtonTest : public ThemedControlsFixture {
 protected:
  SkinButtonTest() : ThemedControlsFixture(SmallScreen(1920, 1080)) {}
  void SetUp() override {
    ThemedControlsFixture::SetUp();
    LoadGlyphSets(FW_TEST_GLYPH_SET_FILE);
  }
  GUI_COLOUR Px(INT32 x, INT32 y) const { return gFrameImage->Pixels[(size_t)y * gFrameImage->Width + x]; }
  // Needed after a test sets Flags directly, since no message then tells the button to redraw. The
  // drain finishes the painting before pixels are read.
  void Repaint(GUI_WINDOW *w) {
    InvalidateRect(w, nullptr, FALSE);
    Drain();
  }
  // Every pixel of the button-relative rectangle has colour c, and none of the ring
  // around it (inside the button).
  void ExpectOnlyIn(GUI_RECT r, GUI_COLOUR c, INT32 w, INT32 h) {
    // Right and Bottom are exclusive, so {0, 17, 40, 20} means rows 17 to 19. The ASSERTs leave at
    // the first wrong pixel, which keeps one misplaced image from flooding the log.
    for (INT32 y = 0; y < h; y++)
      for (INT32 x = 0; x < w; x++) {
        const bool inside = x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
        if (inside) ASSERT_EQ(Px(kX + x, kY + y), c) << x << "," << y;
        else ASSERT_NE(Px(kX + x, kY + y), c) << x << "," << y;
      }
  }
  // Rows and columns (button-relative) where anything but the root colour was drawn.
  GUI_RECT Drawn(GUI_WINDOW *b) {
    // Starts inside out, so the first drawn pixel sets all four sides. If nothing was drawn, Right
    // and Bottom remain -1, which a caller can test for.
    GUI_RECT r = {INT32_MAX, INT32_MAX, -1, -1};
    const INT32 w = b->Rect.Right - b->Rect.Left, h = b->Rect.Bottom - b->Rect.Top;
    for (INT32 y = 0; y < h; y++)
      for (INT32 x = 0; x < w; x++)
        if (Px(b->Rect.Left + x, b->Rect.Top + y) != kRootColour) {
          r.Left = std::min(r.Left, x), r.Top = std::min(r.Top, y);
          // One past the last drawn pixel: a lone pixel at (3, 5) gives {3, 5, 4, 6}, and
          // differences are true widths and heights.
          r.Right = std::max(r.Right, x + 1), r.Bottom = std::max(r.Bottom, y + 1);
        }
    return r;
  }
  // Uses EXPECT because gtest's ASSERT cannot be used in a function that returns a value. Clearing
  // got_ drops what the parent heard during creation.
  GUI_WINDOW *Plain(INT32 w, INT32 h, GUI_TEXT_REF text = 0) {
    GUI_WINDOW *b = CreateSkinButtonWithText(0x42, parent_, kX, kY, w, h, text);
    EXPECT_NE(b, nullptr);
    Drain();
    got_.clear();
    return b;
  }
  UINT32 Style(GUI_WINDOW *b) { return ButtonData(b)->Style; }
};

// Gives each state a background of its own colour, so a single pixel tells which state the button
// chose, also where several flags are set together.
TEST_F(SkinButtonTest, EachStateShowsItsOwnBackground) {
  GUI_WINDOW *b = Plain(40, 20);
  // InternSkin is handed the address of the image, so each Solid is allocated by itself; elements
  // stored directly in the vector would move when it grows.
  std::vector<std::unique_ptr<Solid>> images;
  for (UINT32 s = 0; s < GUI_SKIN_STATE_COUNT; s++) {
    images.push_back(std::make_unique<Solid>(2, 2, 0xFF000010u + s));
    // GUI_SKIN_KEEP leaves a slot as it was; the second slot is the background under test.
    GUI_STATE_SKINS skins = {GUI_SKIN_KEEP, InternSkin(&images.back()->image, 0, 0), GUI_SKIN_KEEP, 0};
    ASSERT_EQ(SetStateSkins(b, s, &skins), EFI_SUCCESS);
  }
  // The last three rows fix the precedence: disabled wins over hover, pressed over focused, and
  // focused over hover.
  struct Case {
    UINT32 flags, state;
  } cases[] = {
      {0, GUI_STATE_NORMAL},
      {GUI_WINDOW_FLAG_HOVER, GUI_STATE_HOVER},
      {GUI_WINDOW_FLAG_PRESSED, GUI_STATE_PRESSED},
      {GUI_WINDOW_FLAG_DISABLED, GUI_STATE_DISABLED},
      {GUI_WINDOW_FLAG_FOCUSED, GUI_STATE_FOCUSED},
      {GUI_WINDOW_FLAG_CHECKED, GUI_STATE_CHECKED},
      {GUI_WINDOW_FLAG_DISABLED | GUI_WINDOW_FLAG_HOVER, GUI_STATE_DISABLED},
      {GUI_WINDOW_FLAG_PRESSED | GUI_WINDOW_FLAG_FOCUSED, GUI_STATE_PRESSED},
      {GUI_WINDOW_FLAG_FOCUSED | GUI_WINDOW_FLAG_HOVER, GUI_STATE_FOCUSED},
  };
  const UINT32 kStateFlags = GUI_WINDOW_FLAG_HOVER | GUI_WINDOW_FLAG_PRESSED | GUI_WINDOW_FLAG_DISABLED |
                             GUI_WINDOW_FLAG_FOCUSED | GUI_WINDOW_FLAG_CHECKED;
  for (const Case &c : cases) {
    // Only the state bits are exchanged. The other flags of the window, such as its visibility,
    // have to survive or nothing would be painted.
    b->Flags = (b->Flags & ~kStateFlags) | c.flags;
    Repaint(b);
    // Stretched (background mode 1) over the whole button, corners included.
    EXPECT_EQ(Px(kX, kY), 0xFF000010u + c.state) << c.flags;
    // The last pixel of a 40 by 20 button. The source image is only 2 by 2, so finding its colour
    // here shows that it was stretched.
    EXPECT_EQ(Px(kX + 39, kY + 19), 0xFF000010u + c.state) << c.flags;
  }
  // A real press shows the pressed skin until the release.
  b->Flags &= ~kStateFlags;
  // From here the state comes from messages instead of flags set by hand, which also covers the
  // button's own handling of a press.
  SendMessage(b, GUI_MSG_BUTTON1_DOWN, 0, 0);
  Drain();
  EXPECT_EQ(Px(kX + 5, kY + 5), 0xFF000010u + GUI_STATE_PRESSED);
  SendMessage(b, GUI_MSG_BUTTON1_UP, 0, 0);
  Drain();
  EXPECT_EQ(Px(kX + 5, kY + 5), 0xFF000010u + GUI_STATE_FOCUSED);  // the press took the focus
}

// The 6 by 4 icon is placed in a 40 by 20 button. Centred it starts at (40 - 6) / 2 = 17 and (20 -
// 4) / 2 = 8; right and bottom aligned it starts at 34 and 16.
TEST_F(SkinButtonTest, IconPlacedByAlignmentAndMode) {
  Solid icon(6, 4, 0xFF00C000);
  struct Case {
    UINT32 alignment;
    UINT16 mode;
    GUI_RECT where;
  } cases[] = {
      {GUI_ALIGN_LEFT | GUI_ALIGN_TOP, 0, {0, 0, 6, 4}},
      {GUI_ALIGN_RIGHT | GUI_ALIGN_BOTTOM, 0, {34, 16, 40, 20}},
      {GUI_ALIGN_CENTRE | GUI_ALIGN_MIDDLE, 0, {17, 8, 23, 12}},
      {0, 0, {17, 8, 23, 12}},  // any other alignment centres
      {GUI_ALIGN_LEFT | GUI_ALIGN_TOP, GUI_ICON_MODE_STRETCH, {0, 0, 40, 20}},
      {GUI_ALIGN_CENTRE | GUI_ALIGN_BOTTOM, GUI_ICON_MODE_FILL, {0, 16, 40, 20}},  // wider than high: full width
  };
  GUI_WINDOW *b = Plain(40, 20);
  GUI_STATE_SKINS skins = {GUI_SKIN_KEEP, GUI_SKIN_KEEP, InternSkin(&icon.image, 0, 0), 0};
  ASSERT_EQ(SetStateSkins(b, GUI_SKIN_STATE_ALL, &skins), EFI_SUCCESS);
  for (const Case &c : cases) {
    // Alignment and mode are both sent for each row, because the button keeps the values of the
    // row before.
    SendMessage(b, GUI_MSG_SET_TEXT_ALIGN, 255, c.alignment);
    SendMessage(b, GUI_MSG_SET_ICON_MODE, c.mode, 0);
    Drain();
    SCOPED_TRACE(c.alignment);
    ExpectOnlyIn(c.where, 0xFF00C000, 40, 20);
  }
}

// Goes through the frame variants on one button, so each step also shows that the settings of the
// step before are replaced or ignored.
TEST_F(SkinButtonTest, FramesNestedOrAsAnUnderline) {
  GUI_WINDOW *b = Plain(40, 20);
  constexpr GUI_COLOUR kFrame = 0xFFC00000;
  SendMessage4(b, GUI_MSG_SET_FRAME, GUI_SKIN_STATE_ALL, 3, kFrame, 0);
  Repaint(b);
  // Checks three columns at the left edge and the diagonal (39, 19), (38, 18), (37, 17) at the
  // corner: a width of 3 is three outlines, each one pixel further in.
  for (INT32 i = 0; i < 3; i++) {
    EXPECT_EQ(Px(kX + i, kY + 10), kFrame);
    EXPECT_EQ(Px(kX + 39 - i, kY + 19 - i), kFrame);
  }
  EXPECT_NE(Px(kX + 3, kY + 10), kFrame);
  // A frame of its own size at the client origin.
  SendMessage(b, GUI_MSG_SET_FRAME_SIZE, 20, 10);
  Drain();
  // The frame now covers 20 by 10, so its last pixel is (19, 9), and the corner of the button
  // itself is bare again.
  EXPECT_EQ(Px(kX + 19, kY + 9), kFrame);
  EXPECT_NE(Px(kX + 39, kY + 19), kFrame);
  // Style 1: a bar as high as the width at the bottom, over the whole button without icon
  // or text.
  SendMessage4(b, GUI_MSG_SET_FRAME, GUI_SKIN_STATE_ALL, 3, kFrame, GUI_FRAME_STYLE_UNDERLINE);
  Repaint(b);
  // The bar fills rows 17 to 19 over all 40 columns; the 20 by 10 frame size sent earlier does not
  // shorten it.
  ExpectOnlyIn({0, 17, 40, 20}, kFrame, 40, 20);
  // Width 0: no frame at all.
  SendMessage4(b, GUI_MSG_SET_FRAME, GUI_SKIN_STATE_ALL, 0, kFrame, 0);
  Repaint(b);
  // Right is still at its starting value, so the button drew nothing: with no skins, text or frame
  // it lets the root colour through.
  EXPECT_EQ(Drawn(b).Right, -1);
}

// Compares the drawn area with measured text sizes, once as a single line and once wrapped. The
// button is wide enough for the whole text, so the break comes from the setting and not from a
// lack of room.
TEST_F(SkinButtonTest, LongTextWrapsAtItsFirstSpace) {
  const CHAR16 *text = u"Load Profile";
  // Has to be the size the button uses, otherwise the measured widths could not be compared with
  // what is drawn.
  const GUI_FONT font = MakeFont(ScaleY(24), 0xFFFFFFFF);
  INT32 whole[2], word[2];
  MeasureInFont(text, &font, whole);
  MeasureInFont(u"Profile", &font, word);
  // A precondition of the checks below: one line and two lines can only be told apart by width if
  // the whole text is wider than its longest word.
  ASSERT_GT(whole[0], word[0]);
  GUI_WINDOW *b = Plain(whole[0] + 4, 3 * whole[1], (GUI_TEXT_REF)(UINTN)text);
  SendMessage(b, GUI_MSG_SET_TEXT_COLOUR, GUI_SKIN_STATE_ALL, 0xFFFFFFFF);
  Drain();
  const GUI_RECT one = Drawn(b);
  EXPECT_LE(one.Bottom - one.Top, whole[1]);  // fits: one line
  EXPECT_GT(one.Right - one.Left, word[0]);
  // Turns wrapping on. "Load" and "Profile" then stand on two lines, and the drawn width falls to
  // that of the wider word.
  SendMessage(b, GUI_MSG_SET_BUTTON_BYTE, 1, 0);
  Drain();
  const GUI_RECT two = Drawn(b);
  EXPECT_GT(two.Bottom - two.Top, whole[1]);  // two lines
  EXPECT_LE(two.Right - two.Left, word[0] + 1);
}

// Runs the same clicks and keys through each kind of button, which all use the id 0x42, and counts
// the commands that arrive at the parent.
TEST_F(SkinButtonTest, EveryKindOfButtonReachesItsOwner) {
  using Maker = GUI_WINDOW *(*)(GUI_WINDOW * parent);
  // The makers capture nothing, so they convert to plain function pointers and the parent is
  // passed in as an argument.
  struct Kind {
    const char *name;
    Maker make;
  } kinds[] = {
      {"skin", [](GUI_WINDOW *p) { return CreateSkinButtonWithText(0x42, p, kX, kY, 80, 30, 0); }},
      {"push", [](GUI_WINDOW *p) { return CreateButton(0x42, p, kX, kY, 80, 0, (GUI_TEXT_REF)(UINTN)u"Ok"); }},
      {"styled", [](GUI_WINDOW *p) { return CreateStyledButton(0x42, p, kX, kY, 80, 30, 0, 2100); }},
      {"toggle", [](GUI_WINDOW *p) {
         return CreateToggleButton(0x42, p, kX, kY, 80, 30, (GUI_TEXT_REF)(UINTN)u"On", (GUI_TEXT_REF)(UINTN)u"Off",
                                   FALSE);
       }},
      {"chip", [](GUI_WINDOW *p) {
         return CreateWindow(0x42, p, kX, kY, 80, 30, 0, GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE,
                             GUI_CLASS_CHIP, nullptr);
       }},
  };
  for (const Kind &k : kinds) {
    SCOPED_TRACE(k.name);
    GUI_WINDOW *b = k.make(parent_);
    ASSERT_NE(b, nullptr);
    Drain();
    // Messages sent while the button was created must not be counted with the commands below.
    got_.clear();
    SendMessage(b, GUI_MSG_BUTTON1_DOWN, 0, 0);
    SendMessage(b, GUI_MSG_BUTTON1_UP, 0, 0);
    SendMessage(b, GUI_MSG_KEY, GUI_KEY_ENTER, 0);
    SendMessage(b, GUI_MSG_KEY, GUI_KEY_SPACE, 0);
    Drain();
    int commands = 0;
    for (const ParentRecord &r : got_) commands += r.Message == GUI_MSG_COMMAND && r.Param1 == 0x42;
    // One command for the press and release together, one for Enter and one for Space.
    EXPECT_EQ(commands, 3);
    EnableWindow(b, FALSE);
    Drain();
    got_.clear();
    SendMessage(b, GUI_MSG_BUTTON1_DOWN, 0, 0);
    SendMessage(b, GUI_MSG_BUTTON1_UP, 0, 0);
    Drain();
    EXPECT_FALSE(Got(GUI_MSG_COMMAND, 0x42));
    // The next kind takes the same id and the same place, so this one has to be gone first.
    DestroyWindow(b);
    Drain();
  }
}

// Checks position, flags, alignment, text colour and icon of three presets against one table. The
// windows are created while the table is initialised, so they all exist before the loop starts.
TEST_F(SkinButtonTest, PresetLooks) {
  UseTheme(host::ThemePreset::Dark);  // ThemeId 15: older family, no flag 20
  // Read after the theme has been chosen, since the expected colours in the table depend on it.
  const GUI_COLOUR t0 = ThemeColour(0), t5 = ThemeColour(5), t71 = ThemeColour(71);
  struct Preset {
    const char *name;
    GUI_WINDOW *window;
    GUI_RECT rect;
    bool focusable, disabled;
    UINT32 style;  // text and icon alignment bytes
    GUI_COLOUR text[GUI_SKIN_STATE_COUNT];  // normal, disabled, hover, checked, pressed, focused
    UINT32 icon[GUI_SKIN_STATE_COUNT];
  } presets[] = {
      {"tab", CreateTabButton(parent_, 100, 300, (GUI_TEXT_REF)(UINTN)u"Main"), {100, 230, 288, 300}, true, false,
       0x2323, {t71, 0xFF808080, 0xFFFFFFFF, 0xFFFFD800, 0xFFA0A0A0, 0xFFFFD800}, {1035, 1035, 1036, 1037, 1035, 1037}},
      {"title", CreatePageTitleTab(0, parent_, (GUI_TEXT_REF)(UINTN)u"Boot"), {200, 69, 388, 139}, false, true, 0x2323,
       {t5, t5, t5, t5, t5, t5}, {1035, 1035, 1035, 1035, 1035, 1035}},
      {"skin", CreateSkinButtonWithText(9, parent_, 5, 6, 70, 80, 0), {5, 6, 75, 86}, true, false, 0x0003,
       {t0, t0, t0, t0, t0, t0}, {0, 0, 0, 0, 0, 0}},
  };
  for (const Preset &p : presets) {
    SCOPED_TRACE(p.name);
    ASSERT_NE(p.window, nullptr);
    EXPECT_EQ(p.window->Rect.Left, p.rect.Left);
    EXPECT_EQ(p.window->Rect.Top, p.rect.Top);
    EXPECT_EQ(p.window->Rect.Right, p.rect.Right);
    EXPECT_EQ(p.window->Rect.Bottom, p.rect.Bottom);
    EXPECT_EQ((p.window->Flags & GUI_WINDOW_FLAG_FOCUSABLE) != 0, p.focusable);
    EXPECT_EQ((p.window->Flags & GUI_WINDOW_FLAG_DISABLED) != 0, p.disabled);
    // The low two bytes hold the alignments; the rest of the style is not compared.
    EXPECT_EQ(Style(p.window) & 0xFFFF, p.style);
    for (UINT32 s = 0; s < GUI_SKIN_STATE_COUNT; s++) {
      EXPECT_EQ(StateSkinColour(p.window, s, GuiSkinText), p.text[s]) << s;
      // Compares image pointers, so the skin has to use the theme's own image and not one that
      // merely looks the same.
      EXPECT_EQ(StateSkin(p.window, s, GuiSkinIcon)->Image, GetThemeImage(p.icon[s])) << s;
    }
  }
  // Tabs carry their icon over the full width, their text wrapped, and no frame.
  GUI_SKIN_BUTTON_DATA *tab = SkinButtonData(presets[0].window);
  EXPECT_EQ(tab->IconMode, GUI_ICON_MODE_FILL);
  EXPECT_EQ(tab->WrapText, 1);
  EXPECT_EQ(tab->IconOffsetY, 4);
  EXPECT_EQ(GetSkin(presets[0].window->StateSkins[GUI_STATE_FOCUSED].FrameSkin)->Param & 0xFF, 0u);
  // A plain skinned button shows a 3-pixel half-transparent frame when focused.
  const GUI_SKIN *focus = StateSkin(presets[2].window, GUI_STATE_FOCUSED, GuiSkinFrame);
  EXPECT_EQ(focus->Param, 3u);
  // The text colour with its alpha byte replaced: a theme colour of 0xFF102030, for example, would
  // give 0x80102030.
  EXPECT_EQ(focus->Colour, (t0 & 0xFFFFFF) | 0x80000000u);
  EXPECT_EQ(SkinButtonData(presets[2].window)->BackgroundMode, 1);
}

// Under this theme the styled look is the default, so CreateButton and CreateStyledButton have to
// end in the same window class.
TEST_F(SkinButtonTest, StyledButtonIconsFromItsImageSet) {
  UseTheme(host::ThemePreset::Modern);  // ThemeId 31: CreateButton gives a styled button
  GUI_WINDOW *b = CreateStyledButton(0x43, parent_, 0, 0, 100, 40, (GUI_TEXT_REF)(UINTN)u"Fan", 2100);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->StyleTag, 0x1101);
  EXPECT_EQ(SendMessage(b, GUI_MSG_GET_BUTTON_INDEX, 0, 0), 2u);
  EXPECT_EQ(Style(b) & 0xFFFF, 0x0505u);  // icon and text centred together
  EXPECT_EQ(StateSkin(b, GUI_STATE_NORMAL, GuiSkinBackground)->Image, GetThemeImage(1104));
  EXPECT_EQ(StateSkin(b, GUI_STATE_CHECKED, GuiSkinBackground)->Image, GetThemeImage(1105));
  // The 8 passed below is the room in characters, enough for "Fan" and its closing zero.
  CHAR16 got[8] = {};
  SendMessage(b, GUI_MSG_GET_TEXT, (UINT64)(UINTN)got, 8);
  EXPECT_EQ(std::u16string((const char16_t *)got), u"Fan");
  GUI_WINDOW *c = CreateButton(0x44, parent_, 0, 50, 100, 0, (GUI_TEXT_REF)(UINTN)u"Ok");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->ClassId, GUI_CLASS_SKIN_BUTTON);
  // The height passed in was 0, which lets the button choose its own; here that is 30.
  EXPECT_EQ(c->Rect.Bottom - c->Rect.Top, 30);
  // Outside the image set, and for a plain skinned button, there is no index.
  GUI_WINDOW *d = CreateStyledButton(0x45, parent_, 0, 100, 100, 40, 0, 3000);
  // A styled button with an image number outside the set answers 0, while the plain skinned button
  // below answers -1, so a caller can tell the two apart.
  EXPECT_EQ(SendMessage(d, GUI_MSG_GET_BUTTON_INDEX, 0, 0), 0u);
  GUI_WINDOW *e = CreateSkinButton(0x46, parent_, 0, 150, 100, 40);
  EXPECT_EQ(SendMessage(e, GUI_MSG_GET_BUTTON_INDEX, 0, 0), (UINT64)-1);
}

// Treats icon, gap and text as one block and looks for the icon at the left end of that block.
TEST_F(SkinButtonTest, PushButtonCentresIconAndText) {
  GUI_WINDOW *b = CreateButton(0x42, parent_, kX, kY, 120, 0, (GUI_TEXT_REF)(UINTN)u"Apply");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->ClassId, GUI_CLASS_PUSH_BUTTON);
  EXPECT_EQ(b->StyleTag, 0x1204);
  Solid icon(8, 8, 0xFF00C000);
  GUI_STATE_SKINS skins = {GUI_SKIN_KEEP, GUI_SKIN_KEEP, InternSkin(&icon.image, 0, 0), GUI_SKIN_KEEP};
  SetStateSkins(b, GUI_SKIN_STATE_ALL, &skins);
  Repaint(b);
  const GUI_FONT font = MakeFont(ScaleY(24), 0);
  INT32 size[2];
  MeasureInFont(u"Apply", &font, size);
  // The block is 8 for the icon, 4 for the gap and the text width. A text 48 wide would make it
  // 60, and the icon would start at (120 - 60) / 2 = 30.
  const INT32 iconX = (120 - (8 + 4 + size[0])) / 2;
  EXPECT_EQ(Px(kX + iconX, kY + 11), 0xFF00C000u);
  EXPECT_EQ(Px(kX + iconX + 7, kY + 18), 0xFF00C000u);
  // The columns just before and just after the icon must be free of its colour, which fixes its
  // place and width to the pixel.
  EXPECT_NE(Px(kX + iconX - 1, kY + 11), 0xFF00C000u);
  EXPECT_NE(Px(kX + iconX + 8, kY + 11), 0xFF00C000u);
}

// Reads the parent's record to see which hints and keys the button passes up, and in which order.
TEST_F(SkinButtonTest, HintsAndArrowsGoToTheParent) {
  GUI_WINDOW *b = Plain(40, 20);
  // Comes before the hint is set. If it sent anything, the list checked below would begin with an
  // extra 0.
  SendMessage(b, GUI_MSG_MOUSE_LEAVE, 0, 0);  // no hint yet: nothing
  SendMessage(b, GUI_MSG_SET_HINT, 77, 0);
  SendMessage(b, GUI_MSG_MOUSE_ENTER, 0, 0);
  SendMessage(b, GUI_MSG_MOUSE_LEAVE, 0, 0);
  GUI_WINDOW *other = CreateSkinButtonWithText(0x43, parent_, 100, 100, 40, 20, 0);
  SetFocus(b);  // gained: the hint; lost: 0
  SetFocus(other);
  Drain();
  // Hint messages carry the button's id in Param2, and the filter keeps those of the second button
  // out. Entering and leaving give 77 and 0, gaining and losing the focus give the same pair
  // again.
  std::vector<UINT64> hints;
  for (const ParentRecord &r : got_)
    if (r.Message == GUI_MSG_SHOW_HINT && r.Param2 == 0x42) hints.push_back(r.Param1);
  EXPECT_EQ(hints, (std::vector<UINT64>{77, 0, 77, 0}));
  // Without arrow passing the keys stay the button's; with it the parent hears of them.
  got_.clear();
  SendMessage(b, GUI_MSG_KEY, GUI_KEY_TAB, 0);
  EXPECT_FALSE(Got(GUI_MSG_PASS_ARROW, 0x42));
  SendMessage(b, GUI_MSG_SET_PASS_ARROWS, 1, 0);
  SendMessage(b, GUI_MSG_KEY, GUI_KEY_TAB, 0);
  SendMessage(b, GUI_MSG_KEY, GUI_KEY_SHIFT_TAB, 0);
  SendMessage(b, GUI_MSG_KEY, 'a', 0);
  // Here the id is in Param1 and the key in Param2, the other way round from the hints. Tab
  // arrives as Right, Shift+Tab as Left, and the letter is not passed on.
  std::vector<UINT64> keys;
  for (const ParentRecord &r : got_)
    if (r.Message == GUI_MSG_PASS_ARROW && r.Param1 == 0x42) keys.push_back(r.Param2);
  EXPECT_EQ(keys, (std::vector<UINT64>{GUI_KEY_RIGHT, GUI_KEY_LEFT}));
  EXPECT_EQ(SendMessage(b, GUI_MSG_NAVIGATE_TO, GUI_KEY_UP, 0), GUI_STATUS_REFUSED);
}

// Halves the screen in both directions and expects the stored pixel values to follow: the offset
// goes from 40, 20 to 20, 10 and the font from 24 to 12.
TEST_F(SkinButtonTest, ScreenSizeChangeRescalesTheIconOffsetAndFont) {
  GUI_WINDOW *b = Plain(40, 20);
  SendMessage(b, GUI_MSG_SET_ICON_OFFSET, 40, 20);
  const UINT64 before = gCurrentScreenSize, previous = gPreviousScreenSize;
  // Rescaling needs the old size as well as the new one, so both globals are set before the
  // message is sent.
  gPreviousScreenSize = before;
  gCurrentScreenSize = MakeScreenSize(960, 540);
  // Scaled values remembered for the old size would otherwise be used for the new one.
  ClearScaleCache();
  SendMessage(b, GUI_MSG_SCREEN_SIZE_CHANGED, 960, 540);
  EXPECT_EQ(SkinButtonData(b)->IconOffsetX, 20);
  EXPECT_EQ(SkinButtonData(b)->IconOffsetY, 10);
  EXPECT_EQ(b->Font.Size, 12);  // ScaleY(24) at 540 lines
  // These are globals, so both sizes go back and the cache is cleared once more before teardown
  // uses them.
  gCurrentScreenSize = before;
  gPreviousScreenSize = previous;
  ClearScaleCache();
}

// The button is measured around its text, so a new text changes its width. The test checks that it
// grows on both sides and keeps its centre.
TEST_F(SkinButtonTest, BackButtonStaysCentredWhenItsTextChanges) {
  UseTheme(host::ThemePreset::Classic);
  GUI_WINDOW *b = CreateBackButton(0x50, parent_);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->ClassId, gBackButtonClassId);
  const GUI_FONT font = MakeFont(ScaleY(24), 0);
  // Expects the size to follow from the text and the centre to stay at x = (40 + 340) / 2 = 190.
  // One pixel of play allows for halving an odd size.
  auto expectPlaced = [&](const CHAR16 *text) {
    INT32 size[2];
    MeasureInFont(text, &font, size);
    EXPECT_EQ(b->Rect.Right - b->Rect.Left, 24 + size[0] + 24);  // icon 1096 is 24 wide
    EXPECT_EQ(b->Rect.Bottom - b->Rect.Top, 24 + size[1] + 2);
    EXPECT_LE(std::abs((b->Rect.Left + b->Rect.Right) / 2 - 190), 1);  // theme rectangle 6: 40..340
    EXPECT_LE(std::abs((b->Rect.Top + b->Rect.Bottom) / 2 - 1020), 1);
  };
  CHAR16 shown[64];
  ButtonText(b, shown, 64);
  // If the button reports no text of its own, the expected width is worked out from the standard
  // Back text.
  if (shown[0] == 0) ResolveText(GUI_TEXT_BACK, shown, 64);
  expectPlaced(shown);
  SendMessage(b, GUI_MSG_SET_TEXT, (UINT64)(UINTN)u"Back to the main page", 0);
  expectPlaced(u"Back to the main page");
  EXPECT_EQ(StateSkinColour(b, GUI_STATE_HOVER, GuiSkinText), 0xFFFF6A00u);
  EXPECT_EQ((b->Flags & GUI_WINDOW_FLAG_FOCUSABLE), 0u);
}

}  // namespace
}  // namespace setup_gui_test

namespace setup_gui_test {
namespace {

// Adds nothing to the fixture; it only gives the tests below a suite name of their own.
class ButtonFamilyTest : public SkinButtonTest {};

// Walks along the bar with the item widths from its class data, checking where each link starts
// and whether a separator was drawn behind it.
TEST_F(ButtonFamilyTest, LinkBarSeparatesItsItemsAndPassesClicksOn) {
  constexpr INT32 kGap = 30;
  GUI_WINDOW *bar = CreateThreeLinkBar(0x300, parent_, kX, kY, 600, 40, u'|', kGap, 0x301);
  ASSERT_NE(bar, nullptr);
  Drain();
  const GUI_LINK_BAR_DATA *d = (const GUI_LINK_BAR_DATA *)GetWindowClassData(bar, GUI_CLASS_LINK_BAR);
  // Ink in the gap after an item marks a separator: after the first two, not after the last.
  INT32 end = 0;
  for (INT32 i = 0; i < 3; i++) {
    GUI_WINDOW *link = FindChild(bar, d->ChildId[i]);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->Rect.Left, end);
    // Now the start of the gap. Widths of 50, 60 and 70, for example, put the links at 0, 80 and
    // 170.
    end += d->Width[i];
    bool ink = false;
    // Stops at the bar's width of 600 so that the gap after the last item is not searched beyond
    // the bar.
    for (INT32 x = end; x < end + kGap && x < 600; x++)
      for (INT32 y = 0; y < 40; y++) ink = ink || Px(kX + x, kY + y) != kRootColour;
    EXPECT_EQ(ink, i < 2) << i;
    end += kGap;
  }
  got_.clear();
  // The ids count up from the 0x301 given to the bar, so this is the middle link. Its command
  // reaches the bar's parent under the link's own id.
  GUI_WINDOW *second = FindChild(bar, 0x302);
  SendMessage(second, GUI_MSG_BUTTON1_DOWN, 0, 0);
  SendMessage(second, GUI_MSG_BUTTON1_UP, 0, 0);
  Drain();
  EXPECT_TRUE(Got(GUI_MSG_COMMAND, 0x302));
}

// Presses the close box inside the chip, then hides the box and checks that the text moves to the
// middle.
TEST_F(ButtonFamilyTest, ChipClosesThroughItsBoxAndCentresWithoutIt) {
  GUI_WINDOW *chip = CreateWindow(0x200, parent_, kX, kY, 300, 40, (GUI_TEXT_REF)(UINTN)u"DDR5-6000",
                                  GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_CHIP, nullptr);
  ASSERT_NE(chip, nullptr);
  SendMessage(chip, GUI_MSG_SET_TEXT_COLOUR, GUI_SKIN_STATE_ALL, 0xFFFFFFFF);
  Repaint(chip);
  GUI_WINDOW *box = FindChild(chip, GUI_CHIP_CLOSE_BOX_ID);
  ASSERT_NE(box, nullptr);
  got_.clear();
  SendMessage(box, GUI_MSG_BUTTON1_DOWN, 0, 0);
  SendMessage(box, GUI_MSG_BUTTON1_UP, 0, 0);
  Drain();
  bool closed = false;
  // The parent hears from the chip, not from the box: the id is the chip's and Param2 says that it
  // was closed.
  for (const ParentRecord &r : got_) closed = closed || (r.Message == GUI_MSG_COMMAND && r.Param1 == 0x200 && r.Param2 == GUI_CHIP_CLOSED);
  EXPECT_TRUE(closed);
  // The text is white, and so is the close box's X (at 10..22) while it shows.
  auto whiteSpan = [&](INT32 from) {
    // With no white pixel the pair stays at INT32_MAX and -1, which fails the limits below instead
    // of passing by chance.
    INT32 l = INT32_MAX, r = -1;
    for (INT32 y = 0; y < 40; y++)
      for (INT32 x = from; x < 300; x++)
        if (Px(kX + x, kY + y) == 0xFFFFFFFF) l = std::min(l, x), r = std::max(r, x + 1);
    return std::make_pair(l, r);
  };
  // Searching from column 23 skips the X, so the first white pixel belongs to the text, which has
  // to start to the right of the box.
  EXPECT_GE(whiteSpan(23).first, 32);
  EXPECT_LT(whiteSpan(23).first, 60);
  // Mode 0 takes the close box away, and with it the space reserved for it on the left.
  SendMessage(chip, GUI_MSG_SET_DBLCLK_MODE, 0, 0);
  Repaint(chip);
  EXPECT_FALSE(IsWindowVisible(box));
  const auto span = whiteSpan(0);
  // Compares the left margin with the right one. The play of 6 pixels allows for the blank edges
  // of the glyphs.
  EXPECT_LE(std::abs(span.first - (300 - span.second)), 6);  // centred
}

// Draws into two surfaces of the test's own, so the results of two calls can be compared pixel by
// pixel.
TEST_F(ButtonFamilyTest, HeaderTitleSlots) {
  std::vector<GUI_COLOUR> pixels(1920 * 80, 0), other(1920 * 80, 0);
  GUI_IMAGE surface{1920, 80, pixels.data(), 0, 0, 0, 0}, second{1920, 80, other.data(), 0, 0, 0, 0};
  GUI_PAINT_CONTEXT pc = {}, pc2 = {};
  pc.Surface = &surface, pc2.Surface = &second;
  pc.Clip = pc2.Clip = {0, 0, 1920, 80};
  auto blank = [](const std::vector<GUI_COLOUR> &p) {
    return std::all_of(p.begin(), p.end(), [](GUI_COLOUR c) { return c == 0; });
  };
  gGuiApiTable.DrawHeaderText(&pc, 0);
  gGuiApiTable.DrawAdvancedModeTitle(&pc);  // no advanced frame
  EXPECT_TRUE(blank(pixels));
  // This window is what the title depends on: the same call drew nothing before it existed and
  // draws the text now.
  GUI_WINDOW *frame = CreateWindow(0xA1000000, gRootWindow, 0, 0, 100, 100, 0, GUI_WINDOW_FLAG_VISIBLE, parent_class_,
                                   nullptr);
  ASSERT_NE(frame, nullptr);
  gGuiApiTable.DrawAdvancedModeTitle(&pc);
  gGuiApiTable.DrawHeaderText(&pc2, (GUI_TEXT_REF)(UINTN)u"ADVANCED  MODE");
  EXPECT_FALSE(blank(pixels));
  EXPECT_EQ(pixels, other);
  // Spaced out and centred in the title box (712, width 413) at size 32.
  const GUI_FONT font = MakeFont(ScaleY(32), 0);
  INT32 size[2];
  // A space goes between neighbouring characters, so the two spaces of the title become five.
  MeasureInFont(u"A D V A N C E D     M O D E", &font, size);
  INT32 left = INT32_MAX, right = -1;
  for (INT32 y = 0; y < 80; y++)
    for (INT32 x = 0; x < 1920; x++)
      if (pixels[(size_t)y * 1920 + x] != 0) left = std::min(left, x), right = std::max(right, x + 1);
  // A text 313 wide, for example, would start at 712 + (413 - 313) / 2 = 762.
  const INT32 x0 = 712 + (413 - size[0]) / 2;
  EXPECT_GE(left, x0);
  EXPECT_LE(right, x0 + size[0]);
  // Being inside the box is not enough: the ink has to span nine tenths of the measured width, so
  // a smaller or cut text would fail.
  EXPECT_GT(right - left, size[0] * 9 / 10);
  // Only 31 characters of a longer text.
  std::fill(pixels.begin(), pixels.end(), 0);
  std::fill(other.begin(), other.end(), 0);
  // This text has 36 characters and the one below is its first 31. Equal pixels mean that the last
  // five were dropped before the text was centred.
  gGuiApiTable.DrawHeaderText(&pc, (GUI_TEXT_REF)(UINTN)u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij");
  gGuiApiTable.DrawHeaderText(&pc2, (GUI_TEXT_REF)(UINTN)u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcde");
  EXPECT_EQ(pixels, other);
  // The window still exists but is hidden, which is enough to stop the title from being drawn.
  ShowWindow(frame, FALSE);
  std::fill(pixels.begin(), pixels.end(), 0);
  gGuiApiTable.DrawAdvancedModeTitle(&pc);
  EXPECT_TRUE(blank(pixels));
}

}  // namespace
}  // namespace setup_gui_test

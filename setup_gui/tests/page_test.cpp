// Full-screen pages hand the screen back (also after the remembered screen or focus is
// gone), the pager's arrows and selection bounds, the tooltip at the screen's edges and
// Tokenize.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "front_end/mode_buttons.h"
#include "host/standins/hii_package_builder.h"
#include "host/standins/theme_plugin.h"
#include "toolkit/focus.h"
#include "toolkit/host_services.h"
#include "toolkit/hot_keys.h"
#include "toolkit/theme.h"
#include "toolkit/utility_scale.h"
#include "toolkit/full_screen_page.h"
#include "toolkit/tooltip.h"
#include "controls_fixture.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

// Stands in for the engine's value query: it answers 1 for the advanced-only id and 0 for every
// other. It is variadic to fit the HostGetValue slot, and it ignores whatever follows the id.
UINTN EFIAPI AdvancedOnly(UINTN Id, ...) { return Id == SETUP_VALUE_ADVANCED_ONLY ? 1 : 0; }

class PageTest : public ControlsFixture {
 protected:
  // The tests below depend on this size: page width 800, and tooltip points on the last pixels,
  // 799 and 599.
  PageTest() : ControlsFixture(SmallScreen(800, 600)) {}
};

TEST_F(PageTest, PageHandsTheScreenBackAndSurvivesAGoneScreen) {
  GUI_WINDOW *Screen = CreateWindow(0x500, gRootWindow, 0, 0, 800, 600, 0, GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_BASE, nullptr);
  // The screen must be active before the page opens, because the page returns to whatever was
  // current at that moment.
  SetActiveScreen(Screen);
  GUI_WINDOW *Page = CreateFullScreenPage(0x510, (GUI_TEXT_REF)(UINTN)u"Fans");
  ASSERT_NE(Page, nullptr);
  Drain();
  EXPECT_EQ(gCurrentScreen, Page);
  EXPECT_EQ(Page->Rect.Right, 800);
  EXPECT_NE(FindChild(Page, GUI_PAGE_BACK_ID), nullptr);
  EXPECT_EQ(gFocusWindow, FindChild(Page, GUI_PAGE_BACK_ID));
  // The command is sent straight to the page with the Back button's id as its first parameter, so
  // no mouse input is needed to leave.
  SendMessage(Page, GUI_MSG_COMMAND, GUI_PAGE_BACK_ID, 0);
  Drain();
  EXPECT_FALSE(IsWindowAlive(Page));
  EXPECT_EQ(gCurrentScreen, Screen);

  // The screen to return to is destroyed while the page is open.
  Page = CreateFullScreenPage(0x511, 0);
  Drain();
  DestroyWindow(Screen);
  // Created right after the destroy and before the page closes, so that it can take over the slot
  // the old screen held. Created any later, it could not catch a page that compares only the
  // remembered pointer.
  GUI_WINDOW *Reused = CreateWindow(0x501, gRootWindow, 0, 0, 10, 10, 0, 0, GUI_CLASS_BASE, nullptr);
  // Leaves by a close request instead of the Back command, so both ways out of a page are covered.
  SendMessage(Page, GUI_MSG_CLOSE_REQUEST, 0, 0);
  Drain();
  EXPECT_FALSE(IsWindowAlive(Page));
  EXPECT_NE(gCurrentScreen, Reused);  // a window in the old slot is not taken for the old screen
}

TEST_F(PageTest, PagerArrowsFollowTheSelection) {
  // Three pages, indexes 0 to 2, with the first selected at the start. That is why Previous is
  // hidden and Next is visible before any command.
  GUI_WINDOW *Pager = CreatePager(0x520, 0, 3, 1, 0);
  ASSERT_NE(Pager, nullptr);
  Drain();
  GUI_WINDOW *Previous = FindChild(Pager, GUI_PAGER_PREVIOUS_ID), *Next = FindChild(Pager, GUI_PAGER_NEXT_ID);
  ASSERT_NE(Previous, nullptr);
  ASSERT_NE(Next, nullptr);
  EXPECT_EQ(Previous->Flags & GUI_WINDOW_FLAG_VISIBLE, 0u);
  EXPECT_NE(Next->Flags & GUI_WINDOW_FLAG_VISIBLE, 0u);
  EXPECT_NE(FindChild(Pager, GUI_PAGER_FRAME_ID_BASE), nullptr);
  SendMessage(Pager, GUI_MSG_COMMAND, GUI_PAGER_NEXT_ID, 0);
  SendMessage(Pager, GUI_MSG_COMMAND, GUI_PAGER_NEXT_ID, 0);
  // The selection goes 0, 1, 2 with the first two commands; this third one must leave it at 2
  // instead of wrapping to 0 or reaching 3.
  SendMessage(Pager, GUI_MSG_COMMAND, GUI_PAGER_NEXT_ID, 0);  // stays on the last page
  EXPECT_EQ(SendMessage(Pager, GUI_MSG_PAGER_GET_SELECTED, 0, 0), 2u);
  EXPECT_EQ(Next->Flags & GUI_WINDOW_FLAG_VISIBLE, 0u);
  EXPECT_NE(Previous->Flags & GUI_WINDOW_FLAG_VISIBLE, 0u);
  // Button ids count up from the base by page index, so base + 2 is the button of the selected
  // last page.
  EXPECT_NE(FindChild(Pager, GUI_PAGER_BUTTON_ID_BASE + 2)->Flags & GUI_WINDOW_FLAG_CHECKED, 0u);
  EXPECT_EQ(SendMessage(Pager, GUI_MSG_PAGER_SELECT, 3, 0), EFI_INVALID_PARAMETER);
  // The cast turns -1 into the largest 64-bit value, which a signed comparison against the page
  // count would let through. As with 3, one past the last index, the call must fail and leave the
  // selection at 2.
  EXPECT_EQ(SendMessage(Pager, GUI_MSG_PAGER_SELECT, (UINT64)-1, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(SendMessage(Pager, GUI_MSG_PAGER_GET_SELECTED, 0, 0), 2u);
  EXPECT_EQ(SendMessage(Pager, GUI_MSG_PAGER_GET_CARD_CLASS, 0, 0), (UINT64)GUI_CLASS_CARD_FRAME);
}

TEST_F(PageTest, TooltipStaysOnTheScreenAtEveryEdge) {
  // The middle of each edge, then two opposite corners. Right and Bottom are exclusive, so a tip
  // may end at exactly 800 or 600.
  const struct { INT32 X, Y; } Points[] = {{0, 300}, {799, 300}, {400, 0}, {400, 599}, {0, 0}, {799, 599}};
  for (const auto &P : Points) {
    // Packs the point into one number for the failure message: 799, 300 reads as 799300. Y stays
    // below 1000, so the two parts cannot mix.
    SCOPED_TRACE(P.X * 1000 + P.Y);
    GUI_WINDOW *Tip = ShowTooltip(P.X, P.Y, (GUI_TEXT_REF)(UINTN)u"Fan speed\nThe speed the fan runs at when the sensor reads this temperature.");
    ASSERT_NE(Tip, nullptr);
    EXPECT_GE(Tip->Rect.Left, 0);
    EXPECT_GE(Tip->Rect.Top, 0);
    EXPECT_LE(Tip->Rect.Right, 800);
    EXPECT_LE(Tip->Rect.Bottom, 600);
    GUI_TOOLTIP_DATA *Data = (GUI_TOOLTIP_DATA *)GetWindowClassData(Tip, GUI_CLASS_TOOLTIP);
    ASSERT_NE(Data->Title, nullptr);
    EXPECT_EQ(std::u16string((const char16_t *)Data->Title), u"Fan speed");
  }
  // The first line has 37 characters against 9 for "Fan speed", so it is not split off as a title
  // and Title stays null.
  GUI_WINDOW *Tip = ShowTooltip(10, 10, (GUI_TEXT_REF)(UINTN)u"A first line far longer than nineteen\nsecond");
  ASSERT_NE(Tip, nullptr);
  EXPECT_EQ(((GUI_TOOLTIP_DATA *)GetWindowClassData(Tip, GUI_CLASS_TOOLTIP))->Title, nullptr);
  // The loop above dismissed none of its six tips, so finding the newest one under the shared id
  // shows that it replaced them.
  EXPECT_EQ(FindChild(gRootWindow, GUI_TOOLTIP_ID), Tip);  // one at a time
  SendMessage(Tip, GUI_MSG_BUTTON0_DOWN + 1, 0, 0);
  Drain();
  EXPECT_FALSE(IsWindowAlive(Tip));
  EXPECT_EQ(ShowTooltip(10, 10, 0), nullptr);
}

// With a theme above 30 a page gets the two mode buttons in place of its title and Back
// (the flash page keeps them); the easy-mode button hands the screen to the easy-mode page.
TEST_F(PageTest, ThemesAboveThirtyTakeTheModeButtons) {
  constexpr uint32_t kTheme = 41;
  host::ThemePlugin theme(host::ThemePluginConfig{kTheme});
  host::ImagePackageBuilder images;
  // Maps each theme image id to its place in the package, counted from 1 as HII image ids are. The
  // four images get 1 to 4, and 5 is passed along with the map.
  std::map<uint32_t, UINTN> index;
  UINTN n = 0;
  for (uint32_t id : {SETUP_MODE_IMAGE_EASY, SETUP_MODE_IMAGE_EASY_HOT, SETUP_MODE_IMAGE_ADVANCED,
                      SETUP_MODE_IMAGE_ADVANCED_HOT}) {
    // The id goes into the colour so that no two images are alike. The width of 120 is what the
    // button's width is checked against below.
    images.Png(host::SolidPng(120, 40, 0xFF000000u | id));
    index[id] = ++n;
  }
  images.End();
  theme.SetPackageList(host::BuildPackageList({images.Build()}), index, (uint32_t)n + 1);
  theme.SetMetric(SETUP_MODE_METRIC_X, 500);
  theme.SetMetric(SETUP_MODE_METRIC_Y, 10);
  // An offset from the first button and not a position: 500 + 200 puts the advanced button at 700,
  // before scaling.
  theme.SetMetric(SETUP_MODE_METRIC_ADVANCED_DX, 200);
  ASSERT_EQ(theme.Install(boot_->BootServices()), EFI_SUCCESS);
  ASSERT_EQ(ChooseThemePlugins(kTheme, [] { return EFI_SUCCESS; }), EFI_SUCCESS);
  gCreatePageModeButtons = CreateModeButtons;

  // Easy starts hidden and Advanced is the active screen, so ending on Easy proves that the button
  // chose the target and the page did not just return to where it came from.
  GUI_WINDOW *Easy = CreateWindow(GUI_EASY_MODE_PAGE_ID, gRootWindow, 0, 0, 800, 600, 0, 0, GUI_CLASS_BASE, nullptr);
  GUI_WINDOW *Advanced = CreateWindow(GUI_ADVANCED_FRAME_ID, gRootWindow, 0, 0, 800, 600, 0, GUI_WINDOW_FLAG_VISIBLE,
                                      GUI_CLASS_BASE, nullptr);
  SetActiveScreen(Advanced);
  GUI_WINDOW *Flash = CreateFullScreenPage(GUI_FLASH_PAGE_ID, (GUI_TEXT_REF)(UINTN)u"Update");
  Drain();
  EXPECT_NE(FindChild(Flash, GUI_PAGE_BACK_ID), nullptr);
  EXPECT_NE(FindChild(Flash, GUI_PAGE_TITLE_ID), nullptr);
  EXPECT_EQ(FindChild(Flash, GUI_PAGE_TO_EASY_MODE), nullptr);
  DestroyWindow(Flash);
  Drain();

  GUI_WINDOW *Page = CreateFullScreenPage(0x512, (GUI_TEXT_REF)(UINTN)u"Fans");
  Drain();
  EXPECT_EQ(FindChild(Page, GUI_PAGE_BACK_ID), nullptr);
  EXPECT_EQ(FindChild(Page, GUI_PAGE_TITLE_ID), nullptr);
  GUI_WINDOW *ToEasy = FindChild(Page, GUI_PAGE_TO_EASY_MODE);
  GUI_WINDOW *ToAdvanced = FindChild(Page, GUI_PAGE_TO_ADVANCED);
  ASSERT_NE(ToEasy, nullptr);
  ASSERT_NE(ToAdvanced, nullptr);
  EXPECT_EQ(ToEasy->Rect.Left, ScaleX(500));
  EXPECT_EQ(ToEasy->Rect.Top, ScaleY(10));
  EXPECT_EQ(ToEasy->Rect.Right - ToEasy->Rect.Left, ScaleX(120));
  EXPECT_EQ(ToAdvanced->Rect.Left, ScaleX(700));
  EXPECT_EQ(ToEasy->Flags & GUI_WINDOW_FLAG_FOCUSABLE, 0u);
  // Press and release go to the button itself, so its own click handling is exercised and not only
  // the page's command handler.
  SendMessage(ToEasy, GUI_MSG_BUTTON1_DOWN, 0, 0);
  SendMessage(ToEasy, GUI_MSG_BUTTON1_UP, 0, 0);
  Drain();
  EXPECT_FALSE(IsWindowAlive(Page));
  EXPECT_EQ(gCurrentScreen, Easy);

  // An engine that offers the advanced mode only: the advanced-mode button alone.
  SETUP_HOST_SERVICES services = {};
  services.HostGetValue = AdvancedOnly;
  // The table is a local with one slot filled. The global pointer has to be cleared before the
  // test returns, or it would be left pointing into a dead stack frame.
  gHostServices = &services;
  Page = CreateFullScreenPage(0x513, (GUI_TEXT_REF)(UINTN)u"Fans");
  Drain();
  EXPECT_EQ(FindChild(Page, GUI_PAGE_TO_EASY_MODE), nullptr);
  EXPECT_NE(FindChild(Page, GUI_PAGE_TO_ADVANCED), nullptr);
  EXPECT_EQ(FindChild(Page, GUI_PAGE_BACK_ID), nullptr);
  gHostServices = nullptr;

  gCreatePageModeButtons = nullptr;
  // The plugin is a local too, so it is detached and the toolkit's choice forgotten before it goes
  // out of scope.
  theme.Detach();
  ForgetThemePlugins();
}

// The page's header follows the active theme's id, whatever the theme instance's address:
// up to 20 the Back button alone, 21 to 30 the title and Back, above 30 the mode buttons
// (the theme offers their images in every case).
TEST_F(PageTest, PageHeaderFollowsTheThemeId) {
  // 14 and 20 lie in the lowest band, with 20 its upper limit; 25 is in the middle one and 41
  // above 30. The mode flag stands for both mode buttons, which appear or stay away together.
  const struct {
    uint32_t theme;
    bool title, back, mode;
  } kCases[] = {{14, false, true, false}, {20, false, true, false}, {25, true, true, false}, {41, false, false, true}};
  gCreatePageModeButtons = CreateModeButtons;
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.theme);
    // Built anew on each turn, possibly at the same address with a different id, so a header
    // choice remembered by address would fail here.
    host::ThemePlugin theme(host::ThemePluginConfig{c.theme});
    host::ImagePackageBuilder images;
    std::map<uint32_t, UINTN> index;
    UINTN n = 0;
    for (uint32_t id : {SETUP_MODE_IMAGE_EASY, SETUP_MODE_IMAGE_EASY_HOT, SETUP_MODE_IMAGE_ADVANCED,
                        SETUP_MODE_IMAGE_ADVANCED_HOT, 1285u}) {
      images.Png(host::SolidPng(120, 40, 0xFF000000u | id));
      index[id] = ++n;
    }
    images.End();
    theme.SetPackageList(host::BuildPackageList({images.Build()}), index, (uint32_t)n + 1);
    ASSERT_EQ(theme.Install(boot_->BootServices()), EFI_SUCCESS);
    ASSERT_EQ(ChooseThemePlugins(c.theme, [] { return EFI_SUCCESS; }), EFI_SUCCESS);
    GUI_WINDOW *Page = CreateFullScreenPage(0x514, (GUI_TEXT_REF)(UINTN)u"Fans");
    Drain();
    ASSERT_NE(Page, nullptr);
    EXPECT_EQ(FindChild(Page, GUI_PAGE_TITLE_ID) != nullptr, c.title);
    EXPECT_EQ(FindChild(Page, GUI_PAGE_BACK_ID) != nullptr, c.back);
    EXPECT_EQ(FindChild(Page, GUI_PAGE_TO_ADVANCED) != nullptr, c.mode);
    EXPECT_EQ(FindChild(Page, GUI_PAGE_TO_EASY_MODE) != nullptr, c.mode);
    // The page goes while its theme is still installed, and before the next turn opens another
    // page with the same id.
    DestroyWindow(Page);
    Drain();
    theme.Detach();
    ForgetThemePlugins();
  }
  gCreatePageModeButtons = nullptr;
}

TEST_F(PageTest, TokenizeSplitsInPlace) {
  // A writable array, because the split changes the text itself; a string literal could not be
  // used here.
  CHAR16 Text[] = u"a,,b;c";
  std::u16string Parts;
  // Only the first call passes the text; null continues from the remembered place. The empty piece
  // between the two commas is skipped, so "a,,b;c" gives a, b and c.
  for (CHAR16 *T = Tokenize(Text, u",;"); T != nullptr; T = Tokenize(nullptr, u",;")) Parts += std::u16string((const char16_t *)T) + u"|";
  EXPECT_EQ(Parts, u"a|b|c|");
  CHAR16 One[] = u"single";
  EXPECT_EQ(std::u16string((const char16_t *)Tokenize(One, u",")), u"single");
  // Null now continues in the most recent text, which was used up by its single token, so there is
  // nothing left to return.
  EXPECT_EQ(Tokenize(nullptr, u","), nullptr);
}

}  // namespace
}  // namespace setup_gui_test

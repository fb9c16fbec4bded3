// Control styles per theme family: a button's per-state text colours and background
// images for the message-driven families (Classic) and the directly written ones (Modern),
// and nothing without a theme.
#include <gtest/gtest.h>

#include "host/standins/setup_engine.h"
#include "host/standins/theme_presets.h"
#include "toolkit/api_table.h"
#include "toolkit/def_window_proc.h"
#include "toolkit/gui_image.h"
#include "toolkit/host_services.h"
#include "toolkit/image_ref.h"
#include "toolkit/skins.h"
#include "toolkit/theme.h"
#include "toolkit/theme_scripts.h"
#include "toolkit/theme_style.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit/utility_scale.h"
#include "toolkit/utility_table.h"
#include "toolkit_fixture.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

// Leaves every message to the default handler, so a skin set by message takes effect without any
// control code of its own.
UINT64 EFIAPI DefaultOnly(GUI_MESSAGE *Message) { return DefWindowProc(Message); }
EFI_STATUS NoClasses() { return EFI_SUCCESS; }

class ThemeStyle : public ToolkitFixture {
 protected:
  void SetUp() override {
    ToolkitFixture::SetUp();
    gHostServices = engine_.Services();
    SetThemeCallTables((VOID *)&gGuiApiTable, (VOID *)&gGuiUtilityTable);
    // Comes before the windows, whose StateSkins hold numbers that GetSkin looks up in this table.
    ASSERT_EQ(AllocateSkinTable(), EFI_SUCCESS);
    CreateRoot();
    UINT16 cls = 0;
    ASSERT_EQ(RegisterDynamicClass(DefaultOnly, GUI_CLASS_BASE, 0, &cls), EFI_SUCCESS);
    button_ = CreateWindow(3, gRootWindow, 0, 0, 100, 30, 0, GUI_WINDOW_FLAG_VISIBLE, cls, nullptr);
    ASSERT_NE(button_, nullptr);
  }
  void TearDown() override {
    // Images are freed while their plug-in still exists, and the base fixture is taken down last,
    // the reverse of SetUp.
    if (plugin_ != nullptr && plugin_->Instance()->Images != nullptr) PluginFreeImages(plugin_->Instance());
    plugin_.reset();
    ForgetThemePlugins();
    gHostServices = nullptr;
    ToolkitFixture::TearDown();
  }
  void Use(host::ThemePreset preset) {
    plugin_ = std::make_unique<host::ThemePlugin>(host::ThemePresetConfig(preset));
    // The preset has to be in place before the choice, because ChooseThemePlugins derives flags
    // from the theme's metrics.
    host::ApplyThemePreset(*plugin_, preset);
    ASSERT_EQ(plugin_->Install(boot_->BootServices()), EFI_SUCCESS);
    ASSERT_EQ(ChooseThemePlugins(plugin_->Instance()->ThemeId, NoClasses), EFI_SUCCESS);
  }
  // Only for a state that has been styled: the skin is dereferenced without a check. The test
  // without a theme therefore reads the skin numbers directly.
  GUI_COLOUR TextColour(UINT32 state) { return GetSkin(button_->StateSkins[state].TextSkin)->Colour; }
  GUI_IMAGE *Background(UINT32 state) { return GetSkin(button_->StateSkins[state].BackgroundSkin)->Image; }

  host::SetupEngine engine_;
  std::unique_ptr<host::ThemePlugin> plugin_;
  GUI_WINDOW *button_ = nullptr;
};

TEST_F(ThemeStyle, NothingWithoutATheme) {
  ApplyThemeStyle(button_);
  ApplyThemeStyleWithImage(button_, 1030);
  for (UINT32 s = 0; s < GUI_SKIN_STATE_COUNT; s++) {
    // Skin number 0 means that nothing was set, so both calls must have left every state as the
    // window was created.
    EXPECT_EQ(button_->StateSkins[s].TextSkin, 0);
    EXPECT_EQ(button_->StateSkins[s].BackgroundSkin, 0);
  }
}

TEST_F(ThemeStyle, ClassicThroughTheSkinSetters) {
  Use(host::ThemePreset::Classic);
  ApplyThemeStyle(button_);
  EXPECT_EQ(TextColour(0), 0xFFFFFFFFu);
  EXPECT_EQ(TextColour(2), 0xFF404040u);  // hover
  EXPECT_EQ(TextColour(4), 0xFFA0A0A0u);  // pressed
  // Without this check a missing image would make both sides of the next comparison null and let
  // it pass for nothing.
  ASSERT_NE(GetThemeImage(1030), nullptr);
  EXPECT_EQ(Background(0), GetThemeImage(1030));
  EXPECT_EQ(Background(4), GetThemeImage(1027));
  // Applied over the first style with no reset between them. The hover text moves from 0xFF404040
  // to 0xFFFFD800, so the chosen image changes the colours as well as the background.
  ApplyThemeStyleWithImage(button_, 1026);
  EXPECT_EQ(Background(1), GetThemeImage(1026));
  EXPECT_EQ(TextColour(2), 0xFFFFD800u);
}

TEST_F(ThemeStyle, ModernWritesTheThemesColours) {
  Use(host::ThemePreset::Modern);
  ApplyThemeStyle(button_);
  EXPECT_EQ(TextColour(0), 0xFFE8E8E8u);  // theme colour 104
  EXPECT_EQ(TextColour(2), 0xFFFF6A00u);  // 105
  EXPECT_EQ(TextColour(5), 0xFFFF6A00u);  // 102
  EXPECT_EQ(button_->StateSkins[3].FrameSkin, 0);
  ASSERT_NE(GetThemeImage(1055), nullptr);
  EXPECT_EQ(Background(3), GetThemeImage(1055));
  EXPECT_EQ(Background(2), GetThemeImage(1056));  // the family's hover image (metric 1)
}

TEST_F(ThemeStyle, HeaderImageAtItsPlace) {
  Use(host::ThemePreset::Dark);
  std::vector<GUI_COLOUR> pixels(400 * 100, 0);
  // Wraps the vector's memory, so the drawn pixels can be read straight from pixels, which must
  // outlive the surface.
  GUI_IMAGE surface{400, 100, pixels.data(), 0, 0, 0, 0};
  GUI_PAINT_CONTEXT pc = {};
  pc.Surface = &surface;
  // Covers the whole surface, so the edges found below come from the image's place and not from
  // clipping.
  pc.Clip = {0, 0, 400, 100};
  DrawHeaderImage(&pc);
  const GUI_COLOUR header = GetThemeImage(9)->Pixels[0];
  // The far edges are exclusive. At a scale of one to one the image would cover columns 42 to 307
  // (42 + 266 - 1) and rows 32 to 69 (32 + 38 - 1); the four checks read two opposite corners and
  // the pixels just below and just left.
  INT32 x = ScaleX(42), y = ScaleY(32), w = ScaleX(266), h = ScaleY(38);
  EXPECT_EQ(pixels[(size_t)y * 400 + x], header);
  EXPECT_EQ(pixels[(size_t)(y + h - 1) * 400 + x + w - 1], header);
  EXPECT_EQ(pixels[(size_t)(y + h) * 400 + x], 0u);
  EXPECT_EQ(pixels[(size_t)y * 400 + x - 1], 0u);
  DrawHeaderImage(nullptr);  // no context: nothing
}

TEST_F(ThemeStyle, ThemeImageScripts) {
  EXPECT_EQ(BuildThemeImages(), EFI_NOT_FOUND);  // no theme
  Use(host::ThemePreset::Modern);
  GUI_IMAGE *piece = GetThemeImageById(1039, TRUE);
  ASSERT_EQ(InitImage(piece, 4, 2), EFI_SUCCESS);
  // Each pixel carries its own index: the top row holds 0 to 3 and the bottom row 4 to 7, so
  // turning it upside down brings pixel 4 to the front.
  for (int i = 0; i < 8; i++) piece->Pixels[i] = 0xFF000000u | (UINT32)i;
  ASSERT_EQ(BuildThemeImages(), EFI_SUCCESS);
  GUI_IMAGE *flipped = GetThemeImageById(3702, FALSE), *turned = GetThemeImageById(3698, FALSE);
  ASSERT_NE(flipped, nullptr);
  EXPECT_EQ(flipped->Pixels[0], piece->Pixels[4]);  // upside down
  ASSERT_NE(turned, nullptr);
  // A quarter turn swaps the sides: 4 x 2 becomes 2 x 4.
  EXPECT_EQ(turned->Width, 2);
  EXPECT_EQ(turned->Height, 4);
  GUI_IMAGE *missing = GetThemeImageById(3703, FALSE);  // its piece 1040 is not there
  // Either outcome will do, no entry or an entry without pixels. BuildThemeImages still reported
  // success above, so one absent piece does not stop the rest.
  EXPECT_TRUE(missing == nullptr || missing->Pixels == nullptr);
  // The derived set: 1237 a copy of 1041, 1235 it flipped, 1239 it filled dark.
  GUI_IMAGE *source = GetThemeImageById(1041, TRUE);
  ASSERT_EQ(InitImage(source, 3, 3), EFI_SUCCESS);
  source->Pixels[0] = 0xFF112233;
  // Has to run after the source is filled, since the derived images take their pixels from it at
  // this point.
  InitThemeImageSlices();
  EXPECT_EQ(GetThemeImageById(1237, FALSE)->Pixels[0], 0xFF112233u);
  // In a 3 x 3 image index 6 is the start of the last row (2 * 3 + 0), where the flip puts the
  // source's pixel 0.
  EXPECT_EQ(GetThemeImageById(1235, FALSE)->Pixels[6], 0xFF112233u);
  EXPECT_EQ(GetThemeImageById(1239, FALSE)->Pixels[0], 0xFF212121u);
}

}  // namespace
}  // namespace setup_gui_test

// Theme and OEM plug-ins: which instance becomes the theme, who receives tables and
// notifications, image lookup through duplicates and the on-demand cache, and the stand-in
// plug-in's package decoded through the toolkit.
#include "toolkit/theme.h"

#include <gtest/gtest.h>
#include <lodepng.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "host/boot.h"
#include "host/standins/hii_package_builder.h"
#include "host/standins/setup_engine.h"
#include "host/standins/theme_plugin.h"
#include "library/memory_allocation.h"
#include "toolkit/api_table.h"
#include "toolkit/host_services.h"
#include "toolkit/utility_table.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;
using host::ThemePlugin;
using host::ThemePluginConfig;

constexpr uint32_t THME = GUI_THEME_SIGNATURE_THEME;
constexpr uint32_t OEM = GUI_THEME_SIGNATURE_OEM;
constexpr uint32_t NUL = GUI_THEME_SIGNATURE_NULL;
// Matches none of the three toolkit signatures. The selection table uses it to show that an
// unknown signature still counts as an extension: it is started and gets the tables, but never
// becomes gOemPlugin.
constexpr uint32_t OTHER = 0x12345678;

// The theme image decoder these tests install: an HII PNG block (type 0x19) decoded with
// lodepng into pool pixels (B, G, R, A); every other block type is refused.
EFI_STATUS DecodePngBlock(UINT8 Type, UINT32 Size, const UINT8 *Data, GUI_IMAGE *Out, VOID *) {
  // Starts null because the type test short-circuits: for any other block type lodepng never runs,
  // and free then gets a null pointer, which it accepts.
  unsigned char *rgba = nullptr;
  unsigned w = 0, h = 0;
  if (Type != 0x19 || lodepng_decode32(&rgba, &w, &h, Data, Size) != 0) {
    free(rgba);
    return EFI_UNSUPPORTED;
  }
  Out->Pixels = (GUI_COLOUR *)AllocatePool((size_t)w * h * 4);
  for (size_t i = 0; i < (size_t)w * h; i++) {
    // lodepng delivers R, G, B, A bytes, so 11 22 33 FF becomes 0xFF112233. Alpha is widened
    // before its shift because a byte of 0x80 or more moved up 24 bits does not fit a signed int.
    Out->Pixels[i] = (GUI_COLOUR)rgba[4 * i + 3] << 24 | rgba[4 * i] << 16 | rgba[4 * i + 1] << 8 |
                     rgba[4 * i + 2];
  }
  free(rgba);
  Out->Width = (INT32)w;
  Out->Height = (INT32)h;
  return EFI_SUCCESS;
}

class ThemePlugins : public testing::Test {
 protected:
  void SetUp() override {
    boot_ = std::make_unique<host::Boot>(machine_);
    boot_->BindLibrary();
    gHostServices = engine_.Services();
    // Only slots 150 and 151 are filled; the rest of this table stays null, so a plug-in under
    // test can call nothing else through it.
    api_[150] = (VOID *)PluginLoadImages;
    api_[151] = (VOID *)PluginFreeImages;
    SetThemeCallTables(api_, utility_);
    gThemeImageDecoder = DecodePngBlock;
  }
  void TearDown() override {
    // Images go first, while the instance that points at them still exists. A test that has
    // already had them freed leaves Images null and is skipped here.
    for (auto &p : plugins_) {
      if (p->Instance()->Images != nullptr) PluginFreeImages(p->Instance());
    }
    plugins_.clear();
    ForgetThemePlugins();
    // api_ and utility_ are members and die with the fixture, so the toolkit must not keep
    // pointing at them.
    SetThemeCallTables((VOID *)&gGuiApiTable, (VOID *)&gGuiUtilityTable);
    gThemeImageDecoder = nullptr;
    gHostServices = nullptr;
    boot_.reset();
  }
  // Installs at once, so an index in plugins_ is also the install order that the selection table
  // counts in. The returned reference survives later calls, since a growing vector moves the
  // unique_ptrs and not the plug-ins.
  ThemePlugin &Add(uint32_t signature, uint32_t id, bool load_images = false) {
    ThemePluginConfig c;
    c.signature = signature;
    c.theme_id = id;
    c.load_images = load_images;
    plugins_.push_back(std::make_unique<ThemePlugin>(c));
    EXPECT_EQ(plugins_.back()->Install(boot_->BootServices()), EFI_SUCCESS);
    return *plugins_.back();
  }
  // Passed as a plain function pointer, hence the static counters. They outlive a test, so whoever
  // changes them has to set them back.
  static EFI_STATUS CountRegistration() {
    registrations_++;
    return registration_status_;
  }

  host::Machine machine_;
  std::unique_ptr<host::Boot> boot_;
  host::SetupEngine engine_;
  std::vector<std::unique_ptr<ThemePlugin>> plugins_;
  VOID *api_[204] = {};
  VOID *utility_[76] = {};
  static inline int registrations_ = 0;
  static inline EFI_STATUS registration_status_ = EFI_SUCCESS;
};

struct SelectionCase {
  const char *name;
  std::vector<std::pair<uint32_t, uint32_t>> instances;  // signature, theme id
  uint32_t wanted;
  int active;                // index, -1 none
  std::vector<int> started;  // indices that received the start notify
  int oem;                   // index of gOemPlugin, -1 none
};

TEST_F(ThemePlugins, SelectionTable) {
  // The signature is tested before the id. In "only extensions" the OEM_ instance carries the
  // wanted id 41, yet active stays -1; in the NULL case the wanted 41 is passed over and the theme
  // with id 8 is taken as the first one.
  const std::vector<SelectionCase> cases = {
      {"no match takes id 41", {{THME, 14}, {THME, 41}}, 7, 1, {1}, -1},
      {"no 41 takes the first theme", {{THME, 3}, {THME, 9}}, 7, 0, {0}, -1},
      {"the wanted id, last in handle order", {{THME, 5}, {THME, 41}, {THME, 5}}, 5, 2, {2}, -1},
      {"NULL instances are skipped", {{NUL, 41}, {THME, 8}}, 41, 1, {1}, -1},
      {"extensions all start, the last OEM_ is kept",
       {{OEM, 1}, {THME, 41}, {OTHER, 2}, {OEM, 3}}, 41, 1, {1, 0, 2, 3}, 3},
      {"only extensions", {{OEM, 41}}, 41, -1, {0}, 0},
      {"nothing at all", {}, 41, -1, {}, -1},
  };
  for (const SelectionCase &c : cases) {
    SCOPED_TRACE(c.name);
    for (auto [signature, id] : c.instances) Add(signature, id);
    registrations_ = 0;
    EXPECT_EQ(ChooseThemePlugins(c.wanted, CountRegistration), EFI_SUCCESS);
    EXPECT_EQ(registrations_, 1);  // classes are registered with or without a theme
    EXPECT_EQ(gActiveTheme, c.active < 0 ? nullptr : plugins_[c.active]->Instance());
    EXPECT_EQ(gOemPlugin, c.oem < 0 ? nullptr : plugins_[c.oem]->Instance());
    for (size_t i = 0; i < plugins_.size(); i++) {
      // Membership is all that is checked, so the order inside started, such as {1, 0, 2, 3}, does
      // not matter.
      bool started = std::find(c.started.begin(), c.started.end(), (int)i) != c.started.end();
      EXPECT_EQ(plugins_[i]->Notifications(), started ? std::vector<UINTN>{0} : std::vector<UINTN>{})
          << "instance " << i;
      // Tables go to more instances than the start notify does: in the first case theme 14 at
      // index 0 gets both pointers but no notification.
      bool tables = c.instances[i].first != NUL;
      EXPECT_EQ(plugins_[i]->Instance()->Api, tables ? (VOID *)api_ : nullptr);
      EXPECT_EQ(plugins_[i]->Instance()->Host, tables ? (VOID *)engine_.Services() : nullptr);
    }
    // Later notifications reach exactly the instances that were started.
    EXPECT_EQ(NotifyThemePlugins(GUI_THEME_NOTIFY_SCREEN_ENTERED), EFI_SUCCESS);
    for (size_t i = 0; i < plugins_.size(); i++) {
      bool started = std::find(c.started.begin(), c.started.end(), (int)i) != c.started.end();
      EXPECT_EQ(plugins_[i]->Notifications().size(), started ? 2u : 0u) << "instance " << i;
    }
    // The next case counts its indices from zero and must not find these instances, so they go
    // before it adds its own.
    plugins_.clear();
    ForgetThemePlugins();
  }
}

TEST_F(ThemePlugins, FlagsColoursAndAFailedRegistration) {
  ThemePlugin &t = Add(THME, 31);
  t.SetMetric(20, 0x101);  // the low byte counts
  // Nonzero as a whole, but 0x100 & 0xFF is 0, so gThemeFlag21 must come out false; 0x101 & 0xFF
  // is 1.
  t.SetMetric(21, 0x100);
  t.SetColour(5, 0xFF00FF00);
  ASSERT_EQ(ChooseThemePlugins(31, nullptr), EFI_SUCCESS);
  EXPECT_TRUE(gThemeIdOver30 && gThemeIdOver20 && !gThemeIdUnder21);
  EXPECT_TRUE(gThemeFlag20);
  EXPECT_FALSE(gThemeFlag21);
  EXPECT_EQ(GetThemeColour(5, 0, 0, 0), 0xFF00FF00u);
  // The result is either the instance's address or a status in the same integer type, as the
  // EFI_NOT_READY check further down shows.
  EXPECT_EQ(GetActiveTheme(), (UINTN)t.Instance());
  // Installed after the choice and never started, yet the query still reaches it. A metric that no
  // instance answers gives 0.
  Add(OEM, 0).SetMetric(77, 5);
  EXPECT_EQ(QueryThemePlugins(77), 5u);
  EXPECT_EQ(QueryThemePlugins(78), 0u);

  registration_status_ = EFI_OUT_OF_RESOURCES;
  size_t before = t.Notifications().size();
  EXPECT_EQ(ChooseThemePlugins(31, CountRegistration), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(t.Notifications().size(), before);  // not started without its classes
  registration_status_ = EFI_SUCCESS;

  plugins_.clear();
  ForgetThemePlugins();
  EXPECT_EQ(GetThemeColour(5, 0, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(GetActiveTheme(), EFI_NOT_READY);
  EXPECT_EQ(GetThemeImageById(1537, TRUE), nullptr);
}

TEST_F(ThemePlugins, TheStandInPackageDecodesThroughTheToolkit) {
  ThemePlugin &t = Add(THME, 41, true);
  // The plug-in was configured to load its images itself, so they are in place once this returns.
  // A null callback means there are no classes to register.
  ASSERT_EQ(ChooseThemePlugins(41, nullptr), EFI_SUCCESS);
  EXPECT_EQ(t.LastLoadStatus(), EFI_SUCCESS);
  GUI_THEME_PROTOCOL *p = t.Instance();
  ASSERT_NE(p->Images, nullptr);
  EXPECT_EQ(p->Images[0].Width, 8);  // the placeholder
  for (uint32_t id : ThemePlugin::StandardImageIds()) {
    GUI_IMAGE *image = GetThemeImageById(id, FALSE);
    ASSERT_NE(image, nullptr) << id;
    ASSERT_NE(image->Pixels, nullptr);
    EXPECT_EQ(image->Pixels[0], ThemePlugin::StandardImageColour(id)) << id;
  }
  EXPECT_EQ(GetThemeImageById(1537, FALSE)->Height, 24);
  SetThemeImageSplits(1537, 3, 4);
  EXPECT_EQ(GetThemeImageById(1537, FALSE)->RowSplits, 4u);
  // The stop notify has the plug-in free its images.
  StopThemePlugins();
  // p is still valid because plugins_ owns the plug-in until TearDown; only the images and the
  // cache are gone.
  EXPECT_EQ(p->Images, nullptr);
  EXPECT_EQ(p->ImageCache, nullptr);
}

TEST_F(ThemePlugins, DuplicatesAndTheCache) {
  ThemePlugin &t = Add(THME, 41);
  // Images are numbered from 1 in block order: the PNG is 1, its duplicate 2, the duplicate of
  // 60000 is 3 and the skipped one 4. Id 504 asks for image 9, which the package does not hold.
  auto list = host::BuildPackageList({host::ImagePackageBuilder()
                                          .Png(host::SolidPng(2, 2, 0xFF0000FF))
                                          .Duplicate(1)
                                          .Duplicate(60000)
                                          .Skip1(1)
                                          .End()
                                          .Build()});
  t.SetPackageList(list, {{500, 1}, {501, 2}, {502, 3}, {503, 4}, {504, 9}}, 6);
  ASSERT_EQ(ChooseThemePlugins(41, nullptr), EFI_SUCCESS);
  // Loaded by hand, since Add leaves load_images off by default.
  ASSERT_EQ(PluginLoadImages(t.Instance()), EFI_SUCCESS);
  GUI_IMAGE *first = GetThemeImageById(500, FALSE);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->Width, 2);
  EXPECT_EQ(GetThemeImageById(501, FALSE), first);    // duplicate of image 1
  EXPECT_EQ(GetThemeImageById(502, FALSE), nullptr);  // target outside the images
  EXPECT_EQ(GetThemeImageById(503, FALSE), &t.Instance()->Images[0]);  // skipped: placeholder
  EXPECT_EQ(GetThemeImageById(504, FALSE), nullptr);  // the plug-in's index is too large
  // Id 0 gets no entry even when TRUE asks for one to be made.
  EXPECT_EQ(GetThemeImageById(0, TRUE), nullptr);

  // 65 images made on demand: each found again, the cache grown by steps of 64.
  std::vector<GUI_IMAGE *> made;
  for (uint32_t id = 10000; id < 10065; id++) {
    EXPECT_EQ(GetThemeImageById(id, FALSE), nullptr);
    made.push_back(GetThemeImageById(id, TRUE));
    ASSERT_NE(made.back(), nullptr);
  }
  // The 65th entry no longer fits in 64, so one more step gives 64 + 64 = 128.
  EXPECT_EQ(t.Instance()->ImageCache->Capacity, 128u);
  for (uint32_t id = 10000; id < 10065; id++) {
    // Compares pointers taken before the cache grew: growth must not move images that callers
    // still hold, and TRUE must find the old entry, not make a second one.
    EXPECT_EQ(GetThemeImageById(id, TRUE), made[id - 10000]);
  }
  EXPECT_EQ(PluginFreeImages(t.Instance()), EFI_SUCCESS);
  EXPECT_EQ(GetThemeImageById(10000, FALSE), nullptr);
}

}  // namespace
}  // namespace setup_gui_test

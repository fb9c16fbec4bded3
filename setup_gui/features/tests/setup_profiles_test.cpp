// Setup profiles over the profile store stand-in: the slot list, saving and loading a slot,
// a settings blob written as a one-row grey PNG that libpng reads back and that loads back
// byte for byte, files that are no such PNG handed over unchanged (a 65535-wide one among
// them), the ranges and name lengths of the store held to the rows, and failures shown.
#include <png.h>

#include <cstring>

#include "feature_volume_fixture.h"
#include "features/setup_profiles.h"
#include "host/standins/profile_store.h"
#include "host/standins/setup_engine.h"
#include "toolkit/group_box.h"
#include "toolkit/host_services.h"
#include "toolkit/png_codec.h"

namespace setup_gui_test {
namespace {

class SetupProfilesTest : public FeatureVolumeFixture {
 protected:
  void SetUp() override {
    FeatureVolumeFixture::SetUp();
    gHostServices = engine_.Services();
    engine_.SetTable(SETUP_TABLE_PROFILE_STORE, store_.Table());
    store_.SetSettings(host::ProfileStore::MakeSettings(300, 7));
  }
  void TearDown() override {
    gHostServices = nullptr;
    FeatureVolumeFixture::TearDown();
  }
  void Run(bool save, std::vector<INT32> choices, std::vector<std::u16string> paths = {}) {
    FeatureScript::choices = {choices.begin(), choices.end()};
    FeatureScript::paths = {paths.begin(), paths.end()};
    SaveLoadProfiles(save);
  }
  GUI_TEXT_REF LastText() { return FeatureScript::shown.empty() ? 0 : FeatureScript::shown.back().text; }

  host::SetupEngine engine_;
  host::ProfileStore store_;
};

// libpng's view of a PNG: width, height, bit depth, colour type and the first row.
struct PngFacts {
  png_uint_32 width = 0, height = 0;
  int depth = 0, colour = -1;
  std::vector<uint8_t> row;
};
PngFacts ReadWithLibpng(const std::string &bytes) {
  PngFacts facts;
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return facts;
  facts.width = image.width, facts.height = image.height;
  facts.colour = (image.format & PNG_FORMAT_FLAG_COLOR) ? 2 : 0;
  facts.depth = 8;
  image.format = PNG_FORMAT_GRAY;
  facts.row.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, facts.row.data(), 0, nullptr)) facts.row.clear();
  return facts;
}

TEST_F(SetupProfilesTest, SettingsFileIsAOneRowGreyPngThatLoadsBack) {
  std::vector<uint8_t> saved = store_.Settings();
  store_.SetRange(1, 0, 32);  // no slot: the file entry and "Exit"
  Run(true, {0}, {u"A:\\setup.png"});
  EXPECT_EQ(LastText(), 0xF8037u);
  EXPECT_EQ(FeatureScript::choice_selected.back(), 1);  // "Exit" preselected
  std::string file = Read(u"A:\\setup.png");
  PngFacts facts = ReadWithLibpng(file);
  EXPECT_EQ(facts.width, 300u);
  EXPECT_EQ(facts.height, 1u);
  EXPECT_EQ(facts.colour, 0);
  EXPECT_EQ(facts.row, saved);
  store_.SetSettings(host::ProfileStore::MakeSettings(300, 99));
  Run(false, {0}, {u"A:\\setup.png"});
  EXPECT_EQ(store_.LastImport(), saved);
  EXPECT_EQ(store_.Settings(), saved);
  EXPECT_EQ(LastText(), 0xF8038u);
}

TEST_F(SetupProfilesTest, OtherFilesAreHandedOverUnchanged) {
  store_.SetRange(1, 0, 32);
  // Not PNGs of one grey row: raw bytes, a two-row PNG, an RGB PNG, and a grey row wider
  // than any settings blob (refused before its pixels are allocated).
  std::vector<uint8_t> raw = store_.Settings();
  UINT8 two_rows[600] = {};
  VOID *png2 = nullptr;
  UINT64 png2_size = 0;
  ASSERT_EQ(EncodePng(two_rows, 150, 1, &png2, &png2_size), EFI_SUCCESS);  // colour type 6
  std::string rgba((const char *)png2, png2_size);
  FreePool(png2);
  std::string wide = [] {
    // Header of a 65535 x 1 grey PNG with no pixel data behind it.
    const uint8_t head[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                            0, 0, 0xFF, 0xFF, 0, 0, 0, 1, 8, 0, 0, 0, 0, 0, 0, 0, 0};
    return std::string((const char *)head, sizeof(head));
  }();
  const struct {
    const char *name;
    std::string bytes;
  } kFiles[] = {{"raw", std::string(raw.begin(), raw.end())}, {"rgba", rgba}, {"wide", wide}};
  for (const auto &f : kFiles) {
    SCOPED_TRACE(f.name);
    Run(false, {0}, {PutFile(f.name, f.bytes)});
    EXPECT_EQ(std::string(store_.LastImport().begin(), store_.LastImport().end()), f.bytes);
  }
  EXPECT_EQ(LastText(), host::kProfileRefusedText | 0x8000);  // the engine's reason
  VOID *blob = nullptr;
  UINTN size = 0;
  EXPECT_EQ(DecodeProfileFile((const UINT8 *)wide.data(), wide.size(), &blob, &size), EFI_UNSUPPORTED);
  EXPECT_EQ(blob, nullptr);
}

TEST_F(SetupProfilesTest, SlotsAreListedSavedAndLoaded) {
  store_.SetRange(1, 4, 100);  // a name length beyond the rows
  store_.SetSlot(1, u"Profile 1: Quiet", u"Quiet");
  store_.SetSlot(3, u"Profile 3: (empty)", u"");
  FeatureScript::texts = {std::u16string(60, u'n')};
  Run(true, {1});  // the second listed slot is slot 3
  EXPECT_EQ(LastText(), 0xF8037u);
  EXPECT_EQ(store_.SavedName(3), std::u16string(32, u'n'));
  EXPECT_EQ(FeatureScript::choice_selected.back(), 3);  // two slots, the file entry, "Exit"
  std::vector<uint8_t> saved = store_.Settings();
  store_.SetSettings(host::ProfileStore::MakeSettings(300, 1));
  Run(false, {1});
  EXPECT_EQ(store_.Settings(), saved);
  EXPECT_EQ(LastText(), 0xF8038u);
  // A store that refuses says so; "Exit" and a cancelled list say nothing.
  store_.RefuseSlots(true);
  Run(false, {1});
  EXPECT_EQ(LastText(), 0xF802Au);
  FeatureScript::shown.clear();
  Run(false, {3});
  Run(false, {-1});
  FeatureScript::texts.clear();
  Run(true, {0});  // the name input is left
  EXPECT_TRUE(FeatureScript::shown.empty());
}

TEST_F(SetupProfilesTest, RangesFileDialogAndSingletons) {
  // An inverted range (Last below First) lists no slot instead of a huge row array.
  store_.SetRange(5, 2, 32);
  Run(false, {-1});
  EXPECT_EQ(FeatureScript::choice_selected.back(), 1);
  // Leaving the file dialog returns to the list at the file entry.
  store_.SetRange(1, 0, 32);
  Run(false, {0, -1}, {u""});
  ASSERT_EQ(FeatureScript::choice_selected.size(), 3u);
  EXPECT_EQ(FeatureScript::choice_selected.back(), 0);
  // A missing file is a shown failure.
  Run(false, {0}, {u"A:\\missing.png"});
  EXPECT_EQ(LastText(), 0xF802Au);
  // Declined overwrite: untouched, no further message.
  Put(0, {}, "keep.png", "keep");
  FeatureScript::answers = {FEATURE_ANSWER_CANCEL};
  size_t shown = FeatureScript::shown.size();
  Run(true, {0}, {u"A:\\keep.png"});
  EXPECT_EQ(FeatureScript::shown.size(), shown + 1);
  EXPECT_EQ(Read(u"A:\\keep.png"), "keep");
  // A save while one runs does nothing.
  ASSERT_TRUE(TryEnterSingleton(PROFILE_SAVE_SINGLETON));
  size_t asked = FeatureScript::choice_selected.size();
  Run(true, {0});
  EXPECT_EQ(FeatureScript::choice_selected.size(), asked);
  LeaveSingleton(PROFILE_SAVE_SINGLETON);
  // Without a store nothing opens.
  engine_.SetTable(SETUP_TABLE_PROFILE_STORE, nullptr);
  Run(true, {0});
  EXPECT_EQ(FeatureScript::choice_selected.size(), asked);
}

}  // namespace
}  // namespace setup_gui_test

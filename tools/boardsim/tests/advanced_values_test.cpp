// Changing values in advanced mode in the simulator, from shipped key scripts: the number
// chooser over a 0..2^48 range, the Asset Tag string row, the engine's save and reset and
// its profiles across boots. The values are read back from the saved state as the next
// boot sees them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "boardsim.h"
#include "host/console/graphics_output.h"
#include "image_dir.h"
#include "key_scripts.h"
#include "saved_variables.h"
#include "scratch_dir.h"
#include "host/standins/setup_engine.h"
#include "setup_companion/companion_variables.h"

namespace {

struct ScriptRun {
  int code = -1;
  std::string out;
  std::string state;
};

// Runs the shipped key script Name in Folder (its screenshots land there) on a fresh board,
// or (Fresh false) on the board as the last run in Folder left it.
ScriptRun RunScript(const std::string &name, const std::string &folder, bool fresh = true) {
  ScriptRun run;
  std::string keys = folder + "/keys.txt";
  if (!boardsim_test::CopyKeyScript(std::string(BOARDSIM_KEYS_DIR "/") + name, keys, folder)) return run;
  boardsim::Options o;
  o.headless = o.quiet = true;
  o.fresh = fresh;
  o.run_ms = 100;
  o.state_dir = run.state = folder + "/state";
  o.keys_file = keys;
  boardsim_test::ImageDirGuard images;
  testing::internal::CaptureStdout();
  run.code = boardsim::Run(o);
  run.out = testing::internal::GetCapturedStdout();
  return run;
}

UINT64 Le(const std::vector<uint8_t> &bytes, size_t at, size_t size) {
  UINT64 value = 0;
  for (size_t i = 0; i < size && at + i < bytes.size(); i++) value |= (UINT64)bytes[at + i] << (8 * i);
  return value;
}

host::PixelImage Load(const std::string &path) {
  host::PixelImage image;
  EXPECT_TRUE(host::GraphicsOutput::LoadPng(path, &image)) << path;
  return image;
}

// Pixels that differ between two screenshots.
size_t Changed(const host::PixelImage &a, const host::PixelImage &b) {
  if (a.width != b.width || a.height != b.height) return 0;
  size_t changed = 0;
  for (size_t i = 0; i < a.pixels.size(); i++)
    changed += a.pixels[i].Red != b.pixels[i].Red || a.pixels[i].Green != b.pixels[i].Green ||
               a.pixels[i].Blue != b.pixels[i].Blue;
  return changed;
}

TEST(BoardsimAdvancedValues, TypedDigitsReachTheEndOfA48BitRangeAndAreSaved) {
  boardsim_test::ScratchDir scratch("number-chooser");
  ScriptRun run = RunScript("number_chooser.txt", scratch.Path());
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find("setup program: exit code 1"), std::string::npos) << run.out;
  // The typed digits moved the chooser's list; taking the value closed it.
  const std::string &dir = scratch.Path();
  host::PixelImage chooser = Load(dir + "/chooser.png"), typed = Load(dir + "/typed.png"),
                   taken = Load(dir + "/taken.png");
  EXPECT_GT(Changed(chooser, typed), 2000u);
  EXPECT_GT(Changed(typed, taken), 20000u);
  std::vector<uint8_t> setup = boardsim_test::SavedVariable(run.state, u"Setup", gSetupVariableGuid);
  ASSERT_GE(setup.size(), 48u);
  EXPECT_EQ(Le(setup, 40, 8), (1ull << 48) - 1);  // Memory Timing Seed
}

// The Asset Tag row opens its text input, keeps at most its 16 characters, shows them and
// saves them with F10.
TEST(BoardsimAdvancedValues, TheAssetTagRowTakesTypedTextShowsItAndSavesIt) {
  boardsim_test::ScratchDir scratch("asset-tag");
  ScriptRun run = RunScript("asset_tag.txt", scratch.Path());
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find("setup program: change Asset Tag"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("setup program: exit code 1"), std::string::npos) << run.out;
  const std::string &dir = scratch.Path();
  host::PixelImage before = Load(dir + "/before.png"), dialog = Load(dir + "/dialog.png"), row = Load(dir + "/row.png");
  EXPECT_GT(Changed(before, dialog), 20000u);  // the text input over the page
  EXPECT_GT(Changed(before, row), 500u);       // the row's value column
  std::vector<uint8_t> board = boardsim_test::SavedVariable(run.state, u"ZELVEXSetup", gZelVexSetupGuid);
  ASSERT_GE(board.size(), 72u);
  std::u16string tag;
  for (size_t i = 0; i < 16 && Le(board, 40 + 2 * i, 2) != 0; i++) tag.push_back((char16_t)Le(board, 40 + 2 * i, 2));
  EXPECT_EQ(tag, u"ZX-42-OFFICE-DES");
}

// "Save Profile 1" keeps CPU Ratio 42, "Save Changes and Reset" asks, saves and resets; on
// the next run a typed 50 gives way to "Load Profile 1", "Discard Changes and Exit" is
// declined, and the saved ratio is 42 again.
TEST(BoardsimAdvancedValues, SaveAndResetAndAProfileThatOutlivesTheBoot) {
  boardsim_test::ScratchDir scratch("profile");
  ScriptRun first = RunScript("save_profile_reset.txt", scratch.Path());
  EXPECT_EQ(first.code, 0) << first.out;
  EXPECT_NE(first.out.find("setup program: change CPU Ratio"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("setup program: exit code 1"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("== boot 2"), std::string::npos) << first.out;
  std::vector<uint8_t> setup = boardsim_test::SavedVariable(first.state, u"Setup", gSetupVariableGuid);
  ASSERT_GE(setup.size(), 34u);
  EXPECT_EQ(Le(setup, 32, 2), 42u);
  std::vector<uint8_t> profile = boardsim_test::SavedVariable(first.state, u"SetupProfile1", host::kSetupProfileGuid);
  ASSERT_GE(profile.size(), 34u);
  EXPECT_EQ(Le(profile, 32, 2), 42u);

  ScriptRun second = RunScript("load_profile_reset.txt", scratch.Path(), false);
  EXPECT_EQ(second.code, 0) << second.out;
  EXPECT_NE(second.out.find("setup program: exit code 1"), std::string::npos) << second.out;
  setup = boardsim_test::SavedVariable(second.state, u"Setup", gSetupVariableGuid);
  ASSERT_GE(setup.size(), 34u);
  EXPECT_EQ(Le(setup, 32, 2), 42u);  // typed 50, then the profile's 42
}

}  // namespace

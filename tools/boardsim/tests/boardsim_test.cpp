#include "boardsim.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "board_form.h"
#include "host/boot.h"
#include "host/console/graphics_output.h"
#include "host/devices/standard_board.h"
#include "host/images.h"
#include "host/smm.h"
#include "host/standins/setup_engine.h"
#include "image_dir.h"
#include "nv_state.h"
#include "nvram_board.h"
#include "saved_variables.h"
#include "scratch_dir.h"
#include "screenshot_image.h"
#include "tuning_hub/tuning_hub_protocol.h"

namespace {

using boardsim_test::ScratchDir;

bool Parse(std::vector<const char *> args, boardsim::Options *o, std::string *error) {
  args.insert(args.begin(), "boardsim");
  return boardsim::ParseOptions((int)args.size(), const_cast<char **>(args.data()), o, error);
}

TEST(BoardsimOptions, ValuesAndErrors) {
  struct Case {
    std::vector<const char *> args;
    bool ok;
  } cases[] = {
      {{"--headless", "--screenshot", "a.png", "--mode", "4"}, true},
      {{"--max-boots", "0"}, false},
      {{"--mode", "16"}, false},
      {{"--mode", "x"}, false},
      {{"--keys"}, false},
      {{"--bogus"}, false},
      {{"--run-ms", "250", "--cpu", "phoenix", "--fresh", "--quiet"}, true},
  };
  for (const Case &c : cases) {
    boardsim::Options o;
    std::string error;
    EXPECT_EQ(Parse(c.args, &o, &error), c.ok) << (c.args.empty() ? "" : c.args[0]) << " " << error;
  }
  boardsim::Options o;
  std::string error;
  ASSERT_TRUE(Parse({"--headless", "--mode", "4", "--run-ms", "250"}, &o, &error));
  EXPECT_TRUE(o.headless);
  EXPECT_EQ(o.mode, 4u);
  EXPECT_EQ(o.run_ms, 250u);
}

TEST(BoardsimDispatch, BridgeFollowsProcessor) {
  auto has = [](const std::vector<std::string> &v, const char *n) {
    return std::find(v.begin(), v.end(), n) != v.end();
  };
  auto krk = boardsim::DispatchOrder("krackan_point");
  EXPECT_TRUE(has(krk, "CbsBridgeStxKrk"));
  EXPECT_FALSE(has(krk, "X3dPromptDxe"));
  EXPECT_TRUE(has(boardsim::DispatchOrder("phoenix"), "CbsBridgePhx"));
  auto raphael = boardsim::DispatchOrder("raphael");
  EXPECT_TRUE(has(raphael, "X3dPromptDxe"));
  EXPECT_EQ(raphael.front(), "VarStoreDxe");
  EXPECT_EQ(raphael.back(), "SetupGui");
}

TEST(BoardsimNvState, RoundTripKeepsBlobsAndSkipsUnsafeNames) {
  ScratchDir scratch("nv");
  const std::string &dir = scratch.Path();
  {
    host::Machine m;
    m.NvBlob("cmos") = {1, 2, 3};
    m.NvBlob("flash.main") = std::vector<uint8_t>(4096, 0xA5);
    m.NvBlob("../escape") = {9};
    std::string error;
    ASSERT_TRUE(boardsim::SaveNvState(dir, m, &error)) << error;
  }
  struct stat st;
  EXPECT_NE(stat((dir + "/../escape.nv").c_str(), &st), 0);
  host::Machine m;
  std::string error;
  ASSERT_TRUE(boardsim::LoadNvState(dir, m, &error)) << error;
  EXPECT_EQ(m.NvBlob("cmos"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(m.NvBlob("flash.main").size(), 4096u);
  EXPECT_FALSE(m.HasNvBlob("../escape"));
}

TEST(BoardsimNvState, MissingFolderLoadsNothing) {
  host::Machine m;
  std::string error;
  EXPECT_TRUE(boardsim::LoadNvState("/tmp/boardsim-does-not-exist-xyz", m, &error));
  EXPECT_TRUE(m.NvBlobs().empty());
}

// The whole simulator, headless, twice on one state folder: the second run finds the
// first one's CMOS, and both write their screenshots.
TEST(BoardsimRun, HeadlessRunWritesScreenshotAndKeepsState) {
  ScratchDir scratch("run");
  const std::string &dir = scratch.Path();
  std::string keys = dir + "/keys.txt";
  std::ofstream(keys) << "wait 100ms\nkey F2\nscreenshot " << dir << "/mid\nwait 50ms\n";
  boardsim::Options o;
  o.headless = true;
  o.quiet = true;
  o.state_dir = dir + "/state";
  o.keys_file = keys;
  o.screenshot = dir + "/end.png";
  o.run_ms = 100;
  o.mode = 0;
  ASSERT_EQ(boardsim::Run(o), 0);
  host::PixelImage image;
  ASSERT_TRUE(host::GraphicsOutput::LoadPng(o.screenshot, &image));
  // The setup program runs at the end of the boot and shows its root window at the size
  // it asks for, whatever the power-on mode was.
  EXPECT_EQ(image.width, 1920u);
  EXPECT_EQ(image.height, 1080u);
  EXPECT_TRUE(host::GraphicsOutput::LoadPng(dir + "/mid.png", &image));
  struct stat st;
  EXPECT_EQ(stat((o.state_dir + "/cmos.nv").c_str(), &st), 0);
  EXPECT_EQ(boardsim::Run(o), 0);
}

}  // namespace

namespace {

// Dir filled with images under the deliverables' names, made from the host's test images.
std::string ImageFolder(const std::string &dir, std::vector<std::pair<const char *, const char *>> links) {
  const std::string built = boardsim_test::BuiltImageDir();
  for (auto &[name, image] : links) {
    std::string target = built + "/" + image + ".so";
    EXPECT_EQ(symlink(target.c_str(), (dir + "/" + name + ".so").c_str()), 0) << target;
  }
  return dir;
}

struct RunOutput {
  int code;
  std::string text;
};

using boardsim_test::ImageDirGuard;

RunOutput RunCaptured(boardsim::Options o) {
  ImageDirGuard images;
  testing::internal::CaptureStdout();
  int code = boardsim::Run(o);
  std::string text = testing::internal::GetCapturedStdout();
  return {code, text};
}

TEST(BoardsimRun, BootLogNamesDriversProtocolsAndLeftovers) {
  boardsim::Options o;
  o.headless = o.quiet = o.fresh = true;
  o.run_ms = 10;
  o.mode = 0;
  ScratchDir state("log"), images("log");
  o.state_dir = state.Path() + "/state";
  o.image_dir = ImageFolder(images.Path(), {{"TuningHubDxe", "host_test_installs"},
                                    {"PciHostBridgeDxe", "host_test_leaky"}});
  o.boot_time = true;
  RunOutput out = RunCaptured(o);
  EXPECT_EQ(out.code, 0);
  size_t hub = out.text.find("driver TuningHubDxe");
  size_t pci = out.text.find("driver PciHostBridgeDxe");
  ASSERT_NE(hub, std::string::npos) << out.text;
  ASSERT_NE(pci, std::string::npos) << out.text;
  EXPECT_LT(hub, pci) << "dispatch order";
  EXPECT_NE(out.text.find("Success", hub), std::string::npos);
  EXPECT_NE(out.text.find("(unloaded)", pci), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("left installed", pci), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("protocol "), std::string::npos) << out.text;
  // Virtual time per driver entry and for the boot, and the total the flag asks for.
  EXPECT_NE(out.text.find("virtual time ", hub), std::string::npos) << out.text;
  EXPECT_NE(out.text.find(" ms of virtual time", pci), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("boardsim: boot time "), std::string::npos) << out.text;
}

// A headless run that ends on the easy-mode dashboard: the program stays up past the leave
// request (only the advanced frame takes it), and the log says so rather than calling the
// boot idle; the run still ends normally. The same run left in the advanced frame exits.
TEST(BoardsimRun, ARunEndingOutsideTheAdvancedFrameSaysTheProgramWasUp) {
  for (bool easy : {true, false}) {
    SCOPED_TRACE(easy ? "dashboard" : "advanced frame");
    ScratchDir state("run-end");
    const std::string keys = state.Path() + "/keys.txt";
    std::ofstream(keys) << "wait 300ms\n" << (easy ? "key f2\n" : "key right\n") << "wait 300ms\n";
    boardsim::Options o;
    o.headless = o.quiet = o.fresh = true;
    o.run_ms = 100;
    o.state_dir = state.Path() + "/state";
    o.keys_file = keys;
    RunOutput out = RunCaptured(o);
    EXPECT_EQ(out.code, 0) << out.text;
    EXPECT_EQ(out.text.find("boot ended"), std::string::npos) << out.text;
    EXPECT_EQ(out.text.find("== boot 2"), std::string::npos) << out.text;
    const bool up = out.text.find("run ended with the setup program still up") != std::string::npos;
    EXPECT_EQ(up, easy) << out.text;
    EXPECT_EQ(out.text.find("setup program: exit code 0 (none)") != std::string::npos, !easy) << out.text;
  }
}

TEST(BoardsimRun, EveryBootResettingStopsAfterTheLimit) {
  boardsim::Options o;
  o.headless = o.quiet = o.fresh = true;
  o.run_ms = 10;
  o.mode = 0;
  o.max_boots = 2;
  ScratchDir state("reset"), images("reset");
  o.state_dir = state.Path() + "/state";
  o.image_dir = ImageFolder(images.Path(), {{"SetupCompanionDxe", "host_test_reset"}});
  RunOutput out = RunCaptured(o);
  EXPECT_EQ(out.code, 1);
  EXPECT_NE(out.text.find("== boot 2"), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("boot ended"), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("stopping"), std::string::npos) << out.text;
}

}  // namespace

namespace {

// Loading values touches only the form's questions: defaults put each at its board default,
// previous values at what was last loaded; a byte no question owns keeps what it holds.
TEST(BoardForm, LoadingValuesSetsTheQuestionsOnly) {
  host::SetupEngine e;
  boardsim::LoadBoardForm(e, {u"Board", u"1.0", u"Processor", u"16 GB"});
  e.LoadVarStores();
  std::vector<uint8_t> &setup = e.VarStoreBuffer(0);
  setup[32] = 50;                               // CPU Ratio
  setup[boardsim::kBoardFormFastBootOffset] = 1;
  setup[560] = 0x5A;                            // no question's byte
  boardsim::LoadBoardFormValues(e, true);
  EXPECT_EQ(setup[32], 8);
  EXPECT_EQ(setup[34] | setup[35] << 8, 4800);  // Memory Frequency
  EXPECT_EQ(setup[boardsim::kBoardFormFastBootOffset], 0);
  EXPECT_EQ(setup[560], 0x5A);
  boardsim::LoadBoardFormValues(e, false);      // the loaded (all-zero) store
  EXPECT_EQ(setup[32], 0);
  EXPECT_EQ(setup[560], 0x5A);
}

// Every question of the board's form has storage of its own, inside its store.
TEST(BoardForm, QuestionsKeepToTheirOwnBytes) {
  EXPECT_GE(boardsim::BoardFormQuestionCount(), 140u);
  std::map<std::pair<UINT32, size_t>, std::u16string> owner;
  for (const boardsim::BoardFormSlot &slot : boardsim::BoardFormStorage()) {
    EXPECT_LE(slot.offset + slot.size, boardsim::BoardFormStoreSize(slot.store));
    for (size_t b = slot.offset; b < (size_t)slot.offset + slot.size; b++) {
      auto [it, fresh] = owner.insert({{slot.store, b}, slot.prompt});
      EXPECT_TRUE(fresh) << "byte " << b << " of store " << slot.store << " is used twice";
    }
  }
}

// The "Setup" variable a new boot of the saved state reads through the variable services
// (empty when it cannot be read).
std::vector<uint8_t> SavedSetup(const std::string &state_dir) {
  return boardsim_test::SavedVariable(state_dir, u"Setup", gSetupVariableGuid);
}

// A headless run of the setup program in Dir from a fresh state that plays Script; the state
// folder in *StateDir.
RunOutput RunSetupScript(const std::string &dir, const std::string &script, std::string *state_dir) {
  std::string keys = dir + "/keys.txt";
  std::ofstream(keys) << script;
  boardsim::Options o;
  o.headless = o.quiet = o.fresh = true;
  o.run_ms = 100;
  o.state_dir = *state_dir = dir + "/state";
  o.keys_file = keys;
  return RunCaptured(o);
}

// A new board starts with its defaults stored: the setup program shows (and the easy mode's
// quick access reads) values inside each question's range, not zeros below the minimum.
TEST(BoardsimRun, NewBoardStoresItsDefaults) {
  ScratchDir scratch("defaults");
  std::string state;
  RunOutput out = RunSetupScript(scratch.Path(), "wait 100ms\n", &state);
  EXPECT_EQ(out.code, 0) << out.text;
  std::vector<uint8_t> setup = SavedSetup(state);
  ASSERT_EQ(setup.size(), boardsim::BoardFormStoreSize(0));
  EXPECT_EQ(setup, boardsim::BoardFormDefaults(0));
  auto word = [&](size_t at) { return setup[at] | setup[at + 1] << 8; };
  EXPECT_EQ(word(32), 8);     // CPU Ratio: its minimum
  EXPECT_EQ(word(34), 4800);  // Memory Frequency: the modules' speed
  for (size_t fan = 0; fan < 7; fan++) EXPECT_EQ(setup[301 + 4 * fan], 60) << fan;
  EXPECT_EQ(setup[boardsim::kBoardFormFastBootOffset], 0);  // one-ofs at their first option
}

// The setup program end to end: the key script selects "System Language" on the main page,
// steps it to the next language, saves with F10 and confirms. The run ends with exit code 1
// and a reset; the saved "Setup" variable, read back through the variable services of a
// new boot of the saved state, holds the new value.
TEST(BoardsimRun, SetupProgramChangesAQuestionAndSaves) {
  ScratchDir scratch("setup");
  std::string state;
  RunOutput out = RunSetupScript(scratch.Path(),
                                 "wait 300ms\nkey down\nkey down\nchar +\n"
                                 "wait 100ms\nkey f10\nwait 200ms\nkey enter\n", &state);
  EXPECT_EQ(out.code, 0) << out.text;
  EXPECT_NE(out.text.find("setup program: exit code 1"), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("variable Setup"), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("== boot 2"), std::string::npos) << out.text;

  std::vector<uint8_t> setup = SavedSetup(state);
  ASSERT_EQ(setup.size(), 568u);
  EXPECT_EQ(setup[8], 1);  // "System Language": the second language
}

// The Hardware Monitor page opens with the board's live readings (temperatures, core voltage,
// fan speeds from the tuning hub's monitor) above the fan settings: each is a text row that
// shows its value, read-only (the focus never lands on it), and the focus starts on the
// first setting below them.
TEST(BoardsimRun, MonitorPageShowsTheLiveReadingsAboveTheFanSettings) {
  ScratchDir scratch("monitor");
  std::string state;
  const std::string shot = scratch.Path() + "/monitor";
  RunOutput out = RunSetupScript(scratch.Path(),
                                 "wait 300ms\nkey right\nwait 50ms\nkey right\nwait 50ms\nkey right\n"
                                 "wait 300ms\nscreenshot " + shot + "\n", &state);
  EXPECT_EQ(out.code, 0) << out.text;
  const boardsim_test::Image image = boardsim_test::Decode(shot + ".png");
  ASSERT_EQ(image.width, 1920u);
  ASSERT_EQ(image.height, 1080u);
  // The page view's rows at 1920 x 1080: 32 pixels from y = 202, values from x = 760.
  auto row_top = [](uint32_t row) { return 202 + 32 * row; };
  auto brightest_value = [&](uint32_t row) {
    const uint32_t ground = image.At(760, row_top(row) + 4);
    uint32_t brightest = 0;
    size_t ink = 0;
    for (uint32_t y = row_top(row) + 4; y < row_top(row) + 28; y++)
      for (uint32_t x = 760; x < 1000; x++) {
        const uint32_t p = image.At(x, y);
        ink += p != ground;
        brightest = std::max(brightest, (p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF));
      }
    return ink > 30 ? brightest : 0u;
  };
  const uint32_t setting = brightest_value(6);  // "Fan 2 Mode": a setting's value
  ASSERT_GT(setting, 0u);
  for (uint32_t row = 0; row < 5; row++) {
    const uint32_t reading = brightest_value(row);
    EXPECT_GT(reading, 0u) << "no value in reading row " << row;
  }
  const uint32_t plain = image.At(48, row_top(0) + 2);
  EXPECT_EQ(image.At(48, row_top(4) + 2), plain);
  EXPECT_NE(image.At(48, row_top(5) + 2), plain) << "the focus is not on the first fan setting";
}

// Advanced mode end to end: Right twice to the Tuning tab, Enter on "CPU Ratio" opens the
// value chooser, Down and Enter take the next value, F10 and Enter save. The engine was
// shown the change list with the question before it saved; after the reset the saved
// "Setup" variable holds the value.
TEST(BoardsimRun, TuningQuestionChangedThroughTheChooserIsListedAndSaved) {
  ScratchDir scratch("tuning");
  std::string state;
  RunOutput out = RunSetupScript(scratch.Path(),
                                 "wait 300ms\nkey right\nkey right\nwait 50ms\nkey enter\nwait 50ms\n"
                                 "key down\nkey enter\nwait 100ms\nkey f10\nwait 200ms\nkey enter\n", &state);
  EXPECT_EQ(out.code, 0) << out.text;
  EXPECT_NE(out.text.find("setup program: exit code 1"), std::string::npos) << out.text;
  size_t change = out.text.find("setup program: change");
  ASSERT_NE(change, std::string::npos) << out.text;
  EXPECT_NE(out.text.find("CPU Ratio", change), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("== boot 2"), std::string::npos) << out.text;
  std::vector<uint8_t> setup = SavedSetup(state);
  ASSERT_EQ(setup.size(), 568u);
  EXPECT_EQ(setup[32] | setup[33] << 8, 9);  // "CPU Ratio": the minimum 8, one step down
}

// A key script edits the administrator password (Security tab, Enter, the text and Enter
// twice) and sets the date (Enter on "System Date", "-" takes the month one back, Enter),
// then saves: the change list names both, and the saved "Setup" variable holds the engine's
// encoded form of the new password.
TEST(BoardsimRun, KeyScriptEditsThePasswordAndTheDate) {
  ScratchDir scratch("password");
  std::string state;
  RunOutput out = RunSetupScript(scratch.Path(),
                                 "wait 300ms\nkey enter\nwait 50ms\nkey -\nwait 50ms\nkey enter\n"
                                 "wait 50ms\nkey right\nkey right\nkey right\nkey right\nkey right\n"
                                 "wait 50ms\nkey enter\nwait 50ms\ntext abc123\nkey enter\nwait 50ms\ntext abc123\nkey enter\nwait 100ms\n"
                                 "key f10\nwait 200ms\nkey enter\n", &state);
  EXPECT_EQ(out.code, 0) << out.text;
  EXPECT_NE(out.text.find("setup program: exit code 1"), std::string::npos) << out.text;
  EXPECT_NE(out.text.find("change Administrator Password"), std::string::npos) << out.text;
  size_t changes = 0;
  for (size_t at = out.text.find("setup program: change"); at != std::string::npos;
       at = out.text.find("setup program: change", at + 1)) {
    changes++;
  }
  EXPECT_EQ(changes, 2u) << out.text;  // the password and the date
  std::vector<uint8_t> setup = SavedSetup(state);
  ASSERT_EQ(setup.size(), 568u);
  auto encoded = host::SetupEngine::EncodedPassword(u"abc123");
  EXPECT_TRUE(std::equal(encoded.begin(), encoded.end(), setup.begin() + 400));
}

// The new administrator password is asked twice: a second entry that differs stores
// nothing, and the change list stays empty of it.
TEST(BoardsimRun, PasswordConfirmationThatDiffersStoresNothing) {
  ScratchDir scratch("password-mismatch");
  std::string state;
  RunOutput out = RunSetupScript(scratch.Path(),
                                 "wait 300ms\nkey right\nkey right\nkey right\nkey right\nkey right\n"
                                 "wait 50ms\nkey enter\nwait 50ms\ntext abc123\nkey enter\nwait 50ms\n"
                                 "text abc124\nkey enter\nwait 100ms\nkey f10\nwait 200ms\nkey enter\n", &state);
  EXPECT_EQ(out.code, 0) << out.text;
  EXPECT_EQ(out.text.find("change Administrator Password"), std::string::npos) << out.text;
  std::vector<uint8_t> setup = SavedSetup(state);
  if (setup.size() == 568u) {
    auto encoded = host::SetupEngine::EncodedPassword(u"abc123");
    EXPECT_FALSE(std::equal(encoded.begin(), encoded.end(), setup.begin() + 400));
  }
}

}  // namespace

#include <filesystem>

#include "usb_stick.h"

namespace {

// F12 in the setup program writes the screen as a PNG onto the board's USB stick, which
// comes after the SATA disk in the handle order; the file is an ordinary PNG on the host.
TEST(BoardsimRun, F12WritesAScreenshotOntoTheUsbStick) {
  ScratchDir scratch("capture");
  const std::string &dir = scratch.Path();
  std::string keys = dir + "/keys.txt";
  std::ofstream(keys) << "wait 300ms\nkey f12\nwait 200ms\n";
  boardsim::Options o;
  o.headless = o.quiet = o.fresh = true;
  o.run_ms = 100;
  o.state_dir = dir + "/state";
  o.keys_file = keys;
  RunOutput out = RunCaptured(o);
  ASSERT_EQ(out.code, 0) << out.text;
  std::vector<std::string> Pngs;
  for (const auto &entry : std::filesystem::directory_iterator(boardsim::UsbStickFolder(o.state_dir))) {
    if (entry.path().extension() == ".PNG") Pngs.push_back(entry.path().string());
  }
  ASSERT_EQ(Pngs.size(), 1u) << out.text;
  EXPECT_EQ(std::filesystem::path(Pngs[0]).filename().string().size(), 16u);  // YYMMDDhhmmss.PNG
  host::PixelImage image;
  ASSERT_TRUE(host::GraphicsOutput::LoadPng(Pngs[0], &image));
  EXPECT_EQ(image.width, 1920u);
  EXPECT_EQ(image.height, 1080u);
}

}  // namespace

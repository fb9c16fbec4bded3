// The firmware update page over the flash tool stand-in (older and newer engine): the
// state machine from the way the page was opened (automatic "?" options, a direct image, a
// capsule, a deferred update) through the tool's poll script to the calls the tool saw and
// the page the user ends on; the final confirmation that no mode skips; the "?" options;
// the restart countdown; failures back to the file page; the read loop held against Esc and
// a second start; the saved image only reported when it reached the file.
#include <memory>
#include <numeric>

#include "feature_volume_fixture.h"
#include "features/flash_page.h"
#include "host/standins/flash_tool.h"
#include "host/standins/setup_engine.h"
#include "toolkit/host_services.h"

namespace setup_gui_test {
namespace {

enum class Start { kAutomatic, kDirect, kCapsule, kDeferred, kManual };

class FlashPageTest : public FeatureVolumeFixture {
 protected:
  void SetUp() override {
    FeatureVolumeFixture::SetUp();
    gHostServices = engine_.Services();
    image_ = host::FlashTool::MakeImage(0x40);
    Put(0, {}, "bios.bin", std::string(image_.begin(), image_.end()));
    Put(0, {}, "bios.cap", std::string(image_.begin(), image_.end()));
  }
  void TearDown() override {
    FlashPageClose(&state_);
    gHostServices = nullptr;
    FeatureVolumeFixture::TearDown();
  }
  host::FlashTool &Tool(bool newer) {
    tool_ = std::make_unique<host::FlashTool>(machine_, newer);
    engine_.SetTable(SETUP_TABLE_FLASH_TOOL, tool_->Table());
    return *tool_;
  }
  // Opens the page the way Start says and lets it run: idle turns while polling, then the
  // countdown's ticks.
  EFI_STATUS Run(Start start) {
    EFI_STATUS s;
    switch (start) {
      case Start::kAutomatic: s = FlashPageOpen(&state_, (const CHAR16 *)u"A:\\bios.bin?2B", 0); break;
      case Start::kDirect: s = FlashPageOpen(&state_, (const CHAR16 *)image_.data(), image_.size()); break;
      default:
        FeatureScript::answers.push_front(FEATURE_ANSWER_OK);  // the notice on the task page
        s = FlashPageOpen(&state_, nullptr, 0);
        if (s == EFI_SUCCESS) {
          state_.Task = FLASH_TASK_UPDATE;
          CopyPath(start == Start::kCapsule && !state_.Newer ? u"A:\\bios.cap" : u"A:\\bios.bin");
          FlashEnterPage(&state_, FLASH_PAGE_RUN);
          if (state_.BarState == FLASH_BAR_READY) FlashClickBar(&state_);
        }
    }
    for (int i = 0; i < 50 && state_.Polling; i++) FlashIdle(&state_);
    for (int i = 0; i < 10 && state_.Counting; i++) FlashTick(&state_);
    return s;
  }
  void CopyPath(const std::u16string &p) {
    for (size_t i = 0; i <= p.size(); i++) state_.Path[i] = i < p.size() ? p[i] : 0;
  }
  std::string Calls() {
    std::string out;
    for (auto &c : tool_->Calls()) {
      if (c == "GetInfo(0)" || c == "Poll=read") continue;  // the same in every run
      out += (out.empty() ? "" : " ") + c;
    }
    return out;
  }

  host::SetupEngine engine_;
  std::unique_ptr<host::FlashTool> tool_;
  std::vector<uint8_t> image_;
  FLASH_PAGE_STATE state_{};
};

TEST_F(FlashPageTest, StateMachineByStartAndPollScript) {
  const struct {
    bool newer;
    Start start;
    std::vector<INTN> script;
    bool tool_asks;
    std::vector<UINT64> answers;
    std::string calls;
    UINT32 page;
    bool flashed;
  } kCases[] = {
      // Automatic: no page question, one confirmation before the start, mode 2, backup on.
      {false, Start::kAutomatic, {0, 2, 5}, false, {FEATURE_ANSWER_YES},
       "SelectFile(A:\\bios.bin) OpenUpdate(65536) Start(0,1) SetUpdateBackup(0) Poll=0 Poll=2 Poll=5 CloseRun Reboot(0)", FLASH_PAGE_DONE, true},
      {true, Start::kAutomatic, {0, 5}, false, {FEATURE_ANSWER_YES},
       "Reset SetKeepDmi(0) SelectFile(A:\\bios.bin) OpenUpdate(65536) Start(0,1) SetUpdateBackup(0) Poll=0 Poll=5 CloseRun Reboot(0)",
       FLASH_PAGE_DONE, true},
      // Declined: nothing is flashed, back to the file page.
      {false, Start::kAutomatic, {5}, false, {FEATURE_ANSWER_NO}, "SelectFile(A:\\bios.bin) OpenUpdate(65536) Start(0,1) CloseRun", FLASH_PAGE_FILE, false},
      // The tool asks itself: the user answers that one, in automatic mode too.
      {true, Start::kAutomatic, {0, 1, 5}, true, {FEATURE_ANSWER_YES},
       "Reset SetKeepDmi(0) SelectFile(A:\\bios.bin) OpenUpdate(65536) Start(0,1) SetUpdateBackup(0) Poll=0 Poll=1 GetInfo(1) Confirm(257) Poll=5 CloseRun Reboot(0)",
       FLASH_PAGE_DONE, true},
      {false, Start::kAutomatic, {1}, true, {FEATURE_ANSWER_NO},
       "SelectFile(A:\\bios.bin) OpenUpdate(65536) Start(0,1) SetUpdateBackup(0) Poll=1 GetInfo(1) CloseRun", FLASH_PAGE_FILE, false},
      // A direct image: no file is read.
      {false, Start::kDirect, {0, 5}, false, {FEATURE_ANSWER_YES},
       "OpenUpdate(65536) Start(0,0) SetUpdateBackup(0) Poll=0 Poll=5 CloseRun Reboot(0)", FLASH_PAGE_DONE, true},
      // The tool fails: its text, back to the file page.
      {true, Start::kDirect, {0, -1}, false, {FEATURE_ANSWER_YES},
       "Reset SetKeepDmi(0) OpenUpdate(65536) Start(0,0) SetUpdateBackup(0) Poll=0 Poll=-1 CloseRun", FLASH_PAGE_FILE, false},
      // Capsules: the older engine keeps the ".CAP" image for the engine; the newer one
      // finishes at once and restarts in capsule mode.
      {false, Start::kCapsule, {5}, false, {FEATURE_ANSWER_YES}, "SelectFile(A:\\bios.cap)", FLASH_PAGE_DONE, false},
      {true, Start::kCapsule, {5}, false, {FEATURE_ANSWER_YES},
       "Reset SetKeepDmi(0) SelectFile(A:\\bios.bin) OpenUpdate(65536) Start(0,0) CloseRun Reboot(1)", FLASH_PAGE_DONE, false},
      // Deferred (newer engine, secure): the path is handed over for after the restart.
      {true, Start::kDeferred, {5}, false, {FEATURE_ANSWER_YES},
       "Reset SetKeepDmi(0) SelectFile(A:\\bios.bin) OpenUpdate(65536) Start(0,0) SetPendingFile(A:\\bios.bin,12) CloseRun Reboot(0)",
       FLASH_PAGE_DONE, false},
      // Opened from the menu: the page's own question, then the tool's poll.
      {false, Start::kManual, {2, 5}, false, {FEATURE_ANSWER_YES},
       "SelectFile(A:\\bios.bin) OpenUpdate(65536) Start(0,0) SetUpdateBackup(0) Poll=2 Poll=5 CloseRun Reboot(0)", FLASH_PAGE_DONE, true},
      {false, Start::kManual, {5}, false, {FEATURE_ANSWER_NO}, "", FLASH_PAGE_FILE, false},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(testing::Message() << "newer " << c.newer << " start " << (int)c.start << " calls " << c.calls);
    FlashPageClose(&state_);
    host::FlashTool &tool = Tool(c.newer);
    tool.Part().assign(host::kFlashPartBytes, 0xFF);
    tool.SetPollScript(c.script);
    tool.SetNeedsConfirmation(c.tool_asks);
    engine_.SetValue(SETUP_VALUE_FLASH_SECURE, c.start == Start::kCapsule || c.start == Start::kDeferred);
    engine_.SetValue(SETUP_VALUE_FLASH_KIND, c.start == Start::kCapsule ? 3 : c.start == Start::kDeferred ? 5 : 0);
    engine_.SetValue(SETUP_VALUE_FLASH_WAIT_START, c.start == Start::kManual ? 0 : 1);
    FeatureScript::answers = {c.answers.begin(), c.answers.end()};
    FeatureScript::shown.clear();
    ASSERT_EQ(Run(c.start), EFI_SUCCESS);
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_EQ(state_.Page, c.page);
    EXPECT_EQ(tool.Part() == image_, c.flashed);
    EXPECT_TRUE(FeatureScript::answers.empty());  // every answer was asked for
    if (c.start == Start::kAutomatic) {
      EXPECT_EQ(state_.Mode, 2u);
      EXPECT_TRUE(state_.Backup);
    }
  }
}

TEST_F(FlashPageTest, OptionsAfterTheQuestionMark) {
  const struct {
    std::u16string path, cut;
    UINT32 mode;
    bool backup, had;
  } kCases[] = {
      {u"A:\\x.bin?2B", u"A:\\x.bin", 2, true, true},  {u"A:\\x.bin?1b", u"A:\\x.bin", 0, false, true},
      {u"A:\\x.bin?3", u"A:\\x.bin", 1, false, true},  {u"A:\\x.bin?", u"A:\\x.bin", 1, false, true},
      {u"A:\\x.bin", u"A:\\x.bin", 1, false, false},   {u"A:\\x?Bb2", u"A:\\x", 2, false, true},
  };
  for (const auto &c : kCases) {
    FLASH_PAGE_STATE s{};
    s.Mode = 1;
    for (size_t i = 0; i <= c.path.size(); i++) s.Path[i] = i < c.path.size() ? c.path[i] : 0;
    EXPECT_EQ(FlashParseOptions(&s), c.had);
    EXPECT_EQ(std::u16string((const char16_t *)s.Path), c.cut);
    EXPECT_EQ(s.Mode, c.mode);
    EXPECT_EQ(s.Backup, c.backup);
  }
}

TEST_F(FlashPageTest, CountdownAndTheNextBootSeesTheFlash) {
  host::FlashTool &tool = Tool(false);
  tool.SetPollScript({0, 5});
  engine_.SetValue(SETUP_VALUE_FLASH_WAIT_START, 1);
  FeatureScript::answers = {FEATURE_ANSWER_YES};
  ASSERT_EQ(FlashPageOpen(&state_, (const CHAR16 *)u"A:\\bios.bin?1", 0), EFI_SUCCESS);
  for (int i = 0; i < 10 && state_.Polling; i++) FlashIdle(&state_);
  ASSERT_TRUE(state_.Counting);
  for (INT32 left = 4; left >= 1; left--) {
    FlashTick(&state_);
    EXPECT_EQ(state_.Seconds, left);
    EXPECT_EQ(state_.CardText, 0xF8097u);
    EXPECT_EQ(tool.Calls().back(), "CloseRun");  // no restart yet
  }
  FlashTick(&state_);
  EXPECT_EQ(tool.Calls().back(), "Reboot(0)");
  EXPECT_FALSE(state_.Counting);
  // The reboot card restarts at once; a newer engine's capsule in capsule mode.
  state_.Newer = state_.Capsule = TRUE;
  FlashRebootNow(&state_);
  EXPECT_EQ(tool.Calls().back(), "Reboot(1)");
  // The part keeps the image for the next boot's tool.
  tool_.reset();
  host::FlashTool next(machine_, true);
  EXPECT_EQ(next.Part(), image_);
}

TEST_F(FlashPageTest, OpenFailures) {
  host::FlashTool &tool = Tool(true);
  tool.SetInfoFails(true);
  EXPECT_EQ(FlashPageOpen(&state_, nullptr, 0), EFI_NOT_FOUND);
  EXPECT_EQ(FeatureScript::shown.back().text, 0xF804Bu);
  tool.SetInfoFails(false);
  Boot({}, PowerCutStore::kNever);  // the same boot, but without volumes for the files
  Shutdown();
  boot_ = std::make_unique<host::Boot>(machine_);
  boot_->BindLibrary();
  EXPECT_EQ(FlashPageOpen(&state_, nullptr, 0), EFI_NOT_AVAILABLE_YET);
  EXPECT_EQ(FeatureScript::shown.back().text, 0xF8098u);
  EXPECT_EQ(tool.Calls().back(), "Reset");
  engine_.SetTable(SETUP_TABLE_FLASH_TOOL, nullptr);
  EXPECT_TRUE(EFI_ERROR(FlashPageOpen(&state_, nullptr, 0)));
}

TEST_F(FlashPageTest, ReadLoopHoldsOffEscAndASecondStart) {
  Tool(true).SetPollScript({5});
  engine_.SetValue(SETUP_VALUE_FLASH_WAIT_START, 1);
  static FLASH_PAGE_STATE *state;
  static std::vector<std::pair<bool, EFI_STATUS>> during;
  state = &state_;
  during.clear();
  auto saved = gFlashPump;
  gFlashPump = [](FLASH_PAGE_STATE *) { during.push_back({FlashRequestClose(state), FlashClickBar(state)}); };
  FeatureScript::answers = {FEATURE_ANSWER_YES};
  ASSERT_EQ(FlashPageOpen(&state_, (const CHAR16 *)u"A:\\bios.bin?2", 0), EFI_SUCCESS);
  gFlashPump = saved;
  ASSERT_FALSE(during.empty());
  for (auto &d : during) {
    EXPECT_FALSE(d.first);
    EXPECT_EQ(d.second, EFI_ALREADY_STARTED);
  }
  EXPECT_TRUE(state_.CloseRequested);
  EXPECT_TRUE(state_.Open);  // still whole after the loop
  EXPECT_TRUE(FlashRequestClose(&state_));
  EXPECT_FALSE(state_.Open);
}

TEST_F(FlashPageTest, BackupOptionOnlyWhenItFitsThePath) {
  host::FlashTool &tool = Tool(false);
  tool.SetNeedsRestart(true);
  tool.SetPollScript({5});
  engine_.SetValue(SETUP_VALUE_FLASH_WAIT_START, 1);
  ASSERT_EQ(FlashPageOpen(&state_, nullptr, 0), EFI_SUCCESS);
  state_.Task = FLASH_TASK_UPDATE;
  CopyPath(u"A:\\bios.bin");
  FeatureScript::answers = {FEATURE_ANSWER_YES};
  FlashEnterPage(&state_, FLASH_PAGE_RUN);
  ASSERT_EQ(state_.BarState, FLASH_BAR_READY);
  ASSERT_EQ(FlashClickBar(&state_), EFI_SUCCESS);
  EXPECT_EQ(tool.PendingFile(), u"A:\\bios.bin?B");
  // A path that fills the buffer gets no option written past its end.
  FlashEnterPage(&state_, FLASH_PAGE_FILE);
  std::u16string longest = u"A:\\" + std::u16string(FLASH_PATH_CHARS - 5, u'n');
  FeatureScript::answers = {FEATURE_ANSWER_YES};
  FlashEnterPage(&state_, FLASH_PAGE_RUN);  // the read fails: no such file
  EXPECT_EQ(state_.Page, FLASH_PAGE_FILE);
  state_.Page = FLASH_PAGE_RUN;  // as if that file had been read
  state_.BarState = FLASH_BAR_READY;
  CopyPath(longest);
  EXPECT_EQ(FlashClickBar(&state_), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(std::u16string((const char16_t *)state_.Path), longest);
  EXPECT_EQ(state_.Page, FLASH_PAGE_FILE);
}

TEST_F(FlashPageTest, SavedImageIsReportedOnlyWhenWritten) {
  host::FlashTool &tool = Tool(true);
  tool.Part() = image_;
  tool.SetPollScript({0, 6});
  engine_.SetValue(SETUP_VALUE_FLASH_WAIT_START, 1);
  ASSERT_EQ(FlashPageOpen(&state_, nullptr, 0), EFI_SUCCESS);
  state_.Task = FLASH_TASK_SAVE;
  CopyPath(u"A:\\saved.bin");
  FlashEnterPage(&state_, FLASH_PAGE_RUN);
  for (int i = 0; i < 10 && state_.Polling; i++) FlashIdle(&state_);
  EXPECT_EQ(state_.Page, FLASH_PAGE_DONE);
  EXPECT_EQ(state_.BarText, 0xF804Au);
  EXPECT_EQ(Read(u"A:\\saved.bin"), std::string(image_.begin(), image_.end()));
  // To a drive that is not there: the failure, and back to the file page.
  CopyPath(u"Q:\\saved.bin");
  FlashEnterPage(&state_, FLASH_PAGE_RUN);
  for (int i = 0; i < 10 && state_.Polling; i++) FlashIdle(&state_);
  EXPECT_EQ(state_.Page, FLASH_PAGE_FILE);
  EXPECT_EQ(FeatureScript::shown.back().text, 0xF8028u);
  EXPECT_TRUE(FeatureScript::shown.back().with_status);
}

}  // namespace
}  // namespace setup_gui_test

namespace setup_gui_test {
namespace {

INT32 TenPerChar(const CHAR16 *, UINTN chars) { return (INT32)chars * 10; }

// An info line that fits stays whole; a wider one breaks after its first ":" (the blanks
// after it dropped) and each part is cut to the width; without ":" it is only cut.
TEST(FlashInfoLineTest, WideLinesBreakAfterTheColonAndAreCut) {
  const struct {
    const char16_t *text;
    std::vector<std::u16string> parts;
  } kCases[] = {
      {u"BIOS 1.02", {u"BIOS 1.02"}},
      {u"Version: 1.02 (2026)", {u"Version:", u"1.02 (2026"}},
      {u"NoColonButLongText", {u"NoColonBut"}},
      {u"VeryLongLabelX: v", {u"VeryLongLa", u"v"}},
      {u"Label:     ", {u"Label:"}},
  };
  for (const auto &c : kCases) {
    UINTN parts[2][2] = {};
    UINTN n = FlashInfoLineParts((const CHAR16 *)c.text, 100, TenPerChar, parts);
    std::vector<std::u16string> got;
    for (UINTN i = 0; i < n; i++) got.push_back(std::u16string(c.text + parts[i][0], parts[i][1]));
    EXPECT_EQ(got, c.parts) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
  }
}

}  // namespace
}  // namespace setup_gui_test

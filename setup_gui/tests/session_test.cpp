// The setup session as the engine drives it: start and its failures, the run results and
// the commands RunInsideHost turns them into, the engine's draw members, the mode switch.
#include "front_end/session.h"

#include "session_fixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "front_end/dialog_calls.h"
#include "front_end/engine_popups.h"
#include "front_end/host_bridge.h"
#include "front_end/question_access.h"
#include "front_end/root_window.h"
#include "front_end/settings.h"
#include "host/boot.h"
#include "host/console/console_devices.h"
#include "host/devices/standard_board.h"
#include "host/events.h"
#include "host/runtime.h"
#include "host/standins/setup_engine.h"
#include "host/standins/theme_plugin.h"
#include "setup_companion/companion_page_protocol.h"
#include "setup_gui/gui_message.h"
#include "toolkit/clock.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/message.h"
#include "toolkit/message_loop.h"
#include "toolkit/paint.h"
#include "toolkit/screen.h"
#include "toolkit/theme.h"
#include "toolkit/theme_style.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"

namespace {

using namespace setup_gui;

using setup_gui_test::SessionFixture;
class SessionTest : public SessionFixture {};
using setup_gui_test::SilentEngine;

TEST_F(SessionTest, StartFailuresLeaveNothingBehind) {
  size_t events = boot_->Events().EventCount();
  // Without the setup companion's page protocol.
  EXPECT_EQ(StartSetupSession(engine_->Callback(), 0), EFI_NOT_FOUND);
  EXPECT_EQ(gRootWindow, nullptr);
  EXPECT_EQ(gIdleEvent, nullptr);
  EXPECT_EQ(boot_->Events().EventCount(), events);
  InstallCompanionPage();
  // Without a callback, or with an engine that does not answer the table exchange, there
  // are no host services: the start fails instead of running blind.
  EXPECT_EQ(StartSetupSession(nullptr, 0), EFI_NOT_READY);
  EXPECT_EQ(gHostServices, nullptr);
  EXPECT_EQ(StartSetupSession(SilentEngine, 0), EFI_NOT_READY);
  EXPECT_EQ(gRootWindow, nullptr);
  EXPECT_EQ(gIdleEvent, nullptr);
  EXPECT_EQ(boot_->Events().EventCount(), events);
}

TEST_F(SessionTest, SecondStartKeepsTheOneRoot) {
  InstallCompanionPage();
  uint32_t width_before = console_.Graphics().Width();
  ASSERT_EQ(StartSetupSession(engine_->Callback(), 2), EFI_SUCCESS);
  GUI_WINDOW *root = gRootWindow;
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(gEasyModePage, nullptr);  // start mode 2 has no easy-mode page
  EXPECT_EQ(StartSetupSession(engine_->Callback(), 0), EFI_SUCCESS);
  EXPECT_EQ(gRootWindow, root);
  INT32 mode = -1;
  EXPECT_EQ(GetStartMode(&mode), EFI_SUCCESS);
  EXPECT_EQ(mode, 2);
  INT32 width = 0, height = 0;
  EXPECT_EQ(GetScreenSize(&width, &height), EFI_SUCCESS);
  EXPECT_EQ(width, 1920);
  // A size no mode has fails (it used to report success).
  EXPECT_EQ(SetScreenSize(800, 600), EFI_NOT_FOUND);
  EXPECT_EQ(SetScreenSize(640, 480), EFI_SUCCESS);
  EXPECT_EQ(StopSetupSession(), EFI_SUCCESS);
  EXPECT_EQ(gRootWindow, nullptr);
  EXPECT_EQ(GetStartMode(&mode), EFI_NOT_STARTED);
  EXPECT_EQ(console_.Graphics().Width(), width_before);  // the mode from before the start is back
}

TEST_F(SessionTest, RunResultsAndTheCommandsTheyBecome) {
  struct Case {
    INT32 exit;
    EFI_STATUS result;
    UINTN save, leave;  // arguments of the save and exit commands
  } cases[] = {
      {1, EFI_NOT_STARTED, TRUE, TRUE},
      {2, EFI_ALREADY_STARTED, FALSE, TRUE},
      {3, EFI_ABORTED, TRUE, FALSE},
  };
  StartAndEnter();
  // The entry switched to the advanced screen: the first return says so, the next is idle.
  PostMessage(gRootWindow, GUI_MSG_QUIT, 0, 0);
  EXPECT_EQ(RunMainLoop(), EFI_VOLUME_CORRUPTED);
  PostMessage(gRootWindow, GUI_MSG_QUIT, 0, 0);
  EXPECT_EQ(RunMainLoop(), EFI_SUCCESS);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.exit);
    PostMessage(gRootWindow, GUI_MSG_ROOT_EXIT, (UINT64)c.exit, 0);
    EXPECT_EQ(RunMainLoop(), c.result);
    // The code is taken: a quit without one is just a quit on the advanced screen.
    PostMessage(gRootWindow, GUI_MSG_QUIT, 0, 0);
    EXPECT_EQ(RunMainLoop(), EFI_SUCCESS);
  }
  PostMessage(gRootWindow, GUI_MSG_ROOT_EXIT, 4, 0);  // no such exit code: nothing
  PostMessage(gRootWindow, GUI_MSG_QUIT, 0, 0);
  EXPECT_EQ(RunMainLoop(), EFI_SUCCESS);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.exit);
    engine_->PageList()->LeaveRunLoop = 0;
    size_t saves = CommandCount(SETUP_COMMAND_SAVE_CHANGES, c.save);
    size_t exits = CommandCount(SETUP_COMMAND_EXIT, c.leave);
    PostMessage(gRootWindow, GUI_MSG_ROOT_EXIT, (UINT64)c.exit, 0);
    RunInsideHost();
    EXPECT_EQ(engine_->PageList()->LeaveRunLoop, 1);
    EXPECT_EQ(CommandCount(SETUP_COMMAND_SAVE_CHANGES, c.save), saves + 1);
    EXPECT_EQ(CommandCount(SETUP_COMMAND_EXIT, c.leave), exits + 1);
    EXPECT_EQ(engine_->ExitCode(), c.exit);
  }
}

// Inside the engine: a refresh (the entry's switch to advanced) sets the page list's
// rebuild and refresh bytes and runs on; exit code 1 asks the engine to prepare, save and
// leave, in that order.
TEST_F(SessionTest, RunInsideHostRefreshesThenSavesAndLeaves) {
  StartAndEnter();
  engine_->PageList()->RebuildView = engine_->PageList()->RefreshRequest = 0;
  PostMessage(gRootWindow, GUI_MSG_QUIT, 0, 0);
  PostMessage(gRootWindow, GUI_MSG_ROOT_EXIT, 1, 0);
  size_t first = engine_->Commands().size();
  RunInsideHost();
  EXPECT_EQ(engine_->PageList()->RebuildView, 1);
  EXPECT_EQ(engine_->PageList()->RefreshRequest, 1);
  std::vector<std::pair<UINTN, UINTN>> sequence;
  for (size_t i = first; i < engine_->Commands().size(); i++)
    sequence.push_back({engine_->Commands()[i].id, engine_->Commands()[i].argument});
  std::vector<std::pair<UINTN, UINTN>> expected = {{host::kSetupPrepareExitCall, 0},
                                                   {SETUP_COMMAND_SAVE_CHANGES, TRUE},
                                                   {SETUP_COMMAND_EXIT, TRUE}};
  EXPECT_EQ(sequence, expected);
}

TEST_F(SessionTest, LeavingForAnOutsideProgramAndComingBack) {
  InstallCompanionPage();
  ASSERT_EQ(StartSetupSession(engine_->Callback(), 0), EFI_SUCCESS);
  SendMessage(gRootWindow, GUI_MSG_ROOT_LEAVE, 0, 0);  // before the screens were entered
  EXPECT_FALSE(gGuiLeft);
  ASSERT_EQ(RefreshFromHost(FALSE), EFI_SUCCESS);
  PostMessage(gRootWindow, GUI_MSG_QUIT, 0, 0);
  RunMainLoop();  // the switch at entry is reported
  SendMessage(gRootWindow, GUI_MSG_ROOT_LEAVE, 0, 0);
  EXPECT_TRUE(gGuiLeft);
  EXPECT_EQ(RunMainLoop(), EFI_VOLUME_CORRUPTED);  // re-entered: the engine refreshes
  EXPECT_FALSE(gGuiLeft);
  GUI_RECT root;
  GetWindowRect(gRootWindow, &root);
  EXPECT_EQ(root.Right - root.Left, 1920);
  EXPECT_EQ(root.Bottom - root.Top, 1080);
  PostMessage(gRootWindow, GUI_MSG_QUIT, 0, 0);
  EXPECT_EQ(RunMainLoop(), EFI_SUCCESS);
}

TEST_F(SessionTest, EngineNamesTheGraphicsOutput) {
  // The engine's output is bound instead of the console's: here the built-in null output.
  engine_->SetGraphicsOutput(&gNullGraphicsOutput);
  InstallCompanionPage();
  ASSERT_EQ(StartSetupSession(engine_->Callback(), 0), EFI_SUCCESS);
  EXPECT_EQ(gSessionGraphicsOutput, &gNullGraphicsOutput);
  EXPECT_EQ(SetFrameBufferWriteCombining(), EFI_UNSUPPORTED);  // a frame buffer that is not there
  INT32 width = 0, height = 0;
  EXPECT_EQ(GetScreenSize(&width, &height), EFI_SUCCESS);
  EXPECT_EQ(width, 1920);
  EXPECT_EQ(height, 1080);
}

TEST_F(SessionTest, EngineDrawMembersComeBackAfterNestedRuns) {
  StartAndEnter();
  std::vector<VOID *> before;
  for (size_t i = 0; i < SETUP_CONTROL_CLASS_COUNT; i++) {
    ((VOID **)gHostControlClasses[i])[3] = (VOID *)(UINTN)(0x1000 + i);
    before.push_back(((VOID **)gHostControlClasses[i])[3]);
  }
  // Nest deeper than the save stack holds: every level still gets its own members back.
  static int depth;
  depth = 0;
  static SETUP_PAGE_LIST *list;
  list = engine_->PageList();
  list->LeaveRunLoop = 0;
  auto nest = [](auto &&self) -> void {
    if (++depth < 16) {
      list->LeaveRunLoop = 0;
      PostMessage(gRootWindow, GUI_MSG_ROOT_EXIT, 3, 0);
      // The toolkit draws while it runs: the engine's member is swapped out.
      PostMessage(gRootWindow, GUI_MSG_CALL, 0, 0);
      RunInsideHost();
      self(self);
    }
  };
  nest(nest);
  for (size_t i = 0; i < before.size(); i++)
    EXPECT_EQ(((VOID **)gHostControlClasses[i])[3], before[i]);
}

TEST_F(SessionTest, ModeSwitchIsDebouncedAt100Ms) {
  StartAndEnter();
  // Easy mode needs the easy-mode page, which start mode 0 creates.
  ASSERT_NE(gEasyModePage, nullptr);
  machine_.Clock().Advance(200'000'000);
  UpdateClock();
  SwitchSetupMode(FALSE);
  EXPECT_TRUE(IsWindowVisible(gEasyModePage));
  machine_.Clock().Advance(99'000'000);
  UpdateClock();
  SwitchSetupMode(TRUE);
  EXPECT_TRUE(IsWindowVisible(gEasyModePage));  // 99 ms: ignored
  machine_.Clock().Advance(1'000'000);
  UpdateClock();
  SwitchSetupMode(TRUE);
  EXPECT_TRUE(IsWindowVisible(gAdvancedFrame));  // 100 ms: taken
  EXPECT_FALSE(IsWindowVisible(gEasyModePage));
}

TEST_F(SessionTest, ChangedSettingsAreSavedThreeSecondsLater) {
  size_t saves = 0;
  boot_->Runtime().OnVariableWritten([&](const std::u16string &name, const EFI_GUID &, uint32_t,
                                         size_t) { saves += name == u"CoolConsole"; });
  StartAndEnter();
  PumpMessages();
  size_t before = saves;
  gSettings->Flags ^= 0x100;
  UINT64 changed = GetMilliseconds();
  while (GetMilliseconds() < changed + 2990) PumpMessages();
  EXPECT_EQ(saves, before);
  while (GetMilliseconds() < changed + 3100) PumpMessages();
  EXPECT_EQ(saves, before + 1);
}

TEST_F(SessionTest, SearchWordsLiveInTheSettings) {
  StartAndEnter();
  const char16_t words[] = u"boost\0fan\0";
  EXPECT_EQ(SendMessage(gRootWindow, GUI_MSG_ROOT_SET_USER_TEXT, (UINT64)(UINTN)words, 80), 0u);
  EXPECT_EQ(SendMessage(gRootWindow, GUI_MSG_ROOT_SET_USER_TEXT, (UINT64)(UINTN)words, 81),
            EFI_BAD_BUFFER_SIZE);
  CHAR16 out[80] = {};
  EXPECT_EQ(SendMessage(gRootWindow, GUI_MSG_ROOT_GET_USER_TEXT, (UINT64)(UINTN)out, 79),
            EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(SendMessage(gRootWindow, GUI_MSG_ROOT_GET_USER_TEXT, (UINT64)(UINTN)out, 80), 0u);
  EXPECT_EQ(std::u16string((const char16_t *)out), u"boost");
  EXPECT_EQ(std::u16string((const char16_t *)out + 6), u"fan");
}

TEST_F(SessionTest, ControlHandlersRunOnTheQuestionsPage) {
  UINT32 second = engine_->AddPage(2, 0x11, 1);
  auto add = [&](UINT32 page, UINT16 type, UINT16 id, UINT16 target = 0) {
    host::SetupQuestion q;
    q.type = type;
    q.question_id = id;
    q.prompt_id = (UINT16)(0x300 + id);
    q.target_page = target;
    engine_->AddQuestion(page, q);
  };
  add(0, 2, 1);                  // label: key 0 is no question
  add(0, 1, 2, (UINT16)second);  // submenu
  add(0, 12, 3);                 // string
  add(0, 11, 4);                 // numeric
  StartAndEnter();
  ASSERT_NE(GetPageStatement(2), nullptr);
  EXPECT_EQ(GetPageStatement(2)->Control.Type, 12);
  EXPECT_EQ(GetPageStatement(9), nullptr);

  engine_->PageList()->CurrentPage = 0;
  EXPECT_EQ(InvokeControlHandler(1, 13), EFI_SUCCESS);
  ASSERT_EQ(engine_->Actions().size(), 1u);
  EXPECT_EQ(engine_->Actions()[0].question_id, 2);
  EXPECT_EQ(engine_->Actions()[0].action, 13u);
  EXPECT_EQ(engine_->Actions()[0].busy, 1);                    // busy while the handler runs
  EXPECT_EQ(engine_->PageList()->CurrentPage, (INT32)second);  // the submenu opened its page

  engine_->PageList()->CurrentPage = (INT32)second;  // elsewhere when the string's Enter comes
  EXPECT_EQ(InvokeControlHandler(2, 0x170000), EFI_SUCCESS);
  EXPECT_EQ(engine_->Actions().back().action, 0x170000u);
  EXPECT_EQ(engine_->PageList()->CurrentPage, (INT32)second);  // the handler stayed: restored
  EXPECT_EQ(GetPageStatement(2)->EditMode, 0);
  // A numeric's Enter opens the value chooser; cancelled, it answers EFI_ABORTED.
  gChooseValueEntry = [](const GUI_VALUE_ENTRY *, UINT32, INT32) { return (INT32)-1; };
  EXPECT_EQ(InvokeControlHandler(3, 13), EFI_ABORTED);
  gChooseValueEntry = nullptr;
  EXPECT_EQ(InvokeControlHandler(7, 13), EFI_NOT_FOUND);

  // The engine's action item (page id << 16 | prompt) gets an Enter from the root; the
  // string's class asks for its text (cancelled here).
  static int entries;
  entries = 0;
  gRunTextEntry = [](GUI_TEXT_REF, CHAR16 *, UINTN, BOOLEAN) -> EFI_STATUS {
    entries++;
    return EFI_ABORTED;
  };
  engine_->SetValue(SETUP_VALUE_HOST_ACTION_ITEM, 1u << 16 | 0x303);
  size_t actions = engine_->Actions().size();
  EXPECT_EQ(SendMessage(gRootWindow, GUI_MSG_ROOT_HOST_ACTION, 0, 0), 0u);
  ASSERT_EQ(engine_->Actions().size(), actions + 1);
  EXPECT_EQ(engine_->Actions().back().question_id, 3);
  // So does the top bar's language button, whose command the root gets.
  EXPECT_EQ(SendMessage(gRootWindow, GUI_MSG_COMMAND, 0xA0001004, 0), 0u);
  ASSERT_EQ(engine_->Actions().size(), actions + 2);
  EXPECT_EQ(engine_->Actions().back().question_id, 3);
  EXPECT_EQ(entries, 2);
  gRunTextEntry = RunDialogTextEntry;
}

TEST_F(SessionTest, ResolutionListAndLoadValues) {
  StartAndEnter();
  CHAR16 text[GUI_RESOLUTION_TEXT_CHARS];
  FormatResolutionList(gGraphicsOutput, text, GUI_RESOLUTION_TEXT_CHARS);
  EXPECT_EQ(std::u16string((const char16_t *)text), u"640x480\n<1920x1080>\n");
  // A line that does not fit is left out whole.
  FormatResolutionList(gGraphicsOutput, text, 12);
  EXPECT_EQ(std::u16string((const char16_t *)text), u"640x480\n");
  console_.Keys().Type(SCAN_ESC, 0);
  EXPECT_EQ(ChooseResolution(), EFI_ABORTED);  // the choice list was cancelled

  size_t requests = engine_->Requests().size();
  EXPECT_EQ(RequestHostLoadValues(1), EFI_SUCCESS);
  ASSERT_EQ(engine_->Requests().size(), requests + 1);
  EXPECT_EQ(engine_->Requests().back(), SETUP_REQUEST_LOAD_VALUES);
}

int gPmInfoCalls = 0;
BOOLEAN EFIAPI PmTimerInfo(UINT32 *Port, UINT32 *Width) {
  gPmInfoCalls++;
  *Port = 0x808;
  *Width = 32;
  return TRUE;
}

TEST_F(SessionTest, StartModeOneLeavesTheCompanionHooksAlone) {
  COMPANION_HOOK_PROTOCOL hook = {};
  hook.GetPmTimerInfo = PmTimerInfo;
  EFI_HANDLE handle = nullptr;
  ASSERT_EQ(boot_->BootServices()->InstallProtocolInterface(
                &handle, (EFI_GUID *)&gCompanionHookProtocolGuid, EFI_NATIVE_INTERFACE, &hook),
            EFI_SUCCESS);
  InstallCompanionPage();
  gPmInfoCalls = 0;
  ASSERT_EQ(StartSetupSession(engine_->Callback(), 1), EFI_SUCCESS);
  EXPECT_EQ(gCompanionHook, nullptr);
  EXPECT_EQ(gPmInfoCalls, 0);
  ASSERT_EQ(StopSetupSession(), EFI_SUCCESS);
  ASSERT_EQ(StartSetupSession(engine_->Callback(), 0), EFI_SUCCESS);
  EXPECT_EQ(gCompanionHook, &hook);
  EXPECT_EQ(gPmInfoCalls, 1);
  StopSetupSession();
}

UINT64 gCalls = 0;
UINT64 EFIAPI CountCall(UINT64 A, UINT64 B, UINT64 C, UINT64 D) { return gCalls += A + B + C + D; }

TEST_F(SessionTest, RootCallsOnlyForItsOwnSends) {
  StartAndEnter();
  gCalls = 0;
  EXPECT_EQ(CallInRoot(CountCall, 1, 2, 3, 4), 10u);
  // A posted or plainly sent GUI_MSG_CALL (what a plug-in or a stale record could carry)
  // calls nothing.
  PostMessage3(gRootWindow, GUI_MSG_CALL, (UINT64)(UINTN)CountCall, 5, 0);
  SendMessage3(gRootWindow, GUI_MSG_CALL, (UINT64)(UINTN)CountCall, 5, 0);
  PostMessage(gRootWindow, GUI_MSG_QUIT, 0, 0);
  RunMainLoop();
  EXPECT_EQ(gCalls, 10u);
}

TEST_F(SessionTest, QuitTakenByANestedPumpStillEndsTheRun) {
  StartAndEnter();
  PostMessage(gRootWindow, GUI_MSG_ROOT_EXIT, 2, 0);
  PumpMessages();  // a nested pump takes the quit the exit posted; it is held for the run
  EXPECT_EQ(RunMainLoop(), EFI_ALREADY_STARTED);
}

TEST_F(SessionTest, UnansweredInitialScreenRequestLeavesItToTheSettings) {
  engine_ = std::make_unique<host::SetupEngine>();  // answers nothing about the first screen
  engine_->AttachRuntime(boot_->RuntimeServices());
  engine_->SetValue(SETUP_VALUE_START_IN_EASY_MODE, 1);
  UINT32 page = engine_->AddPage(1, 0x10, 1);
  engine_->AddMenuEntry((UINT16)page, 0x10);
  InstallCompanionPage();
  ASSERT_EQ(StartSetupSession(engine_->Callback(), 0), EFI_SUCCESS);
  ASSERT_EQ(RefreshFromHost(FALSE), EFI_SUCCESS);
  // New settings made for an engine that starts in easy mode decide: easy mode.
  EXPECT_TRUE(IsWindowVisible(gEasyModePage));
  EXPECT_FALSE(IsWindowVisible(gAdvancedFrame));
}

TEST_F(SessionTest, PostCodeHookWritesOnlyItsCodes) {
  size_t seen = board_.post_codes().Entries().size();
  EXPECT_EQ(HookWritePostCode(0xA5), EFI_SUCCESS);
  EXPECT_EQ(HookWritePostCode(0xD1), EFI_SUCCESS);
  EXPECT_EQ(HookWritePostCode(0xB0), EFI_UNSUPPORTED);
  ASSERT_EQ(board_.post_codes().Entries().size(), seen + 2);
  EXPECT_EQ(board_.post_codes().Entries().back().value, 0xD1);
}

// The root's skins on the screen: theme image 1 stretched over all of it, image 9 in its
// own size at the header position, and no header image when the engine answers value 132.
TEST_F(SessionTest, RootPaintsTheBackgroundAndHeaderSkins) {
  constexpr uint32_t kTheme = 41;  // above the themes that draw the header title as text
  host::ThemePlugin theme(host::ThemePluginConfig{kTheme});
  ASSERT_EQ(theme.Install(boot_->BootServices()), EFI_SUCCESS);
  engine_->SetValue(SETUP_VALUE_THEME_ID, kTheme);
  InstallCompanionPage();
  const uint32_t background = host::ThemePlugin::StandardImageColour(1);
  const uint32_t header = host::ThemePlugin::StandardImageColour(9);
  int32_t header_w, header_h;
  host::ThemePlugin::StandardImageSize(9, &header_w, &header_h);
  for (UINTN no_header : {0, 1}) {
    SCOPED_TRACE(no_header);
    engine_->SetValue(SETUP_VALUE_NO_HEADER_IMAGE, no_header);
    ASSERT_EQ(StartSetupSession(engine_->Callback(), 0), EFI_SUCCESS);
    ASSERT_EQ(RefreshFromHost(FALSE), EFI_SUCCESS);
    ASSERT_EQ(gActiveTheme, theme.Instance());
    // Only the root paints.
    for (GUI_WINDOW *Child = gRootWindow->FirstChild; Child != nullptr; Child = Child->Next) ShowWindow(Child, FALSE);
    ASSERT_EQ(InvalidateRect(gRootWindow, nullptr, TRUE), EFI_SUCCESS);
    // The frame as the display gets it (without the pointer's cursor).
    ASSERT_NE(gFrameImage, nullptr);
    const int32_t w = gFrameImage->Width, h = gFrameImage->Height;
    ASSERT_EQ(w, (int32_t)console_.Graphics().Width());
    auto colour = [&](int32_t x, int32_t y) { return gFrameImage->Pixels[(size_t)y * (size_t)w + (size_t)x]; };
    const int32_t left = ScaleX(44), top = ScaleY(24);
    const int32_t right = left + ScaleX(header_w), bottom = top + ScaleY(header_h);
    struct Probe {
      int32_t x, y;
      bool in_header;
    } probes[] = {{0, 0, false},         {w - 1, h - 1, false},   {w / 2, h / 2, false},
                  {left, top, true},     {right - 1, bottom - 1, true}, {(left + right) / 2, top + 2, true},
                  {left - 1, top, false}, {right, top, false},     {left, bottom, false}};
    for (const Probe &p : probes) {
      SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
      EXPECT_EQ(colour(p.x, p.y), p.in_header && no_header == 0 ? header : background);
    }
    ASSERT_EQ(StopSetupSession(), EFI_SUCCESS);
  }
  theme.Detach();
}

}  // namespace

namespace {

TEST(HeaderTitle, BlankAfterEveryCharacterAtMost31) {
  struct Case {
    const char16_t *text;
    size_t out_chars;
    const char16_t *drawn;
  } cases[] = {
      {u"ADVANCED  MODE", 64, u"A D V A N C E D     M O D E"},
      {u"AB", 64, u"A B"},
      {u"", 64, u""},
      {u"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 64,
       u"A B C D E F G H I J K L M N O P Q R S T U V W X Y Z 0 1 2 3 4"},
      {u"ABCD", 4, u"A B"},  // the buffer ends it early, terminated
  };
  for (const auto &c : cases) {
    std::vector<CHAR16> out(c.out_chars, 0x5A5A);
    setup_gui::SpaceOutHeaderTitle((const CHAR16 *)c.text, out.data(), c.out_chars);
    EXPECT_EQ(std::u16string((const char16_t *)out.data()), c.drawn);
  }
}

}  // namespace

// The default window procedure: the key x state matrix of the global hot keys, key routing
// with PASS_KEYS and GUI_MSG_CHILD_KEY, and core messages that must not hurt the root or
// free twice.
#include "toolkit/def_window_proc.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>
#include <vector>

#include "host/standins/setup_engine.h"
#include "library/memory_allocation.h"
#include "toolkit/focus.h"
#include "toolkit/host_services.h"
#include "toolkit/hot_keys.h"
#include "toolkit_fixture.h"

namespace setup_gui_test {
namespace {

// One recorded delivery: the id of the window that got the message, the message and its first
// parameter. Param2 is not kept, so no expectation can depend on it.
struct Seen {
  UINT32 window_id;
  UINT64 message;
  UINT64 param1;
  bool operator<(const Seen &o) const {
    return std::tie(window_id, message, param1) < std::tie(o.window_id, o.message, o.param1);
  }
  bool operator==(const Seen &o) const {
    return window_id == o.window_id && message == o.message && param1 == o.param1;
  }
};
std::vector<Seen> gSeen;

// Lets through only what a hot key or a click produces. Paint, focus and the key messages
// themselves stay out, so the tests can compare whole lists for equality. The last range runs from
// GUI_MSG_ROOT_SWITCH_MODE up to and including 0x21000.
bool Interesting(UINT64 m) {
  return m == GUI_MSG_COMMAND || m == GUI_MSG_CLOSE_REQUEST || m == GUI_MSG_CHILD_KEY ||
         m == GUI_MSG_HELP || m == GUI_MSG_SHIFT_STATE || m == GUI_MSG_CHILD_CLICKED ||
         (m >= GUI_MSG_ROOT_SWITCH_MODE && m <= 0x21000);
}

// Records, then lets class 0 do the rest; the root also paints like the fixture's.
UINT64 EFIAPI RecordingProc(GUI_MESSAGE *Message) {
  // A message without a window is logged under the root's id.
  GUI_WINDOW *W = Message->Window != nullptr ? Message->Window : gRootWindow;
  if (Interesting(Message->Message)) {
    gSeen.push_back({W->Id, Message->Message, Message->Param1});
  }
  // The default procedure is the parent class, so this result keeps the recorder from changing how
  // a message is handled.
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

// The recorder's result is dropped here; TestRootProc alone decides what the root answers.
UINT64 EFIAPI RecordingRootProc(GUI_MESSAGE *Message) {
  RecordingProc(Message);
  return TestRootProc(Message);
}

constexpr UINT32 kW = 0x77;        // the focused window
constexpr UINT32 kModal = 0x66;
constexpr UINT32 kRoot = GUI_ROOT_WINDOW_ID;
constexpr UINT32 kOtherScreen = 0x12340000;
// Bits of the UEFI shift state; the matrix combines them, as in LCTRL | ALT = 0x28.
constexpr UINT32 ALT = 0x20, LCTRL = 0x08;

// Builds a key code with the UEFI scan code in the upper 16 bits and no character in the lower
// ones. F1 gives 0x0B0000 and F10 gives 0x0B + 9 = 0x14, so 0x140000. A character key such as 'f'
// is the reverse: only the low half is set.
UINT32 Scan(UINT32 f) { return (0x0B + f - 1) << 16; }

class DefWindowProcTest : public ToolkitFixture {
 protected:
  DefWindowProcTest() : ToolkitFixture(SmallScreen(640, 480)) {}
  void SetUp() override {
    ToolkitFixture::SetUp();
    // The procedure under test becomes the base class, and the root and recording classes name it
    // as their parent, so it has to be registered before them and before the root window is
    // created.
    ASSERT_EQ(RegisterClass(DefWindowProc, GUI_CLASS_NONE, 0, GUI_CLASS_BASE), EFI_SUCCESS);
    ASSERT_EQ(RegisterClass(RecordingRootProc, GUI_CLASS_BASE, 52, GUI_CLASS_ROOT), EFI_SUCCESS);
    ASSERT_EQ(RegisterDynamicClass(RecordingProc, GUI_CLASS_BASE, 0, &recording_), EFI_SUCCESS);
    root_ = CreateRoot();
    gHostServices = engine_.Services();
    // Creating the root may already have logged something; each test starts with an empty list.
    gSeen.clear();
  }
  void TearDown() override {
    // The services come from engine_, which ends with the test, so the global must not outlive it.
    gHostServices = nullptr;
    ToolkitFixture::TearDown();
  }
  // Every window made here is visible, uses the recording class and covers 0,0 to 100,50. The
  // flags argument replaces the focusable default, so passing 0 gives a window that cannot take
  // the focus.
  GUI_WINDOW *Make(UINT32 id, GUI_WINDOW *parent, UINT32 flags = GUI_WINDOW_FLAG_FOCUSABLE) {
    return CreateWindow(id, parent, 0, 0, 100, 50, 0, GUI_WINDOW_FLAG_VISIBLE | flags, recording_, nullptr);
  }
  // Handles what is still queued before clearing the list, so that messages from creating windows
  // are not taken for the key's effect. The key is posted straight to w, whatever window has the
  // focus.
  std::vector<Seen> Press(GUI_WINDOW *w, UINT32 code, UINT32 shift) {
    Drain();
    gSeen.clear();
    PostMessage(w, GUI_MSG_KEY, code, shift);
    Drain();
    return gSeen;
  }
  host::SetupEngine engine_;
  UINT16 recording_ = 0;
  GUI_WINDOW *root_ = nullptr;
};

// Builds the windows of each state, presses every key in it and compares the complete list of
// recorded messages. The columns of each key are matched to the states by position alone, so a new
// state needs a new column in every key.
TEST_F(DefWindowProcTest, HotKeyMatrix) {
  struct State {
    const char *name;
    UINT32 screen;  // 0: no screen
    bool modal;
  };
  // The modal flag is paired with a known and an unknown screen because the two differ: F10 still
  // works under a modal window on the fan page, but not under one on the other screen.
  const State states[] = {{"easy", GUI_EASY_MODE_PAGE_ID, false},
                          {"advanced", GUI_ADVANCED_FRAME_ID, false},
                          {"fan page, modal", GUI_FAN_PAGE_ID, true},
                          {"search", GUI_SEARCH_DIALOG_ID, false},
                          {"other, modal", kOtherScreen, true},
                          {"other", kOtherScreen, false}};
  struct Key {
    const char *name;
    UINT32 code, shift;
    // The interesting messages per state, in the order of states above.
    std::vector<std::vector<Seen>> expected;
  };
  const std::vector<Seen> none;
  const UINT32 easy = GUI_EASY_MODE_PAGE_ID, search = GUI_SEARCH_DIALOG_ID;
  // In each entry the first value is the window that received the message. For example, Esc in the
  // search state (column 3) expects the search dialog to get a close request with kW, the key's
  // window, as its parameter. An entry of none means that nothing recorded may happen at all.
  const std::vector<Key> keys = {
      {"F10", Scan(10), 0,
       {{{kRoot, GUI_MSG_COMMAND, 8005}}, {{kRoot, GUI_MSG_COMMAND, 8005}},
        {{kRoot, GUI_MSG_COMMAND, 8005}}, none, none, {{kRoot, GUI_MSG_COMMAND, 8005}}}},
      {"F8", Scan(8), 0,
       {{{kW, GUI_MSG_ROOT_OPEN_FLASH_PAGE, 0}}, {{kW, GUI_MSG_ROOT_OPEN_FLASH_PAGE, 0}}, none, none,
        none, {{kW, GUI_MSG_ROOT_OPEN_FLASH_PAGE, 0}}}},
      {"Alt+F8", Scan(8), ALT,
       {{{kW, GUI_MSG_ROOT_LED_COMMAND, 0}}, {{kW, GUI_MSG_ROOT_LED_COMMAND, 0}},
        {{kW, GUI_MSG_ROOT_LED_COMMAND, 0}}, {{kW, GUI_MSG_ROOT_LED_COMMAND, 0}},
        {{kW, GUI_MSG_ROOT_LED_COMMAND, 0}}, {{kW, GUI_MSG_ROOT_LED_COMMAND, 0}}}},
      {"Esc", 0x170000, 0,
       {{{kRoot, GUI_MSG_COMMAND, 8101}}, {{kRoot, GUI_MSG_COMMAND, 8101}},
        {{kModal, GUI_MSG_CLOSE_REQUEST, kW}}, {{search, GUI_MSG_CLOSE_REQUEST, kW}},
        {{kModal, GUI_MSG_CLOSE_REQUEST, kW}}, {{kOtherScreen, GUI_MSG_CLOSE_REQUEST, kW}}}},
      {"F2", Scan(2), 0,
       {{{easy, GUI_MSG_COMMAND, 0xA2000100}}, {{kRoot, GUI_MSG_ROOT_SWITCH_MODE, 0}}, none,
        {{search, GUI_MSG_CLOSE_REQUEST, 0}}, none, {{kOtherScreen, GUI_MSG_CLOSE_REQUEST, kW}}}},
      {"F3 with left Ctrl and Alt", Scan(3), LCTRL | ALT, {none, none, none, none, none, none}},
      {"F4 on the fan page goes to the page", Scan(4), 0,
       {{{kW, GUI_MSG_ROOT_LOAD_PROFILES, 0}}, {{kW, GUI_MSG_ROOT_LOAD_PROFILES, 0}}, none, none,
        none, {{kW, GUI_MSG_ROOT_LOAD_PROFILES, 0}}}},
      {"Alt+f opens the search", 'f', ALT,
       {{{kW, GUI_MSG_ROOT_OPEN_SEARCH, 0}}, {{kW, GUI_MSG_ROOT_OPEN_SEARCH, 0}},
        {{kModal, GUI_MSG_CHILD_KEY, kW}}, {{search, GUI_MSG_CHILD_KEY, kW}},
        {{kModal, GUI_MSG_CHILD_KEY, kW}}, {{kW, GUI_MSG_ROOT_OPEN_SEARCH, 0}}}},
      {"F1", Scan(1), 0,
       {{{kW, GUI_MSG_HELP, kW}}, {{kW, GUI_MSG_HELP, kW}}, {{kW, GUI_MSG_HELP, kW}},
        {{kW, GUI_MSG_HELP, kW}}, {{kW, GUI_MSG_HELP, kW}}, {{kW, GUI_MSG_HELP, kW}}}},
  };
  for (size_t s = 0; s < std::size(states); s++) {
    const State &state = states[s];
    SCOPED_TRACE(state.name);
    GUI_WINDOW *screen = Make(state.screen, root_, 0);
    // The modal window is a sibling of the screen, not its child, so it needs its own
    // DestroyWindow below. The key window sits inside the modal one if there is one and goes away
    // with its parent.
    GUI_WINDOW *modal = state.modal ? Make(kModal, root_, 0) : nullptr;
    GUI_WINDOW *w = Make(kW, modal != nullptr ? modal : screen);
    SetActiveScreen(screen);
    gModalWindow = modal;
    // All keys share the windows of one state, so a key that destroyed one of them would upset the
    // keys after it.
    for (const Key &key : keys) {
      SCOPED_TRACE(key.name);
      std::vector<Seen> seen = Press(w, key.code, key.shift);
      // The help request climbs on to the parents; only the first hop is the hot key's.
      if (key.code == Scan(1) && !seen.empty()) seen.resize(1);
      EXPECT_EQ(seen, key.expected[s]);
    }
    // Both globals are cleared before the windows go, so neither is left pointing at a destroyed
    // window when the next state reuses the same ids.
    gModalWindow = nullptr;
    gCurrentScreen = nullptr;
    ASSERT_EQ(DestroyWindow(screen), EFI_SUCCESS);
    if (modal != nullptr) {
      ASSERT_EQ(DestroyWindow(modal), EFI_SUCCESS);
    }
  }
}

TEST_F(DefWindowProcTest, CharactersGoToTheEngineAndPassKeysClimbs) {
  GUI_WINDOW *screen = Make(kOtherScreen, root_, 0);
  SetActiveScreen(screen);
  GUI_WINDOW *dialog = Make(0x50, screen, 0);
  GUI_WINDOW *edit = Make(0x51, dialog, GUI_WINDOW_FLAG_FOCUSABLE);
  Press(edit, 'q', 0x02);
  ASSERT_EQ(engine_.HotKeys().size(), 1u);
  EXPECT_EQ(engine_.HotKeys()[0].character, u'Q');  // upper-cased
  EXPECT_EQ(engine_.HotKeys()[0].shift_state, 0x02u);
  // The engine did not take it: the dialog hears of it after the hot keys ran.
  EXPECT_EQ(gSeen, (std::vector<Seen>{{0x50, GUI_MSG_CHILD_KEY, 0x51}}));

  // A result of 0 means the engine took the key, which ends its way: the dialog gets no child key.
  engine_.SetHotKeyResult(0);
  EXPECT_EQ(Press(edit, 'z', 0), std::vector<Seen>{});  // taken by the engine

  // With PASS_KEYS the dialog gets the key itself first, and its parent the child key.
  engine_.SetHotKeyResult(GUI_RESULT_NOT_HANDLED);
  edit->Flags |= GUI_WINDOW_FLAG_PASS_KEYS;
  // The key passed to the dialog is a GUI_MSG_KEY, which the recorder leaves out. What shows is
  // the next hop, where the dialog in turn reports to its parent, hence 0x50 as the sender and not
  // 0x51.
  EXPECT_EQ(Press(edit, 'x', 0), (std::vector<Seen>{{kOtherScreen, GUI_MSG_CHILD_KEY, 0x50}}));
  // Tab is not passed up: it navigates.
  ASSERT_EQ(SetFocus(edit), 0u);
  Press(edit, GUI_KEY_TAB, 0);
  // The edit window is the only focusable one made in this test, so navigation comes back to it.
  EXPECT_EQ(gFocusWindow, edit);
  // A key without scan code or character is the shift state for the advanced frame.
  GUI_WINDOW *frame = Make(GUI_ADVANCED_FRAME_ID, root_, 0);
  // The frame is not an ancestor of the edit window, so this message does not arrive by climbing
  // the parents.
  EXPECT_EQ(Press(edit, 0, 0x30), (std::vector<Seen>{{GUI_ADVANCED_FRAME_ID, GUI_MSG_SHIFT_STATE, 0x30}}));
  (void)frame;
}

TEST_F(DefWindowProcTest, CoreMessagesGuardTheRootAndTheirCallers) {
  GUI_WINDOW *w = Make(0x10, root_, GUI_WINDOW_FLAG_CARET);
  UINT32 before = w->Flags;
  EXPECT_EQ(SendMessage(w, GUI_MSG_SET_FLAGS, 0xFFFFFFFF, FALSE), 0u);
  // Clearing all bits still leaves these three as they were; the visible flag, for one, is gone.
  EXPECT_EQ(w->Flags, before & (GUI_WINDOW_FLAG_ALIVE | GUI_WINDOW_FLAG_CARET_PHASE | GUI_WINDOW_FLAG_CARET));
  GUI_RECT rect = w->Rect;
  // Shrinking by the full width of 100 would leave nothing, and the request is refused. The cast
  // through INT64 extends the sign, so the parameter carries -100 in all 64 bits.
  SendMessage(w, GUI_MSG_SIZE_BY, (UINT64)(INT64)-(rect.Right - rect.Left), 0);
  EXPECT_EQ(w->Rect.Right, rect.Right);
  SendMessage(w, GUI_MSG_SIZE_BY, 5, 6);
  EXPECT_EQ(w->Rect.Bottom, rect.Bottom + 6);
  INT32 x = -1, y = -1;
  SendMessage(w, GUI_MSG_GET_SIZE, (UINT64)&x, (UINT64)&y);
  // The width of 100 plus the 5 from the accepted resize.
  EXPECT_EQ(x, 105);
  SendMessage(nullptr, GUI_MSG_GET_SCREEN_SIZE, (UINT64)&x, 0);
  EXPECT_EQ(x, 640);

  // A lookup that finds nothing is never the root.
  EXPECT_EQ(SendMessage(nullptr, GUI_MSG_DESTROY_SELF, 0, 0), GUI_STATUS_BAD_WINDOW);
  EXPECT_EQ(SendMessage(nullptr, GUI_MSG_OPTPOPUP_CLOSE, 0, 0), EFI_NOT_STARTED);
  EXPECT_EQ(SendMessage(w, 133953, 0, 0), EFI_NOT_READY);  // no advanced frame
  EXPECT_TRUE(IsWindowAlive(root_));
  EXPECT_EQ(SendMessage(w, GUI_MSG_ROOT_OPEN_SEARCH, 0, 0), EFI_UNSUPPORTED);
  EXPECT_EQ(SendMessage(w, GUI_MSG_ROOT_OPEN_FAN_PAGE, 0, 0), EFI_NOT_FOUND);  // no fan control protocol
  EXPECT_EQ(SendMessage(w, GUI_MSG_GET_SPECIAL_WINDOW, 0, 0), (UINT64)root_);
  EXPECT_EQ(SendMessage(w, GUI_MSG_GET_SPECIAL_WINDOW, 0xFFFF, 0), (UINT64)root_);
  // 0 and 0xFFFF both name the root; an unknown selector gives an error status instead of a
  // window.
  EXPECT_EQ(SendMessage(w, GUI_MSG_GET_SPECIAL_WINDOW, 7, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(SendMessage(w, GUI_MSG_IS_EASY_MODE, 0, 0), 1u);

  // A stop message twice frees the record once.
  VOID *record = AllocateZeroPool(64);
  ASSERT_EQ(RegisterStoppableRecord(record), EFI_SUCCESS);
  EXPECT_EQ(SendMessage(w, GUI_MSG_STOP_TIMER_EVENT, (UINT64)record, 0), EFI_SUCCESS);
  // The record's memory is gone by now, so the pointer may only be looked up, not read through.
  EXPECT_EQ(SendMessage(w, GUI_MSG_STOP_TIMER_EVENT2, (UINT64)record, 0), EFI_NOT_FOUND);
  EXPECT_TRUE(IsSendOnlyMessage(GUI_MSG_GET_POS));
  EXPECT_TRUE(IsSendOnlyMessage(GUI_MSG_GET_SCREEN_SIZE));
  EXPECT_FALSE(IsSendOnlyMessage(GUI_MSG_CALL));
  EXPECT_FALSE(IsSendOnlyMessage(GUI_MSG_SET_POS));

  // A click on a label tells the parent; a click on a focusable window takes the focus.
  GUI_WINDOW *panel = Make(0x20, root_, 0);
  GUI_WINDOW *label = Make(0x21, panel, 0);
  GUI_WINDOW *button = Make(0x22, panel, GUI_WINDOW_FLAG_FOCUSABLE);
  Drain();
  gSeen.clear();
  PostMessage(label, GUI_MSG_BUTTON0_DOWN, 0, 0);
  PostMessage(button, GUI_MSG_BUTTON0_DOWN + 1, 0, 0);
  Drain();
  // The label was clicked first, so its report must lead the list.
  EXPECT_EQ(gSeen.front(), (Seen{0x20, GUI_MSG_CHILD_CLICKED, 0x21}));
  EXPECT_EQ(gFocusWindow, button);
  // No record may carry the button's id as its parameter: taking the focus replaces the report to
  // the parent.
  for (const Seen &s : gSeen) EXPECT_NE(s.param1, 0x22u);

  // Hover: enter sets, leave clears and resets the cursor shape.
  SendMessage(button, GUI_MSG_SET_CURSOR_SHAPE, 5, 0);
  SendSimpleMessage(button, GUI_MSG_MOUSE_ENTER);
  EXPECT_TRUE(button->Flags & GUI_WINDOW_FLAG_HOVER);
  // The cursor shape selects the entry, so shape 5 answers with the address of StateSkins[5].
  EXPECT_EQ(SendMessage(button, GUI_MSG_GET_STATE_SKINS, 0, 0), (UINT64)&button->StateSkins[5]);
  SendSimpleMessage(button, GUI_MSG_MOUSE_LEAVE);
  EXPECT_FALSE(button->Flags & GUI_WINDOW_FLAG_HOVER);
  EXPECT_EQ(SendMessage(button, GUI_MSG_GET_CURSOR_SHAPE, 0, 0), 0u);
}

}  // namespace
}  // namespace setup_gui_test

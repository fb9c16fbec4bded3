// The event machinery: queue bounds, quits that reach their loop, timer catch-up, key
// posts, and the PM-timer clock (drift, wraps, and the 20 ms timer racing the loop).
#include <vector>

#include "host/console/keyboard.h"
#include "host/events.h"
#include "library/memory_allocation.h"
#include "toolkit/keyboard.h"
#include "toolkit/message_queue.h"
#include "toolkit/timer.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit_fixture.h"

namespace setup_gui_test {
namespace {

constexpr UINT16 kProbeClass = 50;
constexpr uint64_t kMs = 1'000'000;

std::vector<GUI_MESSAGE> gSeen;

UINT64 EFIAPI ProbeProc(GUI_MESSAGE *m) {
  gSeen.push_back(*m);
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

class MessageLoopTest : public ToolkitFixture {
 protected:
  void SetUp() override {
    ToolkitFixture::SetUp();
    gSeen.clear();
    ASSERT_EQ(RegisterClass(ProbeProc, GUI_CLASS_BASE, 0, kProbeClass), EFI_SUCCESS);
    root_ = CreateRoot();
    probe_ = CreateWindow(7, root_, 0, 0, 4, 4, 0, 0, kProbeClass, nullptr);
    Drain();
    gSeen.clear();
  }
  std::vector<UINT64> Seen(UINT64 first, UINT64 last) {
    std::vector<UINT64> out;
    for (const GUI_MESSAGE &m : gSeen)
      if (m.Message >= first && m.Message <= last) out.push_back(m.Message);
    return out;
  }
  GUI_WINDOW *root_ = nullptr;
  GUI_WINDOW *probe_ = nullptr;
};

TEST_F(MessageLoopTest, AQueueHolds4095AndLowPriorityWaitsForNormal) {
  for (int i = 0; i < 4095; i++) ASSERT_EQ(PostMessage(probe_, 0x6000, i, 0), EFI_SUCCESS) << i;
  EXPECT_EQ(PostMessage(probe_, 0x6000, 0, 0), EFI_VOLUME_FULL);
  GUI_MESSAGE low = {probe_, 0x6001};
  EXPECT_EQ(PostLowPriorityMessageTo(probe_, &low), EFI_SUCCESS);
  GUI_MESSAGE m;
  ASSERT_EQ(GetMessage(&m), 0u);
  EXPECT_EQ(m.Param1, 0u);
  EXPECT_EQ(PostMessage(probe_, 0x6000, 4095, 0), EFI_SUCCESS);
  for (UINT64 expected = 1; expected <= 4095; expected++) {
    ASSERT_EQ(GetMessage(&m), 0u);
    ASSERT_EQ(m.Message, 0x6000u);
    ASSERT_EQ(m.Param1, expected);
  }
  ASSERT_EQ(GetMessage(&m), 0u);
  EXPECT_EQ(m.Message, 0x6001u);
  EXPECT_EQ(GetMessage(nullptr), EFI_INVALID_PARAMETER);
  GUI_MESSAGE bad = {};
  EXPECT_EQ(PostMessageToQueue(&bad, 2), EFI_INVALID_PARAMETER);
}

// A GET message answers through a pointer in its parameters: posted, the answer would be
// written after the sender's frame is gone, so the queue refuses it and a send still works.
TEST_F(MessageLoopTest, MessagesThatAnswerThroughPointersCannotBePosted) {
  GUI_RECT rect = {};
  EXPECT_EQ(PostMessage(probe_, GUI_MSG_GET_POS, (UINT64)(UINTN)&rect, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(PostMessage(probe_, GUI_MSG_GET_SIZE, (UINT64)(UINTN)&rect, 0), EFI_INVALID_PARAMETER);
  GUI_MESSAGE m;
  EXPECT_EQ(GetMessage(&m), GUI_STATUS_NO_MESSAGE);
  EXPECT_EQ(PostMessage(probe_, 0x6000, 0, 0), EFI_SUCCESS);
}

// A handler that, like a progress dialog, pumps messages while it works: the quit meant
// for the modal loop around it arrives during the pump.
UINT64 EFIAPI PumpingProc(GUI_MESSAGE *m) {
  gSeen.push_back(*m);
  if (m->Message == 0x6100) {
    PostSimpleMessage(nullptr, GUI_MSG_QUIT);
    PostMessage(m->Window, 0x6101, 0, 0);
    EXPECT_EQ(PumpMessages(), GUI_RESULT_QUIT);
    EXPECT_EQ(PumpMessages(), GUI_STATUS_NO_MESSAGE);  // still pumping after it
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

TEST_F(MessageLoopTest, AQuitTakenByPumpMessagesStillEndsTheLoopItWasPostedIn) {
  constexpr UINT16 kPumping = 51;
  ASSERT_EQ(RegisterClass(PumpingProc, GUI_CLASS_BASE, 0, kPumping), EFI_SUCCESS);
  GUI_WINDOW *worker = CreateWindow(8, root_, 0, 0, 4, 4, 0, 0, kPumping, nullptr);
  ASSERT_EQ(PostMessage(worker, 0x6100, 0, 0), EFI_SUCCESS);
  RunMessageLoop();  // hangs when the quit is lost
  EXPECT_EQ(Seen(0x6100, 0x6101), (std::vector<UINT64>{0x6100, 0x6101}));
  // Nothing is left over for the next loop.
  GUI_MESSAGE m;
  EXPECT_EQ(GetMessage(&m), GUI_STATUS_NO_MESSAGE);
  // A quit posted for a window destroyed meanwhile is not dropped.
  GUI_WINDOW *gone = CreateWindow(9, root_, 0, 0, 4, 4, 0, 0, kProbeClass, nullptr);
  PostSimpleMessage(gone, GUI_MSG_QUIT);
  DestroyWindow(gone);
  EXPECT_EQ(GetMessage(&m), GUI_RESULT_QUIT);
}

TEST_F(MessageLoopTest, AMissedTimerCatchesUpOnePeriodPerCall) {
  UINT32 timer = SetTimer(probe_, 100);
  ASSERT_NE(timer, GUI_TIMER_NONE);
  machine_.Clock().Advance(350 * kMs);
  GUI_MESSAGE m;
  std::vector<UINT64> fired;
  for (int i = 0; i < 3; i++) {
    ASSERT_EQ(GetMessage(&m), 0u);
    EXPECT_EQ(m.Message, GUI_MSG_TIMER);
    EXPECT_EQ(m.Param1, timer);
    fired.push_back(m.Param2);
  }
  EXPECT_GE(fired[0], 350u);
  EXPECT_NE(GetMessage(&m), 0u);  // caught up: the fourth period is not due yet
  EXPECT_EQ(KillTimer(0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(KillTimer(timer), EFI_SUCCESS);
  EXPECT_EQ(ResetTimer(timer, 5), GUI_STATUS_BAD_WINDOW);
  EXPECT_EQ(ResetTimer(256, 5), EFI_INVALID_PARAMETER);
}

TEST_F(MessageLoopTest, ShiftTabBecomesItsOwnKeyCode) {
  host::Keyboard &keys = console_.Keys();
  keys.Type(SCAN_NULL, u'\t', EFI_LEFT_SHIFT_PRESSED);
  keys.Type(SCAN_UP, 0);
  GUI_MESSAGE m;
  ASSERT_EQ(GetMessage(&m), 0u);
  EXPECT_EQ(m.Message, GUI_MSG_KEY);
  EXPECT_EQ(m.Param1, GUI_KEY_SHIFT_TAB);
  EXPECT_NE(m.Param2 & EFI_LEFT_SHIFT_PRESSED, 0u);
  EXPECT_EQ(m.Param2 & EFI_SHIFT_STATE_VALID, 0u);
  ASSERT_EQ(GetMessage(&m), 0u);
  EXPECT_EQ(m.Param1, GUI_KEY_UP);
  EXPECT_EQ(m.Window, nullptr);  // no focus, no modal window: the root
}

TEST_F(MessageLoopTest, AutoRepeatedTypingHidesThePointerUntilTheKeysStop) {
  host::Keyboard &keys = console_.Keys();
  GUI_MESSAGE m;
  struct Case {
    UINT16 scan;
    CHAR16 character;
    bool hides;
  } cases[] = {{SCAN_NULL, u'a', true}, {SCAN_DOWN, 0, false}};
  for (const Case &c : cases) {
    ShowMouseCursor(TRUE);
    keys.Type(c.scan, c.character);
    ASSERT_EQ(GetMessage(&m), 0u);
    machine_.Clock().Advance(20 * kMs);
    keys.Type(c.scan, c.character);  // the same key again within 60 ms: a repeat
    ASSERT_EQ(GetMessage(&m), 0u);
    EXPECT_EQ(IsMouseCursorVisible(), !c.hides) << c.scan;
    machine_.Clock().Advance(70 * kMs);
    GetMessage(&m);
    EXPECT_TRUE(IsMouseCursorVisible()) << c.scan;
  }
}

struct TRACKED_DEVICE {
  VOID *Reserved[2];
  EFI_STATUS(EFIAPI *Stop)(TRACKED_DEVICE *This);
  int stops;
};

EFI_STATUS EFIAPI StopDevice(TRACKED_DEVICE *This) {
  This->stops++;
  return EFI_SUCCESS;
}

TEST_F(MessageLoopTest, AStoppedTrackedEventLeavesTheWaitListClosed) {
  TRACKED_DEVICE device = {{}, StopDevice, 0};
  EFI_EVENT event = nullptr;
  ASSERT_EQ(boot_->BootServices()->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, WaitTimeoutNotify, nullptr, &event),
            EFI_SUCCESS);
  ASSERT_EQ(AddWaitEvent(event), EFI_SUCCESS);
  EXPECT_EQ(AddWaitEvent(event), EFI_INVALID_PARAMETER);
  UINT8 *record = (UINT8 *)AllocateZeroPool(64);
  *(TRACKED_DEVICE **)record = &device;
  *(EFI_EVENT *)(record + 48) = event;
  size_t events = boot_->Events().EventCount();
  ASSERT_EQ(StopTrackedEvent(record), EFI_SUCCESS);
  EXPECT_EQ(device.stops, 1);
  EXPECT_EQ(boot_->Events().EventCount(), events - 1);
  EXPECT_EQ(RemoveWaitEvent(event), EFI_NOT_FOUND);
  EXPECT_EQ(StopTrackedEvent(nullptr), EFI_INVALID_PARAMETER);
}

// The PM timer read through a device that can run the 20 ms clock timer in the middle of
// the read, as the timer interrupt does on the board.
class RacingPort : public host::IoDevice {
 public:
  RacingPort(host::Machine &machine, host::PmTimer &timer) : machine_(machine), timer_(timer) {}
  uint32_t IoRead(uint16_t port, unsigned width) override {
    uint32_t value = timer_.IoRead(host::PmTimer::kDefaultPort, width);
    if (race_) {
      race_ = false;
      machine_.Clock().Advance(25 * kMs);  // the 20 ms timer fires before the caller goes on
    }
    return value;
  }
  void IoWrite(uint16_t, unsigned, uint32_t) override {}
  bool race_ = false;

 private:
  host::Machine &machine_;
  host::PmTimer &timer_;
};

class ClockTest : public ToolkitFixture {
 protected:
  // Microseconds the counter moved since Start, by the counter itself.
  double CounterMicroseconds(uint32_t start, UINT8 width) {
    uint32_t mask = width == 32 ? 0xFFFFFFFFu : 0xFFFFFFu;
    uint32_t ticks = (board_.pm_timer().Value() - start) & mask;
    return double(ticks) * 100 / 358;
  }
};

TEST_F(ClockTest, KeepsTimeWithinOnePercentWhileReadsTakeTime) {
  host::PmTimer &pm = board_.pm_timer();
  struct Case {
    UINT8 width;
    uint32_t start;
  } cases[] = {{24, 0x10}, {24, 0xFFF000}, {32, 0xFFFFF000}};
  for (const Case &c : cases) {
    pm.SetStuck(c.start);
    SetClockSource(host::PmTimer::kDefaultPort, c.width);
    pm.ClearStuck();
    pm.SetStartValue(c.start);
    // 1 s of virtual time polled every 2 us; every port read takes its own 1 us besides.
    for (int i = 0; i < 500000; i++) {
      machine_.Clock().Advance(2000);
      UpdateClock();
    }
    double counted = CounterMicroseconds(c.start, c.width);
    EXPECT_GT(counted, 1e6);
    EXPECT_NEAR(double(gClockMicroseconds), counted, counted / 100)
        << "width " << int(c.width) << " start " << c.start;
  }
}

TEST_F(ClockTest, JitterIsIgnoredAndAWrapAddsTheCounterRange) {
  host::PmTimer &pm = board_.pm_timer();
  pm.SetStuck(0x800000);
  SetClockSource(host::PmTimer::kDefaultPort, 24);
  pm.SetStuck(0x800000 - 0x100);
  UpdateClock();
  EXPECT_EQ(gClockMicroseconds, 0u);
  pm.SetStuck(0x10);  // wrapped: 0x800010 ticks later
  UpdateClock();
  EXPECT_EQ(gClockMicroseconds, (0x1000000ull - 0x800000 + 0x10) * 100 / 358);
  pm.SetStuck(0x12);  // 2 ticks: counted at the next reading
  UpdateClock();
  pm.SetStuck(0x20);
  UpdateClock();
  EXPECT_EQ(gClockMicroseconds, (0x1000000ull - 0x800000 + 0x20) * 100 / 358);
  pm.ClearStuck();
}

TEST_F(ClockTest, TheTimerFiringInsideARunningUpdateCountsNothingTwice) {
  host::PmTimer &pm = board_.pm_timer();
  constexpr uint16_t kPort = 0x1808;
  RacingPort port(machine_, pm);
  machine_.MapIo(kPort, kPort + 3, &port);
  SetClockSource(kPort, 32);
  uint32_t start = pm.Value();
  for (int round = 0; round < 40; round++) {
    machine_.Clock().Advance(3 * kMs);
    port.race_ = (round % 3) == 0;
    UpdateClock();
  }
  UpdateClock();
  double counted = CounterMicroseconds(start, 32);
  EXPECT_NEAR(double(gClockMicroseconds), counted, counted / 100);
  SetClockSource(host::PmTimer::kDefaultPort, 24);
}

}  // namespace
}  // namespace setup_gui_test

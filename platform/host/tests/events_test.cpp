// TPL, events, timers, groups, WaitForEvent, ExitBootServices and the virtual address
// change of the host boot.
#include "host/events.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/boot.h"
#include "host/memory.h"
#include "host/runtime.h"

namespace host {
namespace {

// Does double duty: it names an event group in the group cases and a configuration table in the
// table case, so one logging event can watch both.
constexpr EFI_GUID kGroup = {0x11223344, 0x5566, 0x7788, {0x99, 0xaa, 0xbb, 0xcc, 0xdd, 0xee, 0xff, 0x01}};

// Fixture that gives each case its own machine and boot with the clock at 0. Notifies are plain C
// functions with no way to reach the fixture, so they find the boot through Boot::Current() and
// write to a static log, which the constructor empties because it outlives a single case.
class EventsTest : public testing::Test {
 protected:
  // The times below are exact from 0: the boot's own port accesses cost no time here.
  EventsTest() : boot_(Untimed(machine_)), bs_(boot_.BootServices()) { mLog.clear(); }
  // Runs inside the initializer list, so the timing is already zeroed when Boot's constructor
  // receives the machine. Clearing it in the constructor body would be too late for whatever Boot
  // does while it is built.
  static Machine &Untimed(Machine &m) {
    m.Timing() = MachineTiming{0, 0, 0, 0, 0, 0};
    return m;
  }

  // An event whose notify logs "<name><tpl>" with the TPL it runs at.
  EFI_EVENT Logging(const char *name, UINT32 type, EFI_TPL tpl, const EFI_GUID *group = nullptr) {
    // The name itself is the notify context, so the string must live as long as the event; the
    // callers pass literals. A null group makes an ordinary event.
    EFI_EVENT e = nullptr;
    // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function that returns void.
    EXPECT_EQ(bs_->CreateEventEx(type, tpl, LogNotify, name, group, &e), EFI_SUCCESS);
    return e;
  }
  // Entries are separated by one blank, so a CALLBACK notify "A" followed by a NOTIFY notify "B"
  // reads "A8 B16": TPL_CALLBACK is 8 and TPL_NOTIFY is 16.
  static void EFIAPI LogNotify(EFI_EVENT, void *context) {
    if (!mLog.empty()) mLog += ' ';
    mLog += (const char *)context + std::to_string(Boot::Current()->Events().CurrentTpl());
  }
  uint64_t Now() { return machine_.Clock().NowNs(); }

  // Static because LogNotify has no fixture pointer; the cases compare the whole string, so an
  // extra or misplaced notify fails them too.
  static inline std::string mLog;
  // Declaration order matters: machine_ is built before boot_, which takes a reference to it, and
  // boot_ before bs_, which is read from it. Destruction runs the other way round.
  Machine machine_;
  Boot boot_;
  EFI_BOOT_SERVICES *bs_;
};

// --- TPL and notify order -----------------------------------------------------------------

// A step of a TPL sequence: raise to a TPL, restore to what the matching raise returned,
// signal an event, or mark the log ("|") so the case shows when a notify ran.
struct Step {
  enum Kind { Raise, Restore, Signal, Mark } kind;
  // Read for Raise alone; a Restore takes its TPL from the stack of saved values.
  EFI_TPL tpl = 0;
  char event = 0;  // 'A' (CALLBACK), 'B' (NOTIFY), 'C' (CALLBACK), 'D' (CALLBACK, signals B),
                   // 'E' (NOTIFY, signals A)
};
// One-letter builders keep each sequence readable as a single line in the table below: raise,
// restore (P, for pop), signal and mark.
Step R(EFI_TPL t) { return {Step::Raise, t}; }
Step P() { return {Step::Restore}; }
Step S(char e) { return {Step::Signal, 0, e}; }
Step M() { return {Step::Mark}; }

// One sequence and the exact log it must leave, marks included. The steps have to restore as often
// as they raise, because the case also checks that the TPL ends at TPL_APPLICATION.
struct TplCase {
  const char *name;
  std::vector<Step> steps;
  const char *log;
};

class EventsTplOrder : public EventsTest, public testing::WithParamInterface<TplCase> {
 protected:
  // Logs before it signals, so its own entry comes first even when the second notify runs inside
  // the SignalEvent call. The context is a pair of the name to log and the event to signal.
  static void EFIAPI SignalThen(EFI_EVENT, void *context) {
    auto *pair = (std::pair<const char *, EFI_EVENT> *)context;
    LogNotify(nullptr, (void *)pair->first);
    Boot::Current()->BootServices()->SignalEvent(pair->second);
  }
};

// Runs one table row: the steps change the TPL and signal events, and the place of each entry
// relative to the "|" marks tells whether a notify ran at once or waited for a restore.
TEST_P(EventsTplOrder, NotifiesRunWhenTheTplAllows) {
  std::map<char, EFI_EVENT> ev;
  ev['A'] = Logging("A", EVT_NOTIFY_SIGNAL, TPL_CALLBACK);
  ev['B'] = Logging("B", EVT_NOTIFY_SIGNAL, TPL_NOTIFY);
  ev['C'] = Logging("C", EVT_NOTIFY_SIGNAL, TPL_CALLBACK);
  // The pairs copy the handles, so B and A must exist by now. They are also the contexts of D and
  // E and stay in scope until the last step has run.
  std::pair<const char *, EFI_EVENT> d{"D", ev['B']}, e{"E", ev['A']};
  ASSERT_EQ(bs_->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, SignalThen, &d, &ev['D']), EFI_SUCCESS);
  ASSERT_EQ(bs_->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, SignalThen, &e, &ev['E']), EFI_SUCCESS);

  std::vector<EFI_TPL> saved;
  for (const Step &s : GetParam().steps) {
    switch (s.kind) {
      case Step::Raise: saved.push_back(bs_->RaiseTPL(s.tpl)); break;
      // Restores pair with raises last in, first out, as the TPL rules require: after raising 4 to
      // 8 to 16, the first restore goes back to 8 and the second to 4.
      case Step::Restore: bs_->RestoreTPL(saved.back()); saved.pop_back(); break;
      case Step::Signal: ASSERT_EQ(bs_->SignalEvent(ev[s.event]), EFI_SUCCESS); break;
      case Step::Mark: mLog += mLog.empty() ? "|" : " |"; break;
    }
  }
  // No violation may be recorded either, which shows that the sequences themselves are legal TPL
  // use.
  EXPECT_EQ(mLog, GetParam().log);
  EXPECT_EQ(boot_.Events().CurrentTpl(), TPL_APPLICATION);
  EXPECT_TRUE(boot_.Violations().empty());
}

// A pending notify runs once the TPL drops below its own; higher TPLs go first, and equal ones in
// the order they were signalled. With C, A and B signalled at TPL_HIGH_LEVEL, the restore to 4
// gives "B16 C8 A8". In the nested case the restore to 8 releases B (16) but not A (8), since
// equal is not above; A follows at the restore to 4. Signalling A twice while it is pending still
// gives one run.
INSTANTIATE_TEST_SUITE_P(
    Sequences, EventsTplOrder,
    testing::Values(
        TplCase{"AboveTheCallerRunsAtOnce", {S('A'), M()}, "A8 |"},
        TplCase{"NotifyPreemptsCallback", {R(TPL_CALLBACK), S('B'), M(), P()}, "B16 |"},
        TplCase{"SameTplWaitsForRestore", {R(TPL_CALLBACK), S('A'), M(), P()}, "| A8"},
        TplCase{"LowerTplWaitsForRestore", {R(TPL_NOTIFY), S('A'), M(), P()}, "| A8"},
        TplCase{"HighestFirstThenSignalOrder",
                {R(TPL_HIGH_LEVEL), S('C'), S('A'), S('B'), M(), P()}, "| B16 C8 A8"},
        TplCase{"NestedRestoreRunsOnlyWhatIsAbove",
                {R(TPL_CALLBACK), R(TPL_NOTIFY), S('A'), S('B'), M(), P(), M(), P()},
                "| B16 | A8"},
        TplCase{"TwoSignalsBeforeDispatchRunOnce",
                {R(TPL_HIGH_LEVEL), S('A'), S('A'), P(), S('A')}, "A8 A8"},
        TplCase{"SignalFromACallbackNotifyPreempts", {S('D'), M()}, "D8 B16 |"},
        TplCase{"SignalFromANotifyNotifyWaits", {S('E'), M()}, "E16 A8 |"}),
    [](const testing::TestParamInfo<TplCase> &info) { return std::string(info.param.name); });

// RaiseTPL must not lower and RestoreTPL must not raise. Either mistake leaves the TPL as it was
// and adds one violation, so a driver's error shows up without upsetting the rest of the boot.
TEST_F(EventsTest, WrongWayTplChangesAreRecordedAndIgnored) {
  EFI_TPL old = bs_->RaiseTPL(TPL_NOTIFY);
  EXPECT_EQ(old, TPL_APPLICATION);
  // Even the refused raise returns the current TPL, here 16.
  EXPECT_EQ(bs_->RaiseTPL(TPL_CALLBACK), TPL_NOTIFY);
  EXPECT_EQ(boot_.Events().CurrentTpl(), TPL_NOTIFY);
  bs_->RestoreTPL(TPL_HIGH_LEVEL);
  EXPECT_EQ(boot_.Events().CurrentTpl(), TPL_NOTIFY);
  EXPECT_EQ(boot_.Violations().size(), 2u);
  // The value saved from the first raise is still valid, because neither refused call changed any
  // state.
  bs_->RestoreTPL(old);
  EXPECT_EQ(boot_.Events().CurrentTpl(), TPL_APPLICATION);
}

// --- creating and closing ---------------------------------------------------------------

struct CreateCase {
  const char *name;
  UINT32 type;
  EFI_TPL tpl;
  // Chooses between LogNotify and a null function, so a row can ask for a notify type without
  // supplying one.
  bool notify;
  bool group;
  EFI_STATUS status;
};

class EventsCreate : public EventsTest, public testing::WithParamInterface<CreateCase> {};

// Puts one combination of arguments through CreateEventEx and checks the status and the output
// together.
TEST_P(EventsCreate, TypeTplAndGroupAreChecked) {
  const CreateCase &c = GetParam();
  EFI_EVENT e = nullptr;
  EXPECT_EQ(bs_->CreateEventEx(c.type, c.tpl, c.notify ? LogNotify : nullptr, "x",
                               c.group ? &kGroup : nullptr, &e),
            c.status);
  // A refused call must leave the output handle null, and a successful one must fill it.
  EXPECT_EQ(e != nullptr, c.status == EFI_SUCCESS);
}

// The exit and address-change types already imply a group, so naming another is refused. A notify
// needs a function and a TPL strictly between TPL_APPLICATION and TPL_HIGH_LEVEL: both ends are
// tried and refused. The plain event has no notify, so its TPL of 0 does not matter.
INSTANTIATE_TEST_SUITE_P(
    Cases, EventsCreate,
    testing::Values(
        CreateCase{"Plain", 0, 0, false, false, EFI_SUCCESS},
        CreateCase{"TimerWait", EVT_TIMER | EVT_NOTIFY_WAIT, TPL_NOTIFY, true, false, EFI_SUCCESS},
        CreateCase{"GroupSignal", EVT_NOTIFY_SIGNAL, TPL_CALLBACK, true, true, EFI_SUCCESS},
        CreateCase{"RuntimeSignal", EVT_RUNTIME | EVT_NOTIFY_SIGNAL, TPL_NOTIFY, true, false, EFI_SUCCESS},
        CreateCase{"ExitBootServices", EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_NOTIFY, true, false, EFI_SUCCESS},
        CreateCase{"ExitBootServicesWithGroup", EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_NOTIFY, true, true,
                   EFI_INVALID_PARAMETER},
        CreateCase{"AddressChangeWithGroup", EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE, TPL_NOTIFY, true, true,
                   EFI_INVALID_PARAMETER},
        CreateCase{"WaitAndSignal", EVT_NOTIFY_WAIT | EVT_NOTIFY_SIGNAL, TPL_NOTIFY, true, false,
                   EFI_INVALID_PARAMETER},
        CreateCase{"UnknownBit", 0x00000004, 0, false, false, EFI_INVALID_PARAMETER},
        CreateCase{"NotifyWithoutFunction", EVT_NOTIFY_SIGNAL, TPL_CALLBACK, false, false,
                   EFI_INVALID_PARAMETER},
        CreateCase{"NotifyAtApplication", EVT_NOTIFY_SIGNAL, TPL_APPLICATION, true, false,
                   EFI_INVALID_PARAMETER},
        CreateCase{"NotifyAtHighLevel", EVT_NOTIFY_WAIT, TPL_HIGH_LEVEL, true, false,
                   EFI_INVALID_PARAMETER}),
    [](const testing::TestParamInfo<CreateCase> &info) { return std::string(info.param.name); });

TEST_F(EventsTest, CreateEventWithoutAnOutputIsRefused) {
  EXPECT_EQ(bs_->CreateEvent(0, 0, nullptr, nullptr, nullptr), EFI_INVALID_PARAMETER);
}

// Closes one event while its notify is queued and another while its timer is running; neither may
// log anything afterwards.
TEST_F(EventsTest, CloseDropsThePendingNotifyAndTheTimer) {
  // Compared as a difference, so events that the boot itself may hold do not disturb the count.
  const size_t open_before = boot_.Events().EventCount();
  EFI_EVENT a = Logging("A", EVT_NOTIFY_SIGNAL, TPL_CALLBACK);
  EFI_EVENT t = Logging("T", EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK);
  ASSERT_EQ(bs_->SetTimer(t, TimerPeriodic, 10'000), EFI_SUCCESS);
  EFI_EVENT closed = nullptr;
  // The listener stays registered and captures a local by reference, so it also runs when the
  // timer event is closed further down.
  boot_.Events().AddCloseListener([&](EFI_EVENT e) { closed = e; });
  // At TPL_HIGH_LEVEL the signalled notify stays queued, which leaves a window to close the event
  // before it can run.
  EFI_TPL old = bs_->RaiseTPL(TPL_HIGH_LEVEL);
  ASSERT_EQ(bs_->SignalEvent(a), EFI_SUCCESS);
  ASSERT_EQ(bs_->CloseEvent(a), EFI_SUCCESS);
  EXPECT_EQ(closed, a);
  // This is the point where A would log if closing had left it in the queue.
  bs_->RestoreTPL(old);
  ASSERT_EQ(bs_->CloseEvent(t), EFI_SUCCESS);
  // 100 ms, or a hundred periods of the 1 ms timer (10'000 units of 100 ns), had it survived the
  // close.
  machine_.Clock().Advance(100'000'000);
  EXPECT_EQ(mLog, "");
  // The handle of a closed event is refused by both calls, not acted on.
  EXPECT_EQ(bs_->CloseEvent(a), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs_->SignalEvent(a), EFI_INVALID_PARAMETER);
  EXPECT_EQ(boot_.Events().EventCount(), open_before);
}

// The notify runs inside SignalEvent, since CALLBACK is above the caller's TPL. The event
// therefore disappears while it is being dispatched, and the dispatch must cope and still report
// success.
TEST_F(EventsTest, ANotifyMayCloseItsOwnEvent) {
  EFI_EVENT e = nullptr;
  ASSERT_EQ(bs_->CreateEvent(
                EVT_NOTIFY_SIGNAL, TPL_CALLBACK,
                [](EFI_EVENT self, void *) EFIAPI { Boot::Current()->BootServices()->CloseEvent(self); },
                nullptr, &e),
            EFI_SUCCESS);
  EXPECT_EQ(bs_->SignalEvent(e), EFI_SUCCESS);
  EXPECT_FALSE(boot_.Events().IsEvent(e));
}

// --- groups ------------------------------------------------------------------------------

TEST_F(EventsTest, SignallingOneMemberSignalsTheGroup) {
  // Signals G, yet H logs first: the whole group is queued and the higher TPL wins, 16 before 8. A
  // has the same TPL as G but no group, so it stays out of the log.
  EFI_EVENT g1 = Logging("G", EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &kGroup);
  Logging("H", EVT_NOTIFY_SIGNAL, TPL_NOTIFY, &kGroup);
  Logging("A", EVT_NOTIFY_SIGNAL, TPL_CALLBACK);
  ASSERT_EQ(bs_->SignalEvent(g1), EFI_SUCCESS);
  EXPECT_EQ(mLog, "H16 G8");
}

// No group is passed here; the event type alone must enrol the event. Signalling the groups
// directly tests this without leaving boot services.
TEST_F(EventsTest, ExitAndAddressChangeTypesJoinTheirGroups) {
  Logging("X", EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_NOTIFY);
  Logging("V", EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE, TPL_NOTIFY);
  boot_.Events().SignalGroup(gEfiEventExitBootServicesGuid);
  EXPECT_EQ(mLog, "X16");
  boot_.Events().SignalGroup(gEfiEventVirtualAddressChangeGuid);
  EXPECT_EQ(mLog, "X16 V16");
}

// --- CheckEvent and WaitForEvent ----------------------------------------------------------

TEST_F(EventsTest, CheckEventConsumesTheSignalAndRunsAWaitNotify) {
  EFI_EVENT plain = nullptr;
  ASSERT_EQ(bs_->CreateEvent(0, 0, nullptr, nullptr, &plain), EFI_SUCCESS);
  // An unsignalled event is not ready. After one signal the first check succeeds and clears it, so
  // the next check is not ready again.
  EXPECT_EQ(bs_->CheckEvent(plain), EFI_NOT_READY);
  ASSERT_EQ(bs_->SignalEvent(plain), EFI_SUCCESS);
  EXPECT_EQ(bs_->CheckEvent(plain), EFI_SUCCESS);
  EXPECT_EQ(bs_->CheckEvent(plain), EFI_NOT_READY);

  // Checking an unsignalled wait event runs its notify, which is its chance to signal the event.
  // This one only logs, so the answer remains not ready.
  EFI_EVENT wait = Logging("W", EVT_NOTIFY_WAIT, TPL_CALLBACK);
  EXPECT_EQ(bs_->CheckEvent(wait), EFI_NOT_READY);
  EXPECT_EQ(mLog, "W8");

  // A notify-signal event cannot be polled: its signal is spent on running the notify.
  EFI_EVENT signal = Logging("S", EVT_NOTIFY_SIGNAL, TPL_CALLBACK);
  EXPECT_EQ(bs_->CheckEvent(signal), EFI_INVALID_PARAMETER);
}

// A wait event whose notify polls a "device" that becomes ready at a clock alarm.
struct PolledDevice {
  bool ready = false;
  int polls = 0;
};

// Signals its own event from within the wait notify, which is how the waiter learns that the
// device is ready; until then each call only counts a poll.
void EFIAPI PollDevice(EFI_EVENT event, void *context) {
  auto *device = (PolledDevice *)context;
  ++device->polls;
  if (device->ready) Boot::Current()->BootServices()->SignalEvent(event);
}

// The wait has to keep polling the notify while also moving the clock, since the device becomes
// ready through an alarm and nothing else advances time here.
TEST_F(EventsTest, WaitForEventWakesOnASignalFromAWaitNotify) {
  PolledDevice device;
  EFI_EVENT e = nullptr;
  ASSERT_EQ(bs_->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, PollDevice, &device, &e), EFI_SUCCESS);
  machine_.Clock().AddAlarm(Now() + 20'000'000, [&] { device.ready = true; });
  EFI_EVENT plain = nullptr;
  ASSERT_EQ(bs_->CreateEvent(0, 0, nullptr, nullptr, &plain), EFI_SUCCESS);
  // The event that is never signalled comes first, so a result of 1 proves that the wait reports
  // the position of the one that woke it. The initial 99 is no valid position.
  EFI_EVENT list[] = {plain, e};
  UINTN index = 99;
  // Run reports how the boot ended; None means the wait returned normally and the body reached its
  // end.
  ResetKind end = boot_.Run([&] { EXPECT_EQ(bs_->WaitForEvent(2, list, &index), EFI_SUCCESS); });
  EXPECT_EQ(end, ResetKind::None);
  EXPECT_EQ(index, 1u);
  // The wait must stop exactly at the 20 ms alarm and not overshoot it by a polling step.
  EXPECT_EQ(Now(), 20'000'000u);
  // At least one poll found the device not ready and a later one found it ready.
  EXPECT_GE(device.polls, 2);
}

TEST_F(EventsTest, WaitForEventOnATimerLetsTimePass) {
  EFI_EVENT t = nullptr;
  ASSERT_EQ(bs_->CreateEvent(EVT_TIMER, 0, nullptr, nullptr, &t), EFI_SUCCESS);
  // Timer units are 100 ns while the clock counts 1 ns: 500'000 units are 50'000'000 ns.
  ASSERT_EQ(bs_->SetTimer(t, TimerRelative, 500'000), EFI_SUCCESS);  // 50 ms
  UINTN index = 99;
  EXPECT_EQ(bs_->WaitForEvent(1, &t, &index), EFI_SUCCESS);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(Now(), 50'000'000u);
}

// A zero count, a missing index output and a notify-signal event are all invalid arguments; a
// raised TPL is a separate error, unsupported.
TEST_F(EventsTest, WaitForEventRefusesWhatItCannotWaitFor) {
  EFI_EVENT plain = nullptr, signal = Logging("S", EVT_NOTIFY_SIGNAL, TPL_CALLBACK);
  ASSERT_EQ(bs_->CreateEvent(0, 0, nullptr, nullptr, &plain), EFI_SUCCESS);
  UINTN index = 99;
  EXPECT_EQ(bs_->WaitForEvent(0, &plain, &index), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs_->WaitForEvent(1, &plain, nullptr), EFI_INVALID_PARAMETER);
  EFI_EVENT list[] = {plain, signal};
  EXPECT_EQ(bs_->WaitForEvent(2, list, &index), EFI_INVALID_PARAMETER);
  // On a refused entry the index tells which one it was: the plain event at 0 passes and the
  // notify-signal event at 1 does not.
  EXPECT_EQ(index, 1u);
  // Waiting is allowed at TPL_APPLICATION alone, so even this acceptable list is refused at
  // TPL_CALLBACK.
  EFI_TPL old = bs_->RaiseTPL(TPL_CALLBACK);
  EXPECT_EQ(bs_->WaitForEvent(1, &plain, &index), EFI_UNSUPPORTED);
  bs_->RestoreTPL(old);
}

// With no timer and no alarm to come, the wait could never finish. The boot ends as Idle instead
// of hanging, and control never comes back to the code after the wait.
TEST_F(EventsTest, WaitingForWhatNothingCanSignalEndsTheBootIdle) {
  EFI_EVENT plain = nullptr;
  ASSERT_EQ(bs_->CreateEvent(0, 0, nullptr, nullptr, &plain), EFI_SUCCESS);
  bool returned = false;
  UINTN index;
  EXPECT_EQ(boot_.Run([&] {
              bs_->WaitForEvent(1, &plain, &index);
              returned = true;
            }),
            ResetKind::Idle);
  EXPECT_FALSE(returned);
}

// A periodic timer always offers a next point in time, so the idle check alone would let this wait
// run on. The wait limit bounds it.
TEST_F(EventsTest, AnUnrelatedPeriodicTimerDoesNotKeepAWaitAliveForever) {
  EFI_EVENT tick = Logging("T", EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK);
  ASSERT_EQ(bs_->SetTimer(tick, TimerPeriodic, 10'000'000), EFI_SUCCESS);  // 1 s
  // In clock nanoseconds, so 5 s, whereas the timer's period above is in 100 ns units.
  boot_.Events().SetWaitLimit(5'000'000'000);
  EFI_EVENT plain = nullptr;
  ASSERT_EQ(bs_->CreateEvent(0, 0, nullptr, nullptr, &plain), EFI_SUCCESS);
  UINTN index;
  EXPECT_EQ(boot_.Run([&] { bs_->WaitForEvent(1, &plain, &index); }), ResetKind::Idle);
  // Ticks at 1, 2, 3, 4 and 5 s: the one that falls exactly on the limit still counts.
  EXPECT_EQ(boot_.Events().NotifyCount(tick), 5u);
}

// --- timers ------------------------------------------------------------------------------

struct PeriodicCase {
  const char *name;
  // The TPL at which the caller lets the time pass; it decides whether ticks are delivered at once
  // or held off.
  EFI_TPL caller_tpl;
  bool by_stall;  // time passes through Stall instead of the clock directly
  uint64_t during;  // notifies seen before the caller restores its TPL
  // A running total that includes the notifies in "during", not an additional number.
  uint64_t after;
};

class EventsPeriodic : public EventsTest, public testing::WithParamInterface<PeriodicCase> {};

// Ticks fall due at 100, 200 and 300 ms. The case counts notifies before and after the TPL is
// restored, then checks that holding them off has not moved the next tick.
TEST_P(EventsPeriodic, A100msTimerAfter350ms) {
  const PeriodicCase &c = GetParam();
  EFI_EVENT t = Logging("T", EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK);
  ASSERT_EQ(bs_->SetTimer(t, TimerPeriodic, 1'000'000), EFI_SUCCESS);  // 100 ms
  EFI_TPL old = bs_->RaiseTPL(c.caller_tpl);
  if (c.by_stall) {
    // Stall takes microseconds and the clock nanoseconds; both branches let 350 ms pass.
    ASSERT_EQ(bs_->Stall(350'000), EFI_SUCCESS);
  } else {
    machine_.Clock().Advance(350'000'000);
  }
  EXPECT_EQ(boot_.Events().NotifyCount(t), c.during);
  bs_->RestoreTPL(old);
  EXPECT_EQ(boot_.Events().NotifyCount(t), c.after);
  // Later ticks keep the original phase: 400 ms is the next one.
  machine_.Clock().AdvanceTo(399'999'999);
  // One nanosecond before 400 ms nothing new may have run, so a period restarted at the late
  // notify would be caught here or on the next check.
  EXPECT_EQ(boot_.Events().NotifyCount(t), c.after);
  machine_.Clock().AdvanceTo(400'000'000);
  EXPECT_EQ(boot_.Events().NotifyCount(t), c.after + 1);
}

// At TPL_APPLICATION the three ticks give three notifies. When the caller sits at CALLBACK or
// above, none can run before the restore, and one run stands for all three afterwards.
INSTANTIATE_TEST_SUITE_P(
    Cases, EventsPeriodic,
    testing::Values(PeriodicCase{"ApplicationClock", TPL_APPLICATION, false, 3, 3},
                    PeriodicCase{"ApplicationStall", TPL_APPLICATION, true, 3, 3},
                    // Held-off ticks collapse into one pending notify, as on the board.
                    PeriodicCase{"CallbackHoldsTheNotify", TPL_CALLBACK, true, 0, 1},
                    PeriodicCase{"HighLevelHoldsTheTick", TPL_HIGH_LEVEL, false, 0, 1}),
    [](const testing::TestParamInfo<PeriodicCase> &info) { return std::string(info.param.name); });

TEST_F(EventsTest, SetTimerRelativeCancelAndBadArguments) {
  EFI_EVENT t = Logging("T", EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK);
  ASSERT_EQ(bs_->SetTimer(t, TimerRelative, 100), EFI_SUCCESS);  // 10 us
  // 100 units are 10'000 ns: at 9'999 ns the timer must be silent, and the next nanosecond fires
  // it.
  machine_.Clock().Advance(9'999);
  EXPECT_EQ(mLog, "");
  machine_.Clock().Advance(1);
  EXPECT_EQ(mLog, "T8");
  machine_.Clock().Advance(1'000'000);
  EXPECT_EQ(mLog, "T8");  // relative: once

  // A relative timer that has fired can be armed again; the cancel then removes it before it is
  // due.
  ASSERT_EQ(bs_->SetTimer(t, TimerRelative, 100), EFI_SUCCESS);
  ASSERT_EQ(bs_->SetTimer(t, TimerCancel, 0), EFI_SUCCESS);
  machine_.Clock().Advance(1'000'000);
  EXPECT_EQ(mLog, "T8");

  EFI_EVENT not_timer = Logging("A", EVT_NOTIFY_SIGNAL, TPL_CALLBACK);
  // The event must have been created as a timer, the delay type must be a known one
  // (TimerRelative, 2, is the highest), and the handle must not be null.
  EXPECT_EQ(bs_->SetTimer(not_timer, TimerRelative, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs_->SetTimer(t, (EFI_TIMER_DELAY)3, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs_->SetTimer(nullptr, TimerRelative, 1), EFI_INVALID_PARAMETER);
}

// A zero trigger time means "at once" for a relative timer but "every timer tick" for a periodic
// one.
TEST_F(EventsTest, ZeroTriggerTimes) {
  EFI_EVENT once = Logging("R", EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK);
  ASSERT_EQ(bs_->SetTimer(once, TimerRelative, 0), EFI_SUCCESS);
  // SetTimer itself does not run the notify; the timer fires when the clock is next serviced, for
  // which even a stall of 0 is enough.
  EXPECT_EQ(mLog, "");
  ASSERT_EQ(bs_->Stall(0), EFI_SUCCESS);
  EXPECT_EQ(mLog, "R8");
  EFI_EVENT tick = Logging("T", EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK);
  ASSERT_EQ(bs_->SetTimer(tick, TimerPeriodic, 0), EFI_SUCCESS);
  // Three whole ticks and one spare nanosecond, which must not add a fourth notify.
  machine_.Clock().Advance(3 * HostEvents::kTimerTickNs + 1);
  EXPECT_EQ(boot_.Events().NotifyCount(tick), 3u);
}

// A timer that sets itself again for 0 from its notify (polling "on the next tick") waits
// for the next tick instead of firing again at the same instant for ever.
TEST_F(EventsTest, AZeroRelativeTimerSetAgainFromItsNotifyWaitsForTheNextTick) {
  // Static because a lambda used as a C notify cannot capture; the assignment after it resets the
  // count if the case is repeated in one process.
  static int fired;
  fired = 0;
  EFI_EVENT e = nullptr;
  ASSERT_EQ(bs_->CreateEvent(
                EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK,
                [](EFI_EVENT Event, void *) EFIAPI {
                  // The cap ends the chain after 1000 runs, so an implementation that fired again
                  // at the same instant would fail the count below and not loop for ever.
                  if (++fired < 1000) Boot::Current()->BootServices()->SetTimer(Event, TimerRelative, 0);
                },
                nullptr, &e),
            EFI_SUCCESS);
  ASSERT_EQ(bs_->SetTimer(e, TimerRelative, 0), EFI_SUCCESS);
  ASSERT_EQ(bs_->Stall(0), EFI_SUCCESS);
  // The stall of 0 delivers the first run alone. The timer set again from the notify waits, and
  // the three ticks that follow bring the count to 4.
  EXPECT_EQ(fired, 1);
  machine_.Clock().Advance(3 * HostEvents::kTimerTickNs);
  EXPECT_EQ(fired, 4);
}

TEST_F(EventsTest, StallAndMonotonicCount) {
  ASSERT_EQ(bs_->Stall(1234), EFI_SUCCESS);
  EXPECT_EQ(Now(), 1'234'000u);
  UINT64 a = 0, b = 0;
  ASSERT_EQ(bs_->GetNextMonotonicCount(&a), EFI_SUCCESS);
  ASSERT_EQ(bs_->GetNextMonotonicCount(&b), EFI_SUCCESS);
  EXPECT_EQ(b, a + 1);
  // The count is 64 bits wide: the upper half comes from the runtime services' high count, and the
  // lower half starts at 0 in this boot and grows by one per call.
  EXPECT_EQ(a >> 32, boot_.Runtime().HighMonotonicCount());
  EXPECT_EQ(a & 0xFFFFFFFFu, 0u);
  EXPECT_EQ(bs_->GetNextMonotonicCount(nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(EventsTest, AWatchdogSetToZeroIsDisarmed) {
  ASSERT_EQ(bs_->SetWatchdogTimer(5, 0x10000, 0, nullptr), EFI_SUCCESS);
  ASSERT_EQ(bs_->SetWatchdogTimer(0, 0, 0, nullptr), EFI_SUCCESS);
  // The stall lasts 10 s, well past the 5 s first armed, so a watchdog still running would end the
  // boot with something other than None.
  EXPECT_EQ(boot_.Run([&] { bs_->Stall(10'000'000); }), ResetKind::None);
  // A data size of 4 with a null data pointer contradicts itself and is refused.
  EXPECT_EQ(bs_->SetWatchdogTimer(5, 0x10000, 4, nullptr), EFI_INVALID_PARAMETER);
}

// --- small slots -------------------------------------------------------------------------

TEST_F(EventsTest, CalculateCrc32CopyMemSetMem) {
  UINT32 crc = 0;
  ASSERT_EQ(bs_->CalculateCrc32("123456789", 9, &crc), EFI_SUCCESS);
  // The standard check value of CRC-32 for the nine digits.
  EXPECT_EQ(crc, 0xCBF43926u);
  EXPECT_EQ(bs_->CalculateCrc32("1", 0, &crc), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs_->CalculateCrc32(nullptr, 1, &crc), EFI_INVALID_PARAMETER);
  EXPECT_EQ(bs_->CalculateCrc32("1", 1, nullptr), EFI_INVALID_PARAMETER);
  char buffer[8] = "abcdefg";
  // Source and destination overlap by three bytes. A naive forward copy would smear the first
  // letter and give "aaaaafg"; the right result keeps "abcd" whole after the leading "a".
  bs_->CopyMem(buffer + 1, buffer, 4);  // overlapping
  EXPECT_STREQ(buffer, "aabcdfg");
  // The size comes before the value, the reverse of memset.
  bs_->SetMem(buffer, 3, 'z');
  EXPECT_STREQ(buffer, "zzzcdfg");
}

// Installing a table signals the event group that has the table's own GUID, so drivers can wait
// for a table to appear.
TEST_F(EventsTest, InstallConfigurationTableSignalsTheTablesGroup) {
  Logging("G", EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &kGroup);
  int table = 0;
  ASSERT_EQ(bs_->InstallConfigurationTable(&kGroup, &table), EFI_SUCCESS);
  EXPECT_EQ(mLog, "G8");
}

// --- leaving boot services ----------------------------------------------------------------

class EventsExit : public EventsTest {
 protected:
  // Fetches a current map key the way a loader does: the first call, with size 0, fails but
  // reports the size needed, and the second fills the buffer. The buffer has no slack, so the map
  // must not change between the two calls.
  UINTN MapKey() {
    UINTN size = 0, key = 0, descriptor_size = 0;
    UINT32 version = 0;
    EXPECT_EQ(bs_->GetMemoryMap(&size, nullptr, &key, &descriptor_size, &version),
              EFI_BUFFER_TOO_SMALL);
    std::vector<uint8_t> map(size);
    EXPECT_EQ(bs_->GetMemoryMap(&size, (EFI_MEMORY_DESCRIPTOR *)map.data(), &key,
                                &descriptor_size, &version),
              EFI_SUCCESS);
    return key;
  }
};

// Walks through a refused exit, a successful one and the state afterwards. The three logging
// events separate the before-exit group from the exit group, and within the latter the higher TPL
// from the lower.
TEST_F(EventsExit, SignalsItsGroupsInOrderThenBootServicesRefuse) {
  Logging("B", EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &gEfiEventBeforeExitBootServicesGuid);
  Logging("X", EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_NOTIFY);
  Logging("Y", EVT_NOTIFY_SIGNAL, TPL_CALLBACK, &gEfiEventExitBootServicesGuid);
  EFI_EVENT timer = Logging("T", EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK);
  ASSERT_EQ(bs_->SetTimer(timer, TimerPeriodic, 10'000), EFI_SUCCESS);

  UINTN key = MapKey();
  void *p = nullptr;
  ASSERT_EQ(bs_->AllocatePool(EfiBootServicesData, 16, &p), EFI_SUCCESS);  // the map changed
  // The allocation made the key stale, so the exit is refused. The before-exit group has already
  // been signalled by then, but the exit group has not.
  EXPECT_EQ(bs_->ExitBootServices(boot_.HarnessImageHandle(), key), EFI_INVALID_PARAMETER);
  EXPECT_EQ(mLog, "B8");
  EXPECT_FALSE(boot_.BootServicesExited());

  ASSERT_EQ(bs_->ExitBootServices(boot_.HarnessImageHandle(), MapKey()), EFI_SUCCESS);
  // B is not signalled a second time on the retry; X and Y share a group and run by TPL, 16 before
  // 8.
  EXPECT_EQ(mLog, "B8 X16 Y8");
  EXPECT_TRUE(boot_.BootServicesExited());
  EXPECT_EQ(boot_.SystemTable()->BootServices, nullptr);
  // The refused exit with a stale key is a normal event for a loader and is not recorded as a
  // violation.
  EXPECT_TRUE(boot_.Violations().empty());

  // Timers are off; every boot service fails cleanly and is recorded.
  machine_.Clock().Advance(10'000'000);
  // 10 ms would have been ten periods of the timer.
  EXPECT_EQ(mLog, "B8 X16 Y8");
  void *q = nullptr;
  EXPECT_EQ(bs_->AllocatePool(EfiBootServicesData, 16, &q), EFI_UNSUPPORTED);
  EXPECT_EQ(bs_->FreePool(p), EFI_UNSUPPORTED);
  EFI_EVENT e = nullptr;
  EXPECT_EQ(bs_->CreateEvent(0, 0, nullptr, nullptr, &e), EFI_UNSUPPORTED);
  EXPECT_EQ(bs_->Stall(1), EFI_UNSUPPORTED);
  // Reads the key straight from the memory model, because GetMemoryMap is itself a boot service
  // and would be refused and recorded as well.
  EXPECT_EQ(bs_->ExitBootServices(boot_.HarnessImageHandle(), boot_.Memory().MapKey()),
            EFI_UNSUPPORTED);
  // One each for AllocatePool, FreePool, CreateEvent, Stall and ExitBootServices.
  EXPECT_EQ(boot_.Violations().size(), 5u);
}

// During the exit notify the services that quiet a device still work, while allocating memory is
// refused, as it would change the map the caller has just been given a key for.
TEST_F(EventsExit, AnExitNotifyMayQuiesceItsDeviceButNotAllocate) {
  static EFI_STATUS allocate, stall, cancel, close, crc;
  static EFI_EVENT poll;
  // Preset to a status that none of the checks expect, so a notify that never ran cannot pass.
  allocate = stall = cancel = close = crc = EFI_ABORTED;
  poll = Logging("P", EVT_TIMER | EVT_NOTIFY_SIGNAL, TPL_CALLBACK);
  ASSERT_EQ(bs_->SetTimer(poll, TimerPeriodic, 100'000), EFI_SUCCESS);
  EFI_EVENT e = nullptr;
  ASSERT_EQ(bs_->CreateEvent(
                EVT_SIGNAL_EXIT_BOOT_SERVICES, TPL_NOTIFY,
                [](EFI_EVENT self, void *) EFIAPI {
                  EFI_BOOT_SERVICES *bs = Boot::Current()->BootServices();
                  cancel = bs->SetTimer(poll, TimerCancel, 0);
                  stall = bs->Stall(50);
                  // A table's checksum, brought up to date on the way out.
                  static const UINT8 kTable[16] = {1, 2, 3};
                  UINT32 sum = 0;
                  crc = bs->CalculateCrc32(kTable, sizeof kTable, &sum);
                  void *p = nullptr;
                  allocate = bs->AllocatePool(EfiBootServicesData, 8, &p);
                  // The event closes itself while its group is being signalled, so the walk over
                  // the group must survive losing a member.
                  close = bs->CloseEvent(self);
                },
                nullptr, &e),
            EFI_SUCCESS);
  ASSERT_EQ(bs_->ExitBootServices(boot_.HarnessImageHandle(), MapKey()), EFI_SUCCESS);
  EXPECT_EQ(cancel, EFI_SUCCESS);
  EXPECT_EQ(stall, EFI_SUCCESS);
  EXPECT_EQ(close, EFI_SUCCESS);
  EXPECT_EQ(crc, EFI_SUCCESS);
  EXPECT_EQ(allocate, EFI_UNSUPPORTED);
  // Exactly one violation, and it names the service, so the permitted calls left no trace.
  ASSERT_EQ(boot_.Violations().size(), 1u);
  EXPECT_NE(boot_.Violations()[0].find("AllocatePool"), std::string::npos);
}

// A runtime driver's view: a pointer into runtime data, converted in its notify.
struct Converted {
  // Replaced in place by the conversion, so after the address change it holds the virtual address.
  void *pointer;
  void *optional = nullptr;
  EFI_STATUS pointer_status = EFI_ABORTED;
  EFI_STATUS optional_status = EFI_ABORTED;
  EFI_STATUS outside_status = EFI_ABORTED;
};

// Tries three kinds of pointer: one into runtime data, a null one marked as optional, and one to a
// stack variable, which no runtime descriptor covers. The results go into the context, since the
// caller checks them after the notify has returned.
void EFIAPI ConvertOnChange(EFI_EVENT, void *context) {
  auto *c = (Converted *)context;
  EFI_RUNTIME_SERVICES *rt = Boot::Current()->RuntimeServices();
  c->pointer_status = rt->ConvertPointer(0, &c->pointer);
  c->optional_status = rt->ConvertPointer(EFI_OPTIONAL_PTR, &c->optional);
  int local = 0;
  void *outside = &local;
  c->outside_status = rt->ConvertPointer(0, &outside);
}

TEST_F(EventsExit, SetVirtualAddressMapConvertsThroughTheGivenMap) {
  EFI_RUNTIME_SERVICES *rt = boot_.RuntimeServices();
  void *data = nullptr;
  ASSERT_EQ(bs_->AllocatePool(EfiRuntimeServicesData, 64, &data), EFI_SUCCESS);
  // Points 8 bytes into the allocation, so the conversion must keep the offset and not just map
  // the start of a region.
  Converted c{(uint8_t *)data + 8};
  EFI_EVENT e = nullptr;
  ASSERT_EQ(bs_->CreateEvent(EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE, TPL_NOTIFY, ConvertOnChange, &c, &e),
            EFI_SUCCESS);
  // Neither call is available yet: the map can be set only after boot services have ended, and
  // pointers can be converted only while the address change is under way.
  EXPECT_EQ(rt->SetVirtualAddressMap(0, sizeof(EFI_MEMORY_DESCRIPTOR), 1, nullptr), EFI_UNSUPPORTED);
  void *p = data;
  EXPECT_EQ(rt->ConvertPointer(0, &p), EFI_UNSUPPORTED);

  ASSERT_EQ(bs_->ExitBootServices(boot_.HarnessImageHandle(), MapKey()), EFI_SUCCESS);
  // Still below the sanitizer's low shadow, clear of the arena and SMRAM.
  constexpr uint64_t kShift = 0x40000000ull;
  std::memcpy(data, "runtime!", 8);
  std::vector<EFI_MEMORY_DESCRIPTOR> map;
  for (EFI_MEMORY_DESCRIPTOR d : boot_.Memory().MemoryMap()) {
    // Only regions marked as runtime keep a mapping after the change, so the rest are left out.
    if (!(d.Attribute & EFI_MEMORY_RUNTIME)) continue;
    // Every region moves by the same 1 GiB, which makes the expected address simple: the physical
    // one plus kShift.
    d.VirtualStart = d.PhysicalStart + kShift;
    map.push_back(d);
  }
  ASSERT_FALSE(map.empty());
  const UINTN size = map.size() * sizeof(EFI_MEMORY_DESCRIPTOR);
  // Three maps are refused: a descriptor version other than 1, a size that is not a whole number
  // of descriptors, and an empty map that leaves the runtime regions without a mapping.
  EXPECT_EQ(rt->SetVirtualAddressMap(size, sizeof(EFI_MEMORY_DESCRIPTOR), 2, map.data()),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(rt->SetVirtualAddressMap(size - 1, sizeof(EFI_MEMORY_DESCRIPTOR), 1, map.data()),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(rt->SetVirtualAddressMap(0, sizeof(EFI_MEMORY_DESCRIPTOR), 1, map.data()), EFI_NO_MAPPING);
  // The notify has not run, so a refused map can be corrected and passed again.
  EXPECT_EQ(c.pointer_status, EFI_ABORTED) << "a refused map signalled the group";

  ASSERT_EQ(rt->SetVirtualAddressMap(size, sizeof(EFI_MEMORY_DESCRIPTOR), 1, map.data()), EFI_SUCCESS);
  EXPECT_EQ(c.pointer_status, EFI_SUCCESS);
  EXPECT_EQ((uint64_t)(uintptr_t)c.pointer, (uint64_t)(uintptr_t)data + 8 + kShift);
  EXPECT_EQ(c.optional_status, EFI_SUCCESS);
  EXPECT_EQ(c.optional, nullptr);
  // Without the optional flag an address outside the map is an error; the null optional pointer
  // above succeeds and stays null.
  EXPECT_EQ(c.outside_status, EFI_NOT_FOUND);
  EXPECT_TRUE(boot_.Events().VirtualMode());
  EXPECT_TRUE(boot_.Violations().empty());
  // The converted pointer reaches the same memory as the physical one.
  auto *virtual_data = (char *)c.pointer - 8;
  EXPECT_EQ(std::memcmp(virtual_data, "runtime!", 8), 0);
  // Writes through each address and reads through the other: a copy of the data would have passed
  // the comparison above but fails here.
  virtual_data[0] = 'R';
  EXPECT_EQ(((char *)data)[0], 'R');
  ((char *)data)[1] = 'U';
  EXPECT_EQ(virtual_data[1], 'U');
  // The change can be made once per boot; the same map that was accepted before is now refused.
  EXPECT_EQ(rt->SetVirtualAddressMap(size, sizeof(EFI_MEMORY_DESCRIPTOR), 1, map.data()),
            EFI_UNSUPPORTED);
  p = data;
  EXPECT_EQ(rt->ConvertPointer(0, &p), EFI_UNSUPPORTED);
  // The null argument is reported as invalid even though conversion is no longer available, so the
  // argument is checked first.
  EXPECT_EQ(rt->ConvertPointer(0, nullptr), EFI_INVALID_PARAMETER);
}

// The call itself succeeds, because the map is valid for the firmware. The host's failure to
// provide the addresses is recorded apart from the status.
TEST_F(EventsExit, AVirtualRangeTheHostCannotMapIsRecorded) {
  ASSERT_EQ(bs_->ExitBootServices(boot_.HarnessImageHandle(), MapKey()), EFI_SUCCESS);
  std::vector<EFI_MEMORY_DESCRIPTOR> map;
  for (EFI_MEMORY_DESCRIPTOR d : boot_.Memory().MemoryMap()) {
    if (!(d.Attribute & EFI_MEMORY_RUNTIME)) continue;
    d.VirtualStart = d.PhysicalStart + 0xFFFF800000000000ull;  // kernel half
    map.push_back(d);
  }
  ASSERT_EQ(boot_.RuntimeServices()->SetVirtualAddressMap(map.size() * sizeof(EFI_MEMORY_DESCRIPTOR),
                                                          sizeof(EFI_MEMORY_DESCRIPTOR), 1, map.data()),
            EFI_SUCCESS);
  // One violation per region, so each mapping that failed can be seen.
  EXPECT_EQ(boot_.Violations().size(), map.size());
}

}  // namespace
}  // namespace host

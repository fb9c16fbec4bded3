// The standard controls and the dialog classes on a 640 x 480 screen, a root that hands
// idle passes to every window, keys typed on the machine's keyboard, and a watchdog on the
// virtual clock that closes a modal dialog nobody answered (so a fault fails, never hangs).
#pragma once

#include <functional>
#include <vector>

#include "controls_fixture.h"
#include "host/console/keyboard.h"
#include "toolkit/clock.h"
#include "toolkit/dialogs.h"
#include "toolkit/focus.h"

namespace setup_gui_test {

inline constexpr UINT32 kWatchdogMs = 20000;
inline constexpr UINT64 kRunProbe = 0x7000;  // a probe's step, posted to the helper window

inline std::function<void()> *gDialogProbe;
inline std::function<void()> *gDelayedProbe;
inline UINT32 gDelayedTimer = GUI_TIMER_NONE;
inline bool gWatchdogFired;

inline UINT64 EFIAPI IdleForwardingRootProc(GUI_MESSAGE *Message) {
  if (Message->Message == GUI_MSG_IDLE && gRootWindow != nullptr) {
    GUI_MESSAGE Copy = *Message;
    Copy.Window = gRootWindow;
    SendToDescendants(&Copy, nullptr, FALSE);
  }
  return TestRootProc(Message);
}

inline UINT64 EFIAPI DialogHelperProc(GUI_MESSAGE *Message) {
  if (Message->Message == GUI_MSG_TIMER && (UINT32)Message->Param1 == gDelayedTimer) {
    KillTimer(gDelayedTimer);
    gDelayedTimer = GUI_TIMER_NONE;
    std::function<void()> Step = *gDelayedProbe;
    Step();
    return 0;
  }
  if (Message->Message == GUI_MSG_TIMER && gModalWindow != nullptr) {
    gWatchdogFired = true;
    DestroyWindow(gModalWindow);
    return 0;
  }
  if (Message->Message == kRunProbe && gDialogProbe != nullptr) {
    // A copy: the step may hand the fixture its next step.
    std::function<void()> Step = *gDialogProbe;
    Step();
    return 0;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

class DialogsFixture : public ControlsFixture {
 protected:
  explicit DialogsFixture(host::GraphicsConfig graphics = SmallScreen(640, 480)) : ControlsFixture(graphics) {}
  void SetUp() override {
    ControlsFixture::SetUp();
    ASSERT_EQ(RegisterClass(IdleForwardingRootProc, GUI_CLASS_BASE, 52, GUI_CLASS_ROOT), EFI_SUCCESS);
    ASSERT_EQ(RegisterDynamicClass(DialogHelperProc, GUI_CLASS_BASE, 0, &helper_class_), EFI_SUCCESS);
    helper_ = CreateWindow(2, gRootWindow, 0, 0, 1, 1, 0, 0, helper_class_, nullptr);
    ASSERT_NE(helper_, nullptr);
    ASSERT_NE(SetTimer(helper_, kWatchdogMs), GUI_TIMER_NONE);
    gWatchdogFired = false;
    gDialogProbe = &probe_;
    gDelayedProbe = &delayed_;
    gDelayedTimer = GUI_TIMER_NONE;
    Drain();
  }
  void TearDown() override {
    EXPECT_FALSE(gWatchdogFired) << "a dialog had to be closed by the watchdog";
    gDialogProbe = nullptr;
    gDelayedProbe = nullptr;
    ControlsFixture::TearDown();
  }

  void Type(CHAR16 Ch) { console_.Keys().Type(0, Ch); }
  void TypeScan(UINT16 Scan) { console_.Keys().Type(Scan, 0); }
  void TypeText(const CHAR16 *Text) {
    for (; *Text != 0; Text++) Type(*Text);
  }
  // Runs Step inside the next modal loop (posted before the dialog is opened).
  void Probe(std::function<void()> Step) {
    probe_ = std::move(Step);
    PostMessage(helper_, kRunProbe, 0, 0);
  }
  // Runs Step Ms of virtual time from now, inside whatever loop runs then (idle passes
  // happen in between).
  void ProbeAfter(UINT32 Ms, std::function<void()> Step) {
    delayed_ = std::move(Step);
    if (gDelayedTimer != GUI_TIMER_NONE) KillTimer(gDelayedTimer);
    gDelayedTimer = SetTimer(helper_, Ms);
  }
  // The record of the last window with Id, alive or destroyed.
  static GUI_WINDOW *LastWindow(UINT32 Id) {
    for (UINT32 Slot = 0; Slot < GUI_WINDOW_POOL_SIZE; Slot++)
      if (gWindowPool[Slot].Id == Id) return &gWindowPool[Slot];
    return nullptr;
  }

  UINT16 helper_class_ = 0;
  GUI_WINDOW *helper_ = nullptr;
  std::function<void()> probe_;
  std::function<void()> delayed_;
};

}  // namespace setup_gui_test

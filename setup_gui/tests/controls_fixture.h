// The toolkit with the real default window procedure, the button base and the standard
// controls, a root and a parent window that records what its children tell it.
#pragma once

#include <utility>
#include <vector>

#include "toolkit/button.h"
#include "toolkit/controls.h"
#include "toolkit/def_window_proc.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit_fixture.h"

namespace setup_gui_test {

using namespace setup_gui;

// Starts the toolkit with the button and control classes and opens a parent window that notes what
// its children report. RecordingParentProc is a plain function without access to the fixture, so
// it writes through gControlsParentGot, which SetUp points at got_ and TearDown clears. A test
// acts on a control, calls Drain and then asks Got.
struct ParentRecord {
  UINT64 Message, Param1, Param2;
};
inline std::vector<ParentRecord> *gControlsParentGot;

inline UINT64 EFIAPI RecordingParentProc(GUI_MESSAGE *Message) {
  // Keeps messages from 1280 up to 4095 and ignores the rest. The pointer is null while the parent
  // window is being created.
  if (Message->Message >= 1280 && Message->Message < 0x1000 && gControlsParentGot != nullptr)
    gControlsParentGot->push_back({Message->Message, Message->Param1, Message->Param2});
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

class ControlsFixture : public ToolkitFixture {
 protected:
  explicit ControlsFixture(host::GraphicsConfig graphics = SmallScreen(640, 480)) : ToolkitFixture(graphics) {}
  void SetUp() override {
    ToolkitFixture::SetUp();
    ASSERT_EQ(RegisterClass(DefWindowProc, GUI_CLASS_NONE, 0, GUI_CLASS_BASE), EFI_SUCCESS);
    ASSERT_EQ(AllocateSkinTable(), EFI_SUCCESS);
    ASSERT_EQ(RegisterButtonClasses(), EFI_SUCCESS);
    ASSERT_EQ(RegisterControlClasses(), EFI_SUCCESS);
    parent_class_ = 0;
    ASSERT_EQ(RegisterDynamicClass(RecordingParentProc, GUI_CLASS_BASE, 0, &parent_class_), EFI_SUCCESS);
    CreateRoot();
    parent_ = CreateWindow(1, gRootWindow, 0, 0, 600, 440, 0, GUI_WINDOW_FLAG_VISIBLE, parent_class_, nullptr);
    ASSERT_NE(parent_, nullptr);
    // Recording starts once the parent exists, and got_ is emptied after the Drain, so a test sees
    // nothing left over from the setup.
    gControlsParentGot = &got_;
    Drain();
    got_.clear();
  }
  void TearDown() override {
    gControlsParentGot = nullptr;
    ToolkitFixture::TearDown();
  }
  BOOLEAN Got(UINT64 Message, UINT64 Param1) const {
    for (const ParentRecord &R : got_)
      if (R.Message == Message && R.Param1 == Param1) return TRUE;
    return FALSE;
  }
  UINT16 parent_class_ = 0;
  GUI_WINDOW *parent_ = nullptr;
  std::vector<ParentRecord> got_;
};

}  // namespace setup_gui_test

// A simulated board with one display mode and no mouse, a boot bound to the library, and the
// toolkit started on it with the real default window procedure, the button family and the
// standard controls under a visible root of the screen's size. The root's procedure is the
// caller's, or one that paints nothing and passes the rest on. The one toolkit harness of
// the fuzz targets (made once per process) and the benchmarks that drive whole controls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "front_end/gui_state.h"
#include "host/boot.h"
#include "host/console/console_devices.h"
#include "host/devices/standard_board.h"
#include "toolkit/button.h"
#include "toolkit/controls.h"
#include "toolkit/def_window_proc.h"
#include "toolkit/message.h"
#include "toolkit/message_loop.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit/toolkit_start.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui_test {

// A root that paints nothing (the screen stays as the controls left it).
inline UINT64 EFIAPI QuietRootProc(GUI_MESSAGE *Message) {
  if (Message->Message == GUI_MSG_PAINT) {
    Message->Result = 0;
    return 0;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

class ControlsMachine {
 public:
  static constexpr size_t kDefaultArenaBytes = 256u << 20;

  ControlsMachine(uint32_t Width, uint32_t Height, size_t ArenaBytes = kDefaultArenaBytes,
                  GUI_WINDOW_PROC RootProc = QuietRootProc)
      : Board(host::BuildStandardBoard(Machine, {})), Console(Config(Width, Height)) {
    host::BootConfig C;
    C.arena_bytes = ArenaBytes;
    Boot = std::make_unique<host::Boot>(Machine, C);
    Boot->BindLibrary();
    Console.Install(*Boot);
    setup_gui::InitializeToolkit();
    setup_gui::CreateIdleEvent();
    setup_gui::RegisterClass(setup_gui::DefWindowProc, GUI_CLASS_NONE, 0, GUI_CLASS_BASE);
    setup_gui::RegisterClass(RootProc, GUI_CLASS_BASE, 0, GUI_CLASS_ROOT);
    setup_gui::AllocateSkinTable();
    setup_gui::RegisterButtonClasses();
    setup_gui::RegisterControlClasses();
    setup_gui::gRootWindow = setup_gui::CreateWindow(GUI_ROOT_WINDOW_ID, nullptr, 0, 0, (INT32)Width, (INT32)Height,
                                                     0, GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_ROOT, nullptr);
  }
  ~ControlsMachine() {
    setup_gui::ResetGuiState();
    Console.Detach();
    Boot.reset();
  }
  ControlsMachine(const ControlsMachine &) = delete;
  ControlsMachine &operator=(const ControlsMachine &) = delete;

  // Dispatches what is queued, at most Limit messages (a control that keeps posting must
  // not hold a fuzz input forever).
  void Drain(int Limit = 1 << 30) {
    GUI_MESSAGE Record;
    for (int Count = 0; Count < Limit && setup_gui::GetMessage(&Record) == 0; Count++) {
      setup_gui::DispatchMessage(&Record);
    }
  }

  host::Machine Machine;
  host::StandardBoard &Board;
  host::ConsoleDevices Console;
  std::unique_ptr<host::Boot> Boot;

 private:
  static host::ConsoleConfig Config(uint32_t Width, uint32_t Height) {
    host::ConsoleConfig C;
    C.graphics.modes = {{Width, Height}};
    C.mouse = false;
    return C;
  }
};

}  // namespace setup_gui_test

// One simulated machine with a display and the toolkit started on it, with the standard
// controls and dialogs registered and a root window: the world the GUI fuzz targets run in,
// made once per process.
#pragma once

#include <memory>

#include "host/boot.h"
#include "host/console/console_devices.h"
#include "host/devices/standard_board.h"
#include "toolkit/button.h"
#include "toolkit/controls.h"
#include "toolkit/def_window_proc.h"
#include "toolkit/message_loop.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit/toolkit_start.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui_fuzz {

using namespace setup_gui;

inline UINT64 EFIAPI FuzzRootProc(GUI_MESSAGE *Message) {
  if (Message->Message == GUI_MSG_PAINT) {
    Message->Result = 0;
    return 0;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

struct ToolkitWorld {
  host::Machine Machine;
  host::StandardBoard &Board;
  host::ConsoleDevices Console;
  std::unique_ptr<host::Boot> Boot;
  ToolkitWorld(uint32_t Width, uint32_t Height)
      : Board(host::BuildStandardBoard(Machine, {})), Console(Config(Width, Height)) {
    host::BootConfig C;
    C.arena_bytes = 256u << 20;
    Boot = std::make_unique<host::Boot>(Machine, C);
    Boot->BindLibrary();
    Console.Install(*Boot);
    InitializeToolkit();
    CreateIdleEvent();
    RegisterClass(DefWindowProc, GUI_CLASS_NONE, 0, GUI_CLASS_BASE);
    RegisterClass(FuzzRootProc, GUI_CLASS_BASE, 0, GUI_CLASS_ROOT);
    AllocateSkinTable();
    RegisterButtonClasses();
    RegisterControlClasses();
    gRootWindow = CreateWindow(GUI_ROOT_WINDOW_ID, nullptr, 0, 0, (INT32)Width, (INT32)Height, 0,
                               GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_ROOT, nullptr);
  }
  static host::ConsoleConfig Config(uint32_t Width, uint32_t Height) {
    host::ConsoleConfig C;
    C.graphics.modes = {{Width, Height}};
    C.mouse = false;
    return C;
  }
};

}  // namespace setup_gui_fuzz

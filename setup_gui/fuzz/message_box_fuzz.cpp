// Texts that a message box lays out and paints (engine strings and file contents shown in
// it): a flag word, then the text as UCS-2. Wrapping,
// table cells, the count-down and the button row run on them; every input starts from a
// fresh toolkit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "host/boot.h"
#include "host/console/console_devices.h"
#include "host/devices/standard_board.h"
#include "toolkit/button.h"
#include "toolkit/controls.h"
#include "toolkit/def_window_proc.h"
#include "toolkit/dialogs.h"
#include "toolkit/message.h"
#include "toolkit/message_loop.h"
#include "toolkit/paint.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit/toolkit_start.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace {

using namespace setup_gui;

UINT64 EFIAPI RootProc(GUI_MESSAGE *Message) {
  if (Message->Message == GUI_MSG_PAINT) {
    Message->Result = 0;
    return 0;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

struct World {
  host::Machine Machine;
  host::StandardBoard &Board;
  host::ConsoleDevices Console;
  std::unique_ptr<host::Boot> Boot;
  World() : Board(host::BuildStandardBoard(Machine, {})), Console(Config()) {
    host::BootConfig C;
    C.arena_bytes = 256u << 20;
    Boot = std::make_unique<host::Boot>(Machine, C);
    Boot->BindLibrary();
    Console.Install(*Boot);
    InitializeToolkit();
    CreateIdleEvent();
    RegisterClass(DefWindowProc, GUI_CLASS_NONE, 0, GUI_CLASS_BASE);
    RegisterClass(RootProc, GUI_CLASS_BASE, 0, GUI_CLASS_ROOT);
    AllocateSkinTable();
    RegisterButtonClasses();
    RegisterControlClasses();
    gRootWindow = CreateWindow(GUI_ROOT_WINDOW_ID, nullptr, 0, 0, 640, 480, 0, GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_ROOT,
                               nullptr);
  }
  ~World() {
    ShutdownToolkit();
    CloseIdleEvent();
    FreeWaitList();
    FreeClassTable();
    Console.Detach();
  }
  static host::ConsoleConfig Config() {
    host::ConsoleConfig C;
    C.graphics.modes = {{640, 480}};
    C.mouse = false;
    return C;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 4 || Size > (1u << 15)) return 0;
  World W;
  UINT32 Flags;
  std::memcpy(&Flags, Data, 4);
  std::vector<CHAR16> Text((Size - 4) / 2 + 2, 0);
  std::memcpy(Text.data(), Data + 4, (Size - 4) / 2 * 2);
  CHAR16 Shown[64];
  FormatCountDown(Text.data(), 5, Shown, 64);
  GUI_WINDOW *Box = CreateMessageBox((GUI_TEXT_REF)(UINTN)Text.data(), 0, Flags, 0, nullptr, (Flags >> 24) & 3);
  if (Box != nullptr) {
    ShowWindow(Box, TRUE);
    InvalidateScreen();
    GUI_MESSAGE Message;
    for (int Guard = 0; Guard < 2000 && GetMessage(&Message) == 0; Guard++) DispatchMessage(&Message);
    DestroyWindow(Box);
  }
  return 0;
}

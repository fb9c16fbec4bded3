// Texts that a message box lays out and paints (engine strings and file contents shown in
// it): a flag word, then the text as UCS-2. Wrapping, table cells, the count-down and the
// button row run on them; each box is destroyed before the next input.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/controls_machine.h"
#include "toolkit/dialogs.h"
#include "toolkit/message.h"
#include "toolkit/message_loop.h"
#include "toolkit/paint.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit/toolkit_start.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

using namespace setup_gui;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 4 || Size > (1u << 15)) return 0;
  static auto *TheWorld = new setup_gui_test::ControlsMachine(640, 480);
  TheWorld->Machine.ClearDebugLog();  // one machine for every input: its log must not grow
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

// Text that other code writes to the captured console: records of a cursor position (two
// bytes) and a string (a length byte and that many UCS-2 characters), written in turn; box
// detection runs after every write.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "host/boot.h"
#include "toolkit/captured_console.h"

namespace {

using namespace setup_gui;

VOID IgnoreBox(GUI_CONSOLE_BOX, const CHAR16 *) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size > (1u << 16)) return 0;
  host::Machine Machine;
  host::BootConfig Config;
  Config.arena_bytes = 16u << 20;
  host::Boot Boot(Machine, Config);
  Boot.BindLibrary();
  gConsoleBoxChanged = IgnoreBox;
  ResetConsoleCapture();
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out = &gCapturedTextOutput;
  size_t At = 0;
  while (At + 3 <= Size) {
    Out->SetCursorPosition(Out, Data[At], Data[At + 1]);
    size_t Chars = Data[At + 2];
    At += 3;
    if (Chars * 2 > Size - At) Chars = (Size - At) / 2;
    std::vector<CHAR16> Text(Chars + 1, 0);
    std::memcpy(Text.data(), Data + At, Chars * 2);
    At += Chars * 2;
    Out->OutputString(Out, Text.data());
  }
  gConsoleBoxChanged = nullptr;
  return 0;
}

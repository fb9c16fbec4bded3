// While the setup program owns the screen, other firmware code must not draw over it or
// steal its keys: the graphics output's Blt and SetMode, the system table's ConOut and the
// key reads are replaced, and the toolkit keeps using the saved functions. Text written to
// ConOut meanwhile goes to the captured console (captured_console.h).
#pragma once

#include "uefi/protocols/graphics_output.h"
#include "uefi/protocols/simple_text_in.h"
#include "uefi/protocols/simple_text_out.h"

namespace setup_gui {

// Keys queued for outside programs: 16 slots, 15 usable.
inline constexpr UINTN GUI_REDIRECTED_KEY_SLOTS = 16;

// Saves the console members and installs the replacements. EFI_SUCCESS; EFI_NOT_READY
// without graphics output or keyboard; EFI_ALREADY_STARTED.
EFI_STATUS TakeOverConsole();
// Installs the replacements (again, after an outside program ran): interfaces that were
// replaced meanwhile are saved afresh first.
VOID InstallConsoleHooks();
// Writes back every saved member that still holds a replacement.
VOID RestoreConsoleHooks();
// Restores the console for good; re-sets the real mode when others asked for another,
// else blanks the display. EFI_SUCCESS; EFI_NOT_STARTED.
EFI_STATUS ReleaseConsole();
BOOLEAN ConsoleTakenOver();
// Queues a key for outside readers and wakes them (WaitForKey and WaitForKeyEx).
// EFI_SUCCESS; EFI_INVALID_PARAMETER; EFI_VOLUME_FULL.
EFI_STATUS QueueRedirectedKey(const EFI_KEY_DATA *Key);
// The toolkit's own key read: the saved ReadKeyStrokeEx while taken over.
EFI_STATUS ReadOwnKeyStroke(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *Keyboard, EFI_KEY_DATA *Key);
// The saved Blt while taken over, NULL otherwise.
EFI_GRAPHICS_OUTPUT_PROTOCOL_BLT SavedBlt();
// While it lives, the graphics output has its real SetMode and mode record again (the
// toolkit's own mode switches); afterwards what others see follows the real mode.
class CONSOLE_REAL_GRAPHICS {
 public:
  CONSOLE_REAL_GRAPHICS();
  ~CONSOLE_REAL_GRAPHICS();
  CONSOLE_REAL_GRAPHICS(const CONSOLE_REAL_GRAPHICS &) = delete;
  CONSOLE_REAL_GRAPHICS &operator=(const CONSOLE_REAL_GRAPHICS &) = delete;

 private:
  BOOLEAN mPaused;
};

}  // namespace setup_gui

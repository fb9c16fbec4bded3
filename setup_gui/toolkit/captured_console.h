// The captured text console: what the setup engine and drivers write to ConOut while the
// setup program owns the screen lands in a 127 x 33 character screen of its own. A box
// drawn with box-drawing characters there (the engine's text-mode prompts) is handed to
// the console popup through gConsoleBoxChanged.
#pragma once

#include "toolkit/gui_seams.h"
#include "uefi/protocols/simple_text_out.h"

namespace setup_gui {

inline constexpr UINTN GUI_CONSOLE_COLUMNS = 127;
inline constexpr UINTN GUI_CONSOLE_ROWS = 33;

// What a text box on the captured screen did.
enum GUI_CONSOLE_BOX : UINTN {
  GUI_CONSOLE_BOX_NONE = 0,     // no box (an open popup closes)
  GUI_CONSOLE_BOX_NEW = 1,      // a new box: show its text
  GUI_CONSOLE_BOX_UPDATED = 2,  // the open popup's box again: new text
};

// The ConOut that stands in while the console is taken over.
extern EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL gCapturedTextOutput;
// Told about boxes (NULL until the popup registers); Text is the box's inner text, rows
// joined by line feeds, valid for the call only (NULL with GUI_CONSOLE_BOX_NONE).
extern decltype(GUI_SEAMS::ConsoleBoxChanged) &gConsoleBoxChanged;

// Told when the capture is cleared (the front end's row history goes with it); NULL none.
extern decltype(GUI_SEAMS::ConsoleCleared) &gConsoleCleared;

// The character at a cell (a space outside the screen).
CHAR16 ConsoleScreenCell(UINTN Column, UINTN Row);
// Blanks the screen and forgets the box (also ClearScreen).
VOID ResetConsoleCapture();
// Forgets the box and the box drawing seen (the popup was closed from outside).
VOID ForgetConsoleBox();
// Looks for a box: its kind and, unless none, its inner text in a new pool string (the
// caller frees it).
GUI_CONSOLE_BOX FindTextBox(CHAR16 **Text);

}  // namespace setup_gui

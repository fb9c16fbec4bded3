// The keyboard: key strokes from the console's text input become GUI_MSG_KEY posts.
#pragma once

#include "uefi/protocols/simple_text_in.h"

namespace setup_gui {

extern EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *&gTextInputEx;

// Opens the console-in handle's text input ex, drains it and adds its wait event. Without
// one the toolkit has no keyboard (no error).
VOID InitKeyboard();
VOID FlushKeyboard();
// One poll: at most one key becomes a GUI_MSG_KEY post.
VOID PollKeyboard();
VOID ForgetKeyboard();

}  // namespace setup_gui

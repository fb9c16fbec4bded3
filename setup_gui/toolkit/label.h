// The static label (GUI_CLASS_LABEL): its own copy of the text, alignment, word wrap and an
// optional underline frame.
#pragma once

#include "setup_gui/gui_window.h"

namespace setup_gui {

inline constexpr INT32 GUI_LABEL_CHARS = 1024;

struct GUI_LABEL_DATA {
  UINT32 Align;      // low nibble 1 left, 2 right, else centred; high nibble 0x10 top, 0x20 bottom
  UINT32 FrameMode;  // 1: the frame as an underline bar
  CHAR16 *Text;      // GUI_LABEL_CHARS characters, pool
  UINT8 WordWrap;
  UINT8 Reserved[7];
};
static_assert(sizeof(GUI_LABEL_DATA) == 24);

// The label (Height 0: the text's height + ScaleY(4)); NULL when it cannot be created.
GUI_WINDOW *EFIAPI CreateLabel(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                               INT32 Height, GUI_TEXT_REF Text);
UINT64 EFIAPI LabelProc(GUI_MESSAGE *Message);

}  // namespace setup_gui

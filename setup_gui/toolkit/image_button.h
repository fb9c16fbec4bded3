// The draggable image button (GUI_CLASS_IMAGE_BUTTON) and the hover image
// (GUI_CLASS_HOVER_IMAGE).
#pragma once

#include "setup_gui/gui_controls.h"

namespace setup_gui {

inline constexpr UINT64 GUI_MSG_IMAGE_BUTTON_SET_TAG = 1601;
inline constexpr UINT64 GUI_MSG_IMAGE_BUTTON_SET_FIXED = 1602;  // 1: not draggable, reports clicks

struct GUI_IMAGE_BUTTON_DATA {
  UINT32 Tag;
  UINT32 Fixed;
  INT32 GrabX;
  INT32 GrabY;
  GUI_WINDOW *SavedCapture;
  UINT8 Dragging;
  UINT8 Reserved[7];
};
static_assert(sizeof(GUI_IMAGE_BUTTON_DATA) == 32);

GUI_WINDOW *EFIAPI CreateImageButton(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                                     INT32 Height, UINT32 ImageId, GUI_TEXT_REF Text);
// Width and Height 0: the image's scaled size.
GUI_WINDOW *EFIAPI CreateHoverImage(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                                    INT32 Height, UINT64 ImageRef);
UINT64 EFIAPI ImageButtonProc(GUI_MESSAGE *Message);
UINT64 EFIAPI HoverImageProc(GUI_MESSAGE *Message);

}  // namespace setup_gui

// The captioned group box (GUI_CLASS_GROUP_BOX): stacks up to GUI_GROUP_BOX_MAX_ITEMS
// captioned child controls in one of three layouts and grows to hold them.
#pragma once

#include "setup_gui/gui_window.h"

namespace setup_gui {

struct GUI_GROUP_BOX_ITEM {
  CHAR16 Caption[32];
  GUI_WINDOW *Child;
};
static_assert(sizeof(GUI_GROUP_BOX_ITEM) == 72);

struct GUI_GROUP_BOX_DATA {
  INT32 Count;
  INT32 CaptionWidth;  // layout 0: x of the children; layout 1: y of the children
  GUI_FONT CaptionFont;
  CHAR16 Caption[32];
  GUI_GROUP_BOX_ITEM *Items;  // GUI_GROUP_BOX_MAX_ITEMS, pool
  GUI_COLOUR Top;
  GUI_COLOUR Bottom;
  UINT32 Layout;  // 0 caption beside, 1 captions above in a row, 2 captions above stacked
  UINT32 Reserved;
};
static_assert(sizeof(GUI_GROUP_BOX_DATA) == 136);

GUI_WINDOW *EFIAPI CreateGroupBox(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                                  INT32 Height, INT32 CaptionWidth, GUI_TEXT_REF Caption, UINT32 Layout);
UINT64 EFIAPI GroupBoxProc(GUI_MESSAGE *Message);

// The small draggable message window (GUI_CLASS_MESSAGE_WINDOW, id 0x8080); NULL for a NULL
// Text or when it cannot be created.
GUI_WINDOW *EFIAPI CreateMessageWindow(CHAR16 *Text, CHAR16 *Title);
UINT64 EFIAPI MessageWindowProc(GUI_MESSAGE *Message);

struct GUI_MESSAGE_WINDOW_DATA {
  CHAR16 Title[32];
  CHAR16 Text[160];
};
static_assert(sizeof(GUI_MESSAGE_WINDOW_DATA) == 384);

// The set of open singleton windows (eight ids): FALSE when Id is held or the set is full.
BOOLEAN TryEnterSingleton(UINT32 Id);
// TRUE when Id was held.
BOOLEAN LeaveSingleton(UINT32 Id);
VOID ClearSingletons();
// Fills the singleton entries of the front-end seams and empties the set.
VOID InstallSingletonSeams();

}  // namespace setup_gui

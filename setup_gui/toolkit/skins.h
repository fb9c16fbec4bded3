// The skin store: one table of (image, colour, param) entries, each stored once; entry 0
// is the empty skin and index 0 means no skin. Windows keep four indices per state.
#pragma once

#include "setup_gui/gui_message.h"
#include "setup_gui/gui_window.h"

namespace setup_gui {

inline constexpr UINT32 GUI_SKIN_TABLE_STEP = 512;
inline constexpr UINT32 GUI_SKIN_STATE_ALL = 6;
inline constexpr UINT16 GUI_SKIN_KEEP = 0xFFFF;

extern GUI_SKIN *&gSkinTable;
extern UINT32 &gSkinCapacity;
extern UINT32 &gSkinCount;

// Entry Index, or the empty entry 0 when Index is not in use (NULL before the store exists).
GUI_SKIN *EFIAPI GetSkin(UINT32 Index);
// The index of an equal entry, else of a new one; 0 when the store is missing or full.
UINT16 EFIAPI InternSkin(GUI_IMAGE *Image, GUI_COLOUR Colour, UINT32 Param);
// The window's skins of State 0..5; NULL for a NULL window or another state.
GUI_STATE_SKINS *EFIAPI GetStateSkins(GUI_WINDOW *Window, UINT32 State);
// Copies the indices into State (GUI_SKIN_STATE_ALL: all six); GUI_SKIN_KEEP leaves a slot.
// EFI_SUCCESS; EFI_INVALID_PARAMETER for NULL arguments or State above 6.
EFI_STATUS EFIAPI SetStateSkins(GUI_WINDOW *Window, UINT32 State, const GUI_STATE_SKINS *Skins);

// The skin setter messages every window takes (through the default window procedure):
// 640-643 raw indices; 1538 background image, 1539 icon image, 1540 text colour (each a
// skin derived from the slot's current one); 1545 a frame of width Param2 & 0xFF in colour
// Param3 (width 0: no frame). Param1 is the state, GUI_SKIN_STATE_ALL for all six. Answers 0;
// EFI_INVALID_PARAMETER for another state or no window.
UINT64 HandleSkinMessage(GUI_MESSAGE *Message);

}  // namespace setup_gui

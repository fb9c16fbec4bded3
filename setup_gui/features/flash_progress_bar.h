// The firmware update page's progress bar (GUI_CLASS_PROGRESS_BAR, on the card): a state
// (idle, ready to start, running), a range, a step and a value, filled from the left, with
// its text in white; a click is the card's command to the parent. Drawn with the theme's bar
// images where it has them, else in plain colours.
#pragma once

#include "setup_gui/gui_window.h"

namespace setup_gui {

inline constexpr UINT64 GUI_MSG_PROGRESS_BAR_SET_STATE = 73729;  // 0 idle, 1 ready, 2 running
inline constexpr UINT64 GUI_MSG_PROGRESS_BAR_GET_STATE = 73730;
inline constexpr UINT64 GUI_MSG_PROGRESS_BAR_STEP = 73731;
inline constexpr UINT64 GUI_MSG_PROGRESS_BAR_SET_STEP = 73732;
inline constexpr UINT64 GUI_MSG_PROGRESS_BAR_SET_VALUE = 73733;
inline constexpr UINT64 GUI_MSG_PROGRESS_BAR_SET_RANGE = 73734;  // Param1 low, Param2 high
inline constexpr UINT64 GUI_MSG_PROGRESS_BAR_GET_VALUE = 73735;

inline constexpr GUI_COLOUR PROGRESS_BAR_TRACK = 0xFF3A4048;
inline constexpr GUI_COLOUR PROGRESS_BAR_READY = 0xFF2E7D32;
inline constexpr GUI_COLOUR PROGRESS_BAR_FILL = 0xFFFF6A00;

// Theme images: the empty bar (3172) and the toolkit's frame row (3197) are composed into a
// 500 x 256 image at creation; the fill (3173) is drawn over the filled part.
inline constexpr UINT32 PROGRESS_BAR_GROUND_IMAGE = 3172;
inline constexpr UINT32 PROGRESS_BAR_FILL_IMAGE = 3173;
inline constexpr UINT32 PROGRESS_BAR_FRAME_IMAGE = 3197;
inline constexpr INT32 PROGRESS_BAR_COMPOSITE_WIDTH = 500;
inline constexpr INT32 PROGRESS_BAR_COMPOSITE_HEIGHT = 256;

struct GUI_PROGRESS_BAR_DATA {
  UINT32 ImageId;  // the fill image (0: the theme has none)
  UINT32 State;
  INT32 Step;
  INT32 Low;
  INT32 High;
  INT32 Value;
  GUI_IMAGE *Composite;  // the ground and frame, owned by the bar (NULL: the theme has neither)
  UINT8 Reserved[48];
};
static_assert(sizeof(GUI_PROGRESS_BAR_DATA) == 80);

// A bar at X, Y (pixels) with range 0-100 and step 5; NULL when it cannot be made.
GUI_WINDOW *CreateProgressBar(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height);
// Registers the class. EFI_SUCCESS; the registration's status.
EFI_STATUS RegisterProgressBarClass();

}  // namespace setup_gui

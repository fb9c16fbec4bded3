// Pointer input over the engine's pointing device: acceleration, confinement, hit testing,
// hover, capture, button and double-click messages with modal routing, and the mouse
// cursor drawn over the frame by the screen flush. The simple pointers only wake the idle
// wait. BindPointerDevices, PollPointer, ReleasePointerDevices, SetCursorVisible,
// CursorIsVisible and CursorOverlay are the bodies of the InitPointer, PollPointers,
// StopPointers, ShowMouseCursor, IsMouseCursorVisible and GetCursorOverlay seams of
// toolkit_seams.h.
#pragma once

#include <cstddef>

#include "setup_gui/gui_window.h"
#include "setup_gui/pointing_device_protocol.h"
#include "toolkit/gui_seams.h"

struct GUI_POINTER_STATE {
  INT32 Y;
  INT32 X;
  UINT32 Buttons;
  INT32 Wheel;
};
static_assert(sizeof(GUI_POINTER_STATE) == 16);
static_assert(offsetof(GUI_POINTER_STATE, Buttons) == 8);

namespace setup_gui {

inline constexpr UINT32 GUI_CURSOR_SHAPE_COUNT = 12;
inline constexpr UINT32 GUI_DOUBLE_CLICK_MS = 900;
inline constexpr INT32 GUI_DOUBLE_CLICK_SLOP = 4;
inline constexpr UINT64 GUI_HIT_TEST_ANSWER = 0x8200;

extern POINTING_DEVICE_PROTOCOL *&gPointingDevice;
extern GUI_POINTER_STATE &gLastPointerState;
extern INT32 &gPointerX;
extern INT32 &gPointerY;
extern GUI_RECT &gPointerBounds;
extern BOOLEAN &gCursorVisible;
extern INT32 &gCursorShape;
extern GUI_RECT &gCursorRect;

// The device's button and state reads while the console is taken over (NULL: the
// device's own). Set by the console takeover.
extern POINTING_DEVICE_GET_BUTTONS &gSavedPointerGetButtons;
extern POINTING_DEVICE_GET_STATE &gSavedPointerGetState;
// Tooltip window of the pointer (NULL until the tooltip class exists).
extern decltype(GUI_SEAMS::CloseTooltip) &gCloseTooltip;
extern decltype(GUI_SEAMS::ShowTooltip) &gShowTooltip;

// TRUE for a live window slot of the pool (a Found word or another pointer handed back).
BOOLEAN IsPoolWindow(UINT64 Value);
// The theme image id of a cursor shape; 0 for a shape outside 0..11.
UINT32 CursorShapeImageId(INT32 Shape);

// Clears the double-click state, adds the simple pointers' events to the wait list, binds
// the pointing device to the whole screen at speed 8. Without the device (or without a
// screen size) the toolkit stays keyboard-only.
VOID BindPointerDevices();
// PointerStop, the wait events taken out again, the device forgotten.
VOID ReleasePointerDevices();
// One read through the device. EFI_SUCCESS; EFI_UNSUPPORTED without the device; the
// button-read error when nothing is new (unless the position was just set).
EFI_STATUS ReadPointer(GUI_POINTER_STATE *Out);
// One poll: turns changes into queued pointer messages (first step of GetMessage).
VOID PollPointer();
// The deepest, topmost window under the screen point among Window, its later siblings and
// their descendants; NULL when none answers. Walks without recursion.
GUI_WINDOW *HitTestPoint(GUI_WINDOW *Window, const GUI_POINTER_STATE *State);
// The default answer of GUI_MSG_HIT_TEST and GUI_MSG_HIT_TEST_POINT.
VOID DefaultHitTest(GUI_MESSAGE *Message);
// The previous capture window (GUI API slot 35).
GUI_WINDOW *EFIAPI SetCapture(GUI_WINDOW *Window);
// PointerWarp's status; EFI_UNSUPPORTED without the device.
EFI_STATUS EFIAPI SetMouseCursorPos(INT32 X, INT32 Y);
// NULL: the whole screen. EFI_SUCCESS.
EFI_STATUS SetMouseConfinement(const GUI_RECT *Rect);
// PointerSetSpeed((Speed or 8) * screen width / 1024); EFI_UNSUPPORTED without the device.
EFI_STATUS SetMouseSpeed(INT32 Speed);
// Shows or hides the cursor at the last known position (GUI API slot 58).
VOID EFIAPI SetCursorVisible(BOOLEAN Show);
BOOLEAN CursorIsVisible();
INT32 EFIAPI GetCursorShape();                 // slot 59
INT32 EFIAPI SetCursorShape(INT32 Shape);      // slot 60: the old shape
// Redraws the cursor at a screen point.
VOID MoveCursor(INT32 X, INT32 Y);
// The cursor's screen rectangle and image while one is drawn; FALSE otherwise.
BOOLEAN CursorOverlay(GUI_RECT *Rect, const GUI_IMAGE **Image);
// Forgets the pointer state (toolkit stop, tests).
VOID ResetPointerState();

}  // namespace setup_gui

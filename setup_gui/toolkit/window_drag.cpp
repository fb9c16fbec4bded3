/*
 * Drives a window drag from the pointer messages handed to HandleWindowDrag. The button press
 * stores the window, the former capture and the grab point in the toolkit's shared drag state,
 * moves keep the grab point under the pointer, and the release gives the capture back and clears
 * the state. Both window pointers are tracked, and a tracked window pointer found null ends the
 * drag.
 */
#include "toolkit/window_drag.h"

#include "setup_gui/gui_button.h"
#include "setup_gui/gui_controls.h"
#include "toolkit/clock.h"
#include "toolkit/control_common.h"
#include "toolkit/message.h"
#include "toolkit/paint.h"
#include "toolkit/pointer.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/window.h"

namespace setup_gui {
namespace {

constexpr INT32 CURSOR_ARROW = 0;
constexpr INT32 CURSOR_HAND = 1;
constexpr INT32 CURSOR_MOVE = 3;
constexpr UINT64 MODAL_REPAINT_MS = 300;

DRAG_STATE &mDrag = gToolkitState.Drag;

// Untracking goes by the addresses of the two fields, so it comes before the state is zeroed for
// the next drag.
VOID EndDrag() {
  if (mDrag.Tracked) {
    UntrackWindowPointer(&mDrag.Window);
    UntrackWindowPointer(&mDrag.SavedCapture);
  }
  mDrag = {};
}

}  // namespace

GUI_WINDOW *DraggedWindow() {
  if (mDrag.Tracked && mDrag.Window == nullptr) EndDrag();
  return mDrag.Window;
}

UINT64 EFIAPI HandleWindowDrag(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr) return 0;
  const INT32 X = (INT32)Message->Param1, Y = (INT32)Message->Param2;
  GUI_WINDOW *Dragged = DraggedWindow();
  switch (Message->Message) {
    case GUI_MSG_BUTTON1_DOWN: {
      GUI_RECT Box = ClientBox(Window);
      if (Dragged != nullptr || X < Box.Left || Y < Box.Top || X >= Box.Right || Y >= Box.Bottom) return 0;
      BringWindowToTop(Window);
      mDrag.Window = Window;
      mDrag.SavedCapture = SetCapture(Window);
      mDrag.Tracked = !EFI_ERROR(TrackWindowPointer(&mDrag.Window));
      // A former capture that cannot be tracked is forgotten, so the release does not hand back a
      // pointer that may have gone stale.
      if (mDrag.Tracked && EFI_ERROR(TrackWindowPointer(&mDrag.SavedCapture))) mDrag.SavedCapture = nullptr;
      mDrag.GrabX = X;
      mDrag.GrabY = Y;
      mDrag.NextRepaintMs = 0;
      SetCursorShape(CURSOR_MOVE);
      PostMessage(Window, GUI_MSG_DRAG_BEGIN, (UINT64)(INT64)X, (UINT64)(INT64)Y);
      return 1;
    }
    case GUI_MSG_MOUSE_MOVE: {
      if (Dragged != Window) return 0;
      // Grabbed at X 10 and now at X 14, a window with Left 200 moves to 204.
      MoveWindowImmediate(Window, Window->Rect.Left + X - mDrag.GrabX, Window->Rect.Top + Y - mDrag.GrabY);
      SendMessage(Window, GUI_MSG_DRAG_MOVE, Message->Param1, Message->Param2);
      if (Window == gModalWindow) {
        const UINT64 Now = GetMilliseconds();
        // NextRepaintMs starts at 0, so the first move repaints; after one at 1000 ms the next
        // waits until 1300.
        if (Now >= mDrag.NextRepaintMs) {
          InvalidateScreen();
          mDrag.NextRepaintMs = Now + MODAL_REPAINT_MS;
        }
      }
      return 1;
    }
    case GUI_MSG_BUTTON1_UP:
      if (Dragged != Window) return 0;
      // SavedCapture is needed here, before EndDrag clears it.
      SetCapture(mDrag.SavedCapture);
      InvalidateScreen();
      EndDrag();
      SetCursorShape(CURSOR_HAND);
      PostMessage(Window, GUI_MSG_DRAG_END, Message->Param1, Message->Param2);
      return 1;
    case GUI_MSG_MOUSE_ENTER:
      SetCursorShape(CURSOR_HAND);
      return 0;
    case GUI_MSG_MOUSE_LEAVE:
      SetCursorShape(CURSOR_ARROW);
      return 0;
    default:
      return 0;
  }
}

}  // namespace setup_gui

/*
 * Turns raw reads of the pointing device into window messages and keeps the cursor rectangle that
 * the screen flush draws. PollPointer drives it: ReadPointer accelerates and clamps the position,
 * HitTestPoint picks the window, and changes against gLastPointerState become posted messages. The
 * state lives in gToolkitState and is reached through the references below. BindPointerDevices
 * must run before a poll does anything, because without gPointingDevice each poll returns at once.
 * MoveCursor and CursorOverlay work as a pair: the first changes gCursorRect and asks for a flush,
 * the second reports that rectangle.
 */
#include "toolkit/pointer.h"

#include "library/base_memory.h"
#include "library/uefi_lib.h"
#include "toolkit/clock.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/gui_seams.h"
#include "toolkit/message.h"
#include "toolkit/message_loop.h"
#include "toolkit/message_queue.h"
#include "toolkit/screen.h"
#include "toolkit/theme.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/utility_rect.h"
#include "toolkit/window.h"
#include "uefi/protocols/simple_pointer.h"

namespace setup_gui {

// These names are references into gToolkitState, so a write through one changes the shared toolkit
// state itself and there is no second copy to keep in step.
POINTING_DEVICE_PROTOCOL *&gPointingDevice = gToolkitState.PointingDevice;
GUI_POINTER_STATE &gLastPointerState = gToolkitState.LastPointerState;
INT32 &gPointerX = gToolkitState.PointerX;
INT32 &gPointerY = gToolkitState.PointerY;
GUI_RECT &gPointerBounds = gToolkitState.PointerBounds;
BOOLEAN &gCursorVisible = gToolkitState.CursorVisible;
INT32 &gCursorShape = gToolkitState.CursorShape;
GUI_RECT &gCursorRect = gToolkitState.CursorRect;
POINTING_DEVICE_GET_BUTTONS &gSavedPointerGetButtons = gToolkitState.SavedPointerGetButtons;
POINTING_DEVICE_GET_STATE &gSavedPointerGetState = gToolkitState.SavedPointerGetState;
// References to the seam slots, not copies of their values, so a tooltip function installed later
// is picked up by the next call. Either slot may be NULL and has to be tested before use.
decltype(GUI_SEAMS::CloseTooltip) &gCloseTooltip = gGuiSeams.CloseTooltip;
decltype(GUI_SEAMS::ShowTooltip) &gShowTooltip = gGuiSeams.ShowTooltip;

namespace {

// One step of an acceleration curve: a magnitude of at least Threshold is multiplied by Numerator
// / Denominator.
struct ACCELERATION_ROW {
  INT32 Threshold;
  INT32 Numerator;
  INT32 Denominator;
};
// Rows must stay in descending order of Threshold, because Accelerate takes the first row that
// matches. With the 8 row first, a movement of 70 would never reach its factor of 2.
constexpr ACCELERATION_ROW MOVEMENT_TABLE[] = {{64, 2, 1}, {40, 5, 3}, {24, 4, 3}, {8, 1, 1}};
constexpr ACCELERATION_ROW WHEEL_TABLE[] = {{8, 2, 1}, {4, 3, 2}, {2, 1, 1}};

// Indexed by cursor shape, so the order matters: shape 3 gives image 1541. Raising
// GUI_CURSOR_SHAPE_COUNT without adding an id here would leave a 0 at the end.
constexpr UINT32 CURSOR_IMAGE_IDS[GUI_CURSOR_SHAPE_COUNT] = {
    1537, 1539, 1540, 1541, 1543, 1542, 1538, 1545, 1544, 1546, 1547, 2829};

constexpr UINT32 POINTER_EVENT_LIMIT = GUI_POINTER_EVENT_LIMIT;
EFI_EVENT (&mPointerEvents)[POINTER_EVENT_LIMIT] = gToolkitState.PointerEvents;
UINT32 &mPointerEventCount = gToolkitState.PointerEventCount;
BOOLEAN &mPositionSet = gToolkitState.PointerPositionSet;

// The first half of a possible double click: where, when and with which buttons the last unpaired
// release happened. Pending says whether the other fields count.
DOUBLE_CLICK &mClick = gToolkitState.Click;

// Scales by the first row whose threshold the magnitude reaches; the sign is kept and the division
// truncates toward zero. In MOVEMENT_TABLE 30 falls in the 24 row and gives 30 * 4 / 3 = 40, while
// -50 falls in the 40 row and gives -250 / 3 = -83. The 64-bit type leaves room for the difference
// of two INT32 positions and for the multiplication.
template <UINTN N>
INT64 Accelerate(INT64 Value, const ACCELERATION_ROW (&Table)[N]) {
  INT64 Magnitude = Value < 0 ? -Value : Value;
  for (const ACCELERATION_ROW &Row : Table) {
    if (Magnitude >= Row.Threshold) {
      return Value * Row.Numerator / Row.Denominator;
    }
  }
  return Value;
}

// The lower limit is written as -0x7FFFFFFF - 1 because the literal 0x80000000 is unsigned, and
// negating it would give a positive number.
INT32 ClampToInt32(INT64 Value) {
  return Value > 0x7FFFFFFF ? 0x7FFFFFFF : Value < -0x7FFFFFFF - 1 ? -0x7FFFFFFF - 1 : (INT32)Value;
}

// Read from gCurrentScreenSize on each call, so a changed screen mode takes effect without a
// cached size to refresh.
UINT32 ScreenW() { return ScreenWidth(gCurrentScreenSize); }
UINT32 ScreenH() { return ScreenHeight(gCurrentScreenSize); }

// The visibility test of one level: its own flag and some overlap with the parent's
// client area (the ancestors were checked on the way down).
BOOLEAN VisibleHere(GUI_WINDOW *Window) {
  if ((Window->Flags & GUI_WINDOW_FLAG_VISIBLE) == 0) {
    return FALSE;
  }
  if (Window->Parent == NULL) {
    return TRUE;
  }
  // Window->Rect is held in the parent's client coordinates, so the two rectangles compare
  // directly without a conversion to the screen.
  GUI_RECT Client;
  GetClientRect(Window->Parent, &Client);
  return IntersectRect(&Window->Rect, &Client, NULL);
}

// An image that passes has a width and height of at least 1, which MoveCursor relies on when it
// limits the hot spot to Width - 1 and Height - 1.
const GUI_IMAGE *CurrentCursorImage() {
  const GUI_IMAGE *Image = GetThemeImageById(CursorShapeImageId(gCursorShape), FALSE);
  if (Image == NULL || Image->Width <= 0 || Image->Height <= 0 || Image->Pixels == NULL) {
    return NULL;
  }
  return Image;
}

// Coordinates and wheel go through INT64 so that negative values are sign-extended: -5 becomes
// 0xFFFFFFFFFFFFFFFB and casts back to -5 in the handler. Without that step a point left of or
// above the target's client area would still need care in every 64-bit reader.
VOID PostPointerMessage(GUI_WINDOW *Target, UINT64 Message, INT32 X, INT32 Y, UINT32 Buttons,
                        INT32 Wheel) {
  GUI_MESSAGE Record = {Target, Message, (UINT64)(INT64)X, (UINT64)(INT64)Y, Buttons,
                        (UINT64)(INT64)Wheel, 0, 0};
  PostMessageToQueue(&Record, GUI_QUEUE_LOW);
}

VOID CloseTooltip() {
  if (gCloseTooltip != NULL) {
    gCloseTooltip();
  }
}

// Takes back exactly the events that BindSimplePointers registered. The count returns to 0, so a
// second call does nothing and a new binding starts at slot 0.
VOID ForgetPointerEvents() {
  for (UINT32 i = 0; i < mPointerEventCount; i++) {
    RemoveWaitEvent(mPointerEvents[i]);
    mPointerEvents[i] = NULL;
  }
  mPointerEventCount = 0;
}

VOID BindSimplePointers() {
  EFI_SIMPLE_POINTER_PROTOCOL *Pointer = NULL;
  if (!EFI_ERROR(gBS->LocateProtocol((EFI_GUID *)&gEfiSimplePointerProtocolGuid, NULL,
                                     (VOID **)&Pointer)) &&
      Pointer != NULL) {
    // The reset is a courtesy to one instance; its status is ignored because the simple pointers
    // serve here just to wake the wait, not to deliver positions.
    Pointer->Reset(Pointer, FALSE);
  }
  EFI_HANDLE *Handles = NULL;
  UINTN Count = 0;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiSimplePointerProtocolGuid, NULL, &Count,
                                        &Handles))) {
    return;
  }
  // Instances beyond POINTER_EVENT_LIMIT are left out so that mPointerEvents cannot overflow.
  for (UINTN i = 0; i < Count && mPointerEventCount < POINTER_EVENT_LIMIT; i++) {
    EFI_SIMPLE_POINTER_PROTOCOL *Instance = NULL;
    if (EFI_ERROR(gBS->HandleProtocol(Handles[i], (EFI_GUID *)&gEfiSimplePointerProtocolGuid,
                                      (VOID **)&Instance)) ||
        Instance == NULL || Instance->WaitForInput == NULL) {
      continue;
    }
    // An event is recorded only after AddWaitEvent accepted it, so ForgetPointerEvents never
    // removes one that was not added.
    if (!EFI_ERROR(AddWaitEvent(Instance->WaitForInput))) {
      mPointerEvents[mPointerEventCount++] = Instance->WaitForInput;
    }
  }
  // LocateHandleBuffer allocates the handle array from pool and leaves freeing it to the caller.
  gBS->FreePool(Handles);
}

}  // namespace

// Checks the number before treating it as a pointer: it must lie inside the pool and on a slot
// boundary, so an address in the middle of a GUI_WINDOW is refused. IsWindowAlive comes last
// because it needs an address that is already known to be a slot.
BOOLEAN IsPoolWindow(UINT64 Value) {
  if (gWindowPool == NULL || Value < (UINT64)(UINTN)gWindowPool) {
    return FALSE;
  }
  UINT64 Offset = Value - (UINT64)(UINTN)gWindowPool;
  return Offset < (UINT64)GUI_WINDOW_POOL_SIZE * sizeof(GUI_WINDOW) &&
         Offset % sizeof(GUI_WINDOW) == 0 && IsWindowAlive((GUI_WINDOW *)(UINTN)Value);
}

UINT32 CursorShapeImageId(INT32 Shape) {
  return Shape >= 0 && Shape < (INT32)GUI_CURSOR_SHAPE_COUNT ? CURSOR_IMAGE_IDS[Shape] : 0;
}

// Drops gPointingDevice without stopping it. ReleasePointerDevices has to come first where the
// device is still bound, since it can call PointerStop only while the pointer is set.
VOID ResetPointerState() {
  gPointingDevice = NULL;
  ZeroMem(&gLastPointerState, sizeof(gLastPointerState));
  gPointerX = gPointerY = 0;
  ZeroMem(&gPointerBounds, sizeof(gPointerBounds));
  gCursorVisible = TRUE;
  gCursorShape = 0;
  ZeroMem(&gCursorRect, sizeof(gCursorRect));
  mPositionSet = FALSE;
  ZeroMem(&mClick, sizeof(mClick));
}

VOID BindPointerDevices() {
  ZeroMem(&mClick, sizeof(mClick));
  if (gBS == NULL) {
    return;
  }
  // Binding may be repeated, for instance after a screen change; old events go first or they would
  // be registered twice.
  ForgetPointerEvents();
  BindSimplePointers();
  POINTING_DEVICE_PROTOCOL *Device = NULL;
  if (EFI_ERROR(gBS->LocateProtocol((EFI_GUID *)&gPointingDeviceProtocolGuid, NULL,
                                    (VOID **)&Device))) {
    // A failed lookup counts as no device, whatever was left in the output pointer.
    Device = NULL;
  }
  if (Device == NULL || ScreenW() == 0 || ScreenH() == 0) {
    // Without a usable device or screen no poll would consume the input, so the simple pointers'
    // events are taken out of the wait list again.
    ForgetPointerEvents();
    if (Device != NULL && Device->PointerStop != NULL) {
      Device->PointerStop(Device);
    }
    gPointingDevice = NULL;
    return;
  }
  gPointingDevice = Device;
  // Called after gPointingDevice is set, because SetMouseConfinement passes the bounds on to the
  // device only when one is bound.
  SetMouseConfinement(NULL);
  Device->PointerInit(Device, NULL, 0, ScreenW(), ScreenH(), FALSE);
  Device->PointerSetSpeed(Device, 8);
}

VOID ReleasePointerDevices() {
  if (gPointingDevice != NULL && gPointingDevice->PointerStop != NULL) {
    gPointingDevice->PointerStop(gPointingDevice);
  }
  ForgetPointerEvents();
  gPointingDevice = NULL;
  ZeroMem(&gCursorRect, sizeof(gCursorRect));
}

// Reads buttons before position, because the POINTING_DEVICE_ABSOLUTE bit decides how the position
// is understood. On success the result is also written to gPointerX and gPointerY and back to the
// device; on an error the stored position stays as it was.
EFI_STATUS ReadPointer(GUI_POINTER_STATE *Out) {
  POINTING_DEVICE_PROTOCOL *Device = gPointingDevice;
  if (Device == NULL) {
    return EFI_UNSUPPORTED;
  }
  if (Out == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  POINTING_DEVICE_GET_BUTTONS GetButtons =
      gSavedPointerGetButtons != NULL ? gSavedPointerGetButtons : Device->PointerGetButtons;
  POINTING_DEVICE_GET_STATE GetState =
      gSavedPointerGetState != NULL ? gSavedPointerGetState : Device->PointerGetState;
  UINT32 Buttons = 0;
  EFI_STATUS Status = GetButtons(Device, &Buttons);
  if (EFI_ERROR(Status)) {
    // After SetMouseCursorPos the position is new even if the button read reports nothing. The
    // read then goes on with the last known buttons, so the move still reaches PollPointer.
    if (!mPositionSet) {
      return Status;
    }
    Buttons = gLastPointerState.Buttons;
  }
  INT32 RawX = 0;
  INT32 RawY = 0;
  INT32 Wheel = 0;
  Status = GetState(Device, &RawX, &RawY, &Wheel);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  INT64 X = RawX;
  INT64 Y = RawY;
  // A relative device is accelerated on its distance from the last position, not on the position
  // itself. With gPointerX at 100 and a raw 130, the distance 30 becomes 40 and X is 140. Absolute
  // positions are taken as they come.
  if ((Buttons & POINTING_DEVICE_ABSOLUTE) == 0) {
    X = gPointerX + Accelerate((INT64)RawX - gPointerX, MOVEMENT_TABLE);
    Y = gPointerY + Accelerate((INT64)RawY - gPointerY, MOVEMENT_TABLE);
    Wheel = ClampToInt32(Accelerate(Wheel, WHEEL_TABLE));
  }
  // Right and Bottom are exclusive, so bounds of 0 to 1024 allow 1023 at most. The lower edge is
  // applied last and therefore wins when the bounds are empty.
  if (X > (INT64)gPointerBounds.Right - 1) {
    X = (INT64)gPointerBounds.Right - 1;
  }
  if (X < gPointerBounds.Left) {
    X = gPointerBounds.Left;
  }
  if (Y > (INT64)gPointerBounds.Bottom - 1) {
    Y = (INT64)gPointerBounds.Bottom - 1;
  }
  if (Y < gPointerBounds.Top) {
    Y = gPointerBounds.Top;
  }
  // The device must be given the accelerated, clamped position, because the next distance is
  // measured from gPointerX. Otherwise the difference between the two would show up as movement in
  // the next read.
  Device->PointerSetState(Device, (INT32)X, (INT32)Y);
  gPointerX = (INT32)X;
  gPointerY = (INT32)Y;
  *Out = {(INT32)Y, (INT32)X, Buttons, Wheel};
  // The pass granted by SetMouseCursorPos is used up by one successful read.
  mPositionSet = FALSE;
  return EFI_SUCCESS;
}

// Asks each visible window through GUI_MSG_HIT_TEST_POINT and keeps the last valid answer. An
// invisible window is skipped together with all its descendants.
GUI_WINDOW *HitTestPoint(GUI_WINDOW *Window, const GUI_POINTER_STATE *State) {
  if (Window == NULL || State == NULL || !IsWindowAlive(Window)) {
    return NULL;
  }
  // The topmost, deepest answer is the last one in pre-order (a node before its children,
  // earlier siblings before later ones), so one loop over parent links finds it without
  // recursion, however many siblings or levels there are.
  GUI_WINDOW *Top = Window->Parent;
  GUI_WINDOW *Hit = NULL;
  GUI_WINDOW *Current = Window;
  // The step limit ends the walk even if handlers relink windows into a cycle while it runs.
  for (UINT32 Steps = 0; Current != NULL && Steps < 4 * GUI_WINDOW_POOL_SIZE; Steps++) {
    BOOLEAN Visible = VisibleHere(Current);
    if (Visible) {
      GUI_MESSAGE Record = {Current, GUI_MSG_HIT_TEST_POINT, (UINT64)(INT64)State->X,
                            (UINT64)(INT64)State->Y, State->Buttons, 0, 0, 0};
      DispatchMessage(&Record);
      // Found is whatever the handler wrote, so it is accepted only as a live pool slot; a handler
      // may name another window than the one asked.
      if (IsPoolWindow(Record.Found)) {
        Hit = (GUI_WINDOW *)(UINTN)Record.Found;
      }
      if (!IsWindowAlive(Current)) {
        break;  // the handler destroyed it: its links are gone
      }
      if (Current->FirstChild != NULL) {
        Current = Current->FirstChild;
        continue;
      }
    }
    // With no child to enter, move to the next sibling, or climb until an ancestor has one.
    // Reaching Top, the parent of the starting window, ends the walk, so nothing outside the
    // starting sibling list is visited.
    while (Current != NULL) {
      if (Current->Next != NULL) {
        Current = Current->Next;
        break;
      }
      Current = Current->Parent;
      if (Current == Top) {
        Current = NULL;
      }
    }
  }
  return Hit;
}

// Answers with the window itself when the point lies in the part of its rectangle that the
// parent's client area shows. The result is preset to GUI_STATUS_NO_MESSAGE, so each early return
// means no hit.
VOID DefaultHitTest(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = Message->Window != NULL ? Message->Window : gRootWindow;
  Message->Result = GUI_STATUS_NO_MESSAGE;
  if (Window == NULL || (Window->Flags & GUI_WINDOW_FLAG_VISIBLE) == 0) {
    return;
  }
  GUI_RECT Rect = Window->Rect;
  if (Window->Parent != NULL) {
    GUI_RECT Client;
    GetClientRect(Window->Parent, &Client);
    if (!IntersectRect(&Rect, &Client, &Rect)) {
      return;
    }
    // The clipping above works in the parent's client coordinates; the point is in screen
    // coordinates, so the clipped rectangle is converted before the test.
    ClientRectToScreen(Window->Parent, &Rect, &Rect);
  }
  INT32 Point[2] = {(INT32)Message->Param1, (INT32)Message->Param2};
  if (IsPointInRect(Point, &Rect)) {
    Message->Found = (UINT64)(UINTN)Window;
    Message->Result = GUI_HIT_TEST_ANSWER;
  }
}

VOID PollPointer() {
  // A hidden cursor stops all pointer input, not just the drawing: the device is not even read.
  if (!gCursorVisible || gPointingDevice == NULL) {
    return;
  }
  GUI_POINTER_STATE State;
  if (EFI_ERROR(ReadPointer(&State))) {
    return;
  }
  BOOLEAN Moved = State.X != gLastPointerState.X || State.Y != gLastPointerState.Y;
  // XOR leaves the bits that differ, and the mask drops flags that are not buttons, such as the
  // absolute marker.
  UINT32 Changed = (gLastPointerState.Buttons ^ State.Buttons) & POINTING_DEVICE_BUTTON_MASK;
  if (!Moved && Changed == 0 && State.Wheel == 0) {
    return;
  }
  // A capture window that died would otherwise swallow every pointer message.
  if (gCaptureWindow != NULL && !IsWindowAlive(gCaptureWindow)) {
    gCaptureWindow = NULL;
  }
  if (gHoverWindow != NULL && !IsWindowAlive(gHoverWindow)) {
    gHoverWindow = NULL;
  }
  GUI_WINDOW *Target = NULL;
  if (gCaptureWindow != NULL) {
    // The children of the capture window are asked first; a point that hits none of them, even far
    // outside the window, goes to the capture window itself. Hover and tooltips are left alone
    // during a capture.
    Target = HitTestPoint(gCaptureWindow->FirstChild, &State);
    if (Target == NULL) {
      Target = gCaptureWindow;
    }
  } else {
    GUI_WINDOW *Modal = gModalWindow != NULL && IsWindowAlive(gModalWindow) ? gModalWindow : NULL;
    GUI_WINDOW *Start = Modal != NULL ? Modal : gRootWindow;
    Target = HitTestPoint(Start, &State);
    // A modal window blocks the rest of the tree, but a window flagged
    // GUI_WINDOW_FLAG_MODAL_EXEMPT still gets the pointer. Any other point outside goes to the
    // modal window through the fallback below.
    if (Modal != NULL && Target == NULL) {
      GUI_WINDOW *Outside = HitTestPoint(gRootWindow, &State);
      if (Outside != NULL && (Outside->Flags & GUI_WINDOW_FLAG_MODAL_EXEMPT) != 0) {
        Target = Outside;
      }
    }
    if (Target == NULL) {
      Target = Start;
    }
    // Leave is posted to the old window before enter goes to the new one, and gHoverWindow changes
    // once per crossing, so the two messages stay paired.
    if (Target != NULL && Target != gHoverWindow) {
      if (gHoverWindow != NULL) {
        CloseTooltip();
        PostPointerMessage(gHoverWindow, GUI_MSG_MOUSE_LEAVE, 0, 0, 0, 0);
      }
      PostPointerMessage(Target, GUI_MSG_MOUSE_ENTER, 0, 0, 0, 0);
      if (Target->Tooltip != NULL && gShowTooltip != NULL) {
        gShowTooltip(Target, State.X, State.Y);
      }
      gHoverWindow = Target;
    }
  }
  // Hit test handlers can destroy windows, so the target is checked again. The state is stored
  // even here, or the same change would be reported again on the next poll.
  if (Target == NULL || !IsWindowAlive(Target)) {
    gLastPointerState = State;
    return;
  }

  INT32 Client[2];
  ScreenToClient(Target, State.X, State.Y, Client);
  if (Moved) {
    PostPointerMessage(Target, GUI_MSG_MOUSE_MOVE, Client[0], Client[1], State.Buttons, State.Wheel);
    MoveCursor(State.X, State.Y);
    // Moving more than GUI_DOUBLE_CLICK_SLOP on either axis cancels the pair: after a release at
    // (100, 100), a move to (104, 100) keeps it and (105, 100) ends it. This runs before the
    // buttons, so a release in the same poll starts a new pair.
    if (mClick.Pending) {
      INT64 Dx = (INT64)State.X - mClick.X;
      INT64 Dy = (INT64)State.Y - mClick.Y;
      if (Dx > GUI_DOUBLE_CLICK_SLOP || Dx < -GUI_DOUBLE_CLICK_SLOP || Dy > GUI_DOUBLE_CLICK_SLOP ||
          Dy < -GUI_DOUBLE_CLICK_SLOP) {
        mClick.Pending = FALSE;
      }
    }
  }
  if (State.Wheel != 0) {
    PostPointerMessage(Target, GUI_MSG_MOUSE_WHEEL, Client[0], Client[1], State.Buttons, State.Wheel);
  }
  if (Changed != 0) {
    // The root takes buttons even when disabled; other windows need their whole chain enabled.
    BOOLEAN Enabled = Target == gRootWindow || ((Target->Flags & GUI_WINDOW_FLAG_DISABLED) == 0 &&
                                                IsWindowChainEnabled(Target));
    // Going from button bit 1 to bit 2 gives Changed = 3, Down = 2 and Up = 1.
    UINT32 Down = Changed & State.Buttons;
    UINT32 Up = Changed & ~State.Buttons;
    UINT32 DoubleClicks = 0;
    // Double clicks are counted on releases. A release at 1000 ms arms mClick; a second at 1500 ms
    // is 500 ms later, below 900, and counts for the buttons present in both. The second release
    // clears Pending either way, so a third cannot form another pair with it.
    if (Up != 0) {
      UINT64 Now = GetMilliseconds();
      if (!mClick.Pending) {
        mClick = {TRUE, State.X, State.Y, Up, Now};
      } else {
        if (Now - mClick.TimeMs < GUI_DOUBLE_CLICK_MS) {
          DoubleClicks = Up & mClick.Buttons;
        }
        mClick.Pending = FALSE;
      }
    }
    if (Enabled) {
      // Down is posted before up, and up before the double click, so a double click follows the
      // release that completed it. Base + n requires the message numbers of the three buttons to
      // be consecutive.
      for (UINT32 Pass = 0; Pass < 3; Pass++) {
        UINT32 Bits = Pass == 0 ? Down : Pass == 1 ? Up : DoubleClicks;
        UINT64 Base = Pass == 0   ? GUI_MSG_BUTTON0_DOWN
                      : Pass == 1 ? GUI_MSG_BUTTON0_UP
                                  : GUI_MSG_BUTTON0_DOUBLE_CLICK;
        for (UINT32 n = 0; n < 3; n++) {
          if ((Bits & (1u << n)) != 0) {
            CloseTooltip();
            PostPointerMessage(Target, Base + n, Client[0], Client[1], State.Buttons, State.Wheel);
          }
        }
      }
    }
  }
  gLastPointerState = State;
}

// NULL ends the capture. The previous window is returned so that a caller can put it back.
GUI_WINDOW *EFIAPI SetCapture(GUI_WINDOW *Window) {
  GUI_WINDOW *Previous = gCaptureWindow;
  gCaptureWindow = Window;
  return Previous;
}

EFI_STATUS EFIAPI SetMouseCursorPos(INT32 X, INT32 Y) {
  if (gPointingDevice == NULL) {
    return EFI_UNSUPPORTED;
  }
  INT32 Width = (INT32)ScreenW();
  INT32 Height = (INT32)ScreenH();
  X = X < 0 ? 0 : X > Width ? Width : X;
  Y = Y < 0 ? 0 : Y > Height ? Height : Y;
  gPointerX = X;
  gPointerY = Y;
  // Lets the next ReadPointer accept the warped position even when the device has no button news.
  mPositionSet = TRUE;
  return gPointingDevice->PointerWarp(gPointingDevice, X, Y);
}

// The rectangle is enforced by ReadPointer through gPointerBounds; the device itself is always
// given the whole screen.
EFI_STATUS SetMouseConfinement(const GUI_RECT *Rect) {
  GUI_RECT Screen = {0, 0, (INT32)ScreenW(), (INT32)ScreenH()};
  gPointerBounds = Rect != NULL ? *Rect : Screen;
  if (gPointingDevice != NULL) {
    gPointingDevice->PointerSetBounds(gPointingDevice, 0, 0, Screen.Right, Screen.Bottom);
  }
  return EFI_SUCCESS;
}

EFI_STATUS SetMouseSpeed(INT32 Speed) {
  if (gPointingDevice == NULL) {
    return EFI_UNSUPPORTED;
  }
  // Scales the speed with the screen width, so 1024 pixels leave it unchanged: the default 8 on a
  // 1920 pixel screen gives 8 * 1920 / 1024 = 15.
  INT64 Value = (INT64)(Speed == 0 ? 8 : Speed) * ScreenW() / 1024;
  return gPointingDevice->PointerSetSpeed(gPointingDevice, ClampToInt32(Value));
}

VOID EFIAPI SetCursorVisible(BOOLEAN Show) {
  // Reduces any nonzero value to TRUE, so that the comparison with gCursorVisible detects a real
  // change.
  BOOLEAN Visible = Show ? TRUE : FALSE;
  if (Visible == gCursorVisible) {
    return;
  }
  gCursorVisible = Visible;
  // The device answers (0, 0) while the console is taken over: the last position is the
  // one the toolkit wrote.
  MoveCursor(gPointerX, gPointerY);
}

BOOLEAN CursorIsVisible() { return gCursorVisible; }

INT32 EFIAPI GetCursorShape() { return gCursorShape; }

INT32 EFIAPI SetCursorShape(INT32 Shape) {
  INT32 Old = gCursorShape;
  if (Shape >= 0 && Shape < (INT32)GUI_CURSOR_SHAPE_COUNT && Shape != Old) {
    gCursorShape = Shape;
    // An empty gCursorRect means no cursor is drawn, so the new shape simply waits for the next
    // MoveCursor.
    if (!IsRectZero(&gCursorRect)) {
      MoveCursor(gPointerX, gPointerY);
    }
  }
  return Old;
}

VOID MoveCursor(INT32 X, INT32 Y) {
  if (!IsRectZero(&gCursorRect)) {
    GUI_RECT Old = gCursorRect;
    // The rectangle is cleared before the flush because CursorOverlay then reports no cursor, and
    // the flush restores the frame underneath. In the other order the old cursor would be drawn
    // again.
    ClearRect(&gCursorRect);
    FlushToScreen(&Old);
  }
  if (!gCursorVisible) {
    return;
  }
  const GUI_IMAGE *Image = CurrentCursorImage();
  if (Image == NULL) {
    return;
  }
  // The hot spot is the image's split words; one outside the image is taken as its edge.
  INT32 HotX = (INT32)Image->ColumnSplits;
  INT32 HotY = (INT32)Image->RowSplits;
  HotX = HotX < 0 ? 0 : HotX >= Image->Width ? Image->Width - 1 : HotX;
  HotY = HotY < 0 ? 0 : HotY >= Image->Height ? Image->Height - 1 : HotY;
  // Places the hot spot, not the corner, on the point: at X = 100 with HotX = 5 and a width of 32
  // the cursor covers 95 to 127. It is set before the flush so that CursorOverlay already reports
  // it.
  gCursorRect = {X - HotX, Y - HotY, X - HotX + Image->Width, Y - HotY + Image->Height};
  FlushToScreen(&gCursorRect);
}

// Reports a cursor only if it is visible, placed and has a usable image. Either output may be NULL
// when the caller does not need it.
BOOLEAN CursorOverlay(GUI_RECT *Rect, const GUI_IMAGE **Image) {
  if (!gCursorVisible || IsRectZero(&gCursorRect)) {
    return FALSE;
  }
  const GUI_IMAGE *Cursor = CurrentCursorImage();
  if (Cursor == NULL) {
    return FALSE;
  }
  if (Rect != NULL) {
    *Rect = gCursorRect;
  }
  if (Image != NULL) {
    *Image = Cursor;
  }
  return TRUE;
}

}  // namespace setup_gui

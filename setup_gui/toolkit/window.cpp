#include "toolkit/window.h"

#include "library/base_memory.h"
#include "toolkit/message.h"
#include "toolkit/message_queue.h"
#include "toolkit/paint.h"
#include "toolkit/timer.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/utility_memory.h"
#include "toolkit/utility_rect.h"
#include "toolkit/utility_string.h"
#include "toolkit/window_class.h"

namespace setup_gui {

GUI_WINDOW *&gWindowPool = gToolkitState.WindowPool;
GUI_WINDOW *&gRootWindow = gToolkitState.RootWindow;
GUI_WINDOW *&gFocusWindow = gToolkitState.FocusWindow;
GUI_WINDOW *&gHoverWindow = gToolkitState.HoverWindow;
GUI_WINDOW *&gCaptureWindow = gToolkitState.CaptureWindow;
GUI_WINDOW *&gModalWindow = gToolkitState.ModalWindow;
GUI_WINDOW *&gCurrentScreen = gToolkitState.CurrentScreen;

namespace {

constexpr UINT32 TRACKED_CELL_COUNT = GUI_TRACKED_CELL_COUNT;
GUI_WINDOW **(&mTrackedCells)[TRACKED_CELL_COUNT] = gToolkitState.TrackedCells;

// A destroy query is refused only by a procedure that answered; the answer that an
// unregistered class gets from InvalidClassProc is none.
UINT64 &mInvalidCallsSeen = gToolkitState.InvalidCallsSeen;

BOOLEAN EFIAPI StopAtRefusal(GUI_MESSAGE *Message) {
  UINT64 Calls = InvalidClassCalls();
  BOOLEAN Refused = Message->Result != 0 && Calls == mInvalidCallsSeen;
  mInvalidCallsSeen = Calls;
  return Refused;
}

VOID ReleaseWindowTree(GUI_WINDOW *Window) {
  GUI_WINDOW *Child = Window->FirstChild;
  while (Child != nullptr) {
    GUI_WINDOW *Next = Child->Next;
    ReleaseWindowTree(Child);
    Child = Next;
  }
  Window->Flags &= ~(GUI_WINDOW_FLAG_ALIVE | GUI_WINDOW_FLAG_VISIBLE);
  Window->FirstChild = nullptr;
  Window->Next = nullptr;
}

VOID ClearIfDead(GUI_WINDOW **Cell) {
  if (*Cell != nullptr && !IsWindowAlive(*Cell)) {
    *Cell = nullptr;
  }
}

// Everything that still names a released slot forgets it.
VOID ForgetDeadWindows() {
  ClearIfDead(&gFocusWindow);
  ClearIfDead(&gHoverWindow);
  ClearIfDead(&gCaptureWindow);
  ClearIfDead(&gModalWindow);
  ClearIfDead(&gCurrentScreen);
  ClearIfDead(&gRootWindow);
  for (GUI_WINDOW **Cell : mTrackedCells) {
    if (Cell != nullptr) {
      ClearIfDead(Cell);
    }
  }
  KillDeadWindowTimers();
  PurgeDeadWindowMessages();
}

BOOLEAN IsAncestorOrSelf(const GUI_WINDOW *Candidate, const GUI_WINDOW *Window) {
  for (const GUI_WINDOW *W = Window; W != nullptr; W = W->Parent) {
    if (W == Candidate) {
      return TRUE;
    }
  }
  return FALSE;
}

VOID InvalidateInParent(GUI_WINDOW *Window, const GUI_RECT &Rect, BOOLEAN Immediate) {
  if (Window->Parent != nullptr) {
    InvalidateRect(Window->Parent, &Rect, Immediate);
  } else {
    InvalidateRect(Window, nullptr, Immediate);
  }
}

VOID InvalidateOwnArea(GUI_WINDOW *Window) {
  if (Window->Parent != nullptr) {
    InvalidateRect(Window->Parent, &Window->Rect, FALSE);
  } else {
    InvalidateRect(Window, nullptr, FALSE);
  }
}

}  // namespace

EFI_STATUS AllocateWindowPool() {
  if (gWindowPool != nullptr) {
    return EFI_SUCCESS;
  }
  return AllocateZeroed((VOID **)&gWindowPool, GUI_WINDOW_POOL_SIZE * sizeof(GUI_WINDOW));
}

VOID FreeWindowPool() {
  // Cells may lie in the pool itself (a control's class data): clear and forget them first.
  for (GUI_WINDOW **&Cell : mTrackedCells) {
    if (Cell != nullptr) {
      *Cell = nullptr;
      Cell = nullptr;
    }
  }
  FreeAndClear((VOID **)&gWindowPool);
  ClearWindowPointers();
}

VOID ClearWindowPointers() {
  gRootWindow = nullptr;
  gFocusWindow = nullptr;
  gHoverWindow = nullptr;
  gCaptureWindow = nullptr;
  gModalWindow = nullptr;
  gCurrentScreen = nullptr;
}

EFI_STATUS TrackWindowPointer(GUI_WINDOW **Cell) {
  if (Cell == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  for (GUI_WINDOW **&Slot : mTrackedCells) {
    if (Slot == nullptr) {
      Slot = Cell;
      return EFI_SUCCESS;
    }
  }
  return EFI_OUT_OF_RESOURCES;
}

EFI_STATUS UntrackWindowPointer(GUI_WINDOW **Cell) {
  if (Cell == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  for (GUI_WINDOW **&Slot : mTrackedCells) {
    if (Slot == Cell) {
      Slot = nullptr;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}

BOOLEAN IsWindowAlive(const GUI_WINDOW *Window) {
  return Window != nullptr && (Window->Flags & GUI_WINDOW_FLAG_ALIVE) != 0;
}

GUI_WINDOW *EFIAPI CreateWindow(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                                INT32 Height, GUI_TEXT_REF Text, UINT32 Style, UINT16 ClassId,
                                VOID *InitData) {
  if (gWindowPool == nullptr) {
    return nullptr;
  }
  GUI_WINDOW *Window = nullptr;
  for (UINT32 Slot = 0; Slot < GUI_WINDOW_POOL_SIZE; Slot++) {
    if ((gWindowPool[Slot].Flags & GUI_WINDOW_FLAG_ALIVE) == 0) {
      Window = &gWindowPool[Slot];
      break;
    }
  }
  if (Window == nullptr) {
    return nullptr;
  }
  if ((UINTN)Parent == GUI_PARENT_ROOT) {
    Parent = gRootWindow;
  }
  UINT16 AskedClass = ClassId;
  ClassId = ClassChainEnd(ClassId);

  // The caller's block may be this very slot's class data (a reused slot); keep it apart
  // from the zeroing below.
  BOOLEAN InPlace = InitData == (VOID *)Window->ClassData;
  if (!InPlace) {
    ZeroMem(Window, sizeof(*Window));
  } else {
    ZeroMem(Window, offsetof(GUI_WINDOW, ClassData));
  }
  Window->ClassId = ClassId;
  Window->Flags = (Style & GUI_WINDOW_STYLE_MASK) | GUI_WINDOW_FLAG_ALIVE;
  Window->Rect = {X, Y, X + Width, Y + Height};
  Window->Id = Id;
  Window->Parent = Parent;
  Window->Text = Text;

  if (InitData != nullptr) {
    UINT32 Size = GetClassDataSize(ClassId);
    // Never more than the class asked for has: a subclass's own part starts zeroed.
    UINT32 Given = GetClassDataSize(AskedClass);
    if (Size == 0 || Size > GUI_CLASS_DATA_SIZE || Given == 0) {
      FreeClassInitData(InitData);
      Window->Flags = 0;
      return nullptr;
    }
    if (!InPlace) {
      CopyMem(Window->ClassData, InitData, Given < Size ? Given : Size);
      FreeClassInitData(InitData);
    }
  }

  if (Parent != nullptr) {
    Window->Next = Parent->FirstChild;
    Parent->FirstChild = Window;
  }
  if ((Style & GUI_WINDOW_FLAG_TOPMOST) != 0) {
    BringWindowToTop(Window);
  }
  SelectWindowFont(&Window->Font);
  SendSimpleMessage(Window, GUI_MSG_REDRAW);
  SendSimpleMessage(Window, GUI_MSG_CREATE);
  PostSimpleMessage(Window, GUI_MSG_CREATED);
  return Window;
}

EFI_STATUS EFIAPI DestroyWindow(GUI_WINDOW *Window) {
  if (Window == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (!IsWindowAlive(Window)) {
    return GUI_STATUS_BAD_WINDOW;
  }
  GUI_MESSAGE Query = {Window, GUI_MSG_QUERY_DESTROY};
  mInvalidCallsSeen = InvalidClassCalls();
  DispatchMessage(&Query);
  if (StopAtRefusal(&Query)) {
    return GUI_STATUS_REFUSED;
  }
  Query = {Window, GUI_MSG_QUERY_DESTROY};
  if (SendToDescendants(&Query, StopAtRefusal, FALSE) == EFI_ABORTED) {
    return GUI_STATUS_REFUSED;
  }

  GUI_MESSAGE Destroy = {Window, GUI_MSG_DESTROY};
  SendToDescendants(&Destroy, nullptr, FALSE);
  Destroy = {Window, GUI_MSG_DESTROY};
  DispatchMessage(&Destroy);
  if (!IsWindowAlive(Window)) {
    return EFI_SUCCESS;  // a procedure destroyed it while it was being told
  }

  GUI_WINDOW *Parent = Window->Parent;
  GUI_RECT Former = Window->Rect;
  if (Parent != nullptr) {
    UnlinkChild(Parent, Window);
  }
  ReleaseWindowTree(Window);
  ForgetDeadWindows();
  if (Parent != nullptr) {
    InvalidateRect(Parent, &Former, FALSE);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ShowWindow(GUI_WINDOW *Window, BOOLEAN Show) {
  if (Window == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  BOOLEAN Visible = (Window->Flags & GUI_WINDOW_FLAG_VISIBLE) != 0;
  if (Visible == (Show != 0)) {
    return EFI_SUCCESS;
  }
  if (Show) {
    Window->Flags |= GUI_WINDOW_FLAG_VISIBLE;
    InvalidateOwnArea(Window);
  } else {
    Window->Flags &= ~GUI_WINDOW_FLAG_VISIBLE;
    if (Window->Parent != nullptr) {
      InvalidateRect(Window->Parent, &Window->Rect, FALSE);
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI EnableWindow(GUI_WINDOW *Window, BOOLEAN Enable) {
  if (Window == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  BOOLEAN Enabled = (Window->Flags & GUI_WINDOW_FLAG_DISABLED) == 0;
  if (Enabled == (Enable != 0)) {
    return EFI_SUCCESS;
  }
  GUI_MESSAGE Message = {Window, GUI_MSG_ENABLE, Enable ? 1u : 0u};
  SendToDescendants(&Message, nullptr, FALSE);
  SendMessage(Window, GUI_MSG_ENABLE, Enable ? 1 : 0, 0);
  SendSimpleMessage(Window, GUI_MSG_REDRAW);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetWindowPos(GUI_WINDOW *Window, GUI_WINDOW *InsertAfter, const INT32 *Position,
                               const INT32 *Size) {
  if (Window == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  InvalidateInParent(Window, Window->Rect, FALSE);
  if (InsertAfter != nullptr) {
    GUI_WINDOW *Parent = Window->Parent;
    if ((UINTN)InsertAfter == GUI_INSERT_TOP) {
      BringWindowToTop(Window);
    } else if ((UINTN)InsertAfter == GUI_INSERT_BOTTOM) {
      if (Parent != nullptr) {
        UnlinkChild(Parent, Window);
        Window->Next = Parent->FirstChild;
        Parent->FirstChild = Window;
      }
    } else if (InsertAfter != Window && Parent != nullptr && InsertAfter->Parent == Parent) {
      UnlinkChild(Parent, Window);
      Window->Next = InsertAfter->Next;
      InsertAfter->Next = Window;
    }
    PostMessage(Window, GUI_MSG_ZORDER_CHANGED, (UINT64)(UINTN)InsertAfter, 0);
  }
  if (Position != nullptr) {
    INT32 Width = Window->Rect.Right - Window->Rect.Left;
    INT32 Height = Window->Rect.Bottom - Window->Rect.Top;
    Window->Rect = {Position[0], Position[1], Position[0] + Width, Position[1] + Height};
    PostMessage(Window, GUI_MSG_MOVED, (UINT64)(INT64)Position[0], (UINT64)(INT64)Position[1]);
  }
  if (Size != nullptr) {
    Window->Rect.Right = Window->Rect.Left + Size[0];
    Window->Rect.Bottom = Window->Rect.Top + Size[1];
    PostMessage(Window, GUI_MSG_SIZED, (UINT64)(INT64)Size[0], (UINT64)(INT64)Size[1]);
  }
  InvalidateOwnArea(Window);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI MoveWindowImmediate(GUI_WINDOW *Window, INT32 X, INT32 Y) {
  if (Window == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  GUI_RECT Old = Window->Rect;
  OffsetRect(&Window->Rect, X - Old.Left, Y - Old.Top);
  GUI_RECT New = Window->Rect;
  if (IntersectRect(&Old, &New, nullptr)) {
    GUI_RECT Both;
    UnionRect(&Old, &New, &Both);
    InvalidateInParent(Window, Both, TRUE);
  } else {
    InvalidateInParent(Window, Old, TRUE);
    InvalidateInParent(Window, New, TRUE);
  }
  return EFI_SUCCESS;
}

VOID EFIAPI BringWindowToTop(GUI_WINDOW *Window) {
  if (Window == nullptr || Window->Parent == nullptr) {
    return;
  }
  GUI_WINDOW *Parent = Window->Parent;
  UnlinkChild(Parent, Window);
  if (Parent->FirstChild == nullptr) {
    Parent->FirstChild = Window;
    return;
  }
  BOOLEAN Topmost = (Window->Flags & GUI_WINDOW_FLAG_TOPMOST) != 0;
  GUI_WINDOW **Link = &Parent->FirstChild;
  while (*Link != nullptr) {
    if (!Topmost && ((*Link)->Flags & GUI_WINDOW_FLAG_TOPMOST) != 0) {
      break;
    }
    Link = &(*Link)->Next;
  }
  Window->Next = *Link;
  *Link = Window;
  InvalidateOwnArea(Window);
}

EFI_STATUS EFIAPI SetParent(GUI_WINDOW *Window, GUI_WINDOW *NewParent) {
  if (Window == nullptr || NewParent == nullptr) {
    return GUI_STATUS_BAD_WINDOW;
  }
  if (IsAncestorOrSelf(Window, NewParent) || Window->Parent == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (Window->Parent == NewParent) {
    return EFI_SUCCESS;
  }
  GUI_RECT Screen;
  ClientRectToScreen(Window->Parent, &Window->Rect, &Screen);
  UnlinkChild(Window->Parent, Window);
  ScreenRectToClient(NewParent, &Screen, &Window->Rect);
  Window->Next = NewParent->FirstChild;
  NewParent->FirstChild = Window;
  Window->Parent = NewParent;
  SendSimpleMessage(Window, GUI_MSG_REDRAW);
  return EFI_SUCCESS;
}

GUI_WINDOW *EFIAPI UnlinkChild(GUI_WINDOW *Parent, GUI_WINDOW *Window) {
  if (Parent == nullptr || Window == nullptr) {
    return nullptr;
  }
  for (GUI_WINDOW **Link = &Parent->FirstChild; *Link != nullptr; Link = &(*Link)->Next) {
    if (*Link == Window) {
      GUI_WINDOW *Next = Window->Next;
      *Link = Next;
      Window->Next = nullptr;
      return Next;
    }
  }
  return nullptr;
}

GUI_WINDOW *EFIAPI FindChild(GUI_WINDOW *Parent, UINT32 Id) {
  if (Parent == nullptr) {
    return nullptr;
  }
  for (GUI_WINDOW *Child = Parent->FirstChild; Child != nullptr; Child = Child->Next) {
    if (Child->Id == Id) {
      return Child;
    }
  }
  return nullptr;
}

GUI_WINDOW *EFIAPI FindDescendant(GUI_WINDOW *Window, UINT32 Id) {
  if (Window == nullptr) {
    return nullptr;
  }
  for (GUI_WINDOW *Child = Window->FirstChild; Child != nullptr; Child = Child->Next) {
    if (Child->Id == Id) {
      return Child;
    }
    GUI_WINDOW *Found = FindDescendant(Child, Id);
    if (Found != nullptr) {
      return Found;
    }
  }
  return nullptr;
}

BOOLEAN EFIAPI IsWindowVisible(GUI_WINDOW *Window) {
  if (Window == nullptr) {
    return FALSE;
  }
  for (GUI_WINDOW *W = Window; W != nullptr; W = W->Parent) {
    if ((W->Flags & GUI_WINDOW_FLAG_VISIBLE) == 0) {
      return FALSE;
    }
    if (W->Parent != nullptr) {
      GUI_RECT Client;
      GetClientRect(W->Parent, &Client);
      if (!IntersectRect(&W->Rect, &Client, nullptr)) {
        return FALSE;
      }
    }
  }
  return TRUE;
}

BOOLEAN EFIAPI IsWindowChainEnabled(GUI_WINDOW *Window) {
  for (GUI_WINDOW *W = Window; W != nullptr && W->Parent != nullptr; W = W->Parent) {
    if ((W->Flags & GUI_WINDOW_FLAG_DISABLED) != 0) {
      return FALSE;
    }
  }
  return TRUE;
}

VOID EFIAPI GetWindowRect(GUI_WINDOW *Window, GUI_RECT *Out) {
  if (Window != nullptr && Out != nullptr) {
    *Out = Window->Rect;
  }
}

VOID EFIAPI GetClientRect(GUI_WINDOW *Window, GUI_RECT *Out) {
  if (Out == nullptr) {
    return;
  }
  if (Window == nullptr) {
    *Out = {0, 0, 0, 0};
    return;
  }
  *Out = {Window->OriginX, Window->OriginY,
          Window->OriginX + (Window->Rect.Right - Window->Rect.Left),
          Window->OriginY + (Window->Rect.Bottom - Window->Rect.Top)};
}

VOID EFIAPI GetWindowSize(GUI_WINDOW *Window, INT32 *Out) {
  if (Out == nullptr) {
    return;
  }
  Out[0] = Window ? Window->Rect.Right - Window->Rect.Left : 0;
  Out[1] = Window ? Window->Rect.Bottom - Window->Rect.Top : 0;
}

INT32 EFIAPI GetTargetWindowWidth(VOID *Record) {
  GUI_WINDOW *Window = Record ? *(GUI_WINDOW **)Record : nullptr;
  return Window ? Window->Rect.Right - Window->Rect.Left : 0;
}

INT32 EFIAPI GetTargetWindowHeight(VOID *Record) {
  GUI_WINDOW *Window = Record ? *(GUI_WINDOW **)Record : nullptr;
  return Window ? Window->Rect.Bottom - Window->Rect.Top : 0;
}

UINT32 EFIAPI GetWindowId(GUI_WINDOW *Window) { return Window ? Window->Id : 0; }
UINT16 EFIAPI GetWindowClass(GUI_WINDOW *Window) { return Window ? Window->ClassId : 0; }
UINT16 EFIAPI GetWindowStyleTag(GUI_WINDOW *Window) { return Window ? Window->StyleTag : 0; }
UINT32 EFIAPI GetWindowClassAndTag(GUI_WINDOW *Window) {
  return Window ? (UINT32)Window->ClassId | ((UINT32)Window->StyleTag << 16) : 0;
}
GUI_WINDOW *EFIAPI GetParentWindow(GUI_WINDOW *Window) { return Window ? Window->Parent : nullptr; }

VOID ClientOffset(const GUI_WINDOW *Window, INT32 *Dx, INT32 *Dy) {
  INT32 X = 0;
  INT32 Y = 0;
  for (const GUI_WINDOW *W = Window; W != nullptr; W = W->Parent) {
    X += W->Rect.Left - W->OriginX;
    Y += W->Rect.Top - W->OriginY;
  }
  *Dx = X;
  *Dy = Y;
}

VOID EFIAPI ClientToScreen(GUI_WINDOW *Window, INT32 X, INT32 Y, INT32 *Out) {
  if (Out == nullptr) {
    return;
  }
  INT32 Dx = 0;
  INT32 Dy = 0;
  ClientOffset(Window, &Dx, &Dy);
  Out[0] = X + Dx;
  Out[1] = Y + Dy;
}

VOID EFIAPI ScreenToClient(GUI_WINDOW *Window, INT32 X, INT32 Y, INT32 *Out) {
  if (Out == nullptr) {
    return;
  }
  INT32 Dx = 0;
  INT32 Dy = 0;
  ClientOffset(Window, &Dx, &Dy);
  Out[0] = X - Dx;
  Out[1] = Y - Dy;
}

VOID EFIAPI ClientRectToScreen(GUI_WINDOW *Window, const GUI_RECT *In, GUI_RECT *Out) {
  if (In == nullptr || Out == nullptr) {
    return;
  }
  INT32 Dx = 0;
  INT32 Dy = 0;
  ClientOffset(Window, &Dx, &Dy);
  *Out = {In->Left + Dx, In->Top + Dy, In->Right + Dx, In->Bottom + Dy};
}

VOID EFIAPI ScreenRectToClient(GUI_WINDOW *Window, const GUI_RECT *In, GUI_RECT *Out) {
  if (In == nullptr || Out == nullptr) {
    return;
  }
  INT32 Dx = 0;
  INT32 Dy = 0;
  ClientOffset(Window, &Dx, &Dy);
  *Out = {In->Left - Dx, In->Top - Dy, In->Right - Dx, In->Bottom - Dy};
}

UINT64 EFIAPI SetWindowValue(GUI_WINDOW *Window, UINT64 Value) {
  if (Window == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINT64 Old = Window->Value;
  if (Old != Value) {
    Window->Value = Value;
    PostMessage(Window, GUI_MSG_VALUE_CHANGED, Value, Old);
  }
  return Old;
}

UINT64 EFIAPI GetWindowValue(GUI_WINDOW *Window) {
  return Window ? Window->Value : GUI_STATUS_NULL_OBJECT;
}

UINT64 EFIAPI SetWindowUserData(GUI_WINDOW *Window, UINT64 Data) {
  if (Window == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINT64 Old = Window->UserData;
  if (Old != Data) {
    Window->UserData = Data;
    PostMessage(Window, GUI_MSG_USER_DATA_CHANGED, Data, 0);
  }
  return Old;
}

UINT64 EFIAPI GetWindowUserData(GUI_WINDOW *Window) { return Window ? Window->UserData : 0; }

UINT64 EFIAPI SetWindowText(GUI_WINDOW *Window, GUI_TEXT_REF Text) {
  return SendMessage(Window, GUI_MSG_SET_TEXT, Text, 0);
}

EFI_STATUS EFIAPI GetWindowText(GUI_WINDOW *Window, CHAR16 *Buffer, INT32 Length) {
  if (Window == nullptr || Buffer == nullptr) {
    return GUI_STATUS_NULL_OBJECT;
  }
  if (Length <= 0) {
    return EFI_BUFFER_TOO_SMALL;
  }
  if (Window->Text == 0) {
    return EFI_NOT_AVAILABLE_YET;
  }
  if (Window->Text > GUI_TEXT_ID_MAX) {
    StringCopyN(Buffer, (const CHAR16 *)(UINTN)Window->Text, (UINT32)Length);
  } else if (ResolveTextId((UINT32)Window->Text, Buffer, Length) == 0) {
    Buffer[0] = 0;
  }
  return EFI_SUCCESS;
}

UINT64 EFIAPI GetCaretSize(GUI_WINDOW *Window, INT32 *Out) {
  GUI_MESSAGE Message = {Window, GUI_MSG_GET_CARET_SIZE};
  UINT64 Result = DispatchMessage(&Message);
  if (Out != nullptr) {
    Out[0] = (INT32)Message.Param1;
    Out[1] = (INT32)Message.Param2;
  }
  return Result;
}

UINT64 EFIAPI SetCaretSize(GUI_WINDOW *Window, INT32 Width, INT32 Height) {
  SendSimpleMessage(Window, GUI_MSG_INVALIDATE_CARET);
  UINT64 Result = SendMessage(Window, GUI_MSG_SET_CARET_SIZE, (UINT64)(INT64)Width,
                              (UINT64)(INT64)Height);
  SendSimpleMessage(Window, GUI_MSG_INVALIDATE_CARET);
  return Result;
}

}  // namespace setup_gui

#include "toolkit/paint.h"

#include "library/base_memory.h"
#include "toolkit/message.h"
#include "toolkit/region.h"
#include "toolkit/screen.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/utility_memory.h"
#include "toolkit/utility_rect.h"
#include "toolkit/window.h"

namespace setup_gui {
namespace {

GUI_PAINT_CONTEXT *&mContextPool = gToolkitState.PaintContextPool;

GUI_RECT MessageRect(const GUI_MESSAGE *Message) {
  return {(INT32)Message->Param1, (INT32)Message->Param2, (INT32)Message->Param3,
          (INT32)Message->Param4};
}

}  // namespace

BOOLEAN VisibleScreenRect(GUI_WINDOW *Window, const GUI_RECT *Rect, GUI_RECT *Out) {
  GUI_RECT R;
  ClientRectToScreen(Window, Rect, &R);
  for (GUI_WINDOW *A = Window->Parent; A != nullptr; A = A->Parent) {
    GUI_RECT Ancestor;
    ClientRectToScreen(A->Parent, &A->Rect, &Ancestor);
    if (!IntersectRect(&R, &Ancestor, &R)) {
      return FALSE;
    }
  }
  if (gRootWindow != nullptr && !IntersectRect(&R, &gRootWindow->Rect, &R)) {
    return FALSE;
  }
  *Out = R;
  return TRUE;
}

EFI_STATUS EFIAPI InvalidateRect(GUI_WINDOW *Window, const GUI_RECT *Rect, BOOLEAN Immediate) {
  if (gRootWindow == nullptr || Window == nullptr || !IsWindowVisible(Window)) {
    return GUI_STATUS_REFUSED;
  }
  GUI_RECT R;
  if (Rect != nullptr) {
    R = *Rect;
  } else {
    GetClientRect(Window, &R);
    if (Window == gRootWindow) {
      FreeRegionList(GUI_PAINT_LIST);  // the whole screen follows
    }
  }
  GUI_RECT Screen;
  if (IsRectEmpty(R) || !VisibleScreenRect(Window, &R, &Screen)) {
    return GUI_STATUS_CLIPPED;
  }
  if (!Immediate) {
    AddRegion(GUI_PAINT_LIST, &Screen);
    return EFI_SUCCESS;
  }
  GUI_RECT RootRect;
  ScreenRectToClient(gRootWindow, &Screen, &RootRect);
  PaintWindowTree(gRootWindow, &RootRect);
  CopySurfaceToFrame(&Screen);
  GUI_MESSAGE Flush = {gRootWindow, GUI_MSG_FLUSH_RECT, (UINT64)(INT64)Screen.Left,
                       (UINT64)(INT64)Screen.Top, (UINT64)(INT64)Screen.Right,
                       (UINT64)(INT64)Screen.Bottom};
  DispatchMessage(&Flush);
  return EFI_SUCCESS;
}

UINT64 EFIAPI RedrawWindow(GUI_WINDOW *Window) { return SendSimpleMessage(Window, GUI_MSG_REDRAW); }

EFI_STATUS InvalidateScreen() {
  ResetRegions();
  return InvalidateRect(gRootWindow, nullptr, FALSE);
}

VOID ClearRedrawFlags(GUI_WINDOW *Window) {
  if (Window == nullptr) {
    return;
  }
  Window->Flags &= ~GUI_WINDOW_FLAG_NEEDS_REDRAW;
  for (GUI_WINDOW *Child = Window->FirstChild; Child != nullptr; Child = Child->Next) {
    ClearRedrawFlags(Child);
  }
}

VOID PaintWindowTree(GUI_WINDOW *Window, const GUI_RECT *Rect) {
  if (Window == nullptr || Rect == nullptr) {
    return;
  }
  const GUI_RECT R = *Rect;
  SendMessage4(Window, GUI_MSG_PAINT, (UINT64)(INT64)R.Left, (UINT64)(INT64)R.Top,
               (UINT64)(INT64)R.Right, (UINT64)(INT64)R.Bottom);
  for (GUI_WINDOW *Child = Window->FirstChild; Child != nullptr; Child = Child->Next) {
    GUI_RECT Part;
    if ((Child->Flags & GUI_WINDOW_FLAG_VISIBLE) == 0 || !IntersectRect(&Child->Rect, &R, &Part)) {
      continue;
    }
    // Into the child's client coordinates, its scroll origin included.
    OffsetRect(&Part, Child->OriginX - Child->Rect.Left, Child->OriginY - Child->Rect.Top);
    PaintWindowTree(Child, &Part);
  }
}

BOOLEAN InitPaintContext(GUI_MESSAGE *Paint, GUI_PAINT_CONTEXT *Context) {
  if (Paint == nullptr || Context == nullptr) {
    return FALSE;
  }
  GUI_WINDOW *Window = Paint->Window != nullptr ? Paint->Window : gRootWindow;
  UINT32 InUse = Context->InUse;
  ZeroMem(Context, sizeof(*Context));
  Context->InUse = InUse;
  if (Window == nullptr) {
    return FALSE;
  }
  Context->Window = Window;
  Context->Surface = gPaintSurface;
  Context->Font = Window->Font;
  CopyMem(Context->SavedFont, (UINT8 *)&Window->Font + 16, sizeof(Context->SavedFont));
  GUI_RECT R = MessageRect(Paint);
  GUI_RECT Clip;
  if (IsRectEmpty(R) || !VisibleScreenRect(Window, &R, &Clip)) {
    return FALSE;
  }
  Context->Clip = Clip;
  return TRUE;
}

GUI_PAINT_CONTEXT *EFIAPI BeginPaint(GUI_MESSAGE *Paint) {
  if (mContextPool == nullptr &&
      EFI_ERROR(AllocateZeroed((VOID **)&mContextPool, GUI_PAINT_CONTEXT_COUNT * sizeof(GUI_PAINT_CONTEXT)))) {
    return nullptr;
  }
  for (UINT32 Index = 0; Index < GUI_PAINT_CONTEXT_COUNT; Index++) {
    GUI_PAINT_CONTEXT *Context = &mContextPool[Index];
    if ((Context->InUse & 1) == 0) {
      if (!InitPaintContext(Paint, Context)) {
        return nullptr;
      }
      Context->InUse = 1;
      return Context;
    }
  }
  return nullptr;
}

EFI_STATUS EFIAPI EndPaint(GUI_PAINT_CONTEXT *Context) {
  if (Context == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  if (mContextPool == nullptr || Context < mContextPool ||
      Context >= mContextPool + GUI_PAINT_CONTEXT_COUNT) {
    return EFI_NOT_FOUND;
  }
  Context->InUse = 0;
  return EFI_SUCCESS;
}

VOID FreePaintContexts() { FreeAndClear((VOID **)&mContextPool); }

}  // namespace setup_gui

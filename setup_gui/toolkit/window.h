// The window pool, window creation and destruction, the window tree with its sibling order,
// window fields and coordinate conversion.
#pragma once

#include "setup_gui/gui_window.h"

namespace setup_gui {

extern GUI_WINDOW *&gWindowPool;  // GUI_WINDOW_POOL_SIZE slots
extern GUI_WINDOW *&gRootWindow;
// Windows other parts of the toolkit keep pointers to; DestroyWindow clears every one that
// points into the destroyed tree.
extern GUI_WINDOW *&gFocusWindow;
extern GUI_WINDOW *&gHoverWindow;
extern GUI_WINDOW *&gCaptureWindow;
extern GUI_WINDOW *&gModalWindow;
extern GUI_WINDOW *&gCurrentScreen;

// EFI_SUCCESS; EFI_OUT_OF_RESOURCES.
EFI_STATUS AllocateWindowPool();
// Frees the pool without messages and forgets every window pointer.
VOID FreeWindowPool();
// Clears the root, hover, capture, focus, modal and screen pointers.
VOID ClearWindowPointers();

// A caller's own window pointer (a remembered focus, say) that DestroyWindow must clear
// when it points into the destroyed tree. EFI_SUCCESS; EFI_INVALID_PARAMETER for NULL;
// EFI_OUT_OF_RESOURCES when all cells are taken; EFI_NOT_FOUND on removal of an unknown one.
EFI_STATUS TrackWindowPointer(GUI_WINDOW **Cell);
EFI_STATUS UntrackWindowPointer(GUI_WINDOW **Cell);

BOOLEAN IsWindowAlive(const GUI_WINDOW *Window);

// The window, NULL when the pool is full or missing, or the initial data does not fit.
GUI_WINDOW *EFIAPI CreateWindow(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                                INT32 Height, GUI_TEXT_REF Text, UINT32 Style, UINT16 ClassId,
                                VOID *InitData);
// EFI_SUCCESS; EFI_INVALID_PARAMETER for NULL; GUI_STATUS_BAD_WINDOW when not alive;
// GUI_STATUS_REFUSED when the window or a descendant refused.
EFI_STATUS EFIAPI DestroyWindow(GUI_WINDOW *Window);
EFI_STATUS EFIAPI ShowWindow(GUI_WINDOW *Window, BOOLEAN Show);      // EFI_INVALID_PARAMETER for NULL
EFI_STATUS EFIAPI EnableWindow(GUI_WINDOW *Window, BOOLEAN Enable);  // EFI_INVALID_PARAMETER for NULL
// InsertAfter: NULL keep, GUI_INSERT_BOTTOM, GUI_INSERT_TOP or a sibling.
// EFI_SUCCESS; EFI_INVALID_PARAMETER for NULL.
EFI_STATUS EFIAPI SetWindowPos(GUI_WINDOW *Window, GUI_WINDOW *InsertAfter, const INT32 *Position,
                               const INT32 *Size);
EFI_STATUS EFIAPI MoveWindowImmediate(GUI_WINDOW *Window, INT32 X, INT32 Y);
VOID EFIAPI BringWindowToTop(GUI_WINDOW *Window);
// EFI_SUCCESS; GUI_STATUS_BAD_WINDOW for NULL; EFI_INVALID_PARAMETER when NewParent is
// Window or below it, or Window is the root.
EFI_STATUS EFIAPI SetParent(GUI_WINDOW *Window, GUI_WINDOW *NewParent);
GUI_WINDOW *EFIAPI UnlinkChild(GUI_WINDOW *Parent, GUI_WINDOW *Window);
GUI_WINDOW *EFIAPI FindChild(GUI_WINDOW *Parent, UINT32 Id);
GUI_WINDOW *EFIAPI FindDescendant(GUI_WINDOW *Window, UINT32 Id);
BOOLEAN EFIAPI IsWindowVisible(GUI_WINDOW *Window);
BOOLEAN EFIAPI IsWindowChainEnabled(GUI_WINDOW *Window);
VOID EFIAPI GetWindowRect(GUI_WINDOW *Window, GUI_RECT *Out);
VOID EFIAPI GetClientRect(GUI_WINDOW *Window, GUI_RECT *Out);
VOID EFIAPI GetWindowSize(GUI_WINDOW *Window, INT32 *Out);
INT32 EFIAPI GetTargetWindowWidth(VOID *Record);
INT32 EFIAPI GetTargetWindowHeight(VOID *Record);
UINT32 EFIAPI GetWindowId(GUI_WINDOW *Window);
UINT16 EFIAPI GetWindowClass(GUI_WINDOW *Window);
UINT16 EFIAPI GetWindowStyleTag(GUI_WINDOW *Window);
UINT32 EFIAPI GetWindowClassAndTag(GUI_WINDOW *Window);
GUI_WINDOW *EFIAPI GetParentWindow(GUI_WINDOW *Window);
VOID EFIAPI ClientToScreen(GUI_WINDOW *Window, INT32 X, INT32 Y, INT32 *Out);
VOID EFIAPI ScreenToClient(GUI_WINDOW *Window, INT32 X, INT32 Y, INT32 *Out);
VOID EFIAPI ClientRectToScreen(GUI_WINDOW *Window, const GUI_RECT *In, GUI_RECT *Out);
VOID EFIAPI ScreenRectToClient(GUI_WINDOW *Window, const GUI_RECT *In, GUI_RECT *Out);
// The old value (EFI_INVALID_PARAMETER for NULL); posts GUI_MSG_VALUE_CHANGED on a change.
UINT64 EFIAPI SetWindowValue(GUI_WINDOW *Window, UINT64 Value);
UINT64 EFIAPI GetWindowValue(GUI_WINDOW *Window);  // GUI_STATUS_NULL_OBJECT for NULL
UINT64 EFIAPI SetWindowUserData(GUI_WINDOW *Window, UINT64 Data);
UINT64 EFIAPI GetWindowUserData(GUI_WINDOW *Window);
UINT64 EFIAPI SetWindowText(GUI_WINDOW *Window, GUI_TEXT_REF Text);
// EFI_SUCCESS; GUI_STATUS_NULL_OBJECT for a NULL window or buffer; EFI_BUFFER_TOO_SMALL
// for Length <= 0; EFI_NOT_AVAILABLE_YET when the window has no text.
EFI_STATUS EFIAPI GetWindowText(GUI_WINDOW *Window, CHAR16 *Buffer, INT32 Length);
UINT64 EFIAPI GetCaretSize(GUI_WINDOW *Window, INT32 *Out);
UINT64 EFIAPI SetCaretSize(GUI_WINDOW *Window, INT32 Width, INT32 Height);

// The screen rectangle of Window's client point (0, 0) offset: add it to client points.
VOID ClientOffset(const GUI_WINDOW *Window, INT32 *Dx, INT32 *Dy);

}  // namespace setup_gui

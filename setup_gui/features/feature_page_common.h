// What the feature page windows share: their colours and metrics, the per-window state kept in
// UserData, page creation on the root and the page frame, and the window procedures and
// openers the registration table names.
#pragma once

#include "setup_gui/gui_message.h"
#include "setup_gui/gui_window.h"
#include "toolkit/paint.h"

namespace setup_gui {
namespace feature_page {

constexpr GUI_COLOUR COLOUR_BACKGROUND = 0xFF202428;
constexpr GUI_COLOUR COLOUR_PANEL = 0xFF2C3238;
constexpr GUI_COLOUR COLOUR_GRID = 0xFF404850;
constexpr GUI_COLOUR COLOUR_CURVE = 0xFFFFD800;
constexpr GUI_COLOUR COLOUR_POINT = 0xFFE0E0E0;
constexpr GUI_COLOUR COLOUR_SELECTED = 0xFFFF6A00;
constexpr GUI_COLOUR COLOUR_TEXT = 0xFFFFFFFF;
constexpr GUI_COLOUR COLOUR_DIM = 0xFFA0A0A0;
constexpr INT32 TEXT_SIZE = 24;
constexpr INT32 LINE_HEIGHT = 36;
constexpr UINTN LINE_CHARS = 160;
constexpr INT32 DUTY_STEP = 5;
constexpr UINT32 FLASH_POLL_MS = 20;

template <typename T>
T *StateOf(GUI_WINDOW *Window) {
  return Window != NULL ? (T *)(UINTN)Window->UserData : NULL;
}
// Frees the window's state and clears UserData.
VOID FreeState(GUI_WINDOW *Window);
// TRUE when the current screen is the page with this id.
BOOLEAN IsCurrent(UINT32 Id);
// A page window on the root; it becomes the current screen as it is created. EFI_SUCCESS;
// EFI_OUT_OF_RESOURCES.
UINT64 CreatePage(UINT32 Id, const CHAR16 *Title, UINT32 Flags, UINT16 ClassId);
// Text when it resolves to a non-empty string, else Fallback (a page's own title for a text
// its owner's engine or tool does not have).
GUI_TEXT_REF TextOr(GUI_TEXT_REF Text, const CHAR16 *Fallback);
// Background and title of a page painted by the page itself.
VOID PaintPageFrame(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Window);
// The same with theme image BackgroundImage as a nine-slice skin over the ground (by its own
// mode where it has one); the plain ground when the theme has no such image.
VOID PaintPageFrameOver(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Window, UINT32 BackgroundImage);
// Theme colour Index, or Fallback when no theme is active.
GUI_COLOUR ThemeColourOr(UINTN Index, GUI_COLOUR Fallback);
// Theme colour ThemeColour where it reads on Ground (4.5:1 or better), else white or black,
// whichever reads better; also white or black without a theme or for a transparent colour.
GUI_COLOUR ReadableThemeText(UINTN ThemeColour, GUI_COLOUR Ground);
// Sets each state's text colour of the field: the theme's window text colour where it reads
// on that state's ground (4.5:1 or better), else white or black, whichever reads better.
VOID UseReadableFieldText(GUI_WINDOW *Field);
// For a class ClassId derived from the radio group: a button's change (GUI_MSG_CHILD_VALUE_CHANGED
// with Param2 set) runs the group's own handling, and a new choice is posted to the group's
// parent as GUI_MSG_CHILD_VALUE_CHANGED (group id, choice). TRUE when the message was such a
// change (it is then answered).
BOOLEAN PassRadioChoiceToParent(GUI_MESSAGE *Message, UINT16 ClassId);
// One formatted line of text at X, Y in the colour.
VOID EFIAPI Line(GUI_PAINT_CONTEXT *Pc, INT32 X, INT32 Y, GUI_COLOUR Colour, const CHAR16 *Format, ...);

UINT64 EFIAPI FanPageProc(GUI_MESSAGE *Message);
UINT64 EFIAPI FanCurveEditorProc(GUI_MESSAGE *Message);
UINT64 EFIAPI LedPageProc(GUI_MESSAGE *Message);
UINT64 EFIAPI SpdSetupProc(GUI_MESSAGE *Message);
UINT64 EFIAPI FlashPageProc(GUI_MESSAGE *Message);
// Openers called through the front end's entries. EFI_SUCCESS; EFI_ALREADY_STARTED when the
// page is the current screen; the status of locating the page's protocol or table.
UINT64 OpenFanPage(GUI_MESSAGE *Message);
UINT64 OpenLedPage(GUI_MESSAGE *Message);
UINT64 OpenSpdSetup(GUI_MESSAGE *Message);
UINT64 OpenFlashPage(GUI_MESSAGE *Message);

}  // namespace feature_page
}  // namespace setup_gui

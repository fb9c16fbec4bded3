/*
 * Shows text boxes captured from the console as a centred popup window, and keeps a history of
 * console rows to find out which parts of the screen need repainting. InstallConsolePopup connects
 * both to the console capture: a new or updated box opens the popup or replaces its text, and keys
 * pressed in it are queued for the redirected console. The row history has two copies, the current
 * one and the one last reported; ConsoleChangedBands compares them and then makes them equal.
 * AllocateConsoleRows has to run before the history can be used, while the popup does not depend
 * on it. The state sits in gFrontEndState and is reached here through references.
 */
#include "front_end/console_popup.h"

#include "front_end/front_end_state.h"
#include "front_end/session.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/strings.h"
#include "setup_gui/gui_class_ids.h"
#include "toolkit/captured_console.h"
#include "toolkit/console_takeover.h"
#include "toolkit/control_common.h"
#include "toolkit/focus.h"
#include "toolkit/gui_seams.h"
#include "toolkit/message.h"
#include "toolkit/message_loop.h"
#include "toolkit/paint.h"
#include "toolkit/raster_window.h"
#include "toolkit/skins.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {

UINT16 &gConsolePopupClassId = gFrontEndState.ConsolePopupClassId;
GUI_WINDOW *&gConsolePopup = gFrontEndState.ConsolePopup;
SETUP_CONSOLE_LAYOUT &gConsoleLayout = gFrontEndState.ConsoleLayout;

namespace {

// The margin counts for both sides together: a text 400 pixels wide gives a window of 448, with 24
// pixels left and right.
constexpr INT32 POPUP_MARGIN = 48;
// Room for a completely filled console, one line break per row and the terminator.
constexpr UINTN POPUP_TEXT_CHARS = GUI_CONSOLE_COLUMNS * GUI_CONSOLE_ROWS + GUI_CONSOLE_ROWS + 1;
constexpr UINTN ROW_COMPARE_CHARS = 127;
constexpr INT32 DEFAULT_ROW_COUNT = SETUP_CONSOLE_DEFAULT_ROWS;
constexpr UINT32 NINE_SLICE_MODE = 2;

// The text is a pool copy that belongs to the window: GUI_MSG_SET_TEXT replaces it and
// GUI_MSG_DESTROY frees it.
struct POPUP_DATA {
  CHAR16 *Text;
};

// The two copies of the row history; [0] is the current one.
SETUP_CONSOLE_ROW *(&mRows)[2] = gFrontEndState.ConsoleRows;
CHAR16 *(&mRowText)[2] = gFrontEndState.ConsoleRowText;
// Cleared rows all point to this one array, so a write through one of them shows in the others.
UINT64 (&mSharedValues)[DEFAULT_ROW_COUNT] = gFrontEndState.ConsoleSharedValues;

POPUP_DATA *PopupOf(GUI_WINDOW *W) { return (POPUP_DATA *)GetWindowClassData(W, gConsolePopupClassId); }

GUI_WINDOW *Alive(GUI_WINDOW *W) { return W != NULL && IsWindowAlive(W) ? W : NULL; }

// Width and height of a text of several lines in Font.
VOID MeasureLinesIn(const CHAR16 *Text, const GUI_FONT *Font, INT32 *Size) {
  Size[0] = Size[1] = 0;
  INT32 Line[2];
  // A capital and a letter with a descender give one fixed height for every line, so empty lines
  // take up space too.
  MeasureInFont(u"Xg", Font, Line);
  for (const CHAR16 *Start = Text; Start != NULL;) {
    const CHAR16 *End = Start;
    while (*End != 0 && *End != u'\n') End++;
    const INT32 W = MeasureTextWidth(Start, (UINTN)(End - Start), Font);
    if (W > Size[0]) Size[0] = W;
    Size[1] += Line[1];
    // A line break at the very end starts one more, empty line: "A\n" measures two lines high. A
    // NULL text never enters the loop and measures 0 by 0.
    Start = *End != 0 ? End + 1 : NULL;
  }
}

// The page list of the advanced frame takes the focus back; the frame itself without one.
VOID FocusPageList() {
  GUI_WINDOW *Frame = Alive(gAdvancedFrame);
  if (Frame == NULL) {
    return;
  }
  for (GUI_WINDOW *Child = Frame->FirstChild; Child != NULL; Child = Child->Next) {
    if (IsWindowOfClass(Child, GUI_CLASS_PAGE_LIST)) {
      SetFocus(Child);
      return;
    }
  }
}

VOID DestroyPopup() {
  GUI_WINDOW *Popup = Alive(gConsolePopup);
  // The global is cleared before the window goes, so code that runs during the destruction no
  // longer finds a popup. Focus and mouse cursor are restored only if there was a live one.
  gConsolePopup = NULL;
  if (Popup != NULL) {
    DestroyWindow(Popup);
    FocusPageList();
    ShowMouseCursor(TRUE);
  }
}

VOID PaintPopup(GUI_MESSAGE *Message, GUI_WINDOW *W, POPUP_DATA *Data) {
  PAINT_SCOPE Paint(Message);
  if (!Paint) {
    return;
  }
  GUI_RECT Box = ClientBox(W);
  const UINT32 State = WindowSkinState(W);
  const GUI_SKIN *Background = StateSkin(W, State, GuiSkinBackground);
  if (Background != NULL && Background->Image != NULL) {
    DrawImageScaled(Paint.Get(), Background->Image, 0, 0, Box.Right, Box.Bottom, GUI_ROP_BLEND);
  } else {
    // A colour of 0 counts as not set and gives way to the theme's colour; the text colour below
    // follows the same rule.
    FillRect(Paint.Get(), &Box, Background != NULL && Background->Colour != 0 ? Background->Colour : ThemeColour(45));
  }
  if (Data->Text == NULL) {
    return;
  }
  const GUI_COLOUR Colour = StateSkinColour(W, State, GuiSkinText);
  SetPaintFontColour(Paint.Get(), Colour != 0 ? Colour : ThemeColour(47));
  INT32 Size[2], Line[2];
  MeasureLinesIn(Data->Text, &Paint.Get()->Font, Size);
  MeasureInFont(u"Xg", &Paint.Get()->Font, Line);
  // The block of lines is centred vertically as a whole, and each line is then centred
  // horizontally by its own width.
  INT32 Y = (Box.Bottom - Size[1]) / 2;
  CHAR16 Row[GUI_CONSOLE_COLUMNS + 1];
  for (const CHAR16 *Start = Data->Text; Start != NULL; Y += Line[1]) {
    UINTN N = 0;
    const CHAR16 *End = Start;
    for (; *End != 0 && *End != u'\n'; End++) {
      // Characters beyond the console width are left out, but the scan runs on to the line break
      // so that the next line starts at the right place.
      if (N < GUI_CONSOLE_COLUMNS) Row[N++] = *End;
    }
    Row[N] = 0;
    const INT32 W0 = MeasureTextWidth(Row, N, &Paint.Get()->Font);
    DrawText(Paint.Get(), (Box.Right - W0) / 2, Y, Row);
    Start = *End != 0 ? End + 1 : NULL;
  }
}

UINT64 EFIAPI ConsolePopupProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *W = MessageWindow(Message);
  if (W == NULL || W == gRootWindow) {
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  POPUP_DATA *Data = PopupOf(W);
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      SetSkinImage(W, GUI_SKIN_STATE_ALL, GuiSkinBackground, GUI_CONSOLE_POPUP_IMAGE);
      // A theme without the popup image gets a plain background in a theme colour.
      if (StateSkin(W, GUI_STATE_NORMAL, GuiSkinBackground)->Image == NULL) {
        SetSkinThemeColour(W, GUI_SKIN_STATE_ALL, GuiSkinBackground, 45);
      }
      SetSkinThemeColour(W, GUI_SKIN_STATE_ALL, GuiSkinText, 47);
      break;
    case GUI_MSG_PAINT:
      PaintPopup(Message, W, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_SET_TEXT: {
      const CHAR16 *Text = (const CHAR16 *)(UINTN)Message->Param1;
      // Equal text is skipped, which saves a repaint when the same box is reported again.
      if (Text != NULL && (Data->Text == NULL || StrCmp(Text, Data->Text) != 0)) {
        CHAR16 *Copy = (CHAR16 *)AllocateCopyPool((StrnLenS(Text, POPUP_TEXT_CHARS - 1) + 1) * sizeof(CHAR16), Text);
        // The old text is freed only after the copy has succeeded, so a failure leaves the popup
        // as it was.
        if (Copy == NULL) {
          DEBUG((DEBUG_ERROR, "ConsolePopup: no memory for the new text\n"));
          return AnswerWith(Message, EFI_OUT_OF_RESOURCES);
        }
        // Needed when the text was cut at the limit: the last character copied is then part of the
        // text and not its terminator.
        Copy[StrnLenS(Text, POPUP_TEXT_CHARS - 1)] = 0;
        if (Data->Text != NULL) FreePool(Data->Text);
        Data->Text = Copy;
        InvalidateRect(W, NULL, TRUE);
      }
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_KEY: {
      EFI_KEY_DATA Key = {};
      // Param1 carries the scan code above the 16 bits of the character: 0x00010000 becomes scan
      // code 1 with character 0.
      Key.Key.ScanCode = (UINT16)(Message->Param1 >> 16);
      Key.Key.UnicodeChar = (CHAR16)(Message->Param1 & 0xFFFF);
      Key.KeyState.KeyShiftState = (UINT32)Message->Param2;
      return AnswerWith(Message, QueueRedirectedKey(&Key));
    }
    case GUI_MSG_DESTROY:
      if (Data->Text != NULL) FreePool(Data->Text);
      Data->Text = NULL;
      // A newer popup may already be stored in the global, so it is cleared only when it still
      // names this window.
      if (gConsolePopup == W) gConsolePopup = NULL;
      break;
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

VOID OnConsoleBox(GUI_CONSOLE_BOX Kind, const CHAR16 *Text) {
  switch (Kind) {
    case GUI_CONSOLE_BOX_NEW:
      ShowConsolePopup(Text);
      break;
    case GUI_CONSOLE_BOX_UPDATED:
      // An update may come when no popup is open any more; the box is then shown as a new one.
      if (Alive(gConsolePopup) != NULL) {
        SendMessage(gConsolePopup, GUI_MSG_SET_TEXT, (UINT64)(UINTN)Text, 0);
      } else {
        ShowConsolePopup(Text);
      }
      break;
    default:
      CloseConsolePopup(FALSE, NULL);
      break;
  }
}

UINT64 ClearConsoleSeam(GUI_MESSAGE *Message) {
  ResetConsoleRows();
  return 0;
}

// Clears only the current copy. The other one keeps what was last reported, so rows that held text
// are found as changed at the next comparison.
VOID ClearRowHistory() {
  if (mRows[0] == NULL || mRowText[0] == NULL) {
    return;
  }
  ZeroMem(mRowText[0], GUI_CONSOLE_HISTORY_ROWS * GUI_CONSOLE_HISTORY_CHARS * sizeof(CHAR16));
  for (UINTN Row = 0; Row < GUI_CONSOLE_HISTORY_ROWS; Row++) {
    mRows[0][Row] = {DEFAULT_ROW_COUNT, mSharedValues, 0, {}};
  }
}

BOOLEAN RowChanged(UINTN Row) {
  const SETUP_CONSOLE_ROW &Now = mRows[0][Row], &Then = mRows[1][Row];
  // Values is compared by address: new numbers in the same array do not count as a change.
  if (Now.Count != Then.Count || Now.Key != Then.Key || Now.Values != Then.Values) {
    return TRUE;
  }
  const CHAR16 *A = mRowText[0] + Row * GUI_CONSOLE_HISTORY_CHARS;
  const CHAR16 *B = mRowText[1] + Row * GUI_CONSOLE_HISTORY_CHARS;
  return StrnCmp(A, B, ROW_COMPARE_CHARS) != 0;
}

}  // namespace

// Replaces any open popup with a new one that is sized to the text and centred on the root window.
// The text is copied, so the caller keeps its own.
EFI_STATUS ShowConsolePopup(const CHAR16 *Text) {
  if (Text == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  if (gRootWindow == NULL) {
    return EFI_NOT_READY;
  }
  DestroyPopup();
  // Has to follow DestroyPopup, which turns the cursor on again when it removes an older popup.
  ShowMouseCursor(FALSE);
  // The stored id is used only while it still leads to this procedure; otherwise the class is
  // registered again and gets a new id.
  if (gConsolePopupClassId == GUI_CLASS_NONE || GetClassProc(gConsolePopupClassId) != ConsolePopupProc) {
    EFI_STATUS Status = RegisterDynamicClass(ConsolePopupProc, GUI_CLASS_BASE, sizeof(POPUP_DATA), &gConsolePopupClassId);
    if (EFI_ERROR(Status) && Status != EFI_ALREADY_STARTED) {
      DEBUG((DEBUG_ERROR, "ConsolePopup: class not registered: %r\n", Status));
      return Status;
    }
  }
  GUI_FONT Font = gRootWindow->Font;
  INT32 Size[2];
  MeasureLinesIn(Text, &Font, Size);
  INT32 MarginX = POPUP_MARGIN, MarginY = POPUP_MARGIN;
  GUI_IMAGE *Frame = GetThemeImageById(GUI_CONSOLE_POPUP_IMAGE, FALSE);
  // A nine-slice image has borders of its own, so the margin follows its size: an image 96 pixels
  // wide gives 64.
  if (Frame != NULL && (Frame->Mode & 0xF) == NINE_SLICE_MODE) {
    MarginX = Frame->Width * 2 / 3;
    MarginY = Frame->Height * 2 / 3;
  }
  const INT32 W = Size[0] + MarginX, H = Size[1] + MarginY;
  const GUI_RECT Screen = {0, 0, gRootWindow->Rect.Right - gRootWindow->Rect.Left,
                           gRootWindow->Rect.Bottom - gRootWindow->Rect.Top};
  const UINTN Chars = StrnLenS(Text, POPUP_TEXT_CHARS - 1);
  // The zeroed buffer has one character more than is copied, which terminates the text even when
  // it was cut.
  POPUP_DATA Data = {(CHAR16 *)AllocateZeroPool((Chars + 1) * sizeof(CHAR16))};
  if (Data.Text == NULL) {
    DEBUG((DEBUG_ERROR, "ConsolePopup: no memory for the text\n"));
    return EFI_OUT_OF_RESOURCES;
  }
  CopyMem(Data.Text, Text, Chars * sizeof(CHAR16));
  GUI_WINDOW *Popup = CreateControl(GUI_CONSOLE_POPUP_ID, gRootWindow, (Screen.Right - W) / 2, (Screen.Bottom - H) / 2,
                                    W, H, 0, GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE, gConsolePopupClassId,
                                    &Data, sizeof(Data));
  if (Popup == NULL) {
    DEBUG((DEBUG_ERROR, "ConsolePopup: the window could not be made\n"));
    // The window owns the text only once it exists; until then it has to be freed here.
    FreePool(Data.Text);
    return EFI_OUT_OF_RESOURCES;
  }
  gConsolePopup = Popup;
  // Cleared when the window goes, also with the whole pool.
  UntrackWindowPointer(&gConsolePopup);
  // Untracking first keeps the same pointer from being registered twice when one popup follows
  // another.
  TrackWindowPointer(&gConsolePopup);
  BringWindowToTop(Popup);
  SetFocus(Popup);
  InvalidateRect(Popup, NULL, FALSE);
  return EFI_SUCCESS;
}

VOID CloseConsolePopup(BOOLEAN Reopen, const CHAR16 *Text) {
  // With Reopen set and no text the current popup stays as it is. Without Reopen the popup is
  // closed and the remembered box is forgotten as well.
  if (Reopen) {
    if (Text != NULL) ShowConsolePopup(Text);
    return;
  }
  DestroyPopup();
  ForgetConsoleBox();
}

VOID InstallConsolePopup() {
  gConsoleBoxChanged = OnConsoleBox;
  gConsoleCleared = ClearRowHistory;
  gGuiSeams.ClearConsole = ClearConsoleSeam;
}

// Allocates only what is missing, so it can be called again, though that clears the current rows.
// If one allocation fails, all four buffers are released and the history stays off.
EFI_STATUS AllocateConsoleRows() {
  for (UINTN Copy = 0; Copy < 2; Copy++) {
    if (mRows[Copy] == NULL) {
      mRows[Copy] = (SETUP_CONSOLE_ROW *)AllocateZeroPool(GUI_CONSOLE_HISTORY_ROWS * sizeof(SETUP_CONSOLE_ROW));
    }
    if (mRowText[Copy] == NULL) {
      mRowText[Copy] =
          (CHAR16 *)AllocateZeroPool(GUI_CONSOLE_HISTORY_ROWS * GUI_CONSOLE_HISTORY_CHARS * sizeof(CHAR16));
    }
    if (mRows[Copy] == NULL || mRowText[Copy] == NULL) {
      DEBUG((DEBUG_ERROR, "ConsolePopup: no memory for the row history\n"));
      FreeConsoleRows();
      return EFI_OUT_OF_RESOURCES;
    }
  }
  ClearRowHistory();
  // Makes both copies agree after a first allocation, so the first comparison reports no changes.
  CopyMem(mRows[1], mRows[0], GUI_CONSOLE_HISTORY_ROWS * sizeof(SETUP_CONSOLE_ROW));
  return EFI_SUCCESS;
}

VOID FreeConsoleRows() {
  for (UINTN Copy = 0; Copy < 2; Copy++) {
    if (mRows[Copy] != NULL) FreePool(mRows[Copy]);
    if (mRowText[Copy] != NULL) FreePool(mRowText[Copy]);
    // The accessors and ConsoleChangedBands take a NULL here as "no history".
    mRows[Copy] = NULL;
    mRowText[Copy] = NULL;
  }
}

SETUP_CONSOLE_ROW *ConsoleRow(UINTN Row) {
  return mRows[0] != NULL && Row < GUI_CONSOLE_HISTORY_ROWS ? &mRows[0][Row] : NULL;
}

CHAR16 *ConsoleRowText(UINTN Row) {
  // The text of all rows is one block, with a fixed number of characters for each row.
  return mRowText[0] != NULL && Row < GUI_CONSOLE_HISTORY_ROWS ? mRowText[0] + Row * GUI_CONSOLE_HISTORY_CHARS : NULL;
}

VOID ResetConsoleRows() { ResetConsoleCapture(); }

// Joins neighbouring changed rows into one rectangle each and returns how many were written.
// Calling it uses the changes up: a second call finds nothing until a row changes again.
UINTN ConsoleChangedBands(GUI_RECT *Bands, UINTN Max) {
  if (mRows[0] == NULL || mRows[1] == NULL || Bands == NULL) {
    return 0;
  }
  const INT32 RowH = gConsoleLayout.RowHeight > 0 ? gConsoleLayout.RowHeight : 31;
  UINTN Count = 0;
  for (UINTN Row = 0; Row < GUI_CONSOLE_HISTORY_ROWS;) {
    if (!RowChanged(Row)) {
      Row++;
      continue;
    }
    UINTN First = Row;
    while (Row < GUI_CONSOLE_HISTORY_ROWS && RowChanged(Row)) Row++;
    if (Count < Max) {
      const INT32 Rows = (INT32)(Row - First);
      // Each band starts 2 units early. Unscaled, with a row height of 31 and a layout top of 0,
      // rows 3 to 5 start at 3 * 31 - 2 = 91 and end at 91 + 95 = 186, where row 6 begins.
      INT32 Top = ScaleY((INT32)First * RowH - 2) + gConsoleLayout.Top;
      if (gConsoleLayout.UpperLimit > 0 && Top < ScaleY(gConsoleLayout.UpperLimit)) Top = ScaleY(gConsoleLayout.UpperLimit);
      Bands[Count++] = {gConsoleLayout.X, Top, gConsoleLayout.X + ScaleX(gConsoleLayout.Width),
                        Top + ScaleY(Rows * RowH + 2)};
    }
  }
  // Takes over all rows, including those whose bands did not fit into Max.
  CopyMem(mRows[1], mRows[0], GUI_CONSOLE_HISTORY_ROWS * sizeof(SETUP_CONSOLE_ROW));
  CopyMem(mRowText[1], mRowText[0], GUI_CONSOLE_HISTORY_ROWS * GUI_CONSOLE_HISTORY_CHARS * sizeof(CHAR16));
  return Count;
}

VOID RefreshConsoleRows() {
  GUI_RECT Bands[GUI_CONSOLE_HISTORY_ROWS];
  // Runs even without a live frame, so changes made meanwhile count as reported. Bands has one
  // place per row and there can never be more bands than rows, so none is dropped.
  const UINTN Count = ConsoleChangedBands(Bands, GUI_CONSOLE_HISTORY_ROWS);
  GUI_WINDOW *Frame = Alive(gAdvancedFrame);
  for (UINTN i = 0; Frame != NULL && i < Count; i++) {
    InvalidateRect(Frame, &Bands[i], FALSE);
  }
}

}  // namespace setup_gui

// Text from other code is outside input: every write stays inside the screen, and nothing
// here runs the GUI at a raised TPL or from inside itself.
#include "toolkit/captured_console.h"

#include "library/memory_allocation.h"
#include "library/uefi_lib.h"
#include "toolkit/gui_seams.h"
#include "toolkit/message_loop.h"
#include "toolkit/toolkit_state.h"

namespace setup_gui {

// A reference to the seam's own slot, not a copy: a handler put in gGuiSeams takes effect here at
// once, and setting this name sets the seam.
decltype(GUI_SEAMS::ConsoleBoxChanged) &gConsoleBoxChanged = gGuiSeams.ConsoleBoxChanged;
decltype(GUI_SEAMS::ConsoleCleared) &gConsoleCleared = gGuiSeams.ConsoleCleared;

namespace {

constexpr UINTN mCells = GUI_CONSOLE_CELLS;
// 127 columns by 33 rows. A position's cell is row * 127 + column, so column 5 of row 2 is cell
// 259.
static_assert(mCells == 4191);

CHAR16 (&mScreen)[mCells] = gToolkitState.ConsoleScreen;
BOOLEAN &mScreenReady = gToolkitState.ConsoleScreenReady;
// Set by the first box-drawing character and kept until a search finds no box, so plain text never
// costs a search of the whole screen.
BOOLEAN &mInBoxDrawing = gToolkitState.ConsoleInBoxDrawing;
// Whether the last reported search found a box; FindTextBox needs it to tell an update from a new
// box.
BOOLEAN &mPopupOpen = gToolkitState.ConsolePopupOpen;
// Set while the handler and the message pump run. A write made from inside them is stored, but
// starts no second search or pump.
BOOLEAN &mInOutput = gToolkitState.ConsoleInOutput;
UINTN (&mBox)[4] = gToolkitState.ConsoleBox;  // left, top, right, bottom
SIMPLE_TEXT_OUTPUT_MODE &mCapturedMode = gToolkitState.CapturedMode;

BOOLEAN IsBoxDrawing(CHAR16 C) {
  return C == 0x2500 || C == 0x2502 || C == 0x250C || C == 0x2510 || C == 0x2514 ||
         C == 0x2518 || C == 0x251C || C == 0x2524 || C == 0x252C || C == 0x2534 ||
         C == 0x253C || (C >= 0x2550 && C <= 0x256C);
}
BOOLEAN IsTopLeft(CHAR16 C) { return C == 0x250C || (C >= 0x2552 && C <= 0x2554); }
BOOLEAN IsTopRight(CHAR16 C) { return C == 0x2510 || (C >= 0x2555 && C <= 0x2557); }
BOOLEAN IsBottomLeft(CHAR16 C) { return C == 0x2514 || (C >= 0x2558 && C <= 0x255A); }
BOOLEAN IsTrimmed(CHAR16 C) { return C == L' ' || C == L'\t' || C == L'\n'; }

VOID EnsureScreen() {
  if (!mScreenReady) {
    for (UINTN i = 0; i < mCells; i++) {
      mScreen[i] = L' ';
    }
    mScreenReady = TRUE;
  }
}

// TRUE when the GUI may run now: not at a raised TPL and not from inside this console.
BOOLEAN MayRunGui() {
  // RaiseTPL returns the level it replaces, which is how the current one is learned; it is
  // restored at once. Nested calls are not seen here but through mInOutput.
  EFI_TPL Old = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  gBS->RestoreTPL(Old);
  return Old <= TPL_APPLICATION;
}

EFI_STATUS EFIAPI CapturedReset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, BOOLEAN) {
  mCapturedMode.CursorColumn = 0;
  mCapturedMode.CursorRow = 0;
  mCapturedMode.Attribute = 0;
  mCapturedMode.CursorVisible = FALSE;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CapturedOutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, const CHAR16 *String) {
  if (String == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  EnsureScreen();
  UINTN Cell = (UINTN)mCapturedMode.CursorRow * GUI_CONSOLE_COLUMNS + (UINTN)mCapturedMode.CursorColumn;
  // Text runs on from the end of one row into the next, and what would pass the last cell is
  // dropped.
  for (UINTN i = 0; String[i] != 0 && Cell < mCells; i++, Cell++) {
    mScreen[Cell] = String[i];
    if (!mInBoxDrawing && IsBoxDrawing(String[i])) {
      mInBoxDrawing = TRUE;
    }
  }
  if (!mInBoxDrawing || mInOutput || !MayRunGui()) {
    return EFI_SUCCESS;  // a box is looked at by a later write that may run the GUI
  }
  mInOutput = TRUE;
  CHAR16 *Text = NULL;
  GUI_CONSOLE_BOX Kind = FindTextBox(&Text);
  // A half-drawn box also ends here. The next border character sets the flag again, so the box is
  // found once its last needed corner is on the screen.
  if (Kind == GUI_CONSOLE_BOX_NONE) {
    mInBoxDrawing = FALSE;
  }
  if (gConsoleBoxChanged != NULL) {
    gConsoleBoxChanged(Kind, Text);
  }
  // Set after the search, which compares with the previous state, and before the pump, so that a
  // ForgetConsoleBox made while messages run has the last word.
  mPopupOpen = Kind != GUI_CONSOLE_BOX_NONE;
  if (Text != NULL) {
    FreePool(Text);
  }
  PumpMessages();
  mInOutput = FALSE;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CapturedTestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, const CHAR16 *) { return EFI_SUCCESS; }

EFI_STATUS EFIAPI CapturedQueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, UINTN Mode, UINTN *Columns, UINTN *Rows) {
  if (Mode != 0) {
    return EFI_UNSUPPORTED;
  }
  if (Columns == NULL || Rows == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Columns = GUI_CONSOLE_COLUMNS;
  *Rows = GUI_CONSOLE_ROWS;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CapturedSetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, UINTN Mode) {
  return Mode == 0 ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI CapturedSetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, UINTN Attribute) {
  mCapturedMode.Attribute = (INT32)Attribute;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CapturedClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *) {
  ResetConsoleCapture();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CapturedSetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, UINTN Column, UINTN Row) {
  // Both values end inside the screen, which CapturedOutputString relies on for its first cell.
  // Column 127 of row 32 becomes column 0 of row 33, and then row 0.
  if (Column >= GUI_CONSOLE_COLUMNS) {
    Column = 0;
    Row++;
  }
  if (Row >= GUI_CONSOLE_ROWS) {
    Row = 0;
  }
  mCapturedMode.CursorColumn = (INT32)Column;
  mCapturedMode.CursorRow = (INT32)Row;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI CapturedEnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *, BOOLEAN Visible) {
  mCapturedMode.CursorVisible = Visible;
  return EFI_SUCCESS;
}

}  // namespace

// Filled by position, so the order must stay that of the protocol structure. The last entry shares
// mCapturedMode with the functions above.
EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL gCapturedTextOutput = {
    CapturedReset,        CapturedOutputString, CapturedTestString,  CapturedQueryMode,
    CapturedSetMode,      CapturedSetAttribute, CapturedClearScreen, CapturedSetCursorPosition,
    CapturedEnableCursor, &mCapturedMode,
};

CHAR16 ConsoleScreenCell(UINTN Column, UINTN Row) {
  EnsureScreen();
  return Column < GUI_CONSOLE_COLUMNS && Row < GUI_CONSOLE_ROWS ? mScreen[Row * GUI_CONSOLE_COLUMNS + Column] : L' ';
}

VOID ResetConsoleCapture() {
  // Called before the blanking, so the handler can still read the old characters through
  // ConsoleScreenCell.
  if (gConsoleCleared != NULL) {
    gConsoleCleared();
  }
  mScreenReady = FALSE;
  EnsureScreen();
  mInBoxDrawing = FALSE;
}

VOID ForgetConsoleBox() {
  mInBoxDrawing = FALSE;
  mPopupOpen = FALSE;
  for (UINTN i = 0; i < 4; i++) {
    mBox[i] = 0;
  }
}

// Takes the first top-left corner, in reading order, that has a top-right corner on its row and a
// bottom-left corner below it; the bottom-right corner is not checked. With Left 10, Row 5, Right
// 20 and Bottom 8, the text is columns 11 to 19 of rows 6 and 7.
GUI_CONSOLE_BOX FindTextBox(CHAR16 **Text) {
  EnsureScreen();
  *Text = NULL;
  // The lowest bottom-left corner of each column: what the search from the last row up
  // finds first, so one pass over the screen finds the same box as trying every triple.
  INT32 LowestBottomLeft[GUI_CONSOLE_COLUMNS];
  for (UINTN C = 0; C < GUI_CONSOLE_COLUMNS; C++) {
    // -1 means no such corner. It is below every row number, so the one comparison further down
    // rejects both a missing corner and one that is not lower.
    LowestBottomLeft[C] = -1;
  }
  for (UINTN Cell = 0; Cell < mCells; Cell++) {
    if (IsBottomLeft(mScreen[Cell])) {
      LowestBottomLeft[Cell % GUI_CONSOLE_COLUMNS] = (INT32)(Cell / GUI_CONSOLE_COLUMNS);
    }
  }
  for (UINTN Cell = 0; Cell < mCells; Cell++) {
    UINTN Row = Cell / GUI_CONSOLE_COLUMNS;
    UINTN Left = Cell % GUI_CONSOLE_COLUMNS;
    if (!IsTopLeft(mScreen[Cell]) || LowestBottomLeft[Left] <= (INT32)Row) {
      continue;
    }
    UINTN Right = Left + 1;
    while (Right < GUI_CONSOLE_COLUMNS && !IsTopRight(mScreen[Row * GUI_CONSOLE_COLUMNS + Right])) {
      Right++;
    }
    if (Right == GUI_CONSOLE_COLUMNS) {
      continue;
    }
    UINTN Bottom = (UINTN)LowestBottomLeft[Left];
    // Room for every cell, a line feed per row and the terminator: 4191 + 33 + 1 = 4225
    // characters. The zeroed pool supplies the terminator.
    CHAR16 *Out = (CHAR16 *)AllocateZeroPool((mCells + GUI_CONSOLE_ROWS + 1) * sizeof(CHAR16));
    if (Out == NULL) {
      return GUI_CONSOLE_BOX_NONE;
    }
    UINTN Length = 0;
    for (UINTN R = Row + 1; R < Bottom; R++) {
      const CHAR16 *Line = mScreen + R * GUI_CONSOLE_COLUMNS;
      UINTN First = Left + 1;
      UINTN End = Right;
      while (First < End && IsTrimmed(Line[First])) First++;
      while (End > First && IsTrimmed(Line[End - 1])) End--;
      // The line feed goes before each row but the first, so none trails, and a blank row inside
      // the box stays as an empty line.
      if (R != Row + 1) {
        Out[Length++] = L'\n';
      }
      for (UINTN C = First; C < End; C++) {
        Out[Length++] = Line[C];
      }
    }
    *Text = Out;
    UINTN Box[4] = {Left, Row, Right, Bottom};
    // The text is not compared: the same four corners with the popup open count as an update, and
    // a box that moved or changed size is new.
    if (mPopupOpen && Box[0] == mBox[0] && Box[1] == mBox[1] && Box[2] == mBox[2] && Box[3] == mBox[3]) {
      return GUI_CONSOLE_BOX_UPDATED;
    }
    for (UINTN i = 0; i < 4; i++) {
      mBox[i] = Box[i];
    }
    return GUI_CONSOLE_BOX_NEW;
  }
  return GUI_CONSOLE_BOX_NONE;
}

}  // namespace setup_gui

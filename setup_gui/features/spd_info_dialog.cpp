// The SPD information dialog: the engine's information page as a table, one module at a
// time (Left and Right choose the module; Esc, Enter or its "Ok" button close it).
#include "features/feature_windows.h"
#include "features/feature_dialogs.h"
#include "features/features_state.h"
#include "features/spd_info.h"
#include "front_end/question_access.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_message.h"
#include "setup_gui/setup_host_services.h"
#include "toolkit/control_common.h"
#include "toolkit/focus.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/host_services.h"
#include "toolkit/message.h"
#include "toolkit/paint.h"
#include "toolkit/raster_window.h"
#include "toolkit/skin_button.h"
#include "toolkit/text.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"
#include "toolkit/window_helpers.h"
#include "uefi/protocols/simple_text_in.h"

namespace setup_gui {

namespace {

constexpr UINT32 SPD_INFO_ROWS_MAX = 32;
constexpr UINT32 SPD_INFO_NO_HEADING = 0xFFFFFFFF;
constexpr INT32 DIALOG_HEIGHT = 720;
constexpr INT32 ROW_HEIGHT = 30;
constexpr INT32 TEXT_SIZE = 24;
constexpr INT32 COLUMN_GAP = 24;  // between the labels and the values, the title and the tabs
constexpr INT32 CELL_GAP = 4;     // between table columns
constexpr UINT32 OK_BUTTON_ID = 512;
constexpr GUI_TEXT_REF OK_TEXT = GUI_OWN_STRING_BASE | 0x31;
constexpr INT32 OK_WIDTH = 100;
constexpr INT32 OK_HEIGHT = 36;
constexpr INT32 MARGIN = 24;
constexpr UINTN CELL_CHARS = 160;
constexpr GUI_COLOUR COLOUR_BACKGROUND = 0xFF2C3238;
constexpr GUI_COLOUR COLOUR_TEXT = 0xFFFFFFFF;
constexpr GUI_COLOUR COLOUR_TAB = 0xFFFFD800;

struct SPD_INFO_DIALOG {
  UINT32 Rows;
  UINT32 Heading;
  UINT32 Modules;
  UINT32 Columns;
  SPD_INFO_ROW *Row[SPD_INFO_ROWS_MAX];
  // Measured in pixels at creation: the widest label, value and cell, the title and each tab.
  INT32 LabelWidth;
  INT32 ValueWidth;
  INT32 CellWidth;
  INT32 TitleWidth;
  INT32 TabWidth[SPD_INFO_FIELD_MAX];
};

// The tab last chosen, kept while the setup program runs.
UINT32 &mSelectedModule = gFeaturesState.SpdSelectedModule;

SPD_INFO_DIALOG *DialogOf(GUI_WINDOW *Window) { return (SPD_INFO_DIALOG *)(UINTN)Window->UserData; }

VOID FreeDialog(GUI_WINDOW *Window) {
  SPD_INFO_DIALOG *D = DialogOf(Window);
  if (D == NULL) return;
  for (UINT32 r = 0; r < D->Rows; r++) {
    if (D->Row[r] != NULL) FreePool(D->Row[r]);
  }
  FreePool(D);
  Window->UserData = 0;
}

VOID Measure(SPD_INFO_DIALOG *D);

VOID Build(GUI_WINDOW *Window) {
  SPD_INFO_DIALOG *D = (SPD_INFO_DIALOG *)AllocateZeroPool(sizeof(SPD_INFO_DIALOG));
  if (D == NULL) {
    DEBUG((DEBUG_ERROR, "SpdInfo: no memory for the dialog\n"));
    return;
  }
  Window->UserData = (UINT64)(UINTN)D;
  D->Heading = SPD_INFO_NO_HEADING;
  const UINTN Value = HostValue(SETUP_VALUE_SPD_INFO_PAGE);
  const UINT32 Range = GetPageItemRange((UINT16)Value);
  const UINT32 PageIndex = Range >> 16, Count = Range & 0xFFFF;
  CHAR16 *Prompt = (CHAR16 *)AllocateZeroPool((SPD_INFO_PROMPT_MAX + 1) * sizeof(CHAR16));
  for (UINT32 r = 0; Prompt != NULL && r < Count && D->Rows < SPD_INFO_ROWS_MAX; r++) {
    SETUP_ITEM_INFO Info;
    ZeroMem(&Info, sizeof(Info));
    if (EFI_ERROR(GetItemInfo((SETUP_QUESTION_KEY)(PageIndex << 16 | r), &Info))) continue;
    Prompt[0] = 0;
    GetItemString((EFI_STRING_ID)Info.PromptId, Prompt, SPD_INFO_PROMPT_MAX + 1, (EFI_HII_HANDLE)(UINTN)Info.HiiHandle);
    SPD_INFO_ROW *Row = (SPD_INFO_ROW *)AllocateZeroPool(sizeof(SPD_INFO_ROW));
    if (Row == NULL) break;
    SpdInfoSplitRow(Prompt, Row);
    if (Info.PromptId == (Value >> 16) && D->Heading == SPD_INFO_NO_HEADING) D->Heading = D->Rows;
    D->Row[D->Rows++] = Row;
  }
  if (Prompt != NULL) FreePool(Prompt);
  if (D->Rows > 0) D->Modules = D->Row[0]->Fields > 1 ? D->Row[0]->Fields - 1 : 0;
  if (D->Heading != SPD_INFO_NO_HEADING) D->Columns = D->Row[D->Heading]->Fields > 1 ? D->Row[D->Heading]->Fields - 1 : 0;
  if (mSelectedModule >= D->Modules) mSelectedModule = 0;
  if (D->Rows > 0) Measure(D);
}

BOOLEAN IsValueRow(const SPD_INFO_DIALOG *D, UINT32 r) { return D->Heading == SPD_INFO_NO_HEADING || r < D->Heading; }
UINT32 TableColumns(const SPD_INFO_DIALOG *D) { return D->Columns < SPD_INFO_CELL_MAX ? D->Columns : SPD_INFO_CELL_MAX; }

INT32 TextWidth(const CHAR16 *Text) {
  GUI_FONT Font = MakeFont(ScaleY(TEXT_SIZE), COLOUR_TEXT);
  INT32 Size[2] = {0, 0};
  const EFI_STATUS Status = MeasureTextWithFont(Text, &Font, Size);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "SpdInfo: measuring a field failed: %r\n", Status));
    return 0;
  }
  return Size[0];
}

INT32 Widest(INT32 Width, const CHAR16 *Text) {
  const INT32 W = TextWidth(Text);
  return W > Width ? W : Width;
}

// The widths the layout needs, over every module's fields.
VOID Measure(SPD_INFO_DIALOG *D) {
  CHAR16 Cell[CELL_CHARS];
  D->TitleWidth = TextWidth(SpdInfoField(D->Row[0], 0));
  for (UINT32 m = 0; m < D->Modules && m < SPD_INFO_FIELD_MAX; m++) D->TabWidth[m] = TextWidth(SpdInfoField(D->Row[0], m + 1));
  for (UINT32 r = 1; r < D->Rows; r++) {
    const SPD_INFO_ROW *Row = D->Row[r];
    D->LabelWidth = Widest(D->LabelWidth, SpdInfoField(Row, 0));
    if (IsValueRow(D, r)) {
      for (UINT32 m = 0; m < D->Modules; m++) {
        SpdInfoValue(Row, m, Cell, CELL_CHARS);
        D->ValueWidth = Widest(D->ValueWidth, Cell);
      }
      continue;
    }
    for (UINT32 c = 0; c < TableColumns(D); c++) {
      if (r == D->Heading) {
        SpdInfoValue(Row, c, Cell, CELL_CHARS);
        D->CellWidth = Widest(D->CellWidth, Cell);
        continue;
      }
      for (UINT32 m = 0; m < D->Modules; m++) {
        SpdInfoCell(Row, m, D->Columns, c, Cell, CELL_CHARS);
        D->CellWidth = Widest(D->CellWidth, Cell);
      }
    }
  }
}

INT32 TabLeft(const SPD_INFO_DIALOG *D, UINT32 Module) {
  INT32 X = ScaleX(MARGIN) + D->TitleWidth + ScaleX(COLUMN_GAP);
  for (UINT32 m = 0; m < Module && m < SPD_INFO_FIELD_MAX; m++) X += D->TabWidth[m] + ScaleX(COLUMN_GAP);
  return X;
}

INT32 ColumnStep(const SPD_INFO_DIALOG *D) { return D->CellWidth + ScaleX(CELL_GAP); }

// The content's width in pixels: the title row with its tabs, the label-and-value rows and
// the table rows (label, gap, the columns), whichever is widest, with the margins.
INT32 ContentWidth(const SPD_INFO_DIALOG *D) {
  INT32 Width = TabLeft(D, D->Modules) - ScaleX(COLUMN_GAP) + ScaleX(MARGIN);
  const INT32 Values = ScaleX(MARGIN) + D->LabelWidth + ScaleX(COLUMN_GAP) + D->ValueWidth + ScaleX(MARGIN);
  if (Values > Width) Width = Values;
  if (D->Heading != SPD_INFO_NO_HEADING) {
    const INT32 Table = ScaleX(MARGIN) + D->LabelWidth + ScaleX(COLUMN_GAP) + (INT32)TableColumns(D) * ColumnStep(D) -
                        ScaleX(CELL_GAP) + ScaleX(MARGIN);
    if (Table > Width) Width = Table;
  }
  return Width;
}

VOID DrawRightAligned(GUI_PAINT_CONTEXT *Pc, INT32 Right, INT32 Y, const CHAR16 *Text) {
  INT32 Size[2] = {0, 0};
  MeasureText(Pc, Text, Size);
  DrawText(Pc, Right - Size[0], Y, Text);
}

VOID PaintDialog(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Window) {
  GUI_RECT Box = ClientBox(Window);
  FillRect(Pc, &Box, COLOUR_BACKGROUND);
  SPD_INFO_DIALOG *D = DialogOf(Window);
  if (D == NULL || D->Rows == 0) return;
  SetPaintFont(Pc, 0, ScaleY(TEXT_SIZE), COLOUR_TEXT);
  DrawText(Pc, ScaleX(MARGIN), ScaleY(12), SpdInfoField(D->Row[0], 0));
  for (UINT32 m = 0; m < D->Modules; m++) {
    SetPaintFontColour(Pc, m == mSelectedModule ? COLOUR_TAB : COLOUR_TEXT);
    DrawText(Pc, TabLeft(D, m), ScaleY(12), SpdInfoField(D->Row[0], m + 1));
  }
  SetPaintFontColour(Pc, COLOUR_TEXT);
  CHAR16 Cell[CELL_CHARS];
  // Values right-aligned at the value column; table columns right-aligned from the right edge.
  const INT32 ValueRight = ScaleX(MARGIN) + D->LabelWidth + ScaleX(COLUMN_GAP) + D->ValueWidth;
  const INT32 TableRight = Box.Right - ScaleX(MARGIN);
  const UINT32 Columns = TableColumns(D);
  for (UINT32 r = 1; r < D->Rows; r++) {
    const INT32 Y = ScaleY(24 + ROW_HEIGHT * (INT32)(r + 1));
    const SPD_INFO_ROW *Row = D->Row[r];
    DrawText(Pc, ScaleX(MARGIN), Y, SpdInfoField(Row, 0));
    if (IsValueRow(D, r)) {
      SpdInfoValue(Row, mSelectedModule, Cell, CELL_CHARS);
      DrawRightAligned(Pc, ValueRight, Y, Cell);
      continue;
    }
    for (UINT32 c = 0; c < Columns; c++) {
      if (r == D->Heading) {
        SpdInfoValue(Row, c, Cell, CELL_CHARS);
      } else {
        SpdInfoCell(Row, mSelectedModule, D->Columns, c, Cell, CELL_CHARS);
      }
      DrawRightAligned(Pc, TableRight - (INT32)(Columns - 1 - c) * ColumnStep(D), Y, Cell);
    }
  }
}

UINT64 EFIAPI SpdInfoDialogProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == NULL) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  switch (Message->Message) {
    case GUI_MSG_CREATE: {
      Build(Window);
      // The "Ok" button centred below the table; the dialog's height fits it with a margin.
      SPD_INFO_DIALOG *D = DialogOf(Window);
      const INT32 TableBottom = MARGIN + ROW_HEIGHT * (INT32)((D != NULL && D->Rows > 0 ? D->Rows : 1) + 1);
      INT32 OkTop = TableBottom + MARGIN;
      if (OkTop + OK_HEIGHT + MARGIN > DIALOG_HEIGHT) OkTop = DIALOG_HEIGHT - OK_HEIGHT - MARGIN;
      // As wide as its content, at least the button with its margins, at most the screen.
      const INT32 Screen = (INT32)ScreenWidth(gCurrentScreenSize);
      INT32 Width = D != NULL && D->Rows > 0 ? ContentWidth(D) : 0;
      if (Width < ScaleX(OK_WIDTH + 2 * MARGIN)) Width = ScaleX(OK_WIDTH + 2 * MARGIN);
      if (Screen > 0 && Width > Screen) Width = Screen;
      INT32 Size[2] = {Width, ScaleY(OkTop + OK_HEIGHT + MARGIN)};
      INT32 Position[2] = {((INT32)ScreenWidth(gCurrentScreenSize) - Size[0]) / 2,
                           ((INT32)ScreenHeight(gCurrentScreenSize) - Size[1]) / 2};
      SetWindowPos(Window, NULL, Position, Size);
      if (CreateButton(OK_BUTTON_ID, Window, (Width - ScaleX(OK_WIDTH)) / 2, ScaleY(OkTop), ScaleX(OK_WIDTH),
                       ScaleY(OK_HEIGHT), FeatureTextRef(OK_TEXT)) == NULL) {
        DEBUG((DEBUG_ERROR, "SpdInfo: the Ok button was not created\n"));
      }
      // It takes the focus when it is activated, so that its keys reach it, not the page below.
      Window->Flags |= GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE;
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_ACTIVATE:
      SetFocus(Window);
      return AnswerWith(Message, 0);
    case GUI_MSG_DESTROY:
      FreeDialog(Window);
      // The loop that runs this dialog modally ends with it, as a dialog's does.
      if (gModalWindow == Window) PostSimpleMessage(NULL, GUI_MSG_QUIT);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_PAINT:
      return PaintWindowWith(Message, PaintDialog);
    case GUI_MSG_COMMAND:
      if ((UINT32)Message->Param1 != OK_BUTTON_ID) return GUI_RESULT_PASS_TO_PARENT_CLASS;
      PostMessage(Window, GUI_MSG_DESTROY_SELF, 0, 0);
      return AnswerWith(Message, 0);
    case GUI_MSG_CLOSE_REQUEST:
      // Esc while the focus is outside the dialog (the global hot key asks the modal window).
      PostMessage(Window, GUI_MSG_DESTROY_SELF, 0, 0);
      return AnswerWith(Message, 0);
    case GUI_MSG_KEY: {
      SPD_INFO_DIALOG *D = DialogOf(Window);
      const UINT32 Key = (UINT32)Message->Param1;
      if ((Key == GUI_KEY_LEFT || Key == GUI_KEY_RIGHT) && D != NULL && D->Modules != 0) {
        mSelectedModule = (mSelectedModule + (Key == GUI_KEY_RIGHT ? 1 : D->Modules - 1)) % D->Modules;
        InvalidateRect(Window, NULL, FALSE);
        return AnswerWith(Message, 0);
      }
      if (Key == GUI_KEY_ENTER || (Key >> 16) == SCAN_ESC) {
        PostMessage(Window, GUI_MSG_DESTROY_SELF, 0, 0);
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

}  // namespace

UINT32 SpdInfoSelectedModule() { return mSelectedModule; }

BOOLEAN SpdInfoDialogShape(GUI_WINDOW *Dialog, UINT32 *Rows, UINT32 *Heading, UINT32 *Modules, UINT32 *Columns) {
  SPD_INFO_DIALOG *D = Dialog != NULL ? DialogOf(Dialog) : NULL;
  if (D == NULL) return FALSE;
  *Rows = D->Rows, *Heading = D->Heading, *Modules = D->Modules, *Columns = D->Columns;
  return TRUE;
}

EFI_STATUS RegisterSpdInfoDialog() {
  EFI_STATUS Status = RegisterClass(SpdInfoDialogProc, GUI_CLASS_BASE, 0, GUI_CLASS_SPD_INFO_DIALOG);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "SpdInfo: registering the dialog failed: %r\n", Status));
  }
  return Status;
}

}  // namespace setup_gui

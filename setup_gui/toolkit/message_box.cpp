// The message box (GUI_CLASS_MESSAGE_BOX) with its button sets, custom buttons, count-down,
// second and third texts, QR code, change list and table, and the key prompt
// (GUI_CLASS_KEY_PROMPT) that waits for one key.
#include "front_end/journal.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/print.h"
#include "library/strings.h"
#include "setup_gui/gui_class_ids.h"
#include "toolkit/control_common.h"
#include "toolkit/dialogs.h"
#include "toolkit/focus.h"
#include "toolkit/label.h"
#include "toolkit/list_box.h"
#include "toolkit/message.h"
#include "toolkit/qr_code.h"
#include "toolkit/raster_window.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit/timer.h"
#include "toolkit/utility_scale.h"
#include "toolkit/utility_string.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {
namespace {

constexpr INT32 BUTTON_W = 100;
constexpr INT32 BUTTON_H = 34;
constexpr INT32 GAP = 4;
constexpr INT32 CUSTOM_PAD = 32;
constexpr INT32 BUTTON_ROW_GAP = 16;
constexpr INT32 LINE_GAP = 4;
constexpr INT32 MAIN_FONT = 24;
constexpr INT32 SECOND_FONT = 18;
constexpr UINT32 COUNT_DOWN_MS = 997;
constexpr UINT32 ICON_IMAGE_BASE = 1280;
constexpr INT32 REPORT_ROWS = 128;
constexpr INT32 LIST_MAX_H = 262;
constexpr INT32 TABLE_ROWS = 32;
constexpr INT32 TABLE_CELLS = 32;
constexpr INT32 TABLE_CELL_GAP = 8;
constexpr CHAR16 COLUMN_MARK = 0x7F;
constexpr UINT32 DETAILS_WRAP = 0x28;

// Codes of the standard buttons per set (-1 ends a set).
constexpr INT8 mButtonSets[6][4] = {{0, -1}, {0, 1, -1}, {2, 3, -1}, {2, 3, 1, -1}, {4, 5, -1}, {6, -1}};
// Captions of the standard buttons by code: the program's own strings ("Ok" 0x31, "Cancel"
// 0x32, "Yes" 0x10, "No" 0x0F; their built-in English when the string package lacks them),
// English for the captions that have no own string.
struct MSGBOX_CAPTION {
  UINT16 OwnId;  // 0: none, English is shown
  const CHAR16 *English;
};
constexpr MSGBOX_CAPTION mCaptions[7] = {{0x31, nullptr}, {0x32, nullptr}, {0x10, nullptr}, {0x0F, nullptr},
                                         {0, u"Proceed Further"}, {0, u"Discard"}, {0, u"Got It"}};
// "Proceed Further" and "Discard" answer as "Yes" and "No".
constexpr INT32 mAnswers[7] = {0, 1, 2, 3, 2, 3, 6};

struct REPORT_CONTENT {
  CHAR16 *Report;  // 64 KiB, rows cut in place at the line feeds
  INT32 FirstColumnWidth;
};

struct TABLE_CONTENT {
  INT32 Columns;
  INT32 ColumnX[TABLE_CELLS];
  INT32 RowHeight;
};

GUI_MSGBOX_DATA *BoxOf(GUI_WINDOW *W) { return (GUI_MSGBOX_DATA *)GetWindowClassData(W, GUI_CLASS_MESSAGE_BOX); }

UINT32 ButtonSet(UINT32 Flags) { return (Flags >> GUI_MSGBOX_BUTTONS_SHIFT) & 0xF; }
UINT32 ContentKind(UINT32 Flags) { return (Flags >> GUI_MSGBOX_CONTENT_SHIFT) & 0xF; }

INT32 LineHeight(const GUI_FONT *Font) {
  INT32 Size[2];
  MeasureInFont(u"Xg", Font, Size);
  return Size[1] > 0 ? Size[1] : Font->Size;
}

// The lines of a text stand LINE_GAP apart: a descender never touches the next line.
INT32 LinePitch(const GUI_FONT *Font) { return LineHeight(Font) + ScaleY(LINE_GAP); }

// Width and height of a text of several lines.
VOID MeasureLines(const CHAR16 *Text, const GUI_FONT *Font, INT32 *Size) {
  Size[0] = Size[1] = 0;
  if (Text == nullptr || Text[0] == 0) return;
  const INT32 Line = LinePitch(Font);
  for (const CHAR16 *Start = Text;;) {
    const CHAR16 *End = Start;
    while (*End != 0 && *End != u'\n') End++;
    INT32 W = MeasureTextWidth(Start, (UINTN)(End - Start), Font);
    if (W > Size[0]) Size[0] = W;
    Size[1] += Line;
    if (*End == 0) break;
    Start = End + 1;
  }
  Size[1] -= ScaleY(LINE_GAP);  // none after the last line
}

VOID DrawLines(GUI_PAINT_CONTEXT *Pc, INT32 X, INT32 Y, const CHAR16 *Text) {
  if (Text == nullptr) return;
  const INT32 Line = LinePitch(&Pc->Font);
  CHAR16 Row[GUI_TEXT_RESOLVE_CHARS];
  for (const CHAR16 *Start = Text;; Y += Line) {
    UINT32 N = 0;
    const CHAR16 *End = Start;
    for (; *End != 0 && *End != u'\n'; End++) {
      if (N + 1 < GUI_TEXT_RESOLVE_CHARS) Row[N++] = *End;
    }
    Row[N] = 0;
    DrawText(Pc, X, Y, Row);
    if (*End == 0) break;
    Start = End + 1;
  }
}

// Replaces spaces by line feeds so that no line passes Width pixels (a word longer than
// the width keeps its own line).
VOID WrapText(CHAR16 *Text, INT32 Width, const GUI_FONT *Font) {
  if (Text == nullptr || Width <= 0) return;
  CHAR16 *LineStart = Text, *LastSpace = nullptr;
  for (CHAR16 *P = Text;; P++) {
    if (*P == u'\n' || *P == 0) {
      if (*P == 0) return;
      LineStart = P + 1;
      LastSpace = nullptr;
      continue;
    }
    if (MeasureTextWidth(LineStart, (UINTN)(P - LineStart + 1), Font) > Width && LastSpace != nullptr) {
      *LastSpace = u'\n';
      LineStart = LastSpace + 1;
      LastSpace = nullptr;
    }
    if (*P == u' ') LastSpace = P;
  }
}

// One cell of a table row: Cell (0-based) of Row into Out.
BOOLEAN TableCell(const CHAR16 *Text, INT32 Row, INT32 Cell, CHAR16 *Out, UINT32 OutChars) {
  const CHAR16 *P = Text;
  for (INT32 R = 0; R < Row; R++) {
    while (*P != 0 && *P != u'\n') P++;
    if (*P == 0) return FALSE;
    P++;
  }
  for (INT32 C = 0; C < Cell; C++) {
    while (*P != 0 && *P != u'\n' && *P != COLUMN_MARK) P++;
    if (*P != COLUMN_MARK) return FALSE;
    P++;
  }
  UINT32 N = 0;
  for (; *P != 0 && *P != u'\n' && *P != COLUMN_MARK; P++) {
    if (N + 1 < OutChars) Out[N++] = *P;
  }
  Out[N] = 0;
  return TRUE;
}

INT32 TableRowCount(const CHAR16 *Text) {
  INT32 Rows = 1;
  for (const CHAR16 *P = Text; *P != 0 && Rows < TABLE_ROWS; P++) {
    if (*P == u'\n') Rows++;
  }
  return Rows;
}

// Column positions of a table text: running sums of the widest cell per column.
TABLE_CONTENT *BuildTable(const CHAR16 *Text, const GUI_FONT *Font, INT32 *Size) {
  TABLE_CONTENT *Table = (TABLE_CONTENT *)AllocateZeroPool(sizeof(TABLE_CONTENT));
  if (Table == nullptr) return nullptr;
  INT32 Widths[TABLE_CELLS] = {};
  const INT32 Rows = TableRowCount(Text);
  CHAR16 Cell[GUI_TEXT_RESOLVE_CHARS];
  for (INT32 R = 0; R < Rows; R++) {
    for (INT32 C = 0; C < TABLE_CELLS && TableCell(Text, R, C, Cell, GUI_TEXT_RESOLVE_CHARS); C++) {
      INT32 W = MeasureTextWidth(Cell, StringLength(Cell), Font);
      if (W > Widths[C]) Widths[C] = W;
      if (C + 1 > Table->Columns) Table->Columns = C + 1;
    }
  }
  INT32 X = 0;
  for (INT32 C = 0; C < Table->Columns; C++) {
    Table->ColumnX[C] = X;
    X += Widths[C] + ScaleX(TABLE_CELL_GAP);
  }
  Table->RowHeight = LineHeight(Font) + ScaleY(4);
  Size[0] = X;
  Size[1] = Rows * Table->RowHeight;
  return Table;
}

// The list's row: the part before the column mark at the left, the rest at the first
// column's width.
VOID EFIAPI DrawReportRow(GUI_PAINT_CONTEXT *Pc, GUI_RECT *Row, UINT64 Item, INT32 Index) {
  (void)Index;
  const CHAR16 *Text = (const CHAR16 *)(UINTN)Item;
  GUI_WINDOW *List = Pc->Window;
  if (Text == nullptr || List == nullptr || List->Parent == nullptr) return;
  REPORT_CONTENT *Content = (REPORT_CONTENT *)BoxOf(List->Parent)->Content;
  CHAR16 First[GUI_TEXT_RESOLVE_CHARS];
  UINT32 N = 0;
  while (Text[N] != 0 && Text[N] != COLUMN_MARK && N + 1 < GUI_TEXT_RESOLVE_CHARS) {
    First[N] = Text[N];
    N++;
  }
  First[N] = 0;
  const INT32 Y = Row->Top + (Row->Bottom - Row->Top - LineHeight(&Pc->Font)) / 2;
  DrawText(Pc, Row->Left + 2, Y, First);
  const CHAR16 *Second = FindChar(Text, COLUMN_MARK);
  if (Second != nullptr && Content != nullptr) DrawText(Pc, Row->Left + Content->FirstColumnWidth, Y, Second + 1);
}

// Asks the advanced frame for the change report; the journal itself answers when no frame
// takes the request.
CHAR16 *FetchReport() {
  CHAR16 *Report = nullptr;
  UINTN Size = 0;
  GUI_WINDOW *Frame = gRootWindow != nullptr ? FindDescendant(gRootWindow, GUI_ADVANCED_FRAME_ID) : nullptr;
  if (Frame != nullptr) {
    GUI_MESSAGE Ask = {Frame, GUI_MSG_JOURNAL_REPORT, (UINT64)(UINTN)&Report, (UINT64)(UINTN)&Size, REPORT_ROWS, 0, 0,
                       GUI_RESULT_NOT_HANDLED};
    DispatchMessage(&Ask);
    if (Ask.Result == EFI_SUCCESS && Report != nullptr) return Report;
    if (Report != nullptr) FreePool(Report);
    Report = nullptr;
    Size = 0;
  }
  if (JournalFormatReport(&Report, &Size, REPORT_ROWS) == EFI_SUCCESS) return Report;
  if (Report != nullptr) FreePool(Report);
  return nullptr;
}

// The change list (content 1 and 3); its size in Size, nothing when no report is there.
VOID BuildChangeList(GUI_WINDOW *Box, GUI_MSGBOX_DATA *Data, INT32 X, INT32 Y, INT32 *Size) {
  Size[0] = Size[1] = 0;
  CHAR16 *Report = FetchReport();
  if (Report == nullptr) return;
  REPORT_CONTENT *Content = (REPORT_CONTENT *)AllocateZeroPool(sizeof(REPORT_CONTENT));
  UINT64 *Rows = (UINT64 *)AllocateZeroPool(REPORT_ROWS * sizeof(UINT64));
  if (Content == nullptr || Rows == nullptr) {
    DEBUG((DEBUG_ERROR, "MessageBox: no memory for the change list\n"));
    FreePool(Report);
    if (Content != nullptr) FreePool(Content);
    if (Rows != nullptr) FreePool(Rows);
    return;
  }
  Content->Report = Report;
  Data->Content = Content;
  GUI_FONT Font = MakeFont(ScaleY(MAIN_FONT), ThemeColour(98));
  INT32 Count = 0, SecondWidth = 0;
  for (CHAR16 *P = Report; *P != 0 && Count < REPORT_ROWS;) {
    Rows[Count++] = (UINT64)(UINTN)P;
    CHAR16 *End = P;
    while (*End != 0 && *End != u'\n') End++;
    const BOOLEAN More = *End != 0;
    *End = 0;
    CHAR16 *Mark = FindChar(P, COLUMN_MARK);
    INT32 FirstW = MeasureTextWidth(P, Mark != nullptr ? (UINTN)(Mark - P) : StringLength(P), &Font);
    INT32 SecondW = Mark != nullptr ? MeasureTextWidth(Mark + 1, StringLength(Mark + 1), &Font) : 0;
    if (FirstW > Content->FirstColumnWidth) Content->FirstColumnWidth = FirstW;
    if (SecondW > SecondWidth) SecondWidth = SecondW;
    if (!More) break;
    P = End + 1;
  }
  Content->FirstColumnWidth += ScaleX(8);
  INT32 LabelH = 0;
  if (ContentKind(Data->Flags) == GUI_MSGBOX_CONTENT_CHANGES) {
    GUI_WINDOW *Label = CreateLabel(GUI_MSGBOX_LABEL_ID, Box, X, Y, ScaleX(300), 0, (GUI_TEXT_REF)(UINTN)u" Last Modified");
    if (Label != nullptr) LabelH = Label->Rect.Bottom - Label->Rect.Top;
  }
  const INT32 RowH = ScaleY(25);
  INT32 ListH = Count * RowH + 4;
  if (ListH > ScaleY(LIST_MAX_H)) ListH = ScaleY(LIST_MAX_H);
  const INT32 ListW = Content->FirstColumnWidth + SecondWidth + ScaleX(24);
  GUI_WINDOW *List = CreateListBox(GUI_MSGBOX_LIST_ID, Box, X, Y + LabelH, ListW, ListH, Rows, Count);
  FreePool(Rows);
  if (List == nullptr) {
    DEBUG((DEBUG_ERROR, "MessageBox: the change list could not be made\n"));
    return;
  }
  SendMessage(List, GUI_MSG_LIST_SET_NO_SELECTION, 1, 0);
  SendMessage(List, GUI_MSG_LIST_SET_CALLBACKS, (UINT64)(UINTN)DrawReportRow, 0);
  if (gThemeIdOver20) {
    SendMessage4(List, GUI_MSG_LIST_SET_COLOURS, 0, 0, ThemeColour(75), ThemeColour(75));
  } else {
    SendMessage4(List, GUI_MSG_LIST_SET_COLOURS, 0xFFA0A0A0, 0xFF404040, 0xFF000000, 0xFF000000);
  }
  Size[0] = ListW;
  Size[1] = LabelH + ListH;
}

GUI_TEXT_REF CaptionOf(INT8 Code) {
  const MSGBOX_CAPTION &Caption = mCaptions[Code];
  return Caption.OwnId != 0 ? (GUI_TEXT_REF)(GUI_OWN_STRING_BASE | Caption.OwnId)
                            : (GUI_TEXT_REF)(UINTN)Caption.English;
}

// The left edge of a part Width wide centred under the title (on the window's middle, as
// the older look's frame and title are), kept inside the client area.
INT32 CentredLeft(GUI_WINDOW *Box, const GUI_RECT &Client, INT32 Width) {
  INT32 X = (Box->Rect.Right - Box->Rect.Left - Width) / 2;
  if (X + Width > Client.Right) X = Client.Right - Width;
  return X < Client.Left ? Client.Left : X;
}

// Places the buttons centred, Top their upper edge; the default button
// becomes the first-focus window.
VOID PlaceButtons(GUI_WINDOW *Box, GUI_MSGBOX_DATA *Data, INT32 Top) {
  GUI_WINDOW *Buttons[GUI_MSGBOX_MAX_CUSTOM];
  INT32 Count = 0, RowW = 0;
  for (GUI_WINDOW *C = Box->FirstChild; C != nullptr; C = C->Next) {
    if (C->Id >= GUI_MSGBOX_BUTTON_ID && C->Id < GUI_MSGBOX_BUTTON_ID + 0x10 && Count < GUI_MSGBOX_MAX_CUSTOM) {
      Buttons[Count++] = C;
    }
  }
  // Children are listed newest first; order them by creation (their ids grow with it only
  // for custom buttons, so keep the list's reverse).
  for (INT32 I = 0; I < Count / 2; I++) {
    GUI_WINDOW *T = Buttons[I];
    Buttons[I] = Buttons[Count - 1 - I];
    Buttons[Count - 1 - I] = T;
  }
  for (INT32 I = 0; I < Count; I++) RowW += (Buttons[I]->Rect.Right - Buttons[I]->Rect.Left) + (I > 0 ? ScaleX(GAP) : 0);
  GUI_RECT Client;
  GetDialogClientRect(Box, &Client);
  INT32 X = CentredLeft(Box, Client, RowW);
  for (INT32 I = 0; I < Count; I++) {
    INT32 Position[2] = {X, Top};
    SetWindowPos(Buttons[I], nullptr, Position, nullptr);
    X += (Buttons[I]->Rect.Right - Buttons[I]->Rect.Left) + ScaleX(GAP);
  }
  const INT32 Default = (INT32)((Data->Flags >> GUI_MSGBOX_DEFAULT_SHIFT) & 0xF);
  Data->DefaultButton = Default < Count ? Default : 0;
  if (Count > 0) DialogDataOf(Box)->FirstFocus = Buttons[Data->DefaultButton];
}

// Makes the buttons (unplaced); the row's width and height.
VOID MakeButtons(GUI_WINDOW *Box, GUI_MSGBOX_DATA *Data, INT32 *Size) {
  Size[0] = Size[1] = 0;
  INT32 Count = 0;
  if (Data->CustomCount > 0) {
    GUI_FONT Font = MakeFont(ScaleY(MAIN_FONT), ThemeColour(98));
    for (INT32 I = 0; I < Data->CustomCount; I++) {
      INT32 TextSize[2] = {0, 0};
      MeasureTextRef(Data->CustomTexts[I], &Font, TextSize);
      const INT32 W = TextSize[0] + ScaleX(CUSTOM_PAD);
      if (CreateDialogButton(GUI_MSGBOX_BUTTON_ID + (UINT32)I, Box, 0, 0, W, ScaleY(BUTTON_H), Data->CustomTexts[I]) != nullptr) {
        Size[0] += W + (Count++ > 0 ? ScaleX(GAP) : 0);
      }
    }
  } else if (ButtonSet(Data->Flags) < GUI_MSGBOX_FIRST_BUTTONLESS_SET) {
    for (const INT8 *Code = mButtonSets[ButtonSet(Data->Flags)]; *Code >= 0; Code++) {
      if (CreateDialogButton(GUI_MSGBOX_BUTTON_ID + (UINT32)*Code, Box, 0, 0, ScaleX(BUTTON_W), ScaleY(BUTTON_H),
                             CaptionOf(*Code)) != nullptr) {
        Size[0] += ScaleX(BUTTON_W) + (Count++ > 0 ? ScaleX(GAP) : 0);
      }
    }
  }
  if (Count > 0) Size[1] = ScaleY(BUTTON_H);
}

// Widths of the parts of the box's content, each laid out from the client's left edge.
struct CONTENT_WIDTHS {
  INT32 Text;  // the icon with the main text
  INT32 Second, Third, List;
};

// The box can be wider than its content (the theme's least dialog size): each part moves to
// the middle, as the button row is; a text's lines stay aligned in it.
VOID CentreContent(GUI_WINDOW *Box, GUI_MSGBOX_DATA *Data, const CONTENT_WIDTHS &Widths) {
  GUI_RECT Client;
  GetDialogClientRect(Box, &Client);
  auto ShiftFor = [Box, &Client](INT32 Width) { return Width > 0 ? CentredLeft(Box, Client, Width) - Client.Left : 0; };
  Data->IconX += ShiftFor(Widths.Text);
  Data->TextX += ShiftFor(Widths.Text);
  Data->SecondX += ShiftFor(Widths.Second);
  Data->ThirdX += ShiftFor(Widths.Third);
  Data->QrX += ShiftFor(Data->QrWidth);
  const struct {
    UINT32 Id;
    INT32 Shift;
  } Children[] = {{GUI_MSGBOX_QR_ID, ShiftFor(Data->QrWidth)},
                  {GUI_MSGBOX_LABEL_ID, ShiftFor(Widths.List)},
                  {GUI_MSGBOX_LIST_ID, ShiftFor(Widths.List)}};
  for (const auto &C : Children) {
    GUI_WINDOW *Child = FindChild(Box, C.Id);
    if (Child == nullptr || C.Shift == 0) continue;
    INT32 Position[2] = {Child->Rect.Left + C.Shift, Child->Rect.Top};
    SetWindowPos(Child, nullptr, Position, nullptr);
  }
}

VOID LayOutBox(GUI_WINDOW *Box, GUI_MSGBOX_DATA *Data) {
  GUI_RECT Client;
  GetDialogClientRect(Box, &Client);
  GUI_FONT Main = MakeFont(ScaleY(MAIN_FONT), ThemeColour(98));
  GUI_FONT Second = MakeFont(ScaleY(SECOND_FONT), ThemeColour(98));
  const UINT32 Wrap = (Data->Flags >> GUI_MSGBOX_WRAP_SHIFT) & 0xFF;
  const UINT32 Kind = ContentKind(Data->Flags);
  if (Wrap != 0) {
    if (Kind != GUI_MSGBOX_CONTENT_TABLE) WrapText(Data->Text, ScaleX((INT32)(MAIN_FONT * Wrap / 2)), &Main);
    WrapText(Data->SecondText, ScaleX((INT32)(MAIN_FONT * Wrap / 2)), &Second);
  }
  // Icon and main text.
  const UINT32 Icon = Data->Flags & GUI_MSGBOX_ICON_MASK;
  GUI_IMAGE *IconImage = nullptr;
  if (Icon >= 1 && Icon <= 3) {
    Data->IconImage = ICON_IMAGE_BASE + Icon;
    IconImage = GetThemeImageById(Data->IconImage, FALSE);
  }
  const INT32 IconW = IconImage != nullptr ? IconImage->Width : 0, IconH = IconImage != nullptr ? IconImage->Height : 0;
  INT32 TextSize[2];
  if (Kind == GUI_MSGBOX_CONTENT_TABLE) {
    Data->Content = BuildTable(Data->Text, &Main, TextSize);
    if (Data->Content == nullptr) MeasureLines(Data->Text, &Main, TextSize);
  } else {
    MeasureLines(Data->Text, &Main, TextSize);
  }
  const INT32 X0 = Client.Left, Gap = ScaleX(GAP);
  INT32 Y = Client.Top, Width = 0;
  CONTENT_WIDTHS Widths = {};
  if (IconImage != nullptr && (Data->Flags & GUI_MSGBOX_ICON_ABOVE) != 0) {
    Data->IconX = X0;
    Data->IconY = Y;
    Data->TextX = X0;
    Data->TextY = Y + IconH + ScaleY(GAP);
    Width = IconW > TextSize[0] ? IconW : TextSize[0];
    Y = Data->TextY + TextSize[1];
  } else {
    const INT32 RowH = IconH > TextSize[1] ? IconH : TextSize[1];
    Data->IconX = X0;
    Data->IconY = Y + (RowH - IconH) / 2;
    Data->TextX = X0 + (IconImage != nullptr ? IconW + Gap : 0);
    Data->TextY = Y + (RowH - TextSize[1]) / 2;
    Width = Data->TextX - X0 + TextSize[0];
    Y += RowH;
  }
  Widths.Text = Width;
  // Second text, QR code, third text.
  INT32 Size[2];
  if (Data->SecondText != nullptr && Data->SecondText[0] != 0) {
    MeasureLines(Data->SecondText, &Second, Size);
    Data->SecondX = X0;
    Data->SecondY = Y + ScaleY(GAP);
    Y = Data->SecondY + Size[1];
    Widths.Second = Size[0];
    if (Size[0] > Width) Width = Size[0];
  }
  if (Data->QrText != nullptr && Data->QrText[0] != 0) {
    INT32 QrSize[2] = {0, 0};
    GUI_WINDOW *Qr = CreateQrCodeImage(GUI_MSGBOX_QR_ID, Box, X0, Y, Data->QrText, QrSize);
    if (Qr != nullptr) {
      SetSkinFrame(Qr, GUI_SKIN_STATE_ALL, ThemeColour(46), 1);
      Data->QrWidth = QrSize[0];
      Data->QrHeight = QrSize[1];
      Data->QrX = X0;
      Data->QrY = Y + ScaleY(GAP);
      INT32 Position[2] = {Data->QrX, Data->QrY};
      SetWindowPos(Qr, nullptr, Position, nullptr);
      Y = Data->QrY + QrSize[1];
      if (QrSize[0] > Width) Width = QrSize[0];
    }
  }
  if (Data->ThirdText != nullptr && Data->ThirdText[0] != 0) {
    MeasureLines(Data->ThirdText, &Main, Size);
    Data->ThirdX = X0;
    Data->ThirdY = Y + ScaleY(GAP);
    Y = Data->ThirdY + Size[1];
    Widths.Third = Size[0];
    if (Size[0] > Width) Width = Size[0];
  }
  if (Kind == GUI_MSGBOX_CONTENT_CHANGES || Kind == GUI_MSGBOX_CONTENT_CHANGES_ONLY) {
    BuildChangeList(Box, Data, X0, Y + ScaleY(GAP), Size);
    if (Size[1] > 0) Y += ScaleY(GAP) + Size[1];
    Widths.List = Size[0];
    if (Size[0] > Width) Width = Size[0];
  }
  INT32 Row[2];
  MakeButtons(Box, Data, Row);
  if (Row[0] > Width) Width = Row[0];
  // The buttons stand clear of the text above them.
  const INT32 ButtonTop = Y + (Row[1] > 0 ? ScaleY(BUTTON_ROW_GAP) : 0);
  FitDialog(Box, (UINT64)(UINT32)Width | (UINT64)(UINT32)(ButtonTop + Row[1] - Client.Top) << 32);
  CentreContent(Box, Data, Widths);
  PlaceButtons(Box, Data, ButtonTop);
  if (Data->Timeout > 0) {
    Data->TimerId = SetTimer(Box, COUNT_DOWN_MS);
    if (Data->TimerId == GUI_TIMER_NONE) DEBUG((DEBUG_ERROR, "MessageBox: no timer for the count-down\n"));
  }
}

VOID PaintBox(GUI_MESSAGE *Message, GUI_WINDOW *Box, GUI_MSGBOX_DATA *Data) {
  PAINT_SCOPE Paint(Message);
  if (!Paint) return;
  GUI_PAINT_CONTEXT *Pc = Paint.Get();
  if (Data->IconImage != 0) {
    GUI_IMAGE *Icon = GetThemeImageById(Data->IconImage, FALSE);
    if (Icon != nullptr) DrawImage(Pc, Icon, Data->IconX, Data->IconY, GUI_ROP_BLEND);
  }
  SetPaintFont(Pc, 0, ScaleY(MAIN_FONT), ThemeColour(98));
  if (Data->ThirdText != nullptr) DrawLines(Pc, Data->ThirdX, Data->ThirdY, Data->ThirdText);
  if (Data->Text != nullptr) {
    if (ContentKind(Data->Flags) == GUI_MSGBOX_CONTENT_TABLE && Data->Content != nullptr) {
      const TABLE_CONTENT *Table = (const TABLE_CONTENT *)Data->Content;
      CHAR16 Cell[GUI_TEXT_RESOLVE_CHARS];
      const INT32 Rows = TableRowCount(Data->Text);
      for (INT32 R = 0; R < Rows; R++) {
        for (INT32 C = 0; C < Table->Columns && TableCell(Data->Text, R, C, Cell, GUI_TEXT_RESOLVE_CHARS); C++) {
          DrawText(Pc, Data->TextX + Table->ColumnX[C], Data->TextY + R * Table->RowHeight, Cell);
        }
      }
    } else if (Data->TimerId != 0 && Data->TimerId != GUI_TIMER_NONE) {
      CHAR16 *Shown = (CHAR16 *)AllocatePool(GUI_MSGBOX_TEXT_CHARS * sizeof(CHAR16));
      if (Shown != nullptr) {
        FormatCountDown(Data->Text, Data->Timeout, Shown, GUI_MSGBOX_TEXT_CHARS);
        DrawLines(Pc, Data->TextX, Data->TextY, Shown);
        FreePool(Shown);
      }
    } else {
      DrawLines(Pc, Data->TextX, Data->TextY, Data->Text);
    }
  }
  if (Data->SecondText != nullptr) {
    SetPaintFontSize(Pc, ScaleY(SECOND_FONT));
    DrawLines(Pc, Data->SecondX, Data->SecondY, Data->SecondText);
  }
}

VOID FreeBoxData(GUI_MSGBOX_DATA *Data) {
  if (Data->Content != nullptr && ContentKind(Data->Flags) != GUI_MSGBOX_CONTENT_TABLE) {
    REPORT_CONTENT *Content = (REPORT_CONTENT *)Data->Content;
    if (Content->Report != nullptr) FreePool(Content->Report);
  }
  VOID **Owned[] = {(VOID **)&Data->Text, (VOID **)&Data->SecondText, (VOID **)&Data->ThirdText,
                    (VOID **)&Data->QrText, &Data->Content};
  for (VOID **Cell : Owned) {
    if (*Cell != nullptr) FreePool(*Cell);
    *Cell = nullptr;
  }
}

// The button a key letter stands for when that button is shown.
GUI_WINDOW *LetterButton(GUI_WINDOW *Box, const GUI_MSGBOX_DATA *Data, CHAR16 Ch) {
  if (Data->CustomCount > 0) return nullptr;
  INT32 Code;
  switch (CharToLowerCase(Ch)) {
    case u'o': Code = 0; break;
    case u'c': Code = 1; break;
    case u'y': Code = 2; break;
    case u'n': Code = 3; break;
    default: return nullptr;
  }
  return FindChild(Box, GUI_MSGBOX_BUTTON_ID + (UINT32)Code);
}

GUI_WINDOW *DefaultButton(GUI_WINDOW *Box) {
  GUI_WINDOW *First = DialogDataOf(Box)->FirstFocus;
  return First != nullptr && IsWindowAlive(First) ? First : nullptr;
}

// Creates the box (not yet run); NULL when it cannot be made (the texts are freed then).
GUI_WINDOW *MakeMessageBox(GUI_TEXT_REF Title, GUI_MSGBOX_INIT *Init, UINT16 ClassId) {
  GUI_WINDOW *Parent = DialogParent();
  VOID *Block = Parent != nullptr ? AllocClassInitData(ClassId) : nullptr;
  if (Block == nullptr) {
    DEBUG((DEBUG_ERROR, "MessageBox: no parent or no memory for the box\n"));
    FreeBoxData(&Init->Box);
    return nullptr;
  }
  CopyMem(GetClassData(Block, GUI_CLASS_DIALOG), &Init->Dialog, sizeof(Init->Dialog));
  CopyMem(GetClassData(Block, GUI_CLASS_MESSAGE_BOX), &Init->Box, sizeof(Init->Box));
  GUI_WINDOW *Box = CreateWindow(GUI_MESSAGE_BOX_ID, Parent, 0, 0, ScaleX((INT32)GetThemeMetric(7, 487)),
                                 ScaleY((INT32)GetThemeMetric(8, 243)), Title, 0, ClassId, Block);
  if (Box == nullptr) {
    DEBUG((DEBUG_ERROR, "MessageBox: the window could not be made\n"));
    FreeBoxData(&Init->Box);
  }
  return Box;
}

// Creates and runs the box; the answer.
INT64 RunMessageBox(GUI_TEXT_REF Title, GUI_MSGBOX_INIT *Init, UINT16 ClassId) {
  GUI_WINDOW *Box = MakeMessageBox(Title, Init, ClassId);
  if (Box == nullptr) return GUI_MSGBOX_CANCEL;
  GUI_MSGBOX_DATA *Data = BoxOf(Box);
  RunModal(Box);
  // The destroyed window's record stays readable until its slot is reused.
  return ClassId == GUI_CLASS_KEY_PROMPT ? (INT64)Box->Value : Data->Result;
}

// A pool copy of a text reference in a message-box buffer; NULL for none.
CHAR16 *BoxText(GUI_TEXT_REF Text) {
  if (Text == 0) return nullptr;
  CHAR16 *Buffer = (CHAR16 *)AllocateZeroPool(GUI_MSGBOX_TEXT_CHARS * sizeof(CHAR16));
  if (Buffer != nullptr) ResolveText(Text, Buffer, GUI_MSGBOX_TEXT_CHARS);
  return Buffer;
}

VOID PrepareInit(GUI_MSGBOX_INIT *Init, GUI_TEXT_REF Text, UINT32 Flags, INT32 ButtonCount, GUI_TEXT_REF *ButtonTexts,
                 INT32 TimeoutSeconds) {
  ZeroMem(Init, sizeof(*Init));
  Init->Box.Text = BoxText(Text);
  if (Init->Box.Text == nullptr) Init->Box.Text = (CHAR16 *)AllocateZeroPool(GUI_MSGBOX_TEXT_CHARS * sizeof(CHAR16));
  Init->Box.Flags = Flags;
  Init->Box.Result = GUI_MSGBOX_CANCEL;
  Init->Box.Timeout = TimeoutSeconds > 0 ? TimeoutSeconds : 0;
  if (ButtonTexts != nullptr && ButtonCount > 0) {
    Init->Box.CustomCount = ButtonCount < GUI_MSGBOX_MAX_CUSTOM ? ButtonCount : GUI_MSGBOX_MAX_CUSTOM;
    for (INT32 I = 0; I < Init->Box.CustomCount; I++) Init->Box.CustomTexts[I] = ButtonTexts[I];
  }
}

}  // namespace

VOID FormatCountDown(const CHAR16 *Text, INT32 Seconds, CHAR16 *Out, UINTN OutChars) {
  if (Out == nullptr || OutChars == 0) return;
  UINTN N = 0;
  BOOLEAN Placed = FALSE;
  for (const CHAR16 *P = Text; P != nullptr && *P != 0 && N + 1 < OutChars; P++) {
    if (P[0] == u'%' && P[1] == u'%') {
      Out[N++] = u'%';
      P++;
    } else if (!Placed && P[0] == u'%' && P[1] == u'd') {
      CHAR16 Number[16];
      UnicodeSPrint(Number, sizeof(Number), u"%d", Seconds);
      for (const CHAR16 *D = Number; *D != 0 && N + 1 < OutChars; D++) Out[N++] = *D;
      Placed = TRUE;
      P++;
    } else {
      Out[N++] = *P;
    }
  }
  Out[N] = 0;
}

UINT64 EFIAPI MessageBoxProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Box = MessageWindow(Message);
  if (Box == nullptr || Box == gRootWindow) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_MSGBOX_DATA *Data = BoxOf(Box);
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      CallParentClass(GUI_CLASS_MESSAGE_BOX, Message);
      LayOutBox(Box, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_TIMER:
      if ((UINT32)Message->Param1 != Data->TimerId || Data->Timeout <= 0) break;
      CallParentClass(GUI_CLASS_MESSAGE_BOX, Message);
      InvalidateRect(Box, nullptr, FALSE);
      if (--Data->Timeout <= 0) {
        // With custom buttons the preset 1 would read as custom button 1.
        if (Data->CustomCount > 0) Data->Result = GUI_MSGBOX_DISMISSED;
        CloseDialog(Box);
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_PAINT:
      CallParentClass(GUI_CLASS_MESSAGE_BOX, Message);
      PaintBox(Message, Box, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_ACTIVATE:
      // Boxes without buttons have no close box (the button set, not the whole flag word).
      if (Data->CustomCount == 0 && ButtonSet(Data->Flags) >= GUI_MSGBOX_FIRST_BUTTONLESS_SET) {
        SendMessage(Box, GUI_MSG_DIALOG_SET_CLOSE_BOX, 0, 0);
      }
      break;
    case GUI_MSG_COMMAND: {
      const UINT32 Id = (UINT32)Message->Param1;
      if (Id == GUI_DIALOG_CLOSE_BOX_ID) {
        Data->Result = Data->CustomCount > 0 ? GUI_MSGBOX_DISMISSED : GUI_MSGBOX_CANCEL;
        break;
      }
      if (Id >= GUI_MSGBOX_BUTTON_ID && Id < GUI_MSGBOX_BUTTON_ID + 0x10 && FindChild(Box, Id) != nullptr) {
        const UINT32 Code = Id - GUI_MSGBOX_BUTTON_ID;
        Data->Result = Data->CustomCount > 0 ? (INT32)Code : (Code < 7 ? mAnswers[Code] : (INT32)Code);
        CloseDialog(Box);
        return AnswerWith(Message, 0);
      }
      break;
    }
    case GUI_MSG_CHILD_KEY: {
      const UINT32 Key = (UINT32)Message->Param2;
      GUI_WINDOW *Target = nullptr;
      if (Key == GUI_KEY_ENTER) {
        Target = DefaultButton(Box);
      } else if (Key == GUI_KEY_ESC) {
        if (Data->CustomCount > 0) Data->Result = GUI_MSGBOX_DISMISSED;
        break;
      } else if ((Key >> 16) == 0) {
        Target = LetterButton(Box, Data, (CHAR16)Key);
      }
      if (Target != nullptr) {
        PostMessage(Box, GUI_MSG_COMMAND, Target->Id, 0);
        return AnswerWith(Message, 0);
      }
      break;
    }
    case GUI_MSG_DESTROY:
      if (Data->TimerId != 0 && Data->TimerId != GUI_TIMER_NONE) KillTimer(Data->TimerId);
      Data->TimerId = 0;
      FreeBoxData(Data);
      break;
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

UINT64 EFIAPI KeyPromptProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Prompt = MessageWindow(Message);
  if (Prompt == nullptr || Prompt == gRootWindow) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      CallParentClass(GUI_CLASS_KEY_PROMPT, Message);
      Prompt->Flags |= GUI_WINDOW_FLAG_FOCUSABLE;
      DialogDataOf(Prompt)->FirstFocus = Prompt;
      return AnswerWith(Message, 0);
    case GUI_MSG_KEY:
      if (Message->Param1 == 0) return AnswerWith(Message, 0);  // a shift key alone is no answer
      Prompt->Value = Message->Param1 + Message->Param2;
      CloseDialog(Prompt);
      return AnswerWith(Message, 0);
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

INT64 EFIAPI MessageBoxEx(GUI_TEXT_REF Text, GUI_TEXT_REF Title, UINT32 Flags, INT32 ButtonCount,
                          GUI_TEXT_REF *ButtonTexts, INT32 TimeoutSeconds) {
  GUI_MSGBOX_INIT Init;
  PrepareInit(&Init, Text, Flags, ButtonCount, ButtonTexts, TimeoutSeconds);
  return RunMessageBox(Title, &Init, GUI_CLASS_MESSAGE_BOX);
}

GUI_WINDOW *CreateMessageBox(GUI_TEXT_REF Text, GUI_TEXT_REF Title, UINT32 Flags, INT32 ButtonCount,
                             GUI_TEXT_REF *ButtonTexts, INT32 TimeoutSeconds) {
  GUI_MSGBOX_INIT Init;
  PrepareInit(&Init, Text, Flags, ButtonCount, ButtonTexts, TimeoutSeconds);
  return MakeMessageBox(Title, &Init, GUI_CLASS_MESSAGE_BOX);
}

INT64 EFIAPI MessageBox(GUI_TEXT_REF Text, GUI_TEXT_REF Title, UINT32 Flags) {
  return MessageBoxEx(Text, Title, Flags, 0, nullptr, 0);
}

INT64 EFIAPI MessageBoxWithTimeout(GUI_TEXT_REF Text, GUI_TEXT_REF Title, UINT32 Flags, INT32 TimeoutSeconds) {
  return MessageBoxEx(Text, Title, Flags, 0, nullptr, TimeoutSeconds);
}

INT64 EFIAPI MessageBoxDetails(GUI_TEXT_REF Text, GUI_TEXT_REF Title, UINT32 Flags, GUI_TEXT_REF SecondText,
                               GUI_TEXT_REF ThirdText, const CHAR8 *QrText) {
  GUI_MSGBOX_INIT Init;
  if (((Flags >> GUI_MSGBOX_WRAP_SHIFT) & 0xFF) == 0) Flags |= DETAILS_WRAP << GUI_MSGBOX_WRAP_SHIFT;
  PrepareInit(&Init, Text, Flags, 0, nullptr, 0);
  Init.Box.SecondText = BoxText(SecondText);
  Init.Box.ThirdText = BoxText(ThirdText);
  const UINTN QrLength = QrText != nullptr ? AsciiStrnLenS(QrText, GUI_MSGBOX_TEXT_CHARS) : 0;
  if (QrLength > 0) {
    Init.Box.QrText = (CHAR8 *)AllocateZeroPool(QrLength + 1);
    if (Init.Box.QrText != nullptr) CopyMem(Init.Box.QrText, QrText, QrLength);
  }
  return RunMessageBox(Title, &Init, GUI_CLASS_MESSAGE_BOX);
}

UINT64 EFIAPI ShowKeyPrompt(GUI_TEXT_REF Text) {
  GUI_MSGBOX_INIT Init;
  PrepareInit(&Init, Text, 0x60, 0, nullptr, 0);
  INT64 Key = RunMessageBox(0, &Init, GUI_CLASS_KEY_PROMPT);
  return Key == GUI_MSGBOX_CANCEL ? 0 : (UINT64)Key;
}

}  // namespace setup_gui

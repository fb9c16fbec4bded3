// The SPD information dialog: the engine's information page as a table, one module at a
// time, chosen on a row of tabs (a radio group; Left and Right step through it; Esc, Enter or
// its "Ok" button close the dialog). Owners may set the dialog's and the tabs' skins.
#include "features/feature_windows.h"
#include "features/feature_dialogs.h"
#include "features/feature_page_common.h"
#include "features/features_state.h"
#include "features/spd_info.h"
#include "front_end/question_access.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_controls.h"
#include "setup_gui/gui_message.h"
#include "setup_gui/setup_host_services.h"
#include "toolkit/control_common.h"
#include "toolkit/focus.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/host_services.h"
#include "toolkit/image_draw.h"
#include "toolkit/image_ref.h"
#include "toolkit/message.h"
#include "toolkit/paint.h"
#include "toolkit/radio_group.h"
#include "toolkit/skins.h"
#include "toolkit/theme.h"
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
constexpr GUI_COLOUR COLOUR_TAB_HOT = 0xFFFFD800;
constexpr UINT32 TAB_GROUP_ID = 256;
constexpr INT32 TAB_TOP = 4;           // the tab row's top, the title's top 8 units below it
constexpr INT32 TITLE_TOP = 12;
constexpr INT32 FIRST_ROW_TOP = 84;    // the first label row when the tabs take one row
constexpr UINT32 TABS_PER_ROW = 4;     // more modules: the tab group is 9/2 tabs wide
constexpr UINTN THEME_COLOUR_TEXT = 98;
constexpr UINTN THEME_COLOUR_TAB = 104;
constexpr UINTN THEME_COLOUR_TAB_HOT = 108;
constexpr UINT32 THEME_IMAGE_TAB_ICON = 2110;
constexpr UINT16 SKIN_UNCHANGED = 0xFFFF;
// The owner's skin setters: the dialog's own (Param1 background, Param2 line, Param3 text,
// Param4 the two row skins, low and high 16 bits), and the tab group's (as 640-643).
constexpr UINT64 SPD_INFO_MSG_SET_SKINS = 2592;
constexpr UINT64 SPD_INFO_MSG_TAB_SKIN_FIRST = 2594;
constexpr UINT64 SPD_INFO_MSG_TAB_SKIN_LAST = 2597;

// The dialog's skins (InternSkin indices, 0 = not set).
struct SPD_INFO_SKINS {
  UINT16 Background;
  UINT16 Line;
  UINT16 Text;
  UINT16 Row[2];
};

struct SPD_INFO_DIALOG {
  UINT32 Rows;
  UINT32 Heading;
  UINT32 Modules;
  UINT32 Columns;
  SPD_INFO_ROW *Row[SPD_INFO_ROWS_MAX];
  // Measured in pixels at creation: the widest label, value and cell, the title, the tab
  // group's width, and the top of the first label row (below the tabs).
  INT32 LabelWidth;
  INT32 ValueWidth;
  INT32 CellWidth;
  INT32 TitleWidth;
  INT32 TabsWidth;
  INT32 FirstRowTop;
  SPD_INFO_SKINS Skins;
};

// The tab last chosen, kept while the setup program runs.
UINT32 &mSelectedModule = gFeaturesState.SpdSelectedModule;
// The tab group's class: a radio group that tells the dialog the tab chosen.
UINT16 &mTabGroupClass = gFeaturesState.SpdTabGroupClass;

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

INT32 TabLeft(const SPD_INFO_DIALOG *D) { return ScaleX(MARGIN) + D->TitleWidth + ScaleX(COLUMN_GAP); }
INT32 RowTop(const SPD_INFO_DIALOG *D, UINT32 Row) { return D->FirstRowTop + ScaleY(ROW_HEIGHT) * (INT32)(Row - 1); }

INT32 ColumnStep(const SPD_INFO_DIALOG *D) { return D->CellWidth + ScaleX(CELL_GAP); }

// The content's width in pixels: the title row with its tabs, the label-and-value rows and
// the table rows (label, gap, the columns), whichever is widest, with the margins.
INT32 ContentWidth(const SPD_INFO_DIALOG *D) {
  INT32 Width = TabLeft(D) + D->TabsWidth + ScaleX(MARGIN);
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

const GUI_SKIN *SkinOf(UINT16 Index) { return Index != 0 ? GetSkin(Index) : NULL; }

// The tab group: the radio group's own handling, and the tab chosen told to the dialog.
UINT64 EFIAPI SpdTabGroupProc(GUI_MESSAGE *Message) {
  return feature_page::PassRadioChoiceToParent(Message, mTabGroupClass) ? Message->Result : GUI_RESULT_PASS_TO_PARENT_CLASS;
}

using feature_page::ThemeColourOr;

// One tab per module, the remembered one chosen: theme colour 104, 108 when hovered or chosen,
// the theme's icon 2110 where it has one. The tabs take one row, or, with more than four
// modules, a group 9/2 tabs wide, so that they wrap; the first label row goes below them.
VOID BuildTabs(GUI_WINDOW *Window, SPD_INFO_DIALOG *D) {
  D->FirstRowTop = ScaleY(FIRST_ROW_TOP);
  if (D->Modules == 0) return;
  const INT32 Screen = (INT32)ScreenWidth(gCurrentScreenSize);
  GUI_WINDOW *Group = CreateWindow(TAB_GROUP_ID, Window, TabLeft(D), ScaleY(TAB_TOP), Screen > 0 ? Screen : ScaleX(1920),
                                   ScaleY(32), 0, GUI_WINDOW_FLAG_VISIBLE, mTabGroupClass, NULL);
  if (Group == NULL) {
    DEBUG((DEBUG_ERROR, "SpdInfo: the tab group was not created\n"));
    return;
  }
  Group->Value = (UINT64)-1;
  for (UINT32 m = 0; m < D->Modules && m < GUI_RADIO_GROUP_MAX_BUTTONS; m++) {
    if (SendMessage(Group, GUI_MSG_RADIO_ADD_ITEM, (GUI_TEXT_REF)(UINTN)SpdInfoField(D->Row[0], m + 1), 0) != m) {
      DEBUG((DEBUG_ERROR, "SpdInfo: tab %u was not added\n", m));
      break;
    }
  }
  SendMessage(Group, GUI_MSG_SET_TEXT_COLOUR, GUI_SKIN_STATE_ALL, ThemeColourOr(THEME_COLOUR_TAB, COLOUR_TEXT));
  SendMessage(Group, GUI_MSG_SET_TEXT_COLOUR, GUI_STATE_HOVER, ThemeColourOr(THEME_COLOUR_TAB_HOT, COLOUR_TAB_HOT));
  SendMessage(Group, GUI_MSG_SET_TEXT_COLOUR, GUI_STATE_CHECKED, ThemeColourOr(THEME_COLOUR_TAB_HOT, COLOUR_TAB_HOT));
  if (GetThemeImage(THEME_IMAGE_TAB_ICON) != NULL) SendMessage(Group, GUI_MSG_SET_ICON_IMAGE, GUI_SKIN_STATE_ALL, THEME_IMAGE_TAB_ICON);
  // Laid out on the wide group: the width of one row of tabs.
  LayOutRadioGroup(Group);
  INT32 OneRow = 0;
  for (GUI_WINDOW *Tab = Group->FirstChild; Tab != NULL; Tab = Tab->Next) {
    if (Tab->Rect.Right > OneRow) OneRow = Tab->Rect.Right;
  }
  OneRow += ScaleX(6);
  const INT32 Tabs = (INT32)(D->Modules < GUI_RADIO_GROUP_MAX_BUTTONS ? D->Modules : GUI_RADIO_GROUP_MAX_BUTTONS);
  INT32 Size[2] = {D->Modules > TABS_PER_ROW ? 9 * (OneRow / Tabs) / 2 : OneRow + 1, ScaleY(32)};
  SetWindowPos(Group, NULL, NULL, Size);
  LayOutRadioGroup(Group);
  D->TabsWidth = Group->Rect.Right - Group->Rect.Left;
  if (Group->Rect.Bottom + ScaleY(8) > D->FirstRowTop) D->FirstRowTop = Group->Rect.Bottom + ScaleY(8);
  SendMessage(Group, GUI_MSG_LIST_SELECT, mSelectedModule < (UINT32)Tabs ? mSelectedModule : 0, 0);
}

GUI_WINDOW *TabGroupOf(GUI_WINDOW *Window) { return FindChild(Window, TAB_GROUP_ID); }

// The owner's skins for the dialog: each word 0xFFFF leaves its skin as it is.
VOID SetDialogSkins(GUI_WINDOW *Window, SPD_INFO_DIALOG *D, const GUI_MESSAGE *Message) {
  const UINT64 Words[5] = {Message->Param1, Message->Param2, Message->Param3, Message->Param4 & 0xFFFF,
                           (Message->Param4 >> 16) & 0xFFFF};
  UINT16 *Slots[5] = {&D->Skins.Background, &D->Skins.Line, &D->Skins.Text, &D->Skins.Row[0], &D->Skins.Row[1]};
  for (UINT32 i = 0; i < 5; i++) {
    if ((UINT16)Words[i] != SKIN_UNCHANGED) *Slots[i] = (UINT16)Words[i];
  }
  InvalidateRect(Window, NULL, FALSE);
}

VOID PaintDialog(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Window) {
  GUI_RECT Box = ClientBox(Window);
  SPD_INFO_DIALOG *D = DialogOf(Window);
  const GUI_SKIN *Background = D != NULL ? SkinOf(D->Skins.Background) : NULL;
  FillRect(Pc, &Box, COLOUR_BACKGROUND);
  if (Background != NULL) DrawSkinStretched(Pc, Background, &Box);
  if (D == NULL || D->Rows == 0) return;
  const GUI_SKIN *Text = SkinOf(D->Skins.Text);
  const GUI_COLOUR Ink = Text != NULL && Text->Colour != 0 ? Text->Colour : COLOUR_TEXT;
  SetPaintFont(Pc, 0, ScaleY(TEXT_SIZE), Ink);
  DrawText(Pc, ScaleX(MARGIN), ScaleY(TITLE_TOP), SpdInfoField(D->Row[0], 0));
  // Row grounds alternate between the two row skins; a line skin separates the rows after
  // the first; each only when set.
  const GUI_SKIN *Line = SkinOf(D->Skins.Line);
  for (UINT32 r = 1; r < D->Rows; r++) {
    GUI_RECT Band = {Box.Left, RowTop(D, r) - ScaleY(2), Box.Right, RowTop(D, r) + ScaleY(ROW_HEIGHT) - ScaleY(2)};
    const GUI_SKIN *Ground = SkinOf(D->Skins.Row[(r - 1) % 2]);
    if (Ground != NULL) DrawSkinStretched(Pc, Ground, &Band);
    if (Line != NULL && r > 1) DrawSkinEdge(Pc, Line, &Band, 1);
  }
  CHAR16 Cell[CELL_CHARS];
  // Values right-aligned at the value column; table columns right-aligned from the right edge.
  const INT32 ValueRight = ScaleX(MARGIN) + D->LabelWidth + ScaleX(COLUMN_GAP) + D->ValueWidth;
  const INT32 TableRight = Box.Right - ScaleX(MARGIN);
  const UINT32 Columns = TableColumns(D);
  for (UINT32 r = 1; r < D->Rows; r++) {
    const INT32 Y = RowTop(D, r);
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
      SPD_INFO_DIALOG *D = DialogOf(Window);
      if (D != NULL) {
        // By default only the text skin is set: the theme's window text colour.
        D->Skins.Text = InternSkin(NULL, ThemeColourOr(THEME_COLOUR_TEXT, COLOUR_TEXT), 0);
        if (D->Rows > 0) BuildTabs(Window, D);
      }
      // The "Ok" button centred below the table; the dialog's height fits it with a margin.
      const INT32 TableBottom = D != NULL && D->Rows > 0 ? RowTop(D, D->Rows) : ScaleY(FIRST_ROW_TOP);
      INT32 OkTop = TableBottom + ScaleY(MARGIN);
      if (OkTop + ScaleY(OK_HEIGHT + MARGIN) > ScaleY(DIALOG_HEIGHT)) OkTop = ScaleY(DIALOG_HEIGHT - OK_HEIGHT - MARGIN);
      // As wide as its content, at least the button with its margins, at most the screen.
      const INT32 Screen = (INT32)ScreenWidth(gCurrentScreenSize);
      INT32 Width = D != NULL && D->Rows > 0 ? ContentWidth(D) : 0;
      if (Width < ScaleX(OK_WIDTH + 2 * MARGIN)) Width = ScaleX(OK_WIDTH + 2 * MARGIN);
      if (Screen > 0 && Width > Screen) Width = Screen;
      INT32 Size[2] = {Width, OkTop + ScaleY(OK_HEIGHT + MARGIN)};
      INT32 Position[2] = {((INT32)ScreenWidth(gCurrentScreenSize) - Size[0]) / 2,
                           ((INT32)ScreenHeight(gCurrentScreenSize) - Size[1]) / 2};
      SetWindowPos(Window, NULL, Position, Size);
      if (CreateButton(OK_BUTTON_ID, Window, (Width - ScaleX(OK_WIDTH)) / 2, OkTop, ScaleX(OK_WIDTH),
                       ScaleY(OK_HEIGHT), OK_TEXT) == NULL) {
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
    case GUI_MSG_CHILD_VALUE_CHANGED: {
      SPD_INFO_DIALOG *D = DialogOf(Window);
      if ((UINT32)Message->Param1 != TAB_GROUP_ID || D == NULL) return GUI_RESULT_PASS_TO_PARENT_CLASS;
      if (Message->Param2 < D->Modules) mSelectedModule = (UINT32)Message->Param2;
      InvalidateRect(Window, NULL, FALSE);
      return AnswerWith(Message, 0);
    }
    case SPD_INFO_MSG_SET_SKINS: {
      SPD_INFO_DIALOG *D = DialogOf(Window);
      if (D == NULL) {
        DEBUG((DEBUG_ERROR, "SpdInfo: skins set on a dialog without data\n"));
        return AnswerWith(Message, EFI_NOT_READY);
      }
      SetDialogSkins(Window, D, Message);
      return AnswerWith(Message, 0);
    }
    case SPD_INFO_MSG_TAB_SKIN_FIRST:
    case SPD_INFO_MSG_TAB_SKIN_FIRST + 1:
    case SPD_INFO_MSG_TAB_SKIN_FIRST + 2:
    case SPD_INFO_MSG_TAB_SKIN_LAST: {
      GUI_WINDOW *Tabs = TabGroupOf(Window);
      if (Tabs == NULL) {
        DEBUG((DEBUG_ERROR, "SpdInfo: no tab group for a skin\n"));
        return AnswerWith(Message, EFI_NOT_FOUND);
      }
      return AnswerWith(Message, SendMessage(Tabs, GUI_MSG_SET_TEXT_SKIN + (Message->Message - SPD_INFO_MSG_TAB_SKIN_FIRST),
                                             Message->Param1, Message->Param2));
    }
    case GUI_MSG_CLOSE_REQUEST:
      // Esc while the focus is outside the dialog (the global hot key asks the modal window).
      PostMessage(Window, GUI_MSG_DESTROY_SELF, 0, 0);
      return AnswerWith(Message, 0);
    case GUI_MSG_KEY: {
      SPD_INFO_DIALOG *D = DialogOf(Window);
      const UINT32 Key = (UINT32)Message->Param1;
      if ((Key == GUI_KEY_LEFT || Key == GUI_KEY_RIGHT) && D != NULL && D->Modules != 0) {
        const UINT32 Next = (mSelectedModule + (Key == GUI_KEY_RIGHT ? 1 : D->Modules - 1)) % D->Modules;
        // The tab group shows the choice and tells it back; without it the dialog keeps it.
        GUI_WINDOW *Tabs = TabGroupOf(Window);
        if (Tabs != NULL) SendMessage(Tabs, GUI_MSG_LIST_SELECT, Next, 0);
        mSelectedModule = Next;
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
    return Status;
  }
  Status = RegisterDynamicClass(SpdTabGroupProc, GUI_CLASS_RADIO_GROUP, 0, &mTabGroupClass);
  if (EFI_ERROR(Status) && Status != EFI_ALREADY_STARTED) {
    DEBUG((DEBUG_ERROR, "SpdInfo: registering the tab group failed: %r\n", Status));
    return Status;
  }
  return EFI_SUCCESS;
}

}  // namespace setup_gui

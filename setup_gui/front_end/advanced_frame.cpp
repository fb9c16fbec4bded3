// The advanced frame and its parts (see advanced_frame.h).
#include "front_end/advanced_frame.h"
#include "features/loadline_chart.h"

#include "front_end/dialog_calls.h"
#include "front_end/engine_popups.h"
#include "front_end/front_end_state.h"
#include "front_end/host_bridge.h"
#include "front_end/journal.h"
#include "front_end/option_popup_list.h"
#include "front_end/page_view.h"
#include "front_end/password_dialogs.h"
#include "front_end/question_access.h"
#include "front_end/root_window.h"
#include "front_end/session.h"
#include "front_end/value_popups.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/print.h"
#include "library/uefi_lib.h"
#include "setup_companion/companion_page_protocol.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_message.h"
#include "toolkit/focus.h"
#include "toolkit/font.h"
#include "toolkit/gui_seams.h"
#include "toolkit/host_services.h"
#include "toolkit/message.h"
#include "toolkit/paint.h"
#include "toolkit/raster_window.h"
#include "toolkit/text.h"
#include "toolkit/timer.h"
#include "toolkit/utility_date.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {
namespace {

constexpr GUI_COLOUR PART_COLOUR = 0xFF2B3A48, PART_SELECTED_COLOUR = 0xFF3C6E96,
                     TEXT_COLOUR = 0xFFFFFFFF, HELP_COLOUR = 0xFFC8D2DC,
                     FOCUS_ROW_COLOUR = 0xFF3C6E96, GRAYED_COLOUR = 0xFF808080,
                     LIST_COLOUR = 0xFF1A242E;
constexpr INT32 FONT_SIZE = 24, ROW_HEIGHT = 32;
constexpr INT32 TAB_SPAN = 1840, TAB_X = 40, TAB_Y = 108, TAB_WIDTH = 200, TAB_HEIGHT = 56;
constexpr UINT32 CLOCK_INTERVAL_MS = 499;
constexpr UINTN TEXT_CHARS = 128;
constexpr const CHAR16 *WEEKDAYS[7] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                        u"Thursday", u"Friday", u"Saturday"};
constexpr UINT32 MONITOR_REFRESH_MS = 500, MONITOR_SLOW_REFRESH_MS = 1200;

UINT16 &mPartClass = gFrontEndState.PartClassId;
// Tab and path-bar titles: the parts show these buffers, which live as long as the program.
CHAR16 (&mTabTitles)[GUI_ADVANCED_MAX_TABS][64] = gFrontEndState.TabTitles;
CHAR16 (&mPathTitles)[PAGE_VIEW_HISTORY_MAX + 1][64] = gFrontEndState.PathTitles;
constexpr INT32 PATH_Y = 168, PATH_X = 45, PATH_HEIGHT = 28, PATH_GAP = 4;
UINT16 &mClockClass = gFrontEndState.ClockClassId;
CHAR16 (&mLanguageLabel)[9] = gFrontEndState.LanguageLabel;

GUI_ADVANCED_FRAME_DATA *FrameData(GUI_WINDOW *Frame) {
  return Frame == NULL ? NULL : (GUI_ADVANCED_FRAME_DATA *)GetWindowClassData(Frame, GUI_CLASS_ADVANCED_FRAME);
}

VOID PaintTextBox(GUI_MESSAGE *Message, GUI_COLOUR Fill, GUI_COLOUR Colour, const CHAR16 *Text) {
  GUI_PAINT_CONTEXT Context = {};
  if (!InitPaintContext(Message, &Context)) {
    return;
  }
  GUI_WINDOW *W = Message->Window;
  GUI_RECT Rect = {0, 0, W->Rect.Right - W->Rect.Left, W->Rect.Bottom - W->Rect.Top};
  FillRect(&Context, &Rect, Fill);
  if (Text != NULL && !EFI_ERROR(SetPaintFont(&Context, 0, ScaleY(FONT_SIZE), Colour))) {
    DrawText(&Context, ScaleX(8), ScaleY(8), Text);
  }
  EndPaint(&Context);
}

// A tab, bottom button or Back button: its text in a box; a click or Enter is a command
// to the frame.
UINT64 EFIAPI FramePartProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *W = Message->Window;
  switch (Message->Message) {
    case GUI_MSG_PAINT: {
      CHAR16 Text[TEXT_CHARS] = {};
      GetWindowText(W, Text, (INT32)TEXT_CHARS);
      BOOLEAN Selected = (W->Flags & GUI_WINDOW_FLAG_CHECKED) != 0;
      PaintTextBox(Message, Selected ? PART_SELECTED_COLOUR : PART_COLOUR, TEXT_COLOUR, Text);
      Message->Result = 0;
      return 0;
    }
    case GUI_MSG_BUTTON0_UP:
      PostMessage(W->Parent, GUI_MSG_COMMAND, W->Id, 1);
      Message->Result = 0;
      return 0;
    case GUI_MSG_KEY:
      if ((UINT32)Message->Param1 != GUI_KEY_ENTER) return GUI_RESULT_PASS_TO_PARENT_CLASS;
      PostMessage(W->Parent, GUI_MSG_COMMAND, W->Id, 1);
      Message->Result = 0;
      return 0;
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

}  // namespace

GUI_WINDOW *CreateFramePart(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                            INT32 Height, GUI_TEXT_REF Text, BOOLEAN Visible) {
  GUI_WINDOW *Old = FindChild(Parent, Id);
  if (Old != NULL) DestroyWindow(Old);
  return CreateWindow(Id, Parent, X, Y, Width, Height, Text,
                                      Visible ? GUI_WINDOW_FLAG_VISIBLE : 0, mPartClass, NULL);
}

namespace {

GUI_WINDOW *CreatePart(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height,
                       GUI_TEXT_REF Text, BOOLEAN Visible) {
  return CreateFramePart(Id, Parent, ScaleX(X), ScaleY(Y), ScaleX(Width), ScaleY(Height), Text, Visible);
}

GUI_WINDOW *PageList(GUI_WINDOW *Frame) { return FindChild(Frame, GUI_PAGE_LIST_ID); }

// The focused question's help goes to the help pane.
VOID ShowFocusHelp(GUI_WINDOW *Frame) {
  GUI_PAGE_VIEW *View = GetFramePageView();
  INT32 Focus = GetPageFocus(View);
  GUI_WINDOW *Help = FindChild(Frame, GUI_HELP_PANE_ID);
  if (Help == NULL || Focus < 0 || (UINT32)Focus >= View->RowCount) {
    return;
  }
  const SETUP_CONTROL_RECORD *Control = &View->Rows[Focus].Statement->Control;
  SendMessage(Help, GUI_MSG_ROOT_TO_ADVANCED, Control->HelpId, (UINT64)(UINTN)Control->HiiHandle);
  AttachLoadlineChart(View->Rows[Focus].Statement);
}

VOID PageTitle(UINT32 PageIndex, CHAR16 *Out, UINTN Chars) {
  Out[0] = 0;
  const SETUP_PAGE_RECORD *Page = GetPageRecord(PageIndex);
  CHAR16 *Title = Page != NULL && gHostServices != NULL && gHostServices->HostGetString != NULL
                      ? gHostServices->HostGetString(Page->HiiHandle, Page->TitleId, NULL)
                      : NULL;
  UINTN i = 0;
  for (; Title != NULL && i + 1 < Chars && Title[i] != 0; i++) Out[i] = Title[i];
  Out[i] = 0;
  if (Title != NULL) FreePool(Title);
}

// The path bar: one button per history entry (a click goes back to it), then the current
// page's title.
VOID BuildPathBar(GUI_WINDOW *Frame) {
  for (UINT32 k = 0; k <= PAGE_VIEW_HISTORY_MAX; k++) {
    GUI_WINDOW *Old = FindChild(Frame, GUI_PATH_BAR_FIRST + k);
    if (Old != NULL) DestroyWindow(Old);
  }
  GUI_PAGE_VIEW *View = GetFramePageView();
  if (View->HistoryDepth == 0) {
    return;
  }
  INT32 X = PATH_X;
  for (UINT32 k = 0; k <= View->HistoryDepth && k <= PAGE_VIEW_HISTORY_MAX; k++) {
    INT32 Page = k < View->HistoryDepth ? (INT32)View->History[k].PageIndex : View->CurrentPage;
    if (Page < 0) break;
    PageTitle((UINT32)Page, mPathTitles[k], ARRAY_SIZE(mPathTitles[k]));
    INT32 Size[2] = {0, 0};
    GUI_FONT Font = {};
    SelectFont(0, ScaleY(FONT_SIZE), TEXT_COLOUR, &Font);
    MeasureTextWithFont(mPathTitles[k], &Font, Size);
    INT32 Width = Size[0] + ScaleX(16);
    GUI_WINDOW *Part = CreateFramePart(GUI_PATH_BAR_FIRST + k, Frame, X, ScaleY(PATH_Y), Width,
                                       ScaleY(PATH_HEIGHT), (GUI_TEXT_REF)(UINTN)mPathTitles[k], TRUE);
    if (Part != NULL && k == View->HistoryDepth) EnableWindow(Part, FALSE);  // where the user is
    X += Width + ScaleX(PATH_GAP);
  }
}

VOID Repaint(GUI_WINDOW *Frame) {
  BuildPathBar(Frame);
  GUI_WINDOW *Back = FindChild(Frame, GUI_BACK_BUTTON_ID);
  if (Back != NULL) ShowWindow(Back, GetFramePageView()->HistoryDepth > 0);  // something to go back to
  GUI_WINDOW *List = PageList(Frame);
  for (GUI_WINDOW *Row = List != NULL ? List->FirstChild : NULL; Row != NULL; Row = Row->Next) {
    RedrawWindow(Row);
  }
  ShowFocusHelp(Frame);
}

// Tab Index becomes the engine's current tab and page; the tabs show it.
VOID SelectTab(GUI_WINDOW *Frame, UINT32 Index) {
  GUI_ADVANCED_FRAME_DATA *Data = FrameData(Frame);
  const SETUP_MAIN_MENU *Menu = (const SETUP_MAIN_MENU *)HostValue(SETUP_VALUE_MAIN_MENU);
  if (Data == NULL || Menu == NULL || Menu->Entries == NULL || Index >= Menu->EntryCount) {
    return;
  }
  Data->SelectedTab = Index;
  if (gHostServices != NULL && gHostServices->HostSendCommand != NULL) {
    gHostServices->HostSendCommand(SETUP_COMMAND_SET_MENU_TAB, Index);
  }
  GUI_PAGE_VIEW *View = GetFramePageView();
  if (gHostPageList != NULL && Menu->Entries[Index].PageIndex < gHostPageList->PageCount) {
    gHostPageList->CurrentPage = Menu->Entries[Index].PageIndex;
  }
  View->HistoryDepth = 0;
  SyncPageView(View);
  for (UINT32 i = 0; i < Data->TabCount; i++) {
    GUI_WINDOW *Tab = FindChild(Frame, GUI_TAB_ID_BASE + i);
    if (Tab == NULL) continue;
    Tab->Flags = i == Index ? Tab->Flags | GUI_WINDOW_FLAG_CHECKED : Tab->Flags & ~GUI_WINDOW_FLAG_CHECKED;
    RedrawWindow(Tab);
  }
  Repaint(Frame);
}

VOID CreateTabs(GUI_WINDOW *Frame, const GUI_ADVANCED_FRAME_DATA *Data) {
  INT32 Spacing = PictureTabSpacing(TAB_SPAN, TAB_WIDTH, (INT32)Data->TabCount);
  for (UINT32 i = 0; i < Data->TabCount; i++) {
    CHAR16 *Title = gHostServices != NULL && gHostServices->HostGetString != NULL
                        ? gHostServices->HostGetString((gHostHiiHandle != NULL ? *gHostHiiHandle : NULL), Data->TabValues[i], NULL)
                        : NULL;
    CHAR16 *Text = mTabTitles[i];
    ZeroMem(Text, sizeof(mTabTitles[i]));
    for (UINTN c = 0; Title != NULL && c + 1 < ARRAY_SIZE(mTabTitles[i]) && Title[c] != 0; c++) Text[c] = Title[c];
    if (Title != NULL) FreePool(Title);
    GUI_WINDOW *Tab = CreatePart(GUI_TAB_ID_BASE + i, Frame, TAB_X + (INT32)i * (TAB_WIDTH + Spacing),
                                 TAB_Y, TAB_WIDTH, TAB_HEIGHT, 0, TRUE);
    if (Tab != NULL) SetWindowText(Tab, (GUI_TEXT_REF)(UINTN)Text);
  }
}

// + and - (or the engine's own keys) step the focused question's value.
VOID StepFocused(GUI_WINDOW *Frame, BOOLEAN Up) {
  SETUP_ITEM_VALUE Value;
  if (EFI_ERROR(GetItemValue(GetPageFocusKey(GetFramePageView()), &Value, FALSE))) {
    return;
  }
  if (Value.Kind == SETUP_ITEM_KIND_ONE_OF || Value.Kind == SETUP_ITEM_KIND_CHECK_BOX) {
    if (Value.Count > 0) {
      Value.Current = Up ? (Value.Current + 1) % Value.Count : (Value.Current + Value.Count - 1) % Value.Count;
      SetItemValue(Frame, &Value);
    }
  } else if (Value.Kind == SETUP_ITEM_KIND_NUMERIC) {
    UINT64 Step = Value.Array3 != 0 ? Value.Array3 : 1;
    if (Up && Value.Current <= Value.Array2 - Step) {
      Value.Current += Step;
    } else if (!Up && Value.Current >= Value.Array1 + Step) {
      Value.Current -= Step;
    }
    SetItemValue(Frame, &Value);
  }
  FreeItemValue(&Value);
}

// The page view moves the focus, opens and leaves pages; Left and Right change the tab,
// + and - the focused value.
BOOLEAN FrameKey(GUI_WINDOW *Frame, UINT32 Code) {
  CHAR16 Char = (CHAR16)(Code & 0xFFFF);
  GUI_PAGE_VIEW *View = GetFramePageView();
  GUI_ADVANCED_FRAME_DATA *Data = FrameData(Frame);
  BOOLEAN Handled = TRUE;
  INT32 Focus = GetPageFocus(View);
  UINT16 Type = Focus >= 0 && (UINT32)Focus < View->RowCount ? View->Rows[Focus].Statement->Control.Type : 0;
  if (Code == GUI_KEY_ENTER && (Type == SETUP_CONTROL_DATE || Type == SETUP_CONTROL_TIME)) {
    OpenDateTimeDialog();
  } else if ((Code == GUI_KEY_LEFT || Code == GUI_KEY_RIGHT) && Data != NULL && Data->TabCount > 0) {
    UINT32 Count = Data->TabCount;
    SelectTab(Frame, (Data->SelectedTab + (Code == GUI_KEY_RIGHT ? 1 : Count - 1)) % Count);
  } else if (HandlePageViewKey(View, Code)) {
    PageViewValuesChanged(View);
  } else if (Char == u'+' || Char == u'-') {
    StepFocused(Frame, Char == u'+');
    PageViewValuesChanged(View);
  } else {
    Handled = FALSE;
  }
  if (Handled) Repaint(Frame);
  return Handled;
}

VOID CreateFrameChildren(GUI_WINDOW *Frame) {
  CreateWindow(GUI_PAGE_LIST_ID, Frame, ScaleX(45), ScaleY(202), ScaleX(1355), ScaleY(708), 0,
               GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_PAGE_LIST, NULL);
  if (gCompanionPage != NULL) {
    CreateWindow(GUI_MONITOR_PANEL_ID, Frame, ScaleX(1402), ScaleY(172), ScaleX(472), ScaleY(768),
                 0, 0, GUI_CLASS_MONITOR_PANEL, NULL);
  }
  CreateWindow(GUI_HELP_PANE_ID, Frame, ScaleX(45), ScaleY(910), ScaleX(1240), ScaleY(140), 0,
               GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_HELP_PANE, NULL);
  CreateLoadlineChart(Frame);
  CreateBottomButtons(Frame);
  CreatePart(GUI_BACK_BUTTON_ID, Frame, 1300, 172, 96, 24, (GUI_TEXT_REF)(UINTN)u"Back", FALSE);
  if (gRootWindow != NULL && FindChild(gRootWindow, GUI_CLOCK_ID) == NULL && mClockClass != GUI_CLASS_NONE) {
    CreateWindow(GUI_CLOCK_ID, gRootWindow, ScaleX(1552), ScaleY(20), ScaleX(200), ScaleY(52), 0,
                 GUI_WINDOW_FLAG_VISIBLE, mClockClass, NULL);
  }
}

}  // namespace

VOID CreateBottomButtons(GUI_WINDOW *Frame) {
  struct BUTTON {
    UINT32 Id;
    INT32 X, Width;
    const CHAR16 *Text;
  };
  static constexpr BUTTON BUTTONS[] = {
      {GUI_FAN_BUTTON_ID, 1300, 164, u"Fan [F6]"},
      {GUI_FLASH_BUTTON_ID, 1472, 164, u"Korvo [F8]"},
      {GUI_HELP_BUTTON_ID, 1644, 164, u"Help (F1)"},
      {GUI_SEARCH_BUTTON_ID, 1814, 66, u"?"},
  };
  for (const BUTTON &B : BUTTONS) {
    CreatePart(B.Id, Frame, B.X, 952, B.Width, 44, (GUI_TEXT_REF)(UINTN)B.Text, TRUE);
  }
  CreatePart(GUI_MODE_BUTTON_ID, Frame, 1300, 1004, 200, 44, (GUI_TEXT_REF)(UINTN)u"EZ Mode [F7]", TRUE);
}

namespace {

VOID EnterFrame(GUI_WINDOW *Frame, GUI_MESSAGE *Message) {
  GUI_ADVANCED_FRAME_DATA *Data = FrameData(Frame);
  if (Data == NULL || gStartMode != 0) {
    return;
  }
  UINT32 Count = (UINT32)Message->Param1 & 0xFFFF;
  Data->TabCount = Count < GUI_ADVANCED_MAX_TABS ? Count : GUI_ADVANCED_MAX_TABS;
  Data->SelectedTab = (UINT32)(Message->Param1 >> 16) & 0xFFFF;
  const UINT16 *Ids = (const UINT16 *)(UINTN)Message->Param2;
  for (UINT32 i = 0; i < Data->TabCount; i++) {
    Data->TabValues[i] = Ids != NULL ? Ids[i] : 0;
  }
  CreateTabs(Frame, Data);
  PostMessage(Frame, GUI_MSG_SHOW_BACK_BUTTON, 0, 0);  // after the root has shown the children
  GUI_WINDOW *Monitor = FindChild(Frame, GUI_MONITOR_PANEL_ID);
  if (Monitor != NULL) SendMessage(Monitor, GUI_MSG_ROOT_ENTER, 0, 0);
  if (Data->SelectedTab < Data->TabCount) SelectTab(Frame, Data->SelectedTab);
}

UINT64 Command(GUI_WINDOW *Frame, GUI_MESSAGE *Message) {
  UINT32 Id = (UINT32)Message->Param1;
  GUI_ADVANCED_FRAME_DATA *Data = FrameData(Frame);
  if (Data != NULL && Id >= GUI_TAB_ID_BASE && Id < GUI_TAB_ID_BASE + Data->TabCount) {
    SelectTab(Frame, Id - GUI_TAB_ID_BASE);
    return 0;
  }
  GUI_FRAME_COMMAND C = FrameCommandOf(Frame, Id);
  if (C.Target != NULL) {
    return PostMessage(C.Target, C.Message, C.Param1, 0);
  }
  GUI_MESSAGE Request = {};
  Request.Window = Frame;
  Request.Message = SETUP_REQUEST_ADVANCED_BUTTON;
  Request.Param1 = Id;
  return gHostCallback != NULL ? gHostCallback(&Request) : EFI_NOT_READY;
}

}  // namespace

INT32 PictureTabSpacing(INT32 Span, INT32 TabWidth, INT32 TabCount) {
  if (TabCount <= 1) {
    return 0;
  }
  return (Span - TabWidth * TabCount) / (TabCount - 1);
}

VOID FormatLanguageLabel(const CHAR8 *Code, CHAR16 *Out) {
  Out[0] = 0;
  if (Code == NULL) {
    return;
  }
  CHAR8 Copy[9] = {};
  for (UINTN i = 0; i < 8 && Code[i] != 0; i++) Copy[i] = Code[i];
  const CHAR8 *Part = Copy;
  UINTN Dash = 0;
  while (Copy[Dash] != 0 && Copy[Dash] != '-') Dash++;
  BOOLEAN Chinese = Dash == 2 && Copy[0] == 'z' && Copy[1] == 'h' && Copy[Dash] == '-';
  UINTN Length = Dash;
  if (Chinese) {
    Part = Copy + Dash + 1;
    Length = 0;
    while (Part[Length] != 0) Length++;
  }
  UINTN n = 0;
  for (UINTN i = 0; i < Length && n < 8; i++) {
    CHAR8 C = Part[i];
    Out[n++] = (CHAR16)(C >= 'a' && C <= 'z' ? C - 'a' + 'A' : C);
  }
  Out[n] = 0;
}

CHAR16 *GetLanguageLabel() {
  const SETUP_LANGUAGE_ENTRY *List = NULL;
  UINTN Index = HostValue(SETUP_VALUE_LANGUAGE_INDEX);
  UINTN *Count = NULL;
  mLanguageLabel[0] = 0;
  if (gHostServices != NULL && gHostServices->HostGetTable != NULL &&
      !EFI_ERROR(gHostServices->HostGetTable(SETUP_TABLE_LANGUAGE_LIST, (VOID **)&List)) &&
      !EFI_ERROR(gHostServices->HostGetTable(SETUP_TABLE_LANGUAGE_COUNT, (VOID **)&Count)) &&
      List != NULL && Count != NULL && Index < *Count) {
    FormatLanguageLabel(List[Index].Code, mLanguageLabel);
  }
  return mLanguageLabel;
}

GUI_FRAME_COMMAND FrameCommandOf(GUI_WINDOW *Frame, UINT32 Id) {
  if (Id >= GUI_PATH_BAR_FIRST && Id <= GUI_PATH_BAR_LAST) {
    return {PageList(Frame), GUI_MSG_POP_HISTORY, Id};
  }
  switch (Id) {
    case GUI_BACK_BUTTON_ID:
      return {Frame, GUI_MSG_KEY, GUI_KEY_ESC};
    case GUI_MODE_BUTTON_ID:
      return {gRootWindow, GUI_MSG_ROOT_SWITCH_MODE, 0};
    case GUI_HOST_ACTION_BUTTON_ID:
      return {gRootWindow, GUI_MSG_ROOT_HOST_ACTION, 0};
    case GUI_FLASH_BUTTON_ID:
      return {gRootWindow, GUI_MSG_ROOT_OPEN_FLASH_PAGE, 0};
    case GUI_FAN_BUTTON_ID:
      return {gRootWindow, GUI_MSG_OPEN_FAN_PAGE_COMMAND, 0};
    case GUI_SEARCH_BUTTON_ID:
      return {gRootWindow, GUI_MSG_ROOT_OPEN_SEARCH, 0};
    case GUI_HELP_BUTTON_ID:
      return {gRootWindow, GUI_MSG_COMMAND, GUI_CMD_HELP};
    default:
      return {NULL, 0, Id};
  }
}

namespace {

// A numeric row: the stored value clamped into the question's limits becomes the
// statement's current value, and the engine's display text of it is shown.
VOID FormatNumericRow(SETUP_STATEMENT *Statement, CHAR16 *Value, UINTN Chars) {
  const SETUP_CONTROL_RECORD *Control = &Statement->Control;
  if (gControlOps == NULL || gControlOps->EngineGetValueSize == NULL ||
      gControlOps->EngineReadVariable == NULL || Control->Ifr == NULL) {
    return;
  }
  UINT64 Stored = 0;
  UINTN Size = gControlOps->EngineGetValueSize(Control);
  UINT16 Offset;
  CopyMem(&Offset, Control->Ifr + SETUP_IFR_VAR_OFFSET, sizeof(Offset));
  if (Size == 0 || Size > sizeof(Stored) ||
      EFI_ERROR(gControlOps->EngineReadVariable(Control->VarStore, Offset, Size, &Stored))) {
    return;
  }
  if (gControlOps->EngineGetMinimum != NULL && gControlOps->EngineGetMaximum != NULL) {
    UINT64 Minimum = gControlOps->EngineGetMinimum(Control->Ifr);
    UINT64 Maximum = gControlOps->EngineGetMaximum(Control->Ifr);
    Stored = Stored < Minimum ? Minimum : Stored > Maximum && Maximum >= Minimum ? Maximum : Stored;
  }
  if (Statement->Typing == 0) Statement->Current = Stored;
  if (gControlOps->EngineFormatNumeric == NULL || Statement->TextBuffer == NULL) {
    UnicodeSPrint(Value, Chars * sizeof(CHAR16), u"%lu", Stored);
    return;
  }
  gControlOps->EngineFormatNumeric(Statement, Stored, TRUE);
  UINTN i = 0;
  for (; i + 1 < Chars && i < SETUP_STATEMENT_TEXT_CHARS && Statement->TextBuffer[i] != 0; i++) {
    Value[i] = Statement->TextBuffer[i];
  }
  Value[i] = 0;
}

}  // namespace

VOID FormatPageRow(UINT32 Row, CHAR16 *Prompt, CHAR16 *Value, UINTN Chars) {
  Prompt[0] = Value[0] = 0;
  GUI_PAGE_VIEW *View = GetFramePageView();
  if (Row >= View->RowCount || View->Rows[Row].LineIndex != 0) {
    return;
  }
  SETUP_STATEMENT *Statement = View->Rows[Row].Statement;
  const SETUP_CONTROL_RECORD *Control = &Statement->Control;
  GetItemString(GetControlPromptId(Control), Prompt, Chars, Control->HiiHandle);
  GUI_VALUE_ENTRY *Entries = NULL;
  UINT32 Count = 0;
  INT32 Selected = -1;
  if (Control->Type == SETUP_CONTROL_SUBMENU) {
    UnicodeSPrint(Value, Chars * sizeof(CHAR16), u">");
  } else if (Control->Type == SETUP_CONTROL_NUMERIC) {
    FormatNumericRow(Statement, Value, Chars);
  } else if ((Control->Type == SETUP_CONTROL_DATE || Control->Type == SETUP_CONTROL_TIME) && gRT != NULL) {
    EFI_TIME Time;
    if (!EFI_ERROR(gRT->GetTime(&Time, NULL))) {
      if (Control->Type == SETUP_CONTROL_DATE) {
        UnicodeSPrint(Value, Chars * sizeof(CHAR16), u"%02d/%02d/%04d", Time.Month, Time.Day, Time.Year);
      } else {
        UnicodeSPrint(Value, Chars * sizeof(CHAR16), u"%02d:%02d:%02d", Time.Hour, Time.Minute, Time.Second);
      }
    }
  } else if ((Control->Type == SETUP_CONTROL_ONE_OF || Control->Type == SETUP_CONTROL_CHECK_BOX) &&
             !EFI_ERROR(BuildValueEntries(Statement, &Entries, &Count, &Selected)) && Selected >= 0) {
    UnicodeSPrint(Value, Chars * sizeof(CHAR16), u"[%s]", Entries[Selected].Text);
  }
  if (Entries != NULL) FreePool(Entries);
}

namespace {

// The page list: one row window per visible slot, showing the view's row at top + slot.
UINT64 EFIAPI PageListProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *List = Message->Window;
  switch (Message->Message) {
    case GUI_MSG_CREATE: {
      INT32 Height = List->Rect.Bottom - List->Rect.Top;
      INT32 RowHeight = ScaleY(ROW_HEIGHT) > 0 ? ScaleY(ROW_HEIGHT) : 1;
      INT32 Rows = Height / RowHeight;
      for (INT32 i = 0; i < Rows; i++) {
        CreateWindow(GUI_ROW_SLOT_ID_BASE + (UINT32)i, List, ScaleX(2), i * RowHeight,
                     List->Rect.Right - List->Rect.Left - 2 * ScaleX(2), RowHeight, 0,
                     GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_STATEMENT_ROW, NULL);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_SELECT_TAB:
      SelectTab(List->Parent, (UINT32)Message->Param1);
      Message->Result = 0;
      return 0;
    case GUI_MSG_PAGE_CHANGED: {
      GUI_PAGE_VIEW *View = GetFramePageView();
      NotePageChange(View, (INT32)Message->Param1, (INT32)Message->Param2);
      SyncPageView(View);
      Repaint(List->Parent);
      Message->Result = 0;
      return 0;
    }
    case GUI_MSG_POP_HISTORY: {
      GUI_PAGE_VIEW *View = GetFramePageView();
      PopPageHistory(View, (UINT32)Message->Param1 & 0xFFF, NULL);
      SyncPageView(View);
      Repaint(List->Parent);
      Message->Result = 0;
      return 0;
    }
    case GUI_MSG_PAINT:
      PaintTextBox(Message, LIST_COLOUR, TEXT_COLOUR, NULL);
      Message->Result = 0;
      return 0;
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

UINT64 EFIAPI StatementRowProc(GUI_MESSAGE *Message) {
  if (Message->Message != GUI_MSG_PAINT) {
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  GUI_WINDOW *Row = Message->Window;
  GUI_PAGE_VIEW *View = GetFramePageView();
  INT32 Index = GetPageTop(View) + (INT32)(Row->Id - GUI_ROW_SLOT_ID_BASE);
  CHAR16 Prompt[TEXT_CHARS], Value[TEXT_CHARS];
  FormatPageRow((UINT32)Index, Prompt, Value, TEXT_CHARS);
  BOOLEAN Focused = Index == GetPageFocus(View);
  BOOLEAN Grayed = Index >= 0 && (UINT32)Index < View->RowCount && View->Rows[Index].Grayed;
  GUI_PAINT_CONTEXT Context = {};
  if (InitPaintContext(Message, &Context)) {
    GUI_RECT Rect = {0, 0, Row->Rect.Right - Row->Rect.Left, Row->Rect.Bottom - Row->Rect.Top};
    FillRect(&Context, &Rect, Focused ? FOCUS_ROW_COLOUR : LIST_COLOUR);
    SetPaintFont(&Context, 0, ScaleY(FONT_SIZE), Grayed ? GRAYED_COLOUR : TEXT_COLOUR);
    DrawText(&Context, ScaleX(8), ScaleY(4), Prompt);
    DrawText(&Context, Rect.Right / 2, ScaleY(4), Value);
    EndPaint(&Context);
  }
  Message->Result = 0;
  return 0;
}

// The help text wrapped at blanks to the pane's width, one line under the other.
VOID PaintWrappedText(GUI_MESSAGE *Message, const CHAR16 *Text) {
  GUI_PAINT_CONTEXT Context = {};
  if (!InitPaintContext(Message, &Context)) {
    return;
  }
  GUI_WINDOW *W = Message->Window;
  GUI_RECT Rect = {0, 0, W->Rect.Right - W->Rect.Left, W->Rect.Bottom - W->Rect.Top};
  FillRect(&Context, &Rect, LIST_COLOUR);
  if (EFI_ERROR(SetPaintFont(&Context, 0, ScaleY(FONT_SIZE), HELP_COLOUR))) {
    EndPaint(&Context);
    return;
  }
  INT32 Margin = ScaleX(16), Width = Rect.Right - 2 * Margin, Y = ScaleY(8);
  CHAR16 Line[TEXT_CHARS];
  UINTN Start = 0;
  while (Text[Start] != 0 && Y < Rect.Bottom) {
    // The longest run of whole words from Start that fits (at least one word).
    UINTN End = Start, Fit = 0;
    while (Text[End] != 0 && End - Start + 1 < TEXT_CHARS) {
      while (Text[End] != 0 && Text[End] != u' ' && End - Start + 1 < TEXT_CHARS) End++;
      CopyMem(Line, Text + Start, (End - Start) * sizeof(CHAR16));
      Line[End - Start] = 0;
      INT32 Size[2] = {0, 0};
      MeasureText(&Context, Line, Size);
      if (Fit != 0 && Size[0] > Width) break;
      Fit = End;
      if (Text[End] == u' ') End++;
    }
    if (Fit == 0) Fit = End;
    CopyMem(Line, Text + Start, (Fit - Start) * sizeof(CHAR16));
    Line[Fit - Start] = 0;
    DrawText(&Context, Margin, Y, Line);
    Y += ScaleY(FONT_SIZE + 4);
    Start = Fit;
    while (Text[Start] == u' ') Start++;
  }
  EndPaint(&Context);
}

struct HELP_DATA {
  UINT64 HelpId;
  UINT64 Handle;
  CHAR16 Text[256];
};

UINT64 EFIAPI HelpPaneProc(GUI_MESSAGE *Message) {
  HELP_DATA *Data = (HELP_DATA *)GetWindowClassData(Message->Window, GUI_CLASS_HELP_PANE);
  if (Data == NULL) {
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  if (Message->Message == GUI_MSG_ROOT_TO_ADVANCED) {
    if (Message->Param1 != Data->HelpId || Message->Param2 != Data->Handle) {
      Data->HelpId = Message->Param1;
      Data->Handle = Message->Param2;
      Data->Text[0] = 0;
      GetItemString((EFI_STRING_ID)Data->HelpId, Data->Text, ARRAY_SIZE(Data->Text),
                    (EFI_HII_HANDLE)(UINTN)Data->Handle);
      RedrawWindow(Message->Window);
    }
    Message->Result = 0;
    return 0;
  }
  if (Message->Message == GUI_MSG_PAINT) {
    PaintWrappedText(Message, Data->Text);
    Message->Result = 0;
    return 0;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

// Monitor items: a question of the companion's monitor page, its value refreshed.
UINT64 EFIAPI MonitorItemProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Item = Message->Window;
  if (Message->Message == GUI_MSG_TIMER) {
    RedrawWindow(Item);
    Message->Result = 0;
    return 0;
  }
  if (Message->Message != GUI_MSG_PAINT) {
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  SETUP_QUESTION_KEY Key = (SETUP_QUESTION_KEY)GetWindowUserData(Item);
  SETUP_ITEM_INFO Info;
  CHAR16 Label[TEXT_CHARS] = {}, Line[TEXT_CHARS] = {};
  if (!EFI_ERROR(GetItemInfo(Key, &Info))) {
    GetItemString((EFI_STRING_ID)Info.PromptId, Label, TEXT_CHARS, (EFI_HII_HANDLE)(UINTN)Info.HiiHandle);
  }
  SETUP_ITEM_VALUE Value;
  if (!EFI_ERROR(GetItemValue(Key, &Value, FALSE))) {
    if (Value.Kind == SETUP_ITEM_KIND_TEXT && Value.Current != 0) {
      UnicodeSPrint(Line, sizeof(Line), u"%s  %s", Label, (CHAR16 *)(UINTN)Value.Current);
    } else {
      UnicodeSPrint(Line, sizeof(Line), u"%s  %lu", Label, Value.Current);
    }
    FreeItemValue(&Value);
  }
  PaintTextBox(Message, PART_COLOUR, TEXT_COLOUR, Line);
  Message->Result = 0;
  return 0;
}

// The monitor panel lists the shown questions of the companion's monitor page; it builds
// them when the frame is entered (the engine's pages are known then).
UINT64 EFIAPI MonitorPanelProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Panel = Message->Window;
  if (Message->Message != GUI_MSG_ROOT_ENTER) {
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  Message->Result = 0;
  while (Panel->FirstChild != NULL) {
    if (EFI_ERROR(DestroyWindow(Panel->FirstChild))) return 0;
  }
  COMPANION_PAGE_PROTOCOL *Page = (COMPANION_PAGE_PROTOCOL *)gCompanionPage;
  UINT16 List[1 + COMPANION_MONITOR_PAGE_ROOM] = {};  // the count, then the pages
  if (Page == NULL || Page->GetMonitorPages == NULL || EFI_ERROR(Page->GetMonitorPages(List)) ||
      List[0] == 0) {
    return 0;
  }
  UINT32 Range = GetPageItemRange(List[1]);
  UINT32 Shown = Range & 0xFFFF;
  INT32 Y = 0;
  for (UINT32 n = 0, Made = 0; n < Shown && Made < 16; n++) {
    SETUP_QUESTION_KEY Key = (Range & 0xFFFF0000u) | n;
    SETUP_ITEM_INFO Info;
    if (EFI_ERROR(GetItemInfo(Key, &Info)) || (Info.Flags & 0x7) != 0) {
      continue;
    }
    GUI_WINDOW *Item = CreateWindow(GUI_MONITOR_ITEM_ID_BASE + Made, Panel, ScaleX(32), ScaleY(Y),
                                    ScaleX(416), ScaleY(44), 0, GUI_WINDOW_FLAG_VISIBLE,
                                    GUI_CLASS_MONITOR_ITEM, NULL);
    if (Item != NULL) {
      SetWindowUserData(Item, Key);
      SetTimer(Item, HostValue(SETUP_VALUE_SHOW_AGESA_VERSION) != 0 ? MONITOR_SLOW_REFRESH_MS
                                                                   : MONITOR_REFRESH_MS);
      Made++;
      Y += 48;
    }
  }
  return 0;
}

// Month/day/year over the weekday in the small font, hours and minutes in the large one
// to the right, from the RTC.
VOID PaintClock(GUI_MESSAGE *Message) {
  GUI_PAINT_CONTEXT Context = {};
  if (!InitPaintContext(Message, &Context)) {
    return;
  }
  GUI_WINDOW *Clock = Message->Window;
  GUI_RECT Rect = {0, 0, Clock->Rect.Right - Clock->Rect.Left, Clock->Rect.Bottom - Clock->Rect.Top};
  FillRect(&Context, &Rect, PART_COLOUR);
  EFI_TIME Time = {};
  if (gRT != NULL && !EFI_ERROR(gRT->GetTime(&Time, NULL)) &&
      !EFI_ERROR(SetPaintFont(&Context, 0, ScaleY(FONT_SIZE), TEXT_COLOUR))) {
    CHAR16 Date[16], Hours[8];
    UnicodeSPrint(Date, sizeof(Date), u"%02d/%02d/%02d", Time.Month, Time.Day, Time.Year % 100);
    UnicodeSPrint(Hours, sizeof(Hours), u"%02d:%02d", Time.Hour, Time.Minute);
    const CHAR16 *Day = WEEKDAYS[GetDayOfWeek(Time.Year, Time.Month, Time.Day) % 7];
    INT32 Size[2] = {0, 0}, DaySize[2] = {0, 0};
    MeasureText(&Context, Date, Size);
    MeasureText(&Context, Day, DaySize);
    INT32 Left = ScaleX(4), Top = (Rect.Bottom - 2 * Size[1]) / 2;
    DrawText(&Context, Left, Top, Date);
    DrawText(&Context, Left, Top + Size[1], Day);
    INT32 Right = Left + (Size[0] > DaySize[0] ? Size[0] : DaySize[0]) + ScaleX(4);
    SetPaintFontSize(&Context, ScaleY(48));
    MeasureText(&Context, Hours, Size);
    DrawText(&Context, Right, (Rect.Bottom - Size[1]) / 2, Hours);
  }
  EndPaint(&Context);
}

// The clock of the top bar: date and weekday, then hours and minutes, from the RTC.
UINT64 EFIAPI ClockProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Clock = Message->Window;
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      SetTimer(Clock, CLOCK_INTERVAL_MS);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_TIMER:
      RedrawWindow(Clock);
      Message->Result = 0;
      return 0;
    case GUI_MSG_PAINT:
      PaintClock(Message);
      Message->Result = 0;
      return 0;
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

UINT64 OpenOptionPopupSeam(GUI_MESSAGE *Message) {
  return ShowOptionPopupList(gAdvancedFrame, (UINT32)Message->Param2);
}

}  // namespace

UINT64 EFIAPI AdvancedFrameProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Frame = Message->Window;
  UINT64 Id = Message->Message;
  if (Id == GUI_MSG_SHOW_BACK_BUTTON) {
    GUI_WINDOW *Back = FindChild(Frame, GUI_BACK_BUTTON_ID);
    Message->Result = Back == NULL ? EFI_NOT_FOUND : ShowWindow(Back, Message->Param1 != 0);
    return 0;
  }
  if (Id >= SETUP_REQUEST_FIRST && Id <= SETUP_REQUEST_LAST) {
    if (gHostCallback != NULL) gHostCallback(Message);
    return 0;
  }
  switch (Id) {
    case GUI_MSG_CREATE:
      if (gStartMode == 0) CreateFrameChildren(Frame);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_ROOT_ENTER:
      EnterFrame(Frame, Message);
      Message->Result = 0;
      return 0;
    case GUI_MSG_COMMAND:
      Message->Result = Command(Frame, Message);
      return 0;
    case GUI_MSG_KEY:
      if (!FrameKey(Frame, (UINT32)Message->Param1)) {
        return GUI_RESULT_PASS_TO_PARENT_CLASS;
      }
      Message->Result = 0;
      return 0;
    case GUI_MSG_JOURNAL_REPORT:
      Message->Result = Message->Param1 == 0 || Message->Param2 == 0
                            ? EFI_INVALID_PARAMETER
                            : JournalFormatReport((CHAR16 **)(UINTN)Message->Param1,
                                                  (UINTN *)(UINTN)Message->Param2, Message->Param3);
      return 0;
    case GUI_MSG_JOURNAL_UNDO:
      Message->Result = JournalUndoLast();
      return 0;
    case GUI_MSG_JOURNAL_CLEAR:
      Message->Result = JournalClear(Message->Param1 != 0);
      return 0;
    case GUI_MSG_JOURNAL_ENABLE:
      Message->Result = (UINT64)JournalSetEnabled(Message->Param1 != 0);
      return 0;
    case GUI_MSG_JOURNAL_RECORD_DATE_TIME:
      Message->Result = Message->Param1 == 0 ? EFI_INVALID_PARAMETER
                                             : JournalRecordDateTime((EFI_TIME *)(UINTN)Message->Param1);
      return 0;
    case GUI_MSG_ROOT_TO_ADVANCED: {
      GUI_WINDOW *Help = FindChild(Frame, GUI_HELP_PANE_ID);
      Message->Result = Help == NULL ? EFI_NOT_FOUND : SendMessageRecordTo(Help, Message);
      return 0;
    }
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

EFI_STATUS RegisterAdvancedClasses() {
  struct CLASS {
    GUI_WINDOW_PROC Proc;
    UINT16 DataSize;
    UINT16 Id;
  };
  const CLASS CLASSES[] = {
      {AdvancedFrameProc, sizeof(GUI_ADVANCED_FRAME_DATA), GUI_CLASS_ADVANCED_FRAME},
      {PageListProc, 0, GUI_CLASS_PAGE_LIST},
      {StatementRowProc, 0, GUI_CLASS_STATEMENT_ROW},
      {HelpPaneProc, sizeof(HELP_DATA), GUI_CLASS_HELP_PANE},
      {MonitorPanelProc, 0, GUI_CLASS_MONITOR_PANEL},
      {MonitorItemProc, 0, GUI_CLASS_MONITOR_ITEM},
  };
  EFI_STATUS Status = EFI_SUCCESS;
  for (const CLASS &C : CLASSES) {
    if (!EFI_ERROR(Status)) Status = RegisterClass(C.Proc, GUI_CLASS_BASE, C.DataSize, C.Id);
  }
  mPartClass = mClockClass = GUI_CLASS_NONE;
  if (!EFI_ERROR(Status)) Status = RegisterDynamicClass(FramePartProc, GUI_CLASS_BASE, 0, &mPartClass);
  if (!EFI_ERROR(Status)) Status = RegisterDynamicClass(ClockProc, GUI_CLASS_BASE, 0, &mClockClass);
  if (!EFI_ERROR(Status)) Status = RegisterDialogCallClass();
  if (!EFI_ERROR(Status)) Status = RegisterValueChooserClass();
  if (!EFI_ERROR(Status)) Status = RegisterOptionPopupListClass();
  if (!EFI_ERROR(Status)) Status = RegisterDateTimeDialogClass();
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "advanced frame: class registration %r\n", Status));
    return Status;
  }
  gShowValueChooser = ShowValueChooser;
  gShowChoiceList = ShowChoiceWindow;
  gShowMessageBox = ShowMessageWindow;
  gGuiSeams.OptionPopupOpen = OpenOptionPopupSeam;
  return EFI_SUCCESS;
}

}  // namespace setup_gui

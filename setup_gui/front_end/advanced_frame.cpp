// The advanced frame and its parts (see advanced_frame.h).
#include "front_end/advanced_frame.h"
#include "features/loadline_chart.h"

#include "front_end/dialog_calls.h"
#include "front_end/engine_popups.h"
#include "front_end/favorites.h"
#include "front_end/front_end_state.h"
#include "front_end/host_bridge.h"
#include "front_end/journal.h"
#include "front_end/mode_switch.h"
#include "front_end/monitor_panel.h"
#include "front_end/option_popup_list.h"
#include "front_end/page_features.h"
#include "front_end/page_view.h"
#include "front_end/password_dialogs.h"
#include "front_end/question_access.h"
#include "front_end/root_window.h"
#include "front_end/session.h"
#include "front_end/statement_flags.h"
#include "front_end/value_popups.h"
#include "front_end/value_row_format.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/print.h"
#include "library/uefi_lib.h"
#include "setup_companion/companion_page_protocol.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_message.h"
#include "toolkit/clock.h"
#include "toolkit/focus.h"
#include "toolkit/font.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/gui_seams.h"
#include "toolkit/host_services.h"
#include "toolkit/image_draw.h"
#include "toolkit/message.h"
#include "toolkit/paint.h"
#include "toolkit/control_common.h"
#include "toolkit/skin_button.h"
#include "toolkit/raster_window.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/timer.h"
#include "toolkit/utility_date.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {
namespace {

constexpr GUI_COLOUR PART_COLOUR = 0xFF2B3A48, PART_SELECTED_COLOUR = 0xFF3C6E96,
                     TEXT_COLOUR = 0xFFFFFFFF, HELP_COLOUR = 0xFFC8D2DC,
                     FOCUS_ROW_COLOUR = 0xFF3C6E96,
                     LIST_COLOUR = 0xFF1A242E;
constexpr INT32 FONT_SIZE = 24, ROW_HEIGHT = 32;
constexpr INT32 HELP_SMALL_FONT_SIZE = 22;
constexpr UINTN LAYOUT_HELP_MARGIN = 89, HELP_THEME_COLOUR = 109;
constexpr INT32 TAB_SPAN = 1840, TAB_X = 40, TAB_Y = 108, TAB_WIDTH = 200, TAB_HEIGHT = 56;
constexpr UINTN LAYOUT_TAB_Y = 15;  // the theme's layout value of the picture tabs' y
constexpr UINT32 TAB_IMAGE = 1054;
constexpr UINT32 CLOCK_INTERVAL_MS = 499;
constexpr UINTN TEXT_CHARS = 128;
constexpr const CHAR16 *WEEKDAYS[7] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                        u"Thursday", u"Friday", u"Saturday"};

UINT16 &mPartClass = gFrontEndState.PartClassId;
// Tab and path-bar titles: the parts show these buffers, which live as long as the program.
CHAR16 (&mTabTitles)[GUI_ADVANCED_MAX_TABS][64] = gFrontEndState.TabTitles;
CHAR16 (&mPathTitles)[PAGE_VIEW_HISTORY_MAX + 1][64] = gFrontEndState.PathTitles;
constexpr INT32 PATH_Y = 168, PATH_X = 45, PATH_HEIGHT = 28, PATH_GAP = 4;
constexpr INT32 PAGE_LIST_RIGHT = 45 + 1355;
constexpr UINT32 BACK_ICON_IMAGE = 1096, BACK_BUTTON_RECT = 6;
UINT16 &mClockClass = gFrontEndState.ClockClassId;
CHAR16 (&mLanguageLabel)[9] = gFrontEndState.LanguageLabel;
UINT16 &mTabBarClass = gFrontEndState.TabBarClassId;
UINT16 &mColumnHeaderClass = gFrontEndState.ColumnHeaderClassId;
constexpr UINT32 GUI_FAVORITE_MARK_IMAGE = 848;
constexpr UINT32 ACTION_REFRESH_MS = 300;
UINT32 &mLastTabKey = gFrontEndState.LastTabKey;  // the last Left or Right and when it came
UINT64 &mLastTabKeyMs = gFrontEndState.LastTabKeyMs;
constexpr UINT64 GUI_MSG_UPDATE_TOP_BAR = 0x20D30;  // the frame's own: update the top bar
constexpr UINT32 GUI_SKIN_DISABLED = 1, GUI_SKIN_HOVER = 2, GUI_SKIN_CHECKED = 3, GUI_SKIN_PRESSED = 4,
                 GUI_SKIN_FOCUSED = 5;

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

// The whole of Image drawn into Width x Height at (X, Y) of the paint context.
VOID DrawWholeImage(GUI_PAINT_CONTEXT *Context, GUI_IMAGE *Image, INT32 X, INT32 Y, INT32 Width, INT32 Height) {
  EFI_STATUS Status = DrawImageScaled(Context, Image, X, Y, Width, Height, GUI_ROP_BLEND);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "advanced frame: image not drawn: %r\n", Status));
  }
}

// A tab, bottom button or path part: its box with the icon (its window's user data; the hot
// image while selected when the theme has one) and the text centred together, 4 pixels
// apart, as the skinned buttons lay them out.
VOID PaintFramePart(GUI_MESSAGE *Message, BOOLEAN Selected, const CHAR16 *Text, UINT32 Icon) {
  GUI_PAINT_CONTEXT Context = {};
  if (!InitPaintContext(Message, &Context)) {
    return;
  }
  GUI_WINDOW *W = Message->Window;
  INT32 Width = W->Rect.Right - W->Rect.Left, Height = W->Rect.Bottom - W->Rect.Top;
  GUI_RECT Rect = {0, 0, Width, Height};
  FillRect(&Context, &Rect, Selected ? PART_SELECTED_COLOUR : PART_COLOUR);
  GUI_IMAGE *Image = Icon != 0 && Selected ? GetThemeImageById(Icon - 50 + 2228, FALSE) : NULL;
  if (Icon != 0 && Selected && Image == NULL) Image = GetThemeImageById(Icon - 50 + 2198, FALSE);
  if (Icon != 0 && Image == NULL) Image = GetThemeImageById(Icon, FALSE);
  INT32 IconWidth = Image != NULL && Image->Width > 0 ? Image->Width : 0;
  INT32 Size[2] = {0, 0};
  BOOLEAN HasText = Text != NULL && Text[0] != 0 && !EFI_ERROR(SetPaintFont(&Context, 0, ScaleY(FONT_SIZE), TEXT_COLOUR));
  if (HasText) MeasureText(&Context, Text, Size);
  INT32 Gap = IconWidth > 0 && HasText ? 4 : 0;
  INT32 X = (Width - (IconWidth + Gap + Size[0])) / 2;
  if (IconWidth > 0) {
    DrawWholeImage(&Context, Image, X, (Height - Image->Height) / 2, IconWidth, Image->Height);
  }
  if (HasText) DrawText(&Context, X + IconWidth + Gap, (Height - Size[1]) / 2 + 1, Text);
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
      PaintFramePart(Message, (W->Flags & GUI_WINDOW_FLAG_CHECKED) != 0, Text, (UINT32)GetWindowUserData(W));
      Message->Result = 0;
      return 0;
    }
    case GUI_MSG_BUTTON0_UP + 1:  // the primary button, as for every button of the toolkit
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

VOID PlaceWindow(GUI_WINDOW *Window, INT32 X, INT32 Y, INT32 Width, INT32 Height) {
  const INT32 Position[2] = {X, Y}, Size[2] = {Width, Height};
  SetWindowPos(Window, NULL, Position, Size);
}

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

// The column header shows while the engine names the current page for it; the list gives
// it its first row and takes it back when it goes.
VOID SyncColumnHeader(GUI_WINDOW *Frame) {
  GUI_WINDOW *List = PageList(Frame);
  GUI_WINDOW *Header = FindChild(Frame, GUI_COLUMN_HEADER_ID);
  const SETUP_PAGE_RECORD *Page = GetPageRecord((UINT32)GetFramePageView()->CurrentPage);
  UINTN Wanted = HostValue(SETUP_VALUE_COLUMN_HEADER_PAGE);
  BOOLEAN Show = List != NULL && Page != NULL && Wanted != 0 && Wanted == Page->PageId &&
                 mColumnHeaderClass != GUI_CLASS_NONE;
  INT32 Row = ScaleY(ROW_HEIGHT);
  if (Show && Header == NULL) {
    Header = CreateWindow(GUI_COLUMN_HEADER_ID, Frame, List->Rect.Left, List->Rect.Top, List->Rect.Right - List->Rect.Left,
                          Row, 0, GUI_WINDOW_FLAG_VISIBLE, mColumnHeaderClass, NULL);
    if (Header == NULL) {
      DEBUG((DEBUG_ERROR, "advanced frame: no column header\n"));
      return;
    }
    PlaceWindow(List, List->Rect.Left, List->Rect.Top + Row, List->Rect.Right - List->Rect.Left,
                List->Rect.Bottom - List->Rect.Top - Row);
  } else if (!Show && Header != NULL) {
    DestroyWindow(Header);
    if (List != NULL) {
      PlaceWindow(List, List->Rect.Left, List->Rect.Top - Row, List->Rect.Right - List->Rect.Left,
                  List->Rect.Bottom - List->Rect.Top + Row);
    }
  }
}

// The list's 300 ms timer runs while the page has an action row with a refresh interval
// (the list's user data: timer index + 1, 0 none).
VOID SyncListTimer(GUI_WINDOW *List) {
  if (List == NULL) {
    return;
  }
  GUI_PAGE_VIEW *View = GetFramePageView();
  BOOLEAN Wanted = FALSE;
  for (UINT32 i = 0; i < View->RowCount && !Wanted; i++) {
    const SETUP_CONTROL_RECORD *Control = &View->Rows[i].Statement->Control;
    Wanted = Control->Type == SETUP_CONTROL_ACTION && Control->RefreshInterval != 0;
  }
  UINT64 Cell = GetWindowUserData(List);
  if (Wanted && Cell == 0) {
    UINT32 Timer = SetTimer(List, ACTION_REFRESH_MS);
    if (Timer == GUI_TIMER_NONE) {
      DEBUG((DEBUG_ERROR, "page list: no refresh timer\n"));
    } else {
      SetWindowUserData(List, (UINT64)Timer + 1);
    }
  } else if (!Wanted && Cell != 0) {
    KillTimer((UINT32)Cell - 1);
    SetWindowUserData(List, 0);
  }
}

VOID Repaint(GUI_WINDOW *Frame) {
  SyncColumnHeader(Frame);
  SyncListTimer(PageList(Frame));
  BuildPathBar(Frame);
  GUI_WINDOW *Back = FindChild(Frame, GUI_BACK_BUTTON_ID);
  if (Back != NULL) ShowWindow(Back, GetFramePageView()->HistoryDepth > 0);  // something to go back to
  GUI_WINDOW *List = PageList(Frame);
  for (GUI_WINDOW *Row = List != NULL ? List->FirstChild : NULL; Row != NULL; Row = Row->Next) {
    SendMessage(Row, GUI_MSG_TEXTS_CHANGED, 0, 0);
    RedrawWindow(Row);  // the focus colour moves without a text change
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
  GUI_WINDOW *Bar = FindChild(Frame, GUI_TAB_BAR_ID);
  if (Bar != NULL) SendMessage(Bar, GUI_MSG_SELECT_TAB, Index, 0);
  Repaint(Frame);
}

GUI_MENU_TAB_BAR_DATA *TabBarData(GUI_WINDOW *Bar) {
  return Bar == NULL || mTabBarClass == GUI_CLASS_NONE
             ? NULL
             : (GUI_MENU_TAB_BAR_DATA *)GetWindowClassData(Bar, mTabBarClass);
}

// Lays the tabs out: one under the other in the new style, else in a row.
VOID LayoutTabBar(GUI_WINDOW *Bar) {
  GUI_MENU_TAB_BAR_DATA *Data = TabBarData(Bar);
  if (Data == NULL) {
    return;
  }
  BOOLEAN Vertical = IsNewStyleTabBar(Bar->Parent);
  INT32 BarWidth = Bar->Rect.Right - Bar->Rect.Left;
  INT32 X = 0, Y = Vertical ? ScaleY(24) : 0;
  for (INT32 i = 0; i < Data->Count; i++) {
    GUI_WINDOW *Tab = FindChild(Bar, Data->Ids[i]);
    if (Tab == NULL) continue;
    if (Vertical) {
      PlaceWindow(Tab, ScaleX(24), Y, BarWidth - 2 * ScaleX(24), ScaleY(32));
      Y += ScaleY(32) + ScaleY(24);
    } else {
      INT32 Size[2] = {};
      CHAR16 Text[TEXT_CHARS] = {};
      SendMessage(Tab, GUI_MSG_GET_TEXT, (UINT64)(UINTN)Text, TEXT_CHARS);  // the button keeps a copy
      MeasureInFont(Text, &Tab->Font, Size);
      PlaceWindow(Tab, X, 0, Size[0] + ScaleX(40), ScaleY(36));
      X += Size[0] + ScaleX(40) + ScaleY(12);
    }
  }
  Data->NeedsLayout = FALSE;
  RedrawWindow(Bar);
}

// One tab of the bar: a skinned button with the theme's tab look.
VOID AddBarTab(GUI_WINDOW *Bar, GUI_MESSAGE *Message) {
  GUI_MENU_TAB_BAR_DATA *Data = TabBarData(Bar);
  UINT32 Id = (UINT32)Message->Param1;
  if (Data == NULL || Id == 0xFFFF0000 || Data->Count >= (INT32)GUI_TAB_BAR_MAX_TABS) {
    if (Data != NULL && Id != 0xFFFF0000) {
      DEBUG((DEBUG_ERROR, "tab bar: no room for tab %x\n", Id));
    }
    return;  // the hover image is the theme's tag look
  }
  GUI_WINDOW *Tab = CreateSkinButtonWithText(Id, Bar, 0, 0, ScaleX(100), ScaleY(36), (GUI_TEXT_REF)Message->Param3);
  if (Tab == NULL) {
    DEBUG((DEBUG_ERROR, "tab bar: tab %x not created\n", Id));
    return;
  }
  Tab->StyleTag = 0x1304;
  SetSkinColour(Tab, GUI_SKIN_STATE_ALL, GuiSkinText, 0xFF323639);
  SetSkinColour(Tab, GUI_SKIN_STATE_ALL, GuiSkinBackground, PART_COLOUR);
  SetSkinColour(Tab, GUI_SKIN_CHECKED, GuiSkinText, 0xFF000000);
  SetSkinColour(Tab, GUI_SKIN_CHECKED, GuiSkinBackground, PART_SELECTED_COLOUR);
  SetSkinFrame(Tab, GUI_SKIN_FOCUSED, 0xFF46E6E6, (UINT32)ScaleX(3));
  if (Message->Param2 != 0 && (INTN)Message->Param2 > 0) {
    SetSkinImage(Tab, GUI_SKIN_STATE_ALL, GuiSkinIcon, (UINT32)Message->Param2);
  }
  if (Message->Param4 != 0) {
    Tab->Flags |= GUI_WINDOW_FLAG_CHECKED;
    Data->Selected = Data->Count;
  }
  Data->Ids[Data->Count++] = Id;
  Data->NeedsLayout = TRUE;
}

VOID MarkBarTab(GUI_WINDOW *Bar, INT32 Index) {
  GUI_MENU_TAB_BAR_DATA *Data = TabBarData(Bar);
  if (Data == NULL) {
    return;
  }
  for (INT32 i = 0; i < Data->Count; i++) {
    GUI_WINDOW *Tab = FindChild(Bar, Data->Ids[i]);
    if (Tab == NULL) continue;
    Tab->Flags = i == Index ? Tab->Flags | GUI_WINDOW_FLAG_CHECKED : Tab->Flags & ~GUI_WINDOW_FLAG_CHECKED;
    RedrawWindow(Tab);
  }
  Data->Selected = Index;
  RedrawWindow(Bar);
}

// The bar's ground, the selected tab's place highlighted (the tabs draw their texts over it).
VOID PaintTabBar(GUI_MESSAGE *Message) {
  GUI_WINDOW *Bar = Message->Window;
  GUI_MENU_TAB_BAR_DATA *Data = TabBarData(Bar);
  GUI_PAINT_CONTEXT Context = {};
  if (Data == NULL || !InitPaintContext(Message, &Context)) {
    return;
  }
  GUI_RECT Rect = {0, 0, Bar->Rect.Right - Bar->Rect.Left, Bar->Rect.Bottom - Bar->Rect.Top};
  FillRect(&Context, &Rect, LIST_COLOUR);
  for (INT32 i = 0; i < Data->Count; i++) {
    GUI_WINDOW *Tab = FindChild(Bar, Data->Ids[i]);
    if (Tab == NULL) continue;
    GUI_RECT Place = Tab->Rect;
    FillRect(&Context, &Place, i == Data->Selected ? PART_SELECTED_COLOUR : PART_COLOUR);
  }
  EndPaint(&Context);
}

VOID FocusSelectedTab(GUI_WINDOW *Bar) {
  GUI_MENU_TAB_BAR_DATA *Data = TabBarData(Bar);
  if (Data != NULL && Data->Selected >= 0 && Data->Selected < Data->Count) {
    GUI_WINDOW *Tab = FindChild(Bar, Data->Ids[Data->Selected]);
    if (Tab != NULL) SetFocus(Tab);
  }
}

// Keys on the bar's tabs: Up and Down step to the tab above or below (which becomes the
// selected one as it takes the focus); Left, Escape and Enter give the keys back to the
// rows. TRUE when handled.
BOOLEAN TabBarKey(GUI_WINDOW *Bar, UINT32 Code) {
  GUI_MENU_TAB_BAR_DATA *Data = TabBarData(Bar);
  if (Data == NULL || Data->Count == 0) {
    return FALSE;
  }
  if (Code == GUI_KEY_UP || Code == GUI_KEY_DOWN) {
    INT32 Next = (Data->Selected + (Code == GUI_KEY_DOWN ? 1 : Data->Count - 1)) % Data->Count;
    GUI_WINDOW *Tab = FindChild(Bar, Data->Ids[Next]);
    if (Tab != NULL) SetFocus(Tab);
    return TRUE;
  }
  if (Code == GUI_KEY_LEFT || Code == GUI_KEY_ESC || Code == GUI_KEY_ENTER) {
    SetFocus(Bar->Parent);
    return TRUE;
  }
  return FALSE;
}

UINT64 EFIAPI MenuTabBarProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Bar = Message->Window;
  switch (Message->Message) {
    case GUI_MSG_TAB_BAR_ADD:
      AddBarTab(Bar, Message);
      Message->Result = 0;
      return 0;
    case GUI_MSG_PAINT:
      PaintTabBar(Message);
      Message->Result = 0;
      return 0;
    case GUI_MSG_IDLE:
      if (TabBarData(Bar) != NULL && TabBarData(Bar)->NeedsLayout) LayoutTabBar(Bar);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_SELECT_TAB:
      MarkBarTab(Bar, (INT32)Message->Param1);
      Message->Result = 0;
      return 0;
    case GUI_MSG_KEY:
      if (TabBarKey(Bar, (UINT32)Message->Param1)) {
        Message->Result = 0;
        return 0;
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_DESCENDANT_FOCUSED: {
      // A tab that takes the focus is the selected one; its command reaches the frame.
      GUI_MENU_TAB_BAR_DATA *Data = TabBarData(Bar);
      for (INT32 i = 0; Data != NULL && i < Data->Count; i++) {
        if (Data->Ids[i] == (UINT32)Message->Param1 && i != Data->Selected) {
          MarkBarTab(Bar, i);
          PostMessage(Bar, GUI_MSG_COMMAND, Data->Ids[i], 1);
        }
      }
      Message->Result = 0;
      return 0;
    }
    case GUI_MSG_COMMAND:
      PostMessage(Bar->Parent, GUI_MSG_COMMAND, Message->Param1, Message->Param2);
      Message->Result = 0;
      return 0;
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

// The bar of the newer layout: left of the page view (which moves right) in the new
// style, else across the top in the theme's tab rectangle.
VOID CreateTabBar(GUI_WINDOW *Frame, const GUI_ADVANCED_FRAME_DATA *Data) {
  GUI_WINDOW *Old = FindChild(Frame, GUI_TAB_BAR_ID);
  if (Old != NULL) DestroyWindow(Old);
  GUI_WINDOW *List = PageList(Frame);
  GUI_RECT Rect = {ScaleX(TAB_X), ScaleY(TAB_Y) + 2, ScaleX(TAB_X + TAB_SPAN), ScaleY(TAB_Y + 36) + 2};
  GUI_RECT Theme;
  if (!EFI_ERROR(GetThemeRect(34, &Theme)) && Theme.Right > Theme.Left) {
    Rect = {Theme.Left, Theme.Top + 2, Theme.Right, Theme.Bottom + 2};
  }
  if (IsNewStyleTabBar(Frame) && List != NULL) {
    INT32 Left = ScaleX(45);  // the list's place before it moves
    if (List->Rect.Left == Left) {
      PlaceWindow(List, Left + ScaleX(240), List->Rect.Top, List->Rect.Right - List->Rect.Left - ScaleX(240),
                  List->Rect.Bottom - List->Rect.Top);
    }
    Rect = {Left, List->Rect.Top, Left + ScaleX(232), List->Rect.Bottom};
  }
  GUI_WINDOW *Bar = CreateWindow(GUI_TAB_BAR_ID, Frame, Rect.Left, Rect.Top, Rect.Right - Rect.Left,
                                 Rect.Bottom - Rect.Top, 0, GUI_WINDOW_FLAG_VISIBLE, mTabBarClass, NULL);
  if (Bar == NULL) {
    DEBUG((DEBUG_ERROR, "advanced frame: no tab bar\n"));
    return;
  }
  for (UINT32 i = 0; i < Data->TabCount; i++) {
    UINTN Icon = gHostServices != NULL && gHostServices->HostSendCommand != NULL
                     ? gHostServices->HostSendCommand(SETUP_COMMAND_GET_ICON, Data->TabValues[i])
                     : 0;
    if ((INTN)Icon < 0) Icon = 0;  // a status, not an image
    SendMessage4(Bar, GUI_MSG_TAB_BAR_ADD, GUI_TAB_ID_BASE + i, Icon, (UINT64)(UINTN)mTabTitles[i],
                 i == Data->SelectedTab);
  }
  LayoutTabBar(Bar);
}

VOID CreateTabs(GUI_WINDOW *Frame, const GUI_ADVANCED_FRAME_DATA *Data) {
  // The tabs are as wide as the theme's tab image (1054), 200 without one.
  GUI_IMAGE *TabImage = GetThemeImageById(TAB_IMAGE, FALSE);
  const INT32 TabWidth = TabImage != NULL && TabImage->Width > 0 ? (INT32)TabImage->Width : TAB_WIDTH;
  INT32 Spacing = PictureTabSpacing(TAB_SPAN, TabWidth, (INT32)Data->TabCount);
  for (UINT32 i = 0; i < Data->TabCount; i++) {
    CHAR16 *Title = gHostServices != NULL && gHostServices->HostGetString != NULL
                        ? gHostServices->HostGetString((gHostHiiHandle != NULL ? *gHostHiiHandle : NULL), Data->TabValues[i], NULL)
                        : NULL;
    CHAR16 *Text = mTabTitles[i];
    ZeroMem(Text, sizeof(mTabTitles[i]));
    for (UINTN c = 0; Title != NULL && c + 1 < ARRAY_SIZE(mTabTitles[i]) && Title[c] != 0; c++) Text[c] = Title[c];
    if (Title != NULL) FreePool(Title);
    if (gThemeIdOver30 && mTabBarClass != GUI_CLASS_NONE) {
      continue;  // the tab bar shows the titles
    }
    GUI_WINDOW *Tab = CreatePart(GUI_TAB_ID_BASE + i, Frame, TAB_X + (INT32)i * (TabWidth + Spacing),
                                 (INT32)GetThemeMetric(LAYOUT_TAB_Y, TAB_Y), TabWidth, TAB_HEIGHT, 0, TRUE);
    if (Tab != NULL) {
      SetWindowText(Tab, (GUI_TEXT_REF)(UINTN)Text);
      SetWindowUserData(Tab, PictureTabIcon(Data->TabValues[i], HostValue(SETUP_VALUE_VIMBO_PAGE) != 0));
    }
  }
  if (gThemeIdOver30 && mTabBarClass != GUI_CLASS_NONE) {
    CreateTabBar(Frame, Data);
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
// A Left or Right that repeats the last one within the theme's interval (layout value 36,
// ms) is ignored: a held key does not race through the tabs.
BOOLEAN IsTabKeyRepeat(UINT32 Code) {
  UINT64 Now = GetMilliseconds();
  UINTN Interval = gActiveTheme != NULL ? GetThemeMetric(36, 0) : 0;
  BOOLEAN Repeat = Interval != 0 && Code == mLastTabKey && Now - mLastTabKeyMs < Interval;
  mLastTabKey = Code;
  mLastTabKeyMs = Now;
  return Repeat;
}

BOOLEAN FrameKey(GUI_WINDOW *Frame, UINT32 Code, UINT32 ShiftState) {
  CHAR16 Char = (CHAR16)(Code & 0xFFFF);
  GUI_PAGE_VIEW *View = GetFramePageView();
  GUI_ADVANCED_FRAME_DATA *Data = FrameData(Frame);
  BOOLEAN Handled = TRUE;
  INT32 Focus = GetPageFocus(View);
  // With a shift state the list's keys are only Shift+PageUp and Shift+PageDown; typed
  // characters (a shifted "+") still step the value.
  if ((Code == GUI_KEY_LEFT || Code == GUI_KEY_RIGHT) && IsNewStyleTabBar(Frame) &&
      FindChild(Frame, GUI_TAB_BAR_ID) != NULL) {
    // The vertical bar: Left stays on the rows, Right goes to the selected tab.
    if (Code == GUI_KEY_RIGHT) FocusSelectedTab(FindChild(Frame, GUI_TAB_BAR_ID));
  } else if (HandlePageRowAction(View, Code, ShiftState)) {
    // The focused row (its statement) took the key.
  } else if (ShiftState != 0 && (Code >> 16) != 0) {
    Handled = HandlePageViewShiftKey(View, Code, ShiftState);
  } else if ((Code == GUI_KEY_LEFT || Code == GUI_KEY_RIGHT) && Data != NULL && Data->TabCount > 0) {
    if (!IsTabKeyRepeat(Code)) {
      UINT32 Count = Data->TabCount;
      SelectTab(Frame, (Data->SelectedTab + (Code == GUI_KEY_RIGHT ? 1 : Count - 1)) % Count);
    }
  } else if (Code == GUI_KEY_INSERT && Focus >= 0 && (UINT32)Focus < View->RowCount) {
    // Insert marks the focused question as a favorite or takes the mark away.
    EFI_STATUS Status = ToggleFavorite(View->Rows[Focus].Statement, View->Rows[Focus].StatementIndex);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "advanced frame: favorite not toggled (%r)\n", Status));
    }
    PageViewValuesChanged(View);
  } else if (HandlePageListKey(View, Code)) {
    PageViewValuesChanged(View);
  } else if (Char == u'+' || Char == u'-') {
    StepFocused(Frame, Char == u'+');
    PageViewValuesChanged(View);
  } else if ((Code >> 16) == 0 && (Char == 9 || Char == 15)) {
    // Tab and character 15 stay in the page list.
  } else {
    Handled = FALSE;
  }
  if (Handled) Repaint(Frame);
  return Handled;
}

// The frame's children in design units: where creation puts them and a screen-size change
// puts them again.
struct FRAME_PLACE {
  UINT32 Id;
  INT32 X, Y, Width, Height;
};
constexpr FRAME_PLACE MONITOR_PLACE = {GUI_MONITOR_PANEL_ID, 1402, 172, 472, 768},
                      LOADLINE_PLACE = {GUI_LOADLINE_CHART_ID, 100, 560, 620, 320};
// The theme's layout values: the page list's width (13) and the help pane's height (11).
constexpr UINTN LAYOUT_PAGE_LIST_WIDTH = 13, LAYOUT_HELP_HEIGHT = 11;
FRAME_PLACE PageListPlace() {
  return {GUI_PAGE_LIST_ID, 45, 202, (INT32)GetThemeMetric(LAYOUT_PAGE_LIST_WIDTH, 1355), 708};
}
FRAME_PLACE HelpPlace() { return {GUI_HELP_PANE_ID, 45, 910, 1240, (INT32)GetThemeMetric(LAYOUT_HELP_HEIGHT, 140)}; }

GUI_WINDOW *CreateAtPlace(const FRAME_PLACE &Place, GUI_WINDOW *Parent, UINT32 Flags, UINT16 Class) {
  return CreateWindow(Place.Id, Parent, ScaleX(Place.X), ScaleY(Place.Y), ScaleX(Place.Width), ScaleY(Place.Height),
                      0, Flags, Class, NULL);
}

VOID MoveToPlace(GUI_WINDOW *Parent, const FRAME_PLACE &Place) {
  GUI_WINDOW *Window = Parent != NULL ? FindChild(Parent, Place.Id) : NULL;
  if (Window != NULL) {
    PlaceWindow(Window, ScaleX(Place.X), ScaleY(Place.Y), ScaleX(Place.Width), ScaleY(Place.Height));
  }
}

// The clock's place: wide enough for "0000/00/00" over "Wednesday" at ScaleY(24) with
// "00:00" at ScaleY(48) beside them, its right edge at the theme's layout value 24.
GUI_RECT ClockRect() {
  GUI_FONT Small = {}, Large = {};
  INT32 Date[2] = {0, 0}, Day[2] = {0, 0}, Time[2] = {0, 0};
  SelectFont(0, ScaleY(FONT_SIZE), TEXT_COLOUR, &Small);
  SelectFont(0, ScaleY(48), TEXT_COLOUR, &Large);
  MeasureTextWithFont(u"0000/00/00", &Small, Date);
  MeasureTextWithFont(u"Wednesday", &Small, Day);
  MeasureTextWithFont(u"00:00", &Large, Time);
  INT32 Width = (Date[0] > Day[0] ? Date[0] : Day[0]) + Time[0] + ScaleX(4);
  INT32 Right = ScaleX((INT32)GetThemeMetric(24, 1752));
  return {Right - Width, ScaleY(20), Right, ScaleY(20) + ScaleY(52)};
}

// The Back button of the older layout, hidden until there is a page to go back to. Sized as
// the toolkit's Back button, to its icon (theme image 1096) and text: (icon + text + 24) x
// (icon + text height + 2); centred in the theme's rectangle 6, without one at the right end
// of the page list on the path bar's line.
VOID CreateBackButton(GUI_WINDOW *Frame) {
  if (gThemeIdOver30) {
    return;
  }
  const CHAR16 *Text = OwnTextOr(GUI_TEXT_BACK, u"Back");
  GUI_FONT Font = {};
  INT32 Size[2] = {0, 0};
  SelectFont(0, ScaleY(FONT_SIZE), TEXT_COLOUR, &Font);
  MeasureTextWithFont(Text, &Font, Size);
  GUI_IMAGE *Icon = GetThemeImageById(BACK_ICON_IMAGE, FALSE);
  BOOLEAN HasIcon = Icon != NULL && Icon->Width > 0 && Icon->Height > 0;
  INT32 Width = (HasIcon ? Icon->Width : 0) + Size[0] + 24, Height = (HasIcon ? Icon->Height : 0) + Size[1] + 2;
  GUI_RECT Area = {};
  INT32 X = ScaleX(PAGE_LIST_RIGHT) - Width, Y = ScaleY(PATH_Y) + (ScaleY(PATH_HEIGHT) - Height) / 2;
  if (!EFI_ERROR(GetThemeRect(BACK_BUTTON_RECT, &Area)) && Area.Right > Area.Left && Area.Bottom > Area.Top) {
    X = Area.Left + (Area.Right - Area.Left - Width) / 2;
    Y = Area.Top + (Area.Bottom - Area.Top - Height) / 2;
  }
  // The button keeps the own text's id, so it follows a change of language; the size is
  // taken from the text of the language it was made in.
  GUI_WINDOW *Back = CreateFramePart(GUI_BACK_BUTTON_ID, Frame, X, Y, Width, Height, (GUI_TEXT_REF)GUI_TEXT_BACK, FALSE);
  if (Back == NULL) {
    DEBUG((DEBUG_ERROR, "advanced frame: no Back button\n"));
  } else if (HasIcon) {
    SetWindowUserData(Back, BACK_ICON_IMAGE);
  }
}

// The mode toggle at the theme's place, made afresh (at the current scale).
VOID CreateFrameModeToggle(GUI_WINDOW *Frame) {
  GUI_WINDOW *Old = FindChild(Frame, GUI_MODE_BUTTON_ID);
  if (Old != NULL && EFI_ERROR(DestroyWindow(Old))) {
    DEBUG((DEBUG_ERROR, "advanced frame: the old mode toggle was not destroyed\n"));
    return;
  }
  if (CreateModeToggle(Frame, GUI_MODE_BUTTON_ID) == NULL && HostValue(SETUP_VALUE_ADVANCED_ONLY) == 0) {
    DEBUG((DEBUG_ERROR, "advanced frame: no mode toggle (no active theme or no window)\n"));
  }
}

VOID CreateFrameChildren(GUI_WINDOW *Frame) {
  CreateAtPlace(PageListPlace(), Frame, GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_PAGE_LIST);
  if (gCompanionPage != NULL) {
    CreateAtPlace(MONITOR_PLACE, Frame, 0, GUI_CLASS_MONITOR_PANEL);
  }
  CreateAtPlace(HelpPlace(), Frame, GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_HELP_PANE);
  CreateLoadlineChart(Frame);
  CreateFrameModeToggle(Frame);
  CreateBottomButtons(Frame);
  CreateBackButton(Frame);
  CreateTopBarButtons(gRootWindow);
  if (gRootWindow != NULL && FindChild(gRootWindow, GUI_CLOCK_ID) == NULL && mClockClass != GUI_CLASS_NONE) {
    GUI_RECT R = ClockRect();
    // Part of the top bar, which stays above every screen: the easy-mode page and the
    // full-screen pages are made later and would cover it.
    if (CreateWindow(GUI_CLOCK_ID, gRootWindow, R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top, 0,
                     GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE | GUI_WINDOW_FLAG_TOPMOST, mClockClass,
                     NULL) == NULL) {
      DEBUG((DEBUG_ERROR, "advanced frame: no clock\n"));
    }
  }
}

// A new screen size: the frame takes the screen, every child its place at the new scale;
// tabs, bottom buttons, the Back button, the top bar and the monitor items are made afresh.
VOID RelayoutFrame(GUI_WINDOW *Frame, INT32 Width, INT32 Height) {
  PlaceWindow(Frame, 0, 0, Width, Height);
  if (gStartMode != 0) {
    return;
  }
  GUI_WINDOW *Header = FindChild(Frame, GUI_COLUMN_HEADER_ID);
  if (Header != NULL) DestroyWindow(Header);  // made again over the list's new place
  const FRAME_PLACE PLACES[] = {PageListPlace(), MONITOR_PLACE, HelpPlace(), LOADLINE_PLACE};
  for (const FRAME_PLACE &Place : PLACES) {
    MoveToPlace(Frame, Place);
  }
  GUI_WINDOW *Clock = gRootWindow != NULL ? FindChild(gRootWindow, GUI_CLOCK_ID) : NULL;
  if (Clock != NULL) {
    GUI_RECT R = ClockRect();
    PlaceWindow(Clock, R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
  }
  CreateBottomButtons(Frame);
  CreateFrameModeToggle(Frame);
  BOOLEAN BackShown = IsWindowVisible(FindChild(Frame, GUI_BACK_BUTTON_ID));
  CreateBackButton(Frame);
  if (BackShown) ShowWindow(FindChild(Frame, GUI_BACK_BUTTON_ID), TRUE);
  GUI_ADVANCED_FRAME_DATA *Data = FrameData(Frame);
  BOOLEAN Entered = Data != NULL && Data->TabCount > 0;
  if (Entered) CreateTabs(Frame, Data);
  CreateTopBarButtons(gRootWindow);
  GUI_WINDOW *Monitor = FindChild(Frame, GUI_MONITOR_PANEL_ID);
  if (Monitor != NULL && Entered) SendMessage(Monitor, GUI_MSG_ROOT_ENTER, 0, 0);
  GUI_WINDOW *List = PageList(Frame);
  if (List != NULL) SendMessage(List, GUI_MSG_SIZED, 0, 0);
  Repaint(Frame);
}

}  // namespace

VOID CreateBottomButtons(GUI_WINDOW *Frame) {
  struct BUTTON {
    UINT32 Id;
    INT32 X, Width;
    const CHAR16 *Text;
    UINT32 Icon;  // theme image beside the text
  };
  static constexpr BUTTON BUTTONS[] = {
      {GUI_FAN_BUTTON_ID, 1300, 164, u"Fan [F6]", 2101},
      {GUI_FLASH_BUTTON_ID, 1472, 164, u"Korvo [F8]", 2099},
      {GUI_HELP_BUTTON_ID, 1644, 164, u"Help (F1)", 2109},
      {GUI_SEARCH_BUTTON_ID, 1814, 66, u"?", 2108},  // the icon alone when the theme has it
  };
  if (gThemeIdOver30) {
    // The compact layout: the flash button at the right edge, the fan button left of it.
    INT32 Width = ScaleX(200), Right = (INT32)ScreenWidth(gCurrentScreenSize) - ScaleX(56);
    CreateFramePart(GUI_FLASH_BUTTON_ID, Frame, Right - Width, ScaleY(952), Width, ScaleY(44),
                    (GUI_TEXT_REF)(UINTN)BUTTONS[1].Text, TRUE);
    CreateFramePart(GUI_FAN_BUTTON_ID, Frame, Right - 2 * Width - ScaleX(8), ScaleY(952), Width, ScaleY(44),
                    (GUI_TEXT_REF)(UINTN)BUTTONS[0].Text, TRUE);
  } else {
    for (const BUTTON &B : BUTTONS) {
      const BOOLEAN HasIcon = GetThemeImageById(B.Icon, FALSE) != NULL;
      const BOOLEAN IconOnly = HasIcon && B.Id == GUI_SEARCH_BUTTON_ID;
      GUI_WINDOW *Button = CreatePart(B.Id, Frame, B.X, 952, B.Width, 44, IconOnly ? 0 : (GUI_TEXT_REF)(UINTN)B.Text, TRUE);
      if (Button == NULL) {
        DEBUG((DEBUG_ERROR, "advanced frame: bottom button %08x not created\n", B.Id));
      } else if (HasIcon) {
        SetWindowUserData(Button, B.Icon);
      }
    }
  }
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

BOOLEAN IsNewStyleTabBar(GUI_WINDOW *Window) {
  if (gHostServices == NULL || gHostServices->HostSendCommand == NULL) {
    return FALSE;
  }
  UINTN Answer = gHostServices->HostSendCommand(SETUP_COMMAND_NEW_STYLE_TAB_BAR, 0);
  // A status with the top bit (an engine that does not know the command) is no answer.
  if (Answer == 0 || (INTN)Answer < 0) {
    return FALSE;
  }
  return gAdvancedFrame != NULL && (gCurrentScreen == gAdvancedFrame || Window == gAdvancedFrame);
}

UINT32 PictureTabIcon(UINT16 TextId, BOOLEAN InternetCafe) {
  struct TAB_ICON {
    UINT16 TextId;
    UINT32 Icon;
  };
  static constexpr TAB_ICON ICONS[] = {{75, 2102}, {2450, 2104}, {2451, 2106}, {2452, 2105}, {2453, 2107}};
  if (TextId == 2445) {
    return InternetCafe ? 2111 : 2100;
  }
  for (const TAB_ICON &I : ICONS) {
    if (I.TextId == TextId) return I.Icon;
  }
  return 0;
}

VOID CreateTopBarButtons(GUI_WINDOW *Root) {
  if (Root == NULL || !gThemeIdOver30) {
    return;
  }
  struct ICON_BUTTON {
    UINT32 Id;
    INT32 X;
    UINT32 FirstImage;  // normal, hot, pressed, disabled
    UINT32 ExtraFlags;
  };
  static constexpr ICON_BUTTON ICONS[] = {
      {GUI_TOP_BAR_ICON_FIRST, 1355, 4619, 0},
      {GUI_TOP_BAR_ICON_FIRST + 1, 1405, 4629, GUI_WINDOW_FLAG_MODAL_EXEMPT},
      {GUI_TOP_BAR_ICON_FIRST + 2, 1455, 4639, 0},
  };
  for (const ICON_BUTTON &I : ICONS) {
    GUI_WINDOW *Old = FindChild(Root, I.Id);
    if (Old != NULL) DestroyWindow(Old);
    GUI_WINDOW *Button = CreateSkinButton(I.Id, Root, ScaleX(I.X), ScaleY(31), ScaleX(26), ScaleY(26));
    if (Button == NULL) {
      DEBUG((DEBUG_ERROR, "top bar: button %x not created\n", I.Id));
      continue;
    }
    Button->StyleTag = 0x1302;
    Button->Flags |= GUI_WINDOW_FLAG_TOPMOST | I.ExtraFlags;
    SetSkinImage(Button, 0, GuiSkinBackground, I.FirstImage);
    SetSkinImage(Button, GUI_SKIN_HOVER, GuiSkinBackground, I.FirstImage + 1);
    SetSkinImage(Button, GUI_SKIN_PRESSED, GuiSkinBackground, I.FirstImage + 2);
    SetSkinImage(Button, GUI_SKIN_DISABLED, GuiSkinBackground, I.FirstImage + 3);
  }
  GUI_WINDOW *Old = FindChild(Root, GUI_LANGUAGE_BUTTON_ID);
  if (Old != NULL) DestroyWindow(Old);
  GUI_WINDOW *Language = CreateSkinButtonWithText(GUI_LANGUAGE_BUTTON_ID, Root, ScaleX(1505), ScaleY(16), ScaleX(103),
                                                  ScaleY(59), (GUI_TEXT_REF)(UINTN)GetLanguageLabel());
  if (Language == NULL) {
    DEBUG((DEBUG_ERROR, "top bar: no language button\n"));
  } else {
    Language->StyleTag = 0x1303;
    Language->Flags |= GUI_WINDOW_FLAG_TOPMOST;
    const UINT32 States[3] = {0, GUI_SKIN_HOVER, GUI_SKIN_PRESSED};
    for (UINT32 k = 0; k < 3; k++) {
      SetSkinImage(Language, States[k], GuiSkinBackground, 4609 + k);
      SetSkinImage(Language, States[k], GuiSkinIcon, 4649 + k);
    }
  }
  UpdateTopBarButtons(Root);
}

VOID UpdateTopBarButtons(GUI_WINDOW *Root) {
  if (Root == NULL) {
    return;
  }
  BOOLEAN Enable = gCurrentScreen != NULL && (gCurrentScreen == gAdvancedFrame || gCurrentScreen == gEasyModePage);
  const UINT32 Ids[3] = {GUI_TOP_BAR_ICON_FIRST, GUI_TOP_BAR_ICON_FIRST + 2, GUI_LANGUAGE_BUTTON_ID};
  for (UINT32 Id : Ids) {
    GUI_WINDOW *Button = FindChild(Root, Id);
    if (Button != NULL) EnableWindow(Button, Enable);
  }
  GUI_WINDOW *Language = FindChild(Root, GUI_LANGUAGE_BUTTON_ID);
  if (Language != NULL) SetWindowText(Language, (GUI_TEXT_REF)(UINTN)GetLanguageLabel());
}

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

VOID FormatPageRow(UINT32 Row, CHAR16 *Prompt, CHAR16 *Value, UINTN Chars) {
  Prompt[0] = Value[0] = 0;
  GUI_PAGE_VIEW *View = GetFramePageView();
  if (Row >= View->RowCount || Chars == 0) {
    return;
  }
  GUI_ROW_COLUMNS *Columns = (GUI_ROW_COLUMNS *)AllocateZeroPool(sizeof(GUI_ROW_COLUMNS));
  if (Columns == NULL) {
    DEBUG((DEBUG_ERROR, "page row: no memory for the columns\n"));
    return;
  }
  if (!EFI_ERROR(FormatRowColumns(View->Rows[Row].Statement, View->Rows[Row].LineIndex, FALSE, Columns))) {
    // The prompt is column 1 (column 0 of dates and times), the value the next one.
    UINT16 Type = View->Rows[Row].Statement->Control.Type;
    UINT32 First = Type == SETUP_CONTROL_DATE || Type == SETUP_CONTROL_TIME ? 0 : 1;
    const CHAR16 *Texts[2] = {Columns->Texts[First], Columns->Texts[First + 1]};
    CHAR16 *Out[2] = {Prompt, Value};
    for (UINT32 k = 0; k < 2; k++) {
      UINTN i = 0;
      for (; i + 1 < Chars && Texts[k][i] != 0; i++) Out[k][i] = Texts[k][i];
      Out[k][i] = 0;
    }
  }
  FreePool(Columns);
}

namespace {

// One row slot per row height of the list (the last ones go when the list shrinks, new ones
// come when it grows), each as wide as the list; the view scrolls by as many rows.
VOID LayoutPageList(GUI_WINDOW *List) {
  INT32 Height = List->Rect.Bottom - List->Rect.Top;
  INT32 RowHeight = ScaleY(ROW_HEIGHT) > 0 ? ScaleY(ROW_HEIGHT) : 1;
  INT32 Rows = Height / RowHeight;
  INT32 Width = List->Rect.Right - List->Rect.Left - 2 * ScaleX(2);
  for (UINT32 i = 0; i < PAGE_VIEW_MAX_ROWS; i++) {
    GUI_WINDOW *Slot = FindChild(List, GUI_ROW_SLOT_ID_BASE + i);
    if ((INT32)i < Rows && Slot == NULL) {
      Slot = CreateWindow(GUI_ROW_SLOT_ID_BASE + i, List, ScaleX(2), (INT32)i * RowHeight, Width, RowHeight, 0,
                          GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_STATEMENT_ROW, NULL);
      if (Slot == NULL) {
        DEBUG((DEBUG_ERROR, "page list: row slot %u not created\n", i));
        Rows = (INT32)i;
      }
    } else if ((INT32)i < Rows) {
      PlaceWindow(Slot, ScaleX(2), (INT32)i * RowHeight, Width, RowHeight);
    } else if (Slot != NULL) {
      DestroyWindow(Slot);
    } else {
      break;
    }
  }
  SetPageViewRows(GetFramePageView(), Rows);
  if (gHostPageList != NULL) gHostPageList->RebuildView = 1;
}

// The page list: one row window per visible slot, showing the view's row at top + slot.
UINT64 EFIAPI PageListProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *List = Message->Window;
  switch (Message->Message) {
    case GUI_MSG_TIMER:
      // Refreshing action rows: when a statement took its refresh tick, the visible rows
      // format afresh.
      if (RefreshPageActionRows(GetFramePageView())) {
        for (GUI_WINDOW *Row = List->FirstChild; Row != NULL; Row = Row->Next) {
          if (IsWindowVisible(Row)) SendMessage(Row, GUI_MSG_TEXTS_CHANGED, 0, 0);
        }
      }
      Message->Result = 0;
      return 0;
    case GUI_MSG_DESTROY:
      if (GetWindowUserData(List) != 0) KillTimer((UINT32)GetWindowUserData(List) - 1);
      SetWindowUserData(List, 0);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_CREATE:
    case GUI_MSG_SIZED:
      LayoutPageList(List);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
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
    case GUI_MSG_PAGE_REPLACED: {
      // The rows of another page object (or of the one shown, afresh); the focused row
      // hears that it lost the focus first.
      GUI_PAGE_VIEW *View = GetFramePageView();
      INT32 Focus = GetPageFocus(View) - GetPageTop(View);
      GUI_WINDOW *Focused = Focus >= 0 ? FindChild(List, GUI_ROW_SLOT_ID_BASE + (UINT32)Focus) : NULL;
      if (Focused != NULL) SendMessage(Focused, GUI_MSG_FOCUS_CHANGED, 0, 0);
      ReplacePageViewPage(View, (SETUP_PAGE_OBJECT *)(UINTN)Message->Param1);
      for (GUI_WINDOW *Row = List->FirstChild; Row != NULL; Row = Row->Next) {
        SendMessage(Row, GUI_MSG_TEXTS_CHANGED, 0, 0);
      }
      SendMessage(List->Parent, GUI_MSG_BUILD_TAB_ORDER, 0, 0);
      Message->Result = 0;
      return 0;
    }
    case GUI_MSG_RESTORE_PATH: {
      // The tab of the path's first page (of the engine's page when no page lies above it)
      // is selected, the engine's page kept, the history rebuilt and the named row focused.
      const UINT16 *Pages = (const UINT16 *)(UINTN)Message->Param1;
      UINT32 Count = (UINT32)Message->Param2;
      GUI_ADVANCED_FRAME_DATA *Data = FrameData(List->Parent);
      const SETUP_MAIN_MENU *Menu = (const SETUP_MAIN_MENU *)HostValue(SETUP_VALUE_MAIN_MENU);
      if ((Pages == NULL && Count != 0) || gHostPageList == NULL) {
        DEBUG((DEBUG_ERROR, "page list: no path to restore\n"));
        Message->Result = EFI_INVALID_PARAMETER;
        return 0;
      }
      INT32 Current = gHostPageList->CurrentPage;
      INT32 TabPage = Count > 0 ? (INT32)Pages[Count - 1] : Current;
      for (UINT32 t = 0; Data != NULL && Menu != NULL && Menu->Entries != NULL && t < Menu->EntryCount; t++) {
        if ((INT32)Menu->Entries[t].PageIndex == TabPage && t != Data->SelectedTab) {
          SelectTab(List->Parent, t);
          break;
        }
      }
      gHostPageList->CurrentPage = Current;
      RestorePagePath(GetFramePageView(), Pages, Count, Message->Param3);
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

// The class data holds the pointer to the slot's record (the columns do not fit the window).
GUI_ROW_SLOT **SlotCell(GUI_WINDOW *Row) {
  return (GUI_ROW_SLOT **)GetWindowClassData(Row, GUI_CLASS_STATEMENT_ROW);
}

GUI_ROW_SLOT *SlotOf(GUI_WINDOW *Row) {
  GUI_ROW_SLOT **Cell = SlotCell(Row);
  return Cell != NULL ? *Cell : NULL;
}

// The view's row a slot shows now; -1 past the rows.
INT32 SlotRowIndex(GUI_WINDOW *Row, const GUI_PAGE_VIEW *View) {
  INT32 Index = GetPageTop(View) + (INT32)(Row->Id - GUI_ROW_SLOT_ID_BASE);
  return Index >= 0 && (UINT32)Index < View->RowCount ? Index : -1;
}

// The slot's timer follows the statement it shows: a refresh interval (100 ms units)
// repaints its value on time.
VOID SyncSlotTimer(GUI_WINDOW *Row, GUI_ROW_SLOT *Slot, const SETUP_STATEMENT *Statement) {
  UINT32 Interval = Statement != NULL && Statement->Control.Type != SETUP_CONTROL_ACTION
                        ? (UINT32)Statement->Control.RefreshInterval * 100
                        : 0;
  if (Interval == Slot->TimerInterval && (Interval == 0) == (Slot->TimerId == GUI_TIMER_NONE)) {
    return;
  }
  if (Slot->TimerId != GUI_TIMER_NONE) KillTimer(Slot->TimerId);
  Slot->TimerId = Interval != 0 ? SetTimer(Row, Interval) : GUI_TIMER_NONE;
  Slot->TimerInterval = Slot->TimerId != GUI_TIMER_NONE ? Interval : 0;
  if (Interval != 0 && Slot->TimerId == GUI_TIMER_NONE) {
    DEBUG((DEBUG_ERROR, "page row: no timer for a refresh every %u ms\n", Interval));
  }
}

// A row of the page list while the column header is shown.
BOOLEAN UnderColumnHeader(GUI_WINDOW *Row) {
  GUI_WINDOW *List = Row != NULL ? Row->Parent : NULL;
  return List != NULL && List->Parent != NULL && FindChild(List->Parent, GUI_COLUMN_HEADER_ID) != NULL;
}

// The header's titles at the columns 3.. of the rows under it.
UINT64 EFIAPI ColumnHeaderProc(GUI_MESSAGE *Message) {
  if (Message->Message != GUI_MSG_PAINT) {
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  GUI_WINDOW *Header = Message->Window;
  GUI_PAINT_CONTEXT Context = {};
  if (InitPaintContext(Message, &Context)) {
    GUI_RECT Rect = {0, 0, Header->Rect.Right - Header->Rect.Left, Header->Rect.Bottom - Header->Rect.Top};
    FillRect(&Context, &Rect, LIST_COLOUR);
    GUI_COLOUR Colour = gActiveTheme != NULL && ThemeColour(71) != 0 ? ThemeColour(71) : HELP_COLOUR;
    SetPaintFont(&Context, 0, ScaleY(24), Colour);
    const CHAR16 *const *Titles = (const CHAR16 *const *)HostValue(SETUP_VALUE_COLUMN_TITLES);
    for (UINT32 i = 0; Titles != NULL && i < GUI_COLUMN_HEADER_MAX_TITLES && Titles[i] != NULL; i++) {
      DrawText(&Context, ScaleX(2) + ScaleX((INT32)RowColumnStart(3 + i, TRUE) * 12), ScaleY(2), Titles[i]);
    }
    EndPaint(&Context);
  }
  Message->Result = 0;
  return 0;
}

// Formats the slot's row afresh; repaints it when a column changed.
VOID FormatSlot(GUI_WINDOW *Row) {
  GUI_ROW_SLOT *Slot = SlotOf(Row);
  if (Slot == NULL) {
    return;
  }
  GUI_PAGE_VIEW *View = GetFramePageView();
  INT32 Index = SlotRowIndex(Row, View);
  SETUP_STATEMENT *Statement = Index >= 0 ? View->Rows[Index].Statement : NULL;
  if (Statement != Slot->Statement) {
    Slot->Columns.Dirty = TRUE;
    Slot->Statement = Statement;
  }
  if (Statement == NULL) {
    Slot->Columns.ColumnCount = 0;
  } else if (EFI_ERROR(FormatRowColumns(Statement, View->Rows[Index].LineIndex, UnderColumnHeader(Row),
                                        &Slot->Columns))) {
    Slot->Columns.ColumnCount = 0;
  }
  SyncSlotTimer(Row, Slot, Statement);
  if (Slot->Columns.Dirty) RedrawWindow(Row);
}

// A submenu arrow or the hidden-item marker in column 0: the theme's image, a text without.
BOOLEAN DrawColumnImage(GUI_PAINT_CONTEXT *Context, const GUI_ROW_COLUMNS *Columns, INT32 X, INT32 Height) {
  INT32 Flags = Columns->Flags[0];
  BOOLEAN Submenu = ((Flags & GUI_ROW_KIND_MASK) >> GUI_ROW_KIND_SHIFT) == GUI_ROW_KIND_SUBMENU &&
                    Columns->Texts[0][0] != 0;
  BOOLEAN Marker = (Flags & GUI_ROW_KEYWORD_MASK) == (INT32)SETUP_KEYWORD_HIDDEN_ITEM;
  if (!Submenu && !Marker) {
    return FALSE;
  }
  GUI_IMAGE *Image = GetThemeImageById(Marker ? 1854 : gThemeIdOver20 ? 1857 : 1816, FALSE);
  if (Image == NULL || Image->Width <= 0 || Image->Height <= 0) {
    DrawText(Context, X, ScaleY(4), Marker ? u"*" : u">");
    return TRUE;
  }
  DrawWholeImage(Context, Image, X, (Height - Image->Height) / 2, Image->Width, Image->Height);
  return TRUE;
}

// A favorite's mark ScaleX(8) left of x ScaleX(720), centred: the theme's image 848, a
// small square without it.
VOID DrawFavoriteMark(GUI_PAINT_CONTEXT *Context, INT32 Height) {
  GUI_IMAGE *Image = GetThemeImageById(GUI_FAVORITE_MARK_IMAGE, FALSE);
  INT32 Width = Image != NULL && Image->Width > 0 ? Image->Width : ScaleX(10);
  INT32 Tall = Image != NULL && Image->Height > 0 ? Image->Height : ScaleY(10);
  GUI_RECT Dst = {ScaleX(720) - ScaleX(8) - Width, (Height - Tall) / 2, ScaleX(720) - ScaleX(8), (Height + Tall) / 2};
  if (Image != NULL && Image->Width > 0) {
    DrawWholeImage(Context, Image, Dst.Left, Dst.Top, Width, Tall);
  } else {
    FillRect(Context, &Dst, GUI_FAVORITE_MARK_COLOUR);
  }
}

VOID PaintSlot(GUI_MESSAGE *Message) {
  GUI_WINDOW *Row = Message->Window;
  GUI_ROW_SLOT *Slot = SlotOf(Row);
  GUI_PAGE_VIEW *View = GetFramePageView();
  INT32 Index = SlotRowIndex(Row, View);
  BOOLEAN Focused = Index >= 0 && Index == GetPageFocus(View);
  GUI_PAINT_CONTEXT Context = {};
  if (!InitPaintContext(Message, &Context)) {
    return;
  }
  GUI_RECT Rect = {0, 0, Row->Rect.Right - Row->Rect.Left, Row->Rect.Bottom - Row->Rect.Top};
  // Rows alternate between the two colours of the theme's layout value 18 when it has them.
  UINT64 Alternate = gActiveTheme != NULL ? (UINT64)GetThemeMetric(18, 0) : 0;
  GUI_COLOUR Ground = Alternate == 0 ? LIST_COLOUR
                      : (Index & 1) != 0 ? (GUI_COLOUR)(Alternate >> 32) : (GUI_COLOUR)Alternate;
  FillRect(&Context, &Rect, Focused ? FOCUS_ROW_COLOUR : Ground);
  const GUI_ROW_COLUMNS *Columns = Slot != NULL && Slot->Statement != NULL ? &Slot->Columns : NULL;
  for (UINT32 c = 0; Columns != NULL && c < Columns->ColumnCount; c++) {
    INT32 X = ScaleX((INT32)Columns->Starts[c] * 12);
    INT32 Right = c + 1 < Columns->ColumnCount && Columns->Starts[c + 1] > Columns->Starts[c]
                      ? ScaleX((INT32)Columns->Starts[c + 1] * 12)
                      : Rect.Right;
    INT32 Flags = Columns->Flags[c];
    if ((Flags & GUI_ROW_EDIT_BOX) != 0) {
      GUI_RECT Box = {X - ScaleX(2), ScaleY(2), Right - ScaleX(2), Rect.Bottom - ScaleY(2)};
      FrameRect(&Context, &Box, (Flags & GUI_ROW_EDITING) != 0 ? 0xFF00FFFF : 0xFF404040);
    }
    SetPaintFont(&Context, 0, ScaleY(FONT_SIZE), RowColumnColour(Columns, c, Focused, UnderColumnHeader(Row)));
    if (c == 0 && DrawColumnImage(&Context, Columns, X, Rect.Bottom)) {
      continue;
    }
    if (Columns->Texts[c][0] != 0) DrawText(&Context, X, ScaleY(4), Columns->Texts[c]);
  }
  if (Columns != NULL && (StatementFlags(Slot->Statement) & SETUP_STATEMENT_FLAG_MARK) != 0) {
    DrawFavoriteMark(&Context, Rect.Bottom);
  }
  EndPaint(&Context);
  if (Slot != NULL) Slot->Columns.Dirty = FALSE;
}

UINT64 EFIAPI StatementRowProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Row = Message->Window;
  switch (Message->Message) {
    case GUI_MSG_CREATE: {
      GUI_ROW_SLOT **Cell = SlotCell(Row);
      if (Cell != NULL) {
        *Cell = (GUI_ROW_SLOT *)AllocateZeroPool(sizeof(GUI_ROW_SLOT));
        if (*Cell == NULL) {
          DEBUG((DEBUG_ERROR, "page row: no memory for the slot %x\n", Row->Id));
        } else {
          (*Cell)->TimerId = GUI_TIMER_NONE;
        }
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_TEXTS_CHANGED:
      FormatSlot(Row);
      Message->Result = 0;
      return 0;
    case GUI_MSG_TIMER: {
      // The refresh tick: the engine reads the question afresh (actions take theirs through
      // the list's timer), then the row formats.
      GUI_ROW_SLOT *Slot = SlotOf(Row);
      if (IsWindowVisible(Row)) {
        const SETUP_STATEMENT *Statement = Slot != NULL ? Slot->Statement : NULL;
        if (Statement != NULL && Statement->Control.Type != SETUP_CONTROL_ACTION && gControlOps != NULL &&
            gControlOps->EngineRefreshQuestion != NULL) {
          gControlOps->EngineRefreshQuestion(&Statement->Control);
        }
        FormatSlot(Row);
      }
      Message->Result = 0;
      return 0;
    }
    case GUI_MSG_DESTROY: {
      GUI_ROW_SLOT **Cell = SlotCell(Row);
      if (Cell != NULL && *Cell != NULL) {
        if ((*Cell)->TimerId != GUI_TIMER_NONE) KillTimer((*Cell)->TimerId);
        FreePool(*Cell);
        *Cell = NULL;
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_PAINT:
      PaintSlot(Message);
      Message->Result = 0;
      return 0;
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

// The help text wrapped at blanks to the pane's width less the theme's margin (layout value
// 89) on both sides, one line under the other from a quarter of the margin down; in theme
// colour 109 at ScaleY(24) (22 with the theme's flag 21).
VOID PaintWrappedText(GUI_MESSAGE *Message, const CHAR16 *Text) {
  GUI_PAINT_CONTEXT Context = {};
  if (!InitPaintContext(Message, &Context)) {
    return;
  }
  GUI_WINDOW *W = Message->Window;
  GUI_RECT Rect = {0, 0, W->Rect.Right - W->Rect.Left, W->Rect.Bottom - W->Rect.Top};
  FillRect(&Context, &Rect, LIST_COLOUR);
  const GUI_COLOUR Colour = gActiveTheme != NULL && ThemeColour(HELP_THEME_COLOUR) != 0 ? ThemeColour(HELP_THEME_COLOUR)
                                                                                      : HELP_COLOUR;
  const INT32 Size = gThemeFlag21 ? HELP_SMALL_FONT_SIZE : FONT_SIZE;
  if (EFI_ERROR(SetPaintFont(&Context, 0, ScaleY(Size), Colour))) {
    DEBUG((DEBUG_ERROR, "help pane: no font of size %d\n", Size));
    EndPaint(&Context);
    return;
  }
  const INT32 Design = (INT32)GetThemeMetric(LAYOUT_HELP_MARGIN, 16);
  INT32 Margin = ScaleX(Design), Width = Rect.Right - 2 * Margin, Y = ScaleY(Design / 4);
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
    Y += ScaleY(Size + 4);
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
    INT32 Left = 0, Top = (Rect.Bottom - 2 * Size[1]) / 2;
    DrawText(&Context, Left, Top, Date);
    DrawText(&Context, Left, Top + Size[1], Day);
    INT32 Right = Left + (Size[0] > DaySize[0] ? Size[0] : DaySize[0]) + ScaleX(4);
    SetPaintFontSize(&Context, ScaleY(48));
    MeasureText(&Context, Hours, Size);
    DrawText(&Context, Right, (Rect.Bottom - Size[1]) / 2, Hours);
  }
  if ((Clock->Flags & GUI_WINDOW_FLAG_FOCUSED) != 0) FrameRect(&Context, &Rect, FOCUS_ROW_COLOUR);
  EndPaint(&Context);
}

// The clock of the top bar: date and weekday, then hours and minutes, from the RTC. It is a
// button: a click, or Enter and Space while it has the focus, is its command to the root,
// which opens the date and time dialog. Other keys go on to the current screen, which takes
// the focus back.
UINT64 EFIAPI ClockProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Clock = Message->Window;
  switch (Message->Message) {
    case GUI_MSG_KEY: {
      CHAR16 Char = (CHAR16)(Message->Param1 & 0xFFFF);
      if (Char == u'\r' || Char == u' ' || gCurrentScreen == NULL || gCurrentScreen == Clock) {
        return GUI_RESULT_PASS_TO_PARENT_CLASS;
      }
      SetFocus(gCurrentScreen);
      PostMessage(gCurrentScreen, GUI_MSG_KEY, Message->Param1, Message->Param2);
      Message->Result = 0;
      return 0;
    }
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
    case GUI_MSG_SCREEN_SIZE_CHANGED:
      RelayoutFrame(Frame, (INT32)Message->Param1, (INT32)Message->Param2);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_BUILD_TAB_ORDER:
    case GUI_MSG_DEACTIVATE_SCREEN:
      // The frame became or stopped being the current screen: the top bar follows once the
      // switch is done.
      PostMessage(Frame, GUI_MSG_UPDATE_TOP_BAR, 0, 0);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_UPDATE_TOP_BAR:
      UpdateTopBarButtons(gRootWindow);
      Message->Result = 0;
      return 0;
    case GUI_MSG_ROOT_ENTER:
      EnterFrame(Frame, Message);
      UpdateTopBarButtons(gRootWindow);
      Message->Result = 0;
      return 0;
    case GUI_MSG_COMMAND:
      Message->Result = Command(Frame, Message);
      return 0;
    case GUI_MSG_KEY:
      if (!FrameKey(Frame, (UINT32)Message->Param1, (UINT32)Message->Param2)) {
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
      {StatementRowProc, sizeof(GUI_ROW_SLOT *), GUI_CLASS_STATEMENT_ROW},
      {HelpPaneProc, sizeof(HELP_DATA), GUI_CLASS_HELP_PANE},
      {MonitorPanelProc, sizeof(GUI_MONITOR_PANEL_DATA), GUI_CLASS_MONITOR_PANEL},
      {MonitorItemProc, sizeof(GUI_MONITOR_ITEM_DATA), GUI_CLASS_MONITOR_ITEM},
  };
  EFI_STATUS Status = EFI_SUCCESS;
  for (const CLASS &C : CLASSES) {
    if (!EFI_ERROR(Status)) Status = RegisterClass(C.Proc, GUI_CLASS_BASE, C.DataSize, C.Id);
  }
  mPartClass = mClockClass = GUI_CLASS_NONE;
  if (!EFI_ERROR(Status)) Status = RegisterDynamicClass(FramePartProc, GUI_CLASS_BASE, 0, &mPartClass);
  if (!EFI_ERROR(Status)) Status = RegisterDynamicClass(ClockProc, GUI_CLASS_BUTTON, 0, &mClockClass);
  mColumnHeaderClass = GUI_CLASS_NONE;
  if (!EFI_ERROR(Status)) Status = RegisterDynamicClass(ColumnHeaderProc, GUI_CLASS_BASE, 0, &mColumnHeaderClass);
  // The vertical tab bar exists only for themes above 30. It derives from the base class: the
  // hot-key bar's own creation would fill it with hot-key buttons.
  mTabBarClass = GUI_CLASS_NONE;
  if (!EFI_ERROR(Status) && gThemeIdOver30) {
    Status = RegisterDynamicClass(MenuTabBarProc, GUI_CLASS_BASE, sizeof(GUI_MENU_TAB_BAR_DATA), &mTabBarClass);
  }
  if (!EFI_ERROR(Status)) Status = RegisterValueChooserClass();
  if (!EFI_ERROR(Status)) Status = RegisterOptionPopupListClass();
  if (!EFI_ERROR(Status)) Status = RegisterDateTimeDialogClass();
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "advanced frame: class registration %r\n", Status));
    return Status;
  }
  gShowValueChooser = ShowValueChooser;
  InstallRowColumnTextHook();
  gGuiSeams.OptionPopupOpen = OpenOptionPopupSeam;
  return EFI_SUCCESS;
}

}  // namespace setup_gui

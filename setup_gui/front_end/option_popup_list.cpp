// The option popup list (see option_popup_list.h). Positions and counts come from the
// engine's popup record through messages: every one is bounded to the 64 items held.
#include "front_end/option_popup_list.h"

#include "front_end/advanced_frame.h"
#include "front_end/page_view.h"
#include "front_end/session.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_message.h"
#include "toolkit/def_window_proc.h"
#include "toolkit/focus.h"
#include "toolkit/message.h"
#include "toolkit/paint.h"
#include "toolkit/raster_window.h"
#include "toolkit/text.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {
namespace {

// Runs the single list window in which the user picks an option, driven almost wholly by messages.
// ShowOptionPopupList hides the advanced frame's other children and creates the window; its
// creator then sends the layout, the texts, items, selection and key callback, and finally the run
// message, which stays in a modal loop. The layout message must come before the items, because it
// empties the list. Destroying the window frees its data, brings the frame's children back, ends
// the modal loop and tells the root's descendants that the popup has closed.
constexpr INT32 POPUP_WIDTH = 1024, POPUP_HEIGHT = 768, ROW_HEIGHT = 32, MAX_ROWS = 20;
constexpr GUI_COLOUR POPUP_COLOUR = 0xFF1E2A36, SELECTED_COLOUR = 0xFF3C6E96,
                     TEXT_COLOUR = 0xFFFFFFFF, DISABLED_COLOUR = 0xFF808080;

// Creation and lookup both use this choice, so FindOptionPopupList searches the window that is the
// parent at the time of the call.
GUI_WINDOW *PopupParent() {
  return gCurrentScreen != NULL && IsWindowAlive(gCurrentScreen) ? gCurrentScreen : gRootWindow;
}

// Takes a pointer carried in a message parameter; NULL gives an empty text, and longer texts are
// cut to leave room for the terminator. OutChars must be at least 1.
VOID CopyText(CHAR16 *Out, UINTN OutChars, UINT64 Text) {
  Out[0] = 0;
  const CHAR16 *In = (const CHAR16 *)(UINTN)Text;
  UINTN i = 0;
  for (; In != NULL && i + 1 < OutChars && In[i] != 0; i++) Out[i] = In[i];
  Out[i] = 0;
}

VOID ShowFrameChildren(BOOLEAN Show) {
  for (GUI_WINDOW *C = gAdvancedFrame != NULL ? gAdvancedFrame->FirstChild : NULL; C != NULL; C = C->Next) {
    if (C->Id != GUI_OPTION_POPUP_ID) ShowWindow(C, Show);
  }
  if (Show && gAdvancedFrame != NULL) {  // the Back button only with somewhere to go back to
    // The loop has just shown the Back button along with the rest, so its proper state is posted
    // afterwards from the page history.
    PostMessage(gAdvancedFrame, GUI_MSG_SHOW_BACK_BUTTON, GetFramePageView()->HistoryDepth > 0, 0);
  }
}

UINT64 CallItemCallback(GUI_OPTION_POPUP_DATA *Data, GUI_MESSAGE *Message) {
  // A key pressed before a callback is set gets EFI_NOT_READY as its result.
  return Data->ItemCallback != NULL ? Data->ItemCallback(Message) : EFI_NOT_READY;
}

VOID Paint(GUI_MESSAGE *Message, GUI_OPTION_POPUP_DATA *Data) {
  GUI_PAINT_CONTEXT Context = {};
  if (!InitPaintContext(Message, &Context)) {
    return;
  }
  GUI_WINDOW *W = Message->Window;
  GUI_RECT Rect = {0, 0, W->Rect.Right - W->Rect.Left, W->Rect.Bottom - W->Rect.Top};
  FillRect(&Context, &Rect, POPUP_COLOUR);
  FrameRect(&Context, &Rect, TEXT_COLOUR);
  SetPaintFont(&Context, 0, ScaleY(24), TEXT_COLOUR);
  DrawText(&Context, ScaleX(16), ScaleY(8), Data->Title);
  // Bounded by the item count as well as the rows, so a short list or a list scrolled near its end
  // reads no entry past the last one.
  for (INT32 Row = 0; Row < Data->VisibleRows && Data->Top + Row < Data->Items.ItemCount; Row++) {
    INT32 Index = Data->Top + Row;
    // Rows start 48 units down and are 32 high, so row 2 spans 112 to 144. The full 20 rows end at
    // 688, above the prompt at 728.
    GUI_RECT Line = {ScaleX(8), ScaleY(48 + Row * ROW_HEIGHT), Rect.Right - ScaleX(8),
                     ScaleY(48 + (Row + 1) * ROW_HEIGHT)};
    if (Index == Data->Items.Selected) FillRect(&Context, &Line, SELECTED_COLOUR);
    // Bit 0 of an item's flags marks it as disabled.
    SetPaintFontColour(&Context, Data->Items.Flags[Index] & 1 ? DISABLED_COLOUR : TEXT_COLOUR);
    if (Data->Items.Texts[Index] != NULL) DrawText(&Context, ScaleX(24), Line.Top + ScaleY(4), Data->Items.Texts[Index]);
  }
  // The last row may have left the disabled colour set.
  SetPaintFontColour(&Context, TEXT_COLOUR);
  DrawText(&Context, ScaleX(16), Rect.Bottom - ScaleY(40), Data->Prompt);
  EndPaint(&Context);
}

// Moves Top only as far as needed: with 20 rows shown from 0, selecting 25 gives Top 6, so rows 6
// to 25 are shown. A negative selection means none and leaves Top alone.
VOID KeepSelectionShown(GUI_OPTION_POPUP_DATA *Data) {
  INT32 S = Data->Items.Selected;
  if (S < 0) return;
  if (S < Data->Top) Data->Top = S;
  if (S >= Data->Top + Data->VisibleRows) Data->Top = S - Data->VisibleRows + 1;
}

UINT64 HandlePopupMessage(GUI_MESSAGE *Message, GUI_OPTION_POPUP_DATA *Data) {
  GUI_WINDOW *W = Message->Window;
  switch (Message->Message) {
    case GUI_MSG_OPTPOPUP_LAYOUT: {
      // Compared at full 64-bit width before the cast, so a huge count becomes the maximum and not
      // a negative number.
      INT32 Count = Message->Param3 > GUI_OPTION_MAX ? (INT32)GUI_OPTION_MAX : (INT32)Message->Param3;
      FreeOptionPopupItems(&Data->Items);
      InitOptionPopupItems(&Data->Items, Count);
      Data->TallRows = Message->Param4 != 0;
      // Zero or anything above 20 means the full 20 rows.
      Data->VisibleRows = Message->Param2 == 0 || Message->Param2 > MAX_ROWS ? MAX_ROWS : (INT32)Message->Param2;
      return 0;
    }
    case GUI_MSG_OPTPOPUP_SET_TEXTS:
      CopyText(Data->Title, ARRAY_SIZE(Data->Title), Message->Param1);
      CopyText(Data->Help, ARRAY_SIZE(Data->Help), Message->Param2);
      CopyText(Data->Prompt, ARRAY_SIZE(Data->Prompt), Message->Param3);
      return 0;
    case GUI_MSG_OPTPOPUP_SET_ITEM:
      // Checked before the cast to 32 bits; otherwise 0x100000001 would pass as position 1.
      if (Message->Param1 >= GUI_OPTION_MAX) return GUI_OPTPOPUP_BAD_POSITION;
      RedrawWindow(W);
      return SetOptionPopupItem(&Data->Items, (UINT32)Message->Param1,
                                (const CHAR16 *)(UINTN)Message->Param2, (UINT8)Message->Param3);
    case GUI_MSG_OPTPOPUP_SET_SEL: {
      EFI_STATUS Status = SetOptionPopupSelection(&Data->Items, (UINT32)Message->Param1);
      KeepSelectionShown(Data);
      RedrawWindow(W);
      return Status;
    }
    case GUI_MSG_OPTPOPUP_SET_CALLBACK:
      Data->ItemCallback = (GUI_OPTPOPUP_CALLBACK)(UINTN)Message->Param1;
      return 0;
    case GUI_MSG_OPTPOPUP_SCROLL_TO:
      if (Message->Param1 >= GUI_OPTION_MAX) return GUI_OPTPOPUP_BAD_POSITION;
      // Puts the wanted position on the last visible row, or starts at the top when it is near the
      // beginning: with 20 rows, 25 gives 6 and 10 gives 0.
      Data->Top = (INT32)Message->Param1 - Data->VisibleRows + 1 > 0 ? (INT32)Message->Param1 - Data->VisibleRows + 1 : 0;
      return 0;
    case GUI_MSG_OPTPOPUP_QUERY:
      return 0;  // the root does not switch modes while the popup is open
    case GUI_MSG_OPTPOPUP_RUN:
      // Refuses a second modal loop on the same window.
      if (gModalWindow == W) return EFI_ALREADY_STARTED;
      SetFocus(W);
      // The window can be destroyed while this loop runs, which frees Data; nothing after the call
      // may use Data.
      return RunModal(W);
    default:
      return GUI_RESULT_NOT_HANDLED;
  }
}

UINT64 EFIAPI OptionPopupListProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *W = Message->Window;
  // The class data is just a pointer cell; the popup's state is a separate pool block, allocated
  // on the create message and freed on destroy.
  GUI_OPTION_POPUP_DATA **Cell = (GUI_OPTION_POPUP_DATA **)GetWindowClassData(W, GUI_CLASS_OPTION_POPUP_LIST);
  if (Cell != NULL && *Cell == NULL && Message->Message == GUI_MSG_CREATE) {
    *Cell = (GUI_OPTION_POPUP_DATA *)AllocateZeroPool(sizeof(GUI_OPTION_POPUP_DATA));
    if (*Cell != NULL) {
      InitOptionPopupItems(&(*Cell)->Items, 0);
      (*Cell)->VisibleRows = MAX_ROWS;
    }
  }
  GUI_OPTION_POPUP_DATA *Data = Cell != NULL ? *Cell : NULL;
  // Covers a failed allocation as well as messages before creation or after destruction: the base
  // class handles them all.
  if (Data == NULL) {
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  switch (Message->Message) {
    case GUI_MSG_KEY:
      Message->Result = CallItemCallback(Data, Message);
      return 0;
    case GUI_MSG_PAINT:
      Paint(Message, Data);
      Message->Result = 0;
      return 0;
    case GUI_MSG_DESTROY: {
      // The item storage is released first, since it is reached through Data. Clearing the cell
      // then makes later messages and OptionPopupDataOf see a popup without data.
      FreeOptionPopupItems(&Data->Items);
      FreePool(Data);
      *Cell = NULL;
      ShowFrameChildren(TRUE);
      // Posted only if this window is the modal one, so that a RunModal still waiting on it can
      // return.
      if (gModalWindow == W) PostMessage(W, GUI_MSG_QUIT, 0, 0);
      GUI_MESSAGE Closed = {};
      Closed.Message = GUI_MSG_OPTPOPUP_CLOSED;
      Closed.Window = gRootWindow;
      // Sent after the data is gone and the frame's children are back, so receivers find the
      // popup's state already cleared.
      if (gRootWindow != NULL) SendToDescendants(&Closed, NULL, FALSE);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    default: {
      UINT64 Result = HandlePopupMessage(Message, Data);
      // The create message ends up here too and so still reaches the base class after the data has
      // been set up.
      if (Result == GUI_RESULT_NOT_HANDLED) return GUI_RESULT_PASS_TO_PARENT_CLASS;
      Message->Result = Result;
      return 0;
    }
  }
}

}  // namespace

// NULL for a NULL window and for a popup whose data was never allocated or is already freed, so
// callers must check the result.
GUI_OPTION_POPUP_DATA *OptionPopupDataOf(GUI_WINDOW *Popup) {
  GUI_OPTION_POPUP_DATA **Cell =
      Popup == NULL ? NULL : (GUI_OPTION_POPUP_DATA **)GetWindowClassData(Popup, GUI_CLASS_OPTION_POPUP_LIST);
  return Cell == NULL ? NULL : *Cell;
}

GUI_WINDOW *FindOptionPopupList() {
  GUI_WINDOW *Parent = PopupParent();
  return Parent == NULL ? NULL : FindChild(Parent, GUI_OPTION_POPUP_ID);
}

BOOLEAN OptionPopupExists() { return FindOptionPopupList() != NULL; }

EFI_STATUS ShowOptionPopupList(GUI_WINDOW *Owner, UINT32 Length) {
  if (OptionPopupExists()) {
    return EFI_ALREADY_STARTED;
  }
  GUI_WINDOW *Parent = PopupParent();
  if (Parent == NULL) {
    return EFI_NOT_READY;
  }
  // Hidden before the popup exists; the failure path below must show the children again, as no
  // destroy message would do it.
  ShowFrameChildren(FALSE);
  // The offsets centre the popup in an area of 1920 by 1080 units: (1920 - 1024) / 2 is 448 and
  // (1080 - 768) / 2 is 156.
  GUI_WINDOW *Popup = CreateWindow(GUI_OPTION_POPUP_ID, Parent, ScaleX(448), ScaleY(156),
                                   ScaleX(POPUP_WIDTH), ScaleY(POPUP_HEIGHT), 0,
                                   GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE,
                                   GUI_CLASS_OPTION_POPUP_LIST, NULL);
  if (Popup == NULL) {
    DEBUG((DEBUG_ERROR, "option popup list: window not created\n"));
    ShowFrameChildren(TRUE);
    return EFI_OUT_OF_RESOURCES;
  }
  SetFocus(Popup);
  return EFI_SUCCESS;
}

// Must have run before ShowOptionPopupList can create its window. The size registered is that of
// the pointer cell, not of the state it points to.
EFI_STATUS RegisterOptionPopupListClass() {
  return RegisterClass(OptionPopupListProc, GUI_CLASS_BASE, sizeof(GUI_OPTION_POPUP_DATA *),
                       GUI_CLASS_OPTION_POPUP_LIST);
}

}  // namespace setup_gui

/*
 * Runs a list box whose visible rows are live child widgets made by gQuestionSource. Each item
 * holds a question key, and its data word holds the row's widget or 0. QuestionListProc refuses
 * keys that cannot be shown and destroys a row's widget before the parent class removes the row.
 * After the parent class has changed rows, scroll position or selection, SyncWidgets brings the
 * widgets back in line, so it has to run last.
 */
#include "toolkit/question_list.h"

#include "setup_gui/gui_class_ids.h"
#include "toolkit/control_common.h"
#include "toolkit/focus.h"
#include "toolkit/list_box.h"
#include "toolkit/message.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {
namespace {

constexpr INT32 ROW_HEIGHT = 36;

// The row's widget is kept in the item's data word.
GUI_WINDOW *WidgetOf(GUI_LIST_BOX_DATA *List, INT32 Index) { return (GUI_WINDOW *)(UINTN)List->ItemData[Index]; }

// The widget may already have been destroyed by other means, hence the alive test. Clearing the
// word makes SyncWidgets create a new widget if the row is shown again.
VOID DropWidget(GUI_LIST_BOX_DATA *List, INT32 Index) {
  GUI_WINDOW *Widget = WidgetOf(List, Index);
  if (Widget != nullptr && IsWindowAlive(Widget)) DestroyWindow(Widget);
  List->ItemData[Index] = 0;
}

// Widgets only for the visible rows, each at its row; the selected row's widget focused.
VOID SyncWidgets(GUI_WINDOW *Window) {
  GUI_LIST_BOX_DATA *List = ListBoxDataOf(Window);
  if (gQuestionSource == nullptr || List->ItemData == nullptr) return;
  const INT32 Visible = ListVisibleRows(Window);
  const INT32 W = Window->Rect.Right - Window->Rect.Left;
  for (INT32 i = 0; i < List->Count; i++) {
    // With Top 3 and Visible 5 this holds for rows 3 to 7. Rows outside the range lose their
    // widgets, so the number of widgets depends on the window's height, not on the length of the
    // list.
    const BOOLEAN Shown = i >= List->Top && i < List->Top + Visible;
    GUI_WINDOW *Widget = WidgetOf(List, i);
    if (!Shown) {
      if (Widget != nullptr) DropWidget(List, i);
      continue;
    }
    // Row 5 with Top 3 and a row height of 36 lands at 2 * 36 + 4 = 76. The widget is 8 less than
    // the row in height, which leaves 4 pixels above and below.
    const INT32 Y = (i - List->Top) * List->RowHeight + 4;
    if (Widget == nullptr || !IsWindowAlive(Widget)) {
      Widget = gQuestionSource->CreateOptionWidget(GUI_QUESTION_ROW_ID_BASE + (UINT32)i, Window, 4, Y, W - 8 - 24,
                                                   List->RowHeight - 8, (UINT32)List->Items[i], W * 2 / 3);
      List->ItemData[i] = (UINT64)(UINTN)Widget;
    } else {
      // The id encodes the row index. After an insert or delete further up, a kept widget sits at
      // another index, and a stale id would make a focus change select the wrong row.
      Widget->Id = GUI_QUESTION_ROW_ID_BASE + (UINT32)i;
      MoveWindowImmediate(Widget, 4, Y);
    }
  }
  // A selected row that is scrolled out of view has no widget, so the focus is left where it is.
  if (List->Selected >= 0 && List->Selected < List->Count && WidgetOf(List, List->Selected) != nullptr) {
    SetFocus(WidgetOf(List, List->Selected));
  }
}

// A key must be nonzero, fit in 32 bits, be known to the source, have none of flag bits 0-2 set
// and have a real kind. The range test comes before the cast, which would otherwise cut a larger
// key down to a different question.
BOOLEAN Acceptable(UINT64 Key) {
  GUI_QUESTION_INFO Info = {};
  return gQuestionSource != nullptr && Key != 0 && Key <= 0xFFFFFFFF &&
         !EFI_ERROR(gQuestionSource->GetItemInfo((UINT32)Key, &Info)) && (Info.Flags & GUI_QUESTION_GRAYED_OR_HIDDEN) == 0 &&
         Info.Kind != GUI_QUESTION_KIND_NONE;
}

}  // namespace

UINT64 EFIAPI QuestionListProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_LIST_BOX_DATA *List = ListBoxDataOf(Window);
  switch (Message->Message) {
    case GUI_MSG_LIST_ADD:
      if (!Acceptable(Message->Param1)) return AnswerWith(Message, GUI_STATUS_REFUSED);
      Message->Param3 = 0;  // the data word is the row's widget
      break;
    case GUI_MSG_LIST_INSERT:
      if (!Acceptable(Message->Param2)) return AnswerWith(Message, GUI_STATUS_REFUSED);
      Message->Param4 = 0;
      break;
    case GUI_MSG_LIST_SET_ITEM_DATA:
      // A caller's value would replace the widget pointer, and DropWidget would then treat it as a
      // window.
      return AnswerWith(Message, GUI_STATUS_REFUSED);
    case GUI_MSG_LIST_DELETE:
      if (List->Count > 0 && (INT64)Message->Param1 >= 0 && (INT64)Message->Param1 < List->Count) {
        // Must happen while the index still names this row; the parent class removes the row
        // further down.
        DropWidget(List, (INT32)Message->Param1);
      }
      break;
    case GUI_MSG_LIST_CLEAR:
    case GUI_MSG_DESTROY:
      for (INT32 i = 0; List->ItemData != nullptr && i < List->Count; i++) DropWidget(List, i);
      break;
    case GUI_MSG_KEY: {
      CallParentClass(GUI_CLASS_QUESTION_LIST, Message);
      // After a key the selection follows the hovered row; in GUI_MSG_LIST_SELECT it is the other
      // way round, so both end up on the same row.
      if (List->Hover >= 0 && List->Hover != List->Selected) List->Selected = List->Hover;
      SyncWidgets(Window);
      return Message->Result;
    }
    case GUI_MSG_LIST_SELECT:
      CallParentClass(GUI_CLASS_QUESTION_LIST, Message);
      if (List->Selected >= 0) List->Hover = List->Selected;
      SyncWidgets(Window);
      return Message->Result;
    case GUI_MSG_CHILD_FOCUS_CHANGED:
      if (Message->Param2 != 0 && Message->Param1 >= GUI_QUESTION_ROW_ID_BASE &&
          Message->Param1 < GUI_QUESTION_ROW_ID_BASE + (UINT64)List->Count) {
        // Only the index is stored. Calling SyncWidgets here would set the focus again in the
        // middle of a focus change.
        List->Selected = (INT32)(Message->Param1 - GUI_QUESTION_ROW_ID_BASE);
        return AnswerWith(Message, 0);
      }
      break;
    case GUI_MSG_FIND_FOCUS:
      if (List->Count == 0) return AnswerWith(Message, GUI_STATUS_REFUSED);
      if (List->Selected >= 0 && WidgetOf(List, List->Selected) != nullptr) {
        Message->Found = (UINT64)(UINTN)WidgetOf(List, List->Selected);
        return AnswerWith(Message, 0);
      }
      break;
    default:
      break;
  }
  const UINT64 Number = Message->Message;
  // The parent class is called directly so that Count, Top and the items are up to date before the
  // widgets are matched to them. Its result is returned instead of the pass-on code, which would
  // hand it the same message a second time.
  if (Number == GUI_MSG_LIST_ADD || Number == GUI_MSG_LIST_INSERT || Number == GUI_MSG_LIST_DELETE ||
      Number == GUI_MSG_LIST_SET_TOP || Number == GUI_MSG_CHILD_VALUE_CHANGED || Number == GUI_MSG_MOUSE_WHEEL ||
      Number == GUI_MSG_SIZED) {
    CallParentClass(GUI_CLASS_QUESTION_LIST, Message);
    SyncWidgets(Window);
    return Message->Result;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

GUI_WINDOW *EFIAPI CreateQuestionList(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                                      INT32 Height) {
  VOID *Init = AllocClassInitData(GUI_CLASS_QUESTION_LIST);
  if (Init == nullptr) return nullptr;
  GUI_LIST_BOX_DATA *List = (GUI_LIST_BOX_DATA *)GetClassData(Init, GUI_CLASS_LIST_BOX);
  if (!MakeListData(List, nullptr, 0, nullptr, ScaleY(ROW_HEIGHT))) {
    FreeClassInitData(Init);
    return nullptr;
  }
  // Keeps the array pointers outside Init, so they can be freed after a failed CreateWindow
  // without reading Init again.
  GUI_LIST_BOX_DATA Arrays = *List;
  GUI_WINDOW *Window = CreateWindow(Id, Parent, X, Y, Width, Height, 0, GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE,
                                    GUI_CLASS_QUESTION_LIST, Init);
  if (Window == nullptr) {
    FreeListArrays(&Arrays);
    return nullptr;
  }
  for (UINT32 State = 0; State < GUI_SKIN_STATE_COUNT; State++) SetSkinThemeColour(Window, State, GuiSkinBackground, 42);
  return Window;
}

}  // namespace setup_gui

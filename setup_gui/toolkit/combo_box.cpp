/*
 * Builds the combo box from a list box that shows one row: an edit field holds the chosen text,
 * and a drop button opens a popup list made from the same items. The combo's own list data keeps
 * the selection, and the popup reports back to it. Opening runs through the drop button's value,
 * whose change message creates the popup; closing destroys the popup, and the child-destroyed
 * message resets the button. A toggle button with two captions and a captioned wrapper around a
 * combo are here too. RegisterComboClasses has to run before combos or toggle buttons are created.
 */
#include "toolkit/combo_box.h"

#include "setup_gui/gui_button.h"
#include "setup_gui/gui_class_ids.h"
#include "toolkit/control_common.h"
#include "toolkit/skin_button.h"
#include "toolkit/edit.h"
#include "toolkit/focus.h"
#include "toolkit/image_draw.h"
#include "toolkit/list_box.h"
#include "toolkit/message.h"
#include "toolkit/raster_window.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/utility_memory.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {

UINT16 &gToggleButtonClassId = gToolkitState.ToggleButtonClassId;
UINT16 &gComboDropButtonClassId = gToolkitState.ComboDropButtonClassId;

namespace {

constexpr UINT16 COMBO_TAG = 0x2080;
constexpr INT32 DROP_WIDTH = 24;
constexpr INT32 DEFAULT_HEIGHT = 32;

GUI_COMBO_BOX_DATA *DataOf(GUI_WINDOW *Window) {
  return (GUI_COMBO_BOX_DATA *)GetWindowClassData(Window, GUI_CLASS_COMBO_BOX);
}

GUI_WINDOW *EditOf(GUI_WINDOW *Combo) { return FindChild(Combo, GUI_COMBO_EDIT_ID); }
GUI_WINDOW *DropOf(GUI_WINDOW *Combo) { return FindChild(Combo, GUI_COMBO_DROP_ID); }

// Goes straight to the base class, past the list box in between, so the combo does not react to
// keys, mouse or focus as an open list would.
UINT64 BaseAnswer(GUI_MESSAGE *Message) {
  CallClassChain(GUI_CLASS_BASE, Message);
  return Message->Result;
}

// Only destroys the window. Data->Popup and the drop button are reset when the child-destroyed
// message arrives, so a popup that closes by another route is handled the same way.
VOID ClosePopup(GUI_COMBO_BOX_DATA *Data) {
  if (Data->Popup != nullptr && IsWindowAlive(Data->Popup)) DestroyWindow(Data->Popup);
}

// Writes the row's text into the buffer the edit field was created on, which is why the field has
// to be refreshed afterwards. The caret goes to 0 because the old position could lie past the end
// of a shorter text.
VOID ShowItemText(GUI_WINDOW *Combo, GUI_COMBO_BOX_DATA *Data, INT32 Index) {
  if (Data->Text == nullptr) return;
  ListItemText(Combo, Index, Data->Text, GUI_COMBO_TEXT_CHARS);
  GUI_WINDOW *Edit = EditOf(Combo);
  if (Edit != nullptr) {
    EditDataOf(Edit)->Caret = 0;
    RefreshEditText(Edit);
  }
}

VOID OpenPopup(GUI_WINDOW *Combo, GUI_COMBO_BOX_DATA *Data) {
  GUI_LIST_BOX_DATA *List = ListBoxDataOf(Combo);
  if (Data->Popup != nullptr || List->Count == 0) return;
  const INT32 W = Combo->Rect.Right - Combo->Rect.Left, H = Combo->Rect.Bottom - Combo->Rect.Top;
  // The popup starts at the combo's lower edge and is given seven times its height: at a height of
  // 32 it starts at 32 and gets 224.
  GUI_WINDOW *Popup = CreatePopupList(GUI_COMBO_POPUP_ID, Combo, 0, H, W, 7 * H, List->Items, List->Count,
                                      List->Selected, FALSE);
  if (Popup == nullptr) return;
  Popup->StyleTag = COMBO_TAG;
  GUI_LIST_BOX_DATA *Own = ListBoxDataOf(Popup);
  // Settings that CreatePopupList does not take are copied afterwards. They are added to the
  // popup's flags, so those set at its creation stay.
  Own->Flags |= List->Flags & (GUI_LIST_ALWAYS_NOTIFY | GUI_LIST_OWNER_TEXTS);
  Own->DrawRow = List->DrawRow;
  Own->GetText = List->GetText;
  if ((List->Flags & GUI_LIST_OWNER_TEXTS) != 0) Own->OwnerCount = List->Count;
  if ((List->Flags & GUI_LIST_MARQUEE) != 0) {
    SendMessage4(Popup, GUI_MSG_LIST_SET_MARQUEE, 1, List->MarqueeInterval, (UINT64)List->MarqueeStep, 0);
  }
  Data->Popup = Popup;
  // The address of this field is registered, so it must be untracked before Data is freed; the
  // destroy and child-destroyed branches do that.
  TrackWindowPointer(&Data->Popup);
}

// Opening needs rows and a drop button, since the button's change message is what creates the
// popup. Closing destroys the popup directly.
VOID Toggle(GUI_WINDOW *Combo, GUI_COMBO_BOX_DATA *Data) {
  GUI_WINDOW *Drop = DropOf(Combo);
  if (Data->Popup != nullptr) {
    ClosePopup(Data);
  } else if (ListBoxDataOf(Combo)->Count > 0 && Drop != nullptr) {
    SetWindowValue(Drop, 1);  // the drop button's change opens the popup
  }
}

VOID PaintCombo(GUI_MESSAGE *Message, GUI_WINDOW *Window, GUI_COMBO_BOX_DATA *Data) {
  PAINT_SCOPE Paint(Message);
  if (!Paint) return;
  GUI_WINDOW *Edit = EditOf(Window);
  const BOOLEAN EditFocused = Edit != nullptr && gFocusWindow == Edit;
  // The look follows the edit field's focus and not the combo's: a focused field gives the focused
  // look if it can be typed in, and the hover look if it is read-only.
  const UINT32 State = !EditFocused ? GUI_STATE_NORMAL : Data->Editable != 0 ? GUI_STATE_FOCUSED : GUI_STATE_HOVER;
  GUI_RECT Box = ClientBox(Window);
  DrawSkinSliced(Paint.Get(), StateSkin(Window, State, GuiSkinBackground), &Box);
  const GUI_SKIN *Frame = StateSkin(Window, State, GuiSkinFrame);
  if (Frame->Param != 0) DrawSkinFrame(Paint.Get(), Frame, &Box);
}

// Adds the arrow picture only. Clicking and toggling come from the check box class it is
// registered under.
UINT64 EFIAPI DropButtonProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  if (Message->Message != GUI_MSG_PAINT) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  PAINT_SCOPE Paint(Message);
  if (!Paint) return AnswerWith(Message, 0);
  const BOOLEAN Open = Window->Value != 0;
  const BOOLEAN Hot = (Window->Flags & (GUI_WINDOW_FLAG_HOVER | GUI_WINDOW_FLAG_PRESSED)) != 0;
  // One image for each pairing of open and hot. The disabled choice on the next line replaces it,
  // whatever the hover or pressed flags say.
  UINT32 Id = Open ? (Hot ? 1236 : 1235) : (Hot ? 1238 : 1237);
  if ((Window->Flags & GUI_WINDOW_FLAG_DISABLED) != 0) Id = Open ? 1235 : 1239;
  GUI_RECT Box = ClientBox(Window);
  GUI_IMAGE *Image = GetThemeImageById(Id, FALSE);
  GUI_COLOUR Line = ThemeColour(98);
  if (Image != nullptr && Image->Pixels != nullptr) {
    DrawImage(Paint.Get(), Image, (Box.Right - Image->Width) / 2, (Box.Bottom - Image->Height) / 2, GUI_ROP_BLEND);
    // The separator takes the colour of the image's middle pixel so that it matches the arrow. For
    // an image of 24 by 32 that is pixel 16 * 24 + 12 = 396.
    Line = Image->Pixels[(UINTN)(Image->Height / 2) * (UINTN)Image->Width + (UINTN)(Image->Width / 2)];
  } else {
    // Without a theme image: a small triangle pointing the way the list opens.
    const INT32 Cx = Box.Right / 2, Cy = Box.Bottom / 2;
    // Five lines, each one pixel shorter at both ends than the one before. Closed, the widest is
    // at Cy - 2 and the tip at Cy + 2, pointing down; open turns this over.
    for (INT32 i = 0; i < 5; i++) {
      const INT32 Y = Open ? Cy + 2 - i : Cy - 2 + i;
      DrawLine(Paint.Get(), Cx - 4 + i, Y, Cx + 4 - i, Y, Line);
    }
  }
  GUI_RECT Separator = {0, 0, ScaleX(2), Box.Bottom - ScaleY(4)};
  FillRect(Paint.Get(), &Separator, Line);
  return AnswerWith(Message, 0);
}

UINT64 EFIAPI ToggleButtonProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_TOGGLE_BUTTON_DATA *Data = (GUI_TOGGLE_BUTTON_DATA *)GetWindowClassData(Window, gToggleButtonClassId);
  switch (Message->Message) {
    case GUI_MSG_VALUE_CHANGED:
      // The caption follows the value and not the click, so a value set by a program changes it
      // too.
      SendMessage(Window, GUI_MSG_SET_TEXT, Data->Captions[Message->Param1 != 0 ? 1 : 0], 0);
      break;
    case GUI_MSG_KEY:
      // Shift may be held; any other modifier bit keeps the key from toggling.
      if (((UINT32)Message->Param1 == GUI_KEY_ENTER || (UINT32)Message->Param1 == GUI_KEY_SPACE) &&
          (Message->Param2 & ~(UINT64)3) == 0) {
        SetWindowValue(Window, Window->Value == 0 ? 1 : 0);  // 0 and 1 only: the logical negation
      }
      break;
    case GUI_MSG_BUTTON1_UP:
      if ((Window->Flags & GUI_WINDOW_FLAG_DISABLED) == 0) SetWindowValue(Window, Window->Value == 0 ? 1 : 0);
      break;
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

VOID CreateParts(GUI_WINDOW *Combo, GUI_COMBO_BOX_DATA *Data) {
  const INT32 W = Combo->Rect.Right - Combo->Rect.Left, H = Combo->Rect.Bottom - Combo->Rect.Top;
  const INT32 Drop = ScaleX(DROP_WIDTH);
  // The field edits Data->Text in place, so that buffer has to live as long as the field. A width
  // of 200 with a scaled strip of 24 gives the field 176 and puts the button at 176.
  GUI_WINDOW *Edit = CreateEdit(GUI_COMBO_EDIT_ID, Combo, 0, 0, W - Drop, H, Data->Text, GUI_COMBO_TEXT_CHARS);
  if (Edit != nullptr) {
    SendMessage(Edit, GUI_MSG_EDIT_SET_NO_FRAME, 1, 0);
    // A combo that is not editable has the field too, only read-only, so showing the chosen row
    // works the same way for both.
    SendMessage(Edit, GUI_MSG_EDIT_SET_READ_ONLY, Data->Editable == 0 ? 1 : 0, 0);
    Edit->StyleTag = COMBO_TAG;
  }
  GUI_WINDOW *Button = CreateWindow(GUI_COMBO_DROP_ID, Combo, W - Drop, 0, Drop, H, 0, GUI_WINDOW_FLAG_VISIBLE,
                                    gComboDropButtonClassId, nullptr);
  if (Button != nullptr) Button->StyleTag = COMBO_TAG;
  // PaintCombo asks for the normal, focused and hover entries; the focused one marks a field that
  // is being typed in.
  SetSkinThemeColour(Combo, GUI_STATE_NORMAL, GuiSkinBackground, 40);
  SetSkinThemeColour(Combo, GUI_STATE_DISABLED, GuiSkinBackground, 40);
  SetSkinThemeColour(Combo, GUI_STATE_CHECKED, GuiSkinBackground, 40);
  SetSkinThemeColour(Combo, GUI_STATE_PRESSED, GuiSkinBackground, 40);
  SetSkinThemeColour(Combo, GUI_STATE_FOCUSED, GuiSkinBackground, 13);
  SetSkinThemeColour(Combo, GUI_STATE_HOVER, GuiSkinBackground, 20);
}

// ClassId is the combo box or a class derived from it (its chain reaches the combo box).
BOOLEAN IsComboClass(UINT16 ClassId) {
  // The depth limit ends the walk even if the parent links formed a loop.
  for (UINT32 Depth = 0; ClassId != GUI_CLASS_NONE && Depth < GUI_CLASS_FIXED_COUNT; Depth++) {
    if (ClassId == GUI_CLASS_COMBO_BOX) return TRUE;
    ClassId = GetParentClass(ClassId);
  }
  return FALSE;
}

// The numbers that go on to the list box class when ComboBoxProc has no case of its own for them.
// A new list message must be added here, or it ends at the base class and the list never sees it.
BOOLEAN IsListBoxMessage(UINT64 Message) {
  switch (Message) {
    case 2048: case 2049: case 2050: case 2051: case 2052: case 2053: case 2054: case 2055: case 2056:
    case 2058: case 2068: case 2070: case 2072: case 2079: case 2081:
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

UINT64 EFIAPI ComboBoxProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_COMBO_BOX_DATA *Data = DataOf(Window);
  GUI_LIST_BOX_DATA *List = ListBoxDataOf(Window);
  // In the notifications from child windows Param1 is the child's id. In the other messages it
  // means something else, so only those branches use this.
  const UINT64 From = Message->Param1;
  switch (Message->Message) {
    case GUI_MSG_CREATE: {
      AllocateZeroed((VOID **)&Data->Text, GUI_COMBO_TEXT_CHARS * sizeof(CHAR16));
      Message->Param1 = Window->Id;  // the list box makes no scroll bar of its own here
      CallParentClass(GUI_CLASS_COMBO_BOX, Message);
      // Without the buffer there is no edit field and no drop button. The branches below therefore
      // test for both before using them.
      if (Data->Text != nullptr) CreateParts(Window, Data);
      const INT32 Selected = List->Selected;
      // The start row is taken out and selected again by message, so it passes through the same
      // branch as later selections and fills the edit field. A row outside the list leaves -1,
      // nothing selected.
      List->Selected = -1;
      if (Selected >= 0 && Selected < List->Count) SendMessage(Window, GUI_MSG_LIST_SELECT, (UINT64)Selected, 0);
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_DESTROY:
      // The order matters: the popup goes while Data and the list arrays still exist, its pointer
      // is untracked if it is still set, then the list box frees its arrays, and the text buffer
      // goes last.
      ClosePopup(Data);
      if (Data->Popup != nullptr) UntrackWindowPointer(&Data->Popup);
      Data->Popup = nullptr;
      CallParentClass(GUI_CLASS_COMBO_BOX, Message);  // the list box frees its arrays
      FreeAndClear((VOID **)&Data->Text);
      return Message->Result;
    case GUI_MSG_PAINT:
      PaintCombo(Message, Window, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_SIZED: {
      const INT32 W = Window->Rect.Right - Window->Rect.Left, H = Window->Rect.Bottom - Window->Rect.Top;
      // The same split as in CreateParts; the two have to stay in step.
      const INT32 Drop = ScaleX(DROP_WIDTH);
      INT32 EditSize[2] = {W - Drop, H};
      if (EditOf(Window) != nullptr) SetWindowPos(EditOf(Window), nullptr, nullptr, EditSize);
      if (DropOf(Window) != nullptr) MoveWindowImmediate(DropOf(Window), W - Drop, 0);
      return BaseAnswer(Message);
    }
    case GUI_MSG_FOCUS_CHANGED:
      // While the popup is open, a focus change only redraws the combo and is kept from the base
      // class.
      if (Data->Popup != nullptr) {
        InvalidateRect(Window, nullptr, FALSE);
        return AnswerWith(Message, 0);
      }
      return BaseAnswer(Message);
    case GUI_MSG_SET_TEXT: case GUI_MSG_GET_TEXT: case GUI_MSG_EDIT_SET_READ_ONLY:
      // The text lives in the edit field, so these are handed to it with the whole record and its
      // answer is returned.
      return EditOf(Window) != nullptr ? AnswerWith(Message, SendMessageRecordTo(EditOf(Window), Message)) : BaseAnswer(Message);
    case GUI_MSG_BUILD_TAB_ORDER: {
      // The edit field and the combo share one stop; the drop button is never one.
      GUI_WINDOW *Edit = EditOf(Window);
      // With a counter of 4, the field and the combo both get 4 and the next control gets 5. A
      // field that cannot take the focus is left out.
      if (Edit != nullptr && (Edit->Flags & GUI_WINDOW_FLAG_FOCUSABLE) != 0) Edit->TabIndex = (INT32)Message->Param1;
      Window->TabIndex = (INT32)Message->Param1;
      Message->Param1 += 1;
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_FIND_FOCUS:
      if (EditOf(Window) != nullptr) {
        // A search for the focus target is answered with the edit field, so the focus lands in it
        // and not on the combo.
        Message->Found = (UINT64)(UINTN)EditOf(Window);
        return AnswerWith(Message, 0);
      }
      return BaseAnswer(Message);
    case GUI_MSG_KEY: {
      const UINT32 Key = (UINT32)Message->Param1;
      if (Key == GUI_KEY_ENTER || Key == GUI_KEY_SPACE) {
        // Posted as the command the edit field would give, so the list opens or closes after the
        // key has been dealt with.
        PostMessage(Window, GUI_MSG_COMMAND, GUI_COMBO_EDIT_ID, 0);
        return AnswerWith(Message, 0);
      }
      if ((Key == GUI_KEY_PAGE_UP || Key == GUI_KEY_PAGE_DOWN) && List->Count > 0) {
        // The page keys move one row and wrap: with 5 rows, down from 4 gives 0 and up from 0
        // gives 4. With nothing selected, -1, down gives 0 and up gives 4. The popup need not be
        // open.
        INT32 Index = List->Selected + (Key == GUI_KEY_PAGE_UP ? -1 : 1);
        if (Index < 0) Index = List->Count - 1;
        if (Index >= List->Count) Index = 0;
        SendMessage(Window, GUI_MSG_LIST_SELECT, (UINT64)Index, 0);
        return AnswerWith(Message, 0);
      }
      if ((Key == GUI_KEY_UP || Key == GUI_KEY_DOWN) && Data->Popup != nullptr) {
        // With the popup open the arrow keys are its own, and its answer is returned.
        return AnswerWith(Message, SendMessage(Data->Popup, GUI_MSG_KEY, Key, Message->Param2));
      }
      // Only an editable combo opens on the down key; for others the key takes the base route.
      if (Key == GUI_KEY_DOWN && Data->Editable != 0) {
        Toggle(Window, Data);
        return AnswerWith(Message, 0);
      }
      // The base procedure's key route: the hot keys, then the parent.
      return BaseAnswer(Message);
    }
    case GUI_MSG_COMMAND:
      if (From == GUI_COMBO_EDIT_ID) {
        Toggle(Window, Data);
        return AnswerWith(Message, 0);
      }
      return BaseAnswer(Message);
    case GUI_MSG_CHILD_VALUE_CHANGED:
      if (From == GUI_COMBO_DROP_ID) {
        if (Message->Param2 == 1) OpenPopup(Window, Data);
        else ClosePopup(Data);
        // Opening can fail, or the list can be empty, and the button must then not stay down. The
        // value is written directly, because SetWindowValue would report a change and lead back
        // here.
        if (Data->Popup == nullptr && DropOf(Window) != nullptr) DropOf(Window)->Value = 0;
        if (Window->Parent != nullptr) {
          // Sent after the correction above, so the parent learns whether the list really opened
          // and not what was asked for.
          PostMessage(Window->Parent, GUI_MSG_COMBO_DROPPED, Window->Id, DropOf(Window) != nullptr ? DropOf(Window)->Value : 0);
        }
        return AnswerWith(Message, 0);
      }
      return BaseAnswer(Message);
    case GUI_MSG_CHILD_TEXT_CHANGED:
      if (From == GUI_COMBO_EDIT_ID && Data->Popup != nullptr && Window->Parent != nullptr) {
        // The parent looks up the typed text. The record starts as not handled, so a parent that
        // does not answer leaves the popup where it is.
        GUI_MESSAGE Find = {Window->Parent, GUI_MSG_COMBO_FIND_TEXT, Window->Id, (UINT64)(UINTN)Data->Text, 0, 0, 0,
                            GUI_RESULT_NOT_HANDLED};
        SendMessageRecord(&Find);
        // Found is the row to scroll to the top; typing moves the view and selects nothing.
        if (Find.Result == 0) SendMessage(Data->Popup, GUI_MSG_LIST_SET_TOP, Find.Found, 0);
        return AnswerWith(Message, 0);
      }
      return BaseAnswer(Message);
    case GUI_MSG_CHILD_DESTROYED:
      if (From == GUI_COMBO_POPUP_ID) {
        // The popup is gone, whoever closed it. Writing the value directly avoids a change message
        // that would try to close it again.
        if (DropOf(Window) != nullptr) DropOf(Window)->Value = 0;
        if (Data->Popup != nullptr) UntrackWindowPointer(&Data->Popup);
        Data->Popup = nullptr;
        InvalidateRect(Window, nullptr, FALSE);
        return AnswerWith(Message, 0);
      }
      return BaseAnswer(Message);
    case GUI_MSG_CHILD_ENTER:
    case GUI_MSG_CLOSE_REQUEST:
      ClosePopup(Data);
      // Only with ForwardKeys set does the parent also hear of the message; otherwise it ends here
      // once the popup is closed.
      if (Data->ForwardKeys != 0) return ForwardToParent(Window, Message, TRUE);
      return AnswerWith(Message, 0);
    case GUI_MSG_CHILD_FOCUS_CHANGED:
      if (From == GUI_COMBO_EDIT_ID) {
        InvalidateRect(Window, nullptr, FALSE);
        // The parent hears of the field's focus only while no popup is open, so focus changes
        // during the use of the list do not look like leaving the combo.
        if (Data->Popup == nullptr) return ForwardToParent(Window, Message, TRUE);
        return AnswerWith(Message, 0);
      }
      return BaseAnswer(Message);
    case GUI_MSG_LIST_SELECT:
      CallParentClass(GUI_CLASS_COMBO_BOX, Message);
      // The list box decides first; only a result of 0 changes the shown text. Its result is
      // returned, because passing the message on would select twice.
      if (Message->Result == 0) ShowItemText(Window, Data, List->Selected);
      return Message->Result;
    case GUI_MSG_LIST_SEL_CHANGED:
      if (From == GUI_COMBO_POPUP_ID) {
        // The popup has its own list data, so its choice is selected again in the combo's, which
        // also updates the edit field.
        SendMessage(Window, GUI_MSG_LIST_SELECT, Message->Param2, 0);
        return AnswerWith(Message, 0);
      }
      return BaseAnswer(Message);
    case GUI_MSG_LIST_HOVER_CHANGED:
      // Hovering previews a row in an editable combo without selecting it. The signed cast is
      // needed because Param2 is unsigned, and -1, no row, would otherwise pass as a huge index.
      if (From == GUI_COMBO_POPUP_ID && Data->Editable != 0 && (INT64)Message->Param2 >= 0) {
        ShowItemText(Window, Data, (INT32)Message->Param2);
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_LIST_OWNER_TEXT:
      // The combo does not hold these texts, so the popup's request goes on to the combo's parent.
      if (From == GUI_COMBO_POPUP_ID) return ForwardToParent(Window, Message, TRUE);
      return BaseAnswer(Message);
    case GUI_MSG_LIST_SET_COLOURS:
      if (EditOf(Window) != nullptr && Message->Param4 != 0) {
        // The field covers part of the combo and has its own background, so it is coloured
        // separately; 0 leaves it as it is. The message then goes on to the list box.
        SetSkinColour(EditOf(Window), GUI_SKIN_STATE_ALL, GuiSkinBackground, (GUI_COLOUR)Message->Param4);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_COMBO_SET_DROP:
      // Opening is refused for an empty list. The change goes through the button, so popup and
      // button stay in step.
      if (DropOf(Window) != nullptr) SetWindowValue(DropOf(Window), List->Count > 0 && Message->Param1 != 0 ? 1 : 0);
      return AnswerWith(Message, 0);
    case GUI_MSG_COMBO_TOGGLE:
      Toggle(Window, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_COMBO_SET_EDITABLE:
      Data->Editable = Message->Param1 != 0 ? 1 : 0;
      if (EditOf(Window) != nullptr) {
        SendMessage(EditOf(Window), GUI_MSG_EDIT_SET_READ_ONLY, Data->Editable == 0 ? 1 : 0, 0);
        if (Message->Param2 != 0) SendMessage(EditOf(Window), GUI_MSG_SET_TEXT, Message->Param2, 0);
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_COMBO_SET_FORWARD_KEYS:
      Data->ForwardKeys = Message->Param1 != 0 ? 1 : 0;
      return AnswerWith(Message, 0);
    default:
      break;
  }
  // What no case above has answered: list messages go up to the list box class, everything else to
  // the base class.
  if (IsListBoxMessage(Message->Message)) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  return BaseAnswer(Message);
}

GUI_WINDOW *EFIAPI CreateComboBox(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                                  INT32 Height, UINT64 *Items, INT32 Count, INT32 Selected,
                                  BOOLEAN Editable) {
  return CreateComboBoxOfClass(GUI_CLASS_COMBO_BOX, Id, Parent, X, Y, Width, Height, Items, Count, Selected, Editable);
}

GUI_WINDOW *CreateComboBoxOfClass(UINT16 ClassId, UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                                  INT32 Height, UINT64 *Items, INT32 Count, INT32 Selected, BOOLEAN Editable) {
  // Both the list box and the combo box records are fetched from the class data below, so a class
  // outside this chain is refused.
  if (!IsComboClass(ClassId)) return nullptr;
  VOID *Init = AllocClassInitData(ClassId);
  if (Init == nullptr) return nullptr;
  GUI_LIST_BOX_DATA *List = (GUI_LIST_BOX_DATA *)GetClassData(Init, GUI_CLASS_LIST_BOX);
  if (!MakeListData(List, Items, Count, nullptr, ScaleY(25))) {
    FreeClassInitData(Init);
    return nullptr;
  }
  // An index outside the items, such as 5 with 5 rows, becomes -1.
  List->Selected = Selected >= 0 && Selected < Count ? Selected : -1;
  // Init is handed to CreateWindow and not used again, so this copy keeps the array pointers for
  // freeing them if the creation fails.
  GUI_LIST_BOX_DATA Arrays = *List;
  ((GUI_COMBO_BOX_DATA *)GetClassData(Init, GUI_CLASS_COMBO_BOX))->Editable = Editable ? 1 : 0;
  GUI_WINDOW *Combo = CreateWindow(Id, Parent, X, Y, Width, Height > 0 ? Height : ScaleY(DEFAULT_HEIGHT), 0,
                                   GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE, ClassId, Init);
  if (Combo == nullptr) FreeListArrays(&Arrays);
  return Combo;
}

UINT64 EFIAPI LabeledComboBoxProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_WINDOW *Combo = FindChild(Window, GUI_LABELED_COMBO_ID);
  const UINT64 Number = Message->Message;
  if (Number == GUI_MSG_PAINT) {
    PAINT_SCOPE Paint(Message);
    if (Paint && Window->Text != 0) {
      SetPaintFontSize(Paint.Get(), ScaleY(24));
      DrawTextId(Paint.Get(), 1, 1, Window->Text);
    }
    return AnswerWith(Message, 0);
  }
  if (Number == GUI_MSG_SET_ICON_IMAGE || Number == GUI_MSG_SET_TEXT_COLOUR) {
    // A copy goes to the descendants, so what they write into it does not reach the message that
    // continues to the parent class.
    GUI_MESSAGE Copy = *Message;
    SendToDescendants(&Copy, nullptr, FALSE);
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  if (Number == GUI_MSG_LIST_SEL_CHANGED && Message->Param1 == GUI_LABELED_COMBO_ID) {
    // The chosen row becomes the wrapper's own value, so its owner need not know the inner combo.
    SetWindowValue(Window, Message->Param2);
    RedrawWindow(Window);
    return AnswerWith(Message, 0);
  }
  // The list and combo messages go to the inner combo, so the wrapper can be driven like one. 2059
  // is left out of the ranges and goes to the parent class.
  if (Combo != nullptr && ((Number >= 2048 && Number <= 2058) || (Number >= 2060 && Number <= 2206))) {
    return AnswerWith(Message, SendMessageRecordTo(Combo, Message));
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

GUI_WINDOW *EFIAPI CreateLabeledComboBox(UINT32 Id, GUI_WINDOW *Parent, GUI_TEXT_REF Caption, INT32 X,
                                         INT32 Y, INT32 Width, INT32 ComboWidth, UINT64 *Items,
                                         INT32 Count, INT32 Selected) {
  if (Count < 0 || (Items == nullptr && Count > 0)) return nullptr;
  GUI_FONT Font = MakeFont(ScaleY(24), 0xFFFFFFFF);
  INT32 Widest = 0, Tallest = 0;
  for (INT32 i = 0; i < Count; i++) {
    CHAR16 Text[GUI_TEXT_RESOLVE_CHARS] = {};
    if (Items[i] != 0) ResolveText(Items[i], Text, GUI_TEXT_RESOLVE_CHARS);
    INT32 Size[2];
    MeasureInFont(Text, &Font, Size);
    if (Size[0] > Widest) Widest = Size[0];
    if (Size[1] > Tallest) Tallest = Size[1];
  }
  // With no items, or none with a height, one letter supplies the line height, so the control does
  // not collapse.
  if (Tallest == 0) {
    INT32 Size[2];
    MeasureInFont(u"W", &Font, Size);
    Tallest = Size[1];
  }
  // The combo grows to fit its widest item plus 48 scaled units. Unscaled, an item of 180 needs
  // 228, which replaces a ComboWidth of 200 but not one of 300.
  const INT32 Wanted = Widest + ScaleX(48) > ComboWidth ? Widest + ScaleX(48) : ComboWidth;
  GUI_WINDOW *Window = CreateWindow(Id, Parent, X, Y, Width, Tallest + ScaleY(8), Caption, GUI_WINDOW_FLAG_VISIBLE,
                                    GUI_CLASS_LABELED_COMBO_BOX, nullptr);
  if (Window == nullptr) return nullptr;
  // Cast through the signed type so that -1, nothing selected, keeps its sign in the 64-bit value.
  Window->Value = (UINT64)(INT64)Selected;
  Window->UserData = (UINT64)Count;
  // Placed against the right edge: a Width of 600 and a combo of 228 put it at 372, with the
  // caption to its left. If it cannot be made, the wrapper is destroyed too, so callers get both
  // or nothing.
  if (CreateComboBox(GUI_LABELED_COMBO_ID, Window, Width - Wanted, ScaleY(1), Wanted, Tallest + ScaleY(6), Items, Count,
                     Selected, FALSE) == nullptr) {
    DestroyWindow(Window);
    return nullptr;
  }
  return Window;
}

GUI_WINDOW *CreateToggleButton(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height,
                               GUI_TEXT_REF Caption0, GUI_TEXT_REF Caption1, BOOLEAN Value) {
  GUI_TOGGLE_BUTTON_DATA Data = {{Caption0, Caption1}};
  GUI_WINDOW *Button = CreateControl(Id, Parent, X, Y, Width, Height, Value ? Caption1 : Caption0,
                                     GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE, gToggleButtonClassId, &Data,
                                     sizeof(Data));
  if (Button == nullptr) return nullptr;
  // Stored directly, without a change message to set the caption, which is why the matching
  // caption is already picked in the call above.
  Button->Value = Value ? 1 : 0;
  // The skinned button's own look: its caption centred in theme colour 0.
  if (IsWindowOfClass(Button, GUI_CLASS_SKIN_BUTTON)) ApplySkinButtonDefaults(Button);
  return Button;
}

EFI_STATUS RegisterComboClasses() {
  const UINT16 ToggleParent = SkinButtonClass();
  EFI_STATUS Status = RegisterDynamicClass(ToggleButtonProc, ToggleParent, sizeof(GUI_TOGGLE_BUTTON_DATA), &gToggleButtonClassId);
  // A class that is already registered counts as success, so calling this again does no harm.
  if (EFI_ERROR(Status) && Status != EFI_ALREADY_STARTED) return Status;
  Status = RegisterDynamicClass(DropButtonProc, GUI_CLASS_CHECK_BOX, 0, &gComboDropButtonClassId);
  return Status == EFI_ALREADY_STARTED ? EFI_SUCCESS : Status;
}

}  // namespace setup_gui

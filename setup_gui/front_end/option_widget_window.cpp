/*
 * Shows one setup question as a painted prompt with a child control for its value. Creation picks
 * the child from the question's kind, option count and presentation. After that the window
 * procedure turns the child's notices into a value write, an engine handler call or a message to
 * the parent, and Refresh reads the question again so that the screen follows the stored value.
 * The class data carries the question's info, the tracked child and the text buffers between these
 * steps. RegisterOptionWidgetClasses has to run before CreateOptionWidget.
 */
#include "front_end/option_widget_window.h"

#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/print.h"
#include "library/strings.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_controls.h"
#include "setup_gui/gui_message.h"
#include "toolkit/check_box.h"
#include "toolkit/combo_box.h"
#include "toolkit/control_common.h"
#include "toolkit/focus.h"
#include "toolkit/image_button.h"
#include "toolkit/skin_button.h"
#include "toolkit/image_draw.h"
#include "toolkit/image_ref.h"
#include "toolkit/label.h"
#include "toolkit/message.h"
#include "toolkit/paint.h"
#include "toolkit/raster_fill.h"
#include "toolkit/text.h"
#include "toolkit/text_helpers.h"
#include "toolkit/theme.h"
#include "toolkit/timer.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"
#include "front_end/front_end_state.h"

namespace setup_gui {
namespace {

constexpr UINT32 ENGINE_ENTER = 13;
constexpr INT32 PROMPT_X = 8;
constexpr UINT32 PROMPT_CHARS = 128;
constexpr UINT32 COLOUR_TEXT = 113, COLOUR_HIGHLIGHT = 114, COLOUR_HOVER = 115, COLOUR_DISABLED = 100,
                 COLOUR_LABEL = 19;
constexpr UINT32 TOGGLE_ON_IMAGE = 1115, TOGGLE_OFF_IMAGE = 1114;
// SUB_BUTTON must stay 0: Command takes any other SubMode of a choice question as a control that
// changes the value itself.
constexpr UINT8 SUB_BUTTON = 0, SUB_COMBO = 1, SUB_TOGGLE = 2;
// The value button's text and frame.
constexpr UINT32 BUTTON_TEXT_THEME_COLOUR = 98;

// An alias for the field in the shared front end state, so registration and MakeChild use the same
// id.
UINT16 &mToggleClassId = gFrontEndState.OptionToggleClassId;

GUI_OPTION_WIDGET_DATA *DataOf(GUI_WINDOW *Window) {
  return (GUI_OPTION_WIDGET_DATA *)GetWindowClassData(Window, GUI_CLASS_OPTION_WIDGET);
}

// Looks the child up by its fixed id at each call and does not depend on Data->Child, which is
// NULL when tracking failed.
GUI_WINDOW *ChildOf(GUI_WINDOW *Window) { return FindChild(Window, GUI_OPTION_CHILD_ID); }

// Plain buttons below theme id 21 and without a theme. The theme's id decides, not the
// address of its instance (which is never below 21).
BOOLEAN ThemeUnder21() { return gActiveTheme == nullptr || gActiveTheme->ThemeId < 21; }

// The option popup list exists on the modal window (or the root).
BOOLEAN OptionPopupExists() {
  GUI_WINDOW *Host = gModalWindow != nullptr ? gModalWindow : gRootWindow;
  return Host != nullptr && FindChild(Host, GUI_OPTION_POPUP_WINDOW_ID) != nullptr;
}

// The two-state toggle: a check box drawn with the theme's on and off images.
UINT64 EFIAPI OptionToggleProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  // Only painting is replaced. Every other message goes on to the check box class this one is
  // derived from.
  if (Window == nullptr || Message->Message != GUI_MSG_PAINT) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  PAINT_SCOPE Paint(Message);
  if (Paint) {
    // A disabled toggle is drawn with the off image even when its value is 1.
    const BOOLEAN On = GetWindowValue(Window) != 0 && (Window->Flags & GUI_WINDOW_FLAG_DISABLED) == 0;
    GUI_IMAGE *Image = GetThemeImage(On ? TOGGLE_ON_IMAGE : TOGGLE_OFF_IMAGE);
    GUI_RECT Box = ClientBox(Window);
    if (Image != nullptr) DrawImageWithMode(Paint.Get(), Image, &Box, GUI_DRAW_MODE_STRETCH);
  }
  return AnswerWith(Message, 0);
}

// The current value with its options; FALSE (nothing to free) when it cannot be read.
BOOLEAN ReadValue(const GUI_OPTION_WIDGET_DATA *Data, SETUP_ITEM_VALUE *Value) {
  ZeroMem(Value, sizeof(*Value));
  // On TRUE the caller owns the value's buffers and must call FreeItemValue on every way out.
  EFI_STATUS Status = GetItemValue((SETUP_QUESTION_KEY)Data->Info.Key, Value, TRUE);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "option widget %x: value not read: %r\n", (UINT32)Data->Info.Key, Status));
    return FALSE;
  }
  return TRUE;
}

// The button text of a numeric (its value) or a one-of (its current option's text).
const CHAR16 *ValueText(GUI_OPTION_WIDGET_DATA *Data, const SETUP_ITEM_VALUE *Value) {
  // The result is the widget's own Value buffer, overwritten by the next call. It is empty when
  // the options cannot be loaded.
  GUI_OPTION_WIDGET_TEXTS *Texts = Data->Texts;
  Texts->Value[0] = 0;
  if (Value->Kind == SETUP_ITEM_KIND_NUMERIC) {
    FormatDecimal(Texts->Value, GUI_OPTION_TEXT_CHARS, (INT64)Value->Current, 0);
  } else if (!EFI_ERROR(LoadOptionTexts((SETUP_QUESTION_KEY)Data->Info.Key, GUI_OPTION_TEXT_CHARS - 1,
                                        &Texts->Options)) &&
             Texts->Options.Current < Texts->Options.Count) {
    // Current was compared with Count first, so an option beyond the 64 loaded ones gives an empty
    // text, not a read past the table.
    StrnCpyS(Texts->Value, GUI_OPTION_TEXT_CHARS, Texts->Options.Text[Texts->Options.Current],
             GUI_OPTION_TEXT_CHARS - 1);
  }
  return Texts->Value;
}

// Both kinds of button get GUI_OPTION_CHILD_ID, by which ChildOf finds them and the window
// procedure recognises their commands. Text carries either a text id or the address of a string.
GUI_WINDOW *MakeButton(GUI_WINDOW *Widget, INT32 X, INT32 Y, INT32 W, INT32 H, GUI_TEXT_REF Text) {
  // Older themes: the plain (theme push) button, which draws its text; newer ones a styled
  // button (the skinned button family). Both take Enter, Space and a click as their command;
  // a movable image button would take neither, the bare button base draws nothing.
  const BOOLEAN Plain = ThemeUnder21();
  GUI_WINDOW *Button = Plain ? CreateWindow(GUI_OPTION_CHILD_ID, Widget, X, Y, W, H, Text,
                                            GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE, GUI_CLASS_PUSH_BUTTON,
                                            nullptr)
                             : CreateSkinButtonWithText(GUI_OPTION_CHILD_ID, Widget, X, Y, W, H, Text);
  if (Button == nullptr) {
    DEBUG((DEBUG_ERROR, "option widget %x: value button not created\n", Widget->Id));
    return nullptr;
  }
  if (!Plain) SetSkinThemeColour(Button, GUI_SKIN_STATE_ALL, GuiSkinText, BUTTON_TEXT_THEME_COLOUR);
  // Framed as a box; focused, the skinned button's wider focus frame.
  SetSkinFrame(Button, GUI_STATE_NORMAL, ThemeColour(BUTTON_TEXT_THEME_COLOUR), 1);
  SetSkinFrame(Button, GUI_STATE_HOVER, ThemeColour(BUTTON_TEXT_THEME_COLOUR), 1);
  return Button;
}

VOID SetChildText(GUI_WINDOW *Child, const CHAR16 *Text) {
  if (Child != nullptr) SendMessage(Child, GUI_MSG_SET_TEXT, (UINT64)(UINTN)Text, 0);
}

// Needs Data->Texts, so it may run only after their allocation. It leaves Data->Child NULL when no
// control could be made.
VOID MakeChild(GUI_WINDOW *Window, GUI_OPTION_WIDGET_DATA *Data) {
  const INT32 W = Window->Rect.Right - Window->Rect.Left, H = Window->Rect.Bottom - Window->Rect.Top;
  const INT32 M = ScaleY(8);
  // At a scale of 1 a widget 60 high gives 2 * 8 + 24 = 40, less 2 is 38, placed at (60 - 38) / 2
  // = 11. A widget 30 high gives 28, placed at 1.
  INT32 ChildH = H < 2 * M + ScaleY(24) ? H : 2 * M + ScaleY(24);
  ChildH = ChildH > 2 ? ChildH - 2 : ChildH;
  const INT32 ChildY = (H - ChildH) / 2;
  // With W 600, ValueX 300 and M 8, a value control is 292 wide and a full-width one 584.
  const INT32 ValueW = W - Data->ValueX - M, FullW = W - 2 * M;
  SETUP_ITEM_VALUE Value;
  // Without a value there is no child, and Refresh keeps a widget without a child hidden.
  if (!ReadValue(Data, &Value)) {
    ShowWindow(Window, FALSE);
    return;
  }
  GUI_WINDOW *Child = nullptr;
  const UINT32 Kind = Data->Info.Kind;
  switch (ChooseOptionChild(Kind, Value.Count, Data->Presentation)) {
    case GUI_OPTION_CHILD_VALUE_BUTTON:
      Child = MakeButton(Window, Data->ValueX, ChildY, ValueW, ChildH, (GUI_TEXT_REF)(UINTN)ValueText(Data, &Value));
      Data->SubMode = SUB_BUTTON;
      break;
    case GUI_OPTION_CHILD_FULL_BUTTON:
      Child = MakeButton(Window, M, ChildY, FullW, ChildH, (GUI_TEXT_REF)(UINTN)ValueText(Data, &Value));
      Data->SubMode = SUB_BUTTON;
      // This flag makes Refresh leave the button's text alone and PopupClosed report a new value
      // to the parent. The value kept in Window->Value is what PopupClosed compares with.
      Data->Tooltip = TRUE;
      Window->Value = Value.Current;
      break;
    case GUI_OPTION_CHILD_TOGGLE:
      Child = CreateWindow(GUI_OPTION_CHILD_ID, Window, Data->ValueX, ChildY, ValueW, ChildH, 0,
                           GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE, mToggleClassId, nullptr);
      // Only index 1 counts as on. ValueChosen receives the same 1 or 0 back when the user
      // switches it.
      if (Child != nullptr) Child->Value = Value.Current == 1 ? 1 : 0;
      Data->SubMode = SUB_TOGGLE;
      break;
    case GUI_OPTION_CHILD_COMBO_BOX: {
      GUI_OPTION_TEXTS *Options = &Data->Texts->Options;
      if (!EFI_ERROR(LoadOptionTexts((SETUP_QUESTION_KEY)Data->Info.Key, GUI_OPTION_COMBO_CHARS, Options))) {
        // Items takes the addresses of the rows in Options->Text. Both belong to Data->Texts,
        // which exists until GUI_MSG_DESTROY, so the addresses outlive this call.
        for (UINT32 i = 0; i < Options->Count; i++) Data->Texts->Items[i] = (UINT64)(UINTN)Options->Text[i];
        Child = CreateComboBox(GUI_OPTION_CHILD_ID, Window, Data->ValueX, ChildY, ValueW, ScaleY(30),
                               Data->Texts->Items, (INT32)Options->Count, (INT32)Options->Current, FALSE);
      }
      Data->SubMode = SUB_COMBO;
      break;
    }
    case GUI_OPTION_CHILD_PROMPT_BUTTON: {
      const UINT32 Icon = OptionIconText(Kind);
      GUI_TEXT_REF Text = Data->IconMode && Icon != 0 ? (GUI_TEXT_REF)Icon : (GUI_TEXT_REF)0;
      // 0 means that no icon text applies, because icon mode is off or the kind has none. The
      // question's prompt is then loaded into the Value buffer.
      if (Text == 0) {
        GetItemString((EFI_STRING_ID)Data->Info.PromptId, Data->Texts->Value, GUI_OPTION_TEXT_CHARS,
                      (EFI_HII_HANDLE)(UINTN)Data->Info.HiiHandle);
        Text = (GUI_TEXT_REF)(UINTN)Data->Texts->Value;
      }
      Child = MakeButton(Window, M, ChildY, FullW, ChildH, Text);
      Data->SubMode = SUB_BUTTON;
      break;
    }
    case GUI_OPTION_CHILD_NONE:
    default:
      ShowWindow(Window, FALSE);
      break;
  }
  // Every case of the switch arrives here, including those that made no child, so the value is
  // released once.
  FreeItemValue(&Value);
  Data->Child = Child;
  // If tracking fails the pointer is cleared, so that GUI_MSG_DESTROY does not untrack a pointer
  // that was never registered. ChildOf still finds the window.
  if (Child != nullptr && EFI_ERROR(TrackWindowPointer(&Data->Child))) Data->Child = nullptr;
}

// Used once, at creation. It can hide the widget but never shows it, because MakeChild may already
// have hidden it for lack of a child.
VOID ApplyFlags(GUI_WINDOW *Window, GUI_OPTION_WIDGET_DATA *Data) {
  if ((Data->Info.Flags & SETUP_ITEM_FLAG_HIDDEN) != 0) ShowWindow(Window, FALSE);
  const BOOLEAN Enabled = (Data->Info.Flags & (SETUP_ITEM_FLAG_GRAYED | SETUP_ITEM_FLAG_HIDDEN2)) == 0;
  EnableWindow(Window, Enabled);
  if (ChildOf(Window) != nullptr) EnableWindow(ChildOf(Window), Enabled);
}

// Re-reads the question: visibility, enabled state and what the child shows.
VOID Refresh(GUI_WINDOW *Window, GUI_OPTION_WIDGET_DATA *Data) {
  SETUP_ITEM_INFO Info;
  // If the question cannot be read, the widget keeps its last info and appearance.
  if (EFI_ERROR(GetItemInfo((SETUP_QUESTION_KEY)Data->Info.Key, &Info))) return;
  Data->Info = Info;
  GUI_WINDOW *Child = ChildOf(Window);
  // A widget without a child (texts, labels) stays hidden.
  ShowWindow(Window, (Info.Flags & SETUP_ITEM_FLAG_HIDDEN) == 0 && Child != nullptr);
  const BOOLEAN Enabled = (Info.Flags & (SETUP_ITEM_FLAG_GRAYED | SETUP_ITEM_FLAG_HIDDEN2)) == 0;
  EnableWindow(Window, Enabled);
  if (Child != nullptr) EnableWindow(Child, Enabled);
  SETUP_ITEM_VALUE Value;
  // The order of the tests matters: without a child the value is not read, so this return has
  // nothing to free.
  if (Child == nullptr || !ReadValue(Data, &Value)) return;
  if (Data->SubMode == SUB_COMBO) {
    GUI_OPTION_TEXTS *Options = &Data->Texts->Options;
    if (!EFI_ERROR(LoadOptionTexts((SETUP_QUESTION_KEY)Data->Info.Key, GUI_OPTION_TEXT_CHARS - 1, Options)) &&
        Options->Current < Options->Count) {
      // Reached only for an index among the loaded options; otherwise the combo box keeps its
      // selection.
      SendMessage(Child, GUI_MSG_LIST_SELECT, Options->Current, 0);
    }
  } else if (Data->SubMode == SUB_TOGGLE) {
    // Writing the field directly sends no change notice, so a refresh does not come back through
    // ValueChosen. The repaint therefore has to be requested by hand.
    Child->Value = Value.Current == 1 ? 1 : 0;
    InvalidateRect(Child, nullptr, FALSE);
  } else if (Value.Kind == SETUP_ITEM_KIND_NUMERIC || (!Data->Tooltip && Value.Kind != SETUP_ITEM_KIND_STRING &&
                                                       OptionIconText(Value.Kind) == 0)) {
    // Reached by numeric questions and by choice questions on a value button. A full-width choice
    // button and the prompt buttons keep the text they were created with.
    SetChildText(Child, ValueText(Data, &Value));
  }
  FreeItemValue(&Value);
  InvalidateRect(Window, nullptr, FALSE);
}

VOID ChangeNotice(GUI_OPTION_WIDGET_DATA *Data) {
  // The hook runs before the refresh message is posted, so whatever it changes is in place when
  // the root handles that message.
  if (Data->ChangeHook != nullptr) Data->ChangeHook((SETUP_QUESTION_KEY)Data->Info.Key, Data->ChangeHookArgument);
  if (gRootWindow != nullptr) PostMessage(gRootWindow, GUI_MSG_REFRESH_TEXTS, 0, 0);
}

// The user chose Index (an option) in the combo box or the toggle.
VOID ValueChosen(GUI_WINDOW *Window, GUI_OPTION_WIDGET_DATA *Data, UINT64 Index) {
  SETUP_ITEM_VALUE Value;
  if (!ReadValue(Data, &Value)) return;
  // Choosing the current option again writes nothing and sends no notice.
  const BOOLEAN Changed = Value.Current != Index;
  EFI_STATUS Status = EFI_SUCCESS;
  if (Changed) {
    Value.Current = Index;
    // The value just read is written back with only Current replaced, so its other fields stay as
    // the engine gave them.
    Status = SetItemValue(nullptr, &Value);
    if (EFI_ERROR(Status)) DEBUG((DEBUG_ERROR, "option widget %x: value %d not written: %r\n", (UINT32)Data->Info.Key, (UINT32)Index, Status));
  }
  // Released before Refresh, which reads a value of its own.
  FreeItemValue(&Value);
  if (!Changed) return;
  Refresh(Window, Data);  // a refused write shows the stored value again
  // The hook and the root hear only of a write that succeeded.
  if (!EFI_ERROR(Status)) ChangeNotice(Data);
}

// Handles a press of the child. Kinds without a case here do nothing.
VOID Command(GUI_WINDOW *Window, GUI_OPTION_WIDGET_DATA *Data) {
  const SETUP_QUESTION_KEY Key = (SETUP_QUESTION_KEY)Data->Info.Key;
  switch (Data->Info.Kind) {
    case SETUP_ITEM_KIND_SUBMENU: {
      const SETUP_CONTROL_RECORD *Control = GetControlRecord(Key, 0);
      if (Window->Parent != nullptr && Control != nullptr) {
        // The widget does not change the page itself; the parent receives the target page and the
        // question's key and acts on them.
        PostMessage(Window->Parent, GUI_MSG_OPTION_ACTION, Control->TargetPage, Key);
      }
      break;
    }
    case SETUP_ITEM_KIND_NUMERIC:
    case SETUP_ITEM_KIND_STRING:
    case SETUP_ITEM_KIND_ONE_OF:
    case SETUP_ITEM_KIND_CHECK_BOX:
    case SETUP_ITEM_KIND_ACTION: {
      // A toggle or combo box changes the value itself; only a button opens the chooser.
      BOOLEAN Choice = Data->Info.Kind == SETUP_ITEM_KIND_ONE_OF || Data->Info.Kind == SETUP_ITEM_KIND_CHECK_BOX;
      if (Choice && Data->SubMode != 0) break;
      EFI_STATUS Status = InvokeControlHandler(Key, ENGINE_ENTER);
      if (EFI_ERROR(Status)) DEBUG((DEBUG_ERROR, "option widget %x: engine handler: %r\n", Key, Status));
      // Checked after the handler has returned, since the handler may have opened the popup list.
      // While this is TRUE, RouteKey sends keys to the engine and GUI_MSG_OPTPOPUP_CLOSED is acted
      // upon.
      Data->PopupOpen = OptionPopupExists();
      break;
    }
    default:
      break;
  }
}

VOID PopupClosed(GUI_WINDOW *Window, GUI_OPTION_WIDGET_DATA *Data) {
  // Cleared before the value is read, so keys stop going to the engine even when that read fails.
  Data->PopupOpen = FALSE;
  SETUP_ITEM_VALUE Value;
  if (!ReadValue(Data, &Value)) return;
  // Only a full-width choice button reports to its parent. If Window->Value is 2 and the engine
  // now holds 5, the parent gets this widget's id, 5 and the key. Storing 5 afterwards keeps the
  // same change from being reported twice.
  if (Data->Tooltip && Value.Current != Window->Value && Window->Parent != nullptr) {
    PostMessage3(Window->Parent, GUI_MSG_CHILD_VALUE_CHANGED, Window->Id, Value.Current, Data->Info.Key);
    Window->Value = Value.Current;
  }
  FreeItemValue(&Value);
  Refresh(Window, Data);
  // Sent even when the popup closed without a new value.
  ChangeNotice(Data);
}

BOOLEAN IsNavigationKey(UINT32 Code) {
  return Code == GUI_KEY_UP || Code == GUI_KEY_DOWN || Code == GUI_KEY_LEFT || Code == GUI_KEY_RIGHT ||
         Code == GUI_KEY_TAB || Code == GUI_KEY_SHIFT_TAB;
}

// A key for the widget (its own or one its child left): the engine's while its popup is
// open, the list's for navigation keys in a list, else the child's.
UINT64 RouteKey(GUI_WINDOW *Window, GUI_OPTION_WIDGET_DATA *Data, UINT32 Code, UINT64 Shift, BOOLEAN FromChild) {
  if (Data->PopupOpen) {
    // While the popup is open the engine takes every key, and the answer 0 marks it as handled, so
    // neither the list nor the child acts on it.
    InvokeControlHandler((SETUP_QUESTION_KEY)Data->Info.Key, Code);
    return 0;
  }
  // Tested before the child gets the key, so in a list the Down key goes to the list and not to
  // this widget's combo box or button.
  if (IsNavigationKey(Code) && Data->ParentIsList && Window->Parent != nullptr) {
    return SendMessage(Window->Parent, GUI_MSG_KEY, Code, Shift);
  }
  GUI_WINDOW *Child = ChildOf(Window);
  // A key the child has already declined is not sent back to it; otherwise it would pass between
  // child and widget without end.
  if (!FromChild && Child != nullptr) return SendMessage(Child, GUI_MSG_KEY, Code, Shift);
  return GUI_RESULT_NOT_HANDLED;
}

VOID PaintWidget(GUI_MESSAGE *Message, GUI_WINDOW *Window, GUI_OPTION_WIDGET_DATA *Data) {
  PAINT_SCOPE Paint(Message);
  if (!Paint) return;
  CHAR16 Prompt[PROMPT_CHARS];
  // The prompt is loaded at every paint, so a changed string shows after the next repaint without
  // a stored copy to update.
  EFI_STATUS Status = GetItemString((EFI_STRING_ID)Data->Info.PromptId, Prompt, PROMPT_CHARS,
                                    (EFI_HII_HANDLE)(UINTN)Data->Info.HiiHandle);
  if (EFI_ERROR(Status)) {
    // The error text takes the prompt's place and is painted like one, with the key, status,
    // prompt id and handle.
    UnicodeSPrint(Prompt, sizeof(Prompt), u"Error on ID %08X %r %X %X", (UINT32)Data->Info.Key, Status,
                  (UINT32)Data->Info.PromptId, (UINT32)Data->Info.HiiHandle);
  }
  // Only the part before the first 0x7F is painted: "Boot Mode", 0x7F, "UEFI" shows "Boot Mode".
  // AddPromptText in the option search cuts prompts at the same character.
  for (UINT32 i = 0; i < PROMPT_CHARS && Prompt[i] != 0; i++) {
    if (Prompt[i] == 0x7F) {
      Prompt[i] = 0;
      break;
    }
  }
  // The first match wins: disabled, then highlighted by the child's focus, then label, then hover.
  // With none of them the window's own font colour remains.
  GUI_COLOUR Colour = Window->Font.Colour;
  if ((Window->Flags & GUI_WINDOW_FLAG_DISABLED) != 0) {
    Colour = ThemeColour(COLOUR_DISABLED);
  } else if (Data->Highlight) {
    Colour = ThemeColour(COLOUR_HIGHLIGHT);
  } else if (Data->Info.Kind == SETUP_ITEM_KIND_LABEL) {
    Colour = ThemeColour(COLOUR_LABEL);
  } else if ((Window->Flags & GUI_WINDOW_FLAG_HOVER) != 0) {
    Colour = ThemeColour(COLOUR_HOVER);
  }
  SetPaintFontColour(Paint.Get(), Colour);
  INT32 Size[2] = {0, 0};
  MeasureText(Paint.Get(), Prompt, Size);
  const INT32 H = Window->Rect.Bottom - Window->Rect.Top;
  // Centred vertically: a widget 60 high and a text 24 high give y = 18.
  DrawText(Paint.Get(), PROMPT_X, (H - Size[1]) / 2, Prompt);
}

}  // namespace

// Both registrations must succeed for EFI_SUCCESS. The widget class comes first, and if it fails
// the toggle class is not tried.
EFI_STATUS RegisterOptionWidgetClasses() {
  EFI_STATUS Status = RegisterClass(OptionWidgetProc, GUI_CLASS_BASE, sizeof(GUI_OPTION_WIDGET_DATA),
                                    GUI_CLASS_OPTION_WIDGET);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "option widget class not registered: %r\n", Status));
    return Status;
  }
  mToggleClassId = 0;  // the class table is new at every toolkit start
  // The new id is stored through mToggleClassId, where MakeChild reads it. The toggle adds no
  // class data to the check box.
  Status = RegisterDynamicClass(OptionToggleProc, GUI_CLASS_CHECK_BOX, 0, &mToggleClassId);
  if (EFI_ERROR(Status)) DEBUG((DEBUG_ERROR, "option toggle class not registered: %r\n", Status));
  return Status;
}

// Messages handled here end with AnswerWith. Those that leave the switch with break, such as
// GUI_MSG_DESTROY or a notice from another child, go on to the parent class.
UINT64 EFIAPI OptionWidgetProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_OPTION_WIDGET_DATA *Data = DataOf(Window);
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      // Called by hand because this message is answered here and so does not reach the parent
      // class through the return value.
      CallParentClass(GUI_CLASS_OPTION_WIDGET, Message);
      Data->Texts = (GUI_OPTION_WIDGET_TEXTS *)AllocateZeroPool(sizeof(GUI_OPTION_WIDGET_TEXTS));
      // MakeChild and ValueText use Texts without a test, so creation must stop here. With no
      // child, Refresh returns before it would need them.
      if (Data->Texts == nullptr) {
        DEBUG((DEBUG_ERROR, "option widget %x: no memory for its texts\n", (UINT32)Data->Info.Key));
        ShowWindow(Window, FALSE);
        return AnswerWith(Message, 0);
      }
      // A font size set before creation is kept; otherwise it is 24, scaled. The colour is taken
      // from the theme either way.
      Window->Font = MakeFont(Window->Font.Size != 0 ? Window->Font.Size : ScaleY(24), ThemeColour(COLOUR_TEXT));
      MakeChild(Window, Data);
      // Only questions flagged as refreshed poll their value. GUI_MSG_DESTROY stops the timer
      // again.
      if ((Data->Info.Flags & SETUP_ITEM_FLAG_REFRESHED) != 0) Data->TimerId = (INT32)SetTimer(Window, GUI_OPTION_REFRESH_MS);
      // Runs after MakeChild because the enabled state has to be applied to the child too.
      ApplyFlags(Window, Data);
      // The child is required because the help label is placed by its rectangle.
      if ((Data->Style & GUI_OPTION_STYLE_HELP) != 0 && Data->Info.HelpId != 0 && Data->Child != nullptr) {
        // The call gets the address of the HelpText pointer and a size of 0 in place of a buffer.
        // The string belongs to the widget, and GUI_MSG_DESTROY frees it.
        GetItemString((EFI_STRING_ID)Data->Info.HelpId, (CHAR16 *)&Data->HelpText, 0,
                      (EFI_HII_HANDLE)(UINTN)Data->Info.HiiHandle);
        // A square as high as the child, just right of it: with a child ending at 592 and 38 high,
        // at a scale of 1, the label starts at 596 and is 38 by 38.
        const INT32 Left = Data->Child->Rect.Right + ScaleX(4), H = Data->Child->Rect.Bottom - Data->Child->Rect.Top;
        GUI_WINDOW *Help = CreateLabel(GUI_OPTION_HELP_ID, Window, Left, Data->Child->Rect.Top, H, H,
                                       (GUI_TEXT_REF)(UINTN)u"?");
        if (Help != nullptr && Data->HelpText != nullptr) SendMessage(Help, GUI_MSG_SET_TOOLTIP, (UINT64)(UINTN)Data->HelpText, 0);
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_DESTROY:
      // The timer and the tracked pointer both refer to this window or its data, so they are given
      // up before the texts are freed and the parent class goes on with the destruction.
      if (Data->TimerId > 0) KillTimer((UINT32)Data->TimerId);
      Data->TimerId = 0;
      if (Data->Child != nullptr) UntrackWindowPointer(&Data->Child);
      Data->Child = nullptr;
      if (Data->Texts != nullptr) FreePool(Data->Texts);
      if (Data->HelpText != nullptr) FreePool(Data->HelpText);
      Data->Texts = nullptr;
      Data->HelpText = nullptr;
      break;
    case GUI_MSG_PAINT:
      // The parent class paints first, so the prompt is drawn over its output.
      CallParentClass(GUI_CLASS_OPTION_WIDGET, Message);
      PaintWidget(Message, Window, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_TIMER:
    case GUI_MSG_TEXTS_CHANGED:
      Refresh(Window, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_FIND_FOCUS:
      // Focus goes to the child when it can take it; otherwise the parent class answers for the
      // widget itself.
      if (ChildOf(Window) != nullptr && IsWindowFocusable(ChildOf(Window))) {
        Message->Found = (UINT64)(UINTN)ChildOf(Window);
        return AnswerWith(Message, 0);
      }
      break;
    case GUI_MSG_COMMAND:
      if (Message->Param1 == GUI_OPTION_CHILD_ID) {
        Command(Window, Data);
        return AnswerWith(Message, 0);
      }
      break;
    case GUI_MSG_LIST_SEL_CHANGED:
      // The SubMode test ties the notice to a combo box, the one child whose selection is an
      // option index.
      if (Message->Param1 == GUI_OPTION_CHILD_ID && Data->SubMode == SUB_COMBO) {
        ValueChosen(Window, Data, Message->Param2);
        return AnswerWith(Message, 0);
      }
      break;
    case GUI_MSG_CHILD_VALUE_CHANGED:
      if (Message->Param1 == GUI_OPTION_CHILD_ID && Data->SubMode == SUB_TOGGLE) {
        // Any nonzero state becomes index 1, matching how MakeChild and Refresh set the toggle.
        ValueChosen(Window, Data, Message->Param2 != 0 ? 1 : 0);
        return AnswerWith(Message, 0);
      }
      break;
    case GUI_MSG_CHILD_FOCUS_CHANGED:
      if (Message->Param1 == GUI_OPTION_CHILD_ID) {
        Data->Highlight = Message->Param2 != 0;
        InvalidateRect(Window, nullptr, FALSE);
        // Passed on with the widget's own id, since the parent knows the widget and not its child.
        // The highlight lets the prompt show the focus that the child holds.
        if (Window->Parent != nullptr) PostMessage(Window->Parent, GUI_MSG_CHILD_FOCUS_CHANGED, Window->Id, Message->Param2);
        return AnswerWith(Message, 0);
      }
      break;
    case GUI_MSG_OPTPOPUP_CLOSED:
      // A closing notice is ignored by a widget whose own command did not leave a popup open.
      if (Data->PopupOpen) PopupClosed(Window, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_KEY:
      return AnswerWith(Message, RouteKey(Window, Data, (UINT32)Message->Param1, Message->Param2, FALSE));
    case GUI_MSG_CHILD_KEY:
      if (Message->Param1 == GUI_OPTION_CHILD_ID) {
        // Here Param1 is the child's id, so key code and shift state sit one place later than in
        // GUI_MSG_KEY.
        return AnswerWith(Message, RouteKey(Window, Data, (UINT32)Message->Param2, Message->Param3, TRUE));
      }
      break;
    case GUI_MSG_OPTION_SET_CHANGE_HOOK:
      // Replaces an earlier hook; a zero Param1 switches the notice off, as ChangeNotice tests for
      // it.
      Data->ChangeHook = (GUI_OPTION_CHANGE_HOOK)(UINTN)Message->Param1;
      Data->ChangeHookArgument = Message->Param2;
      return AnswerWith(Message, 0);
    case GUI_MSG_OPTION_FULL_WIDTH:
      if (ChildOf(Window) != nullptr) {
        INT32 Position[2] = {0, 0};
        // The child takes the whole area from the top left corner, ignoring ValueX and the margins
        // of MakeChild.
        INT32 Size[2] = {Window->Rect.Right - Window->Rect.Left, Window->Rect.Bottom - Window->Rect.Top};
        SetWindowPos(ChildOf(Window), nullptr, Position, Size);
      }
      return AnswerWith(Message, 0);
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

GUI_WINDOW *CreateOptionWidget(UINT32 Id, GUI_WINDOW *Parent, SETUP_QUESTION_KEY Key, INT32 X, INT32 Y,
                               INT32 Width, INT32 Height, INT32 ValueX, UINT32 Style) {
  VOID *Init = AllocClassInitData(GUI_CLASS_OPTION_WIDGET);
  if (Init == nullptr) {
    DEBUG((DEBUG_ERROR, "option widget %x: class not registered or no memory\n", Key));
    return nullptr;
  }
  // The class data is filled before the window exists, because GUI_MSG_CREATE already needs the
  // key, ValueX, Presentation and Style to build the child.
  GUI_OPTION_WIDGET_DATA *Data = (GUI_OPTION_WIDGET_DATA *)GetClassData(Init, GUI_CLASS_OPTION_WIDGET);
  EFI_STATUS Status = GetItemInfo(Key, &Data->Info);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "option widget %x: question not read: %r\n", Key, Status));
    // Until it is handed to CreateWindow, Init belongs to this function and has to be freed on
    // failure.
    FreeClassInitData(Init);
    return nullptr;
  }
  Data->ValueX = ValueX;
  // The low 16 bits choose the presentation and the rest are style flags: 0x00010002 gives
  // Presentation 2 and Style 0x00010000.
  Data->Presentation = (UINT16)Style;
  Data->Style = Style & ~0xFFFFu;
  // A parent that answers the list's count is a list.
  Data->ParentIsList = Parent != nullptr &&
                       (IsWindowOfClass(Parent, GUI_CLASS_LIST_BOX) || IsWindowOfClass(Parent, GUI_CLASS_QUESTION_LIST));
  // The window text is 0 because PaintWidget loads the prompt itself. GUI_MSG_FIND_FOCUS later
  // directs the widget's focus to its child.
  return CreateWindow(Id, Parent, X, Y, Width, Height, 0, GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE,
                      GUI_CLASS_OPTION_WIDGET, Init);
}

}  // namespace setup_gui

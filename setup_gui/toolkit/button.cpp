#include "toolkit/button.h"

#include "library/debug.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_status.h"
#include "toolkit/control_common.h"
#include "toolkit/message.h"
#include "toolkit/skin_button.h"
#include "toolkit/paint.h"
#include "toolkit/pointer.h"
#include "toolkit/skins.h"
#include "toolkit/text.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/utility_memory.h"
#include "toolkit/utility_string.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {
namespace {

constexpr CHAR16 KEY_ENTER = 13;
constexpr CHAR16 KEY_SPACE = 32;
constexpr INT32 CURSOR_HAND = 1;

BOOLEAN AcceptsInput(GUI_WINDOW *Window) {
  return Window == gRootWindow ||
         ((Window->Flags & GUI_WINDOW_FLAG_DISABLED) == 0 && IsWindowChainEnabled(Window->Parent));
}

VOID Notify(GUI_WINDOW *Window, UINT64 Message) {
  if (Window->Parent != nullptr) {
    PostMessage(Window->Parent, Message, Window->Id, 0);
  }
}

VOID FreeCachedText(GUI_BUTTON_DATA *Data) { FreeAndClear((VOID **)&Data->CachedText); }

// A copy of the resolved text; NULL for an empty one.
VOID CacheText(GUI_BUTTON_DATA *Data, GUI_TEXT_REF Text) {
  FreeCachedText(Data);
  CHAR16 Buffer[GUI_TEXT_RESOLVE_CHARS];
  if (Text != 0 && ResolveText(Text, Buffer, GUI_TEXT_RESOLVE_CHARS) > 0) {
    Data->CachedText = StringDuplicate(Buffer);
  }
}

UINT64 Answer(GUI_MESSAGE *Message, UINT64 Value) {
  Message->Result = Value;
  return Value;
}

}  // namespace

GUI_BUTTON_DATA *ButtonData(GUI_WINDOW *Window) {
  return (GUI_BUTTON_DATA *)GetWindowClassData(Window, GUI_CLASS_BUTTON);
}

VOID ButtonText(GUI_WINDOW *Window, CHAR16 *Buffer, INT32 Length) {
  const GUI_BUTTON_DATA *Button = ButtonData(Window);
  Buffer[0] = 0;
  if (Button->CachedText != nullptr) {
    StringCopyN(Buffer, Button->CachedText, (UINT32)Length);
    return;
  }
  WindowTextOf(Window, Buffer, Length);
}

UINT64 EFIAPI ButtonProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = Message->Window != nullptr ? Message->Window : gRootWindow;
  GUI_BUTTON_DATA *Data = Window != nullptr ? ButtonData(Window) : nullptr;
  if (Data == nullptr) {
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  const BOOLEAN DoubleClickMode = (Data->Style & GUI_BUTTON_STYLE_DBLCLK) != 0;
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      if (Window->Text >= GUI_TEXT_POINTER_MIN) {
        // Only the copy remains: the creator's string need not outlive the button.
        CacheText(Data, Window->Text);
        Window->Text = 0;
      }
      break;
    case GUI_MSG_SET_TEXT:
      CacheText(Data, Message->Param1);
      if (Message->Param1 >= GUI_TEXT_POINTER_MIN) {
        Message->Param1 = 0;
      }
      break;
    case GUI_MSG_DESTROY:
      FreeCachedText(Data);
      break;
    case GUI_MSG_TEXTS_CHANGED:
      if (Window->Text != 0) {
        FreeCachedText(Data);
      }
      break;
    case GUI_MSG_FOCUS_CHANGED:
    case GUI_MSG_STATE_CHANGED:
      InvalidateRect(Window, nullptr, FALSE);
      break;
    case GUI_MSG_ENABLE:
      if (gCaptureWindow == Window) {
        SetCapture(nullptr);
        Data->SavedCapture = nullptr;
        Window->Flags &= ~GUI_WINDOW_FLAG_PRESSED;
      }
      break;
    case GUI_MSG_GET_TEXT:
      if (Data->CachedText != nullptr && Message->Param1 != 0 && Message->Param2 > 0) {
        StringCopyN((CHAR16 *)(UINTN)Message->Param1, Data->CachedText, (UINT32)Message->Param2);
        return Answer(Message, 0);
      }
      break;
    case GUI_MSG_KEY: {
      CHAR16 Ch = (CHAR16)(Message->Param1 & 0xFFFF);
      if (Ch == KEY_ENTER || Ch == KEY_SPACE) {
        Notify(Window, DoubleClickMode ? GUI_MSG_COMMAND_DBLCLK : GUI_MSG_COMMAND);
        return Answer(Message, 0);
      }
      break;
    }
    case GUI_MSG_MOUSE_ENTER:
      if (AcceptsInput(Window)) {
        SetCursorShape(CURSOR_HAND);
      }
      break;
    case GUI_MSG_BUTTON1_DOWN:
      if (AcceptsInput(Window)) {
        Data->SavedCapture = SetCapture(Window);
        Window->Flags |= GUI_WINDOW_FLAG_PRESSED;
        PostMessage(Window, GUI_MSG_STATE_CHANGED, 0, 0);
      }
      break;
    case GUI_MSG_BUTTON1_UP:
      if (AcceptsInput(Window)) {
        if (!DoubleClickMode) {
          Notify(Window, GUI_MSG_COMMAND);
        }
        Window->Flags &= ~GUI_WINDOW_FLAG_PRESSED;
        PostMessage(Window, GUI_MSG_STATE_CHANGED, 0, 0);
        SetCapture(Data->SavedCapture);
        Data->SavedCapture = nullptr;
      }
      break;
    case GUI_MSG_BUTTON1_DBLCLK:
      if (AcceptsInput(Window) && DoubleClickMode) {
        Notify(Window, GUI_MSG_COMMAND_DBLCLK);
      }
      break;
    case GUI_MSG_SET_CHECKED:
      if (Message->Param1 != 0) {
        Window->Flags |= GUI_WINDOW_FLAG_CHECKED;
      } else {
        Window->Flags &= ~GUI_WINDOW_FLAG_CHECKED;
      }
      InvalidateRect(Window, nullptr, FALSE);
      break;
    case GUI_MSG_SET_FRAME: {
      GUI_STATE_SKINS Frame = {GUI_SKIN_KEEP, GUI_SKIN_KEEP, GUI_SKIN_KEEP,
                               InternSkin(nullptr, (GUI_COLOUR)Message->Param3, (UINT32)(Message->Param2 & 0xFF))};
      SetStateSkins(Window, (UINT32)Message->Param1, &Frame);
      Data->Style = (Data->Style & ~0x00FF0000u) | (UINT32)((Message->Param4 & 0xFF) << 16);
      RedrawWindow(Window);
      return Answer(Message, 0);
    }
    case GUI_MSG_GET_CHECKED:
      return Answer(Message, (Window->Flags & GUI_WINDOW_FLAG_CHECKED) != 0 ? 1 : 0);
    case GUI_MSG_SET_DBLCLK_MODE:
      Data->Style = Message->Param1 != 0 ? Data->Style | GUI_BUTTON_STYLE_DBLCLK : Data->Style & ~GUI_BUTTON_STYLE_DBLCLK;
      return Answer(Message, 0);
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

UINT16 &gLinkTextClassId = gToolkitState.LinkTextClassId;
UINT16 &gCloseBoxClassId = gToolkitState.CloseBoxClassId;

namespace {

// Parents before the classes derived from them.
const GUI_CONTROL_CLASS mButtonClasses[] = {
    {ButtonProc, GUI_CLASS_BASE, sizeof(GUI_BUTTON_DATA), GUI_CLASS_BUTTON},
    {PushButtonProc, GUI_CLASS_BUTTON, 0, GUI_CLASS_PUSH_BUTTON},
    {LinkBarProc, GUI_CLASS_BASE, sizeof(GUI_LINK_BAR_DATA), GUI_CLASS_LINK_BAR},
    {ChipProc, GUI_CLASS_BUTTON, 0, GUI_CLASS_CHIP},
    {SkinButtonProc, GUI_CLASS_BUTTON, sizeof(GUI_SKIN_BUTTON_DATA), GUI_CLASS_SKIN_BUTTON},
};

EFI_STATUS RegisterDynamic(GUI_WINDOW_PROC Proc, UINT16 *ClassId) {
  EFI_STATUS Status = RegisterDynamicClass(Proc, GUI_CLASS_BUTTON, 0, ClassId);
  return Status == EFI_ALREADY_STARTED ? EFI_SUCCESS : Status;
}

}  // namespace

EFI_STATUS RegisterButtonClasses() {
  EFI_STATUS Status = RegisterControlTable(mButtonClasses, sizeof(mButtonClasses) / sizeof(mButtonClasses[0]));
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Status = RegisterDynamic(LinkTextProc, &gLinkTextClassId);
  if (!EFI_ERROR(Status)) {
    Status = RegisterDynamic(CloseBoxProc, &gCloseBoxClassId);
  }
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "button: link text or close box class not registered: %r\n", Status));
  }
  return Status;
}

}  // namespace setup_gui

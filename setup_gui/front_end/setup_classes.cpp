// The classes the front end registers at the toolkit start: the default procedure, the
// root, the advanced frame and easy-mode page layers, and the front end's question box.
#include "front_end/host_bridge.h"
#include "front_end/mode_buttons.h"
#include "front_end/page_features.h"
#include "front_end/page_view.h"
#include "front_end/question_access.h"
#include "front_end/root_window.h"
#include "front_end/session.h"
#include "front_end/settings.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_message.h"
#include "toolkit/def_window_proc.h"
#include "toolkit/full_screen_page.h"
#include "toolkit/focus.h"
#include "toolkit/front_end_seams.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/message.h"
#include "toolkit/paint.h"
#include "toolkit/raster_window.h"
#include "toolkit/region.h"
#include "toolkit/utility_string.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {
namespace {

constexpr UINT32 CONFIRM_BOX_ID = 0xA0F80090;
constexpr INT32 CONFIRM_WIDTH = 640;
constexpr INT32 CONFIRM_HEIGHT = 240;
constexpr GUI_COLOUR CONFIRM_COLOUR = 0xFF2A3440;
constexpr UINT64 ANSWER_YES = 2;
constexpr UINT64 ANSWER_NO = 1;

UINT16 mConfirmClass = GUI_CLASS_NONE;

constexpr UINT32 KEY_RIGHT = 0x30000, KEY_LEFT = 0x40000;

// The question the advanced frame's keys act on: page index << 16 | shown index (the
// page view's focus).
SETUP_QUESTION_KEY mSelected = 0;

// Steps the selected question's value up or down through the question access layer.
VOID StepSelected(GUI_WINDOW *Frame, BOOLEAN Up) {
  SETUP_ITEM_VALUE Value;
  if (EFI_ERROR(GetItemValue(mSelected, &Value, FALSE))) {
    return;
  }
  if (Value.Kind == SETUP_ITEM_KIND_ONE_OF || Value.Kind == SETUP_ITEM_KIND_CHECK_BOX) {
    if (Value.Count > 0) {
      Value.Current =
          Up ? (Value.Current + 1) % Value.Count : (Value.Current + Value.Count - 1) % Value.Count;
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

// The page view moves the focus (up, down, home, end); left and right (or - and +) change
// the focused question.
BOOLEAN FrameKey(GUI_WINDOW *Frame, UINT32 Code) {
  CHAR16 Char = (CHAR16)(Code & 0xFFFF);
  GUI_PAGE_VIEW *View = GetFramePageView();
  if (HandlePageViewKey(View, Code)) {
    return TRUE;
  }
  mSelected = GetPageFocusKey(View);
  if (Code == KEY_RIGHT || Char == u'+') {
    StepSelected(Frame, TRUE);
  } else if (Code == KEY_LEFT || Char == u'-') {
    StepSelected(Frame, FALSE);
  } else {
    return FALSE;
  }
  PageViewValuesChanged(View);
  return TRUE;
}

// The advanced frame's least: setup requests go on to the engine; the keys above.
UINT64 EFIAPI AdvancedFrameProc(GUI_MESSAGE *Message) {
  if (Message->Message >= SETUP_REQUEST_FIRST && Message->Message <= SETUP_REQUEST_LAST) {
    if (gHostCallback != NULL) {
      gHostCallback(Message);
    }
    return 0;
  }
  if (Message->Message == GUI_MSG_KEY && FrameKey(Message->Window, (UINT32)Message->Param1)) {
    Message->Result = 0;
    return 0;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

UINT64 EFIAPI EasyModePageProc(GUI_MESSAGE *Message) { return GUI_RESULT_PASS_TO_PARENT_CLASS; }

VOID Answer(GUI_WINDOW *Box, UINT64 Value) {
  if (GetWindowValue(Box) == 0) {
    SetWindowValue(Box, Value);
    PostMessage(Box, GUI_MSG_QUIT, 0, 0);
  }
}

UINT64 EFIAPI ConfirmBoxProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Box = Message->Window;
  switch (Message->Message) {
    case GUI_MSG_KEY: {
      UINT32 Code = (UINT32)Message->Param1;
      CHAR16 Char = (CHAR16)(Code & 0xFFFF);
      if (Code == GUI_KEY_ENTER || Char == u'y' || Char == u'Y') {
        Answer(Box, ANSWER_YES);
      } else if (Code == GUI_KEY_ESC || Char == u'n' || Char == u'N') {
        Answer(Box, ANSWER_NO);
      }
      Message->Result = 0;
      return 0;
    }
    case GUI_MSG_CLOSE_REQUEST:
      Answer(Box, ANSWER_NO);
      Message->Result = 0;
      return 0;
    case GUI_MSG_PAINT: {
      GUI_PAINT_CONTEXT Context = {};
      if (InitPaintContext(Message, &Context)) {
        GUI_RECT Rect = {0, 0, Box->Rect.Right - Box->Rect.Left, Box->Rect.Bottom - Box->Rect.Top};
        FillRect(&Context, &Rect, CONFIRM_COLOUR);
        AddRegion(GUI_FLUSH_LIST, &Context.Clip);
        EndPaint(&Context);
      }
      Message->Result = 0;
      return 0;
    }
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

// The search's key words kept in the settings (at most SETUP_USER_TEXT_CHARS characters).
UINT64 GetUserText(GUI_MESSAGE *Message) {
  CHAR16 *Destination = (CHAR16 *)(UINTN)Message->Param1;
  if (gSettings == NULL || Destination == NULL) {
    return gSettings == NULL ? EFI_NOT_READY : EFI_INVALID_PARAMETER;
  }
  UINT64 Chars = Message->Param2 < SETUP_USER_TEXT_CHARS ? Message->Param2 : SETUP_USER_TEXT_CHARS;
  CopyStringList(Destination, gSettings->UserText, (INT32)Chars);
  return Message->Param2 < SETUP_USER_TEXT_CHARS ? EFI_BUFFER_TOO_SMALL : 0;
}

UINT64 SetUserText(GUI_MESSAGE *Message) {
  const CHAR16 *Source = (const CHAR16 *)(UINTN)Message->Param1;
  if (gSettings == NULL || Source == NULL) {
    return gSettings == NULL ? EFI_NOT_READY : EFI_INVALID_PARAMETER;
  }
  UINT64 Chars = Message->Param2 < SETUP_USER_TEXT_CHARS ? Message->Param2 : SETUP_USER_TEXT_CHARS;
  CopyStringList(gSettings->UserText, Source, (INT32)Chars);
  return Message->Param2 <= SETUP_USER_TEXT_CHARS ? 0 : EFI_BAD_BUFFER_SIZE;
}

UINT64 ResetResolution(GUI_MESSAGE *Message) {
  if (gSettings != NULL) {
    gSettings->ResolutionWidth = 1024;
    gSettings->ResolutionHeight = 768;
  }
  ApplyResolutionSetting();
  return 0;
}

constexpr UINT32 ACTION_ENTER = 13;

// The question the engine names for its action button gets an Enter.
UINT64 HostAction(GUI_MESSAGE *Message) {
  SETUP_QUESTION_KEY Key = FindItemKey((SETUP_ITEM_ID)HostValue(SETUP_VALUE_HOST_ACTION_ITEM));
  if (Key != 0) {
    InvokeControlHandler(Key, ACTION_ENTER);
  }
  return 0;
}

UINT64 LoadValues(GUI_MESSAGE *Message) { return RequestHostLoadValues(Message->Param1); }
UINT64 ResolutionList(GUI_MESSAGE *Message) { return ShowResolutionList(); }
UINT64 ResolutionChoice(GUI_MESSAGE *Message) { return ChooseResolution(); }

}  // namespace

EFI_STATUS RegisterSetupClasses() {
  gFrontEndSeams[GuiSeamRequestHostLoadValues] = LoadValues;
  gFrontEndSeams[GuiSeamShowResolutionList] = ResolutionList;
  gFrontEndSeams[GuiSeamChooseResolution] = ResolutionChoice;
  gFrontEndSeams[GuiSeamHostAction] = HostAction;
  gFrontEndSeams[GuiSeamGetUserText] = GetUserText;
  gFrontEndSeams[GuiSeamSetUserText] = SetUserText;
  gFrontEndSeams[GuiSeamResetResolution] = ResetResolution;
  gCreatePageModeButtons = CreateModeButtons;
  RegisterPageFeatures();
  EFI_STATUS Status = CreateClassTable();
  if (!EFI_ERROR(Status)) {
    Status = RegisterClass(DefWindowProc, GUI_CLASS_NONE, 0, GUI_CLASS_BASE);
  }
  if (!EFI_ERROR(Status)) {
    Status = RegisterClass(RootWindowProc, GUI_CLASS_BASE, sizeof(GUI_ROOT_DATA), GUI_CLASS_ROOT);
  }
  if (!EFI_ERROR(Status)) {
    Status = RegisterClass(AdvancedFrameProc, GUI_CLASS_BASE, 0, GUI_CLASS_ADVANCED_FRAME);
  }
  if (!EFI_ERROR(Status)) {
    Status = RegisterClass(EasyModePageProc, GUI_CLASS_BASE, 0, GUI_CLASS_EASY_MODE_PAGE);
  }
  if (!EFI_ERROR(Status)) {
    mConfirmClass = GUI_CLASS_NONE;
    Status = RegisterDynamicClass(ConfirmBoxProc, GUI_CLASS_BASE, 0, &mConfirmClass);
  }
  return Status;
}

UINT64 RunConfirmBox(UINT32 TextId, UINT32 TitleId) {
  if (gRootWindow == NULL || mConfirmClass == GUI_CLASS_NONE) {
    return 0;
  }
  INT32 X = ((INT32)ScreenWidth(gCurrentScreenSize) - CONFIRM_WIDTH) / 2;
  INT32 Y = ((INT32)ScreenHeight(gCurrentScreenSize) - CONFIRM_HEIGHT) / 2;
  GUI_WINDOW *Box =
      CreateWindow(CONFIRM_BOX_ID, gRootWindow, X, Y, CONFIRM_WIDTH, CONFIRM_HEIGHT,
                   GUI_OWN_STRING_BASE | TitleId,
                   GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE, mConfirmClass, NULL);
  if (Box == NULL) {
    return 0;
  }
  SetWindowValue(Box, 0);
  SetFocus(Box);
  RunModal(Box);
  UINT64 Result = IsWindowAlive(Box) ? GetWindowValue(Box) : ANSWER_NO;
  if (IsWindowAlive(Box)) {
    DestroyWindow(Box);
  }
  return Result;
}

}  // namespace setup_gui

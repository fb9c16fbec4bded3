// The classes the front end registers at the toolkit start: the default procedure, the
// root, the advanced frame and easy-mode page layers, and the front end's question box.
#include "front_end/advanced_frame.h"
#include "front_end/easy_mode_page.h"
#include "front_end/front_end_state.h"
#include "front_end/host_bridge.h"
#include "front_end/journal.h"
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
#include "toolkit/gui_seams.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/message.h"
#include "toolkit/paint.h"
#include "toolkit/raster_window.h"
#include "toolkit/region.h"
#include "toolkit/text.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "toolkit/utility_string.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {
namespace {

// Wires the front end into the toolkit and runs the question box. RegisterSetupClasses fills the
// seam table with the small handlers defined here, then registers the window classes, the base
// class ahead of those that name it as parent. RunConfirmBox creates a box of the class registered
// there and runs it modally. ConfirmBoxProc records the answer in the window's value, where 0
// means not answered yet, and RunConfirmBox reads it back once the loop ends. The question's text
// id travels through front-end state rather than the window, so one box at a time can use it.
constexpr UINT32 CONFIRM_BOX_ID = 0xA0F80090;
constexpr INT32 CONFIRM_WIDTH = 640;
constexpr INT32 CONFIRM_HEIGHT = 240;
constexpr GUI_COLOUR CONFIRM_COLOUR = 0xFF2A3440;
constexpr UINT64 ANSWER_YES = 2;
constexpr UINT64 ANSWER_NO = 1;

UINT16 &mConfirmClass = gFrontEndState.ConfirmClassId;


// The first answer wins: once the value is not 0, further keys or close requests still in the
// queue change nothing and post no second quit.
VOID Answer(GUI_WINDOW *Box, UINT64 Value) {
  if (GetWindowValue(Box) == 0) {
    SetWindowValue(Box, Value);
    PostMessage(Box, GUI_MSG_QUIT, 0, 0);
  }
}

constexpr INT32 CONFIRM_TEXT_SIZE = 24, CONFIRM_MARGIN = 24, CONFIRM_LINE = 28;
constexpr UINTN CONFIRM_LIST_LINES = 4;
constexpr GUI_COLOUR CONFIRM_TEXT_COLOUR = 0xFFFFFFFF;
UINT32 &mConfirmText = gFrontEndState.ConfirmText;

// Title, question and, when saving, the first lines of the change list.
VOID PaintConfirmTexts(GUI_PAINT_CONTEXT *Context, GUI_WINDOW *Box) {
  // Rows go down in steps of CONFIRM_LINE: the title at 12, the question at 24 + 28 = 52, the
  // change list from 24 + 56 = 80, then 108, 136 and so on.
  if (EFI_ERROR(SetPaintFont(Context, 0, CONFIRM_TEXT_SIZE, CONFIRM_TEXT_COLOUR))) {
    return;
  }
  DrawTextId(Context, CONFIRM_MARGIN, CONFIRM_MARGIN / 2, Box->Text);
  if (mConfirmText != 0) DrawTextId(Context, CONFIRM_MARGIN, CONFIRM_MARGIN + CONFIRM_LINE, GUI_OWN_STRING_BASE | mConfirmText);
  // The title id tells the save question from the others, so a caller that wants the change list
  // must pass GUI_TEXT_SAVE_AND_EXIT as RunConfirmBox's TitleId.
  if (Box->Text != (GUI_OWN_STRING_BASE | GUI_TEXT_SAVE_AND_EXIT)) {
    return;
  }
  CHAR16 *Report = NULL;
  UINTN Size = 0;
  if (EFI_ERROR(JournalFormatReport(&Report, &Size, CONFIRM_LIST_LINES)) || Report == NULL) {
    if (Report != NULL) FreePool(Report);
    return;
  }
  INT32 Y = CONFIRM_MARGIN + 2 * CONFIRM_LINE;
  UINTN Start = 0;
  for (UINTN i = 0; i <= Size; i++) {
    BOOLEAN End = i == Size || Report[i] == 0;
    if (!End && Report[i] != u'\n') {
      if (Report[i] == 0x7F || Report[i] == u'\r') Report[i] = u' ';  // column marks as blanks
      continue;
    }
    // Each line is ended in place, so DrawText can take it straight from the report buffer without
    // a copy.
    if (i < Size) Report[i] = 0;
    DrawText(Context, CONFIRM_MARGIN, Y, Report + Start);
    Y += CONFIRM_LINE;
    Start = i + 1;
    if (End) break;
  }
  FreePool(Report);
}

// Enter and Esc are compared as whole key codes, the letters by the low 16 bits alone. Other keys
// are swallowed too, so none reaches the base class while the box is open.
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
        PaintConfirmTexts(&Context, Box);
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
  // Param2 is the room at Destination in characters. A smaller buffer still receives what fits,
  // but the answer is then EFI_BUFFER_TOO_SMALL.
  UINT64 Chars = Message->Param2 < SETUP_USER_TEXT_CHARS ? Message->Param2 : SETUP_USER_TEXT_CHARS;
  CopyStringList(Destination, gSettings->UserText, (INT32)Chars);
  return Message->Param2 < SETUP_USER_TEXT_CHARS ? EFI_BUFFER_TOO_SMALL : 0;
}

UINT64 SetUserText(GUI_MESSAGE *Message) {
  const CHAR16 *Source = (const CHAR16 *)(UINTN)Message->Param1;
  if (gSettings == NULL || Source == NULL) {
    return gSettings == NULL ? EFI_NOT_READY : EFI_INVALID_PARAMETER;
  }
  // A longer source is cut to the record's size and reported as EFI_BAD_BUFFER_SIZE, with the cut
  // text already stored. This changes the record in memory; writing it out is left to
  // SaveSettings.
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

// The question the engine names for its action button gets an Enter. The engine stands on
// the action's page while the action runs (its dialogs may refresh every screen there):
// afterwards the page view is rebuilt and every row reformatted for the page the engine is
// on again.
UINT64 HostAction(GUI_MESSAGE *Message) {
  SETUP_QUESTION_KEY Key = FindItemKey((SETUP_ITEM_ID)HostValue(SETUP_VALUE_HOST_ACTION_ITEM));
  if (Key == 0) {
    DEBUG((DEBUG_ERROR, "host action: the engine names no question for it\n"));
    return 0;
  }
  EFI_STATUS Status = InvokeControlHandler(Key, ACTION_ENTER);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "host action: handler of %x %r\n", Key, Status));
  }
  // This also runs after a failed handler, because the engine may have changed pages before it
  // failed.
  if (gHostPageList != NULL) gHostPageList->RebuildView = 1;
  if (gRootWindow != NULL) PostMessage(gRootWindow, GUI_MSG_REFRESH_TEXTS, 0, 0);
  return 0;
}

UINT64 LoadValues(GUI_MESSAGE *Message) { return RequestHostLoadValues(Message->Param1); }
UINT64 ResolutionList(GUI_MESSAGE *Message) { return ShowResolutionList(); }
UINT64 ResolutionChoice(GUI_MESSAGE *Message) { return ChooseResolution(); }

}  // namespace

// The first failed step skips the ones after it, and its status is returned. CreateClassTable has
// to come before the first RegisterClass, and GUI_CLASS_BASE before the classes derived from it.
EFI_STATUS RegisterSetupClasses() {
  gGuiSeams.RequestHostLoadValues = LoadValues;
  gGuiSeams.ShowResolutionList = ResolutionList;
  gGuiSeams.ChooseResolution = ResolutionChoice;
  gGuiSeams.HostAction = HostAction;
  gGuiSeams.GetUserText = GetUserText;
  gGuiSeams.SetUserText = SetUserText;
  gGuiSeams.ResetResolution = ResetResolution;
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
    Status = RegisterAdvancedClasses();
  }
  if (!EFI_ERROR(Status)) {
    Status = RegisterEasyModeClasses();
  }
  if (!EFI_ERROR(Status)) {
    // Reset first, so that a failed registration leaves the value RunConfirmBox tests for and no
    // box is created from an old id.
    mConfirmClass = GUI_CLASS_NONE;
    Status = RegisterDynamicClass(ConfirmBoxProc, GUI_CLASS_BASE, 0, &mConfirmClass);
  }
  return Status;
}

// Returns ANSWER_YES (2), ANSWER_NO (1), or 0 when no box could be shown, so callers must not take
// 0 for a No. The size is not scaled: at 1920x1080 the box stands at (1920 - 640) / 2 = 640 and
// (1080 - 240) / 2 = 420.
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
  // PaintConfirmTexts reads this at each paint, so it is set before the modal loop starts.
  mConfirmText = TextId;
  SetFocus(Box);
  RunModal(Box);
  // The box may have been destroyed while the loop ran. Its value can't be read then, and that
  // counts as a No.
  UINT64 Result = IsWindowAlive(Box) ? GetWindowValue(Box) : ANSWER_NO;
  if (IsWindowAlive(Box)) {
    DestroyWindow(Box);
  }
  return Result;
}

}  // namespace setup_gui

// The firmware update page.
#include "features/feature_page_common.h"
#include "features/feature_windows.h"
#include "features/features_state.h"

#include "features/feature_dialogs.h"
#include "features/flash_page.h"
#include "features/flash_progress_bar.h"
#include "front_end/host_bridge.h"
#include "front_end/question_access.h"
#include "front_end/session.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/print.h"
#include "setup_gui/gui_class_ids.h"
#include "library/strings.h"
#include "library/uefi_lib.h"
#include "setup_gui/gui_message.h"
#include "toolkit/check_box.h"
#include "toolkit/combo_box.h"
#include "toolkit/control_common.h"
#include "toolkit/dialogs.h"
#include "toolkit/file_dialog.h"
#include "toolkit/focus.h"
#include "toolkit/gui_seams.h"
#include "toolkit/full_screen_page.h"
#include "toolkit/host_services.h"
#include "toolkit/image_button.h"
#include "toolkit/message.h"
#include "toolkit/message_loop.h"
#include "toolkit/paint.h"
#include "toolkit/raster_window.h"
#include "toolkit/skin_button.h"
#include "toolkit/text.h"
#include "toolkit/timer.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"
#include "toolkit/window_helpers.h"

namespace setup_gui {
namespace feature_page {

// ---- Firmware update ----

FLASH_PAGE_STATE *&mFlashOpening = gFeaturesState.FlashOpening;

// Keys of the pager: U and S choose the task on the task page, Enter goes on (the file is
// chosen with the file dialog), Enter on the run page is a click on the bar, Backspace goes
// back a page.
BOOLEAN FlashPageKey(FLASH_PAGE_STATE *State, UINT32 Key) {
  if (!State->Enabled || State->InReadLoop) return FALSE;
  switch (State->Page) {
    case FLASH_PAGE_TASK:
      if (Key == u'u' || Key == u'U' || Key == u's' || Key == u'S') {
        State->Task = (Key == u's' || Key == u'S') && !State->Secure ? FLASH_TASK_SAVE : FLASH_TASK_UPDATE;
        return TRUE;
      }
      if (Key == GUI_KEY_ENTER) {
        FlashEnterPage(State, FLASH_PAGE_FILE);
        return TRUE;
      }
      return FALSE;
    case FLASH_PAGE_FILE:
      if (Key == GUI_KEY_ENTER) {
        GUI_TEXT_REF Title = State->Task == FLASH_TASK_SAVE ? 0xF8095 : 0xF8094;
        if (!EFI_ERROR(FeatureOpenFile(State->Path, FLASH_PATH_CHARS, Title,
                                       State->Task == FLASH_TASK_SAVE ? FEATURE_FILE_SAVE : FEATURE_FILE_OPEN))) {
          FlashEnterPage(State, FLASH_PAGE_RUN);
        }
        return TRUE;
      }
      if (Key == 8) {
        FlashEnterPage(State, FLASH_PAGE_TASK);
        return TRUE;
      }
      return FALSE;
    case FLASH_PAGE_RUN:
      if (Key == GUI_KEY_ENTER) {
        FlashClickBar(State);
        return TRUE;
      }
      if (Key == 8) {
        FlashEnterPage(State, FLASH_PAGE_FILE);
        return TRUE;
      }
      return FALSE;
    default:
      if (Key == GUI_KEY_ENTER && State->Counting) {
        FlashRebootNow(State);  // the reboot card
        return TRUE;
      }
      return FALSE;
  }
}

// ---- The page's children ----

constexpr UINT32 FLASH_UPDATE_CARD_ID = 0x39001000;
constexpr UINT32 FLASH_SAVE_CARD_ID = 0x39001001;
constexpr UINT32 FLASH_SCAN_TOGGLE_ID = 0x39001002;
constexpr UINT32 FLASH_SCAN_LIST_ID = 0x39001003;
constexpr UINT32 FLASH_UPDATE_BROWSER_ID = 0x39001004;
constexpr UINT32 FLASH_SAVE_BROWSER_ID = 0x39001005;
constexpr UINT32 FLASH_BAR_ID = 0x39001008;
constexpr UINT32 FLASH_REBOOT_CARD_ID = 0x39001009;
constexpr UINT32 FLASH_BACKUP_BOX_ID = 0x3900100A;
constexpr UINT32 FLASH_KEEP_DMI_ID = 0x3900100B;
constexpr UINT32 FLASH_NEXT_ID = 0x39500100;
constexpr UINT32 FLASH_BACK_ID = 0x39500101;
constexpr UINTN SETUP_COMMAND_CHECK_FLASH_IMAGE = 131;
constexpr EFI_STRING_ID FLASH_BOARD_TEXT = 135;
constexpr EFI_STRING_ID FLASH_ZIP_BOARD_TEXT = 136;
constexpr UINT64 SETUP_REQUEST_FLASH_CAPSULE = 0x20A08;


// TRUE when the engine's board text Id is part of Name (an engine without the text: FALSE).
BOOLEAN NameHasBoardText(const CHAR16 *Name, EFI_STRING_ID Id) {
  if (gHostServices == NULL || gHostServices->HostGetString == NULL) return FALSE;
  CHAR16 *Text = gHostServices->HostGetString(gHostHiiHandle != NULL ? *gHostHiiHandle : NULL, Id, NULL);
  if (Text == NULL) return FALSE;
  BOOLEAN Found = Text[0] != 0 && StrStr(Name, Text) != NULL;
  FreePool(Text);
  return Found;
}

BOOLEAN ZipAccepted(const CHAR16 *Name) {
  return NameHasBoardText(Name, FLASH_ZIP_BOARD_TEXT) || NameHasBoardText(Name, FLASH_BOARD_TEXT);
}

// The engine's image check: EFI_SUCCESS accepts; an engine without the check accepts all.
BOOLEAN EngineAccepts(EFI_FILE_INFO *Info) {
  if (gHostServices == NULL || gHostServices->HostSendCommand == NULL) return TRUE;
  UINTN Answer = gHostServices->HostSendCommand(SETUP_COMMAND_CHECK_FLASH_IMAGE, (UINTN)Info);
  return Answer == EFI_SUCCESS || Answer == EFI_UNSUPPORTED;
}

// Filter A: the file browser's update files.
BOOLEAN EFIAPI UpdateFileFilter(EFI_FILE_INFO *Info) {
  if (Info == NULL) return FALSE;
  if (FlashPathEndsWith(Info->FileName, u".ZIP")) return ZipAccepted(Info->FileName);
  return EngineAccepts(Info);
}

// Filter B: the scan's update files also carry the board text in their names.
BOOLEAN EFIAPI ScanFileFilter(EFI_FILE_INFO *Info) {
  if (Info == NULL) return FALSE;
  if (FlashPathEndsWith(Info->FileName, u".ZIP")) return ZipAccepted(Info->FileName);
  return EngineAccepts(Info) && NameHasBoardText(Info->FileName, FLASH_BOARD_TEXT);
}

// Filter B for a chosen path: its name in a file-information record as the filter sees it.
BOOLEAN ScannedFileAccepted(const CHAR16 *Path) {
  const CHAR16 *Name = Path;
  for (const CHAR16 *P = Path; *P != 0; P++) {
    if (*P == u'\\' || *P == u':') Name = P + 1;
  }
  const UINTN NameChars = StrnLenS(Name, FLASH_PATH_CHARS);
  EFI_FILE_INFO *Info = (EFI_FILE_INFO *)AllocateZeroPool(SIZE_OF_EFI_FILE_INFO + (NameChars + 1) * sizeof(CHAR16));
  if (Info == NULL) {
    DEBUG((DEBUG_ERROR, "FlashPage: no memory to check %s\n", Name));
    return FALSE;
  }
  Info->Size = SIZE_OF_EFI_FILE_INFO + (NameChars + 1) * sizeof(CHAR16);
  CopyMem(Info->FileName, Name, NameChars * sizeof(CHAR16));
  const BOOLEAN Accepted = ScanFileFilter(Info);
  FreePool(Info);
  return Accepted;
}

GUI_WINDOW *FlashChild(GUI_WINDOW *Page, UINT32 Id) { return FindDescendant(Page, Id); }

VOID Show(GUI_WINDOW *Page, UINT32 Id, BOOLEAN On) {
  GUI_WINDOW *W = FlashChild(Page, Id);
  if (W != NULL && IsWindowVisible(W) != On) ShowWindow(W, On);
}

VOID BuildFlashPage(GUI_WINDOW *Page, FLASH_PAGE_STATE *S) {
  struct CARD {
    UINT32 Id;
    INT32 X, Y, W, H;
    GUI_TEXT_REF Text;
    UINT32 Image;
  };
  const CARD Cards[] = {
      {FLASH_UPDATE_CARD_ID, 360, 300, 560, 420, 0xF8094, 3192},
      {FLASH_SAVE_CARD_ID, 1000, 300, 560, 420, 0xF8095, 3193},
      {FLASH_REBOOT_CARD_ID, 710, 380, 500, 300, 0xF808C, 3104},
  };
  for (const CARD &C : Cards) {
    GUI_WINDOW *Card = CreateCard(C.Id, Page, ScaleX(C.X), ScaleY(C.Y), ScaleX(C.W), ScaleY(C.H), C.Text,
                                  C.Image, C.Image, C.Id == FLASH_REBOOT_CARD_ID ? 3103 : C.Image, 0);
    if (Card == NULL) DEBUG((DEBUG_ERROR, "FlashPage: card %x could not be made\n", C.Id));
  }
  if (CreateToggleButton(FLASH_SCAN_TOGGLE_ID, Page, ScaleX(1536), ScaleY(140), ScaleX(240), ScaleY(50),
                         0xF80AA, 0xF80AB, FALSE) == NULL ||
      CreateFileBrowser(FLASH_UPDATE_BROWSER_ID, Page, ScaleX(408), ScaleY(200), S->Path, 0, UpdateFileFilter) == NULL ||
      CreateFileBrowser(FLASH_SAVE_BROWSER_ID, Page, ScaleX(408), ScaleY(200), S->Path, 0, NULL) == NULL) {
    DEBUG((DEBUG_ERROR, "FlashPage: the file browsers could not be made\n"));
  }
  GUI_WINDOW *Scan = CreateFileSearch(FLASH_SCAN_LIST_ID, Page, ScaleX(408), ScaleY(200), S->Path);
  if (Scan != NULL) FileBrowserDataOf(Scan)->Filter = ScanFileFilter;
  if (CreateProgressBar(FLASH_BAR_ID, Page, ScaleX(710), ScaleY(400), ScaleX(500), ScaleY(120)) == NULL ||
      CreateCheckBox(FLASH_BACKUP_BOX_ID, Page, ScaleX(710), ScaleY(560), ScaleX(500), ScaleY(40), 0xF809B,
                     S->BackupTicked) == NULL ||
      CreateButton(FLASH_BACK_ID, Page, ScaleX(40), ScaleY(500), ScaleX(60), ScaleY(80), (GUI_TEXT_REF)(UINTN)u"<") == NULL ||
      CreateButton(FLASH_NEXT_ID, Page, ScaleX(1820), ScaleY(500), ScaleX(60), ScaleY(80), (GUI_TEXT_REF)(UINTN)u">") == NULL) {
    DEBUG((DEBUG_ERROR, "FlashPage: the run page's children could not be made\n"));
  }
  if (S->Newer && CreateCheckBox(FLASH_KEEP_DMI_ID, Page, ScaleX(360), ScaleY(760), ScaleX(560), ScaleY(40),
                                 0xF80C7, HostValue(SETUP_VALUE_FLASH_KEEP_DMI) != 0) == NULL) {
    DEBUG((DEBUG_ERROR, "FlashPage: the Keep DMI box could not be made\n"));
  }
}

FLASH_SHOWN &mFlashShown = gFeaturesState.FlashShown;
// The reboot card's line while it counts down.
CHAR16 (&mCountdown)[64] = gFeaturesState.FlashCountdown;
// The page's main child takes the focus once no dialog runs over the page.
BOOLEAN &mFlashFocusPending = gFeaturesState.FlashFocusPending;

// The children for the model's page, task and run (after every step of the model).
VOID SyncFlashPage(GUI_WINDOW *Page, FLASH_PAGE_STATE *S) {
  {
    GUI_WINDOW *Toggle = FindDescendant(Page, FLASH_SCAN_TOGGLE_ID);
    FLASH_SHOWN Now;
    ZeroMem(&Now, sizeof(Now));  // padding included: the records are compared as bytes
    Now.Page = S->Page, Now.Task = S->Task, Now.BarState = S->BarState, Now.BarValue = S->BarValue;
    Now.BarText = S->BarText, Now.CardText = S->CardText, Now.Seconds = S->Seconds, Now.Counting = S->Counting;
    Now.BackupBox = S->BackupBox, Now.Enabled = S->Enabled, Now.Scanning = Toggle != NULL && Toggle->Value != 0;
    if (CompareMem(&Now, &mFlashShown, sizeof(Now)) == 0) return;
    const BOOLEAN PageChanged = Now.Page != mFlashShown.Page || Now.Task != mFlashShown.Task ||
                                Now.Scanning != mFlashShown.Scanning;
    mFlashShown = Now;
    if (PageChanged) mFlashFocusPending = TRUE;
  }
  const UINT32 P = S->Page;
  const BOOLEAN Update = S->Task == FLASH_TASK_UPDATE;
  GUI_WINDOW *Toggle = FlashChild(Page, FLASH_SCAN_TOGGLE_ID);
  const BOOLEAN Scanning = Toggle != NULL && Toggle->Value != 0;
  Show(Page, FLASH_UPDATE_CARD_ID, P == FLASH_PAGE_TASK);
  Show(Page, FLASH_SAVE_CARD_ID, P == FLASH_PAGE_TASK && !S->Secure);
  Show(Page, FLASH_KEEP_DMI_ID, P == FLASH_PAGE_TASK);
  Show(Page, FLASH_SCAN_TOGGLE_ID, P == FLASH_PAGE_FILE && Update);
  Show(Page, FLASH_UPDATE_BROWSER_ID, P == FLASH_PAGE_FILE && Update && !Scanning);
  Show(Page, FLASH_SCAN_LIST_ID, P == FLASH_PAGE_FILE && Update && Scanning);
  Show(Page, FLASH_SAVE_BROWSER_ID, P == FLASH_PAGE_FILE && !Update);
  Show(Page, FLASH_BAR_ID, P == FLASH_PAGE_RUN || (P == FLASH_PAGE_DONE && !Update));
  Show(Page, FLASH_BACKUP_BOX_ID, P == FLASH_PAGE_RUN && S->BackupBox);
  Show(Page, FLASH_REBOOT_CARD_ID, P == FLASH_PAGE_DONE && Update);
  // The task page goes on by its cards; only the file page has both arrows.
  Show(Page, FLASH_NEXT_ID, P == FLASH_PAGE_FILE);
  Show(Page, FLASH_BACK_ID, P == FLASH_PAGE_FILE || P == FLASH_PAGE_RUN);
  const UINT32 TaskCards[] = {FLASH_UPDATE_CARD_ID, FLASH_SAVE_CARD_ID};
  for (UINT32 Id : TaskCards) {
    GUI_WINDOW *Card = FlashChild(Page, Id);
    if (Card == NULL) continue;
    const BOOLEAN Chosen = (Id == FLASH_SAVE_CARD_ID) == !Update;
    Card->Flags = Chosen ? Card->Flags | GUI_WINDOW_FLAG_CHECKED : Card->Flags & ~GUI_WINDOW_FLAG_CHECKED;
  }
  GUI_WINDOW *Bar = FlashChild(Page, FLASH_BAR_ID);
  if (Bar != NULL) {
    SendMessage(Bar, GUI_MSG_PROGRESS_BAR_SET_STATE, S->BarState, 0);
    SendMessage(Bar, GUI_MSG_PROGRESS_BAR_SET_VALUE, S->BarValue, 0);
    SetWindowText(Bar, S->BarText != 0 ? S->BarText : 0);
  }
  GUI_WINDOW *Reboot = FlashChild(Page, FLASH_REBOOT_CARD_ID);
  if (Reboot != NULL && S->Counting && S->CardText != 0) {
    CHAR16 Format[64];
    FeatureText(S->CardText, Format, 64);
    FormatCountDown(Format, S->Seconds, mCountdown, 64);
    SetWindowText(Reboot, (GUI_TEXT_REF)(UINTN)mCountdown);
  }
  if ((Page->Flags & GUI_WINDOW_FLAG_DISABLED) != 0 && S->Enabled) Page->Flags &= ~GUI_WINDOW_FLAG_DISABLED;
  InvalidateRect(Page, NULL, FALSE);
}

// The child that has the focus on each page: the task, the browser, the bar, the card.
VOID FocusPageChild(GUI_WINDOW *Page, FLASH_PAGE_STATE *S) {
  UINT32 Id = FLASH_UPDATE_CARD_ID;
  GUI_WINDOW *Toggle = FindDescendant(Page, FLASH_SCAN_TOGGLE_ID);
  switch (S->Page) {
    case FLASH_PAGE_TASK: Id = S->Task == FLASH_TASK_SAVE ? FLASH_SAVE_CARD_ID : FLASH_UPDATE_CARD_ID; break;
    case FLASH_PAGE_FILE:
      Id = S->Task == FLASH_TASK_SAVE ? FLASH_SAVE_BROWSER_ID
           : Toggle != NULL && Toggle->Value != 0 ? FLASH_SCAN_LIST_ID : FLASH_UPDATE_BROWSER_ID;
      break;
    case FLASH_PAGE_RUN: Id = FLASH_BAR_ID; break;
    default: Id = S->Task == FLASH_TASK_SAVE ? FLASH_BAR_ID : FLASH_REBOOT_CARD_ID; break;
  }
  GUI_WINDOW *Child = FindDescendant(Page, Id);
  if (Child == NULL || !IsWindowVisible(Child)) return;
  if (Id == FLASH_UPDATE_BROWSER_ID || Id == FLASH_SAVE_BROWSER_ID) {
    GUI_WINDOW *Name = FindDescendant(Child, GUI_FILE_NAME_ID);  // typing names the file
    if (Name != NULL) Child = Name;
  }
  SetFocus(Child);
}

// The browser's chosen file is the path: on to the run page when it names a file. With no
// name given the file dialog is opened to choose one.
VOID TakeBrowserPath(FLASH_PAGE_STATE *S, GUI_WINDOW *Browser) {
  if (Browser != NULL) SendMessage(Browser, GUI_MSG_BROWSER_TAKE_NAME, 0, 0);
  UINTN Length = StrnLenS(S->Path, FLASH_PATH_CHARS);
  if (Length == 0 || S->Path[Length - 1] == u'\\' || S->Path[Length - 1] == u':') {
    const BOOLEAN Save = S->Task == FLASH_TASK_SAVE;
    if (EFI_ERROR(FeatureOpenFile(S->Path, FLASH_PATH_CHARS, Save ? 0xF8095 : 0xF8094,
                                  Save ? FEATURE_FILE_SAVE : FEATURE_FILE_OPEN))) {
      return;
    }
  }
  FlashEnterPage(S, FLASH_PAGE_RUN);
}

// Commands and notices of the children. TRUE when one was taken. The page's arrows carry
// the ids of a pager's arrows: their commands end here, also while the page holds off input,
// so that no base class takes them for a step of its own pages.
BOOLEAN FlashChildNotice(GUI_WINDOW *Page, FLASH_PAGE_STATE *S, GUI_MESSAGE *Message) {
  const UINT32 From = (UINT32)Message->Param1;
  const BOOLEAN Arrow = Message->Message == GUI_MSG_COMMAND && (From == FLASH_NEXT_ID || From == FLASH_BACK_ID);
  if ((!S->Enabled && Message->Message != GUI_MSG_CHILD_VALUE_CHANGED) || S->InReadLoop) {
    if (Arrow) DEBUG((DEBUG_ERROR, "FlashPage: arrow %x ignored while the page is busy\n", From));
    return Arrow;
  }
  GUI_WINDOW *Sender = FlashChild(Page, From);
  switch (Message->Message) {
    case GUI_MSG_COMMAND:
      switch (From) {
        case FLASH_UPDATE_CARD_ID:
        case FLASH_SAVE_CARD_ID:
          S->Task = From == FLASH_SAVE_CARD_ID && !S->Secure ? FLASH_TASK_SAVE : FLASH_TASK_UPDATE;
          FlashEnterPage(S, FLASH_PAGE_FILE);
          return TRUE;
        case FLASH_BAR_ID:
          FlashClickBar(S);
          return TRUE;
        case FLASH_REBOOT_CARD_ID:
          if (S->Counting) FlashRebootNow(S);
          return TRUE;
        case FLASH_NEXT_ID:
          if (S->Page == FLASH_PAGE_TASK) {
            FlashEnterPage(S, FLASH_PAGE_FILE);
          } else if (S->Page == FLASH_PAGE_FILE) {
            TakeBrowserPath(S, FlashChild(Page, S->Task == FLASH_TASK_SAVE ? FLASH_SAVE_BROWSER_ID : FLASH_UPDATE_BROWSER_ID));
          }
          return TRUE;
        case FLASH_BACK_ID:
          if (S->Page == FLASH_PAGE_FILE || S->Page == FLASH_PAGE_RUN) FlashEnterPage(S, S->Page - 1);
          return TRUE;
        default:
          return FALSE;
      }
    case GUI_MSG_CHILD_ENTER:
      if (From == FLASH_UPDATE_BROWSER_ID || From == FLASH_SAVE_BROWSER_ID) {
        TakeBrowserPath(S, NULL);  // the browser took the name already
        return TRUE;
      }
      return FALSE;
    case GUI_MSG_CHILD_TEXT_CHANGED:
      if (From != FLASH_SCAN_LIST_ID) return FALSE;
      // The scan lists what it walks; the chosen file must still pass the scan's filter.
      if (!ScannedFileAccepted(S->Path)) {
        DEBUG((DEBUG_ERROR, "FlashPage: %s is no update file for this board\n", S->Path));
        return TRUE;
      }
      TakeBrowserPath(S, NULL);
      return TRUE;
    case GUI_MSG_CHILD_VALUE_CHANGED:
      if (Sender == NULL) return FALSE;
      if (From == FLASH_BACKUP_BOX_ID) {
        S->BackupTicked = Sender->Value != 0;
      } else if (From == FLASH_KEEP_DMI_ID && S->Tool->FlashSetKeepDmi != NULL) {
        S->Tool->FlashSetKeepDmi(Sender->Value != 0);
      } else if (From == FLASH_SCAN_TOGGLE_ID) {
        if (Sender->Value != 0) {
          GUI_WINDOW *Scan = FlashChild(Page, FLASH_SCAN_LIST_ID);
          if (Scan != NULL) PostMessage(Scan, GUI_MSG_SEARCH_START, 0, 0);
        }
      } else {
        return FALSE;
      }
      return TRUE;
    default:
      return FALSE;
  }
}

// The paint context measured for the info lines.
GUI_PAINT_CONTEXT *&mInfoPc = gFeaturesState.InfoPaint;

INT32 InfoWidth(const CHAR16 *Text, UINTN Chars) {
  CHAR16 Part[GUI_TEXT_RESOLVE_CHARS];
  StrnCpyS(Part, GUI_TEXT_RESOLVE_CHARS, Text, Chars < GUI_TEXT_RESOLVE_CHARS ? Chars : GUI_TEXT_RESOLVE_CHARS - 1);
  INT32 Size[2] = {0, 0};
  MeasureText(mInfoPc, Part, Size);
  return Size[0];
}

// The tool's info lines of the task and file pages under their heading, left of the browser
// on the file page; a line too wide breaks after its ":" and is cut to the width.
VOID PaintInfoLines(GUI_PAINT_CONTEXT *Pc, FLASH_PAGE_STATE *S) {
  FLASH_INFO Info;
  ZeroMem(&Info, sizeof(Info));
  if (EFI_ERROR(S->Tool->FlashGetInfo(S->Page, &Info))) return;
  const INT32 X = ScaleX(80);
  const INT32 MaxWidth = S->Page == FLASH_PAGE_TASK ? ScaleX(1760) : ScaleX(300);
  INT32 Y = ScaleY(160);
  SetPaintFont(Pc, 0, ScaleY(TEXT_SIZE), COLOUR_TEXT);
  CHAR16 Text[GUI_TEXT_RESOLVE_CHARS];
  FeatureText(S->Page == FLASH_PAGE_TASK ? 0xF8093 : 0xF8094, Text, GUI_TEXT_RESOLVE_CHARS);
  DrawText(Pc, X, Y, Text);
  mInfoPc = Pc;
  for (UINTN i = 0; i < Info.Lines && i < FLASH_INFO_LINES; i++) {
    ResolveText(Info.TextId[i], Text, GUI_TEXT_RESOLVE_CHARS);
    UINTN Parts[2][2];
    const UINTN Count = FlashInfoLineParts(Text, MaxWidth, InfoWidth, Parts);
    for (UINTN p = 0; p < Count; p++) {
      CHAR16 Part[GUI_TEXT_RESOLVE_CHARS];
      StrnCpyS(Part, GUI_TEXT_RESOLVE_CHARS, Text + Parts[p][0], Parts[p][1]);
      Y += ScaleY(LINE_HEIGHT);
      DrawText(Pc, X, Y, Part);
    }
  }
  mInfoPc = NULL;
}

// Messages pumped while the tool reads the image, so the bar moves; the page holds off
// Esc and a second start until the loop ends.
GUI_WINDOW *&mFlashWindow = gFeaturesState.FlashWindow;

VOID PumpFlashPage(FLASH_PAGE_STATE *State) {
  if (gBS != NULL) gBS->Stall(1000);
  if (mFlashWindow == NULL || !IsWindowAlive(mFlashWindow)) return;
  SyncFlashPage(mFlashWindow, State);
  PumpMessages();
}

// The page's frame, its page and task names and, on the first two pages, the tool's lines.
VOID PaintFlashPage(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Window) {
  PaintPageFrame(Pc, Window);
  FLASH_PAGE_STATE *State = StateOf<FLASH_PAGE_STATE>(Window);
  if (State == NULL) return;
  static const GUI_TEXT_REF Pages[] = {0xF8090, 0xF808F, 0xF8091, 0xF8092};
  CHAR16 PageName[32], TaskName[32];
  FeatureText(Pages[State->Page & 3], PageName, 32);
  FeatureText(State->Task == FLASH_TASK_SAVE ? 0xF8095 : 0xF8094, TaskName, 32);
  Line(Pc, ScaleX(80), ScaleY(100), COLOUR_TEXT, (const CHAR16 *)u"%s - %s", PageName, TaskName);
  if (State->Page <= FLASH_PAGE_FILE) PaintInfoLines(Pc, State);
}

UINT64 EFIAPI FlashPageProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == NULL) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  FLASH_PAGE_STATE *State = StateOf<FLASH_PAGE_STATE>(Window);
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      CallParentClass(GUI_CLASS_FLASH_PAGE, Message);
      Window->UserData = (UINT64)(UINTN)mFlashOpening;
      State = mFlashOpening;
      mFlashOpening = NULL;
      mFlashWindow = Window;
      gFlashPump = PumpFlashPage;
      if (State != NULL) {
        SetMem(&mFlashShown, sizeof(mFlashShown), 0xFF);
        mFlashFocusPending = FALSE;
        BuildFlashPage(Window, State);
        SyncFlashPage(Window, State);
      }
      SetTimer(Window, FLASH_POLL_MS);
      return Message->Result;
    case GUI_MSG_TIMER:
      if (State != NULL) {
        if (State->Polling) FlashIdle(State);
        if (State->Counting && (State->CountdownMs += FLASH_POLL_MS) >= 1000) {
          State->CountdownMs = 0;
          FlashTick(State);
        }
        if (State->CloseRequested && !State->InReadLoop) {
          State->CloseRequested = FALSE;
          PostMessage(Window, GUI_MSG_CLOSE_REQUEST, 0, 0);
        }
        if (State->WentAdvanced && !State->Open) {
          // A capsule for the engine: the advanced screen takes the request, the page goes.
          State->WentAdvanced = FALSE;
          if (gAdvancedFrame != NULL) PostMessage(gAdvancedFrame, SETUP_REQUEST_FLASH_CAPSULE, 0, 0);
          PostMessage(Window, GUI_MSG_CLOSE_REQUEST, 0, 0);
        }
        SyncFlashPage(Window, State);
        if (mFlashFocusPending && (gModalWindow == NULL || !IsWindowAlive(gModalWindow))) {
          mFlashFocusPending = FALSE;
          FocusPageChild(Window, State);
        }
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_QUERY_DESTROY:
      // The tool is reading the image: the page closes as soon as the read loop ends.
      if (State != NULL && !FlashRequestClose(State)) return AnswerWith(Message, 1);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_ACTIVATE:
      SetFocus(Window);
      return AnswerWith(Message, 0);
    case GUI_MSG_KEY:
      if (State != NULL && FlashPageKey(State, (UINT32)Message->Param1)) {
        SyncFlashPage(Window, State);
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_COMMAND:
    case GUI_MSG_CHILD_ENTER:
    case GUI_MSG_CHILD_TEXT_CHANGED:
    case GUI_MSG_CHILD_VALUE_CHANGED:
      if (State != NULL && FlashChildNotice(Window, State, Message)) {
        SyncFlashPage(Window, State);
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_DESTROY:
      if (mFlashWindow == Window) {
        mFlashWindow = NULL;
        gFlashPump = FlashStallPump;
      }
      if (State != NULL) FlashPageClose(State);
      FreeState(Window);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_PAINT:
      return PaintWindowWith(Message, PaintFlashPage);
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

UINT64 OpenFlashPage(GUI_MESSAGE *Message) {
  if (IsCurrent(FLASH_PAGE_ID)) return EFI_ALREADY_STARTED;
  FLASH_PAGE_STATE *State = (FLASH_PAGE_STATE *)AllocateZeroPool(sizeof(FLASH_PAGE_STATE));
  if (State == NULL) return EFI_OUT_OF_RESOURCES;
  EFI_STATUS Status = FlashPageOpen(State, (const CHAR16 *)(UINTN)Message->Param1, (UINTN)Message->Param2);
  if (EFI_ERROR(Status)) {
    FlashPageClose(State);
    FreePool(State);
    return Status;
  }
  mFlashOpening = State;
  // The tool's first line of its opening information is the page's title; "Korvo" without it.
  Status = CreatePage(FLASH_PAGE_ID, (const CHAR16 *)(UINTN)TextOr(State->TitleText, (const CHAR16 *)u"Korvo"),
                      GUI_WINDOW_FLAG_FOCUSABLE, GUI_CLASS_FLASH_PAGE);
  if (EFI_ERROR(Status)) {
    mFlashOpening = NULL;
    FlashPageClose(State);
    FreePool(State);
  }
  return Status;
}

}  // namespace feature_page
}  // namespace setup_gui

// The firmware update page's flow over the engine's flash tool.
#include "features/flash_page.h"

#include "features/feature_dialogs.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/print.h"
#include "library/strings.h"
#include "library/uefi_lib.h"
#include "toolkit/drive_files.h"
#include "toolkit/gui_seams.h"
#include "toolkit/host_services.h"
#include "toolkit/zip_entry.h"

namespace setup_gui {

namespace {

constexpr GUI_TEXT_REF TEXT_NOT_INSTALLED = 0xF804B;
constexpr GUI_TEXT_REF TEXT_MANAGER = 0xF804C;
constexpr GUI_TEXT_REF TEXT_NO_DRIVE = 0xF8098;
constexpr GUI_TEXT_REF TEXT_NOTICE = 0xF80CF;
constexpr GUI_TEXT_REF TEXT_NOTICE_TITLE = 0xF80CE;
constexpr GUI_TEXT_REF TEXT_SURE = 0xF808D;
constexpr GUI_TEXT_REF TEXT_SURE_SECURE = 0xF808E;
constexpr GUI_TEXT_REF TEXT_UPDATE = 0xF8094;
constexpr GUI_TEXT_REF TEXT_SAVE = 0xF8095;
constexpr GUI_TEXT_REF TEXT_OVERWRITE = 0xF8036;
constexpr GUI_TEXT_REF TEXT_CANT_READ = 0xF80AC;
constexpr GUI_TEXT_REF TEXT_PRESS_TO_START = 0xF8096;
constexpr GUI_TEXT_REF TEXT_AFTER_RESTART = 0xF809C;
constexpr GUI_TEXT_REF TEXT_ENGINE_CONFIRM = 2828;
constexpr GUI_TEXT_REF TEXT_SAVING = 0xF809A;
constexpr GUI_TEXT_REF TEXT_IMAGE_SAVED = 0xF804A;
constexpr GUI_TEXT_REF TEXT_SAVE_FAILED = 0xF8028;
constexpr GUI_TEXT_REF TEXT_READY_TO_REBOOT = 0xF80C6;
constexpr GUI_TEXT_REF TEXT_REBOOT_IN = 0xF8097;
constexpr UINTN KIND_CAPSULE = 3;
constexpr UINTN KIND_DEFERRED = 5;
// The tool counts progress in hundredths of a percent; FlashIdle divides by 100 for the bar.
constexpr UINTN PROGRESS_FULL = 10000;

}  // namespace

// Only the path is folded to upper case, so Extension must be passed in capitals: "a.cap" matches
// u".CAP" but would not match u".cap".
BOOLEAN FlashPathEndsWith(const CHAR16 *Path, const CHAR16 *Extension) {
  UINTN P = StrLen(Path), E = StrLen(Extension);
  if (P < E) return FALSE;
  for (UINTN i = 0; i < E; i++) {
    CHAR16 C = Path[P - E + i];
    if (C >= u'a' && C <= u'z') C = (CHAR16)(C - u'a' + u'A');
    if (C != Extension[i]) return FALSE;
  }
  return TRUE;
}

namespace {

// Run is zeroed even when the tool has no close entry, so zero reliably means "no run" and
// repeated calls do nothing.
VOID CloseRun(FLASH_PAGE_STATE *S) {
  if (S->Run != 0 && S->Tool->FlashCloseRun != NULL) S->Tool->FlashCloseRun(S->Run);
  S->Run = 0;
}

// Releases only the buffer the page read itself; DirectImage belongs to whoever opened the page
// and is not touched.
VOID FreeImage(FLASH_PAGE_STATE *S) {
  if (S->Image != NULL) FreePool(S->Image);
  S->Image = NULL;
  S->ImageSize = 0;
}

// Common way back to the file page after an error. The message comes first; the flags are then
// reset so that the page can be used for another try. Clearing InReadLoop also ends a ReadLoop
// that is still on the stack.
VOID Fail(FLASH_PAGE_STATE *S, GUI_TEXT_REF Text) {
  FeatureMessage(Text, TEXT_MANAGER, FEATURE_MB_ERROR_OK);
  CloseRun(S);
  S->Polling = S->InReadLoop = FALSE;
  S->Enabled = TRUE;
  FlashEnterPage(S, FLASH_PAGE_FILE);
}

VOID HandOverPendingFile(FLASH_PAGE_STATE *S) {
  // The count passed includes the terminator.
  S->Tool->FlashSetPendingFile(S->Path, StrLen(S->Path) + 1);
}

// Automatic runs (opened with a path) and direct runs (opened with an image in memory) skip the
// page's opening question; ConfirmUnattendedUpdate makes up for it later.
BOOLEAN UpdateAsksBeforeStart(const FLASH_PAGE_STATE *S) { return !(S->Automatic || S->Direct); }

// The image of an update: the direct image, or the file (a ZIP's entry).
EFI_STATUS ReadImage(FLASH_PAGE_STATE *S, VOID **Image, UINTN *Size) {
  // A direct image is handed on without a copy, so it has to stay valid for as long as the run
  // uses it.
  if (S->Direct) {
    *Image = S->DirectImage;
    *Size = S->DirectSize;
    return EFI_SUCCESS;
  }
  FreeImage(S);
  if (S->Tool->FlashSelectFile != NULL) S->Tool->FlashSelectFile(S->Path);
  EFI_STATUS Status = ReadFileByPath(S->Path, &S->Image, &S->ImageSize);
  if (!EFI_ERROR(Status) && FlashPathEndsWith(S->Path, u".ZIP")) {
    VOID *Entry = NULL;
    UINTN EntrySize = 0;
    // The extracted entry takes the place of the archive in Image, and the state then owns it. If
    // extraction fails, the error branch below drops whatever is left.
    Status = ExtractZipEntry(S->Image, S->ImageSize, &Entry, &EntrySize);
    FreeImage(S);
    S->Image = Entry;
    S->ImageSize = EntrySize;
  }
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "FlashPage: reading the image failed: %r\n", Status));
    FreeImage(S);
    return Status;
  }
  *Image = S->Image;
  *Size = S->ImageSize;
  return EFI_SUCCESS;
}

// The image is read and checked by the tool while the page waits; Esc and a second start
// are held off (see FlashRequestClose and FlashClickBar) until the loop ends.
VOID ReadLoop(FLASH_PAGE_STATE *S) {
  S->InReadLoop = TRUE;
  S->Polling = TRUE;
  S->Enabled = FALSE;
  // The number of turns is bounded so that a tool that does not finish cannot hold the page for
  // good.
  for (UINT32 Turn = 0; S->InReadLoop && Turn < FLASH_READ_LOOP_POLLS; Turn++) {
    if (gFlashPump != NULL) gFlashPump(S);
    FlashIdle(S);
    // InReadLoop is tested again because FlashIdle may have ended the loop and closed the run, and
    // then there is no progress to ask for. Reaching full progress here means the image has been
    // read; polling stops until the bar is clicked.
    if (S->InReadLoop && S->Tool->FlashGetProgress(S->Run) >= PROGRESS_FULL) {
      S->InReadLoop = FALSE;
      S->Polling = FALSE;
    }
  }
  if (S->InReadLoop) {
    DEBUG((DEBUG_ERROR, "FlashPage: the tool never finished reading the image\n"));
    S->InReadLoop = FALSE;
    S->Polling = FALSE;
    // The text makes PrepareRun return FALSE, and EnterRunPage then reports it through Fail.
    S->FailureText = TEXT_CANT_READ;
  }
  S->Enabled = TRUE;
}

// TRUE when a run was opened (or a capsule kept) and the page goes on.
BOOLEAN PrepareRun(FLASH_PAGE_STATE *S) {
  // FailureText is the link to EnterRunPage: FALSE with a text set means the error is still to be
  // shown, FALSE without one means it was already handled here or the user backed out.
  S->FailureText = 0;
  S->Capsule = S->Deferred = FALSE;
  if (S->Task == FLASH_TASK_SAVE) {
    UINTN Existing = 0;
    // The read without a buffer only finds out whether the file exists; if it fails, there is
    // nothing to overwrite and no question is asked.
    if (!EFI_ERROR(ReadFileByPath(S->Path, NULL, &Existing)) &&
        FeatureMessage(TEXT_OVERWRITE, TEXT_SAVE, FEATURE_MB_ASK_YES_NO) != FEATURE_ANSWER_YES) {
      FlashEnterPage(S, FLASH_PAGE_FILE);
      return FALSE;
    }
    S->Run = S->Tool->FlashOpenSave();
    return S->Run != 0;
  }
  VOID *Image = NULL;
  UINTN Size = 0;
  // Fail is called here with FailureText still zero, so EnterRunPage does not show a second
  // message.
  if (EFI_ERROR(ReadImage(S, &Image, &Size))) {
    if (S->Newer && S->Tool->FlashReset != NULL) S->Tool->FlashReset();
    Fail(S, TEXT_CANT_READ);
    return FALSE;
  }
  // With a newer tool in secure mode the host's value, not the file name, decides between capsule
  // and deferred, and a run is still opened for both. An older tool goes by the .CAP extension.
  if (S->Newer && S->Secure) {
    S->Capsule = S->Value85 == KIND_CAPSULE;
    S->Deferred = S->Value85 == KIND_DEFERRED && !S->Automatic;
  } else if (!S->Newer && FlashPathEndsWith(S->Path, u".CAP")) {
    S->Capsule = TRUE;
    return TRUE;  // kept for the engine; finished by the countdown without a run
  }
  S->Run = S->Tool->FlashOpenUpdate(Image, Size);
  if (S->Run == 0) {
    DEBUG((DEBUG_ERROR, "FlashPage: the tool refused the image of %d bytes\n", Size));
    S->FailureText = S->Tool->FlashGetStatusText(0);
    return FALSE;
  }
  ReadLoop(S);
  // Both tests are needed: refusing the tool's question inside the loop closes the run without
  // leaving a failure text.
  return S->FailureText == 0 && S->Run != 0;
}

// Updates started without the page's question still get one confirmation before anything
// is flashed: the tool's own when it asks for one while polling, else this one.
BOOLEAN ConfirmUnattendedUpdate(FLASH_PAGE_STATE *S, BOOLEAN WillPoll) {
  if (UpdateAsksBeforeStart(S)) return TRUE;
  // WillPoll is FALSE where the caller finishes without polling, since FlashIdle would then have
  // no chance to pass on the tool's question.
  BOOLEAN ToolAsks = WillPoll && S->Run != 0 && S->Tool->FlashNeedsConfirmation != NULL &&
                     S->Tool->FlashNeedsConfirmation(S->Run);
  if (ToolAsks) return TRUE;
  if (FeatureMessage(S->Secure ? TEXT_SURE_SECURE : TEXT_SURE, TEXT_UPDATE, FEATURE_MB_ASK_YES_NO) == FEATURE_ANSWER_YES) {
    // Remembered so that FlashIdle answers a later request from the tool without asking the user
    // twice.
    S->Confirmed = TRUE;
    return TRUE;
  }
  CloseRun(S);
  FlashEnterPage(S, FLASH_PAGE_FILE);
  return FALSE;
}

VOID EnterRunPage(FLASH_PAGE_STATE *S) {
  // Asked before PrepareRun, so a refusal leaves no image read and no run to close.
  if (S->Task == FLASH_TASK_UPDATE && UpdateAsksBeforeStart(S)) {
    if (FeatureMessage(S->Secure ? TEXT_SURE_SECURE : TEXT_SURE, TEXT_UPDATE, FEATURE_MB_ASK_YES_NO) != FEATURE_ANSWER_YES) {
      FlashEnterPage(S, FLASH_PAGE_FILE);
      return;
    }
  }
  if (!PrepareRun(S)) {
    if (S->FailureText != 0) Fail(S, S->FailureText);
    return;
  }
  if (S->CloseRequested) {
    // Left while the image was read: nothing is started, the page closes.
    CloseRun(S);
    return;
  }
  if (S->Task == FLASH_TASK_SAVE) {
    // A save has nothing to confirm on the bar, so it is shown as running at once and the
    // FlashClickBar call below starts its polling.
    S->Enabled = FALSE;
    S->BarState = FLASH_BAR_RUNNING;
  } else {
    S->BarState = FLASH_BAR_READY;
    S->BarText = (UINT32)TEXT_PRESS_TO_START;
    // Mode 0 sets the first flag, mode 2 the second and mode 1, the default, neither. A path
    // ending in "?2" therefore passes FALSE, TRUE. A capsule kept without a run skips this call.
    if (S->Run != 0) S->Tool->FlashStart(S->Run, S->Mode == 0, S->Mode == 2);
    S->BackupBox = S->Tool->FlashHasBackupRom != NULL && S->Tool->FlashHasBackupRom();
  }
  const BOOLEAN WaitForClick = HostValue(SETUP_VALUE_FLASH_WAIT_START) != 0;
  const BOOLEAN Unattended = S->Automatic || S->Direct;
  // Saves start by themselves, and so do updates unless the host asks to wait for the click.
  if (S->Task == FLASH_TASK_SAVE || !WaitForClick) {
    if (S->Task == FLASH_TASK_UPDATE && !ConfirmUnattendedUpdate(S, !(S->Capsule && S->Run == 0))) return;
    FlashClickBar(S);
    return;
  }
  // Only updates that wait for a click get this far. Attended ones with a plain run fall through
  // and leave the bar ready; unattended ones are confirmed and then started as if clicked.
  if (!S->Newer) {
    if (S->Capsule && S->Run == 0) {
      if (ConfirmUnattendedUpdate(S, FALSE)) FlashFinish(S);
    } else if (Unattended) {
      if (ConfirmUnattendedUpdate(S, TRUE)) FlashClickBar(S);
    }
    return;
  }
  if (S->Deferred) {
    if (!ConfirmUnattendedUpdate(S, FALSE)) return;
    // A deferred update hands its path to the tool before the page goes on to the countdown.
    HandOverPendingFile(S);
    FlashFinish(S);
  } else if (S->Capsule) {
    if (ConfirmUnattendedUpdate(S, FALSE)) FlashFinish(S);
  } else if (Unattended) {
    if (ConfirmUnattendedUpdate(S, TRUE)) FlashClickBar(S);
  }
}

}  // namespace

// A reference to the table's entry, not a copy: replacing the entry in gGuiSeams changes what
// ReadLoop calls on its next turn.
decltype(GUI_SEAMS::FlashPump) &gFlashPump = gGuiSeams.FlashPump;
VOID FlashStallPump(FLASH_PAGE_STATE *) {
  // Stall counts in microseconds, so each turn waits one millisecond.
  if (gBS != NULL) gBS->Stall(1000);
}

namespace {

// The longest prefix of Text[0..Chars) that fits MaxWidth.
UINTN CutToWidth(const CHAR16 *Text, UINTN Chars, INT32 MaxWidth, INT32 (*Width)(const CHAR16 *, UINTN)) {
  while (Chars > 0 && Width(Text, Chars) > MaxWidth) Chars--;
  return Chars;
}

}  // namespace

// Splits a line that is too wide after its first colon. Each part is a start index and a character
// count. "Model: ABC", if too wide, gives {0, 6} for "Model:" and {7, 3} for "ABC". Returns the
// number of parts to draw, or 0 without a text or measuring function.
UINTN FlashInfoLineParts(const CHAR16 *Text, INT32 MaxWidth, INT32 (*Width)(const CHAR16 *Text, UINTN Chars),
                         UINTN Parts[2][2]) {
  if (Text == NULL || Width == NULL) return 0;
  const UINTN Length = StrLen(Text);
  if (Width(Text, Length) <= MaxWidth) {
    Parts[0][0] = 0, Parts[0][1] = Length;
    return 1;
  }
  UINTN Colon = 0;
  while (Colon < Length && Text[Colon] != u':') Colon++;
  // Without a colon there is no place to break, so the line is cut to the width and the rest is
  // dropped.
  if (Colon >= Length) {
    Parts[0][0] = 0, Parts[0][1] = CutToWidth(Text, Length, MaxWidth, Width);
    return 1;
  }
  UINTN Second = Colon + 1;
  while (Second < Length && Text[Second] == u' ') Second++;  // the break eats the blanks after ":"
  Parts[0][0] = 0, Parts[0][1] = CutToWidth(Text, Colon + 1, MaxWidth, Width);
  Parts[1][0] = Second, Parts[1][1] = CutToWidth(Text + Second, Length - Second, MaxWidth, Width);
  // The second part is dropped when nothing follows the colon or not even one character fits.
  return Parts[1][1] != 0 ? 2 : 1;
}

// Reads the option letters behind "?" and cuts them off the path: "A.ROM?2B" leaves "A.ROM", Mode
// 2 and Backup TRUE. Unknown letters are skipped and a later letter overrides an earlier one.
// FlashClickBar appends its "?B" in this same form.
BOOLEAN FlashParseOptions(FLASH_PAGE_STATE *State) {
  CHAR16 *Path = State->Path;
  UINTN N = 0;
  while (N < FLASH_PATH_CHARS - 1 && Path[N] != 0 && Path[N] != u'?') N++;
  if (Path[N] != u'?') return FALSE;
  for (UINTN i = N + 1; i < FLASH_PATH_CHARS && Path[i] != 0; i++) {
    switch (Path[i]) {
      case u'1': State->Mode = 0; break;
      case u'2': State->Mode = 2; break;
      case u'3': State->Mode = 1; break;
      case u'B': State->Backup = TRUE; break;
      case u'b': State->Backup = FALSE; break;
      default: break;
    }
  }
  // The path must end at the "?" because the file functions are given it as it stands.
  Path[N] = 0;
  return TRUE;
}

EFI_STATUS FlashPageOpen(FLASH_PAGE_STATE *State, const CHAR16 *Path, UINTN Size) {
  // Every field is overwritten, so a state still holding a run or an image has to go through
  // FlashPageClose first.
  ZeroMem(State, sizeof(*State));
  State->Mode = 1;
  State->Enabled = TRUE;
  VOID *Table = NULL;
  EFI_STATUS Status = gHostServices != NULL && gHostServices->HostGetTable != NULL
                          ? gHostServices->HostGetTable(SETUP_TABLE_FLASH_TOOL, &Table)
                          : EFI_NOT_FOUND;
  if (EFI_ERROR(Status) || Table == NULL) {
    DEBUG((DEBUG_ERROR, "FlashPage: no flash tool table: %r\n", Status));
    return EFI_ERROR(Status) ? Status : EFI_NOT_FOUND;
  }
  State->Tool = (FLASH_TOOL_TABLE *)Table;
  // The presence of the reset entry is what marks a newer tool table, so a call to FlashReset
  // guarded by Newer needs no further check.
  State->Newer = State->Tool->FlashReset != NULL;
  // Path and Size together select one of three ways in: a path with a size is an image in memory,
  // a path alone starts an automatic update from that file, and no path gives the page driven by
  // the user.
  if (Path != NULL && Size != 0) {
    // A direct image: Path points at Size bytes of image, not at text.
    State->Direct = TRUE;
    State->DirectImage = (VOID *)Path;
    State->DirectSize = Size;
  } else if (Path != NULL) {
    // A path that is too long is cut to FLASH_PATH_CHARS - 1 characters.
    StrnCpyS(State->Path, FLASH_PATH_CHARS, Path, FLASH_PATH_CHARS - 1);
    FlashParseOptions(State);
    State->Automatic = TRUE;
  }
  FLASH_INFO Info;
  ZeroMem(&Info, sizeof(Info));
  Status = State->Tool->FlashGetInfo(0, &Info);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "FlashPage: the flash tool gave no information: %r\n", Status));
    FeatureMessage(TEXT_NOT_INSTALLED, TEXT_MANAGER, FEATURE_MB_ERROR_OK);
    return Status;
  }
  State->TitleText = Info.Lines > 0 ? Info.TextId[0] : 0;
  CHAR16 Letters[26];
  // Only a direct image can do without a drive.
  if (!State->Direct && GetDriveLetters(Letters) == 0) {
    DEBUG((DEBUG_ERROR, "FlashPage: no drive to read an image from\n"));
    if (State->Newer) State->Tool->FlashReset();
    FeatureMessage(TEXT_NO_DRIVE, TEXT_MANAGER, FEATURE_MB_ERROR_OK);
    return EFI_NOT_AVAILABLE_YET;
  }
  State->Open = TRUE;
  State->Secure = HostValue(SETUP_VALUE_FLASH_SECURE) != 0;
  State->Value85 = HostValue(SETUP_VALUE_FLASH_KIND);
  if (!State->InsideEngineLoop && State->Newer) State->Tool->FlashReset();
  if (State->Newer && State->Tool->FlashSetKeepDmi != NULL) {
    State->Tool->FlashSetKeepDmi(HostValue(SETUP_VALUE_FLASH_KEEP_DMI) != 0);
  }
  // The tick box starts out as the path's "B" option set it.
  State->BackupTicked = State->Backup;
  if (State->Automatic || State->Direct) {
    State->Task = FLASH_TASK_UPDATE;
    // Reading, questions and errors all run inside this call, so EFI_SUCCESS says only that the
    // page opened; it may already be back on the file page.
    FlashEnterPage(State, FLASH_PAGE_RUN);
  } else {
    FlashEnterPage(State, FLASH_PAGE_TASK);
  }
  return EFI_SUCCESS;
}

// Page is set before the page's own work because FlashClickBar checks it, and because that work
// can enter another page in turn. After the call State->Page need not equal Page.
VOID FlashEnterPage(FLASH_PAGE_STATE *State, UINT32 Page) {
  State->Page = Page;
  switch (Page) {
    case FLASH_PAGE_TASK:
      if (State->Task == FLASH_TASK_UPDATE && !State->Automatic && !State->Direct) {
        FeatureMessage(TEXT_NOTICE, TEXT_NOTICE_TITLE, FEATURE_MB_INFO_OK);
      }
      break;
    case FLASH_PAGE_FILE:
      // Entering the file page ends any open run, so the paths that lead back here cannot leave
      // one behind.
      CloseRun(State);
      State->BarState = FLASH_BAR_IDLE;
      State->Counting = FALSE;
      break;
    case FLASH_PAGE_RUN:
      EnterRunPage(State);
      break;
    default:
      State->BackupBox = FALSE;
      if (State->Task == FLASH_TASK_SAVE) State->BarText = (UINT32)TEXT_IMAGE_SAVED;
      break;
  }
}

EFI_STATUS FlashClickBar(FLASH_PAGE_STATE *State) {
  if (State->InReadLoop) return EFI_ALREADY_STARTED;
  if (State->Page != FLASH_PAGE_RUN) return EFI_NOT_READY;
  // Only an update has to be in the ready state; a save arrives from EnterRunPage with its bar
  // already running.
  if (State->Task == FLASH_TASK_UPDATE) {
    if (State->BarState != FLASH_BAR_READY) return EFI_NOT_READY;
    if (State->Tool->FlashNeedsRestart() && !State->Automatic && !State->Direct) {
      // The option is left out only when the backup box is shown and unticked; without a box it is
      // added.
      if (!(State->BackupBox && !State->BackupTicked)) {
        UINTN Length = StrLen(State->Path);
        // The option rides on the path the tool keeps for after the restart.
        if (Length + 2 >= FLASH_PATH_CHARS) {
          DEBUG((DEBUG_ERROR, "FlashPage: no room for the backup option in the path\n"));
          Fail(State, TEXT_CANT_READ);
          return EFI_BUFFER_TOO_SMALL;
        }
        State->Path[Length] = u'?';
        State->Path[Length + 1] = u'B';
        State->Path[Length + 2] = 0;
      }
      FeatureMessage(TEXT_AFTER_RESTART, TEXT_UPDATE, FEATURE_MB_INFO_OK);
      HandOverPendingFile(State);
    }
    State->Tool->FlashSetUpdateBackup(State->BackupBox && State->BackupTicked);
  }
  State->BarState = FLASH_BAR_RUNNING;
  State->Enabled = FALSE;
  // The click only switches polling on; the work is done in the FlashIdle calls that follow.
  State->Polling = TRUE;
  return EFI_SUCCESS;
}

// Polls the tool once and acts on the state it returns. It is called from ReadLoop as well, so a
// branch that ends the run there also has to clear InReadLoop.
VOID FlashIdle(FLASH_PAGE_STATE *State) {
  if (!State->Polling || State->Run == 0) return;
  FLASH_TOOL_TABLE *T = State->Tool;
  INTN Poll = T->FlashPoll(State->Run, State);
  switch (Poll) {
    case FLASH_STATE_RUNNING:
    case FLASH_STATE_RUNNING2:
      // A progress of 4250 shows as 42 percent.
      State->BarValue = (UINT32)(T->FlashGetProgress(State->Run) / 100);
      State->BarText = T->FlashGetStatusText(State->Run);
      return;
    case FLASH_STATE_CONFIRM: {
      FLASH_INFO Info;
      ZeroMem(&Info, sizeof(Info));
      T->FlashGetInfo(1, &Info);
      BOOLEAN Needed = T->FlashNeedsConfirmation(State->Run);
      // A request that needs no answer is simply continued; one that does is answered as the
      // user's if the user has already agreed.
      if (!Needed || State->Confirmed) {
        T->FlashConfirm(State, Needed ? FLASH_CONFIRM_USER : FLASH_CONFIRM_CONTINUE);
        State->Enabled = TRUE;
        return;
      }
      // The final confirmation is asked in every mode, automatic and direct runs included.
      if (FeatureMessage(TEXT_ENGINE_CONFIRM, TEXT_UPDATE, FEATURE_MB_ERROR_YES_NO) != FEATURE_ANSWER_YES) {
        // Clearing InReadLoop ends a ReadLoop in progress, and with the run closed PrepareRun
        // returns FALSE without an error message.
        State->Polling = State->InReadLoop = FALSE;
        CloseRun(State);
        State->Enabled = TRUE;
        FlashEnterPage(State, FLASH_PAGE_FILE);
        return;
      }
      State->Confirmed = TRUE;
      // A capsule or deferred update ends here without FlashConfirm; the page goes straight to its
      // countdown.
      if (State->Newer && State->Capsule && !State->Deferred) {
        State->Polling = FALSE;
        FlashFinish(State);
      } else if (State->Newer && State->Deferred) {
        State->Polling = FALSE;
        HandOverPendingFile(State);
        FlashFinish(State);
      } else {
        T->FlashConfirm(State, FLASH_CONFIRM_USER);
      }
      return;
    }
    case FLASH_STATE_FINISHED:
      State->Polling = FALSE;
      State->InReadLoop = FALSE;
      FlashFinish(State);
      return;
    case FLASH_STATE_SAVED: {
      State->BarText = (UINT32)TEXT_SAVING;
      State->BarValue = 100;
      VOID *Image = NULL;
      // The image is fetched through the run, so it is written to the file before FlashFinish
      // closes that run. It is not freed here.
      UINTN Size = T->FlashGetSavedImage(State->Run, &Image);
      // A missing or empty image counts as a failed write.
      EFI_STATUS Status = Image != NULL && Size != 0 ? WriteFileByPath(State->Path, Image, Size) : EFI_NOT_READY;
      State->Polling = FALSE;
      if (EFI_ERROR(Status)) {
        // A save that did not reach the file is a failure, not "BIOS Image saved".
        DEBUG((DEBUG_ERROR, "FlashPage: writing the saved image failed: %r\n", Status));
        FeatureFailure(TEXT_SAVE_FAILED, TEXT_SAVE, Status);
        CloseRun(State);
        State->Enabled = TRUE;
        FlashEnterPage(State, FLASH_PAGE_FILE);
        return;
      }
      FlashFinish(State);
      return;
    }
    // Any state not listed above is a failure. The tool's own text is preferred, and FlashFinish
    // then passes it to Fail.
    default:
      DEBUG((DEBUG_ERROR, "FlashPage: the tool's run failed (state %d)\n", Poll));
      State->FailureText = T->FlashGetStatusText(State->Run);
      if (State->FailureText == 0) State->FailureText = (UINT32)TEXT_CANT_READ;
      State->Polling = FALSE;
      State->InReadLoop = FALSE;
      FlashFinish(State);
      return;
  }
}

// Success and failure both end here, and FailureText decides which it is. Only updates start the
// reboot countdown; a finished save just shows the done page.
VOID FlashFinish(FLASH_PAGE_STATE *State) {
  if (State->FailureText != 0) {
    // The text is copied and cleared first so that the next attempt does not start with an old
    // error.
    UINT32 Text = State->FailureText;
    State->FailureText = 0;
    Fail(State, Text);
    return;
  }
  FlashEnterPage(State, FLASH_PAGE_DONE);
  if (State->Task == FLASH_TASK_UPDATE) {
    State->Counting = TRUE;
    State->Seconds = FLASH_COUNTDOWN_SECONDS;
  }
  CloseRun(State);
  State->Enabled = TRUE;
}

// Each call takes one off Seconds. With 2 left, the first call returns at 1 and the second reaches
// 0 and acts.
VOID FlashTick(FLASH_PAGE_STATE *State) {
  if (!State->Counting) return;
  const BOOLEAN NewerDeferredOrCapsule = State->Newer && (State->Capsule || State->Deferred);
  State->CardText = (UINT32)(NewerDeferredOrCapsule ? TEXT_READY_TO_REBOOT : TEXT_REBOOT_IN);
  if (State->Seconds > 0) {
    State->Seconds--;
    if (State->Seconds > 0) return;
  }
  State->Counting = FALSE;
  // With an older tool a capsule is not followed by a reboot from here: the page closes and
  // WentAdvanced tells its owner why.
  if (!State->Newer && State->Capsule && !State->Direct) {
    State->WentAdvanced = TRUE;
    State->Open = FALSE;
    return;
  }
  FlashRebootNow(State);
}

VOID FlashRebootNow(FLASH_PAGE_STATE *State) {
  // Stops the countdown, so a later tick cannot ask for a second reboot.
  State->Counting = FALSE;
  State->Tool->FlashReboot(State->Newer && State->Capsule && !State->Direct ? 1 : 0);
}

BOOLEAN FlashRequestClose(FLASH_PAGE_STATE *State) {
  // ReadLoop is still on the stack and using the run and the image, so closing is only noted here;
  // EnterRunPage acts on it once the loop has ended.
  if (State->InReadLoop) {
    State->CloseRequested = TRUE;
    return FALSE;
  }
  FlashPageClose(State);
  return TRUE;
}

VOID FlashPageClose(FLASH_PAGE_STATE *State) {
  // Tool is still NULL when opening failed before the table was found. The run is closed before
  // the image is freed because the tool was given a pointer to that image.
  if (State->Tool != NULL) CloseRun(State);
  FreeImage(State);
  State->Counting = FALSE;
  State->Open = FALSE;
}

}  // namespace setup_gui

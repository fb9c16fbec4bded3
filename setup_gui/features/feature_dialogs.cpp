// The feature pages' dialog table over the toolkit's value popups, and their own texts.
#include "features/feature_dialogs.h"
#include "features/features_state.h"

#include "front_end/value_popups.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/print.h"
#include "library/strings.h"
#include "setup_gui/gui_controls.h"
#include "toolkit/dialogs.h"
#include "toolkit/file_dialog.h"
#include "toolkit/message.h"
#include "toolkit/message_loop.h"
#include "toolkit/own_strings.h"
#include "toolkit/text.h"
#include "toolkit/window.h"

namespace setup_gui {

namespace {

// Gives the feature pages their choice list, file, message, text input and progress dialogs
// through one table of function pointers. Pages call the Feature functions, which go through
// gFeatureDialogs and fall back to a cancel-like answer when an entry is NULL. The default entries
// resolve text references into buffers of their own, call the toolkit or the popup hooks and pass
// the answer back. The progress dialog is the one with lasting state: its window and texts live in
// gFeaturesState between calls.
constexpr UINTN FEATURE_TEXT_CHARS = 512;

// Returns -1 when there is no popup hook, no item or not enough memory; otherwise the popup's
// answer is passed on unchanged.
INT32 DefaultChoice(GUI_TEXT_REF Title, const GUI_TEXT_REF *Items, UINT32 Count, INT32 Selected) {
  if (gShowChoiceList == NULL || Count == 0) {
    return -1;
  }
  CHAR16 **Texts = (CHAR16 **)AllocateZeroPool(Count * sizeof(CHAR16 *));
  CHAR16 *TitleText = (CHAR16 *)AllocateZeroPool(FEATURE_TEXT_CHARS * sizeof(CHAR16));
  INT32 Answer = -1;
  if (Texts != NULL && TitleText != NULL) {
    FeatureText(Title, TitleText, FEATURE_TEXT_CHARS);
    UINT32 Made = 0;
    // Made counts the texts really allocated. If the third of three fails, Made is 2, the list is
    // not shown and exactly two texts are freed below.
    for (; Made < Count; Made++) {
      Texts[Made] = (CHAR16 *)AllocateZeroPool(FEATURE_TEXT_CHARS * sizeof(CHAR16));
      if (Texts[Made] == NULL) break;
      FeatureText(Items[Made], Texts[Made], FEATURE_TEXT_CHARS);
    }
    if (Made == Count) {
      Answer = gShowChoiceList(TitleText, Texts, Count, Selected, NULL);
    }
    for (UINT32 i = 0; i < Made; i++) FreePool(Texts[i]);
  }
  if (Texts != NULL) FreePool(Texts);
  if (TitleText != NULL) FreePool(TitleText);
  return Answer;
}

UINT64 DefaultMessageBox(GUI_TEXT_REF Text, GUI_TEXT_REF Title, UINT32 Flags, BOOLEAN ShowStatus, EFI_STATUS Status) {
  // Without a popup or memory the answer is cancel, so a question such as overwriting a file is
  // never taken as agreed.
  if (gShowMessageBox == NULL) {
    return FEATURE_ANSWER_CANCEL;
  }
  // One allocation holds both texts, the body in the first 512 characters and the title in the
  // next 512, so a single FreePool releases them.
  CHAR16 *Body = (CHAR16 *)AllocateZeroPool(2 * FEATURE_TEXT_CHARS * sizeof(CHAR16));
  CHAR16 *Head = Body != NULL ? Body + FEATURE_TEXT_CHARS : NULL;
  if (Body == NULL) {
    return FEATURE_ANSWER_CANCEL;
  }
  FeatureText(Text, Body, FEATURE_TEXT_CHARS);
  FeatureText(Title, Head, FEATURE_TEXT_CHARS);
  if (ShowStatus) {
    UINTN Length = StrLen(Body);
    // UnicodeSPrint takes its room in bytes: after a body of 100 characters, (512 - 100) * 2 = 824
    // bytes are left, and a longer status text is cut there.
    UnicodeSPrint(Body + Length, (FEATURE_TEXT_CHARS - Length) * sizeof(CHAR16), u" %r", Status);
  }
  UINT64 Answer = gShowMessageBox(Body, Head, Flags);
  FreePool(Body);
  return Answer;
}

// The title resolved once: the toolkit's dialogs keep the reference while they run.
struct FEATURE_TITLE {
  CHAR16 Text[FEATURE_TEXT_CHARS];
  explicit FEATURE_TITLE(GUI_TEXT_REF Ref) { FeatureText(Ref, Text, FEATURE_TEXT_CHARS); }
  // The reference is the address of Text itself, so it is valid only as long as this object;
  // callers keep it as a local until the dialog has returned.
  GUI_TEXT_REF Ref() const { return (GUI_TEXT_REF)(UINTN)Text; }
};

// The toolkit's file dialog over the drive-letter file services; mode 1 lists folders only
// and the name is typed, as a save wants.
EFI_STATUS DefaultOpenFile(CHAR16 *Path, UINTN MaxChars, GUI_TEXT_REF Title, UINT32 Mode) {
  // The upper limit keeps the cast to UINT32 below from dropping high bits of the size.
  if (Path == NULL || MaxChars == 0 || MaxChars > 0xFFFFFFFF) {
    DEBUG((DEBUG_ERROR, "FeatureDialogs: no path buffer for the file dialog\n"));
    return EFI_INVALID_PARAMETER;
  }
  FEATURE_TITLE Head(Title);
  EFI_STATUS Status = OpenFileDialog(Path, (UINT32)MaxChars, Head.Ref(), (UINT8)(Mode == FEATURE_FILE_SAVE), NULL);
  if (EFI_ERROR(Status)) {
    // Without drives the dialog has told the user already: the flow ends as cancelled.
    if (Status != EFI_ABORTED) DEBUG((DEBUG_ERROR, "FeatureDialogs: file dialog: %r\n", Status));
    return EFI_ABORTED;
  }
  // A name field left empty names the folder, not a file.
  UINTN Length = StrnLenS(Path, MaxChars);
  // "C:\logs\" or "C:" is therefore treated as cancelled, while "C:\logs\a.bin" goes through.
  if (Length == 0 || Path[Length - 1] == u'\\' || Path[Length - 1] == u':') {
    return EFI_ABORTED;
  }
  return EFI_SUCCESS;
}

EFI_STATUS DefaultInputText(CHAR16 *Text, UINTN MaxChars, GUI_TEXT_REF Title) {
  // Two characters are the least that leave room for one typed character and the terminator.
  if (Text == NULL || MaxChars < 2 || MaxChars > 0xFFFFFFFF) {
    DEBUG((DEBUG_ERROR, "FeatureDialogs: no text buffer for the input\n"));
    return EFI_INVALID_PARAMETER;
  }
  FEATURE_TITLE Head(Title);
  // MaxChars counts the terminator, as the input dialog's does; the last character stays one.
  EFI_STATUS Status = InputTextEx(Text, (UINT32)MaxChars, Head.Ref(), 0, NULL, FALSE);
  Text[MaxChars - 1] = 0;
  return Status;
}

// One progress dialog at a time; the bar's value follows the percentage and every step
// pumps the messages that came meanwhile.
GUI_WINDOW *&mProgress = gFeaturesState.Progress;
// The progress dialog is given pointers to these buffers, so they must outlast the call that opens
// it and cannot be locals.
CHAR16 (&mProgressTexts)[2][64] = gFeaturesState.ProgressTexts;

VOID DefaultProgress(UINT32 Op, UINT32 Percent) {
  switch (Op) {
    case FEATURE_PROGRESS_OPEN:
      // Opening again while the dialog is alive changes nothing; a pointer to a window that has
      // since gone is replaced by a new dialog.
      if (mProgress != NULL && IsWindowAlive(mProgress)) return;
      FeatureText(0xF80AD, mProgressTexts[0], 64);
      FeatureText(0xF80AE, mProgressTexts[1], 64);
      mProgress = CreateProgressDialogEx((GUI_TEXT_REF)(UINTN)mProgressTexts[0], (GUI_TEXT_REF)(UINTN)mProgressTexts[1], 0,
                                         (GUI_TEXT_REF)(UINTN)u"%d");
      if (mProgress == NULL) DEBUG((DEBUG_ERROR, "FeatureDialogs: no progress dialog\n"));
      return;
    case FEATURE_PROGRESS_SET:
      if (mProgress != NULL && IsWindowAlive(mProgress)) {
        SendMessage(mProgress, GUI_MSG_VALUE_BAR_SET_VALUE, Percent > 100 ? 100 : Percent, 0);
      }
      // Messages are pumped even when no dialog exists. Their handlers run inside this call and
      // may close windows, so the dialog is tested with IsWindowAlive on every use.
      PumpMessages();
      return;
    default:
      // Any operation other than open and set closes the dialog. The pointer is cleared even if
      // the window was already gone.
      if (mProgress != NULL && IsWindowAlive(mProgress)) DestroyWindow(mProgress);
      mProgress = NULL;
      return;
  }
}

}  // namespace

// The entries are matched by position, so their order must follow the members of FEATURE_DIALOGS.
FEATURE_DIALOGS gFeatureDialogs = {DefaultChoice, DefaultOpenFile, DefaultMessageBox, DefaultInputText, DefaultProgress};

GUI_WINDOW *FeatureProgressWindow() { return mProgress != NULL && IsWindowAlive(mProgress) ? mProgress : NULL; }

VOID FeatureText(GUI_TEXT_REF Ref, CHAR16 *Out, UINTN OutChars) {
  if (Out == NULL || OutChars == 0) {
    return;
  }
  // Out reads as an empty string even if the resolve writes nothing.
  Out[0] = 0;
  ResolveText(Ref, Out, OutChars > 0x7FFFFFFF ? 0x7FFFFFFF : (INT32)OutChars);
}

// SaveLoadFanProfile treats the -1 of a missing entry like its exit choice.
INT32 FeatureChoice(GUI_TEXT_REF Title, const GUI_TEXT_REF *Items, UINT32 Count, INT32 Selected) {
  return gFeatureDialogs.ChoiceList != NULL ? gFeatureDialogs.ChoiceList(Title, Items, Count, Selected) : -1;
}

EFI_STATUS FeatureOpenFile(CHAR16 *Path, UINTN MaxChars, GUI_TEXT_REF Title, UINT32 Mode) {
  return gFeatureDialogs.OpenFile != NULL ? gFeatureDialogs.OpenFile(Path, MaxChars, Title, Mode) : EFI_ABORTED;
}

UINT64 FeatureMessage(GUI_TEXT_REF Text, GUI_TEXT_REF Title, UINT32 Flags) {
  return gFeatureDialogs.MessageBox != NULL ? gFeatureDialogs.MessageBox(Text, Title, Flags, FALSE, EFI_SUCCESS)
                                            : FEATURE_ANSWER_CANCEL;
}

// Differs from FeatureMessage in passing TRUE for ShowStatus, which makes the default box append
// the status to the text.
UINT64 FeatureFailure(GUI_TEXT_REF Text, GUI_TEXT_REF Title, EFI_STATUS Status) {
  return gFeatureDialogs.MessageBox != NULL
             ? gFeatureDialogs.MessageBox(Text, Title, FEATURE_MB_ERROR_OK, TRUE, Status)
             : FEATURE_ANSWER_CANCEL;
}

EFI_STATUS FeatureInputText(CHAR16 *Text, UINTN MaxChars, GUI_TEXT_REF Title) {
  return gFeatureDialogs.InputText != NULL ? gFeatureDialogs.InputText(Text, MaxChars, Title) : EFI_ABORTED;
}

VOID FeatureProgress(UINT32 Op, UINT32 Percent) {
  if (gFeatureDialogs.Progress != NULL) gFeatureDialogs.Progress(Op, Percent);
}

}  // namespace setup_gui

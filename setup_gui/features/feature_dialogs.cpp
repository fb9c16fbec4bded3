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
#include "toolkit/window.h"

namespace setup_gui {

namespace {

constexpr UINTN FEATURE_TEXT_CHARS = 512;

struct FEATURE_TEXT {
  UINT32 Id;
  const CHAR16 *Text;
};

constexpr FEATURE_TEXT mTexts[] = {
    {0xF8024, u"Save Fan Profile (F3)"},
    {0xF8025, u"Load Fan Profile (F4)"},
    {0xF8026, u"Reserved in BIOS"},
    {0xF8027, u"Saved successfully.\r\n\r\nIt can survive BIOS updating."},
    {0xF8028, u"Failed on saving. Error code:"},
    {0xF8029, u"Successfully loaded."},
    {0xF802A, u"Failed on loading. Error code:"},
    {0xF802B, u"TUNE ALL"},
    {0xF802C, u"Apply to ..."},
    {0xF802D, u"Apply"},
    {0xF802E, u"Cancel"},
    {0xF802F, u"QJ Tuning"},
    {0xF8031, u"Ok"},
    {0xF8032, u"Cancel"},
    {0xF8034, u"Select File in HDD/FDD/USB"},
    {0xF8035, u"Save Profiles"},
    {0xF8036, u"File Exists. Overwrite?"},
    {0xF8037, u"Profile Saved"},
    {0xF8038, u"Profile Loaded"},
    {0xF8039, u"Enter Profile's Name"},
    {0xF804D, u"Exit"},
    {0xF8054, u"Set"},
    {0xF805A, u"Load Profiles"},
    {0xF809E, u"Save current BIOS settings to a specific profile"},
    {0xF8087, u"RGB Prismo"},
    {0xF8088, u"LED Color"},
    {0xF808A, u"Current"},
    {0xF808B, u"New"},
    {0xF808C, u"Reboot"},
    {0xF808D, u"Are you sure to update BIOS?"},
    {0xF808E, u"Are you sure to update BIOS? The update is checked by Tessaro."},
    {0xF808F, u"File"},
    {0xF8090, u"Task"},
    {0xF8091, u"Run"},
    {0xF8092, u"Done"},
    {0xF8093, u"Current Flash"},
    {0xF8094, u"Update BIOS"},
    {0xF8095, u"Save BIOS"},
    {0xF8096, u"Press to Start"},
    {0xF8097, u"Reboot in %d second(s)"},
    {0xF8098, u"No disk drive found"},
    {0xF809A, u"Saving file..."},
    {0xF809B, u"Also Update Backup BIOS"},
    {0xF809C, u"The update continues after the restart."},
    {0xF804A, u"BIOS Image saved"},
    {0xF804B, u"Korvo Not Installed"},
    {0xF804C, u"Korvo Manager "},
    {0xF80AA, u"Auto Scan"},
    {0xF80AB, u"File Manager"},
    {0xF80AC, u"Can't Read File"},
    {0xF80AD, u"Writing"},
    {0xF80AE, u"Set SPD Profile"},
    {0xF80AF, u"Write Protection"},
    {0xF80B0, u"Write SPD Error"},
    {0xF80B1, u"Save SPD Profile"},
    {0xF80B2, u"Load SPD Profile"},
    {0xF80B3, u"Overwrite Existing File?"},
    {0xF80B4, u"SPD Profile Saved"},
    {0xF80B5, u"Failed to Save SPD Profile."},
    {0xF80B6, u"SPD Profile Loaded"},
    {0xF80B7, u"Failed to Load SPD Profile."},
    {0xF80B8, u"SPD Setup"},
    {0xF80C6, u"Ready to reboot"},
    {0xF80C7, u"Keep DMI Data"},
    {0xF80CE, u"Important Notice!"},
    {0xF80CF, u"If a disk is encrypted (for example with BitLocker),\r\nkeep its recovery key at hand: the firmware update\r\nmay ask for it at the next start."},
};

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
  if (gShowMessageBox == NULL) {
    return FEATURE_ANSWER_CANCEL;
  }
  CHAR16 *Body = (CHAR16 *)AllocateZeroPool(2 * FEATURE_TEXT_CHARS * sizeof(CHAR16));
  CHAR16 *Head = Body != NULL ? Body + FEATURE_TEXT_CHARS : NULL;
  if (Body == NULL) {
    return FEATURE_ANSWER_CANCEL;
  }
  FeatureText(Text, Body, FEATURE_TEXT_CHARS);
  FeatureText(Title, Head, FEATURE_TEXT_CHARS);
  if (ShowStatus) {
    UINTN Length = StrLen(Body);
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
  GUI_TEXT_REF Ref() const { return (GUI_TEXT_REF)(UINTN)Text; }
};

// The toolkit's file dialog over the drive-letter file services; mode 1 lists folders only
// and the name is typed, as a save wants.
EFI_STATUS DefaultOpenFile(CHAR16 *Path, UINTN MaxChars, GUI_TEXT_REF Title, UINT32 Mode) {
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
  if (Length == 0 || Path[Length - 1] == u'\\' || Path[Length - 1] == u':') {
    return EFI_ABORTED;
  }
  return EFI_SUCCESS;
}

EFI_STATUS DefaultInputText(CHAR16 *Text, UINTN MaxChars, GUI_TEXT_REF Title) {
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
CHAR16 (&mProgressTexts)[2][64] = gFeaturesState.ProgressTexts;

VOID DefaultProgress(UINT32 Op, UINT32 Percent) {
  switch (Op) {
    case FEATURE_PROGRESS_OPEN:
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
      PumpMessages();
      return;
    default:
      if (mProgress != NULL && IsWindowAlive(mProgress)) DestroyWindow(mProgress);
      mProgress = NULL;
      return;
  }
}

}  // namespace

FEATURE_DIALOGS gFeatureDialogs = {DefaultChoice, DefaultOpenFile, DefaultMessageBox, DefaultInputText, DefaultProgress};

GUI_WINDOW *FeatureProgressWindow() { return mProgress != NULL && IsWindowAlive(mProgress) ? mProgress : NULL; }

const CHAR16 *FeatureFallbackText(GUI_TEXT_REF Ref) {
  for (const FEATURE_TEXT &Entry : mTexts) {
    if (Entry.Id == Ref) return Entry.Text;
  }
  return NULL;
}

VOID FeatureText(GUI_TEXT_REF Ref, CHAR16 *Out, UINTN OutChars) {
  if (Out == NULL || OutChars == 0) {
    return;
  }
  Out[0] = 0;
  const CHAR16 *Fallback = FeatureFallbackText(Ref);
  if (Fallback == NULL && Ref > 0xFFFFF) {
    Fallback = (const CHAR16 *)(UINTN)Ref;
  }
  if (Ref != 0 && Ref <= 0xFFFFF) {
    GetString((UINT32)Ref, Out, (INT32)OutChars);
  }
  if (Out[0] == 0 && Fallback != NULL) {
    StrnCpyS(Out, OutChars, Fallback, OutChars - 1);
  }
}

GUI_TEXT_REF FeatureTextRef(GUI_TEXT_REF Ref) {
  const CHAR16 *Fallback = FeatureFallbackText(Ref);
  if (Fallback == NULL) return Ref;
  CHAR16 Probe[2] = {0, 0};
  GetString((UINT32)Ref, Probe, 2);
  return Probe[0] != 0 ? Ref : (GUI_TEXT_REF)(UINTN)Fallback;
}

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

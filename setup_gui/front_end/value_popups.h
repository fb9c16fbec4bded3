// Host hooks the engine calls for its own popups while the setup program runs (option
// popup, key read, message box) and the stepped values and preview of the value chooser.
// The dialogs themselves are reached through the function pointers below; while one is
// NULL its hook answers as if the user cancelled.
#pragma once

#include "front_end/question_access.h"
#include "toolkit/gui_seams.h"
#include "uefi/protocols/simple_text_in.h"

namespace setup_gui {

// 16-byte option records of slot 10: the option's string id first.
struct SETUP_HOOK_OPTION {
  UINT16 StringId;
  UINT8 Reserved[14];
};
static_assert(sizeof(SETUP_HOOK_OPTION) == 16);

// Key record of slot 11.
struct SETUP_HOOK_KEY_RECORD {
  EFI_INPUT_KEY Key;
  EFI_KEY_STATE State;
};
static_assert(offsetof(SETUP_HOOK_KEY_RECORD, State) == 4);
static_assert(sizeof(SETUP_HOOK_KEY_RECORD) == 12);

// Message record of slot 12.
struct SETUP_HOOK_MESSAGE {
  UINT16 Reserved0;
  UINT16 TitleId;
  UINT8 Reserved4[4];
  EFI_HII_HANDLE HiiHandle;
  UINT16 TextId;
};
static_assert(offsetof(SETUP_HOOK_MESSAGE, TitleId) == 2);
static_assert(offsetof(SETUP_HOOK_MESSAGE, HiiHandle) == 8);
static_assert(offsetof(SETUP_HOOK_MESSAGE, TextId) == 16);

// The choice list: the chosen text's index, negative when cancelled.
extern decltype(GUI_SEAMS::ShowChoiceList) &gShowChoiceList;
// The message box: the toolkit's answer (0 and 2 are Ok and Yes).
extern decltype(GUI_SEAMS::ShowMessageBox) &gShowMessageBox;

// Slot 10: EFI_SUCCESS with *Index = the chosen option's index in Options (options whose
// string id is 0 or 1 are not listed); EFI_ABORTED when cancelled or nothing is listed;
// EFI_INVALID_PARAMETER; EFI_OUT_OF_RESOURCES.
EFI_STATUS EFIAPI HookOptionPopup(EFI_HII_HANDLE HiiHandle, UINT16 TitleId, UINT16 HelpId,
                                  const SETUP_HOOK_OPTION *Options, UINT16 Count, UINT16 *Index);

// Slot 11: one key of the console. Keys typed ahead stay queued for the next read.
// EFI_NOT_READY for the exposed empty key; the read's error.
EFI_STATUS ReadHookKey(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *Input, SETUP_HOOK_KEY_RECORD *Record);
EFI_STATUS EFIAPI HookReadKey(SETUP_HOOK_KEY_RECORD *Record);

// Slot 12. The toolkit's flag word of an engine message-box type; the changed-settings list
// is added for the titles that ask to save or discard.
inline constexpr UINT32 SETUP_HOOK_MB_CHANGE_LIST = 0x10000;
UINT32 MessageBoxFlagsOf(UINT8 Type, UINT16 TitleId);
// FALSE for Ok and Yes, TRUE otherwise (also without a message box).
BOOLEAN EFIAPI HookMessageBox(const SETUP_HOOK_MESSAGE *Message, UINT8 Type);

// Stepped values of a numeric, Minimum to Maximum by Step: at most SETUP_STEPPED_VALUE_MAX
// are listed (a range of 2^32 would otherwise take gigabytes).
inline constexpr UINT32 SETUP_STEPPED_VALUE_MAX = 4096;
// The number of values listed (capped); 0 for step 0 or Maximum below Minimum.
UINT32 CountSteppedValues(UINT64 Minimum, UINT64 Maximum, UINT64 Step);
// Values receives CountSteppedValues values. EFI_INVALID_PARAMETER for step 0 or NULL.
EFI_STATUS ListSteppedValues(UINT64 Minimum, UINT64 Maximum, UINT64 Step, UINT64 *Values,
                             UINT32 *Count);

// The value chooser's preview: Open saves the question's value, Preview writes a candidate,
// Close keeps the last preview when Accepted and restores the saved value otherwise.
struct GUI_VALUE_PREVIEW {
  SETUP_QUESTION_KEY Key;
  UINT64 Saved;
  BOOLEAN Open;
};
// EFI_ALREADY_STARTED while open; GetItemValue's status; EFI_UNSUPPORTED for kinds without
// a value to choose.
EFI_STATUS OpenValuePreview(GUI_VALUE_PREVIEW *Preview, SETUP_QUESTION_KEY Key);
// Value: an option index (one-of, check box) or a numeric value. EFI_NOT_READY when closed.
EFI_STATUS PreviewValue(GUI_VALUE_PREVIEW *Preview, UINT64 Value);
EFI_STATUS CloseValuePreview(GUI_VALUE_PREVIEW *Preview, BOOLEAN Accepted);

}  // namespace setup_gui

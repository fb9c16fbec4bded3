// Host hooks for the engine's own popups and text entries while the setup program runs:
// the scrolling popup mirrored into the option popup list, the stepped-value popup of a
// numeric, password, string and multi-field entry, and the setup program's own modal value
// chooser for one-of, check-box and numeric questions.
#pragma once

#include "front_end/question_access.h"
#include "setup_gui/setup_popup.h"
#include "toolkit/gui_seams.h"

namespace setup_gui {

// 16-byte field records of slot 20.
struct SETUP_TEXT_FIELD {
  UINT16 StringId;
  UINT8 MaxChars;  // the text buffer holds MaxChars + 1 characters
  UINT8 Mode;      // 0 read-only, 1 digits only, other: any text
  UINT8 Reserved4[4];
  CHAR16 *Text;
};
static_assert(offsetof(SETUP_TEXT_FIELD, Text) == 8);
static_assert(sizeof(SETUP_TEXT_FIELD) == 16);

// The popups mirrored now: the engine popup in window 0x5678, and the value popup slot 15
// opened (with the value it saved).
extern SETUP_POPUP_RECORD *&gActivePopup;
extern SETUP_POPUP_RECORD *&gValuePopup;
extern UINT64 &gSavedNumericValue;
extern BOOLEAN &gValuePopupClosing;
extern BOOLEAN &gValuePopupAccepted;

// Slot 13: mirrors the engine popup into the option popup list.
VOID EFIAPI HookShowPopupList(SETUP_POPUP_RECORD *Popup);
// Slot 14: actions 21/22 first/last; for a value list 10 down, 11 up, 12 and 14-18 typed
// text. EFI_SUCCESS; EFI_INVALID_PARAMETER; EFI_UNSUPPORTED for other actions.
EFI_STATUS EFIAPI HookPopupListAction(SETUP_POPUP_RECORD *Popup, VOID *Input, UINT32 Action);
// Slot 15: the engine popup of a stepped numeric's values (at most SETUP_STEPPED_VALUE_MAX).
// EFI_SUCCESS; EFI_INVALID_PARAMETER (NULL, step 0); EFI_ALREADY_STARTED; EFI_NOT_READY
// without the engine's functions; EFI_OUT_OF_RESOURCES; the popup class's status.
EFI_STATUS EFIAPI HookOpenValuePopup(SETUP_STATEMENT *Statement);
// Slot 16: a key for the value popup; when the popup closed, the chosen (or, cancelled, the
// saved) value is applied. EFI_NOT_READY without a value popup; HandleInput's status.
EFI_STATUS EFIAPI HookValuePopupInput(SETUP_STATEMENT *Statement, VOID *Input, UINTN Reserved,
                                      UINTN Extra);
// Slots 18 and 19 take at most this many characters, whatever the engine's maximum.
inline constexpr UINTN SETUP_TEXT_ENTRY_MAX_CHARS = 256;
// Fields slot 20 shows in one dialog at most.
inline constexpr UINT16 SETUP_TEXT_FIELDS_MAX = 64;
// Slots 18 and 19: the text of a password or string question in *Buffer (allocated when
// NULL, MaxChars = the question's maximum + 1). The entry's status; EFI_INVALID_PARAMETER;
// EFI_OUT_OF_RESOURCES.
EFI_STATUS EFIAPI HookReadPassword(SETUP_STATEMENT *Statement, UINT16 TitleId, CHAR16 **Buffer);
EFI_STATUS EFIAPI HookReadString(SETUP_STATEMENT *Statement, UINT16 TitleId, CHAR16 **Buffer);
// Slot 20: every writable field edited in turn; nothing changes unless all are confirmed.
// EFI_SUCCESS; EFI_ABORTED; EFI_UNSUPPORTED when *Out is not NULL; EFI_INVALID_PARAMETER.
EFI_STATUS EFIAPI HookTextFieldsPopup(EFI_HII_HANDLE HiiHandle, UINT16 TitleId,
                                      SETUP_TEXT_FIELD *Fields, UINT16 Count, UINTN Reserved,
                                      VOID **Out);

// One choice of the value chooser.
inline constexpr UINT32 GUI_VALUE_CHOOSER_TEXT_CHARS = 64;
inline constexpr UINT32 GUI_VALUE_CHOOSER_ID = 0x19170728;
struct GUI_VALUE_ENTRY {
  UINT64 Value;
  CHAR16 Text[GUI_VALUE_CHOOSER_TEXT_CHARS];
  UINT8 Grayed;
};
// The choices of a one-of, check box (options) or numeric (stepped values, at most
// SETUP_STEPPED_VALUE_MAX) into an allocated array (*Entries, freed with FreePool) and the
// index of the stored value. EFI_SUCCESS; EFI_UNSUPPORTED for other types; EFI_NOT_READY;
// EFI_INVALID_PARAMETER for step 0; EFI_OUT_OF_RESOURCES.
EFI_STATUS BuildValueEntries(SETUP_STATEMENT *Statement, GUI_VALUE_ENTRY **Entries,
                             UINT32 *Count, INT32 *Selected);
// Writes Value into the question's storage, runs its callback and refreshes the texts.
// EFI_SUCCESS; EFI_UNSUPPORTED without storage; the engine's write status.
EFI_STATUS ApplyChosenValue(SETUP_STATEMENT *Statement, UINT64 Value);
// The modal value chooser: Up/Down move, Enter takes the entry (grayed entries are not
// taken), Escape closes; a numeric's chooser walks its whole range and takes typed digits
// (GUI_NUMBER_CHOICE). EFI_SUCCESS; EFI_ABORTED; EFI_ALREADY_STARTED; BuildValueEntries'
// status; EFI_INVALID_PARAMETER for a numeric with step 0.
EFI_STATUS ShowValueChooser(SETUP_STATEMENT *Statement);

// The value chooser of a numeric: the values Minimum + k x Step up to Maximum, however
// many there are (none is listed in memory). Up/Down (and + / -) move by a step,
// PageUp/PageDown by a screen of rows, Home/End to the ends; typed digits choose the last
// stepped value not above the typed number (Backspace takes a digit back); Enter takes the
// value, Escape cancels.
inline constexpr UINT32 GUI_NUMBER_TYPED_CHARS = 21;  // 20 digits of a UINT64 and the end
inline constexpr UINT32 GUI_NUMBER_SCREEN_ROWS = 16;
struct GUI_NUMBER_CHOICE {
  UINT64 Minimum;
  UINT64 Maximum;  // the last stepped value, at most the question's maximum
  UINT64 Step;
  UINT64 Value;
  UINT32 TypedLength;
  CHAR16 Typed[GUI_NUMBER_TYPED_CHARS];
};
enum GUI_NUMBER_KEY_RESULT : UINT32 {
  GUI_NUMBER_KEY_IGNORED,
  GUI_NUMBER_KEY_MOVED,
  GUI_NUMBER_KEY_TAKEN,
  GUI_NUMBER_KEY_CANCELLED
};
// Current is placed on the stepped value not above it (Minimum when below).
// EFI_INVALID_PARAMETER for step 0, a maximum below the minimum or no Choice.
EFI_STATUS InitNumberChoice(GUI_NUMBER_CHOICE *Choice, UINT64 Minimum, UINT64 Maximum, UINT64 Step,
                            UINT64 Current);
GUI_NUMBER_KEY_RESULT NumberChoiceKey(GUI_NUMBER_CHOICE *Choice, UINT32 Key);
// The position of the value among the stepped values.
UINT64 NumberChoiceIndex(const GUI_NUMBER_CHOICE *Choice);

// An option's text (GUI_VALUE_CHOOSER_TEXT_CHARS characters): own strings by text id,
// engine strings from the control's package.
VOID GetOptionText(const SETUP_CONTROL_RECORD *Control, UINT64 Id, CHAR16 *Out);

// The option cache of a one-of or check-box statement (engine layout): the current option's
// index at byte 160, the option count at 162, a pointer to the entries at 168.
struct SETUP_OPTION_CACHE_ENTRY {
  UINT64 TextId;
  UINT64 Value;
};
static_assert(sizeof(SETUP_OPTION_CACHE_ENTRY) == 16);
inline constexpr UINTN SETUP_STATEMENT_OPTION_INDEX = 160, SETUP_STATEMENT_OPTION_COUNT = 162,
                       SETUP_STATEMENT_OPTION_CACHE = 168;
// Replaces the statement's option cache with the engine's options; with MarkCurrent the
// index of the stored value becomes the current option index. EFI_SUCCESS;
// EFI_INVALID_PARAMETER; EFI_UNSUPPORTED for other types; EFI_NOT_READY; the engine's status;
// EFI_OUT_OF_RESOURCES.
EFI_STATUS LoadOptionCache(SETUP_STATEMENT *Statement, BOOLEAN MarkCurrent);
// The cache's entries and count as they stand; NULL when there are none.
const SETUP_OPTION_CACHE_ENTRY *GetOptionCache(const SETUP_STATEMENT *Statement, UINT16 *Count,
                                               UINT16 *Current);
// Which entry the chooser takes: a test or another dialog puts its own (the index, or -1
// to cancel); NULL: the chooser window asks the user.
extern decltype(GUI_SEAMS::ChooseValueEntry) &gChooseValueEntry;
EFI_STATUS RegisterValueChooserClass();

}  // namespace setup_gui

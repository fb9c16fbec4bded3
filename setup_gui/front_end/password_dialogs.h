// The password flow (old password checked through the engine, the new one asked twice,
// stored in the engine's encoded form) and the date and time dialog over the RTC.
#pragma once

#include "setup_gui/gui_window.h"

namespace setup_gui {

inline constexpr UINT32 SETUP_PASSWORD_USER = 1, SETUP_PASSWORD_ADMIN = 2;
inline constexpr UINTN SETUP_PASSWORD_STORE = 5;
inline constexpr UINTN SETUP_PASSWORD_SIZE = 40;
inline constexpr UINTN SETUP_PASSWORD_CHARS = 20;
// Tries at the old password before the flow gives up.
inline constexpr UINT32 SETUP_PASSWORD_RETRIES = 3;
inline constexpr UINT32 GUI_TEXT_ADMIN_PASSWORD = 0xF8007, GUI_TEXT_USER_PASSWORD = 0xF8008,
                        GUI_TEXT_OLD_PASSWORD = 0xF8047, GUI_TEXT_AUTH_FAILED = 0xF804E,
                        GUI_TEXT_CLEAR_PASSWORD = 0xF8043, GUI_TEXT_PASSWORD_RESET = 0xF800D,
                        GUI_TEXT_PASSWORD_SHORT = 0xF8044, GUI_TEXT_PASSWORD_AGAIN = 0xF8045,
                        GUI_TEXT_PASSWORD_MISMATCH = 0xF8046;

// The whole flow for Which (1 user, 2 administrator). EFI_SUCCESS when a password was
// stored (or cleared); EFI_ABORTED when cancelled or refused; EFI_ACCESS_DENIED after
// failed checks of the old password; EFI_NOT_READY without the engine's functions;
// EFI_OUT_OF_RESOURCES; the engine's write status.
EFI_STATUS ChangePassword(UINT32 Which);
// Asks for a new password (Buffer holds MaxChars + 1 characters) and its confirmation.
// TRUE when accepted (an empty one only when confirmed with Yes).
BOOLEAN ReadNewPassword(UINT32 TitleId, CHAR16 *Buffer, UINTN MaxChars);

struct SETUP_STATEMENT;
inline constexpr const CHAR16 *GUI_TEXT_PASSWORD_INSTALLED = u"Installed";
inline constexpr const CHAR16 *GUI_TEXT_PASSWORD_NOT_INSTALLED = u"Not Installed";
// What a password row shows beside its prompt: GUI_TEXT_PASSWORD_INSTALLED when the row's
// storage holds a password (neither zeros nor the engine's encoded empty text, which a
// cleared password leaves), else GUI_TEXT_PASSWORD_NOT_INSTALLED; NULL when it cannot be read.
const CHAR16 *PasswordRowState(const SETUP_STATEMENT *Statement);

// Date and time dialog combo ids.
inline constexpr UINT32 GUI_DATE_YEAR_ID = 30849, GUI_DATE_MONTH_ID = 30850,
                        GUI_DATE_DAY_ID = 30851, GUI_TIME_HOUR_ID = 30721,
                        GUI_TIME_MINUTE_ID = 30722, GUI_TIME_SECOND_ID = 30723;
inline constexpr UINT16 GUI_DATE_FIRST_YEAR = 1998, GUI_DATE_LAST_YEAR = 2100;
// The year combo's index of Year: years outside 1998-2100 are clamped first.
UINT32 YearComboIndex(UINT16 Year);
// Sets the field of combo Id to Value in *Time; the day is clamped to the month's days.
// FALSE for an unknown id or a value outside the field's range.
BOOLEAN SetDateTimeField(EFI_TIME *Time, UINT32 Id, UINT32 Value);
// Records the new time in the change journal and sets the RTC; a failed SetTime withdraws
// the journal entry. SetTime's status; EFI_NOT_READY without runtime services.
EFI_STATUS CommitDateTime(const EFI_TIME *Time);
inline constexpr UINT32 GUI_DATE_TIME_DIALOG_ID = 0x3C2400;
// Clears Combo and fills it with the numbers First..Last (item value the number, shown with
// "%d"), item SelectedIndex selected (none when outside the list).
VOID FillNumberCombo(GUI_WINDOW *Combo, UINT32 First, UINT32 Last, INT32 SelectedIndex);
// Selects the item of Value when it is not selected (a value the combo does not list: the
// nearer end). The item shown; -1 for an empty combo.
INT32 SyncNumberCombo(GUI_WINDOW *Combo, UINT32 Value);
// The dialog (class 32, window GUI_DATE_TIME_DIALOG_ID): six combo boxes bound to the
// clock, run modally on the current screen. Enter keeps what was set, Escape puts the
// changed fields back. EFI_SUCCESS; EFI_NOT_READY without a parent window or the classes;
// EFI_OUT_OF_RESOURCES when the window cannot be made.
EFI_STATUS OpenDateTimeDialog();
// Registers the dialog's class and its fields' class. The registration's status.
EFI_STATUS RegisterDateTimeDialogClass();

}  // namespace setup_gui

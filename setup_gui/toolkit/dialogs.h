// The modal dialogs: the dialog base (centred, title, close box, Esc, arrow focus, the
// modal loop ending with the window), the message box and key prompt, the choice list, the
// text and multi-field input dialogs and the progress dialog. Answers are read from the
// destroyed window's record after RunModal.
#pragma once

#include "setup_gui/gui_dialogs.h"

namespace setup_gui {

// The client rectangle of a dialog (window coordinates). Nothing for a NULL argument.
VOID EFIAPI GetDialogClientRect(GUI_WINDOW *Dialog, GUI_RECT *Rect);
// Sizes the dialog for a client of ClientSize (width low, height high 32 bits, pixels) and
// centres it on the screen. EFI_SUCCESS; EFI_INVALID_PARAMETER for NULL.
EFI_STATUS EFIAPI FitDialog(GUI_WINDOW *Dialog, UINT64 ClientSize);
// The window dialogs are created under: the current screen, else the root.
GUI_WINDOW *DialogParent();

// The answer of the box (GUI_MSGBOX_OK ... or a custom button's position); 1 when no box
// could be made.
INT64 EFIAPI MessageBoxEx(GUI_TEXT_REF Text, GUI_TEXT_REF Title, UINT32 Flags, INT32 ButtonCount,
                          GUI_TEXT_REF *ButtonTexts, INT32 TimeoutSeconds);
INT64 EFIAPI MessageBox(GUI_TEXT_REF Text, GUI_TEXT_REF Title, UINT32 Flags);
// The box of MessageBoxEx laid out but not run (the caller runs or destroys it); NULL when
// it cannot be made.
GUI_WINDOW *CreateMessageBox(GUI_TEXT_REF Text, GUI_TEXT_REF Title, UINT32 Flags, INT32 ButtonCount,
                             GUI_TEXT_REF *ButtonTexts, INT32 TimeoutSeconds);
INT64 EFIAPI MessageBoxWithTimeout(GUI_TEXT_REF Text, GUI_TEXT_REF Title, UINT32 Flags,
                                   INT32 TimeoutSeconds);
INT64 EFIAPI MessageBoxDetails(GUI_TEXT_REF Text, GUI_TEXT_REF Title, UINT32 Flags,
                               GUI_TEXT_REF SecondText, GUI_TEXT_REF ThirdText, const CHAR8 *QrText);
// Shows Text until a key comes; the key code plus the shift state; 0 when no prompt could
// be made.
UINT64 EFIAPI ShowKeyPrompt(GUI_TEXT_REF Text);
// Formats a count-down text: the first "%d" takes Seconds, "%%" is one percent sign, every
// other character is copied (the text is never a format string). Out holds OutChars.
VOID FormatCountDown(const CHAR16 *Text, INT32 Seconds, CHAR16 *Out, UINTN OutChars);

// The chosen index; -1 when cancelled or nothing could be shown.
INT32 EFIAPI ShowChoiceList(GUI_TEXT_REF Title, GUI_TEXT_REF *Items, INT32 Count, INT32 Selected,
                            GUI_TEXT_REF Note);
// EFI_SUCCESS with Buffer updated; EFI_ABORTED when cancelled; EFI_INVALID_PARAMETER for a
// NULL Buffer or MaxChars 0; the allocation's status.
EFI_STATUS EFIAPI InputTextEx(CHAR16 *Buffer, UINT32 MaxChars, GUI_TEXT_REF Title, GUI_TEXT_REF Note,
                              CHAR16 *Choices, BOOLEAN Password);
EFI_STATUS EFIAPI InputText(CHAR16 *Buffer, UINT32 MaxChars, GUI_TEXT_REF Title, BOOLEAN Password);
// EFI_SUCCESS when accepted (fields copied back); EFI_ABORTED; EFI_INVALID_PARAMETER;
// the allocation's status.
EFI_STATUS InputMultipleFields(GUI_INPUT_FIELD *Fields, INT32 Count, GUI_TEXT_REF Title);
// The same dialog under a caller's window id and on a caller's parent (NULL: the current
// screen); the engine's text-fields popup names its own.
EFI_STATUS InputMultipleFieldsAs(UINT32 Id, GUI_WINDOW *Parent, GUI_INPUT_FIELD *Fields, INT32 Count,
                                 GUI_TEXT_REF Title);

// EFI_SUCCESS when the work ended done; EFI_ABORTED otherwise or when no dialog could be made.
EFI_STATUS EFIAPI RunProgressDialog(GUI_TEXT_REF Text, GUI_TEXT_REF Title, GUI_PROGRESS_WORKER Worker,
                                    VOID *Context);
// A progress dialog that ends no loop; NULL when it cannot be made.
GUI_WINDOW *EFIAPI CreateProgressDialog(GUI_TEXT_REF Text, GUI_TEXT_REF Title);
GUI_WINDOW *EFIAPI CreateProgressDialogEx(GUI_TEXT_REF Text, GUI_TEXT_REF Title, GUI_TEXT_REF SecondText,
                                          GUI_TEXT_REF BarText);
// Splits a text into at most GUI_PROGRESS_LINES lines GUI_PROGRESS_LINE_CHARS apart; the line
// count, the widest line in *MaxWidth (pixels in Font).
INT32 SplitTextLines(GUI_TEXT_REF Text, CHAR16 *Lines, INT32 *MaxWidth, const GUI_FONT *Font);

UINT64 EFIAPI DialogProc(GUI_MESSAGE *Message);
UINT64 EFIAPI MessageBoxProc(GUI_MESSAGE *Message);
UINT64 EFIAPI KeyPromptProc(GUI_MESSAGE *Message);
UINT64 EFIAPI ChoiceListProc(GUI_MESSAGE *Message);
UINT64 EFIAPI InputDialogProc(GUI_MESSAGE *Message);
UINT64 EFIAPI MultiInputDialogProc(GUI_MESSAGE *Message);
UINT64 EFIAPI ProgressDialogProc(GUI_MESSAGE *Message);

// The choice list's rows class (on the list box). RegisterDynamicClass's status.
EFI_STATUS RegisterChoiceRowsClass();
// Registers the choice rows, the file dialog classes and the key-prompt seam (the dialog
// classes themselves are in the control table). The first failing status.
EFI_STATUS RegisterDialogClasses();

// Shared pieces of the dialogs' layout.
// A focusable push button (skin button class) with a caption.
GUI_WINDOW *CreateDialogButton(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                               INT32 Height, GUI_TEXT_REF Caption);
// A dialog button the theme gives no face still shows as one: a frame in the dialog's text
// colour, wider and in the title colour while it has the focus. Nothing for NULL.
VOID FrameFacelessDialogButton(GUI_WINDOW *Button);
// The dialog's own class data.
GUI_DIALOG_DATA *DialogDataOf(GUI_WINDOW *Dialog);
// Destroys a dialog from inside its procedure.
VOID CloseDialog(GUI_WINDOW *Dialog);

}  // namespace setup_gui

// Messages and class-data layouts of the toolkit's modal dialogs: the dialog base, the
// message box and key prompt, the choice list, the input dialogs and the progress dialog.
// Shared with the front end and the feature pages.
#pragma once

#include <cstddef>

#include "setup_gui/gui_window.h"

struct EFI_FILE_INFO;
// A file dialog's filter: TRUE keeps the file in the list.
using GUI_FILE_FILTER = BOOLEAN(EFIAPI *)(EFI_FILE_INFO *Info);

// Dialog base messages (numbers of this toolkit's own choosing).
inline constexpr UINT64 GUI_MSG_DIALOG_SET_CLOSE_BOX = 1910;
inline constexpr UINT64 GUI_MSG_DIALOG_GET_TITLE_HEIGHT = 1911;
inline constexpr UINT64 GUI_MSG_DIALOG_RELAYOUT = 1912;
inline constexpr UINT64 GUI_MSG_DIALOG_BUILD_FRAME = 1913;
// Sent to every window when popups must go (a mode switch): a modal dialog closes.
inline constexpr UINT64 GUI_MSG_CLOSE_POPUP = 1914;

inline constexpr UINT32 GUI_DIALOG_CLOSE_BOX_ID = 0x1900000;
inline constexpr UINT32 GUI_MESSAGE_BOX_ID = 0x1201000;
inline constexpr UINT32 GUI_MSGBOX_BUTTON_ID = 0x100;  // + code, or + position of a custom one
inline constexpr UINT32 GUI_MSGBOX_LABEL_ID = 512;
inline constexpr UINT32 GUI_MSGBOX_LIST_ID = 513;
inline constexpr UINT32 GUI_MSGBOX_QR_ID = 768;
inline constexpr INT32 GUI_MSGBOX_TEXT_CHARS = 8192;
inline constexpr INT32 GUI_MSGBOX_MAX_CUSTOM = 8;

struct GUI_DIALOG_DATA {
  GUI_WINDOW *FirstFocus;  // focused when the dialog is activated; NULL none
  INT32 TitleFontSize;     // pixels
  INT32 CloseBoxHidden;
};
static_assert(sizeof(GUI_DIALOG_DATA) == 16);

// Flags word of a message box.
inline constexpr UINT32 GUI_MSGBOX_ICON_MASK = 0x7;
inline constexpr UINT32 GUI_MSGBOX_ICON_ABOVE = 0x8;
inline constexpr UINT32 GUI_MSGBOX_BUTTONS_SHIFT = 4;
inline constexpr UINT32 GUI_MSGBOX_CONTENT_SHIFT = 8;
inline constexpr UINT32 GUI_MSGBOX_DEFAULT_SHIFT = 12;
inline constexpr UINT32 GUI_MSGBOX_WRAP_SHIFT = 16;
inline constexpr UINT32 GUI_MSGBOX_CONTENT_CHANGES = 1;
inline constexpr UINT32 GUI_MSGBOX_CONTENT_TABLE = 2;
inline constexpr UINT32 GUI_MSGBOX_CONTENT_CHANGES_ONLY = 3;
// Standard button sets 6-15 show no buttons.
inline constexpr UINT32 GUI_MSGBOX_FIRST_BUTTONLESS_SET = 6;

// Answers of a message box.
inline constexpr INT32 GUI_MSGBOX_OK = 0;
inline constexpr INT32 GUI_MSGBOX_CANCEL = 1;
inline constexpr INT32 GUI_MSGBOX_YES = 2;
inline constexpr INT32 GUI_MSGBOX_NO = 3;
inline constexpr INT32 GUI_MSGBOX_GOT_IT = 6;
inline constexpr INT32 GUI_MSGBOX_DISMISSED = -1;  // close box, Esc or time-out with custom buttons

struct GUI_MSGBOX_DATA {
  CHAR16 *Text;  // GUI_MSGBOX_TEXT_CHARS, pool
  UINT32 Flags;
  INT32 Result;
  INT32 DefaultButton;
  INT32 TextX, TextY;
  INT32 IconX, IconY;
  UINT32 IconImage;
  UINT32 TimerId;
  INT32 Timeout;  // seconds left, 0 none
  INT32 CustomCount;
  GUI_TEXT_REF CustomTexts[GUI_MSGBOX_MAX_CUSTOM];
  VOID *Content;  // list or table work data
  CHAR16 *SecondText;
  CHAR16 *ThirdText;
  CHAR8 *QrText;
  INT32 QrWidth, QrHeight;
  INT32 SecondX, SecondY, ThirdX, ThirdY, QrX, QrY;
};
static_assert(sizeof(GUI_MSGBOX_DATA) == 184);
static_assert(offsetof(GUI_MSGBOX_DATA, Flags) == 8);
static_assert(offsetof(GUI_MSGBOX_DATA, Result) == 12);
static_assert(offsetof(GUI_MSGBOX_DATA, CustomTexts) == 56);
static_assert(offsetof(GUI_MSGBOX_DATA, Content) == 120);
static_assert(offsetof(GUI_MSGBOX_DATA, QrWidth) == 152);

// The record a creator hands to CreateWindow for class GUI_CLASS_MESSAGE_BOX.
struct GUI_MSGBOX_INIT {
  GUI_DIALOG_DATA Dialog;
  GUI_MSGBOX_DATA Box;
};
static_assert(sizeof(GUI_MSGBOX_INIT) == 200);

// Choice list.
inline constexpr UINT32 GUI_CHOICE_DIALOG_ID = 0x8080;
inline constexpr UINT32 GUI_CHOICE_LIST_ID = 256;
inline constexpr UINT32 GUI_CHOICE_NOTE_ID = 4096;
inline constexpr INT32 GUI_CHOICE_MAX_ROWS = 24;

struct GUI_CHOICE_DATA {
  INT32 Selected;
  INT32 Count;
  GUI_TEXT_REF Note;
  GUI_TEXT_REF *Items;
};
static_assert(sizeof(GUI_CHOICE_DATA) == 24);

// Input dialogs.
inline constexpr UINT32 GUI_INPUT_DIALOG_ID = 0x8088;
inline constexpr UINT32 GUI_INPUT_FIELD_ID = 0x9988;
inline constexpr UINT32 GUI_DIALOG_OK_ID = 256;
inline constexpr UINT32 GUI_DIALOG_CANCEL_ID = 257;
inline constexpr UINT32 GUI_INPUT_NOTE_ID = 768;
inline constexpr UINT32 GUI_MULTI_LABEL_ID = 0x19371000;
inline constexpr UINT32 GUI_MULTI_EDIT_ID = 0x19372000;
inline constexpr INT32 GUI_INPUT_MAX_CHOICES = 16;

struct GUI_INPUT_DATA {
  CHAR16 *Buffer;   // the caller's
  CHAR16 *Work;     // MaxChars + 1 characters
  CHAR16 *Choices;  // consecutive strings ended by an empty one; NULL none
  UINT32 MaxChars;
  UINT32 Reserved;
  GUI_TEXT_REF Note;
  BOOLEAN Password;
  UINT8 Reserved2[7];
};
static_assert(sizeof(GUI_INPUT_DATA) == 48);

struct GUI_INPUT_FIELD {
  GUI_TEXT_REF Label;
  CHAR16 *Text;  // edited in place when the dialog is accepted
  UINT32 MaxChars;
  UINT8 Password;
  UINT8 ReadOnly;
  UINT8 DigitsOnly;
  UINT8 Reserved;
};
static_assert(sizeof(GUI_INPUT_FIELD) == 24);
static_assert(offsetof(GUI_INPUT_FIELD, MaxChars) == 16);

struct GUI_MULTI_INPUT_DATA {
  GUI_INPUT_FIELD *Fields;
  CHAR16 **WorkTexts;
  VOID *Block;  // the pointers and the work texts
  INT32 Count;
  BOOLEAN AllReadOnly;
  UINT8 Reserved[3];
};
static_assert(sizeof(GUI_MULTI_INPUT_DATA) == 32);

// Progress dialog.
inline constexpr UINT64 GUI_MSG_PROGRESS_SET_LINE = 1925;
inline constexpr UINT64 GUI_MSG_PROGRESS_DONE = 1926;
inline constexpr UINT64 GUI_MSG_PROGRESS_SET_BUSY = 1927;
inline constexpr UINT64 GUI_MSG_PROGRESS_FINISHED = 1928;
inline constexpr UINT64 GUI_MSG_PROGRESS_RUN = 1929;
inline constexpr UINT64 GUI_MSG_PROGRESS_SET_LINES = 1930;
inline constexpr UINT64 GUI_MSG_PROGRESS_SET_LOG = 1931;
inline constexpr UINT64 GUI_MSG_PROGRESS_ADD_LOG = 1932;
inline constexpr UINT64 GUI_MSG_PROGRESS_SET_TEXT_BLOCKS = 1933;
inline constexpr UINT32 GUI_PROGRESS_DIALOG_ID = 0x80FD;
inline constexpr UINT32 GUI_PROGRESS_BAR_ID = 0x809A;
inline constexpr UINT32 GUI_PROGRESS_BUTTON_ID = 0x809B;
inline constexpr UINT32 GUI_PROGRESS_LOG_ID = 0x809C;
inline constexpr INT32 GUI_PROGRESS_LINES = 8;
inline constexpr INT32 GUI_PROGRESS_LINE_CHARS = 256;
inline constexpr INT32 GUI_PROGRESS_LOG_RING = 1024;
// Window value of a progress dialog.
inline constexpr UINT64 GUI_PROGRESS_IDLE = 0;
inline constexpr UINT64 GUI_PROGRESS_DONE = 1;
inline constexpr UINT64 GUI_PROGRESS_CANCELLED = 2;
inline constexpr UINT64 GUI_PROGRESS_RUNNING = 3;

// One step of a progress dialog's work.
using GUI_PROGRESS_WORKER = VOID(EFIAPI *)(GUI_WINDOW *Dialog, VOID *Context);

struct GUI_PROGRESS_DATA {
  GUI_WINDOW *Owner;
  GUI_TEXT_REF UpperText;
  INT32 UpperCount;
  INT32 Align;  // low nibble 1 left, 2 right, else centred
  CHAR16 *UpperLines;  // GUI_PROGRESS_LINES x GUI_PROGRESS_LINE_CHARS
  INT32 LogMax;
  INT32 LogVisible;
  CHAR16 *Log;  // GUI_PROGRESS_LOG_RING x GUI_PROGRESS_LINE_CHARS, made once
  GUI_PROGRESS_WORKER Worker;
  VOID *Context;
  BOOLEAN RunByRunner;
  UINT8 Reserved[7];
  GUI_TEXT_REF LowerText;
  INT32 LowerCount;
  INT32 LowerTop;
  CHAR16 *LowerLines;
  GUI_TEXT_REF BarText;
  INT32 LogIndex;
  UINT32 Reserved2;
};
static_assert(sizeof(GUI_PROGRESS_DATA) == 112);
static_assert(offsetof(GUI_PROGRESS_DATA, Worker) == 48);
static_assert(offsetof(GUI_PROGRESS_DATA, LowerText) == 72);

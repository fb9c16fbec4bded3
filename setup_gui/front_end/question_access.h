// The question access layer: the engine's page and control records read through one set of
// accessors, and the operations that address a shown question by its key, describe it,
// read its value and write it back through the engine's control functions.
#pragma once

#include <cstddef>

#include "setup_gui/gui_window.h"
#include "toolkit/gui_seams.h"
#include "uefi/hii.h"

namespace setup_gui {

// Entries of the engine's page data block (table 1), reached through the offset list of
// table 2 (count, then one byte offset per page). A record ends in its UINT32 control
// offsets, so the next one may start at any 4-byte boundary: the struct asks for no more.
#pragma pack(push, 4)
struct SETUP_PAGE_RECORD {
  EFI_HII_HANDLE HiiHandle;
  UINT16 Reserved8;
  UINT16 PageId;
  UINT16 Reserved12;
  UINT16 TitleId;
  UINT8 Reserved16[12];
  UINT32 ControlCount;  // then ControlCount UINT32 offsets into the control block
};
#pragma pack(pop)
static_assert(alignof(SETUP_PAGE_RECORD) == 4);
static_assert(offsetof(SETUP_PAGE_RECORD, PageId) == 10);
static_assert(offsetof(SETUP_PAGE_RECORD, TitleId) == 14);
static_assert(offsetof(SETUP_PAGE_RECORD, ControlCount) == 28);
static_assert(sizeof(SETUP_PAGE_RECORD) == 32);

// 64-byte records of the engine's control block (table 3).
struct SETUP_CONTROL_RECORD {
  EFI_HII_HANDLE HiiHandle;
  UINT32 VarStore;
  UINT16 QuestionId;
  UINT8 Reserved14[6];
  UINT16 Type;
  UINT16 PageIndex;
  UINT16 TargetPage;
  UINT16 Reserved26;
  UINT8 Flags;
  UINT8 RefreshInterval;  // 100 ms units
  UINT16 Reserved30;
  UINT16 HelpId;
  UINT8 Reserved34[6];
  const UINT8 *Ifr;  // UINT16 at byte 10: offset of the question in its store
  UINT64 SubtypeArgument;
  UINT8 Reserved56[8];
};
static_assert(offsetof(SETUP_CONTROL_RECORD, VarStore) == 8);
static_assert(offsetof(SETUP_CONTROL_RECORD, QuestionId) == 12);
static_assert(offsetof(SETUP_CONTROL_RECORD, Type) == 20);
static_assert(offsetof(SETUP_CONTROL_RECORD, PageIndex) == 22);
static_assert(offsetof(SETUP_CONTROL_RECORD, TargetPage) == 24);
static_assert(offsetof(SETUP_CONTROL_RECORD, Flags) == 28);
static_assert(offsetof(SETUP_CONTROL_RECORD, RefreshInterval) == 29);
static_assert(offsetof(SETUP_CONTROL_RECORD, HelpId) == 32);
static_assert(offsetof(SETUP_CONTROL_RECORD, Ifr) == 40);
static_assert(offsetof(SETUP_CONTROL_RECORD, SubtypeArgument) == 48);
static_assert(sizeof(SETUP_CONTROL_RECORD) == 64);
inline constexpr UINTN SETUP_IFR_VAR_OFFSET = 10;

// The engine's statement object (its live question), as far as the setup program reads it.
struct SETUP_STATEMENT {
  VOID *Methods;
  UINT8 Reserved8[24];
  SETUP_CONTROL_RECORD Control;  // 32: a copy of the control record
  UINT8 Reserved96[16];
  // The statement's state bytes lie in the record itself, from 112 on: the selection mark,
  // the edit mode (the row has the focus; a handler of the engine also runs with it set,
  // which is why the engine calls it the busy byte), the typing mark (text is being typed
  // into the numeric editor) and the hold of a multi-line text.
  UINT8 SelectionMark;  // 112: low byte of every column's flags
  UINT8 Reserved113;
  UINT8 EditMode;  // 114
  UINT8 Typing;    // 115
  UINT8 FormatHold;  // 116: a multi-line text is not formatted while it is set
  UINT8 Reserved117[3];
  union {
    CHAR16 *TextBuffer;  // 120: display text of numerics and strings
    struct {
      UINT8 Reserved120[3];
      UINT8 LinkKind;  // 123: 2 "EXEC" link (submenus)
    };
  };
  UINT8 Reserved128[32];
  UINT64 Minimum;  // 160: numeric limits and current value
  UINT64 Maximum;
  UINT64 Current;
};
static_assert(offsetof(SETUP_STATEMENT, Control) == 32);
static_assert(offsetof(SETUP_STATEMENT, Control) + offsetof(SETUP_CONTROL_RECORD, Ifr) == 72);
static_assert(offsetof(SETUP_STATEMENT, Control) + offsetof(SETUP_CONTROL_RECORD, Type) == 52);
static_assert(offsetof(SETUP_STATEMENT, SelectionMark) == 112);
static_assert(offsetof(SETUP_STATEMENT, EditMode) == 114);
static_assert(offsetof(SETUP_STATEMENT, Typing) == 115);
static_assert(offsetof(SETUP_STATEMENT, FormatHold) == 116);
static_assert(offsetof(SETUP_STATEMENT, TextBuffer) == 120);
static_assert(offsetof(SETUP_STATEMENT, LinkKind) == 123);
inline constexpr UINTN SETUP_STATEMENT_TEXT_CHARS = 64;
static_assert(offsetof(SETUP_STATEMENT, Minimum) == 160);
static_assert(offsetof(SETUP_STATEMENT, Current) == 176);
static_assert(sizeof(SETUP_STATEMENT) == 184);

// A frame of the engine's live page; the statement frame is the first of kind 0.
struct SETUP_STATEMENT_FRAME {
  UINT8 Reserved0[32];
  UINT32 Kind;
  UINT8 Reserved36[20];
  UINT32 PageIndex;
  UINT32 StatementCount;
  UINT32 Reserved64;
  INT32 FocusedRow;  // -1 none
  SETUP_STATEMENT **Statements;
  UINT8 Reserved80[12];
  INT32 TopRow;
  UINT8 Reserved96[8];
};
static_assert(offsetof(SETUP_STATEMENT_FRAME, Kind) == 32);
static_assert(offsetof(SETUP_STATEMENT_FRAME, PageIndex) == 56);
static_assert(offsetof(SETUP_STATEMENT_FRAME, StatementCount) == 60);
static_assert(offsetof(SETUP_STATEMENT_FRAME, FocusedRow) == 68);
static_assert(offsetof(SETUP_STATEMENT_FRAME, Statements) == 72);
static_assert(offsetof(SETUP_STATEMENT_FRAME, TopRow) == 92);
static_assert(sizeof(SETUP_STATEMENT_FRAME) == 104);

// The engine's action record handed to a control class's HandleAction (+0x20) and to a
// statement's own method slot 4 (+0x20 of its method table): a copy of the page list's
// template, the kind at byte 8 (1 a key, 2 a refresh tick), the key's high and low halves at
// bytes 12 and 14 and a non-zero shift state at byte 16.
inline constexpr UINTN SETUP_ACTION_RECORD_SIZE = 48;
inline constexpr UINTN SETUP_CONTROL_CLASS_HANDLE_ACTION = 0x20;
inline constexpr UINTN SETUP_STATEMENT_METHOD_HANDLE_ACTION = 0x20;
// Method slots 6-8 the page view calls while it builds a statement's rows: 6 (Statement, 1)
// answers 0 when the statement takes the focus (then 6 (Statement, 0)), 7 (Statement, 0, row
// index) tells it its row, 8 (Statement, 80, 1) its row style.
inline constexpr UINTN SETUP_STATEMENT_METHOD_FOCUS = 0x30, SETUP_STATEMENT_METHOD_SET_ROW = 0x38,
                       SETUP_STATEMENT_METHOD_ROW_STYLE = 0x40;
using SETUP_STATEMENT_FOCUS_QUERY = UINTN(EFIAPI *)(SETUP_STATEMENT *Statement, UINTN Query);
using SETUP_STATEMENT_ROW_CALL = VOID(EFIAPI *)(SETUP_STATEMENT *Statement, UINTN Argument, UINTN Value);
inline constexpr UINT16 SETUP_ACTION_KIND_KEY = 1, SETUP_ACTION_KIND_REFRESH = 2;
inline constexpr UINTN SETUP_ACTION_KIND_BYTE = 8, SETUP_ACTION_KEY_HIGH_BYTE = 12,
                       SETUP_ACTION_KEY_LOW_BYTE = 14, SETUP_ACTION_SHIFT_BYTE = 16;
using SETUP_HANDLE_ACTION = EFI_STATUS(EFIAPI *)(SETUP_STATEMENT *Statement, VOID *ActionRecord);
// Control-class tables that serve the handlers.
inline constexpr UINTN SETUP_CLASS_TABLE_SUBMENU = 31, SETUP_CLASS_TABLE_STRING = 18,
                       SETUP_CLASS_TABLE_PASSWORD = 28, SETUP_CLASS_TABLE_ACTION = 34;

// Control types of the engine.
inline constexpr UINT16 SETUP_CONTROL_SUBMENU = 1, SETUP_CONTROL_LABEL = 2, SETUP_CONTROL_TEXT = 3,
                        SETUP_CONTROL_DATE = 4, SETUP_CONTROL_TIME = 5, SETUP_CONTROL_ONE_OF = 6,
                        SETUP_CONTROL_MULTI_LINE = 8, SETUP_CONTROL_CHECK_BOX = 10,
                        SETUP_CONTROL_NUMERIC = 11, SETUP_CONTROL_STRING = 12,
                        SETUP_CONTROL_PASSWORD = 13, SETUP_CONTROL_ACTION = 27;
inline constexpr UINT16 SETUP_ACTION_SUBTYPE_HIDDEN = 11;

enum SETUP_ITEM_KIND : UINT32 {
  SETUP_ITEM_KIND_TEXT = 0,
  SETUP_ITEM_KIND_LABEL = 1,
  SETUP_ITEM_KIND_NUMERIC = 2,
  SETUP_ITEM_KIND_ONE_OF = 3,
  SETUP_ITEM_KIND_CHECK_BOX = 4,
  SETUP_ITEM_KIND_STRING = 5,
  SETUP_ITEM_KIND_SUBMENU = 6,
  SETUP_ITEM_KIND_ACTION = 7,
  SETUP_ITEM_KIND_DATE = 8,
  SETUP_ITEM_KIND_TIME = 9,
  SETUP_ITEM_KIND_NONE = 10,
};

// Page index << 16 | index among the page's shown controls; 0 is no question.
using SETUP_QUESTION_KEY = UINT32;
// Page id << 16 | prompt string id.
using SETUP_ITEM_ID = UINT32;

inline constexpr UINT64 SETUP_ITEM_FLAG_GRAYED = 1, SETUP_ITEM_FLAG_HIDDEN = 2,
                        SETUP_ITEM_FLAG_HIDDEN2 = 4, SETUP_ITEM_FLAG_REFRESHED = 8;

struct SETUP_ITEM_INFO {
  UINT64 Key;
  UINT32 Kind;
  UINT64 PromptId;
  UINT64 HelpId;
  UINT64 HiiHandle;
  UINT64 Flags;
};
static_assert(offsetof(SETUP_ITEM_INFO, PromptId) == 16);
static_assert(sizeof(SETUP_ITEM_INFO) == 48);

struct SETUP_ITEM_VALUE {
  UINT64 Key;
  UINT64 HiiHandle;
  UINT32 Kind;
  UINT64 Current;
  UINT64 Count;
  UINT64 Array1;
  UINT64 Array2;
  UINT64 Array3;
};
static_assert(offsetof(SETUP_ITEM_VALUE, Kind) == 16);
static_assert(offsetof(SETUP_ITEM_VALUE, Current) == 24);
static_assert(sizeof(SETUP_ITEM_VALUE) == 64);

// 40-byte option records of EngineGetOptionRecords; byte 32 = 1: shown grayed.
inline constexpr UINTN SETUP_OPTION_RECORD_SIZE = 40;
inline constexpr UINTN SETUP_OPTION_GRAYED_BYTE = 32;
inline constexpr UINT64 SETUP_TEXT_DISABLED = 0xF8003;
inline constexpr UINT64 SETUP_TEXT_ENABLED = 0xF8002;

// The value chooser a one-of, check box or numeric opens on Enter; NULL: not offered
// (InvokeControlHandler answers EFI_UNSUPPORTED for those kinds).
extern decltype(GUI_SEAMS::ShowValueChooser) &gShowValueChooser;

// TRUE while a host hook shows a dialog for the engine: question writes are refused.
extern BOOLEAN &gHostDialogOpen;

UINT32 ControlTypeToItemKind(const SETUP_CONTROL_RECORD *Control);
// The statement the key addresses in the engine's live page; NULL.
SETUP_STATEMENT *GetPageStatement(SETUP_QUESTION_KEY Key);
// Hands Action (scan code << 16 | character) to the engine's handler of the question's
// control class, on the question's page; a handler that moved to another page keeps it.
// The handler's status; EFI_NOT_FOUND; EFI_UNSUPPORTED for kinds without a handler.
EFI_STATUS InvokeControlHandler(SETUP_QUESTION_KEY Key, UINT32 Action);
// The same for a statement in hand: a view that holds its rows' statements reaches every
// row this way, also the first of page 0, whose key is 0 (no question). Its statuses, and
// EFI_NOT_FOUND for a NULL statement.
EFI_STATUS InvokeStatementHandler(SETUP_STATEMENT *Statement, UINT32 Action);
// Fills a SETUP_ACTION_RECORD_SIZE record: the page list's template (zeros without one),
// Kind, Action (scan code << 16 | character) and ShiftState.
VOID BuildActionRecord(UINT8 *Record, UINT16 Kind, UINT32 Action, UINT32 ShiftState);
// Hands an action record to the statement's own method slot 4 (the engine's per-statement
// handler). The method's status; EFI_INVALID_PARAMETER for a NULL statement; EFI_UNSUPPORTED
// when the statement has no method table or no slot 4.
EFI_STATUS InvokeStatementMethod(SETUP_STATEMENT *Statement, UINT16 Kind, UINT32 Action, UINT32 ShiftState);
// The addressed control (Next 0) or the record after it in its page (Next 1); NULL.
SETUP_CONTROL_RECORD *GetControlRecord(SETUP_QUESTION_KEY Key, UINT32 Next);
// Page index << 16 | shown controls of the page with PageId; 0 when there is none.
UINT32 GetPageItemRange(UINT16 PageId);
// The key of the question Id names; 0 when there is none.
SETUP_QUESTION_KEY FindItemKey(SETUP_ITEM_ID Id);
// EFI_SUCCESS; EFI_INVALID_PARAMETER (key 0, NULL); EFI_NOT_FOUND; EFI_COMPROMISED_DATA
// for a text control without its value record.
EFI_STATUS GetItemInfo(SETUP_QUESTION_KEY Key, SETUP_ITEM_INFO *Info);
// EFI_SUCCESS; EFI_INVALID_PARAMETER; EFI_NOT_FOUND; the engine's read or option status;
// EFI_OUT_OF_RESOURCES. Numeric values, limits and step keep all 64 bits.
EFI_STATUS GetItemValue(SETUP_QUESTION_KEY Key, SETUP_ITEM_VALUE *Value, BOOLEAN WithOptions);
// Writes a one-of, check box or numeric value. EFI_SUCCESS (also for kinds that are not
// written); EFI_INVALID_PARAMETER (NULL, an option index beyond the list, a numeric outside
// its limits); EFI_WRITE_PROTECTED while a host dialog is open; EFI_NOT_FOUND;
// EFI_UNSUPPORTED for no storage or storage wider than 8 bytes; the engine's status.
EFI_STATUS SetItemValue(GUI_WINDOW *Notify, SETUP_ITEM_VALUE *Value);
VOID FreeItemValue(SETUP_ITEM_VALUE *Value);
// Asks the question's driver to refresh it: RunQuestionCallback(handle, 1, 0, question id)
// of the driver-callback object, with the engine's in-callback state set meanwhile; a text
// control is refreshed through the value record that follows it. The callback's status
// (EFI_SUCCESS when it ran, whether or not the value changed); EFI_INVALID_PARAMETER (no
// control, no value record, a host dialog open); EFI_UNSUPPORTED (question id 0, no callback).
EFI_STATUS RefreshItem(SETUP_QUESTION_KEY Key);
// The first control over all pages that stores a journaled kind (date, time, one-of, check
// box, numeric, string, password) at VarStore and Offset, with a prompt and not hidden by
// access 1; NULL.
SETUP_CONTROL_RECORD *FindJournalControl(UINT32 VarStore, UINT32 Offset);
// The first control of Type over all pages in order; NULL when none.
SETUP_CONTROL_RECORD *FindFirstControl(UINT16 Type);
// The statement of the engine's live pages whose control stores a numeric at VarStore and
// Offset; NULL when none.
SETUP_STATEMENT *FindLiveNumeric(UINT32 VarStore, UINT32 Offset);
// The page record of a page index; NULL outside the engine's page list.
const SETUP_PAGE_RECORD *GetPageRecord(UINT32 PageIndex);
// The record of the first page with PageId; NULL when none.
const SETUP_PAGE_RECORD *FindPageRecord(UINT16 PageId);
// The prompt id of a control by its type; 0 without the engine's functions.
UINT16 GetControlPromptId(const SETUP_CONTROL_RECORD *Control);
// The engine's access of a control: 0 normal, 1 and 2 hidden, 3 grayed out.
UINT8 GetControlAccess(const SETUP_CONTROL_RECORD *Control);
// Engine string Id into Buffer (MaxChars 0: Buffer receives the allocated string).
// EFI_SUCCESS; EFI_INVALID_PARAMETER; EFI_NOT_FOUND.
EFI_STATUS GetItemString(EFI_STRING_ID Id, CHAR16 *Buffer, UINTN MaxChars, EFI_HII_HANDLE Handle);

}  // namespace setup_gui

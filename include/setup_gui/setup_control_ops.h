// SETUP_CONTROL_OPS (engine table 46): the setup engine's control functions, called without
// an interface pointer. Control is a SETUP_CONTROL_RECORD, Ifr the control's opcode; the
// members the setup program does not call are reserved.
#pragma once

#include <cstddef>

#include "uefi/uefi_base.h"

// VarStore is the index of the store in the engine's varstore table.
using SETUP_ENGINE_VARSTORE_ACCESS = EFI_STATUS(EFIAPI *)(UINTN VarStore, UINTN Offset,
                                                          UINTN Size, VOID *Buffer);
using SETUP_ENGINE_SET_VARIABLE = EFI_STATUS(EFIAPI *)(const CHAR16 *Name, const EFI_GUID *Guid,
                                                       UINT32 Attributes, const VOID *Data,
                                                       UINTN Size);

// Option records of a one-of (40 bytes each; byte 32 = 1: shown grayed).
using SETUP_ENGINE_GET_OPTION_RECORDS = EFI_STATUS(EFIAPI *)(const VOID *Control, VOID *Records,
                                                             UINT16 Count);
// Allocated string-id and value arrays of Count options (the caller frees both).
using SETUP_ENGINE_GET_OPTION_LIST = EFI_STATUS(EFIAPI *)(const VOID *Control, VOID **A,
                                                          UINT16 **StringIds, UINT64 **Values,
                                                          UINT16 *Count, VOID **B, VOID **C);
using SETUP_ENGINE_RUN_CALLBACK = EFI_STATUS(EFIAPI *)(const VOID *Control, UINT16 QuestionId,
                                                       UINTN Zero, UINTN One);

// Characters EngineFormatDateField writes at most, the terminator included.
inline constexpr UINTN SETUP_DATE_FIELD_CHARS = 21;

struct SETUP_CONTROL_OPS {
  SETUP_ENGINE_VARSTORE_ACCESS EngineReadConversionSource;                   // 0x0
  SETUP_ENGINE_VARSTORE_ACCESS EngineWriteVariable;                          // 0x8
  SETUP_ENGINE_VARSTORE_ACCESS EngineReadVariable;                           // 0x10
  VOID *Reserved18[3];                                                       // 0x18..0x28
  SETUP_ENGINE_SET_VARIABLE EngineSetVariable;                               // 0x30
  // Weekday of a date record (UINT16 year, UINT8 month, UINT8 day): 0 Sunday .. 6.
  UINTN(EFIAPI *EngineGetWeekday)(const VOID *Date);                         // 0x38
  // Allocated Size-byte storage form of a password (the caller frees it); NULL.
  VOID *(EFIAPI *EngineEncodePassword)(const CHAR16 *Password, UINTN Size);  // 0x40
  UINT64(EFIAPI *EngineParseNumber)(const CHAR16 *Text, UINT8 Base);         // 0x48
  // Decimal text of one date or time field (at least two digits) into Out, which holds
  // SETUP_DATE_FIELD_CHARS characters.
  VOID(EFIAPI *EngineFormatDateField)(UINTN Value, CHAR16 *Out);             // 0x50
  VOID *Reserved58[2];                                                       // 0x58..0x60
  UINTN(EFIAPI *EngineGetValueSize)(const VOID *Control);                    // 0x68
  UINT8(EFIAPI *EngineGetAccess)(const VOID *Control);                       // 0x70
  VOID *Reserved78[2];                                                       // 0x78..0x80
  UINT16(EFIAPI *EngineGetPromptId)(const VOID *Ifr);                        // 0x88
  UINT64(EFIAPI *EngineGetMinimum)(const VOID *Ifr);                         // 0x90
  UINT64(EFIAPI *EngineGetMaximum)(const VOID *Ifr);                         // 0x98
  UINT64(EFIAPI *EngineGetStep)(const VOID *Ifr);                            // 0xA0
  SETUP_ENGINE_GET_OPTION_RECORDS EngineGetOptionRecords;                    // 0xA8
  UINT16(EFIAPI *EngineGetQuestionId)(const VOID *Control);                  // 0xB0
  UINT16(EFIAPI *EngineGetHelpId)(const VOID *Ifr);                          // 0xB8
  UINT16(EFIAPI *EngineGetLabelTextId)(const VOID *Ifr);                     // 0xC0
  UINT16(EFIAPI *EngineGetTextTwoId)(const VOID *Ifr);                       // 0xC8
  UINT16(EFIAPI *EngineGetTextPromptId)(const VOID *Ifr);                    // 0xD0
  SETUP_ENGINE_GET_OPTION_LIST EngineGetOptionList;                          // 0xD8
  VOID *ReservedE0[1];                                                       // 0xE0..0xE0
  BOOLEAN(EFIAPI *EngineHasCallback)(const VOID *Control);                   // 0xE8
  UINT16(EFIAPI *EngineGetVarOffset)(const VOID *Ifr);                       // 0xF0
  UINT16(EFIAPI *EngineGetVarWidth)(const VOID *Ifr);                        // 0xF8
  // The date (bytes 0-3: UINT16 year, month, day) or the time (bytes 4-6: hour, minute,
  // second) of a date or time question into the 7-byte record Out; Out is left as it was
  // when the question has neither.
  VOID(EFIAPI *EngineReadDateTime)(const VOID *Control, VOID *Out);          // 0x100
  VOID *Reserved108[1];                                                      // 0x108
  // Writes the display text of Value into the statement's text buffer.
  VOID(EFIAPI *EngineFormatNumeric)(VOID *Statement, UINT64 Value, BOOLEAN Display);  // 0x110
  // Moves *Cursor to the statement's next stepped value; *More FALSE past the maximum.
  VOID(EFIAPI *EngineNextValue)(UINT64 *Cursor, VOID *Statement, UINTN Base,
                                BOOLEAN *More);                              // 0x118
  BOOLEAN(EFIAPI *EngineCheckNumeric)(VOID *Statement, UINT64 *Value);       // 0x120
  // Typed input (an action record) for the numeric editor; Enter stores the typed text.
  EFI_STATUS(EFIAPI *EngineNumericInput)(VOID *Statement, VOID *Input);      // 0x128
  BOOLEAN(EFIAPI *EngineNeedsConversion)(const VOID *Statement, const VOID *Buffer);  // 0x130
  VOID *Reserved138[1];                                                      // 0x138
  UINT64(EFIAPI *EngineConvertValue)(const VOID *Control, const VOID *Buffer);  // 0x140
  VOID(EFIAPI *EnginePrepareNumeric)(const VOID *Control);                  // 0x148
  SETUP_ENGINE_RUN_CALLBACK EngineRunCallback;                               // 0x150
  VOID *(EFIAPI *EngineGetControlTarget)(const VOID *Control);              // 0x158
  EFI_STATUS(EFIAPI *EngineRemoveControl)(VOID *Frame, UINT32 Index);        // 0x160
  UINT32(EFIAPI *EngineAddControlRecord)(const VOID *Record, UINTN Size);    // 0x168
  EFI_STATUS(EFIAPI *EngineAttachFrame)(VOID *Frame, UINTN Kind, VOID *Page);  // 0x170
  VOID *Reserved178[2];                                                      // 0x178..0x180
  UINTN(EFIAPI *EngineGetDateOrder)();                                       // 0x188
  BOOLEAN(EFIAPI *EngineShowWeekday)();                                      // 0x190
  VOID *Reserved198[5];                                                      // 0x198..0x1B8
  // Moves the popup's selection by one: Direction 1 up, 2 down.
  VOID(EFIAPI *EngineMovePopup)(VOID *Popup, VOID *Input, UINTN Direction);  // 0x1C0
  VOID *Reserved1C8[5];                                                      // 0x1C8..0x1E8
  EFI_STATUS(EFIAPI *EnginePrepareExit)(UINTN Zero);                         // 0x1F0
  VOID *Reserved1F8[4];                                                      // 0x1F8..0x210
  UINT16(EFIAPI *EngineGetActionSubtype)(UINT64 Argument, const VOID *Ifr);  // 0x218
  // Bit 0 user, bit 1 administrator password installed.
  UINT32(EFIAPI *EngineGetInstalledPasswords)();                             // 0x220
  // The passwords (same bits) that Password matches.
  UINT32(EFIAPI *EngineVerifyPassword)(const CHAR16 *Password);              // 0x228
};
static_assert(offsetof(SETUP_CONTROL_OPS, EngineReadConversionSource) == 0x0);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineWriteVariable) == 0x8);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineReadVariable) == 0x10);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineSetVariable) == 0x30);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineGetWeekday) == 0x38);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineEncodePassword) == 0x40);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineFormatDateField) == 0x50);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineReadDateTime) == 0x100);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineShowWeekday) == 0x190);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineParseNumber) == 0x48);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineGetValueSize) == 0x68);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineGetAccess) == 0x70);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineGetPromptId) == 0x88);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineGetMinimum) == 0x90);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineGetMaximum) == 0x98);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineGetStep) == 0xA0);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineGetOptionRecords) == 0xA8);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineGetQuestionId) == 0xB0);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineGetHelpId) == 0xB8);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineGetLabelTextId) == 0xC0);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineGetTextTwoId) == 0xC8);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineGetTextPromptId) == 0xD0);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineGetOptionList) == 0xD8);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineHasCallback) == 0xE8);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineGetVarOffset) == 0xF0);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineGetVarWidth) == 0xF8);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineFormatNumeric) == 0x110);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineNextValue) == 0x118);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineCheckNumeric) == 0x120);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineNumericInput) == 0x128);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineRunCallback) == 0x150);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineMovePopup) == 0x1C0);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineNeedsConversion) == 0x130);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineConvertValue) == 0x140);
static_assert(offsetof(SETUP_CONTROL_OPS, EnginePrepareNumeric) == 0x148);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineRunCallback) == 0x150);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineGetControlTarget) == 0x158);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineAddControlRecord) == 0x168);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineAttachFrame) == 0x170);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineGetDateOrder) == 0x188);
static_assert(offsetof(SETUP_CONTROL_OPS, EnginePrepareExit) == 0x1F0);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineGetActionSubtype) == 0x218);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineGetInstalledPasswords) == 0x220);
static_assert(offsetof(SETUP_CONTROL_OPS, EngineVerifyPassword) == 0x228);
static_assert(sizeof(SETUP_CONTROL_OPS) == 0x230);

// The engine objects through which the setup program adds pages and statements: the page
// factory (table 12), the page operations (table 14), the "EXEC" action table (table 73),
// the page-GUID table, the page-data commands and the engine statement's flag word and
// class byte that the page builder and favorites keep. Members are called without an
// interface pointer.
#pragma once

#include <cstddef>

#include "uefi/uefi_base.h"

inline constexpr UINTN SETUP_TABLE_PAGE_FACTORY = 12;
// The page layout script: the request's Param1 and Param2 point at the custom string count
// (UINT32) and the custom string array (CHAR16 **) the engine fills; Result is the script
// (8-byte records ending with Op -1), 0 or GUI_RESULT_NOT_HANDLED for none.
inline constexpr UINT64 SETUP_REQUEST_LAYOUT_SCRIPT = 0x20B10;
struct SETUP_LAYOUT_RECORD {
  INT16 Op;
  INT16 A1;
  INT16 A2;
  INT16 A3;
};
static_assert(sizeof(SETUP_LAYOUT_RECORD) == 8);
inline constexpr UINTN SETUP_TABLE_EXEC_ACTIONS = 73;

// Creates a page object from a 2088-byte page record (page id at 10, title at 14, page
// index at 16) and appends it to the page list; 0 on success.
using SETUP_CREATE_PAGE = UINTN(EFIAPI *)(VOID *PageList, VOID *PageRecord);
struct SETUP_PAGE_FACTORY {
  SETUP_CREATE_PAGE CreatePage;
};
static_assert(sizeof(SETUP_PAGE_FACTORY) == 8);

// Adds a statement holding a copy of a 64-byte control record at the end of a statement
// frame; the new statement or NULL.
using SETUP_ADD_STATEMENT = VOID *(EFIAPI *)(VOID *Frame, const VOID *ControlRecord);
using SETUP_PREPARE_FRAME = VOID(EFIAPI *)(VOID *Frame);
struct SETUP_PAGE_OPS {
  SETUP_ADD_STATEMENT AddStatement;  // +0x00
  SETUP_PREPARE_FRAME PrepareFrame;  // +0x08
  SETUP_PREPARE_FRAME BindFrame;     // +0x10
};
static_assert(offsetof(SETUP_PAGE_OPS, BindFrame) == 0x10);

// Zero-ended records of table 73.
struct SETUP_EXEC_ACTION {
  UINT16 Id;
  UINT8 Reserved2[6];
  UINT64 Function;
  UINT64 Argument;
};
static_assert(offsetof(SETUP_EXEC_ACTION, Function) == 8);
static_assert(sizeof(SETUP_EXEC_ACTION) == 24);

// A record of the page-GUID table (value 6; 8 records of 32 bytes).
struct SETUP_PAGE_GUID_RECORD {
  EFI_GUID Guid;
  UINT16 PageId;
  UINT8 Reserved18[6];
  UINT64 HiiHandle;
};
static_assert(offsetof(SETUP_PAGE_GUID_RECORD, PageId) == 16);
static_assert(offsetof(SETUP_PAGE_GUID_RECORD, HiiHandle) == 24);
static_assert(sizeof(SETUP_PAGE_GUID_RECORD) == 32);
inline constexpr UINTN SETUP_PAGE_GUID_TABLE_RECORDS = 8;

// HostGetValue: the page-GUID table; the sizes of the five parts of the page data block
// (part 0 holds the page records, the others are copied as they are).
inline constexpr UINTN SETUP_VALUE_PAGE_GUID_TABLE = 6;
inline constexpr UINTN SETUP_VALUE_PAGE_DATA_PART0 = 47;
inline constexpr UINTN SETUP_PAGE_DATA_PARTS = 5;
// HostSendCommand: prepare frames for attaching; flag the page-GUID table as the
// setup program's; take a new page-GUID table; its record count; the new sizes of parts
// 0-4 (47-51); the new block (its size is the sum of the parts) and offset list, which the
// engine owns from then on.
inline constexpr UINTN SETUP_COMMAND_PREPARE_ATTACH = 4;
inline constexpr UINTN SETUP_COMMAND_PAGE_GUID_OWNED = 5;
inline constexpr UINTN SETUP_COMMAND_SET_PAGE_GUID_TABLE = 6;
inline constexpr UINTN SETUP_COMMAND_SET_PAGE_GUID_COUNT = 7;
inline constexpr UINTN SETUP_COMMAND_SET_PAGE_PART0 = 47;  // + part
inline constexpr UINTN SETUP_COMMAND_SET_PAGE_DATA = 57;
inline constexpr UINTN SETUP_COMMAND_SET_PAGE_OFFSETS = 58;    // Argument: offset list

// The engine statement's bytes the setup program keeps: the class byte (class 7 is never a
// favorite, class 1 uses the remembered key) and the flag word (bit 1 favorite mark, bit 2
// hidden, bit 3 a copy, bits 8-17 a copy's home page, bits 20 and up the position in its
// list at the last collection). Both lie clear of the engine's own fields (the text-buffer
// pointer at 120-127, the time record pointer at 136).
inline constexpr UINTN SETUP_STATEMENT_CLASS_BYTE = 132;
inline constexpr UINTN SETUP_STATEMENT_FLAG_WORD = 128;
inline constexpr UINT32 SETUP_STATEMENT_FLAG_MARK = 1u << 1;
inline constexpr UINT32 SETUP_STATEMENT_FLAG_HIDDEN = 1u << 2;
inline constexpr UINT32 SETUP_STATEMENT_FLAG_COPY = 1u << 3;
inline constexpr UINT32 SETUP_STATEMENT_HOME_SHIFT = 8;
inline constexpr UINT32 SETUP_STATEMENT_HOME_MASK = 0x3FFu << SETUP_STATEMENT_HOME_SHIFT;
inline constexpr UINT32 SETUP_STATEMENT_POSITION_SHIFT = 20;

// SPD_PROVIDER_TABLE (setup engine table 71): the memory modules' timing profiles as columns
// of item values, and the write of a writable column into a module's SPD.
#pragma once

#include <cstddef>

#include "uefi/uefi_base.h"

inline constexpr UINTN SETUP_TABLE_SPD_PROVIDER = 71;

inline constexpr UINTN SPD_COLUMN_NAME_CHARS = 16;  // with the terminator
inline constexpr UINTN SPD_COLUMN_VALUE_OFFSET = 40;
inline constexpr UINTN SPD_COLUMN_RECORD_SIZE = 200;
// Item values a column record holds: (200 - 40) / 8.
inline constexpr UINTN SPD_COLUMN_VALUE_COUNT = (SPD_COLUMN_RECORD_SIZE - SPD_COLUMN_VALUE_OFFSET) / 8;
inline constexpr UINT8 SPD_COLUMN_WRITABLE = 1u << 1;
inline constexpr UINT64 SPD_ITEM_STEPPED = 0;
inline constexpr UINT64 SPD_ITEM_LIST = 1;

#pragma pack(push, 1)
struct SPD_COLUMN_RECORD {
  CHAR16 Name[SPD_COLUMN_NAME_CHARS];
  UINT8 Flags;
  UINT8 Reserved[7];
  UINT64 Value[SPD_COLUMN_VALUE_COUNT];  // item m; 0 rate, 1-3 the first three timings
};

struct SPD_ITEM_RECORD {
  CHAR16 Name[32];
  UINT64 Kind;
  INT64 Minimum;
  INT64 Maximum;
  INT64 Step;
  UINT64 Decimals;
  UINT32 AllowedCount;
  UINT32 Reserved;
  UINT32 *Allowed;
};
#pragma pack(pop)
static_assert(sizeof(SPD_COLUMN_RECORD) == SPD_COLUMN_RECORD_SIZE);
static_assert(offsetof(SPD_COLUMN_RECORD, Flags) == 32 && offsetof(SPD_COLUMN_RECORD, Value) == 40);
static_assert(sizeof(SPD_ITEM_RECORD) == 120);
static_assert(offsetof(SPD_ITEM_RECORD, Kind) == 64 && offsetof(SPD_ITEM_RECORD, Step) == 88 &&
              offsetof(SPD_ITEM_RECORD, AllowedCount) == 104 && offsetof(SPD_ITEM_RECORD, Allowed) == 112);

typedef VOID(EFIAPI *SPD_PROGRESS)(UINT32 Percent);

struct SPD_PROVIDER_TABLE {
  EFI_STATUS(EFIAPI *SpdGetCounts)(UINT64 *Columns, UINT64 *Items);                           // +0x00
  EFI_STATUS(EFIAPI *SpdGetItem)(UINT32 Index, SPD_ITEM_RECORD *Item);                         // +0x08
  EFI_STATUS(EFIAPI *SpdGetColumn)(UINT32 Index, SPD_COLUMN_RECORD *Column);                   // +0x10
  // EFI_NOT_READY when the module's SPD is write-protected.
  EFI_STATUS(EFIAPI *SpdWriteColumn)(UINT32 Column, SPD_COLUMN_RECORD *Record, SPD_PROGRESS Progress);  // +0x18
};
static_assert(sizeof(SPD_PROVIDER_TABLE) == 0x20);

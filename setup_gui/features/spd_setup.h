// The SPD setup window's model: the provider's columns and items (bounded to what a column
// record holds), the value cells of the writable columns with their snapping, copying from
// read-only columns, the "Set" write with its progress, the performance index and the
// ranking the chart shows.
#pragma once

#include "setup_gui/spd_provider_table.h"

namespace setup_gui {

inline constexpr UINT32 SPD_COLUMN_MAX = 64;
inline constexpr UINT32 SPD_ALLOWED_MAX = 256;
inline constexpr UINT32 SPD_RATE_SLOTS = 28;
inline constexpr UINT32 SPD_NO_PROFILE = 0xFFFFFFFF;

struct SPD_SETUP_MODEL {
  SPD_PROVIDER_TABLE *Table;
  UINT32 Columns;
  UINT32 Items;  // at most SPD_COLUMN_VALUE_COUNT
  SPD_COLUMN_RECORD Column[SPD_COLUMN_MAX];
  SPD_ITEM_RECORD Item[SPD_COLUMN_VALUE_COUNT];
  UINT32 AllowedFirst[SPD_COLUMN_VALUE_COUNT];  // list items: leading zero values skipped
  UINT32 ColumnCrc[SPD_COLUMN_MAX];
  UINT32 ItemCrc[SPD_COLUMN_VALUE_COUNT];
  UINT64 Cell[SPD_COLUMN_MAX][SPD_COLUMN_VALUE_COUNT];  // writable columns' cells
  BOOLEAN Ticked[SPD_COLUMN_MAX];
  UINT32 SourceList[SPD_COLUMN_MAX + 1];  // entry 0 "Clear", then read-only columns
  UINT32 SourceCount;
  UINT32 Source[SPD_COLUMN_MAX];          // the copy-source entry chosen per column
  // Ranking.
  UINT32 Ranked;
  UINT32 Order[SPD_COLUMN_MAX];  // highest index first
  UINT64 Index[SPD_COLUMN_MAX];
  INT64 IndexLow, IndexHigh, RateLow, RateHigh;
  UINT32 Slot[SPD_RATE_SLOTS];   // column in each rate slot, SPD_NO_PROFILE when free
  BOOLEAN Writing;               // inside SpdWriteColumn: the window must stay
};

// The performance index of a column: 0 for rate 0; loose timings give at least 3200
// (the sum never wraps).
UINT64 PerformanceIndex(const SPD_COLUMN_RECORD *Column);

// Reads the counts and every record. EFI_SUCCESS; EFI_UNSUPPORTED without a table; the
// provider's status.
EFI_STATUS SpdModelLoad(SPD_SETUP_MODEL *Model, SPD_PROVIDER_TABLE *Table);
BOOLEAN SpdColumnWritable(const SPD_SETUP_MODEL *Model, UINT32 Column);
// The value a cell of Item takes for Value: list items the nearest allowed value (ties to
// the lower), stepped items lowered onto minimum + a multiple of the step (a step of 0
// leaves the value); 0, an empty cell, stays 0.
UINT64 SpdSnapValue(const SPD_SETUP_MODEL *Model, UINT32 Item, UINT64 Value);
// Sets a writable column's cell (snapped). EFI_SUCCESS; EFI_NOT_FOUND for no such cell.
EFI_STATUS SpdSetCell(SPD_SETUP_MODEL *Model, UINT32 Column, UINT32 Item, UINT64 Value);
// "+" (Up) or "-" on a cell: list items move to the next or previous allowed value, stepped
// items by their step, both held to the item's range. EFI_SUCCESS; EFI_NOT_FOUND.
EFI_STATUS SpdStepCell(SPD_SETUP_MODEL *Model, UINT32 Column, UINT32 Item, BOOLEAN Up);
// Copy-source entry Entry of Column chosen: 0 clears the cells, others copy that read-only
// column's values. EFI_SUCCESS; EFI_NOT_FOUND.
EFI_STATUS SpdCopySource(SPD_SETUP_MODEL *Model, UINT32 Column, UINT32 Entry);
// Each writable column's copy source as the settings remember it (the slot holding the
// column's name CRC, its high half the source's); "Clear" without a match.
VOID SpdPreselectSources(SPD_SETUP_MODEL *Model);
// Ranks the ticked columns (writable ones at rate 0 take their cells first, and stay
// unticked while still at rate 0).
VOID SpdRankProfiles(SPD_SETUP_MODEL *Model);
// Top of the chart bar of a profile with Index, for an axis at AxisY and bars of at most
// Height design units (a zero index range draws no bar above the axis).
INT32 SpdChartBarTop(const SPD_SETUP_MODEL *Model, UINT64 Index, INT32 AxisY, INT32 Height);
// "Set": the column's cells written into its SPD with progress. EFI_SUCCESS;
// EFI_ALREADY_STARTED while a write is running; EFI_NOT_FOUND; EFI_NOT_READY when
// write-protected; the provider's status. Re-ranks and records the source in the settings.
EFI_STATUS SpdSetColumn(SPD_SETUP_MODEL *Model, UINT32 Column);

// SPD profile files: "SPD$", CRC-32 of the records, 16-byte records {column name CRC, item
// name CRC, value}. Size of the file image of the writable columns.
UINTN SpdProfileFileSize(const SPD_SETUP_MODEL *Model);
// Builds the file into Out (SpdProfileFileSize bytes). Returns the bytes written.
UINTN SpdBuildProfileFile(const SPD_SETUP_MODEL *Model, UINT8 *Out);
// Takes a file's records into the matching cells. EFI_SUCCESS; EFI_COMPROMISED_DATA (magic,
// or shorter than the header); EFI_CRC_ERROR; EFI_BAD_BUFFER_SIZE (longer than the model's
// cells or not whole records).
EFI_STATUS SpdApplyProfileFile(SPD_SETUP_MODEL *Model, const UINT8 *File, UINTN Size);
// The save and load buttons' flow. EFI_SUCCESS; EFI_ABORTED; the failure reported.
EFI_STATUS SaveLoadSpdProfile(SPD_SETUP_MODEL *Model, BOOLEAN Save);

}  // namespace setup_gui

// Quick access: the settings' list of up to 15 question ids resolved into the cells the
// option widgets are made in (with one reset to the engine's defaults per run for an id
// that no longer resolves), and the order editor's model: the list merged with the
// defaults, drags between cells and the commit into the settings.
#pragma once

#include "front_end/question_access.h"
#include "setup_gui/setup_settings.h"

namespace setup_gui {

// What resolving answers after it reset the list to the defaults (the caller posts the
// rebuild request to the widgets' parent).
inline constexpr EFI_STATUS QUICK_ACCESS_STATUS_RESET = EFI_COMPROMISED_DATA;
inline constexpr UINT32 QUICK_ACCESS_STYLE_FLAG = 0x8000;  // of an id's low half
inline constexpr UINT32 QUICK_ACCESS_GAP = 16;             // units between cells
inline constexpr UINTN QUICK_ACCESS_MAX_ITEMS = 32;        // a group popup's
inline constexpr UINTN QUICK_ACCESS_ORDER_COLUMNS = 3;
inline constexpr UINTN QUICK_ACCESS_ORDER_ROWS = 5;

// Resets left before a bad id is skipped instead; 1 at the start of a run.
extern UINT32 &gQuickAccessRetries;
VOID ResetQuickAccessRetries();

struct QUICK_ACCESS_CELL {
  UINT32 Position;  // in the list: the widget id is 0xDC000000 + Position
  UINT32 Id;
  SETUP_QUESTION_KEY Key;
  INT32 X;
  INT32 Y;
  BOOLEAN Styled;  // bit 15 of the id
};

// Resolves Ids (at most IdCount, ended by 0) into at most MaxCount cells of Width x Height
// laid out row by row inside Left .. Right from (Left, Top). An id that does not resolve:
// while retries remain, the settings list is reset to the defaults (unless InGroup) and
// QUICK_ACCESS_STATUS_RESET is answered with no cells; else it is skipped. EFI_SUCCESS.
EFI_STATUS ResolveQuickAccessCells(const UINT32 *Ids, UINTN IdCount, UINTN MaxCount,
                                   BOOLEAN InGroup, INT32 Left, INT32 Top, INT32 Right,
                                   INT32 Width, INT32 Height, QUICK_ACCESS_CELL *Cells,
                                   UINTN *CellCount);

struct QUICK_ACCESS_ORDER {
  UINT32 Ids[SETUP_QUICK_ACCESS_COUNT];
  UINT32 Count;
  UINT32 Dragged;  // id, 0 none
  INT32 Source;    // cell, -1 none
};

// The editor's list: the settings list, with the resolving defaults it lacks appended
// when the two counts differ (up to 15), without the ids that do not resolve.
VOID PrepareQuickAccessOrder(QUICK_ACCESS_ORDER *Order);
// The cell under (X, Y) of a grid of 3 x 5 cells; -1 outside it or beyond the items.
INT32 QuickAccessCellAt(const QUICK_ACCESS_ORDER *Order, INT32 X, INT32 Y, INT32 CellWidth,
                        INT32 CellHeight);
// Starts dragging the item of Cell: FALSE for no item there.
BOOLEAN BeginQuickAccessDrag(QUICK_ACCESS_ORDER *Order, INT32 Cell);
// Drops the dragged item at Drop (-1 or beyond the items: the last cell); nothing moves
// when it is the source. The cell the item is in afterwards; -1 without a drag.
INT32 EndQuickAccessDrag(QUICK_ACCESS_ORDER *Order, INT32 Drop);
// On closing: TRUE when the edited order differs from the settings list at a position
// where both hold an id; the list is then replaced (the owner rebuilds, the settings are
// saved with the record). FALSE leaves the list untouched.
BOOLEAN CommitQuickAccessOrder(const QUICK_ACCESS_ORDER *Order);

}  // namespace setup_gui

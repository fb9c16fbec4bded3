// The list in the settings holds 15 ids with no 0 after a full list, and the engine's
// default list is zero-ended outside input: both are read at most 15 ids deep.
#include "front_end/quick_access.h"

#include "front_end/front_end_state.h"
#include "front_end/settings.h"
#include "library/base_memory.h"
#include "toolkit/host_services.h"

namespace setup_gui {

// Turns a zero-ended list of question ids into positioned cells and lets that list be reordered by
// dragging. Layout may answer a reset status instead of cells while the shared retry counter
// lasts. Reordering works on a copy: PrepareQuickAccessOrder fills it, QuickAccessCellAt maps a
// point to a cell, a Begin and End pair moves one id, and CommitQuickAccessOrder writes the result
// to gSettings.
UINT32 &gQuickAccessRetries = gFrontEndState.QuickAccessRetries;

namespace {

// Up to 15 ids of a zero-ended list into Ids; their count.
UINT32 ReadIds(const UINT32 *List, UINT32 *Ids) {
  UINT32 Count = 0;
  while (List != NULL && Count < SETUP_QUICK_ACCESS_COUNT && List[Count] != 0) {
    Ids[Count] = List[Count];
    Count++;
  }
  return Count;
}

// The style flag is stored inside the id, so it is masked off before the lookup.
BOOLEAN Resolves(UINT32 Id) { return FindItemKey(Id & ~QUICK_ACCESS_STYLE_FLAG) != 0; }

}  // namespace

VOID ResetQuickAccessRetries() { gQuickAccessRetries = 1; }

EFI_STATUS ResolveQuickAccessCells(const UINT32 *Ids, UINTN IdCount, UINTN MaxCount,
                                   BOOLEAN InGroup, INT32 Left, INT32 Top, INT32 Right,
                                   INT32 Width, INT32 Height, QUICK_ACCESS_CELL *Cells,
                                   UINTN *CellCount) {
  *CellCount = 0;
  INT32 X = Left, Y = Top;
  for (UINTN n = 0; Ids != NULL && n < IdCount && n < MaxCount && Ids[n] != 0; n++) {
    const SETUP_QUESTION_KEY Key = FindItemKey(Ids[n] & ~QUICK_ACCESS_STYLE_FLAG);
    if (Key == 0) {
      if (gQuickAccessRetries == 0) {
        // With the retries used up, an unresolved id is skipped and X stays put, so the next cell
        // closes the gap; Position still holds the list index.
        continue;
      }
      if (!InGroup) {
        LoadQuickAccessDefaults();
      }
      // Without this step, an id that still finds no question would bring the reset status on
      // every later pass.
      gQuickAccessRetries--;
      *CellCount = 0;
      return QUICK_ACCESS_STATUS_RESET;
    }
    QUICK_ACCESS_CELL &Cell = Cells[(*CellCount)++];
    Cell.Position = (UINT32)n;
    Cell.Id = Ids[n];
    Cell.Key = Key;
    Cell.X = X;
    Cell.Y = Y;
    Cell.Styled = (Ids[n] & QUICK_ACCESS_STYLE_FLAG) != 0;
    X += Width + (INT32)QUICK_ACCESS_GAP;
    // Only the left edge is tested, so a cell that starts before Right may extend past it.
    if (X >= Right) {
      X = Left;
      Y += Height + (INT32)QUICK_ACCESS_GAP;
    }
  }
  return EFI_SUCCESS;
}

VOID PrepareQuickAccessOrder(QUICK_ACCESS_ORDER *Order) {
  SetMem(Order, sizeof(*Order), 0);
  // 0 is a valid cell, so -1 marks that no drag is under way.
  Order->Source = -1;
  UINT32 Defaults[SETUP_QUICK_ACCESS_COUNT];
  UINT32 Current[SETUP_QUICK_ACCESS_COUNT];
  const UINT32 DefaultCount =
      ReadIds((const UINT32 *)HostValue(SETUP_VALUE_QUICK_ACCESS_DEFAULTS), Defaults);
  UINT32 Count = 0;
  for (; gSettings != NULL && Count < SETUP_QUICK_ACCESS_COUNT && gSettings->QuickAccess[Count] != 0;
       Count++) {
    Current[Count] = gSettings->QuickAccess[Count];
  }
  // Equal counts skip the merge, even when the ids differ. With 3 saved ids and 5 defaults, the
  // defaults not yet present are appended behind the saved ones.
  if (Count != DefaultCount) {
    for (UINT32 d = 0; d < DefaultCount && Count < SETUP_QUICK_ACCESS_COUNT; d++) {
      BOOLEAN Present = FALSE;
      for (UINT32 c = 0; c < Count && !Present; c++) {
        Present = Current[c] == Defaults[d];
      }
      if (!Present && Resolves(Defaults[d])) {
        Current[Count++] = Defaults[d];
      }
    }
  }
  for (UINT32 c = 0; c < Count; c++) {
    if (Resolves(Current[c])) {
      Order->Ids[Order->Count++] = Current[c];
    }
  }
}

INT32 QuickAccessCellAt(const QUICK_ACCESS_ORDER *Order, INT32 X, INT32 Y, INT32 CellWidth,
                        INT32 CellHeight) {
  // Division truncates toward zero, so without this test X = -5 would land in column 0.
  if (X < 0 || Y < 0 || CellWidth <= 0 || CellHeight <= 0) {
    return -1;
  }
  const INT32 Column = X / CellWidth, Row = Y / CellHeight;
  if (Column >= (INT32)QUICK_ACCESS_ORDER_COLUMNS || Row >= (INT32)QUICK_ACCESS_ORDER_ROWS) {
    return -1;
  }
  const INT32 Cell = Row * (INT32)QUICK_ACCESS_ORDER_COLUMNS + Column;
  return Cell < (INT32)Order->Count ? Cell : -1;
}

BOOLEAN BeginQuickAccessDrag(QUICK_ACCESS_ORDER *Order, INT32 Cell) {
  if (Cell < 0 || Cell >= (INT32)Order->Count || Order->Dragged != 0) {
    return FALSE;
  }
  Order->Source = Cell;
  Order->Dragged = Order->Ids[Cell];
  return TRUE;
}

INT32 EndQuickAccessDrag(QUICK_ACCESS_ORDER *Order, INT32 Drop) {
  if (Order->Dragged == 0 || Order->Source < 0) {
    return -1;
  }
  const INT32 Source = Order->Source;
  INT32 Target = Source;
  if (Drop != Source) {
    // A drop outside the filled cells moves the id to the end.
    Target = Drop < 0 || Drop >= (INT32)Order->Count ? (INT32)Order->Count - 1 : Drop;
    const UINT32 Id = Order->Ids[Source];
    // Closes the gap at Source, then opens one at Target: moving cell 0 of A B C D to 2 gives B C
    // D D, then B C A D.
    for (INT32 i = Source; i < (INT32)Order->Count - 1; i++) {
      Order->Ids[i] = Order->Ids[i + 1];
    }
    for (INT32 i = (INT32)Order->Count - 1; i > Target; i--) {
      Order->Ids[i] = Order->Ids[i - 1];
    }
    Order->Ids[Target] = Id;
  }
  Order->Source = -1;
  Order->Dragged = 0;
  return Target;
}

BOOLEAN CommitQuickAccessOrder(const QUICK_ACCESS_ORDER *Order) {
  if (gSettings == NULL) {
    return FALSE;
  }
  UINT32 *List = gSettings->QuickAccess;
  BOOLEAN Differs = FALSE;
  for (UINT32 i = 0; i < SETUP_QUICK_ACCESS_COUNT && !Differs; i++) {
    const UINT32 Edited = i < Order->Count ? Order->Ids[i] : 0;
    // Positions where either list holds 0 are not compared, so a difference in length alone writes
    // nothing.
    Differs = Edited != 0 && List[i] != 0 && Edited != List[i];
  }
  if (!Differs) {
    return FALSE;
  }
  // Clearing first leaves a 0 behind a shorter order, which ends the list for its readers.
  SetMem(List, sizeof(gSettings->QuickAccess), 0);
  for (UINT32 i = 0; i < Order->Count && i < SETUP_QUICK_ACCESS_COUNT && Order->Ids[i] != 0; i++) {
    List[i] = Order->Ids[i];
  }
  return TRUE;
}

}  // namespace setup_gui

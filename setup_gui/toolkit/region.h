// Dirty regions: a pool of 4096 nodes shared by the paint list (areas to repaint) and the
// flush list (areas to send to the display). Overlapping or touching rectangles merge when
// their union wastes nothing; each list is ordered by descending area.
#pragma once

#include "setup_gui/gui_types.h"

namespace setup_gui {

struct GUI_REGION {
  GUI_REGION *Prev;
  GUI_REGION *Next;
  GUI_RECT Rect;  // screen coordinates
  INT32 Area;     // 0: free node
  UINT32 Reserved;
};
static_assert(sizeof(GUI_REGION) == 40);

struct GUI_REGION_LIST {
  GUI_REGION *First;
};

inline constexpr UINT32 GUI_REGION_POOL_SIZE = 4096;

extern GUI_REGION_LIST &gPaintList;
extern GUI_REGION_LIST &gFlushList;
extern GUI_REGION_LIST *const GUI_PAINT_LIST;  // &gPaintList
extern GUI_REGION_LIST *const GUI_FLUSH_LIST;  // &gFlushList

EFI_STATUS AllocateRegionPool();  // EFI_SUCCESS; EFI_OUT_OF_RESOURCES
VOID FreeRegionPool();
// Frees every node of both lists.
VOID ResetRegions();
// Adds Rect; the node that now covers it, NULL for an empty rectangle or no pool. When the
// pool is exhausted the damage goes into a bounding region instead of being dropped.
GUI_REGION *AddRegion(GUI_REGION_LIST *List, const GUI_RECT *Rect);
VOID FreeRegionList(GUI_REGION_LIST *List);
// Takes the first node's rectangle and frees the node; FALSE when the list is empty.
BOOLEAN TakeFirstRegion(GUI_REGION_LIST *List, GUI_RECT *Rect);
// Nodes in use by both lists (for tests and statistics).
UINT32 RegionNodesInUse();

}  // namespace setup_gui

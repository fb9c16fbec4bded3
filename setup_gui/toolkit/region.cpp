#include "toolkit/region.h"

#include "library/base_memory.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/utility_memory.h"
#include "toolkit/utility_rect.h"

namespace setup_gui {

GUI_REGION_LIST &gPaintList = gToolkitState.PaintList;
GUI_REGION_LIST &gFlushList = gToolkitState.FlushList;
GUI_REGION_LIST *const GUI_PAINT_LIST = &gToolkitState.PaintList;
GUI_REGION_LIST *const GUI_FLUSH_LIST = &gToolkitState.FlushList;

namespace {

GUI_REGION *&mRegionPool = gToolkitState.RegionPool;
UINT32 &mLastTaken = gToolkitState.RegionLastTaken;
UINT32 &mInUse = gToolkitState.RegionsInUse;

INT32 AreaOf(const GUI_RECT &Rect) { return (INT32)RectArea(Rect); }

// Overlapping or touching, edges compared inclusively.
BOOLEAN Touches(const GUI_RECT &A, const GUI_RECT &B) {
  return A.Left <= B.Right && B.Left <= A.Right && A.Top <= B.Bottom && B.Top <= A.Bottom;
}

BOOLEAN Contains(const GUI_RECT &Outer, const GUI_RECT &Inner) {
  return Outer.Left <= Inner.Left && Outer.Top <= Inner.Top && Outer.Right >= Inner.Right &&
         Outer.Bottom >= Inner.Bottom;
}

GUI_RECT Union(const GUI_RECT &A, const GUI_RECT &B) {
  GUI_RECT R;
  UnionRect(&A, &B, &R);
  return R;
}

VOID Unlink(GUI_REGION_LIST *List, GUI_REGION *Node) {
  if (Node->Prev != nullptr) {
    Node->Prev->Next = Node->Next;
  } else {
    List->First = Node->Next;
  }
  if (Node->Next != nullptr) {
    Node->Next->Prev = Node->Prev;
  }
  Node->Prev = nullptr;
  Node->Next = nullptr;
}

VOID FreeNode(GUI_REGION *Node) {
  ZeroMem(Node, sizeof(*Node));
  mInUse--;
}

GUI_REGION *TakeFreeNode() {
  for (UINT32 Step = 1; Step <= GUI_REGION_POOL_SIZE; Step++) {
    UINT32 Index = (mLastTaken + Step) % GUI_REGION_POOL_SIZE;
    if (mRegionPool[Index].Area == 0) {
      mLastTaken = Index;
      mInUse++;
      return &mRegionPool[Index];
    }
  }
  return nullptr;
}

// Descending area: before the first node with a smaller area, else at the end.
VOID InsertOrdered(GUI_REGION_LIST *List, GUI_REGION *Node) {
  GUI_REGION *Prev = nullptr;
  GUI_REGION *Scan = List->First;
  while (Scan != nullptr && Scan->Area >= Node->Area) {
    Prev = Scan;
    Scan = Scan->Next;
  }
  Node->Prev = Prev;
  Node->Next = Scan;
  if (Prev != nullptr) {
    Prev->Next = Node;
  } else {
    List->First = Node;
  }
  if (Scan != nullptr) {
    Scan->Prev = Node;
  }
}

// Replaces the whole list by one node bounding it; that node.
GUI_REGION *Collapse(GUI_REGION_LIST *List) {
  GUI_REGION *Keep = List->First;
  if (Keep == nullptr) {
    return nullptr;
  }
  for (GUI_REGION *Node = Keep->Next; Node != nullptr;) {
    GUI_REGION *Next = Node->Next;
    Keep->Rect = Union(Keep->Rect, Node->Rect);
    Unlink(List, Node);
    FreeNode(Node);
    Node = Next;
  }
  Keep->Area = AreaOf(Keep->Rect);
  return Keep;
}

}  // namespace

EFI_STATUS AllocateRegionPool() {
  if (mRegionPool == nullptr) {
    EFI_STATUS Status = AllocateZeroed((VOID **)&mRegionPool, GUI_REGION_POOL_SIZE * sizeof(GUI_REGION));
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  ResetRegions();
  return EFI_SUCCESS;
}

VOID FreeRegionPool() {
  FreeAndClear((VOID **)&mRegionPool);
  gPaintList.First = nullptr;
  gFlushList.First = nullptr;
  mInUse = 0;
}

VOID ResetRegions() {
  if (mRegionPool != nullptr) {
    ZeroMem(mRegionPool, GUI_REGION_POOL_SIZE * sizeof(GUI_REGION));
  }
  gPaintList.First = nullptr;
  gFlushList.First = nullptr;
  mLastTaken = GUI_REGION_POOL_SIZE - 1;
  mInUse = 0;
}

GUI_REGION *AddRegion(GUI_REGION_LIST *List, const GUI_RECT *Rect) {
  if (List == nullptr || Rect == nullptr || mRegionPool == nullptr || AreaOf(*Rect) == 0) {
    return nullptr;
  }
  GUI_RECT R = *Rect;
  BOOLEAN Merged;
  do {
    Merged = FALSE;
    for (GUI_REGION *Node = List->First; Node != nullptr;) {
      GUI_REGION *Next = Node->Next;
      if (Contains(Node->Rect, R)) {
        return Node;
      }
      if (Touches(Node->Rect, R)) {
        GUI_RECT U = Union(Node->Rect, R);
        if ((INT64)AreaOf(R) + Node->Area >= RectArea(U)) {
          Unlink(List, Node);
          FreeNode(Node);
          R = U;
          Merged = TRUE;
        }
      }
      Node = Next;
    }
  } while (Merged);

  GUI_REGION *Node = TakeFreeNode();
  if (Node == nullptr) {
    // Out of nodes: grow a region that is already listed over R, so nothing is lost.
    GUI_REGION_LIST *Other = List == &gPaintList ? &gFlushList : &gPaintList;
    GUI_REGION *Host = List->First != nullptr ? List->First : nullptr;
    if (Host == nullptr) {
      Collapse(Other);
      Node = TakeFreeNode();
    }
    if (Node == nullptr) {
      if (Host == nullptr) {
        return nullptr;
      }
      Unlink(List, Host);
      Host->Rect = Union(Host->Rect, R);
      Host->Area = AreaOf(Host->Rect);
      InsertOrdered(List, Host);
      return Host;
    }
  }
  Node->Rect = R;
  Node->Area = AreaOf(R);
  InsertOrdered(List, Node);
  return Node;
}

VOID FreeRegionList(GUI_REGION_LIST *List) {
  if (List == nullptr) {
    return;
  }
  while (List->First != nullptr) {
    GUI_REGION *Node = List->First;
    Unlink(List, Node);
    FreeNode(Node);
  }
}

BOOLEAN TakeFirstRegion(GUI_REGION_LIST *List, GUI_RECT *Rect) {
  if (List == nullptr || List->First == nullptr) {
    return FALSE;
  }
  GUI_REGION *Node = List->First;
  *Rect = Node->Rect;
  Unlink(List, Node);
  FreeNode(Node);
  return TRUE;
}

UINT32 RegionNodesInUse() { return mInUse; }

}  // namespace setup_gui

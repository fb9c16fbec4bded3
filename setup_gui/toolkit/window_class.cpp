/*
 * Keeps the table of window classes and dispatches messages along it. Each record holds a
 * procedure, a parent class and the slice of the class data area that the class owns, placed right
 * behind its parent's slice. Messages start at one class and climb to its parents while procedures
 * pass them on. Subclassing inserts a class between an existing one and its children, so slices
 * further out move, and unregistering that subclass moves them back. CreateClassTable has to run
 * before any registration; FreeClassTable drops the table and the outstanding init blocks.
 */
#include "toolkit/window_class.h"

#include "library/base_memory.h"
#include "library/memory_allocation.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/utility_memory.h"

namespace setup_gui {

// References into gToolkitState, so a write through either name is seen through the other.
GUI_CLASS_RECORD *&gClassTable = gToolkitState.ClassTable;
UINT32 &gClassCount = gToolkitState.ClassCount;
UINT32 &gClassCapacity = gToolkitState.ClassCapacity;

namespace {


CLASS_INIT_BLOCK *&mInitBlocks = gToolkitState.InitBlocks;  // outstanding blocks
UINT64 &mInvalidClassCalls = gToolkitState.InvalidClassCalls;

// A slot below the count may still be empty; a null Proc marks it so.
BOOLEAN IsKnown(UINT32 ClassId) {
  return ClassId < gClassCount && gClassTable[ClassId].Proc != nullptr;
}

// The offset already counts all ancestors' data, so offset 32 with 16 own bytes ends at 48, the
// full size needed down to this class.
UINT32 DataEnd(UINT32 ClassId) {
  return (UINT32)gClassTable[ClassId].DataOffset + gClassTable[ClassId].OwnDataSize;
}

// Offset where a class with this parent starts its own data.
UINT32 OffsetBelow(UINT16 ParentClass) {
  if (ParentClass == GUI_CLASS_NONE || ParentClass >= gClassCapacity) {
    return 0;
  }
  return DataEnd(ParentClass);
}

// Growth moves the table, so a record reference or pointer taken before this call must not be used
// after it; ids stay valid.
EFI_STATUS GrowTable() {
  UINT64 Capacity = (UINT64)gClassCapacity + GUI_CLASS_TABLE_STEP;
  if (Capacity > GUI_CLASS_NONE) {
    return EFI_OUT_OF_RESOURCES;  // ids are 16 bits and 0xFFFF means none
  }
  VOID *Table = nullptr;
  EFI_STATUS Status = AllocateZeroed(&Table, (UINT32)(Capacity * sizeof(GUI_CLASS_RECORD)));
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (gClassTable != nullptr) {
    CopyMem(Table, gClassTable, gClassCapacity * sizeof(GUI_CLASS_RECORD));
    FreePool(gClassTable);
  }
  gClassTable = (GUI_CLASS_RECORD *)Table;
  gClassCapacity = (UINT32)Capacity;
  return EFI_SUCCESS;
}

// TRUE when following parents from Start reaches Target (or loops without reaching none).
BOOLEAN ChainReaches(UINT16 Start, UINT16 Target) {
  // Target is compared before the registration test, so an id that is about to be registered is
  // found too. More steps than there are slots means a loop, reported as TRUE so that
  // RegisterClass refuses the parent.
  UINT16 Id = Start;
  for (UINT32 Steps = 0; Id != GUI_CLASS_NONE; Steps++) {
    if (Id == Target || Steps > gClassCapacity) {
      return TRUE;
    }
    if (!IsKnown(Id)) {
      return FALSE;  // an unregistered class ends every chain
    }
    Id = gClassTable[Id].ParentClass;
  }
  return FALSE;
}

// The parent's record must be final here, because the data offset is computed from it once and
// later changes only through ShiftDerived.
VOID Store(UINT16 ClassId, GUI_WINDOW_PROC Proc, UINT16 ParentClass, UINT16 OwnDataSize) {
  GUI_CLASS_RECORD &Record = gClassTable[ClassId];
  Record.Proc = Proc;
  Record.ParentClass = ParentClass;
  Record.OwnDataSize = OwnDataSize;
  Record.DataOffset = (UINT16)OffsetBelow(ParentClass);
  Record.SubclassId = 0;
}

// Adds Delta to the data offset of every class derived from Base, at any depth. With
// CheckOnly nothing changes; FALSE when a class would end beyond the class-data area.
BOOLEAN ShiftDerived(UINT16 Base, INT32 Delta, BOOLEAN CheckOnly) {
  // Each class moves by the same Delta whatever its depth, so the order of the ids does not
  // matter. Base itself stays put. Run the CheckOnly pass before a growing shift, since the
  // writing pass tests no limits.
  for (UINT32 Id = 0; Id < gClassCount; Id++) {
    if (Id == Base || gClassTable[Id].Proc == nullptr) {
      continue;
    }
    if (gClassTable[Id].ParentClass == GUI_CLASS_NONE || !ChainReaches(gClassTable[Id].ParentClass, Base)) {
      continue;
    }
    INT32 Offset = (INT32)gClassTable[Id].DataOffset + Delta;
    if (CheckOnly) {
      if (Offset < 0 || Offset + gClassTable[Id].OwnDataSize > (INT32)GUI_CLASS_DATA_SIZE) {
        return FALSE;
      }
    } else {
      gClassTable[Id].DataOffset = (UINT16)Offset;
    }
  }
  return TRUE;
}

}  // namespace

EFI_STATUS CreateClassTable() {
  if (gClassTable != nullptr) {
    return EFI_SUCCESS;
  }
  EFI_STATUS Status = GrowTable();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // The fixed ids are reserved at once with empty slots that RegisterClass fills; dynamic ids are
  // handed out after them.
  gClassCount = GUI_CLASS_FIXED_COUNT;
  return EFI_SUCCESS;
}

VOID FreeClassTable() {
  while (mInitBlocks != nullptr) {
    CLASS_INIT_BLOCK *Block = mInitBlocks;
    // Next has to be read before the block that holds it is freed.
    mInitBlocks = Block->Next;
    FreePool(Block);
  }
  if (gClassTable != nullptr) {
    FreePool(gClassTable);
  }
  gClassTable = nullptr;
  gClassCount = 0;
  gClassCapacity = 0;
}

EFI_STATUS EFIAPI RegisterClass(GUI_WINDOW_PROC Proc, UINT16 ParentClass, UINT16 OwnDataSize,
                                UINT16 ClassId) {
  if (Proc == nullptr || gClassTable == nullptr || ClassId > gClassCount) {
    return EFI_INVALID_PARAMETER;
  }
  // A class may not be its own ancestor; this also refuses ParentClass equal to ClassId.
  if (ParentClass != GUI_CLASS_NONE && (ParentClass >= gClassCount || ChainReaches(ParentClass, ClassId))) {
    return EFI_INVALID_PARAMETER;
  }
  if (OffsetBelow(ParentClass) + OwnDataSize > GUI_CLASS_DATA_SIZE) {
    return EFI_INVALID_PARAMETER;
  }
  if (ClassId == gClassCapacity) {
    EFI_STATUS Status = GrowTable();  // the record at the count lies past a full table
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  Store(ClassId, Proc, ParentClass, OwnDataSize);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI RegisterDynamicClass(GUI_WINDOW_PROC Proc, UINT16 ParentClass,
                                       UINT16 OwnDataSize, UINT16 *ClassId) {
  if (ClassId == nullptr || Proc == nullptr || gClassTable == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // ClassId is input as well as output: an id that already belongs to this Proc makes a repeated
  // call harmless, while 0 always asks for a new class.
  if (*ClassId != 0 && *ClassId < gClassCount && gClassTable[*ClassId].Proc == Proc) {
    return EFI_ALREADY_STARTED;
  }
  if (ParentClass != GUI_CLASS_NONE) {
    if (ParentClass >= gClassCount) {
      return EFI_INVALID_PARAMETER;
    }
    // Derive from the outermost subclass. If class 3 was subclassed by class 40, a request for
    // parent 3 gets parent 40 and data behind that of 40.
    ParentClass = ClassChainEnd(ParentClass);
  }
  if (OffsetBelow(ParentClass) + OwnDataSize > GUI_CLASS_DATA_SIZE) {
    return EFI_INVALID_PARAMETER;
  }
  if (gClassCount >= gClassCapacity) {
    EFI_STATUS Status = GrowTable();
    if (EFI_ERROR(Status)) {
      return Status;
    }
  }
  UINT16 Id = (UINT16)gClassCount;
  Store(Id, Proc, ParentClass, OwnDataSize);
  gClassCount++;
  *ClassId = Id;
  return EFI_SUCCESS;
}

// Inserts the new class directly above the end of the subclass chain. With Base data ending at 32,
// a child at 32 and 16 extra bytes, the new class takes 32 to 48 and the child moves to 48.
EFI_STATUS EFIAPI SubclassClass(GUI_WINDOW_PROC Proc, UINT16 ClassId, UINT16 ExtraDataSize,
                                UINT16 *NewClassId) {
  if (Proc == nullptr || gClassTable == nullptr || ClassId >= gClassCount || NewClassId == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINT16 Base = ClassChainEnd(ClassId);
  *NewClassId = 0;
  // Dry run over all derived classes, so that a refusal leaves every offset untouched.
  if (DataEnd(Base) + ExtraDataSize > GUI_CLASS_DATA_SIZE ||
      !ShiftDerived(Base, ExtraDataSize, TRUE)) {
    return EFI_INVALID_PARAMETER;
  }
  // Register first: when the table cannot grow nothing has moved yet.
  UINT16 New = 0;
  EFI_STATUS Status = RegisterDynamicClass(Proc, Base, ExtraDataSize, &New);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  // Its offset is already right behind Base; a shift would leave a gap there and overlap the first
  // child.
  gClassTable[New].ParentClass = GUI_CLASS_NONE;  // keep the new class out of the shift
  ShiftDerived(Base, ExtraDataSize, FALSE);
  gClassTable[New].ParentClass = Base;
  gClassTable[Base].SubclassId = New;
  // Former children of Base now pass messages to the new class first. New is skipped, or it would
  // become its own parent.
  for (UINT32 Id = 0; Id < gClassCount; Id++) {
    if (Id != New && gClassTable[Id].Proc != nullptr && gClassTable[Id].ParentClass == Base) {
      gClassTable[Id].ParentClass = New;
    }
  }
  *NewClassId = New;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI UnregisterClass(UINT16 ClassId) {
  if (ClassId == 0 || gClassTable == nullptr || ClassId >= gClassCount) {
    return EFI_INVALID_PARAMETER;
  }
  GUI_CLASS_RECORD &Record = gClassTable[ClassId];
  // Subclasses come off outermost first, because this class's SubclassId is the only link to the
  // one above it.
  if (Record.SubclassId != 0) {
    return GUI_STATUS_REFUSED;
  }
  UINT16 Parent = Record.ParentClass;
  // Only a class made by SubclassClass is recorded in its parent's SubclassId; for it the
  // insertion is undone.
  if (Parent != GUI_CLASS_NONE && Parent < gClassCount && gClassTable[Parent].SubclassId == ClassId) {
    // Must precede the relinking below, since derived classes are found by following parents to
    // ClassId. A child at 48 above a 16 byte subclass returns to 32.
    ShiftDerived(ClassId, -(INT32)Record.OwnDataSize, FALSE);
    for (UINT32 Id = 0; Id < gClassCount; Id++) {
      if (gClassTable[Id].Proc != nullptr && gClassTable[Id].ParentClass == ClassId) {
        gClassTable[Id].ParentClass = Parent;
      }
    }
    gClassTable[Parent].SubclassId = 0;
  }
  // The count is not lowered, so the ids of other classes stay valid, and RegisterDynamicClass
  // does not hand this one out again.
  ZeroMem(&Record, sizeof(Record));
  return EFI_SUCCESS;
}

UINT16 EFIAPI GetParentClass(UINT16 ClassId) {
  return IsKnown(ClassId) ? gClassTable[ClassId].ParentClass : GUI_CLASS_NONE;
}

// Never returns null: an unknown id yields InvalidClassProc, so the result can be called without a
// test.
GUI_WINDOW_PROC EFIAPI GetClassProc(UINT16 ClassId) {
  return IsKnown(ClassId) ? gClassTable[ClassId].Proc : InvalidClassProc;
}

UINT32 EFIAPI GetClassDataSize(UINT16 ClassId) { return IsKnown(ClassId) ? DataEnd(ClassId) : 0; }

// An unknown class gets the start of Area back, not NULL, so the result does not tell whether the
// class exists.
VOID *EFIAPI GetClassData(VOID *Area, UINT16 ClassId) {
  if (!IsKnown(ClassId) || Area == nullptr) {
    return Area;
  }
  return (UINT8 *)Area + gClassTable[ClassId].DataOffset;
}

VOID *EFIAPI GetWindowClassData(GUI_WINDOW *Window, UINT16 ClassId) {
  return Window == nullptr ? nullptr : GetClassData(Window->ClassData, ClassId);
}

BOOLEAN EFIAPI IsWindowOfClass(GUI_WINDOW *Window, UINT16 ClassId) {
  // Class 0 matches everything, even a NULL window.
  if (ClassId == 0) {
    return TRUE;
  }
  if (Window == nullptr) {
    return FALSE;
  }
  UINT16 Id = Window->ClassId;
  for (UINT32 Steps = 0; Id != GUI_CLASS_NONE && Steps <= gClassCount; Steps++) {
    if (Id == ClassId) {
      return TRUE;
    }
    Id = GetParentClass(Id);
  }
  return FALSE;
}

// The caller receives the memory behind a hidden list header. It is sized to the end of the
// class's data, ancestors included, so GetClassData offsets work on it too.
VOID *EFIAPI AllocClassInitData(UINT16 ClassId) {
  if (!IsKnown(ClassId)) {
    return nullptr;
  }
  VOID *Memory = nullptr;
  if (EFI_ERROR(AllocateZeroed(&Memory, sizeof(CLASS_INIT_BLOCK) + DataEnd(ClassId)))) {
    return nullptr;
  }
  CLASS_INIT_BLOCK *Block = (CLASS_INIT_BLOCK *)Memory;
  Block->Tag = GUI_CLASS_INIT_DATA_TAG;
  Block->Next = mInitBlocks;
  mInitBlocks = Block;
  return Block + 1;
}

BOOLEAN FreeClassInitData(VOID *Data) {
  // Data is only compared with known blocks, never dereferenced, so NULL or a foreign pointer just
  // gives FALSE. Walking the links rather than the blocks lets the head be removed like any other.
  for (CLASS_INIT_BLOCK **Link = &mInitBlocks; *Link != nullptr; Link = &(*Link)->Next) {
    if ((VOID *)(*Link + 1) == Data) {
      CLASS_INIT_BLOCK *Block = *Link;
      *Link = Block->Next;
      FreePool(Block);
      return TRUE;
    }
  }
  return FALSE;
}

// Returns the first result that is not GUI_RESULT_PASS_TO_PARENT_CLASS, or that value itself when
// the topmost class passes too. GUI_CLASS_NONE gives 0 without any call.
UINT64 EFIAPI CallClassChain(UINT16 ClassId, GUI_MESSAGE *Message) {
  UINT64 Result = 0;
  UINT16 Id = ClassId;
  // Registration refuses loops; the bound keeps a damaged table from hanging the loop.
  for (UINT32 Steps = 0; Id != GUI_CLASS_NONE; Steps++) {
    if (Steps > gClassCount) {
      return InvalidClassProc(Message);
    }
    Result = GetClassProc(Id)(Message);
    if (Result != GUI_RESULT_PASS_TO_PARENT_CLASS) {
      break;
    }
    Id = GetParentClass(Id);
  }
  return Result;
}

// A class procedure passes its own class id here, not the window's; using a derived window's id
// could lead straight back into the same procedure.
UINT64 EFIAPI CallParentClass(UINT16 ClassId, GUI_MESSAGE *Message) {
  return CallClassChain(GetParentClass(ClassId), Message);
}

UINT64 EFIAPI InvalidClassProc(GUI_MESSAGE *Message) {
  mInvalidClassCalls++;
  if (Message != nullptr) {
    Message->Result = EFI_INVALID_PARAMETER;
  }
  return EFI_INVALID_PARAMETER;
}

UINT64 InvalidClassCalls() { return mInvalidClassCalls; }

// Follows SubclassId outward, the opposite direction to ParentClass. A class without a subclass,
// or an id out of range, comes back unchanged.
UINT16 ClassChainEnd(UINT16 ClassId) {
  UINT16 Id = ClassId;
  for (UINT32 Steps = 0; Id < gClassCount && gClassTable[Id].SubclassId != 0 && Steps <= gClassCount; Steps++) {
    Id = gClassTable[Id].SubclassId;
  }
  return Id;
}

}  // namespace setup_gui

// The window-class registry: class procedures with single inheritance, class data laid out
// parent first inside every window's 640-byte class-data area, and subclassing.
#pragma once

#include <cstddef>

#include "setup_gui/gui_window.h"

struct GUI_CLASS_RECORD {
  GUI_WINDOW_PROC Proc;  // NULL: id not registered
  UINT16 ParentClass;    // GUI_CLASS_NONE for none
  UINT16 OwnDataSize;
  UINT16 DataOffset;     // parent's DataOffset + parent's OwnDataSize
  UINT16 SubclassId;     // the class that subclassed this one, 0 none
};
static_assert(sizeof(GUI_CLASS_RECORD) == 16);
static_assert(offsetof(GUI_CLASS_RECORD, ParentClass) == 8);
static_assert(offsetof(GUI_CLASS_RECORD, SubclassId) == 14);

namespace setup_gui {

inline constexpr UINT32 GUI_CLASS_FIXED_COUNT = GUI_CLASS_FIRST_DYNAMIC;
inline constexpr UINT32 GUI_CLASS_INIT_DATA_TAG = 0x20240224;

extern GUI_CLASS_RECORD *&gClassTable;
extern UINT32 &gClassCount;
extern UINT32 &gClassCapacity;

// Creates the table (256 records, count 107). EFI_SUCCESS (also when it exists);
// EFI_OUT_OF_RESOURCES.
EFI_STATUS CreateClassTable();
// Frees the table and every class init block still outstanding.
VOID FreeClassTable();

// EFI_SUCCESS; EFI_INVALID_PARAMETER for a NULL Proc, a ClassId above the count, a
// ParentClass other than 0xFFFF not below the count, a parent chain that would reach
// ClassId, or class data beyond 640 bytes; the growth status when ClassId is the count at
// capacity and the table cannot grow.
EFI_STATUS EFIAPI RegisterClass(GUI_WINDOW_PROC Proc, UINT16 ParentClass, UINT16 OwnDataSize,
                                UINT16 ClassId);
// EFI_SUCCESS with *ClassId; EFI_ALREADY_STARTED when *ClassId already names a class with
// this Proc; EFI_INVALID_PARAMETER for a NULL ClassId or Proc, or class data beyond 640
// bytes; the growth status when the table cannot grow.
EFI_STATUS EFIAPI RegisterDynamicClass(GUI_WINDOW_PROC Proc, UINT16 ParentClass,
                                       UINT16 OwnDataSize, UINT16 *ClassId);
// Puts a new class between ClassId's chain end and everything derived from it.
// EFI_SUCCESS with *NewClassId; EFI_INVALID_PARAMETER for a NULL Proc, a ClassId not below
// the count, or when a derived class's data would pass 640 bytes; the growth status
// (nothing changed) when the table cannot grow.
EFI_STATUS EFIAPI SubclassClass(GUI_WINDOW_PROC Proc, UINT16 ClassId, UINT16 ExtraDataSize,
                                UINT16 *NewClassId);
// EFI_SUCCESS; EFI_INVALID_PARAMETER for id 0 or an id not below the count;
// GUI_STATUS_REFUSED while the class is itself subclassed.
EFI_STATUS EFIAPI UnregisterClass(UINT16 ClassId);
UINT16 EFIAPI GetParentClass(UINT16 ClassId);   // 0xFFFF for none, unknown or unregistered
GUI_WINDOW_PROC EFIAPI GetClassProc(UINT16 ClassId);  // InvalidClassProc when unknown
UINT32 EFIAPI GetClassDataSize(UINT16 ClassId);  // DataOffset + OwnDataSize; 0 when unknown
VOID *EFIAPI GetClassData(VOID *Area, UINT16 ClassId);  // Area + DataOffset (Area when unknown)
VOID *EFIAPI GetWindowClassData(GUI_WINDOW *Window, UINT16 ClassId);
BOOLEAN EFIAPI IsWindowOfClass(GUI_WINDOW *Window, UINT16 ClassId);
// Zeroed block of GetClassDataSize bytes after the 32-bit tag; NULL for an unknown or
// unregistered id or no memory. CreateWindow frees it.
VOID *EFIAPI AllocClassInitData(UINT16 ClassId);
// Frees Block when AllocClassInitData made it (and it is still outstanding); TRUE then.
BOOLEAN FreeClassInitData(VOID *Block);
// The last procedure result (0 for 0xFFFF); a chain longer than the table ends in
// InvalidClassProc.
UINT64 EFIAPI CallClassChain(UINT16 ClassId, GUI_MESSAGE *Message);
UINT64 EFIAPI CallParentClass(UINT16 ClassId, GUI_MESSAGE *Message);
// The procedure of unknown classes: Result = EFI_INVALID_PARAMETER.
UINT64 EFIAPI InvalidClassProc(GUI_MESSAGE *Message);
// How often InvalidClassProc ran (a refusal that no procedure gave is not a refusal).
UINT64 InvalidClassCalls();
// The last class of ClassId's subclass chain.
UINT16 ClassChainEnd(UINT16 ClassId);

}  // namespace setup_gui

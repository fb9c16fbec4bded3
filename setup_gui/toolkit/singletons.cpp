// The set of open singleton windows, which keeps a dialog or action from opening twice. An
// id entered through a window's message is let go when that window is destroyed, so a
// dialog that ends without leaving does not block its id for good.
#include "setup_gui/gui_message.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/control_common.h"
#include "toolkit/gui_seams.h"
#include "toolkit/group_box.h"
#include "toolkit/window.h"

namespace setup_gui {
namespace {

constexpr UINT32 SINGLETON_SLOTS = GUI_SINGLETON_SLOTS;
UINT32 (&mSingletonIds)[SINGLETON_SLOTS] = gToolkitState.SingletonIds;
GUI_WINDOW *(&mSingletonOwners)[SINGLETON_SLOTS] = gToolkitState.SingletonOwners;  // cleared by DestroyWindow
BOOLEAN (&mOwned)[SINGLETON_SLOTS] = gToolkitState.SingletonOwned;

VOID FreeSlot(UINT32 i) {
  if (mOwned[i]) UntrackWindowPointer(&mSingletonOwners[i]);
  mSingletonIds[i] = 0;
  mSingletonOwners[i] = nullptr;
  mOwned[i] = FALSE;
}

// Slots whose owner window is gone.
VOID DropOrphans() {
  for (UINT32 i = 0; i < SINGLETON_SLOTS; i++) {
    if (mOwned[i] && mSingletonOwners[i] == nullptr) FreeSlot(i);
  }
}

BOOLEAN Enter(UINT32 Id, GUI_WINDOW *Owner) {
  DropOrphans();
  UINT32 Free = SINGLETON_SLOTS;
  for (UINT32 i = 0; i < SINGLETON_SLOTS; i++) {
    if (mSingletonIds[i] == Id) return FALSE;
    if (mSingletonIds[i] == 0 && Free == SINGLETON_SLOTS) Free = i;
  }
  if (Id == 0 || Free == SINGLETON_SLOTS) return FALSE;
  mSingletonIds[Free] = Id;
  if (Owner != nullptr && Owner != gRootWindow) {
    mSingletonOwners[Free] = Owner;
    mOwned[Free] = !EFI_ERROR(TrackWindowPointer(&mSingletonOwners[Free]));
    if (!mOwned[Free]) mSingletonOwners[Free] = nullptr;
  }
  return TRUE;
}

UINT64 EnterSeam(GUI_MESSAGE *Message) { return Enter((UINT32)Message->Param1, Message->Window); }
UINT64 LeaveSeam(GUI_MESSAGE *Message) { return LeaveSingleton((UINT32)Message->Param1); }

}  // namespace

BOOLEAN TryEnterSingleton(UINT32 Id) { return Enter(Id, nullptr); }

BOOLEAN LeaveSingleton(UINT32 Id) {
  DropOrphans();
  for (UINT32 i = 0; Id != 0 && i < SINGLETON_SLOTS; i++) {
    if (mSingletonIds[i] == Id) {
      FreeSlot(i);
      return TRUE;
    }
  }
  return FALSE;
}

VOID ClearSingletons() {
  for (UINT32 i = 0; i < SINGLETON_SLOTS; i++) FreeSlot(i);
}

VOID InstallSingletonSeams() {
  ClearSingletons();
  gGuiSeams.TryEnterSingleton = EnterSeam;
  gGuiSeams.LeaveSingleton = LeaveSeam;
}

}  // namespace setup_gui

/*
 * Hands the toolkit's loops one message at a time. Fetch tries its sources in a fixed order: a
 * held quit, the normal queue, the low queue, due timers, paint regions and flush regions; when
 * they are all empty it announces idle and blocks on the wait list. GetMessage, RunMessageLoop and
 * PumpMessages all build on it and differ in how they treat quits and whether they dispatch.
 * CreateIdleEvent has to run before the first idle wait for that wait to have a time limit,
 * because WaitTimeoutNotify ends it by signalling the idle event once gIdleDue has passed.
 */
#include "toolkit/message_loop.h"

#include "library/base_memory.h"
#include "library/memory_allocation.h"
#include "library/uefi_lib.h"
#include "toolkit/clock.h"
#include "toolkit/keyboard.h"
#include "toolkit/message.h"
#include "toolkit/message_queue.h"
#include "toolkit/region.h"
#include "toolkit/screen.h"
#include "toolkit/timer.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/utility_memory.h"
#include "toolkit/window.h"

namespace setup_gui {

EFI_EVENT &gIdleEvent = gToolkitState.IdleEvent;
UINT64 &gIdleInterval = gToolkitState.IdleInterval;
// An absolute GetMicroseconds time, whereas gIdleInterval is a duration.
UINT64 &gIdleDue = gToolkitState.IdleDue;

namespace {

constexpr UINT64 IDLE_WAIT_US = 1000;
constexpr UINTN EVENT_ARRAY_STEP = 16;
constexpr UINT32 LOOP_DEPTH_LIMIT = GUI_LOOP_DEPTH_LIMIT;

struct WAIT_NODE {
  WAIT_NODE *Next;
  WAIT_NODE *Prev;
  EFI_EVENT Event;
};

// Circular list with a sentinel: it is empty when the head points to itself, so linking and
// unlinking need no null checks.
WAIT_NODE mWaitHead = {&mWaitHead, &mWaitHead, nullptr};
EFI_EVENT *&mEventArray = gToolkitState.EventArray;
UINTN &mEventArraySize = gToolkitState.EventArraySize;

// RunMessageLoop nesting; quits that PumpMessages took, per loop depth.
UINT32 &mLoopDepth = gToolkitState.LoopDepth;
// Slot 0 counts quits taken outside RunMessageLoop. The extra entry keeps index LOOP_DEPTH_LIMIT
// valid, and loops nested deeper share it.
UINT32 (&mHeldQuits)[LOOP_DEPTH_LIMIT + 1] = gToolkitState.HeldQuits;

UINT32 HeldQuitDepth() { return mLoopDepth < LOOP_DEPTH_LIMIT ? mLoopDepth : LOOP_DEPTH_LIMIT; }

WAIT_NODE *FindNode(EFI_EVENT Event) {
  for (WAIT_NODE *Node = mWaitHead.Next; Node != &mWaitHead; Node = Node->Next) {
    if (Node->Event == Event) {
      return Node;
    }
  }
  return nullptr;
}

// Copies the wait list into the event array; the count.
UINTN CollectWaitEvents() {
  UINTN Count = 0;
  for (WAIT_NODE *Node = mWaitHead.Next; Node != &mWaitHead; Node = Node->Next) {
    Count++;
  }
  if (Count > mEventArraySize) {
    // Rounded up to whole steps so that adding events seldom reallocates: 17 events give 32
    // entries.
    UINTN Size = (Count + EVENT_ARRAY_STEP - 1) / EVENT_ARRAY_STEP * EVENT_ARRAY_STEP;
    EFI_EVENT *Array = (EFI_EVENT *)AllocateZeroPool(Size * sizeof(EFI_EVENT));
    if (Array == nullptr) {
      // The old array and its size stay intact, and a count of 0 makes Fetch skip the wait.
      return 0;
    }
    if (mEventArray != nullptr) {
      FreePool(mEventArray);
    }
    mEventArray = Array;
    mEventArraySize = Size;
  }
  UINTN Index = 0;
  for (WAIT_NODE *Node = mWaitHead.Next; Node != &mWaitHead; Node = Node->Next) {
    mEventArray[Index++] = Node->Event;
  }
  return Count;
}

// Returns 0 with a message in Out, GUI_RESULT_QUIT, or GUI_STATUS_NO_MESSAGE after idling. With
// TakeHeldQuit FALSE, quits already held are left for the surrounding loop.
UINT64 Fetch(GUI_MESSAGE *Out, BOOLEAN TakeHeldQuit) {
  PollPointers();
  PollKeyboard();
  ZeroMem(Out, sizeof(*Out));
  if (TakeHeldQuit && mHeldQuits[HeldQuitDepth()] > 0) {
    mHeldQuits[HeldQuitDepth()]--;
    Out->Message = GUI_MSG_QUIT;
    return GUI_RESULT_QUIT;
  }

  for (UINTN Queue = GUI_QUEUE_NORMAL; Queue <= GUI_QUEUE_LOW; Queue++) {
    GUI_MESSAGE Record;
    while (TakeQueuedMessage(Queue, &Record)) {
      // Tested before the window check, so a quit addressed to a dead window still gets through.
      // Records zeroed by PurgeDeadWindowMessages are skipped below.
      if (Record.Message == GUI_MSG_QUIT) {
        *Out = Record;
        return GUI_RESULT_QUIT;
      }
      if (Record.Message == 0 || (Record.Window != nullptr && !IsWindowAlive(Record.Window))) {
        continue;
      }
      *Out = Record;
      return 0;
    }
  }

  if (TakeDueTimer((UINT32)GetMilliseconds(), Out)) {
    return 0;
  }

  if (gRootWindow != nullptr) {
    GUI_RECT Rect;
    // Each side is widened through INT64 so that a negative coordinate keeps its sign: -5 travels
    // as 0xFFFFFFFFFFFFFFFB.
    if (TakeFirstRegion(GUI_PAINT_LIST, &Rect)) {
      *Out = {nullptr, GUI_MSG_PAINT_REGION, (UINT64)(INT64)Rect.Left, (UINT64)(INT64)Rect.Top,
              (UINT64)(INT64)Rect.Right, (UINT64)(INT64)Rect.Bottom};
      return 0;
    }
    // Reached only once the paint list is empty, so pending painting comes before the copy to the
    // frame. The copy is made here; the message only reports the rectangle.
    if (TakeFirstRegion(GUI_FLUSH_LIST, &Rect)) {
      CopySurfaceToFrame(&Rect);
      *Out = {nullptr, GUI_MSG_FLUSH_RECT, (UINT64)(INT64)Rect.Left, (UINT64)(INT64)Rect.Top,
              (UINT64)(INT64)Rect.Right, (UINT64)(INT64)Rect.Bottom};
      return 0;
    }
  }

  // Sent before the events are collected, so wait list changes made while handling it count for
  // this wait.
  SendSimpleMessage(nullptr, GUI_MSG_IDLE);
  UINTN Count = CollectWaitEvents();
  gIdleInterval = IDLE_WAIT_US;
  // Set afresh before each wait: at time 5000 the idle event becomes due at 6000.
  gIdleDue = GetMicroseconds() + IDLE_WAIT_US;
  if (Count > 0) {
    UINTN Index = 0;
    // Index goes unused because the next Fetch polls every source again, whichever event ended the
    // wait.
    gBS->WaitForEvent(Count, mEventArray, &Index);
  }
  return GUI_STATUS_NO_MESSAGE;
}

}  // namespace

// The list owns its node but not the event, which stays open until its owner closes it.
EFI_STATUS AddWaitEvent(EFI_EVENT Event) {
  if (Event == nullptr || FindNode(Event) != nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  WAIT_NODE *Node = nullptr;
  EFI_STATUS Status = AllocateZeroed((VOID **)&Node, sizeof(WAIT_NODE));
  if (EFI_ERROR(Status)) {
    return Status;
  }
  Node->Event = Event;
  Node->Prev = mWaitHead.Prev;
  Node->Next = &mWaitHead;
  // The old tail must be linked before mWaitHead.Prev is overwritten, since it is reached through
  // that pointer.
  mWaitHead.Prev->Next = Node;
  mWaitHead.Prev = Node;
  return EFI_SUCCESS;
}

// Call this before closing a listed event; otherwise the closed handle would be passed to
// WaitForEvent.
EFI_STATUS RemoveWaitEvent(EFI_EVENT Event) {
  WAIT_NODE *Node = FindNode(Event);
  if (Node == nullptr) {
    return EFI_NOT_FOUND;
  }
  Node->Prev->Next = Node->Next;
  Node->Next->Prev = Node->Prev;
  FreePool(Node);
  return EFI_SUCCESS;
}

// Leaves the events themselves open. The head ends up pointing to itself, so AddWaitEvent works
// again afterwards.
VOID FreeWaitList() {
  while (mWaitHead.Next != &mWaitHead) {
    RemoveWaitEvent(mWaitHead.Next->Event);
  }
  FreeAndClear((VOID **)&mEventArray);
  mEventArraySize = 0;
}

EFI_STATUS CreateIdleEvent() {
  if (gIdleEvent != nullptr) {
    return EFI_SUCCESS;
  }
  EFI_STATUS Status =
      gBS->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, WaitTimeoutNotify, nullptr, &gIdleEvent);
  if (EFI_ERROR(Status)) {
    gIdleEvent = nullptr;
    return Status;
  }
  Status = AddWaitEvent(gIdleEvent);
  if (EFI_ERROR(Status)) {
    // Undoes the creation. The event is not listed at this point, so the removal inside finds
    // nothing, and Status still holds the reason for the failure.
    CloseIdleEvent();
  }
  return Status;
}

VOID CloseIdleEvent() {
  if (gIdleEvent != nullptr) {
    RemoveWaitEvent(gIdleEvent);
    gBS->CloseEvent(gIdleEvent);
    gIdleEvent = nullptr;
  }
}

// The firmware calls this while the event is being waited on or checked, so the time limit comes
// from reading the clock and needs no timer event.
VOID EFIAPI WaitTimeoutNotify(EFI_EVENT Event, VOID *Context) {
  UINT64 Now = GetMicroseconds();
  if (Now >= gIdleDue) {
    gBS->SignalEvent(Event);
    // A zero interval would keep the loop below from ever ending.
    if (gIdleInterval == 0) {
      gIdleDue = Now + 1;
      return;
    }
    // Skips missed periods: with interval 1000, due 6000 and now 8500, the next due time is 9000.
    while (gIdleDue <= Now) {
      gIdleDue += gIdleInterval;
    }
  }
}

// A null interface, function or event is skipped and the record is freed regardless, so the caller
// must drop its pointer after success.
EFI_STATUS StopTrackedEvent(VOID *Record) {
  if (Record == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  using STOP_FUNCTION = EFI_STATUS(EFIAPI *)(VOID *Interface);
  VOID *Interface = *(VOID **)Record;
  if (Interface != nullptr) {
    STOP_FUNCTION Stop = *(STOP_FUNCTION *)((UINT8 *)Interface + 0x10);
    if (Stop != nullptr) {
      Stop(Interface);
    }
  }
  EFI_EVENT Event = *(EFI_EVENT *)((UINT8 *)Record + 48);
  if (Event != nullptr) {
    RemoveWaitEvent(Event);
    gBS->CloseEvent(Event);
  }
  FreePool(Record);
  return EFI_SUCCESS;
}

UINT64 EFIAPI GetMessage(GUI_MESSAGE *Out) {
  if (Out == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return Fetch(Out, TRUE);
}

VOID EFIAPI RunMessageLoop() {
  // Raised before the first fetch so that quits held by a nested PumpMessages are counted for this
  // loop.
  mLoopDepth++;
  GUI_MESSAGE Message;
  for (;;) {
    UINT64 Result = Fetch(&Message, TRUE);
    if (Result == GUI_RESULT_QUIT) {
      break;
    }
    if (Result == 0) {
      DispatchMessage(&Message);
    }
  }
  // If two nested pumps each held a quit, one ended this loop; the other is dropped here so it
  // cannot end the next loop at this depth. This must precede the decrement, which changes the
  // slot.
  mHeldQuits[HeldQuitDepth()] = 0;
  mLoopDepth--;
}

UINT64 EFIAPI PumpMessages() {
  GUI_MESSAGE Message;
  for (;;) {
    // A quit held for the surrounding loop stays held: pumping must not end that loop.
    UINT64 Result = Fetch(&Message, FALSE);
    if (Result == GUI_RESULT_QUIT) {
      mHeldQuits[HeldQuitDepth()]++;
      return Result;
    }
    if (Result != 0) {
      return Result;
    }
    DispatchMessage(&Message);
  }
}

// Must not run inside RunMessageLoop, whose closing decrement would wrap the unsigned depth below
// zero.
VOID ResetMessageLoops() {
  mLoopDepth = 0;
  ZeroMem(mHeldQuits, sizeof(mHeldQuits));
}

}  // namespace setup_gui

/*
 * Keeps posted messages in two ring buffers, copying records in at WriteIndex and out at
 * ReadIndex. Equal indices mean empty, and both are stored already masked. AllocateMessageQueues
 * has to succeed before posts are accepted; until then posting reports EFI_NOT_READY and taking
 * finds nothing.
 */
#include "toolkit/message_queue.h"

#include "library/base_memory.h"
#include "library/memory_allocation.h"
#include "setup_gui/gui_window.h"
#include "toolkit/def_window_proc.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/utility_memory.h"

namespace setup_gui {

GUI_MSG_QUEUE *(&gMessageQueues)[2] = gToolkitState.MessageQueues;

// Queues that already exist are kept, so a repeated call is harmless. After a failure an earlier
// queue stays allocated, ready for a retry or FreeMessageQueues.
EFI_STATUS AllocateMessageQueues() {
  for (GUI_MSG_QUEUE *&Queue : gMessageQueues) {
    if (Queue == nullptr) {
      EFI_STATUS Status = AllocateZeroed((VOID **)&Queue, sizeof(GUI_MSG_QUEUE));
      if (EFI_ERROR(Status)) {
        return Status;
      }
    }
  }
  return EFI_SUCCESS;
}

VOID FreeMessageQueues() {
  for (GUI_MSG_QUEUE *&Queue : gMessageQueues) {
    FreeAndClear((VOID **)&Queue);
  }
}

EFI_STATUS EFIAPI PostMessageToQueue(GUI_MESSAGE *Record, UINTN Queue) {
  if (Record == nullptr || Queue > GUI_QUEUE_LOW) {
    return EFI_INVALID_PARAMETER;
  }
  // A message that answers through a pointer in its parameters is only meaningful as a
  // send: posted, its pointer would be written after the sender's frame is gone.
  if (IsSendOnlyMessage(Record->Message)) {
    return EFI_INVALID_PARAMETER;
  }
  GUI_MSG_QUEUE *Ring = gMessageQueues[Queue];
  if (Ring == nullptr) {
    return EFI_NOT_READY;
  }
  // One slot stays free so that a full ring differs from an empty one: with ReadIndex 0 and
  // WriteIndex 4095, Next wraps to 0 and the post is refused.
  UINT32 Next = (Ring->WriteIndex + 1) & GUI_QUEUE_INDEX_MASK;
  if (Next == (Ring->ReadIndex & GUI_QUEUE_INDEX_MASK)) {
    return EFI_VOLUME_FULL;
  }
  Record->Result = GUI_RESULT_NOT_HANDLED;
  Ring->Records[Ring->WriteIndex & GUI_QUEUE_INDEX_MASK] = *Record;
  Ring->WriteIndex = Next;
  return EFI_SUCCESS;
}

BOOLEAN TakeQueuedMessage(UINTN Queue, GUI_MESSAGE *Out) {
  GUI_MSG_QUEUE *Ring = Queue <= GUI_QUEUE_LOW ? gMessageQueues[Queue] : nullptr;
  if (Ring == nullptr || Ring->ReadIndex == Ring->WriteIndex) {
    return FALSE;
  }
  *Out = Ring->Records[Ring->ReadIndex & GUI_QUEUE_INDEX_MASK];
  Ring->ReadIndex = (Ring->ReadIndex + 1) & GUI_QUEUE_INDEX_MASK;
  return TRUE;
}

VOID PurgeDeadWindowMessages() {
  for (GUI_MSG_QUEUE *Ring : gMessageQueues) {
    if (Ring == nullptr) {
      continue;
    }
    // Records are blanked in place, which keeps the indices and the order of the others. They
    // still occupy slots until taken, and Fetch then discards them.
    for (UINT32 Index = Ring->ReadIndex; Index != Ring->WriteIndex;
         Index = (Index + 1) & GUI_QUEUE_INDEX_MASK) {
      GUI_MESSAGE &Record = Ring->Records[Index];
      if (Record.Window != nullptr && (Record.Window->Flags & GUI_WINDOW_FLAG_ALIVE) == 0 &&
          Record.Message != GUI_MSG_QUIT) {
        Record.Message = 0;
      }
    }
  }
}

}  // namespace setup_gui

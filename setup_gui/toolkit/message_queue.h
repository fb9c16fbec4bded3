// The two message rings behind every post: normal and low priority, 4095 records each.
#pragma once

#include "setup_gui/gui_message.h"

namespace setup_gui {

inline constexpr UINTN GUI_QUEUE_NORMAL = 0;
inline constexpr UINTN GUI_QUEUE_LOW = 1;
inline constexpr UINT32 GUI_QUEUE_SLOTS = 4096;
inline constexpr UINT32 GUI_QUEUE_INDEX_MASK = GUI_QUEUE_SLOTS - 1;

struct GUI_MSG_QUEUE {
  UINT32 WriteIndex;
  UINT32 ReadIndex;
  GUI_MESSAGE Records[GUI_QUEUE_SLOTS];
};
static_assert(sizeof(GUI_MSG_QUEUE) == 8 + 64 * 4096);

extern GUI_MSG_QUEUE *(&gMessageQueues)[2];

// EFI_SUCCESS; EFI_OUT_OF_RESOURCES.
EFI_STATUS AllocateMessageQueues();
VOID FreeMessageQueues();
// Presets Record->Result, then copies it in. EFI_SUCCESS; EFI_INVALID_PARAMETER for NULL
// or a queue other than 0 and 1; EFI_NOT_READY when the queue is not allocated;
// EFI_VOLUME_FULL when it holds 4095 records.
EFI_STATUS EFIAPI PostMessageToQueue(GUI_MESSAGE *Record, UINTN Queue);
// Takes the oldest record of Queue into Out; FALSE when empty or not allocated.
BOOLEAN TakeQueuedMessage(UINTN Queue, GUI_MESSAGE *Out);
// Drops (Message = 0) every queued record addressed to a window that is no longer alive,
// except quits: a slot reused later must not receive them.
VOID PurgeDeadWindowMessages();

}  // namespace setup_gui

// The wait list, the idle wait, GetMessage with its fixed order of sources, and the loops.
#pragma once

#include "setup_gui/gui_message.h"

namespace setup_gui {

extern EFI_EVENT &gIdleEvent;
extern UINT64 &gIdleInterval;  // microseconds
extern UINT64 &gIdleDue;       // microseconds

// EFI_SUCCESS; EFI_INVALID_PARAMETER for NULL or an event listed already; the allocation
// status.
EFI_STATUS AddWaitEvent(EFI_EVENT Event);
// EFI_SUCCESS; EFI_NOT_FOUND when the event is not listed.
EFI_STATUS RemoveWaitEvent(EFI_EVENT Event);
VOID FreeWaitList();
// The idle event (EVT_NOTIFY_WAIT, WaitTimeoutNotify), added to the wait list.
// EFI_SUCCESS or the event service's status.
EFI_STATUS CreateIdleEvent();
VOID CloseIdleEvent();
VOID EFIAPI WaitTimeoutNotify(EFI_EVENT Event, VOID *Context);
// Calls the record's interface member at +0x10, takes its event (byte 48) out of the wait
// list and closes it, frees the record. EFI_SUCCESS; EFI_INVALID_PARAMETER for NULL.
EFI_STATUS StopTrackedEvent(VOID *Record);

// 0 with a message in Out; GUI_RESULT_QUIT when a quit was taken; GUI_STATUS_NO_MESSAGE
// after an idle wait. EFI_INVALID_PARAMETER for NULL.
UINT64 EFIAPI GetMessage(GUI_MESSAGE *Out);
// Dispatches until a quit meant for this loop arrives.
VOID EFIAPI RunMessageLoop();
// Dispatches until the first idle or quit and returns that value. A quit it takes is kept
// for the loop it was posted in, which still ends on it.
UINT64 EFIAPI PumpMessages();
// Loop nesting and quits held for loops (reset at the toolkit start).
VOID ResetMessageLoops();

}  // namespace setup_gui

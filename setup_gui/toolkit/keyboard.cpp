#include "toolkit/keyboard.h"

#include "library/base_memory.h"
#include "library/uefi_lib.h"
#include "setup_gui/gui_window.h"
#include "toolkit/clock.h"
#include "toolkit/console_takeover.h"
#include "toolkit/message.h"
#include "toolkit/message_loop.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/window.h"

namespace setup_gui {

EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *&gTextInputEx = gToolkitState.TextInputEx;

namespace {

constexpr UINT64 AUTO_REPEAT_MS = 60;
constexpr UINT32 SHIFT_STATE_VALID = 0x80000000;

EFI_KEY_DATA &mPreviousKey = gToolkitState.PreviousKey;
UINT64 &mPreviousKeyMs = gToolkitState.PreviousKeyMs;
BOOLEAN &mCursorHiddenByTyping = gToolkitState.CursorHiddenByTyping;
BOOLEAN &mCursorWasVisible = gToolkitState.CursorWasVisible;

BOOLEAN IsNavigationScan(UINT16 Scan) {
  return Scan == SCAN_UP || Scan == SCAN_DOWN || Scan == SCAN_RIGHT || Scan == SCAN_LEFT ||
         Scan == SCAN_HOME || Scan == SCAN_END || Scan == SCAN_PAGE_UP || Scan == SCAN_PAGE_DOWN;
}

GUI_WINDOW *KeyTarget() {
  if (gFocusWindow != nullptr &&
      (gFocusWindow->Flags & GUI_WINDOW_FOCUS_MASK) == GUI_WINDOW_FOCUS_WANTED) {
    return gFocusWindow;
  }
  return gModalWindow;  // NULL: the root
}

}  // namespace

VOID InitKeyboard() {
  gTextInputEx = nullptr;
  mCursorHiddenByTyping = FALSE;
  if (gST == nullptr || gST->ConsoleInHandle == nullptr) {
    return;
  }
  if (EFI_ERROR(gBS->HandleProtocol(gST->ConsoleInHandle, (EFI_GUID *)&gEfiSimpleTextInputExProtocolGuid,
                                    (VOID **)&gTextInputEx))) {
    gTextInputEx = nullptr;
    return;
  }
  gTextInputEx->Reset(gTextInputEx, FALSE);
  FlushKeyboard();
  AddWaitEvent(gTextInputEx->WaitForKeyEx);
}

VOID FlushKeyboard() {
  if (gTextInputEx == nullptr) {
    return;
  }
  EFI_KEY_DATA Key;
  for (UINT32 Guard = 0; Guard < 4096; Guard++) {
    if (EFI_ERROR(ReadOwnKeyStroke(gTextInputEx, &Key))) {
      break;
    }
  }
}

VOID PollKeyboard() {
  UINT64 Now = GetMilliseconds();
  if (mCursorHiddenByTyping && Now >= mPreviousKeyMs + AUTO_REPEAT_MS) {
    ShowMouseCursor(mCursorWasVisible);
    mCursorHiddenByTyping = FALSE;
  }
  if (gTextInputEx == nullptr) {
    return;
  }
  EFI_KEY_DATA Key = {};
  if (EFI_ERROR(ReadOwnKeyStroke(gTextInputEx, &Key))) {
    return;
  }
  UINT32 Shift = Key.KeyState.KeyShiftState;
  UINT32 Code = ((UINT32)Key.Key.ScanCode << 16) | Key.Key.UnicodeChar;
  if (Key.Key.ScanCode == SCAN_NULL && Key.Key.UnicodeChar == GUI_KEY_TAB &&
      (Shift & SHIFT_STATE_VALID) != 0 &&
      (Shift & (EFI_LEFT_SHIFT_PRESSED | EFI_RIGHT_SHIFT_PRESSED)) != 0) {
    Code = GUI_KEY_SHIFT_TAB;
  }
  PostMessage(KeyTarget(), GUI_MSG_KEY, Code, Shift & ~SHIFT_STATE_VALID);

  BOOLEAN Repeat = CompareMem(&Key, &mPreviousKey, sizeof(Key)) == 0 &&
                   Now < mPreviousKeyMs + AUTO_REPEAT_MS;
  if (Repeat && !IsNavigationScan(Key.Key.ScanCode) && !mCursorHiddenByTyping) {
    mCursorWasVisible = IsMouseCursorVisible();
    ShowMouseCursor(FALSE);
    mCursorHiddenByTyping = TRUE;
  }
  mPreviousKey = Key;
  mPreviousKeyMs = Now;
}

VOID ForgetKeyboard() {
  if (gTextInputEx != nullptr) {
    RemoveWaitEvent(gTextInputEx->WaitForKeyEx);
  }
  gTextInputEx = nullptr;
  mCursorHiddenByTyping = FALSE;
  ZeroMem(&mPreviousKey, sizeof(mPreviousKey));
  mPreviousKeyMs = 0;
}

}  // namespace setup_gui

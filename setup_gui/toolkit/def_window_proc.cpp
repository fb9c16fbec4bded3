/*
 * Gives every window its default behaviour: DefWindowProc finds the target window and offers the
 * message to a chain of steps until one returns TRUE, and what is left goes to the front end's
 * commands. Answers travel in the message's Result word, while the procedure itself returns 0.
 * Several cases act only while Result is still GUI_RESULT_NOT_HANDLED, so a derived procedure can
 * answer first and then call the default. Changes go up to the parent as posted messages carrying
 * the window's id. Work that belongs to other modules is reached through seams, and the table of
 * stoppable records lives in the shared toolkit state.
 */
#include "toolkit/def_window_proc.h"

#include "library/base_memory.h"
#include "toolkit/clock.h"
#include "toolkit/focus.h"
#include "toolkit/gui_seams.h"
#include "toolkit/hot_keys.h"
#include "toolkit/host_services.h"
#include "toolkit/message.h"
#include "toolkit/message_loop.h"
#include "toolkit/paint.h"
#include "toolkit/pointer.h"
#include "toolkit/screen.h"
#include "toolkit/theme.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {

namespace {

// The mask drops bits 31, 12 and 2, so GUI_MSG_SET_FLAGS can neither set nor clear them.
constexpr UINT32 SET_FLAGS_MASK = 0x7FFFEFFB;  // never ALIVE, CARET_PHASE or CARET
// Of the four bits 0, 2, 8 and 11, the first three must be set and bit 11 clear: flags of 0x105
// pass the test, flags of 0x905 do not.
constexpr UINT32 CARET_BLINK_MASK = 0x905;
constexpr UINT32 CARET_BLINK_WANTED = 0x105;
constexpr UINT32 STOPPABLE_LIMIT = GUI_STOPPABLE_LIMIT;
// A reference to the array in the toolkit state, not a second table, so whoever else uses
// gToolkitState sees the same slots.
VOID *(&mStoppable)[STOPPABLE_LIMIT] = gToolkitState.Stoppable;

GUI_RECT RectOf(const GUI_MESSAGE *Message) {
  return {(INT32)Message->Param1, (INT32)Message->Param2, (INT32)Message->Param3,
          (INT32)Message->Param4};
}

// Posts rather than sends, so the parent reacts later and gets the id instead of a window pointer.
// A window without a parent notifies nobody.
VOID Notify(GUI_WINDOW *Window, UINT64 Message, UINT64 Value) {
  if (Window->Parent != NULL) {
    PostMessage(Window->Parent, Message, Window->Id, Value);
  }
}

GUI_WINDOW *RootDescendant(UINT32 Id) {
  return gRootWindow == NULL ? NULL : FindDescendant(gRootWindow, Id);
}

// Filters remembered pointers such as gModalWindow and gCurrentScreen, which can outlast their
// windows; test them through this before each use.
GUI_WINDOW *Alive(GUI_WINDOW *Window) {
  return Window != NULL && IsWindowAlive(Window) ? Window : NULL;
}

// GetClassProc answers with InvalidClassProc for a class that is not registered, so comparing
// against it is the test for existence.
BOOLEAN ClassRegistered(UINT16 ClassId) { return GetClassProc(ClassId) != InvalidClassProc; }

// Param1 and Param2 are addresses of INT32 values owned by the caller. A zero address skips that
// half, so a caller may ask for the width alone.
VOID WritePair(GUI_MESSAGE *Message, INT32 A, INT32 B) {
  if (Message->Param1 != 0) {
    *(INT32 *)(UINTN)Message->Param1 = A;
  }
  if (Message->Param2 != 0) {
    *(INT32 *)(UINTN)Message->Param2 = B;
  }
}

// Any of the window answers can be NULL, for example the parent of the root. An unknown selector
// gives a status value instead of NULL, so a null check does not catch it.
UINT64 SpecialWindow(GUI_WINDOW *Window, UINT64 Which) {
  switch (Which) {
    case 0:
      return (UINT64)(UINTN)gRootWindow;
    case 1:
      return (UINT64)(UINTN)RootDescendant(GUI_ADVANCED_FRAME_ID);
    case 2:
      return (UINT64)(UINTN)RootDescendant(GUI_EASY_MODE_PAGE_ID);
    case 3:
      return (UINT64)(UINTN)Alive(gModalWindow);
    case 4:
      return (UINT64)(UINTN)Alive(gCurrentScreen);
    case 0xFFFF:
      return (UINT64)(UINTN)Window->Parent;
    default:
      return EFI_INVALID_PARAMETER;
  }
}

// The order of the tests decides which skin wins when several flags are set, and the numbers are
// the GUI_STATE_ values. A window that is checked, focused and hovered shows 3 (checked); once it
// is disabled as well it shows 1.
UINT64 StateSkinsIndex(UINT32 Flags) {
  if ((Flags & GUI_WINDOW_FLAG_DISABLED) != 0) return 1;
  if ((Flags & GUI_WINDOW_FLAG_PRESSED) != 0) return 4;
  if ((Flags & GUI_WINDOW_FLAG_CHECKED) != 0) return 3;
  if ((Flags & GUI_WINDOW_FLAG_FOCUSED) != 0) return 5;
  if ((Flags & GUI_WINDOW_FLAG_HOVER) != 0) return 2;
  return 0;
}

VOID SetHover(GUI_WINDOW *Window, BOOLEAN Hover) {
  UINT32 Old = Window->Flags;
  if (Hover) {
    Window->Flags |= GUI_WINDOW_FLAG_HOVER;
  } else {
    // The cursor goes back to shape 0 on every leave, even when the hover flag was already clear.
    SetCursorShape(0);
    Window->Flags &= ~GUI_WINDOW_FLAG_HOVER;
  }
  // Only a real change is announced, so a repeated enter or leave does not make the parent hear
  // about it again.
  if (Window->Flags != Old) {
    PostSimpleMessage(Window, GUI_MSG_STATE_CHANGED);
  }
}

// The option popup: a child of the current screen, or of the root without one.
GUI_WINDOW *OptionPopup() {
  GUI_WINDOW *Parent = Alive(gCurrentScreen) != NULL ? gCurrentScreen : gRootWindow;
  return Parent == NULL ? NULL : FindChild(Parent, GUI_OPTION_POPUP_ID);
}

BOOLEAN IsOptionPopupMessage(UINT64 Message) {
  // The middle test is a range, so any message number between SET_ITEM and SCROLL_TO is routed to
  // the popup, including one added there later.
  return Message == GUI_MSG_OPTPOPUP_LAYOUT || Message == GUI_MSG_OPTPOPUP_SET_TEXTS ||
         (Message >= GUI_MSG_OPTPOPUP_SET_ITEM && Message <= GUI_MSG_OPTPOPUP_SCROLL_TO) ||
         Message == GUI_MSG_OPTPOPUP_QUERY || Message == GUI_MSG_OPTPOPUP_RUN;
}

VOID OpenSpdInfo(GUI_MESSAGE *Message) {
  Message->Result = 0;
  // Entering the singleton must stay the last test: the earlier ones can then return without
  // having anything to leave. A second request while the dialog is open fails here.
  if (HostValue(SETUP_VALUE_SPD_INFO_PAGE) == 0 || !ClassRegistered(GUI_CLASS_SPD_INFO_DIALOG) ||
      CallSeamWith(GuiSeamTryEnterSingleton, NULL, GUI_SPD_INFO_SINGLETON, 0) != TRUE) {
    return;
  }
  GUI_WINDOW *Parent = Alive(gCurrentScreen) != NULL ? gCurrentScreen : gRootWindow;
  GUI_WINDOW *Dialog = CreateWindow(GUI_SPD_INFO_SINGLETON, Parent, 0, 0, 800, 300,
                                    GUI_OWN_STRING_BASE | 0x86, 0, GUI_CLASS_SPD_INFO_DIALOG, NULL);
  if (Dialog != NULL) {
    RunModal(Dialog);
  }
  // Reached both after the modal run and when the window could not be created; without it the
  // singleton would stay taken and the dialog could not open again.
  CallSeamWith(GuiSeamLeaveSingleton, NULL, GUI_SPD_INFO_SINGLETON, 0);
}

VOID OpenSearch(GUI_MESSAGE *Message) {
  Message->Result = EFI_UNSUPPORTED;
  if (HostValue(SETUP_VALUE_SEARCH_ALLOWED) == 0 || gRootWindow == NULL) {
    return;
  }
  // The dialog is created as a direct child of the root, which is why a plain child lookup finds
  // it. A second request wakes the open dialog instead of creating another.
  GUI_WINDOW *Existing = FindChild(gRootWindow, GUI_SEARCH_DIALOG_ID);
  if (Existing != NULL) {
    PostSimpleMessage(Existing, GUI_MSG_REACTIVATE);
  } else if (ClassRegistered(GUI_CLASS_SEARCH_DIALOG)) {
    CreateWindow(GUI_SEARCH_DIALOG_ID, gRootWindow, 0, 0, 640, 480, GUI_OWN_STRING_BASE | 0x17, 0,
                 GUI_CLASS_SEARCH_DIALOG, NULL);
  }
}

// The front end's screen commands; FALSE for other messages.
BOOLEAN FrontEndCommand(GUI_WINDOW *Window, GUI_MESSAGE *Message) {
  switch (Message->Message) {
    case GUI_MSG_ROOT_OPEN_FAN_PAGE:
      Message->Result = CallSeam(GuiSeamOpenFanPage, Message);
      return TRUE;
    case GUI_MSG_ROOT_LED_COMMAND:
      // Param1 selects the action: 0 opens the page, any other value applies a setting.
      Message->Result =
          CallSeam(Message->Param1 == 0 ? GuiSeamOpenLedPage : GuiSeamApplyLedSetting, Message);
      return TRUE;
    case GUI_MSG_ROOT_OPEN_FLASH_PAGE:
      Message->Result = CallSeam(GuiSeamOpenFlashPage, Message);
      return TRUE;
    case GUI_MSG_ROOT_CAPTURE:
      // In any other start mode the message still counts as taken, but Result keeps the value it
      // came with.
      if (GetStartMode() == 0) {
        Message->Result = CallSeam(GuiSeamSaveScreenshot, Message);
      }
      return TRUE;
    case GUI_MSG_ROOT_CLEAR_CONSOLE:
      Message->Result = CallSeam(GuiSeamClearConsole, Message);
      return TRUE;
    case GUI_MSG_ROOT_TO_ADVANCED: {
      GUI_WINDOW *Frame = RootDescendant(GUI_ADVANCED_FRAME_ID);
      // The frame's own procedure may fall through to this default; without the second test the
      // frame would send the message to itself without end.
      if (Frame != NULL && Frame != Window) {
        SendMessageRecordTo(Frame, Message);
      }
      return TRUE;
    }
    case GUI_MSG_ROOT_LOAD_PROFILES:
    case GUI_MSG_ROOT_SAVE_PROFILES:
      // The comparison is passed as the flag: 1 saves the profiles, 0 loads them.
      CallSeamWith(GuiSeamSaveLoadProfiles, Window, Message->Message == GUI_MSG_ROOT_SAVE_PROFILES,
                   0);
      Message->Result = 0;
      return TRUE;
    case GUI_MSG_ROOT_OPEN_SPD_INFO:
      OpenSpdInfo(Message);
      return TRUE;
    case GUI_MSG_ROOT_HOST_ACTION:
      CallSeam(GuiSeamHostAction, Message);
      Message->Result = 0;
      return TRUE;
    case GUI_MSG_ROOT_GET_TICKS:
      Message->Result = GetMilliseconds();
      return TRUE;
    case GUI_MSG_ROOT_RESET_RESOLUTION:
      if (HostValue(SETUP_VALUE_RESET_RESOLUTION) != 0) {
        CallSeam(GuiSeamResetResolution, Message);
      }
      Message->Result = 0;
      return TRUE;
    case GUI_MSG_ROOT_GET_USER_TEXT:
      Message->Result = CallSeam(GuiSeamGetUserText, Message);
      return TRUE;
    case GUI_MSG_ROOT_SET_USER_TEXT:
      Message->Result = CallSeam(GuiSeamSetUserText, Message);
      return TRUE;
    case GUI_MSG_ROOT_OPEN_SPD_SETUP:
      Message->Result = CallSeam(GuiSeamOpenSpdSetup, Message);
      return TRUE;
    case GUI_MSG_ROOT_SHOW_TEXT:
      Message->Result = CallSeam(GuiSeamShowKeyPrompt, Message);
      return TRUE;
    case GUI_MSG_ROOT_OPEN_SEARCH:
      OpenSearch(Message);
      return TRUE;
    case GUI_MSG_ROOT_OPEN_CREDITS:
      Message->Result = CallSeam(GuiSeamOpenCredits, Message);
      return TRUE;
    case GUI_MSG_OPTPOPUP_OPEN:
      Message->Result = CallSeam(GuiSeamOptionPopupOpen, Message);
      return TRUE;
    case GUI_MSG_OPTPOPUP_CLOSE: {
      // A popup that is not there is not looked for as the root (NULL) and destroyed.
      GUI_WINDOW *Popup = OptionPopup();
      Message->Result = Popup == NULL ? EFI_NOT_STARTED : DestroyWindow(Popup);
      return TRUE;
    }
    default:
      break;
  }
  // Open and close were answered in the switch above, since they must work on a popup that may not
  // exist. The remaining popup messages need the advanced frame first and then a living popup.
  if (IsOptionPopupMessage(Message->Message)) {
    if (RootDescendant(GUI_ADVANCED_FRAME_ID) == NULL) {
      Message->Result = EFI_NOT_READY;
      return TRUE;
    }
    GUI_WINDOW *Popup = OptionPopup();
    // As with the advanced frame, a popup that passes its own message down to the default must not
    // get it back, or the two would call each other endlessly.
    if (Popup == NULL || Popup == Window) {
      Message->Result = EFI_NOT_STARTED;
    } else {
      SendMessageRecordTo(Popup, Message);
    }
    return TRUE;
  }
  return FALSE;
}

// The default procedure is a chain of steps, one per concern; each message belongs to one
// step, and what none takes goes to the front end's commands.
using DEFAULT_STEP = BOOLEAN (*)(GUI_WINDOW *Window, GUI_MESSAGE *Message);

// Destroy queries and notices, creation, timers, singletons, hot keys and the clock. TRUE when
// the message is one of these.
BOOLEAN DefaultLifecycleStep(GUI_WINDOW *Window, GUI_MESSAGE *Message) {
  switch (Message->Message) {
    case GUI_MSG_QUERY_DESTROY:
      Message->Result = 0;
      return TRUE;
    case GUI_MSG_QUERY_HOTKEYS:
      // The answer is one of two status codes rather than a boolean, so compare it with
      // GUI_STATUS_REPLACED instead of testing for nonzero.
      Message->Result = HotkeysAllowed() ? GUI_STATUS_REPLACED : GUI_STATUS_REFUSED;
      return TRUE;
    case GUI_MSG_GET_TICKS:
      Message->Result = GetMilliseconds();
      return TRUE;
    case GUI_MSG_DESTROY:
      Notify(Window, GUI_MSG_CHILD_DESTROYED, 0);
      return TRUE;
    case GUI_MSG_DESTROY_SELF:
      // A record for "no window" is not a request to destroy the root.
      Message->Result = Message->Window == NULL ? GUI_STATUS_BAD_WINDOW : DestroyWindow(Window);
      return TRUE;
    case GUI_MSG_TRY_ENTER_SINGLETON:
      // The comparison turns the seam's answer into exactly 1 or 0, so any value other than TRUE
      // reads as refused.
      Message->Result = CallSeam(GuiSeamTryEnterSingleton, Message) == TRUE;
      return TRUE;
    case GUI_MSG_LEAVE_SINGLETON:
      Message->Result = CallSeam(GuiSeamLeaveSingleton, Message) == TRUE;
      return TRUE;
    case GUI_MSG_CREATED:
      NotifyThemeWindowCreated(Window);
      return TRUE;
    case GUI_MSG_STOP_TIMER_EVENT:
    case GUI_MSG_STOP_TIMER_EVENT2:
      Message->Result = StopRegisteredRecord((VOID *)(UINTN)Message->Param1);
      return TRUE;
    case GUI_MSG_IS_EASY_MODE: {
      GUI_WINDOW *Frame = RootDescendant(GUI_ADVANCED_FRAME_ID);
      // Easy mode is derived, not stored: it holds when the advanced frame does not exist or
      // exists but is hidden.
      Message->Result = !(Frame != NULL && IsWindowVisible(Frame));
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// Redraw marks, painting, flushing and fonts. TRUE when the message is one of these.
BOOLEAN DefaultPaintStep(GUI_WINDOW *Window, GUI_MESSAGE *Message) {
  switch (Message->Message) {
    case GUI_MSG_FLUSH_RECT:
      // While the root is marked for redraw the flush is skipped, because the root's next idle
      // message invalidates the whole window anyway. Result is left alone in that case.
      if (gRootWindow == NULL || (gRootWindow->Flags & GUI_WINDOW_FLAG_NEEDS_REDRAW) == 0) {
        GUI_RECT Rect = RectOf(Message);
        Message->Result = FlushToScreen(&Rect);
      }
      return TRUE;
    case GUI_MSG_IDLE:
      if ((Window->Flags & GUI_WINDOW_FLAG_NEEDS_REDRAW) != 0) {
        // Marks gathered since the last idle message end in a single invalidation. The flag is
        // cleared first, so a mark set again during the call survives until the next idle.
        Window->Flags &= ~GUI_WINDOW_FLAG_NEEDS_REDRAW;
        InvalidateRect(Window, NULL, FALSE);
      }
      UpdateFlushStatistics();
      return TRUE;
    case GUI_MSG_REDRAW:
      Window->Flags |= GUI_WINDOW_FLAG_NEEDS_REDRAW;
      return TRUE;
    case GUI_MSG_PAINT_REGION: {
      GUI_RECT Rect = RectOf(Message);
      PaintWindowTree(Window, &Rect);
      return TRUE;
    }
    case GUI_MSG_SET_FONT:
      CallSeam(GuiSeamSelectFont, Message);
      // Sent through the window's own procedure rather than setting the flag here, so a class that
      // handles GUI_MSG_REDRAW itself still gets its turn.
      SendSimpleMessage(Window, GUI_MSG_REDRAW);
      return TRUE;
    case GUI_MSG_TEXTS_CHANGED:
      if (IsWindowVisible(Window)) {
        InvalidateRect(Window, NULL, FALSE);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

// Reading and setting the window's own fields. TRUE when the message is one of these.
BOOLEAN DefaultFieldStep(GUI_WINDOW *Window, GUI_MESSAGE *Message) {
  switch (Message->Message) {
    case GUI_MSG_SET_TEXT:
      // Only the reference is stored. The new text becomes visible after the idle step picks up
      // the redraw mark.
      Window->Text = Message->Param1;
      SendSimpleMessage(Window, GUI_MSG_REDRAW);
      return TRUE;
    case GUI_MSG_ENABLE:
      // Only the flag changes: no redraw is requested and the parent is not told.
      if (Message->Param1 != 0) {
        Window->Flags &= ~GUI_WINDOW_FLAG_DISABLED;
      } else {
        Window->Flags |= GUI_WINDOW_FLAG_DISABLED;
      }
      return TRUE;
    case GUI_MSG_GET_TEXT:
      Message->Result = GetWindowText(Window, (CHAR16 *)(UINTN)Message->Param1, (INT32)Message->Param2);
      return TRUE;
    case GUI_MSG_GET_USER_DATA:
      Message->Result = Window->UserData;
      return TRUE;
    case GUI_MSG_SET_USER_DATA_QUIET:
      Window->UserData = Message->Param1;
      return TRUE;
    case GUI_MSG_GET_VALUE:
      Message->Result = Window->Value;
      return TRUE;
    case GUI_MSG_SET_VALUE_QUIET:
      Window->Value = Message->Param1;
      return TRUE;
    case GUI_MSG_GET_FLAGS:
      Message->Result = Window->Flags;
      return TRUE;
    case GUI_MSG_SET_FLAGS: {
      // Param1 holds the bits, and Param2 chooses between setting (nonzero) and clearing (0). With
      // Param1 0x1004 both bits are masked away, so Flags stays as it was either way.
      UINT32 Bits = (UINT32)Message->Param1 & SET_FLAGS_MASK;
      Window->Flags = Message->Param2 != 0 ? Window->Flags | Bits : Window->Flags & ~Bits;
      Message->Result = 0;
      return TRUE;
    }
    case GUI_MSG_GET_TEXT_REF:
      Message->Result = Window->Text;
      return TRUE;
    case GUI_MSG_GET_TOOLTIP:
      Message->Result = (UINT64)(UINTN)Window->Tooltip;
      return TRUE;
    case GUI_MSG_SET_TOOLTIP:
      // The pointer is kept as given, with no copy made and the previous one not released here, so
      // its owner must keep it valid while the window can be asked for it.
      Window->Tooltip = (VOID *)(UINTN)Message->Param1;
      Message->Result = 0;
      return TRUE;
    case GUI_MSG_SET_FOCUSABLE:
      if (Message->Param1 != 0) {
        Window->Flags |= GUI_WINDOW_FLAG_FOCUSABLE;
      } else {
        Window->Flags &= ~GUI_WINDOW_FLAG_FOCUSABLE;
      }
      return TRUE;
    case GUI_MSG_GET_ID:
      // A nonzero Param1 asks for the class id instead of the window id.
      Message->Result = Message->Param1 != 0 ? Window->ClassId : Window->Id;
      return TRUE;
    case GUI_MSG_GET_SPECIAL_WINDOW:
      Message->Result = SpecialWindow(Window, Message->Param1);
      return TRUE;
    case GUI_MSG_GET_STATE_SKINS:
      // Points at the live entry for the flags as they are now, not at a copy. After a state
      // change the caller has to ask again, and writing through the pointer alters the window's
      // skin.
      Message->Result = (UINT64)(UINTN)&Window->StateSkins[StateSkinsIndex(Window->Flags)];
      return TRUE;
    default:
      return FALSE;
  }
}

// Position and size (the root keeps the screen's). TRUE when the message is one of these.
BOOLEAN DefaultGeometryStep(GUI_WINDOW *Window, GUI_MESSAGE *Message) {
  // The four setters below skip the root silently, and a window without a parent is treated the
  // same way.
  const BOOLEAN IsRoot = Window == gRootWindow || Window->Parent == NULL;
  switch (Message->Message) {
    case GUI_MSG_GET_SCREEN_SIZE:
      if (gRootWindow != NULL) {
        WritePair(Message, gRootWindow->Rect.Right - gRootWindow->Rect.Left,
                  gRootWindow->Rect.Bottom - gRootWindow->Rect.Top);
      }
      return TRUE;
    case GUI_MSG_GET_POS:
      WritePair(Message, Window->Rect.Left, Window->Rect.Top);
      return TRUE;
    case GUI_MSG_GET_SIZE:
      WritePair(Message, Window->Rect.Right - Window->Rect.Left, Window->Rect.Bottom - Window->Rect.Top);
      return TRUE;
    case GUI_MSG_SET_POS:
      if (!IsRoot) {
        INT32 Position[2] = {(INT32)Message->Param1, (INT32)Message->Param2};
        SetWindowPos(Window, NULL, Position, NULL);
      }
      return TRUE;
    case GUI_MSG_SET_SIZE:
      // The casts to a signed type matter: a Param1 of 0xFFFFFFFF becomes -1 and is refused, as is
      // 0.
      if (!IsRoot && (INT32)Message->Param1 > 0 && (INT32)Message->Param2 > 0) {
        INT32 Size[2] = {(INT32)Message->Param1, (INT32)Message->Param2};
        SetWindowPos(Window, NULL, NULL, Size);
      }
      return TRUE;
    case GUI_MSG_MOVE_BY:
      if (!IsRoot) {
        // Offsets are signed too: with Left at 100 and a Param1 of 0xFFFFFFF6 (-10), the window
        // moves to 90.
        INT32 Position[2] = {Window->Rect.Left + (INT32)Message->Param1,
                             Window->Rect.Top + (INT32)Message->Param2};
        SetWindowPos(Window, NULL, Position, NULL);
      }
      return TRUE;
    case GUI_MSG_SIZE_BY:
      if (!IsRoot) {
        INT32 Size[2] = {Window->Rect.Right - Window->Rect.Left + (INT32)Message->Param1,
                         Window->Rect.Bottom - Window->Rect.Top + (INT32)Message->Param2};
        // Shrinking to nothing is refused as a whole: a 50 by 20 window sized by -50 and 0 would
        // be 0 wide, so it keeps both measures.
        if (Size[0] > 0 && Size[1] > 0) {
          SetWindowPos(Window, NULL, NULL, Size);
        }
      }
      return TRUE;
    default:
      return FALSE;
  }
}

// The caret's blink and visibility; a plain window has no caret to place, size or colour. TRUE
// when the message is one of these.
BOOLEAN DefaultCaretStep(GUI_WINDOW *Window, GUI_MESSAGE *Message) {
  switch (Message->Message) {
    case GUI_MSG_CARET_BLINK:
      if ((Window->Flags & CARET_BLINK_MASK) == CARET_BLINK_WANTED) {
        PostSimpleMessage(Window, GUI_MSG_INVALIDATE_CARET);
      }
      // The phase flips on every blink, even when no repaint was asked for. The invalidation above
      // is only posted, so it is handled after the flip and shows the new phase.
      Window->Flags ^= GUI_WINDOW_FLAG_CARET_PHASE;
      return TRUE;
    case GUI_MSG_HIDE_CARET:
      // Param1 works as "hide": nonzero clears the caret flag and 0 sets it. Both ways the caret
      // area is repainted.
      if (Message->Param1 != 0) {
        Window->Flags &= ~GUI_WINDOW_FLAG_CARET;
      } else {
        Window->Flags |= GUI_WINDOW_FLAG_CARET;
      }
      PostSimpleMessage(Window, GUI_MSG_INVALIDATE_CARET);
      return TRUE;
    case GUI_MSG_SET_CARET_POS:
    case GUI_MSG_SET_CARET_SIZE:
    case GUI_MSG_GET_CARET_POS:
    case GUI_MSG_SET_CARET_COLOURS:
    case GUI_MSG_GET_CARET_SIZE:
    case GUI_MSG_GET_CARET_COLOURS:
      Message->Result = EFI_UNSUPPORTED;
      return TRUE;
    default:
      return FALSE;
  }
}

// Focus, keys, tab order and navigation between windows. TRUE when the message is one of these.
BOOLEAN DefaultNavigationStep(GUI_WINDOW *Window, GUI_MESSAGE *Message) {
  switch (Message->Message) {
    case GUI_MSG_FOCUS_CHANGED:
      InvalidateRect(Window, NULL, FALSE);
      Notify(Window, GUI_MSG_CHILD_FOCUS_CHANGED, Message->Param1);
      return TRUE;
    case GUI_MSG_FIND_FOCUS:
      DefaultFindFocus(Message);
      return TRUE;
    case GUI_MSG_KILL_FOCUS:
      DefaultKillFocus(Message);
      return TRUE;
    case GUI_MSG_FIND_NEAREST:
      RateNavigationCandidate(Message);
      return TRUE;
    case GUI_MSG_KEY:
      DefaultKey(Message);
      return TRUE;
    case GUI_MSG_NAVIGATE_TO:
      // An answer already given by a derived procedure is kept; only an untouched Result becomes
      // 0.
      if (Message->Result == GUI_RESULT_NOT_HANDLED) {
        Message->Result = 0;
      }
      return TRUE;
    case GUI_MSG_REQUEST_TAB_ORDER: {
      // The innermost active scope gets the order: a living modal window first, then the current
      // screen, then the root. This keeps tabbing inside an open dialog.
      GUI_WINDOW *Scope = Alive(gModalWindow) != NULL     ? gModalWindow
                          : Alive(gCurrentScreen) != NULL ? gCurrentScreen
                                                          : gRootWindow;
      if (Scope != NULL) {
        PostMessage(Scope, GUI_MSG_BUILD_TAB_ORDER, 0, 0);
      }
      return TRUE;
    }
    case GUI_MSG_GET_NAV_ROOT:
      DefaultGetNavRoot(Message);
      return TRUE;
    case GUI_MSG_BUILD_TAB_ORDER:
      BuildTabOrder(Message);
      return TRUE;
    case GUI_MSG_FIND_TAB_NEXT:
      DefaultFindTabNext(Message);
      return TRUE;
    case GUI_MSG_DESCENDANT_FOCUSED:
      if (Window->Parent != NULL) {
        // The same record is sent on, so the notice climbs one parent at a time for as long as
        // each procedure falls back to this default, and an answer written on the way reaches the
        // sender.
        SendMessageRecordTo(Window->Parent, Message);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

// Hover, presses, hit tests and the cursor. TRUE when the message is one of these.
BOOLEAN DefaultPointerStep(GUI_WINDOW *Window, GUI_MESSAGE *Message) {
  const UINT64 Msg = Message->Message;
  switch (Message->Message) {
    case GUI_MSG_SET_CURSOR_SHAPE:
      // Widening through INT64 keeps the sign: a shape of -1 comes back as all ones and turns into
      // -1 again when cast to INT32.
      Message->Result = (UINT64)(INT64)SetCursorShape((INT32)Message->Param1);
      return TRUE;
    case GUI_MSG_GET_CURSOR_SHAPE:
      Message->Result = (UINT64)(INT64)GetCursorShape();
      return TRUE;
    case GUI_MSG_SHOW_CURSOR:
      SetCursorVisible(Message->Param1 != 0);
      Message->Result = 0;
      return TRUE;
    case GUI_MSG_MOUSE_ENTER:
      SetHover(Window, TRUE);
      return TRUE;
    case GUI_MSG_MOUSE_LEAVE:
      SetHover(Window, FALSE);
      return TRUE;
    case GUI_MSG_BUTTON0_DOWN:
    case GUI_MSG_BUTTON0_DOWN + 1:
    case GUI_MSG_BUTTON0_DOWN + 2:
      // The parent hears of a click only if nobody has handled the press and SetFocus returned
      // nonzero. The value sent is the button number: GUI_MSG_BUTTON0_DOWN + 2 gives 2.
      if (Message->Result == GUI_RESULT_NOT_HANDLED && SetFocus(Window) != 0) {
        Notify(Window, GUI_MSG_CHILD_CLICKED, Msg - GUI_MSG_BUTTON0_DOWN);
      }
      return TRUE;
    case GUI_MSG_HIT_TEST:
    case GUI_MSG_HIT_TEST_POINT:
      DefaultHitTest(Message);
      return TRUE;
    default:
      return FALSE;
  }
}

// Changes and clicks told to the parent, help passed up, posts to the children. TRUE when the
// message is one of these.
BOOLEAN DefaultNotificationStep(GUI_WINDOW *Window, GUI_MESSAGE *Message) {
  switch (Message->Message) {
    case GUI_MSG_STATE_CHANGED:
      // The value is the raw flag bit, not 1, so the parent should test it for nonzero.
      Notify(Window, GUI_MSG_CHILD_HOVER_CHANGED, Window->Flags & GUI_WINDOW_FLAG_HOVER);
      return TRUE;
    case GUI_MSG_VALUE_CHANGED:
      Notify(Window, GUI_MSG_CHILD_VALUE_CHANGED, Window->Value);
      return TRUE;
    case GUI_MSG_USER_DATA_CHANGED:
      Notify(Window, GUI_MSG_CHILD_USER_DATA_CHANGED, Window->UserData);
      return TRUE;
    case GUI_MSG_CHILD_CLICKED:
      if (Message->Result == GUI_RESULT_NOT_HANDLED) {
        // The click climbs the tree with the button number kept in Param2, but with this window's
        // id, so each ancestor sees its own direct child as the source.
        Notify(Window, GUI_MSG_CHILD_CLICKED, Message->Param2);
      }
      return TRUE;
    case GUI_MSG_HELP:
      if (Message->Result == GUI_RESULT_NOT_HANDLED && Window->Parent != NULL) {
        PostMessageRecordTo(Window->Parent, Message);
      }
      return TRUE;
    case GUI_MSG_POST_TO_CHILDREN: {
      // The copy gets the resolved window, since a record with a NULL window stands for the root.
      // The sender's record stays unchanged.
      GUI_MESSAGE Copy = *Message;
      Copy.Window = Window;
      PostToChildren(&Copy);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// The skin setters every window takes. TRUE when the message is one of these.
BOOLEAN DefaultSkinStep(GUI_WINDOW *Window, GUI_MESSAGE *Message) {
  switch (Message->Message) {
    case GUI_MSG_SET_TEXT_SKIN:
    case GUI_MSG_SET_BACKGROUND_SKIN:
    case GUI_MSG_SET_ICON_SKIN:
    case GUI_MSG_SET_FRAME_SKIN:
    case GUI_MSG_SET_BACKGROUND_IMAGE:
    case GUI_MSG_SET_ICON_IMAGE:
    case GUI_MSG_SET_TEXT_COLOUR:
    case GUI_MSG_SET_FRAME:
      Message->Result = CallSeam(GuiSeamSkinMessage, Message);
      return TRUE;
    default:
      return FALSE;
  }
}

// A step missing from this table is never tried, and its messages would fall through to the front
// end's commands.
constexpr DEFAULT_STEP mDefaultSteps[] = {
    DefaultLifecycleStep,  DefaultPaintStep,   DefaultFieldStep,        DefaultGeometryStep, DefaultCaretStep,
    DefaultNavigationStep, DefaultPointerStep, DefaultNotificationStep, DefaultSkinStep,
};

}  // namespace

// Answers such as text, position and size are written to addresses supplied by the caller. A
// posted message is handled later, when a local buffer may already be gone, so these must be sent.
BOOLEAN IsSendOnlyMessage(UINT64 Message) {
  switch (Message) {
    case GUI_MSG_GET_TEXT:
    case GUI_MSG_GET_CARET_SIZE:
    case GUI_MSG_GET_SCREEN_SIZE:
    case GUI_MSG_GET_POS:
    case GUI_MSG_GET_SIZE:
    case GUI_MSG_ROOT_GET_USER_TEXT:
      return TRUE;
    default:
      return FALSE;
  }
}

EFI_STATUS RegisterStoppableRecord(VOID *Record) {
  if (Record == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  // The whole table is searched for the record before a free slot is taken, because stopping
  // leaves gaps. With A and B stored and A stopped, slot 0 is empty and B sits in slot 1; a single
  // pass would store B twice.
  for (VOID *&Slot : mStoppable) {
    if (Slot == Record) {
      return EFI_SUCCESS;
    }
  }
  for (VOID *&Slot : mStoppable) {
    if (Slot == NULL) {
      Slot = Record;
      return EFI_SUCCESS;
    }
  }
  return EFI_OUT_OF_RESOURCES;
}

EFI_STATUS StopRegisteredRecord(VOID *Record) {
  if (Record == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  for (VOID *&Slot : mStoppable) {
    if (Slot == Record) {
      // The slot is emptied before the event is stopped, so a second stop of the same record ends
      // in EFI_NOT_FOUND. A pointer that was never registered does not reach StopTrackedEvent.
      Slot = NULL;
      return StopTrackedEvent(Record);
    }
  }
  return EFI_NOT_FOUND;
}

UINT64 EFIAPI DefWindowProc(GUI_MESSAGE *Message) {
  if (Message == NULL) {
    return 0;
  }
  // The resolved window is handed to the steps, but Message->Window stays as it came.
  // GUI_MSG_DESTROY_SELF relies on this to tell a record without a window from one naming the
  // root.
  GUI_WINDOW *Window = Message->Window != NULL ? Message->Window : gRootWindow;
  if (Window == NULL) {
    return 0;
  }
  for (DEFAULT_STEP Step : mDefaultSteps) {
    if (Step(Window, Message)) {
      return 0;
    }
  }
  // The return value is not needed, as nothing follows. A message that nobody takes leaves with
  // its Result unchanged, which lets the sender see that it was not handled.
  FrontEndCommand(Window, Message);
  return 0;
}

}  // namespace setup_gui

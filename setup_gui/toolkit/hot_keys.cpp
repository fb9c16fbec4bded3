#include "toolkit/hot_keys.h"

#include "library/print.h"
#include "toolkit/focus.h"
#include "toolkit/gui_seams.h"
#include "toolkit/host_services.h"
#include "toolkit/keyboard.h"
#include "toolkit/message.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/window.h"
#include "uefi/protocols/simple_text_in.h"

namespace setup_gui {
namespace {

constexpr UINT32 SHIFT_ALT = EFI_LEFT_ALT_PRESSED | EFI_RIGHT_ALT_PRESSED;
constexpr UINT32 SHIFT_CTRL = EFI_LEFT_CONTROL_PRESSED | EFI_RIGHT_CONTROL_PRESSED;
constexpr UINT32 SHIFT_LEFT_CTRL_ALT = EFI_LEFT_CONTROL_PRESSED | EFI_LEFT_ALT_PRESSED;
constexpr UINTN NOTICE_CHARS = 384;

BOOLEAN &mDebugCount = gToolkitState.DebugCount;

BOOLEAN ScreenIs(UINT32 Id) {
  return gCurrentScreen != NULL && IsWindowAlive(gCurrentScreen) && gCurrentScreen->Id == Id;
}

GUI_WINDOW *VisibleRootWindow(UINT32 Id) {
  GUI_WINDOW *Window = gRootWindow == NULL ? NULL : FindDescendant(gRootWindow, Id);
  return Window != NULL && IsWindowVisible(Window) ? Window : NULL;
}

GUI_WINDOW *Screen() {
  return gCurrentScreen != NULL && IsWindowAlive(gCurrentScreen) ? gCurrentScreen : NULL;
}

GUI_WINDOW *Modal() {
  return gModalWindow != NULL && IsWindowAlive(gModalWindow) ? gModalWindow : NULL;
}

VOID PostTo(GUI_WINDOW *Target, UINT64 Message, UINT64 Param1 = 0) {
  if (Target != NULL) {
    PostMessage(Target, Message, Param1, 0);
  }
}

BOOLEAN FavoritesEnabled() {
  return HostValue(SETUP_VALUE_FAVORITES_ENABLED) != 0 || HostValue(SETUP_VALUE_VIMBO_PAGE) != 0;
}

VOID ShowNotice(const CHAR16 *Text) {
  if (gRootWindow != NULL) {
    CallSeamWith(GuiSeamShowNotice, gRootWindow, (UINT64)(UINTN)Text, 0);
  }
}

// What a hot key's handler reads of the key message.
struct HOT_KEY {
  GUI_WINDOW *Window;  // the key's window, or the root window
  UINT32 WindowId;     // 0 without a window
  UINT32 ShiftState;
  BOOLEAN Alt;
  BOOLEAN Ctrl;
  BOOLEAN Allowed;  // HotkeysAllowed()
};

// The profile keys act on the fan page while it is the screen.
GUI_WINDOW *ProfileTarget(const HOT_KEY &Key) {
  return ScreenIs(GUI_FAN_PAGE_ID) ? Screen() : Key.Window;
}

VOID HelpKey(const HOT_KEY &Key) { PostTo(Key.Window, GUI_MSG_HELP, Key.WindowId); }

VOID SwitchModeKey(const HOT_KEY &Key) {
  if (Key.Allowed) {
    FlushKeyboard();
    if (ScreenIs(GUI_EASY_MODE_PAGE_ID)) {
      PostTo(Screen(), GUI_MSG_COMMAND, GUI_CMD_EASY_MODE_SWITCH);
    } else if (ScreenIs(GUI_ADVANCED_FRAME_ID)) {
      PostTo(gRootWindow, GUI_MSG_ROOT_SWITCH_MODE);
    } else {
      PostTo(Screen(), GUI_MSG_CLOSE_REQUEST, Key.WindowId);
    }
  } else if (ScreenIs(GUI_SEARCH_DIALOG_ID) && Modal() == NULL) {
    PostTo(Screen(), GUI_MSG_CLOSE_REQUEST);
  }
}

VOID SaveProfilesKey(const HOT_KEY &Key) {
  // Left Ctrl + Left Alt + F3 is taken and does nothing.
  if ((Key.ShiftState & SHIFT_LEFT_CTRL_ALT) == SHIFT_LEFT_CTRL_ALT) {
    return;
  }
  if (Key.Allowed) {
    PostTo(ProfileTarget(Key), GUI_MSG_ROOT_SAVE_PROFILES);
  }
}

VOID LoadProfilesKey(const HOT_KEY &Key) {
  if (Key.Allowed) {
    PostTo(ProfileTarget(Key), GUI_MSG_ROOT_LOAD_PROFILES);
  }
}

VOID LoadValuesKey(const HOT_KEY &Key, UINT64 Which) {
  if (Key.Allowed) {
    CallSeamWith(GuiSeamRequestHostLoadValues, Key.Window, Which, 0);
  }
}
VOID LoadF5ValuesKey(const HOT_KEY &Key) { LoadValuesKey(Key, 0); }
VOID LoadF7ValuesKey(const HOT_KEY &Key) { LoadValuesKey(Key, 1); }

VOID ResolutionOrFanKey(const HOT_KEY &Key) {
  if (!Key.Allowed) {
    return;
  }
  if (Key.Alt && Key.Ctrl) {
    PostTo(Key.Window, GUI_MSG_ROOT_RESET_RESOLUTION);
  } else if (Key.Alt) {
    CallSeamWith(GuiSeamShowResolutionList, Key.Window, 0, 0);
  } else if (Key.Ctrl) {
    CallSeamWith(GuiSeamChooseResolution, Key.Window, 0, 0);
  } else {
    PostTo(Key.Window, GUI_MSG_ROOT_OPEN_FAN_PAGE);
  }
  FlushKeyboard();
}

VOID LedOrFlashKey(const HOT_KEY &Key) {
  if (Key.Alt) {
    PostTo(Key.Window, GUI_MSG_ROOT_LED_COMMAND, 0);
  } else if (Key.Allowed) {
    PostTo(Key.Window, GUI_MSG_ROOT_OPEN_FLASH_PAGE);
  }
}

VOID SaveAndExitKey(const HOT_KEY &Key) {
  if (ScreenIs(GUI_FAN_PAGE_ID) || Key.Allowed) {
    PostTo(gRootWindow, GUI_MSG_COMMAND, GUI_CMD_SAVE_AND_EXIT);
  }
}

VOID FavoritesKey(const HOT_KEY &Key) {
  if (Key.Allowed && FavoritesEnabled()) {
    CallSeamWith(GuiSeamGoToFavorites, Key.Window, 0, 0);
  }
}

VOID ScreenshotKey(const HOT_KEY &Key) {
  if (GetStartMode() == 0 && HostValue(SETUP_VALUE_SCREENSHOT_ALLOWED) != 0) {
    CallSeamWith(GuiSeamSaveScreenshot, Key.Window, 0, 0);
  }
}

VOID EscapeKey(const HOT_KEY &Key) {
  if ((Key.ShiftState & EFI_LEFT_LOGO_PRESSED) != 0) {
    // Only a flag and a notice: nothing reads the flag, so it is harmless to keep.
    mDebugCount = !mDebugCount;
    CHAR16 Notice[NOTICE_CHARS];
    UnicodeSPrint(Notice, sizeof(Notice), u"DbgCount Dumping %s",
                  mDebugCount ? u"Enabled" : u"Disabled");
    ShowNotice(Notice);
  } else if (Modal() != NULL) {
    PostTo(Modal(), GUI_MSG_CLOSE_REQUEST, Key.WindowId);
  } else if (ScreenIs(GUI_EASY_MODE_PAGE_ID) || ScreenIs(GUI_ADVANCED_FRAME_ID)) {
    PostTo(gRootWindow, GUI_MSG_COMMAND, GUI_CMD_DISCARD_AND_EXIT);
  } else {
    PostTo(Screen(), GUI_MSG_CLOSE_REQUEST, Key.WindowId);
  }
}

struct HOT_KEY_ROW {
  UINT16 ScanCode;
  VOID (*Handler)(const HOT_KEY &Key);
};

// The keys that are always taken (without a character); F9 is the host's, like the
// character keys.
constexpr HOT_KEY_ROW mScanHotKeys[] = {
    {SCAN_F1, HelpKey},
    {SCAN_F2, SwitchModeKey},
    {SCAN_F3, SaveProfilesKey},
    {SCAN_F4, LoadProfilesKey},
    {SCAN_F5, LoadF5ValuesKey},
    {SCAN_F6, ResolutionOrFanKey},
    {SCAN_F7, LoadF7ValuesKey},
    {SCAN_F8, LedOrFlashKey},
    {SCAN_F10, SaveAndExitKey},
    {SCAN_F11, FavoritesKey},
    {SCAN_F12, ScreenshotKey},
    {SCAN_ESC, EscapeKey},
};

}  // namespace

BOOLEAN DebugCountEnabled() { return mDebugCount; }

BOOLEAN HotkeysAllowed() {
  if (GetStartMode() != 0 || Modal() != NULL) {
    return FALSE;
  }
  return !ScreenIs(GUI_SEARCH_DIALOG_ID) && !ScreenIs(GUI_FLASH_PAGE_ID);
}

UINT64 HandleGlobalHotKey(GUI_MESSAGE *Key) {
  GUI_WINDOW *W = Key->Window != NULL ? Key->Window : gRootWindow;
  UINT32 Code = (UINT32)Key->Param1;
  UINT16 Scan = (UINT16)(Code >> 16);
  CHAR16 Char = (CHAR16)(Code & 0xFFFF);
  UINT32 S = (UINT32)Key->Param2;
  HOT_KEY Hot = {W, W == NULL ? 0 : W->Id, S, (S & SHIFT_ALT) != 0, (S & SHIFT_CTRL) != 0,
                 HotkeysAllowed()};

  if (Code == 0) {
    GUI_WINDOW *Target = VisibleRootWindow(GUI_ADVANCED_FRAME_ID);
    if (Target == NULL) {
      Target = VisibleRootWindow(GUI_EASY_MODE_PAGE_ID);
    }
    PostTo(Target, GUI_MSG_SHIFT_STATE, S);
    return 0;
  }
  if (Code == GUI_KEY_TAB || Code == GUI_KEY_SHIFT_TAB) {
    return NavigateTab(W, Code == GUI_KEY_SHIFT_TAB);
  }
  switch (Code) {
    case GUI_KEY_UP:
    case GUI_KEY_DOWN:
    case GUI_KEY_LEFT:
    case GUI_KEY_RIGHT:
      NavigateArrow(W, Code);
      return 0;
    case GUI_KEY_PAGE_UP:
    case GUI_KEY_PAGE_DOWN:
      return 0;
    default:
      break;
  }
  if (Char == 0) {
    for (const HOT_KEY_ROW &Row : mScanHotKeys) {
      if (Row.ScanCode == Scan) {
        Row.Handler(Hot);
        return 0;
      }
    }
  }
  // F9, Home, End, Insert, Delete and characters.
  if (!Hot.Allowed) {
    return GUI_RESULT_NOT_HANDLED;
  }
  if (Char >= u'a' && Char <= u'z') {
    Char = (CHAR16)(Char - u'a' + u'A');
  }
  if (Char == u'F' && Hot.Alt) {
    PostTo(W, GUI_MSG_ROOT_OPEN_SEARCH);
    return 0;
  }
  return HostHotKey(Char, Scan, S);
}

VOID DefaultKey(GUI_MESSAGE *Key) {
  if (Key->Result != GUI_RESULT_NOT_HANDLED) {
    return;
  }
  GUI_WINDOW *W = Key->Window != NULL ? Key->Window : gRootWindow;
  if (W == NULL) {
    return;
  }
  UINT32 Code = (UINT32)Key->Param1;
  if ((W->Flags & GUI_WINDOW_FLAG_PASS_KEYS) != 0 && W->Parent != NULL && Code != GUI_KEY_TAB &&
      Code != GUI_KEY_SHIFT_TAB) {
    SendMessageRecordTo(W->Parent, Key);
    return;
  }
  Key->Result = HandleGlobalHotKey(Key);
  if (Key->Result == GUI_RESULT_NOT_HANDLED && W->Parent != NULL && IsWindowAlive(W)) {
    PostMessage3(W->Parent, GUI_MSG_CHILD_KEY, W->Id, Code, Key->Param2);
  }
}

}  // namespace setup_gui

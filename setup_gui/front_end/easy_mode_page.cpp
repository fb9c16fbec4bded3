// The easy-mode page: nine panels over the companion's dashboard pages, the arrow-key
// routing between them, the frames under the panel titles and the page's commands. The
// panels themselves live in the dashboard_*panel* files.
#include "front_end/easy_mode_page.h"

#include "front_end/help_windows.h"
#include "front_end/front_end_state.h"

#include "front_end/boot_lists.h"
#include "front_end/advanced_frame.h"
#include "front_end/boot_order_page.h"
#include "front_end/dashboard_panels.h"
#include "front_end/mode_switch.h"
#include "front_end/password_dialogs.h"
#include "front_end/option_widget.h"
#include "front_end/question_access.h"
#include "front_end/quick_access_windows.h"
#include "front_end/root_window.h"
#include "front_end/search_dialog.h"
#include "front_end/session.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "setup_companion/companion_page_protocol.h"
#include "setup_gui/gui_button.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_status.h"
#include "toolkit/control_common.h"
#include "toolkit/focus.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/host_services.h"
#include "toolkit/message.h"
#include "toolkit/own_strings.h"
#include "toolkit/paint.h"
#include "toolkit/question_source.h"
#include "toolkit/raster_window.h"
#include "toolkit/text.h"
#include "toolkit/text_helpers.h"
#include "toolkit/theme.h"
#include "toolkit/timer.h"
#include "toolkit/utility_scale.h"
#include "toolkit/utility_string.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {
namespace {

using namespace dashboard_panels;

struct EASY_MODE_PAGE_DATA {
  INT32 LastPanel;
  // The descendant that last had the focus, offered again when the page is asked where the focus
  // should go. Its address is registered at creation and must be withdrawn at destruction, because
  // it lies in the page's class data.
  GUI_WINDOW *Focus;  // tracked
  // Creation does not set this, so the class data must start out zeroed.
  BOOLEAN PanelsMade;
};

constexpr UINT32 NOT_AVAILABLE_TEXT = 0xF8065;
// Key values carry the UEFI scan code in their upper half: F1 has scan code 0x0B, which gives
// 0x0B0000.
constexpr UINT64 KEY_F1 = 0x0B0000, KEY_F2 = 0x0C0000, KEY_F7 = 0x110000, KEY_F10 = 0x140000, KEY_F11 = 0x150000;
constexpr UINT32 HOST_FLAG_READ_ONLY_BOOT = 0;
constexpr UINT32 THEME_PARAMETER_FRAME_PASSES = 10;
constexpr UINT32 LANGUAGE_COMMAND = 0xA200C201;
constexpr UINT32 PASSWORD_ADMIN_COMMAND = 0x576002, PASSWORD_USER_COMMAND = 0x576003;

// Another name for the array in the shared front-end state. The length is part of the type, and
// the load at page creation passes the same 25.
CHAR16 (&mNotAvailable)[25] = gFrontEndState.NotAvailable;

// Both structures live in class data of a fixed size, so one that grows too large stops the build
// here.
static_assert(sizeof(EASY_MODE_PAGE_DATA) <= GUI_CLASS_DATA_SIZE && sizeof(DASHBOARD_PANEL_DATA) <= GUI_CLASS_DATA_SIZE);

EASY_MODE_PAGE_DATA *PageData(GUI_WINDOW *Page) {
  return (EASY_MODE_PAGE_DATA *)GetWindowClassData(Page, GUI_CLASS_EASY_MODE_PAGE);
}

// ---- the page ----

EFI_STATUS MakePanel(GUI_WINDOW *Page, UINT32 Index, const UINT16 *Keys, UINT32 KeyCount) {
  // Prepares a panel's class data before its window exists, so that the panel's own create handler
  // already finds its index, page and title. The layout row decides the class, the page key and
  // the title.
  const DASHBOARD_LAYOUT_ROW &Row = gDashboardLayout[Index];
  DASHBOARD_PANEL_DATA *Init = (DASHBOARD_PANEL_DATA *)AllocClassInitData(Row.ClassId);
  if (Init == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  // Init is allocated for the row's class, while the fields belong to its parent, the dashboard
  // panel class. That class's share of the block is therefore looked up.
  DASHBOARD_PANEL_DATA *Own = (DASHBOARD_PANEL_DATA *)GetClassData(Init, GUI_CLASS_DASHBOARD_PANEL);
  Own->Index = (UINT16)Index;
  // A row without a key, or with one beyond the keys delivered, yields a panel without a page.
  if (Row.KeyIndex != DASHBOARD_NO_KEY && Row.KeyIndex < KeyCount) {
    Own->PageId = Keys[Row.KeyIndex];
    // The range packs the first item in the upper 16 bits and the count in the lower 16. A range
    // of 0x00120005 gives FirstItemKey 0x00120000 and ItemCount 5, and the page record is that of
    // 0x12. A range of 0 has no record.
    UINT32 Range = GetPageItemRange(Own->PageId);
    Own->FirstItemKey = Range & 0xFFFF0000;
    Own->ItemCount = Range & 0xFFFF;
    const SETUP_PAGE_RECORD *Record = Range != 0 ? GetPageRecord(Range >> 16) : NULL;
    // A title id of 0 in the row means that the page's own title is used. DASHBOARD_NO_TITLE gives
    // neither, so the panel stays without one.
    if (Row.TitleId == 0 && Record != NULL) {
      Own->TitleId = Record->TitleId;
    }
  }
  if (Row.TitleId != 0 && Row.TitleId != DASHBOARD_NO_TITLE) {
    Own->TitleId = Row.TitleId;
  }
  UINT32 Style = GUI_WINDOW_FLAG_VISIBLE;
  // The boot sequence panel takes the focus unless the host reports the read-only flag. If the
  // host offers no way to ask, the branch below makes it selectable too.
  if (Index == DASHBOARD_BOOT_SEQUENCE && gHostServices != NULL && gHostServices->HostGetFlag != NULL &&
      !gHostServices->HostGetFlag(HOST_FLAG_READ_ONLY_BOOT)) {
    Style |= GUI_WINDOW_FLAG_FOCUSABLE;
    Own->Selectable = TRUE;
  } else if (Index == DASHBOARD_BOOT_SEQUENCE && (gHostServices == NULL || gHostServices->HostGetFlag == NULL)) {
    Style |= GUI_WINDOW_FLAG_FOCUSABLE;
    Own->Selectable = TRUE;
  }
  GUI_RECT Rect = DashboardPanelRect(Index);
  GUI_WINDOW *Panel = CreateWindow(DASHBOARD_PANEL_ID_BASE + Index, Page, Rect.Left, Rect.Top,
                                   Rect.Right - Rect.Left - 2, Rect.Bottom - Rect.Top - 2, 0, Style, Row.ClassId, Init);
  // The block is released whether or not the window was created.
  FreeClassInitData(Init);
  if (Panel == NULL) {
    DEBUG((DEBUG_ERROR, "Easy-mode page: panel %d not created\n", Index));
    return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}

// The frames belong to the page, not to the panels, and are drawn around each panel's place in the
// layout.
VOID PaintPageFrames(GUI_MESSAGE *Message) {
  PAINT_SCOPE Paint(Message);
  if (!Paint) {
    return;
  }
  const UINT32 Passes = (UINT32)GetThemeMetric(THEME_PARAMETER_FRAME_PASSES, 3);
  for (UINT32 Index = 0; Index < DASHBOARD_PANEL_COUNT; Index++) {
    // These four places get no frame.
    if (Index == DASHBOARD_OPTION || Index == DASHBOARD_PROCESSOR || Index == DASHBOARD_UNUSED ||
        Index == DASHBOARD_HOTKEY_BAR) {
      continue;
    }
    // The frame runs below the panel's title line.
    GUI_RECT Rect = DashboardPanelRect(Index);
    Rect.Top += ScaleY(32);
    GUI_COLOUR Colour = ThemeColour(COLOUR_FRAME);
    // Each pass draws one outline and then moves every edge in by a pixel, so the passes nest into
    // one shaded border. The theme sets their number, capped at 16.
    for (UINT32 Pass = 0; Pass < Passes && Pass < 16; Pass++) {
      FrameRect(Paint.Get(), &Rect, Colour);
      Rect.Left++;
      Rect.Top++;
      Rect.Right--;
      Rect.Bottom--;
      // Each pass darker, no channel below zero.
      GUI_COLOUR Next = Colour & 0xFF000000;
      // Each colour channel loses 8 and stops at zero, while the top byte is kept: 0x40 becomes
      // 0x38, and 5 becomes 0.
      for (UINT32 Shift = 0; Shift < 24; Shift += 8) {
        UINT32 Channel = (Colour >> Shift) & 0xFF;
        Next |= (Channel > 8 ? Channel - 8 : 0) << Shift;
      }
      Colour = Next;
    }
  }
}

// The page's life runs in two steps: creation only prepares the state, and a message posted to
// itself makes the panels afterwards. From then on it remembers the focus, answers focus searches
// and runs the commands of its children.
UINT64 EFIAPI EasyModePageProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Page = MessageWindow(Message);
  EASY_MODE_PAGE_DATA *Data = PageData(Page);
  if (Data == NULL) {
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      // Earlier detection results are dropped first, so that the panels made for this page detect
      // their questions afresh.
      ResetDashboardDetection();
      Data->LastPanel = -1;
      Data->Focus = NULL;
      TrackWindowPointer(&Data->Focus);
      LoadEasyText(NOT_AVAILABLE_TEXT, mNotAvailable, 25);
      // Posted, not sent, so the panels are made from the message queue after this create handler
      // has returned.
      PostMessage(Page, GUI_MSG_REQUEST_TAB_ORDER, 0, 0);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_DESTROY:
      UntrackWindowPointer(&Data->Focus);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_REQUEST_TAB_ORDER:
      // The message can come more than once. The flag is set before the call, so the panels are
      // attempted only once, while a visible page still takes the focus each time.
      if (!Data->PanelsMade) {
        Data->PanelsMade = TRUE;
        CreateDashboardPanels(Page);
      }
      if (IsWindowVisible(Page)) {
        SetFocus(Page);
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_SCREEN_SIZE_CHANGED: {
      INT32 Position[2] = {0, 0};
      INT32 Size[2] = {(INT32)Message->Param1, (INT32)Message->Param2};
      SetWindowPos(Page, NULL, Position, Size);
      // The panels lay themselves out; the other children (the mode toggle) are placed from
      // their design places.
      for (GUI_WINDOW *Child = Page->FirstChild; Child != NULL; Child = Child->Next) {
        // Only dashboard panels have this data, so its absence marks the children that need
        // placing here.
        if (DashboardPanelData(Child) == NULL) {
          PlaceAtDesignScale(Child);
        }
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_PAINT:
      PaintPageFrames(Message);
      return AnswerWith(Message, 0);
    case GUI_MSG_FIND_FOCUS:
      // The remembered window comes first, but it may have been disabled or hidden since, so it is
      // checked again.
      if (Data->Focus != NULL && IsWindowFocusable(Data->Focus)) {
        Message->Found = (UINT64)(UINTN)Data->Focus;
        return AnswerWith(Message, 0);
      }
      // The fan-speed panel's button; when that panel is disabled (no fan question) the
      // search goes on through the page's descendants.
      {
        GUI_WINDOW *Fans = FindChild(Page, DASHBOARD_PANEL_ID_BASE + DASHBOARD_FAN_SPEED);
        if (Fans != NULL && IsWindowChainEnabled(Fans)) {
          // The panel is asked with a copy, so an unsuccessful search leaves the original message
          // untouched for the parent class. Result is preset to not handled, so that 0 afterwards
          // can only come from an answer.
          GUI_MESSAGE Find = *Message;
          Find.Window = Fans;
          Find.Result = GUI_RESULT_NOT_HANDLED;
          SendMessageRecordTo(Fans, &Find);
          if (Find.Result == 0 && IsWindowFocusable((GUI_WINDOW *)(UINTN)Find.Found)) {
            Message->Found = Find.Found;
            return AnswerWith(Message, 0);
          }
        }
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_GET_NAV_ROOT:
      Message->Found = (UINT64)(UINTN)Page;
      return AnswerWith(Message, 0);
    case GUI_MSG_DESCENDANT_FOCUSED:
      // Param2 carries the window that received the focus.
      Data->Focus = (GUI_WINDOW *)(UINTN)Message->Param2;
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_COMMAND:
      if (HandleEasyModeCommand(Page, (UINT32)Message->Param1, Message->Param2)) {
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

struct CLASS_ROW {
  GUI_WINDOW_PROC Proc;
  UINT16 Parent;
  UINT16 DataSize;
  UINT16 ClassId;
};

}  // namespace

namespace dashboard_panels {

const CHAR16 *NotAvailableText() { return mNotAvailable; }

}  // namespace dashboard_panels

// Makes the panels from the companion's key list, then the mode toggle. It refuses to run twice on
// one page, which it recognises by the child with the first panel's id.
EFI_STATUS CreateDashboardPanels(GUI_WINDOW *Page) {
  if (Page == NULL || FindChild(Page, DASHBOARD_PANEL_ID_BASE) != NULL) {
    return Page == NULL ? EFI_INVALID_PARAMETER : EFI_ALREADY_STARTED;
  }
  const COMPANION_PAGE_PROTOCOL *Companion = (const COMPANION_PAGE_PROTOCOL *)gCompanionPage;
  if (Companion == NULL || Companion->GetDashboardKeys == NULL) {
    DEBUG((DEBUG_ERROR, "Easy-mode page: no dashboard keys\n"));
    return EFI_NOT_READY;
  }
  UINT16 List[COMPANION_DASHBOARD_KEY_ROOM] = {};
  EFI_STATUS Status = Companion->GetDashboardKeys(List);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "Easy-mode page: dashboard keys not read (%r)\n", Status));
    return Status;
  }
  // A count, then the keys: never more than the list holds.
  UINT32 KeyCount = List[0] < COMPANION_DASHBOARD_KEY_ROOM - 1 ? List[0] : COMPANION_DASHBOARD_KEY_ROOM - 1;
  // A panel that cannot be created is logged in MakePanel and leaves a gap; the others are still
  // made.
  for (UINT32 Index = 0; Index < DASHBOARD_PANEL_COUNT; Index++) {
    if (Index != DASHBOARD_UNUSED) {
      // The first entry is the count, so a row's key index 0 refers to List[1].
      MakePanel(Page, Index, List + 1, KeyCount);
    }
  }
  // The posted message reaches the page only after all panels exist.
  PostMessage(Page, GUI_MSG_TEXTS_CHANGED, 0, 0);
  CreateModeToggle(Page, EASY_MODE_TOGGLE_ID);
  return EFI_SUCCESS;
}

namespace {

// What a page command does: a key posted to the page, a root message posted or sent, or a
// command sent on to the page's parent.
enum EASY_COMMAND_ACTION : UINT8 { PostKey, PostRoot, SendRoot, SendParent };
struct EASY_COMMAND {
  UINT32 Id;
  EASY_COMMAND_ACTION Action;
  UINT64 Value;  // the key, the root message or the parent's command
};
// The first row with a matching id is used. Values sent to the parent are not looked up here
// again: 0x57600F reaches the parent as 0xA2000101, while 0xA2000101 arriving at this page goes up
// as 8005.
constexpr EASY_COMMAND mEasyCommands[] = {
    {0xA200C200, PostKey, KEY_F1},
    {LANGUAGE_COMMAND, SendRoot, GUI_MSG_ROOT_HOST_ACTION},
    {0xA200C202, PostKey, KEY_F7},
    {0xA200C203, PostKey, KEY_F10},
    {0xA200C204, PostKey, KEY_F11},
    {0xA200C205, PostRoot, GUI_MSG_ROOT_OPEN_SEARCH},
    {0xA200C206, PostKey, KEY_F2},
    {0xA200C207, PostRoot, GUI_MSG_ROOT_OPEN_FAN_PAGE},
    {0xA200C208, PostRoot, GUI_MSG_ROOT_OPEN_FLASH_PAGE},
    {0xA200C209, PostRoot, GUI_MSG_ROOT_OPEN_SPD_SETUP},
    {0xA200C20B, PostRoot, GUI_MSG_ROOT_OPEN_SPD_INFO},
    {0xA100C10A, PostRoot, GUI_MSG_ROOT_LED_COMMAND},
    {0x57600A, PostRoot, GUI_MSG_ROOT_OPEN_FLASH_PAGE},
    {0xA2000101, SendParent, 8005},
    {0x57600F, SendParent, 0xA2000101},
    {0x576010, SendParent, 0x576010},
};

}  // namespace

// TRUE means that the command was taken and goes no further. The commands that need a call of
// their own are tested first, and the rest come from the table.
BOOLEAN HandleEasyModeCommand(GUI_WINDOW *Page, UINT32 CommandId, UINT64 Text) {
  if (CommandId == EASY_MODE_TOGGLE_ID) {
    return RunEasyModeSwitch();
  }
  if (CommandId == 0x576009) {
    RequestHostLoadValues(1);
    return TRUE;
  }
  if (CommandId == PASSWORD_ADMIN_COMMAND || CommandId == PASSWORD_USER_COMMAND) {
    EFI_STATUS Status = ChangePassword(CommandId == PASSWORD_ADMIN_COMMAND ? SETUP_PASSWORD_ADMIN : SETUP_PASSWORD_USER);
    // EFI_ABORTED is left out of the log. The command counts as handled whatever the outcome.
    if (EFI_ERROR(Status) && Status != EFI_ABORTED) {
      DEBUG((DEBUG_ERROR, "Easy-mode page: password not changed (%r)\n", Status));
    }
    return TRUE;
  }
  for (const EASY_COMMAND &Command : mEasyCommands) {
    if (Command.Id != CommandId) {
      continue;
    }
    switch (Command.Action) {
      case PostKey:
        // The command acts like the key press itself, so the button and the key share one path.
        PostMessage(Page, GUI_MSG_KEY, Command.Value, 0);
        break;
      case PostRoot:
        PostMessage(gRootWindow, Command.Value, 0, 0);
        break;
      case SendRoot:
        // Sent and not posted, because the bottom buttons rebuilt below must see the result of the
        // action.
        SendMessage(gRootWindow, Command.Value, 0, 0);
        // The host action can change what the advanced frame's bottom buttons offer.
        if (Command.Id == LANGUAGE_COMMAND && gAdvancedFrame != NULL) {
          CreateBottomButtons(gAdvancedFrame);
        }
        break;
      case SendParent:
        // Only this action passes Text on; the others drop it.
        SendMessage(GetParentWindow(Page), GUI_MSG_COMMAND, Command.Value, Text);
        break;
    }
    return TRUE;
  }
  return FALSE;
}

EFI_STATUS RegisterEasyModeClasses() {
  // A parent class stands before the classes derived from it, so the dashboard panel row must stay
  // ahead of the panels. Those have a data size of 0 because they add nothing to the parent's
  // DASHBOARD_PANEL_DATA.
  static constexpr CLASS_ROW Rows[] = {
      {EasyModePageProc, GUI_CLASS_BASE, sizeof(EASY_MODE_PAGE_DATA), GUI_CLASS_EASY_MODE_PAGE},
      {PanelProc<DashboardPanel>, GUI_CLASS_BASE, sizeof(DASHBOARD_PANEL_DATA), GUI_CLASS_DASHBOARD_PANEL},
      {PanelProc<SystemInfoPanel>, GUI_CLASS_DASHBOARD_PANEL, 0, GUI_CLASS_SYSTEM_INFO_PANEL},
      {PanelProc<OptionPanel>, GUI_CLASS_DASHBOARD_PANEL, 0, GUI_CLASS_OPTION_PANEL},
      {PanelProc<MemoryInfoPanel>, GUI_CLASS_DASHBOARD_PANEL, 0, GUI_CLASS_MEMORY_INFO_PANEL},
      {PanelProc<BootSequencePanel>, GUI_CLASS_DASHBOARD_PANEL, 0, GUI_CLASS_BOOT_SEQUENCE_PANEL},
      {PanelProc<FanSpeedPanel>, GUI_CLASS_DASHBOARD_PANEL, 0, GUI_CLASS_FAN_SPEED_PANEL},
      {PanelProc<QuickAccessPanel>, GUI_CLASS_DASHBOARD_PANEL, 0, GUI_CLASS_QUICK_ACCESS_PANEL},
      {PanelProc<ProcessorPanel>, GUI_CLASS_DASHBOARD_PANEL, 0, GUI_CLASS_PROCESSOR_PANEL},
      {PanelProc<PeripheralPanel>, GUI_CLASS_DASHBOARD_PANEL, 0, GUI_CLASS_PERIPHERAL_PANEL},
      {HotkeyBarProc, GUI_CLASS_DASHBOARD_PANEL, 0, GUI_CLASS_HOTKEY_BAR},
      {InfoRowProc, GUI_CLASS_BASE, 0, GUI_CLASS_INFO_ROW},
      {ProcessorModeOptionProc, GUI_CLASS_BASE, 0, GUI_CLASS_PROCESSOR_MODE_OPTION},
  };
  // The first failure ends the loop, and classes registered before it stay registered.
  for (const CLASS_ROW &Row : Rows) {
    EFI_STATUS Status = RegisterClass(Row.Proc, Row.Parent, Row.DataSize, Row.ClassId);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "Easy-mode classes: class %d not registered (%r)\n", Row.ClassId, Status));
      return Status;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS RegisterFrontEndControlClasses() {
  // Each later step runs only if those before it succeeded, so the status returned is that of the
  // first failure.
  EFI_STATUS Status = RegisterBootOrderClasses();
  Status = EFI_ERROR(Status) ? Status : RegisterSearchDialogClasses();
  // The quick access editor and group popup, the legend, credits and language chooser
  // derive from the dialog base, registered by now; the engine creates the chooser by its
  // class id.
  Status = EFI_ERROR(Status) ? Status : RegisterQuickAccessClasses();
  return EFI_ERROR(Status) ? Status : RegisterHelpWindowClasses();
}

}  // namespace setup_gui

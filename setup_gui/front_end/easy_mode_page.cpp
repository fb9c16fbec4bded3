// The easy-mode page: nine panels over the companion's dashboard pages, the arrow-key
// routing between them, the hot-key bar and the page's commands. Every text a panel shows
// is read from the engine per paint into bounded buffers.
#include "front_end/easy_mode_page.h"

#include "front_end/boot_lists.h"
#include "front_end/boot_order_page.h"
#include "front_end/mode_switch.h"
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
#include "toolkit/graphics_mode.h"

namespace setup_gui {
namespace {

struct EASY_MODE_PAGE_DATA {
  INT32 LastPanel;
  GUI_WINDOW *Focus;  // tracked
  BOOLEAN PanelsMade;
};

constexpr UINT32 FAN_BUTTON_ID = 0xA200C207;
constexpr UINT32 FAN_BUTTON_TEXT = 2497;  // an engine string
constexpr UINT32 FAN_BUTTON_ICON = 2101;
constexpr UINT32 PERIPHERAL_SLOT_PAGE = 0x2A33;
constexpr UINT32 NOT_AVAILABLE_TEXT = 0xF8065;
constexpr UINT32 NO_BOOT_DEVICE_TEXT = 0xF803E;
constexpr UINT32 BOOT_ROWS_SHOWN = 3;
constexpr UINT32 BOOT_NAME_WRAP = 35;
constexpr UINT32 SYSTEM_INFO_WRAP = 32;
constexpr UINT32 FAN_TIMER_MS = 331, OPTION_TIMER_MS = 653, MEMORY_TIMER_MS = 503;
constexpr UINT32 INFO_ROW_ID_BASE = 0x38000000;
constexpr UINT64 OPTION_MSG_RELAYOUT = 2328;
constexpr UINTN THEME_PARAMETER_ROW_ALIGN = 29;
constexpr UINT32 TEXT_CHARS = 256;
constexpr UINT32 FAN_TEXT_CHARS = 64;
constexpr UINT32 FAN_PROMPT_MAX = 15;
constexpr UINT64 KEY_F1 = 0x0B0000, KEY_F2 = 0x0C0000, KEY_F7 = 0x110000, KEY_F10 = 0x140000, KEY_F11 = 0x150000;
constexpr UINT32 HOST_FLAG_READ_ONLY_BOOT = 0;

// Theme colours of the panels.
constexpr UINT32 COLOUR_FRAME = 53, COLOUR_HIGHLIGHT_FOCUS = 52, COLOUR_TITLE = 54, COLOUR_HIGHLIGHT_HOVER = 55,
                 COLOUR_LABEL = 34, COLOUR_VALUE = 36, COLOUR_HEADING = 97;
constexpr UINT32 THEME_PARAMETER_FRAME_PASSES = 10;

CHAR16 mNotAvailable[25];
CHAR16 mFanButtonText[48];
// Texts of the hot-key buttons (the buttons keep pointers to them).
CHAR16 mHotkeyLabels[DASHBOARD_HOTKEY_ROWS][48];
// The memory page's questions whose prompts hold the slot names, sizes, kinds and speeds.
constexpr UINT32 mMemoryQuestions[MEMORY_SLOT_QUESTIONS] = {1, 2, 5, 6};

static_assert(sizeof(EASY_MODE_PAGE_DATA) <= GUI_CLASS_DATA_SIZE && sizeof(DASHBOARD_PANEL_DATA) <= GUI_CLASS_DATA_SIZE);

EASY_MODE_PAGE_DATA *PageData(GUI_WINDOW *Page) {
  return (EASY_MODE_PAGE_DATA *)GetWindowClassData(Page, GUI_CLASS_EASY_MODE_PAGE);
}

const GUI_QUESTION_SOURCE *Questions() { return SessionQuestionSource(); }

VOID PromptText(UINT32 Key, CHAR16 *Buffer, INT32 Chars) {
  Buffer[0] = 0;
  Questions()->GetPromptText(Key, Buffer, Chars);
}

VOID ValueText(UINT32 Key, CHAR16 *Buffer, INT32 Chars) { DashboardValueText(Key, Buffer, Chars); }

BOOLEAN QuestionShown(UINT32 Key) {
  SETUP_ITEM_INFO Info;
  return !EFI_ERROR(GetItemInfo(Key, &Info)) &&
         (Info.Flags & (SETUP_ITEM_FLAG_HIDDEN | SETUP_ITEM_FLAG_HIDDEN2)) == 0;
}

INT32 LineHeight(GUI_PAINT_CONTEXT *Pc) {
  INT32 Size[2] = {0, 0};
  MeasureText(Pc, u"Ag", Size);
  return Size[1] > 0 ? Size[1] : ScaleY(24);
}

// The client rectangle inset by Dx, Dy design units.
GUI_RECT Inset(GUI_WINDOW *Window, INT32 Dx, INT32 Dy) {
  GUI_RECT Box = ClientBox(Window);
  Box.Left += ScaleX(Dx);
  Box.Right -= ScaleX(Dx);
  Box.Top += ScaleY(Dy);
  Box.Bottom -= ScaleY(Dy);
  return Box;
}

VOID DrawLines(GUI_PAINT_CONTEXT *Pc, INT32 X, INT32 *Y, const CHAR16 *Text, INT32 Height) {
  CHAR16 Line[TEXT_CHARS];
  UINTN Used = 0;
  for (const CHAR16 *C = Text;; C++) {
    if (*C == u'\n' || *C == 0) {
      Line[Used] = 0;
      DrawText(Pc, X, *Y, Line);
      *Y += Height;
      Used = 0;
      if (*C == 0) {
        return;
      }
    } else if (Used + 1 < TEXT_CHARS) {
      Line[Used++] = *C;
    }
  }
}

// ---- the panel base ----

VOID ResolveTitle(DASHBOARD_PANEL_DATA *Data) {
  Data->Title[0] = 0;
  if (Data->TitleId == 0) {
    return;
  }
  if ((Data->TitleId & GUI_OWN_STRING_BASE) == GUI_OWN_STRING_BASE && Data->TitleId < 0x100000) {
    LoadEasyText((UINT32)Data->TitleId, Data->Title, DASHBOARD_TITLE_CHARS);
  } else {
    ResolveText(Data->TitleId, Data->Title, DASHBOARD_TITLE_CHARS);
  }
}

VOID PaintPanelBase(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data) {
  GUI_RECT Box = Inset(Panel, 16, 8);
  GUI_COLOUR TitleColour = ThemeColour(COLOUR_TITLE);
  if (Data->Selectable && (Panel->Flags & GUI_WINDOW_FLAG_DISABLED) == 0 &&
      (Panel->Flags & (GUI_WINDOW_FLAG_FOCUSED | GUI_WINDOW_FLAG_HOVER)) != 0) {
    GUI_RECT Bar = {Box.Left, Box.Top, Box.Right - ScaleX(48), Box.Top + ScaleY(24)};
    GUI_COLOUR Highlight =
        ThemeColour((Panel->Flags & GUI_WINDOW_FLAG_FOCUSED) != 0 ? COLOUR_HIGHLIGHT_FOCUS : COLOUR_HIGHLIGHT_HOVER);
    FillRect(Pc, &Bar, Highlight);
    if (Highlight == TitleColour) {
      TitleColour = ContrastingText(Highlight);
    }
  }
  if (Data->Title[0] != 0) {
    SetPaintFont(Pc, 0, ScaleY(24), TitleColour);
    DrawText(Pc, Box.Left, Box.Top, Data->Title);
  }
}

// Paints a panel: the panel base's title and highlight, then the panel's own content.
using PANEL_CONTENT = VOID (*)(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data);
UINT64 PaintPanel(GUI_MESSAGE *Message, PANEL_CONTENT Content) {
  GUI_WINDOW *Panel = MessageWindow(Message);
  DASHBOARD_PANEL_DATA *Data = DashboardPanelData(Panel);
  PAINT_SCOPE Paint(Message);
  if (Paint && Data != NULL) {
    PaintPanelBase(Paint.Get(), Panel, Data);
    if (Content != NULL) {
      Content(Paint.Get(), Panel, Data);
    }
  }
  return AnswerWith(Message, 0);
}

UINT64 EFIAPI DashboardPanelProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Panel = MessageWindow(Message);
  DASHBOARD_PANEL_DATA *Data = DashboardPanelData(Panel);
  if (Data == NULL) {
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  switch (Message->Message) {
    case GUI_MSG_SCREEN_SIZE_CHANGED: {
      GUI_RECT Rect = DashboardPanelRect(Data->Index);
      INT32 Position[2] = {Rect.Left, Rect.Top};
      INT32 Size[2] = {Rect.Right - Rect.Left - 2, Rect.Bottom - Rect.Top - 2};
      SetWindowPos(Panel, NULL, Position, Size);
      for (GUI_WINDOW *Child = Panel->FirstChild; Child != NULL; Child = Child->Next) {
        RescaleWindowRect(Child);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_CREATE:
    case GUI_MSG_TEXTS_CHANGED:
      ResolveTitle(Data);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_PAINT:
      return PaintPanel(Message, NULL);
    case GUI_MSG_MOUSE_ENTER:
    case GUI_MSG_MOUSE_LEAVE:
      if (Data->Selectable) {
        InvalidateRect(Panel, NULL, FALSE);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_FOCUS_CHANGED:
      if (Data->Selectable) {
        InvalidateRect(Panel, NULL, FALSE);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_GET_NAV_ROOT: {
      BOOLEAN Relaxed = FALSE;
      GUI_WINDOW *Target = NULL;
      EFI_STATUS Status = FindDashboardNavRoot(Panel, (UINT32)Message->Param2,
                                               (GUI_WINDOW *)(UINTN)Message->Param1, &Relaxed, &Target);
      if (Status == GUI_STATUS_CLIPPED) {
        return AnswerWith(Message, GUI_STATUS_CLIPPED);
      }
      if (EFI_ERROR(Status)) {
        return GUI_RESULT_PASS_TO_PARENT_CLASS;
      }
      Message->Found = (UINT64)(UINTN)Target;
      Message->Param4 = Relaxed ? 1 : 0;
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_DESTROY:
      if (Data->TimerId != 0 && Data->TimerId != GUI_TIMER_NONE) {
        KillTimer(Data->TimerId);
      }
      Data->TimerId = 0;
      if (Data->List != NULL) {
        FreePool(Data->List);
        Data->List = NULL;
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

// Starts the panel's refresh timer.
VOID StartPanelTimer(GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data, UINT32 IntervalMs) {
  Data->TimerId = SetTimer(Panel, IntervalMs);
  if (Data->TimerId == GUI_TIMER_NONE) {
    DEBUG((DEBUG_ERROR, "Dashboard panel %x: no refresh timer\n", GetWindowId(Panel)));
    Data->TimerId = 0;
  }
}

// ---- the panels' buttons ----

UINT16 mButtonClass = GUI_CLASS_NONE;

// A button that draws itself: its icon, its text and a frame; filled while focused.
UINT64 EFIAPI DashboardButtonProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Button = MessageWindow(Message);
  if (Message->Message == GUI_MSG_FOCUS_CHANGED || Message->Message == GUI_MSG_MOUSE_ENTER ||
      Message->Message == GUI_MSG_MOUSE_LEAVE) {
    InvalidateRect(Button, NULL, FALSE);
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  if (Message->Message != GUI_MSG_PAINT) {
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  PAINT_SCOPE Paint(Message);
  if (!Paint) {
    return AnswerWith(Message, 0);
  }
  GUI_PAINT_CONTEXT *Pc = Paint.Get();
  GUI_RECT Box = ClientBox(Button);
  GUI_COLOUR TextColour = ThemeColour(COLOUR_VALUE);
  if ((Button->Flags & (GUI_WINDOW_FLAG_FOCUSED | GUI_WINDOW_FLAG_HOVER)) != 0) {
    FillRect(Pc, &Box, ThemeColour(COLOUR_HIGHLIGHT_FOCUS));
    TextColour = ContrastingText(ThemeColour(COLOUR_HIGHLIGHT_FOCUS));
  }
  FrameRect(Pc, &Box, ThemeColour(COLOUR_FRAME));
  INT32 X = ScaleX(12);
  GUI_IMAGE *Icon = GetThemeImageById((UINT32)GetWindowUserData(Button), FALSE);
  if (Icon != NULL) {
    INT32 H = ScaleY(Icon->Height) < Box.Bottom ? ScaleY(Icon->Height) : Box.Bottom;
    DrawImageScaled(Pc, Icon, X, (Box.Bottom - H) / 2, ScaleX(Icon->Width) * H / (ScaleY(Icon->Height) > 0 ? ScaleY(Icon->Height) : 1), H,
                    GUI_ROP_BLEND);
    X += ScaleX(Icon->Width) + ScaleX(8);
  }
  CHAR16 Text[64];
  WindowTextOf(Button, Text, 64);
  SetPaintFont(Pc, 0, ScaleY(22), TextColour);
  INT32 Size[2] = {0, 0};
  MeasureText(Pc, Text, Size);
  DrawText(Pc, Icon != NULL ? X : (Box.Right - Size[0]) / 2, (Box.Bottom - Size[1]) / 2, Text);
  return AnswerWith(Message, 0);
}

}  // namespace

GUI_WINDOW *CreateDashboardButton(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height,
                                  GUI_TEXT_REF Text, UINT32 Icon) {
  if (mButtonClass == GUI_CLASS_NONE || GetClassProc(mButtonClass) != DashboardButtonProc) {
    mButtonClass = GUI_CLASS_NONE;
    EFI_STATUS Status = RegisterDynamicClass(DashboardButtonProc, SkinButtonClass(), 0, &mButtonClass);
    if (EFI_ERROR(Status) && Status != EFI_ALREADY_STARTED) {
      DEBUG((DEBUG_ERROR, "Dashboard buttons: class not registered (%r)\n", Status));
      return NULL;
    }
  }
  GUI_WINDOW *Button = CreateWindow(Id, Parent, X, Y, Width, Height, Text,
                                    GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE, mButtonClass, NULL);
  if (Button != NULL) {
    SetWindowUserData(Button, Icon);
  }
  return Button;
}

namespace {

// ---- system information ----

VOID PaintSystemInfo(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data) {
  GUI_RECT Box = Inset(Panel, 24, 24);
  SetPaintFont(Pc, 0, ScaleY(24), ThemeColour(COLOUR_VALUE));
  const INT32 Height = LineHeight(Pc);
  INT32 Y = Box.Top + ScaleY(29);
  // Only as many rows as there are labels, whatever the page holds.
  for (UINT32 Row = 0; Row < SystemInfoRowCount(Data->ItemCount); Row++) {
    CHAR16 Prompt[128];
    PromptText(Data->FirstItemKey + Row, Prompt, 128);
    const CHAR16 *Text = Prompt;
    if (Row == 2) {
      CHAR16 *Mark = FindChar(Prompt, 0x7F);
      if (Mark != NULL && Mark[1] != 0) {
        Text = Mark + 1;
      }
    }
    const CHAR16 *Label = SystemInfoLabel(Row);
    CHAR16 Joined[160];
    StringCopyN(Joined, Label, 160);
    StringAppendN(Joined, Text, 160);
    CHAR16 Wrapped[200];
    WrapAtBlank(Joined, SYSTEM_INFO_WRAP, Wrapped, 200);
    UINTN LabelChars = StringLength(Label);
    SetPaintFontColour(Pc, ThemeColour(COLOUR_LABEL));
    DrawText(Pc, ScaleX(24), Y, Label);
    SetPaintFontColour(Pc, ThemeColour(COLOUR_VALUE));
    // The label is the head of the first line; the text goes on in the value column.
    const CHAR16 *Rest = StringLength(Wrapped) >= LabelChars ? Wrapped + LabelChars : Wrapped;
    while (*Rest == u'\n') {
      Rest++;
    }
    DrawLines(Pc, ScaleX(144), &Y, Rest, Height);
    Y += ScaleY(12);
  }
}

UINT64 EFIAPI SystemInfoPanelProc(GUI_MESSAGE *Message) {
  return Message->Message == GUI_MSG_PAINT ? PaintPanel(Message, PaintSystemInfo) : GUI_RESULT_PASS_TO_PARENT_CLASS;
}

// ---- peripherals ----

VOID FillPeripherals(DASHBOARD_PANEL_DATA *Data) {
  PERIPHERAL_LINES *Lines = (PERIPHERAL_LINES *)Data->List;
  if (Lines == NULL) {
    return;
  }
  constexpr UINT32 MAX_TEXTS = 64;
  CHAR16 *Pool = (CHAR16 *)AllocateZeroPool(2 * MAX_TEXTS * TEXT_CHARS * sizeof(CHAR16));
  if (Pool == NULL) {
    DEBUG((DEBUG_ERROR, "Peripherals panel: no memory for the texts\n"));
    BuildPeripheralLines(NULL, 0, NULL, 0, Lines);
    return;
  }
  const CHAR16 *Slots[MAX_TEXTS];
  UINT32 SlotCount = 0;
  UINT32 Range = GetPageItemRange(PERIPHERAL_SLOT_PAGE);
  for (UINT32 Index = 0; Index < (Range & 0xFFFF) && SlotCount < MAX_TEXTS; Index++) {
    UINT32 Key = (Range & 0xFFFF0000) + Index;
    if (!QuestionShown(Key)) {
      continue;
    }
    CHAR16 *Text = Pool + SlotCount * TEXT_CHARS;
    PromptText(Key, Text, TEXT_CHARS);
    Slots[SlotCount++] = Text;
  }
  PERIPHERAL_PORT Ports[MAX_TEXTS];
  UINT32 PortCount = 0;
  for (UINT32 Index = 0; Index < Data->ItemCount && PortCount < MAX_TEXTS / 2; Index++) {
    CHAR16 *Prompt = Pool + (MAX_TEXTS + 2 * PortCount) * TEXT_CHARS;
    CHAR16 *Value = Prompt + TEXT_CHARS;
    SETUP_ITEM_INFO Info;
    if (EFI_ERROR(GetItemInfo(Data->FirstItemKey + Index, &Info)) || Info.Kind != SETUP_ITEM_KIND_TEXT) {
      continue;
    }
    PromptText(Data->FirstItemKey + Index, Prompt, TEXT_CHARS);
    ValueText(Data->FirstItemKey + Index, Value, TEXT_CHARS);
    Ports[PortCount++] = {Prompt, Value, Index};
  }
  BuildPeripheralLines(Slots, SlotCount, Ports, PortCount, Lines);
  FreePool(Pool);
}

VOID PaintPeripherals(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data) {
  const PERIPHERAL_LINES *Lines = (const PERIPHERAL_LINES *)Data->List;
  GUI_RECT Box = Inset(Panel, 32, 16);
  SetPaintFont(Pc, 0, ScaleY(24), ThemeColour(COLOUR_VALUE));
  const INT32 Height = LineHeight(Pc);
  INT32 Y = Box.Top + ScaleY(32);
  for (UINT32 Index = 0; Lines != NULL && Index < Lines->Count && Y + Height <= Box.Bottom; Index++) {
    const CHAR16 *Line = Lines->Line[Index];
    const CHAR16 *Colon = FindChar(Line, u':');
    if (Colon == NULL) {
      SetPaintFontColour(Pc, ThemeColour(COLOUR_HEADING));
      DrawText(Pc, Box.Left, Y, Line);
    } else {
      SetPaintFontColour(Pc, ThemeColour(COLOUR_VALUE));
      DrawText(Pc, Box.Left, Y, Line);
      CHAR16 Head[PERIPHERAL_LINE_CHARS];
      StringCopyN(Head, Line, (UINT32)(Colon - Line + 2));
      SetPaintFontColour(Pc, ThemeColour(COLOUR_LABEL));
      DrawText(Pc, Box.Left, Y, Head);
    }
    Y += Height;
  }
}

UINT64 EFIAPI PeripheralPanelProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Panel = MessageWindow(Message);
  DASHBOARD_PANEL_DATA *Data = DashboardPanelData(Panel);
  if (Data == NULL) {
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      Data->TitleId = 0xF8030;
      Data->List = AllocateZeroPool(sizeof(PERIPHERAL_LINES));
      FillPeripherals(Data);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_TEXTS_CHANGED:
      FillPeripherals(Data);
      InvalidateRect(Panel, NULL, FALSE);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_PAINT:
      return PaintPanel(Message, PaintPeripherals);
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

// ---- fan speeds ----

// The fan panel works when some page holds the fan question 0x09C0 with normal access.
BOOLEAN FanQuestionPresent() {
  for (UINT32 Page = 0; GetPageRecord(Page) != NULL && Page < 0x10000; Page++) {
    UINT32 Count = GetPageRecord(Page)->ControlCount;
    for (UINT32 Index = 0; Index < Count && Index < 0x10000; Index++) {
      const SETUP_CONTROL_RECORD *Control = GetControlRecord(Page << 16 | Index, 0);
      if (Control != NULL && Control->QuestionId == 0x09C0 && GetControlAccess(Control) == 0) {
        return TRUE;
      }
    }
  }
  return FALSE;
}

VOID FanPrompt(UINT32 Key, CHAR16 *Out) {
  CHAR16 Prompt[FAN_TEXT_CHARS];
  PromptText(Key, Prompt, FAN_TEXT_CHARS);
  CHAR16 *Cut = FindSubstring(Prompt, u" Fan Speed");
  if (Cut != NULL) {
    *Cut = 0;
  }
  if (StringLength(Prompt) > FAN_PROMPT_MAX) {
    UINTN End = FAN_PROMPT_MAX;
    while (End > 0 && Prompt[End] != u' ') {
      End--;
    }
    Prompt[End > 0 ? End : FAN_PROMPT_MAX] = 0;
  }
  StringCopyN(Out, Prompt, FAN_TEXT_CHARS);
}

VOID PaintFanSpeeds(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data) {
  GUI_RECT Box = Inset(Panel, 16, 8);
  const INT32 Half = (Box.Right - Box.Left) / 2;
  SetPaintFont(Pc, 0, ScaleY(24), ThemeColour(COLOUR_VALUE));
  const INT32 Height = LineHeight(Pc);
  for (UINT32 Fan = 0; Fan < 2 && Fan < Data->ItemCount; Fan++) {
    INT32 X = Box.Left + (INT32)Fan * Half;
    INT32 Y = Box.Top + ScaleY(48);
    GUI_IMAGE *Icon = GetThemeImageById(2590, FALSE);
    if (Icon != NULL) {
      DrawImageScaled(Pc, Icon, X, Y, ScaleX(Icon->Width), ScaleY(Icon->Height), GUI_ROP_BLEND);
      X += ScaleX(Icon->Width) + ScaleX(8);
    }
    CHAR16 Prompt[FAN_TEXT_CHARS], Value[FAN_TEXT_CHARS];
    FanPrompt(Data->FirstItemKey + Fan, Prompt);
    ValueText(Data->FirstItemKey + Fan, Value, FAN_TEXT_CHARS);
    const CHAR16 *Shown = Value;
    while (*Shown == u' ') {
      Shown++;
    }
    SetPaintFontColour(Pc, ThemeColour(COLOUR_LABEL));
    DrawText(Pc, X, Y, Prompt);
    if (ParseDecimal(Shown) > 0) {
      SetPaintFontColour(Pc, ThemeColour(COLOUR_VALUE));
      DrawText(Pc, X, Y + Height, Shown);
    } else {
      DrawText(Pc, X, Y + Height, mNotAvailable);
    }
  }
}

UINT64 EFIAPI FanSpeedPanelProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Panel = MessageWindow(Message);
  DASHBOARD_PANEL_DATA *Data = DashboardPanelData(Panel);
  if (Data == NULL) {
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  switch (Message->Message) {
    case GUI_MSG_CREATE: {
      // The engine's text of the fan page button; a plain name when the engine has none.
      ResolveText(FAN_BUTTON_TEXT, mFanButtonText, 48);
      if (mFanButtonText[0] == 0) {
        StringCopyN(mFanButtonText, u"Fan Settings", 48);
      }
      CreateDashboardButton(FAN_BUTTON_ID, Panel, ScaleX(32), ScaleY(148), ScaleX(400), ScaleY(72),
                            (GUI_TEXT_REF)(UINTN)mFanButtonText, FAN_BUTTON_ICON);
      StartPanelTimer(Panel, Data, FAN_TIMER_MS);
      EnableWindow(Panel, FanQuestionPresent());
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_PAINT:
      return PaintPanel(Message, PaintFanSpeeds);
    case GUI_MSG_TIMER:
      if (Data->ItemCount > 0) {
        Data->Rotating = (Data->Rotating + 1) % Data->ItemCount;
        if (Questions()->RefreshItem(Data->FirstItemKey + Data->Rotating) == EFI_SUCCESS && Data->Rotating < 2) {
          GUI_RECT Box = ClientBox(Panel);
          INT32 Half = (Box.Right - Box.Left) / 2;
          GUI_RECT Part = {Box.Left + (INT32)Data->Rotating * Half, Box.Top, Box.Left + ((INT32)Data->Rotating + 1) * Half,
                           Box.Bottom};
          InvalidateRect(Panel, &Part, FALSE);
        }
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_FIND_FOCUS: {
      GUI_WINDOW *Button = FindChild(Panel, FAN_BUTTON_ID);
      if (Button != NULL && IsWindowFocusable(Button)) {
        Message->Found = (UINT64)(UINTN)Button;
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_COMMAND:
      if ((UINT32)Message->Param1 == FAN_BUTTON_ID) {
        PostMessage(gRootWindow, GUI_MSG_ROOT_OPEN_FAN_PAGE, 0, 0);
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

// ---- hot-key bar ----

constexpr UINT32 LANGUAGE_BUTTON_ID = 0xA200C201;
CHAR16 mLanguageName[48];

// The display name of the current language ("English" when the engine lists none).
VOID LanguageName(CHAR16 *Out) {
  const SETUP_LANGUAGE_ENTRY *Entry = LanguageEntry(GetCurrentLanguageIndex());
  StringCopyN(Out, Entry != NULL && Entry->DisplayName != NULL ? Entry->DisplayName : u"English", 48);
}

UINT64 EFIAPI HotkeyBarProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Bar = MessageWindow(Message);
  switch (Message->Message) {
    case GUI_MSG_CREATE: {
      const DASHBOARD_HOTKEY_ROW *Rows[DASHBOARD_HOTKEY_ROWS];
      UINT32 Count = CollectHotkeyRows(Rows);
      GUI_IMAGE *Shape = GetThemeImageById(1054, FALSE);
      INT32 BarWidth = Bar->Rect.Right - Bar->Rect.Left;
      INT32 Height = Bar->Rect.Bottom - Bar->Rect.Top;
      INT32 Width = Shape != NULL ? ScaleX(Shape->Width) : BarWidth / (INT32)(Count + 1);
      if (Width * (INT32)Count > BarWidth) {
        Width = BarWidth / (INT32)(Count > 0 ? Count : 1);
      }
      INT32 Gap = Count > 1 ? (BarWidth - (INT32)Count * Width) / (INT32)(Count - 1) : 0;
      INT32 X = 0;
      for (UINT32 Index = 0; Index < Count; Index++) {
        GUI_TEXT_REF Text = Rows[Index]->Text;
        GUI_WINDOW *Button = CreateDashboardButton(Rows[Index]->Id, Bar, X, ScaleY(16), Width, Height - ScaleY(32), 0,
                                                   Rows[Index]->Icon);
        if (Button != NULL) {
          CHAR16 *Label = mHotkeyLabels[Index];
          if (Text == 0) {
            LanguageName(Label);
          } else {
            LoadEasyText((UINT32)Text, Label, 48);
          }
          SetWindowText(Button, (GUI_TEXT_REF)(UINTN)Label);
        }
        X += Width + Gap;
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_COMMAND:
      if (Bar->Parent != NULL) {
        return ForwardToParent(Bar, Message, FALSE);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_TEXTS_CHANGED: {
      GUI_WINDOW *Language = FindChild(Bar, LANGUAGE_BUTTON_ID);
      if (Language != NULL) {
        LanguageName(mLanguageName);
        SetWindowText(Language, (GUI_TEXT_REF)(UINTN)mLanguageName);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_PAINT:
      return AnswerWith(Message, 0);
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

// ---- boot sequence ----

VOID LoadBootRows(DASHBOARD_PANEL_DATA *Data) {
  SETUP_BOOT_ENTRY *Entries = (SETUP_BOOT_ENTRY *)Data->List;
  Data->EntryCount = 0;
  if (Entries == NULL) {
    return;
  }
  INTN Count = CollectBootEntries(Entries);
  if (Count < 0) {
    DEBUG((DEBUG_ERROR, "Boot sequence panel: boot list not read (%r)\n", (EFI_STATUS)Count));
    return;
  }
  Data->EntryCount = (UINT32)Count;
}

VOID OpenBootPageFromPanel(GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data) {
  if (!Data->Selectable || (Panel->Flags & GUI_WINDOW_FLAG_DISABLED) != 0 || Data->EntryCount == 0) {
    return;
  }
  OpenBootOrderPage(FALSE);
  LoadBootRows(Data);
  InvalidateRect(Panel, NULL, FALSE);
}

VOID PaintBootRows(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data) {
  GUI_RECT Box = Inset(Panel, 16, 8);
  SetPaintFont(Pc, 0, ScaleY(24), ThemeColour(COLOUR_VALUE));
  const INT32 Height = LineHeight(Pc);
  const SETUP_BOOT_ENTRY *Entries = (const SETUP_BOOT_ENTRY *)Data->List;
  if (Data->EntryCount == 0 || Entries == NULL) {
    CHAR16 Text[64];
    LoadEasyText(NO_BOOT_DEVICE_TEXT, Text, 64);
    INT32 Size[2] = {0, 0};
    MeasureText(Pc, Text, Size);
    DrawText(Pc, (Box.Left + Box.Right - Size[0]) / 2, (Box.Top + Box.Bottom - Size[1]) / 2, Text);
    return;
  }
  GUI_IMAGE *Icon = GetThemeImageById(2059, FALSE);
  INT32 IconWidth = Icon != NULL ? ScaleX(Icon->Width) : 0;
  INT32 IconHeight = Icon != NULL ? ScaleY(Icon->Height) : 2 * Height;
  INT32 Y = Box.Top + ScaleY(40);
  for (UINT32 Index = 0; Index < Data->EntryCount && Index < BOOT_ROWS_SHOWN; Index++) {
    if (Icon != NULL) {
      DrawImageScaled(Pc, Icon, Box.Left, Y, IconWidth, IconHeight, GUI_ROP_BLEND);
    }
    CHAR16 Name[SETUP_BOOT_NAME_LENGTH + 1];
    StringCopyN(Name, Entries[Index].Name, SETUP_BOOT_NAME_LENGTH + 1);
    CHAR16 Wrapped[SETUP_BOOT_NAME_LENGTH + 8];
    UINT32 Lines = WrapAtBlank(Name, BOOT_NAME_WRAP, Wrapped, SETUP_BOOT_NAME_LENGTH + 8);
    INT32 TextY = Y + (IconHeight - (INT32)Lines * Height) / 2;
    DrawLines(Pc, Box.Left + IconWidth + ScaleX(12), &TextY, Wrapped, Height);
    Y += IconHeight + ScaleY(16);
  }
}

UINT64 EFIAPI BootSequencePanelProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Panel = MessageWindow(Message);
  DASHBOARD_PANEL_DATA *Data = DashboardPanelData(Panel);
  if (Data == NULL) {
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      Data->TitleId = 0xF8041;
      Data->List = AllocateZeroPool(SETUP_BOOT_ENTRY_MAX * sizeof(SETUP_BOOT_ENTRY));
      LoadBootRows(Data);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_PAINT:
      return PaintPanel(Message, PaintBootRows);
    case GUI_MSG_KEY: {
      UINT32 Code = (UINT32)Message->Param1;
      if (Code == GUI_KEY_ENTER || Code == GUI_KEY_SPACE) {
        OpenBootPageFromPanel(Panel, Data);
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_BUTTON1_UP:
      OpenBootPageFromPanel(Panel, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_TEXTS_CHANGED:
      LoadBootRows(Data);
      InvalidateRect(Panel, NULL, FALSE);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

// ---- boost status ----

constexpr UINT32 BOOST_PANEL_ID = 0x38000064;
constexpr UINT32 BOOST_TIMER_MS = 991;
constexpr UINTN THEME_PARAMETER_BOOST_PANEL = 22;
constexpr UINT32 BOOST_IMAGE = 2090;
constexpr UINT32 COLOUR_BOOST_LABEL = 35;

struct BOOST_PANEL_DATA {
  UINT32 StatusKey;
  UINT32 RowKeys[BOOST_ROWS];
  UINT32 TimerId;
  INT32 Highlighted;  // -1 the status, 0..2 a row
};

UINT16 mBoostPanelClass = GUI_CLASS_NONE;

BOOST_PANEL_DATA *BoostData(GUI_WINDOW *Panel) {
  return mBoostPanelClass != GUI_CLASS_NONE && IsWindowOfClass(Panel, mBoostPanelClass)
             ? (BOOST_PANEL_DATA *)GetWindowClassData(Panel, mBoostPanelClass)
             : NULL;
}

VOID PaintBoostPanel(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Panel, const BOOST_PANEL_DATA *Data) {
  GUI_RECT Box = ClientBox(Panel);
  GUI_IMAGE *Image = GetThemeImageById(BOOST_IMAGE, FALSE);
  const INT32 ImageWidth = Image != NULL ? ScaleX(Image->Width) : ScaleX(120);
  const INT32 ImageHeight = Image != NULL ? ScaleY(Image->Height) : ScaleY(96);
  if (Image != NULL) {
    DrawImageScaled(Pc, Image, 0, 0, ImageWidth, ImageHeight, GUI_ROP_BLEND);
  }
  GUI_RECT Line = {ImageWidth + ScaleX(16), 0, ImageWidth + ScaleX(16) + 1, Box.Bottom};
  FillRect(Pc, &Line, ThemeColour(COLOUR_FRAME));
  SetPaintFont(Pc, 0, ScaleY(24), ThemeColour(COLOUR_BOOST_LABEL));
  INT32 Size[2] = {0, 0};
  MeasureText(Pc, u"Ovix Boost", Size);
  DrawText(Pc, (ImageWidth - Size[0]) / 2, ImageHeight + ScaleY(8), u"Ovix Boost");
  const INT32 Right = Line.Right + ScaleX(16);
  // The status, large, centred right of the image.
  CHAR16 Value[BOOST_TEXT_CHARS];
  ValueText(Data->StatusKey, Value, BOOST_TEXT_CHARS);
  BOOST_STATUS_TEXT Status;
  SplitBoostStatus(Value, &Status);
  if (Status.NotReady) {
    StringCopyN(Status.Number, u"Not Ready", BOOST_TEXT_CHARS);
  }
  SetPaintFont(Pc, 0, ScaleY(48), ThemeColour(COLOUR_VALUE));
  INT32 NumberSize[2] = {0, 0}, UnitSize[2] = {0, 0};
  MeasureText(Pc, Status.Number, NumberSize);
  SetPaintFont(Pc, 0, ScaleY(24), ThemeColour(COLOUR_BOOST_LABEL));
  MeasureText(Pc, Status.Unit, UnitSize);
  INT32 X = Right + (Box.Right - Right - NumberSize[0] - UnitSize[0]) / 2;
  INT32 Y = (ImageHeight - NumberSize[1]) / 2;
  SetPaintFont(Pc, 0, ScaleY(48), ThemeColour(COLOUR_VALUE));
  DrawText(Pc, X, Y, Status.Number);
  SetPaintFont(Pc, 0, ScaleY(24), ThemeColour(COLOUR_BOOST_LABEL));
  DrawText(Pc, X + NumberSize[0] + ScaleX(4), Y + NumberSize[1] - UnitSize[1], Status.Unit);
  // Three rows under the status, equally spaced.
  const INT32 Height = LineHeight(Pc);
  INT32 Space = (Box.Bottom - 3 * Height - ImageHeight) / 4;
  for (UINT32 Row = 0; Row < BOOST_ROWS; Row++) {
    INT32 RowY = ImageHeight + Space * (INT32)(Row + 1) + Height * (INT32)Row;
    CHAR16 Prompt[BOOST_TEXT_CHARS];
    if (Data->RowKeys[Row] == 0) {
      SetPaintFontColour(Pc, ThemeColour(COLOUR_BOOST_LABEL));
      DrawText(Pc, Right, RowY, u"Not Supported");
      continue;
    }
    PromptText(Data->RowKeys[Row], Prompt, BOOST_TEXT_CHARS);
    ValueText(Data->RowKeys[Row], Value, BOOST_TEXT_CHARS);
    SetPaintFontColour(Pc, ThemeColour(COLOUR_BOOST_LABEL));
    DrawText(Pc, Right, RowY, Prompt);
    MeasureText(Pc, Value, Size);
    SetPaintFontColour(Pc, ThemeColour(COLOUR_VALUE));
    DrawText(Pc, Box.Right - ScaleX(8) - Size[0], RowY, Value);
  }
}

UINT64 EFIAPI BoostPanelProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Panel = MessageWindow(Message);
  BOOST_PANEL_DATA *Data = BoostData(Panel);
  if (Data == NULL) {
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      Data->StatusKey = FindItemKey((SETUP_ITEM_ID)HostValue(SETUP_VALUE_BOOST_STATUS_KEY));
      for (UINT32 Row = 0; Row < BOOST_ROWS; Row++) {
        Data->RowKeys[Row] = FindItemKey((SETUP_ITEM_ID)HostValue(SETUP_VALUE_BOOST_ROW_KEY_FIRST + Row));
      }
      Data->Highlighted = -1;
      Data->TimerId = SetTimer(Panel, BOOST_TIMER_MS);
      if (Data->TimerId == GUI_TIMER_NONE) {
        DEBUG((DEBUG_ERROR, "Boost panel: no refresh timer\n"));
        Data->TimerId = 0;
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_TIMER:
      if (IsWindowVisible(Panel)) {
        UINT32 Key = Data->Highlighted < 0 ? Data->StatusKey : Data->RowKeys[Data->Highlighted];
        if (Key != 0 && Questions()->RefreshItem(Key) == EFI_SUCCESS) {
          InvalidateRect(Panel, NULL, FALSE);
        }
        Data->Highlighted = Data->Highlighted >= (INT32)BOOST_ROWS - 1 ? -1 : Data->Highlighted + 1;
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_PAINT: {
      PAINT_SCOPE Paint(Message);
      if (Paint) {
        PaintBoostPanel(Paint.Get(), Panel, Data);
      }
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_DESTROY:
      if (Data->TimerId != 0) {
        KillTimer(Data->TimerId);
        Data->TimerId = 0;
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

// With theme parameter 22 the option panel shares its place with the boost panel: it keeps
// the fan-speed panel's width, the boost panel takes the peripherals panel's column.
VOID CreateBoostPanel(GUI_WINDOW *OptionPanel) {
  if (GetThemeMetric(THEME_PARAMETER_BOOST_PANEL, 0) == 0 || OptionPanel->Parent == NULL ||
      FindChild(OptionPanel->Parent, BOOST_PANEL_ID) != NULL) {
    return;
  }
  EFI_STATUS Status = RegisterDynamicClass(BoostPanelProc, GUI_CLASS_BASE, sizeof(BOOST_PANEL_DATA), &mBoostPanelClass);
  if (EFI_ERROR(Status) && Status != EFI_ALREADY_STARTED) {
    DEBUG((DEBUG_ERROR, "Boost panel: class not registered (%r)\n", Status));
    return;
  }
  const GUI_RECT Fans = DashboardPanelRect(DASHBOARD_FAN_SPEED);
  const GUI_RECT Peripherals = DashboardPanelRect(DASHBOARD_PERIPHERALS);
  INT32 Position[2] = {OptionPanel->Rect.Left, OptionPanel->Rect.Top};
  INT32 Size[2] = {Fans.Right - Fans.Left - 2, OptionPanel->Rect.Bottom - OptionPanel->Rect.Top};
  SetWindowPos(OptionPanel, NULL, Position, Size);
  if (CreateWindow(BOOST_PANEL_ID, OptionPanel->Parent, Peripherals.Left, OptionPanel->Rect.Top,
                   Peripherals.Right - Peripherals.Left - 2, Size[1], 0, GUI_WINDOW_FLAG_VISIBLE, mBoostPanelClass,
                   NULL) == NULL) {
    DEBUG((DEBUG_ERROR, "Boost panel: window not created\n"));
  }
}

// ---- option panel and its rows ----

UINT64 EFIAPI InfoRowProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Row = MessageWindow(Message);
  if (Message->Message == GUI_MSG_KEY && (UINT32)Message->Param1 == GUI_KEY_ENTER) {
    NotifyParent(Row, GUI_MSG_COMMAND);
    return AnswerWith(Message, 0);
  }
  if (Message->Message == GUI_MSG_FOCUS_CHANGED) {
    InvalidateRect(Row, NULL, FALSE);
  }
  if (Message->Message != GUI_MSG_PAINT) {
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  PAINT_SCOPE Paint(Message);
  if (!Paint) {
    return AnswerWith(Message, 0);
  }
  GUI_PAINT_CONTEXT *Pc = Paint.Get();
  const UINT32 Key = (UINT32)GetWindowUserData(Row);
  GUI_RECT Box = ClientBox(Row);
  UINT32 Colour = (Row->Flags & GUI_WINDOW_FLAG_FOCUSED) != 0 ? 102 : (Row->Flags & GUI_WINDOW_FLAG_HOVER) != 0 ? 108 : 57;
  CHAR16 Prompt[INFO_TEXT_CHARS], Value[INFO_TEXT_CHARS];
  PromptText(Key, Prompt, INFO_TEXT_CHARS);
  ValueText(Key, Value, INFO_TEXT_CHARS);
  INFO_VALUE_TEXT Parts;
  SplitInfoValue(Value, &Parts);
  INT32 PromptSize[2] = {0, 0}, NumberSize[2] = {0, 0}, UnitSize[2] = {0, 0}, SecondSize[2] = {0, 0};
  SetPaintFont(Pc, 0, ScaleY(22), ThemeColour(58));
  MeasureText(Pc, Prompt, PromptSize);
  DrawText(Pc, ScaleX(2), ScaleY(2), Prompt);
  GUI_RECT Line = {Box.Left, ScaleY(30), Box.Right, ScaleY(31)};
  FillRect(Pc, &Line, ThemeColour(COLOUR_FRAME));
  SetPaintFont(Pc, 0, ScaleY(48), ThemeColour(Colour));
  MeasureText(Pc, Parts.Number, NumberSize);
  DrawText(Pc, ScaleX(2), ScaleY(34), Parts.Number);
  SetPaintFont(Pc, 0, ScaleY(28), ThemeColour(50));
  MeasureText(Pc, Parts.Unit, UnitSize);
  DrawText(Pc, ScaleX(2) + NumberSize[0] + ScaleX(4), ScaleY(34) + NumberSize[1] - UnitSize[1], Parts.Unit);
  SetPaintFont(Pc, 0, ScaleY(22), ThemeColour(58));
  MeasureText(Pc, Parts.Second, SecondSize);
  DrawText(Pc, ScaleX(2), ScaleY(34) + NumberSize[1], Parts.Second);
  // The width the row needs; a narrower row asks the panel to lay its rows out again.
  INT32 Needed = PromptSize[0];
  Needed = NumberSize[0] + ScaleX(4) + UnitSize[0] > Needed ? NumberSize[0] + ScaleX(4) + UnitSize[0] : Needed;
  Needed = SecondSize[0] > Needed ? SecondSize[0] : Needed;
  Needed += ScaleX(8);
  if ((UINT64)Needed != GetWindowValue(Row)) {
    SetWindowValue(Row, (UINT64)Needed);
    if (Needed > Box.Right && Row->Parent != NULL) {
      PostMessage(Row->Parent, OPTION_MSG_RELAYOUT, 0, 0);
    }
  }
  return AnswerWith(Message, 0);
}

// The rows by needed width: each column as wide as its wider row, columns 40 units apart,
// the block aligned by theme parameter 29 (0 centred, 1 left, 2 right) inside the panel.
VOID RelayoutInfoRows(GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data) {
  constexpr UINT32 MAX_COLUMNS = 32;
  INT32 Widths[MAX_COLUMNS] = {};
  UINT32 Columns = 0, Shown = 0;
  for (UINT32 Index = 0; Index < Data->ItemCount; Index++) {
    GUI_WINDOW *Row = FindChild(Panel, INFO_ROW_ID_BASE + Index);
    if (Row == NULL || Shown / 2 >= MAX_COLUMNS) {
      continue;
    }
    INT32 Needed = (INT32)GetWindowValue(Row);
    Needed = Needed > ScaleX(100) ? Needed : ScaleX(100);
    Widths[Shown / 2] = Widths[Shown / 2] > Needed ? Widths[Shown / 2] : Needed;
    Columns = Shown / 2 + 1;
    Shown++;
  }
  GUI_RECT Box = Inset(Panel, 8, 8);
  INT32 Total = 0;
  for (UINT32 Column = 0; Column < Columns; Column++) {
    Total += Widths[Column] + (Column > 0 ? ScaleX(40) : 0);
  }
  const UINTN Align = GetThemeMetric(THEME_PARAMETER_ROW_ALIGN, 0);
  INT32 X = Align == 1 ? Box.Left : Align == 2 ? Box.Right - Total : Box.Left + (Box.Right - Box.Left - Total) / 2;
  X = X > Box.Left ? X : Box.Left;
  Shown = 0;
  INT32 ColumnX = X;
  for (UINT32 Index = 0; Index < Data->ItemCount; Index++) {
    GUI_WINDOW *Row = FindChild(Panel, INFO_ROW_ID_BASE + Index);
    if (Row == NULL || Shown / 2 >= MAX_COLUMNS) {
      continue;
    }
    if (Shown > 0 && Shown % 2 == 0) {
      ColumnX += Widths[Shown / 2 - 1] + ScaleX(40);
    }
    INT32 Position[2] = {ColumnX, Box.Top + (INT32)(Shown % 2) * ScaleY(118)};
    INT32 Size[2] = {Widths[Shown / 2], ScaleY(116)};
    SetWindowPos(Row, NULL, Position, Size);
    Shown++;
  }
  InvalidateRect(Panel, NULL, FALSE);
}

UINT64 EFIAPI OptionPanelProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Panel = MessageWindow(Message);
  DASHBOARD_PANEL_DATA *Data = DashboardPanelData(Panel);
  if (Data == NULL) {
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  switch (Message->Message) {
    case GUI_MSG_CREATE: {
      UINT32 Shown = 0;
      for (UINT32 Index = 0; Index < Data->ItemCount; Index++) {
        SETUP_ITEM_INFO Info;
        if (EFI_ERROR(GetItemInfo(Data->FirstItemKey + Index, &Info)) ||
            (Info.Flags & (SETUP_ITEM_FLAG_GRAYED | SETUP_ITEM_FLAG_HIDDEN | SETUP_ITEM_FLAG_HIDDEN2)) != 0) {
          continue;
        }
        // Two rows per column, columns 140 units apart.
        INT32 X = ScaleX(8 + 140 * (INT32)(Shown / 2));
        INT32 Y = ScaleY(8 + 118 * (INT32)(Shown % 2));
        GUI_WINDOW *Row = CreateWindow(INFO_ROW_ID_BASE + Index, Panel, X, Y, ScaleX(130), ScaleY(116), 0,
                                       GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE, GUI_CLASS_INFO_ROW, NULL);
        if (Row != NULL) {
          SetWindowUserData(Row, Data->FirstItemKey + Index);
          Shown++;
        }
      }
      StartPanelTimer(Panel, Data, OPTION_TIMER_MS);
      PostMessage(Panel, GUI_MSG_REQUEST_TAB_ORDER, 0, 0);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_REQUEST_TAB_ORDER:
      CreateBoostPanel(Panel);
      return AnswerWith(Message, 0);
    case OPTION_MSG_RELAYOUT:
      RelayoutInfoRows(Panel, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_TIMER:
      if (Data->ItemCount > 0 && IsWindowVisible(Panel)) {
        Data->Rotating = (Data->Rotating + 1) % Data->ItemCount;
        if (Questions()->RefreshItem(Data->FirstItemKey + Data->Rotating) == EFI_SUCCESS) {
          GUI_WINDOW *Row = FindChild(Panel, INFO_ROW_ID_BASE + Data->Rotating);
          if (Row != NULL) {
            InvalidateRect(Row, NULL, FALSE);
          }
        }
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_COMMAND: {
      UINT32 Id = (UINT32)Message->Param1;
      if (Id >= INFO_ROW_ID_BASE && Id < INFO_ROW_ID_BASE + 0x10000) {
        const SETUP_CONTROL_RECORD *Control = GetControlRecord(Data->FirstItemKey + (Id - INFO_ROW_ID_BASE), 0);
        if (Control != NULL) {
          ShowQuickAccessGroup((UINT32)Data->PageId << 16 | Control->QuestionId);
        }
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

// ---- processor ----

constexpr UINT32 MODE_OPTION_ID_BASE = 0x20221212;
constexpr UINT32 CHECK_IMAGE_ON = 1115, CHECK_IMAGE_OFF = 1114;

// A mode option of the processor panel: its text and a check mark; Enter, Space or a click
// chooses it.
UINT64 EFIAPI ProcessorModeOptionProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Option = MessageWindow(Message);
  switch (Message->Message) {
    case GUI_MSG_PAINT: {
      PAINT_SCOPE Paint(Message);
      if (!Paint) {
        return AnswerWith(Message, 0);
      }
      GUI_PAINT_CONTEXT *Pc = Paint.Get();
      GUI_RECT Box = ClientBox(Option);
      const BOOLEAN Checked = GetWindowValue(Option) == 1;
      UINT32 Colour = Checked ? 76 : 78;
      if ((Option->Flags & GUI_WINDOW_FLAG_DISABLED) != 0) {
        Colour = 100;
      } else if ((Option->Flags & GUI_WINDOW_FLAG_FOCUSED) != 0) {
        Colour = 77;
      } else if ((Option->Flags & GUI_WINDOW_FLAG_HOVER) != 0) {
        Colour = 80;
      }
      GUI_COLOUR Text = ThemeColour(Colour);
      if ((Option->Flags & GUI_WINDOW_FLAG_FOCUSED) != 0) {
        FillRect(Pc, &Box, ThemeColour(COLOUR_HIGHLIGHT_FOCUS));
        if (Text == ThemeColour(COLOUR_HIGHLIGHT_FOCUS)) {
          Text = ContrastingText(Text);
        }
      }
      CHAR16 Name[GUI_OPTION_TEXT_CHARS];
      WindowTextOf(Option, Name, GUI_OPTION_TEXT_CHARS);
      SetPaintFont(Pc, 0, ScaleY(22), Text);
      DrawText(Pc, ScaleX(4), ScaleY(4), Name);
      GUI_IMAGE *Check = GetThemeImageById(Checked ? CHECK_IMAGE_ON : CHECK_IMAGE_OFF, FALSE);
      const INT32 Side = Box.Bottom - 2 * ScaleY(4);
      GUI_RECT Mark = {Box.Right - ScaleX(4) - Side, ScaleY(4), Box.Right - ScaleX(4), ScaleY(4) + Side};
      if (Check != NULL) {
        DrawImageScaled(Pc, Check, Mark.Left, Mark.Top, Side, Side, GUI_ROP_BLEND);
      } else {
        FrameRect(Pc, &Mark, Text);
        if (Checked) {
          GUI_RECT Inner = {Mark.Left + 3, Mark.Top + 3, Mark.Right - 3, Mark.Bottom - 3};
          FillRect(Pc, &Inner, Text);
        }
      }
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_FOCUS_CHANGED:
    case GUI_MSG_MOUSE_ENTER:
    case GUI_MSG_MOUSE_LEAVE:
      InvalidateRect(Option, NULL, FALSE);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_KEY:
      if ((UINT32)Message->Param1 == GUI_KEY_ENTER || (UINT32)Message->Param1 == GUI_KEY_SPACE) {
        NotifyParent(Option, GUI_MSG_COMMAND);
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_BUTTON1_UP:
      if ((Option->Flags & GUI_WINDOW_FLAG_DISABLED) == 0) {
        NotifyParent(Option, GUI_MSG_COMMAND);
      }
      return AnswerWith(Message, 0);
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

SETUP_QUESTION_KEY ProcessorMainKey() { return FindItemKey((SETUP_ITEM_ID)HostValue(SETUP_VALUE_PROCESSOR_PANEL_KEY)); }

// Every mode option shows whether it is the main question's current one; all are disabled
// while the question is grayed or hidden.
VOID RefreshModeOptions(GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data) {
  GUI_OPTION_TEXTS *Texts = (GUI_OPTION_TEXTS *)Data->List;
  SETUP_ITEM_INFO Info;
  SETUP_ITEM_VALUE Value;
  const SETUP_QUESTION_KEY Main = ProcessorMainKey();
  if (Texts == NULL || EFI_ERROR(GetItemInfo(Main, &Info)) || EFI_ERROR(GetItemValue(Main, &Value, FALSE))) {
    return;
  }
  const BOOLEAN Locked = (Info.Flags & (SETUP_ITEM_FLAG_GRAYED | SETUP_ITEM_FLAG_HIDDEN | SETUP_ITEM_FLAG_HIDDEN2)) != 0;
  for (UINT32 Index = 0; Index < Data->EntryCount; Index++) {
    GUI_WINDOW *Option = FindChild(Panel, MODE_OPTION_ID_BASE + Index);
    if (Option != NULL) {
      SetWindowValue(Option, Value.Current == Index ? 1 : 0);
      EnableWindow(Option, !Locked);
      InvalidateRect(Option, NULL, FALSE);
    }
  }
  FreeItemValue(&Value);
}

// The mode-option layout: one option window per option of the main question, spread
// evenly below the header band.
VOID CreateModeOptions(GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data) {
  GUI_OPTION_TEXTS *Texts = (GUI_OPTION_TEXTS *)AllocateZeroPool(sizeof(GUI_OPTION_TEXTS));
  if (Texts == NULL || EFI_ERROR(LoadOptionTexts(ProcessorMainKey(), GUI_OPTION_TEXT_CHARS - 1, Texts))) {
    if (Texts != NULL) {
      FreePool(Texts);
    }
    return;
  }
  Data->List = Texts;
  Data->EntryCount = Texts->Count;
  GUI_RECT Box = ClientBox(Panel);
  GUI_IMAGE *Header = GetThemeImageById(2054, FALSE);
  const INT32 Width = Header != NULL ? ScaleX(Header->Width - 16) : Box.Right - ScaleX(32);
  const INT32 Height = ScaleY(28);
  const INT32 Top = ScaleY(48);
  const INT32 Gap = Texts->Count > 0 ? (Box.Bottom - Top - (INT32)Texts->Count * Height) / (INT32)(Texts->Count + 1) : 0;
  for (UINT32 Index = 0; Index < Texts->Count; Index++) {
    INT32 Y = Top + Gap + (INT32)Index * (Height + Gap);
    if (CreateWindow(MODE_OPTION_ID_BASE + Index, Panel, (Box.Right - Width) / 2, Y, Width, Height,
                     (GUI_TEXT_REF)(UINTN)Texts->Text[Index], GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE,
                     GUI_CLASS_PROCESSOR_MODE_OPTION, NULL) == NULL) {
      DEBUG((DEBUG_ERROR, "Processor panel: mode option %d not created\n", Index));
    }
  }
  RefreshModeOptions(Panel, Data);
}

// Applies a chosen mode option to the main question.
VOID SelectProcessorMode(GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data, UINT32 Option) {
  SETUP_ITEM_VALUE Value;
  if (Option >= Data->EntryCount || EFI_ERROR(GetItemValue(ProcessorMainKey(), &Value, FALSE))) {
    return;
  }
  if (Value.Current != Option) {
    Value.Current = Option;
    EFI_STATUS Status = SetItemValue(Panel, &Value);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "Processor panel: mode %d not set (%r)\n", Option, Status));
    }
  }
  FreeItemValue(&Value);
  RefreshModeOptions(Panel, Data);
}

constexpr UINT32 PROCESSOR_LAYOUT_NONE = 0, PROCESSOR_LAYOUT_THREE = 1, PROCESSOR_LAYOUT_X3D = 2,
                 PROCESSOR_LAYOUT_MODES = 3, PROCESSOR_LAYOUT_READ_OUT = 4;
constexpr UINT32 PROCESSOR_OPTION_ID_BASE = 0x20240925, X3D_OPTION_ID_BASE = 0x20241016, X3D_NOTICE_ID = 0x20241079;
constexpr UINT32 X3D_NOTICE_ICON = 2236, X3D_NOTICE_TITLE = 0xF80CE;
constexpr UINTN THEME_PARAMETER_FRAME = 10;

// Two or three option cells spread evenly down the panel: [main, option] or, with the extra
// key, [extra, main, option].
VOID CreateThreeOptionLayout(GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data) {
  Data->Layout = PROCESSOR_LAYOUT_THREE;
  const UINT32 Extra = ProcessorOptionKey(1);
  UINT32 Keys[3];
  UINT32 Count = 0;
  if (Extra != 0) {
    Keys[Count++] = Extra;
  }
  Keys[Count++] = ProcessorMainKey();
  Keys[Count++] = ProcessorOptionKey(0);
  GUI_RECT Box = ClientBox(Panel);
  const INT32 Margin = ScaleX(2 * ((INT32)GetThemeMetric(THEME_PARAMETER_FRAME, 3) + 10));
  INT32 Band = ScaleY(gThemeIdOver20 ? 48 : 56);
  if (Extra != 0 && !gThemeIdOver30) {
    Band = 0;
  }
  const INT32 Height = ScaleY(48);
  const INT32 Gap = (Box.Bottom - Band - (INT32)Count * Height) / (INT32)(Count + 1);
  for (UINT32 Index = 0; Index < Count; Index++) {
    if (Keys[Index] != 0) {
      CreateQuestionCell(PROCESSOR_OPTION_ID_BASE + Index, Panel, Margin / 2, Band + Gap + (INT32)Index * (Height + Gap),
                         Box.Right - Margin, Height, Keys[Index], FALSE);
    }
  }
}

// The X3D mode questions as cells under the header, and the notice button when the engine
// names the first key through host value 108.
VOID CreateX3dLayout(GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data) {
  Data->Layout = PROCESSOR_LAYOUT_X3D;
  GUI_RECT Box = ClientBox(Panel);
  GUI_IMAGE *Header = GetThemeImageById(2054, FALSE);
  const INT32 Width = Header != NULL ? ScaleX(Header->Width - 16) : Box.Right - ScaleX(32);
  const INT32 Height = ScaleY(64);
  INT32 Y = ScaleY(48);
  for (UINT32 Which = 0; Which < 2; Which++) {
    if (X3dQuestionKey(Which) != 0) {
      CreateQuestionCell(X3D_OPTION_ID_BASE + Which, Panel, (Box.Right - Width) / 2, Y, Width, Height,
                         X3dQuestionKey(Which), FALSE);
      Y += Height + ScaleY(8);
    }
  }
  if ((INT64)HostValue(SETUP_VALUE_X3D_MODE_KEYS) >= 0) {
    CreateDashboardButton(X3D_NOTICE_ID, Panel, ScaleX(360), ScaleY(12), ScaleX(26), ScaleY(26), (GUI_TEXT_REF)(UINTN)u"i",
                          X3D_NOTICE_ICON);
  }
}

// The first X3D question's help, its lines an empty line apart, in a message box.
VOID ShowX3dNotice() {
  SETUP_ITEM_INFO Info;
  if (gRootTextBox == NULL || EFI_ERROR(GetItemInfo(X3dQuestionKey(0), &Info))) {
    return;
  }
  constexpr UINTN HELP_CHARS = 1024;
  CHAR16 *Help = (CHAR16 *)AllocateZeroPool(HELP_CHARS * sizeof(CHAR16));
  CHAR16 *Text = (CHAR16 *)AllocateZeroPool(2 * HELP_CHARS * sizeof(CHAR16));
  if (Help != NULL && Text != NULL &&
      !EFI_ERROR(GetItemString((EFI_STRING_ID)Info.HelpId, Help, HELP_CHARS - 1,
                               (EFI_HII_HANDLE)(UINTN)Info.HiiHandle))) {
    UINTN Used = 0;
    for (UINTN Index = 0; Help[Index] != 0 && Used + 2 < 2 * HELP_CHARS - 1; Index++) {
      Text[Used++] = Help[Index];
      if (Help[Index] == u'\n') {
        Text[Used++] = u'\n';
      }
    }
    gRootTextBox(Text, X3D_NOTICE_TITLE, 11);
  }
  if (Help != NULL) {
    FreePool(Help);
  }
  if (Text != NULL) {
    FreePool(Text);
  }
}

BOOLEAN ProcessorPanelShown() {
  return DetectX3dQuestions() || HostValue(SETUP_VALUE_PROCESSOR_PANEL_ALWAYS) != 0;
}

UINT64 EFIAPI ProcessorPanelProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Panel = MessageWindow(Message);
  DASHBOARD_PANEL_DATA *Data = DashboardPanelData(Panel);
  if (Data == NULL) {
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  switch (Message->Message) {
    case GUI_MSG_CREATE: {
      SETUP_ITEM_INFO Info;
      if (!ProcessorPanelShown()) {
        Data->Layout = PROCESSOR_LAYOUT_NONE;
      } else if (DetectProcessorOptions()) {
        CreateThreeOptionLayout(Panel, Data);
      } else if (DetectX3dQuestions()) {
        CreateX3dLayout(Panel, Data);
      } else if (!EFI_ERROR(GetItemInfo(ProcessorMainKey(), &Info)) &&
                 (Info.Kind == SETUP_ITEM_KIND_ONE_OF || Info.Kind == SETUP_ITEM_KIND_CHECK_BOX)) {
        Data->Layout = PROCESSOR_LAYOUT_MODES;
        CreateModeOptions(Panel, Data);
      } else {
        Data->Layout = PROCESSOR_LAYOUT_READ_OUT;
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_COMMAND: {
      const UINT32 Id = (UINT32)Message->Param1;
      if (Id == X3D_NOTICE_ID) {
        ShowX3dNotice();
        return AnswerWith(Message, 0);
      }
      if (Id >= MODE_OPTION_ID_BASE && Id < MODE_OPTION_ID_BASE + GUI_OPTION_MAX) {
        SelectProcessorMode(Panel, Data, Id - MODE_OPTION_ID_BASE);
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_TEXTS_CHANGED:
      RefreshModeOptions(Panel, Data);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_PAINT:
      break;
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  PAINT_SCOPE Paint(Message);
  if (!Paint) {
    return AnswerWith(Message, 0);
  }
  GUI_PAINT_CONTEXT *Pc = Paint.Get();
  GUI_RECT Box = ClientBox(Panel);
  if (!ProcessorPanelShown()) {
    GUI_IMAGE *Placeholder = GetThemeImageById(2049, FALSE);
    if (Placeholder != NULL) {
      DrawImageScaled(Pc, Placeholder, 0, 0, Box.Right, Box.Bottom, GUI_ROP_BLEND);
    }
    return AnswerWith(Message, 0);
  }
  GUI_IMAGE *Header = GetThemeImageById(DetectX3dQuestions() ? 2055 : 2054, FALSE);
  if (Header != NULL) {
    DrawImageScaled(Pc, Header, 0, 0, Box.Right, ScaleY(Header->Height), GUI_ROP_BLEND);
  }
  const SETUP_QUESTION_KEY Main = ProcessorMainKey();
  if (Data->Layout == PROCESSOR_LAYOUT_MODES || Data->Layout == PROCESSOR_LAYOUT_READ_OUT) {
    CHAR16 Prompt[64];
    PromptText(Main, Prompt, 64);
    SetPaintFont(Pc, 0, ScaleY(24), ThemeColour(COLOUR_LABEL));
    DrawText(Pc, ScaleX(16), ScaleY(12), Prompt);
  }
  if (Data->Layout == PROCESSOR_LAYOUT_READ_OUT && Main != 0) {
    // Not a choice: the question's value as a read-out.
    CHAR16 Value[64];
    ValueText(Main, Value, 64);
    SetPaintFontColour(Pc, ThemeColour(COLOUR_VALUE));
    DrawText(Pc, ScaleX(16), ScaleY(64), Value);
  }
  return AnswerWith(Message, 0);
}

// ---- memory information ----

constexpr UINTN SETUP_TABLE_MEMORY_INFO_KEYS = 77, SETUP_TABLE_MEMORY_INFO_ALTERNATES = 78;
constexpr UINTN SETUP_VALUE_MEMORY_INFO_PAGE = 119;
constexpr UINT32 MEMORY_OPTION_ID_BASE = 0x20190311;
constexpr UINT32 MEMORY_TABLE_LIMIT = 64;  // ids of an engine table read at most
constexpr UINT32 STYLE_FLAG = 0x8000;

// A zero-ended table of item ids from the engine; NULL without it.
const UINT32 *EngineIdTable(UINTN TableId) {
  const UINT32 *Table = NULL;
  if (gHostServices == NULL || gHostServices->HostGetTable == NULL ||
      EFI_ERROR(gHostServices->HostGetTable(TableId, (VOID **)&Table))) {
    return NULL;
  }
  return Table;
}

// The key of an item id whose question is there, neither hidden nor grayed; 0 otherwise.
SETUP_QUESTION_KEY ShownKey(UINT32 ItemId) {
  SETUP_QUESTION_KEY Key = FindItemKey(ItemId & ~STYLE_FLAG);
  SETUP_ITEM_INFO Info;
  if (Key == 0 || EFI_ERROR(GetItemInfo(Key, &Info)) ||
      (Info.Flags & (SETUP_ITEM_FLAG_GRAYED | SETUP_ITEM_FLAG_HIDDEN | SETUP_ITEM_FLAG_HIDDEN2)) != 0) {
    return 0;
  }
  return Key;
}

// The memory options of the engine's table, stacked upwards from the panel's bottom; the
// id the engine names for the memory-info page is replaced by the first usable alternate.
VOID CreateMemoryOptions(GUI_WINDOW *Panel) {
  const UINT32 *Keys = EngineIdTable(SETUP_TABLE_MEMORY_INFO_KEYS);
  const UINT32 *Alternates = EngineIdTable(SETUP_TABLE_MEMORY_INFO_ALTERNATES);
  GUI_RECT Box = Inset(Panel, 8, 8);
  const INT32 Height = ScaleY(36);
  INT32 Bottom = Box.Bottom;
  for (UINT32 Position = 0; Keys != NULL && Position < MEMORY_TABLE_LIMIT && Keys[Position] != 0; Position++) {
    UINT32 Item = Keys[Position];
    if (HostValue(SETUP_VALUE_MEMORY_INFO_PAGE) == (Item & 0x7FFF)) {
      Item = 0;
      for (UINT32 Other = 0; Alternates != NULL && Other < MEMORY_TABLE_LIMIT && Alternates[Other] != 0; Other++) {
        if (ShownKey(Alternates[Other]) != 0) {
          Item = Alternates[Other];
          break;
        }
      }
    }
    SETUP_QUESTION_KEY Key = Item != 0 ? ShownKey(Item) : 0;
    if (Key == 0 || Bottom - Height < Box.Top) {
      continue;
    }
    Bottom -= Height;
    CreateQuestionCell(MEMORY_OPTION_ID_BASE + Position, Panel, Box.Left, Bottom, Box.Right - Box.Left, Height, Key,
                       (Item & STYLE_FLAG) != 0);
  }
}

VOID PaintMemorySlots(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data) {
  MEMORY_SLOT_LINES Lines;
  CHAR16 Texts[MEMORY_SLOT_QUESTIONS][TEXT_CHARS];
  const CHAR16 *Parts[MEMORY_SLOT_QUESTIONS];
  for (UINT32 Index = 0; Index < MEMORY_SLOT_QUESTIONS; Index++) {
    Texts[Index][0] = 0;
    if (mMemoryQuestions[Index] < Data->ItemCount) {
      PromptText(Data->FirstItemKey + mMemoryQuestions[Index], Texts[Index], TEXT_CHARS);
    }
    Parts[Index] = Texts[Index];
  }
  BuildMemorySlotLines(Parts, (INTN)HostValue(SETUP_VALUE_MEMORY_SLOT_FILTER) < 0,
                       ScreenWidth(gCurrentScreenSize) >= 3840, &Lines);
  GUI_RECT Box = Inset(Panel, 16, 8);
  SetPaintFont(Pc, 0, ScaleY(24), ThemeColour(COLOUR_VALUE));
  const INT32 Height = LineHeight(Pc);
  INT32 Y = Box.Top + ScaleY(24) + 8 + Height;
  for (UINT32 Index = 0; Index < Lines.Count; Index++) {
    INT32 RowY = Y + (INT32)(Index % 4) * Height * 3 / 2;
    SetPaintFontColour(Pc, ThemeColour(COLOUR_LABEL));
    DrawText(Pc, 24, RowY, Lines.Name[Index]);
    SetPaintFontColour(Pc, ThemeColour(TextContains(Lines.Value[Index], mNotAvailable) ? COLOUR_LABEL : COLOUR_VALUE));
    DrawText(Pc, 144, RowY, Lines.Value[Index]);
  }
}

UINT64 EFIAPI MemoryInfoPanelProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Panel = MessageWindow(Message);
  DASHBOARD_PANEL_DATA *Data = DashboardPanelData(Panel);
  if (Data == NULL) {
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      StartPanelTimer(Panel, Data, MEMORY_TIMER_MS);
      CreateMemoryOptions(Panel);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_TIMER:
      if (Data->ItemCount > 0 && IsWindowVisible(Panel) && Questions()->RefreshItem(Data->FirstItemKey) == EFI_SUCCESS) {
        InvalidateRect(Panel, NULL, FALSE);
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_PAINT:
      return PaintPanel(Message, PaintMemorySlots);
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

// ---- the page ----

EFI_STATUS MakePanel(GUI_WINDOW *Page, UINT32 Index, const UINT16 *Keys, UINT32 KeyCount) {
  const DASHBOARD_LAYOUT_ROW &Row = gDashboardLayout[Index];
  DASHBOARD_PANEL_DATA *Init = (DASHBOARD_PANEL_DATA *)AllocClassInitData(Row.ClassId);
  if (Init == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  DASHBOARD_PANEL_DATA *Own = (DASHBOARD_PANEL_DATA *)GetClassData(Init, GUI_CLASS_DASHBOARD_PANEL);
  Own->Index = (UINT16)Index;
  if (Row.KeyIndex != DASHBOARD_NO_KEY && Row.KeyIndex < KeyCount) {
    Own->PageId = Keys[Row.KeyIndex];
    UINT32 Range = GetPageItemRange(Own->PageId);
    Own->FirstItemKey = Range & 0xFFFF0000;
    Own->ItemCount = Range & 0xFFFF;
    const SETUP_PAGE_RECORD *Record = Range != 0 ? GetPageRecord(Range >> 16) : NULL;
    if (Row.TitleId == 0 && Record != NULL) {
      Own->TitleId = Record->TitleId;
    }
  }
  if (Row.TitleId != 0 && Row.TitleId != DASHBOARD_NO_TITLE) {
    Own->TitleId = Row.TitleId;
  }
  UINT32 Style = GUI_WINDOW_FLAG_VISIBLE;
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
  FreeClassInitData(Init);
  if (Panel == NULL) {
    DEBUG((DEBUG_ERROR, "Easy-mode page: panel %d not created\n", Index));
    return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}

VOID PaintPageFrames(GUI_MESSAGE *Message) {
  PAINT_SCOPE Paint(Message);
  if (!Paint) {
    return;
  }
  const UINT32 Passes = (UINT32)GetThemeMetric(THEME_PARAMETER_FRAME_PASSES, 3);
  for (UINT32 Index = 0; Index < DASHBOARD_PANEL_COUNT; Index++) {
    if (Index == DASHBOARD_OPTION || Index == DASHBOARD_PROCESSOR || Index == DASHBOARD_UNUSED ||
        Index == DASHBOARD_HOTKEY_BAR) {
      continue;
    }
    // The frame runs below the panel's title line.
    GUI_RECT Rect = DashboardPanelRect(Index);
    Rect.Top += ScaleY(32);
    GUI_COLOUR Colour = ThemeColour(COLOUR_FRAME);
    for (UINT32 Pass = 0; Pass < Passes && Pass < 16; Pass++) {
      FrameRect(Paint.Get(), &Rect, Colour);
      Rect.Left++;
      Rect.Top++;
      Rect.Right--;
      Rect.Bottom--;
      // Each pass darker, no channel below zero.
      GUI_COLOUR Next = Colour & 0xFF000000;
      for (UINT32 Shift = 0; Shift < 24; Shift += 8) {
        UINT32 Channel = (Colour >> Shift) & 0xFF;
        Next |= (Channel > 8 ? Channel - 8 : 0) << Shift;
      }
      Colour = Next;
    }
  }
}

UINT64 EFIAPI EasyModePageProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Page = MessageWindow(Message);
  EASY_MODE_PAGE_DATA *Data = PageData(Page);
  if (Data == NULL) {
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      ResetDashboardDetection();
      Data->LastPanel = -1;
      Data->Focus = NULL;
      TrackWindowPointer(&Data->Focus);
      LoadEasyText(NOT_AVAILABLE_TEXT, mNotAvailable, 25);
      PostMessage(Page, GUI_MSG_REQUEST_TAB_ORDER, 0, 0);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_DESTROY:
      UntrackWindowPointer(&Data->Focus);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_REQUEST_TAB_ORDER:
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
      // The panels lay themselves out; the other children (the mode toggle) are rescaled.
      for (GUI_WINDOW *Child = Page->FirstChild; Child != NULL; Child = Child->Next) {
        if (DashboardPanelData(Child) == NULL) {
          RescaleWindowRect(Child);
        }
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_PAINT:
      PaintPageFrames(Message);
      return AnswerWith(Message, 0);
    case GUI_MSG_FIND_FOCUS:
      if (Data->Focus != NULL && IsWindowFocusable(Data->Focus)) {
        Message->Found = (UINT64)(UINTN)Data->Focus;
        return AnswerWith(Message, 0);
      }
      // The fan-speed panel's button; when that panel is disabled (no fan question) the
      // search goes on through the page's descendants.
      {
        GUI_WINDOW *Fans = FindChild(Page, DASHBOARD_PANEL_ID_BASE + DASHBOARD_FAN_SPEED);
        if (Fans != NULL && IsWindowChainEnabled(Fans)) {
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

DASHBOARD_PANEL_DATA *DashboardPanelData(GUI_WINDOW *Panel) {
  if (!IsWindowAlive(Panel) || !IsWindowOfClass(Panel, GUI_CLASS_DASHBOARD_PANEL)) {
    return NULL;
  }
  return (DASHBOARD_PANEL_DATA *)GetWindowClassData(Panel, GUI_CLASS_DASHBOARD_PANEL);
}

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
  for (UINT32 Index = 0; Index < DASHBOARD_PANEL_COUNT; Index++) {
    if (Index != DASHBOARD_UNUSED) {
      MakePanel(Page, Index, List + 1, KeyCount);
    }
  }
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
constexpr EASY_COMMAND mEasyCommands[] = {
    {0xA200C200, PostKey, KEY_F1},
    {0xA200C201, SendRoot, GUI_MSG_ROOT_HOST_ACTION},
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

BOOLEAN HandleEasyModeCommand(GUI_WINDOW *Page, UINT32 CommandId, UINT64 Text) {
  if (CommandId == EASY_MODE_TOGGLE_ID) {
    return RunEasyModeSwitch();
  }
  if (CommandId == 0x576009) {
    RequestHostLoadValues(1);
    return TRUE;
  }
  for (const EASY_COMMAND &Command : mEasyCommands) {
    if (Command.Id != CommandId) {
      continue;
    }
    switch (Command.Action) {
      case PostKey:
        PostMessage(Page, GUI_MSG_KEY, Command.Value, 0);
        break;
      case PostRoot:
        PostMessage(gRootWindow, Command.Value, 0, 0);
        break;
      case SendRoot:
        SendMessage(gRootWindow, Command.Value, 0, 0);
        break;
      case SendParent:
        SendMessage(GetParentWindow(Page), GUI_MSG_COMMAND, Command.Value, Text);
        break;
    }
    return TRUE;
  }
  return FALSE;
}

EFI_STATUS RegisterEasyModeClasses() {
  static constexpr CLASS_ROW Rows[] = {
      {EasyModePageProc, GUI_CLASS_BASE, sizeof(EASY_MODE_PAGE_DATA), GUI_CLASS_EASY_MODE_PAGE},
      {DashboardPanelProc, GUI_CLASS_BASE, sizeof(DASHBOARD_PANEL_DATA), GUI_CLASS_DASHBOARD_PANEL},
      {SystemInfoPanelProc, GUI_CLASS_DASHBOARD_PANEL, 0, GUI_CLASS_SYSTEM_INFO_PANEL},
      {OptionPanelProc, GUI_CLASS_DASHBOARD_PANEL, 0, GUI_CLASS_OPTION_PANEL},
      {MemoryInfoPanelProc, GUI_CLASS_DASHBOARD_PANEL, 0, GUI_CLASS_MEMORY_INFO_PANEL},
      {BootSequencePanelProc, GUI_CLASS_DASHBOARD_PANEL, 0, GUI_CLASS_BOOT_SEQUENCE_PANEL},
      {FanSpeedPanelProc, GUI_CLASS_DASHBOARD_PANEL, 0, GUI_CLASS_FAN_SPEED_PANEL},
      {QuickAccessPanelProc, GUI_CLASS_DASHBOARD_PANEL, 0, GUI_CLASS_QUICK_ACCESS_PANEL},
      {ProcessorPanelProc, GUI_CLASS_DASHBOARD_PANEL, 0, GUI_CLASS_PROCESSOR_PANEL},
      {PeripheralPanelProc, GUI_CLASS_DASHBOARD_PANEL, 0, GUI_CLASS_PERIPHERAL_PANEL},
      {HotkeyBarProc, GUI_CLASS_DASHBOARD_PANEL, 0, GUI_CLASS_HOTKEY_BAR},
      {InfoRowProc, GUI_CLASS_BASE, 0, GUI_CLASS_INFO_ROW},
      {ProcessorModeOptionProc, GUI_CLASS_BASE, 0, GUI_CLASS_PROCESSOR_MODE_OPTION},
  };
  for (const CLASS_ROW &Row : Rows) {
    EFI_STATUS Status = RegisterClass(Row.Proc, Row.Parent, Row.DataSize, Row.ClassId);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "Easy-mode classes: class %d not registered (%r)\n", Row.ClassId, Status));
      return Status;
    }
  }
  return RegisterQuickAccessClasses();
}

EFI_STATUS RegisterFrontEndControlClasses() {
  EFI_STATUS Status = RegisterBootOrderClasses();
  return EFI_ERROR(Status) ? Status : RegisterSearchDialogClasses();
}

}  // namespace setup_gui

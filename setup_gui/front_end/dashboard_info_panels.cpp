// The dashboard's read-out panels: system information (five labelled rows, wrapped), the
// peripherals list from the slot page and the SATA ports, and the memory slots with the
// memory options of the engine's tables.
#include "front_end/dashboard_panels.h"

#include "front_end/question_access.h"
#include "front_end/quick_access_windows.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "setup_gui/gui_status.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/host_services.h"
#include "toolkit/list_box.h"
#include "toolkit/message.h"
#include "toolkit/paint.h"
#include "toolkit/text.h"
#include "toolkit/utility_scale.h"
#include "toolkit/utility_string.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {
namespace dashboard_panels {
namespace {

constexpr UINT32 PERIPHERAL_SLOT_PAGE = 0x2A33;
constexpr UINT32 PERIPHERAL_LIST_ID = 0xA2000201;
constexpr UINT32 COLOUR_LIST_HIGHLIGHT = 43;
constexpr UINT32 SYSTEM_INFO_WRAP = 32;
constexpr UINT32 MEMORY_TIMER_MS = 503;
// The memory page's questions whose prompts hold the slot names, sizes, kinds and speeds.
constexpr UINT32 mMemoryQuestions[MEMORY_SLOT_QUESTIONS] = {1, 2, 5, 6};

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

// A slot or port line in the value colour with its head up to the ':' again over it in the
// label colour; a heading in the heading colour. The hovered row runs as a marquee.
VOID EFIAPI DrawPeripheralRow(GUI_PAINT_CONTEXT *Pc, GUI_RECT *Row, UINT64 Item, INT32 Index) {
  const CHAR16 *Line = (const CHAR16 *)(UINTN)Item;
  if (Line == NULL || Line[0] == 0) {
    return;
  }
  INT32 X = Row->Left;
  const GUI_LIST_BOX_DATA *List = Pc->Window != NULL ? ListBoxDataOf(Pc->Window) : NULL;
  if (List != NULL && Index == List->Hover) {
    X += List->MarqueeOffset;
  }
  INT32 Size[2] = {0, 0};
  MeasureText(Pc, Line, Size);
  const INT32 Y = Row->Top + (Row->Bottom - Row->Top - Size[1]) / 2;
  const CHAR16 *Colon = FindChar(Line, u':');
  SetPaintFontColour(Pc, ThemeColour(Colon == NULL ? COLOUR_HEADING : COLOUR_VALUE));
  DrawTextClipped(Pc, X, Y, (GUI_TEXT_REF)(UINTN)Line, Row);
  if (Colon != NULL) {
    CHAR16 Head[PERIPHERAL_LINE_CHARS];
    StringCopyN(Head, Line, (UINT32)(Colon - Line + 2));
    SetPaintFontColour(Pc, ThemeColour(COLOUR_LABEL));
    DrawTextClipped(Pc, X, Y, (GUI_TEXT_REF)(UINTN)Head, Row);
  }
}

// The list of the panel's lines: inset 32 units left and right, 16 at the bottom, below
// the title line.
GUI_RECT PeripheralListRect(GUI_WINDOW *Panel) {
  GUI_RECT Box = Inset(Panel, 32, 16);
  Box.Top += ScaleY(32);
  return Box;
}

VOID SetPeripheralListFont(GUI_WINDOW *List) {
  SendMessage(List, GUI_MSG_SET_FONT, (UINT64)ScaleY(24), ThemeColour(COLOUR_VALUE));
}

VOID CreatePeripheralList(GUI_WINDOW *Panel) {
  GUI_RECT Box = PeripheralListRect(Panel);
  GUI_WINDOW *List = CreateListBox(PERIPHERAL_LIST_ID, Panel, Box.Left, Box.Top, Box.Right - Box.Left,
                                   Box.Bottom - Box.Top, NULL, 0);
  if (List == NULL) {
    DEBUG((DEBUG_ERROR, "Peripherals panel: list not created\n"));
    return;
  }
  SendMessage(List, GUI_MSG_LIST_SET_CALLBACKS, (UINT64)(UINTN)DrawPeripheralRow, 0);
  SendMessage(List, GUI_MSG_LIST_SET_MARQUEE, 1, 0);
  GUI_MESSAGE Colours = {List, GUI_MSG_LIST_SET_COLOURS, ThemeColour(COLOUR_LIST_HIGHLIGHT),
                         ThemeColour(COLOUR_LIST_HIGHLIGHT), 0, 0, 0, GUI_RESULT_NOT_HANDLED};
  SendMessageRecordTo(List, &Colours);
  SendMessage(List, GUI_MSG_LIST_SET_NO_SELECTION, 1, 0);
  SendMessage(List, GUI_MSG_LIST_SET_SELECT_ON_PRESS, 1, 0);
  SetPeripheralListFont(List);
}

// The list shows the panel's lines (kept in the panel's buffer).
VOID ShowPeripheralLines(GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data) {
  GUI_WINDOW *List = FindChild(Panel, PERIPHERAL_LIST_ID);
  const PERIPHERAL_LINES *Lines = (const PERIPHERAL_LINES *)Data->List;
  if (List == NULL || Lines == NULL) {
    return;
  }
  SendMessage(List, GUI_MSG_LIST_CLEAR, 0, 0);
  for (UINT32 Index = 0; Index < Lines->Count; Index++) {
    SendMessage(List, GUI_MSG_LIST_ADD, (UINT64)(UINTN)Lines->Line[Index], 0);
  }
}

}  // namespace

UINT64 SystemInfoPanel(GUI_MESSAGE *Message, GUI_WINDOW *, DASHBOARD_PANEL_DATA *) {
  return Message->Message == GUI_MSG_PAINT ? PaintPanel(Message, PaintSystemInfo) : GUI_RESULT_PASS_TO_PARENT_CLASS;
}

UINT64 PeripheralPanel(GUI_MESSAGE *Message, GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data) {
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      Data->TitleId = 0xF8030;
      Data->List = AllocateZeroPool(sizeof(PERIPHERAL_LINES));
      if (Data->List == NULL) {
        DEBUG((DEBUG_ERROR, "Peripherals panel: no memory for the lines\n"));
      }
      CreatePeripheralList(Panel);
      FillPeripherals(Data);
      ShowPeripheralLines(Panel, Data);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_TEXTS_CHANGED:
      FillPeripherals(Data);
      ShowPeripheralLines(Panel, Data);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_SCREEN_SIZE_CHANGED: {
      // The panel base places the panel and its children first.
      CallParentClass(GUI_CLASS_PERIPHERAL_PANEL, Message);
      GUI_WINDOW *List = FindChild(Panel, PERIPHERAL_LIST_ID);
      if (List != NULL) {
        SetPeripheralListFont(List);
      }
      return AnswerWith(Message, 0);
    }
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

namespace {

// ---- memory information ----

constexpr UINTN SETUP_TABLE_MEMORY_INFO_KEYS = 77, SETUP_TABLE_MEMORY_INFO_ALTERNATES = 78;
constexpr UINTN SETUP_VALUE_MEMORY_INFO_PAGE = 119;
constexpr UINT32 MEMORY_OPTION_ID_BASE = 0x20190311;
constexpr UINT32 MEMORY_TABLE_LIMIT = 64;  // ids of an engine table read at most
// Name and value columns at 1920 x 1080 (scaled: at smaller screens the value keeps room).
constexpr INT32 MEMORY_NAME_X = 24, MEMORY_VALUE_X = 144, MEMORY_FONT_MIN = 8;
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
    CreateQuestionWidget(MEMORY_OPTION_ID_BASE + Position, Panel, Box.Left, Bottom, Box.Right - Box.Left, Height, Key,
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
  // The font shrinks so that the widest value still fits right of the values' column.
  INT32 Size = ScaleY(24);
  SetPaintFont(Pc, 0, Size, ThemeColour(COLOUR_VALUE));
  const INT32 Room = (Panel->Rect.Right - Panel->Rect.Left) - 16 - ScaleX(MEMORY_VALUE_X);
  INT32 Widest = 0;
  for (UINT32 Index = 0; Index < Lines.Count; Index++) {
    INT32 Extent[2] = {0, 0};
    MeasureText(Pc, Lines.Value[Index], Extent);
    if (Extent[0] > Widest) Widest = Extent[0];
  }
  if (Room > 0 && Widest > Room) {
    Size = Size * Room / Widest;
    SetPaintFont(Pc, 0, Size > MEMORY_FONT_MIN ? Size : MEMORY_FONT_MIN, ThemeColour(COLOUR_VALUE));
  }
  const INT32 Height = LineHeight(Pc);
  INT32 Y = Box.Top + ScaleY(24) + 8 + Height;
  for (UINT32 Index = 0; Index < Lines.Count; Index++) {
    INT32 RowY = Y + (INT32)(Index % 4) * Height * 3 / 2;
    SetPaintFontColour(Pc, ThemeColour(COLOUR_LABEL));
    DrawText(Pc, ScaleX(MEMORY_NAME_X), RowY, Lines.Name[Index]);
    SetPaintFontColour(Pc, ThemeColour(TextContains(Lines.Value[Index], NotAvailableText()) ? COLOUR_LABEL : COLOUR_VALUE));
    DrawText(Pc, ScaleX(MEMORY_VALUE_X), RowY, Lines.Value[Index]);
  }
}

}  // namespace

UINT64 MemoryInfoPanel(GUI_MESSAGE *Message, GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data) {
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
    case GUI_MSG_SIZED:
      // The options are made again for the new size: their fonts and fields follow the screen.
      for (UINT32 Position = 0; Position < MEMORY_TABLE_LIMIT; Position++) {
        GUI_WINDOW *Widget = FindChild(Panel, MEMORY_OPTION_ID_BASE + Position);
        if (Widget != NULL) DestroyWindow(Widget);
      }
      CreateMemoryOptions(Panel);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

}  // namespace dashboard_panels
}  // namespace setup_gui

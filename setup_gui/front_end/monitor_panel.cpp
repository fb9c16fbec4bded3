// The hardware-monitor panel and its items (see monitor_panel.h).
#include "front_end/monitor_panel.h"

#include "front_end/advanced_frame.h"
#include "front_end/dashboard.h"
#include "front_end/session.h"
#include "library/base_memory.h"
#include "library/crc32.h"
#include "library/debug.h"
#include "library/strings.h"
#include "setup_companion/companion_page_protocol.h"
#include "setup_gui/gui_button.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_message.h"
#include "toolkit/control_common.h"
#include "toolkit/host_services.h"
#include "toolkit/image_draw.h"
#include "toolkit/message.h"
#include "toolkit/paint.h"
#include "toolkit/raster_window.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/timer.h"
#include "toolkit/utility_scale.h"
#include "toolkit/utility_string.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {
namespace {

// Shows the companion's monitor readings as a scrolling list of child windows, one for each
// question taken from the page. Entering the frame rebuilds the children: the questions are
// filtered, laid out in design units, given windows and timers, and then placed by a scroll of
// zero rows. Child n has the id GUI_MONITOR_ITEM_ID_BASE + n and stands at Places[n]; placing and
// painting both rely on that pairing. Afterwards a value's timer rereads its question and redraws
// only a changed text, while wheel and scroll-bar input moves FirstRow and places the children
// again.
constexpr UINT32 MONITOR_REFRESH_MS = 500, MONITOR_SLOW_REFRESH_MS = 1200;
constexpr INT32 ITEM_X = 32, RIGHT_X = 288, LABEL_WIDTH = 416, LABEL_HEIGHT = 34, LEFT_WIDTH = 248,
                RIGHT_WIDTH = 152, VALUE_HEIGHT = 68;
// Taken off the bottom of a value's box when it is painted, not added by the layout: a 68-high row
// shows a 64-high box.
constexpr INT32 ITEM_GAP = 4;
constexpr INT32 SCROLL_BAR_X = 456, SCROLL_BAR_WIDTH = 8;
constexpr GUI_COLOUR ITEM_COLOUR = 0xFF2B3A48, VALUE_COLOUR = 0xFFFFFFFF, LABEL_COLOUR = 0xFFC8D2DC,
                     TRACK_COLOUR = 0xFF2B3A48, THUMB_COLOUR = 0xFF8FA3B5, GROUP_COLOUR = 0xFF1F2B36,
                     GROUP_FRAME_COLOUR = 0xFF3C4E5E;
constexpr UINT32 SEPARATOR_IMAGE = 776, LABEL_THEME_COLOUR = 35;
constexpr UINT32 TEXT_CHARS = 128;

GUI_MONITOR_PANEL_DATA *PanelData(GUI_WINDOW *Panel) {
  return Panel == NULL ? NULL : (GUI_MONITOR_PANEL_DATA *)GetWindowClassData(Panel, GUI_CLASS_MONITOR_PANEL);
}

// Value holds the item kind that BuildMonitorItems stored there, so this works only on item
// windows it has set up.
BOOLEAN IsLabel(GUI_WINDOW *Item) { return Item->Value == SETUP_ITEM_KIND_LABEL; }

GUI_MONITOR_ITEM_DATA *ItemData(GUI_WINDOW *Item) {
  return Item == NULL ? NULL : (GUI_MONITOR_ITEM_DATA *)GetWindowClassData(Item, GUI_CLASS_MONITOR_ITEM);
}

// StrSize counts bytes including the terminator, so an empty text still hashes its two zero bytes.
UINT32 TextCrc(const CHAR16 *Text) { return CalculateCrc32(Text, StrSize(Text)); }

// The panel's height in design units: rows below it are not shown.
INT32 PanelDesignHeight(GUI_WINDOW *Panel) {
  INT32 Height = Panel->Rect.Bottom - Panel->Rect.Top;
  // ScaleY(1000) serves as the scale in thousandths: if it gives 500, a panel 300 pixels high is
  // 600 design units. Without a positive scale the pixel height is used as it is, which also
  // avoids dividing by zero.
  INT32 One = ScaleY(1000);
  return One > 0 ? (INT32)((INT64)Height * 1000 / One) : Height;
}

// Every item at its place from the first row shown; rows that do not fit whole are hidden.
VOID PlaceMonitorItems(GUI_WINDOW *Panel, GUI_MONITOR_PANEL_DATA *Data) {
  INT32 Room = PanelDesignHeight(Panel);
  // Content y of the first row shown; subtracting it moves that row to the panel's top edge. With
  // RowTop[1] = 34 and FirstRow 1, an item at y 34 lands at 0.
  INT32 Top = Data->FirstRow < Data->RowCount ? Data->RowTop[Data->FirstRow] : 0;
  Data->ShownRows = 0;
  for (UINT32 n = 0; n < Data->ItemCount; n++) {
    GUI_WINDOW *Item = FindChild(Panel, GUI_MONITOR_ITEM_ID_BASE + n);
    const GUI_MONITOR_PLACE &P = Data->Places[n];
    INT32 Y = P.Y - Top;
    BOOLEAN Shown = P.Row >= Data->FirstRow && Y + P.Height <= Room;
    // Row and FirstRow are unsigned, so the subtraction relies on Shown having proved Row >=
    // FirstRow. The count is taken before the window check, so an item without a window still
    // counts towards the rows shown.
    if (Shown && P.Row + 1 - Data->FirstRow > Data->ShownRows) Data->ShownRows = P.Row + 1 - Data->FirstRow;
    if (Item == NULL) continue;
    const INT32 Position[2] = {ScaleX(P.X), ScaleY(Y)}, Size[2] = {ScaleX(P.Width), ScaleY(P.Height)};
    // Hidden items keep their old position; they are moved when a later scroll shows them again.
    if (Shown) SetWindowPos(Item, NULL, Position, Size);
    ShowWindow(Item, Shown);
  }
  // The groups and the scroll bar are drawn by the panel from these positions, so it must repaint
  // whenever they change.
  InvalidateRect(Panel, NULL, FALSE);
}

// Builds the items of the companion's monitor page afresh.
VOID BuildMonitorItems(GUI_WINDOW *Panel, GUI_MONITOR_PANEL_DATA *Data) {
  while (Panel->FirstChild != NULL) {
    // A child that refuses to go would stay FirstChild and keep this loop running for ever, so the
    // rebuild gives up instead.
    if (EFI_ERROR(DestroyWindow(Panel->FirstChild))) {
      DEBUG((DEBUG_ERROR, "monitor panel: an item was not destroyed\n"));
      return;
    }
  }
  // Kept aside because the clearing below, and again in LayoutMonitorItems, wipes it; restoring it
  // at the end lets a rebuild keep the scroll position.
  UINT32 FirstRow = Data->FirstRow;
  ZeroMem(Data, sizeof(*Data));
  COMPANION_PAGE_PROTOCOL *Page = (COMPANION_PAGE_PROTOCOL *)gCompanionPage;
  UINT16 List[1 + COMPANION_MONITOR_PAGE_ROOM] = {};  // the count, then the pages
  if (Page == NULL || Page->GetMonitorPages == NULL || EFI_ERROR(Page->GetMonitorPages(List)) || List[0] == 0) {
    return;
  }
  // Only the first page listed is shown. The low half of the range is the item count and the high
  // half the base of the keys: 0x00030005 gives keys 0x00030000 to 0x00030004.
  UINT32 Range = GetPageItemRange(List[1]);
  UINT32 Kinds[GUI_MONITOR_MAX_ITEMS];
  SETUP_QUESTION_KEY Keys[GUI_MONITOR_MAX_ITEMS];
  UINT32 Count = 0;
  for (UINT32 n = 0; n < (Range & 0xFFFF); n++) {
    SETUP_QUESTION_KEY Key = (Range & 0xFFFF0000u) | n;
    SETUP_ITEM_INFO Info;
    if (EFI_ERROR(GetItemInfo(Key, &Info)) ||
        (Info.Flags & (SETUP_ITEM_FLAG_GRAYED | SETUP_ITEM_FLAG_HIDDEN | SETUP_ITEM_FLAG_HIDDEN2)) != 0) {
      continue;
    }
    // Tested after the filter, so hidden and grayed questions do not use up the places. Kinds,
    // Keys and Data->Places all hold exactly this many entries.
    if (Count == GUI_MONITOR_MAX_ITEMS) {
      DEBUG((DEBUG_ERROR, "monitor panel: items past %u left out\n", GUI_MONITOR_MAX_ITEMS));
      break;
    }
    Kinds[Count] = Info.Kind;
    Keys[Count++] = Key;
  }
  // Clears Data and fills the places by index, so it must run before FirstRow is restored and
  // before the scroll that places the windows.
  LayoutMonitorItems(Kinds, Count, Data);
  UINT32 Interval = HostValue(SETUP_VALUE_SHOW_AGESA_VERSION) != 0 ? MONITOR_SLOW_REFRESH_MS : MONITOR_REFRESH_MS;
  for (UINT32 n = 0; n < Count; n++) {
    // Made hidden and one unit in size; the closing ScrollMonitorPanel gives it its real place and
    // shows it if its row fits.
    GUI_WINDOW *Item = CreateWindow(GUI_MONITOR_ITEM_ID_BASE + n, Panel, 0, 0, 1, 1, 0, 0, GUI_CLASS_MONITOR_ITEM, NULL);
    if (Item == NULL) {
      DEBUG((DEBUG_ERROR, "monitor panel: item %u not created\n", n));
      // Its place stays in the layout, so the other items keep their positions and a gap remains.
      continue;
    }
    // The key and the kind are what the item's procedure works from: the key finds the prompt and
    // the value, the kind chooses between label and value painting.
    SetWindowUserData(Item, Keys[n]);
    Item->Value = Kinds[n];
    // A label has no reading, so it gets neither a refresh nor a timer.
    if (Kinds[n] == SETUP_ITEM_KIND_LABEL) {
      continue;
    }
    // The first paint shows a fresh reading; the timer keeps it fresh.
    EFI_STATUS Status = RefreshItem(Keys[n]);
    if (EFI_ERROR(Status) && Status != EFI_UNSUPPORTED) {
      DEBUG((DEBUG_ERROR, "monitor panel: item %u not refreshed: %r\n", n, Status));
    }
    if (SetTimer(Item, Interval) == GUI_TIMER_NONE) {
      DEBUG((DEBUG_ERROR, "monitor panel: no refresh timer for item %u\n", n));
    }
  }
  Data->FirstRow = FirstRow;
  // Scrolling by zero rows clamps the restored FirstRow to the new layout, which may have fewer
  // rows, and then places and shows the items.
  ScrollMonitorPanel(Panel, 0);
}

// The ground, the groups (theme layout value 30: each label to the last item under it) and,
// with more rows than fit, the scroll bar at the right edge.
VOID PaintMonitorPanel(GUI_MESSAGE *Message, GUI_MONITOR_PANEL_DATA *Data) {
  PAINT_SCOPE Paint(Message);
  if (!Paint) {
    return;
  }
  GUI_WINDOW *Panel = Message->Window;
  GUI_PAINT_CONTEXT *Pc = Paint.Get();
  if (gActiveTheme != NULL && GetThemeMetric(30, 0) != 0) {
    for (UINT32 n = 0; n < Data->ItemCount; n++) {
      GUI_WINDOW *Label = FindChild(Panel, GUI_MONITOR_ITEM_ID_BASE + n);
      // A group is drawn from its label, so once the label is scrolled off, the values left under
      // it stand without a frame.
      if (Label == NULL || !IsLabel(Label) || !IsWindowVisible(Label)) continue;
      GUI_RECT Group = Label->Rect;
      for (UINT32 k = n + 1; k < Data->ItemCount; k++) {
        GUI_WINDOW *Item = FindChild(Panel, GUI_MONITOR_ITEM_ID_BASE + k);
        // The next label ends the group, and so does an item whose window is missing.
        if (Item == NULL || IsLabel(Item)) break;
        // Hidden values are passed over, so the frame ends at the last value actually shown.
        if (IsWindowVisible(Item) && Item->Rect.Bottom > Group.Bottom) Group.Bottom = Item->Rect.Bottom;
      }
      // In design units a label spans 32 to 448, so the frame spans 24 to 456 and ends where the
      // scroll bar begins.
      Group.Left -= ScaleX(8), Group.Right += ScaleX(8), Group.Bottom += ScaleY(4);
      FillRect(Pc, &Group, GROUP_COLOUR);
      FrameRect(Pc, &Group, GROUP_FRAME_COLOUR);
    }
  }
  if (Data->ShownRows < Data->RowCount && Data->RowCount > 0) {
    INT32 Height = Panel->Rect.Bottom - Panel->Rect.Top;
    GUI_RECT Track = {ScaleX(SCROLL_BAR_X), 0, ScaleX(SCROLL_BAR_X + SCROLL_BAR_WIDTH), Height};
    FillRect(Pc, &Track, TRACK_COLOUR);
    GUI_RECT Thumb = Track;
    // The thumb covers the shown share of the rows: at height 600 with 10 rows, FirstRow 2 and 5
    // rows shown, it runs from 120 to 420. The product is formed in 64 bits before the division.
    Thumb.Top = (INT32)((INT64)Height * Data->FirstRow / Data->RowCount);
    Thumb.Bottom = (INT32)((INT64)Height * (Data->FirstRow + Data->ShownRows) / Data->RowCount);
    FillRect(Pc, &Thumb, THUMB_COLOUR);
  }
}

// The panel's own input: the wheel scrolls a row a notch, a press of the primary pointer
// button on the scroll bar's track above or below the thumb a page.
BOOLEAN PanelPointer(GUI_WINDOW *Panel, GUI_MONITOR_PANEL_DATA *Data, GUI_MESSAGE *Message) {
  if (Message->Message == GUI_MSG_MOUSE_WHEEL) {
    // Only the sign of Param4 counts; its size does not change the one-row step.
    ScrollMonitorPanel(Panel, (INT64)Message->Param4 < 0 ? -1 : 1);
    return TRUE;
  }
  if (Message->Message == GUI_MSG_BUTTON1_DOWN && (INT32)Message->Param1 >= ScaleX(SCROLL_BAR_X) &&
      Data->RowCount > 0) {
    INT32 Height = Panel->Rect.Bottom - Panel->Rect.Top;
    // The same formula as in PaintMonitorPanel; the two must stay alike or presses will be judged
    // against a thumb that is not where it is drawn.
    INT32 ThumbTop = (INT32)((INT64)Height * Data->FirstRow / Data->RowCount);
    // A page leaves one row of overlap, so 5 shown rows move by 4; the step is at least one row.
    INT32 Page = Data->ShownRows > 1 ? (INT32)Data->ShownRows - 1 : 1;
    ScrollMonitorPanel(Panel, (INT32)Message->Param2 < ThumbTop ? -Page : Page);
    return TRUE;
  }
  return FALSE;
}

// The widest start of Text that fits Width, "..." marking a cut.
VOID FitToWidth(GUI_PAINT_CONTEXT *Pc, CHAR16 *Text, INT32 Width) {
  INT32 Size[2] = {0, 0};
  // Measures with the context's current font, so callers set the font before fitting.
  MeasureText(Pc, Text, Size);
  UINTN Length = StrLen(Text);
  // Each pass drops one character and writes the dots over the last three left, so the buffer
  // never grows: "Temperature" becomes "Tempera...", then "Temper...". Text is changed in place,
  // and it ends up empty if nothing fits.
  while (Size[0] > Width && Length > 0) {
    Length--;
    Text[Length] = 0;
    if (Length >= 3) {
      Text[Length - 3] = Text[Length - 2] = Text[Length - 1] = u'.';
    }
    MeasureText(Pc, Text, Size);
  }
}

// A label: its text (font 28, theme colour 35) underlined; an empty one is the theme's
// separator image.
VOID PaintMonitorLabel(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Item, CHAR16 *Label) {
  INT32 Width = Item->Rect.Right - Item->Rect.Left, Height = Item->Rect.Bottom - Item->Rect.Top;
  // An item whose prompt could not be read also arrives here with an empty label and is drawn as a
  // separator.
  if (Label[0] == 0) {
    GUI_IMAGE *Separator = GetThemeImageById(SEPARATOR_IMAGE, FALSE);
    if (Separator != NULL && Separator->Width > 0 && Separator->Height > 0) {
      // The whole image, stretched across the item at its scaled height, centred.
      const INT32 Tall = ScaleY((INT32)Separator->Height);
      EFI_STATUS Status = DrawImageScaled(Pc, Separator, 0, (Height - Tall) / 2, Width, Tall, GUI_ROP_BLEND);
      if (EFI_ERROR(Status)) {
        DEBUG((DEBUG_ERROR, "monitor panel: separator not drawn: %r\n", Status));
      }
    }
    return;
  }
  // A theme colour of 0 counts as not set and falls back to LABEL_COLOUR, as does a missing theme.
  GUI_COLOUR Colour = gActiveTheme != NULL && ThemeColour(LABEL_THEME_COLOUR) != 0 ? ThemeColour(LABEL_THEME_COLOUR)
                                                                                  : LABEL_COLOUR;
  SetPaintFont(Pc, 0, ScaleY(28), Colour);
  FitToWidth(Pc, Label, Width);
  INT32 Size[2] = {0, 0};
  MeasureText(Pc, Label, Size);
  DrawText(Pc, 0, (Height - Size[1]) / 2, Label);
  GUI_RECT Line = {0, Height - ScaleY(2), Width, Height};
  FillRect(Pc, &Line, Colour);
}

// A value: the label at the top, below it the value large, its unit and the note after it
// on the same line (their bottoms on one line).
VOID PaintMonitorValue(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Item, CHAR16 *Label) {
  INT32 Width = Item->Rect.Right - Item->Rect.Left, Height = Item->Rect.Bottom - Item->Rect.Top;
  Height -= ScaleY(ITEM_GAP);  // the rows stand apart
  GUI_RECT Box = {0, 0, Width, Height};
  FillRect(Pc, &Box, ITEM_COLOUR);
  INT32 Margin = ScaleX(8), Room = Width - 2 * Margin;
  SetPaintFont(Pc, 0, ScaleY(24), LABEL_COLOUR);
  FitToWidth(Pc, Label, Room);
  DrawText(Pc, Margin, ScaleY(2), Label);
  CHAR16 Text[TEXT_CHARS];
  MonitorItemValueText((SETUP_QUESTION_KEY)GetWindowUserData(Item), Text, TEXT_CHARS);
  if (GUI_MONITOR_ITEM_DATA *Data = ItemData(Item)) {
    // The checksum covers the whole text, note included, before any shortening for width.
    // Recording it here keeps the next tick from redrawing a value that is already on screen.
    Data->ShownCrc = TextCrc(Text);
    Data->Painted = TRUE;
  }
  GUI_MONITOR_VALUE_TEXT Parts;
  // Parts holds copies, so the fitting below shortens those and leaves Text whole.
  SplitMonitorValue(Text, &Parts);
  SetPaintFont(Pc, 0, ScaleY(36), VALUE_COLOUR);
  FitToWidth(Pc, Parts.Value, Room);
  INT32 Size[2] = {0, 0};
  MeasureText(Pc, Parts.Value, Size);
  INT32 Bottom = Height - ScaleY(1), X = Margin;
  DrawText(Pc, X, Bottom - Size[1], Parts.Value);
  X += Size[0];
  struct TAIL {
    CHAR16 *Text;
    INT32 Font;
  };
  const TAIL Tails[2] = {{Parts.Unit, 24}, {Parts.Note, 22}};
  for (const TAIL &T : Tails) {
    // A tail is dropped when it is empty or when the 8-unit gap before it would use up the line;
    // this also keeps the width passed to FitToWidth above zero.
    if (T.Text[0] == 0 || X + ScaleX(8) >= Width - Margin) continue;
    X += ScaleX(8);
    SetPaintFont(Pc, 0, ScaleY(T.Font), LABEL_COLOUR);
    FitToWidth(Pc, T.Text, Width - Margin - X);
    MeasureText(Pc, T.Text, Size);
    DrawText(Pc, X, Bottom - Size[1] - ScaleY(3), T.Text);
    X += Size[0];
  }
}

}  // namespace

// Walks the items once with a running y. Label, value, value, value, label gives rows at 0, 34,
// 102 and 170: the first two values share the row at 34, the third stands alone at 102, and the
// closing label first steps over that half row. An item opens at most one row, so RowTop cannot
// overflow.
VOID LayoutMonitorItems(const UINT32 *Kinds, UINT32 Count, GUI_MONITOR_PANEL_DATA *Data) {
  ZeroMem(Data, sizeof(*Data));
  INT32 Y = 0;
  BOOLEAN HalfOpen = FALSE;  // a left half row waits for its right half
  for (UINT32 n = 0; n < Count && n < GUI_MONITOR_MAX_ITEMS; n++) {
    GUI_MONITOR_PLACE &P = Data->Places[n];
    BOOLEAN Label = Kinds[n] == SETUP_ITEM_KIND_LABEL;
    if (Label || !HalfOpen) {
      if (HalfOpen) Y += VALUE_HEIGHT;  // the open half row ends
      Data->RowTop[Data->RowCount++] = (INT16)Y;
    }
    // Set before the braces below, which read P.Row back while they overwrite the whole place.
    P.Row = (UINT16)(Data->RowCount - 1);
    P.Y = (INT16)Y;
    if (Label) {
      P = {ITEM_X, (INT16)Y, LABEL_WIDTH, LABEL_HEIGHT, P.Row};
      Y += LABEL_HEIGHT;
      HalfOpen = FALSE;
    } else if (!HalfOpen) {
      P = {ITEM_X, (INT16)Y, LEFT_WIDTH, VALUE_HEIGHT, P.Row};
      HalfOpen = TRUE;
    } else {
      P = {RIGHT_X, (INT16)Y, RIGHT_WIDTH, VALUE_HEIGHT, P.Row};
      Y += VALUE_HEIGHT;
      HalfOpen = FALSE;
    }
    Data->ItemCount = n + 1;
  }
}

// For "+12.096V|High" the bar is at 8 and the last digit at 6, so the value is "+12.096", the unit
// "V" and the note "High". "N/A" has no digit and stays whole. A NULL text leaves all three parts
// empty.
VOID SplitMonitorValue(const CHAR16 *Text, GUI_MONITOR_VALUE_TEXT *Out) {
  ZeroMem(Out, sizeof(*Out));
  if (Text == NULL) {
    return;
  }
  UINTN Bar = 0;
  while (Text[Bar] != 0 && Text[Bar] != u'|') Bar++;
  if (Text[Bar] == u'|') StringCopyN(Out->Note, Text + Bar + 1, (UINT32)ARRAY_SIZE(Out->Note));
  // Limits the value part to 63 characters, so the terminator written at Cut always fits.
  UINTN Length = Bar < ARRAY_SIZE(Out->Value) - 1 ? Bar : ARRAY_SIZE(Out->Value) - 1;
  UINTN Cut = Length;  // after the last digit; the whole text without digits
  // Searching from the end keeps signs, points and inner digits in the value; a digit inside the
  // unit would therefore pull the cut behind it.
  for (UINTN i = Length; i > 0; i--) {
    if (Text[i - 1] >= u'0' && Text[i - 1] <= u'9') {
      Cut = i;
      break;
    }
  }
  CopyMem(Out->Value, Text, Cut * sizeof(CHAR16));
  Out->Value[Cut] = 0;
  UINTN From = Cut;
  while (From < Length && Text[From] == u' ') From++;
  UINTN n = 0;
  for (; From < Length && n < GUI_MONITOR_UNIT_CHARS; From++) Out->Unit[n++] = Text[From];
  Out->Unit[n] = 0;
  TrimString(Out->Value);
  TrimString(Out->Note);
}

// Painting and refreshing both get their text here, which is what makes their checksums
// comparable.
VOID MonitorItemValueText(SETUP_QUESTION_KEY Key, CHAR16 *Buffer, UINT32 Chars) {
  DashboardValueText(Key, Buffer, (INT32)Chars);
}

BOOLEAN RefreshMonitorItem(GUI_WINDOW *Item) {
  GUI_MONITOR_ITEM_DATA *Data = ItemData(Item);
  // Items scrolled out of view are not read; they catch up on the first tick after they are shown
  // again.
  if (Data == NULL || IsLabel(Item) || !IsWindowVisible(Item)) {
    return FALSE;
  }
  const SETUP_QUESTION_KEY Key = (SETUP_QUESTION_KEY)GetWindowUserData(Item);
  // A question without a driver refresh (EFI_UNSUPPORTED) is shown as it stands; any other
  // refusal (a host dialog open) leaves the item as it is until the next tick.
  EFI_STATUS Status = RefreshItem(Key);
  if (EFI_ERROR(Status) && Status != EFI_UNSUPPORTED) {
    return FALSE;
  }
  CHAR16 Text[TEXT_CHARS];
  MonitorItemValueText(Key, Text, TEXT_CHARS);
  const UINT32 Crc = TextCrc(Text);
  // Until something has been painted ShownCrc means nothing, so Painted must be tested along with
  // it.
  if (Data->Painted && Crc == Data->ShownCrc) {
    return FALSE;
  }
  Data->ShownCrc = Crc;  // what the repaint shows
  Data->Painted = TRUE;
  RedrawWindow(Item);
  return TRUE;
}

VOID ScrollMonitorPanel(GUI_WINDOW *Panel, INT32 Rows) {
  GUI_MONITOR_PANEL_DATA *Data = PanelData(Panel);
  if (Data == NULL) {
    return;
  }
  // The last first row that still shows the bottom rows whole.
  INT32 Room = PanelDesignHeight(Panel);
  // With rows at 0, 34, 102 and 170, a content end of 204 and room for 110, the search stops at
  // row 2, since 204 - 102 fits. It never passes the last row, even when that row alone is too
  // high.
  UINT32 LastFirst = 0;
  if (Data->RowCount > 0) {
    INT32 End = 0;
    for (UINT32 n = 0; n < Data->ItemCount; n++) {
      const GUI_MONITOR_PLACE &P = Data->Places[n];
      if (P.Y + P.Height > End) End = P.Y + P.Height;
    }
    while (LastFirst + 1 < Data->RowCount && End - Data->RowTop[LastFirst] > Room) LastFirst++;
  }
  // Signed 64-bit arithmetic lets a step above the top go negative and be clamped to 0 instead of
  // wrapping round.
  INT64 First = (INT64)Data->FirstRow + Rows;
  Data->FirstRow = First < 0 ? 0 : First > LastFirst ? LastFirst : (UINT32)First;
  PlaceMonitorItems(Panel, Data);
}

UINT64 EFIAPI MonitorItemProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Item = Message->Window;
  switch (Message->Message) {
    case GUI_MSG_TIMER:
      RefreshMonitorItem(Item);
      Message->Result = 0;
      return 0;
    case GUI_MSG_MOUSE_WHEEL:
      // The panel scrolls under the pointer's item.
      if (Item->Parent != NULL) SendMessage4(Item->Parent, Message->Message, 0, 0, Message->Param3, Message->Param4);
      Message->Result = 0;
      return 0;
    case GUI_MSG_PAINT: {
      PAINT_SCOPE Paint(Message);
      if (Paint) {
        SETUP_ITEM_INFO Info;
        // Starts empty so that a failed lookup still gives the painters a terminated text.
        CHAR16 Label[TEXT_CHARS] = {};
        if (!EFI_ERROR(GetItemInfo((SETUP_QUESTION_KEY)GetWindowUserData(Item), &Info))) {
          GetItemString((EFI_STRING_ID)Info.PromptId, Label, TEXT_CHARS, (EFI_HII_HANDLE)(UINTN)Info.HiiHandle);
        }
        if (IsLabel(Item)) {
          PaintMonitorLabel(Paint.Get(), Item, Label);
        } else {
          PaintMonitorValue(Paint.Get(), Item, Label);
        }
      }
      // The paint counts as handled even when no paint context could be had.
      Message->Result = 0;
      return 0;
    }
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

// The panel builds its items when the frame is entered (the engine's pages are known then)
// and again after a screen-size change.
UINT64 EFIAPI MonitorPanelProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Panel = Message->Window;
  GUI_MONITOR_PANEL_DATA *Data = PanelData(Panel);
  // Without class data there is nothing to build or draw, so the base class takes every message.
  if (Data == NULL) {
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  switch (Message->Message) {
    case GUI_MSG_ROOT_ENTER:
      BuildMonitorItems(Panel, Data);
      Message->Result = 0;
      return 0;
    case GUI_MSG_PAINT:
      PaintMonitorPanel(Message, Data);
      Message->Result = 0;
      return 0;
    case GUI_MSG_MOUSE_WHEEL:
    case GUI_MSG_BUTTON1_DOWN:
      if (PanelPointer(Panel, Data, Message)) {
        Message->Result = 0;
        return 0;
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

}  // namespace setup_gui

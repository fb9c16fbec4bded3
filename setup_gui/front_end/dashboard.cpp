// The dashboard's layout, arrow-key routing, hot-key rows and panel texts. The texts come
// from the engine's prompts (outside data): every copy is bounded by its buffer.
#include "front_end/dashboard.h"

#include "front_end/front_end_state.h"
#include "front_end/option_widget.h"
#include "front_end/question_access.h"
#include "library/memory_allocation.h"
#include "library/print.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_message.h"
#include "setup_gui/gui_status.h"
#include "setup_gui/setup_host_services.h"
#include "toolkit/host_services.h"
#include "toolkit/own_strings.h"
#include "toolkit/question_source.h"
#include "toolkit/utility_scale.h"
#include "toolkit/utility_string.h"
#include "toolkit/window.h"

namespace setup_gui {

// Places the dashboard's panels from a table in design pixels, picks the panel that takes an arrow
// key when the current one has no target left, and cuts prompts into the short lines that the
// panels draw. Navigation looks inside the panel first and only then names a sibling, found by an
// id made of a base plus the panel's index. The rows here are read by that same index, so their
// order has to match the DASHBOARD_ constants. Question keys are looked up on first use and kept
// in gFrontEndState until ResetDashboardDetection asks for a new lookup. The text builders write
// into structures and buffers that the caller owns.
const DASHBOARD_LAYOUT_ROW gDashboardLayout[DASHBOARD_PANEL_COUNT] = {
    {GUI_CLASS_SYSTEM_INFO_PANEL, {40, 200, 504, 564}, 0, 0},
    {GUI_CLASS_QUICK_ACCESS_PANEL, {536, 724, 1880, 998}, 1, 0},
    {GUI_CLASS_OPTION_PANEL, {520, 200, 1440, 440}, 2, DASHBOARD_NO_TITLE},
    {GUI_CLASS_PROCESSOR_PANEL, {1456, 200, 1880, 432}, 3, DASHBOARD_NO_TITLE},
    {GUI_CLASS_MEMORY_INFO_PANEL, {40, 580, 504, 998}, 4, 0},
    {GUI_CLASS_PERIPHERAL_PANEL, {1024, 448, 1424, 708}, 5, 0xF8030},
    {GUI_CLASS_FAN_SPEED_PANEL, {536, 448, 1008, 708}, 6, 0},
    {GUI_CLASS_DASHBOARD_PANEL, {1440, 440, 1880, 716}, 7, DASHBOARD_NO_TITLE},
    {GUI_CLASS_HOTKEY_BAR, {40, 108, 1880, 200}, DASHBOARD_NO_KEY, DASHBOARD_NO_TITLE},
    {GUI_CLASS_BOOT_SEQUENCE_PANEL, {1456, 448, 1880, 708}, DASHBOARD_NO_KEY, 0xF8041},
};

// Table order is the order in which CollectHotkeyRows returns the rows. A last column of 0 means
// no condition. The two rows with 0xA200C204 have separate conditions, so none, one or both of
// them can appear.
const DASHBOARD_HOTKEY_ROW gDashboardHotkeyRows[DASHBOARD_HOTKEY_ROWS] = {
    {0xA200C200, 2109, 0xF805E, 0},
    {0xA200C201, 2098, 0, 0},
    {0xA200C202, 2103, 0xF8050, 0},
    {0xA200C203, 2102, 0xF8051, 0},
    {0xA200C204, 2100, 0xF8011, SETUP_VALUE_FAVORITES_ENABLED},
    {0xA200C204, 2111, 0xF8014, SETUP_VALUE_VIMBO_PAGE},
    {0xA200C205, 2108, 0xF8052, 0},
};

namespace {

// mSlotInfo, mNotAvailable and mPort are searched for in incoming texts and have to match the
// wording there. mNoDevice is only shown, and mSata is both searched for and shown.
constexpr CHAR16 mSlotInfo[] = u"Slot Info";
constexpr CHAR16 mNotAvailable[] = u"N/A";
constexpr CHAR16 mSata[] = u"SATA";
constexpr CHAR16 mPort[] = u"Port";
constexpr CHAR16 mNoDevice[] = u"No device";
const CHAR16 *const mSystemInfoLabels[SYSTEM_INFO_LABELS] = {u"MB: ", u"BIOS Ver. ", u"CPU: ", u"RAM: ",
                                                             u"Microcode: "};
constexpr CHAR16 mAgesaLabel[] = u"AGESA Ver: ";

constexpr UINT32 OPTION_PANEL_ID = DASHBOARD_PANEL_ID_BASE + DASHBOARD_OPTION;
constexpr UINT32 QUICK_ACCESS_PANEL_ID = DASHBOARD_PANEL_ID_BASE + DASHBOARD_QUICK_ACCESS;

// A window's Rect is relative to its parent, so rectangles from different panels can be compared
// only after this conversion. A window without a parent keeps its Rect as it is.
GUI_RECT ScreenRectOf(GUI_WINDOW *Window) {
  GUI_RECT Out = Window->Rect;
  if (Window->Parent != NULL) {
    ClientRectToScreen(Window->Parent, &Window->Rect, &Out);
  }
  return Out;
}

// Touching edges count as beyond: with the focus top at 440, a candidate ending at 440 is above
// it. Any key other than the four arrows gives FALSE, so no target is found for it.
BOOLEAN Beyond(const GUI_RECT &Candidate, const GUI_RECT &Focus, UINT32 Key) {
  switch (Key) {
    case GUI_KEY_UP:
      return Candidate.Bottom <= Focus.Top;
    case GUI_KEY_DOWN:
      return Candidate.Top >= Focus.Bottom;
    case GUI_KEY_RIGHT:
      return Candidate.Left >= Focus.Right;
    case GUI_KEY_LEFT:
      return Candidate.Right <= Focus.Left;
    default:
      return FALSE;
  }
}

// The comparison is strict here, unlike in Beyond: two rectangles that merely share an edge do not
// overlap.
BOOLEAN OverlapsAcross(const GUI_RECT &Candidate, const GUI_RECT &Focus, UINT32 Key) {
  if (Key == GUI_KEY_UP || Key == GUI_KEY_DOWN) {
    return Candidate.Left < Focus.Right && Candidate.Right > Focus.Left;
  }
  return Candidate.Top < Focus.Bottom && Candidate.Bottom > Focus.Top;
}

BOOLEAN Candidate(GUI_WINDOW *Window) {
  return IsWindowAlive(Window) && (Window->Flags & GUI_WINDOW_FLAG_VISIBLE) != 0 &&
         (Window->Flags & GUI_WINDOW_FLAG_DISABLED) == 0 && (Window->Flags & GUI_WINDOW_FLAG_FOCUSABLE) != 0;
}

// A descendant of Parent that can take the focus beyond Focus in the key's direction;
// with Overlap it must also share the other axis with the focus, and a candidate that does
// not is searched through its own descendants.
BOOLEAN HasTargetInside(GUI_WINDOW *Parent, GUI_WINDOW *Focus, const GUI_RECT &FocusRect, UINT32 Key,
                        BOOLEAN Overlap, UINT32 Depth) {
  // Bounds the recursion: the search starts at depth 0 and gives up below depth 16.
  if (Depth > 16) {
    return FALSE;
  }
  for (GUI_WINDOW *Child = Parent->FirstChild; Child != NULL; Child = Child->Next) {
    // A hidden window takes its whole subtree out of the search, while a disabled or unfocusable
    // one is still searched for children.
    if ((Child->Flags & GUI_WINDOW_FLAG_VISIBLE) == 0) {
      continue;
    }
    if (Child != Focus && Candidate(Child)) {
      GUI_RECT Rect = ScreenRectOf(Child);
      if (Beyond(Rect, FocusRect, Key) && (!Overlap || OverlapsAcross(Rect, FocusRect, Key))) {
        return TRUE;
      }
    }
    if (HasTargetInside(Child, Focus, FocusRect, Key, Overlap, Depth + 1)) {
      return TRUE;
    }
  }
  return FALSE;
}

// Relies on the panels being children of one parent. The result is NULL when the panel has no
// parent, and callers have to allow for a sibling that is not there.
GUI_WINDOW *Sibling(GUI_WINDOW *Panel, UINT32 Index) {
  return Panel->Parent != NULL ? FindChild(Panel->Parent, DASHBOARD_PANEL_ID_BASE + Index) : NULL;
}

}  // namespace

// An index outside the table falls back to row 0. The bottom edge loses 2 design pixels before
// scaling, so row 0 ends at ScaleY(562) and not ScaleY(564).
GUI_RECT DashboardPanelRect(UINT32 Index) {
  const INT32 *R = gDashboardLayout[Index < DASHBOARD_PANEL_COUNT ? Index : 0].Rect;
  return {ScaleX(R[0]), ScaleY(R[1]), ScaleX(R[2]), ScaleY(R[3] - 2)};
}

// Names the window in which the next focus should be searched. Target is the panel itself with
// Relaxed FALSE while it still has a candidate in that direction; otherwise it is a sibling or the
// parent with Relaxed TRUE. GUI_STATUS_CLIPPED marks directions that are deliberately closed,
// EFI_NOT_FOUND those without a route. Target is usable only on EFI_SUCCESS.
EFI_STATUS FindDashboardNavRoot(GUI_WINDOW *Panel, UINT32 Key, GUI_WINDOW *Focus, BOOLEAN *Relaxed,
                                GUI_WINDOW **Target) {
  if (!IsWindowAlive(Panel) || Relaxed == NULL || Target == NULL) {
    return EFI_NOT_FOUND;
  }
  *Relaxed = FALSE;
  *Target = NULL;
  const UINT32 Id = GetWindowId(Panel);
  // Without a live focus window the panel's own rectangle is the starting point.
  GUI_RECT FocusRect = IsWindowAlive(Focus) ? ScreenRectOf(Focus) : ScreenRectOf(Panel);
  // In these cases a target inside the panel must also be in line with the focus. Without that, a
  // control off to the side would hold the key in the panel and the routes below would not be
  // reached.
  const BOOLEAN Overlap = Id == OPTION_PANEL_ID || (Id == QUICK_ACCESS_PANEL_ID && Key == GUI_KEY_UP);
  if (HasTargetInside(Panel, Focus, FocusRect, Key, Overlap, 0)) {
    *Target = Panel;
    return EFI_SUCCESS;
  }
  UINT32 Index = DASHBOARD_PANEL_COUNT;
  GUI_RECT PanelRect = ScreenRectOf(Panel);
  if (Id == QUICK_ACCESS_PANEL_ID && Key == GUI_KEY_UP) {
    // The column of the focus decides the way up. At design size the panel spans 536 to 1880, so a
    // third is 448: a focus left of 984 goes to the fan speed panel, one from 984 to the
    // peripherals, and one from 1432 on to the parent.
    const INT32 Third = (PanelRect.Right - PanelRect.Left) / 3;
    if (FocusRect.Left >= PanelRect.Left + 2 * Third) {
      *Target = Panel->Parent;
      *Relaxed = TRUE;
      return *Target != NULL ? EFI_SUCCESS : EFI_NOT_FOUND;
    }
    Index = FocusRect.Left < PanelRect.Left + Third ? DASHBOARD_FAN_SPEED : DASHBOARD_PERIPHERALS;
  } else if (Id == OPTION_PANEL_ID) {
    if (Key == GUI_KEY_LEFT) {
      return GUI_STATUS_CLIPPED;
    }
    if (Key == GUI_KEY_RIGHT) {
      Index = DASHBOARD_PROCESSOR;
    } else if (Key == GUI_KEY_DOWN) {
      GUI_WINDOW *Peripherals = Sibling(Panel, DASHBOARD_PERIPHERALS);
      // The live window's edge is preferred to the table's. With the table's 1024, a focus
      // starting at 1000 goes to the fan speed panel and one starting at 1024 to the peripherals.
      INT32 Edge = Peripherals != NULL ? ScreenRectOf(Peripherals).Left : DashboardPanelRect(DASHBOARD_PERIPHERALS).Left;
      Index = FocusRect.Left < Edge ? DASHBOARD_FAN_SPEED : DASHBOARD_PERIPHERALS;
    }
  } else if (Id == DASHBOARD_PANEL_ID_BASE + DASHBOARD_MEMORY) {
    if (Key == GUI_KEY_DOWN || Key == GUI_KEY_LEFT) {
      return GUI_STATUS_CLIPPED;
    }
    Index = Key == GUI_KEY_UP ? DASHBOARD_FAN_SPEED : Key == GUI_KEY_RIGHT ? DASHBOARD_QUICK_ACCESS : Index;
  } else if (Id == DASHBOARD_PANEL_ID_BASE + DASHBOARD_PROCESSOR && Key == GUI_KEY_LEFT) {
    Index = DASHBOARD_OPTION;
  } else if (Id == DASHBOARD_PANEL_ID_BASE + DASHBOARD_PERIPHERALS && Key == GUI_KEY_UP) {
    Index = DASHBOARD_OPTION;
  } else if (Id == DASHBOARD_PANEL_ID_BASE + DASHBOARD_HOTKEY_BAR && Key == GUI_KEY_DOWN) {
    GUI_WINDOW *Option = Sibling(Panel, DASHBOARD_OPTION);
    INT32 Edge = Option != NULL ? ScreenRectOf(Option).Right : DashboardPanelRect(DASHBOARD_OPTION).Right;
    // A focus that starts exactly on the option panel's right edge still goes to the option panel.
    Index = FocusRect.Left > Edge ? DASHBOARD_PROCESSOR : DASHBOARD_OPTION;
  }
  // The index still has its starting value when no case above chose a panel.
  if (Index >= DASHBOARD_PANEL_COUNT) {
    return EFI_NOT_FOUND;
  }
  *Target = Sibling(Panel, Index);
  *Relaxed = TRUE;
  // The sibling may not exist; Relaxed is already TRUE then, so the status has to be checked
  // first.
  return *Target != NULL ? EFI_SUCCESS : EFI_NOT_FOUND;
}

// Rows needs room for DASHBOARD_HOTKEY_ROWS pointers, since no size is passed. The pointers lead
// into the static table, so the caller must not free them. A conditional row needs a host value of
// exactly 1; other non-zero values leave it out.
UINT32 CollectHotkeyRows(const DASHBOARD_HOTKEY_ROW **Rows) {
  UINT32 Count = 0;
  for (const DASHBOARD_HOTKEY_ROW &Row : gDashboardHotkeyRows) {
    if (Row.Condition == 0 || HostValue(Row.Condition) == 1) {
      Rows[Count++] = &Row;
    }
  }
  return Count;
}

// Breaks Text into lines joined by newlines and returns their number. With Width 10, "hello world
// foo" becomes "hello" and "world foo": the first ten characters have their last blank at 5, and
// the nine left over fit. A NULL text or zero width gives an empty string and 0.
UINT32 WrapAtBlank(const CHAR16 *Text, UINT32 Width, CHAR16 *Out, UINTN OutChars) {
  if (Out == NULL || OutChars == 0) {
    return 0;
  }
  Out[0] = 0;
  if (Text == NULL || Width == 0) {
    return 0;
  }
  UINTN Length = StringLength(Text);
  UINTN Used = 0;
  UINT32 Lines = 0;
  UINTN Start = 0;
  // One character is kept back for the terminator throughout. When the buffer fills up the text is
  // cut, and the line being copied still counts.
  while (Start < Length && Used + 1 < OutChars) {
    UINTN End = Length;  // the line is [Start, End); Next is where the following one begins
    UINTN Next = Length;
    // A remainder of exactly Width characters is also broken at a blank, so a line that ends at a
    // blank has at most Width - 1 characters.
    if (Length - Start >= Width) {
      End = Start + Width;
      Next = End;
      // The last blank in reach ends the line and is dropped. A blank at Start is not accepted, as
      // it would make an empty line. If there is none, the word is cut after Width characters.
      for (UINTN Blank = Start + Width - 1; Blank > Start; Blank--) {
        if (Text[Blank] == u' ') {
          End = Blank;
          Next = Blank + 1;
          break;
        }
      }
    }
    // The newline goes before each line but the first, so the result does not end with one.
    if (Lines > 0 && Used + 1 < OutChars) {
      Out[Used++] = u'\n';
    }
    for (UINTN Index = Start; Index < End && Used + 1 < OutChars; Index++) {
      Out[Used++] = Text[Index];
    }
    Lines++;
    Start = Next;
  }
  Out[Used] = 0;
  return Lines;
}

// The last label depends on a host setting: "Microcode: " gives way to "AGESA Ver: " when that
// value is non-zero. Rows past the table get an empty label.
const CHAR16 *SystemInfoLabel(UINT32 Row) {
  if (Row >= SYSTEM_INFO_LABELS) {
    return u"";
  }
  if (Row == SYSTEM_INFO_LABELS - 1 && HostValue(SETUP_VALUE_SHOW_AGESA_VERSION) != 0) {
    return mAgesaLabel;
  }
  return mSystemInfoLabels[Row];
}

// Capped so that no row is drawn without a label of its own.
UINT32 SystemInfoRowCount(UINT32 ItemCount) { return ItemCount < SYSTEM_INFO_LABELS ? ItemCount : SYSTEM_INFO_LABELS; }

// Weighs red, green and blue by 3, 6 and 1; the sum is ten times the brightness, hence the
// threshold of 128 * 10. Pure green gives 1530 and gets black text, pure red gives 765 and gets
// white. The alpha byte is ignored.
GUI_COLOUR ContrastingText(GUI_COLOUR Background) {
  const UINT32 Luma = ((Background >> 16) & 0xFF) * 3 + ((Background >> 8) & 0xFF) * 6 + (Background & 0xFF);
  return Luma > 128 * 10 ? 0xFF000000 : 0xFFFFFFFF;
}

BOOLEAN TextContains(const CHAR16 *Text, const CHAR16 *Word) {
  return Text != NULL && Word != NULL && FindSubstring(Text, Word) != NULL;
}

namespace {

// Chars limits what is taken from Source, Limit is the size of Destination with its terminator.
// Limit must be at least 1, because the terminator is written in every case. A NULL source gives
// an empty string.
VOID CopyBounded(CHAR16 *Destination, const CHAR16 *Source, UINTN Chars, UINTN Limit) {
  UINTN Index = 0;
  for (; Source != NULL && Index + 1 < Limit && Index < Chars && Source[Index] != 0; Index++) {
    Destination[Index] = Source[Index];
  }
  Destination[Index] = 0;
}

// Position must not exceed Count. A full list drops the new line and keeps the old ones.
VOID InsertLine(PERIPHERAL_LINES *Out, UINT32 Position, const CHAR16 *Text, UINTN Chars) {
  if (Out->Count >= PERIPHERAL_LINES_MAX) {
    return;
  }
  // Runs from the end towards Position so that each line is copied before it is overwritten.
  for (UINT32 Index = Out->Count; Index > Position; Index--) {
    CopyBounded(Out->Line[Index], Out->Line[Index - 1], PERIPHERAL_LINE_CHARS, PERIPHERAL_LINE_CHARS);
  }
  CopyBounded(Out->Line[Position], Text, Chars, PERIPHERAL_LINE_CHARS);
  Out->Count++;
}

}  // namespace

// Lists the ports under a "SATA" line first, then the slot lines under their headings. Slot texts
// "M.2 Slot Info" and "M2_1: Disk" with a port prompted "SATA Port 1" of value "Disk A" give
// "SATA", "P1: Disk A", "M.2", "M2_1: Disk".
VOID BuildPeripheralLines(const CHAR16 *const *SlotTexts, UINT32 SlotCount, const PERIPHERAL_PORT *Ports,
                          UINT32 PortCount, PERIPHERAL_LINES *Out) {
  Out->Count = 0;
  const CHAR16 *Heading = NULL;
  UINTN HeadingChars = 0;
  BOOLEAN HeadingShown = FALSE;
  BOOLEAN SataInHeading = FALSE;
  for (UINT32 Index = 0; SlotTexts != NULL && Index < SlotCount; Index++) {
    const CHAR16 *Text = SlotTexts[Index];
    if (Text == NULL || Text[0] == 0 || TextContains(Text, mNotAvailable)) {
      continue;
    }
    const CHAR16 *Mark = FindSubstring(Text, mSlotInfo);
    if (Mark != NULL) {
      Heading = Text;
      // The heading is the text before the mark without its trailing blanks: "M.2 Slot Info"
      // leaves 3 characters.
      HeadingChars = (UINTN)(Mark - Text);
      while (HeadingChars > 0 && Text[HeadingChars - 1] == u' ') {
        HeadingChars--;
      }
      // A heading only waits here; it is written when the first line with a colon follows, so a
      // heading with nothing under it does not appear.
      HeadingShown = FALSE;
      // Once set this stays set: a single slot heading that mentions SATA turns off the separate
      // port list below.
      SataInHeading = SataInHeading || TextContains(Text, mSata);
    } else if (FindChar(Text, u':') != NULL) {
      if (Heading != NULL && !HeadingShown) {
        InsertLine(Out, Out->Count, Heading, HeadingChars);
        HeadingShown = TRUE;
      }
      InsertLine(Out, Out->Count, Text, PERIPHERAL_LINE_CHARS);
    }
  }
  if (!SataInHeading) {
    UINT32 Inserted = 0;
    for (UINT32 Index = 0; Ports != NULL && Index < PortCount; Index++) {
      const CHAR16 *Value = Ports[Index].Value;
      if (Value == NULL || Value[0] == 0 || Value[0] == u'[') {
        continue;
      }
      CHAR16 Line[PERIPHERAL_LINE_CHARS];
      const CHAR16 *Port = Ports[Index].Prompt != NULL ? FindSubstring(Ports[Index].Prompt, mPort) : NULL;
      if (Port != NULL) {
        // The array size includes the terminator, so one is taken off to land just after the word.
        Port += sizeof(mPort) / sizeof(CHAR16) - 1;
        while (*Port == u' ') {
          Port++;
        }
        UnicodeSPrint(Line, sizeof(Line), u"P%s: %s", Port, Value);
      } else {
        UnicodeSPrint(Line, sizeof(Line), u"P%d: %s", Ports[Index].Index, Value);
      }
      // Ports go in at the front in their own order, pushing the slot lines down; the "SATA" line
      // then goes above them.
      InsertLine(Out, Inserted++, Line, PERIPHERAL_LINE_CHARS);
    }
    if (Inserted > 0) {
      InsertLine(Out, 0, mSata, PERIPHERAL_LINE_CHARS);
    }
  }
  if (Out->Count == 0) {
    InsertLine(Out, 0, mNoDevice, PERIPHERAL_LINE_CHARS);
  }
}

// The buffer is emptied first, so a lookup that writes nothing yields length 0 and not the length
// of old contents.
UINTN LoadEasyText(UINT32 Id, CHAR16 *Out, INT32 Chars) {
  if (Out == NULL || Chars <= 0) {
    return 0;
  }
  Out[0] = 0;
  GetString(Id, Out, Chars);
  return StringLength(Out);
}

namespace {

// These are references into gFrontEndState, not copies. In both key pairs, element 0 decides
// whether the feature counts as present and element 1 is an optional companion.
BOOLEAN &mX3dDetected = gFrontEndState.X3dDetected;
BOOLEAN &mOptionsDetected = gFrontEndState.OptionsDetected;
UINT32 (&mOptionKeys)[2] = gFrontEndState.OptionKeys;
BOOLEAN &mX3dFound = gFrontEndState.X3dFound;
UINT32 (&mX3dKeys)[2] = gFrontEndState.X3dKeys;

// The key of an item id when its question is there and not hidden; 0 otherwise.
UINT32 UsableKey(UINT32 ItemId) {
  SETUP_QUESTION_KEY Key = FindItemKey(ItemId);
  SETUP_ITEM_INFO Info;
  if (Key == 0 || EFI_ERROR(GetItemInfo(Key, &Info)) || (Info.Flags & SETUP_ITEM_FLAG_HIDDEN) != 0) {
    return 0;
  }
  return Key;
}

// Value packs two item ids, the first in the low 32 bits and the second in the high 32:
// 0x0000000200000001 means items 1 and 2. Only the first is tested for being hidden.
VOID TakeX3dKeys(UINT64 Value) {
  mX3dKeys[0] = UsableKey((UINT32)Value);
  if (Value > 0xFFFFFFFFULL) {
    mX3dKeys[1] = FindItemKey((UINT32)(Value >> 32));
  }
}

// Copies part Index of Text split at the column mark into Out.
BOOLEAN ColumnPart(const CHAR16 *Text, UINT32 Index, CHAR16 *Out) {
  // The column mark is 0x7F. With marks between "DIMM", "A1" and "B1", Index 1 gives "A1". A
  // column too long for Out is cut at MEMORY_TEXT_CHARS - 1 characters; a missing one gives FALSE
  // and an empty Out.
  Out[0] = 0;
  UINT32 Part = 0;
  UINTN Used = 0;
  for (const CHAR16 *C = Text; C != NULL; C++) {
    if (*C == 0x7F || *C == 0) {
      if (Part == Index) {
        Out[Used] = 0;
        return TRUE;
      }
      if (*C == 0) {
        return FALSE;
      }
      Part++;
    } else if (Part == Index && Used + 1 < MEMORY_TEXT_CHARS) {
      Out[Used++] = *C;
    }
  }
  return FALSE;
}

// One more than the number of marks, so three marks make four columns; NULL or empty text has
// none.
UINT32 ColumnParts(const CHAR16 *Text) {
  UINT32 Parts = Text != NULL && Text[0] != 0 ? 1 : 0;
  for (const CHAR16 *C = Text; C != NULL && *C != 0; C++) {
    Parts += *C == 0x7F ? 1 : 0;
  }
  return Parts;
}

}  // namespace

// Looks the questions up once and then answers from the cache, also when nothing was found. The
// second host value is tried only if the first gave no usable key. Zero, or a value with the top
// bit set, which reads as negative, counts as absent.
BOOLEAN DetectX3dQuestions() {
  if (!mX3dDetected) {
    mX3dDetected = TRUE;
    mX3dKeys[0] = mX3dKeys[1] = 0;
    INT64 First = (INT64)HostValue(SETUP_VALUE_X3D_MODE_KEYS);
    INT64 Second = (INT64)HostValue(SETUP_VALUE_X3D_MODE_KEYS_2);
    if (First >= 0 && First != 0) {
      TakeX3dKeys((UINT64)First);
    }
    if (mX3dKeys[0] == 0 && Second > 0) {
      TakeX3dKeys((UINT64)Second);
    }
    mX3dFound = mX3dKeys[0] != 0;
  }
  return mX3dFound;
}

// Runs the detection itself when needed, so callers need not do so first. 0 means no such
// question.
UINT32 X3dQuestionKey(UINT32 Which) { return DetectX3dQuestions() && Which < 2 ? mX3dKeys[Which] : 0; }

// Stricter than UsableKey, since a grayed question is refused too. The extra key is looked up only
// once the main one has passed.
BOOLEAN DetectProcessorOptions() {
  if (!mOptionsDetected) {
    mOptionsDetected = TRUE;
    mOptionKeys[0] = mOptionKeys[1] = 0;
    const INT64 Option = (INT64)HostValue(SETUP_VALUE_PROCESSOR_OPTION_KEY);
    if (Option > 0) {
      SETUP_QUESTION_KEY Key = FindItemKey((UINT32)Option);
      SETUP_ITEM_INFO Info;
      if (Key != 0 && !EFI_ERROR(GetItemInfo(Key, &Info)) &&
          (Info.Flags & (SETUP_ITEM_FLAG_GRAYED | SETUP_ITEM_FLAG_HIDDEN | SETUP_ITEM_FLAG_HIDDEN2)) == 0) {
        mOptionKeys[0] = Key;
        const INT64 Extra = (INT64)HostValue(SETUP_VALUE_PROCESSOR_EXTRA_KEY);
        mOptionKeys[1] = Extra > 0 ? FindItemKey((UINT32)Extra) : 0;
      }
    }
  }
  return mOptionKeys[0] != 0;
}

UINT32 ProcessorOptionKey(UINT32 Which) { return DetectProcessorOptions() && Which < 2 ? mOptionKeys[Which] : 0; }

// Clears only the flags; the keys are zeroed and filled again by the next detection. Keys a caller
// fetched earlier should be fetched anew after this.
VOID ResetDashboardDetection() {
  mX3dDetected = FALSE;
  mOptionsDetected = FALSE;
}

// The four prompts hold name, size, kind and speed as parallel columns, one per slot. Column 0 is
// not a slot and is skipped. The kind is left out of the value when there are six or more columns,
// unless Wide is set.
VOID BuildMemorySlotLines(const CHAR16 *const Prompts[MEMORY_SLOT_QUESTIONS], BOOLEAN AllSlots, BOOLEAN Wide,
                          MEMORY_SLOT_LINES *Out) {
  Out->Count = 0;
  const UINT32 Slots = ColumnParts(Prompts[0]);
  for (UINT32 Slot = 1; Slot < Slots && Out->Count < MEMORY_SLOTS_MAX; Slot++) {
    // Without AllSlots just columns 1 and 3 are listed: names "A1", "A2", "B1", "B2" after the
    // leading column give "A1" and "B1".
    if (!AllSlots && Slot != 1 && Slot != 3) {
      continue;
    }
    CHAR16 Size[MEMORY_TEXT_CHARS], Kind[MEMORY_TEXT_CHARS], Speed[MEMORY_TEXT_CHARS];
    ColumnPart(Prompts[0], Slot, Out->Name[Out->Count]);
    StringAppendN(Out->Name[Out->Count], u" ", (INT32)MEMORY_TEXT_CHARS);
    ColumnPart(Prompts[1], Slot, Size);
    ColumnPart(Prompts[2], Slot, Kind);
    ColumnPart(Prompts[3], Slot, Speed);
    CHAR16 *Value = Out->Value[Out->Count];
    // A size that is empty or starts with a dash marks a slot without a module, so kind and speed
    // are not used.
    if (Size[0] == u'-' || Size[0] == 0) {
      StringCopyN(Value, u"N/A", MEMORY_TEXT_CHARS);
    } else if (Wide || Slots < 6) {
      UnicodeSPrint(Value, MEMORY_TEXT_CHARS * sizeof(CHAR16), u"%s %sGB %sMT/s", Kind, Size, Speed);
    } else {
      UnicodeSPrint(Value, MEMORY_TEXT_CHARS * sizeof(CHAR16), u"%sGB %sMT/s", Size, Speed);
    }
    Out->Count++;
  }
}


// Buffer is emptied at the start and stays empty if the item cannot be read. One-of and check box
// items show the text of their current option; other kinds get their text from the session's
// question source.
VOID DashboardValueText(UINT32 Key, CHAR16 *Buffer, INT32 Chars) {
  if (Buffer == NULL || Chars <= 0) {
    return;
  }
  Buffer[0] = 0;
  SETUP_ITEM_INFO Info;
  if (EFI_ERROR(GetItemInfo(Key, &Info))) {
    return;
  }
  if (Info.Kind == SETUP_ITEM_KIND_ONE_OF || Info.Kind == SETUP_ITEM_KIND_CHECK_BOX) {
    GUI_OPTION_TEXTS *Texts = (GUI_OPTION_TEXTS *)AllocateZeroPool(sizeof(GUI_OPTION_TEXTS));
    // Current is checked against Count before it is used as an index, and the texts are freed
    // below whether or not loading worked.
    if (Texts != NULL && !EFI_ERROR(LoadOptionTexts(Key, GUI_OPTION_TEXT_CHARS - 1, Texts)) &&
        Texts->Current < Texts->Count) {
      StringCopyN(Buffer, Texts->Text[Texts->Current], (UINT32)Chars);
    }
    if (Texts != NULL) {
      FreePool(Texts);
    }
    // A one-of without a text stays blank, whereas a check box goes on to the enabled or disabled
    // wording.
    if (Buffer[0] != 0 || Info.Kind == SETUP_ITEM_KIND_ONE_OF) {
      return;
    }
    // A check box without option texts: its own words.
    SETUP_ITEM_VALUE Value;
    if (!EFI_ERROR(GetItemValue(Key, &Value, FALSE))) {
      GetString((UINT32)(Value.Current != 0 ? SETUP_TEXT_ENABLED : SETUP_TEXT_DISABLED), Buffer, Chars);
      FreeItemValue(&Value);
    }
    return;
  }
  SessionQuestionSource()->GetValueText(Key, Buffer, Chars);
}


// "4850 MHz" becomes number "4850" and unit "MHz". A lone "-" sets NotReady and leaves both empty.
// Text that does not start with a digit, or has no blank, goes whole into Number.
VOID SplitBoostStatus(const CHAR16 *Value, BOOST_STATUS_TEXT *Out) {
  Out->NotReady = FALSE;
  Out->Number[0] = Out->Unit[0] = 0;
  if (Value == NULL) {
    return;
  }
  while (*Value == u' ') {
    Value++;
  }
  if (Value[0] == u'-' && Value[1] == 0) {
    Out->NotReady = TRUE;
    return;
  }
  const CHAR16 *Blank = IsDigitChar(Value[0]) ? FindChar(Value, u' ') : NULL;
  if (Blank == NULL) {
    StringCopyN(Out->Number, Value, BOOST_TEXT_CHARS);
    return;
  }
  // The digits are capped one short of the buffer, because the copy below counts the terminator as
  // well.
  const UINTN Digits = (UINTN)(Blank - Value) < BOOST_TEXT_CHARS - 1 ? (UINTN)(Blank - Value) : BOOST_TEXT_CHARS - 1;
  StringCopyN(Out->Number, Value, (UINT32)Digits + 1);
  while (*Blank == u' ') {
    Blank++;
  }
  StringCopyN(Out->Unit, Blank, BOOST_TEXT_CHARS);
}


// Splits a main part from an optional second one at the bar, then divides the main part after its
// last digit. "1.250 V|1.30" gives number "1.250", unit "V" and second "1.30".
VOID SplitInfoValue(const CHAR16 *Value, INFO_VALUE_TEXT *Out) {
  Out->Number[0] = Out->Unit[0] = Out->Second[0] = 0;
  if (Value == NULL) {
    return;
  }
  while (*Value == u' ') {
    Value++;
  }
  UINTN Main = 0;
  while (Value[Main] != 0 && Value[Main] != u'|') {
    Main++;
  }
  if (Value[Main] == u'|') {
    StringCopyN(Out->Second, Value + Main + 1, INFO_TEXT_CHARS);
  }
  // Scanning back from the end keeps digits and words before the last digit together: "DDR5 6000
  // MHz" gives the number "DDR5 6000".
  UINTN Digits = Main;
  while (Digits > 0 && !IsDigitChar(Value[Digits - 1])) {
    Digits--;
  }
  // No digit at all: the whole main part is the number.
  if (Digits == 0) {
    Digits = Main;
  }
  StringCopyN(Out->Number, Value, (UINT32)(Digits + 1 < INFO_TEXT_CHARS ? Digits + 1 : INFO_TEXT_CHARS));
  const CHAR16 *Unit = Value + Digits;
  UINTN UnitChars = Main - Digits;
  // UnitChars shrinks with each skipped blank, so the unit still ends at the bar and does not run
  // on into the second part.
  while (UnitChars > 0 && *Unit == u' ') {
    Unit++;
    UnitChars--;
  }
  StringCopyN(Out->Unit, Unit, (UINT32)(UnitChars + 1 < INFO_TEXT_CHARS ? UnitChars + 1 : INFO_TEXT_CHARS));
}

}  // namespace setup_gui

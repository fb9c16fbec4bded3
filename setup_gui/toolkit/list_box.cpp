/*
 * Implements the list box window class with its check list and popup variants: rows of 64-bit
 * items held in parallel arrays for items, flags and user words. ListBoxProc receives the window's
 * messages, answers simple queries itself and hands pointer, key and paint work to the helpers
 * above it. Scrolling goes through SetTop, which clamps the first visible row and brings the
 * scroll bar into step. Mouse, keyboard and program selection meet in Choose, which reports to the
 * owner and, for a popup, asks for its destruction. The creators allocate the arrays before the
 * window exists; afterwards they belong to the window until DestroyList frees them.
 */
#include "toolkit/list_box.h"

#include "setup_gui/gui_button.h"
#include "setup_gui/gui_class_ids.h"
#include "toolkit/control_common.h"
#include "toolkit/focus.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/image_draw.h"
#include "toolkit/message.h"
#include "toolkit/pointer.h"
#include "toolkit/raster_window.h"
#include "toolkit/scroll_bar.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/timer.h"
#include "toolkit/utility_memory.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {
namespace {

// Unscaled heights; the create functions pass them through ScaleY before use.
constexpr INT32 ROW_HEIGHT = 25;
constexpr INT32 CHECK_ROW_HEIGHT = 30;
// Marquee defaults: one tick per 200 ms, 4 pixels per tick, and 3 idle ticks before the text
// starts to move, so about 600 ms of rest after the hover changes.
constexpr UINT32 MARQUEE_MS = 200;
constexpr INT32 MARQUEE_STEP = 4;
constexpr INT32 MARQUEE_PAUSE = 3;
// Upper limit for the length told to an owner that supplies texts, even when the caller's buffer
// is larger.
constexpr INT32 OWNER_TEXT_CHARS = 255;
constexpr UINT32 GUI_LIST_MAX_OWNER_ITEMS = 1u << 20;  // owner texts: a million rows at most
constexpr UINT32 LIST_STYLE = GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE;

// A popup's window cells are tracked so DestroyWindow clears them; this bit says so.
constexpr UINT32 LIST_POPUP = 1u << 11;

// The bit is set by CreatePopupList and cleared by Untrack. Closing on an outside click, keeping
// the hover when the pointer leaves and giving back focus on destruction all depend on it.
BOOLEAN IsPopup(const GUI_LIST_BOX_DATA *Data) { return (Data->Flags & LIST_POPUP) != 0; }

// Takes 64 bits so that a raw message parameter is tested before it is narrowed: 0x100000000 cut
// to 32 bits would pass as row 0.
BOOLEAN ValidIndex(const GUI_LIST_BOX_DATA *Data, INT64 Index) { return Index >= 0 && Index < Data->Count; }

// Index must already be valid, since just the array pointer is tested. A list without a flags
// array has no disabled rows.
BOOLEAN IsDisabled(const GUI_LIST_BOX_DATA *Data, INT32 Index) {
  return Data->ItemFlags != nullptr && (Data->ItemFlags[Index] & GUI_LIST_ITEM_DISABLED) != 0;
}

// A popup's parent is the root window, so it needs the explicit Owner. Other lists leave Owner
// null and report to their parent.
GUI_WINDOW *OwnerOf(GUI_WINDOW *Window, const GUI_LIST_BOX_DATA *Data) {
  return Data->Owner != nullptr ? Data->Owner : Window->Parent;
}

// The list's id travels as the first parameter, which lets an owner with several lists tell them
// apart. With neither owner nor parent the notification is dropped.
VOID NotifyOwner(GUI_WINDOW *Window, GUI_LIST_BOX_DATA *Data, UINT64 Message, UINT64 P2, UINT64 P3 = 0,
                 UINT64 P4 = 0) {
  GUI_WINDOW *Owner = OwnerOf(Window, Data);
  if (Owner != nullptr) {
    GUI_MESSAGE Record = {Owner, Message, Window->Id, P2, P3, P4, 0, GUI_RESULT_NOT_HANDLED};
    PostMessageRecord(&Record);
  }
}

// What the arrow and page keys do at the ends of the list: 0 hands the key to the parent class, 1
// stops at the end row, 2 wraps to the other end.
UINT32 EndMode(const GUI_LIST_BOX_DATA *Data) {
  return (Data->Flags & GUI_LIST_END_MODE_MASK) >> GUI_LIST_END_MODE_SHIFT;
}

GUI_WINDOW *ScrollBarOf(GUI_WINDOW *Window) { return FindChild(Window, GUI_LIST_SCROLL_BAR_ID); }

// The largest Top that still fills the window: 10 rows with 4 visible give 6. It is 0 when the
// rows all fit.
INT32 MaxTop(GUI_WINDOW *Window, const GUI_LIST_BOX_DATA *Data) {
  const INT32 Max = Data->Count - ListVisibleRows(Window);
  return Max > 0 ? Max : 0;
}

// Client rectangle of a row, one pixel in from the edges and left of the scroll bar while that is
// shown. With Top 3 and a row height of 25, index 5 spans 1 + 2 * 25 = 51 to 76. Rows above Top
// get negative coordinates, so callers check the range first.
GUI_RECT RowRect(GUI_WINDOW *Window, const GUI_LIST_BOX_DATA *Data, INT32 Index) {
  INT32 Right = Window->Rect.Right - Window->Rect.Left - 1;
  GUI_WINDOW *Bar = ScrollBarOf(Window);
  if (Bar != nullptr && (Bar->Flags & GUI_WINDOW_FLAG_VISIBLE) != 0) Right -= Bar->Rect.Right - Bar->Rect.Left;
  const INT32 Top = 1 + (Index - Data->Top) * Data->RowHeight;
  return {1, Top, Right, Top + Data->RowHeight};
}

// Accepts -1 and rows out of view and does nothing for them, which lets callers pass the old hover
// or selection unchecked. The range reaches one row past the fully visible ones.
VOID RedrawRow(GUI_WINDOW *Window, const GUI_LIST_BOX_DATA *Data, INT32 Index) {
  if (!ValidIndex(Data, Index) || Index < Data->Top || Index >= Data->Top + ListVisibleRows(Window) + 1) return;
  GUI_RECT R = RowRect(Window, Data, Index);
  InvalidateRect(Window, &R, FALSE);
}

// The scroll bar follows Count and Top: range 0..Count - visible rows, shown only when needed.
VOID SyncScrollBar(GUI_WINDOW *Window, GUI_LIST_BOX_DATA *Data) {
  GUI_WINDOW *Bar = ScrollBarOf(Window);
  if (Bar == nullptr) return;
  const INT32 Visible = ListVisibleRows(Window);
  const BOOLEAN Needed = Data->Count > Visible;
  if (Needed) SetScrollRange(Bar, Data->Top, Data->Count - Visible, Visible);
  // Showing or hiding the bar changes the width RowRect gives the rows, so the whole list is
  // redrawn, and just when the visibility really flips.
  if (((Bar->Flags & GUI_WINDOW_FLAG_VISIBLE) != 0) != Needed) {
    ShowWindow(Bar, Needed);
    InvalidateRect(Window, nullptr, FALSE);
  }
}

// Accepts out-of-range values and clamps them, so callers can pass a computed Top, or the current
// one after Count, the row height or the window size has changed.
VOID SetTop(GUI_WINDOW *Window, GUI_LIST_BOX_DATA *Data, INT32 Top) {
  const INT32 Max = MaxTop(Window, Data);
  if (Top > Max) Top = Max;
  if (Top < 0) Top = 0;
  if (Top != Data->Top) {
    Data->Top = Top;
    InvalidateRect(Window, nullptr, FALSE);
  }
  // Runs even when Top stays the same, because the range may have changed: Delete, resizing and a
  // new row height come through here for that reason.
  SyncScrollBar(Window, Data);
}

// Text comes from one of three sources, in this order: the owner, the GetText callback, or the
// item taken as a text reference, where 0 means no text. Buffer must hold at least one character,
// as it is emptied before Length is checked.
VOID ItemText(GUI_WINDOW *Window, GUI_LIST_BOX_DATA *Data, INT32 Index, CHAR16 *Buffer, INT32 Length) {
  Buffer[0] = 0;
  if (!ValidIndex(Data, Index) || Length <= 0) return;
  if ((Data->Flags & GUI_LIST_OWNER_TEXTS) != 0) {
    GUI_WINDOW *Owner = OwnerOf(Window, Data);
    if (Owner != nullptr) {
      // The owner writes straight into Buffer. If it does not answer, the empty string set at the
      // start remains.
      SendMessage4(Owner, GUI_MSG_LIST_OWNER_TEXT, Window->Id, (UINT64)Index, (UINT64)(UINTN)Buffer,
                   (UINT64)(Length < OWNER_TEXT_CHARS ? Length : OWNER_TEXT_CHARS));
    }
  } else if (Data->GetText != nullptr) {
    Data->GetText(Data->Items[Index], Buffer, Length);
  } else if (Data->Items[Index] != 0) {
    ResolveText(Data->Items[Index], Buffer, Length);
  }
  // Ends the text inside the buffer even if the source filled it to the last character.
  Buffer[Length - 1] = 0;
}

INT32 TextWidth(GUI_WINDOW *Window, GUI_LIST_BOX_DATA *Data, INT32 Index) {
  CHAR16 Text[GUI_TEXT_RESOLVE_CHARS];
  ItemText(Window, Data, Index, Text, GUI_TEXT_RESOLVE_CHARS);
  INT32 Size[2];
  MeasureInFont(Text, &Window->Font, Size);
  return Size[0];
}

// Index may be -1 for no hover. Both the old and the new row are invalidated, the owner is told,
// and the marquee starts over with its pause. The text width is measured here once, so MarqueeTick
// need not fetch the text on each tick.
VOID SetHover(GUI_WINDOW *Window, GUI_LIST_BOX_DATA *Data, INT32 Index) {
  if (Index == Data->Hover) return;
  RedrawRow(Window, Data, Data->Hover);
  Data->Hover = Index;
  RedrawRow(Window, Data, Index);
  NotifyOwner(Window, Data, GUI_MSG_LIST_HOVER_CHANGED, (UINT64)(INT64)Index);
  Data->MarqueeOffset = 0;
  Data->MarqueePause = MARQUEE_PAUSE;
  Data->MarqueeTextWidth = (Data->Flags & GUI_LIST_MARQUEE) != 0 && ValidIndex(Data, Index) ? TextWidth(Window, Data, Index) : 0;
}

// Scrolls by the smallest amount: a row above the view becomes the first one, a row below it the
// last. With Top 0 and 4 visible rows, index 6 gives Top 3, showing rows 3 to 6.
VOID ScrollIntoView(GUI_WINDOW *Window, GUI_LIST_BOX_DATA *Data, INT32 Index) {
  const INT32 Visible = ListVisibleRows(Window);
  if (Index < Data->Top) SetTop(Window, Data, Index);
  else if (Index >= Data->Top + Visible) SetTop(Window, Data, Index - Visible + 1);
}

// Enlarges the arrays so they hold Needed entries and one more.
EFI_STATUS Reserve(GUI_LIST_BOX_DATA *Data, INT32 Needed) {
  // Strictly less, so one spare slot remains beyond Needed.
  if (Needed < Data->Capacity) return EFI_SUCCESS;
  const INT32 NewCapacity = ListCapacityFor(Needed);
  UINT64 **Arrays[3] = {&Data->Items, &Data->ItemFlags, &Data->ItemData};
  UINT64 *Grown[3] = {};
  // The new arrays are all allocated before an old one is released. If one allocation fails, those
  // already made are freed and the list stays as it was.
  for (UINT32 i = 0; i < 3; i++) {
    if (*Arrays[i] == nullptr && i == 1) continue;  // no flags yet: none needed
    if (EFI_ERROR(AllocateZeroed((VOID **)&Grown[i], (UINT32)NewCapacity * sizeof(UINT64)))) {
      for (UINT32 j = 0; j < i; j++) FreeAndClear((VOID **)&Grown[j]);
      return EFI_OUT_OF_RESOURCES;
    }
    if (*Arrays[i] != nullptr) MoveBuffer(Grown[i], *Arrays[i], Data->Count * (INT32)sizeof(UINT64));
  }
  for (UINT32 i = 0; i < 3; i++) {
    // Null here means the list has no flags array, and it goes on without one.
    if (Grown[i] == nullptr) continue;
    FreeAndClear((VOID **)Arrays[i]);
    *Arrays[i] = Grown[i];
  }
  Data->Capacity = NewCapacity;
  return EFI_SUCCESS;
}

// The flags array is created on demand with the same capacity as the others, because Reserve and
// Insert treat the arrays as equally long.
EFI_STATUS EnsureFlags(GUI_LIST_BOX_DATA *Data) {
  if (Data->ItemFlags != nullptr) return EFI_SUCCESS;
  return AllocateZeroed((VOID **)&Data->ItemFlags, (UINT32)Data->Capacity * sizeof(UINT64));
}

// Returns the new row's index, or an error status. At may be -1 to append or equal Count; other
// values outside the list are refused. The owner is not notified when the selection or hover
// shifts.
UINT64 Insert(GUI_WINDOW *Window, GUI_LIST_BOX_DATA *Data, INT64 At, UINT64 Value, UINT64 Flags, UINT64 Word) {
  if (At == -1) At = Data->Count;
  if (At < 0 || At > Data->Count) return EFI_INVALID_PARAMETER;
  // Both allocations come before the first move, so a failure leaves the rows untouched.
  if (EFI_ERROR(Reserve(Data, Data->Count + 1))) return EFI_OUT_OF_RESOURCES;
  if (Flags != 0 && EFI_ERROR(EnsureFlags(Data))) return EFI_OUT_OF_RESOURCES;
  const INT32 Index = (INT32)At;
  const INT32 Tail = (Data->Count - Index) * (INT32)sizeof(UINT64);
  MoveBuffer(&Data->Items[Index + 1], &Data->Items[Index], Tail);
  MoveBuffer(&Data->ItemData[Index + 1], &Data->ItemData[Index], Tail);
  if (Data->ItemFlags != nullptr) MoveBuffer(&Data->ItemFlags[Index + 1], &Data->ItemFlags[Index], Tail);
  Data->Items[Index] = Value;
  Data->ItemData[Index] = Word;
  if (Data->ItemFlags != nullptr) Data->ItemFlags[Index] = Flags;
  Data->Count++;
  // Keeps selection and hover on the same items: inserting at 2 with row 2 selected moves the
  // selection to 3. The value -1 stays, since Index is at least 0.
  if (Data->Selected >= Index) Data->Selected++;
  if (Data->Hover >= Index) Data->Hover++;
  InvalidateRect(Window, nullptr, FALSE);
  SyncScrollBar(Window, Data);
  return (UINT64)Index;
}

// An index moved by a removal at Index: later ones shift down, the removed one stays in
// place or becomes the new last item.
INT32 AfterRemoval(INT32 Kept, INT32 Index, INT32 NewCount) {
  // Removing row 4 of 5 leaves NewCount 4, so a kept index of 4 becomes 3, while 2 stays 2.
  // Removing the sole row turns 0 into -1, which means none.
  if (Kept < 0 || Kept < Index) return Kept;
  if (Kept > Index) return Kept - 1;
  return Index < NewCount ? Index : NewCount - 1;
}

// Closes the gap in the parallel arrays and keeps the capacity. Returns 0, or one status for an
// empty list and another for a bad index.
UINT64 Delete(GUI_WINDOW *Window, GUI_LIST_BOX_DATA *Data, INT64 At) {
  if (Data->Count == 0) return EFI_BAD_BUFFER_SIZE;
  if (!ValidIndex(Data, At)) return GUI_STATUS_CLIPPED;
  const INT32 Index = (INT32)At;
  const INT32 Tail = (Data->Count - Index - 1) * (INT32)sizeof(UINT64);
  MoveBuffer(&Data->Items[Index], &Data->Items[Index + 1], Tail);
  MoveBuffer(&Data->ItemData[Index], &Data->ItemData[Index + 1], Tail);
  if (Data->ItemFlags != nullptr) MoveBuffer(&Data->ItemFlags[Index], &Data->ItemFlags[Index + 1], Tail);
  const BOOLEAN WasLast = Index == Data->Count - 1;
  Data->Count--;
  // A row removed above the view moves Top down with its rows, so the view shows the same items.
  // Losing the last row while it is the first one shown also steps back.
  if (Index < Data->Top || (Index == Data->Top && WasLast && Data->Top > 0)) Data->Top--;
  Data->Selected = AfterRemoval(Data->Selected, Index, Data->Count);
  Data->Hover = AfterRemoval(Data->Hover, Index, Data->Count);
  InvalidateRect(Window, nullptr, FALSE);
  // Clamps against the new Count: with 10 rows, 4 visible and Top 6, deleting row 9 makes the
  // maximum 5, so Top becomes 5. It also updates the scroll bar.
  SetTop(Window, Data, Data->Top);
  return 0;
}

// Posts the destruction instead of destroying the window here, because callers go on using Window
// and Data: HandleKey calls this again after Choose has done so. Does nothing for ordinary lists.
VOID ClosePopup(GUI_WINDOW *Window, GUI_LIST_BOX_DATA *Data) {
  if (IsPopup(Data)) PostMessage(Window, GUI_MSG_DESTROY_SELF, 0, 0);
}

// Common end of a click, Enter and the select message. Refuses invalid and disabled rows and lists
// without selection, so callers may pass -1. ByUser is FALSE for a program's selection: the owner
// then gets 0 with the selection change and no enter notification.
VOID Choose(GUI_WINDOW *Window, GUI_LIST_BOX_DATA *Data, INT32 Index, BOOLEAN ByUser) {
  if (!ValidIndex(Data, Index) || IsDisabled(Data, Index) || (Data->Flags & GUI_LIST_NO_SELECTION) != 0) return;
  INT32 Screen[2];
  ClientToScreen(Window, 0, 0, Screen);
  // Sent even if the row is already selected, with the screen position of the list's top left
  // corner. The selection notification below needs a real change or the always-notify flag.
  NotifyOwner(Window, Data, GUI_MSG_LIST_ITEM_CHOSEN, (UINT64)Index, (UINT64)(INT64)Screen[0], (UINT64)(INT64)Screen[1]);
  if (Index != Data->Selected || (Data->Flags & GUI_LIST_ALWAYS_NOTIFY) != 0) {
    RedrawRow(Window, Data, Data->Selected);
    Data->Selected = Index;
    RedrawRow(Window, Data, Index);
    NotifyOwner(Window, Data, GUI_MSG_LIST_SEL_CHANGED, (UINT64)Index, ByUser ? 1 : 0);
  }
  if (ByUser && (Data->Flags & GUI_LIST_CLICK_ACTIVATES) != 0) {
    NotifyOwner(Window, Data, GUI_MSG_CHILD_ENTER, (UINT64)Data->Selected);
  }
  const BOOLEAN CheckList = Window->StyleTag == GUI_CHECK_LIST_TAG;
  // The result is not looked at, because the next test checks the array pointer itself.
  if (CheckList) EnsureFlags(Data);
  if (Data->ItemFlags != nullptr) {
    GUI_WINDOW *Owner = OwnerOf(Window, Data);
    UINT64 &Flags = Data->ItemFlags[Index];
    if (Owner != nullptr) {
      // Asks the owner synchronously, as its answer is needed before the flags are stored. It sees
      // the owner bits and the disabled bit, not the checked bit.
      GUI_MESSAGE Query = {Owner, GUI_MSG_LIST_QUERY_ITEM_FLAGS, Window->Id, (UINT64)Index,
                           Flags & (GUI_LIST_OWNER_FLAGS | GUI_LIST_ITEM_DISABLED), 0, 0, GUI_RESULT_NOT_HANDLED};
      SendMessageRecord(&Query);
      // The owner's answer replaces its own flags; the list keeps its disabled and checked bits.
      if (Query.Result == GUI_STATUS_REPLACED) Flags = (Flags & ~GUI_LIST_OWNER_FLAGS) | (Query.Found & GUI_LIST_OWNER_FLAGS);
    }
    // Toggled after the owner's answer is merged, so the notification below carries the final
    // flags.
    if (CheckList) Flags ^= GUI_LIST_ITEM_CHECKED;
    NotifyOwner(Window, Data, GUI_MSG_LIST_ITEM_FLAGS_CHANGED, (UINT64)Index, Flags);
    RedrawRow(Window, Data, Index);
  }
  // Reached for a program's selection as well, so selecting a row by message closes a popup too.
  ClosePopup(Window, Data);
}

// The next enabled index from Start stepping by Step, with the end mode at the list's ends;
// -1 when there is none.
INT32 NextEnabled(const GUI_LIST_BOX_DATA *Data, INT32 Start, INT32 Step, UINT32 Mode) {
  // Start may lie outside the list. With Count 5 and Mode 2, Start 5 wraps to 0; in other modes it
  // gives -1. The count of tries ends the search when wrapping meets nothing but disabled rows.
  INT32 Index = Start;
  for (INT32 Tries = 0; Tries < Data->Count; Tries++) {
    if (Index < 0 || Index >= Data->Count) {
      if (Mode != 2) return -1;
      Index = Index < 0 ? Data->Count - 1 : 0;
    }
    if (!IsDisabled(Data, Index)) return Index;
    Index += Step;
  }
  return -1;
}

// Moves the hover for a navigation key; the selection stays until Choose. An answer of 0 means it
// moved, EFI_ABORTED that it could not. With end mode 0, running off the list goes to the parent
// class. ListBoxProc's wheel handling relies on these results too.
UINT64 MoveHover(GUI_MESSAGE *Message, GUI_WINDOW *Window, GUI_LIST_BOX_DATA *Data, UINT32 Key) {
  const INT32 Visible = ListVisibleRows(Window);
  const INT32 Old = Data->Hover;
  const UINT32 Mode = EndMode(Data);
  INT32 Target, Step;
  switch (Key) {
    case GUI_KEY_UP: Target = Old - 1; Step = -1; break;
    case GUI_KEY_DOWN: Target = Old + 1; Step = 1; break;
    case GUI_KEY_HOME: Target = 0; Step = 1; break;
    case GUI_KEY_END: Target = Data->Count - 1; Step = -1; break;
    case GUI_KEY_PAGE_UP: Target = Old - Visible; Step = -1; break;
    // Page down. Without a hover it counts from row 0 instead of -1, so it lands exactly one page
    // down.
    default: Target = (Old < 0 ? 0 : Old) + Visible; Step = 1; break;
  }
  if (Data->Count == 0) return Mode == 0 ? GUI_RESULT_PASS_TO_PARENT_CLASS : AnswerWith(Message, EFI_ABORTED);
  // With 10 rows, 4 visible and the hover on 8, page down aims at 12: mode 0 passes the key on,
  // mode 1 stops at 9 and mode 2 goes to 0.
  if (Target < 0 || Target >= Data->Count) {
    if (Mode == 0) return GUI_RESULT_PASS_TO_PARENT_CLASS;
    if (Mode == 1) Target = Target < 0 ? 0 : Data->Count - 1;
    else Target = Target < 0 ? Data->Count - 1 : 0;
  }
  INT32 Index = Target;
  // Home and End go to the end row without skipping disabled rows; Choose still refuses such a
  // row. Other keys look for an enabled one.
  if (Key != GUI_KEY_HOME && Key != GUI_KEY_END) {
    Index = NextEnabled(Data, Target, Step, Mode);
    // With rows 8 and 9 of 10 disabled and the hover on 7, Down in mode 1 finds nothing ahead,
    // then searches back from 8 to 7. That equals Old, so the hover stays.
    if (Index < 0) Index = NextEnabled(Data, Target, -Step, 1);  // clamped: the nearest enabled one back
  }
  if (Index < 0 || Index == Old) return AnswerWith(Message, EFI_ABORTED);
  ScrollIntoView(Window, Data, Index);
  SetHover(Window, Data, Index);
  return AnswerWith(Message, 0);
}

// Turns a client Y into a row index, or -1 for no row. With height 25, Y 25 is the first visible
// row and Y 26 the second.
INT32 RowAt(GUI_WINDOW *Window, const GUI_LIST_BOX_DATA *Data, INT32 Y) {
  // Y below 1 must be refused here: integer division rounds towards zero, so Y 0 would otherwise
  // count as the first row.
  if (Data->RowHeight <= 0 || Y < 1) return -1;
  const INT32 Row = (Y - 1) / Data->RowHeight;
  // A strip at the bottom too low for a whole row belongs to no row.
  if (Row >= ListVisibleRows(Window)) return -1;
  const INT32 Index = Data->Top + Row;
  return ValidIndex(Data, Index) ? Index : -1;
}

BOOLEAN Inside(GUI_WINDOW *Window, INT32 X, INT32 Y) {
  return X >= 0 && Y >= 0 && X < Window->Rect.Right - Window->Rect.Left && Y < Window->Rect.Bottom - Window->Rect.Top;
}

// Used when no DrawRow callback is set. Pictures and text are centred vertically, so a 20 pixel
// picture in a 30 pixel row starts 5 pixels down.
VOID DrawDefaultRow(GUI_WINDOW *Window, GUI_LIST_BOX_DATA *Data, GUI_PAINT_CONTEXT *Pc, GUI_RECT *Row, INT32 Index) {
  CHAR16 Text[GUI_TEXT_RESOLVE_CHARS];
  ItemText(Window, Data, Index, Text, GUI_TEXT_RESOLVE_CHARS);
  INT32 X = Row->Left + 2;
  if (Window->StyleTag == GUI_CHECK_LIST_TAG) {
    const BOOLEAN Checked = Data->ItemFlags != nullptr && (Data->ItemFlags[Index] & GUI_LIST_ITEM_CHECKED) != 0;
    const BOOLEAN NewTheme = Index == Data->Selected && gThemeIdOver30;
    GUI_IMAGE *Image = GetThemeImageById(NewTheme ? (Checked ? 831 : 832) : (Checked ? 830 : 828), FALSE);
    GUI_IMAGE *Unchecked = GetThemeImageById(828, FALSE);
    if (Image != nullptr) DrawImage(Pc, Image, X, Row->Top + (Row->Bottom - Row->Top - Image->Height) / 2, GUI_ROP_BLEND);
    // The text starts after the width of image 828 whichever picture was drawn, so checked and
    // unchecked rows line up.
    X += (Unchecked != nullptr ? Unchecked->Width : 0) + 6;
    // Check lists show at most 31 characters of a row.
    Text[31] = 0;
  }
  // The offset belongs to the hovered row alone; clipping to Row cuts off what has moved outside.
  if (Index == Data->Hover) X += Data->MarqueeOffset;
  INT32 Size[2];
  MeasureInFont(Text, &Pc->Font, Size);
  GUI_TEXT_REF Ref = (GUI_TEXT_REF)(UINTN)Text;
  if (Text[0] != 0) DrawTextClipped(Pc, X, Row->Top + (Row->Bottom - Row->Top - Size[1]) / 2, Ref, Row);
}

// Paints from back to front: list background, list frame, then for each visible row its
// background, separator, content and frame. The pressed state is never a row's state here; its
// skins serve as the second background colour and as the separator.
VOID PaintList(GUI_MESSAGE *Message, GUI_WINDOW *Window, GUI_LIST_BOX_DATA *Data) {
  PAINT_SCOPE Paint(Message);
  if (!Paint) return;
  GUI_PAINT_CONTEXT *Pc = Paint.Get();
  GUI_RECT Box = ClientBox(Window);
  const GUI_COLOUR Normal = StateSkinColour(Window, GUI_STATE_NORMAL, GuiSkinBackground);
  const GUI_COLOUR Alternate = StateSkinColour(Window, GUI_STATE_PRESSED, GuiSkinBackground);
  // Two different colours make a vertical gradient; equal ones make a plain fill, or none if the
  // colour is 0. With alternating rows this step is left out, as the rows bring their own
  // backgrounds.
  if ((Data->Flags & GUI_LIST_ALTERNATE_ROWS) == 0) {
    if (Alternate != Normal) GradientFillRect(Pc, &Box, Alternate, Normal, GUI_GRADIENT_VERTICAL);
    else if (Normal != 0) FillRect(Pc, &Box, Normal);
  }
  const GUI_SKIN *ListFrame = StateSkin(Window, GUI_STATE_NORMAL, GuiSkinFrame);
  if (ListFrame->Param != 0) DrawSkinFrame(Pc, ListFrame, &Box);
  const GUI_SKIN *Separator = StateSkin(Window, GUI_STATE_PRESSED, GuiSkinFrame);
  const INT32 Visible = ListVisibleRows(Window);
  for (INT32 Index = Data->Top; Index < Data->Count && Index < Data->Top + Visible; Index++) {
    GUI_RECT Row = RowRect(Window, Data, Index);
    UINT32 State = GUI_STATE_NORMAL;
    // Disabled wins over selected, and selected over hovered, so a selected row does not change
    // its look under the pointer.
    if (IsDisabled(Data, Index)) State = GUI_STATE_DISABLED;
    else if (Index == Data->Selected) State = GUI_STATE_CHECKED;
    else if (Index == Data->Hover) State = GUI_STATE_HOVER;
    if (State != GUI_STATE_NORMAL) {
      DrawSkinSliced(Pc, StateSkin(Window, State, GuiSkinBackground), &Row);
    } else if ((Data->Flags & GUI_LIST_ALTERNATE_ROWS) != 0) {
      // Odd and even go by the item index and not the place on screen, so stripes move with their
      // rows while scrolling.
      DrawSkinSliced(Pc, StateSkin(Window, (Index & 1) != 0 ? GUI_STATE_PRESSED : GUI_STATE_NORMAL, GuiSkinBackground), &Row);
    }
    // No line above the first visible row, where it would touch the list's top edge.
    if (Index != Data->Top && Separator->Param != 0) {
      GUI_RECT Line = {Row.Left, Row.Top, Row.Right, Row.Top + 1};
      FillRect(Pc, &Line, Separator->Colour);
    }
    // Set before the content is drawn, so a DrawRow callback receives the context with the row's
    // state colour in place.
    SetPaintFontColour(Pc, StateSkinColour(Window, State, GuiSkinText));
    if (Data->DrawRow != nullptr) Data->DrawRow(Pc, &Row, Data->Items[Index], Index);
    else DrawDefaultRow(Window, Data, Pc, &Row, Index);
    // The row frame is drawn after the content so that the content cannot cover it.
    if (State == GUI_STATE_CHECKED || State == GUI_STATE_HOVER) {
      const GUI_SKIN *Frame = StateSkin(Window, State, GuiSkinFrame);
      if (Frame->Param != 0) DrawSkinFrame(Pc, Frame, &Row);
    }
  }
}

// Moves the hovered text left by one step. Text narrower than the window stays put; a stored width
// of 0, meaning no marquee, is caught by the same test.
VOID MarqueeTick(GUI_WINDOW *Window, GUI_LIST_BOX_DATA *Data) {
  const INT32 W = Window->Rect.Right - Window->Rect.Left;
  if (!ValidIndex(Data, Data->Hover) || Data->MarqueeTextWidth < W) return;
  if (Data->MarqueePause > 0) {
    Data->MarqueePause--;
    return;
  }
  Data->MarqueeOffset -= Data->MarqueeStep;
  // Once the text has left on the left side it comes back in from the right edge. A 300 pixel text
  // in a 200 pixel window with step 4 runs from 0 to -300, and the next step sets 200.
  if (Data->MarqueeOffset + Data->MarqueeTextWidth < 0) Data->MarqueeOffset = W;
  RedrawRow(Window, Data, Data->Hover);
}

// Colour 0 selects the given theme colour, so 0 cannot be passed as a colour of its own.
VOID SetStateBackground(GUI_WINDOW *Window, UINT32 State, UINT64 Colour, UINT32 Theme) {
  SetSkinColour(Window, State, GuiSkinBackground, Colour != 0 ? (GUI_COLOUR)Colour : ThemeColour(Theme));
}

// Changes one part of one state: the other entries hold the keep value. Just the low 16 bits of
// Index count, and a keep value there leaves the skin as it is.
VOID SetSkinIndex(GUI_WINDOW *Window, UINT32 State, GUI_SKIN_PART Part, UINT64 Index) {
  if ((Index & 0xFFFF) == GUI_SKIN_KEEP) return;
  GUI_STATE_SKINS Skins = {GUI_SKIN_KEEP, GUI_SKIN_KEEP, GUI_SKIN_KEEP, GUI_SKIN_KEEP};
  (Part == GuiSkinText ? Skins.TextSkin : Skins.BackgroundSkin) = (UINT16)Index;
  SetStateSkins(Window, State, &Skins);
}

VOID SetAlternate(GUI_LIST_BOX_DATA *Data, UINT64 Found) {
  Data->Flags = Found != 0 ? Data->Flags | GUI_LIST_ALTERNATE_ROWS : Data->Flags & ~GUI_LIST_ALTERNATE_ROWS;
}

VOID SetFlagBit(GUI_LIST_BOX_DATA *Data, UINT32 Bit, UINT64 On) {
  Data->Flags = On != 0 ? Data->Flags | Bit : Data->Flags & ~Bit;
}

// Pressed gets the same background as normal, so a new list has neither a gradient nor visible
// stripes. The background numbers match the fallbacks in GUI_MSG_LIST_SET_COLOURS.
VOID DefaultSkins(GUI_WINDOW *Window) {
  SetSkinThemeColour(Window, GUI_STATE_CHECKED, GuiSkinBackground, 19);
  SetSkinThemeColour(Window, GUI_STATE_HOVER, GuiSkinBackground, 20);
  SetSkinThemeColour(Window, GUI_STATE_NORMAL, GuiSkinBackground, 21);
  SetSkinThemeColour(Window, GUI_STATE_PRESSED, GuiSkinBackground, 21);
  SetSkinThemeColour(Window, GUI_STATE_NORMAL, GuiSkinText, 98);
  SetSkinThemeColour(Window, GUI_STATE_PRESSED, GuiSkinText, 98);
  SetSkinThemeColour(Window, GUI_STATE_DISABLED, GuiSkinText, 100);
  SetSkinThemeColour(Window, GUI_STATE_HOVER, GuiSkinText, 23);
  SetSkinThemeColour(Window, GUI_STATE_FOCUSED, GuiSkinText, 23);
  SetSkinThemeColour(Window, GUI_STATE_CHECKED, GuiSkinText, 22);
}

// Also runs when some arrays were never allocated, as after a failure in MakeListData. Count and
// Capacity drop to 0 with the arrays, so later index checks refuse each row.
VOID FreeArrays(GUI_LIST_BOX_DATA *Data) {
  FreeAndClear((VOID **)&Data->Items);
  FreeAndClear((VOID **)&Data->ItemFlags);
  FreeAndClear((VOID **)&Data->ItemData);
  Data->Count = 0;
  Data->Capacity = 0;
}

// A press starts a possible drag, a move by a row or more scrolls, and a release without a drag
// chooses the row. A popup holds the capture from its creation and so also sees clicks outside
// itself.
UINT64 HandlePointer(GUI_MESSAGE *Message, GUI_WINDOW *Window, GUI_LIST_BOX_DATA *Data) {
  const INT32 X = (INT32)Message->Param1, Y = (INT32)Message->Param2;
  const BOOLEAN In = Inside(Window, X, Y);
  switch (Message->Message) {
    case GUI_MSG_MOUSE_MOVE:
      if ((Data->Flags & GUI_LIST_HELD) != 0 && Data->RowHeight > 0) {
        const INT32 Row = (Y - 1) / Data->RowHeight;
        if (Row >= 0 && Row < ListVisibleRows(Window) && Data->DragRow >= 0 && Row != Data->DragRow) {
          // The content follows the pointer: moving down one row lowers Top by one. DragRow then
          // takes the new row, so the next move is measured from there.
          SetTop(Window, Data, Data->Top - (Row - Data->DragRow));
          Data->DragRow = Row;
          // Set even if SetTop was stopped at an end, so the release after a drag chooses nothing.
          Data->Flags |= GUI_LIST_DRAGGED;
        }
      } else if (In) {
        const INT32 Index = RowAt(Window, Data, Y);
        if (Index >= 0) SetHover(Window, Data, Index);
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_MOUSE_ENTER:
    case GUI_MSG_MOUSE_LEAVE:
      // A popup keeps its hover, which the keyboard also uses as its position.
      if (!IsPopup(Data)) SetHover(Window, Data, -1);
      break;
    case GUI_MSG_MOUSE_WHEEL: {
      // MoveHover writes its answer into this copy. The wheel message itself is answered with 0
      // even when the hover could not move.
      GUI_MESSAGE Key = *Message;
      return MoveHover(&Key, Window, Data, (INT64)Message->Param4 < 1 ? GUI_KEY_UP : GUI_KEY_DOWN) ==
                     GUI_RESULT_PASS_TO_PARENT_CLASS
                 ? GUI_RESULT_PASS_TO_PARENT_CLASS
                 : AnswerWith(Message, 0);
    }
    case GUI_MSG_BUTTON1_DOWN:
      if (IsPopup(Data) && !In) {
        ClosePopup(Window, Data);
        return AnswerWith(Message, 0);
      }
      if ((Data->Flags & GUI_LIST_SELECT_ON_PRESS) != 0) {
        // In this mode a press takes no capture and starts no drag; it just gives the list a hover
        // if there was none.
        if (Data->Hover < 0) SetHover(Window, Data, RowAt(Window, Data, Y));
      } else {
        GUI_WINDOW *Previous = SetCapture(Window);
        // In a popup the previous holder is the list itself. Storing that would lose the window
        // that must get the capture back.
        if (Previous != Window) Data->SavedCapture = Previous;
        Data->Flags |= GUI_LIST_HELD;
        Data->Flags &= ~GUI_LIST_DRAGGED;
        // -1 turns drag scrolling off when there is no usable row height.
        Data->DragRow = Data->RowHeight > 0 ? (Y - 1) / Data->RowHeight : -1;
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_BUTTON1_UP: {
      const BOOLEAN Dragged = (Data->Flags & GUI_LIST_DRAGGED) != 0;
      const BOOLEAN Held = (Data->Flags & GUI_LIST_HELD) != 0;
      Data->Flags &= ~(GUI_LIST_HELD | GUI_LIST_DRAGGED);
      // A popup keeps the capture after the release, so it goes on noticing clicks outside;
      // DestroyList gives it back.
      if (Held && !IsPopup(Data)) {
        SetCapture(Data->SavedCapture);
        Data->SavedCapture = nullptr;
      }
      if (!Dragged && In) {
        // RowAt may give -1 for the space below the last row; Choose ignores that.
        Choose(Window, Data, RowAt(Window, Data, Y), TRUE);
      } else if (IsPopup(Data) && !In) {
        ClosePopup(Window, Data);
      }
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_BUTTON0_DOWN: case GUI_MSG_BUTTON0_DOWN + 2: case GUI_MSG_BUTTON0_UP: case GUI_MSG_BUTTON0_UP + 2:
      // The click may close the popup but is not consumed: it still goes to the parent class.
      if (IsPopup(Data) && !In) ClosePopup(Window, Data);
      break;
    case GUI_MSG_BUTTON1_DBLCLK:
      // Skipped when single clicks already activate, since Choose has then sent the same
      // notification.
      if ((Data->Flags & GUI_LIST_CLICK_ACTIVATES) == 0) NotifyOwner(Window, Data, GUI_MSG_CHILD_ENTER, (UINT64)(INT64)Data->Selected);
      return AnswerWith(Message, 0);
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

UINT64 HandleKey(GUI_MESSAGE *Message, GUI_WINDOW *Window, GUI_LIST_BOX_DATA *Data) {
  const UINT32 Key = (UINT32)Message->Param1;
  switch (Key) {
    case GUI_KEY_UP: case GUI_KEY_DOWN: case GUI_KEY_HOME: case GUI_KEY_END: case GUI_KEY_PAGE_UP: case GUI_KEY_PAGE_DOWN:
      return MoveHover(Message, Window, Data, Key);
    case GUI_KEY_ENTER:
      Choose(Window, Data, Data->Hover, TRUE);
      // Closes the popup even when Choose refused the row, for example with no hover or a disabled
      // one.
      ClosePopup(Window, Data);
      return AnswerWith(Message, 0);
    case GUI_KEY_ESC:
      if (IsPopup(Data)) {
        ClosePopup(Window, Data);
        return AnswerWith(Message, 0);
      }
      break;
    default:
      break;
  }
  // With an end mode set, keys not handled above are swallowed instead of passed on. Popups use
  // mode 1, so this applies to them.
  if (EndMode(Data) != 0) return AnswerWith(Message, 0);
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

// The popup bit is the guard: once cleared, a second call does nothing, and DestroyList treats the
// list as an ordinary one.
VOID Untrack(GUI_LIST_BOX_DATA *Data) {
  if (!IsPopup(Data)) return;
  Data->Flags &= ~LIST_POPUP;
  UntrackWindowPointer(&Data->Owner);
  UntrackWindowPointer(&Data->SavedFocus);
  UntrackWindowPointer(&Data->SavedCapture);
}

// For a popup: returns capture and focus, tells the owner, repaints the root window, then untracks
// the cells. Untracking must come while Data still exists, because the tracked addresses lie
// inside it.
VOID DestroyList(GUI_WINDOW *Window, GUI_LIST_BOX_DATA *Data) {
  if (Data->MarqueeTimer != 0) KillTimer(Data->MarqueeTimer);
  Data->MarqueeTimer = 0;
  if (IsPopup(Data)) {
    // Given back only where they still exist: the tracked cells are cleared on destruction.
    if (gCaptureWindow == Window) SetCapture(Data->SavedCapture);
    if (Data->SavedFocus != nullptr && IsWindowAlive(Data->SavedFocus)) SetFocus(Data->SavedFocus);
    if (Data->Owner != nullptr) PostMessage(Data->Owner, GUI_MSG_CHILD_DESTROYED, Window->Id, 0);
    InvalidateRect(gRootWindow, nullptr, FALSE);
    Untrack(Data);
    Data->Owner = nullptr;
  }
  FreeArrays(Data);
}

// Shared read and write for the flags and the user words. A missing array reads as 0 but cannot be
// written, so the flags setter calls EnsureFlags first.
UINT64 ItemWord(GUI_MESSAGE *Message, GUI_LIST_BOX_DATA *Data, UINT64 *Array, BOOLEAN Set) {
  if (Data->Count == 0) return AnswerWith(Message, EFI_BAD_BUFFER_SIZE);
  if (!ValidIndex(Data, (INT64)Message->Param1)) return AnswerWith(Message, GUI_STATUS_CLIPPED);
  if (Array == nullptr) return AnswerWith(Message, Set ? EFI_OUT_OF_RESOURCES : 0);
  if (!Set) return AnswerWith(Message, Array[Message->Param1]);
  Array[Message->Param1] = Message->Param2;
  return AnswerWith(Message, 0);
}

}  // namespace

// The result is a multiple of the step and larger than Count: if the step were 16, 15 would give
// 16 and 16 would give 32. Reserve and MakeListData rely on that spare slot.
INT32 ListCapacityFor(INT32 Count) {
  return (Count / (INT32)GUI_LIST_CAPACITY_STEP + 1) * (INT32)GUI_LIST_CAPACITY_STEP;
}

GUI_LIST_BOX_DATA *ListBoxDataOf(GUI_WINDOW *Window) {
  return (GUI_LIST_BOX_DATA *)GetWindowClassData(Window, GUI_CLASS_LIST_BOX);
}

// Counts whole rows after taking off one pixel at top and bottom: a 127 pixel window with 25 pixel
// rows shows 5, one of 126 shows 4. The result is at least 1, so paging and scrolling still
// advance in a tiny window. Window must be a list box.
INT32 ListVisibleRows(GUI_WINDOW *Window) {
  const GUI_LIST_BOX_DATA *Data = ListBoxDataOf(Window);
  if (Data->RowHeight <= 0) return 1;
  const INT32 Rows = (Window->Rect.Bottom - Window->Rect.Top - 2) / Data->RowHeight;
  return Rows > 0 ? Rows : 1;
}

// Cases that end in break also go on to the parent class; those that return AnswerWith stop here
// with their result.
UINT64 EFIAPI ListBoxProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_LIST_BOX_DATA *Data = ListBoxDataOf(Window);
  const UINT64 P1 = Message->Param1;
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      DefaultSkins(Window);
      // The scroll bar is made if the first parameter is 0 and its class is registered. Without
      // one the list still works, as SyncScrollBar and RowRect accept a missing bar.
      if (Message->Param1 == 0 && GetClassProc(GUI_CLASS_SCROLL_BAR) != InvalidClassProc) {
        GUI_WINDOW *Bar = CreateScrollBar(GUI_LIST_SCROLL_BAR_ID, Window, 0, 0,
                                          Window->Rect.Bottom - Window->Rect.Top, nullptr);
        if (Bar != nullptr) {
          // The bar's width is known after it is created, so it is moved to the right edge in a
          // second step. It starts hidden until SyncScrollBar finds it needed.
          INT32 Position[2] = {Window->Rect.Right - Window->Rect.Left - (Bar->Rect.Right - Bar->Rect.Left), 0};
          SetWindowPos(Bar, nullptr, Position, nullptr);
          ShowWindow(Bar, FALSE);
        }
      }
      SyncScrollBar(Window, Data);
      break;
    case GUI_MSG_DESTROY:
      DestroyList(Window, Data);
      break;
    case GUI_MSG_PAINT:
      PaintList(Message, Window, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_SIZED:
      // A taller window lowers the largest Top: with 10 rows, going from 4 to 6 visible moves Top
      // from 6 to 4.
      SetTop(Window, Data, Data->Top);
      break;
    case GUI_MSG_TIMER:
      if (Data->MarqueeTimer != 0 && P1 == Data->MarqueeTimer) {
        MarqueeTick(Window, Data);
        return AnswerWith(Message, 0);
      }
      break;
    case GUI_MSG_KEY:
      return HandleKey(Message, Window, Data);
    case GUI_MSG_MOUSE_MOVE: case GUI_MSG_MOUSE_ENTER: case GUI_MSG_MOUSE_LEAVE: case GUI_MSG_MOUSE_WHEEL:
    case GUI_MSG_BUTTON0_DOWN: case GUI_MSG_BUTTON1_DOWN: case GUI_MSG_BUTTON0_DOWN + 2:
    case GUI_MSG_BUTTON0_UP: case GUI_MSG_BUTTON1_UP: case GUI_MSG_BUTTON0_UP + 2: case GUI_MSG_BUTTON1_DBLCLK:
      return HandlePointer(Message, Window, Data);
    case GUI_MSG_CHILD_VALUE_CHANGED:
      if (P1 == GUI_LIST_SCROLL_BAR_ID) {
        SetTop(Window, Data, (INT32)Message->Param2);
        return AnswerWith(Message, 0);
      }
      break;
    case GUI_MSG_FIND_FOCUS:
    case GUI_MSG_NAVIGATE_TO:
      // An empty list refuses the focus, having no row to hover.
      if (Data->Count == 0) return AnswerWith(Message, GUI_STATUS_REFUSED);
      break;
    case GUI_MSG_FOCUS_CHANGED:
      // Gaining focus puts the hover on the selected row, or else on the first visible one, so the
      // keys have a starting point.
      if (P1 != 0) SetHover(Window, Data, Data->Selected >= 0 ? Data->Selected : (Data->Count > 0 ? Data->Top : -1));
      else if (!IsPopup(Data)) SetHover(Window, Data, -1);
      break;
    case GUI_MSG_SET_FONT:
      // The parent class goes first because the font size read next is the one it has stored.
      CallParentClass(GUI_CLASS_LIST_BOX, Message);
      // Replaces a height set earlier, so a row height of one's own must be set after the font.
      if (Window->Font.Size > 0) Data->RowHeight = Window->Font.Size + 4;
      SetTop(Window, Data, Data->Top);
      return Message->Result;
    case GUI_MSG_LIST_ADD:
      // Adding has no index parameter, so value, flags and user word sit one place earlier than in
      // the insert message.
      return AnswerWith(Message, Insert(Window, Data, -1, P1, Message->Param2, Message->Param3));
    case GUI_MSG_LIST_INSERT:
      return AnswerWith(Message, Insert(Window, Data, (INT64)P1, Message->Param2, Message->Param3, Message->Param4));
    case GUI_MSG_LIST_DELETE:
      return AnswerWith(Message, Delete(Window, Data, (INT64)P1));
    case GUI_MSG_LIST_GET_ITEM:
      return AnswerWith(Message, ValidIndex(Data, (INT64)P1) ? Data->Items[P1] : 0);
    case GUI_MSG_LIST_FIND_ITEM:
      for (INT32 i = 0; i < Data->Count; i++) {
        if (Data->Items[i] == P1) return AnswerWith(Message, (UINT64)i);
      }
      return AnswerWith(Message, (UINT64)-1);
    case GUI_MSG_LIST_GET_SELECTION_IF:
      // The index merely has to be valid; the answer is the selection, not something about that
      // row.
      return AnswerWith(Message, ValidIndex(Data, (INT64)P1) ? (UINT64)(INT64)Data->Selected : (UINT64)-1);
    case GUI_MSG_LIST_GET_SELECTION:
      return AnswerWith(Message, (UINT64)(INT64)Data->Selected);
    case GUI_MSG_LIST_GET_TOP:
      return AnswerWith(Message, ValidIndex(Data, (INT64)P1) ? (UINT64)(INT64)Data->Top : (UINT64)-1);
    case GUI_MSG_LIST_SELECT:
      if (!ValidIndex(Data, (INT64)P1)) return AnswerWith(Message, GUI_STATUS_REFUSED);
      // Answered with 0 even if Choose refuses a disabled row. On a check list this also toggles
      // the row's check mark.
      Choose(Window, Data, (INT32)P1, FALSE);
      return AnswerWith(Message, 0);
    case GUI_MSG_LIST_SET_CALLBACKS:
      // The two callbacks differ: 0 keeps the present DrawRow but removes GetText.
      if (P1 != 0) Data->DrawRow = (GUI_LIST_DRAW_ROW)(UINTN)P1;
      Data->GetText = (GUI_LIST_GET_TEXT)(UINTN)Message->Param2;
      InvalidateRect(Window, nullptr, FALSE);
      return AnswerWith(Message, 0);
    case GUI_MSG_LIST_GET_ITEM_FLAGS:
      return ItemWord(Message, Data, Data->ItemFlags, FALSE);
    case GUI_MSG_LIST_SET_ITEM_FLAGS:
      // An invalid index causes no allocation. The array must exist before the next line reads its
      // pointer.
      if (ValidIndex(Data, (INT64)P1)) EnsureFlags(Data);
      ItemWord(Message, Data, Data->ItemFlags, TRUE);
      RedrawRow(Window, Data, (INT32)P1);
      return Message->Result;
    case GUI_MSG_LIST_GET_ITEM_DATA:
      return ItemWord(Message, Data, Data->ItemData, FALSE);
    case GUI_MSG_LIST_SET_ITEM_DATA:
      return ItemWord(Message, Data, Data->ItemData, TRUE);
    case GUI_MSG_LIST_GET_HOVER:
      return AnswerWith(Message, (UINT64)(INT64)Data->Hover);
    case GUI_MSG_LIST_SET_COLOURS:
      SetStateBackground(Window, GUI_STATE_CHECKED, P1, 19);
      SetStateBackground(Window, GUI_STATE_HOVER, Message->Param2, 20);
      SetStateBackground(Window, GUI_STATE_NORMAL, Message->Param3, 21);
      SetStateBackground(Window, GUI_STATE_PRESSED, Message->Param4, 21);
      SetAlternate(Data, Message->Found);
      InvalidateRect(Window, nullptr, FALSE);
      return AnswerWith(Message, 0);
    case GUI_MSG_LIST_SET_MARQUEE:
      // The old timer must end before its id is overwritten, or it could no longer be stopped.
      if (Data->MarqueeTimer != 0) KillTimer(Data->MarqueeTimer);
      Data->MarqueeTimer = 0;
      SetFlagBit(Data, GUI_LIST_MARQUEE, P1);
      // An interval of 0, or one of 0xFFFF and above, falls back to the default. A row already
      // hovered starts scrolling after the next hover change, since SetHover measures the text.
      Data->MarqueeInterval = (UINT16)(Message->Param2 != 0 && Message->Param2 < 0xFFFF ? Message->Param2 : MARQUEE_MS);
      Data->MarqueeStep = Message->Param3 != 0 ? (INT32)Message->Param3 : MARQUEE_STEP;
      if (P1 != 0) Data->MarqueeTimer = (UINT16)SetTimer(Window, Data->MarqueeInterval);
      return AnswerWith(Message, 0);
    case GUI_MSG_LIST_GET_ITEM_TEXT:
      if (!ValidIndex(Data, (INT64)P1) || Message->Param2 == 0 || (INT64)Message->Param3 <= 0) {
        return AnswerWith(Message, EFI_INVALID_PARAMETER);
      }
      // The length is capped before narrowing; a larger 64-bit value could otherwise turn negative
      // or lose its high bits.
      ItemText(Window, Data, (INT32)P1, (CHAR16 *)(UINTN)Message->Param2,
               Message->Param3 > 0x7FFFFFFF ? 0x7FFFFFFF : (INT32)Message->Param3);
      return AnswerWith(Message, 0);
    case GUI_MSG_LIST_CLEAR:
      // The arrays and their capacity stay, so refilling needs no allocation until the list
      // outgrows them.
      Data->Count = 0;
      Data->Selected = -1;
      Data->Hover = -1;
      Data->Top = 0;
      InvalidateRect(Window, nullptr, FALSE);
      SyncScrollBar(Window, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_LIST_GET_COUNT:
      return AnswerWith(Message, (UINT64)Data->Count);
    case GUI_MSG_LIST_SET_OWNER_TEXT: {
      SetFlagBit(Data, GUI_LIST_OWNER_TEXTS, P1);
      if (P1 != 0) {
        // Checked as a 64-bit value before it is narrowed for Reserve. Count may shrink as well as
        // grow.
        const INT64 Count = (INT64)Message->Param2;
        if (Count < 0 || Count > (INT64)GUI_LIST_MAX_OWNER_ITEMS || EFI_ERROR(Reserve(Data, (INT32)Count))) {
          return AnswerWith(Message, EFI_INVALID_PARAMETER);
        }
        // New rows hold their own index as their item, since the owner is asked for texts by
        // index.
        for (INT32 i = Data->Count; i < (INT32)Count; i++) Data->Items[i] = (UINT64)i;
        Data->Count = (INT32)Count;
        // A selection or hover beyond the new end is dropped, not moved to the last row as Delete
        // does.
        if (Data->Selected >= Data->Count) Data->Selected = -1;
        if (Data->Hover >= Data->Count) Data->Hover = -1;
        SetTop(Window, Data, Data->Top);
      }
      InvalidateRect(Window, nullptr, FALSE);
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_LIST_SET_TOP:
      if (!ValidIndex(Data, (INT64)P1)) return AnswerWith(Message, GUI_STATUS_REFUSED);
      SetTop(Window, Data, (INT32)P1);
      // Top may be clamped, but the hover goes to the requested row: with 10 rows and 4 visible, 8
      // gives Top 6 and hover 8, which is still in view.
      SetHover(Window, Data, (INT32)P1);
      return AnswerWith(Message, 0);
    case GUI_MSG_LIST_SET_SELECT_ON_PRESS:
      SetFlagBit(Data, GUI_LIST_SELECT_ON_PRESS, P1);
      return AnswerWith(Message, 0);
    case GUI_MSG_LIST_SET_FRAMES:
      // Colour 0 gives the frame width 0, which PaintList takes as no frame. The pressed frame is
      // the line between rows.
      SetSkinFrame(Window, GUI_STATE_NORMAL, (GUI_COLOUR)P1, P1 != 0 ? 1 : 0);
      SetSkinFrame(Window, GUI_STATE_PRESSED, (GUI_COLOUR)Message->Param2, Message->Param2 != 0 ? 1 : 0);
      InvalidateRect(Window, nullptr, FALSE);
      return AnswerWith(Message, 0);
    case GUI_MSG_LIST_SET_NO_SELECTION:
      SetFlagBit(Data, GUI_LIST_NO_SELECTION, P1);
      // The flag goes on for a nonzero value, but the present selection is dropped just when bit 0
      // is set: 2 blocks new choices and keeps the selected row.
      if ((P1 & 1) != 0) {
        RedrawRow(Window, Data, Data->Selected);
        Data->Selected = -1;
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_LIST_SET_ALWAYS_NOTIFY:
      SetFlagBit(Data, GUI_LIST_ALWAYS_NOTIFY, P1);
      return AnswerWith(Message, 0);
    case GUI_MSG_LIST_SET_HOVER:
      if (!ValidIndex(Data, (INT64)P1)) return AnswerWith(Message, GUI_STATUS_REFUSED);
      SetHover(Window, Data, (INT32)P1);
      return AnswerWith(Message, 0);
    case GUI_MSG_LIST_SET_ROW_IMAGES:
      if (P1 != 0) SetSkinImage(Window, GUI_STATE_CHECKED, GuiSkinBackground, (UINT32)P1);
      if (Message->Param2 != 0) SetSkinImage(Window, GUI_STATE_HOVER, GuiSkinBackground, (UINT32)Message->Param2);
      InvalidateRect(Window, nullptr, FALSE);
      return AnswerWith(Message, 0);
    case GUI_MSG_LIST_SET_ROW_HEIGHT:
      if ((INT64)P1 <= 0 || P1 > 0x10000) return AnswerWith(Message, EFI_INVALID_PARAMETER);
      Data->RowHeight = (INT32)P1;
      // The number of visible rows depends on the height, so Top and the scroll bar are brought up
      // to date.
      SetTop(Window, Data, Data->Top);
      InvalidateRect(Window, nullptr, FALSE);
      return AnswerWith(Message, 0);
    case GUI_MSG_LIST_SET_END_MODE:
      Data->Flags = (Data->Flags & ~GUI_LIST_END_MODE_MASK) | (((UINT32)P1 & 3) << GUI_LIST_END_MODE_SHIFT);
      return AnswerWith(Message, 0);
    case GUI_MSG_LIST_SET_ROW_SKINS:
      SetSkinIndex(Window, GUI_STATE_CHECKED, GuiSkinBackground, P1);
      SetSkinIndex(Window, GUI_STATE_HOVER, GuiSkinBackground, Message->Param2);
      SetSkinIndex(Window, GUI_STATE_NORMAL, GuiSkinBackground, Message->Param3);
      SetSkinIndex(Window, GUI_STATE_PRESSED, GuiSkinBackground, Message->Param4);
      SetAlternate(Data, Message->Found);
      InvalidateRect(Window, nullptr, FALSE);
      return AnswerWith(Message, 0);
    case GUI_MSG_LIST_SET_TEXT_SKINS:
      SetSkinIndex(Window, GUI_STATE_CHECKED, GuiSkinText, P1);
      SetSkinIndex(Window, GUI_STATE_HOVER, GuiSkinText, Message->Param2);
      SetSkinIndex(Window, GUI_STATE_NORMAL, GuiSkinText, Message->Param3);
      InvalidateRect(Window, nullptr, FALSE);
      return AnswerWith(Message, 0);
    case GUI_MSG_LIST_SET_CLICK_ACTIVATES:
      SetFlagBit(Data, GUI_LIST_CLICK_ACTIVATES, P1);
      return AnswerWith(Message, 0);
    case GUI_MSG_LIST_SET_ROW_FRAMES:
      if (P1 != 0) SetSkinImage(Window, GUI_STATE_CHECKED, GuiSkinFrame, (UINT32)P1);
      if (Message->Param2 != 0) SetSkinImage(Window, GUI_STATE_HOVER, GuiSkinFrame, (UINT32)Message->Param2);
      return AnswerWith(Message, 0);
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

// The list's init data with copies of the items: room for Count + 1 entries.
BOOLEAN MakeListData(GUI_LIST_BOX_DATA *Data, const UINT64 *Items, INT32 Count, const UINT64 *Flags, INT32 RowHeight) {
  // Items may be null for an empty list. Callers get FALSE for bad counts as well as for failed
  // allocations, and no arrays are left behind.
  if (Count < 0 || (Items == nullptr && Count > 0) || Count > 0x7FFFFF00) return FALSE;
  *Data = {};
  Data->Selected = -1;
  Data->Hover = -1;
  Data->DragRow = -1;
  Data->RowHeight = RowHeight;
  Data->Capacity = ListCapacityFor(Count);
  const UINT32 Bytes = (UINT32)Data->Capacity * sizeof(UINT64);
  // The flags array is made just when the caller has flags to copy; EnsureFlags can add it later.
  if (EFI_ERROR(AllocateZeroed((VOID **)&Data->Items, Bytes)) || EFI_ERROR(AllocateZeroed((VOID **)&Data->ItemData, Bytes)) ||
      (Flags != nullptr && EFI_ERROR(AllocateZeroed((VOID **)&Data->ItemFlags, Bytes)))) {
    FreeArrays(Data);
    return FALSE;
  }
  if (Count > 0) MoveBuffer(Data->Items, Items, Count * (INT32)sizeof(UINT64));
  if (Flags != nullptr && Count > 0) MoveBuffer(Data->ItemFlags, Flags, Count * (INT32)sizeof(UINT64));
  Data->Count = Count;
  return TRUE;
}

// Undoes MakeListData for data that does not end up in a window; for a window's own data
// DestroyList does it.
VOID FreeListArrays(GUI_LIST_BOX_DATA *Data) { FreeArrays(Data); }

VOID ListItemText(GUI_WINDOW *Window, INT32 Index, CHAR16 *Buffer, INT32 Length) {
  ItemText(Window, ListBoxDataOf(Window), Index, Buffer, Length);
}

namespace {

GUI_WINDOW *CreateList(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 W, INT32 H, UINT64 *Items, INT32 Count,
                       UINT64 *Flags, INT32 RowHeight, UINT32 Style, UINT16 Tag) {
  GUI_LIST_BOX_DATA Data;
  if (!MakeListData(&Data, Items, Count, Flags, RowHeight)) return nullptr;
  GUI_WINDOW *List = CreateControl(Id, Parent, X, Y, W, H, 0, Style, GUI_CLASS_LIST_BOX, &Data, sizeof(Data));
  // Without a window nobody else would release the arrays. With one, they belong to it and must
  // not be freed here.
  if (List == nullptr) {
    FreeArrays(&Data);
    return nullptr;
  }
  // Set after creation, so message handling during creation cannot rely on the tag.
  List->StyleTag = Tag;
  return List;
}

}  // namespace

GUI_WINDOW *EFIAPI CreateListBox(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                                 INT32 Height, UINT64 *Items, INT32 Count) {
  return CreateList(Id, Parent, X, Y, Width, Height, Items, Count, nullptr, ScaleY(ROW_HEIGHT), LIST_STYLE, 0);
}

GUI_WINDOW *EFIAPI CreateCheckList(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                                   INT32 Height, UINT64 *Items, INT32 Count, UINT64 *ItemFlags) {
  GUI_WINDOW *List = CreateList(Id, Parent, X, Y, Width, Height, Items, Count, ItemFlags, ScaleY(CHECK_ROW_HEIGHT),
                                LIST_STYLE, GUI_CHECK_LIST_TAG);
  // Callers may leave ItemFlags null. A failure here does not fail the creation, as painting copes
  // without flags and Choose tries again.
  if (List != nullptr) EnsureFlags(ListBoxDataOf(List));
  return List;
}

// Opens a list over the other windows at a position given in the owner's client coordinates, as
// high as its rows need within MaxHeight and the screen. It takes the capture, and the focus
// unless NoFocus is set, and gives both back when destroyed.
GUI_WINDOW *EFIAPI CreatePopupList(UINT32 Id, GUI_WINDOW *Owner, INT32 X, INT32 Y, INT32 Width,
                                   INT32 MaxHeight, UINT64 *Items, INT32 Count, INT32 Selected,
                                   BOOLEAN NoFocus) {
  if (!IsWindowAlive(Owner) || gRootWindow == nullptr) return nullptr;
  // At least 1, because the height is used as a divisor below.
  const INT32 RowHeight = ScaleY(ROW_HEIGHT) > 0 ? ScaleY(ROW_HEIGHT) : 1;
  INT32 Screen[2];
  ClientToScreen(Owner, X, Y, Screen);
  const INT32 ScreenBottom = (INT32)ScreenHeight(gCurrentScreenSize);
  INT32 Room = MaxHeight;
  // With the screen ending at 768, a top at 700 and MaxHeight 200, 68 pixels remain. Rows of 25
  // then give (68 - 2) / 25 = 2 rows and a height of 52.
  if (Screen[1] + MaxHeight > ScreenBottom) Room = ScreenBottom - Screen[1];
  INT32 Visible = (Room - 2) / RowHeight;
  if (Visible < 1) Visible = 1;
  if (Selected < -1 || Selected >= Count) Selected = -1;
  const BOOLEAN AllFit = Count <= Visible;
  const INT32 Height = (AllFit ? Count : Visible) * RowHeight + 2;
  GUI_WINDOW *List = CreateList(Id, gRootWindow, Screen[0], Screen[1], Width, Height, Items, Count, nullptr, RowHeight,
                                LIST_STYLE, 0);
  if (List == nullptr) return nullptr;
  // The pointers tracked below must be the window's own cells, not those of the local data in
  // CreateList, which ends with that call.
  GUI_LIST_BOX_DATA *Data = ListBoxDataOf(List);
  // Starts with the selection in view: of 20 rows with 5 visible, selection 8 gives Top 8, while
  // 18 gives 15 so that the last page is full.
  if (!AllFit && Selected >= Visible) Data->Top = Selected < Count - Visible ? Selected : Count - Visible;
  SyncScrollBar(List, Data);
  Data->Flags |= 1u << GUI_LIST_END_MODE_SHIFT;
  Data->Selected = Selected;
  // Written directly instead of through SetHover, so opening the popup sends the owner no hover
  // notification.
  Data->Hover = Selected;
  Data->Owner = Owner;
  Data->Flags |= LIST_POPUP;
  Data->SavedFocus = gFocusWindow;
  Data->SavedCapture = SetCapture(List);
  // If tracking fails, the capture goes back first. Untrack then clears the popup bit, so
  // DestroyList skips the popup part and the owner hears nothing of a list that was not handed
  // out. The focus has not moved yet.
  if (EFI_ERROR(TrackWindowPointer(&Data->Owner)) || EFI_ERROR(TrackWindowPointer(&Data->SavedFocus)) ||
      EFI_ERROR(TrackWindowPointer(&Data->SavedCapture))) {
    SetCapture(Data->SavedCapture);
    Untrack(Data);
    Data->Owner = nullptr;
    DestroyWindow(List);
    return nullptr;
  }
  BringWindowToTop(List);
  if (!NoFocus) SetFocus(List);
  return List;
}

}  // namespace setup_gui

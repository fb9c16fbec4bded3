// The boot sequence page's windows over the boot-order model: keys, clicks and the wheel
// move the focus, Shift+Up/Down, '+'/'-' and Page Up/Down move the focused entry, and each
// move that changed the order is stored at once.
#include "front_end/boot_order_page.h"

#include "front_end/dashboard.h"
#include "library/debug.h"
#include "library/print.h"
#include "library/memory_allocation.h"
#include "front_end/front_end_state.h"
#include "front_end/root_window.h"
#include "front_end/session.h"
#include "setup_gui/gui_button.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_message.h"
#include "toolkit/control_common.h"
#include "toolkit/focus.h"
#include "toolkit/full_screen_page.h"
#include "toolkit/message.h"
#include "toolkit/paint.h"
#include "toolkit/pointer.h"
#include "toolkit/raster_window.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/utility_scale.h"
#include "toolkit/utility_string.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"
#include "toolkit/window_helpers.h"
#include "uefi/protocols/simple_text_in.h"

namespace setup_gui {
namespace {

// The ids with the 0xF80 prefix are looked up through LoadEasyText when they are needed, so no
// string is kept in this file.
constexpr UINT32 HELP_TEXT = 0xF803F, HELP_TITLE = 0xF8040, NO_DEVICE_TEXT = 0xF803E;
constexpr UINT32 THEME_RECT_CONTENT = 4;
constexpr INT32 DEFAULT_CONTENT[4] = {160, 200, 1600, 760};  // x, y, width, height
constexpr UINT32 COLOUR_FOCUSED_ROW = 98, COLOUR_FOCUS_FALLBACK = 52;
constexpr GUI_COLOUR LIST_TEXT_COLOUR = 0xFFFFFFFF;
constexpr UINT32 LUMA_MIN_DISTANCE = 1000;  // of 2550: text that stands out from its row
constexpr UINT32 PAGE_TITLE = 0xF8041;
constexpr GUI_COLOUR DROP_COLOUR = 0xFFFFD800;
constexpr UINT32 SCROLL_UP_IMAGE = 2346, SCROLL_DOWN_IMAGE = 2344;  // the hot image is the next id
// The title lives in the front-end state and not on OpenBootOrderPage's stack, because the frame
// is given its address as text reference and outlives that call.
CHAR16 (&mTitle)[DASHBOARD_TITLE_CHARS] = gFrontEndState.BootOrderTitle;

// The list's data must fit the fixed block a window has for class data. A new field that outgrows
// it stops the build here.
static_assert(sizeof(BOOT_ORDER_LIST_DATA) <= GUI_CLASS_DATA_SIZE);

// Serves two callers: the template in RegisterBootOrderClasses, which hands the data to
// BootOrderList, and the frame, which looks into its list child.
BOOT_ORDER_LIST_DATA *ListData(GUI_WINDOW *List) {
  return (BOOT_ORDER_LIST_DATA *)GetWindowClassData(List, GUI_CLASS_BOOT_ORDER_LIST);
}

BOOLEAN ShiftHeld(UINT64 State) { return (State & (EFI_LEFT_SHIFT_PRESSED | EFI_RIGHT_SHIFT_PRESSED)) != 0; }

// The up button while rows lie above the shown ones, the down button while rows remain below.
VOID ShowScrollButtons(GUI_WINDOW *List, const BOOT_ORDER_LIST_DATA *Data) {
  // The buttons are siblings of the list under the frame, so they are found by id through the
  // parent. They exist only when the frame found an arrow image; otherwise both lookups give NULL
  // and nothing is shown or hidden.
  GUI_WINDOW *Up = List->Parent != NULL ? FindChild(List->Parent, BOOT_ORDER_SCROLL_UP_ID) : NULL;
  GUI_WINDOW *Down = List->Parent != NULL ? FindChild(List->Parent, BOOT_ORDER_SCROLL_DOWN_ID) : NULL;
  const INT32 Count = Data->Model != NULL ? (INT32)Data->Model->Count : 0;
  if (Up != NULL) {
    ShowWindow(Up, Data->FirstVisible > 0);
  }
  if (Down != NULL) {
    // With 10 entries and 6 visible rows, FirstVisible 3 gives 9 < 10 and shows the button;
    // FirstVisible 4 gives 10 and hides it.
    ShowWindow(Down, Data->FirstVisible + Data->VisibleRows < Count);
  }
}

// Focuses a position inside the list and scrolls it into view. FALSE outside the list.
BOOLEAN FocusPosition(GUI_WINDOW *List, BOOT_ORDER_LIST_DATA *Data, INT32 Position) {
  // Count shrinks by one during a drag, so the last position is out of range until the entry is
  // dropped again.
  if (Data->Model == NULL || Position < 0 || Position >= (INT32)Data->Model->Count) {
    return FALSE;
  }
  Data->Focused = Position;
  if (Position < Data->FirstVisible) {
    Data->FirstVisible = Position;
  } else if (Data->VisibleRows > 0 && Position >= Data->FirstVisible + Data->VisibleRows) {
    // Scrolls just far enough to make the position the last visible row: with 6 visible rows from
    // 0, focusing position 6 gives FirstVisible 1, and rows 1 to 6 are shown.
    Data->FirstVisible = Position - Data->VisibleRows + 1;
  }
  InvalidateRect(List, NULL, FALSE);
  ShowScrollButtons(List, Data);
  return TRUE;
}

// Moves the focused entry one step and stores the order at once. Nothing happens without a model
// or without a focus, which is also the state during a drag.
VOID MoveFocusedEntry(GUI_WINDOW *List, BOOT_ORDER_LIST_DATA *Data, INT32 Delta) {
  if (Data->Model == NULL || Data->Focused < 0) {
    return;
  }
  INTN Position = MoveBootEntry(Data->Model, (UINTN)Data->Focused, Delta);
  // MoveBootEntry returns the old position at either end of the list and -1 in boot-now mode;
  // neither reaches the store. The comparison must come before FocusPosition, which overwrites
  // Focused with the new position.
  if (Position >= 0 && Position != Data->Focused && FocusPosition(List, Data, (INT32)Position)) {
    EFI_STATUS Status = StoreBootOrder(Data->Model);
    // EFI_NOT_STARTED only says that the order was unchanged, so it is not reported.
    if (EFI_ERROR(Status) && Status != EFI_NOT_STARTED) {
      DEBUG((DEBUG_ERROR, "Boot sequence page: order not stored (%r)\n", Status));
    }
  }
}

// A row's content: its number (Position + 1, none for -1; themes up to 30), the device
// icon and the name, in the paint's current colour.
VOID DrawBootRow(GUI_PAINT_CONTEXT *Pc, const SETUP_BOOT_ENTRY &Entry, INT32 Position, INT32 Top, INT32 Row) {
  INT32 X = ScaleX(8);
  if (!gThemeIdOver30) {
    if (Position >= 0) {
      CHAR16 Number[8];
      UnicodeSPrint(Number, sizeof(Number), u"%d", Position + 1);
      DrawText(Pc, X, Top + Row / 4, Number);
    }
    // The number column keeps its width even when no number is drawn, so the icon and name of a
    // dragged row line up with the rows below it.
    X += ScaleX(48);
  }
  GUI_IMAGE *Icon = GetThemeImageById(BootDeviceIconImage(Entry.DeviceType), FALSE);
  if (Icon != NULL) {
    DrawImageScaled(Pc, Icon, X, Top + 1, ScaleX(Icon->Width), Row - 2, GUI_ROP_BLEND);
    X += ScaleX(Icon->Width);
  }
  // One place more than the entry's name field, which may use all of its 80 characters without a
  // terminator.
  CHAR16 Name[SETUP_BOOT_NAME_LENGTH + 1];
  StringCopyN(Name, Entry.Name, SETUP_BOOT_NAME_LENGTH + 1);
  DrawText(Pc, X + ScaleX(56), Top + Row / 4, Name);
}

// Weighted brightness from 0 for black to 2550 for white; the top byte of the colour is ignored.
// DROP_COLOUR, for instance, gives 255 * 3 + 216 * 6 + 0 = 2061.
UINT32 Luma(GUI_COLOUR Colour) { return ((Colour >> 16) & 0xFF) * 3 + ((Colour >> 8) & 0xFF) * 6 + (Colour & 0xFF); }

// The focused row: theme colour 98 under the list's white text. A theme whose colour 98 is
// too close to that text (a light text colour, as in plain themes) gets the panels' focus
// highlight instead, under text that stands out from it.
VOID FocusedRowColours(GUI_COLOUR *Fill, GUI_COLOUR *Text) {
  *Fill = ThemeColour(COLOUR_FOCUSED_ROW);
  *Text = LIST_TEXT_COLOUR;
  const UINT32 A = Luma(*Fill), B = Luma(*Text);
  // The smaller value is subtracted from the larger because the values are unsigned and would
  // wrap. Against white text (2550) a grey of 0x80 has luma 1280 and distance 1270 and is kept; a
  // grey of 0xC0 has 1920 and distance 630 and is replaced.
  if ((A > B ? A - B : B - A) < LUMA_MIN_DISTANCE) {
    *Fill = ThemeColour(COLOUR_FOCUS_FALLBACK);
    *Text = ContrastingText(*Fill);
  }
}

// Draws in layers: the visible rows, then the drop line and the dragged row over them, and the
// help line last. Later drawing covers earlier drawing, so the order of these steps matters.
VOID PaintList(GUI_MESSAGE *Message, GUI_WINDOW *List, BOOT_ORDER_LIST_DATA *Data) {
  PAINT_SCOPE Paint(Message);
  if (!Paint) {
    return;
  }
  GUI_PAINT_CONTEXT *Pc = Paint.Get();
  GUI_RECT Box = ClientBox(List);
  SetPaintFont(Pc, 0, ScaleY(24), LIST_TEXT_COLOUR);
  GUI_COLOUR FocusFill, FocusText;
  FocusedRowColours(&FocusFill, &FocusText);
  CHAR16 Text[96];
  // Without entries the centred notice is all that is drawn; the help line about moving entries is
  // left out.
  if (Data->Model == NULL || Data->Model->Count == 0) {
    LoadEasyText(NO_DEVICE_TEXT, Text, 96);
    INT32 Size[2] = {0, 0};
    MeasureText(Pc, Text, Size);
    DrawText(Pc, (Box.Right - Size[0]) / 2, (Box.Bottom - Size[1]) / 2, Text);
    return;
  }
  const INT32 Row = ScaleY(BOOT_ORDER_ROW_HEIGHT);
  // Stops at the end of the list or of the visible rows, whichever comes first. VisibleRows is one
  // less than what fits, which leaves the strip at the bottom for the help line.
  for (INT32 Position = Data->FirstVisible;
       Position < (INT32)Data->Model->Count && Position < Data->FirstVisible + Data->VisibleRows; Position++) {
    INT32 Top = (Position - Data->FirstVisible) * Row;
    // A row is 1400 design units wide, or as wide as the client area where that is narrower.
    GUI_RECT Rect = {0, Top, ScaleX(1400) < Box.Right ? ScaleX(1400) : Box.Right, Top + Row};
    if (Position == Data->Focused) {
      FillRect(Pc, &Rect, FocusFill);
      SetPaintFontColour(Pc, FocusText);
    } else {
      SetPaintFontColour(Pc, LIST_TEXT_COLOUR);
    }
    // Order translates a position into an entry index, since the entries themselves stay where
    // they were collected. With Order 2, 0, 1 the top row draws Entries[2].
    DrawBootRow(Pc, Data->Model->Entries[Data->Model->Order[Position]], Position, Top, Row);
  }
  if (Data->Model->Dragged >= 0) {
    // Where the dragged entry would go: a line above that row (or below the last).
    INT32 At = Data->Drop >= 0 ? Data->Drop : (INT32)Data->Model->Count;
    // Four pixels centred on the boundary between two rows: FirstVisible 2, drop position 5 and a
    // row of 64 pixels put the line from 190 to 194.
    GUI_RECT Line = {0, (At - Data->FirstVisible) * Row - 2, ScaleX(1400) < Box.Right ? ScaleX(1400) : Box.Right,
                     (At - Data->FirstVisible) * Row + 2};
    FillRect(Pc, &Line, DROP_COLOUR);
    // The dragged entry follows the pointer, framed in the drop colour.
    const INT32 Top = Data->PointerY - Row / 2;
    // The row is centred on the pointer's y and is not aligned to the row grid, so it moves
    // smoothly with the pointer.
    GUI_RECT Dragged = {0, Top, Line.Right, Top + Row};
    FillRect(Pc, &Dragged, FocusFill);
    FrameRect(Pc, &Dragged, DROP_COLOUR);
    SetPaintFontColour(Pc, FocusText);
    // The dragged entry is taken directly by its index, because it is not in Order at this time;
    // -1 leaves out its number.
    DrawBootRow(Pc, Data->Model->Entries[Data->Model->Dragged], -1, Top, Row);
  }
  LoadEasyText(HELP_TEXT, Text, 96);
  SetPaintFontColour(Pc, LIST_TEXT_COLOUR);
  INT32 Size[2] = {0, 0};
  MeasureText(Pc, Text, Size);
  DrawText(Pc, (Box.Right - Size[0]) / 2, Box.Bottom - Size[1], Text);
}

// Handles the list window's messages with its class data already looked up. AnswerWith ends the
// handling of a message, while GUI_RESULT_PASS_TO_PARENT_CLASS lets the base class have it too.
// The model may be NULL after a failed allocation, so the cases test it before they use it.
UINT64 BootOrderList(GUI_MESSAGE *Message, GUI_WINDOW *List, BOOT_ORDER_LIST_DATA *Data) {
  switch (Message->Message) {
    case GUI_MSG_CREATE: {
      // Zero is a valid position, so "none" has to be set explicitly. This is done before the
      // allocation so that the values also hold when it fails.
      Data->Drop = -1;
      Data->Focused = -1;
      Data->FirstVisible = 0;
      // One row is given up for the help line. A list 760 pixels high with rows of 64 holds 11
      // rows and shows 10; a very low list still shows one.
      Data->VisibleRows = (List->Rect.Bottom - List->Rect.Top) / ScaleY(BOOT_ORDER_ROW_HEIGHT) - 1;
      if (Data->VisibleRows < 1) {
        Data->VisibleRows = 1;
      }
      // Without memory the window is still created, as a list with no model that paints the empty
      // notice and ignores moves.
      Data->Model = (BOOT_ORDER_MODEL *)AllocateZeroPool(sizeof(BOOT_ORDER_MODEL));
      if (Data->Model == NULL) {
        DEBUG((DEBUG_ERROR, "Boot sequence page: no memory for the list\n"));
        return GUI_RESULT_PASS_TO_PARENT_CLASS;
      }
      INTN Count = LoadBootOrderModel(Data->Model, GetWindowValue(List) != 0);
      // The loader returns a count or a status in the same signed value. EFI error codes have the
      // top bit set, so they read as negative here.
      if (Count < 0) {
        DEBUG((DEBUG_ERROR, "Boot sequence page: list not read (%r)\n", (EFI_STATUS)Count));
      }
      if (Data->Model->Count > 0) {
        Data->Focused = 0;
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_DESTROY:
      if (Data->Model != NULL) {
        // A drag may still be open when the page closes. The entry goes back to where it was taken
        // from, since StoreBootOrder writes only when the count equals the one collected. This has
        // to happen before the store, and the store before the model is freed.
        if (Data->Model->Dragged >= 0) {
          EndBootEntryDrag(Data->Model, (INTN)Data->Model->DragSource);
          SetCapture(Data->SavedCapture);
        }
        // Each move has already stored its result, so this normally finds nothing changed.
        StoreBootOrder(Data->Model);
        FreePool(Data->Model);
        Data->Model = NULL;
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_PAINT:
      PaintList(Message, List, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_KEY: {
      if (Data->Model == NULL || Data->Model->Count == 0) {
        return GUI_RESULT_PASS_TO_PARENT_CLASS;
      }
      const UINT32 Code = (UINT32)Message->Param1;
      // The low 16 bits hold the character and the bits above them the scan code. '+' and '-' are
      // therefore tested on the low half, and the named keys on the whole code.
      const CHAR16 Char = (CHAR16)(Code & 0xFFFF);
      const BOOLEAN Shift = ShiftHeld(Message->Param2);
      // -1 moves the entry towards the top of the list and +1 towards the end. Up and Down without
      // Shift give 0 here and move only the focus further down.
      const INT32 Move = (Code == GUI_KEY_UP && Shift) || Char == u'-' || Code == GUI_KEY_PAGE_UP       ? -1
                         : (Code == GUI_KEY_DOWN && Shift) || Char == u'+' || Code == GUI_KEY_PAGE_DOWN ? 1
                                                                                                        : 0;
      if (Move != 0) {
        // Boot-now entries keep their places.
        if (!Data->Model->BootNow) {
          // The move is posted with the position it was meant for, so the handler can tell whether
          // the focus has changed since. Delta passes through INT64 to keep its sign in the
          // unsigned parameter.
          PostMessage(List, BOOT_ORDER_MSG_MOVE, (UINT64)Data->Focused, (UINT64)(INT64)Move);
        }
      } else if (Code == GUI_KEY_UP || Code == GUI_KEY_DOWN) {
        // FocusPosition refuses positions outside the list, so the arrows stop at both ends and do
        // not wrap.
        FocusPosition(List, Data, Data->Focused + (Code == GUI_KEY_UP ? -1 : 1));
      } else if (Code == GUI_KEY_ENTER) {
        // Sent in both modes; the frame passes it on to an owner only for a boot-now list.
        PostMessage(List->Parent, GUI_MSG_CHILD_VALUE_CHANGED, BOOT_ORDER_LIST_ID, (UINT64)Data->Focused);
      } else {
        return GUI_RESULT_PASS_TO_PARENT_CLASS;
      }
      return AnswerWith(Message, 0);
    }
    case BOOT_ORDER_MSG_MOVE:
      // Drops a move whose entry no longer has the focus. If two moves up are posted for position
      // 3 before the first is handled, the first takes the focus to 2 and the second no longer
      // matches.
      if ((INT32)Message->Param1 == Data->Focused) {
        MoveFocusedEntry(List, Data, (INT32)(INT64)Message->Param2);
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_BUTTON1_DOWN: {
      INT32 Y = (INT32)(INT64)Message->Param2;
      // Turns the client y into a list position: FirstVisible 2, y 200 and rows of 64 pixels give
      // 2 + 3 = 5. FocusPosition then rejects a click below the last entry.
      const INT32 Position = Data->FirstVisible + Y / ScaleY(BOOT_ORDER_ROW_HEIGHT);
      SetFocus(List);
      if (Data->Model != NULL && Data->Model->BootNow) {
        // Boot-now entries do not move: a click chooses one.
        if (FocusPosition(List, Data, Position)) {
          PostMessage(List->Parent, GUI_MSG_CHILD_VALUE_CHANGED, BOOT_ORDER_LIST_ID, (UINT64)Data->Focused);
        }
        return AnswerWith(Message, 0);
      }
      // The focus is set first because it checks the position against the full count;
      // BeginBootEntryDrag then makes the list one shorter, and the last position would fail that
      // check.
      if (FocusPosition(List, Data, Position) && BeginBootEntryDrag(Data->Model, (UINTN)Position) >= 0) {
        // The entry is out of the order until it is dropped.
        Data->Focused = -1;
        // Starting at the entry's own position means that a click without any movement drops it
        // where it was, and the order stays unchanged.
        Data->Drop = Position;
        Data->PointerY = Y;
        // With the capture the list also gets the pointer messages from outside its area. The
        // previous holder is kept and gets the capture back when the drag ends.
        Data->SavedCapture = SetCapture(List);
      }
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_MOUSE_MOVE:
      if (Data->Model != NULL && Data->Model->Dragged >= 0) {
        const INT32 X = (INT32)(INT64)Message->Param1;
        const INT32 Y = (INT32)(INT64)Message->Param2;
        // BootDropPosition counts 64 per row in design units, so the screen y is scaled back
        // first. Left or right of the list the drop position becomes -1, which appends the entry
        // to the end when the button is released.
        INT32 Drop = X >= 0 && X < List->Rect.Right - List->Rect.Left
                         ? (INT32)BootDropPosition(Data->Model, (UINTN)Data->FirstVisible, UnscaleY(Y))
                         : -1;
        Data->Drop = Drop;
        Data->PointerY = Y;
        InvalidateRect(List, NULL, FALSE);  // the dragged row moved
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_BUTTON1_UP:
      if (Data->Model != NULL && Data->Model->Dragged >= 0) {
        // The entry must be back in the order before anything else here, because both the focus
        // check and the store need the full count.
        INTN Position = EndBootEntryDrag(Data->Model, Data->Drop);
        SetCapture(Data->SavedCapture);
        Data->SavedCapture = NULL;
        Data->Drop = -1;
        FocusPosition(List, Data, Position >= 0 ? (INT32)Position : (INT32)Data->Model->Count - 1);
        EFI_STATUS Status = StoreBootOrder(Data->Model);
        if (EFI_ERROR(Status) && Status != EFI_NOT_STARTED) {
          DEBUG((DEBUG_ERROR, "Boot sequence page: order not stored (%r)\n", Status));
        }
        InvalidateRect(List, NULL, FALSE);
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_COMMAND:
      // The arrows move the focus by one entry. The list scrolls only once the focus would leave
      // the visible rows.
      if ((UINT32)Message->Param1 == BOOT_ORDER_SCROLL_UP_ID || (UINT32)Message->Param1 == BOOT_ORDER_SCROLL_DOWN_ID) {
        FocusPosition(List, Data, Data->Focused + ((UINT32)Message->Param1 == BOOT_ORDER_SCROLL_UP_ID ? -1 : 1));
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_HELP:
      // The help text is about moving entries, so it is offered only where they can be moved, and
      // only while a message box handler is set.
      if (Data->Model != NULL && !Data->Model->BootNow && gRootMessageBox != NULL) {
        gRootMessageBox(HELP_TEXT, HELP_TITLE, 0);
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

// Adds the list, its scroll buttons and the routing between them and the page's owner to the
// full-screen page class. Messages it does not answer go on to that class.
UINT64 EFIAPI BootOrderFrameProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Frame = MessageWindow(Message);
  switch (Message->Message) {
    case GUI_MSG_CREATE: {
      // The parent class is called directly and not through the return value, so that it has
      // handled the creation before the children are added to the frame.
      UINT64 Result = CallParentClass(GUI_CLASS_BOOT_ORDER_FRAME, Message);
      GUI_RECT Content;
      // A missing theme rectangle and an empty or inverted one are treated alike: the default area
      // is scaled to the screen.
      if (EFI_ERROR(GetThemeRect(THEME_RECT_CONTENT, &Content)) || Content.Right <= Content.Left ||
          Content.Bottom <= Content.Top) {
        ScaleDesignRect(&Content, DEFAULT_CONTENT);
      }
      // Themes up to 30 with the scroll images get buttons above and below the list.
      GUI_IMAGE *Arrow = gThemeIdOver30 ? NULL : GetThemeImageById(SCROLL_DOWN_IMAGE, FALSE);
      if (Arrow != NULL) {
        // Makes room for a button with 8 pixels on either side of it. An arrow 24 pixels high
        // moves the list down by 40, and the upper button then takes the strip from 32 to 8 pixels
        // above the list.
        Content.Top += Arrow->Height + 16;
        Content.Bottom -= Arrow->Height + 16;
        Content.Left += 2 * Arrow->Width;
        Content.Right -= 2 * Arrow->Width;
      }
      GUI_WINDOW *List =
          CreateWindow(BOOT_ORDER_LIST_ID, Frame, Content.Left, Content.Top, Content.Right - Content.Left,
                       Content.Bottom - Content.Top, 0, GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE,
                       GUI_CLASS_BOOT_ORDER_LIST, NULL);
      if (List == NULL) {
        DEBUG((DEBUG_ERROR, "Boot sequence page: list window not created\n"));
        return Result;
      }
      if (Arrow != NULL) {
        const INT32 X = (Content.Left + Content.Right - Arrow->Width) / 2;
        // A failure is only logged: the keys still scroll the list, and ShowScrollButtons skips a
        // button that does not exist.
        if (CreateImageArrow(BOOT_ORDER_SCROLL_UP_ID, Frame, X, Content.Top - 8 - Arrow->Height, Arrow->Width,
                             Arrow->Height, SCROLL_UP_IMAGE, SCROLL_UP_IMAGE + 1, SCROLL_UP_IMAGE + 1) == NULL ||
            CreateImageArrow(BOOT_ORDER_SCROLL_DOWN_ID, Frame, X, Content.Bottom + 8, Arrow->Width, Arrow->Height,
                             SCROLL_DOWN_IMAGE, SCROLL_DOWN_IMAGE + 1, SCROLL_DOWN_IMAGE + 1) == NULL) {
          DEBUG((DEBUG_ERROR, "Boot sequence page: scroll buttons not created\n"));
        }
        // The list was filled before the buttons existed, so their visibility is set here for the
        // first time.
        ShowScrollButtons(List, ListData(List));
      }
      return Result;
    }
    case GUI_MSG_COMMAND:
      // The buttons are children of the frame, so their commands arrive here. The list keeps the
      // focus and scroll state and therefore does the work.
      if ((UINT32)Message->Param1 == BOOT_ORDER_SCROLL_UP_ID || (UINT32)Message->Param1 == BOOT_ORDER_SCROLL_DOWN_ID) {
        GUI_WINDOW *List = FindChild(Frame, BOOT_ORDER_LIST_ID);
        if (List != NULL) {
          SendMessage(List, GUI_MSG_COMMAND, Message->Param1, 0);
        }
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_CHILD_VALUE_CHANGED: {
      // A boot-now entry chosen: the page's owner hears which one.
      GUI_WINDOW *Owner = (GUI_WINDOW *)(UINTN)GetWindowUserData(Frame);
      GUI_WINDOW *List = FindChild(Frame, BOOT_ORDER_LIST_ID);
      BOOT_ORDER_LIST_DATA *Data = List != NULL ? ListData(List) : NULL;
      // The regular page has no owner in its user data and stops here, as does an owner window
      // that has been closed meanwhile. Boot-now entries cannot be moved, so the position passed
      // on is also the entry's index as collected.
      if ((UINT32)Message->Param1 == BOOT_ORDER_LIST_ID && Data != NULL && Data->Model != NULL &&
          Data->Model->BootNow && Owner != NULL && IsWindowAlive(Owner)) {
        PostMessage(Owner, GUI_MSG_CHILD_VALUE_CHANGED, BOOT_ORDER_FRAME_ID, Message->Param2);
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_DESTROY: {
      // The dashboard's boot rows show the order the page leaves behind.
      GUI_WINDOW *Panel =
          gEasyModePage != NULL ? FindChild(gEasyModePage, DASHBOARD_PANEL_ID_BASE + DASHBOARD_BOOT_SEQUENCE) : NULL;
      if (Panel != NULL) {
        // Posted and not sent, so the panel refreshes itself later and not in the middle of this
        // window's destruction.
        PostMessage(Panel, GUI_MSG_TEXTS_CHANGED, 0, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_ACTIVATE: {
      GUI_WINDOW *List = FindChild(Frame, BOOT_ORDER_LIST_ID);
      if (List != NULL) {
        // The list handles the keys, so it takes the focus whenever the frame is activated.
        SetFocus(List);
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

}  // namespace

EFI_STATUS RegisterBootOrderClasses() {
  // The frame class builds on the full-screen class and cannot be registered before it. This
  // counts as success, so success alone does not mean that the classes exist.
  if (GetClassProc(GUI_CLASS_FULL_SCREEN_PAGE) == InvalidClassProc) {
    return EFI_SUCCESS;  // registered with the full-screen page, when the page opens
  }
  if (GetClassProc(GUI_CLASS_BOOT_ORDER_FRAME) == BootOrderFrameProc) {
    return EFI_SUCCESS;
  }
  EFI_STATUS Status = RegisterClass(BootOrderFrameProc, GUI_CLASS_FULL_SCREEN_PAGE, 0, GUI_CLASS_BOOT_ORDER_FRAME);
  if (!EFI_ERROR(Status)) {
    // WindowDataProc wraps BootOrderList and uses ListData to find the data of the window a
    // message is for.
    Status = RegisterClass(WindowDataProc<BOOT_ORDER_LIST_DATA, ListData, BootOrderList>, GUI_CLASS_BASE,
                           sizeof(BOOT_ORDER_LIST_DATA), GUI_CLASS_BOOT_ORDER_LIST);
  }
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "Boot sequence page: classes not registered (%r)\n", Status));
  }
  return Status;
}

// The owner is attached after the page is open. That is early enough, since it is read only when
// the user chooses an entry.
GUI_WINDOW *OpenBootNowPage(GUI_WINDOW *Owner) {
  GUI_WINDOW *Frame = OpenBootOrderPage(TRUE);
  if (Frame != NULL) {
    SetWindowUserData(Frame, (UINT64)(UINTN)Owner);
  }
  return Frame;
}

GUI_WINDOW *OpenBootOrderPage(BOOLEAN BootNow) {
  // The second test covers the case where registration reports success because the full-screen
  // class is not there yet.
  if (EFI_ERROR(RegisterBootOrderClasses()) || GetClassProc(GUI_CLASS_BOOT_ORDER_FRAME) != BootOrderFrameProc) {
    return NULL;
  }
  GUI_WINDOW *Old = gRootWindow != NULL ? FindChild(gRootWindow, BOOT_ORDER_FRAME_ID) : NULL;
  if (Old != NULL) {
    // Only one page may exist at a time: the frame is found by its id, and the title buffer is
    // shared.
    DestroyWindow(Old);
  }
  LoadEasyText(PAGE_TITLE, mTitle, DASHBOARD_TITLE_CHARS);
  GUI_WINDOW *Frame = CreateWindow(BOOT_ORDER_FRAME_ID, gRootWindow, 0, 0, 1, 1, (GUI_TEXT_REF)(UINTN)mTitle,
                                   GUI_WINDOW_FLAG_VISIBLE,
                                   GUI_CLASS_BOOT_ORDER_FRAME, NULL);
  if (Frame == NULL) {
    DEBUG((DEBUG_ERROR, "Boot sequence page: frame not created\n"));
    return NULL;
  }
  GUI_WINDOW *List = FindChild(Frame, BOOT_ORDER_LIST_ID);
  if (List != NULL && BootNow) {
    // The list was filled at creation: fill it again as the boot-now list.
    BOOT_ORDER_LIST_DATA *Data = ListData(List);
    List->Value = 1;  // the boot-now mode, set without a value-change notice (that is a choice)
    if (Data->Model != NULL) {
      // Replaces the boot options loaded at creation. No entry has been moved yet, so nothing is
      // lost, but the new list may have another length and the focus is set again.
      LoadBootOrderModel(Data->Model, TRUE);
      Data->Focused = Data->Model->Count > 0 ? 0 : -1;
      ShowScrollButtons(List, Data);
    }
  }
  return Frame;
}

}  // namespace setup_gui

// The quick access windows over the quick access model. Each listed question is an option
// widget (fan questions re-apply their fan's settings after a change); the order editor and
// the group popup are modal.
#include "front_end/quick_access_windows.h"

#include "features/fan_page.h"
#include "front_end/dashboard.h"
#include "front_end/easy_mode_page.h"
#include "front_end/option_widget_window.h"
#include "front_end/root_window.h"
#include "front_end/settings.h"
#include "library/debug.h"
#include "setup_gui/gui_button.h"
#include "setup_gui/gui_class_ids.h"
#include "toolkit/control_common.h"
#include "toolkit/dialogs.h"
#include "toolkit/focus.h"
#include "toolkit/group_box.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/gui_image.h"
#include "toolkit/raster_blit.h"
#include "toolkit/host_services.h"
#include "toolkit/message.h"
#include "toolkit/paint.h"
#include "toolkit/pointer.h"
#include "toolkit/question_source.h"
#include "toolkit/raster_window.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/utility_scale.h"
#include "toolkit/utility_string.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"
#include "toolkit/window_helpers.h"

namespace setup_gui {
namespace {

// Turns lists of question ids into live option widgets, on a dashboard panel and in a group popup,
// and runs a drag editor for the panel's order. The panel rebuilds its widgets from the settings
// list whenever it is sized or asked to. The editor works on its own copy of the list, commits it
// while its window is destroyed and posts a rebuild request to its owner. Both modal windows
// follow one path: enter a singleton guard, create the window, run and destroy it, leave the
// guard. RegisterQuickAccessClasses supplies the two classes those windows are created with.
constexpr UINT32 CELL_COUNT_PANEL = 9;
constexpr UINT32 CELL_ID_RANGE_GROUP = 32;
constexpr UINT32 TITLE_QUICK_ACCESS = 0xF805C;
// Unscaled units; every use passes them through ScaleX or ScaleY first.
constexpr INT32 ORDER_CELL_WIDTH = 300, ORDER_CELL_HEIGHT = 80;
constexpr INT32 GROUP_ROW_WIDTH = 600, GROUP_ROW_HEIGHT = 72;
constexpr GUI_COLOUR SOURCE_COLOUR = 0xFF808080, DROP_COLOUR = 0xFF009898, CELL_FRAME_COLOUR = 0x40C0C0C0;
constexpr GUI_COLOUR DIALOG_COLOUR = 0xFF202830;
constexpr UINT32 DRAG_CURSOR_IMAGE = 1541, DRAG_IMAGE = 1636, DRAG_TEXT_CHARS = 9;
constexpr GUI_COLOUR DRAG_TEXT_COLOUR = 0xFFFFD800;
constexpr INT32 CURSOR_ARROW = 0, CURSOR_HAND = 1, CURSOR_DRAG = 11;
constexpr UINT32 GROUP_TABLE_LIMIT = 4096;  // UINT32s of the engine's group table walked at most

// Per-window state of the order editor. Order and Owner are filled in before the window exists,
// the rest while it handles its messages.
struct QUICK_ACCESS_ORDER_DATA {
  QUICK_ACCESS_ORDER Order;
  INT32 Hovered;
  // The cell a release would drop on, -1 for none; it is also painted in DROP_COLOUR.
  INT32 Drop;
  // Scaled cell size, set once on creation. Painting and hit testing both use it, so a click lands
  // on the cell that is drawn there.
  INT32 CellWidth;
  INT32 CellHeight;
  // What SetCapture answered when the drag began; FinishDrag hands it back.
  GUI_WINDOW *SavedCapture;
  GUI_WINDOW *Owner;  // tracked
  INT32 PointerX, PointerY;  // the last pointer position (client)
};

// Per-window state of the group popup: a plain copy of the group's ids, so a rebuild needs no
// second table walk.
struct QUICK_ACCESS_GROUP_DATA {
  UINT32 Ids[QUICK_ACCESS_MAX_ITEMS];
  UINT32 Count;
};

// Both structures are class data, so one that outgrows the limit stops the build here.
static_assert(sizeof(QUICK_ACCESS_ORDER_DATA) <= GUI_CLASS_DATA_SIZE && sizeof(QUICK_ACCESS_GROUP_DATA) <= GUI_CLASS_DATA_SIZE);

// ---- widgets ----

// The fan question's change hook: a fan's settings are applied again after the change.
VOID ReapplyFanSettings(SETUP_QUESTION_KEY Key, UINT64 FanId) {
  // FanId is the hook argument set in CreateQuickAccessCells, the upper half of the question's id:
  // 0x00030123 gives fan 3. It has at most 16 bits there, so the cast loses nothing.
  EFI_STATUS Status = ReapplyFanConfig((UINT16)FanId);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "Quick access: fan %x of question %x not applied again (%r)\n", (UINT32)FanId, Key, Status));
  }
}

// The engine names a fan question (answer 0 or more) by its prompt id.
BOOLEAN IsFanQuestion(UINT32 Id) {
  // The answer is read as signed because a negative one means "not a fan question" while 0 is a
  // valid match. The mask drops the upper half and the style bit, so 0x00038123 is asked about as
  // 0x0123. Without a host service the answer is FALSE.
  return gHostServices != NULL && gHostServices->HostSendCommand != NULL &&
         (INTN)gHostServices->HostSendCommand(SETUP_COMMAND_QUERY_FAN_QUESTION, Id & 0x7FFF) >= 0;
}

}  // namespace

GUI_WINDOW *CreateQuestionWidget(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height,
                                 SETUP_QUESTION_KEY Key, BOOLEAN Styled) {
  // Multiplying before dividing matters in integers: a width of 400 gives a label of 266, whereas
  // 2 / 3 alone would be 0.
  GUI_WINDOW *Widget =
      CreateOptionWidget(Id, Parent, Key, X, Y, Width, Height, Width * 2 / 3, Styled ? QUICK_ACCESS_STYLE_FLAG : 0);
  // A failure is only logged here; the caller gets the NULL and must test it before sending to the
  // widget.
  if (Widget == NULL) {
    DEBUG((DEBUG_ERROR, "Question widget %x not created\n", Id));
  }
  return Widget;
}

namespace {

// Looks up each possible cell id in turn and tolerates gaps, because a list position whose id was
// skipped has no widget. Count must therefore cover the highest position, not the number of
// widgets.
VOID DestroyCells(GUI_WINDOW *Parent, UINT32 Count) {
  for (UINT32 Index = 0; Index < Count; Index++) {
    GUI_WINDOW *Cell = FindChild(Parent, QUICK_ACCESS_CELL_ID_BASE + Index);
    if (Cell != NULL) {
      DestroyWindow(Cell);
    }
  }
}

// Creates the cells of Ids inside Area: QUICK_ACCESS_STATUS_RESET when the list was reset
// (the rebuild request is posted to Parent), else EFI_SUCCESS.
EFI_STATUS CreateQuickAccessCells(GUI_WINDOW *Parent, const UINT32 *Ids, UINTN IdCount, UINTN MaxCount,
                                  BOOLEAN InGroup, const GUI_RECT &Area, INT32 Width, INT32 Height) {
  QUICK_ACCESS_CELL Cells[QUICK_ACCESS_MAX_ITEMS];
  UINTN Count = 0;
  // Keeps the resolver inside the fixed Cells array whatever the caller asks for.
  if (MaxCount > QUICK_ACCESS_MAX_ITEMS) {
    MaxCount = QUICK_ACCESS_MAX_ITEMS;
  }
  EFI_STATUS Status = ResolveQuickAccessCells(Ids, IdCount, MaxCount, InGroup, Area.Left, Area.Top, Area.Right,
                                              Width, Height, Cells, &Count);
  // No cells were filled in, so nothing is created now. The request is posted, which lets the
  // current handler return before Parent builds again; the retry count in the model keeps this
  // from repeating endlessly.
  if (Status == QUICK_ACCESS_STATUS_RESET) {
    PostMessage(Parent, QUICK_ACCESS_MSG_REBUILD, 0, 0);
    return Status;
  }
  for (UINTN Index = 0; Index < Count; Index++) {
    // The widget id comes from the list position, not from Index: if position 1 was skipped, the
    // second widget still gets base + 2.
    GUI_WINDOW *Widget = CreateQuestionWidget(QUICK_ACCESS_CELL_ID_BASE + Cells[Index].Position, Parent, Cells[Index].X,
                                              Cells[Index].Y, Width, Height, Cells[Index].Key, Cells[Index].Styled);
    // Only fan questions get the hook. The fan number travels with it as the upper half of the id.
    if (Widget != NULL && IsFanQuestion(Cells[Index].Id)) {
      SendMessage(Widget, GUI_MSG_OPTION_SET_CHANGE_HOOK, (UINT64)(UINTN)ReapplyFanSettings, Cells[Index].Id >> 16);
    }
  }
  return EFI_SUCCESS;
}

// Rebuilds the panel from scratch. The old widgets go first, since the new ones reuse their ids.
VOID BuildPanelCells(GUI_WINDOW *Panel) {
  // All 15 positions are cleared although at most 9 cells are shown: with one id skipped, the
  // ninth cell can sit at position 9.
  DestroyCells(Panel, SETUP_QUICK_ACCESS_COUNT);
  if (gSettings == NULL) {
    return;
  }
  GUI_RECT Area = ClientBox(Panel);
  Area.Left += ScaleX(16);
  Area.Right -= ScaleX(16);
  // Keeps 56 units free at the top; the order button, 18 high from 10, ends at 28 and stays clear
  // of the cells.
  Area.Top += ScaleY(16 + 16 + 24);
  Area.Bottom -= ScaleY(16);
  // Three per row with the gaps between them.
  const INT32 Width = (Area.Right - Area.Left - 2 * ScaleX(QUICK_ACCESS_GAP)) / 3;
  // At most three rows are filled, so quarter-height cells leave one quarter for the gaps: 400
  // high gives cells of 100 and 100 left over. Across, 1000 wide with gaps of 16 gives (1000 - 32)
  // / 3 = 322, and three cells with two gaps take 998.
  const INT32 Height = (Area.Bottom - Area.Top) / 4;
  CreateQuickAccessCells(Panel, gSettings->QuickAccess, SETUP_QUICK_ACCESS_COUNT, CELL_COUNT_PANEL, FALSE, Area, Width,
                         Height);
}

}  // namespace

// Adds the order button and the cells to a dashboard panel. Messages that the parent class also
// needs are passed on after the panel's own work.
UINT64 QuickAccessPanel(GUI_MESSAGE *Message, GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data) {
  switch (Message->Message) {
    case GUI_MSG_CREATE: {
      GUI_WINDOW *Button = CreateImageArrow(QUICK_ACCESS_ORDER_BUTTON_ID, Panel, ScaleX(1320), ScaleY(10), ScaleX(18),
                                            ScaleY(18), 838, 839, 839);
      // The panel stays usable without the button; only the way into the editor is lost.
      if (Button == NULL) {
        DEBUG((DEBUG_ERROR, "Quick access panel: order button not created\n"));
      }
      Data->TitleId = TITLE_QUICK_ACCESS;
      // Posted to the panel itself, so the cells are built after creation has finished and not
      // from inside it.
      PostMessage(Panel, GUI_MSG_REQUEST_TAB_ORDER, 0, 0);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_REQUEST_TAB_ORDER:
    case QUICK_ACCESS_MSG_REBUILD:
      BuildPanelCells(Panel);
      return AnswerWith(Message, 0);
    // Cell sizes derive from the client box, so a new size needs new widgets.
    case GUI_MSG_SIZED:
      BuildPanelCells(Panel);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_COMMAND:
      if ((UINT32)Message->Param1 == QUICK_ACCESS_ORDER_BUTTON_ID) {
        // Returns only after the modal editor has closed. A changed order reaches this panel
        // afterwards as the posted rebuild request.
        OpenQuickAccessOrder(Panel);
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

namespace {

// ---- the order editor ----

QUICK_ACCESS_ORDER_DATA *OrderData(GUI_WINDOW *Editor) {
  return (QUICK_ACCESS_ORDER_DATA *)GetWindowClassData(Editor, GUI_CLASS_QUICK_ACCESS_ORDER);
}

// The grid of the editor and of the group popup: their dialog client rectangle, below the
// title.
GUI_RECT DialogGrid(GUI_WINDOW *Editor) {
  GUI_RECT Client = {};
  GetDialogClientRect(Editor, &Client);
  return Client;
}

// Cells are numbered row by row. With 3 columns and cells of 300 x 80, cell 7 is column 1, row 2,
// and covers 300..600 by 160..240 from the grid's corner. Cell must not be negative;
// InvalidateCell filters -1.
GUI_RECT OrderCellRect(GUI_WINDOW *Editor, const QUICK_ACCESS_ORDER_DATA *Data, INT32 Cell) {
  const GUI_RECT Grid = DialogGrid(Editor);
  const INT32 Column = Cell % (INT32)QUICK_ACCESS_ORDER_COLUMNS, Row = Cell / (INT32)QUICK_ACCESS_ORDER_COLUMNS;
  return {Grid.Left + Column * Data->CellWidth, Grid.Top + Row * Data->CellHeight,
          Grid.Left + (Column + 1) * Data->CellWidth, Grid.Top + (Row + 1) * Data->CellHeight};
}

// The cell under the pointer at (X, Y) of the editor's window (-1 none).
INT32 OrderCellAt(GUI_WINDOW *Editor, QUICK_ACCESS_ORDER_DATA *Data, UINT64 X, UINT64 Y) {
  // Pointer positions are relative to the window while the model counts from the grid's corner, so
  // the corner is subtracted. The casts through INT64 keep coordinates negative when the pointer
  // is left of or above the window.
  const GUI_RECT Grid = DialogGrid(Editor);
  return QuickAccessCellAt(&Data->Order, (INT32)(INT64)X - Grid.Left, (INT32)(INT64)Y - Grid.Top, Data->CellWidth,
                           Data->CellHeight);
}

// Accepts -1 as "no cell", which lets callers pass the old and new drop cell without testing them.
VOID InvalidateCell(GUI_WINDOW *Editor, const QUICK_ACCESS_ORDER_DATA *Data, INT32 Cell) {
  if (Cell >= 0) {
    GUI_RECT Rect = OrderCellRect(Editor, Data, Cell);
    InvalidateRect(Editor, &Rect, FALSE);
  }
}

// Only asks the modal loop to end. The window is destroyed afterwards by RunAndDestroy, and that
// is where the editor commits.
VOID CloseModal(GUI_WINDOW *Window) { PostMessage(Window, GUI_MSG_QUIT, 0, 0); }

// The drag image 1636: the cursor image 1541 with the dragged question's prompt (its first
// 9 characters and a ".") at its bottom right. NULL without a theme or the cursor image.
GUI_IMAGE *BuildDragImage(UINT32 Id) {
  GUI_IMAGE *Cursor = GetThemeImageById(DRAG_CURSOR_IMAGE, FALSE);
  GUI_IMAGE *Drag = GetThemeImageById(DRAG_IMAGE, TRUE);
  if (Cursor == NULL || Drag == NULL || Cursor->Pixels == NULL || Cursor->Width <= 0 || Cursor->Height <= 0) {
    DEBUG((DEBUG_ERROR, "Quick access: no drag image (no theme or cursor image)\n"));
    return NULL;
  }
  CHAR16 Prompt[81];
  // Bit 15 is a style flag and not part of the question's id, so it is cleared before the lookup.
  SessionQuestionSource()->GetPromptText(FindItemKey(Id & ~QUICK_ACCESS_STYLE_FLAG), Prompt, 81);
  // Nine characters, the dot and the terminator. "Fan Speed Control" becomes "Fan Speed."; a short
  // prompt gets the dot too, so "Boot" becomes "Boot.".
  CHAR16 Text[DRAG_TEXT_CHARS + 2];
  StringCopyN(Text, Prompt, DRAG_TEXT_CHARS + 1);
  StringAppendN(Text, u".", DRAG_TEXT_CHARS + 2);
  const GUI_FONT Font = MakeFont(ScaleY(24), DRAG_TEXT_COLOUR);
  INT32 Size[2] = {0, 0};
  MeasureTextWithFont(Text, &Font, Size);
  // Wide enough for cursor, gap and text side by side: 32 + 4 + 60 gives 96, and the text then
  // starts at 96 - 60 = 36, just past the gap.
  const INT32 Width = Cursor->Width + ScaleX(4) + Size[0], Height = Cursor->Height;
  // The same theme image serves every drag, so the pixels of the previous one are released before
  // it is set up at the new size.
  if (Drag->Pixels != NULL) {
    FreeImagePixels(Drag);
  }
  EFI_STATUS Status = InitImage(Drag, Width, Height);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "Quick access: drag image %dx%d not made (%r)\n", Width, Height, Status));
    return NULL;
  }
  Blit(Drag, Cursor, 0, 0, 0, 0, 0, 0, GUI_ROP_COPY, NULL);
  const GUI_RECT Clip = {0, 0, Width, Height};
  RenderText(Drag, Width - Size[0], Height - Size[1], Text, &Font, &Clip);
  return Drag;
}

// The arrow, the hand over a cell, the drag shape while dragging.
VOID ShowOrderCursor(const QUICK_ACCESS_ORDER_DATA *Data, INT32 Cell) {
  SetCursorShape(Data->Order.Dragged != 0 ? CURSOR_DRAG : Cell >= 0 ? CURSOR_HAND : CURSOR_ARROW);
}

// Ends a drag and undoes what the button press set up: capture, mouse confinement and drop mark.
// Call it only while a drag is on, because SavedCapture is meaningful only then. The move comes
// first, as it needs Drop before it is cleared.
VOID FinishDrag(GUI_WINDOW *Editor, QUICK_ACCESS_ORDER_DATA *Data) {
  if (Data->Order.Dragged != 0) {
    // A Drop of -1, with the pointer over no item, sends the item to the last cell.
    EndQuickAccessDrag(&Data->Order, Data->Drop);
  }
  SetCapture(Data->SavedCapture);
  Data->SavedCapture = NULL;
  SetMouseConfinement(NULL);
  Data->Drop = -1;
  InvalidateRect(Editor, NULL, FALSE);
}

// Drives the editor: a button press starts a drag, moves update the drop cell, and the release
// reorders the copy. The settings are touched only when the window is destroyed.
UINT64 QuickAccessOrder(GUI_MESSAGE *Message, GUI_WINDOW *Editor, QUICK_ACCESS_ORDER_DATA *Data) {
  switch (Message->Message) {
    case GUI_MSG_CREATE: {
      // The dialog class sets itself up first; its result is what creation answers below.
      CallParentClass(GUI_CLASS_QUICK_ACCESS_ORDER, Message);
      Data->CellWidth = ScaleX(ORDER_CELL_WIDTH);
      Data->CellHeight = ScaleY(ORDER_CELL_HEIGHT);
      // -1 means "none". Left at 0, these would mark the first cell as source and drop target.
      Data->Hovered = Data->Drop = -1;
      Data->Order.Source = -1;
      TrackWindowPointer(&Data->Owner);
      // A dialog of three by five cells under its title.
      const UINT64 Grid = (UINT64)(UINT32)(Data->CellWidth * (INT32)QUICK_ACCESS_ORDER_COLUMNS) |
                          (UINT64)(UINT32)(Data->CellHeight * (INT32)QUICK_ACCESS_ORDER_ROWS) << 32;
      // Width goes in the low 32 bits and height in the high 32: unscaled, 900 and 400. It is
      // built from the scaled cell size, so the client area holds whole cells without a rounding
      // remainder.
      EFI_STATUS Status = FitDialog(Editor, Grid);
      if (EFI_ERROR(Status)) {
        DEBUG((DEBUG_ERROR, "Quick access: order editor not fitted (%r)\n", Status));
      }
      return AnswerWith(Message, Message->Result);
    }
    case GUI_MSG_PAINT: {
      CallParentClass(GUI_CLASS_QUICK_ACCESS_ORDER, Message);  // the frame and the title
      PAINT_SCOPE Paint(Message);
      if (!Paint) {
        return AnswerWith(Message, 0);
      }
      GUI_PAINT_CONTEXT *Pc = Paint.Get();
      GUI_RECT Box = DialogGrid(Editor);
      FillRect(Pc, &Box, DIALOG_COLOUR);
      SetPaintFont(Pc, 0, ScaleY(22), 0xFFFFFFFF);
      // Only cells with an item are drawn; the rest of the grid stays plain background.
      for (INT32 Cell = 0; Cell < (INT32)Data->Order.Count; Cell++) {
        GUI_RECT Rect = OrderCellRect(Editor, Data, Cell);
        // The source colour wins when the item hovers over its own cell. A -1 in either field
        // matches no cell.
        if (Cell == Data->Order.Source || Cell == Data->Drop) {
          FillRect(Pc, &Rect, Cell == Data->Order.Source ? SOURCE_COLOUR : DROP_COLOUR);
        }
        FrameRect(Pc, &Rect, CELL_FRAME_COLOUR);
        CHAR16 Prompt[81];
        SessionQuestionSource()->GetPromptText(FindItemKey(Data->Order.Ids[Cell] & ~QUICK_ACCESS_STYLE_FLAG), Prompt,
                                               81);
        INT32 Size[2] = {0, 0};
        MeasureText(Pc, Prompt, Size);
        // Centres the prompt: in a cell from 0 to 300, a text 100 wide starts at 100.
        DrawText(Pc, (Rect.Left + Rect.Right - Size[0]) / 2, (Rect.Top + Rect.Bottom - Size[1]) / 2, Prompt);
      }
      // The drag image follows the pointer (the toolkit's cursor shape 11 is its own image).
      GUI_IMAGE *Drag = Data->Order.Dragged != 0 ? GetThemeImageById(DRAG_IMAGE, FALSE) : NULL;
      // There are no pixels if the drag image could not be made; the drag then works without a
      // picture. It is drawn last so that it lies over the cells.
      if (Drag != NULL && Drag->Pixels != NULL) {
        DrawImage(Pc, Drag, Data->PointerX, Data->PointerY, GUI_ROP_BLEND);
      }
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_MOUSE_MOVE: {
      INT32 Cell = OrderCellAt(Editor, Data, Message->Param1, Message->Param2);
      // The old drop cell is invalidated before Drop is overwritten, otherwise its mark would stay
      // on screen.
      if (Data->Order.Dragged != 0 && Cell != Data->Drop) {
        InvalidateCell(Editor, Data, Data->Drop);
        Data->Drop = Cell;
        InvalidateCell(Editor, Data, Cell);
      }
      Data->PointerX = (INT32)(INT64)Message->Param1;
      Data->PointerY = (INT32)(INT64)Message->Param2;
      if (Data->Order.Dragged != 0) {
        // The image can overlap several cells at both its old and new place, so the whole editor
        // is repainted.
        InvalidateRect(Editor, NULL, FALSE);  // the drag image moved
      }
      Data->Hovered = Cell;
      ShowOrderCursor(Data, Cell);
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_BUTTON1_DOWN: {
      INT32 Cell = OrderCellAt(Editor, Data, Message->Param1, Message->Param2);
      // A press outside the items starts nothing and leaves capture and confinement alone.
      if (BeginQuickAccessDrag(&Data->Order, Cell)) {
        // With the capture, moves and the release keep coming to the editor during the drag.
        Data->SavedCapture = SetCapture(Editor);
        // Starting on the source means a click without movement drops the item where it was, and
        // nothing changes.
        Data->Drop = Cell;
        Data->PointerX = (INT32)(INT64)Message->Param1;
        Data->PointerY = (INT32)(INT64)Message->Param2;
        BuildDragImage(Data->Order.Dragged);
        ShowOrderCursor(Data, Cell);
        GUI_RECT Screen;
        GUI_RECT Client = ClientBox(Editor);
        // The confinement is given in screen coordinates, hence the conversion from the client
        // box.
        ClientRectToScreen(Editor, &Client, &Screen);
        SetMouseConfinement(&Screen);
        InvalidateRect(Editor, NULL, FALSE);
      }
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_BUTTON1_UP:
      // A release without a drag must not reach FinishDrag, which would replace the current
      // capture with NULL.
      if (Data->Order.Dragged != 0) {
        FinishDrag(Editor, Data);
        ShowOrderCursor(Data, OrderCellAt(Editor, Data, Message->Param1, Message->Param2));
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_ACTIVATE:
      SetFocus(Editor);
      return AnswerWith(Message, 0);
    case GUI_MSG_KEY: {
      const UINT32 Code = (UINT32)Message->Param1;
      // Both keys keep the edited order; neither cancels, since the commit happens on destruction
      // however the editor is closed.
      if (Code == GUI_KEY_ESC || Code == GUI_KEY_ENTER) {
        CloseModal(Editor);
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_CLOSE_REQUEST:
      CloseModal(Editor);
      return AnswerWith(Message, 0);
    case GUI_MSG_DESTROY:
      // A drag still in progress is completed first. This gives back the capture and confinement
      // and puts the item in place before the commit reads the order.
      if (Data->Order.Dragged != 0) {
        FinishDrag(Editor, Data);
      }
      // The commit is evaluated first, so the settings are updated even when the owner is gone;
      // only the rebuild request depends on the owner.
      if (CommitQuickAccessOrder(&Data->Order) && Data->Owner != NULL) {
        PostMessage(Data->Owner, QUICK_ACCESS_MSG_REBUILD, 0, 0);
      }
      UntrackWindowPointer(&Data->Owner);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

// ---- the group popup ----

QUICK_ACCESS_GROUP_DATA *GroupData(GUI_WINDOW *Popup) {
  return (QUICK_ACCESS_GROUP_DATA *)GetWindowClassData(Popup, GUI_CLASS_QUICK_ACCESS_GROUP);
}

// Recreates the popup's widgets and focuses the first one. The area is exactly one row wide, which
// makes the layout a single column.
VOID BuildGroupCells(GUI_WINDOW *Popup, QUICK_ACCESS_GROUP_DATA *Data) {
  DestroyCells(Popup, CELL_ID_RANGE_GROUP);
  GUI_RECT Area = DialogGrid(Popup);  // the dialog's client rectangle
  // TRUE marks a group, so an id that does not resolve leaves the settings list alone.
  CreateQuickAccessCells(Popup, Data->Ids, Data->Count, QUICK_ACCESS_MAX_ITEMS, TRUE, Area, ScaleX(GROUP_ROW_WIDTH),
                         ScaleY(GROUP_ROW_HEIGHT));
  GUI_WINDOW *First = FindChild(Popup, QUICK_ACCESS_CELL_ID_BASE);
  // Position 0 may have no widget if its id was skipped; RunAndDestroy then focuses the popup
  // itself.
  if (First != NULL) {
    SetFocus(First);
  }
}

UINT64 QuickAccessGroup(GUI_MESSAGE *Message, GUI_WINDOW *Popup, QUICK_ACCESS_GROUP_DATA *Data) {
  switch (Message->Message) {
    case GUI_MSG_CREATE: {
      CallParentClass(GUI_CLASS_QUICK_ACCESS_GROUP, Message);
      // One column of rows under the title, 16 units apart.
      const INT32 Rows = (INT32)Data->Count;
      // Three rows take 3 * 72 + 2 * 16 = 248 units. Rows is at least 1, because
      // CreateQuickAccessGroup refuses an empty group.
      const UINT64 Client = (UINT64)(UINT32)ScaleX(GROUP_ROW_WIDTH) |
                            (UINT64)(UINT32)ScaleY(Rows * GROUP_ROW_HEIGHT + (Rows - 1) * (INT32)QUICK_ACCESS_GAP) << 32;
      EFI_STATUS Status = FitDialog(Popup, Client);
      if (EFI_ERROR(Status)) {
        DEBUG((DEBUG_ERROR, "Quick access: group popup not fitted (%r)\n", Status));
      }
      // Comes after the fitting, since the cells are laid out in the dialog's final client
      // rectangle.
      BuildGroupCells(Popup, Data);
      return AnswerWith(Message, Message->Result);
    }
    // Arrives when resolving answered a reset, in which case the popup has no cells yet.
    case QUICK_ACCESS_MSG_REBUILD:
      BuildGroupCells(Popup, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_PAINT: {
      CallParentClass(GUI_CLASS_QUICK_ACCESS_GROUP, Message);  // the frame and the title
      PAINT_SCOPE Paint(Message);
      if (Paint) {
        GUI_RECT Box = DialogGrid(Popup);
        FillRect(Paint.Get(), &Box, DIALOG_COLOUR);
      }
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_KEY:
      if ((UINT32)Message->Param1 == GUI_KEY_ESC) {
        CloseModal(Popup);
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_CLOSE_REQUEST:
      CloseModal(Popup);
      return AnswerWith(Message, 0);
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

// A centred window of Class over the root, brought to the top with the focus.
GUI_WINDOW *CreateCentred(UINT32 Id, UINT16 Class, INT32 Width, INT32 Height, GUI_TEXT_REF Text, VOID *Init) {
  // On a screen 1920 wide, a window of 900 starts at 510.
  INT32 X = ((INT32)ScreenWidth(gCurrentScreenSize) - Width) / 2;
  INT32 Y = ((INT32)ScreenHeight(gCurrentScreenSize) - Height) / 2;
  // Text is either a prompt id or a string pointer cast to the reference type: the popup passes
  // the first, the editor the second.
  GUI_WINDOW *Window = CreateWindow(Id, gRootWindow, X, Y, Width, Height, Text,
                                    GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE, Class, Init);
  if (Window == NULL) {
    DEBUG((DEBUG_ERROR, "Quick access: window %x not created\n", Id));
    return NULL;
  }
  BringWindowToTop(Window);
  return Window;
}

// Runs Window modally with the focus inside it, destroys it and gives the focus back.
VOID RunAndDestroy(GUI_WINDOW *Window) {
  GUI_WINDOW *Focus = GetFocus();
  // A window that has a first cell has already placed the focus there, so it is not moved.
  if (FindChild(Window, QUICK_ACCESS_CELL_ID_BASE) == NULL) {
    SetFocus(Window);
  }
  RunModal(Window);
  // The window may already be gone when the loop ends. Otherwise it is destroyed here, which
  // triggers the editor's commit.
  if (IsWindowAlive(Window)) {
    DestroyWindow(Window);
  }
  // The earlier focus window can disappear during the modal run, so it is checked before use.
  if (Focus != NULL && IsWindowAlive(Focus)) {
    SetFocus(Focus);
  }
}

CHAR16 mOrderTitle[] = u"Quick Access Order";
CHAR16 mNoGroup[] = u"Not support yet";

}  // namespace

// Walks a table of records, each a key, its ids and a 0, with another 0 where the next key would
// be. In 5, 0x101, 0x102, 0, 7, 0x201, 0, 0 the key 7 is found at index 4 and gives one id. Ids
// needs room for QUICK_ACCESS_MAX_ITEMS. The first match counts; a key of 0 never matches, and an
// empty group answers 0 like a missing one.
UINT32 FindQuickAccessGroup(UINT32 Key, UINT32 *Ids) {
  const UINT32 *Table = NULL;
  if (gHostServices == NULL || gHostServices->HostGetTable == NULL ||
      EFI_ERROR(gHostServices->HostGetTable(SETUP_TABLE_QUICK_ACCESS_GROUPS, (VOID **)&Table)) || Table == NULL) {
    return 0;
  }
  UINT32 At = 0;
  while (At < GROUP_TABLE_LIMIT && Table[At] != 0) {
    // Remembered now because At moves on to the ids.
    const BOOLEAN Match = Table[At] == Key;
    At++;
    UINT32 Count = 0;
    while (At < GROUP_TABLE_LIMIT && Table[At] != 0) {
      // Ids beyond the maximum are dropped, but the walk goes on to the end of the list.
      if (Match && Count < QUICK_ACCESS_MAX_ITEMS) {
        Ids[Count++] = Table[At];
      }
      At++;
    }
    At++;  // the list's end
    if (Match) {
      return Count;
    }
  }
  return 0;
}

GUI_WINDOW *CreateQuickAccessGroup(UINT32 Key) {
  QUICK_ACCESS_GROUP_DATA Group = {};
  Group.Count = FindQuickAccessGroup(Key, Group.Ids);
  // Nothing is allocated for an unknown or empty group; the caller sees the same NULL as for a
  // failed allocation.
  VOID *Init = Group.Count != 0 ? AllocClassInitData(GUI_CLASS_QUICK_ACCESS_GROUP) : NULL;
  if (Init == NULL) {
    return NULL;
  }
  *(QUICK_ACCESS_GROUP_DATA *)GetClassData(Init, GUI_CLASS_QUICK_ACCESS_GROUP) = Group;
  INT32 Height = ScaleY((INT32)Group.Count * GROUP_ROW_HEIGHT + ((INT32)Group.Count - 1) * (INT32)QUICK_ACCESS_GAP);
  GUI_WINDOW *Popup =
      CreateCentred(QUICK_ACCESS_GROUP_ID, GUI_CLASS_QUICK_ACCESS_GROUP, ScaleX(GROUP_ROW_WIDTH), Height, Key & 0x7FFF, Init);
  // The init block belongs to this function and is released whether or not the popup was made.
  FreeClassInitData(Init);
  return Popup;
}

EFI_STATUS ShowQuickAccessGroup(UINT32 Key) {
  UINT32 Ids[QUICK_ACCESS_MAX_ITEMS];
  // Checked before the guard is entered, so the message box needs no clean-up. The ids are
  // discarded; creating the popup looks them up again.
  if (FindQuickAccessGroup(Key, Ids) == 0) {
    if (gRootTextBox != NULL) {
      gRootTextBox(mNoGroup, TITLE_QUICK_ACCESS, 3);
    }
    return EFI_NOT_FOUND;
  }
  if (!TryEnterSingleton(QUICK_ACCESS_GROUP_ID)) {
    return EFI_ALREADY_STARTED;
  }
  GUI_WINDOW *Popup = CreateQuickAccessGroup(Key);
  if (Popup != NULL) {
    RunAndDestroy(Popup);
  }
  // Left on failure too, otherwise every later call would answer EFI_ALREADY_STARTED.
  LeaveSingleton(QUICK_ACCESS_GROUP_ID);
  // Popup is destroyed by now and may only be compared with NULL.
  return Popup != NULL ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

GUI_WINDOW *CreateQuickAccessOrder(GUI_WINDOW *Owner) {
  VOID *Init = AllocClassInitData(GUI_CLASS_QUICK_ACCESS_ORDER);
  if (Init == NULL) {
    DEBUG((DEBUG_ERROR, "Quick access: no memory for the order editor\n"));
    return NULL;
  }
  QUICK_ACCESS_ORDER_DATA *Data = (QUICK_ACCESS_ORDER_DATA *)GetClassData(Init, GUI_CLASS_QUICK_ACCESS_ORDER);
  // Filled before the window is created, so the first paint already has the items.
  PrepareQuickAccessOrder(&Data->Order);
  Data->Owner = Owner;
  GUI_WINDOW *Editor = CreateCentred(QUICK_ACCESS_ORDER_ID, GUI_CLASS_QUICK_ACCESS_ORDER,
                                     ScaleX(ORDER_CELL_WIDTH * (INT32)QUICK_ACCESS_ORDER_COLUMNS),
                                     ScaleY(ORDER_CELL_HEIGHT * (INT32)QUICK_ACCESS_ORDER_ROWS),
                                     (GUI_TEXT_REF)(UINTN)mOrderTitle, Init);
  FreeClassInitData(Init);
  return Editor;
}

EFI_STATUS OpenQuickAccessOrder(GUI_WINDOW *Owner) {
  if (!TryEnterSingleton(QUICK_ACCESS_ORDER_ID)) {
    return EFI_ALREADY_STARTED;
  }
  GUI_WINDOW *Editor = CreateQuickAccessOrder(Owner);
  if (Editor != NULL) {
    RunAndDestroy(Editor);
  }
  // Runs on both paths, so a failed creation does not block the next attempt.
  LeaveSingleton(QUICK_ACCESS_ORDER_ID);
  return Editor != NULL ? EFI_SUCCESS : EFI_OUT_OF_RESOURCES;
}

EFI_STATUS RegisterQuickAccessClasses() {
  EFI_STATUS Status =
      RegisterClass(WindowDataProc<QUICK_ACCESS_ORDER_DATA, OrderData, QuickAccessOrder>, GUI_CLASS_DIALOG,
                    sizeof(QUICK_ACCESS_ORDER_DATA), GUI_CLASS_QUICK_ACCESS_ORDER);
  // The popup's class is tried only after the editor's succeeded. Both derive from the dialog
  // class, which is what their CallParentClass calls reach for the frame and title.
  if (!EFI_ERROR(Status)) {
    Status = RegisterClass(WindowDataProc<QUICK_ACCESS_GROUP_DATA, GroupData, QuickAccessGroup>, GUI_CLASS_DIALOG,
                           sizeof(QUICK_ACCESS_GROUP_DATA), GUI_CLASS_QUICK_ACCESS_GROUP);
  }
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "Quick access: classes not registered (%r)\n", Status));
  }
  return Status;
}

}  // namespace setup_gui

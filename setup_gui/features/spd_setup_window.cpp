// The SPD setup window: four grid panels (names, header with the tick boxes, cells, bottom
// with the copy-source boxes and "Set" buttons), two scroll bars, the profile file buttons
// and the performance-index chart, over the SPD model. The model holds the values; the
// child windows show them and report the user's changes back.
#include "features/feature_page_common.h"
#include "features/features_state.h"
#include "features/feature_windows.h"
#include "features/spd_setup_window.h"

#include "features/feature_dialogs.h"
#include "features/spd_setup.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/print.h"
#include "library/strings.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_controls.h"
#include "setup_gui/gui_message.h"
#include "toolkit/check_box.h"
#include "toolkit/combo_box.h"
#include "toolkit/control_common.h"
#include "toolkit/focus.h"
#include "toolkit/gui_image.h"
#include "toolkit/host_services.h"
#include "toolkit/image_draw.h"
#include "toolkit/image_transform.h"
#include "toolkit/message.h"
#include "toolkit/numeric_edit.h"
#include "toolkit/paint.h"
#include "toolkit/raster_blit.h"
#include "toolkit/raster_fill.h"
#include "toolkit/raster_window.h"
#include "toolkit/scroll_bar.h"
#include "toolkit/skin_button.h"
#include "toolkit/text.h"
#include "toolkit/text_helpers.h"
#include "toolkit/theme.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"
#include "toolkit/window_helpers.h"

namespace setup_gui {

// Child controls, their panels, the window procedure and the model form one loop. A control in a
// panel notifies that panel, which posts a copy to the SPD window. SpdSetupProc hands it to
// ChildNotice, the model is changed, and SyncChildren or TakeCell brings the controls back to the
// model's values. Cursor keys reach the model through SpdSetupKey instead, and read-only values
// are painted straight from it. While the model's Writing flag is set, keys and notices do not
// touch the model. Classes must be registered first, because the cells take their dynamic class id
// as they are built.
UINT16 &gSpdValueCellClassId = gFeaturesState.SpdValueCellClassId;

namespace feature_page {

namespace {

// Controls are 118 units wide in this 120-unit pitch, and nine columns fill GRID_W exactly: 9 *
// 120 = 1080. Change the three constants together, since the scroll range counts whole columns.
constexpr INT32 COLUMN_W = 120;  // design units per column
constexpr INT32 ROW_H = 30;
constexpr INT32 GRID_W = 1080;
constexpr INT32 VISIBLE_COLUMNS = 9;
// Sent by Scroll to the panels with signed deltas widened to 64 bits. Each panel applies the parts
// that its ScrollFlags allow.
constexpr UINT32 PANEL_MOVE = 65636;  // Param1 dx, Param2 dy (pixels)
constexpr UINT8 MOVE_X = 1, MOVE_Y = 2;
constexpr GUI_COLOUR RANK_COLOURS[] = {0xFFFFD800, 0xFFFFDC64, 0xFFFFE696};
constexpr GUI_COLOUR COLOUR_OTHER_RANK = 0xFFA0A0A0;
constexpr GUI_COLOUR COLOUR_AXIS = 0xFFE0E0E0;
constexpr UINTN THEME_ROW_COLOURS = 18;   // a pair: even rows the low half, odd rows the high half
constexpr UINTN THEME_LABEL_COLOUR = 19;  // the bar names of the three best profiles
// Rank 0 takes image 808, rank 2 takes 810, and rank 7 is held to 811.
constexpr UINT32 THEME_BAR_IMAGE = 808;   // + rank; 811 for every rank from 3
constexpr INT32 BAR_W = 12;

// Allocated zeroed when the window is created and reached through its UserData. Panels keep
// pointers into it, so its address must not change while they exist. The zeroed start puts the
// cursor and both scroll positions at 0.
struct SPD_SETUP_WINDOW {
  SPD_SETUP_MODEL Model;
  UINT32 Column;  // the keyboard cursor: column and item
  UINT32 Item;
  INT32 ScrollColumns;  // scroll positions in columns and rows
  INT32 ScrollRows;
  BOOLEAN IgnoreFirstSource[SPD_COLUMN_MAX];
  GUI_TEXT_REF SourceItems[SPD_COLUMN_MAX + 1];
};

using SPD_PANEL_PAINT = VOID (*)(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Panel, SPD_SETUP_WINDOW *W);

// Class data of one grid panel. Owner is the window that receives the forwarded notices, Data the
// state that Paint draws from. Paint may be NULL, as for the bottom panel, which then shows just
// its background.
struct SPD_PANEL_DATA {
  SPD_PANEL_PAINT Paint;
  GUI_WINDOW *Owner;
  SPD_SETUP_WINDOW *Data;
  UINT8 ScrollFlags;  // how the panel's children follow the scroll bars
  UINT8 Reserved[7];
};

BOOLEAN Styled() { return gThemeIdOver20; }
// The plain layout moves the grid down by 64 units and shortens it by 60.
INT32 GridTop() { return Styled() ? 184 : 248; }
// Height and row count belong together: 22 rows of 30 units make 660, and 20 rows make 600. The
// vertical scroll range is computed from VisibleRows, so a change to one needs the other.
INT32 GridHeight() { return Styled() ? 660 : 600; }
INT32 VisibleRows() { return Styled() ? 22 : 20; }

// The id is checked before the state is read, so a window of another kind yields NULL instead of
// foreign data taken for an SPD_SETUP_WINDOW.
SPD_SETUP_WINDOW *SpdWindowOf(GUI_WINDOW *Window) {
  return Window != NULL && Window->Id == SPD_SETUP_WINDOW_ID ? StateOf<SPD_SETUP_WINDOW>(Window) : NULL;
}

SPD_PANEL_DATA *PanelOf(GUI_WINDOW *Panel) {
  return (SPD_PANEL_DATA *)GetWindowClassData(Panel, GUI_CLASS_SPD_GRID_PANEL);
}

// The item sits in bits 8 to 15 and the column in bits 0 to 7, so column 5 of item 2 is
// SPD_CELL_ID + 0x205. Cell notices, cell keys and ValueColour take the id apart again, so the
// layout must stay the same in all of them.
UINT32 CellId(UINT32 Column, UINT32 Item) { return SPD_CELL_ID + Item * 256 + Column; }

// ---- Painting ----

// The theme's pair of row colours; 0 when it has none.
UINT64 RowColours() { return gActiveTheme != NULL ? (UINT64)GetThemeMetric(THEME_ROW_COLOURS, 0) : 0; }

// Row m's background across Width, in the pair's colour for even or odd rows.
VOID PaintRowBackground(GUI_PAINT_CONTEXT *Pc, UINT64 Pair, UINT32 m, INT32 Y, INT32 Width) {
  // Without a pair the panel colour already laid down by PaintPanel stays visible.
  if (Pair == 0) return;
  GUI_RECT Row = {0, Y, Width, Y + ScaleY(ROW_H)};
  FillRect(Pc, &Row, (m & 1) != 0 ? (GUI_COLOUR)(Pair >> 32) : (GUI_COLOUR)Pair);
}

// The window itself holds the focus while its own keys move the cursor (column, item).
BOOLEAN KeyCursorAt(GUI_WINDOW *Owner, const SPD_SETUP_WINDOW *W, UINT32 Column, UINT32 Item) {
  // Focus on the window itself is what makes the cursor visible. Once a child control takes the
  // focus, this is false for every cell.
  return Owner != NULL && gFocusWindow == Owner && W->Column == Column && W->Item == Item;
}

// Picks the highlight for a painted value. The cursor's own cell comes first. Otherwise a focused
// tick or source box lights its whole column, and a focused cell window lights its whole row. With
// the focus on column 2, item 3, the read-only values of item 3 are highlighted in all columns.
GUI_COLOUR ValueColour(GUI_WINDOW *Owner, const SPD_SETUP_WINDOW *W, UINT32 Column, UINT32 Item) {
  GUI_WINDOW *Focus = gFocusWindow;
  if (KeyCursorAt(Owner, W, Column, Item)) return ThemeColour(102);
  // The owner is left out because its focus means cursor mode, which the test above has settled
  // for this cell.
  if (Focus != NULL && Focus != Owner) {
    const UINT32 Id = Focus->Id;
    if (Id == SPD_TICK_ID + Column || Id == SPD_SOURCE_ID + Column) return ThemeColour(102);
    if ((Id & 0xFFFF0000) == SPD_CELL_ID && ((Id >> 8) & 0xFF) == Item) return ThemeColour(102);
  }
  return ThemeColour(91);
}

VOID PaintNames(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Panel, SPD_SETUP_WINDOW *W) {
  const SPD_SETUP_MODEL *M = &W->Model;
  SetPaintFont(Pc, 0, ScaleY(20), ThemeColour(91));
  const UINT64 Pair = RowColours();
  for (UINT32 m = 0; m < M->Items; m++) {
    INT32 Size[2] = {0, 0};
    MeasureText(Pc, M->Item[m].Name, Size);
    // The panel's own origin stays put and the scroll position is subtracted instead: item 5 with
    // three rows scrolled away lands at 2 * 30 = 60 units, and item 0 at -90, above the panel.
    const INT32 Y = ScaleY(ROW_H * ((INT32)m - W->ScrollRows));
    PaintRowBackground(Pc, Pair, m, Y, ScaleX(150));
    // The keyboard cursor's row names itself in the focus colour.
    SetPaintFontColour(Pc, KeyCursorAt(PanelOf(Panel)->Owner, W, W->Column, m) ? ThemeColour(102) : ThemeColour(91));
    // Names are right-aligned, ending 4 units before the panel's right edge, and centred
    // vertically in the row by their measured height.
    DrawText(Pc, ScaleX(150) - Size[0] - ScaleX(4), Y + (ScaleY(ROW_H) - Size[1]) / 2, M->Item[m].Name);
    DrawLine(Pc, 0, Y + ScaleY(ROW_H) - 1, ScaleX(150), Y + ScaleY(ROW_H) - 1, COLOUR_GRID);
  }
}

VOID PaintCells(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Panel, SPD_SETUP_WINDOW *W) {
  const SPD_SETUP_MODEL *M = &W->Model;
  SetPaintFont(Pc, 0, ScaleY(20), ThemeColour(91));
  GUI_WINDOW *Owner = PanelOf(Panel)->Owner;
  const UINT64 Pair = RowColours();
  for (UINT32 m = 0; m < M->Items; m++) {
    const INT32 Y = ScaleY(ROW_H * ((INT32)m - W->ScrollRows));
    PaintRowBackground(Pc, Pair, m, Y, ScaleX(GRID_W));
    DrawLine(Pc, 0, Y + ScaleY(ROW_H) - 1, ScaleX(GRID_W), Y + ScaleY(ROW_H) - 1, COLOUR_GRID);
    for (UINT32 k = 0; k < M->Columns; k++) {
      if (SpdColumnWritable(M, k)) continue;  // its cells are windows
      // A value of 0 means the profile has none for this item, so the dash stays.
      CHAR16 Text[32] = u"-";
      const UINT64 V = M->Column[k].Value[m];
      // FormatDecimal gets the buffer's size in characters, while the UnicodeSPrint calls of the
      // chart get theirs in bytes.
      if (V != 0) FormatDecimal(Text, sizeof(Text) / sizeof(Text[0]), (INT64)V, (UINT32)M->Item[m].Decimals);
      INT32 Size[2] = {0, 0};
      MeasureText(Pc, Text, Size);
      // The same offset Scroll applies to the child windows, so painted columns stay aligned with
      // the header's tick boxes: column 10 with three columns scrolled away is drawn at 7 * 120 =
      // 840 units.
      const INT32 X = ScaleX(COLUMN_W * ((INT32)k - W->ScrollColumns));
      SetPaintFontColour(Pc, ValueColour(Owner, W, k, m));
      DrawText(Pc, X + (ScaleX(COLUMN_W) - Size[0]) / 2, Y + (ScaleY(ROW_H) - Size[1]) / 2, Text);
    }
  }
  // The keyboard cursor's cell framed, in the gap around a writable column's cell window.
  if (W->Column < M->Columns && W->Item < M->Items && KeyCursorAt(Owner, W, W->Column, W->Item)) {
    const INT32 X = ScaleX(COLUMN_W * ((INT32)W->Column - W->ScrollColumns));
    const INT32 Y = ScaleY(ROW_H * ((INT32)W->Item - W->ScrollRows));
    // Two nested one-pixel frames give a border two pixels thick, the outer one reaching a pixel
    // into the neighbouring cells.
    GUI_RECT Cursor = {X, Y, X + ScaleX(COLUMN_W), Y + ScaleY(ROW_H)}, Outer = {X - 1, Y - 1, Cursor.Right + 1,
                                                                              Cursor.Bottom + 1};
    FrameRect(Pc, &Cursor, ThemeColour(102));
    FrameRect(Pc, &Outer, ThemeColour(102));
  }
}

// "SPD Hub" over the columns up to the first read-only column after a writable one, the
// provider's name over the rest.
VOID PaintHeader(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Panel, SPD_SETUP_WINDOW *W) {
  const SPD_SETUP_MODEL *M = &W->Model;
  // Stays at the column count when no read-only column follows a writable one. With two writable
  // and then two read-only columns the loop stops at 2, so the first heading spans 240 units. The
  // loop starts at 1 because it looks at the column before.
  UINT32 Split = M->Columns;
  for (UINT32 k = 1; k < M->Columns; k++) {
    if (!SpdColumnWritable(M, k) && SpdColumnWritable(M, k - 1)) {
      Split = k;
      break;
    }
  }
  SetPaintFont(Pc, 0, ScaleY(24), ThemeColour(91));
  const INT32 Left = -ScaleX(COLUMN_W * W->ScrollColumns);
  const INT32 Edge = Left + ScaleX(COLUMN_W * (INT32)Split);
  // The second heading reaches at least to the grid's right edge: four columns take 480 units, but
  // the span is held to 1080.
  const INT32 Right = Left + ScaleX(COLUMN_W * (INT32)M->Columns < GRID_W ? GRID_W : COLUMN_W * (INT32)M->Columns);
  const struct {
    const CHAR16 *Text;
    INT32 From, To;
  } Groups[] = {{u"SPD Hub", Left, Edge}, {u"Veltrano SPD", Edge, Right}};
  for (const auto &G : Groups) {
    // An empty span gets no heading, for example the second one when nine or more columns are all
    // writable, as both of its edges then coincide.
    if (G.To <= G.From) continue;
    INT32 Size[2] = {0, 0};
    MeasureText(Pc, G.Text, Size);
    const INT32 X = G.From + (G.To - G.From - Size[0]) / 2;
    DrawText(Pc, X, ScaleY(8), G.Text);
    if (Styled()) DrawLine(Pc, X, ScaleY(8) + Size[1] + 1, X + Size[0], ScaleY(8) + Size[1] + 1, COLOUR_AXIS);
  }
  (VOID)Panel;
}

// ---- Grid panel class ----

VOID PaintPanel(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Panel) {
  SPD_PANEL_DATA *Data = PanelOf(Panel);
  GUI_RECT Box = ClientBox(Panel);
  FillRect(Pc, &Box, COLOUR_PANEL);
  if (Data->Paint != NULL && Data->Data != NULL) Data->Paint(Pc, Panel, Data->Data);
}

// Handles a panel's painting, forwarding and scrolling. Whatever it does not recognise goes on to
// the base class.
UINT64 SpdGridPanel(GUI_MESSAGE *Message, GUI_WINDOW *Panel, SPD_PANEL_DATA *Data) {
  switch (Message->Message) {
    case GUI_MSG_PAINT:
      return PaintWindowWith(Message, PaintPanel);
    case GUI_MSG_COMMAND:
    case GUI_MSG_CHILD_VALUE_CHANGED:
    case GUI_MSG_CHILD_ENTER:
    case GUI_MSG_DESCENDANT_FOCUSED:
    case GUI_MSG_LIST_SEL_CHANGED:
      if (Data->Owner != NULL) {
        // The copy keeps the message number and both parameters, so the window still learns the
        // sender's id from Param1. It is posted, not sent, so the control's own handler finishes
        // before the model changes or a long write begins.
        GUI_MESSAGE Copy = *Message;
        Copy.Window = Data->Owner;
        PostMessageRecord(&Copy);
      }
      return AnswerWith(Message, 0);
    case PANEL_MOVE: {
      // The sender widened a signed pixel count to 64 bits, and casting back through INT64
      // restores the sign. An axis the panel does not follow counts as 0.
      const INT32 Dx = (Data->ScrollFlags & MOVE_X) != 0 ? (INT32)(INT64)Message->Param1 : 0;
      const INT32 Dy = (Data->ScrollFlags & MOVE_Y) != 0 ? (INT32)(INT64)Message->Param2 : 0;
      for (GUI_WINDOW *Child = Panel->FirstChild; Child != NULL; Child = Child->Next) {
        INT32 Position[2] = {Child->Rect.Left + Dx, Child->Rect.Top + Dy};
        SetWindowPos(Child, NULL, Position, NULL);
      }
      // Text and lines are painted, not windows, so moving the children alone would leave them at
      // the old offset. The name panel has no scroll flags and depends on this repaint.
      InvalidateRect(Panel, NULL, FALSE);
      return AnswerWith(Message, 0);
    }
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

// Takes design units and scales them here, so callers must not scale first. A failure is logged
// and gives NULL. BuildColumn then leaves out the controls that would have gone into that panel.
GUI_WINDOW *CreatePanel(GUI_WINDOW *Owner, SPD_SETUP_WINDOW *W, UINT32 Id, INT32 X, INT32 Y, INT32 Width, INT32 Height,
                        SPD_PANEL_PAINT Paint, UINT8 ScrollFlags) {
  SPD_PANEL_DATA Data = {Paint, Owner, W, ScrollFlags, {}};
  GUI_WINDOW *Panel = CreateControl(Id, Owner, ScaleX(X), ScaleY(Y), ScaleX(Width), ScaleY(Height), 0,
                                    GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_SPD_GRID_PANEL, &Data, sizeof(Data),
                                    GUI_CLASS_SPD_GRID_PANEL);
  if (Panel == NULL) DEBUG((DEBUG_ERROR, "SpdSetup: panel %x could not be made\n", Id));
  return Panel;
}

// ---- Value cell class ----

// The SPD window that owns a cell (cell -> cell panel -> window).
SPD_SETUP_WINDOW *CellOwner(GUI_WINDOW *Cell) {
  // Follows exactly two parents up. A cell anywhere else gives NULL, and its keys then go to the
  // numeric edit unchanged.
  return Cell != NULL && Cell->Parent != NULL ? SpdWindowOf(Cell->Parent->Parent) : NULL;
}

// Sits in front of the numeric edit's procedure and treats the stepping keys specially. List items
// move through the model, because their allowed values need not be evenly spaced. Other items
// leave the arithmetic to the edit.
UINT64 EFIAPI SpdValueCellProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Cell = MessageWindow(Message);
  SPD_SETUP_WINDOW *W = CellOwner(Cell);
  // A key with any Param2 bit set above the lowest two is left to the numeric edit.
  if (W == NULL || Message->Message != GUI_MSG_KEY || (Message->Param2 & ~(UINT64)3) != 0) {
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  const UINT32 Key = (UINT32)Message->Param1;
  const BOOLEAN Up = Key == u'+' || Key == GUI_KEY_PAGE_UP;
  const BOOLEAN Down = Key == u'-' || Key == GUI_KEY_PAGE_DOWN;
  const UINT32 Column = Cell->Id & 0xFF, Item = (Cell->Id >> 8) & 0xFF;
  // The item is checked before it indexes the model's item records. The column is left to
  // SpdStepCell, which refuses a cell that does not exist.
  if ((!Up && !Down) || Item >= W->Model.Items) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  if (W->Model.Item[Item].Kind != SPD_ITEM_LIST) {
    // Stepped items: "+" and "-" are the numeric edit's Page Up and Page Down.
    Message->Param1 = Up ? GUI_KEY_PAGE_UP : GUI_KEY_PAGE_DOWN;
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  // A refused step still consumes the key, so the numeric edit does not apply a step of its own to
  // a list item.
  if (EFI_ERROR(SpdStepCell(&W->Model, Column, Item, Up))) return AnswerWith(Message, 0);
  SetWindowValue(Cell, W->Model.Cell[Column][Item]);
  // Reports the step the way an entered value is reported: the panel forwards it and TakeCell
  // stores it. Snapping changes nothing then, since the value is already an allowed one.
  if (Cell->Parent != NULL) PostMessage(Cell->Parent, GUI_MSG_CHILD_ENTER, Cell->Id, W->Model.Cell[Column][Item]);
  return AnswerWith(Message, 0);
}

// ---- Building and keeping the children in step ----

GUI_WINDOW *Child(GUI_WINDOW *Window, UINT32 Id) { return FindDescendant(Window, Id); }

// The model's values into the child windows (after a key, a copy, a load or a "Set").
VOID SyncChildren(GUI_WINDOW *Window, SPD_SETUP_WINDOW *W) {
  SPD_SETUP_MODEL *M = &W->Model;
  for (UINT32 k = 0; k < M->Columns; k++) {
    GUI_WINDOW *Tick = Child(Window, SPD_TICK_ID + k);
    // Both sides are reduced to true or false first, so different non-zero values do not count as
    // a change.
    if (Tick != NULL && (Tick->Value != 0) != (M->Ticked[k] != 0)) {
      Tick->Value = M->Ticked[k] ? 1 : 0;  // quietly: the model ranked already
      InvalidateRect(Tick, NULL, FALSE);
    }
    if (!SpdColumnWritable(M, k)) continue;
    for (UINT32 m = 0; m < M->Items; m++) {
      GUI_WINDOW *Cell = Child(Window, CellId(k, m));
      // Cells that already show the model's value are left alone.
      if (Cell != NULL && Cell->Value != M->Cell[k][m]) SetWindowValue(Cell, M->Cell[k][m]);
    }
  }
  GUI_WINDOW *Chart = Child(Window, SPD_CHART_ID);
  // The chart has no values of its own, so a repaint is enough to make it show the current
  // ranking.
  if (Chart != NULL) InvalidateRect(Chart, NULL, FALSE);
  InvalidateRect(Window, NULL, FALSE);
}

// Makes one column's controls. A read-only column gets just the tick box, because PaintCells draws
// its values. A control that cannot be made is logged and the rest are still built.
VOID BuildColumn(GUI_WINDOW *Window, SPD_SETUP_WINDOW *W, UINT32 k, GUI_WINDOW *Header, GUI_WINDOW *Cells,
                 GUI_WINDOW *Bottom) {
  SPD_SETUP_MODEL *M = &W->Model;
  // No scroll offset is needed here because columns are built while the scroll position is still
  // 0.
  const INT32 X = ScaleX(COLUMN_W * (INT32)k);
  if (Header != NULL &&
      CreateCheckBox(SPD_TICK_ID + k, Header, X, ScaleY(48), ScaleX(118), ScaleY(34),
                     (GUI_TEXT_REF)(UINTN)M->Column[k].Name, M->Ticked[k]) == NULL) {
    DEBUG((DEBUG_ERROR, "SpdSetup: tick box of column %d could not be made\n", k));
  }
  if (!SpdColumnWritable(M, k)) return;
  if (Bottom != NULL) {
    // The source remembered for the column is preselected; when the column holds values
    // already, the box's first notice must not overwrite them.
    W->IgnoreFirstSource[k] = M->Column[k].Value[0] != 0;
    if (CreateComboBox(SPD_SOURCE_ID + k, Bottom, X, 0, ScaleX(118), ScaleY(28), (UINT64 *)W->SourceItems,
                       (INT32)M->SourceCount, (INT32)M->Source[k], FALSE) == NULL ||
        CreateButton(SPD_SET_ID + k, Bottom, X, ScaleY(32), ScaleX(118), ScaleY(30), 0xF8054) == NULL) {
      DEBUG((DEBUG_ERROR, "SpdSetup: source box or Set of column %d could not be made\n", k));
    }
  }
  // Without the cell panel the loop does not run at all.
  for (UINT32 m = 0; Cells != NULL && m < M->Items; m++) {
    const SPD_ITEM_RECORD &I = M->Item[m];
    // The edit gets a step of 1 where the item's step is 0. The model's snapping leaves such an
    // item's value as it is, so each unit step is accepted.
    GUI_WINDOW *Cell = CreateNumericEdit(CellId(k, m), Cells, X, ScaleY(ROW_H * (INT32)m), ScaleX(118), ScaleY(28),
                                         (INT64)M->Cell[k][m], I.Minimum, I.Maximum, I.Step > 0 ? I.Step : 1,
                                         I.Decimals);
    if (Cell == NULL) {
      DEBUG((DEBUG_ERROR, "SpdSetup: cell %d/%d could not be made\n", k, m));
      continue;
    }
    // The control is made as a numeric edit and then switched to the derived class, whose
    // procedure passes on what it does not handle. If that class was not registered, the cell
    // remains an ordinary numeric edit.
    if (gSpdValueCellClassId != GUI_CLASS_NONE) Cell->ClassId = gSpdValueCellClassId;
  }
  (VOID)Window;
}

// Builds all children, and also runs when the provider could not be read. The order matters:
// sources are preselected before the combo boxes show them, and panels exist before the columns
// put controls into them.
VOID BuildSpdWindow(GUI_WINDOW *Window, SPD_SETUP_WINDOW *W) {
  SPD_SETUP_MODEL *M = &W->Model;
  SpdPreselectSources(M);
  W->SourceItems[0] = (GUI_TEXT_REF)(UINTN)u"Clear";
  // Positions match SourceList, so the index a combo box reports can go to SpdCopySource
  // unchanged.
  for (UINT32 i = 1; i < M->SourceCount; i++) W->SourceItems[i] = (GUI_TEXT_REF)(UINTN)M->Column[M->SourceList[i]].Name;
  const INT32 Top = GridTop(), Height = GridHeight();
  // No scroll flags: it has no child windows to move, and its names follow ScrollRows when
  // painted.
  CreatePanel(Window, W, SPD_NAME_PANEL_ID, 36, Top, 150, Height, PaintNames, 0);
  // Ends exactly where the grid begins. The tick boxes start 48 units down and are 34 high, which
  // fits its 84 units.
  GUI_WINDOW *Header = CreatePanel(Window, W, SPD_HEADER_PANEL_ID, 186, Top - 84, GRID_W, 84, PaintHeader, MOVE_X);
  GUI_WINDOW *Cells = CreatePanel(Window, W, SPD_CELL_PANEL_ID, 186, Top, GRID_W, Height, PaintCells, MOVE_X | MOVE_Y);
  const INT32 BottomTop = Styled() ? 904 : 908;
  GUI_WINDOW *Bottom =
      CreatePanel(Window, W, SPD_BOTTOM_PANEL_ID, 186, BottomTop, GRID_W, (Styled() ? 1080 : 1076) - BottomTop, NULL, MOVE_X);
  for (UINT32 k = 0; k < M->Columns; k++) BuildColumn(Window, W, k, Header, Cells, Bottom);

  GUI_SCROLL_BAR_DATA Across = {0, 0, 100, 1, 1, {}, 0, {}, 0, 0, 0, 0, 0, 0};
  GUI_WINDOW *Horizontal = CreateScrollBar(SPD_HSCROLL_ID, Window, ScaleX(186), ScaleY(Styled() ? 848 : 852),
                                           ScaleX(GRID_W), &Across);
  if (Horizontal != NULL) {
    // Counts the columns that do not fit: 12 columns give positions 0 to 3. A result of 0 or less
    // hides the bar and leaves its range alone.
    const INT32 Range = (INT32)M->Columns - VISIBLE_COLUMNS;
    if (Range > 0) SetScrollRange(Horizontal, 0, Range, 1);
    ShowWindow(Horizontal, Range > 0);
  }
  GUI_WINDOW *Vertical = CreateScrollBar(SPD_VSCROLL_ID, Window, ScaleX(1270), ScaleY(Top), ScaleY(Height), NULL);
  if (Vertical != NULL) {
    // The same rule for rows: 25 items scroll by up to 3 rows in the styled layout and by up to 5
    // in the plain one.
    const INT32 Range = (INT32)M->Items - VisibleRows();
    if (Range > 0) SetScrollRange(Vertical, 0, Range, 1);
    ShowWindow(Vertical, Range > 0);
  }
  if (Horizontal == NULL || Vertical == NULL) DEBUG((DEBUG_ERROR, "SpdSetup: a scroll bar could not be made\n"));

  // The profile file buttons.
  struct BUTTON {
    UINT32 Id;
    INT32 X, Y, Width, Height;
    const CHAR16 *Text;
  };
  // The over-30 theme test comes first and wins when both theme tests hold. The plain layout puts
  // the buttons below the names on the left.
  const BUTTON Buttons[] = {
      gThemeIdOver30 ? BUTTON{SPD_LOAD_ID, 1384, 952, 240, 50, u"Load SPD Profile"}
      : Styled()     ? BUTTON{SPD_LOAD_ID, 1370, 952, 156, 50, u"Load\nSPD Profile"}
                     : BUTTON{SPD_LOAD_ID, 36, 868, 150, 60, u"Load SPD Profile"},
      gThemeIdOver30 ? BUTTON{SPD_SAVE_ID, 1640, 952, 240, 50, u"Save SPD Profile"}
      : Styled()     ? BUTTON{SPD_SAVE_ID, 1550, 952, 156, 50, u"Save\nSPD Profile"}
                     : BUTTON{SPD_SAVE_ID, 36, 932, 150, 60, u"Save SPD Profile"},
  };
  for (const BUTTON &B : Buttons) {
    GUI_WINDOW *Button = CreateButton(B.Id, Window, ScaleX(B.X), ScaleY(B.Y), ScaleX(B.Width), ScaleY(B.Height),
                                      (GUI_TEXT_REF)(UINTN)B.Text);
    if (Button == NULL) {
      DEBUG((DEBUG_ERROR, "SpdSetup: button %x could not be made\n", B.Id));
      continue;
    }
    // On a narrower screen (widths scale with its width, fonts with its height) a caption
    // that no longer fits on one line takes two.
    INT32 Size[2] = {0, 0};
    // Needs the finished button, because the width depends on the font it was given.
    MeasureTextWithFont(B.Text, &Button->Font, Size);
    // Character 4 is the one after "Load" or "Save". A caption already in two lines has a line
    // break there and is not replaced. The fit allows a margin of 8 units.
    if (Size[0] > ScaleX(B.Width) - ScaleX(8) && B.Text[4] == u' ') {
      SetWindowText(Button, (GUI_TEXT_REF)(UINTN)(B.Id == SPD_LOAD_ID ? u"Load\nSPD Profile" : u"Save\nSPD Profile"));
    }
  }
  // Must be a direct child of the SPD window, since the chart finds the model through its parent.
  if (CreateWindow(SPD_CHART_ID, Window, ScaleX(1320), ScaleY(Top - 84), ScaleX(560), ScaleY(Styled() ? 848 : 784), 0,
                   GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_PERFORMANCE_INDEX_CHART, NULL) == NULL) {
    DEBUG((DEBUG_ERROR, "SpdSetup: the chart could not be made\n"));
  }
  // The chart draws from the ranking, where a free slot is SPD_NO_PROFILE and not 0, so a zeroed
  // model would read as column 0 in all slots.
  SpdRankProfiles(M);
}

// A scroll bar moved: the offset of the panels' children follows by whole columns or rows.
VOID Scroll(GUI_WINDOW *Window, SPD_SETUP_WINDOW *W, BOOLEAN Horizontal, INT32 Position) {
  // A negative position is held to 0. The upper end relies on the range given to the scroll bar.
  if (Position < 0) Position = 0;
  INT32 &Current = Horizontal ? W->ScrollColumns : W->ScrollRows;
  const INT32 Delta = Position - Current;
  if (Delta == 0) return;
  // Stored before the panels are told, because their painting reads it and must agree with the
  // moved children.
  Current = Position;
  const UINT32 Panels[] = {SPD_HEADER_PANEL_ID, SPD_CELL_PANEL_ID, SPD_BOTTOM_PANEL_ID, SPD_NAME_PANEL_ID};
  for (UINT32 Id : Panels) {
    GUI_WINDOW *Panel = Child(Window, Id);
    if (Panel == NULL) continue;
    // Children move against the scroll direction: going from column 1 to 3 shifts them by -240
    // units.
    if (Horizontal) SendMessage(Panel, PANEL_MOVE, (UINT64)(INT64)-ScaleX(COLUMN_W * Delta), 0);
    else SendMessage(Panel, PANEL_MOVE, 0, (UINT64)(INT64)-ScaleY(ROW_H * Delta));
  }
}

// A cell's committed value: snapped by the model and shown snapped.
VOID TakeCell(SPD_SETUP_WINDOW *W, GUI_WINDOW *Cell) {
  const UINT32 Column = Cell->Id & 0xFF, Item = (Cell->Id >> 8) & 0xFF;
  if (EFI_ERROR(SpdSetCell(&W->Model, Column, Item, Cell->Value))) return;
  if (Cell->Value != W->Model.Cell[Column][Item]) SetWindowValue(Cell, W->Model.Cell[Column][Item]);
}

// Keys of the grid when the window itself has the focus: arrows move the cursor, + and -
// step the cell, Space ticks the column, C takes the next copy source, Enter is "Set".
BOOLEAN SpdSetupKey(SPD_SETUP_WINDOW *W, UINT32 Key) {
  SPD_SETUP_MODEL *M = &W->Model;
  // Protects the remainder operations below from a division by zero. Items are checked separately
  // at the up and down keys.
  if (M->Columns == 0) return FALSE;
  switch (Key) {
    // Adding the count less one steps back without going below zero in unsigned arithmetic: with
    // five columns, column 0 gives (0 + 4) % 5 = 4.
    case GUI_KEY_LEFT: W->Column = (W->Column + M->Columns - 1) % M->Columns; return TRUE;
    case GUI_KEY_RIGHT: W->Column = (W->Column + 1) % M->Columns; return TRUE;
    case GUI_KEY_UP: if (M->Items != 0) W->Item = (W->Item + M->Items - 1) % M->Items; return TRUE;
    case GUI_KEY_DOWN: if (M->Items != 0) W->Item = (W->Item + 1) % M->Items; return TRUE;
    case GUI_KEY_SPACE:
      M->Ticked[W->Column] = !M->Ticked[W->Column];
      // Ranking may untick the column again if its rate is still 0. The caller's SyncChildren then
      // shows the model's final state.
      SpdRankProfiles(M);
      return TRUE;
    case GUI_KEY_ENTER:
      SpdSetColumn(M, W->Column);
      return TRUE;
    case u'+':
    case u'-':
      SpdStepCell(M, W->Column, W->Item, Key == u'+');
      return TRUE;
    case u'c':
    case u'C':
      if (SpdColumnWritable(M, W->Column) && M->SourceCount != 0) {
        // Wraps around to "Clear": with four entries, entry 3 is followed by entry 0.
        SpdCopySource(M, W->Column, (M->Source[W->Column] + 1) % M->SourceCount);
      }
      return TRUE;
    default:
      return FALSE;
  }
}

// Notices of the children (posted through the panels).
VOID ChildNotice(GUI_WINDOW *Window, SPD_SETUP_WINDOW *W, GUI_MESSAGE *Message) {
  SPD_SETUP_MODEL *M = &W->Model;
  const UINT32 From = (UINT32)Message->Param1;
  // Looked up by id because the notice was posted and the control may be gone by now. The tick and
  // cell cases need it and do nothing without it.
  GUI_WINDOW *Sender = Child(Window, From);
  switch (Message->Message) {
    case GUI_MSG_COMMAND:
      if (From == SPD_LOAD_ID || From == SPD_SAVE_ID) {
        SaveLoadSpdProfile(M, From == SPD_SAVE_ID);
      } else if ((From & 0xFFFFFF00) == SPD_SET_ID) {
        SpdSetColumn(M, From & 0xFF);
      } else {
        return;
      }
      break;
    case GUI_MSG_CHILD_VALUE_CHANGED:
    case GUI_MSG_CHILD_ENTER:
      if (From == SPD_HSCROLL_ID || From == SPD_VSCROLL_ID) {
        // The bar's present value is preferred to the one in the message, so a late notice still
        // scrolls to where the bar stands now.
        Scroll(Window, W, From == SPD_HSCROLL_ID, (INT32)(Sender != NULL ? Sender->Value : Message->Param2));
        return;
      }
      if ((From & 0xFFFFFF00) == SPD_TICK_ID && Sender != NULL && (From & 0xFF) < M->Columns) {
        // A box that agrees with the model brings no new ranking.
        if ((M->Ticked[From & 0xFF] != 0) == (Sender->Value != 0)) return;
        M->Ticked[From & 0xFF] = Sender->Value != 0;
        SpdRankProfiles(M);
      } else if ((From & 0xFFFF0000) == SPD_CELL_ID && Sender != NULL) {
        // Stores the value without ranking again, so the chart keeps its state until a tick, a
        // copy or another ranking step.
        TakeCell(W, Sender);
        return;
      } else {
        return;
      }
      break;
    case GUI_MSG_LIST_SEL_CHANGED: {
      if ((From & 0xFFFFFF00) != SPD_SOURCE_ID) return;
      const UINT32 k = From & 0xFF;
      if (k >= M->Columns) return;
      // Skipped just when the first notice names the preselected entry. If entry 2 was preselected
      // and the first notice says 3, the user chose it and it is copied. The flag is cleared
      // either way, so picking entry 2 later does copy.
      const BOOLEAN Ignore = W->IgnoreFirstSource[k] && (UINT32)Message->Param2 == M->Source[k];
      W->IgnoreFirstSource[k] = FALSE;
      if (Ignore || EFI_ERROR(SpdCopySource(M, k, (UINT32)Message->Param2))) return;
      break;
    }
    case GUI_MSG_DESCENDANT_FOCUSED:
      InvalidateRect(Window, NULL, FALSE);  // the focused row's and column's colour
      {
        GUI_WINDOW *Cells = Child(Window, SPD_CELL_PANEL_ID);
        // ValueColour depends on the focused control, so the painted values need a repaint
        // although no value changed.
        if (Cells != NULL) InvalidateRect(Cells, NULL, FALSE);
      }
      return;
    default:
      return;
  }
  SyncChildren(Window, W);
}

// ---- The chart ----

// The theme's variant with its own glyph sets stacks the names as text beside plain lines.
BOOLEAN VerticalTextStyle() { return gThemeFlag21; }

// The bar image of a rank; NULL without a theme or when the theme lacks it.
GUI_IMAGE *BarImage(UINT32 Rank) {
  GUI_IMAGE *Image = GetThemeImageById(THEME_BAR_IMAGE + (Rank < 3 ? Rank : 3), FALSE);
  // An image without pixels counts as missing, so callers can test for NULL alone.
  return ImageHasPixels(Image) ? Image : NULL;
}

// A rank's colour: the vertical-text style's own three, else the theme's label colour for the
// three best, else the centre of the rank's bar image; the built-in colours without images.
GUI_COLOUR RankColour(UINT32 Rank) {
  const GUI_COLOUR Plain = Rank < 3 ? RANK_COLOURS[Rank] : COLOUR_OTHER_RANK;
  if (VerticalTextStyle()) return Plain;
  if (Rank < 3 && gActiveTheme != NULL) {
    // A metric of 0 means that the theme sets no label colour, and the bar image decides instead.
    const UINTN Label = GetThemeMetric(THEME_LABEL_COLOUR, 0);
    if (Label != 0) return (GUI_COLOUR)Label;
  }
  GUI_IMAGE *Image = BarImage(Rank);
  return Image != NULL ? GetPixel(Image, Image->Width / 2, Image->Height / 2) : Plain;
}

// A bar (or the legend's small one): the rank's theme image by its drawing mode, else a fill.
VOID DrawRankBar(GUI_PAINT_CONTEXT *Pc, UINT32 Rank, GUI_RECT *Bar) {
  GUI_IMAGE *Image = BarImage(Rank);
  if (Image != NULL) {
    DrawImageWithMode(Pc, Image, Bar, GUI_DRAW_MODE_STRETCH);
  } else {
    // Uses the built-in colours and not RankColour, whose result may be the theme's colour for
    // names.
    FillRect(Pc, Bar, Rank < 3 ? RANK_COLOURS[Rank] : COLOUR_OTHER_RANK);
  }
}

// The profile's name on an 80 x 16 label turned by 270 degrees, reading upwards above its bar.
VOID DrawBarName(GUI_PAINT_CONTEXT *Pc, const CHAR16 *Name, GUI_COLOUR Colour, INT32 X, INT32 Y) {
  GUI_IMAGE *Label = CreateImage(ScaleX(80), ScaleY(16));
  if (Label == NULL) {
    DEBUG((DEBUG_ERROR, "SpdSetup: no label image for %s\n", Name));
    return;
  }
  GUI_FONT Font = MakeFont(ScaleY(14), Colour);
  RenderText(Label, 0, 0, Name, &Font, NULL);
  // The label is turned in place and its width becomes its height. It is drawn only if the turn
  // succeeded, but destroyed in both cases.
  if (!EFI_ERROR(RotateImage(Label, Label, 270))) DrawImage(Pc, Label, X, Y, GUI_ROP_BLEND);
  DestroyImage(Label);
}

// The vertical-text style: the name's characters one below the other, the last one just
// above Bottom, centred on X.
VOID DrawStackedName(GUI_PAINT_CONTEXT *Pc, const CHAR16 *Name, GUI_COLOUR Colour, INT32 X, INT32 Bottom) {
  // The length is capped at the record's name size, so a name that fills the field without a
  // terminator is not read past its end.
  const UINTN Chars = StrnLenS(Name, SPD_COLUMN_NAME_CHARS);
  const INT32 Step = ScaleY(14);
  SetPaintFont(Pc, 0, ScaleY(14), Colour);
  for (UINTN i = 0; i < Chars; i++) {
    CHAR16 One[2] = {Name[i], 0};
    INT32 Size[2] = {0, 0};
    MeasureText(Pc, One, Size);
    // Counts up from the bottom: of four characters the first starts 56 units above Bottom and the
    // last 14.
    DrawText(Pc, X - Size[0] / 2, Bottom - (INT32)(Chars - i) * Step, One);
  }
}

// Draws from the model's ranking without changing it. Positions are in design units and scaled at
// each call, apart from pixel details such as line thickness.
VOID PaintChart(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Chart, const SPD_SETUP_MODEL *M) {
  const BOOLEAN S = Styled();
  const BOOLEAN Stacked = VerticalTextStyle();
  // The plot is 440 units high in both layouts, the same height that is passed to SpdChartBarTop
  // for the bars.
  const INT32 Axis = S ? 524 : 480, Top = Axis - 440;
  GUI_RECT Box = ClientBox(Chart);
  FillRect(Pc, &Box, COLOUR_PANEL);
  SetPaintFont(Pc, 0, ScaleY(24), COLOUR_TEXT);
  INT32 Size[2] = {0, 0};
  const CHAR16 *Title = u"Performance Index";
  MeasureText(Pc, Title, Size);
  const INT32 TitleX = (Box.Right - Box.Left - Size[0]) / 2;
  DrawText(Pc, TitleX, ScaleY(4), Title);
  if (S) DrawLine(Pc, TitleX, ScaleY(4) + Size[1] + 1, TitleX + Size[0], ScaleY(4) + Size[1] + 1, COLOUR_TEXT);
  SetPaintFontSize(Pc, ScaleY(18));
  CHAR16 Text[96];
  // Takes the right edge and the top in design units, so labels of different lengths end at the
  // same place beside the axis.
  auto RightAt = [&](INT32 X, INT32 Y, const CHAR16 *T) {
    INT32 Sz[2] = {0, 0};
    MeasureText(Pc, T, Sz);
    DrawText(Pc, ScaleX(X) - Sz[0], ScaleY(Y), T);
  };
  // Narrowed to INT32 because %d reads a 32-bit argument. The other numbers printed here are cast
  // for the same reason.
  UnicodeSPrint(Text, sizeof(Text), u"%d", (INT32)M->IndexHigh);
  RightAt(56, Top, Text);
  UnicodeSPrint(Text, sizeof(Text), u"%d", (INT32)M->IndexLow);
  RightAt(56, Axis, Text);
  // The axis title beside the middle of its axis, between the highest and lowest index:
  // below the lowest it ran into that label and the legend's first row.
  MeasureText(Pc, u"P/I", Size);
  DrawText(Pc, ScaleX(56) - Size[0], ScaleY((Top + Axis) / 2) - Size[1] / 2, u"P/I");
  UnicodeSPrint(Text, sizeof(Text), u"%d", (INT32)M->RateLow);
  DrawText(Pc, ScaleX(64), ScaleY(Axis + 4), Text);
  UnicodeSPrint(Text, sizeof(Text), u"%d", (INT32)M->RateHigh);
  RightAt(516, Axis + 4, Text);
  MeasureText(Pc, u"Frequency", Size);
  DrawText(Pc, (ScaleX(60) + ScaleX(552) - Size[0]) / 2, ScaleY(Axis + 24), u"Frequency");
  // Bold axes: two pixels wide.
  for (INT32 d = 0; d < 2; d++) {
    DrawLine(Pc, ScaleX(60) + d, ScaleY(Top), ScaleX(60) + d, ScaleY(Axis), COLOUR_AXIS);
    DrawLine(Pc, ScaleX(60), ScaleY(Axis) + d, ScaleX(552), ScaleY(Axis) + d, COLOUR_AXIS);
  }
  // Bars per rate slot in the rank's image or colour; the legend in index order.
  for (UINT32 i = 0; i < SPD_RATE_SLOTS; i++) {
    const UINT32 Column = M->Slot[i];
    if (Column == SPD_NO_PROFILE) continue;
    // The search gives the column's place in Order, which selects its colour and image. It would
    // end at Ranked if the column were not listed.
    UINT32 Rank = 0;
    while (Rank < M->Ranked && M->Order[Rank] != Column) Rank++;
    const GUI_COLOUR Colour = RankColour(Rank);
    // Slots are 16 units apart and bars 12 wide: slot 0 covers 64 to 76 and slot 27 covers 496 to
    // 508, leaving a gap of 4 between neighbours.
    const INT32 Right = ScaleX(60 + 16 * (INT32)(i + 1));
    GUI_RECT Bar = {Right - ScaleX(BAR_W), ScaleY(SpdChartBarTop(M, M->Index[Column], Axis, 440)), Right, ScaleY(Axis)};
    if (Stacked) {
      const INT32 X = (Bar.Left + Bar.Right) / 2;
      for (INT32 d = 0; d < 2; d++) DrawLine(Pc, X + d, Bar.Top, X + d, Bar.Bottom, Colour);
      DrawStackedName(Pc, M->Column[Column].Name, Colour, X + 1, Bar.Top - ScaleY(4));
      continue;
    }
    DrawRankBar(Pc, Rank, &Bar);
    // The turned label is 80 units high, so starting 84 above the bar leaves a gap of 4.
    DrawBarName(Pc, M->Column[Column].Name, Colour, Bar.Left - ScaleX(2), Bar.Top - ScaleY(84));
    if (!S) {
      DrawLine(Pc, Bar.Left - 2, Bar.Top, Bar.Right + 1, Bar.Top, Colour);  // the end marks
      DrawLine(Pc, Bar.Left - 2, Bar.Bottom - 1, Bar.Right + 1, Bar.Bottom - 1, Colour);
    }
  }
  // DrawStackedName leaves the paint font at its own size and in a rank's colour. The size is
  // restored here and the colour in each legend row.
  SetPaintFontSize(Pc, ScaleY(18));
  for (UINT32 r = 0; r < M->Ranked; r++) {
    const UINT32 j = M->Order[r];
    const SPD_COLUMN_RECORD &C = M->Column[j];
    // Rows are 30 units apart and start 44 below the axis, so rank 2 stands at 568 + 60 = 628 in
    // the styled layout.
    const INT32 Y = ScaleY((S ? 568 : 524) + 30 * (INT32)r);
    GUI_RECT Mark = {ScaleX(8), Y + ScaleY(4), ScaleX(24), Y + ScaleY(20)};
    if (Stacked) {
      FillRect(Pc, &Mark, RankColour(r));
      UnicodeSPrint(Text, sizeof(Text), u"%s %5d  vs. (%5d  - %3d  - %3d  - %3d )", C.Name, (INT32)M->Index[j],
                    (INT32)C.Value[0], (INT32)C.Value[1], (INT32)C.Value[2], (INT32)C.Value[3]);
    } else {
      DrawRankBar(Pc, r, &Mark);
      UnicodeSPrint(Text, sizeof(Text), u"%5d vs. ( %5d - %3d - %3d - %3d )", (INT32)M->Index[j], (INT32)C.Value[0],
                    (INT32)C.Value[1], (INT32)C.Value[2], (INT32)C.Value[3]);
    }
    SetPaintFontColour(Pc, COLOUR_TEXT);
    DrawText(Pc, ScaleX(32), Y, Text);
  }
}

VOID PaintChartWindow(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Chart) {
  // A chart whose parent is not the SPD window paints nothing.
  SPD_SETUP_WINDOW *W = SpdWindowOf(Chart->Parent);
  if (W != NULL) PaintChart(Pc, Chart, &W->Model);
}

UINT64 EFIAPI PerformanceIndexChartProc(GUI_MESSAGE *Message) {
  if (MessageWindow(Message) == NULL || Message->Message != GUI_MSG_PAINT) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  return PaintWindowWith(Message, PaintChartWindow);
}

}  // namespace

// Until creation has stored the state, and after a failed allocation, Data and Model are both
// NULL, so each case that uses them tests first.
UINT64 EFIAPI SpdSetupProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == NULL) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  SPD_SETUP_WINDOW *Data = StateOf<SPD_SETUP_WINDOW>(Window);
  SPD_SETUP_MODEL *Model = Data != NULL ? &Data->Model : NULL;
  switch (Message->Message) {
    case GUI_MSG_CREATE: {
      // The parent class handles creation first, and its result is returned in all cases. If no
      // memory is left, the window exists without children or state.
      CallParentClass(GUI_CLASS_SPD_SETUP_WINDOW, Message);
      VOID *Table = NULL;
      Data = (SPD_SETUP_WINDOW *)AllocateZeroPool(sizeof(SPD_SETUP_WINDOW));
      if (Data == NULL) {
        DEBUG((DEBUG_ERROR, "SpdSetup: no memory for the window\n"));
        return Message->Result;
      }
      // Set before the children are built, because messages and painting find the state through
      // it.
      Window->UserData = (UINT64)(UINTN)Data;
      if (gHostServices != NULL && !EFI_ERROR(gHostServices->HostGetTable(SETUP_TABLE_SPD_PROVIDER, &Table))) {
        EFI_STATUS Status = SpdModelLoad(&Data->Model, (SPD_PROVIDER_TABLE *)Table);
        if (EFI_ERROR(Status)) DEBUG((DEBUG_ERROR, "SpdSetup: reading the provider failed: %r\n", Status));
      }
      BuildSpdWindow(Window, Data);
      return Message->Result;
    }
    case GUI_MSG_ACTIVATE:
      // Focus goes to the window itself, which turns on the keyboard cursor and sends the arrow
      // keys here.
      SetFocus(Window);
      return AnswerWith(Message, 0);
    case GUI_MSG_KEY:
      // A running write lets other messages through, and a key handled then could change the cells
      // being written.
      if (Data != NULL && !Model->Writing && SpdSetupKey(Data, (UINT32)Message->Param1)) {
        SyncChildren(Window, Data);
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_COMMAND:
      // The window's own children; Back and the mode switch are the page's.
      if (Data != NULL && ((UINT32)Message->Param1 & 0xFFF00000) == (SPD_SETUP_WINDOW_ID & 0xFFF00000)) {
        // During a write the command is dropped but still answered, so it does not travel on to
        // the page.
        if (!Model->Writing) ChildNotice(Window, Data, Message);
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_CHILD_VALUE_CHANGED:
    case GUI_MSG_CHILD_ENTER:
    case GUI_MSG_LIST_SEL_CHANGED:
    case GUI_MSG_DESCENDANT_FOCUSED:
      if (Data != NULL && !Model->Writing) ChildNotice(Window, Data, Message);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_QUERY_DESTROY:
      // The column write's progress pumps messages: the window stays until it returns.
      if (Model != NULL && Model->Writing) return AnswerWith(Message, 1);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_DESTROY:
      FreeState(Window);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_PAINT:
      return PaintWindowWith(Message, PaintPageFrame);
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

// Checks the provider before making the page, so a missing table or failing counts leave the
// current page in place and return the reason.
UINT64 OpenSpdSetup(GUI_MESSAGE *Message) {
  (VOID)Message;
  if (IsCurrent(SPD_SETUP_WINDOW_ID)) return EFI_ALREADY_STARTED;
  VOID *Table = NULL;
  if (gHostServices == NULL || EFI_ERROR(gHostServices->HostGetTable(SETUP_TABLE_SPD_PROVIDER, &Table))) {
    DEBUG((DEBUG_ERROR, "SpdSetup: the engine has no SPD provider\n"));
    return EFI_UNSUPPORTED;
  }
  UINT64 Columns = 0, Items = 0;
  // The counts themselves are not used here. The call shows whether the provider answers, and the
  // model reads everything again on creation.
  EFI_STATUS Status = ((SPD_PROVIDER_TABLE *)Table)->SpdGetCounts(&Columns, &Items);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "SpdSetup: SpdGetCounts failed: %r\n", Status));
    return Status;
  }
  return CreatePage(SPD_SETUP_WINDOW_ID, (const CHAR16 *)u"SPD Setup", GUI_WINDOW_FLAG_FOCUSABLE, GUI_CLASS_SPD_SETUP_WINDOW);
}

}  // namespace feature_page

// Registers the panel, chart and cell classes in turn and stops at the first failure, whose status
// is returned.
EFI_STATUS RegisterSpdSetupClasses() {
  using namespace feature_page;
  EFI_STATUS Status = RegisterClass(WindowDataProc<SPD_PANEL_DATA, PanelOf, SpdGridPanel>, GUI_CLASS_BASE,
                                    sizeof(SPD_PANEL_DATA), GUI_CLASS_SPD_GRID_PANEL);
  if (!EFI_ERROR(Status)) {
    Status = RegisterClass(PerformanceIndexChartProc, GUI_CLASS_BASE, 0, GUI_CLASS_PERFORMANCE_INDEX_CHART);
  }
  if (!EFI_ERROR(Status)) {
    // Cleared first, so a failed registration leaves the value that BuildColumn takes to mean
    // "keep the plain numeric edit".
    gSpdValueCellClassId = GUI_CLASS_NONE;
    // The numeric edit is the parent class, so what SpdValueCellProc passes on, including its
    // rewritten page keys, arrives there.
    Status = RegisterDynamicClass(SpdValueCellProc, GUI_CLASS_NUMERIC_EDIT, 0, &gSpdValueCellClassId);
  }
  if (EFI_ERROR(Status)) DEBUG((DEBUG_ERROR, "SpdSetup: registering the grid classes failed: %r\n", Status));
  return Status;
}

}  // namespace setup_gui

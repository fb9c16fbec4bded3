// The dashboard's option panel and the boost panel beside it: option rows (prompt, number
// and unit, a second line) laid out again by their measured width, each opening the quick
// access group of its question; the boost status and its three rows.
#include "front_end/dashboard_panels.h"

#include "front_end/front_end_state.h"
#include "front_end/question_access.h"
#include "front_end/quick_access_windows.h"
#include "library/debug.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_status.h"
#include "toolkit/host_services.h"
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
namespace dashboard_panels {
namespace {

// Lays out and paints the dashboard's option rows and the boost panel beside them. On creation the
// option panel makes one child row for each item that is neither grayed nor hidden, then posts
// itself two messages: one to lay the rows out, one that leads to the boost panel. Painting a row
// measures its texts and stores the width in the row's window value; the layout pass reads it
// back, so paint and layout feed each other until the widths settle. Timers refresh one question
// per tick. Enter on a row reaches the panel as a command and opens the quick access group.
constexpr UINT32 OPTION_TIMER_MS = 653;
// A row's id is this base plus the item's index, counting items that got no row, so the ids can
// have gaps. The index added to FirstItemKey gives the question's key.
constexpr UINT32 INFO_ROW_ID_BASE = 0x38000000;
constexpr UINT64 OPTION_MSG_RELAYOUT = 2328;
constexpr UINTN THEME_PARAMETER_ROW_ALIGN = 29;

// ---- boost status ----

constexpr UINT32 BOOST_PANEL_ID = 0x38000064;
constexpr UINT32 BOOST_TIMER_MS = 991;
constexpr UINTN THEME_PARAMETER_BOOST_PANEL = 22;
constexpr UINT32 BOOST_IMAGE = 2090;
constexpr UINT32 COLOUR_BOOST_LABEL = 35;

// Class data of the boost panel, filled at creation. A row key of 0 is painted as "Not Supported",
// and the timer refreshes nothing for a key of 0.
struct BOOST_PANEL_DATA {
  UINT32 StatusKey;
  UINT32 RowKeys[BOOST_ROWS];
  UINT32 TimerId;
  // Also the place in the refresh cycle: the question the next timer tick reads.
  INT32 Highlighted;  // -1 the status, 0..2 a row
};

// A reference, so registering the class writes its id straight into the front-end state.
// GUI_CLASS_NONE there means no class has been registered yet.
UINT16 &mBoostPanelClass = gFrontEndState.BoostPanelClassId;

// The class is checked before the cast, so a window of another class gives NULL rather than
// foreign data. PaintBoostPanel uses the result unchecked because it is reached through
// BoostPanel, which already has the data.
BOOST_PANEL_DATA *BoostData(GUI_WINDOW *Panel) {
  return mBoostPanelClass != GUI_CLASS_NONE && IsWindowOfClass(Panel, mBoostPanelClass)
             ? (BOOST_PANEL_DATA *)GetWindowClassData(Panel, mBoostPanelClass)
             : NULL;
}

// The image's scaled size drives the layout: the dividing line and the right column start from its
// width, the label and the three rows from its height.
VOID PaintBoostPanel(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Panel) {
  const BOOST_PANEL_DATA *Data = BoostData(Panel);
  GUI_RECT Box = ClientBox(Panel);
  GUI_IMAGE *Image = GetThemeImageById(BOOST_IMAGE, FALSE);
  // Without the image a size of 120 by 96 units stands in, so the line, the status and the rows
  // still have places.
  const INT32 ImageWidth = Image != NULL ? ScaleX(Image->Width) : ScaleX(120);
  const INT32 ImageHeight = Image != NULL ? ScaleY(Image->Height) : ScaleY(96);
  if (Image != NULL) {
    DrawImageScaled(Pc, Image, 0, 0, ImageWidth, ImageHeight, GUI_ROP_BLEND);
  }
  // The width is a plain 1, not scaled, so the line stays one pixel wide at every resolution.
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
  // The words take the place of the number and go through the same measuring and centring below.
  if (Status.NotReady) {
    StringCopyN(Status.Number, u"Not Ready", BOOST_TEXT_CHARS);
  }
  // Measuring and drawing both use the paint's current font, so the large and small fonts are set
  // in turn, first to measure and then again to draw.
  SetPaintFont(Pc, 0, ScaleY(48), ThemeColour(COLOUR_VALUE));
  INT32 NumberSize[2] = {0, 0}, UnitSize[2] = {0, 0};
  MeasureText(Pc, Status.Number, NumberSize);
  SetPaintFont(Pc, 0, ScaleY(24), ThemeColour(COLOUR_BOOST_LABEL));
  MeasureText(Pc, Status.Unit, UnitSize);
  // Centres number and unit together in the space right of the line. With Right 200, Box.Right
  // 600, a number 100 wide and a unit 40 wide, X is 200 + 260 / 2 = 330.
  INT32 X = Right + (Box.Right - Right - NumberSize[0] - UnitSize[0]) / 2;
  INT32 Y = (ImageHeight - NumberSize[1]) / 2;
  SetPaintFont(Pc, 0, ScaleY(48), ThemeColour(COLOUR_VALUE));
  DrawText(Pc, X, Y, Status.Number);
  SetPaintFont(Pc, 0, ScaleY(24), ThemeColour(COLOUR_BOOST_LABEL));
  // The difference in height lines up the bottoms of the two texts: a number 48 high and a unit 24
  // high put the unit 24 lower.
  DrawText(Pc, X + NumberSize[0] + ScaleX(4), Y + NumberSize[1] - UnitSize[1], Status.Unit);
  // Three rows under the status, equally spaced.
  const INT32 Height = LineHeight(Pc);
  // Four equal gaps surround three lines. With a bottom of 300, an image height of 96 and lines of
  // 24, Space is (300 - 72 - 96) / 4 = 33 and the rows start at 129, 186 and 243, leaving 33 below
  // the last.
  INT32 Space = (Box.Bottom - 3 * Height - ImageHeight) / 4;
  for (UINT32 Row = 0; Row < BOOST_ROWS; Row++) {
    INT32 RowY = ImageHeight + Space * (INT32)(Row + 1) + Height * (INT32)Row;
    CHAR16 Prompt[BOOST_TEXT_CHARS];
    // There is no question to read for this row, so its prompt and value are skipped, but it keeps
    // its place.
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
    // Right-aligned by its measured width, 8 units from the panel's edge.
    DrawText(Pc, Box.Right - ScaleX(8) - Size[0], RowY, Value);
  }
}

// Finds its questions once at creation, then refreshes them in turn. Creation and destruction
// still go on to the parent class after the work here.
UINT64 BoostPanel(GUI_MESSAGE *Message, GUI_WINDOW *Panel, BOOST_PANEL_DATA *Data) {
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      // The host supplies setup item ids, which are turned into question keys here; the row ids
      // come from consecutive host values.
      Data->StatusKey = FindItemKey((SETUP_ITEM_ID)HostValue(SETUP_VALUE_BOOST_STATUS_KEY));
      for (UINT32 Row = 0; Row < BOOST_ROWS; Row++) {
        Data->RowKeys[Row] = FindItemKey((SETUP_ITEM_ID)HostValue(SETUP_VALUE_BOOST_ROW_KEY_FIRST + Row));
      }
      Data->Highlighted = -1;
      Data->TimerId = SetTimer(Panel, BOOST_TIMER_MS);
      if (Data->TimerId == GUI_TIMER_NONE) {
        DEBUG((DEBUG_ERROR, "Boost panel: no refresh timer\n"));
        // 0 stands for no timer, which is what the destroy case tests. The panel still works,
        // without periodic refresh.
        Data->TimerId = 0;
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_TIMER:
      // While the panel is not visible, nothing is read and the cycle stands still.
      if (IsWindowVisible(Panel)) {
        // One question per tick keeps each tick short. With the status and three rows, a full
        // cycle takes 4 * 991 = 3964 ms.
        UINT32 Key = Data->Highlighted < 0 ? Data->StatusKey : Data->RowKeys[Data->Highlighted];
        if (Key != 0 && Questions()->RefreshItem(Key) == EFI_SUCCESS) {
          InvalidateRect(Panel, NULL, FALSE);
        }
        // The cycle moves on even when the key was 0 or the refresh failed, so one absent question
        // does not hold up the rest. It runs -1, 0, 1, 2 and back to -1.
        Data->Highlighted = Data->Highlighted >= (INT32)BOOST_ROWS - 1 ? -1 : Data->Highlighted + 1;
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_PAINT:
      return PaintWindowWith(Message, PaintBoostPanel);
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
  // Besides the theme setting and the parent, this looks for an existing boost panel, so a
  // repeated request neither creates a second one nor resizes the option panel again.
  if (GetThemeMetric(THEME_PARAMETER_BOOST_PANEL, 0) == 0 || OptionPanel->Parent == NULL ||
      FindChild(OptionPanel->Parent, BOOST_PANEL_ID) != NULL) {
    return;
  }
  EFI_STATUS Status = RegisterDynamicClass(WindowDataProc<BOOST_PANEL_DATA, BoostData, BoostPanel>, GUI_CLASS_BASE,
                                           sizeof(BOOST_PANEL_DATA), &mBoostPanelClass);
  // EFI_ALREADY_STARTED is accepted, so an earlier registration does not stop the panel from being
  // made.
  if (EFI_ERROR(Status) && Status != EFI_ALREADY_STARTED) {
    DEBUG((DEBUG_ERROR, "Boost panel: class not registered (%r)\n", Status));
    return;
  }
  const GUI_RECT Fans = DashboardPanelRect(DASHBOARD_FAN_SPEED);
  const GUI_RECT Peripherals = DashboardPanelRect(DASHBOARD_PERIPHERALS);
  INT32 Position[2] = {OptionPanel->Rect.Left, OptionPanel->Rect.Top};
  // The width is the fan-speed panel's place less the 2 pixels the panel base also leaves; the
  // height is kept and then given to the boost panel, so the two match.
  INT32 Size[2] = {Fans.Right - Fans.Left - 2, OptionPanel->Rect.Bottom - OptionPanel->Rect.Top};
  SetWindowPos(OptionPanel, NULL, Position, Size);
  if (CreateWindow(BOOST_PANEL_ID, OptionPanel->Parent, Peripherals.Left, OptionPanel->Rect.Top,
                   Peripherals.Right - Peripherals.Left - 2, Size[1], 0, GUI_WINDOW_FLAG_VISIBLE, mBoostPanelClass,
                   NULL) == NULL) {
    DEBUG((DEBUG_ERROR, "Boost panel: window not created\n"));
  }
}

// ---- option panel and its rows ----

// An option row: the prompt over a line, the number large with its unit, the second line.
VOID PaintInfoRow(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Row) {
  // The option panel stores the question key here right after creating the row.
  const UINT32 Key = (UINT32)GetWindowUserData(Row);
  GUI_RECT Box = ClientBox(Row);
  // Focus wins over hover when both flags are set; the colour applies to the number alone.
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
  // Acting on a change alone is what ends the cycle: a layout pass repaints the rows, and the next
  // paint measures the same width and posts nothing.
  if ((UINT64)Needed != GetWindowValue(Row)) {
    SetWindowValue(Row, (UINT64)Needed);
    // The request is posted, so the row is not moved in the middle of its own paint. A text that
    // got shorter just updates the stored width, and the row shrinks at the next layout.
    if (Needed > Box.Right && Row->Parent != NULL) {
      PostMessage(Row->Parent, OPTION_MSG_RELAYOUT, 0, 0);
    }
  }
}

}  // namespace

// Turns Enter into a command for the panel, which knows the page and the question. Other keys go
// to the parent class.
UINT64 EFIAPI InfoRowProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Row = MessageWindow(Message);
  if (Message->Message == GUI_MSG_KEY && (UINT32)Message->Param1 == GUI_KEY_ENTER) {
    NotifyParent(Row, GUI_MSG_COMMAND);
    return AnswerWith(Message, 0);
  }
  if (Message->Message == GUI_MSG_FOCUS_CHANGED) {
    // The number's colour depends on the focus flag. The message still goes on to the parent
    // class.
    InvalidateRect(Row, NULL, FALSE);
  }
  return Message->Message == GUI_MSG_PAINT ? PaintWindowWith(Message, PaintInfoRow) : GUI_RESULT_PASS_TO_PARENT_CLASS;
}

namespace {

// The rows by needed width: each column as wide as its wider row, columns 40 units apart,
// the block aligned by theme parameter 29 (0 centred, 1 left, 2 right) inside the panel.
VOID RelayoutInfoRows(GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data) {
  // Two rows to a column make room for 64 rows; any beyond that are left where they are.
  constexpr UINT32 MAX_COLUMNS = 32;
  INT32 Widths[MAX_COLUMNS] = {};
  UINT32 Columns = 0, Shown = 0;
  for (UINT32 Index = 0; Index < Data->ItemCount; Index++) {
    GUI_WINDOW *Row = FindChild(Panel, INFO_ROW_ID_BASE + Index);
    // The positioning loop below skips rows by this same test. The two must agree, or Shown would
    // pair a row with another column's width.
    if (Row == NULL || Shown / 2 >= MAX_COLUMNS) {
      continue;
    }
    INT32 Needed = (INT32)GetWindowValue(Row);
    // A row not painted yet has no measured width, so it gets at least 100 units until its first
    // paint asks for more.
    Needed = Needed > ScaleX(100) ? Needed : ScaleX(100);
    // Rows fill a column from top to bottom: numbers 0 and 1 share column 0, 2 and 3 column 1.
    // Rows needing 102 and 150 make a column of 150.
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
  // A block wider than the panel starts at the left edge and runs over on the right. With a box
  // from 8 to 300 and a total of 310, centring gives 8 - 9 = -1, which becomes 8.
  X = X > Box.Left ? X : Box.Left;
  Shown = 0;
  INT32 ColumnX = X;
  for (UINT32 Index = 0; Index < Data->ItemCount; Index++) {
    GUI_WINDOW *Row = FindChild(Panel, INFO_ROW_ID_BASE + Index);
    if (Row == NULL || Shown / 2 >= MAX_COLUMNS) {
      continue;
    }
    // An even count above zero begins a new column, one gap past the width of the column just
    // filled.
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

}  // namespace

UINT64 OptionPanel(GUI_MESSAGE *Message, GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data) {
  switch (Message->Message) {
    case GUI_MSG_CREATE: {
      // Counts created rows and decides their places, while Index stays tied to the question.
      // Skipped items and failed windows so leave no hole in the layout.
      UINT32 Shown = 0;
      for (UINT32 Index = 0; Index < Data->ItemCount; Index++) {
        SETUP_ITEM_INFO Info;
        // Decided once, at creation: an item whose info can't be read, or that is grayed or hidden
        // at that moment, gets no row.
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
      // Both messages are posted rather than handled here, so the layout and the boost panel wait
      // until this create message is done.
      PostMessage(Panel, OPTION_MSG_RELAYOUT, 0, 0);
      PostMessage(Panel, GUI_MSG_REQUEST_TAB_ORDER, 0, 0);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_SCREEN_SIZE_CHANGED:
      // The rows back to their first size, laid out again once the panel has its place.
      for (UINT32 Index = 0; Index < Data->ItemCount; Index++) {
        GUI_WINDOW *Row = FindChild(Panel, INFO_ROW_ID_BASE + Index);
        if (Row != NULL) {
          INT32 Position[2] = {Row->Rect.Left, Row->Rect.Top};
          INT32 Size[2] = {ScaleX(100), ScaleY(116)};
          SetWindowPos(Row, NULL, Position, Size);
          // Without the reset, a row that needs the same width as before would find no change at
          // its paint and never ask for more than the 100 units set here.
          SetWindowValue(Row, 0);  // measured again at the next paint
        }
      }
      PostMessage(Panel, OPTION_MSG_RELAYOUT, 0, 0);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_REQUEST_TAB_ORDER:
      CreateBoostPanel(Panel);
      return AnswerWith(Message, 0);
    case OPTION_MSG_RELAYOUT:
      RelayoutInfoRows(Panel, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_TIMER:
      // The count is tested first because it is the divisor in the rotation below.
      if (Data->ItemCount > 0 && IsWindowVisible(Panel)) {
        // With four items, 3 wraps to 0. Items without a row take their turn too; they are
        // refreshed but nothing is repainted for them.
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
      // The upper bound keeps commands with other ids out of the key calculation; those go to the
      // parent class.
      if (Id >= INFO_ROW_ID_BASE && Id < INFO_ROW_ID_BASE + 0x10000) {
        const SETUP_CONTROL_RECORD *Control = GetControlRecord(Data->FirstItemKey + (Id - INFO_ROW_ID_BASE), 0);
        if (Control != NULL) {
          // The page id goes in the upper 16 bits and the question id in the lower: page 0x12 and
          // question 0x34 give 0x00120034.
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

}  // namespace dashboard_panels
}  // namespace setup_gui

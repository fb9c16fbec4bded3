// The dashboard's panel base: the title and its highlight, the layout after a resolution
// change, the arrow-key routing between panels and the refresh timer; the helpers every
// panel reads and paints with, and the dashboard's buttons.
#include "front_end/dashboard_panels.h"

#include "front_end/front_end_state.h"
#include "front_end/question_access.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_status.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/paint.h"
#include "toolkit/raster_window.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/timer.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {

namespace dashboard_panels {

// Gives the dashboard panels their common behaviour: title and highlight, timer, cleanup,
// navigation and placement after a change of screen size. A paint goes through PaintPanel, which
// draws the title first and then hands the same paint to the panel's own content function.
// Placement relies on a table in the front-end state that remembers each window's place in design
// units, so repeated resolution changes start from the same numbers. The buttons at the end
// register their window class when the first one is created and keep its id in that same state.
const GUI_QUESTION_SOURCE *Questions() { return SessionQuestionSource(); }

// The buffer is emptied first because the result of the read is ignored: if nothing is written,
// the caller still gets an empty string. Buffer needs room for at least one character.
VOID PromptText(UINT32 Key, CHAR16 *Buffer, INT32 Chars) {
  Buffer[0] = 0;
  Questions()->GetPromptText(Key, Buffer, Chars);
}

VOID ValueText(UINT32 Key, CHAR16 *Buffer, INT32 Chars) { DashboardValueText(Key, Buffer, Chars); }

// A question whose info can't be read counts as not shown. A grayed one does count as shown,
// unlike in the option panel, which makes no row for it.
BOOLEAN QuestionShown(UINT32 Key) {
  SETUP_ITEM_INFO Info;
  return !EFI_ERROR(GetItemInfo(Key, &Info)) &&
         (Info.Flags & (SETUP_ITEM_FLAG_HIDDEN | SETUP_ITEM_FLAG_HIDDEN2)) == 0;
}

// The sample has a capital and a descender, so it spans the full line. If measuring gives no
// height, 24 units are used, so callers that step by this value still move down.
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

// *Y moves on after every line, also an empty or the last one. "a\nb" from 10 with Height 24 draws
// at 10 and 34 and leaves *Y at 58; an empty text still uses one line.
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

namespace {

// ---- the panel base ----

VOID ResolveTitle(DASHBOARD_PANEL_DATA *Data) {
  // Runs at creation and when the texts change, not at each paint. Clearing first means an id of 0
  // leaves no title, and PaintPanelBase then draws none.
  Data->Title[0] = 0;
  if (Data->TitleId == 0) {
    return;
  }
  // The upper limit is needed because a larger id can happen to have the same base bits set; such
  // ids go to the general text lookup.
  if ((Data->TitleId & GUI_OWN_STRING_BASE) == GUI_OWN_STRING_BASE && Data->TitleId < 0x100000) {
    LoadEasyText((UINT32)Data->TitleId, Data->Title, DASHBOARD_TITLE_CHARS);
  } else {
    ResolveText(Data->TitleId, Data->Title, DASHBOARD_TITLE_CHARS);
  }
}

VOID PaintPanelBase(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data) {
  GUI_RECT Box = Inset(Panel, 16, 8);
  GUI_COLOUR TitleColour = ThemeColour(COLOUR_TITLE);
  // Only a selectable panel that is not disabled shows the bar, and focus takes precedence over
  // hover in choosing its colour.
  if (Data->Selectable && (Panel->Flags & GUI_WINDOW_FLAG_DISABLED) == 0 &&
      (Panel->Flags & (GUI_WINDOW_FLAG_FOCUSED | GUI_WINDOW_FLAG_HOVER)) != 0) {
    GUI_RECT Bar = {Box.Left, Box.Top, Box.Right - ScaleX(48), Box.Top + ScaleY(24)};
    GUI_COLOUR Highlight =
        ThemeColour((Panel->Flags & GUI_WINDOW_FLAG_FOCUSED) != 0 ? COLOUR_HIGHLIGHT_FOCUS : COLOUR_HIGHLIGHT_HOVER);
    FillRect(Pc, &Bar, Highlight);
    // In a theme where both colours are equal the title would vanish into the bar, so a
    // contrasting one replaces it.
    if (Highlight == TitleColour) {
      TitleColour = ContrastingText(Highlight);
    }
  }
  if (Data->Title[0] != 0) {
    SetPaintFont(Pc, 0, ScaleY(24), TitleColour);
    DrawText(Pc, Box.Left, Box.Top, Data->Title);
  }
}

}  // namespace

// Content draws after the base and so lies on top of it. When painting can't begin or the window
// has no panel data, nothing is drawn, yet the message is still answered.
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

// The base handling of a panel's messages. Most cases do their share and still pass the message to
// the parent class; painting and a resolved navigation request end here.
UINT64 DashboardPanel(GUI_MESSAGE *Message, GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data) {
  switch (Message->Message) {
    case GUI_MSG_SCREEN_SIZE_CHANGED: {
      GUI_RECT Rect = DashboardPanelRect(Data->Index);
      INT32 Position[2] = {Rect.Left, Rect.Top};
      // Two pixels less each way than the panel's place, which leaves a narrow gap between
      // neighbours.
      INT32 Size[2] = {Rect.Right - Rect.Left - 2, Rect.Bottom - Rect.Top - 2};
      SetWindowPos(Panel, NULL, Position, Size);
      // The children from their design places, an option widget with its control (the
      // widget does not lay it out again); panels that lay out their children again do so
      // afterwards.
      for (GUI_WINDOW *Child = Panel->FirstChild; Child != NULL; Child = Child->Next) {
        if (IsWindowOfClass(Child, GUI_CLASS_OPTION_WIDGET)) {
          PlaceTreeAtDesignScale(Child);
        } else {
          PlaceAtDesignScale(Child);
        }
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_CREATE:
    case GUI_MSG_TEXTS_CHANGED:
      // Resolved again when the texts change, so that the stored title does not stay in the former
      // language.
      ResolveTitle(Data);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_PAINT:
      return PaintPanel(Message, NULL);
    case GUI_MSG_MOUSE_ENTER:
    case GUI_MSG_MOUSE_LEAVE:
      // Hover changes nothing on a panel that isn't selectable, so it is not repainted.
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
      // Tested before the general error check, so that this status is returned to the sender as
      // the answer instead of falling through to the parent class.
      if (Status == GUI_STATUS_CLIPPED) {
        return AnswerWith(Message, GUI_STATUS_CLIPPED);
      }
      if (EFI_ERROR(Status)) {
        return GUI_RESULT_PASS_TO_PARENT_CLASS;
      }
      // The sender reads the target window from Found and, from Param4, whether the search had to
      // be relaxed.
      Message->Found = (UINT64)(UINTN)Target;
      Message->Param4 = Relaxed ? 1 : 0;
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_DESTROY:
      // Both 0 and GUI_TIMER_NONE mean that there is no timer to stop.
      if (Data->TimerId != 0 && Data->TimerId != GUI_TIMER_NONE) {
        KillTimer(Data->TimerId);
      }
      Data->TimerId = 0;
      // The panel data owns the list, so it is freed here with the window; clearing the pointer
      // prevents a second free.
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
  // Meant for one call per panel: the new id replaces the old one, which the destroy case could
  // then no longer stop.
  Data->TimerId = SetTimer(Panel, IntervalMs);
  if (Data->TimerId == GUI_TIMER_NONE) {
    DEBUG((DEBUG_ERROR, "Dashboard panel %x: no refresh timer\n", GetWindowId(Panel)));
    // Without a timer the panel keeps showing its values but does not refresh them periodically.
    Data->TimerId = 0;
  }
}

}  // namespace dashboard_panels

namespace {

// ---- design places ----

EASY_DESIGN_PLACE (&mDesignPlaces)[EASY_DESIGN_PLACE_ROOM] = gFrontEndState.EasyDesignPlaces;

BOOLEAN SameRect(const GUI_RECT &A, const GUI_RECT &B) {
  return A.Left == B.Left && A.Top == B.Top && A.Right == B.Right && A.Bottom == B.Bottom;
}

// The entry still describes its window: alive, the same id, where it was placed last.
BOOLEAN PlaceHolds(const EASY_DESIGN_PLACE &Place) {
  // The order matters: the window must be known to be alive before its fields are read. The id
  // guards against a new window at the same address, the rectangle against one moved by its owner
  // since.
  return Place.Window != NULL && IsWindowAlive(Place.Window) && Place.Window->Id == Place.Id &&
         SameRect(Place.Window->Rect, Place.Placed);
}

// The product is formed in 64 bits so it can't overflow before the division. With Design 1920 and
// From 1280, 400 becomes 600; fractions are cut off. A screen size of 0 leaves the value as it is.
INT32 ToDesign(INT32 Value, UINT32 Design, UINT32 From) {
  return From == 0 ? Value : (INT32)((INT64)Value * (INT64)Design / (INT64)From);
}

}  // namespace

VOID PlaceAtDesignScale(GUI_WINDOW *Window) {
  if (!IsWindowAlive(Window)) {
    return;
  }
  EASY_DESIGN_PLACE *Place = NULL, *Free = NULL;
  // The search goes on after a free entry is found, as the window's own entry may come later. An
  // entry that no longer holds is free for reuse, even one for this same window.
  for (EASY_DESIGN_PLACE &Entry : mDesignPlaces) {
    if (Entry.Window == Window && PlaceHolds(Entry)) {
      Place = &Entry;
      break;
    }
    if (Free == NULL && !PlaceHolds(Entry)) {
      Free = &Entry;
    }
  }
  EASY_DESIGN_PLACE Fresh;
  if (Place == NULL) {
    // First placement (or moved by its owner since): its design place from the size it was
    // laid out at.
    const UINT32 FromWidth = ScreenWidth(gPreviousScreenSize), FromHeight = ScreenHeight(gPreviousScreenSize);
    const GUI_RECT &R = Window->Rect;
    Fresh = {Window, Window->Id, ToDesign(R.Left, GUI_DESIGN_WIDTH, FromWidth), ToDesign(R.Top, GUI_DESIGN_HEIGHT, FromHeight),
             ToDesign(R.Right - R.Left, GUI_DESIGN_WIDTH, FromWidth),
             ToDesign(R.Bottom - R.Top, GUI_DESIGN_HEIGHT, FromHeight), R};
    Place = Free != NULL ? Free : &Fresh;  // a full table places without remembering
    *Place = Fresh;
  }
  // Scaled from the stored design place rather than from the current rectangle, so rounding does
  // not add up over several resolution changes.
  INT32 Position[2] = {ScaleX(Place->X), ScaleY(Place->Y)};
  INT32 Size[2] = {ScaleX(Place->Width), ScaleY(Place->Height)};
  EFI_STATUS Status = SetWindowPos(Window, NULL, Position, Size);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "Easy-mode page: window %x not placed (%r)\n", Window->Id, Status));
  }
  // Records where the window really ended up, also after a failure. Otherwise the next call would
  // take it for moved by its owner and work out a new design place.
  Place->Placed = Window->Rect;
}

// Places the window before its children and goes down the whole tree. Each window in it takes an
// entry of its own in the table while there is room.
VOID PlaceTreeAtDesignScale(GUI_WINDOW *Window) {
  PlaceAtDesignScale(Window);
  for (GUI_WINDOW *Child = Window->FirstChild; Child != NULL; Child = Child->Next) {
    PlaceTreeAtDesignScale(Child);
  }
}

namespace {

// ---- the panels' buttons ----

UINT16 &mButtonClass = gFrontEndState.PanelButtonClassId;

// A button that draws itself: its icon, its text and a frame; filled while focused.
VOID PaintDashboardButton(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Button) {
  using namespace dashboard_panels;
  GUI_RECT Box = ClientBox(Button);
  GUI_COLOUR TextColour = ThemeColour(COLOUR_VALUE);
  // Hover fills the button just as focus does, and the text takes a contrasting colour to stay
  // readable on the fill.
  if ((Button->Flags & (GUI_WINDOW_FLAG_FOCUSED | GUI_WINDOW_FLAG_HOVER)) != 0) {
    FillRect(Pc, &Box, ThemeColour(COLOUR_HIGHLIGHT_FOCUS));
    TextColour = ContrastingText(ThemeColour(COLOUR_HIGHLIGHT_FOCUS));
  }
  FrameRect(Pc, &Box, ThemeColour(COLOUR_FRAME));
  INT32 X = ScaleX(12);
  // CreateDashboardButton stores the icon's image id in the user data; without a matching image
  // the button shows centred text alone.
  GUI_IMAGE *Icon = GetThemeImageById((UINT32)GetWindowUserData(Button), FALSE);
  if (Icon != NULL) {
    // An icon taller than the button is reduced to its height, and the width below shrinks in
    // proportion. At a scale of 1, a 40 by 40 icon in a button 20 high is drawn 40 * 20 / 40 = 20
    // wide.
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
}

UINT64 EFIAPI DashboardButtonProc(GUI_MESSAGE *Message) {
  // The highlight helper sees every message first. What is not a paint goes on to the parent
  // class, which supplies the button's behaviour.
  if (RepaintOnHighlight(Message) || Message->Message != GUI_MSG_PAINT) {
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  return PaintWindowWith(Message, PaintDashboardButton);
}

}  // namespace

GUI_WINDOW *CreateDashboardButton(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height,
                                  GUI_TEXT_REF Text, UINT32 Icon) {
  // A stored id counts only if its class still has this procedure; otherwise it is dropped and the
  // class registered anew.
  if (mButtonClass == GUI_CLASS_NONE || GetClassProc(mButtonClass) != DashboardButtonProc) {
    mButtonClass = GUI_CLASS_NONE;
    // Built on the skin's button class, which receives everything DashboardButtonProc passes on.
    // No class data is needed, since the icon id fits in the user data.
    EFI_STATUS Status = RegisterDynamicClass(DashboardButtonProc, SkinButtonClass(), 0, &mButtonClass);
    if (EFI_ERROR(Status) && Status != EFI_ALREADY_STARTED) {
      DEBUG((DEBUG_ERROR, "Dashboard buttons: class not registered (%r)\n", Status));
      return NULL;
    }
  }
  GUI_WINDOW *Button = CreateWindow(Id, Parent, X, Y, Width, Height, Text,
                                    GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE, mButtonClass, NULL);
  if (Button != NULL) {
    // Set after creation, so the icon is not yet known while the create message is handled.
    SetWindowUserData(Button, Icon);
  }
  return Button;
}

// Returns NULL for a dead window or one of another class, so callers must check before use, as
// PaintPanel does. The test for a live window comes first because the class test reads the window.
DASHBOARD_PANEL_DATA *DashboardPanelData(GUI_WINDOW *Panel) {
  if (!IsWindowAlive(Panel) || !IsWindowOfClass(Panel, GUI_CLASS_DASHBOARD_PANEL)) {
    return NULL;
  }
  return (DASHBOARD_PANEL_DATA *)GetWindowClassData(Panel, GUI_CLASS_DASHBOARD_PANEL);
}

}  // namespace setup_gui

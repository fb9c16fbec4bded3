// The loadline chart beside the advanced page: one sloped line per level the attached
// question offers, the current level's line highlighted; attached, fed and detached by the
// page view's messages, and dragged with the pointer.
#include "features/feature_page_common.h"
#include "features/feature_windows.h"
#include "features/features_state.h"
#include "features/loadline_chart.h"
#include "front_end/host_bridge.h"
#include "front_end/question_access.h"
#include "front_end/session.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/strings.h"
#include "setup_gui/setup_control_ops.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_message.h"
#include "toolkit/control_common.h"
#include "toolkit/host_services.h"
#include "toolkit/message.h"
#include "toolkit/paint.h"
#include "toolkit/raster_window.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/image_draw.h"
#include "toolkit/image_ref.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"
#include "toolkit/window_drag.h"
#include "toolkit/window_helpers.h"

namespace setup_gui {

namespace {

constexpr UINT32 LOADLINE_CHART_ID = 0xA100CA03;
// An offset into the statement's raw bytes: AttachLoadlineChart reaches that byte through a UINT8
// pointer and changes bit 0 alone.
constexpr UINTN SETUP_STATEMENT_LOADLINE_BYTE = 96;  // bit 0: the statement drives the chart
constexpr UINTN SETUP_VALUE_LOADLINE_LEVEL_NAMES = 106;
constexpr UINT32 LOADLINE_BACKGROUND_IMAGE = 870;
constexpr UINT32 THEME_COLOUR_BACKGROUND = 44;
constexpr UINT32 THEME_COLOUR_GLOW = 71;
constexpr UINT32 THEME_COLOUR_CURRENT = 73;
constexpr UINT32 THEME_COLOUR_TEXT = 98;
// Without an active theme the chart keeps these colours: dark lines on white.
constexpr GUI_COLOUR COLOUR_BACKGROUND = 0xFFFFFFFF;
constexpr GUI_COLOUR COLOUR_TEXT = 0xFF404040;
constexpr GUI_COLOUR COLOUR_GRID = 0xFF808080;
constexpr GUI_COLOUR COLOUR_LEVEL = 0xFF000000;
constexpr GUI_COLOUR COLOUR_CURRENT = 0xFFFF6A00;
constexpr GUI_COLOUR COLOUR_GLOW = 0xFF404040;

// Where each colour is kept in the window's skins.
constexpr UINT32 SKIN_TEXT_STATE = GUI_STATE_NORMAL;      // text skin
// The states serve here as storage slots, not as looks of a pressed or checked chart. Two colours
// may share a state when their parts differ, as text, grid and level do; a repeated pair of state
// and part would overwrite the earlier colour.
constexpr UINT32 SKIN_GRID_STATE = GUI_STATE_NORMAL;      // background skin
constexpr UINT32 SKIN_LEVEL_STATE = GUI_STATE_NORMAL;     // frame skin
constexpr UINT32 SKIN_CURRENT_STATE = GUI_STATE_CHECKED;  // frame skin
constexpr UINT32 SKIN_GROUND_STATE = GUI_STATE_PRESSED;   // background skin (image and colour)
constexpr UINT32 SKIN_GLOW_STATE = GUI_STATE_PRESSED;     // frame skin

// The engine's nine level names, fetched on first use and kept.
CHAR16 *const *&mLevelNames = gFeaturesState.LoadlineLevelNames;

// A NULL answer is not kept, so the engine is asked again on the next call; any other pointer
// stays until LoadlineForgetNames clears it.
CHAR16 *const *LevelNames() {
  if (mLevelNames == NULL) mLevelNames = (CHAR16 *const *)HostValue(SETUP_VALUE_LOADLINE_LEVEL_NAMES);
  return mLevelNames;
}

LOADLINE_CHART_DATA *ChartOf(GUI_WINDOW *Window) {
  return (LOADLINE_CHART_DATA *)GetWindowClassData(Window, GUI_CLASS_LOADLINE_CHART);
}

using feature_page::ThemeColourOr;

VOID SetSkin(GUI_WINDOW *Window, UINT32 State, GUI_SKIN_PART Part, GUI_IMAGE *Image, GUI_COLOUR Colour) {
  // GUI_SKIN_KEEP in the other parts leaves them as they are, so SetChartSkins can fill one
  // state's parts one call after another.
  GUI_STATE_SKINS Skins = {GUI_SKIN_KEEP, GUI_SKIN_KEEP, GUI_SKIN_KEEP, GUI_SKIN_KEEP};
  UINT16 Index = InternSkin(Image, Colour, Part == GuiSkinFrame ? 1 : 0);
  if (Index == 0) {
    DEBUG((DEBUG_ERROR, "Loadline: no room for the chart's skin (state %u, part %u)\n", State, (UINT32)Part));
    return;
  }
  switch (Part) {
    case GuiSkinText: Skins.TextSkin = Index; break;
    case GuiSkinBackground: Skins.BackgroundSkin = Index; break;
    case GuiSkinIcon: Skins.IconSkin = Index; break;
    case GuiSkinFrame: Skins.FrameSkin = Index; break;
  }
  if (EFI_ERROR(SetStateSkins(Window, State, &Skins))) {
    DEBUG((DEBUG_ERROR, "Loadline: the chart's skin could not be set\n"));
  }
}

// The chart's colours by the theme's style (flag 20), kept in its state skins.
VOID SetChartSkins(GUI_WINDOW *Window) {
  // The flat style fixes text and ground and takes the glow from the theme; the other style takes
  // text and ground from the theme and fixes the glow. The current line's colour comes from the
  // theme in both.
  const BOOLEAN Flat = gThemeFlag20;
  GUI_IMAGE *Ground = gActiveTheme != NULL ? GetThemeImage(LOADLINE_BACKGROUND_IMAGE) : NULL;
  SetSkin(Window, SKIN_TEXT_STATE, GuiSkinText, NULL, Flat ? 0xFF404040 : ThemeColourOr(THEME_COLOUR_TEXT, COLOUR_TEXT));
  // Level lines must stand out from the grid: black over 808080 when flat or unthemed, A0A0A0 over
  // 404040 otherwise. This line and the next test the same condition and should change together.
  SetSkin(Window, SKIN_GRID_STATE, GuiSkinBackground, NULL, gActiveTheme == NULL || Flat ? COLOUR_GRID : 0xFF404040);
  SetSkin(Window, SKIN_LEVEL_STATE, GuiSkinFrame, NULL, gActiveTheme == NULL || Flat ? COLOUR_LEVEL : 0xFFA0A0A0);
  SetSkin(Window, SKIN_CURRENT_STATE, GuiSkinFrame, NULL, ThemeColourOr(THEME_COLOUR_CURRENT, COLOUR_CURRENT));
  SetSkin(Window, SKIN_GROUND_STATE, GuiSkinBackground, Ground,
          Flat ? 0xFFFFFFFF : ThemeColourOr(THEME_COLOUR_BACKGROUND, COLOUR_BACKGROUND));
  SetSkin(Window, SKIN_GLOW_STATE, GuiSkinFrame, NULL, Flat ? ThemeColourOr(THEME_COLOUR_GLOW, COLOUR_GLOW) : COLOUR_GLOW);
}

// In design units, before rounding, a column of 72 gives Left 104 and a grid ending at 104 + 6 *
// 72 = 536; a flat column of 60 gives 92 to 452. Top is 2 * 32 + 10 = 74, so the grid runs from 42
// to 266. Both widths fit the 620 x 320 window.
VOID Layout(LOADLINE_CHART_DATA *C) {
  C->ColumnWidth = ScaleX(gThemeFlag20 ? 60 : 72);
  C->RowHeight = ScaleY(32);
  C->Left = C->ColumnWidth + ScaleX(32);
  C->Top = 2 * C->RowHeight + ScaleY(10);
}

// The ground: the theme's image over its colour, else a glow fading in from the edge
// around a fill in the ground colour.
VOID PaintGround(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Window) {
  GUI_RECT Box = ClientBox(Window);
  const GUI_SKIN *Ground = StateSkin(Window, SKIN_GROUND_STATE, GuiSkinBackground);
  if (Ground->Image != NULL) {
    if (Ground->Colour != 0) FillRect(Pc, &Box, Ground->Colour);
    DrawSkinStretched(Pc, Ground, &Box);
    return;
  }
  constexpr UINT8 GLOW_ALPHA[8] = {0x20, 0x40, 0x60, 0x80, 0xA0, 0xC0, 0xE0, 0x00};
  // The skin's own alpha is dropped so that each ring can put in its own: 0xFF404040 becomes
  // 0x20404040 for the outermost ring.
  const GUI_COLOUR Glow = StateSkinColour(Window, SKIN_GLOW_STATE, GuiSkinFrame) & 0x00FFFFFF;
  for (UINT8 Alpha : GLOW_ALPHA) {
    if (Box.Right - Box.Left <= 0 || Box.Bottom - Box.Top <= 0) return;
    FrameRect(Pc, &Box, Glow | ((GUI_COLOUR)Alpha << 24));
    // Eight one-pixel rings take 16 pixels from each dimension, so a 620 x 320 box leaves 604 x
    // 304 for the fill.
    Box.Left++, Box.Top++, Box.Right--, Box.Bottom--;
  }
  if (Box.Right > Box.Left && Box.Bottom > Box.Top) FillRect(Pc, &Box, Ground->Colour);
}

VOID PaintChart(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Window) {
  const LOADLINE_CHART_DATA *C = ChartOf(Window);
  const GUI_COLOUR TextColour = StateSkinColour(Window, SKIN_TEXT_STATE, GuiSkinText);
  const GUI_COLOUR GridColour = StateSkinColour(Window, SKIN_GRID_STATE, GuiSkinBackground);
  const GUI_COLOUR LevelColour = StateSkinColour(Window, SKIN_LEVEL_STATE, GuiSkinFrame);
  const GUI_COLOUR CurrentColour = StateSkinColour(Window, SKIN_CURRENT_STATE, GuiSkinFrame);
  PaintGround(Pc, Window);
  const INT32 Right = C->Left + 6 * C->ColumnWidth, Gap = ScaleY(3);
  for (INT32 i = -1; i <= 6; i++) DrawLine(Pc, C->Left, C->Top + i * C->RowHeight, Right, C->Top + i * C->RowHeight, GridColour);
  for (INT32 i = 0; i <= 6; i++) {
    DrawLine(Pc, C->Left + i * C->ColumnWidth, C->Top - C->RowHeight, C->Left + i * C->ColumnWidth, C->Top + 6 * C->RowHeight, GridColour);
  }
  SetPaintFont(Pc, 0, ScaleY(24), TextColour);
  INT32 Size[2] = {0, 0};
  MeasureText(Pc, (const CHAR16 *)u"Loadline Scaling", Size);
  DrawText(Pc, C->Left, C->Top - C->RowHeight - Size[1] - Gap, (const CHAR16 *)u"Loadline Scaling");
  MeasureText(Pc, (const CHAR16 *)u"Volt", Size);
  DrawText(Pc, C->Left - Gap - Size[0], C->Top, (const CHAR16 *)u"Volt");
  MeasureText(Pc, (const CHAR16 *)u"Loading", Size);
  DrawText(Pc, Right - Size[0], C->Top + 6 * C->RowHeight + Gap, (const CHAR16 *)u"Loading");
  for (UINT32 i = 0; i < LOADLINE_LEVELS; i++) {
    if ((C->LevelMask & (1ULL << i)) == 0) continue;
    // The lines share their start, and a lower level falls further: level 8 stays flat at Top,
    // level 5 ends three rows down and level 2 six rows down, on the grid's last line. Levels 0
    // and 1 would end below the grid, which is why the masks are stored folded.
    const INT32 EndY = C->Top + (INT32)(8 - i) * C->RowHeight;
    const BOOLEAN Current = (C->CurrentMask & (1ULL << i)) != 0;
    DrawLine(Pc, C->Left, C->Top, Right, EndY, Current ? CurrentColour : LevelColour);
    if (Current) {
      // One copy a pixel higher and one a pixel lower make the current line three strokes thick.
      DrawLine(Pc, C->Left + 1, C->Top - 1, Right - 1, EndY - 1, CurrentColour);
      DrawLine(Pc, C->Left - 1, C->Top + 1, Right + 1, EndY + 1, CurrentColour);
    }
  }
}

UINT64 LoadlineChart(GUI_MESSAGE *Message, GUI_WINDOW *Window, LOADLINE_CHART_DATA *C) {
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      SetChartSkins(Window);
      Layout(C);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_SCREEN_SIZE_CHANGED:
      Layout(C);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_LOADLINE_DETACH:
      // This test comes before the visibility check, so a hidden chart that still holds the
      // statement also answers EFI_ALREADY_STARTED. Param1 0 skips the test.
      if (Message->Param1 != 0 && (SETUP_STATEMENT *)(UINTN)Message->Param1 == C->Statement) {
        return AnswerWith(Message, EFI_ALREADY_STARTED);
      }
      if (IsWindowVisible(Window)) {
        // A hidden chart keeps its fields: the root hides it without detaching.
        ShowWindow(Window, FALSE);
        SendMessage(Window, GUI_MSG_REDRAW, 0, 0);
        C->Statement = NULL;
        C->LevelMask = C->CurrentMask = 0;
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_LOADLINE_ATTACH:
      C->Statement = (SETUP_STATEMENT *)(UINTN)Message->Param2;
      // Cleared first so that a missing text, or one that names no level, leaves no highlight from
      // the previous question.
      C->CurrentMask = 0;
      C->LevelMask = LoadlineFold(Message->Param1);
      BringWindowToTop(Window);
      // The window must be visible before the value is sent: a hidden chart answers
      // GUI_MSG_LOADLINE_VALUE without taking it.
      ShowWindow(Window, TRUE);
      if (Message->Param3 != 0) SendMessage(Window, GUI_MSG_LOADLINE_VALUE, Message->Param3, Message->Param2);
      InvalidateRect(Window, NULL, FALSE);
      return AnswerWith(Message, 0);
    case GUI_MSG_LOADLINE_VALUE:
      if (IsWindowVisible(Window)) {
        UINT64 Mask = LoadlineFold(LoadlineLevelBit((const CHAR16 *)(UINTN)Message->Param1, LevelNames()));
        // Folded masks are compared, so a move between levels 0, 1 and 2 gives mask 4 each time
        // and causes no repaint.
        if (Mask != C->CurrentMask) {
          C->CurrentMask = Mask;
          InvalidateRect(Window, NULL, FALSE);
        }
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_PAINT:
      if (!IsWindowVisible(Window)) return AnswerWith(Message, 0);
      return PaintWindowWith(Message, PaintChart);
    default:
      if ((HandleWindowDrag(Message) & 0xFF) != 0) return 0;
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

UINT64 EFIAPI LoadlineChartProc(GUI_MESSAGE *Message) {
  return WindowDataProc<LOADLINE_CHART_DATA, ChartOf, LoadlineChart>(Message);
}

}  // namespace

VOID LoadlineForgetNames() { mLevelNames = NULL; }

VOID AttachLoadlineChart(SETUP_STATEMENT *Statement, const LOADLINE_VALUES *Values, const CHAR16 *CurrentText) {
  constexpr UINT16 CONTROL_NUMERIC = 11;
  constexpr UINTN SETUP_COMMAND_IS_LOADLINE_QUESTION = 107;
  GUI_WINDOW *Chart = gAdvancedFrame != NULL ? FindDescendant(gAdvancedFrame, LOADLINE_CHART_ID) : NULL;
  if (Chart == NULL || Statement == NULL) return;
  // EFI error codes have the top bit set: EFI_ALREADY_STARTED is 0x8000000000000014, and shifted
  // right by 63 it gives 1. The statement is then the attached one, and its flag bit stays as it
  // is. The message goes out before the type check so that focusing a non-numeric statement also
  // hides the chart.
  if ((SendMessage(Chart, GUI_MSG_LOADLINE_DETACH, (UINT64)(UINTN)Statement, 0) >> 63) != 0) return;
  if (Statement->Control.Type != CONTROL_NUMERIC) return;
  // Bit 0 is cleared before the remaining checks, so the early returns below leave it clear; it is
  // set again once the engine has confirmed the question.
  UINT8 *ChartFlag = (UINT8 *)Statement + SETUP_STATEMENT_LOADLINE_BYTE;
  *ChartFlag &= (UINT8)~1u;
  if (!LoadlineQualifies(Statement->Minimum, Statement->Maximum)) return;
  if (gHostServices == NULL || gHostServices->HostSendCommand == NULL ||
      gHostServices->HostSendCommand(SETUP_COMMAND_IS_LOADLINE_QUESTION, Statement->Control.HelpId) == 0) {
    return;
  }
  *ChartFlag |= 1;
  // The chart turns CurrentText into a mask while it handles the message and does not keep the
  // pointer.
  SendMessage3(Chart, GUI_MSG_LOADLINE_ATTACH, LoadlineLevelMask(Values, LevelNames()), (UINT64)(UINTN)Statement,
               (UINT64)(UINTN)CurrentText);
}

namespace {

// The engine writes a value's text into the statement's own buffer: each step of the walk
// lends it a fresh zeroed one and copies the text out, so the shown text stays.
struct ENGINE_WALK {
  SETUP_STATEMENT *Statement;
  CHAR16 *Lent;  // LOADLINE_TEXT_BYTES
};

VOID FormatByEngine(VOID *Context, UINT64 Value, CHAR16 *Text, UINTN TextBytes) {
  ENGINE_WALK *Walk = (ENGINE_WALK *)Context;
  if (Walk->Lent == NULL || TextBytes < sizeof(CHAR16)) return;
  CHAR16 *Own = Walk->Statement->TextBuffer;
  ZeroMem(Walk->Lent, LOADLINE_TEXT_BYTES);
  Walk->Statement->TextBuffer = Walk->Lent;
  gControlOps->EngineFormatNumeric(Walk->Statement, Value, FALSE);
  Walk->Statement->TextBuffer = Own;
  // 256 bytes are 128 characters, so index 127 is forced to zero before the copy reads the buffer
  // as a string.
  Walk->Lent[LOADLINE_TEXT_BYTES / sizeof(CHAR16) - 1] = 0;
  // The length is one below the destination's capacity, so a longer text is cut, where StrnCpyS
  // would otherwise refuse it.
  StrnCpyS(Text, TextBytes / sizeof(CHAR16), Walk->Lent, TextBytes / sizeof(CHAR16) - 1);
}

VOID NextByEngine(VOID *Context, UINT64 *Value, BOOLEAN *More) {
  ENGINE_WALK *Walk = (ENGINE_WALK *)Context;
  if (Walk->Lent == NULL) {
    *More = FALSE;
    return;
  }
  gControlOps->EngineNextValue(Value, Walk->Statement, 10, More);
}

}  // namespace

VOID AttachLoadlineChart(SETUP_STATEMENT *Statement) {
  if (Statement == NULL) return;
  ENGINE_WALK Walk = {Statement, NULL};
  // Lent stays NULL when a service is missing, and both callbacks test it before they use
  // gControlOps.
  if (gControlOps != NULL && gControlOps->EngineFormatNumeric != NULL && gControlOps->EngineNextValue != NULL) {
    Walk.Lent = (CHAR16 *)AllocateZeroPool(LOADLINE_TEXT_BYTES);
    // Without the buffer the mask is 0: the chart shows no level lines.
    if (Walk.Lent == NULL) DEBUG((DEBUG_ERROR, "Loadline: no buffer for the value walk\n"));
  }
  LOADLINE_VALUES Values = {Statement->Minimum, Statement->Maximum, FormatByEngine, NextByEngine, &Walk};
  // The walk is finished when this call returns, so Walk can live on the stack and its buffer can
  // be freed right after.
  AttachLoadlineChart(Statement, &Values, Statement->TextBuffer);
  if (Walk.Lent != NULL) FreePool(Walk.Lent);
}

GUI_WINDOW *CreateLoadlineChart(GUI_WINDOW *Frame) {
  if (Frame == NULL) return NULL;
  GUI_WINDOW *Chart = CreateWindow(LOADLINE_CHART_ID, Frame, ScaleX(100), ScaleY(560), ScaleX(620), ScaleY(320), 0, 0,
                                   GUI_CLASS_LOADLINE_CHART, NULL);
  if (Chart == NULL) DEBUG((DEBUG_ERROR, "Loadline: the chart could not be created\n"));
  return Chart;
}

EFI_STATUS RegisterLoadlineChart() {
  // The size reserves a LOADLINE_CHART_DATA for the window, which ChartOf fetches; registration
  // has to come before CreateLoadlineChart uses the class.
  EFI_STATUS Status = RegisterClass(LoadlineChartProc, GUI_CLASS_BASE, sizeof(LOADLINE_CHART_DATA), GUI_CLASS_LOADLINE_CHART);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "Loadline: registering the chart failed: %r\n", Status));
  }
  return Status;
}

}  // namespace setup_gui

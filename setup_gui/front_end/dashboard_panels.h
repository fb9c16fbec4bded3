// What the easy-mode page's panel files share: the panel base (title, highlight, refresh
// timer), the helpers the panels read and paint with, and the panel classes' handlers the
// page registers. Every text a panel shows is read from the engine per paint into bounded
// buffers.
#pragma once

#include "front_end/easy_mode_page.h"
#include "setup_gui/gui_message.h"
#include "toolkit/control_common.h"
#include "toolkit/question_source.h"
#include "toolkit/window_helpers.h"

namespace setup_gui {
namespace dashboard_panels {

inline constexpr UINT32 TEXT_CHARS = 256;
// Theme colours of the panels.
inline constexpr UINT32 COLOUR_FRAME = 53, COLOUR_HIGHLIGHT_FOCUS = 52, COLOUR_TITLE = 54,
                        COLOUR_HIGHLIGHT_HOVER = 55, COLOUR_LABEL = 34, COLOUR_VALUE = 36, COLOUR_HEADING = 97;

const GUI_QUESTION_SOURCE *Questions();
// A question's prompt (empty without one) and its value as the dashboard shows it.
VOID PromptText(UINT32 Key, CHAR16 *Buffer, INT32 Chars);
VOID ValueText(UINT32 Key, CHAR16 *Buffer, INT32 Chars);
// TRUE when the question is there and neither hidden flag is set.
BOOLEAN QuestionShown(UINT32 Key);
// The height of a line in the paint's current font.
INT32 LineHeight(GUI_PAINT_CONTEXT *Pc);
// The client rectangle inset by Dx, Dy design units.
GUI_RECT Inset(GUI_WINDOW *Window, INT32 Dx, INT32 Dy);
// Draws Text line by line from *Y down, Height apart; *Y ends below the last line.
VOID DrawLines(GUI_PAINT_CONTEXT *Pc, INT32 X, INT32 *Y, const CHAR16 *Text, INT32 Height);
// The page's text for a missing value, loaded when the page is made.
const CHAR16 *NotAvailableText();

// Starts the panel's refresh timer.
VOID StartPanelTimer(GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data, UINT32 IntervalMs);
// Paints a panel: the panel base's title and highlight, then Content (NULL none).
using PANEL_CONTENT = VOID (*)(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data);
UINT64 PaintPanel(GUI_MESSAGE *Message, PANEL_CONTENT Content);

// A panel class's handling of a message to one of its panels.
using PANEL_HANDLER = UINT64 (*)(GUI_MESSAGE *Message, GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data);
// The window procedure over a handler: a window without panel data passes to the parent
// class.
template <PANEL_HANDLER Handler>
UINT64 EFIAPI PanelProc(GUI_MESSAGE *Message) {
  return WindowDataProc<DASHBOARD_PANEL_DATA, DashboardPanelData, Handler>(Message);
}

// The X3D badge image 2055: the header image 2054 in theme colour 74 with the X3D mark 1285
// and "Built for X3D" (30 units, theme colour 66). Nothing without the header image.
VOID ComposeX3dBadge();

// The panel classes' handlers.
UINT64 DashboardPanel(GUI_MESSAGE *Message, GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data);
UINT64 SystemInfoPanel(GUI_MESSAGE *Message, GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data);
UINT64 PeripheralPanel(GUI_MESSAGE *Message, GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data);
UINT64 MemoryInfoPanel(GUI_MESSAGE *Message, GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data);
UINT64 FanSpeedPanel(GUI_MESSAGE *Message, GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data);
UINT64 BootSequencePanel(GUI_MESSAGE *Message, GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data);
UINT64 OptionPanel(GUI_MESSAGE *Message, GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data);
UINT64 ProcessorPanel(GUI_MESSAGE *Message, GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data);
// The hot-key bar, the option panel's rows and the processor panel's mode options.
UINT64 EFIAPI HotkeyBarProc(GUI_MESSAGE *Message);
UINT64 EFIAPI InfoRowProc(GUI_MESSAGE *Message);
UINT64 EFIAPI ProcessorModeOptionProc(GUI_MESSAGE *Message);

}  // namespace dashboard_panels
}  // namespace setup_gui

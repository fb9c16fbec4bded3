// What window procedures of the setup screens share: the paint of a window by a painter
// function, the repaint on a focus or hover change, and the window procedure over a
// handler that gets the window's own class data.
#pragma once

#include "setup_gui/gui_message.h"
#include "toolkit/control_common.h"

namespace setup_gui {

// A window's painting: Painter draws Window into Pc.
using WINDOW_PAINTER = VOID (*)(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Window);
// Answers a paint message with Painter's drawing (nothing when the paint cannot start).
UINT64 PaintWindowWith(GUI_MESSAGE *Message, WINDOW_PAINTER Painter);
// Repaints the message's window when its focus or hover changes. TRUE for those messages
// (which still pass to the parent class).
BOOLEAN RepaintOnHighlight(GUI_MESSAGE *Message);

// The window procedure over Handler for a class with its own data: a window without the
// data (another class, or one that is gone) passes to the parent class.
template <typename DATA, DATA *(*GetData)(GUI_WINDOW *), UINT64 (*Handler)(GUI_MESSAGE *, GUI_WINDOW *, DATA *)>
UINT64 EFIAPI WindowDataProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  DATA *Data = GetData(Window);
  return Data == NULL ? GUI_RESULT_PASS_TO_PARENT_CLASS : Handler(Message, Window, Data);
}

}  // namespace setup_gui

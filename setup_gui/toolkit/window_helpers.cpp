// Window-procedure helpers shared by the setup screens.
#include "toolkit/window_helpers.h"

#include "toolkit/message.h"
#include "toolkit/window.h"

namespace setup_gui {

UINT64 PaintWindowWith(GUI_MESSAGE *Message, WINDOW_PAINTER Painter) {
  PAINT_SCOPE Paint(Message);
  // When no paint context is available only the drawing is left out; the message is still answered
  // with result 0, so callers can return this value directly and need no failure path of their
  // own.
  if (Paint) {
    Painter(Paint.Get(), MessageWindow(Message));
  }
  return AnswerWith(Message, 0);
}

BOOLEAN RepaintOnHighlight(GUI_MESSAGE *Message) {
  if (Message->Message != GUI_MSG_FOCUS_CHANGED && Message->Message != GUI_MSG_MOUSE_ENTER &&
      Message->Message != GUI_MSG_MOUSE_LEAVE) {
    return FALSE;
  }
  InvalidateRect(MessageWindow(Message), NULL, FALSE);
  return TRUE;
}

}  // namespace setup_gui

// The small draggable message window: a title and up to 159 characters of text.
#include "setup_gui/gui_class_ids.h"
#include "toolkit/control_common.h"
#include "toolkit/focus.h"
#include "toolkit/group_box.h"
#include "toolkit/raster_window.h"
#include "toolkit/text.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"
#include "toolkit/window_drag.h"

namespace setup_gui {
namespace {

constexpr UINT32 MESSAGE_WINDOW_ID = 0x8080;
constexpr INT32 MARGIN = 8;

// Size counts characters including the terminator, so 160 keeps at most 159. It must be at least
// 1, as Size - 1 would wrap at 0. A null In gives an empty string.
VOID CopyBounded(CHAR16 *Out, const CHAR16 *In, UINT32 Size) {
  UINT32 i = 0;
  for (; In != nullptr && i < Size - 1 && In[i] != 0; i++) Out[i] = In[i];
  Out[i] = 0;
}

}  // namespace

UINT64 EFIAPI MessageWindowProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_MESSAGE_WINDOW_DATA *Data = (GUI_MESSAGE_WINDOW_DATA *)GetWindowClassData(Window, GUI_CLASS_MESSAGE_WINDOW);
  if (Message->Message == GUI_MSG_PAINT) {
    // The parent class goes first because the fill below would otherwise be painted over by
    // whatever it draws.
    CallParentClass(GUI_CLASS_MESSAGE_WINDOW, Message);
    PAINT_SCOPE Paint(Message);
    if (Paint) {
      GUI_RECT Box = ClientBox(Window);
      FillRect(Paint.Get(), &Box, ThemeColour(44));
      FrameRect(Paint.Get(), &Box, ThemeColour(15));
      INT32 Size[2];
      // Only the title's height is used, to place the text below it: a height of 16 puts the text
      // at y = 8 + 16 + 8 = 32.
      MeasureInFont(Data->Title, &Paint.Get()->Font, Size);
      DrawText(Paint.Get(), MARGIN, MARGIN, Data->Title);
      DrawText(Paint.Get(), MARGIN, 2 * MARGIN + Size[1], Data->Text);
    }
    return AnswerWith(Message, 0);
  }
  // Every message other than paint is offered to the drag code and then still passed on to the
  // parent class.
  HandleWindowDrag(Message);
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

// Text is required, while a null Title just leaves the title empty. The window goes under the
// advanced frame if that is found, otherwise directly under the root.
GUI_WINDOW *EFIAPI CreateMessageWindow(CHAR16 *Text, CHAR16 *Title) {
  if (Text == nullptr) return nullptr;
  GUI_MESSAGE_WINDOW_DATA Data = {};
  CopyBounded(Data.Title, Title, 32);
  CopyBounded(Data.Text, Text, 160);
  GUI_WINDOW *Frame = gRootWindow != nullptr ? FindDescendant(gRootWindow, GUI_ADVANCED_FRAME_ID) : nullptr;
  // This size is provisional; SetWindowPos below replaces it once the window's font can be
  // measured.
  GUI_WINDOW *Window = CreateControl(MESSAGE_WINDOW_ID, Frame != nullptr ? Frame : gRootWindow, 0, 0, ScaleX(400),
                                     ScaleY(300), 0, GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_MESSAGE_WINDOW, &Data,
                                     sizeof(Data));
  if (Window == nullptr) return nullptr;
  GUI_MESSAGE_WINDOW_DATA *Own = (GUI_MESSAGE_WINDOW_DATA *)GetWindowClassData(Window, GUI_CLASS_MESSAGE_WINDOW);
  // Points into the window's own class data, since the local Data is gone when this function
  // returns.
  Window->Text = (GUI_TEXT_REF)(UINTN)Own->Title;
  // Fitted to the measured text: title above, text below, a margin around both.
  INT32 TitleSize[2], TextSize[2];
  MeasureInFont(Own->Title, &Window->Font, TitleSize);
  MeasureInFont(Own->Text, &Window->Font, TextSize);
  // The wider string sets the width: a 100 by 16 title over a 240 by 16 text gives 256 by 56, with
  // three margins in the height for top, middle and bottom.
  const INT32 W = (TitleSize[0] > TextSize[0] ? TitleSize[0] : TextSize[0]) + 2 * MARGIN;
  INT32 Size[2] = {W, TitleSize[1] + TextSize[1] + 3 * MARGIN};
  SetWindowPos(Window, nullptr, nullptr, Size);
  return Window;
}

}  // namespace setup_gui

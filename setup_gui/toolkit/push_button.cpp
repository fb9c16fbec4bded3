// The theme push button (GUI_CLASS_PUSH_BUTTON): a nine-slice background per state with the
// text, or an icon and the text, centred over it.
#include "setup_gui/gui_class_ids.h"
#include "toolkit/button.h"
#include "toolkit/control_common.h"
#include "toolkit/image_draw.h"
#include "toolkit/raster_window.h"
#include "toolkit/text.h"
#include "toolkit/utility_scale.h"

namespace setup_gui {
namespace {

constexpr UINT16 PUSH_BUTTON_TAG = 0x1204;
constexpr INT32 ICON_GAP = 4;

struct STATE_LOOK {
  UINT32 State;
  UINT32 TextColour;  // theme colour
  UINT32 Background;  // theme image
};

// The six states share three background images: normal and disabled use 3685, hover and focused
// 3686, checked and pressed 3687. Within a pair only the text colour tells the states apart.
constexpr STATE_LOOK mLooks[] = {
    {GUI_STATE_NORMAL, 7, 3685},  {GUI_STATE_DISABLED, 8, 3685}, {GUI_STATE_HOVER, 12, 3686},
    {GUI_STATE_CHECKED, 11, 3687}, {GUI_STATE_PRESSED, 9, 3687}, {GUI_STATE_FOCUSED, 10, 3686},
};

// Paints back to front: background, then icon and text, then the frame, so the frame lies over
// whatever it overlaps. The state is read once at the start, so all the layers agree on it.
VOID PaintPushButton(GUI_MESSAGE *Message, GUI_WINDOW *Window) {
  PAINT_SCOPE Paint(Message);
  if (!Paint) return;
  GUI_PAINT_CONTEXT *Pc = Paint.Get();
  const UINT32 State = WindowSkinState(Window);
  const INT32 W = Window->Rect.Right - Window->Rect.Left;
  const INT32 H = Window->Rect.Bottom - Window->Rect.Top;
  GUI_RECT Client = {0, 0, W, H};
  GUI_IMAGE *Background = StateSkin(Window, State, GuiSkinBackground)->Image;
  if (Background != nullptr) DrawNineSlice(Pc, Background, &Client, GUI_ROP_BLEND);
  CHAR16 Text[GUI_TEXT_RESOLVE_CHARS];
  ButtonText(Window, Text, GUI_TEXT_RESOLVE_CHARS);
  SetPaintFont(Pc, 0, ScaleY(24), StateSkinColour(Window, State, GuiSkinText));
  INT32 Size[2] = {0, 0};
  // With an empty text Size stays at zero and nothing is measured.
  if (Text[0] != 0) MeasureText(Pc, Text, Size);
  const INT32 Tw = Size[0], Th = Size[1];
  GUI_IMAGE *Icon = StateSkin(Window, State, GuiSkinIcon)->Image;
  if (Icon != nullptr) {
    // Icon and text are centred as one group. With W 200, an icon 24 wide and a text 60 wide,
    // Group is 24 + 4 + 60 = 88, the icon starts at 56 and the text at 84.
    const INT32 Group = Text[0] != 0 ? Icon->Width + ICON_GAP + Tw : Icon->Width;
    const INT32 IconX = (W - Group) / 2;
    DrawImage(Pc, Icon, IconX, (H - Icon->Height) / 2, GUI_ROP_BLEND);
    if (Text[0] != 0) DrawText(Pc, IconX + Icon->Width + ICON_GAP, (H - Th) / 2 + 1, Text);
  } else if (Text[0] != 0) {
    DrawText(Pc, (W - Tw) / 2, (H - Th) / 2 + 1, Text);
  }
  const GUI_SKIN *Frame = StateSkin(Window, State, GuiSkinFrame);
  if ((Frame->Param & 0xFF) != 0) DrawSkinFrame(Pc, Frame, &Client);
}

}  // namespace

UINT64 EFIAPI PushButtonProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      Window->StyleTag = PUSH_BUTTON_TAG;
      // Fills the window's own skins at creation; the message then still goes on to the parent
      // class.
      for (const STATE_LOOK &Look : mLooks) {
        SetSkinThemeColour(Window, Look.State, GuiSkinText, Look.TextColour);
        SetSkinImage(Window, Look.State, GuiSkinBackground, Look.Background);
      }
      break;
    case GUI_MSG_PAINT:
      PaintPushButton(Message, Window);
      return AnswerWith(Message, 0);
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

}  // namespace setup_gui

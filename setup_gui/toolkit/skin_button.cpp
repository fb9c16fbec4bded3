/*
 * Paints a button from the background, icon, text and frame skins of its current state and handles
 * the messages that change its layout. SkinButtonProc is the entry: setters store into the
 * button's own data or into its packed style word, ask for a repaint and let the message go on to
 * the parent class. Painting runs background, icon, text, frame, because the text takes its origin
 * from the icon's place and an underline frame ends where the text ends. The style word holds the
 * text alignment in bits 0-7, the icon alignment in bits 8-15 and the frame style in bits 16-23.
 */
#include "toolkit/skin_button.h"

#include "library/debug.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_controls.h"
#include "setup_gui/gui_status.h"
#include "toolkit/button.h"
#include "toolkit/control_common.h"
#include "toolkit/font.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/image_draw.h"
#include "toolkit/message.h"
#include "toolkit/raster_window.h"
#include "toolkit/skins.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/utility_scale.h"
#include "toolkit/utility_string.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {
namespace {

// Pixels kept free at the right when wrapping is on: in a button 100 wide, text that would reach x
// 88 or beyond is broken.
constexpr INT32 WRAP_MARGIN = 12;
// As either parameter of GUI_MSG_SET_TEXT_ALIGN, leaves that alignment byte unchanged.
constexpr UINT32 KEEP_ALIGNMENT = 255;
// Indices from here up are reported as -1 by GUI_MSG_GET_BUTTON_INDEX; 127 is the last one
// reported as itself.
constexpr UINT8 INDEX_LIMIT = 128;
constexpr UINT16 BACKGROUND_STRETCH = 1;
constexpr UINT32 FOCUS_FRAME_WIDTH = 3;

// Where the icon goes and where the text's origin ends up.
struct ICON_PLACE {
  GUI_IMAGE *Image;  // NULL: no icon
  INT32 X, Y, Width, Height;
  INT32 TextX, TextY;
};

// A derived class may answer the state query itself: its answer is read only when it names
// one of the window's own six records.
BOOLEAN IsValidState(const GUI_STATE_SKINS *Skins, const GUI_WINDOW *Window) {
  return Skins >= &Window->StateSkins[0] && Skins < &Window->StateSkins[GUI_SKIN_STATE_COUNT];
}

// The skins of the current state as the class chain reports them.
const GUI_STATE_SKINS *CurrentSkins(GUI_WINDOW *Window) {
  const UINT64 Answer = SendMessage(Window, GUI_MSG_GET_STATE_SKINS, 0, 0);
  const GUI_STATE_SKINS *Skins = (const GUI_STATE_SKINS *)(UINTN)Answer;
  // An answer of 0 or a pointer outside this window's own array falls back to the state worked out
  // from the window, so painting never reads through a foreign pointer.
  if (Skins == nullptr || !IsValidState(Skins, Window)) {
    Skins = GetStateSkins(Window, WindowSkinState(Window));
  }
  return Skins;
}

// Never NULL: without a skin table the empty static stands in, so the painters read Image, Colour
// and Param unchecked.
const GUI_SKIN *SkinAt(UINT16 Index) {
  static const GUI_SKIN Empty = {};
  const GUI_SKIN *Skin = GetSkin(Index);
  return Skin != nullptr ? Skin : &Empty;
}

// The low nibble of Alignment places the icon across, the high nibble down; the text origin starts
// at the icon offsets and is moved along with the icon. With W 200, an icon 32 wide and offset 10,
// left gives X 0 and TextX 44, right gives X 168 and TextX 176.
ICON_PLACE PlaceIcon(const GUI_SKIN_BUTTON_DATA *Data, UINT32 Alignment, GUI_IMAGE *Image, INT32 W, INT32 H) {
  ICON_PLACE P = {Image, 0, 0, 0, 0, Data->IconOffsetX, Data->IconOffsetY};
  if (Image != nullptr) {
    P.Width = Image->Width;
    P.Height = Image->Height;
  }
  switch (Alignment & 0x0F) {
    case GUI_ALIGN_LEFT: P.X = 0; P.TextX += P.Width + 2; break;
    case GUI_ALIGN_RIGHT: P.X = W - P.Width; P.TextX += W - P.Width - 2; break;
    case GUI_ALIGN_CENTRE: P.X = (W - P.Width) / 2; P.TextX += (W - P.Width) / 2; break;
    // Here the offset alone sets the text's x and the icon is set back from it: offset 50 and
    // width 32 give X 10, leaving 8 pixels between them.
    case GUI_ALIGN_BEFORE_TEXT: P.X = P.TextX - P.Width - 8; break;
    default: P.X = (W - P.Width) / 2; break;
  }
  switch (Alignment & 0xF0) {
    case GUI_ALIGN_TOP: P.Y = 0; P.TextY += P.Height + 2; break;
    case GUI_ALIGN_BOTTOM: P.Y = H - P.Height; P.TextY += H - P.Height - 2; break;
    // Middle and the default put the icon at the same height; only middle moves TextY as well.
    case GUI_ALIGN_MIDDLE: P.Y = (H - P.Height) / 2; P.TextY += (H - P.Height) / 2; break;
    default: P.Y = (H - P.Height) / 2; break;
  }
  return P;
}

VOID DrawIcon(GUI_PAINT_CONTEXT *Pc, const GUI_SKIN_BUTTON_DATA *Data, const ICON_PLACE &Icon, INT32 W, INT32 H) {
  if (Data->IconMode == GUI_ICON_MODE_STRETCH) {
    DrawImageScaled(Pc, Icon.Image, 0, 0, W, H, GUI_ROP_BLEND);
  } else if (Data->IconMode == GUI_ICON_MODE_FILL) {
    // Stretched along its longer side only: a 40x10 icon in a 200x30 button is drawn 200x10 at its
    // own Y. A square icon takes the other branch and is stretched to H.
    if (Icon.Width > Icon.Height) {
      DrawImageScaled(Pc, Icon.Image, 0, Icon.Y, W, Icon.Height, GUI_ROP_BLEND);
    } else {
      DrawImageScaled(Pc, Icon.Image, Icon.X, 0, Icon.Width, H, GUI_ROP_BLEND);
    }
  } else {
    DrawImage(Pc, Icon.Image, Icon.X, Icon.Y, GUI_ROP_BLEND);
  }
}

// The shown text: the cached copy, resolved from the window text the first time.
BOOLEAN ShownText(GUI_WINDOW *Window, CHAR16 *Buffer, INT32 Length) {
  GUI_BUTTON_DATA *Button = ButtonData(Window);
  // A copy already held is not replaced here. Text that resolves to nothing leaves the cache
  // empty, so it is tried again at the next paint.
  if (Button->CachedText == nullptr && Window->Text != 0) {
    CHAR16 Resolved[GUI_TEXT_RESOLVE_CHARS];
    if (ResolveText(Window->Text, Resolved, GUI_TEXT_RESOLVE_CHARS) > 0) {
      Button->CachedText = StringDuplicate(Resolved);
    }
  }
  ButtonText(Window, Buffer, Length);
  return Buffer[0] != 0;
}

// Works in place without changing the length. Only the first space is used, so "Save and exit"
// becomes "Save" above "and exit", and a text without spaces stays on one line however wide it is.
VOID BreakAtFirstSpace(CHAR16 *Text) {
  for (; *Text != 0; Text++) {
    if (*Text == u' ') {
      *Text = u'\n';
      return;
    }
  }
}

// Draws the text and answers where it ends (x of its right edge; -1 without text).
INT32 DrawButtonText(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Window, const GUI_SKIN_BUTTON_DATA *Data,
                     const ICON_PLACE &Icon, const GUI_SKIN *TextSkin, INT32 W, INT32 H) {
  // A local buffer, so the line break put in below does not reach the cached text.
  CHAR16 Text[GUI_TEXT_RESOLVE_CHARS];
  if (!ShownText(Window, Text, GUI_TEXT_RESOLVE_CHARS)) {
    return -1;
  }
  SetPaintFontColour(Pc, TextSkin->Colour);
  INT32 Size[2] = {0, 0};
  MeasureText(Pc, Text, Size);
  if (Data->WrapText != 0 && Size[0] + Icon.TextX >= W - WRAP_MARGIN) {
    BreakAtFirstSpace(Text);
    // The break changes both width and height, and the placing below needs the new ones.
    MeasureText(Pc, Text, Size);
  }
  const INT32 Tw = Size[0], Th = Size[1];
  const UINT32 Alignment = ButtonData(Window)->Style & 0xFF;
  INT32 X = (W - Tw) / 2;
  switch (Alignment & 0x0F) {
    case GUI_ALIGN_LEFT: X = Icon.TextX; break;
    // TextX is the text's right edge here, so its width is taken off: W 200, an icon 32 wide at
    // the right and offset 0 give TextX 166, and text 60 wide starts at 106.
    case GUI_ALIGN_RIGHT: X = Icon.TextX - Tw; break;
    case GUI_ALIGN_WITH_TEXT:
      // This icon is drawn here because its place depends on the text's width. PaintSkinButton
      // leaves it out by the icon byte of the style while this case goes by the text byte, so the
      // mode needs both bytes set.
      if (Icon.Image != nullptr) {
        // ScaleX serves for the height too, which keeps the icon's proportions.
        const INT32 Iw = ScaleX(Icon.Width), Ih = ScaleX(Icon.Height), Gap = ScaleX(6);
        DrawImageScaled(Pc, Icon.Image, (W - Gap - Iw - Tw) / 2, (H - Ih) / 2, Iw, Ih, GUI_ROP_BLEND);
        X = Gap + (W - Iw - Tw) / 2 + Iw;
      }
      break;
    default: break;
  }
  INT32 Y = (H - Th) / 2;
  if ((Alignment & 0xF0) == GUI_ALIGN_TOP) Y = Icon.TextY;
  if ((Alignment & 0xF0) == GUI_ALIGN_BOTTOM) Y = Icon.TextY - Th;
  DrawText(Pc, X, Y, Text);
  return X + Tw;
}

VOID DrawButtonFrame(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Window, const GUI_SKIN_BUTTON_DATA *Data,
                     const GUI_SKIN *Frame, const ICON_PLACE &Icon, INT32 TextEnd, INT32 W, INT32 H) {
  // The low byte of the skin's Param is the frame width. The empty skin has 0 there and so draws
  // no frame.
  const INT32 Width = (INT32)(Frame->Param & 0xFF);
  if (Width == 0) {
    return;
  }
  const UINT32 Style = (ButtonData(Window)->Style >> 16) & 0xFF;
  if (Style == GUI_FRAME_STYLE_UNDERLINE) {
    // Runs from the icon's left edge, or 0 without an icon, to the end of the text, or the full
    // width without text. Icon at 10, text ending at 90, H 40 and width 3 give a bar from (10, 37)
    // to (90, 40).
    GUI_RECT Bar = {Icon.Image != nullptr ? Icon.X : 0, H - Width, TextEnd >= 0 ? TextEnd : W, H};
    FillRect(Pc, &Bar, Frame->Colour);
    return;
  }
  GUI_RECT Box = {0, 0, W, H};
  // A frame size counts only when both sides are set; the frame then starts at the top left corner
  // instead of following the button's size.
  if (Data->FrameWidth != 0 && Data->FrameHeight != 0) {
    Box = {0, 0, Data->FrameWidth, Data->FrameHeight};
  }
  DrawSkinFrame(Pc, Frame, &Box);
}

VOID PaintSkinButton(GUI_MESSAGE *Message, GUI_WINDOW *Window, const GUI_SKIN_BUTTON_DATA *Data) {
  const GUI_STATE_SKINS *Skins = CurrentSkins(Window);
  PAINT_SCOPE Paint(Message);
  if (!Paint || Skins == nullptr) return;
  GUI_PAINT_CONTEXT *Pc = Paint.Get();
  const INT32 W = Window->Rect.Right - Window->Rect.Left;
  const INT32 H = Window->Rect.Bottom - Window->Rect.Top;
  GUI_RECT Client = {0, 0, W, H};
  const GUI_SKIN *Background = SkinAt(Skins->BackgroundSkin);
  if (Background->Image != nullptr) {
    DrawImageWithMode(Pc, Background->Image, &Client, Data->BackgroundMode);
  }
  const UINT32 IconAlignment = (ButtonData(Window)->Style >> 8) & 0xFF;
  // Needed without an icon too: its size is then 0 and the result still gives the text its origin.
  const ICON_PLACE Icon = PlaceIcon(Data, IconAlignment, SkinAt(Skins->IconSkin)->Image, W, H);
  if (Icon.Image != nullptr && (IconAlignment & 0x0F) != GUI_ALIGN_WITH_TEXT) {
    DrawIcon(Pc, Data, Icon, W, H);
  }
  const INT32 TextEnd = DrawButtonText(Pc, Window, Data, Icon, SkinAt(Skins->TextSkin), W, H);
  DrawButtonFrame(Pc, Window, Data, SkinAt(Skins->FrameSkin), Icon, TextEnd, W, H);
}

// The product is taken in 64 bits so that it cannot overflow before the division, which drops the
// fraction: 10 going from 800 to 1024 gives 12. A From of 0 leaves the value alone.
INT32 ScaleBy(INT32 Value, UINT32 To, UINT32 From) {
  return From == 0 ? Value : (INT32)((INT64)Value * To / From);
}

VOID Repaint(GUI_WINDOW *Window) { InvalidateRect(Window, nullptr, FALSE); }

// A Hint of 0 is posted when focus or the mouse goes away. Without a parent the hint is dropped.
VOID PostHint(GUI_WINDOW *Window, UINT64 Hint) {
  if (Window->Parent != nullptr) {
    PostMessage(Window->Parent, GUI_MSG_SHOW_HINT, Hint, Window->Id);
  }
}

// A key for the parent to take: arrows as they are, Tab as Right and Shift+Tab as Left.
UINT32 ArrowOf(UINT64 Key) {
  const UINT32 Code = (UINT32)Key;
  if (Code == GUI_KEY_TAB) return GUI_KEY_RIGHT;
  if (Code == GUI_KEY_SHIFT_TAB) return GUI_KEY_LEFT;
  if (Code == GUI_KEY_UP || Code == GUI_KEY_DOWN || Code == GUI_KEY_LEFT || Code == GUI_KEY_RIGHT) return Code;
  return 0;
}

// Up and Down share one message; the receiver tells them apart by the direction sent as its second
// parameter.
UINT64 PassedMessageOf(UINT64 Direction) {
  switch ((UINT32)Direction) {
    case GUI_KEY_UP:
    case GUI_KEY_DOWN: return GUI_MSG_PASSED_UP_DOWN;
    case GUI_KEY_RIGHT: return GUI_MSG_PASSED_RIGHT;
    case GUI_KEY_LEFT: return GUI_MSG_PASSED_LEFT;
    default: return 0;
  }
}

}  // namespace

GUI_SKIN_BUTTON_DATA *SkinButtonData(GUI_WINDOW *Window) {
  return (GUI_SKIN_BUTTON_DATA *)GetWindowClassData(Window, GUI_CLASS_SKIN_BUTTON);
}

// Cases that break end in the last return, so the parent class still handles the message; those
// that return through AnswerWith keep it from getting there.
UINT64 EFIAPI SkinButtonProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_SKIN_BUTTON_DATA *Data = SkinButtonData(Window);
  switch (Message->Message) {
    case GUI_MSG_SCREEN_SIZE_CHANGED:
      // The offsets are scaled from their present values, while the font size is worked out afresh
      // from 24.
      Data->IconOffsetX = ScaleBy(Data->IconOffsetX, ScreenWidth(gCurrentScreenSize), ScreenWidth(gPreviousScreenSize));
      Data->IconOffsetY = ScaleBy(Data->IconOffsetY, ScreenHeight(gCurrentScreenSize), ScreenHeight(gPreviousScreenSize));
      Window->Font.Size = ScaleY(24);
      break;
    case GUI_MSG_PAINT:
      PaintSkinButton(Message, Window, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_CREATE:
      Data->Index = GUI_BUTTON_INDEX_UNSET;
      break;
    case GUI_MSG_FOCUS_CHANGED:
      // The window flag tells gain from loss of focus, so it must be up to date before this
      // message is handled.
      PostHint(Window, (Window->Flags & GUI_WINDOW_FLAG_FOCUSED) != 0 ? Data->Hint : 0);
      break;
    case GUI_MSG_MOUSE_ENTER:
      PostHint(Window, Data->Hint);
      break;
    case GUI_MSG_MOUSE_LEAVE:
      if (Data->Hint != 0) PostHint(Window, 0);
      break;
    case GUI_MSG_SET_TEXT_ALIGN: {
      GUI_BUTTON_DATA *Button = ButtonData(Window);
      // Param1 is the text alignment and Param2 the icon alignment; each replaces only its own
      // byte. Style 0x00010203 with Param1 0x11 and Param2 255 becomes 0x00010211.
      if (Message->Param1 != KEEP_ALIGNMENT) Button->Style = (Button->Style & ~0xFFu) | (UINT32)(Message->Param1 & 0xFF);
      if (Message->Param2 != KEEP_ALIGNMENT) {
        Button->Style = (Button->Style & ~0xFF00u) | (UINT32)((Message->Param2 & 0xFF) << 8);
      }
      Repaint(Window);
      break;
    }
    // The skins themselves are changed by HandleSkinMessage; only the repaint is asked for here.
    case GUI_MSG_SET_BACKGROUND_IMAGE:
    case GUI_MSG_SET_ICON_IMAGE:
    case GUI_MSG_SET_TEXT_COLOUR:
      Repaint(Window);
      break;
    case GUI_MSG_SET_ICON_OFFSET:
      Data->IconOffsetX = (INT32)Message->Param1;
      Data->IconOffsetY = (INT32)Message->Param2;
      Repaint(Window);
      break;
    case GUI_MSG_SET_BUTTON_BYTE:
      Data->WrapText = (UINT8)Message->Param1;
      Repaint(Window);
      break;
    case GUI_MSG_SET_BACKGROUND_MODE:
      Data->BackgroundMode = (UINT16)Message->Param1;
      Data->BackgroundParam = (UINT32)Message->Param2;
      Repaint(Window);
      break;
    case GUI_MSG_SET_FRAME_SIZE:
      Data->FrameWidth = (INT32)Message->Param1;
      Data->FrameHeight = (INT32)Message->Param2;
      Repaint(Window);
      break;
    case GUI_MSG_SET_PASS_ARROWS:
      Data->PassArrows = (UINT8)Message->Param1;
      break;
    case GUI_MSG_SET_HINT:
      Data->Hint = Message->Param1;
      break;
    case GUI_MSG_SET_ICON_MODE:
      Data->IconMode = (UINT16)Message->Param1;
      Repaint(Window);
      break;
    case GUI_MSG_GET_BUTTON_INDEX:
      return AnswerWith(Message, Data->Index >= INDEX_LIMIT ? (UINT64)-1 : Data->Index);
    case GUI_MSG_KEY: {
      // The parent is asked at once, and only an answer of 0 means it took the key. Otherwise the
      // key goes on to the parent class.
      const UINT32 Arrow = Data->PassArrows != 0 ? ArrowOf(Message->Param1) : 0;
      if (Arrow != 0 && Window->Parent != nullptr &&
          SendMessage(Window->Parent, GUI_MSG_PASS_ARROW, Window->Id, Arrow) == 0) {
        return AnswerWith(Message, 0);
      }
      break;
    }
    case GUI_MSG_NAVIGATE_TO: {
      const UINT64 Passed = Data->PassArrows != 0 ? PassedMessageOf(Message->Param1) : 0;
      // The move is refused even without a parent; with one, the parent is told by a posted
      // message carrying the button's id and the direction.
      if (Passed != 0) {
        if (Window->Parent != nullptr) PostMessage(Window->Parent, Passed, Window->Id, Message->Param1);
        return AnswerWith(Message, GUI_STATUS_REFUSED);
      }
      break;
    }
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

VOID ApplySkinButtonDefaults(GUI_WINDOW *Window) {
  if (Window == nullptr || !IsWindowOfClass(Window, GUI_CLASS_SKIN_BUTTON)) {
    DEBUG((DEBUG_ERROR, "skin button: defaults for a window that is no skinned button\n"));
    return;
  }
  GUI_BUTTON_DATA *Button = ButtonData(Window);
  // Only the text byte is replaced; icon alignment and frame style stay.
  Button->Style = (Button->Style & ~0xFFu) | GUI_ALIGN_CENTRE;
  SkinButtonData(Window)->BackgroundMode = BACKGROUND_STRETCH;
  const GUI_COLOUR Text = ThemeColour(0);
  SetSkinColour(Window, GUI_SKIN_STATE_ALL, GuiSkinText, Text);
  // The text colour with its alpha replaced by 0x80: 0xFF102030 becomes 0x80102030.
  SetSkinFrame(Window, GUI_STATE_FOCUSED, (Text & 0x00FFFFFF) | 0x80000000, FOCUS_FRAME_WIDTH);
}

GUI_WINDOW *EFIAPI CreateSkinButtonWithText(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width,
                                            INT32 Height, GUI_TEXT_REF Text) {
  GUI_WINDOW *Window = CreateWindow(Id, Parent, X, Y, Width, Height, Text,
                                    GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE, GUI_CLASS_SKIN_BUTTON, nullptr);
  if (Window == nullptr) {
    DEBUG((DEBUG_ERROR, "skin button: window 0x%x not created\n", Id));
    return nullptr;
  }
  ApplySkinButtonDefaults(Window);
  return Window;
}

GUI_WINDOW *EFIAPI CreateSkinButton(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height) {
  // ShownText does not try to resolve a text of 0.
  return CreateSkinButtonWithText(Id, Parent, X, Y, Width, Height, 0);
}

}  // namespace setup_gui

// The LED page's child windows: the hue and saturation wheel the pointer picks from, the
// "Current" and "New" swatches, the eight preset squares and the mode group that tells the
// page its choice.
#include "features/fan_led_controls.h"
#include "features/feature_page_common.h"
#include "features/feature_windows.h"
#include "features/features_state.h"
#include "features/led_page.h"

#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/print.h"
#include "setup_gui/gui_button.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_controls.h"
#include "setup_gui/gui_message.h"
#include "setup_gui/gui_raster.h"
#include "toolkit/control_common.h"
#include "setup_gui/gui_status.h"
#include "toolkit/focus.h"
#include "toolkit/image_ref.h"
#include "toolkit/message.h"
#include "toolkit/paint.h"
#include "toolkit/pointer.h"
#include "toolkit/raster_window.h"
#include "toolkit/shapes.h"
#include "toolkit/skins.h"
#include "toolkit/text.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"
#include "toolkit/window_helpers.h"

namespace setup_gui {

namespace {

using namespace feature_page;

constexpr INT32 WHEEL_PIXELS = LED_WHEEL_SIDE * LED_WHEEL_SIDE;
constexpr INT32 CURSOR_ARROW = 0;
constexpr INT32 CURSOR_HAND = 1;
constexpr INT32 CURSOR_PICK = 11;
constexpr INT32 MARKER_RADIUS = 6;
// Pixels outside the circle show the colour panel the wheel sits on.
constexpr GUI_COLOUR COLOUR_OUTSIDE = COLOUR_PANEL;
constexpr INT32 MODE_ROW_GAP = 20;     // design units between two modes' rows
constexpr INT32 MODE_COLUMN_GAP = 24;  // and between columns
constexpr GUI_COLOUR COLOUR_PRESET_FRAME = 0xFFA0A0A0;
constexpr GUI_COLOUR COLOUR_MARKER = 0xFFFFFFFF;
constexpr GUI_COLOUR COLOUR_MODE_DISABLED = 0xFF404040;
constexpr GUI_COLOUR COLOUR_MODE_HOT = 0xFFFFD800;
constexpr UINT32 NO_VALUE = 0xFFFFFFFF;
constexpr INT32 TRACK_WIDTH = 256;
constexpr INT32 TRACK_HEIGHT = 16;
constexpr INT32 KNOB_WIDTH = 12;  // without the theme's knob images
constexpr INT32 KNOB_HEIGHT = 24;
constexpr UINT32 KNOB_IMAGE = 0xB22;
constexpr UINT32 KNOB_IMAGE_HOT = 0xB23;
constexpr UINT32 KNOB_IMAGE_DISABLED = 2852;
constexpr GUI_COLOUR COLOUR_KNOB = 0xFFE0E0E0;

struct WHEEL_ENTRY {
  UINT8 Hue;
  UINT8 Saturation;
  UINT8 Valid;
};
static_assert(sizeof(WHEEL_ENTRY) == 3);

// Class data of the wheel.
struct COLOUR_WHEEL_DATA {
  GUI_IMAGE Image;       // 256 x 256, painted for the current brightness
  WHEEL_ENTRY *Table;    // per pixel, 196608 bytes
  GUI_WINDOW *SavedCapture;
  INT32 MarkerX, MarkerY;
  UINT32 Shown;          // the value the image was painted for
  UINT8 Dragging;
  UINT8 Reserved[19];
};
static_assert(sizeof(COLOUR_WHEEL_DATA) == 80);

UINT16 &mModeGroupClass = gFeaturesState.LedModeGroupClass;

COLOUR_WHEEL_DATA *WheelOf(GUI_WINDOW *W) { return (COLOUR_WHEEL_DATA *)GetWindowClassData(W, GUI_CLASS_COLOUR_WHEEL); }

VOID FreeWheel(COLOUR_WHEEL_DATA *D) {
  if (D->Image.Pixels != NULL) FreePool(D->Image.Pixels);
  if (D->Table != NULL) FreePool(D->Table);
  D->Image.Pixels = NULL;
  D->Table = NULL;
}

// Repaints the image for the value's brightness and puts the marker on the last pixel in
// scan order with the value's hue and half its saturation.
VOID ShowWheelValue(COLOUR_WHEEL_DATA *D, UINT32 Value) {
  if (D->Image.Pixels == NULL || D->Table == NULL || Value == D->Shown) return;
  const UINT8 Hue = (UINT8)Value, Saturation = (UINT8)(Value >> 8), Brightness = (UINT8)(Value >> 16);
  if (D->Shown == NO_VALUE || (UINT8)(D->Shown >> 16) != Brightness) {
    for (INT32 I = 0; I < WHEEL_PIXELS; I++) {
      const WHEEL_ENTRY &E = D->Table[I];
      D->Image.Pixels[I] = E.Valid ? ConvertHsvToRgb(E.Hue, E.Saturation, Brightness) : COLOUR_OUTSIDE;
    }
  }
  for (INT32 I = 0; I < WHEEL_PIXELS; I++) {
    const WHEEL_ENTRY &E = D->Table[I];
    if (E.Valid && E.Hue == Hue && E.Saturation / 2 == Saturation / 2) {
      D->MarkerX = I % LED_WHEEL_SIDE;
      D->MarkerY = I / LED_WHEEL_SIDE;
    }
  }
  D->Shown = Value;
}

BOOLEAN BuildWheel(COLOUR_WHEEL_DATA *D) {
  D->Image.Pixels = (GUI_COLOUR *)AllocateZeroPool(WHEEL_PIXELS * sizeof(GUI_COLOUR));
  D->Table = (WHEEL_ENTRY *)AllocateZeroPool(WHEEL_PIXELS * sizeof(WHEEL_ENTRY));
  if (D->Image.Pixels == NULL || D->Table == NULL) {
    FreeWheel(D);
    return FALSE;
  }
  D->Image.Width = D->Image.Height = LED_WHEEL_SIDE;
  for (INT32 Y = 0; Y < LED_WHEEL_SIDE; Y++) {
    for (INT32 X = 0; X < LED_WHEEL_SIDE; X++) {
      WHEEL_ENTRY &E = D->Table[Y * LED_WHEEL_SIDE + X];
      E.Valid = LedWheelPick(X, Y, &E.Hue, &E.Saturation) ? 1 : 0;
    }
  }
  D->Shown = NO_VALUE;
  return TRUE;
}

// The pixel under the pointer: a valid one becomes the wheel's value and the parent hears it.
VOID PickAt(GUI_WINDOW *W, COLOUR_WHEEL_DATA *D, INT32 X, INT32 Y) {
  if (X < 0 || Y < 0 || X >= LED_WHEEL_SIDE || Y >= LED_WHEEL_SIDE || D->Table == NULL) return;
  const WHEEL_ENTRY &E = D->Table[Y * LED_WHEEL_SIDE + X];
  if (!E.Valid) return;
  const UINT32 Value = E.Hue | (UINT32)E.Saturation << 8 | (W->Value & 0xFF0000);
  W->Value = Value;
  PostMessage(W, LED_MSG_SET_VALUE, Value, 0);
  if (W->Parent != NULL) PostMessage(W->Parent, GUI_MSG_CHILD_VALUE_CHANGED, W->Id, Value);
}

// The wheel's image and, unless a drag hides it, the marker.
VOID PaintWheel(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *W) {
  COLOUR_WHEEL_DATA *D = WheelOf(W);
  if (D->Image.Pixels != NULL) DrawImage(Pc, &D->Image, 0, 0, GUI_ROP_COPY);
  if (!D->Dragging) DrawEllipseInWindow(Pc, MARKER_RADIUS, MARKER_RADIUS, D->MarkerX, D->MarkerY, 2, COLOUR_MARKER);
}

UINT64 ColourWheel(GUI_MESSAGE *Message, GUI_WINDOW *W, COLOUR_WHEEL_DATA *D) {
  const INT32 X = (INT32)(INT64)Message->Param1, Y = (INT32)(INT64)Message->Param2;
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      if (!BuildWheel(D)) DEBUG((DEBUG_ERROR, "LedPage: no memory for the colour wheel\n"));
      ShowWheelValue(D, (UINT32)W->Value);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_DESTROY:
      if (D->Dragging) SetCapture(NULL);
      FreeWheel(D);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case LED_MSG_SET_VALUE:
      // Set by the page or by a pick: shown, never reported back.
      ShowWheelValue(D, (UINT32)W->Value);
      InvalidateRect(W, NULL, FALSE);
      return AnswerWith(Message, 0);
    case GUI_MSG_PAINT:
      return PaintWindowWith(Message, PaintWheel);
    case GUI_MSG_BUTTON1_DOWN: {
      D->Dragging = 1;
      D->SavedCapture = SetCapture(W);
      if (W->Parent != NULL) PostMessage(W->Parent, GUI_MSG_DRAG_BEGIN, W->Id, 0);
      SetCursorShape(CURSOR_PICK);
      GUI_RECT Box = ClientBox(W), Screen;
      ClientRectToScreen(W, &Box, &Screen);
      SetMouseConfinement(&Screen);
      PickAt(W, D, X, Y);
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_MOUSE_MOVE:
      if (!D->Dragging) return GUI_RESULT_PASS_TO_PARENT_CLASS;
      PickAt(W, D, X, Y);
      return AnswerWith(Message, 0);
    case GUI_MSG_BUTTON1_UP:
      if (!D->Dragging) return AnswerWith(Message, 0);
      EndPointerDrag(&D->Dragging, &D->SavedCapture);
      if (W->Parent != NULL) SendMessage(W->Parent, GUI_MSG_DRAG_END, W->Id, 0);
      SetCursorShape(CURSOR_ARROW);
      SetMouseConfinement(NULL);
      PickAt(W, D, X, Y);
      InvalidateRect(W, NULL, FALSE);
      return AnswerWith(Message, 0);
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

// A swatch: its caption at the top, its colour in a framed rectangle, the RGB values below.
VOID PaintSwatch(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *W) {
  GUI_RECT Box = ClientBox(W);
  FillRect(Pc, &Box, COLOUR_PANEL);
  SetPaintFont(Pc, 0, ScaleY(TEXT_SIZE), COLOUR_TEXT);
  INT32 Size[2] = {0, 0};
  if (W->Text != 0) {
    MeasureTextId(Pc, W->Text, Size);
    DrawTextId(Pc, (Box.Right - Size[0]) / 2, ScaleY(8), W->Text);
  }
  GUI_RECT Colour = {ScaleX(28), ScaleY(52), Box.Right - ScaleX(28), Box.Bottom - ScaleY(44)};
  FillRect(Pc, &Colour, (GUI_COLOUR)W->Value | 0xFF000000);
  FrameRect(Pc, &Colour, COLOUR_PRESET_FRAME);
  CHAR16 Text[LINE_CHARS];
  UnicodeSPrint(Text, sizeof(Text), (const CHAR16 *)u"R:%d G:%d B:%d", (UINTN)((W->Value >> 16) & 0xFF),
                (UINTN)((W->Value >> 8) & 0xFF), (UINTN)(W->Value & 0xFF));
  SetPaintFontSize(Pc, ScaleY(18));
  MeasureText(Pc, Text, Size);
  DrawText(Pc, (Box.Right - Size[0]) / 2, Box.Bottom - ScaleY(36), Text);
}

UINT64 EFIAPI ColourSwatchProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *W = MessageWindow(Message);
  if (W == NULL || W == gRootWindow) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  switch (Message->Message) {
    case LED_MSG_SET_VALUE:
      InvalidateRect(W, NULL, FALSE);
      return AnswerWith(Message, 0);
    case GUI_MSG_PAINT:
      return PaintWindowWith(Message, PaintSwatch);
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

// A preset square: a click or Enter tells the page its colour.
VOID PaintPreset(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *W) {
  GUI_RECT Box = ClientBox(W);
  FillRect(Pc, &Box, (GUI_COLOUR)W->Value);
  FrameRect(Pc, &Box, GetFocus() == W ? COLOUR_SELECTED : COLOUR_PRESET_FRAME);
}

UINT64 EFIAPI ColourPresetProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *W = MessageWindow(Message);
  if (W == NULL || W == gRootWindow) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  switch (Message->Message) {
    case GUI_MSG_PAINT:
      return PaintWindowWith(Message, PaintPreset);
    case GUI_MSG_MOUSE_ENTER:
      SetCursorShape(CURSOR_HAND);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_MOUSE_LEAVE:
      SetCursorShape(CURSOR_ARROW);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_BUTTON1_UP:
    case GUI_MSG_KEY:
      if (Message->Message == GUI_MSG_KEY && Message->Param1 != GUI_KEY_ENTER && Message->Param1 != GUI_KEY_SPACE) {
        return GUI_RESULT_PASS_TO_PARENT_CLASS;
      }
      if (W->Parent != NULL) PostMessage(W->Parent, GUI_MSG_CHILD_VALUE_CHANGED, W->Id, W->Value);
      return AnswerWith(Message, 0);
    case GUI_MSG_FOCUS_CHANGED:
      RepaintOnHighlight(Message);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case LED_MSG_SET_VALUE:
      return AnswerWith(Message, 0);
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

// The modes under each other, a blank line's gap between them (in more columns only when
// they do not fit the group's height); TRUE when a button moved.
BOOLEAN PlaceModesInColumns(GUI_WINDOW *Group) {
  const UINT32 Count = (UINT32)Group->UserData;  // the radio group keeps its button count there
  GUI_WINDOW *First = FindChild(Group, GUI_RADIO_BUTTON_ID_BASE);
  if (Count == 0 || First == NULL) return FALSE;
  const INT32 ItemH = First->Rect.Bottom - First->Rect.Top;
  const INT32 Pitch = ItemH + ScaleY(MODE_ROW_GAP);
  const INT32 Height = Group->Rect.Bottom - Group->Rect.Top, Width = Group->Rect.Right - Group->Rect.Left;
  const INT32 PerColumn = Pitch > 0 && Height >= Pitch ? Height / Pitch : 1;
  const INT32 Columns = ((INT32)Count + PerColumn - 1) / PerColumn;
  const INT32 ColumnW = Width / (Columns > 0 ? Columns : 1);
  BOOLEAN Moved = FALSE;
  for (UINT32 i = 0; i < Count; i++) {
    GUI_WINDOW *Button = FindChild(Group, GUI_RADIO_BUTTON_ID_BASE + i);
    if (Button == NULL) continue;
    INT32 At[2] = {(INT32)i / PerColumn * ColumnW, (INT32)i % PerColumn * Pitch};
    INT32 Size[2] = {Button->Rect.Right - Button->Rect.Left, ItemH};
    if (Size[0] > ColumnW - ScaleX(MODE_COLUMN_GAP)) Size[0] = ColumnW - ScaleX(MODE_COLUMN_GAP);
    if (Button->Rect.Left == At[0] && Button->Rect.Top == At[1] && Button->Rect.Right - Button->Rect.Left == Size[0]) continue;
    SetWindowPos(Button, NULL, At, Size);
    Moved = TRUE;
  }
  return Moved;
}

// An arrow key on the mode group (the focus on it or one of its buttons): Up and Down choose the
// mode before or after it, Left and Right step through the modes as on the page itself; the
// focus follows the chosen mode. FALSE, for the default navigation, at the column's ends and
// for other windows or keys.
BOOLEAN ModeArrow(GUI_WINDOW *Group, GUI_MESSAGE *Message) {
  GUI_WINDOW *Focus = (GUI_WINDOW *)(UINTN)Message->Param1;
  const UINT32 Key = (UINT32)Message->Param2;
  const INT32 Count = (INT32)Group->UserData, Selected = (INT32)Group->Value;
  if (Focus == NULL || (Focus != Group && Focus->Parent != Group) || Count <= 0 || Selected < 0 || Selected >= Count) {
    return FALSE;
  }
  INT32 Next;
  if (Key == GUI_KEY_UP || Key == GUI_KEY_DOWN) {
    Next = Selected + (Key == GUI_KEY_DOWN ? 1 : -1);
    if (Next < 0 || Next >= Count) return FALSE;
    SendMessage(Group, GUI_MSG_LIST_SELECT, (UINT64)Next, 0);
  } else if ((Key == GUI_KEY_LEFT || Key == GUI_KEY_RIGHT) && Group->Parent != NULL) {
    Next = (Selected + (Key == GUI_KEY_RIGHT ? 1 : Count - 1)) % Count;  // as the page steps
    SendMessage(Group->Parent, GUI_MSG_KEY, Key, 0);
  } else {
    return FALSE;
  }
  // The group's value follows its buttons' posted notices: the focus goes by the index.
  GUI_WINDOW *Chosen = FindChild(Group, GUI_RADIO_BUTTON_ID_BASE + (UINT32)Next);
  if (Chosen != NULL) SetFocus(Chosen);
  AnswerWith(Message, GUI_STATUS_CLIPPED);  // the navigation stays: the mode moved instead
  return TRUE;
}

// The mode group: a radio group that tells its parent the option chosen; the page's preset
// keys (1-8) reach the page while the group has the focus.
UINT64 EFIAPI LedModeGroupProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *W = MessageWindow(Message);
  if (W == NULL || W == gRootWindow) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  if (Message->Message == GUI_MSG_IDLE || Message->Message == GUI_MSG_RADIO_RELAYOUT) {
    // The radio group lays its buttons out in rows; the modes then go under each other.
    const UINT64 Result = CallParentClass(mModeGroupClass, Message);
    if (PlaceModesInColumns(W)) InvalidateRect(W, NULL, FALSE);
    return Result;
  }
  if (Message->Message == GUI_MSG_GET_NAV_ROOT && ModeArrow(W, Message)) return Message->Result;
  const UINT32 Char = (UINT32)(Message->Param1 & 0xFFFF);
  if (Message->Message == GUI_MSG_KEY && (Message->Param1 >> 16) == 0 && Char >= u'1' && Char < u'1' + LED_PRESET_COUNT &&
      W->Parent != NULL) {
    return AnswerWith(Message, SendMessage(W->Parent, GUI_MSG_KEY, Message->Param1, Message->Param2));
  }
  return feature_page::PassRadioChoiceToParent(Message, mModeGroupClass) ? Message->Result : GUI_RESULT_PASS_TO_PARENT_CLASS;
}

// ---- Brightness bar ----

// Class data of the bar: the track image painted for the value's hue and saturation.
struct BRIGHTNESS_BAR_DATA {
  GUI_IMAGE Track;  // 256 x 16
  UINT32 Shown;     // hue | saturation << 8 the track was painted for
};

// Class data of the knob.
struct BRIGHTNESS_KNOB_DATA {
  GUI_WINDOW *SavedCapture;
  INT32 GrabX;  // pointer x within the knob when it was pressed
  UINT8 Dragging;
  UINT8 Hovered;
};

BRIGHTNESS_BAR_DATA *BarOf(GUI_WINDOW *W) { return (BRIGHTNESS_BAR_DATA *)GetWindowClassData(W, GUI_CLASS_BRIGHTNESS_BAR); }
BRIGHTNESS_KNOB_DATA *KnobOf(GUI_WINDOW *W) { return (BRIGHTNESS_KNOB_DATA *)GetWindowClassData(W, GUI_CLASS_BRIGHTNESS_KNOB); }

// The knob's size and hot spot (the column that marks the brightness): the theme's knob
// image, else a plain knob centred on its column.
VOID KnobMetrics(INT32 *Width, INT32 *Height, INT32 *HotX) {
  const GUI_IMAGE *Image = GetThemeImage(KNOB_IMAGE);
  *Width = Image != NULL && Image->Width > 0 ? Image->Width : KNOB_WIDTH;
  *Height = Image != NULL && Image->Height > 0 ? Image->Height : KNOB_HEIGHT;
  const INT32 Hot = Image != NULL ? (INT32)(Image->ColumnSplits & 0xFFFF) : 0;
  *HotX = Hot > 0 && Hot < *Width ? Hot : *Width / 2;
}

UINT32 WithBrightness(UINT64 Value, INT32 Brightness) {
  const INT32 B = Brightness < 0 ? 0 : Brightness > 255 ? 255 : Brightness;
  return (UINT32)(Value & 0xFFFF) | (UINT32)B << 16;
}

// The bar takes a new brightness and tells its parent.
VOID ReportBrightness(GUI_WINDOW *Bar, INT32 Brightness) {
  const UINT32 Value = WithBrightness(Bar->Value, Brightness);
  SendMessage(Bar, LED_MSG_SET_VALUE, Value, 0);
  if (Bar->Parent != NULL) PostMessage(Bar->Parent, GUI_MSG_CHILD_VALUE_CHANGED, Bar->Id, Value);
}

// The track's rows for the value's hue and saturation, brightness 0..255 from left to right;
// the knob on the value's brightness.
VOID ShowBarValue(GUI_WINDOW *Bar, BRIGHTNESS_BAR_DATA *D) {
  const UINT32 HueSaturation = (UINT32)(Bar->Value & 0xFFFF);
  if (D->Track.Pixels != NULL && HueSaturation != D->Shown) {
    for (INT32 X = 0; X < TRACK_WIDTH; X++) {
      const GUI_COLOUR C = ConvertHsvToRgb((UINT8)HueSaturation, (UINT8)(HueSaturation >> 8), (UINT8)X);
      for (INT32 Y = 0; Y < TRACK_HEIGHT; Y++) D->Track.Pixels[Y * TRACK_WIDTH + X] = C;
    }
    D->Shown = HueSaturation;
  }
  GUI_WINDOW *Knob = FindChild(Bar, LED_BRIGHTNESS_KNOB_ID);
  if (Knob != NULL) {
    INT32 At[2] = {(INT32)((Bar->Value >> 16) & 0xFF), Knob->Rect.Top};
    INT32 Size[2] = {Knob->Rect.Right - Knob->Rect.Left, Knob->Rect.Bottom - Knob->Rect.Top};
    SetWindowPos(Knob, NULL, At, Size);
  }
  InvalidateRect(Bar, NULL, FALSE);
}

// The track, after the room the knob's hot spot takes.
VOID PaintBar(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *W) {
  BRIGHTNESS_BAR_DATA *D = BarOf(W);
  INT32 KnobW, KnobH, HotX;
  KnobMetrics(&KnobW, &KnobH, &HotX);
  if (D->Track.Pixels != NULL) DrawImage(Pc, &D->Track, HotX, (W->Rect.Bottom - W->Rect.Top - TRACK_HEIGHT) / 2, GUI_ROP_COPY);
}

UINT64 BrightnessBar(GUI_MESSAGE *Message, GUI_WINDOW *W, BRIGHTNESS_BAR_DATA *D) {
  INT32 KnobW, KnobH, HotX;
  KnobMetrics(&KnobW, &KnobH, &HotX);
  switch (Message->Message) {
    case GUI_MSG_CREATE: {
      D->Track.Pixels = (GUI_COLOUR *)AllocateZeroPool(TRACK_WIDTH * TRACK_HEIGHT * sizeof(GUI_COLOUR));
      if (D->Track.Pixels == NULL) {
        DEBUG((DEBUG_ERROR, "LedPage: no memory for the brightness track\n"));
        return GUI_RESULT_PASS_TO_PARENT_CLASS;
      }
      D->Track.Width = TRACK_WIDTH;
      D->Track.Height = TRACK_HEIGHT;
      D->Shown = NO_VALUE;
      if (CreateWindow(LED_BRIGHTNESS_KNOB_ID, W, 0, 0, KnobW, KnobH, 0, GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_BRIGHTNESS_KNOB,
                       NULL) == NULL) {
        DEBUG((DEBUG_ERROR, "LedPage: the brightness knob was not created\n"));
      }
      ShowBarValue(W, D);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_DESTROY:
      if (D->Track.Pixels != NULL) FreePool(D->Track.Pixels);
      D->Track.Pixels = NULL;
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case LED_MSG_SET_VALUE:
      W->Value = Message->Param1 & 0xFFFFFF;
      ShowBarValue(W, D);
      return AnswerWith(Message, 0);
    case GUI_MSG_PAINT:
      return PaintWindowWith(Message, PaintBar);
    case GUI_MSG_BUTTON1_DOWN:
      ReportBrightness(W, (INT32)(INT64)Message->Param1 - HotX);
      return AnswerWith(Message, 0);
    case GUI_MSG_DRAG_BEGIN:
    case GUI_MSG_DRAG_MOVE:
    case GUI_MSG_DRAG_END:
    case GUI_MSG_CLOSE_REQUEST:
      // The knob's drag notices go on to the page.
      if (W->Parent != NULL) SendMessage(W->Parent, Message->Message, W->Id, Message->Param2);
      return AnswerWith(Message, 0);
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

// The knob's theme image for its state, a plain knob without one.
VOID PaintKnob(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *W) {
  BRIGHTNESS_KNOB_DATA *D = KnobOf(W);
  const UINT32 Id = !IsWindowChainEnabled(W) ? KNOB_IMAGE_DISABLED : D->Hovered || D->Dragging ? KNOB_IMAGE_HOT : KNOB_IMAGE;
  GUI_IMAGE *Image = GetThemeImage(Id);
  if (Image != NULL) {
    DrawImage(Pc, Image, 0, 0, GUI_ROP_BLEND);
  } else {
    GUI_RECT Box = ClientBox(W);
    FillRect(Pc, &Box, COLOUR_KNOB);
    FrameRect(Pc, &Box, COLOUR_PRESET_FRAME);
  }
}

UINT64 BrightnessKnob(GUI_MESSAGE *Message, GUI_WINDOW *W, BRIGHTNESS_KNOB_DATA *D) {
  GUI_WINDOW *Bar = W->Parent;
  if (Bar == NULL) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  const INT32 X = (INT32)(INT64)Message->Param1;
  switch (Message->Message) {
    case GUI_MSG_PAINT:
      return PaintWindowWith(Message, PaintKnob);
    case GUI_MSG_MOUSE_ENTER:
    case GUI_MSG_MOUSE_LEAVE:
      D->Hovered = Message->Message == GUI_MSG_MOUSE_ENTER;
      RepaintOnHighlight(Message);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_BUTTON1_DOWN: {
      D->Dragging = 1;
      D->GrabX = X;
      D->SavedCapture = SetCapture(W);
      SendMessage(Bar, GUI_MSG_DRAG_BEGIN, W->Id, 0);
      // The pointer stays on the track while the knob is dragged, and the knob shows alone.
      INT32 KnobW, KnobH, HotX;
      KnobMetrics(&KnobW, &KnobH, &HotX);
      GUI_RECT Track = {HotX, 0, HotX + TRACK_WIDTH, Bar->Rect.Bottom - Bar->Rect.Top}, Screen;
      ClientRectToScreen(Bar, &Track, &Screen);
      SetMouseConfinement(&Screen);
      SetCursorVisible(FALSE);
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_MOUSE_MOVE: {
      if (!D->Dragging) return GUI_RESULT_PASS_TO_PARENT_CLASS;
      const INT32 Left = W->Rect.Left + X - D->GrabX;  // the knob's left edge in the bar
      if (Left != W->Rect.Left) {
        ReportBrightness(Bar, Left);
        SendMessage(Bar, GUI_MSG_DRAG_MOVE, W->Id, (UINT64)(INT64)Left);
      }
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_BUTTON1_UP:
      if (!D->Dragging) return AnswerWith(Message, 0);
      EndPointerDrag(&D->Dragging, &D->SavedCapture);
      SetMouseConfinement(NULL);
      SetCursorVisible(TRUE);
      SendMessage(Bar, GUI_MSG_DRAG_END, W->Id, 0);
      ReportBrightness(Bar, W->Rect.Left);  // the drag's result, taken by the page now
      InvalidateRect(W, NULL, FALSE);
      return AnswerWith(Message, 0);
    case GUI_MSG_CLOSE_REQUEST:
      return AnswerWith(Message, SendMessage(Bar, GUI_MSG_CLOSE_REQUEST, W->Id, Message->Param2));
    case GUI_MSG_DESTROY:
      if (D->Dragging) {
        SetCapture(NULL);
        SetMouseConfinement(NULL);
        SetCursorVisible(TRUE);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

// A child of the page holding Value (the colour, or the wheel's value) from the start.
GUI_WINDOW *CreateValued(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height, const CHAR16 *Text,
                         UINT32 Style, UINT16 ClassId, UINT64 Value) {
  GUI_WINDOW *W = CreateWindow(Id, Parent, X, Y, Width, Height, (GUI_TEXT_REF)(UINTN)Text, Style, ClassId, NULL);
  if (W == NULL) {
    DEBUG((DEBUG_ERROR, "LedPage: window %x was not created\n", Id));
    return NULL;
  }
  W->Value = Value;
  return W;
}

constexpr GUI_CONTROL_CLASS mLedClasses[] = {
    {WindowDataProc<COLOUR_WHEEL_DATA, WheelOf, ColourWheel>, GUI_CLASS_BASE, sizeof(COLOUR_WHEEL_DATA), GUI_CLASS_COLOUR_WHEEL},
    {ColourSwatchProc, GUI_CLASS_BASE, 0, GUI_CLASS_COLOUR_SWATCH},
    {ColourPresetProc, GUI_CLASS_BASE, 0, GUI_CLASS_COLOUR_PRESET},
    {WindowDataProc<BRIGHTNESS_BAR_DATA, BarOf, BrightnessBar>, GUI_CLASS_BASE, sizeof(BRIGHTNESS_BAR_DATA),
     GUI_CLASS_BRIGHTNESS_BAR},
    {WindowDataProc<BRIGHTNESS_KNOB_DATA, KnobOf, BrightnessKnob>, GUI_CLASS_BASE, sizeof(BRIGHTNESS_KNOB_DATA),
     GUI_CLASS_BRIGHTNESS_KNOB},
};

}  // namespace

VOID EndPointerDrag(UINT8 *Dragging, GUI_WINDOW **SavedCapture) {
  *Dragging = 0;
  SetCapture(*SavedCapture != NULL && IsWindowAlive(*SavedCapture) ? *SavedCapture : NULL);
  *SavedCapture = NULL;
}

GUI_WINDOW *CreateColourWheel(GUI_WINDOW *Parent, INT32 X, INT32 Y, UINT32 Value) {
  GUI_WINDOW *W = CreateValued(LED_WHEEL_ID, Parent, X, Y, LED_WHEEL_SIDE, LED_WHEEL_SIDE, NULL, GUI_WINDOW_FLAG_VISIBLE,
                               GUI_CLASS_COLOUR_WHEEL, Value & 0xFFFFFF);
  if (W != NULL) ShowWheelValue(WheelOf(W), (UINT32)W->Value);
  return W;
}

GUI_WINDOW *CreateBrightnessBar(GUI_WINDOW *Parent, INT32 X, INT32 Y, UINT32 Value) {
  INT32 KnobW, KnobH, HotX;
  KnobMetrics(&KnobW, &KnobH, &HotX);
  const INT32 Height = KnobH > TRACK_HEIGHT ? KnobH : TRACK_HEIGHT;
  GUI_WINDOW *Bar = CreateValued(LED_BRIGHTNESS_BAR_ID, Parent, X - HotX, Y, TRACK_WIDTH + KnobW, Height, NULL,
                                 GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_BRIGHTNESS_BAR, Value & 0xFFFFFF);
  if (Bar != NULL) SendMessage(Bar, LED_MSG_SET_VALUE, Bar->Value, 0);
  return Bar;
}

GUI_WINDOW *CreateColourSwatch(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height,
                               const CHAR16 *Caption, UINT32 Colour) {
  return CreateValued(Id, Parent, X, Y, Width, Height, Caption, GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_COLOUR_SWATCH, Colour);
}

GUI_WINDOW *CreateColourPreset(UINT32 Index, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Size, UINT32 Colour) {
  return CreateValued(LED_PRESET_ID_BASE + Index, Parent, X, Y, Size, Size, NULL,
                      GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE, GUI_CLASS_COLOUR_PRESET, Colour);
}

GUI_WINDOW *CreateLedModeGroup(GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height, const GUI_TEXT_REF *Texts,
                               const UINT8 *Values, UINT32 Count, UINT32 Selected) {
  GUI_WINDOW *Group = CreateWindow(LED_MODE_GROUP_ID, Parent, X, Y, Width, Height, 0,
                                   GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE, mModeGroupClass, NULL);
  if (Group == NULL) {
    DEBUG((DEBUG_ERROR, "LedPage: the mode group was not created\n"));
    return NULL;
  }
  Group->Value = (UINT64)-1;
  for (UINT32 i = 0; i < Count; i++) {
    SendMessage(Group, GUI_MSG_RADIO_ADD_ITEM, Texts[i], LedModeIconId(Values[i]));
    // White text, dark grey when disabled, yellow when hovered or focused.
    GUI_WINDOW *Button = FindChild(Group, GUI_RADIO_BUTTON_ID_BASE + i);
    if (Button == NULL) continue;
    SetSkinColour(Button, GUI_SKIN_STATE_ALL, GuiSkinText, COLOUR_TEXT);
    SetSkinColour(Button, GUI_STATE_DISABLED, GuiSkinText, COLOUR_MODE_DISABLED);
    SetSkinColour(Button, GUI_STATE_HOVER, GuiSkinText, COLOUR_MODE_HOT);
    SetSkinColour(Button, GUI_STATE_FOCUSED, GuiSkinText, COLOUR_MODE_HOT);
  }
  if (Count > 0) SendMessage(Group, GUI_MSG_LIST_SELECT, Selected < Count ? Selected : 0, 0);
  return Group;
}

EFI_STATUS RegisterLedControls() {
  EFI_STATUS Status = RegisterControlTable(mLedClasses, sizeof(mLedClasses) / sizeof(mLedClasses[0]));
  if (EFI_ERROR(Status)) return Status;
  Status = RegisterDynamicClass(LedModeGroupProc, GUI_CLASS_RADIO_GROUP, 0, &mModeGroupClass);
  return Status == EFI_ALREADY_STARTED ? EFI_SUCCESS : Status;
}

}  // namespace setup_gui

// The fan page's sensor read-outs (a question's prompt and value, refreshed over the clock)
// and the apply-to dialog that picks the fans "TUNE ALL" copies to.
#include "features/fan_led_controls.h"
#include "features/feature_dialogs.h"
#include "features/feature_page_common.h"
#include "features/feature_windows.h"

#include "library/strings.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "setup_gui/gui_button.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_controls.h"
#include "setup_gui/gui_dialogs.h"
#include "setup_gui/gui_message.h"
#include "toolkit/clock.h"
#include "toolkit/control_common.h"
#include "toolkit/dialogs.h"
#include "toolkit/focus.h"
#include "toolkit/host_services.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/list_box.h"
#include "toolkit/message.h"
#include "toolkit/message_loop.h"
#include "toolkit/paint.h"
#include "toolkit/pointer.h"
#include "toolkit/question_source.h"
#include "toolkit/raster_window.h"
#include "toolkit/text.h"
#include "toolkit/timer.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"
#include "toolkit/window_helpers.h"
#include "toolkit/theme.h"
#include "toolkit/font.h"
#include "toolkit/image_draw.h"
#include "toolkit/image_ref.h"
#include "toolkit/skin_button.h"
#include "toolkit/skins.h"
#include "library/print.h"
#include "front_end/question_access.h"

namespace setup_gui {

EFI_STATUS RegisterFanCurveHandles();

namespace {

using namespace feature_page;

constexpr UINT32 READOUT_PERIOD_MS = 500;
constexpr INT32 READOUT_TEXT_CHARS = 64;
constexpr INT32 READOUT_NUMBER_SIZE = 48;
constexpr INT32 CURSOR_HAND = 1;
constexpr INT32 APPLY_MIN_WIDTH = 450;
constexpr INT32 APPLY_ROW = 30;
constexpr INT32 APPLY_GAP = 12;
constexpr UINT32 APPLY_MAX_FANS = 16;
constexpr UINT64 FAN_PAGE_MSG_APPLY = 0xD000A;
constexpr GUI_COLOUR COLOUR_READOUT = 0xFF343B42;
constexpr GUI_COLOUR COLOUR_READOUT_SELECTED = 0xFF1E5A8C;
// The selectable read-out's theme skins (ground while not selected / selected) and its text
// colours once the engine lets it be selected: normal, focused, selected, selected and focused.
constexpr UINT32 READOUT_SKIN_NORMAL = 88;
constexpr UINT32 READOUT_SKIN_SELECTED = 87;
constexpr UINTN READOUT_TEXT_COLOURS[4] = {64, 61, 63, 62};

// Class data of every read-out. Key 0 is a real question here (row 0 of the engine's first
// page), so whether the read-out has one is kept apart from it.
struct FAN_READOUT_DATA {
  UINT32 Key;
  UINT32 ImageId;
  UINT32 Timer;
  UINT8 Selectable;
  UINT8 Bound;  // the read-out shows question Key
  UINT16 Reserved;
  UINT64 Shown;  // digest of the value text last shown
};
static_assert(sizeof(FAN_READOUT_DATA) == 24);

FAN_READOUT_DATA *ReadoutOf(GUI_WINDOW *W) { return (FAN_READOUT_DATA *)GetWindowClassData(W, GUI_CLASS_SENSOR_READOUT); }

const GUI_QUESTION_SOURCE *Questions() { return gQuestionSource != NULL ? gQuestionSource : SessionQuestionSource(); }

// A period of 500 ms plus up to 500 ms more, so read-outs do not all refresh at once.
UINT32 ReadoutPeriod() { return READOUT_PERIOD_MS + (UINT32)(GetMicroseconds() % READOUT_PERIOD_MS); }

// Selected: a selectable read-out whose user data is set (a stored choice shows nothing on a
// read-out the engine does not let be selected).
BOOLEAN IsSelected(GUI_WINDOW *W) {
  return GetWindowClass(W) == GUI_CLASS_SELECTABLE_SENSOR_READOUT && ReadoutOf(W)->Selectable && W->UserData != 0;
}

// The value's text as shown, reduced to a digest that tells a change (FNV-1a).
UINT64 ValueDigest(UINT32 Key) {
  CHAR16 Value[READOUT_TEXT_CHARS] = {};
  Questions()->GetValueText(Key, Value, READOUT_TEXT_CHARS);
  UINT64 Digest = 0xCBF29CE484222325ull;
  for (const CHAR16 *C = Value; *C != 0; C++) Digest = (Digest ^ *C) * 0x100000001B3ull;
  return Digest;
}

// The prompt at X, cut short only where it would run into the value that starts at Right.
VOID DrawFittingPrompt(GUI_PAINT_CONTEXT *Pc, CHAR16 *Prompt, INT32 X, INT32 Right, INT32 Height) {
  SetPaintFontSize(Pc, ScaleY(TEXT_SIZE));
  INT32 Size[2];
  UINTN Length = StrLen(Prompt);
  MeasureText(Pc, Prompt, Size);
  while (Length > 0 && X + Size[0] > Right) {
    Prompt[--Length] = 0;
    MeasureText(Pc, Prompt, Size);
  }
  DrawText(Pc, X, (Height - Size[1]) / 2, Prompt);
}

// Prompt at the left as far as it fits before the value, the value right-aligned; a
// selected selectable read-out shows the flow rate its number stands for.
VOID PaintReadout(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *W) {
  FAN_READOUT_DATA *Data = ReadoutOf(W);
  GUI_RECT Box = ClientBox(W);
  GUI_COLOUR Ground = IsSelected(W) ? COLOUR_READOUT_SELECTED : COLOUR_READOUT;
  FillRect(Pc, &Box, Ground);
  GUI_COLOUR Ink = COLOUR_TEXT;
  if (GetWindowClass(W) == GUI_CLASS_SELECTABLE_SENSOR_READOUT) {
    // The theme's skin over the plain ground where it has one; the text takes the theme's
    // colour of the state where it reads on that ground.
    GUI_IMAGE *Skin = GetThemeImage(IsSelected(W) ? READOUT_SKIN_SELECTED : READOUT_SKIN_NORMAL);
    if (Skin != NULL && Skin->Pixels != NULL && Skin->Width > 0 && Skin->Height > 0) {
      DrawImageWithMode(Pc, Skin, &Box, GUI_DRAW_MODE_STRETCH);
      const GUI_COLOUR Centre = Skin->Pixels[(Skin->Height / 2) * Skin->Width + Skin->Width / 2];
      if ((Centre >> 24) == 0xFF) Ground = Centre;
    }
    if (Data->Selectable) Ink = ReadableThemeText(READOUT_TEXT_COLOURS[(IsSelected(W) ? 2 : 0) + (GetFocus() == W ? 1 : 0)], Ground);
  }
  if (GetFocus() == W) FrameRect(Pc, &Box, COLOUR_SELECTED);
  CHAR16 Prompt[READOUT_TEXT_CHARS] = {}, Value[READOUT_TEXT_CHARS] = {};
  if (Data->Bound) {
    FanQuestionPrompt(Data->Key, Prompt, READOUT_TEXT_CHARS);
    Questions()->GetValueText(Data->Key, Value, READOUT_TEXT_CHARS);
    Data->Shown = ValueDigest(Data->Key);
  }
  const INT32 Height = Box.Bottom - Box.Top;
  // The theme's image at x 4, vertically centred, and the prompt after it.
  INT32 PromptX = ScaleX(4 + 8);
  GUI_IMAGE *Image = Data->ImageId != 0 ? GetThemeImage(Data->ImageId) : NULL;
  if (Image != NULL) {
    DrawImage(Pc, Image, ScaleX(4), (Height - Image->Height) / 2, GUI_ROP_BLEND);
    PromptX = ScaleX(4) + Image->Width + ScaleX(8);
  }
  SetPaintFont(Pc, 0, ScaleY(TEXT_SIZE), Ink);
  INT32 Size[2];
  if (IsSelected(W)) {
    // The leading number of the value as a flow rate (x 118 / 10000 litres a minute).
    UINT64 Number = 0;
    for (const CHAR16 *C = Value; *C >= u'0' && *C <= u'9' && Number < 100000000; C++) Number = Number * 10 + (*C - u'0');
    const UINT64 Flow = Number * 118;
    UnicodeSPrint(Value, sizeof(Value), (const CHAR16 *)u"Flow Rate %d.%04d L/M", (UINTN)(Flow / 10000), (UINTN)(Flow % 10000));
  }
  if (GetWindowClass(W) != GUI_CLASS_SELECTABLE_SENSOR_READOUT || IsSelected(W)) {
    MeasureText(Pc, Value, Size);
    const INT32 ValueX = Box.Right - ScaleX(8) - Size[0];
    DrawText(Pc, ValueX, (Height - Size[1]) / 2, Value);
    DrawFittingPrompt(Pc, Prompt, PromptX, ValueX - ScaleX(8), Height);
    return;
  }
  // The selectable read-out splits its value at the first blank: a large number, its unit.
  CHAR16 *Unit = Value;
  while (*Unit != 0 && *Unit != u' ') Unit++;
  if (*Unit == u' ') *Unit++ = 0;
  INT32 UnitSize[2] = {0, 0};
  MeasureText(Pc, Unit, UnitSize);
  const INT32 UnitX = Box.Right - ScaleX(8) - UnitSize[0];
  DrawText(Pc, UnitX, (Height - UnitSize[1]) / 2, Unit);
  SetPaintFontSize(Pc, ScaleY(READOUT_NUMBER_SIZE));
  MeasureText(Pc, Value, Size);
  const INT32 NumberX = UnitX - (Unit[0] != 0 ? ScaleX(4) : 0) - Size[0];
  DrawText(Pc, NumberX, (Height - Size[1]) / 2, Value);
  DrawFittingPrompt(Pc, Prompt, PromptX, NumberX - ScaleX(8), Height);
}

UINT64 SensorReadout(GUI_MESSAGE *Message, GUI_WINDOW *W, FAN_READOUT_DATA *Data) {
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      Data->Timer = SetTimer(W, ReadoutPeriod());
      if (Data->Timer == GUI_TIMER_NONE) DEBUG((DEBUG_ERROR, "FanPage: read-out %x has no timer\n", W->Id));
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_DESTROY:
      if (Data->Timer != 0 && Data->Timer != GUI_TIMER_NONE) KillTimer(Data->Timer);
      Data->Timer = 0;
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_TIMER:
      if (Data->Timer == 0 || Message->Param1 != Data->Timer) return GUI_RESULT_PASS_TO_PARENT_CLASS;
      // A curve point being dragged on a large screen keeps the bus free for the drag. The
      // read-out compares the text it shows itself.
      if (!(ScreenWidth(gCurrentScreenSize) > 1920 && gCaptureWindow != NULL) && Data->Bound &&
          ValueDigest(Data->Key) != Data->Shown) {
        InvalidateRect(W, NULL, FALSE);
      }
      ResetTimer(Data->Timer, ReadoutPeriod());
      return AnswerWith(Message, 0);
    case GUI_MSG_PAINT:
      return PaintWindowWith(Message, PaintReadout);
    case GUI_MSG_MOUSE_ENTER:
      if (Data->Selectable) SetCursorShape(CURSOR_HAND);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_BUTTON1_UP:
      if (!Data->Selectable) return GUI_RESULT_PASS_TO_PARENT_CLASS;
      PostMessage(W, GUI_MSG_KEY, GUI_KEY_ENTER, 0);
      return AnswerWith(Message, 0);
    case GUI_MSG_KEY:
      if (Data->Selectable && (Message->Param1 == GUI_KEY_ENTER || Message->Param1 == GUI_KEY_SPACE)) {
        SetWindowUserData(W, W->UserData == 0 ? 1 : 0);
        InvalidateRect(W, NULL, FALSE);
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_FOCUS_CHANGED:
      RepaintOnHighlight(Message);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

// The leaf classes paint and behave as the base; the selectable one takes the focus when
// the engine lets it be selected, and otherwise stays a plain read-out.
UINT64 EFIAPI SensorValueReadoutProc(GUI_MESSAGE *) { return GUI_RESULT_PASS_TO_PARENT_CLASS; }
UINT64 EFIAPI SelectableReadoutProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *W = MessageWindow(Message);
  if (Message->Message == GUI_MSG_CREATE && W != NULL) {
    FAN_READOUT_DATA *Data = ReadoutOf(W);
    Data->Selectable = HostValue(SETUP_VALUE_SENSOR_SELECTABLE) != 0 ? 1 : 0;
    if (Data->Selectable) W->Flags |= GUI_WINDOW_FLAG_FOCUSABLE;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

// ---- Apply to ... ----

struct FAN_APPLY_DATA {
  GUI_WINDOW *FanPage;
  const CHAR16 *const *Titles;
  UINT32 Count;
  UINT32 NotOffered;
  UINT32 Offered[APPLY_MAX_FANS];  // list row -> fan index
  UINT32 Rows;
  UINT32 Chosen;  // the mask "Ok" built
  UINT8 Reserved[296 - 96];
};
static_assert(sizeof(FAN_APPLY_DATA) == 296);

FAN_APPLY_DATA *ApplyDataOf(GUI_WINDOW *W) { return (FAN_APPLY_DATA *)GetWindowClassData(W, GUI_CLASS_APPLY_TO_DIALOG); }

VOID BuildApplyDialog(GUI_WINDOW *Dialog, FAN_APPLY_DATA *Data) {
  UINT64 Items[APPLY_MAX_FANS];
  UINT64 Flags[APPLY_MAX_FANS];
  GUI_FONT Font = MakeFont(ScaleY(TEXT_SIZE), COLOUR_TEXT);
  INT32 Width = ScaleX(APPLY_MIN_WIDTH);
  Data->Rows = 0;
  for (UINT32 i = 0; i < Data->Count && i < APPLY_MAX_FANS; i++) {
    if ((Data->NotOffered & (1u << i)) != 0 || Data->Titles[i] == NULL) continue;
    INT32 Size[2];
    MeasureInFont(Data->Titles[i], &Font, Size);
    if (Size[0] + ScaleX(48) > Width) Width = Size[0] + ScaleX(48);
    Items[Data->Rows] = (UINT64)(UINTN)Data->Titles[i];
    Flags[Data->Rows] = GUI_LIST_ITEM_CHECKED;
    Data->Offered[Data->Rows++] = i;
  }
  GUI_RECT Client;
  GetDialogClientRect(Dialog, &Client);
  const INT32 ListH = (INT32)Data->Rows * ScaleY(APPLY_ROW) + ScaleY(8);
  GUI_WINDOW *List = CreateCheckList(FAN_APPLY_LIST_ID, Dialog, Client.Left, Client.Top, Width, ListH, Items,
                                     (INT32)Data->Rows, Flags);
  if (List == NULL) {
    DEBUG((DEBUG_ERROR, "FanPage: the apply-to list was not created\n"));
  }
  const INT32 ButtonW = Width / 3, Y = Client.Top + ListH + ScaleY(APPLY_GAP);
  const struct {
    UINT32 Id;
    INT32 X;
    GUI_TEXT_REF Text;
  } Buttons[] = {{FAN_APPLY_OK_ID, Client.Left + Width / 9, 0xF8031},
                 {FAN_APPLY_CANCEL_ID, Client.Left + 2 * (Width / 9) + ButtonW, 0xF8032}};
  for (const auto &B : Buttons) {
    if (CreateDialogButton(B.Id, Dialog, B.X, Y, ButtonW, ScaleY(APPLY_ROW), B.Text) ==
        NULL) {
      DEBUG((DEBUG_ERROR, "FanPage: apply-to button %x was not created\n", B.Id));
    }
  }
  EFI_STATUS Status = FitDialog(Dialog, (UINT64)(UINT32)Width | (UINT64)(UINT32)(ListH + ScaleY(APPLY_GAP + APPLY_ROW)) << 32);
  if (EFI_ERROR(Status)) DEBUG((DEBUG_ERROR, "FanPage: fitting the apply-to dialog failed: %r\n", Status));
  GUI_DIALOG_DATA *Base = DialogDataOf(Dialog);
  if (Base != NULL) Base->FirstFocus = List;
}

// "Ok": bit i for every offered fan whose row is ticked.
UINT32 TickedMask(GUI_WINDOW *Dialog, const FAN_APPLY_DATA *Data) {
  GUI_WINDOW *List = FindChild(Dialog, FAN_APPLY_LIST_ID);
  UINT32 Mask = 0;
  for (UINT32 Row = 0; List != NULL && Row < Data->Rows; Row++) {
    const UINT64 Flags = SendMessage(List, GUI_MSG_LIST_GET_ITEM_FLAGS, Row, 0);
    if ((Flags & GUI_LIST_ITEM_CHECKED) != 0) Mask |= 1u << Data->Offered[Row];
  }
  return Mask;
}

UINT64 ApplyToDialog(GUI_MESSAGE *Message, GUI_WINDOW *Dialog, FAN_APPLY_DATA *Data) {
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      CallParentClass(GUI_CLASS_APPLY_TO_DIALOG, Message);
      BuildApplyDialog(Dialog, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_COMMAND:
      if ((UINT32)Message->Param1 == FAN_APPLY_OK_ID) {
        Data->Chosen = TickedMask(Dialog, Data);
        if (Data->FanPage != NULL && IsWindowAlive(Data->FanPage)) {
          SendMessage(Data->FanPage, FAN_PAGE_MSG_APPLY, Data->Chosen, 0);
        }
        Dialog->Value = Data->Chosen;
        CloseDialog(Dialog);
        return AnswerWith(Message, 0);
      }
      if ((UINT32)Message->Param1 == FAN_APPLY_CANCEL_ID) {
        CloseDialog(Dialog);
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

// ---- Page buttons ----

constexpr INT32 PAGE_BUTTON_TEXT_SIZE = 24;
constexpr UINT32 PAGE_BUTTON_FONT_COLOUR = 89;
constexpr UINT32 PAGE_BUTTON_TEXT_COLOUR = 98;
constexpr UINT32 PAGE_BUTTON_PRESSED_COLOUR = 110;
constexpr GUI_COLOUR PAGE_BUTTON_DISABLED = 0xFF808080;
constexpr UINT32 PAGE_BUTTON_BACKGROUND = 1852;
constexpr UINT32 PAGE_BUTTON_FOCUS_FRAME = 877;

// The fan page's own button class: Up on the save button hands the focus to the fan list.
UINT64 EFIAPI FanPageButtonProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *W = MessageWindow(Message);
  if (W == NULL || Message->Message != GUI_MSG_KEY || Message->Param1 != GUI_KEY_UP || W->Id != FAN_SAVE_PROFILE_ID ||
      W->Parent == NULL) {
    return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
  GUI_WINDOW *List = FindChild(W->Parent, FAN_LIST_ID);
  if (List == NULL) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  SetFocus(List);
  return AnswerWith(Message, 0);
}

constexpr GUI_CONTROL_CLASS mFanClasses[] = {
    {WindowDataProc<FAN_READOUT_DATA, ReadoutOf, SensorReadout>, GUI_CLASS_BASE, sizeof(FAN_READOUT_DATA),
     GUI_CLASS_SENSOR_READOUT},
    {SensorValueReadoutProc, GUI_CLASS_SENSOR_READOUT, 0, GUI_CLASS_SENSOR_VALUE_READOUT},
    {SelectableReadoutProc, GUI_CLASS_SENSOR_READOUT, 0, GUI_CLASS_SELECTABLE_SENSOR_READOUT},
    {WindowDataProc<FAN_APPLY_DATA, ApplyDataOf, ApplyToDialog>, GUI_CLASS_DIALOG, sizeof(FAN_APPLY_DATA),
     GUI_CLASS_APPLY_TO_DIALOG},
    {FanPageButtonProc, GUI_CLASS_SKIN_BUTTON, 0, GUI_CLASS_STYLED_BUTTON},
};

}  // namespace

EFI_STATUS RegisterLedControls();

GUI_WINDOW *CreateSensorReadout(UINT32 Id, GUI_WINDOW *Parent, UINT16 ClassId, INT32 X, INT32 Y, INT32 Width,
                                INT32 Height, UINT32 Key, UINT32 ImageId) {
  FAN_READOUT_DATA Data;
  ZeroMem(&Data, sizeof(Data));
  Data.Key = Key;
  Data.Bound = 1;
  Data.ImageId = ImageId;
  GUI_WINDOW *W = CreateControl(Id, Parent, X, Y, Width, Height, 0, GUI_WINDOW_FLAG_VISIBLE, ClassId, &Data, sizeof(Data),
                                GUI_CLASS_SENSOR_READOUT);
  if (W == NULL) {
    DEBUG((DEBUG_ERROR, "FanPage: read-out %x not created\n", Id));
  }
  return W;
}

CHAR16 *ReadoutValueText(UINT32 Key, CHAR16 *Buffer, UINTN Chars) {
  if (Buffer == NULL || Chars == 0) return Buffer;
  Buffer[0] = 0;
  if (EFI_ERROR(Questions()->GetValueText(Key, Buffer, (INT32)Chars))) {
    DEBUG((DEBUG_ERROR, "FanPage: no value text for question %x\n", Key));
    Buffer[0] = 0;
  }
  return Buffer;
}

EFI_STATUS FanQuestionPrompt(UINT32 Key, CHAR16 *Buffer, UINTN Chars) {
  if (Buffer == NULL || Chars == 0) {
    DEBUG((DEBUG_ERROR, "FanPage: no room for the prompt of question %x\n", Key));
    return EFI_INVALID_PARAMETER;
  }
  Buffer[0] = 0;
  const SETUP_CONTROL_RECORD *Control = GetControlRecord(Key, 0);
  if (Control == NULL) {
    DEBUG((DEBUG_ERROR, "FanPage: question %x has no control\n", Key));
    return EFI_NOT_FOUND;
  }
  return GetItemString(GetControlPromptId(Control), Buffer, Chars, Control->HiiHandle);
}

GUI_WINDOW *CreateFanPageButton(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height,
                                GUI_TEXT_REF Text) {
  if (gThemeIdOver20) {
    GUI_WINDOW *Styled = CreateStyledButton(Id, Parent, X, Y, Width, Height, Text, 0);
    if (Styled == NULL) DEBUG((DEBUG_ERROR, "FanPage: styled button %x not created\n", Id));
    return Styled;
  }
  GUI_WINDOW *Button = CreateSkinButtonWithText(Id, Parent, X, Y, Width, Height, Text);
  if (Button == NULL) {
    DEBUG((DEBUG_ERROR, "FanPage: page button %x not created\n", Id));
    return NULL;
  }
  Button->ClassId = GUI_CLASS_STYLED_BUTTON;
  GUI_FONT Font = {};
  if (!EFI_ERROR(SelectFont(0, ScaleY(PAGE_BUTTON_TEXT_SIZE), ThemeColour(PAGE_BUTTON_FONT_COLOUR), &Font))) Button->Font = Font;
  SendMessage(Button, GUI_MSG_SET_BACKGROUND_IMAGE, GUI_SKIN_STATE_ALL, PAGE_BUTTON_BACKGROUND);
  SendMessage(Button, GUI_MSG_SET_TEXT_COLOUR, GUI_SKIN_STATE_ALL, ThemeColour(PAGE_BUTTON_TEXT_COLOUR));
  SendMessage(Button, GUI_MSG_SET_TEXT_COLOUR, GUI_STATE_PRESSED, ThemeColour(PAGE_BUTTON_PRESSED_COLOUR));
  SendMessage(Button, GUI_MSG_SET_TEXT_COLOUR, GUI_STATE_DISABLED, PAGE_BUTTON_DISABLED);
  GUI_IMAGE *Frame = GetThemeImage(PAGE_BUTTON_FOCUS_FRAME);
  if (Frame != NULL) {
    const UINT16 Skin = InternSkin(Frame, 0, 0);
    if (Skin != 0) SendMessage(Button, GUI_MSG_SET_FRAME_SKIN, GUI_STATE_FOCUSED, Skin);
  }
  return Button;
}

UINT32 RunApplyToDialog(GUI_WINDOW *FanPage, const CHAR16 *const *Titles, UINT32 Count, UINT32 NotOffered) {
  FAN_APPLY_DATA Data;
  ZeroMem(&Data, sizeof(Data));
  Data.FanPage = FanPage;
  Data.Titles = Titles;
  Data.Count = Count;
  Data.NotOffered = NotOffered;
  GUI_WINDOW *Parent = DialogParent();
  GUI_WINDOW *Dialog =
      Parent == NULL ? NULL
                     : CreateControl(FAN_APPLY_DIALOG_ID, Parent, 0, 0, ScaleX((INT32)GetThemeMetric(7, 487)),
                                     ScaleY((INT32)GetThemeMetric(8, 243)), 0xF802C,
                                     0, GUI_CLASS_APPLY_TO_DIALOG, &Data, sizeof(Data));
  if (Dialog == NULL) {
    DEBUG((DEBUG_ERROR, "FanPage: the apply-to dialog was not created\n"));
    return 0;
  }
  Dialog->Value = 0;
  RunModal(Dialog);
  return (UINT32)Dialog->Value;
}

EFI_STATUS RegisterFanLedControls() {
  EFI_STATUS Status = RegisterControlTable(mFanClasses, sizeof(mFanClasses) / sizeof(mFanClasses[0]));
  if (!EFI_ERROR(Status)) Status = RegisterFanCurveHandles();
  if (!EFI_ERROR(Status)) Status = RegisterLedControls();
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "FeaturePages: registering the fan and LED controls failed: %r\n", Status));
  }
  return Status;
}

}  // namespace setup_gui

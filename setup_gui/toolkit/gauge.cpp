/*
 * Draws a ring gauge for one setup question and keeps it current with a timer. Creation looks the
 * question up through the shared gQuestionSource, stores its key and starts the timer, whose id
 * lives in the window's Value word. A tick refreshes the question and, on success, invalidates the
 * window; painting then turns the value text into a number and an angle. A gauge whose question
 * wasn't found keeps key 0, has no timer and draws nothing.
 */
#include "toolkit/gauge.h"

#include "setup_gui/gui_class_ids.h"
#include "toolkit/control_common.h"
#include "toolkit/host_services.h"
#include "toolkit/message.h"
#include "toolkit/shapes.h"
#include "toolkit/text.h"
#include "toolkit/timer.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/utility_scale.h"
#include "toolkit/utility_string.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {

const GUI_QUESTION_SOURCE *&gQuestionSource = gToolkitState.QuestionSource;

namespace {

constexpr INT32 START_ANGLE = 225;
constexpr INT32 SWEEP = 300;
constexpr UINT32 REFRESH_MS = 500;
constexpr UINT32 SLOW_REFRESH_MS = 1200;
constexpr UINTN SLOW_REFRESH_VALUE = 68;
constexpr INT32 VALUE_CHARS = 32;

GUI_GAUGE_DATA *DataOf(GUI_WINDOW *Window) { return (GUI_GAUGE_DATA *)GetWindowClassData(Window, GUI_CLASS_GAUGE); }

VOID PaintGauge(GUI_MESSAGE *Message, GUI_WINDOW *Window, GUI_GAUGE_DATA *Data) {
  PAINT_SCOPE Paint(Message);
  if (!Paint || gQuestionSource == nullptr || Data->Info.Key == 0) return;
  GUI_PAINT_CONTEXT *Pc = Paint.Get();
  CHAR16 Text[GUI_TEXT_RESOLVE_CHARS] = {};
  gQuestionSource->GetValueText(Data->Info.Key, Text, GUI_TEXT_RESOLVE_CHARS);
  Text[GUI_TEXT_RESOLVE_CHARS - 1] = 0;
  CHAR16 *Value = TrimString(Text);
  // Cuts the value to 31 characters; the number below is read from the cut text too.
  if (StringLength(Value) >= VALUE_CHARS) Value[VALUE_CHARS - 1] = 0;
  const INT64 Number = GaugeNumber(Value);
  const INT32 Angle = GaugeAngle(Number, Data->Min, Data->Max);
  const INT32 R = (Window->Rect.Right - Window->Rect.Left) / 2;
  const INT32 C = R + 1;
  const GUI_SKIN *NormalFrame = StateSkin(Window, GUI_STATE_NORMAL, GuiSkinFrame);
  const GUI_SKIN *CheckedFrame = StateSkin(Window, GUI_STATE_CHECKED, GuiSkinFrame);
  const INT32 NormalWidth = (INT32)(NormalFrame->Param & 0xFF), CheckedWidth = (INT32)(CheckedFrame->Param & 0xFF);
  // A thickness of 0 would fill the disc: the ring is at least one pixel wide.
  const INT32 RingWidth = ScaleX(NormalWidth);
  DrawEllipseInWindow(Pc, R, R, C, C, RingWidth > 0 ? RingWidth : 1, NormalFrame->Colour);
  // Equal angles would draw the whole ring: a value at Min shows no arc at all.
  if (Angle != START_ANGLE) {
    // The arc lies inside the ring: with a ring width of 1 its radius is 3 scaled units smaller
    // than R.
    DrawGradientArcInWindow(Pc, C, C, R - ScaleX(NormalWidth + 2), ScaleX(CheckedWidth), START_ANGLE, Angle,
                            CheckedFrame->Colour, StateSkinColour(Window, GUI_STATE_CHECKED, GuiSkinIcon), nullptr);
  }
  INT32 ValueSize[2], PromptSize[2];
  SetPaintFont(Pc, 0, ScaleY(36), StateSkinColour(Window, GUI_STATE_CHECKED, GuiSkinText));
  MeasureText(Pc, Value, ValueSize);
  DrawText(Pc, C - ValueSize[0] / 2, C - ValueSize[1] / 2, Value);
  CHAR16 Prompt[GUI_TEXT_RESOLVE_CHARS] = {};
  gQuestionSource->GetPromptText(Data->Info.Key, Prompt, GUI_TEXT_RESOLVE_CHARS);
  Prompt[GUI_TEXT_RESOLVE_CHARS - 1] = 0;
  SetPaintFont(Pc, 0, ScaleY(18), StateSkinColour(Window, GUI_STATE_NORMAL, GuiSkinText));
  MeasureText(Pc, Prompt, PromptSize);
  // Places the prompt above the value. Unscaled, with a value 36 high and a prompt 18 high, it
  // starts at C - 12 - 27 - 18 = C - 57 and ends at C - 39, well above the value's top at C - 18.
  DrawText(Pc, C - PromptSize[0] / 2, C - ScaleY(24) / 2 - (ValueSize[1] + PromptSize[1]) / 2 - PromptSize[1], Prompt);
}

}  // namespace

// An empty range answers the start angle, which avoids a division by zero and makes PaintGauge
// leave out the arc. For 0 to 100, a value of 50 gives 225 - 150 = 75. Clamping first keeps the
// 64-bit product small.
INT32 GaugeAngle(INT64 Value, INT32 Min, INT32 Max) {
  if (Max <= Min) return START_ANGLE;
  if (Value < Min) Value = Min;
  if (Value > Max) Value = Max;
  return START_ANGLE - (INT32)((Value - Min) * SWEEP / ((INT64)Max - Min));
}

// Reading stops at the first character that isn't a digit: "45 C" gives 45 and "1.25" gives 1.
// Null gives 0.
INT64 GaugeNumber(const CHAR16 *Text) {
  INT64 Value = 0;
  for (; Text != nullptr && *Text >= L'0' && *Text <= L'9'; Text++) {
    // Leaves the loop long before another digit could overflow the 64-bit value.
    if (Value > (INT64)1e15) break;
    Value = Value * 10 + (*Text - L'0');
  }
  return Value;
}

UINT64 EFIAPI GaugeProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_GAUGE_DATA *Data = DataOf(Window);
  switch (Message->Message) {
    case GUI_MSG_CREATE: {
      Data->Min = 0;
      Data->Max = 100;
      if (gQuestionSource == nullptr) break;
      const UINT32 Key = gQuestionSource->FindItemKey((UINT32)Window->Text);
      if (Key == 0 || EFI_ERROR(gQuestionSource->GetItemInfo(Key, &Data->Info))) {
        // Clears whatever a failed query may have left, so the key is 0 and painting and
        // refreshing stay off.
        Data->Info = {};
        break;
      }
      // Set after GetItemInfo, which fills the whole record.
      Data->Info.Key = Key;
      SetSkinColour(Window, GUI_STATE_NORMAL, GuiSkinText, 0xFF808080);
      SetSkinFrame(Window, GUI_STATE_NORMAL, 0xFF808080, 1);
      SetSkinColour(Window, GUI_STATE_CHECKED, GuiSkinText, 0xFF980098);
      SetSkinFrame(Window, GUI_STATE_CHECKED, 0xFFB200FF, 6);
      SetSkinColour(Window, GUI_STATE_CHECKED, GuiSkinIcon, 0xFFFF6A00);
      Window->Value = SetTimer(Window, HostValue(SLOW_REFRESH_VALUE) != 0 ? SLOW_REFRESH_MS : REFRESH_MS);
      break;
    }
    case GUI_MSG_DESTROY:
      if (Window->Value != 0) KillTimer((UINT32)Window->Value);
      Window->Value = 0;
      break;
    case GUI_MSG_TIMER:
      // Other timers' ticks go on to the parent class. A hidden gauge keeps its timer but skips
      // the refresh.
      if (Window->Value != 0 && Message->Param1 == Window->Value) {
        if (IsWindowVisible(Window) && gQuestionSource != nullptr && Data->Info.Key != 0 &&
            gQuestionSource->RefreshItem(Data->Info.Key) == EFI_SUCCESS) {
          InvalidateRect(Window, nullptr, FALSE);
        }
        return AnswerWith(Message, 0);
      }
      break;
    case GUI_MSG_VALUE_CHANGED:
      return AnswerWith(Message, 0);  // the value word holds the timer, not a value
    case GUI_MSG_PAINT:
      PaintGauge(Message, Window, Data);
      return AnswerWith(Message, 0);
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

GUI_WINDOW *CreateGauge(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Size, UINT32 ItemId) {
  return CreateWindow(Id, Parent, X, Y, Size, Size, ItemId, GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_GAUGE, nullptr);
}

}  // namespace setup_gui

// The dashboard's fan-speed panel: the first two fans' speeds refreshed one question at a
// time, and the button to the fan page; disabled without the fan question.
#include "front_end/dashboard_panels.h"

#include "front_end/front_end_state.h"
#include "front_end/question_access.h"
#include "setup_gui/gui_status.h"
#include "toolkit/focus.h"
#include "toolkit/message.h"
#include "toolkit/paint.h"
#include "toolkit/raster_window.h"
#include "toolkit/text.h"
#include "toolkit/text_helpers.h"
#include "toolkit/theme.h"
#include "toolkit/utility_scale.h"
#include "toolkit/utility_string.h"
#include "toolkit/window.h"

namespace setup_gui {
namespace dashboard_panels {
namespace {

// Shows the first two questions of the panel's page side by side as fan name and speed, with a
// button that asks the root window for the fan page. Creation makes the button, starts the timer
// and sets whether the panel is enabled. A timer tick refreshes one question and, if it is one of
// the two shown, marks its half for repainting, where the painter reads the texts afresh. Rotating
// carries the position from tick to tick.
constexpr UINT32 FAN_BUTTON_ID = 0xA200C207;
constexpr UINT32 FAN_BUTTON_TEXT = 2497;  // an engine string
constexpr UINT32 FAN_BUTTON_ICON = 2101;
constexpr UINT32 FAN_TIMER_MS = 331;
constexpr UINT32 FAN_TEXT_CHARS = 64;
constexpr UINT32 FAN_PROMPT_MAX = 15;

// Kept in gFrontEndState because the button is given a pointer to this text, which must outlive
// the creation message.
CHAR16 (&mFanButtonText)[48] = gFrontEndState.FanButtonText;

// ---- fan speeds ----

// The fan panel works when some page holds the fan question 0x09C0 with normal access.
BOOLEAN FanQuestionPresent() {
  // The bounds keep page and index within 16 bits, as a key holds the page in its upper half and
  // the index in its lower: page 2, index 5 gives 0x00020005.
  for (UINT32 Page = 0; GetPageRecord(Page) != NULL && Page < 0x10000; Page++) {
    UINT32 Count = GetPageRecord(Page)->ControlCount;
    for (UINT32 Index = 0; Index < Count && Index < 0x10000; Index++) {
      const SETUP_CONTROL_RECORD *Control = GetControlRecord(Page << 16 | Index, 0);
      if (Control != NULL && Control->QuestionId == 0x09C0 && GetControlAccess(Control) == 0) {
        return TRUE;
      }
    }
  }
  return FALSE;
}

VOID FanPrompt(UINT32 Key, CHAR16 *Out) {
  CHAR16 Prompt[FAN_TEXT_CHARS];
  PromptText(Key, Prompt, FAN_TEXT_CHARS);
  CHAR16 *Cut = FindSubstring(Prompt, u" Fan Speed");
  if (Cut != NULL) {
    *Cut = 0;
  }
  if (StringLength(Prompt) > FAN_PROMPT_MAX) {
    // Cuts at the last blank at or before position 15: "Chassis Optional" has 16 characters and
    // becomes "Chassis". A name without such a blank is cut to 15 characters.
    UINTN End = FAN_PROMPT_MAX;
    while (End > 0 && Prompt[End] != u' ') {
      End--;
    }
    Prompt[End > 0 ? End : FAN_PROMPT_MAX] = 0;
  }
  StringCopyN(Out, Prompt, FAN_TEXT_CHARS);
}

VOID PaintFanSpeeds(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data) {
  GUI_RECT Box = Inset(Panel, 16, 8);
  const INT32 Half = (Box.Right - Box.Left) / 2;
  SetPaintFont(Pc, 0, ScaleY(24), ThemeColour(COLOUR_VALUE));
  const INT32 Height = LineHeight(Pc);
  for (UINT32 Fan = 0; Fan < 2 && Fan < Data->ItemCount; Fan++) {
    INT32 X = Box.Left + (INT32)Fan * Half;
    INT32 Y = Box.Top + ScaleY(48);
    GUI_IMAGE *Icon = GetThemeImageById(2590, FALSE);
    if (Icon != NULL) {
      DrawImageScaled(Pc, Icon, X, Y, ScaleX(Icon->Width), ScaleY(Icon->Height), GUI_ROP_BLEND);
      X += ScaleX(Icon->Width) + ScaleX(8);
    }
    CHAR16 Prompt[FAN_TEXT_CHARS], Value[FAN_TEXT_CHARS];
    FanPrompt(Data->FirstItemKey + Fan, Prompt);
    ValueText(Data->FirstItemKey + Fan, Value, FAN_TEXT_CHARS);
    const CHAR16 *Shown = Value;
    while (*Shown == u' ') {
      Shown++;
    }
    SetPaintFontColour(Pc, ThemeColour(COLOUR_LABEL));
    DrawText(Pc, X, Y, Prompt);
    // A speed that does not parse to a number above 0 is replaced by the not-available text, which
    // stays in the label colour set for the prompt.
    if (ParseDecimal(Shown) > 0) {
      SetPaintFontColour(Pc, ThemeColour(COLOUR_VALUE));
      DrawText(Pc, X, Y + Height, Shown);
    } else {
      DrawText(Pc, X, Y + Height, NotAvailableText());
    }
  }
}

}  // namespace

UINT64 FanSpeedPanel(GUI_MESSAGE *Message, GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data) {
  switch (Message->Message) {
    case GUI_MSG_CREATE: {
      // The engine's text of the fan page button; a plain name when the engine has none.
      ResolveText(FAN_BUTTON_TEXT, mFanButtonText, 48);
      if (mFanButtonText[0] == 0) {
        StringCopyN(mFanButtonText, u"Fan Settings", 48);
      }
      CreateDashboardButton(FAN_BUTTON_ID, Panel, ScaleX(32), ScaleY(148), ScaleX(400), ScaleY(72),
                            (GUI_TEXT_REF)(UINTN)mFanButtonText, FAN_BUTTON_ICON);
      StartPanelTimer(Panel, Data, FAN_TIMER_MS);
      // Without the question the panel is still created, button and timer included, but disabled.
      EnableWindow(Panel, FanQuestionPresent());
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_PAINT:
      return PaintPanel(Message, PaintFanSpeeds);
    case GUI_MSG_TIMER:
      if (Data->ItemCount > 0) {
        // One question per tick: with six questions each comes round after 6 x 331 = 1986 ms. The
        // check above also keeps the modulo from dividing by zero.
        Data->Rotating = (Data->Rotating + 1) % Data->ItemCount;
        // Questions past the second are refreshed too but have no place on the panel, so they
        // cause no repaint.
        if (Questions()->RefreshItem(Data->FirstItemKey + Data->Rotating) == EFI_SUCCESS && Data->Rotating < 2) {
          GUI_RECT Box = ClientBox(Panel);
          INT32 Half = (Box.Right - Box.Left) / 2;
          GUI_RECT Part = {Box.Left + (INT32)Data->Rotating * Half, Box.Top, Box.Left + ((INT32)Data->Rotating + 1) * Half,
                           Box.Bottom};
          InvalidateRect(Panel, &Part, FALSE);
        }
      }
      return AnswerWith(Message, 0);
    case GUI_MSG_FIND_FOCUS: {
      GUI_WINDOW *Button = FindChild(Panel, FAN_BUTTON_ID);
      if (Button != NULL && IsWindowFocusable(Button)) {
        // The focus goes to the button inside the panel; when the button cannot take it, the
        // message passes to the parent class.
        Message->Found = (UINT64)(UINTN)Button;
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_COMMAND:
      if ((UINT32)Message->Param1 == FAN_BUTTON_ID) {
        PostMessage(gRootWindow, GUI_MSG_ROOT_OPEN_FAN_PAGE, 0, 0);
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

}  // namespace dashboard_panels
}  // namespace setup_gui

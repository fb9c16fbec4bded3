#include "toolkit/tooltip.h"

#include "setup_gui/gui_button.h"
#include "setup_gui/gui_class_ids.h"
#include "toolkit/control_common.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/message.h"
#include "toolkit/pointer.h"
#include "toolkit/raster_window.h"
#include "toolkit/text.h"
#include "toolkit/text_helpers.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/utility_memory.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {
namespace {

constexpr INT32 TITLE_FONT = 20;
constexpr INT32 BODY_FONT = 16;
constexpr INT32 TITLE_MAX_CHARS = 19;
constexpr GUI_COLOUR SHADOW = 0xFF404040;
constexpr UINT64 HIT_FOUND = 0x8200;

GUI_WINDOW *&mTooltip = gToolkitState.Tooltip;  // tracked: cleared when the bubble is destroyed
BOOLEAN &mTracked = gToolkitState.TooltipTracked;

GUI_TOOLTIP_DATA *DataOf(GUI_WINDOW *Window) { return (GUI_TOOLTIP_DATA *)GetWindowClassData(Window, GUI_CLASS_TOOLTIP); }

INT32 Max(INT32 A, INT32 B) { return A > B ? A : B; }

// Title and body of the resolved text: a short first line is the title.
VOID Split(GUI_TOOLTIP_DATA *Data) {
  Data->Title = nullptr;
  Data->Body = Data->Resolved;
  CHAR16 *Feed = Data->Resolved;
  while (*Feed != 0 && *Feed != L'\n') Feed++;
  if (*Feed == 0 || Feed - Data->Resolved > TITLE_MAX_CHARS) return;
  *Feed = 0;
  if (Feed[1] == 0) return;  // an empty rest: the first line is the body
  Data->Title = Data->Resolved;
  Data->Body = Feed + 1;
}

VOID Place(INT32 X, INT32 Y, INT32 D, INT32 C, BOOLEAN HasTitle, INT32 *Out) {
  const INT32 ScreenW = (INT32)ScreenWidth(gCurrentScreenSize), ScreenH = (INT32)ScreenHeight(gCurrentScreenSize);
  const INT32 Dx = X + D + 148 <= ScreenW ? 100 : X - D - 100 < 0 ? -D / 2 : -D - 100;
  const INT32 Dy = Y < C + 72 ? 40 : -C - 40;
  (VOID)HasTitle;
  INT32 Left = X + Dx - 24, Top = Y + Dy - 16;
  // Kept on the screen wherever the pointer is.
  if (Left + D + 48 > ScreenW) Left = ScreenW - D - 48;
  if (Top + C + 32 > ScreenH) Top = ScreenH - C - 32;
  Out[0] = Left < 0 ? 0 : Left;
  Out[1] = Top < 0 ? 0 : Top;
}

VOID PaintTooltip(GUI_MESSAGE *Message, GUI_WINDOW *Window, GUI_TOOLTIP_DATA *Data) {
  PAINT_SCOPE Paint(Message);
  if (!Paint) return;
  GUI_PAINT_CONTEXT *Pc = Paint.Get();
  GUI_RECT Box = ClientBox(Window);
  const GUI_COLOUR Shadow = StateSkin(Window, GUI_STATE_NORMAL, GuiSkinFrame)->Colour & 0x00FFFFFF;
  for (UINT32 i = 0; i < 8; i++) {
    GUI_RECT Ring = {Box.Left + (INT32)i, Box.Top + (INT32)i, Box.Right - (INT32)i, Box.Bottom - (INT32)i};
    FrameRect(Pc, &Ring, Shadow | ((((i + 1) * 0x20) & 0xFF) << 24));
  }
  GUI_RECT Inside = {Box.Left + 8, Box.Top + 8, Box.Right - 8, Box.Bottom - 8};
  FillRect(Pc, &Inside, StateSkinColour(Window, GUI_STATE_NORMAL, GuiSkinBackground));
  const GUI_COLOUR Text = StateSkinColour(Window, GUI_STATE_NORMAL, GuiSkinText);
  INT32 Y = 16;
  if (Data->Title != nullptr) {
    SetPaintFont(Pc, 0, TITLE_FONT, Text);
    DrawText(Pc, 24, Y, Data->Title);
    Y += Data->TitleHeight + 8;
  }
  SetPaintFont(Pc, 0, BODY_FONT, Text);
  if (Data->Body != nullptr) DrawText(Pc, 24, Y, Data->Body);
}

VOID ShowForWindow(GUI_WINDOW *Window, INT32 X, INT32 Y) {
  if (Window != nullptr) ShowTooltip(X, Y, (GUI_TEXT_REF)(UINTN)Window->Tooltip);
}

}  // namespace

VOID CloseTooltipWindow() {
  if (mTooltip != nullptr && IsWindowAlive(mTooltip)) DestroyWindow(mTooltip);
  if (mTracked) UntrackWindowPointer(&mTooltip);
  mTracked = FALSE;
  mTooltip = nullptr;
}

GUI_WINDOW *ShowTooltip(INT32 X, INT32 Y, GUI_TEXT_REF Text) {
  CloseTooltipWindow();
  if (Text == 0 || gRootWindow == nullptr) return nullptr;
  CHAR16 *Resolved = nullptr;
  if (EFI_ERROR(AllocateZeroed((VOID **)&Resolved, GUI_TOOLTIP_CHARS * sizeof(CHAR16)))) return nullptr;
  if (ResolveText(Text, Resolved, GUI_TOOLTIP_CHARS) == 0 || Resolved[0] == 0) {
    FreeAndClear((VOID **)&Resolved);
    return nullptr;
  }
  Resolved[GUI_TOOLTIP_CHARS - 1] = 0;
  GUI_TOOLTIP_DATA Data = {Text, {}, 0, 0, Resolved, nullptr, nullptr};
  Split(&Data);
  GUI_FONT TitleFont = MakeFont(TITLE_FONT, 0xFFFFFFFF), BodyFont = MakeFont(BODY_FONT, 0xFFFFFFFF);
  INT32 TitleSize[2] = {0, 0}, BodySize[2];
  if (Data.Title != nullptr) MeasureInFont(Data.Title, &TitleFont, TitleSize);
  const INT32 Wrap = Max((INT32)ScreenWidth(gCurrentScreenSize) / 3, TitleSize[0]);
  WrapText(Data.Body, GUI_TOOLTIP_CHARS - (UINTN)(Data.Body - Resolved), Wrap, &BodyFont);
  MeasureInFont(Data.Body, &BodyFont, BodySize);
  const INT32 D = Max(TitleSize[0], BodySize[0]);
  const INT32 C = BodySize[1] + (Data.Title != nullptr ? TitleSize[1] + 8 : 0);
  Data.TitleHeight = TitleSize[1];
  INT32 At[2];
  Place(X, Y, D, C, Data.Title != nullptr, At);
  Data.Inner = {At[0] + 8, At[1] + 8, At[0] + D + 40, At[1] + C + 24};
  GUI_WINDOW *Window = CreateControl(GUI_TOOLTIP_ID, gRootWindow, At[0], At[1], D + 48, C + 32, 0, 0, GUI_CLASS_TOOLTIP,
                                     &Data, sizeof(Data));
  if (Window == nullptr) {
    FreeAndClear((VOID **)&Resolved);
    return nullptr;
  }
  mTooltip = Window;
  mTracked = !EFI_ERROR(TrackWindowPointer(&mTooltip));
  BringWindowToTop(Window);
  ShowWindow(Window, TRUE);
  return Window;
}

UINT64 EFIAPI TooltipProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_TOOLTIP_DATA *Data = DataOf(Window);
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      for (UINT32 State = 0; State < GUI_SKIN_STATE_COUNT; State++) {
        GUI_STATE_SKINS Skins = {InternSkin(nullptr, ThemeColour(46), 0), InternSkin(nullptr, ThemeColour(44), 0), 0,
                                 InternSkin(nullptr, SHADOW, 1)};
        SetStateSkins(Window, State, &Skins);
      }
      break;
    case GUI_MSG_DESTROY:
      FreeAndClear((VOID **)&Data->Resolved);
      Data->Title = Data->Body = nullptr;
      break;
    case GUI_MSG_PAINT:
      PaintTooltip(Message, Window, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_BUTTON0_DOWN: case GUI_MSG_BUTTON0_DOWN + 1: case GUI_MSG_BUTTON0_DOWN + 2:
      PostMessage(Window, GUI_MSG_DESTROY_SELF, 0, 0);
      return AnswerWith(Message, 0);
    case GUI_MSG_HIT_TEST:
    case GUI_MSG_HIT_TEST_POINT: {
      const INT32 X = (INT32)Message->Param1, Y = (INT32)Message->Param2;
      if (IsWindowAlive(Window) && X >= Data->Inner.Left && X < Data->Inner.Right && Y >= Data->Inner.Top &&
          Y < Data->Inner.Bottom) {
        Message->Found = (UINT64)(UINTN)Window;
        return AnswerWith(Message, HIT_FOUND);
      }
      return AnswerWith(Message, GUI_STATUS_NO_MESSAGE);
    }
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

VOID InstallTooltipSeam() {
  gShowTooltip = ShowForWindow;
  gCloseTooltip = CloseTooltipWindow;
}

}  // namespace setup_gui

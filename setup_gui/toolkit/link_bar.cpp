// Link texts (a button that is only its text) and the link bar (GUI_CLASS_LINK_BAR), a row
// of link texts with a separator between neighbours whose clicks reach the bar's parent.
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "setup_gui/gui_class_ids.h"
#include "toolkit/button.h"
#include "toolkit/control_common.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/message.h"
#include "toolkit/text.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {
namespace {

constexpr GUI_COLOUR LINK_DISABLED = 0xFF808080;
constexpr GUI_COLOUR LINK_PRESSED = 0xFFA0A0A0;
constexpr UINT32 LINK_HOT_THEME_COLOUR = 71;
constexpr GUI_COLOUR LINK_NORMAL = 0xFFFFFFFF;

GUI_COLOUR LinkColour(UINT32 Flags) {
  if ((Flags & GUI_WINDOW_FLAG_DISABLED) != 0) return LINK_DISABLED;
  if ((Flags & GUI_WINDOW_FLAG_PRESSED) != 0) return LINK_PRESSED;
  if ((Flags & (GUI_WINDOW_FLAG_FOCUSED | GUI_WINDOW_FLAG_HOVER)) != 0) return ThemeColour(LINK_HOT_THEME_COLOUR);
  return LINK_NORMAL;
}

GUI_LINK_BAR_DATA *BarData(GUI_WINDOW *Window) {
  return (GUI_LINK_BAR_DATA *)GetWindowClassData(Window, GUI_CLASS_LINK_BAR);
}

// The items the bar really has: its creator's count kept to 0..16.
INT32 ItemCount(const GUI_LINK_BAR_DATA *Data) {
  if (Data->Count < 0) return 0;
  return Data->Count > GUI_LINK_BAR_MAX_ITEMS ? GUI_LINK_BAR_MAX_ITEMS : Data->Count;
}

VOID CreateLinks(GUI_WINDOW *Bar, GUI_LINK_BAR_DATA *Data) {
  INT32 X = 0;
  for (INT32 i = 0; i < ItemCount(Data); i++) {
    INT32 Size[2];
    MeasureInFont(Data->Text[i], &Bar->Font, Size);
    if (CreateWindow(Data->ChildId[i], Bar, X, 0, Size[0], Size[1], (GUI_TEXT_REF)(UINTN)Data->Text[i],
                     Data->ChildStyle | GUI_WINDOW_FLAG_VISIBLE, gLinkTextClassId, nullptr) == nullptr) {
      DEBUG((DEBUG_ERROR, "link bar 0x%x: link 0x%x not created\n", Bar->Id, Data->ChildId[i]));
    }
    Data->Width[i] = Size[0];
    X += Size[0] + Data->Gap;
  }
}

VOID PaintSeparators(GUI_MESSAGE *Message, const GUI_LINK_BAR_DATA *Data) {
  PAINT_SCOPE Paint(Message);
  if (!Paint) return;
  const CHAR16 Separator[2] = {Data->Separator[0], 0};
  INT32 X = 0;
  for (INT32 i = 0; i + 1 < ItemCount(Data); i++) {
    DrawText(Paint.Get(), X + Data->Width[i], 0, Separator);
    X += Data->Width[i] + Data->Gap;
  }
}

INT32 ScaleWidth(INT32 Value) {
  const UINT32 From = ScreenWidth(gPreviousScreenSize);
  return From == 0 ? Value : (INT32)((INT64)Value * ScreenWidth(gCurrentScreenSize) / From);
}

BOOLEAN IsOwnLink(const GUI_LINK_BAR_DATA *Data, UINT64 Id) {
  for (INT32 i = 0; i < ItemCount(Data); i++) {
    if (Data->ChildId[i] == Id) return TRUE;
  }
  return FALSE;
}

}  // namespace

UINT64 EFIAPI LinkTextProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr || Message->Message != GUI_MSG_PAINT) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  PAINT_SCOPE Paint(Message);
  if (Paint) {
    CHAR16 Text[GUI_TEXT_RESOLVE_CHARS];
    ButtonText(Window, Text, GUI_TEXT_RESOLVE_CHARS);
    SetPaintFontColour(Paint.Get(), LinkColour(Window->Flags));
    DrawText(Paint.Get(), 0, 0, Text);
  }
  return AnswerWith(Message, 0);
}

UINT64 EFIAPI LinkBarProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_LINK_BAR_DATA *Data = BarData(Window);
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      CreateLinks(Window, Data);
      break;
    case GUI_MSG_PAINT:
      PaintSeparators(Message, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_SCREEN_SIZE_CHANGED:
      for (GUI_WINDOW *Child = Window->FirstChild; Child != nullptr; Child = Child->Next) RescaleWindowRect(Child);
      Data->Gap = ScaleWidth(Data->Gap);
      for (INT32 i = 0; i + 1 < ItemCount(Data); i++) Data->Width[i] = ScaleWidth(Data->Width[i]);
      break;
    case GUI_MSG_COMMAND:
      if (Window->Parent != nullptr && IsOwnLink(Data, Message->Param1)) {
        return ForwardToParent(Window, Message, FALSE);
      }
      break;
    case GUI_MSG_DESTROY:
      if (Data->Block != nullptr) {
        FreePool(Data->Block);
        Data->Block = nullptr;
      }
      break;
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

}  // namespace setup_gui

// Messages a plug-in may send the standard controls, with any index or value: the list box
// (plain, check list, combo), the edit and numeric edit, the spin box, the scroll bar, the
// value bar, the radio group and the pager. Only messages that carry numbers, never
// pointers, are sent; every input starts from fresh windows.
#include <cstddef>
#include <cstdint>

#include "setup_gui/gui_controls.h"
#include "tests/controls_machine.h"
#include "toolkit/combo_box.h"
#include "toolkit/edit.h"
#include "toolkit/full_screen_page.h"
#include "toolkit/list_box.h"
#include "toolkit/message.h"
#include "toolkit/numeric_edit.h"
#include "toolkit/radio_group.h"
#include "toolkit/scroll_bar.h"
#include "toolkit/spin_box.h"
#include "toolkit/value_bar.h"
#include "toolkit/window.h"

namespace {

using namespace setup_gui;

UINT64 EFIAPI RootProc(GUI_MESSAGE *Message) {
  if (Message->Message == GUI_MSG_PAINT) {
    Message->Result = 0;
    return 0;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

// Number-only messages of each control.
constexpr UINT64 kListMessages[] = {
    GUI_MSG_LIST_ADD, GUI_MSG_LIST_INSERT, GUI_MSG_LIST_DELETE, GUI_MSG_LIST_GET_ITEM, GUI_MSG_LIST_FIND_ITEM,
    GUI_MSG_LIST_GET_SELECTION_IF, GUI_MSG_LIST_GET_SELECTION, GUI_MSG_LIST_GET_TOP, GUI_MSG_LIST_SELECT,
    GUI_MSG_LIST_GET_ITEM_FLAGS, GUI_MSG_LIST_SET_ITEM_FLAGS, GUI_MSG_LIST_GET_ITEM_DATA, GUI_MSG_LIST_SET_ITEM_DATA,
    GUI_MSG_LIST_GET_HOVER, GUI_MSG_LIST_SET_COLOURS, GUI_MSG_LIST_CLEAR, GUI_MSG_LIST_GET_COUNT,
    GUI_MSG_LIST_SET_TOP, GUI_MSG_LIST_SET_SELECT_ON_PRESS, GUI_MSG_LIST_SET_FRAMES, GUI_MSG_LIST_SET_NO_SELECTION,
    GUI_MSG_LIST_SET_ALWAYS_NOTIFY, GUI_MSG_LIST_SET_HOVER, GUI_MSG_LIST_SET_ROW_HEIGHT, GUI_MSG_LIST_SET_END_MODE,
    GUI_MSG_LIST_SET_CLICK_ACTIVATES, GUI_MSG_KEY, GUI_MSG_MOUSE_MOVE, GUI_MSG_BUTTON0_DOWN + 1, GUI_MSG_BUTTON0_UP + 1,
    GUI_MSG_MOUSE_WHEEL, GUI_MSG_COMBO_TOGGLE, GUI_MSG_COMBO_SET_DROP, GUI_MSG_CHILD_VALUE_CHANGED,
    GUI_MSG_LIST_SET_OWNER_TEXT};
constexpr UINT64 kOtherMessages[] = {
    GUI_MSG_KEY, GUI_MSG_EDIT_SET_CARET, GUI_MSG_EDIT_SET_OVERWRITE, GUI_MSG_EDIT_GET_CARET, GUI_MSG_SET_CARET_POS,
    GUI_MSG_SET_CARET_SIZE, GUI_MSG_EDIT_SET_PASSWORD, GUI_MSG_EDIT_SET_DIGITS_ONLY, GUI_MSG_VALUE_CHANGED,
    GUI_MSG_COMMAND, GUI_MSG_VALUE_BAR_STEP, GUI_MSG_VALUE_BAR_SET_STEP, GUI_MSG_VALUE_BAR_SET_VALUE,
    GUI_MSG_VALUE_BAR_SET_RANGE, GUI_MSG_CHILD_VALUE_CHANGED, GUI_MSG_RADIO_SET_LAYOUT, GUI_MSG_RADIO_RELAYOUT,
    GUI_MSG_LIST_SELECT, GUI_MSG_PAGER_SELECT, GUI_MSG_SPIN_SHOW_BUTTONS, GUI_MSG_BUTTON0_DOWN + 1};

UINT64 Word(const uint8_t *&Data, size_t &Size) {
  UINT64 Value = 0;
  const size_t Take = Size < 4 ? Size : 4;
  for (size_t i = 0; i < Take; i++) Value |= (UINT64)Data[i] << (8 * i);
  Data += Take;
  Size -= Take;
  // Small numbers, negative ones and huge ones all come up.
  return (Value & 0x80000000u) != 0 ? (UINT64)(INT64)(INT32)(UINT32)Value : Value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  // One machine for all inputs: every input starts from fresh windows on it.
  static setup_gui_test::ControlsMachine *TheMachine =
      new setup_gui_test::ControlsMachine(320, 240, 256u << 20, RootProc);
  static UINT64 Items[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  static UINT64 Flags[8] = {0, GUI_LIST_ITEM_DISABLED, 0, GUI_LIST_ITEM_CHECKED, 0, 0, 0, 0};
  static CHAR16 Buffer[12];
  Buffer[0] = 0;
  TheMachine->Machine.ClearDebugLog();  // one machine for every input: its log must not grow
  GUI_TEXT_REF Radios[3] = {(GUI_TEXT_REF)(UINTN)u"a", (GUI_TEXT_REF)(UINTN)u"b", (GUI_TEXT_REF)(UINTN)u"c"};
  GUI_WINDOW *Lists[3] = {CreateListBox(1, gRootWindow, 0, 0, 100, 80, Items, 8),
                          CreateCheckList(2, gRootWindow, 0, 80, 100, 80, Items, 8, Flags),
                          CreateComboBox(3, gRootWindow, 100, 0, 100, 30, Items, 8, 1, TRUE)};
  GUI_WINDOW *Others[7] = {CreateEdit(4, gRootWindow, 100, 40, 100, 30, Buffer, 12),
                           CreateNumericEdit(5, gRootWindow, 100, 80, 100, 30, 5, -100, 100, 7, 2),
                           CreateSpinBox(6, gRootWindow, 100, 120, 0, 0, 3),
                           CreateScrollBar(7, gRootWindow, 200, 0, 200, nullptr),
                           CreateValueBar(8, gRootWindow, 200, 200, 100, 20),
                           CreateRadioGroup(9, gRootWindow, 0, 0, 160, 100, 30, Radios, 3, 0),
                           nullptr};
  while (Size >= 2) {
    const uint8_t Target = Data[0], Pick = Data[1];
    Data += 2;
    Size -= 2;
    UINT64 P1 = Word(Data, Size), P2 = Word(Data, Size);
    const UINT64 P3 = Word(Data, Size);
    GUI_WINDOW *Window;
    UINT64 Message;
    if ((Target & 1) == 0) {
      Window = Lists[(Target >> 1) % 3];
      Message = kListMessages[Pick % (sizeof(kListMessages) / sizeof(kListMessages[0]))];
    } else {
      Window = Others[(Target >> 1) % 6];
      Message = kOtherMessages[Pick % (sizeof(kOtherMessages) / sizeof(kOtherMessages[0]))];
    }
    if (Window == nullptr || !IsWindowAlive(Window)) continue;
    // Item values are text references: above 0xFFFFF a caller's string pointer, which only
    // a real caller can give.
    if (Message == GUI_MSG_LIST_ADD) P1 &= GUI_TEXT_ID_MAX;
    if (Message == GUI_MSG_LIST_INSERT) P2 &= GUI_TEXT_ID_MAX;
    SendMessage3(Window, Message, P1, P2, P3);
  }
  TheMachine->Drain(10000);
  for (GUI_WINDOW *Window : Lists) if (Window != nullptr && IsWindowAlive(Window)) DestroyWindow(Window);
  for (GUI_WINDOW *Window : Others) if (Window != nullptr && IsWindowAlive(Window)) DestroyWindow(Window);
  // Popups opened on the root go as well.
  while (gRootWindow->FirstChild != nullptr && DestroyWindow(gRootWindow->FirstChild) == EFI_SUCCESS) {
  }
  TheMachine->Drain(10000);
  return 0;
}

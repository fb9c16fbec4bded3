// The dashboard's boot-sequence panel: the first boot entries with their icon, wrapped;
// Enter, Space or a click opens the boot page unless the engine makes the panel read-only.
#include "front_end/dashboard_panels.h"

#include "front_end/boot_lists.h"
#include "front_end/boot_order_page.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "setup_gui/gui_button.h"
#include "setup_gui/gui_status.h"
#include "toolkit/paint.h"
#include "toolkit/raster_window.h"
#include "toolkit/text.h"
#include "toolkit/theme.h"
#include "toolkit/utility_scale.h"
#include "toolkit/utility_string.h"

namespace setup_gui {
namespace dashboard_panels {
namespace {

// Reads the boot list into the buffer at Data->List and paints its head as icon and name, so
// painting never touches the boot list itself. The buffer is allocated on creation, filled there,
// and filled again after the boot page returns or the texts change. EntryCount ties the steps
// together: it is 0 after a failed or empty read, and then the painter shows a single message and
// opening the page is refused.
constexpr UINT32 NO_BOOT_DEVICE_TEXT = 0xF803E;
constexpr UINT32 BOOT_ROWS_SHOWN = 3;
constexpr UINT32 BOOT_NAME_WRAP = 35;

// ---- boot sequence ----

VOID LoadBootRows(DASHBOARD_PANEL_DATA *Data) {
  SETUP_BOOT_ENTRY *Entries = (SETUP_BOOT_ENTRY *)Data->List;
  // Zeroed first so that a missing buffer or a failed read leaves no stale rows to paint.
  Data->EntryCount = 0;
  if (Entries == NULL) {
    return;
  }
  INTN Count = CollectBootEntries(Entries);
  // A negative result is an EFI_STATUS carried in the signed count, since EFI error codes have the
  // top bit set.
  if (Count < 0) {
    DEBUG((DEBUG_ERROR, "Boot sequence panel: boot list not read (%r)\n", (EFI_STATUS)Count));
    return;
  }
  Data->EntryCount = (UINT32)Count;
}

VOID OpenBootPageFromPanel(GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data) {
  if (!Data->Selectable || (Panel->Flags & GUI_WINDOW_FLAG_DISABLED) != 0 || Data->EntryCount == 0) {
    return;
  }
  OpenBootOrderPage(FALSE);
  // The order may have changed on the page, so the rows are read again before the repaint.
  LoadBootRows(Data);
  InvalidateRect(Panel, NULL, FALSE);
}

VOID PaintBootRows(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data) {
  GUI_RECT Box = Inset(Panel, 16, 8);
  SetPaintFont(Pc, 0, ScaleY(24), ThemeColour(COLOUR_VALUE));
  const INT32 Height = LineHeight(Pc);
  const SETUP_BOOT_ENTRY *Entries = (const SETUP_BOOT_ENTRY *)Data->List;
  if (Data->EntryCount == 0 || Entries == NULL) {
    CHAR16 Text[64];
    LoadEasyText(NO_BOOT_DEVICE_TEXT, Text, 64);
    INT32 Size[2] = {0, 0};
    MeasureText(Pc, Text, Size);
    DrawText(Pc, (Box.Left + Box.Right - Size[0]) / 2, (Box.Top + Box.Bottom - Size[1]) / 2, Text);
    return;
  }
  GUI_IMAGE *Icon = GetThemeImageById(2059, FALSE);
  INT32 IconWidth = Icon != NULL ? ScaleX(Icon->Width) : 0;
  // Without an icon a row is still two text lines high, the base for centring the name and for the
  // step to the next row.
  INT32 IconHeight = Icon != NULL ? ScaleY(Icon->Height) : 2 * Height;
  INT32 Y = Box.Top + ScaleY(40);
  for (UINT32 Index = 0; Index < Data->EntryCount && Index < BOOT_ROWS_SHOWN; Index++) {
    if (Icon != NULL) {
      DrawImageScaled(Pc, Icon, Box.Left, Y, IconWidth, IconHeight, GUI_ROP_BLEND);
    }
    CHAR16 Name[SETUP_BOOT_NAME_LENGTH + 1];
    StringCopyN(Name, Entries[Index].Name, SETUP_BOOT_NAME_LENGTH + 1);
    CHAR16 Wrapped[SETUP_BOOT_NAME_LENGTH + 8];
    UINT32 Lines = WrapAtBlank(Name, BOOT_NAME_WRAP, Wrapped, SETUP_BOOT_NAME_LENGTH + 8);
    // Centres the wrapped name on the icon: with IconHeight 60, Height 24 and two lines the text
    // starts (60 - 48) / 2 = 6 below Y.
    INT32 TextY = Y + (IconHeight - (INT32)Lines * Height) / 2;
    DrawLines(Pc, Box.Left + IconWidth + ScaleX(12), &TextY, Wrapped, Height);
    Y += IconHeight + ScaleY(16);
  }
}

}  // namespace

UINT64 BootSequencePanel(GUI_MESSAGE *Message, GUI_WINDOW *Panel, DASHBOARD_PANEL_DATA *Data) {
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      Data->TitleId = 0xF8041;
      Data->List = AllocateZeroPool(SETUP_BOOT_ENTRY_MAX * sizeof(SETUP_BOOT_ENTRY));
      LoadBootRows(Data);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_PAINT:
      return PaintPanel(Message, PaintBootRows);
    case GUI_MSG_KEY: {
      UINT32 Code = (UINT32)Message->Param1;
      // Answered even when opening is refused, so these two keys do not reach the parent class.
      if (Code == GUI_KEY_ENTER || Code == GUI_KEY_SPACE) {
        OpenBootPageFromPanel(Panel, Data);
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_BUTTON1_UP:
      OpenBootPageFromPanel(Panel, Data);
      return AnswerWith(Message, 0);
    case GUI_MSG_TEXTS_CHANGED:
      LoadBootRows(Data);
      InvalidateRect(Panel, NULL, FALSE);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

}  // namespace dashboard_panels
}  // namespace setup_gui

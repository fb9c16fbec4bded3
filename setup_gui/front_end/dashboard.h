// The easy-mode dashboard: the panel layout, the panel base's data, the arrow-key routing
// between panels, the hot-key bar's rows and the texts the panels show (wrapped lines, the
// peripherals list, the system-information rows).
#pragma once

#include <cstddef>

#include "setup_gui/gui_window.h"
#include "uefi/uefi_base.h"

namespace setup_gui {

inline constexpr UINT32 DASHBOARD_PANEL_COUNT = 10;
inline constexpr UINT32 DASHBOARD_PANEL_ID_BASE = 0xA2001000;
inline constexpr UINT32 DASHBOARD_SYSTEM_INFO = 0, DASHBOARD_QUICK_ACCESS = 1, DASHBOARD_OPTION = 2,
                        DASHBOARD_PROCESSOR = 3, DASHBOARD_MEMORY = 4, DASHBOARD_PERIPHERALS = 5,
                        DASHBOARD_FAN_SPEED = 6, DASHBOARD_UNUSED = 7, DASHBOARD_HOTKEY_BAR = 8,
                        DASHBOARD_BOOT_SEQUENCE = 9;
inline constexpr UINT32 DASHBOARD_TITLE_CHARS = 32;
inline constexpr UINT32 DASHBOARD_NO_KEY = 0xFF;

struct DASHBOARD_LAYOUT_ROW {
  UINT16 ClassId;
  INT32 Rect[4];  // design units: left, top, right, bottom
  UINT8 KeyIndex;  // position in the dashboard key list; DASHBOARD_NO_KEY none
  UINT32 TitleId;  // own text, 0: the key page's title, DASHBOARD_NO_TITLE: none
};
inline constexpr UINT32 DASHBOARD_NO_TITLE = 0xFFFFFFFF;
extern const DASHBOARD_LAYOUT_ROW gDashboardLayout[DASHBOARD_PANEL_COUNT];

// The panel base's class data, shared by every panel class.
struct DASHBOARD_PANEL_DATA {
  UINT16 Index;
  UINT16 PageId;
  UINT32 ItemCount;
  UINT32 FirstItemKey;
  UINT32 TimerId;
  CHAR16 Title[DASHBOARD_TITLE_CHARS];
  UINT64 TitleId;
  BOOLEAN Selectable;
  VOID *List;         // the panel's own buffer (boot entries, peripheral lines)
  UINT32 EntryCount;  // entries in List
  UINT32 Rotating;    // the question a refresh timer asks next
  GUI_WINDOW *Focus;  // remembered focus
  UINT32 Layout;      // which layout a panel chose (the processor panel's)
};
static_assert(offsetof(DASHBOARD_PANEL_DATA, ItemCount) == 4);
static_assert(offsetof(DASHBOARD_PANEL_DATA, Title) == 16);
static_assert(offsetof(DASHBOARD_PANEL_DATA, TitleId) == 80);

// The scaled screen rectangle of a layout row with its bottom reduced by 2 units.
GUI_RECT DashboardPanelRect(UINT32 Index);

// Where the arrow key Key goes from the focus inside Panel: EFI_SUCCESS with *Target (and
// *Relaxed for a relaxed search there); GUI_STATUS_CLIPPED when the navigation stays;
// EFI_NOT_FOUND when the panel leaves it to its parent.
EFI_STATUS FindDashboardNavRoot(GUI_WINDOW *Panel, UINT32 Key, GUI_WINDOW *Focus, BOOLEAN *Relaxed,
                                GUI_WINDOW **Target);

// Hot-key bar rows.
struct DASHBOARD_HOTKEY_ROW {
  UINT32 Id;
  UINT32 Icon;
  UINT32 Text;       // own text id; 0: the current language name
  UINTN Condition;   // host value that must answer 1; 0 always
};
inline constexpr UINT32 DASHBOARD_HOTKEY_ROWS = 7;

// Where a window of the easy-mode page lies in design units (1920 x 1080), remembered so
// that every screen-size change places it from there and repeated changes do not drift.
// Placed is its rectangle after the last placement: a window moved since by its owner has
// its design place taken afresh.
struct EASY_DESIGN_PLACE {
  GUI_WINDOW *Window;
  UINT32 Id;
  INT32 X, Y, Width, Height;
  GUI_RECT Placed;
};
inline constexpr UINT32 EASY_DESIGN_PLACE_ROOM = 128;
extern const DASHBOARD_HOTKEY_ROW gDashboardHotkeyRows[DASHBOARD_HOTKEY_ROWS];
// The rows whose condition holds now, in table order, into Rows; their count.
UINT32 CollectHotkeyRows(const DASHBOARD_HOTKEY_ROW **Rows);

// Copies Text into Out (OutChars with the end) with a line feed in place of the last blank
// at or before character Width of every line of Width or more characters; a line without
// such a blank is cut after Width characters. The number of lines.
UINT32 WrapAtBlank(const CHAR16 *Text, UINT32 Width, CHAR16 *Out, UINTN OutChars);

// System-information labels: there are five; a page with more questions shows five rows.
inline constexpr UINT32 SYSTEM_INFO_LABELS = 5;
const CHAR16 *SystemInfoLabel(UINT32 Row);
UINT32 SystemInfoRowCount(UINT32 ItemCount);

// The peripherals list.
inline constexpr UINT32 PERIPHERAL_LINES_MAX = 32;
inline constexpr UINT32 PERIPHERAL_LINE_CHARS = 128;
struct PERIPHERAL_LINES {
  UINT32 Count;
  CHAR16 Line[PERIPHERAL_LINES_MAX][PERIPHERAL_LINE_CHARS];
};
struct PERIPHERAL_PORT {
  const CHAR16 *Prompt;
  const CHAR16 *Value;
  UINT32 Index;  // among the page's questions
};
// Builds the list from the slot page's prompt texts (NULL, empty and "N/A" texts are left
// out) and, unless a "Slot Info" heading names SATA, the SATA ports of the panel's page.
// Lines past PERIPHERAL_LINES_MAX are dropped; "No device" when nothing is listed.
VOID BuildPeripheralLines(const CHAR16 *const *SlotTexts, UINT32 SlotCount, const PERIPHERAL_PORT *Ports,
                          UINT32 PortCount, PERIPHERAL_LINES *Out);

// Black on a light background, white on a dark one: text over a highlight stays readable
// whatever colours the theme gives both.
GUI_COLOUR ContrastingText(GUI_COLOUR Background);

// A question's value as the dashboard shows it: the current option's text for a one-of or
// check box, else the value text of the question source. Buffer is empty on failure.
VOID DashboardValueText(UINT32 Key, CHAR16 *Buffer, INT32 Chars);

// TRUE when Text holds Word.
BOOLEAN TextContains(const CHAR16 *Text, const CHAR16 *Word);

}  // namespace setup_gui

namespace setup_gui {

// An own text of the easy-mode screens (0xF8000 | n) in the current language (else in
// "en-US"; empty when the string package lacks it). The length.
UINTN LoadEasyText(UINT32 Id, CHAR16 *Out, INT32 Chars);

}  // namespace setup_gui

namespace setup_gui {

inline constexpr UINTN SETUP_VALUE_PROCESSOR_OPTION_KEY = 102, SETUP_VALUE_PROCESSOR_EXTRA_KEY = 103;
inline constexpr UINTN SETUP_VALUE_X3D_MODE_KEYS = 108, SETUP_VALUE_X3D_MODE_KEYS_2 = 80,
                       SETUP_VALUE_PROCESSOR_PANEL_KEY = 101, SETUP_VALUE_PROCESSOR_PANEL_ALWAYS = 125,
                       SETUP_VALUE_MEMORY_SLOT_FILTER = 120;

// The X3D mode questions, found once per run of the setup program: TRUE when the first
// exists. ResetDashboardDetection forgets the result (a new run).
BOOLEAN DetectX3dQuestions();
// The processor panel's second and third option keys (host values 102 and 103), found
// once per run: TRUE when 102 gave a question that is neither hidden, read-only nor grayed.
BOOLEAN DetectProcessorOptions();
UINT32 ProcessorOptionKey(UINT32 Which);  // 0 the second option, 1 the extra one; 0 none
UINT32 X3dQuestionKey(UINT32 Which);
VOID ResetDashboardDetection();

// The memory panel's slot rows from the prompts of the memory page's questions 1 (slot
// names), 2 (sizes), 5 (kinds) and 6 (speeds), each split at the column mark; the slot
// names start at part 1. Without AllSlots only slots 1 and 3 are listed.
inline constexpr UINT32 MEMORY_SLOT_QUESTIONS = 4;
inline constexpr UINT32 MEMORY_SLOTS_MAX = 16;
inline constexpr UINT32 MEMORY_TEXT_CHARS = 48;
struct MEMORY_SLOT_LINES {
  UINT32 Count;
  CHAR16 Name[MEMORY_SLOTS_MAX][MEMORY_TEXT_CHARS];
  CHAR16 Value[MEMORY_SLOTS_MAX][MEMORY_TEXT_CHARS];
};
VOID BuildMemorySlotLines(const CHAR16 *const Prompts[MEMORY_SLOT_QUESTIONS], BOOLEAN AllSlots, BOOLEAN Wide,
                          MEMORY_SLOT_LINES *Out);

}  // namespace setup_gui

namespace setup_gui {

inline constexpr UINTN SETUP_VALUE_BOOST_STATUS_KEY = 88, SETUP_VALUE_BOOST_ROW_KEY_FIRST = 89;
inline constexpr UINT32 BOOST_ROWS = 3;
inline constexpr UINT32 BOOST_TEXT_CHARS = 64;

// How the boost panel shows its status value: "-" is not ready; a value that starts with a
// digit splits at its first blank into a number and a unit; anything else is shown whole
// (in Number, Unit empty).
struct BOOST_STATUS_TEXT {
  BOOLEAN NotReady;
  CHAR16 Number[BOOST_TEXT_CHARS];
  CHAR16 Unit[BOOST_TEXT_CHARS];
};
VOID SplitBoostStatus(const CHAR16 *Value, BOOST_STATUS_TEXT *Out);

}  // namespace setup_gui

namespace setup_gui {

// An option row's value: leading blanks skipped, split at '|' into the main part and a
// second line; the main part cut after its last digit into the number and the unit.
inline constexpr UINT32 INFO_TEXT_CHARS = 64;
struct INFO_VALUE_TEXT {
  CHAR16 Number[INFO_TEXT_CHARS];
  CHAR16 Unit[INFO_TEXT_CHARS];
  CHAR16 Second[INFO_TEXT_CHARS];
};
VOID SplitInfoValue(const CHAR16 *Value, INFO_VALUE_TEXT *Out);

}  // namespace setup_gui

// The feature pages' run-time state in one record: the fan and LED controllers, the loadline
// names, the SPD dialog's module and write in progress, the flash page being opened. The
// names the code uses are references to its fields; ResetGuiState returns every field to the
// value it has here.
#pragma once

#include <type_traits>

#include "features/fan_curve.h"
#include "features/fan_curve_editor.h"
#include "features/flash_page.h"
#include "features/spd_setup.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_window.h"
#include "setup_gui/led_control_protocol.h"

struct GUI_PAINT_CONTEXT;

namespace setup_gui {

// What the flash page's children showed last: the page is redrawn only when it changed.
struct FLASH_SHOWN {
  UINT32 Page, Task, BarState, BarValue, BarText, CardText;
  INT32 Seconds;
  BOOLEAN Counting, BackupBox, Enabled, Scanning;
};

struct SETUP_FEATURES_STATE {
  FAN_CONTROL_PROTOCOL *FanControl = NULL;
  LED_CONTROL_PROTOCOL *LedControl = NULL;
  CHAR16 *const *LoadlineLevelNames = NULL;
  UINT32 SpdSelectedModule = 0;
  SPD_SETUP_MODEL *SpdWriting = NULL;
  FLASH_PAGE_STATE *FlashOpening = NULL;
  FAN_EDITOR_SHAPER FanShaper = {};  // the curve editor in QJ mode
  UINT16 LedModeGroupClass = 0;
  UINT16 SpdTabGroupClass = 0;
  UINT16 SpdValueCellClassId = GUI_CLASS_NONE;
  BOOLEAN FlashFocusPending = FALSE;  // the flash page's main child takes the focus once no dialog runs
  CHAR16 ProgressTexts[2][64] = {};   // the progress dialog's two lines
  GUI_WINDOW *Progress = NULL;        // the one progress dialog at a time
  GUI_WINDOW *FlashWindow = NULL;     // the flash page pumped while the tool reads the image
  FLASH_SHOWN FlashShown = {};
  GUI_PAINT_CONTEXT *InfoPaint = NULL;  // the paint context the flash info lines are measured in
  CHAR16 FlashCountdown[64] = {};       // the reboot card's line while it counts down

};
static_assert(std::is_trivially_copyable_v<SETUP_FEATURES_STATE>);

extern SETUP_FEATURES_STATE gFeaturesState;

// Puts every field of gFeaturesState back to its start value; frees nothing.
VOID RestoreFeaturesStartState();

}  // namespace setup_gui

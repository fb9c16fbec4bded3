// Feature page windows over the feature models.
#include "features/feature_windows.h"
#include "features/feature_page_common.h"

#include "features/fan_led_controls.h"
#include "features/fan_profile.h"
#include "features/flash_progress_bar.h"
#include "features/setup_profiles.h"
#include "features/spd_setup_window.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/print.h"
#include "setup_gui/gui_class_ids.h"
#include "toolkit/control_common.h"
#include "toolkit/gui_seams.h"
#include "toolkit/paint.h"
#include "toolkit/raster_window.h"
#include "toolkit/text.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace setup_gui {

namespace feature_page {

VOID FreeState(GUI_WINDOW *Window) {
  if (Window->UserData != 0) FreePool((VOID *)(UINTN)Window->UserData);
  Window->UserData = 0;
}

BOOLEAN IsCurrent(UINT32 Id) { return gCurrentScreen != NULL && gCurrentScreen->Id == Id; }

// A page window on the root; it becomes the current screen as it is created.
UINT64 CreatePage(UINT32 Id, const CHAR16 *Title, UINT32 Flags, UINT16 ClassId) {
  GUI_WINDOW *Page = CreateWindow(Id, gRootWindow, 0, 0, 1, 1, (GUI_TEXT_REF)(UINTN)Title, GUI_WINDOW_FLAG_VISIBLE | Flags,
                                  ClassId, NULL);
  if (Page == NULL) {
    DEBUG((DEBUG_ERROR, "FeaturePages: creating page %x failed\n", Id));
    return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}

// Background and title of a page painted by the page itself.
VOID PaintPageFrame(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Window) {
  GUI_RECT Box = ClientBox(Window);
  FillRect(Pc, &Box, COLOUR_BACKGROUND);
  SetPaintFont(Pc, 0, ScaleY(30), COLOUR_TEXT);
  if (Window->Text != 0) DrawTextId(Pc, ScaleX(80), ScaleY(40), Window->Text);
  SetPaintFont(Pc, 0, ScaleY(TEXT_SIZE), COLOUR_TEXT);
}

VOID EFIAPI Line(GUI_PAINT_CONTEXT *Pc, INT32 X, INT32 Y, GUI_COLOUR Colour, const CHAR16 *Format, ...) {
  CHAR16 Text[LINE_CHARS];
  VA_LIST Args;
  VA_START(Args, Format);
  UnicodeVSPrint(Text, sizeof(Text), Format, Args);
  VA_END(Args);
  SetPaintFontColour(Pc, Colour);
  DrawText(Pc, X, Y, Text);
}

}  // namespace feature_page

namespace {

using namespace feature_page;

// ---- Profiles ----

UINT64 SaveLoadProfilesSeam(GUI_MESSAGE *Message) {
  const BOOLEAN Save = Message->Param1 != 0;
  if (IsCurrent(FAN_PAGE_ID)) {
    SaveLoadFanProfile(Save);  // F3 and F4 on the fan page act on fan profiles
  } else {
    SaveLoadProfiles(Save);
  }
  return 0;
}

struct FEATURE_CLASS {
  GUI_WINDOW_PROC Proc;
  UINT16 Parent;
  UINT16 ClassId;
};

constexpr FEATURE_CLASS mClasses[] = {
    {FanPageProc, GUI_CLASS_FULL_SCREEN_PAGE, GUI_CLASS_FAN_PAGE},
    {FanCurveEditorProc, GUI_CLASS_BASE, GUI_CLASS_FAN_CURVE_EDITOR},
    {LedPageProc, GUI_CLASS_FULL_SCREEN_PAGE, GUI_CLASS_LED_PAGE},
    {SpdSetupProc, GUI_CLASS_FULL_SCREEN_PAGE, GUI_CLASS_SPD_SETUP_WINDOW},
    {FlashPageProc, GUI_CLASS_FULL_SCREEN_PAGE, GUI_CLASS_FLASH_PAGE},
};

}  // namespace

EFI_STATUS RegisterFeaturePages() {
  for (const FEATURE_CLASS &Class : mClasses) {
    EFI_STATUS Status = RegisterClass(Class.Proc, Class.Parent, 0, Class.ClassId);
    if (EFI_ERROR(Status)) {
      DEBUG((DEBUG_ERROR, "FeaturePages: registering class %d failed: %r\n", Class.ClassId, Status));
      return Status;
    }
  }
  EFI_STATUS Status = RegisterSpdInfoDialog();
  if (!EFI_ERROR(Status)) Status = RegisterLoadlineChart();
  if (!EFI_ERROR(Status)) Status = RegisterFanLedControls();
  if (!EFI_ERROR(Status)) Status = RegisterSpdSetupClasses();
  if (!EFI_ERROR(Status)) Status = RegisterProgressBarClass();
  if (EFI_ERROR(Status)) return Status;
  gGuiSeams.OpenFanPage = OpenFanPage;
  gGuiSeams.OpenLedPage = OpenLedPage;
  gGuiSeams.OpenSpdSetup = OpenSpdSetup;
  gGuiSeams.OpenFlashPage = OpenFlashPage;
  gGuiSeams.SaveLoadProfiles = SaveLoadProfilesSeam;
  return EFI_SUCCESS;
}

}  // namespace setup_gui

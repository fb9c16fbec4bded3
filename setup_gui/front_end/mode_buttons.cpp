/*
 * Builds skinned image buttons for switching between the easy and advanced modes.
 * CreateModeButtons works out positions from theme metrics and calls CreateModeImageButton for
 * each half, which takes the button's size from its theme image.
 */
#include "front_end/mode_buttons.h"

#include "library/debug.h"
#include "setup_gui/setup_host_services.h"
#include "toolkit/control_common.h"
#include "toolkit/full_screen_page.h"
#include "toolkit/host_services.h"
#include "toolkit/skins.h"
#include "toolkit/theme.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"

namespace setup_gui {

GUI_WINDOW *CreateModeImageButton(GUI_WINDOW *Parent, UINT32 Id, INT32 X, INT32 Y, UINT32 Image,
                                  UINT32 HotImage) {
  // Image alone sets the size and decides whether there is a button; HotImage is not looked up
  // here.
  const GUI_IMAGE *Picture = GetThemeImageById(Image, FALSE);
  if (Parent == NULL || Picture == NULL) {
    DEBUG((DEBUG_ERROR, "mode button %x: no parent or no theme image %d\n", Id, Image));
    return NULL;
  }
  GUI_WINDOW *Button = CreateWindow(Id, Parent, X, Y, ScaleX(Picture->Width), ScaleY(Picture->Height), 0,
                                    GUI_WINDOW_FLAG_VISIBLE, SkinButtonClass(), NULL);
  if (Button == NULL) {
    DEBUG((DEBUG_ERROR, "mode button %x: window not made\n", Id));
    return NULL;
  }
  Button->Flags &= ~GUI_WINDOW_FLAG_FOCUSABLE;
  SetSkinImage(Button, GUI_SKIN_STATE_ALL, GuiSkinBackground, Image);
  SetSkinImage(Button, GUI_STATE_HOVER, GuiSkinBackground, HotImage);
  BringWindowToTop(Button);
  return Button;
}

BOOLEAN CreateModeButtons(GUI_WINDOW *Parent) {
  // X and Dx stay in design pixels because their sum is scaled as one: by default 876 + 373 =
  // 1249. Y is scaled at once.
  const INT32 X = (INT32)GetThemeMetric(SETUP_MODE_METRIC_X, SETUP_MODE_DEFAULT_X);
  const INT32 Y = ScaleY((INT32)GetThemeMetric(SETUP_MODE_METRIC_Y, SETUP_MODE_DEFAULT_Y));
  const INT32 Dx = (INT32)GetThemeMetric(SETUP_MODE_METRIC_ADVANCED_DX, SETUP_MODE_DEFAULT_ADVANCED_DX);
  BOOLEAN Made = FALSE;
  if (HostValue(SETUP_VALUE_ADVANCED_ONLY) == 0) {
    Made = CreateModeImageButton(Parent, GUI_PAGE_TO_EASY_MODE, ScaleX(X), Y, SETUP_MODE_IMAGE_EASY,
                                 SETUP_MODE_IMAGE_EASY_HOT) != NULL;
  }
  // The call stands before Made on purpose: the other way round, an easy button already made would
  // short-circuit it and no advanced button would appear.
  Made = CreateModeImageButton(Parent, GUI_PAGE_TO_ADVANCED, ScaleX(X + Dx), Y, SETUP_MODE_IMAGE_ADVANCED,
                               SETUP_MODE_IMAGE_ADVANCED_HOT) != NULL || Made;
  return Made;
}

}  // namespace setup_gui

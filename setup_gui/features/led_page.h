// The LED colour page's model: the colour at opening and the current one (RGB and
// hue/saturation/brightness), the chosen effect mode, the previews sent to
// LED_CONTROL_PROTOCOL and what is written back to the engine's two LED questions.
#pragma once

#include "setup_gui/led_control_protocol.h"
#include "toolkit/shapes.h"

namespace setup_gui {

inline constexpr UINT32 LED_MODE_MAX = 16;
inline constexpr UINT32 LED_PRESET_COUNT = 8;
extern const UINT32 gLedPresetColours[LED_PRESET_COUNT];

struct LED_PAGE_STATE {
  LED_CONTROL_PROTOCOL *Led;
  UINT32 ModeCount;
  UINT8 ModeValue[LED_MODE_MAX];  // the mode question's option values
  UINT32 ModeIndex;
  UINT32 OpeningColour;           // 0xAARRGGBB
  UINT32 Colour;
  GUI_HSV Hsv;
  BOOLEAN Painted;                // value changes before the first paint are ignored
  BOOLEAN Dragging;
};

// The theme image of a mode option's icon: 0xB00 | character Value of "2356748"; 0 (no
// icon) for values beyond the string.
UINT32 LedModeIconId(UINT64 Value);
// Locates the protocol once. EFI_SUCCESS; the locate status.
EFI_STATUS LedLocate(LED_CONTROL_PROTOCOL **Led);
// Forgets the located protocol (a new boot).
VOID LedForget();
// The page's start: the colour question's value (0xRRGGBB) and the mode option chosen.
VOID LedPageInit(LED_PAGE_STATE *State, LED_CONTROL_PROTOCOL *Led, UINT32 Rgb, const UINT8 *ModeValues,
                 UINT32 ModeCount, UINT32 ModeIndex);
// The wheel picked hue | saturation << 8 | brightness << 16 (AfterDrag: the pick made when a
// drag ended, taken even when unchanged).
VOID LedWheelChanged(LED_PAGE_STATE *State, UINT32 Value, BOOLEAN AfterDrag);
VOID LedModeChanged(LED_PAGE_STATE *State, UINT32 Index);
VOID LedPresetChanged(LED_PAGE_STATE *State, UINT32 Colour);
// The wheel's pixel at column X, row Y of its 256 x 256 image: TRUE with the hue and the
// saturation (2 x the distance from the centre) inside the circle, FALSE outside it.
BOOLEAN LedWheelPick(INT32 X, INT32 Y, UINT8 *Hue, UINT8 *Saturation);
// What closing writes back: TRUE with *Rgb (low 24 bits) when the colour changed; the mode
// option is always written.
BOOLEAN LedPageWriteBack(const LED_PAGE_STATE *State, UINT32 *Rgb);

}  // namespace setup_gui

// LED colour and mode choices.
#include "features/led_page.h"

#include "features/features_state.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/uefi_lib.h"

namespace setup_gui {

// Keeps the colour and mode chosen on an LED page and sends changes to the LED control protocol.
// The colour is held both as an ARGB word and as hue, saturation and value, and each handler
// updates the two together. LedPageInit fills the state first; the change handlers ignore calls
// until Painted is set. LedPageWriteBack finally reports whether the colour differs from the
// opening one.
const UINT32 gLedPresetColours[LED_PRESET_COUNT] = {0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                                    0xFF00FFFF, 0xFFFF00DC, 0xFFFFD800, 0xFFFF6A00};

namespace {

constexpr CHAR8 mIconDigits[] = "2356748";
constexpr UINT32 LED_ICON_BASE = 0xB00;
LED_CONTROL_PROTOCOL *&mLed = gFeaturesState.LedControl;

// Hue in the low byte, then saturation, then value: the same packing LedWheelChanged unpacks.
UINT32 HsvWord(const GUI_HSV &Hsv) { return Hsv.Hue | (UINT32)Hsv.Saturation << 8 | (UINT32)Hsv.Value << 16; }

VOID Show(LED_PAGE_STATE *State) {
  if (State->Led != NULL) State->Led->LedSetColour(State->Colour);
}

}  // namespace

UINT32 LedModeIconId(UINT64 Value) {
  // The icon string has one character per mode value 0..6; others have no icon.
  if (Value >= sizeof(mIconDigits) - 1) return 0;
  // Mode 0 gives '2' (0x32), so icon 0xB32; mode 6 gives '8', so 0xB38.
  return LED_ICON_BASE | (UINT32)mIconDigits[Value];
}

EFI_STATUS LedLocate(LED_CONTROL_PROTOCOL **Led) {
  // Only a successful lookup is cached; after a failure the next call searches again.
  if (mLed == NULL) {
    VOID *Interface = NULL;
    EFI_STATUS Status = gBS->LocateProtocol(&gLedControlProtocolGuid, NULL, &Interface);
    if (EFI_ERROR(Status) || Interface == NULL) {
      DEBUG((DEBUG_ERROR, "LedPage: no LED control protocol: %r\n", Status));
      return EFI_ERROR(Status) ? Status : EFI_NOT_FOUND;
    }
    mLed = (LED_CONTROL_PROTOCOL *)Interface;
  }
  *Led = mLed;
  return EFI_SUCCESS;
}

VOID LedForget() { mLed = NULL; }

VOID LedPageInit(LED_PAGE_STATE *State, LED_CONTROL_PROTOCOL *Led, UINT32 Rgb, const UINT8 *ModeValues,
                 UINT32 ModeCount, UINT32 ModeIndex) {
  ZeroMem(State, sizeof(*State));
  State->Led = Led;
  // Limited before the copy, so the mode values cannot overrun their array.
  State->ModeCount = ModeCount > LED_MODE_MAX ? LED_MODE_MAX : ModeCount;
  if (ModeValues != NULL) CopyMem(State->ModeValue, ModeValues, State->ModeCount);
  State->ModeIndex = ModeIndex < State->ModeCount ? ModeIndex : 0;
  // Alpha is forced to FF, as in the presets, so whole colour words can be compared.
  State->OpeningColour = State->Colour = 0xFF000000 | (Rgb & 0xFFFFFF);
  ConvertRgbToHsv(&State->Hsv, State->Colour);
}

VOID LedWheelChanged(LED_PAGE_STATE *State, UINT32 Value, BOOLEAN AfterDrag) {
  // An unchanged wheel value is dropped except after a drag: colours picked while dragging were
  // not sent, so the closing call must still send the last one.
  if (!State->Painted || (!AfterDrag && (Value & 0xFFFFFF) == HsvWord(State->Hsv))) return;
  State->Hsv = {(UINT8)Value, (UINT8)(Value >> 8), (UINT8)(Value >> 16)};
  State->Colour = ConvertHsvToRgb(State->Hsv.Hue, State->Hsv.Saturation, State->Hsv.Value);
  if (!State->Dragging) Show(State);
}

VOID LedModeChanged(LED_PAGE_STATE *State, UINT32 Index) {
  if (!State->Painted || Index == State->ModeIndex || Index >= State->ModeCount) return;
  // The current colour is sent before the mode is switched.
  Show(State);
  State->ModeIndex = Index;
  if (State->Led != NULL) State->Led->LedSetMode(State->ModeValue[Index]);
}

VOID LedPresetChanged(LED_PAGE_STATE *State, UINT32 Colour) {
  if (!State->Painted || Colour == State->Colour) return;
  State->Colour = Colour;
  ConvertRgbToHsv(&State->Hsv, Colour);
  Show(State);
}

BOOLEAN LedWheelPick(INT32 X, INT32 Y, UINT8 *Hue, UINT8 *Saturation) {
  constexpr INT32 WHEEL_SIDE = 256, WHEEL_RADIUS = 128;
  if (X < 0 || Y < 0 || X >= WHEEL_SIDE || Y >= WHEEL_SIDE) return FALSE;
  const INT32 I = X - 127, N = 128 - Y;  // columns -127..128, rows 128 down to -127
  const UINT32 Square = (UINT32)(N * N + I * I);
  UINT32 R = 0;
  // For N = 30 and I = 40 the square is 2500 and R becomes 50, giving saturation 100.
  for (UINT32 Bit = 1u << 15; Bit != 0; Bit >>= 1) {  // floor of the square root, bit by bit
    if ((R | Bit) * (R | Bit) <= Square) R |= Bit;
  }
  // Rejects the corners outside the circle and keeps 2 * R at 254 or less, so it fits a byte.
  if (R >= WHEEL_RADIUS) return FALSE;
  *Hue = GetVectorAngle(N, I);
  *Saturation = (UINT8)(2 * R);
  return TRUE;
}

BOOLEAN LedPageWriteBack(const LED_PAGE_STATE *State, UINT32 *Rgb) {
  *Rgb = State->Colour & 0xFFFFFF;
  return State->Colour != State->OpeningColour;
}

}  // namespace setup_gui

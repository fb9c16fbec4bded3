// Theme images composed from pieces and edited in place, by theme image id. A target id is
// made in the theme's cache when missing; sources must exist. Without an active theme the
// compose calls answer EFI_NOT_FOUND and the edits do nothing.
#pragma once

#include "setup_gui/gui_types.h"

namespace setup_gui {

// A = B, C and D side by side with 8-pixel gaps, each centred vertically (slot 164).
EFI_STATUS EFIAPI ComposeImageRowSpaced(UINT32 A, UINT32 B, UINT32 C, UINT32 D);
// A = B, C, D top to bottom, each stretched to Width (0: B's) (slot 165).
EFI_STATUS EFIAPI ComposeImageColumn(UINT32 A, UINT32 B, UINT32 C, UINT32 D, INT32 Width);
// A = B, C, D left to right, each stretched to Height (0: B's) (slot 166).
EFI_STATUS EFIAPI ComposeImageRow(UINT32 A, UINT32 B, UINT32 C, UINT32 D, INT32 Height);
// A = the 3 x 3 pieces B .. B + 8 (AltBottom: bottom row B + 16 .. B + 18), drawn as nine
// slices (slot 167).
EFI_STATUS EFIAPI ComposeNineSliceImage(UINT32 A, UINT32 B, BOOLEAN AltBottom);

VOID EFIAPI ReplaceImageColour(UINT32 Id, GUI_COLOUR Key, GUI_COLOUR Value);  // 168
VOID EFIAPI ReplaceImageRgb(UINT32 Id, UINT32 KeyRgb, UINT32 NewRgb);        // 169
VOID EFIAPI ShiftImageBrightness(UINT32 Id, UINT32 Delta);                   // 170
VOID EFIAPI FillImageRgb(UINT32 Id, UINT32 Rgb);                             // 171
// Alpha = low byte of Numerator x alpha / Denominator; a Denominator of 0 changes nothing
// (slot 172).
VOID EFIAPI ScaleImageAlpha(UINT32 Id, UINT64 Numerator, UINT64 Denominator);

}  // namespace setup_gui

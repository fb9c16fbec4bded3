// The fan curve editor's model: the points of a fan's curve between the start point and the
// full-speed point, moved within boxes that keep them ordered and the slopes capped, the
// optional slope keeping, the smooth-curve (QJ) shaper and the conversion to screen
// coordinates. The window of the editor drives it.
#pragma once

#include "features/fan_curve.h"
#include "setup_gui/gui_types.h"

namespace setup_gui {

inline constexpr INT32 FAN_EDITOR_POINTS = 13;
inline constexpr INT32 FAN_EDITOR_SLOPE_CAP = 2047;
// The temperature range the shaper's sample array covers (0..100 degrees).
inline constexpr INT32 FAN_EDITOR_X_LIMIT = 100;
inline constexpr INT32 FAN_EDITOR_Y_LIMIT = 0xFFFF;

struct FAN_EDITOR_POINT {
  INT32 X;
  INT32 Y;
};

struct FAN_CURVE_EDITOR {
  UINT32 Mode;
  UINT32 FanId;
  UINT32 StartTemp;
  UINT32 MaxTemp;
  INT32 MinDuty;
  INT32 Count;
  INT32 Handles;
  INT32 XMin, YMin, XMax, YMax;
  FAN_EDITOR_POINT P[FAN_EDITOR_POINTS];
  BOOLEAN KeepSlopes;
  GUI_RECT Plot;
  INT32 Selected;
  BOOLEAN FixedTop;
  BOOLEAN Absolute;
  UINT32 DutyMode;
  BOOLEAN StepCurve;
  BOOLEAN QjMode;
  BOOLEAN RawUnits;
  UINT8 Reserved[28];
};
static_assert(sizeof(FAN_CURVE_EDITOR) == 212);

// The shaper's control points and samples (one per degree).
struct FAN_EDITOR_SHAPER {
  FAN_EDITOR_POINT B[4];
  INT32 Sample[FAN_EDITOR_X_LIMIT + 1];
};

// A blank editor for a fan: the value range 0..100 x 0..255, no points.
VOID FanEditorInit(FAN_CURVE_EDITOR *Editor, UINT32 Mode, UINT16 FanId);
// Blank editor with an outside owner's point count and range (bounded to what the editor's
// arrays and divisions take).
VOID FanEditorReset(FAN_CURVE_EDITOR *Editor, INT32 Points, BOOLEAN RawUnits, INT32 XMax, INT32 YMax);
// Reads the fan's curve into the points; Client is the editor's client rectangle.
// EFI_SUCCESS; the status of ReadFanCurve (the editor is left as it was).
EFI_STATUS FanEditorLoadCurve(FAN_CURVE_EDITOR *Editor, const GUI_RECT *Client);
// Writes the points back as the fan's curve. The statuses of ReadFanCurve and WriteFanCurve.
EFI_STATUS FanEditorStoreCurve(FAN_CURVE_EDITOR *Editor);

// Slope of the segment from P[K] to P[K + 1] in 1/8 duty steps per degree.
INT32 FanEditorSlope(const FAN_CURVE_EDITOR *Editor, INT32 K);
// Moves point A as close to (X, Y) as its box allows, re-levelling the others when slopes
// are kept. TRUE when the point moved; FALSE for a point outside 0 .. Handles - 2.
BOOLEAN FanEditorMovePoint(FAN_CURVE_EDITOR *Editor, INT32 A, INT32 X, INT32 Y);
// A point's temperature and duty percent typed into its edits. EFI_SUCCESS; EFI_NOT_FOUND
// for a point outside 1 .. Handles - 2; the store's status.
EFI_STATUS FanEditorEditPoint(FAN_CURVE_EDITOR *Editor, INT32 D, INT32 Temperature, INT32 DutyPercent);

// Point and screen coordinates (window coordinates of the plot).
VOID FanEditorPointToScreen(const FAN_CURVE_EDITOR *Editor, INT32 X, INT32 Y, INT32 *Sx, INT32 *Sy);
VOID FanEditorScreenToPoint(const FAN_CURVE_EDITOR *Editor, INT32 Sx, INT32 Sy, INT32 *X, INT32 *Y);

// A point handle dragged to screen position (Sx, Sy): the point moves as close as its box
// allows and the constrained screen position is answered in place. TRUE when it moved.
BOOLEAN FanEditorDragPoint(FAN_CURVE_EDITOR *Editor, INT32 A, INT32 *Sx, INT32 *Sy);

// Places the four control points evenly between P[1] and the full-speed point.
VOID FanShaperPlace(const FAN_CURVE_EDITOR *Editor, FAN_EDITOR_SHAPER *Shaper);
// The cubic Bezier samples from B[0] to B[3], one per degree.
VOID FanShaperSample(FAN_EDITOR_SHAPER *Shaper);
// Sets points 1 .. Handles - 2 along the samples (the full-speed point at B[3], 255).
VOID FanShaperApply(FAN_CURVE_EDITOR *Editor, const FAN_EDITOR_SHAPER *Shaper);

}  // namespace setup_gui

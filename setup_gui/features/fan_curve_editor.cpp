// The curve editor's points: loading, boxes, slope keeping, the shaper and storing.
#include "features/fan_curve_editor.h"

#include "library/base_memory.h"
#include "library/debug.h"
#include "toolkit/utility_scale.h"

namespace setup_gui {

namespace {

constexpr INT32 PLOT_EDIT_ROOM = 150;
// Room beside the plot (design units) for half a point handle and half an axis label.
constexpr INT32 PLOT_INSET_X = 28;
constexpr INT32 PLOT_INSET_Y = 20;
constexpr INT32 DUTY_FULL = 255;
// Points the editor shows between the start point and the full-speed point.
constexpr INT32 CURVE_POINTS_SHOWN = 6;

INT32 Clamp(INT32 Value, INT32 Low, INT32 High) {
  if (Value < Low) return Low;
  if (Value > High) return High;
  return Value;
}

// A range for the divisions of the coordinate conversions: never zero.
INT32 Span(INT32 Low, INT32 High) { return High - Low != 0 ? High - Low : 1; }

// Adds D to the duty of points From, From + Step, ... up to (and including) To.
VOID ShiftDuties(FAN_CURVE_EDITOR *Editor, INT32 From, INT32 To, INT32 Step, INT32 D, BOOLEAN StopAtFull) {
  for (INT32 N = From; Step > 0 ? N <= To : N >= To; N += Step) {
    if (StopAtFull && Editor->P[N].Y >= DUTY_FULL) break;
    Editor->P[N].Y = Clamp(Editor->P[N].Y + D, 0, DUTY_FULL);
  }
}

VOID KeepSlopes(FAN_CURVE_EDITOR *Editor, INT32 A) {
  FAN_EDITOR_POINT *P = Editor->P;
  const INT32 Last = Editor->Handles - 2;
  if (A > 2 && (UINT32)FanEditorSlope(Editor, A - 1) < (UINT32)FanEditorSlope(Editor, A - 2)) {
    UINT32 Rise = ((UINT32)(P[A].X - P[A - 1].X) * (UINT32)FanEditorSlope(Editor, A - 2)) >> 3;
    INT32 D = P[A].Y - (INT32)Rise - P[A - 1].Y;
    ShiftDuties(Editor, A - 1, 1, -1, D, FALSE);
  }
  INT32 Reference = -1;
  if ((UINT32)FanEditorSlope(Editor, A) < (UINT32)FanEditorSlope(Editor, A - 1)) {
    Reference = A - 1;
  } else if (A < Last && (UINT32)FanEditorSlope(Editor, A) > (UINT32)FanEditorSlope(Editor, A + 1)) {
    Reference = A + 1;
  }
  if (Reference >= 0) {
    INT32 D = (P[A + 1].X - P[A].X) * FanEditorSlope(Editor, Reference) / 8 + P[A].Y - P[A + 1].Y;
    ShiftDuties(Editor, A + 1, Last, 1, D, TRUE);
  }
}

}  // namespace

VOID FanEditorInit(FAN_CURVE_EDITOR *Editor, UINT32 Mode, UINT16 FanId) {
  ZeroMem(Editor, sizeof(*Editor));
  Editor->Mode = Mode;
  Editor->FanId = FanId;
  Editor->XMax = FAN_EDITOR_X_LIMIT;
  Editor->YMax = DUTY_FULL;
  Editor->FixedTop = TRUE;
  Editor->Selected = -1;
}

VOID FanEditorReset(FAN_CURVE_EDITOR *Editor, INT32 Points, BOOLEAN RawUnits, INT32 XMax, INT32 YMax) {
  FanEditorInit(Editor, Editor->Mode, (UINT16)Editor->FanId);
  Editor->Handles = Clamp(Points, 0, FAN_EDITOR_POINTS);
  Editor->RawUnits = RawUnits;
  // The shaper's arrays cover 0..100 degrees, and a zero range would divide by zero.
  Editor->XMax = Clamp(XMax, 1, FAN_EDITOR_X_LIMIT);
  Editor->YMax = Clamp(YMax, 1, FAN_EDITOR_Y_LIMIT);
}

EFI_STATUS FanEditorLoadCurve(FAN_CURVE_EDITOR *Editor, const GUI_RECT *Client) {
  FAN_CURVE_RECORD Record;
  EFI_STATUS Status = ReadFanCurve((UINT16)Editor->FanId, &Record);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "FanEditor: loading fan %x failed: %r\n", Editor->FanId, Status));
    return Status;
  }
  INT32 Count = Clamp(Record.Count, 1, (INT32)FAN_CURVE_ENTRIES);
  if (Editor->Mode == FAN_MODE_FULL) {
    for (INT32 i = 0; i < Count; i++) {
      Record.Points[i].Temperature = Record.MaxTemp;
      Record.Points[i].Value = DUTY_FULL;
    }
  }
  Editor->Absolute = Record.Absolute;
  Editor->DutyMode = Record.DutyMode;
  Editor->StartTemp = Record.StartTemp;
  Editor->MaxTemp = Record.MaxTemp;
  Editor->MinDuty = Record.MinDuty;
  Editor->KeepSlopes = !Record.Signed;
  Editor->Count = Count;
  Editor->XMin = Editor->YMin = 0;
  Editor->XMax = FAN_EDITOR_X_LIMIT;
  Editor->YMax = DUTY_FULL;
  ZeroMem(Editor->P, sizeof(Editor->P));
  Editor->P[0] = {(INT32)Record.StartTemp, Editor->MinDuty};
  // Entries past the sixth collapse into the full-speed point.
  INT32 Shown = Count < CURVE_POINTS_SHOWN ? Count : CURVE_POINTS_SHOWN;
  Editor->StepCurve = TRUE;
  for (INT32 i = 0; i < Count; i++) {
    if (Record.Points[i].Value != 0) Editor->StepCurve = FALSE;
  }
  for (INT32 i = 0; i < Shown; i++) {
    Editor->P[i + 1] = {(INT32)Record.Points[i].Temperature, (INT32)Record.Points[i].Duty};
  }
  Editor->P[Shown + 1] = {(INT32)Record.MaxTemp, DUTY_FULL};
  Editor->P[Shown + 2] = Editor->P[Shown + 1];
  Editor->Handles = Shown + 3;
  if (Client != NULL) {
    Editor->Plot = {Client->Left + ScaleX(PLOT_INSET_X), Client->Top + ScaleY(PLOT_INSET_Y),
                    Client->Right - ScaleX(PLOT_INSET_X), Client->Bottom - PLOT_EDIT_ROOM - ScaleY(PLOT_INSET_Y)};
  }
  Editor->Selected = -1;
  if (Editor->MinDuty != 0) {
    return FanEditorStoreCurve(Editor);
  }
  return EFI_SUCCESS;
}

EFI_STATUS FanEditorStoreCurve(FAN_CURVE_EDITOR *Editor) {
  if (Editor->Handles < 3) {
    return EFI_NOT_READY;
  }
  FAN_CURVE_RECORD Record;
  EFI_STATUS Status = ReadFanCurve((UINT16)Editor->FanId, &Record);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  const INT32 FullSpeed = Editor->Handles - 2;
  Record.StartTemp = (UINT32)Editor->P[0].X;
  Record.MaxTemp = (UINT32)Editor->P[Editor->Handles - 1].X;
  Record.StartDuty = (UINT32)Editor->P[1].Y;
  for (INT32 K = 0; K < (INT32)FAN_CURVE_ENTRIES; K++) {
    if (K < 7 && K + 1 <= FullSpeed) {
      Record.Points[K] = {(UINT32)Editor->P[K + 1].X, (UINT32)Editor->P[K + 1].Y, FanEditorSlope(Editor, K)};
    } else {
      Record.Points[K] = {Record.MaxTemp, (UINT32)DUTY_FULL, 0};
    }
  }
  return WriteFanCurve((UINT16)Editor->FanId, &Record);
}

INT32 FanEditorSlope(const FAN_CURVE_EDITOR *Editor, INT32 K) {
  if (Editor->StepCurve || K < 0 || K + 1 >= FAN_EDITOR_POINTS) {
    return 0;
  }
  const FAN_EDITOR_POINT &A = Editor->P[K];
  const FAN_EDITOR_POINT &B = Editor->P[K + 1];
  if (A.X == B.X) {
    return FAN_EDITOR_SLOPE_CAP;
  }
  INT32 Slope = (B.Y - A.Y) * 8 / (B.X - A.X);
  return Slope > FAN_EDITOR_SLOPE_CAP ? FAN_EDITOR_SLOPE_CAP : Slope;
}

BOOLEAN FanEditorMovePoint(FAN_CURVE_EDITOR *Editor, INT32 A, INT32 X, INT32 Y) {
  const INT32 FullSpeed = Editor->Handles - 2;
  if (A < 0 || A > FullSpeed || Editor->Handles < 3) {
    return FALSE;
  }
  FAN_EDITOR_POINT *P = Editor->P;
  INT32 X0, X1, Y0, Y1;
  if (A == 0) {
    X0 = Editor->XMin, X1 = P[1].X;
    Y0 = Editor->MinDuty, Y1 = Editor->MinDuty + 1;
  } else if (A == FullSpeed) {
    X0 = P[A - 1].X, X1 = Editor->XMax;
    if (Editor->FixedTop) {
      Y0 = Editor->YMax, Y1 = Editor->YMax + 1;
    } else {
      Y0 = P[A - 1].Y, Y1 = Editor->YMax;
    }
  } else {
    X0 = P[A - 1].X, X1 = P[A + 1].X;
    Y0 = P[A - 1].Y, Y1 = P[A + 1].Y;
    INT32 NewY = Clamp(Y, Y0, Y1);
    // No segment steeper than the slope cap.
    if (NewY > P[A - 1].Y) X0 += (NewY - P[A - 1].Y) * 8 / 2048;
    if (NewY < P[A + 1].Y) X1 -= (P[A + 1].Y - NewY) * 8 / 2048;
  }
  X = Clamp(X, X0, X1);
  Y = Clamp(Y, Y0, Y1);
  if (P[A].X == X && P[A].Y == Y) {
    return FALSE;
  }
  P[A] = {X, Y};
  if (A == FullSpeed) {
    P[A + 1].X = X;
  }
  if (Editor->KeepSlopes && A > 0 && A < Editor->Handles - 1) {
    KeepSlopes(Editor, A);
  }
  return TRUE;
}

EFI_STATUS FanEditorEditPoint(FAN_CURVE_EDITOR *Editor, INT32 D, INT32 Temperature, INT32 DutyPercent) {
  if (D < 1 || D >= Editor->Handles - 1) {
    return EFI_NOT_FOUND;
  }
  const BOOLEAN FullSpeed = D == Editor->Handles - 2;
  FAN_EDITOR_POINT *P = Editor->P;
  INT32 X = Clamp(Temperature, P[D - 1].X, FullSpeed ? Editor->XMax : P[D + 1].X);
  INT32 Y = Clamp((DutyPercent * 255 + 99) / 100, P[D - 1].Y, FullSpeed ? Editor->YMax : P[D + 1].Y);
  FanEditorMovePoint(Editor, D, X, Y);
  return FanEditorStoreCurve(Editor);
}

VOID FanEditorPointToScreen(const FAN_CURVE_EDITOR *Editor, INT32 X, INT32 Y, INT32 *Sx, INT32 *Sy) {
  const GUI_RECT &R = Editor->Plot;
  *Sx = R.Left + (X - Editor->XMin) * (R.Right - R.Left) / Span(Editor->XMin, Editor->XMax);
  *Sy = R.Bottom - (R.Bottom - R.Top) * (Y - Editor->YMin) / Span(Editor->YMin, Editor->YMax);
}

VOID FanEditorScreenToPoint(const FAN_CURVE_EDITOR *Editor, INT32 Sx, INT32 Sy, INT32 *X, INT32 *Y) {
  const GUI_RECT &R = Editor->Plot;
  *X = Editor->XMin + (Sx - R.Left) * Span(Editor->XMin, Editor->XMax) / Span(R.Left, R.Right);
  *Y = Editor->YMin + (R.Bottom - Sy) * Span(Editor->YMin, Editor->YMax) / Span(R.Top, R.Bottom);
}

BOOLEAN FanEditorDragPoint(FAN_CURVE_EDITOR *Editor, INT32 A, INT32 *Sx, INT32 *Sy) {
  INT32 X, Y;
  FanEditorScreenToPoint(Editor, *Sx, *Sy, &X, &Y);
  BOOLEAN Moved = FanEditorMovePoint(Editor, A, X, Y);
  if (A >= 0 && A < FAN_EDITOR_POINTS) FanEditorPointToScreen(Editor, Editor->P[A].X, Editor->P[A].Y, Sx, Sy);
  return Moved;
}

VOID FanShaperPlace(const FAN_CURVE_EDITOR *Editor, FAN_EDITOR_SHAPER *Shaper) {
  const INT32 Last = Editor->Handles - 2;
  const FAN_EDITOR_POINT From = Editor->P[1];
  const FAN_EDITOR_POINT To = Editor->P[Last > 1 ? Last : 1];
  for (INT32 i = 0; i < 4; i++) {
    Shaper->B[i].X = From.X + (To.X - From.X) * i / 3;
    Shaper->B[i].Y = From.Y + (To.Y - From.Y) * i / 3;
  }
  Shaper->B[3].Y = Editor->YMax;
  FanShaperSample(Shaper);
}

VOID FanShaperSample(FAN_EDITOR_SHAPER *Shaper) {
  ZeroMem(Shaper->Sample, sizeof(Shaper->Sample));
  // Control points outside the sample array's degrees are pulled into it.
  const INT32 First = Clamp(Shaper->B[0].X, 0, FAN_EDITOR_X_LIMIT);
  const INT32 Last = Clamp(Shaper->B[3].X, First, FAN_EDITOR_X_LIMIT);
  const INT64 S = Last - First + 1;
  constexpr INT64 Binomial[4] = {1, 3, 3, 1};
  for (INT64 T = 0; T < S; T++) {
    INT64 Sum = 0;
    for (INT32 i = 0; i < 4; i++) {
      INT64 Term = Binomial[i] * Shaper->B[i].Y;
      for (INT32 k = 0; k < i; k++) Term *= T;
      for (INT32 k = i; k < 3; k++) Term *= S - T;
      Sum += Term / (S * S * S);
    }
    Shaper->Sample[First + T] = (INT32)Sum;
  }
  Shaper->Sample[First] = Shaper->B[0].Y;
  Shaper->Sample[Last] = Shaper->B[3].Y;
}

VOID FanShaperApply(FAN_CURVE_EDITOR *Editor, const FAN_EDITOR_SHAPER *Shaper) {
  const INT32 F = Editor->Handles - 3;
  const INT32 First = Clamp(Shaper->B[0].X, 0, FAN_EDITOR_X_LIMIT);
  const INT32 Last = Clamp(Shaper->B[3].X, First, FAN_EDITOR_X_LIMIT);
  const INT32 S = Last - First + 1;
  for (INT32 i = 1; i <= Editor->Handles - 2; i++) {
    INT32 X, Y;
    if (i <= F) {
      X = Clamp(First + ((i - 1) * S) / F, 0, FAN_EDITOR_X_LIMIT);
      Y = Shaper->Sample[X];
    } else {
      X = Last;
      Y = DUTY_FULL;
    }
    Editor->P[i] = {Clamp(X, 0, 100), Clamp(Y, 0, DUTY_FULL)};
    FanEditorMovePoint(Editor, i, Editor->P[i].X, Editor->P[i].Y);
  }
}

}  // namespace setup_gui

// The fan curve editor's window and its children: numbered point handles that the pointer
// drags and Shift + arrows move, the duty and temperature edits under the plot, and the
// QJ shaper with its four lettered handles and its three buttons.
#include "features/fan_led_controls.h"
#include "features/feature_dialogs.h"
#include "features/feature_page_common.h"
#include "features/feature_windows.h"
#include "features/features_state.h"

#include "library/base_memory.h"
#include "library/debug.h"
#include "setup_gui/gui_button.h"
#include "setup_gui/gui_class_ids.h"
#include "setup_gui/gui_message.h"
#include "setup_gui/gui_status.h"
#include "toolkit/clock.h"
#include "toolkit/control_common.h"
#include "toolkit/focus.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/image_button.h"
#include "toolkit/message.h"
#include "toolkit/numeric_edit.h"
#include "toolkit/paint.h"
#include "toolkit/pointer.h"
#include "toolkit/raster_window.h"
#include "toolkit/shapes.h"
#include "library/print.h"
#include "toolkit/text.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"
#include "toolkit/skins.h"
#include "toolkit/window_class.h"
#include "toolkit/window_helpers.h"
#include "uefi/protocols/simple_text_in.h"

namespace setup_gui {

namespace {

using namespace feature_page;

constexpr UINT32 TEXT_MANUAL_CONTROL = 0x23, TEXT_POINT_HINT = 0x62;  // own strings
constexpr INT32 HANDLE_SIZE = 33;  // 32 units, odd so the point sits on a pixel centre
constexpr INT32 EDIT_HEIGHT = 28;
constexpr INT32 BUTTON_WIDTH = 160;
constexpr INT32 BUTTON_HEIGHT = 32;
constexpr INT32 SHAPER_HANDLES = 4;
constexpr INT32 SHAPER_GAP = 3;
constexpr UINT64 LARGE_SCREEN_MOVE_US = 20000;
constexpr INT32 CURSOR_ARROW = 0;
constexpr INT32 CURSOR_GRAB = 3;
constexpr GUI_COLOUR COLOUR_HANDLE = 0xFF3C82DC;
constexpr GUI_COLOUR COLOUR_SHAPER_HANDLE = 0xFFE05050;
constexpr GUI_COLOUR COLOUR_HANDLE_RING = 0xFFFFFFFF;
constexpr GUI_COLOUR COLOUR_SAMPLES = 0xFF50C878;

// Class data of a handle.
struct FAN_HANDLE_DATA {
  GUI_WINDOW *SavedCapture;
  INT32 GrabX, GrabY;
  UINT64 LastMoveUs;
  UINT8 Dragging;
  UINT8 Reserved[7];
};
static_assert(sizeof(FAN_HANDLE_DATA) == 32);

// The shaper's control points and samples: one editor is in QJ mode at a time.
FAN_EDITOR_SHAPER &mShaper = gFeaturesState.FanShaper;

BOOLEAN IsShaperHandle(UINT32 Id) { return Id >= FAN_SHAPER_HANDLE_ID_BASE && Id < FAN_SHAPER_HANDLE_ID_BASE + SHAPER_HANDLES; }
BOOLEAN IsPointHandle(UINT32 Id) { return Id >= FAN_HANDLE_ID_BASE && Id < FAN_HANDLE_ID_BASE + FAN_EDITOR_POINTS; }
INT32 HandleIndex(UINT32 Id) { return (INT32)(Id - (IsShaperHandle(Id) ? FAN_SHAPER_HANDLE_ID_BASE : FAN_HANDLE_ID_BASE)); }
UINT64 Pack(INT32 X, INT32 Y) { return (UINT64)(UINT32)X | (UINT64)(UINT32)Y << 32; }
INT32 Clamp(INT32 V, INT32 Low, INT32 High) { return V < Low ? Low : V > High ? High : V; }

FAN_HANDLE_DATA *HandleDataOf(GUI_WINDOW *Handle) {
  return (FAN_HANDLE_DATA *)GetWindowClassData(Handle, GUI_CLASS_CURVE_POINT_HANDLE);
}

// The point a handle stands for: a curve point or a shaper control point.
FAN_EDITOR_POINT *HandlePoint(FAN_CURVE_EDITOR *E, UINT32 Id) {
  const INT32 I = HandleIndex(Id);
  if (IsShaperHandle(Id)) return &mShaper.B[I];
  return IsPointHandle(Id) && I < E->Handles - 1 ? &E->P[I] : NULL;
}

// Moves a handle so that its centre sits on the editor point (x | y << 32).
VOID CentreHandle(GUI_WINDOW *Handle, UINT64 At) {
  const INT32 W = Handle->Rect.Right - Handle->Rect.Left, H = Handle->Rect.Bottom - Handle->Rect.Top;
  MoveWindowImmediate(Handle, (INT32)(UINT32)At - W / 2, (INT32)(UINT32)(At >> 32) - H / 2);
}

VOID ForEachChild(GUI_WINDOW *Editor, UINT32 Base, INT32 Count, VOID (*Action)(GUI_WINDOW *Child, UINT64 Arg), UINT64 Arg) {
  for (INT32 I = 0; I < Count; I++) {
    GUI_WINDOW *Child = FindChild(Editor, Base + (UINT32)I);
    if (Child != NULL) Action(Child, Arg);
  }
}
VOID PlaceOne(GUI_WINDOW *Child, UINT64) { SendMessage(Child, FAN_HANDLE_MSG_PLACE, 0, 0); }
VOID EnableOne(GUI_WINDOW *Child, UINT64 On) { EnableWindow(Child, On != 0); }
VOID ShowOne(GUI_WINDOW *Child, UINT64 On) { ShowWindow(Child, On != 0); }
VOID DestroyOne(GUI_WINDOW *Child, UINT64) { DestroyWindow(Child); }

VOID PlaceHandles(GUI_WINDOW *Editor) {
  ForEachChild(Editor, FAN_HANDLE_ID_BASE, FAN_EDITOR_POINTS, PlaceOne, 0);
  ForEachChild(Editor, FAN_SHAPER_HANDLE_ID_BASE, SHAPER_HANDLES, PlaceOne, 0);
}

// Temperature edit = x, duty edit = y (percent unless raw units), for points 1 .. Handles - 2.
VOID RefreshEdits(GUI_WINDOW *Editor, FAN_CURVE_EDITOR *E) {
  for (INT32 J = 1; J < E->Handles - 1; J++) {
    GUI_WINDOW *Duty = FindChild(Editor, FAN_DUTY_EDIT_ID_BASE + (UINT32)J);
    GUI_WINDOW *Temp = FindChild(Editor, FAN_TEMP_EDIT_ID_BASE + (UINT32)J);
    if (Temp != NULL) SetWindowValue(Temp, (UINT64)(INT64)E->P[J].X);
    if (Duty != NULL) SetWindowValue(Duty, (UINT64)(INT64)(E->RawUnits ? E->P[J].Y : E->P[J].Y * 100 / 255));
  }
}

VOID SetQjMode(GUI_WINDOW *Editor, FAN_CURVE_EDITOR *E, BOOLEAN On) {
  E->QjMode = On;
  ForEachChild(Editor, FAN_HANDLE_ID_BASE, FAN_EDITOR_POINTS, EnableOne, !On);
  ForEachChild(Editor, FAN_SHAPER_HANDLE_ID_BASE, SHAPER_HANDLES, ShowOne, On);
  ForEachChild(Editor, FAN_QJ_APPLY_ID, 2, ShowOne, On);
  GUI_WINDOW *Qj = FindChild(Editor, FAN_QJ_BUTTON_ID);
  if (Qj != NULL) ShowWindow(Qj, !On && E->Mode == FAN_MODE_MANUAL);
  if (On) {
    for (INT32 I = 0; I < SHAPER_HANDLES; I++) {
      GUI_WINDOW *H = FindChild(Editor, FAN_SHAPER_HANDLE_ID_BASE + (UINT32)I);
      if (H != NULL) BringWindowToTop(H);
    }
  }
  InvalidateRect(Editor, NULL, FALSE);
}

GUI_WINDOW *CreateHandle(GUI_WINDOW *Editor, UINT32 Id) {
  const INT32 Size = ScaleX(HANDLE_SIZE) | 1;
  FAN_HANDLE_DATA Data;
  ZeroMem(&Data, sizeof(Data));
  GUI_WINDOW *Handle = CreateControl(Id, Editor, 0, 0, Size, Size, 0, GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE,
                                     GUI_CLASS_CURVE_POINT_HANDLE, &Data, sizeof(Data));
  if (Handle == NULL) {
    DEBUG((DEBUG_ERROR, "FanEditor: handle %x not created\n", Id));
  }
  return Handle;
}

// The handles, the edits under the plot and the three buttons, made anew for the points.
VOID BuildChildren(GUI_WINDOW *Editor, FAN_CURVE_EDITOR *E) {
  ForEachChild(Editor, FAN_HANDLE_ID_BASE, FAN_EDITOR_POINTS, DestroyOne, 0);
  ForEachChild(Editor, FAN_DUTY_EDIT_ID_BASE, FAN_EDITOR_POINTS, DestroyOne, 0);
  ForEachChild(Editor, FAN_TEMP_EDIT_ID_BASE, FAN_EDITOR_POINTS, DestroyOne, 0);
  ForEachChild(Editor, FAN_SHAPER_HANDLE_ID_BASE, SHAPER_HANDLES, DestroyOne, 0);
  ForEachChild(Editor, FAN_QJ_BUTTON_ID, 3, DestroyOne, 0);
  GUI_RECT Client = ClientBox(Editor);
  const INT32 Columns = E->Handles > 0 ? E->Handles : 1;
  const INT32 W = (Client.Right - Client.Left) / Columns;
  const INT32 EditH = ScaleY(EDIT_HEIGHT);
  for (INT32 J = 0; J <= E->Handles - 2; J++) CreateHandle(Editor, FAN_HANDLE_ID_BASE + (UINT32)J);
  for (INT32 J = 1; J <= E->Handles - 2; J++) {
    const INT32 X = (J + 1) * W;
    GUI_WINDOW *Edits[2] = {
        CreateNumericEdit(FAN_DUTY_EDIT_ID_BASE + (UINT32)J, Editor, X, Client.Bottom - 2 * EditH - ScaleY(6), W - ScaleX(3),
                          EditH, 0, 0, E->RawUnits ? E->YMax : 100, 1, 0),
        CreateNumericEdit(FAN_TEMP_EDIT_ID_BASE + (UINT32)J, Editor, X, Client.Bottom - EditH, W - ScaleX(3), EditH, 0, 0, 100,
                          1, 0)};
    for (GUI_WINDOW *Edit : Edits) {
      if (Edit == NULL) {
        DEBUG((DEBUG_ERROR, "FanEditor: an edit of point %d was not created\n", J));
        continue;
      }
      UseReadableFieldText(Edit);
    }
  }
  RefreshEdits(Editor, E);
  const struct {
    UINT32 Id;
    GUI_TEXT_REF Text;
    INT32 Up;
  } Buttons[] = {{FAN_QJ_APPLY_ID, 0xF802D, 76}, {FAN_QJ_CANCEL_ID, 0xF802E, 38}, {FAN_QJ_BUTTON_ID, 0xF802F, 38}};
  for (const auto &B : Buttons) {
    GUI_WINDOW *Button = CreateImageButton(B.Id, Editor, E->Plot.Right - ScaleX(166), E->Plot.Bottom - ScaleY(B.Up),
                                           ScaleX(BUTTON_WIDTH), ScaleY(BUTTON_HEIGHT), 0,
                                           B.Text);
    if (Button == NULL) {
      DEBUG((DEBUG_ERROR, "FanEditor: button %x was not created\n", B.Id));
      continue;
    }
    // Fixed in place: a movable image button takes a press as the start of a drag and
    // never reports the click.
    SendMessage(Button, GUI_MSG_IMAGE_BUTTON_SET_FIXED, 1, 0);
  }
  for (INT32 I = 0; I < SHAPER_HANDLES; I++) CreateHandle(Editor, FAN_SHAPER_HANDLE_ID_BASE + (UINT32)I);
  SetQjMode(Editor, E, FALSE);
  PlaceHandles(Editor);
}

// QJ Tuning: the four control points evenly between the first and the full-speed point.
VOID EnterQjMode(GUI_WINDOW *Editor, FAN_CURVE_EDITOR *E) {
  if (E->Handles < 4) return;
  const FAN_EDITOR_POINT &First = E->P[1], &Last = E->P[E->Handles - 2];
  if (mShaper.B[0].X != First.X || mShaper.B[0].Y != First.Y || mShaper.B[3].X != Last.X || mShaper.B[3].Y != Last.Y) {
    FanShaperPlace(E, &mShaper);
  } else {
    FanShaperSample(&mShaper);
  }
  SetQjMode(Editor, E, TRUE);
  PlaceHandles(Editor);
}

VOID Stored(GUI_WINDOW *Editor, FAN_CURVE_EDITOR *E) {
  if (EFI_ERROR(FanEditorStoreCurve(E))) DEBUG((DEBUG_ERROR, "FanEditor: storing the curve of fan %x failed\n", E->FanId));
  RefreshEdits(Editor, E);
  PlaceHandles(Editor);
  InvalidateRect(Editor, NULL, FALSE);
}

// A lettered handle dragged to (X, Y): B[0] keeps clear of B[3], B[3] stays at the top.
VOID MoveShaperPoint(FAN_CURVE_EDITOR *E, INT32 I, INT32 X, INT32 Y) {
  INT32 X0 = E->XMin, X1 = E->XMax, Y0 = E->YMin, Y1 = E->YMax;
  if (I == 0) {
    X1 = mShaper.B[3].X - SHAPER_GAP;
    Y1 = mShaper.B[3].Y - SHAPER_GAP;
  } else if (I == 3) {
    X0 = mShaper.B[0].X + SHAPER_GAP;
    Y0 = E->YMax - 1;
  }
  mShaper.B[I] = {Clamp(X, X0, X1 > X0 ? X1 : X0), Clamp(Y, Y0, Y1 > Y0 ? Y1 : Y0)};
  FanShaperSample(&mShaper);
}

// The centre a handle was dragged to, constrained; the answer is where it may stand.
UINT64 Dragged(GUI_WINDOW *Editor, FAN_CURVE_EDITOR *E, UINT32 Id, INT32 Sx, INT32 Sy) {
  if (IsShaperHandle(Id)) {
    INT32 X, Y;
    FanEditorScreenToPoint(E, Sx, Sy, &X, &Y);
    MoveShaperPoint(E, HandleIndex(Id), X, Y);
    FanEditorPointToScreen(E, mShaper.B[HandleIndex(Id)].X, mShaper.B[HandleIndex(Id)].Y, &Sx, &Sy);
    InvalidateRect(Editor, NULL, FALSE);
    return Pack(Sx, Sy);
  }
  if (!IsPointHandle(Id) || E->QjMode) return GUI_RESULT_NOT_HANDLED;
  if (FanEditorDragPoint(E, HandleIndex(Id), &Sx, &Sy)) {
    RefreshEdits(Editor, E);
    ForEachChild(Editor, FAN_HANDLE_ID_BASE, FAN_EDITOR_POINTS, PlaceOne, 0);  // slope keeping moves others
    InvalidateRect(Editor, NULL, FALSE);
  }
  return Pack(Sx, Sy);
}

// A confirmed duty or temperature edit of point d.
EFI_STATUS OnPointEdit(GUI_WINDOW *Editor, FAN_CURVE_EDITOR *E, UINT32 Id) {
  const BOOLEAN IsDuty = Id >= FAN_DUTY_EDIT_ID_BASE && Id < FAN_DUTY_EDIT_ID_BASE + FAN_EDITOR_POINTS;
  const BOOLEAN IsTemp = Id >= FAN_TEMP_EDIT_ID_BASE && Id < FAN_TEMP_EDIT_ID_BASE + FAN_EDITOR_POINTS;
  if (!IsDuty && !IsTemp) return EFI_NOT_FOUND;
  const INT32 D = (INT32)(Id - (IsDuty ? FAN_DUTY_EDIT_ID_BASE : FAN_TEMP_EDIT_ID_BASE));
  GUI_WINDOW *Duty = FindChild(Editor, FAN_DUTY_EDIT_ID_BASE + (UINT32)D);
  GUI_WINDOW *Temp = FindChild(Editor, FAN_TEMP_EDIT_ID_BASE + (UINT32)D);
  if (Duty == NULL || Temp == NULL) return EFI_NOT_FOUND;
  const INT32 Percent = E->RawUnits ? (INT32)(INT64)Duty->Value * 100 / 255 : (INT32)(INT64)Duty->Value;
  EFI_STATUS Status = FanEditorEditPoint(E, D, (INT32)(INT64)Temp->Value, Percent);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "FanEditor: the edit of point %d was not taken: %r\n", D, Status));
  }
  RefreshEdits(Editor, E);
  PlaceHandles(Editor);
  InvalidateRect(Editor, NULL, FALSE);
  return Status;
}

VOID ApplyShaper(GUI_WINDOW *Editor, FAN_CURVE_EDITOR *E) {
  FanShaperApply(E, &mShaper);
  SetQjMode(Editor, E, FALSE);
  Stored(Editor, E);
}

VOID Load(GUI_WINDOW *Editor, FAN_CURVE_EDITOR *E) {
  GUI_RECT Client = ClientBox(Editor);
  FanEditorLoadCurve(E, &Client);
  BuildChildren(Editor, E);
  EnableWindow(Editor, E->Mode == FAN_MODE_MANUAL);
  InvalidateRect(Editor, NULL, FALSE);
}

// Segment K of the curve (P[K] to P[K + 1]): the first as a horizontal then vertical pair,
// the others straight, or all as steps.
VOID DrawSegment(GUI_PAINT_CONTEXT *Pc, const FAN_CURVE_EDITOR *E, INT32 K) {
  if (K < 0 || K + 1 >= E->Handles - 1 || K + 1 >= FAN_EDITOR_POINTS) return;
  INT32 X0, Y0, X1, Y1;
  FanEditorPointToScreen(E, E->P[K].X, E->P[K].Y, &X0, &Y0);
  FanEditorPointToScreen(E, E->P[K + 1].X, E->P[K + 1].Y, &X1, &Y1);
  if (E->StepCurve || K == 0) {
    DrawLine(Pc, X0, Y0, X1, Y0, COLOUR_CURVE);
    DrawLine(Pc, X1, Y0, X1, Y1, COLOUR_CURVE);
  } else {
    DrawLine(Pc, X0, Y0, X1, Y1, COLOUR_CURVE);
  }
}

// Point K in a 12 x 12 box with its number.
VOID DrawLabelledPoint(GUI_PAINT_CONTEXT *Pc, const FAN_CURVE_EDITOR *E, INT32 K) {
  if (K < 0 || K >= E->Handles - 1 || K >= FAN_EDITOR_POINTS) return;
  INT32 X, Y;
  FanEditorPointToScreen(E, E->P[K].X, E->P[K].Y, &X, &Y);
  const INT32 Half = ScaleX(12) / 2;
  GUI_RECT Box = {X - Half, Y - Half, X + Half, Y + Half};
  FrameRect(Pc, &Box, COLOUR_POINT);
  SetPaintFont(Pc, 0, ScaleY(12), COLOUR_POINT);
  Line(Pc, Box.Right + ScaleX(2), Box.Top, COLOUR_POINT, (const CHAR16 *)u"%d", K);
}

// Point Index set where an outside owner puts it. EFI_SUCCESS; 0x8000000000008106 for a
// point beyond the handles.
UINT64 SetPoint(GUI_WINDOW *Editor, FAN_CURVE_EDITOR *E, UINT64 Index, UINT64 At) {
  if (Index >= (UINT64)E->Handles || Index >= FAN_EDITOR_POINTS) {
    DEBUG((DEBUG_ERROR, "FanEditor: point %ld is beyond the %d handles\n", Index, E->Handles));
    return GUI_STATUS_CLIPPED;
  }
  E->P[Index] = {(INT32)(At & 0xFFFF), (INT32)((At >> 16) & 0xFFFF)};
  PlaceHandles(Editor);
  InvalidateRect(Editor, NULL, FALSE);
  return EFI_SUCCESS;
}

VOID PaintEditor(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Window) {
  const FAN_CURVE_EDITOR *E = StateOf<FAN_CURVE_EDITOR>(Window);
  GUI_RECT Box = ClientBox(Window);
  FillRect(Pc, &Box, COLOUR_PANEL);
  SetPaintFont(Pc, 0, ScaleY(18), COLOUR_DIM);
  for (INT32 T = 0; T <= 100; T += 10) {
    INT32 X0, Y0, X1, Y1;
    FanEditorPointToScreen(E, T, E->YMin, &X0, &Y0);
    FanEditorPointToScreen(E, T, E->YMax, &X1, &Y1);
    DrawLine(Pc, X0, Y0, X1, Y1, COLOUR_GRID);
    if (T % 20 == 0) {
      // Centred under its grid line; the plot's inset leaves room for half of it.
      CHAR16 Label[8];
      UnicodeSPrint(Label, sizeof(Label), (const CHAR16 *)u"%d", T);
      INT32 Size[2];
      MeasureText(Pc, Label, Size);
      Line(Pc, X0 - Size[0] / 2, Y0 + ScaleY(2), COLOUR_DIM, (const CHAR16 *)u"%s", Label);
    }
    FanEditorPointToScreen(E, E->XMin, E->YMin + (E->YMax - E->YMin) * T / 100, &X0, &Y0);
    FanEditorPointToScreen(E, E->XMax, E->YMin + (E->YMax - E->YMin) * T / 100, &X1, &Y1);
    DrawLine(Pc, X0, Y0, X1, Y1, COLOUR_GRID);
  }
  for (INT32 K = 0; K + 1 < E->Handles - 1; K++) DrawSegment(Pc, E, K);
  if (E->QjMode) {
    const INT32 First = Clamp(mShaper.B[0].X, 0, FAN_EDITOR_X_LIMIT), Last = Clamp(mShaper.B[3].X, First, FAN_EDITOR_X_LIMIT);
    INT32 Px, Py;
    FanEditorPointToScreen(E, First, mShaper.Sample[First], &Px, &Py);
    for (INT32 X = First + 1; X <= Last; X++) {
      INT32 Sx, Sy;
      FanEditorPointToScreen(E, X, mShaper.Sample[X], &Sx, &Sy);
      DrawLine(Pc, Px, Py, Sx, Sy, COLOUR_SAMPLES);
      Px = Sx, Py = Sy;
    }
  }
  // Corner labels: full duty at the top left, the range's start and end along the axis.
  SetPaintFont(Pc, 0, ScaleY(18), COLOUR_DIM);
  if (E->RawUnits) {
    Line(Pc, E->Plot.Left + ScaleX(4), E->Plot.Top + ScaleY(2), COLOUR_DIM, (const CHAR16 *)u"PWM %d", E->YMax);
    Line(Pc, E->Plot.Left, E->Plot.Bottom + ScaleY(20), COLOUR_DIM, (const CHAR16 *)u"0,%d\u00B0C", E->XMin);
  } else {
    Line(Pc, E->Plot.Left + ScaleX(4), E->Plot.Top + ScaleY(2), COLOUR_DIM, (const CHAR16 *)u"PWM 100%%");
    Line(Pc, E->Plot.Left, E->Plot.Bottom + ScaleY(20), COLOUR_DIM, (const CHAR16 *)u"0%%,%d\u00B0C", E->XMin);
  }
  Line(Pc, E->Plot.Right - ScaleX(200), E->Plot.Bottom + ScaleY(20), COLOUR_DIM, (const CHAR16 *)u"Temperature %d\u00B0C", E->XMax);
  SetPaintFont(Pc, 0, ScaleY(28), COLOUR_TEXT);
  DrawTextId(Pc, ScaleX(12), ScaleY(4), GUI_OWN_STRING_BASE | TEXT_MANUAL_CONTROL);
  const INT32 Columns = E->Handles > 0 ? E->Handles : 1;
  const INT32 W = (Box.Right - Box.Left) / Columns, EditH = ScaleY(EDIT_HEIGHT);
  SetPaintFont(Pc, 0, ScaleY(18), COLOUR_TEXT);
  Line(Pc, ScaleX(4), Box.Bottom - 2 * EditH - ScaleY(6), COLOUR_TEXT, E->RawUnits ? (const CHAR16 *)u"PWM" : (const CHAR16 *)u"PWM(%%)");
  Line(Pc, ScaleX(4), Box.Bottom - EditH, COLOUR_TEXT, (const CHAR16 *)u"Temp(\u00B0C)");
  for (INT32 J = 1; J <= E->Handles - 2; J++) {
    Line(Pc, (J + 1) * W + W / 2 - ScaleX(4), Box.Bottom - 3 * EditH - ScaleY(6), COLOUR_DIM, (const CHAR16 *)u"%d", J);
  }
  if (E->Selected >= 0 && E->Selected < E->Handles - 1) {
    INT32 X, Y;
    FanEditorPointToScreen(E, E->P[E->Selected].X, E->P[E->Selected].Y, &X, &Y);
    Line(Pc, X + ScaleX(12), Y + ScaleY(12), COLOUR_TEXT, (const CHAR16 *)u"%d\u00B0C, %d%%", E->P[E->Selected].X,
         E->P[E->Selected].Y * 100 / 255);
    SetPaintFont(Pc, 0, ScaleY(12), COLOUR_DIM);
    DrawTextId(Pc, X + ScaleX(12), Y + ScaleY(38), GUI_OWN_STRING_BASE | TEXT_POINT_HINT);
  }
}

// A handle: a filled circle, a ring while focused or dragged, its digit or letter.
VOID PaintHandle(GUI_PAINT_CONTEXT *Pc, GUI_WINDOW *Window) {
  const BOOLEAN Shaper = IsShaperHandle(Window->Id);
  const INT32 W = Window->Rect.Right - Window->Rect.Left, R = W / 2;
  const BOOLEAN Disabled = (Window->Flags & GUI_WINDOW_FLAG_DISABLED) != 0;
  DrawEllipseInWindow(Pc, R - 4, R - 4, R, R, 0, Disabled ? COLOUR_DIM : Shaper ? COLOUR_SHAPER_HANDLE : COLOUR_HANDLE);
  if (GetFocus() == Window || HandleDataOf(Window)->Dragging) DrawEllipseInWindow(Pc, R - 4, R - 4, R, R, 2, COLOUR_HANDLE_RING);
  CHAR16 Label[2] = {(CHAR16)(Shaper ? u'A' + HandleIndex(Window->Id) : u'0' + HandleIndex(Window->Id) % 10), 0};
  INT32 Size[2];
  SetPaintFont(Pc, 0, ScaleY(24), COLOUR_TEXT);
  MeasureText(Pc, Label, Size);
  DrawText(Pc, R - Size[0] / 2, R - Size[1] / 2, Label);
}

UINT64 CurvePointHandle(GUI_MESSAGE *Message, GUI_WINDOW *Window, FAN_HANDLE_DATA *Data) {
  GUI_WINDOW *Editor = Window->Parent;
  const BOOLEAN Shaper = IsShaperHandle(Window->Id);
  switch (Message->Message) {
    case GUI_MSG_PAINT:
      return PaintWindowWith(Message, PaintHandle);
    case GUI_MSG_CREATE:
      PostMessage(Window, FAN_HANDLE_MSG_PLACE, 0, 0);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case FAN_HANDLE_MSG_PLACE: {
      if (Editor == NULL || Data->Dragging) return AnswerWith(Message, 0);
      const UINT64 At = SendMessage(Editor, FAN_EDITOR_MSG_POSITION, Window->Id, 0);
      if (At != GUI_RESULT_NOT_HANDLED) CentreHandle(Window, At);
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_BUTTON1_DOWN:
      if ((Window->Flags & GUI_WINDOW_FLAG_DISABLED) != 0) return AnswerWith(Message, 0);
      SetFocus(Window);
      Data->Dragging = 1;
      Data->SavedCapture = SetCapture(Window);
      Data->GrabX = (Window->Rect.Right - Window->Rect.Left) / 2;
      Data->GrabY = (Window->Rect.Bottom - Window->Rect.Top) / 2;
      Data->LastMoveUs = 0;
      SetCursorShape(CURSOR_GRAB);
      return AnswerWith(Message, 0);
    case GUI_MSG_MOUSE_MOVE: {
      if (!Data->Dragging || Editor == NULL) return GUI_RESULT_PASS_TO_PARENT_CLASS;
      if (ScreenWidth(gCurrentScreenSize) > 1920) {
        const UINT64 Now = GetMicroseconds();
        if (Data->LastMoveUs != 0 && Now - Data->LastMoveUs < LARGE_SCREEN_MOVE_US) return AnswerWith(Message, 0);
        Data->LastMoveUs = Now;
      }
      // The pointer in the editor's client coordinates is where the centre goes.
      const INT32 Cx = Window->Rect.Left + (INT32)(INT64)Message->Param1 - Data->GrabX + (Window->Rect.Right - Window->Rect.Left) / 2;
      const INT32 Cy = Window->Rect.Top + (INT32)(INT64)Message->Param2 - Data->GrabY + (Window->Rect.Bottom - Window->Rect.Top) / 2;
      const UINT64 At = SendMessage(Editor, FAN_EDITOR_MSG_DRAGGED, Window->Id, Pack(Cx, Cy));
      if (At != GUI_RESULT_NOT_HANDLED) CentreHandle(Window, At);
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_BUTTON1_UP:
      if (!Data->Dragging) return AnswerWith(Message, 0);
      EndPointerDrag(&Data->Dragging, &Data->SavedCapture);
      SetCursorShape(CURSOR_ARROW);
      if (Editor != NULL && !Shaper) PostMessage(Editor, FAN_EDITOR_MSG_STORE, Window->Id, 0);
      InvalidateRect(Window, NULL, FALSE);
      return AnswerWith(Message, 0);
    case GUI_MSG_BUTTON0_DOUBLE_CLICK + 1:
      PostMessage(Window, GUI_MSG_KEY, GUI_KEY_ENTER, 0);
      return AnswerWith(Message, 0);
    case GUI_MSG_KEY: {
      const UINT32 Key = (UINT32)Message->Param1;
      const BOOLEAN Shift = (Message->Param2 & (EFI_LEFT_SHIFT_PRESSED | EFI_RIGHT_SHIFT_PRESSED)) != 0;
      INT32 Dx = 0, Dy = 0;
      if (Key == GUI_KEY_UP) Dy = 1;
      if (Key == GUI_KEY_DOWN) Dy = -1;
      if (Key == GUI_KEY_RIGHT) Dx = 1;
      if (Key == GUI_KEY_LEFT) Dx = -1;
      if (Shift && (Dx != 0 || Dy != 0) && Editor != NULL) {
        PostMessage3(Editor, FAN_EDITOR_MSG_MOVE_BY, Window->Id, (UINT64)(INT64)Dx, (UINT64)(INT64)Dy);
        return AnswerWith(Message, 0);
      }
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    }
    case GUI_MSG_FOCUS_CHANGED:
      if (Editor != NULL) PostMessage(Editor, FAN_EDITOR_MSG_FOCUSED, Window->Id, GetFocus() == Window);
      RepaintOnHighlight(Message);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_DESTROY:
      if (Data->Dragging) SetCapture(NULL);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

FAN_CURVE_EDITOR *EditorModelOf(GUI_WINDOW *Window) { return StateOf<FAN_CURVE_EDITOR>(Window); }
UINT64 FanCurveEditor(GUI_MESSAGE *Message, GUI_WINDOW *Window, FAN_CURVE_EDITOR *E);

}  // namespace

const FAN_EDITOR_SHAPER *FanEditorShaper() { return &mShaper; }

FAN_CURVE_EDITOR *FanEditorOf(GUI_WINDOW *Editor) {
  return Editor != NULL && GetWindowClass(Editor) == GUI_CLASS_FAN_CURVE_EDITOR ? StateOf<FAN_CURVE_EDITOR>(Editor) : NULL;
}

GUI_WINDOW *CreateFanCurveEditor(GUI_WINDOW *Parent, INT32 X, INT32 Y, INT32 Width, INT32 Height,
                                 FAN_CURVE_EDITOR *Model, UINT32 Mode, UINT16 FanId) {
  GUI_WINDOW *Editor = CreateWindow(FAN_CURVE_EDITOR_ID, Parent, X, Y, Width, Height, 0, GUI_WINDOW_FLAG_VISIBLE,
                                    GUI_CLASS_FAN_CURVE_EDITOR, NULL);
  if (Editor == NULL) {
    DEBUG((DEBUG_ERROR, "FanEditor: the editor of fan %x not created\n", FanId));
    return NULL;
  }
  FanEditorInit(Model, Mode, FanId);
  Editor->UserData = (UINT64)(UINTN)Model;
  SendMessage(Editor, FAN_EDITOR_MSG_LOAD, 0, 0);
  return Editor;
}

UINT64 EFIAPI feature_page::FanCurveEditorProc(GUI_MESSAGE *Message) {
  return WindowDataProc<FAN_CURVE_EDITOR, EditorModelOf, FanCurveEditor>(Message);
}

namespace {

UINT64 FanCurveEditor(GUI_MESSAGE *Message, GUI_WINDOW *Window, FAN_CURVE_EDITOR *E) {
  switch (Message->Message) {
    case GUI_MSG_PAINT:
      return PaintWindowWith(Message, PaintEditor);
    case FAN_EDITOR_MSG_LOAD:
      Load(Window, E);
      return AnswerWith(Message, 0);
    case FAN_EDITOR_MSG_SET_MODE:
      E->Mode = (UINT32)Message->Param1;
      Load(Window, E);
      return AnswerWith(Message, 0);
    case GUI_MSG_ENABLE:
      if (Message->Param1 == 0 && E->QjMode) SetQjMode(Window, E, FALSE);
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
    case GUI_MSG_TEXTS_CHANGED:
      PostMessage(Window, FAN_EDITOR_MSG_SET_MODE, E->Mode, 0);
      return AnswerWith(Message, 0);
    case FAN_EDITOR_MSG_POSITION: {
      FAN_EDITOR_POINT *P = HandlePoint(E, (UINT32)Message->Param1);
      if (P == NULL) return GUI_RESULT_PASS_TO_PARENT_CLASS;
      INT32 Sx, Sy;
      FanEditorPointToScreen(E, P->X, P->Y, &Sx, &Sy);
      return AnswerWith(Message, Pack(Sx, Sy));
    }
    case FAN_EDITOR_MSG_DRAGGED: {
      const UINT64 At = Dragged(Window, E, (UINT32)Message->Param1, (INT32)(UINT32)Message->Param2,
                                (INT32)(UINT32)(Message->Param2 >> 32));
      return At == GUI_RESULT_NOT_HANDLED ? GUI_RESULT_PASS_TO_PARENT_CLASS : AnswerWith(Message, At);
    }
    case FAN_EDITOR_MSG_STORE:
      Stored(Window, E);
      return AnswerWith(Message, 0);
    case FAN_EDITOR_MSG_MOVE_BY: {
      const UINT32 Id = (UINT32)Message->Param1;
      const INT32 Dx = (INT32)(INT64)Message->Param2, Dy = (INT32)(INT64)Message->Param3;
      if (IsShaperHandle(Id)) {
        FAN_EDITOR_POINT &B = mShaper.B[HandleIndex(Id)];
        B = {B.X + Dx, B.Y + Dy};
        FanShaperSample(&mShaper);
        PlaceHandles(Window);
        InvalidateRect(Window, NULL, FALSE);
      } else if (IsPointHandle(Id) && !E->QjMode) {
        const INT32 A = HandleIndex(Id);
        if (A < E->Handles - 1 && FanEditorMovePoint(E, A, E->P[A].X + Dx, E->P[A].Y + Dy)) Stored(Window, E);
      }
      return AnswerWith(Message, 0);
    }
    case FAN_EDITOR_MSG_FOCUSED: {
      const UINT32 Id = (UINT32)Message->Param1;
      if (IsPointHandle(Id)) {
        if (Message->Param2 != 0) {
          E->Selected = HandleIndex(Id);
        } else if (E->Selected == HandleIndex(Id)) {
          E->Selected = -1;
        }
        InvalidateRect(Window, NULL, FALSE);
      }
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_CHILD_ENTER:
      OnPointEdit(Window, E, (UINT32)Message->Param1);
      return AnswerWith(Message, 0);
    case GUI_MSG_COMMAND:
      switch ((UINT32)Message->Param1) {
        case FAN_QJ_BUTTON_ID:
          EnterQjMode(Window, E);
          return AnswerWith(Message, 0);
        case FAN_QJ_APPLY_ID:
          ApplyShaper(Window, E);
          return AnswerWith(Message, 0);
        case FAN_QJ_CANCEL_ID:
          SetQjMode(Window, E, FALSE);
          return AnswerWith(Message, 0);
        default:
          return GUI_RESULT_PASS_TO_PARENT_CLASS;
      }
    case FAN_EDITOR_MSG_RESET: {
      // A blank editor for an outside owner: its point count, units and range.
      const GUI_RECT Plot = E->Plot;
      FanEditorReset(E, (INT32)(Message->Param1 & 0xFFFF), ((Message->Param1 >> 16) & 0xFFFF) != 0,
                     (INT32)(Message->Param2 & 0xFFFF), (INT32)((Message->Param2 >> 16) & 0xFFFF));
      E->Plot = Plot;
      BuildChildren(Window, E);
      InvalidateRect(Window, NULL, FALSE);
      return AnswerWith(Message, 0);
    }
    case FAN_EDITOR_MSG_SET_POINT:
      return AnswerWith(Message, SetPoint(Window, E, Message->Param1, Message->Param2));
    case FAN_EDITOR_MSG_DRAW_SEGMENT:
    case FAN_EDITOR_MSG_DRAW_POINT: {
      GUI_PAINT_CONTEXT *Pc = (GUI_PAINT_CONTEXT *)(UINTN)Message->Param1;
      if (Pc == NULL) {
        DEBUG((DEBUG_ERROR, "FanEditor: drawing for an owner without a paint context\n"));
        return AnswerWith(Message, EFI_INVALID_PARAMETER);
      }
      if (Message->Message == FAN_EDITOR_MSG_DRAW_SEGMENT) {
        DrawSegment(Pc, E, (INT32)Message->Param2);
      } else {
        DrawLabelledPoint(Pc, E, (INT32)Message->Param2);
      }
      return AnswerWith(Message, 0);
    }
    case FAN_EDITOR_MSG_CONSTRAIN: {
      // Point Param1 kept inside its box where it stands, stored, its handle placed.
      const INT64 A = (INT64)Message->Param1;
      if (A < 0 || A >= E->Handles - 1 || A >= FAN_EDITOR_POINTS) {
        DEBUG((DEBUG_ERROR, "FanEditor: no point %ld to constrain\n", A));
        return AnswerWith(Message, EFI_NOT_FOUND);
      }
      FanEditorMovePoint(E, (INT32)A, E->P[A].X, E->P[A].Y);
      Stored(Window, E);
      return AnswerWith(Message, 0);
    }
    case FAN_EDITOR_MSG_TO_SCREEN: {
      FAN_EDITOR_POINT *P = (FAN_EDITOR_POINT *)(UINTN)Message->Param1;
      if (P == NULL) {
        DEBUG((DEBUG_ERROR, "FanEditor: no point to convert\n"));
        return AnswerWith(Message, EFI_INVALID_PARAMETER);
      }
      FanEditorPointToScreen(E, P->X, P->Y, &P->X, &P->Y);
      return AnswerWith(Message, 0);
    }
    case FAN_EDITOR_MSG_GET_ABSOLUTE:
      return AnswerWith(Message, E->Absolute);
    case FAN_EDITOR_MSG_GET_STEP:
      return AnswerWith(Message, E->StepCurve);
    case FAN_EDITOR_MSG_SET_STEP:
      E->StepCurve = Message->Param1 != 0;
      Stored(Window, E);
      return AnswerWith(Message, 0);
    case GUI_MSG_KEY: {
      // Keys for the whole editor: Left/Right choose a point, Up/Down move its duty, Q shapes.
      const UINT32 Key = (UINT32)Message->Param1;
      INT32 S = E->Selected < 1 ? 1 : E->Selected;
      if (Key == GUI_KEY_RIGHT || Key == GUI_KEY_LEFT) {
        S = Clamp(S + (Key == GUI_KEY_RIGHT ? 1 : -1), 1, E->Handles - 2);
        E->Selected = S;
      } else if ((Key == GUI_KEY_UP || Key == GUI_KEY_DOWN) && E->Mode == FAN_MODE_MANUAL) {
        E->Selected = S;
        if (FanEditorMovePoint(E, S, E->P[S].X, E->P[S].Y + (Key == GUI_KEY_UP ? DUTY_STEP : -DUTY_STEP))) Stored(Window, E);
      } else if ((Key == u'q' || Key == u'Q') && E->Mode == FAN_MODE_MANUAL && E->Handles > 3) {
        FanShaperPlace(E, &mShaper);
        ApplyShaper(Window, E);
      } else {
        return GUI_RESULT_PASS_TO_PARENT_CLASS;
      }
      InvalidateRect(Window, NULL, FALSE);
      return AnswerWith(Message, 0);
    }
    default:
      return GUI_RESULT_PASS_TO_PARENT_CLASS;
  }
}

}  // namespace

EFI_STATUS RegisterFanCurveHandles() {
  EFI_STATUS Status = RegisterClass(WindowDataProc<FAN_HANDLE_DATA, HandleDataOf, CurvePointHandle>, GUI_CLASS_BASE, sizeof(FAN_HANDLE_DATA), GUI_CLASS_CURVE_POINT_HANDLE);
  if (EFI_ERROR(Status)) DEBUG((DEBUG_ERROR, "FanEditor: registering the handle class failed: %r\n", Status));
  return Status;
}

}  // namespace setup_gui

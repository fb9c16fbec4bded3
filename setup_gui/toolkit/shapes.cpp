#include "toolkit/shapes.h"

#include "setup_gui/gui_status.h"
#include "toolkit/raster_blit.h"
#include "toolkit/utility_memory.h"
#include "toolkit/window.h"

namespace setup_gui {
namespace {

// atan(i / 128) x 131072 / pi, rounded: the angle of slope i / 128 in 1/1024 byte steps.
constexpr UINT16 mAtanTable[129] = {
    0, 326, 652, 978, 1303, 1629, 1954, 2279, 2604, 2929, 3253, 3577, 3900,
    4223, 4545, 4867, 5188, 5509, 5829, 6148, 6467, 6784, 7101, 7418, 7733, 8047,
    8361, 8673, 8985, 9296, 9605, 9914, 10221, 10527, 10832, 11136, 11439, 11740, 12040,
    12339, 12637, 12933, 13228, 13522, 13814, 14105, 14394, 14682, 14968, 15253, 15537, 15819,
    16100, 16379, 16656, 16932, 17206, 17479, 17750, 18020, 18288, 18554, 18819, 19083, 19344,
    19604, 19862, 20119, 20374, 20627, 20879, 21129, 21378, 21624, 21870, 22113, 22355, 22595,
    22834, 23070, 23306, 23539, 23771, 24001, 24230, 24457, 24682, 24906, 25128, 25349, 25568,
    25785, 26001, 26215, 26427, 26638, 26848, 27056, 27262, 27467, 27670, 27871, 28072, 28270,
    28467, 28663, 28857, 29050, 29241, 29430, 29619, 29805, 29991, 30175, 30357, 30538, 30718,
    30896, 31073, 31248, 31423, 31595, 31767, 31937, 32106, 32273, 32439, 32604, 32768,
};

UINT32 ISqrt(UINT64 V) {
  UINT64 Root = 0, Bit = 1ULL << 62;
  while (Bit > V) Bit >>= 2;
  while (Bit != 0) {
    if (V >= Root + Bit) {
      V -= Root + Bit;
      Root = (Root >> 1) + Bit;
    } else {
      Root >>= 1;
    }
    Bit >>= 2;
  }
  return (UINT32)Root;
}

// The drawable area: the image, within the clip when given.
BOOLEAN Area(const GUI_IMAGE *Image, const GUI_RECT *Clip, GUI_RECT *Out) {
  *Out = {0, 0, Image->Width, Image->Height};
  if (Clip != nullptr) {
    Out->Left = Clip->Left > 0 ? Clip->Left : 0;
    Out->Top = Clip->Top > 0 ? Clip->Top : 0;
    Out->Right = Clip->Right < Image->Width ? Clip->Right : Image->Width;
    Out->Bottom = Clip->Bottom < Image->Height ? Clip->Bottom : Image->Height;
  }
  return Out->Left < Out->Right && Out->Top < Out->Bottom;
}

BOOLEAN Inside(const GUI_RECT &A, INT64 X, INT64 Y) {
  return X >= A.Left && X < A.Right && Y >= A.Top && Y < A.Bottom;
}

// A span X0..X1 (both included) on row Y: blended by the fill rule, or stored.
VOID Span(GUI_IMAGE *Image, const GUI_RECT &A, INT64 X0, INT64 X1, INT64 Y, GUI_COLOUR Colour, BOOLEAN Store) {
  if (Y < A.Top || Y >= A.Bottom) return;
  if (X0 < A.Left) X0 = A.Left;
  if (X1 >= A.Right) X1 = A.Right - 1;
  GUI_COLOUR *Row = Image->Pixels + (UINTN)Y * Image->Width;
  for (INT64 X = X0; X <= X1; X++) {
    if (Store) Row[X] = Colour;
    else StoreColour(&Row[X], Colour);
  }
}

enum PLOT { PLOT_OUTLINE, PLOT_FILLED, PLOT_FILLED_DIRECT };

VOID Plot(GUI_IMAGE *Image, const GUI_RECT &A, INT64 Cx, INT64 Cy, INT64 X, INT64 Y, GUI_COLOUR Colour, PLOT How) {
  if (How == PLOT_OUTLINE) {
    const INT64 Px[4] = {Cx + X, Cx - X, Cx + X, Cx - X}, Py[4] = {Cy + Y, Cy + Y, Cy - Y, Cy - Y};
    for (int i = 0; i < 4; i++)
      if (Inside(A, Px[i], Py[i])) Image->Pixels[(UINTN)Py[i] * Image->Width + Px[i]] = Colour;
  } else {
    Span(Image, A, Cx - X, Cx + X, Cy + Y, Colour, How == PLOT_FILLED_DIRECT);
    Span(Image, A, Cx - X, Cx + X, Cy - Y, Colour, How == PLOT_FILLED_DIRECT);
  }
}

// Integer midpoint ellipse over the first quadrant, two regions.
VOID Ellipse(GUI_IMAGE *Image, const GUI_RECT &A, INT64 Rx, INT64 Ry, INT64 Cx, INT64 Cy, GUI_COLOUR Colour, PLOT How) {
  const INT64 Rx2 = Rx * Rx, Ry2 = Ry * Ry;
  INT64 X = 0, Y = Ry;
  INT64 D = Ry2 - Rx2 * Ry + Rx2 / 4;
  while (Ry2 * X < Rx2 * Y) {
    Plot(Image, A, Cx, Cy, X, Y, Colour, How);
    if (D < 0) {
      D += Ry2 * (2 * X + 3);
    } else {
      D += Ry2 * (2 * X + 3) + Rx2 * (-2 * Y + 2);
      Y--;
    }
    X++;
  }
  D = Ry2 * (X * X + X) + Rx2 * (Y - 1) * (Y - 1) - Rx2 * Ry2;
  while (Y >= 0) {
    Plot(Image, A, Cx, Cy, X, Y, Colour, How);
    if (D > 0) {
      D += Rx2 * (-2 * Y + 3);
    } else {
      D += Ry2 * (2 * X + 2) + Rx2 * (-2 * Y + 3);
      X++;
    }
    Y--;
  }
}

// A zeroed W x H image of the shape's own (not the screen's scratch, which a scroll may
// be holding pixels in).
EFI_STATUS MakeScratch(INT64 W, INT64 H, GUI_IMAGE *Out) {
  if (W <= 0 || H <= 0 || (UINT64)W * (UINT64)H > GUI_SHAPE_SCRATCH_MAX_PIXELS) {
    return EFI_BAD_BUFFER_SIZE;
  }
  *Out = {(INT32)W, (INT32)H, nullptr, 0, 0, 0, 0};
  return AllocateZeroed((VOID **)&Out->Pixels, (UINT32)(W * H * 4));
}

BOOLEAN ImageUsable(const GUI_IMAGE *Image) { return ImageHasPixels(Image); }

// Window forms: a client rectangle to the screen, met with the context's clip.
BOOLEAN VisiblePart(GUI_PAINT_CONTEXT *Pc, const GUI_RECT &Client, GUI_RECT *Out) {
  GUI_RECT S;
  ClientRectToScreen(Pc->Window, &Client, &S);
  Out->Left = S.Left > Pc->Clip.Left ? S.Left : Pc->Clip.Left;
  Out->Top = S.Top > Pc->Clip.Top ? S.Top : Pc->Clip.Top;
  Out->Right = S.Right < Pc->Clip.Right ? S.Right : Pc->Clip.Right;
  Out->Bottom = S.Bottom < Pc->Clip.Bottom ? S.Bottom : Pc->Clip.Bottom;
  return Out->Left < Out->Right && Out->Top < Out->Bottom;
}

INT32 NormaliseDegrees(INT32 A) {
  if (A >= 360) A %= 360;
  if (A <= 0) A = 360 - (INT32)((-(INT64)A) % 360);
  return A;
}

}  // namespace

UINT8 GetVectorAngle(INT32 Dy, INT32 Dx) {
  INT64 X = Dx, Y = Dy;
  while (X > 128 || X < -128 || Y > 128 || Y < -128) {
    X /= 2;
    Y /= 2;
  }
  if (X == 0) return Y == 0 ? 0 : (Y > 0 ? 64 : 192);
  if (Y == 0) return X > 0 ? 0 : 128;
  INT64 N = Y < 0, C = Y < 0 ? -Y : Y, D = N ? -X : X, F, G, Base;
  if (D > 0) {
    F = C, G = D, Base = 4 * N;
  } else {
    F = -D, G = C, Base = 4 * N + 2;
  }
  INT64 L, M;
  if (F >= G) {
    L = F - G, M = F + G, Base += 1;
  } else {
    L = F, M = G;
  }
  return (UINT8)((Base * 32 + mAtanTable[L * 128 / M] / 1024) & 0xFF);
}

GUI_COLOUR ConvertHsvToRgb(UINT8 Hue, UINT8 Saturation, UINT8 Value) {
  UINT32 V = Value, S = Saturation;
  if (S == 0) return 0xFF000000u | V * 0x010101u;
  UINT32 Sector = Hue / 43, R = Hue % 43;
  UINT32 P = (255 - S) * V >> 8;
  UINT32 Q = (255 - (R * 6 * S >> 8)) * V >> 8;
  UINT32 T = (255 - ((255 - R * 6) * S >> 8)) * V >> 8;
  UINT32 Rgb[6][3] = {{V, T, P}, {Q, V, P}, {P, V, T}, {P, Q, V}, {T, P, V}, {V, P, Q}};
  const UINT32 *C = Rgb[Sector < 6 ? Sector : 5];
  return 0xFF000000u | (C[0] & 0xFF) << 16 | (C[1] & 0xFF) << 8 | (C[2] & 0xFF);
}

GUI_HSV *ConvertRgbToHsv(GUI_HSV *Out, GUI_COLOUR Rgb) {
  INT32 R = (Rgb >> 16) & 0xFF, G = (Rgb >> 8) & 0xFF, B = Rgb & 0xFF;
  INT32 Max = R > G ? (R > B ? R : B) : (G > B ? G : B);
  INT32 Min = R < G ? (R < B ? R : B) : (G < B ? G : B);
  *Out = {0, 0, (UINT8)Max};
  if (Max == 0) return Out;
  INT32 Delta = Max - Min;
  Out->Saturation = (UINT8)(Delta * 255 / Max);
  if (Out->Saturation == 0) return Out;
  INT32 H;
  if (R == Max) H = 43 * (G - B) / Delta;
  else if (G == Max) H = 43 * (B - R) / Delta + 85;
  else H = 43 * (R - G) / Delta - 85;
  Out->Hue = (UINT8)(H & 0xFF);
  return Out;
}

EFI_STATUS EFIAPI DrawColourWheel(GUI_IMAGE *Image, INT32 Cx, INT32 Cy, UINT32 Radius, UINT8 Value,
                                  const GUI_RECT *Clip) {
  if (!ImageUsable(Image) || Radius > 255) return EFI_INVALID_PARAMETER;
  GUI_RECT A;
  if (!Area(Image, Clip, &A)) return EFI_SUCCESS;
  for (INT64 Y = (INT64)Cy - Radius; Y <= (INT64)Cy + Radius; Y++) {
    for (INT64 X = (INT64)Cx - Radius; X <= (INT64)Cx + Radius; X++) {
      if (!Inside(A, X, Y)) continue;
      INT32 Dx = (INT32)(X - Cx), Dy = (INT32)(Cy - Y);
      UINT32 R = ISqrt((UINT64)((INT64)Dx * Dx + (INT64)Dy * Dy));
      if (R <= Radius)
        Image->Pixels[(UINTN)Y * Image->Width + X] = ConvertHsvToRgb(GetVectorAngle(Dy, Dx), (UINT8)R, Value);
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DrawColourWheelInWindow(GUI_PAINT_CONTEXT *Pc, INT32 Cx, INT32 Cy, UINT32 Radius, UINT8 Value) {
  if (Pc == nullptr) return EFI_INVALID_PARAMETER;
  INT32 P[2];
  ClientToScreen(Pc->Window, Cx, Cy, P);
  return DrawColourWheel(Pc->Surface, P[0], P[1], Radius, Value, &Pc->Clip);
}

EFI_STATUS EFIAPI DrawGradientArc(GUI_IMAGE *Image, INT32 Cx, INT32 Cy, INT32 Radius, INT32 RingWidth,
                                  INT32 Angle1, INT32 Angle2, GUI_COLOUR Colour1, GUI_COLOUR Colour2,
                                  VOID *Reserved, const GUI_RECT *Clip) {
  if (!ImageUsable(Image) || Radius < 0 || RingWidth < 0 || Radius > 0xFFFF) return EFI_INVALID_PARAMETER;
  GUI_RECT A;
  if (!Area(Image, Clip, &A)) return EFI_SUCCESS;
  INT32 D1 = NormaliseDegrees(Angle1), D2 = NormaliseDegrees(Angle2);
  INT32 A1 = D1 * 256 / 360, A2 = D2 * 256 / 360;
  INT32 Span = 256;
  if (D1 != D2) {
    Span = (D1 - D2 + (D2 >= D1 ? 360 : 0)) * 256 / 360;
    // Angles a degree apart are less than one byte step: the arc is still one step wide.
    if (Span < 1) Span = 1;
  }
  const INT64 Inner = RingWidth == 0 ? -1 : (INT64)Radius - RingWidth;
  for (INT64 Y = (INT64)Cy - Radius; Y <= (INT64)Cy + Radius; Y++) {
    for (INT64 X = (INT64)Cx - Radius; X <= (INT64)Cx + Radius; X++) {
      if (!Inside(A, X, Y)) continue;
      INT32 Dx = (INT32)(X - Cx), Dy = (INT32)(Cy - Y);
      INT64 R = ISqrt((UINT64)((INT64)Dx * Dx + (INT64)Dy * Dy));
      if (R > Radius || R <= Inner) continue;
      INT32 Angle = GetVectorAngle(Dy, Dx);
      // Equal byte angles are the full ring only when the degrees are equal too: angles a
      // degree apart give the one byte step they share, not a full ring.
      BOOLEAN On = A2 < A1   ? (A2 <= Angle && Angle <= A1)
                   : A2 > A1 ? (Angle <= A1 || Angle >= A2)
                             : (D1 == D2 || Angle == A1);
      if (!On) continue;
      INT32 T = 256 - ((A1 - Angle + (A1 < Angle ? 256 : 0)) * 256) / Span;
      GUI_COLOUR Out = 0;
      for (UINT32 Shift = 0; Shift < 32; Shift += 8) {
        INT32 C1 = (INT32)((Colour1 >> Shift) & 0xFF), C2 = (INT32)((Colour2 >> Shift) & 0xFF);
        INT32 C = C2 + (C1 - C2) * T / 256;
        C = C < 0 ? 0 : (C > 255 ? 255 : C);
        Out |= (GUI_COLOUR)C << Shift;
      }
      Image->Pixels[(UINTN)Y * Image->Width + X] = Out;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DrawGradientArcInWindow(GUI_PAINT_CONTEXT *Pc, INT32 Cx, INT32 Cy, INT32 Radius,
                                          INT32 RingWidth, INT32 Angle1, INT32 Angle2,
                                          GUI_COLOUR Colour1, GUI_COLOUR Colour2, VOID *Reserved) {
  if (Pc == nullptr) return EFI_INVALID_PARAMETER;
  INT32 P[2];
  ClientToScreen(Pc->Window, Cx, Cy, P);
  return DrawGradientArc(Pc->Surface, P[0], P[1], Radius, RingWidth, Angle1, Angle2, Colour1, Colour2,
                         Reserved, &Pc->Clip);
}

EFI_STATUS EFIAPI DrawEllipse(GUI_IMAGE *Image, INT32 Rx, INT32 Ry, INT32 Cx, INT32 Cy, INT32 Thickness,
                              GUI_COLOUR Colour, const GUI_RECT *Clip) {
  if (!ImageUsable(Image) || Thickness < 0 || Rx < 0 || Ry < 0) return EFI_INVALID_PARAMETER;
  if (Thickness >= Rx || Thickness >= Ry) return EFI_UNSUPPORTED;
  GUI_RECT A;
  if (!Area(Image, Clip, &A)) return EFI_SUCCESS;
  if (Thickness <= 1) {
    Ellipse(Image, A, Rx, Ry, Cx, Cy, Colour, Thickness == 1 ? PLOT_OUTLINE : PLOT_FILLED);
    return EFI_SUCCESS;
  }
  GUI_IMAGE Scratch;
  EFI_STATUS Status = MakeScratch(2 * (INT64)Rx + 1, 2 * (INT64)Ry + 1, &Scratch);
  if (EFI_ERROR(Status)) return Status;
  GUI_RECT All = {0, 0, Scratch.Width, Scratch.Height};
  Ellipse(&Scratch, All, Rx, Ry, Rx, Ry, Colour, PLOT_FILLED_DIRECT);
  Ellipse(&Scratch, All, Rx - Thickness, Ry - Thickness, Rx, Ry, 0, PLOT_FILLED_DIRECT);
  GUI_RECT C = A;
  Blit(Image, &Scratch, Cx - Rx, Cy - Ry, 0, 0, 0, 0, GUI_ROP_BLEND, &C);
  FreeAndClear((VOID **)&Scratch.Pixels);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DrawEllipseInWindow(GUI_PAINT_CONTEXT *Pc, INT32 Rx, INT32 Ry, INT32 Cx, INT32 Cy,
                                      INT32 Thickness, GUI_COLOUR Colour) {
  if (Pc == nullptr) return EFI_INVALID_PARAMETER;
  GUI_RECT Box = {Cx - Rx, Cy - Ry, Cx + Rx + 1, Cy + Ry + 1}, Visible;
  if (!VisiblePart(Pc, Box, &Visible)) return GUI_STATUS_CLIPPED;
  INT32 P[2];
  ClientToScreen(Pc->Window, Cx, Cy, P);
  return DrawEllipse(Pc->Surface, Rx, Ry, P[0], P[1], Thickness, Colour, &Visible);
}

EFI_STATUS EFIAPI DrawRoundedRect(GUI_IMAGE *Image, const GUI_RECT *Rect, INT32 Border, INT32 Radius,
                                  GUI_COLOUR Colour, const GUI_RECT *Clip) {
  if (!ImageUsable(Image) || Border < 0 || Radius < 0) return EFI_INVALID_PARAMETER;
  if (Border >= Radius) return EFI_UNSUPPORTED;
  GUI_RECT A;
  if (!Area(Image, Clip, &A)) return EFI_SUCCESS;
  const GUI_RECT R = Rect != nullptr ? *Rect : GUI_RECT{0, 0, Image->Width, Image->Height};
  const INT64 L = R.Left, T = R.Top, Rt = R.Right, B = R.Bottom, N = Radius, K = Border;
  GUI_IMAGE Scratch;
  EFI_STATUS Status = MakeScratch(2 * N + 1, 2 * N + 1, &Scratch);
  if (EFI_ERROR(Status)) return Status;
  GUI_RECT All = {0, 0, Scratch.Width, Scratch.Height};
  if (K > 0) {
    Ellipse(&Scratch, All, N, N, N, N, Colour, PLOT_FILLED_DIRECT);
    Ellipse(&Scratch, All, N - K, N - K, N, N, 0, PLOT_FILLED_DIRECT);
    for (INT64 i = 0; i < K; i++) {
      Span(Image, A, L + N, Rt - N, T + i, Colour, FALSE);
      Span(Image, A, L + N, Rt - N, B - 1 - i, Colour, FALSE);
      for (INT64 Y = T + N; Y <= B - N; Y++) {
        Span(Image, A, L + i, L + i, Y, Colour, FALSE);
        Span(Image, A, Rt - 1 - i, Rt - 1 - i, Y, Colour, FALSE);
      }
    }
  } else {
    Ellipse(&Scratch, All, N, N, N, N, Colour, PLOT_FILLED);
    for (INT64 Y = T; Y < T + N; Y++) Span(Image, A, L + N, Rt - N - 1, Y, Colour, FALSE);
    for (INT64 Y = T + N; Y <= B - N; Y++) Span(Image, A, L, Rt - 1, Y, Colour, FALSE);
    for (INT64 Y = B - N; Y < B; Y++) Span(Image, A, L + N, Rt - N, Y, Colour, FALSE);
  }
  GUI_RECT C = A;
  const INT64 Sx[4] = {0, N + 1, 0, N + 1}, Sy[4] = {0, 0, N + 1, N + 1};
  const INT64 Dx[4] = {L, Rt - N, L, Rt - N}, Dy[4] = {T, T, B - N, B - N};
  for (int i = 0; i < 4; i++) {
    Blit(Image, &Scratch, (INT32)Dx[i], (INT32)Dy[i], (INT32)Sx[i], (INT32)Sy[i], (INT32)N, (INT32)N,
         GUI_ROP_BLEND, &C);
  }
  FreeAndClear((VOID **)&Scratch.Pixels);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DrawRoundedRectInWindow(GUI_PAINT_CONTEXT *Pc, const GUI_RECT *Rect, INT32 Border,
                                          INT32 Radius, GUI_COLOUR Colour) {
  if (Pc == nullptr) return EFI_INVALID_PARAMETER;
  GUI_RECT Client;
  if (Rect != nullptr) {
    Client = *Rect;
  } else {
    GUI_RECT W = Pc->Window != nullptr ? Pc->Window->Rect : GUI_RECT{0, 0, 0, 0};
    Client = {0, 0, W.Right - W.Left, W.Bottom - W.Top};
  }
  GUI_RECT Visible, Screen;
  if (!VisiblePart(Pc, Client, &Visible)) return GUI_STATUS_CLIPPED;
  ClientRectToScreen(Pc->Window, &Client, &Screen);
  return DrawRoundedRect(Pc->Surface, &Screen, Border, Radius, Colour, &Visible);
}

}  // namespace setup_gui

#include "toolkit/raster_fill.h"

#include "toolkit/raster_blit.h"

namespace setup_gui {

namespace {

GUI_COLOUR *PixelAt(GUI_IMAGE *Image, INT32 X, INT32 Y) {
  return Image->Pixels + (UINTN)Y * (UINTN)Image->Width + (UINTN)X;
}

BOOLEAN Inside(const GUI_RECT &R, INT64 X, INT64 Y) {
  return X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom;
}

// One anti-aliased plot of weight W (0..1024).
VOID Plot(GUI_IMAGE *Image, const GUI_RECT &Clip, INT64 X, INT64 Y, INT64 W, GUI_COLOUR Colour) {
  if (!Inside(Clip, X, Y)) {
    return;
  }
  INT64 A = (W * (INT64)(Colour >> 24)) / 1024;
  if (A <= 0) {
    return;
  }
  if (A > 255) {
    A = 255;
  }
  StoreColour(PixelAt(Image, (INT32)X, (INT32)Y), (Colour & 0x00FFFFFFu) | ((UINT32)A << 24));
}

INT64 FloorDiv1024(INT64 V) { return V >= 0 ? V / 1024 : -((-V + 1023) / 1024); }

}  // namespace

BOOLEAN LimitToImage(const GUI_IMAGE *Image, const GUI_RECT *Rect, GUI_RECT *Out) {
  if (!ImageHasPixels(Image)) {
    return FALSE;
  }
  GUI_RECT R = {0, 0, Image->Width, Image->Height};
  if (Rect != NULL) {
    R.Left = Rect->Left > 0 ? Rect->Left : 0;
    R.Top = Rect->Top > 0 ? Rect->Top : 0;
    R.Right = Rect->Right < Image->Width ? Rect->Right : Image->Width;
    R.Bottom = Rect->Bottom < Image->Height ? Rect->Bottom : Image->Height;
  }
  *Out = R;
  return R.Left < R.Right && R.Top < R.Bottom;
}

GUI_COLOUR LerpColour(GUI_COLOUR A, GUI_COLOUR B, INT32 T) {
  T = T < 0 ? 0 : (T > 256 ? 256 : T);
  GUI_COLOUR Out = 0;
  for (UINT32 Shift = 0; Shift < 32; Shift += 8) {
    INT32 Ac = (INT32)((A >> Shift) & 0xFF);
    INT32 Bc = (INT32)((B >> Shift) & 0xFF);
    Out |= (UINT32)(Ac + T * (Bc - Ac) / 256) << Shift;
  }
  return Out;
}

EFI_STATUS EFIAPI FillImageRect(GUI_IMAGE *Image, GUI_RECT *Rect, GUI_COLOUR Colour) {
  if (!ImageHasPixels(Image)) {
    return EFI_INVALID_PARAMETER;
  }
  GUI_RECT R;
  if (!LimitToImage(Image, Rect, &R)) {
    return EFI_SUCCESS;
  }
  UINT32 A = Colour >> 24;
  // The store-only case is decided once, so that the row loop is a plain fill.
  const BOOLEAN Store = A == 0 || A == 0xFF;
  // Bounds in locals: R's address was taken, so a store through P could otherwise be
  // thought to change them and the row loop would stay one pixel at a time.
  const INT32 Left = R.Left, Right = R.Right, Bottom = R.Bottom;
  for (INT32 y = R.Top; y < Bottom; y++) {
    GUI_COLOUR *P = PixelAt(Image, 0, y);
    if (Store) {
      for (INT32 x = Left; x < Right; x++) {
        P[x] = Colour;
      }
    } else {
      for (INT32 x = Left; x < Right; x++) {
        P[x] = BlendPixel(P[x], Colour, A);
      }
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GradientFillImage(GUI_IMAGE *Image, GUI_RECT *Rect, GUI_COLOUR A,
                                    GUI_COLOUR B, GUI_RECT *Clip, GUI_GRADIENT Type) {
  if (!ImageHasPixels(Image)) {
    return EFI_INVALID_PARAMETER;
  }
  GUI_RECT Paint;
  if (Type < GUI_GRADIENT_VERTICAL || Type > 5 || !LimitToImage(Image, Clip, &Paint)) {
    return EFI_SUCCESS;
  }
  INT64 Top = Rect != NULL ? Rect->Top : 0;
  INT64 Bottom = Rect != NULL ? Rect->Bottom : Image->Height;
  INT64 Mid = (Top + Bottom) / 2;
  for (INT32 y = Paint.Top; y < Paint.Bottom; y++) {
    GUI_COLOUR Colour = A;
    if (Type == GUI_GRADIENT_VERTICAL) {
      // A gradient of no rows shows colour A.
      INT64 T = Bottom > Top ? ((y - Top) * 256) / (Bottom - Top) : 0;
      Colour = LerpColour(A, B, (INT32)(T < 0 ? 0 : (T > 256 ? 256 : T)));
    } else if (Type == GUI_GRADIENT_CENTRE) {
      INT64 Distance = y > Mid ? y - Mid : Mid - y;
      // Under two rows there is no edge to fade to: the middle colour.
      INT64 T = Mid > Top ? 256 - Distance * 256 / (Mid - Top) : 256;
      Colour = LerpColour(A, B, (INT32)(T < 0 ? 0 : (T > 256 ? 256 : T)));
    }
    GUI_COLOUR *P = PixelAt(Image, 0, y);
    for (INT32 x = Paint.Left; x < Paint.Right; x++) {
      StoreColour(&P[x], Colour);
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DrawImageLine(GUI_IMAGE *Image, INT32 X0, INT32 Y0, INT32 X1, INT32 Y1,
                                GUI_COLOUR Colour, GUI_RECT *Clip) {
  if (!ImageHasPixels(Image)) {
    return EFI_INVALID_PARAMETER;
  }
  GUI_RECT C;
  if (!LimitToImage(Image, Clip, &C)) {
    return EFI_SUCCESS;
  }
  if (X0 == X1 || Y0 == Y1) {
    BOOLEAN Vertical = X0 == X1;
    INT64 Lo = Vertical ? (Y0 < Y1 ? Y0 : Y1) : (X0 < X1 ? X0 : X1);
    INT64 Hi = Vertical ? (Y0 < Y1 ? Y1 : Y0) : (X0 < X1 ? X1 : X0);
    INT64 First = Vertical ? C.Top : C.Left;
    INT64 Last = (Vertical ? C.Bottom : C.Right) - 1;
    Lo = Lo < First ? First : Lo;
    Hi = Hi > Last ? Last : Hi;
    for (INT64 v = Lo; v <= Hi; v++) {
      Plot(Image, C, Vertical ? X0 : v, Vertical ? v : Y0, 1024, Colour);
    }
    return EFI_SUCCESS;
  }
  INT64 Dx = (INT64)X1 - X0;
  INT64 Dy = (INT64)Y1 - Y0;
  BOOLEAN XMajor = (Dx < 0 ? -Dx : Dx) >= (Dy < 0 ? -Dy : Dy);
  INT64 Major0 = XMajor ? X0 : Y0, Major1 = XMajor ? X1 : Y1;
  INT64 Minor0 = XMajor ? Y0 : X0, Minor1 = XMajor ? Y1 : X1;
  if (Major0 > Major1) {
    INT64 t = Major0; Major0 = Major1; Major1 = t;
    t = Minor0; Minor0 = Minor1; Minor1 = t;
  }
  INT64 Increment = ((Minor1 - Minor0) * (1 << 20)) / ((Major1 - Major0) * (1 << 10));
  // Only the steps that can reach the clip are walked.
  INT64 FirstMajor = XMajor ? C.Left : C.Top;
  INT64 LastMajor = (XMajor ? C.Right : C.Bottom) - 1;
  INT64 Start = Major0 < FirstMajor ? FirstMajor : Major0;
  INT64 End = Major1 > LastMajor ? LastMajor : Major1;
  for (INT64 Major = Start; Major <= End; Major++) {
    INT64 M = Minor0 * 1024 + (Major - Major0) * Increment;
    // Floor, so that negative positions keep weights within 0..1024.
    INT64 Cell = FloorDiv1024(M);
    INT64 Frac = M - Cell * 1024;
    if (XMajor) {
      Plot(Image, C, Major, Cell, 1024 - Frac, Colour);
      Plot(Image, C, Major, Cell + 1, Frac, Colour);
    } else {
      Plot(Image, C, Cell, Major, 1024 - Frac, Colour);
      Plot(Image, C, Cell + 1, Major, Frac, Colour);
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FrameImageRect(GUI_IMAGE *Image, GUI_RECT *Rect, GUI_COLOUR Colour) {
  if (!ImageHasPixels(Image) || Rect == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  if (Rect->Left >= Rect->Right || Rect->Top >= Rect->Bottom) {
    return EFI_SUCCESS;
  }
  GUI_RECT C = {0, 0, Image->Width, Image->Height};
  INT64 L = Rect->Left, T = Rect->Top, R = (INT64)Rect->Right - 1, B = (INT64)Rect->Bottom - 1;
  for (INT64 x = L < 0 ? 0 : L; x <= R && x < Image->Width; x++) {
    Plot(Image, C, x, T, 1024, Colour);
    if (B != T) Plot(Image, C, x, B, 1024, Colour);
  }
  for (INT64 y = T + 1 < 0 ? 0 : T + 1; y < B && y < Image->Height; y++) {
    Plot(Image, C, L, y, 1024, Colour);
    if (R != L) Plot(Image, C, R, y, 1024, Colour);
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ColourKeyImage(GUI_IMAGE *Image, GUI_COLOUR Key) {
  if (!ImageHasPixels(Image)) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN Count = (UINTN)Image->Width * (UINTN)Image->Height;
  for (UINTN i = 0; i < Count; i++) {
    if (((Image->Pixels[i] ^ Key) & 0x00FFFFFFu) == 0) {
      Image->Pixels[i] &= 0x00FFFFFFu;
    }
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetImageAlpha(GUI_IMAGE *Image, UINT8 Alpha) {
  if (!ImageHasPixels(Image)) {
    return EFI_INVALID_PARAMETER;
  }
  UINTN Count = (UINTN)Image->Width * (UINTN)Image->Height;
  for (UINTN i = 0; i < Count; i++) {
    Image->Pixels[i] = (Image->Pixels[i] & 0x00FFFFFFu) | ((UINT32)Alpha << 24);
  }
  return EFI_SUCCESS;
}

GUI_COLOUR EFIAPI GetPixel(GUI_IMAGE *Image, INT32 X, INT32 Y) {
  if (!ImageHasPixels(Image) || X < 0 || Y < 0 || X >= Image->Width || Y >= Image->Height) {
    return 0xFF000000u;
  }
  return *PixelAt(Image, X, Y);
}

EFI_STATUS EFIAPI SetPixel(GUI_IMAGE *Image, INT32 X, INT32 Y, GUI_COLOUR Colour) {
  if (!ImageHasPixels(Image) || X < 0 || Y < 0 || X >= Image->Width || Y >= Image->Height) {
    return EFI_INVALID_PARAMETER;
  }
  *PixelAt(Image, X, Y) = Colour;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI BlurImage(GUI_IMAGE *Dst, GUI_IMAGE *Src, GUI_RECT *Rect, INT32 Radius) {
  if (Src == NULL) {
    Src = Dst;
  }
  if (!ImageHasPixels(Dst) || !ImageHasPixels(Src) || Radius < 0) {
    return EFI_INVALID_PARAMETER;
  }
  GUI_RECT R;
  if (!LimitToImage(Dst, Rect, &R)) {
    return EFI_SUCCESS;
  }
  for (INT32 y = R.Top; y < R.Bottom; y++) {
    for (INT32 x = R.Left; x < R.Right; x++) {
      INT64 Y0 = (INT64)y - Radius < 0 ? 0 : (INT64)y - Radius;
      INT64 Y1 = (INT64)y + Radius >= Src->Height ? Src->Height - 1 : (INT64)y + Radius;
      INT64 X0 = (INT64)x - Radius < 0 ? 0 : (INT64)x - Radius;
      INT64 X1 = (INT64)x + Radius >= Src->Width ? Src->Width - 1 : (INT64)x + Radius;
      if (Y0 > Y1 || X0 > X1) {
        continue;  // the pixel lies outside a smaller source
      }
      UINT64 Sum[4] = {0, 0, 0, 0};
      for (INT64 sy = Y0; sy <= Y1; sy++) {
        const GUI_COLOUR *S = Src->Pixels + (UINTN)sy * (UINTN)Src->Width;
        for (INT64 sx = X0; sx <= X1; sx++) {
          for (UINT32 c = 0; c < 4; c++) Sum[c] += (S[sx] >> (c * 8)) & 0xFF;
        }
      }
      UINT64 Count = (UINT64)(Y1 - Y0 + 1) * (UINT64)(X1 - X0 + 1);
      GUI_COLOUR Out = 0;
      for (UINT32 c = 0; c < 4; c++) Out |= (UINT32)(Sum[c] / Count) << (c * 8);
      *PixelAt(Dst, x, y) = Out;
    }
  }
  return EFI_SUCCESS;
}

}  // namespace setup_gui

#include "toolkit/theme_compose.h"

#include "library/base_memory.h"
#include "library/debug.h"
#include "toolkit/gui_image.h"
#include "toolkit/image_draw.h"
#include "toolkit/raster_blit.h"
#include "toolkit/theme.h"
#include "toolkit/utility_memory.h"

namespace setup_gui {
namespace {

constexpr INT32 ROW_GAP = 8;

// The sources of a composition, all present with pixels, else NULL.
BOOLEAN Sources(const UINT32 *Ids, UINT32 Count, GUI_IMAGE **Out) {
  for (UINT32 i = 0; i < Count; i++) {
    Out[i] = GetThemeImageById(Ids[i], FALSE);
    if (!ImageHasPixels(Out[i])) {
      return FALSE;
    }
  }
  return TRUE;
}

// A new W x H image whose pixels `Fill` draws; A takes it whole when that succeeds.
template <typename FILL>
EFI_STATUS Compose(UINT32 A, INT64 W, INT64 H, FILL Fill) {
  GUI_IMAGE *Target = GetThemeImageById(A, TRUE);
  if (Target == nullptr) {
    DEBUG((DEBUG_ERROR, "Theme: composed image %d has no entry\n", A));
    return EFI_NOT_FOUND;
  }
  if (W <= 0 || H <= 0 || W > 0x7FFF || H > 0x7FFF) {
    DEBUG((DEBUG_ERROR, "Theme: composed image %d of %ld x %ld refused\n", A, W, H));
    return EFI_BAD_BUFFER_SIZE;
  }
  GUI_IMAGE Made = {};
  EFI_STATUS Status = InitImage(&Made, (INT32)W, (INT32)H);
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "Theme: no pixels for composed image %d: %r\n", A, Status));
    return Status;
  }
  Fill(&Made);
  if (Target->Pixels != nullptr) {
    FreeImagePixels(Target);
  }
  *Target = Made;
  return EFI_SUCCESS;
}

template <typename EDIT>
VOID EditPixels(UINT32 Id, EDIT Edit) {
  GUI_IMAGE *Image = GetThemeImageById(Id, FALSE);
  if (!ImageHasPixels(Image)) {
    return;
  }
  UINT64 Count = (UINT64)Image->Width * (UINT64)Image->Height;
  for (UINT64 i = 0; i < Count; i++) {
    Image->Pixels[i] = Edit(Image->Pixels[i]);
  }
}

VOID Put(GUI_IMAGE *Dst, GUI_IMAGE *Src, INT32 X, INT32 Y, INT32 W, INT32 H) {
  StretchBlit(Dst, Src, X, Y, W, H, 0, 0, 0, 0, GUI_ROP_COPY, nullptr);
}

INT32 Max3(INT32 A, INT32 B, INT32 C) { return A > B ? (A > C ? A : C) : (B > C ? B : C); }

}  // namespace

EFI_STATUS EFIAPI ComposeImageRowSpaced(UINT32 A, UINT32 B, UINT32 C, UINT32 D) {
  const UINT32 Ids[3] = {B, C, D};
  GUI_IMAGE *P[3];
  if (!Sources(Ids, 3, P)) {
    return EFI_NOT_FOUND;
  }
  INT64 W = (INT64)P[0]->Width + P[1]->Width + P[2]->Width + 2 * ROW_GAP;
  INT32 H = Max3(P[0]->Height, P[1]->Height, P[2]->Height);
  return Compose(A, W, H, [&](GUI_IMAGE *Out) {
    INT32 X = 0;
    for (GUI_IMAGE *Piece : P) {
      Put(Out, Piece, X, (H - Piece->Height) / 2, Piece->Width, Piece->Height);
      X += Piece->Width + ROW_GAP;
    }
  });
}

namespace {

// B, C, D one after the other along an axis, each stretched across it to Extent (0: B's).
EFI_STATUS ComposeLine(UINT32 A, UINT32 B, UINT32 C, UINT32 D, INT32 Extent, BOOLEAN Vertical) {
  const UINT32 Ids[3] = {B, C, D};
  GUI_IMAGE *P[3];
  if (!Sources(Ids, 3, P)) {
    return EFI_NOT_FOUND;
  }
  INT32 Across = Extent != 0 ? Extent : (Vertical ? P[0]->Width : P[0]->Height);
  INT64 Along = 0;
  for (GUI_IMAGE *Piece : P) {
    Along += Vertical ? Piece->Height : Piece->Width;
  }
  return Compose(A, Vertical ? Across : Along, Vertical ? Along : Across, [&](GUI_IMAGE *Out) {
    INT32 At = 0;
    for (GUI_IMAGE *Piece : P) {
      if (Vertical) {
        Put(Out, Piece, 0, At, Across, Piece->Height);
        At += Piece->Height;
      } else {
        Put(Out, Piece, At, 0, Piece->Width, Across);
        At += Piece->Width;
      }
    }
  });
}

}  // namespace

EFI_STATUS EFIAPI ComposeImageColumn(UINT32 A, UINT32 B, UINT32 C, UINT32 D, INT32 Width) {
  return ComposeLine(A, B, C, D, Width, TRUE);
}

EFI_STATUS EFIAPI ComposeImageRow(UINT32 A, UINT32 B, UINT32 C, UINT32 D, INT32 Height) {
  return ComposeLine(A, B, C, D, Height, FALSE);
}

EFI_STATUS EFIAPI ComposeNineSliceImage(UINT32 A, UINT32 B, BOOLEAN AltBottom) {
  UINT32 Ids[9];
  for (UINT32 i = 0; i < 9; i++) {
    Ids[i] = (AltBottom && i >= 6) ? B + 16 + (i - 6) : B + i;
  }
  GUI_IMAGE *P[9];
  if (!Sources(Ids, 9, P)) {
    return EFI_NOT_FOUND;
  }
  const INT32 Cw[3] = {P[0]->Width, P[1]->Width, P[2]->Width};
  const INT32 Rh[3] = {P[0]->Height, P[3]->Height, P[6]->Height};
  EFI_STATUS Status = Compose(A, (INT64)Cw[0] + Cw[1] + Cw[2], (INT64)Rh[0] + Rh[1] + Rh[2], [&](GUI_IMAGE *Out) {
    for (UINT32 i = 0; i < 9; i++) {
      INT32 Column = (INT32)(i % 3), Row = (INT32)(i / 3);
      INT32 X = Column == 0 ? 0 : (Column == 1 ? Cw[0] : Cw[0] + Cw[1]);
      INT32 Y = Row == 0 ? 0 : (Row == 1 ? Rh[0] : Rh[0] + Rh[1]);
      Put(Out, P[i], X, Y, Cw[Column], Rh[Row]);
    }
  });
  if (!EFI_ERROR(Status)) {
    GUI_IMAGE *Target = GetThemeImageById(A, FALSE);
    Target->ColumnSplits = (UINT32)(Cw[0] + Cw[1]) << 16 | (UINT32)Cw[0];
    Target->RowSplits = (UINT32)(Rh[0] + Rh[1]) << 16 | (UINT32)Rh[0];
    Target->Mode = (Target->Mode & ~0xFFu) | GUI_DRAW_MODE_NINE_SLICE;
  }
  return Status;
}

VOID EFIAPI ReplaceImageColour(UINT32 Id, GUI_COLOUR Key, GUI_COLOUR Value) {
  EditPixels(Id, [&](GUI_COLOUR P) { return P == Key ? Value : P; });
}

VOID EFIAPI ReplaceImageRgb(UINT32 Id, UINT32 KeyRgb, UINT32 NewRgb) {
  EditPixels(Id, [&](GUI_COLOUR P) {
    return (P & 0xFFFFFF) == (KeyRgb & 0xFFFFFF) ? (P & 0xFF000000) | (NewRgb & 0xFFFFFF) : P;
  });
}

VOID EFIAPI ShiftImageBrightness(UINT32 Id, UINT32 Delta) {
  EditPixels(Id, [&](GUI_COLOUR P) {
    if ((P >> 24) == 0) {
      return P;
    }
    GUI_COLOUR Out = P & 0xFF000000;
    for (UINT32 Shift = 0; Shift < 24; Shift += 8) {
      Out |= (((P >> Shift) + Delta) & 0xFF) << Shift;
    }
    return Out;
  });
}

VOID EFIAPI FillImageRgb(UINT32 Id, UINT32 Rgb) {
  EditPixels(Id, [&](GUI_COLOUR P) { return (P >> 24) == 0 ? P : (P & 0xFF000000) | (Rgb & 0xFFFFFF); });
}

VOID EFIAPI ScaleImageAlpha(UINT32 Id, UINT64 Numerator, UINT64 Denominator) {
  if (Denominator == 0) {
    return;  // no scale to apply (and no division by zero)
  }
  EditPixels(Id, [&](GUI_COLOUR P) {
    UINT64 Alpha = (Numerator * (P >> 24) / Denominator) & 0xFF;
    return (GUI_COLOUR)(Alpha << 24) | (P & 0xFFFFFF);
  });
}

}  // namespace setup_gui

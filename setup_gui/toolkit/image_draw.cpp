/*
 * Draws images and skins into rectangles, either by cutting the image into slices that are placed,
 * repeated or stretched, or by plain fills and lines. The sliced window-level calls turn client
 * rectangles into screen rectangles and pass them with the context's clip to the surface-level
 * forms. Those send their pieces through one helper that drops empty ones before StretchBlit. The
 * image's mode byte picks the layout, with a default from the caller. TileImage narrows the
 * context's clip while it draws and puts it back.
 */
#include "toolkit/image_draw.h"

#include "toolkit/raster_blit.h"
#include "toolkit/raster_window.h"
#include "toolkit/utility_rect.h"
#include "toolkit/window.h"

namespace setup_gui {
namespace {

struct SLICES {
  INT32 Col[4];  // column borders
  INT32 Row[4];  // row borders
};

INT32 Clamp(INT32 V, INT32 Lo, INT32 Hi) { return V < Lo ? Lo : (V > Hi ? Hi : V); }

// Borders from a packed split word, or thirds of Size when it is 0; kept in order inside
// the image so that every cell has a size of 0 or more.
VOID Borders(UINT32 Splits, INT32 Size, INT32 *B) {
  // The low half is the first border, the high half the second: 0x00140008 with Size 24 gives 0,
  // 8, 20, 24. Clamping the second from the first upwards turns swapped halves into an empty
  // middle cell, not a negative width.
  if (Splits != 0) {
    B[1] = Clamp((INT32)(Splits & 0xFFFF), 0, Size);
    B[2] = Clamp((INT32)(Splits >> 16), B[1], Size);
    B[3] = Size;
  } else {
    // The last border is 3 * T, not Size, so that the cells are equal: Size 32 gives 0, 10, 20, 30
    // and the last two pixels are not used.
    INT32 T = Size / 3;
    B[1] = T;
    B[2] = 2 * T;
    B[3] = 3 * T;
  }
  B[0] = 0;
}

SLICES SlicesOf(const GUI_IMAGE *Image) {
  SLICES S;
  Borders(Image->ColumnSplits, Image->Width, S.Col);
  Borders(Image->RowSplits, Image->Height, S.Row);
  return S;
}

BOOLEAN Meet(const GUI_RECT &A, const GUI_RECT &B, GUI_RECT *Out) { return IntersectRect(&A, &B, Out); }

// Source rectangle (Sx, Sy, Sw, Sh) into target (X, Y, W, H), clipped; skipped when either
// is empty or the target misses the clip.
VOID Piece(GUI_IMAGE *Surface, GUI_IMAGE *Image, INT32 Sx, INT32 Sy, INT32 Sw, INT32 Sh, INT32 X,
           INT32 Y, INT32 W, INT32 H, const GUI_RECT &Clip, GUI_ROP Rop) {
  GUI_RECT Target = {X, Y, X + W, Y + H}, Seen;
  // Slice arithmetic can give sizes of 0 or less, such as the middle of a target shorter than its
  // two caps. Callers rely on this test instead of checking each piece.
  if (Sw <= 0 || Sh <= 0 || W <= 0 || H <= 0 || !Meet(Target, Clip, &Seen)) {
    return;
  }
  GUI_RECT C = Clip;
  StretchBlit(Surface, Image, X, Y, W, H, Sx, Sy, Sw, Sh, Rop, &C);
}

// The clip as given, else the whole surface.
GUI_RECT ClipOf(const GUI_IMAGE *Surface, const GUI_RECT *Clip) {
  GUI_RECT All = {0, 0, Surface->Width, Surface->Height}, Out = {};
  if (Clip == nullptr) {
    return All;
  }
  // Cutting the clip to the surface limits drawing to pixels that exist: a 100 x 50 surface and
  // the clip {-10, 10, 40, 80} give {0, 10, 40, 50}.
  Meet(All, *Clip, &Out);
  return Out;
}

BOOLEAN Usable(const GUI_IMAGE *Surface, const GUI_IMAGE *Image, const GUI_RECT *Dst) {
  return ImageHasPixels(Surface) && ImageHasPixels(Image) && Dst != nullptr;
}

// Cell (Column, Row) tiled at its own size over a band, each tile cut by the band.
VOID TileCell(GUI_IMAGE *Surface, GUI_IMAGE *Image, const SLICES &S, INT32 Column, INT32 Row,
              const GUI_RECT &Band, const GUI_RECT &Clip, INT32 X0, INT32 Y0, INT32 X1, INT32 Y1,
              BOOLEAN StepX, BOOLEAN StepY, GUI_ROP Rop) {
  GUI_RECT Cut;
  // Band and clip are merged so that the last tile is cropped, not squeezed: a 10 pixel cell over
  // a band from 0 to 25 is drawn at 0, 10 and 20, and the third tile loses 5 pixels.
  if (!Meet(Band, Clip, &Cut)) {
    return;
  }
  INT32 Sx = S.Col[Column], Sw = S.Col[Column + 1] - Sx;
  INT32 Sy = S.Row[Row], Sh = S.Row[Row + 1] - Sy;
  // The loops below advance by Sw and Sh, so a 0 here would keep them from ending.
  if (Sw <= 0 || Sh <= 0) {
    return;  // an empty cell: nothing to repeat
  }
  // An axis that does not step runs once: its test fails after the first advance. Its end argument
  // is then not read, so callers pass 0 for it.
  for (INT32 Y = Y0; StepY ? Y < Y1 : Y == Y0; Y += Sh) {
    for (INT32 X = X0; StepX ? X < X1 : X == X0; X += Sw) {
      Piece(Surface, Image, Sx, Sy, Sw, Sh, X, Y, Sw, Sh, Cut, Rop);
    }
  }
}

// Client rectangle (NULL: the client area) to the screen.
GUI_RECT ScreenRect(GUI_PAINT_CONTEXT *Pc, const GUI_RECT *Rect) {
  GUI_RECT Client, Out;
  if (Rect == nullptr) {
    GetClientRect(Pc->Window, &Client);
    Rect = &Client;
  }
  ClientRectToScreen(Pc->Window, Rect, &Out);
  return Out;
}

BOOLEAN PcUsable(const GUI_PAINT_CONTEXT *Pc) { return Pc != nullptr && Pc->Surface != nullptr; }

// Frame and edge widths: the low byte of Param. A width of 0 draws nothing.
UINT32 SkinLineWidth(const GUI_SKIN *Skin) { return Skin->Param & 0xFF; }

}  // namespace

// Corners keep their cell size, edges repeat along one axis and the centre along both. An image 30
// wide without column splits, in a target from 0 to 100, has corners at 0 to 10 and 90 to 100 and
// tiles between them.
EFI_STATUS EFIAPI BlitNineSlice(GUI_IMAGE *Surface, GUI_IMAGE *Image, const GUI_RECT *Dst,
                                const GUI_RECT *Clip, GUI_ROP Rop) {
  if (!Usable(Surface, Image, Dst)) {
    return EFI_INVALID_PARAMETER;
  }
  const SLICES S = SlicesOf(Image);
  const GUI_RECT C = ClipOf(Surface, Clip), D = *Dst;
  const INT32 Cw0 = S.Col[1] - S.Col[0], Cw2 = S.Col[3] - S.Col[2];
  const INT32 Rh0 = S.Row[1] - S.Row[0], Rh2 = S.Row[3] - S.Row[2];
  const GUI_RECT Inner = {D.Left + Cw0, D.Top + Rh0, D.Right - Cw2, D.Bottom - Rh2};
  TileCell(Surface, Image, S, 1, 1, Inner, C, Inner.Left, Inner.Top, Inner.Right, Inner.Bottom, TRUE, TRUE, Rop);
  const GUI_RECT Across = {D.Left + Cw0, D.Top, D.Right - Cw2, D.Bottom};
  TileCell(Surface, Image, S, 1, 0, Across, C, Across.Left, D.Top, Across.Right, 0, TRUE, FALSE, Rop);
  TileCell(Surface, Image, S, 1, 2, Across, C, Across.Left, D.Bottom - Rh2, Across.Right, 0, TRUE, FALSE, Rop);
  const GUI_RECT Down = {D.Left, D.Top + Rh0, D.Right, D.Bottom - Rh2};
  TileCell(Surface, Image, S, 0, 1, Down, C, D.Left, Down.Top, 0, Down.Bottom, FALSE, TRUE, Rop);
  TileCell(Surface, Image, S, 2, 1, Down, C, D.Right - Cw2, Down.Top, 0, Down.Bottom, FALSE, TRUE, Rop);
  const INT32 Xs[2] = {D.Left, D.Right - Cw2}, Ys[2] = {D.Top, D.Bottom - Rh2};
  for (INT32 Corner = 0; Corner < 4; Corner++) {
    // Bit 0 of Corner picks the column and bit 1 the row: Corner 2 gives Column 0 and Row 2, the
    // bottom-left cell, placed at Xs[0], Ys[1]. Corners are cut by the clip alone.
    INT32 Column = (Corner & 1) * 2, Row = (Corner >> 1) * 2;
    Piece(Surface, Image, S.Col[Column], S.Row[Row], S.Col[Column + 1] - S.Col[Column],
          S.Row[Row + 1] - S.Row[Row], Xs[Corner & 1], Ys[Corner >> 1], S.Col[Column + 1] - S.Col[Column],
          S.Row[Row + 1] - S.Row[Row], C, Rop);
  }
  return EFI_SUCCESS;
}

// Ignores the image's split words. Each third is stretched to the target's height, and only the
// middle one repeats along the width.
EFI_STATUS EFIAPI BlitTiledThirdsH(GUI_IMAGE *Surface, GUI_IMAGE *Image, const GUI_RECT *Dst,
                                   const GUI_RECT *Clip, GUI_ROP Rop) {
  if (!Usable(Surface, Image, Dst)) {
    return EFI_INVALID_PARAMETER;
  }
  const GUI_RECT C = ClipOf(Surface, Clip), D = *Dst;
  const INT32 W = Image->Width, H = Image->Height, T = W / 3, Dh = D.Bottom - D.Top;
  GUI_RECT Band = {D.Left + T, D.Top, D.Right - T, D.Bottom}, Cut;
  // T is 0 for an image narrower than 3 pixels and would give the loop no step. Cutting at the
  // band's edge keeps the last tile from running under the right cap, where blending would mix the
  // two.
  if (T > 0 && Meet(Band, C, &Cut)) {
    for (INT32 X = Band.Left; X < Band.Right; X += T) {
      Piece(Surface, Image, T, 0, T, H, X, D.Top, T, Dh, Cut, Rop);
    }
  }
  Piece(Surface, Image, 0, 0, T, H, D.Left, D.Top, T, Dh, C, Rop);
  // The right cap is taken from the image's real end: W 32 gives T 10, so columns 20 and 21 are
  // left out.
  Piece(Surface, Image, W - T, 0, T, H, D.Right - T, D.Top, T, Dh, C, Rop);
  return EFI_SUCCESS;
}

// The horizontal form with its axes exchanged. It takes no Rop; the pieces are blended.
EFI_STATUS EFIAPI BlitTiledThirdsV(GUI_IMAGE *Surface, GUI_IMAGE *Image, const GUI_RECT *Dst,
                                   const GUI_RECT *Clip) {
  if (!Usable(Surface, Image, Dst)) {
    return EFI_INVALID_PARAMETER;
  }
  const GUI_RECT C = ClipOf(Surface, Clip), D = *Dst;
  const INT32 W = Image->Width, H = Image->Height, T = H / 3, Dw = D.Right - D.Left;
  GUI_RECT Band = {D.Left, D.Top + T, D.Right, D.Bottom - T}, Cut;
  if (T > 0 && Meet(Band, C, &Cut)) {
    for (INT32 Y = Band.Top; Y < Band.Bottom; Y += T) {
      Piece(Surface, Image, 0, T, W, T, D.Left, Y, Dw, T, Cut, GUI_ROP_BLEND);
    }
  }
  Piece(Surface, Image, 0, 0, W, T, D.Left, D.Top, Dw, T, C, GUI_ROP_BLEND);
  Piece(Surface, Image, 0, H - T, W, T, D.Left, D.Bottom - T, Dw, T, C, GUI_ROP_BLEND);
  return EFI_SUCCESS;
}

namespace {

// Three slices along one axis: caps of A pixels at both ends, the middle stretched between
// them; across the axis every piece is stretched to the target.
EFI_STATUS BlitThreeSliceAlong(GUI_IMAGE *Surface, GUI_IMAGE *Image, UINT32 Cap, const GUI_RECT *Dst,
                               const GUI_RECT *Clip, GUI_ROP Rop, BOOLEAN Vertical) {
  if (!Usable(Surface, Image, Dst)) {
    return EFI_INVALID_PARAMETER;
  }
  const GUI_RECT C = ClipOf(Surface, Clip), D = *Dst;
  // Along: the image's and the target's extent on the axis; Across: the other one.
  const INT32 Along = Vertical ? Image->Height : Image->Width, Across = Vertical ? Image->Width : Image->Height;
  const INT32 Start = Vertical ? D.Top : D.Left, End = Vertical ? D.Bottom : D.Right;
  const INT32 From = Vertical ? D.Left : D.Top, Span = Vertical ? D.Right - D.Left : D.Bottom - D.Top;
  // The unsigned comparison also catches a Cap too large for INT32. Half the extent is the limit
  // so that the middle is never negative: Along 20 and Cap 15 give A 10 and no middle. Cap 0 drops
  // both caps and stretches the whole image.
  const INT32 A = Cap > (UINT32)Along / 2 ? Along / 2 : (INT32)Cap;
  const INT32 Src[3][2] = {{A, Along - 2 * A}, {0, A}, {Along - A, A}};        // offset, length
  // With Along 30, A 8 and a target from 0 to 100, source 8 to 22 is stretched over 8 to 92. In a
  // target shorter than 2 * A the middle is skipped and the end cap, drawn last, overlaps the
  // start cap.
  const INT32 Dst3[3][2] = {{Start + A, End - Start - 2 * A}, {Start, A}, {End - A, A}};
  for (int i = 0; i < 3; i++) {
    if (Vertical) {
      Piece(Surface, Image, 0, Src[i][0], Across, Src[i][1], From, Dst3[i][0], Span, Dst3[i][1], C, Rop);
    } else {
      Piece(Surface, Image, Src[i][0], 0, Src[i][1], Across, Dst3[i][0], From, Dst3[i][1], Span, C, Rop);
    }
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS EFIAPI BlitThreeSliceH(GUI_IMAGE *Surface, GUI_IMAGE *Image, UINT32 Cap,
                                  const GUI_RECT *Dst, const GUI_RECT *Clip, GUI_ROP Rop) {
  return BlitThreeSliceAlong(Surface, Image, Cap, Dst, Clip, Rop, FALSE);
}

EFI_STATUS EFIAPI BlitThreeSliceV(GUI_IMAGE *Surface, GUI_IMAGE *Image, UINT32 Cap,
                                  const GUI_RECT *Dst, const GUI_RECT *Clip, GUI_ROP Rop) {
  return BlitThreeSliceAlong(Surface, Image, Cap, Dst, Clip, Rop, TRUE);
}

EFI_STATUS EFIAPI BlitThreeSlice(GUI_IMAGE *Surface, GUI_IMAGE *Image, UINT32 Cap,
                                 const GUI_RECT *Dst, const GUI_RECT *Clip, GUI_ROP Rop) {
  // A null image takes the horizontal path, where the shared check turns it down.
  if (Image != nullptr && (Image->Mode & GUI_IMAGE_VERTICAL) != 0) {
    return BlitThreeSliceV(Surface, Image, Cap, Dst, Clip, Rop);
  }
  return BlitThreeSliceH(Surface, Image, Cap, Dst, Clip, Rop);
}

EFI_STATUS EFIAPI DrawTiledThirds(GUI_PAINT_CONTEXT *Pc, GUI_IMAGE *Image, const GUI_RECT *Rect, GUI_ROP Rop) {
  if (!PcUsable(Pc)) {
    return EFI_INVALID_PARAMETER;
  }
  GUI_RECT D = ScreenRect(Pc, Rect);
  return BlitTiledThirdsH(Pc->Surface, Image, &D, &Pc->Clip, Rop);
}

// Src is in image pixels and Dst in client coordinates. An empty Src or a target outside the clip
// still returns EFI_SUCCESS.
EFI_STATUS EFIAPI DrawImageRegion(GUI_PAINT_CONTEXT *Pc, GUI_IMAGE *Image, const GUI_RECT *Dst,
                                  const GUI_RECT *Src, GUI_ROP Rop) {
  if (!PcUsable(Pc) || !ImageHasPixels(Image) || Src == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  GUI_RECT D = ScreenRect(Pc, Dst);
  Piece(Pc->Surface, Image, Src->Left, Src->Top, Src->Right - Src->Left, Src->Bottom - Src->Top, D.Left,
        D.Top, D.Right - D.Left, D.Bottom - D.Top, ClipOf(Pc->Surface, &Pc->Clip), Rop);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI DrawNineSlice(GUI_PAINT_CONTEXT *Pc, GUI_IMAGE *Image, const GUI_RECT *Rect, GUI_ROP Rop) {
  if (!PcUsable(Pc)) {
    return EFI_INVALID_PARAMETER;
  }
  GUI_RECT D = ScreenRect(Pc, Rect);
  return BlitNineSlice(Pc->Surface, Image, &D, &Pc->Clip, Rop);
}

EFI_STATUS EFIAPI DrawThreeSlice(GUI_PAINT_CONTEXT *Pc, GUI_IMAGE *Image, UINT32 Cap,
                                 const GUI_RECT *Rect, GUI_ROP Rop) {
  // Image is tested here because ImageSliceSize may read its Mode before BlitThreeSlice can check
  // it.
  if (!PcUsable(Pc) || Image == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  GUI_RECT D = ScreenRect(Pc, Rect);
  return BlitThreeSlice(Pc->Surface, Image, Cap != 0 ? Cap : ImageSliceSize(Image), &D, &Pc->Clip, Rop);
}

EFI_STATUS EFIAPI TileImage(GUI_PAINT_CONTEXT *Pc, GUI_IMAGE *Image, const GUI_RECT *Rect) {
  if (!PcUsable(Pc)) {
    return EFI_INVALID_PARAMETER;
  }
  if (!ImageHasPixels(Image)) {
    return EFI_SUCCESS;  // nothing to repeat (and no step to repeat it by)
  }
  GUI_RECT Area;
  if (Rect != nullptr) {
    Area = *Rect;
  } else {
    GUI_RECT Window = {};
    if (Pc->Window != nullptr) {
      Window = Pc->Window->Rect;
    }
    Area = {0, 0, Window.Right - Window.Left, Window.Bottom - Window.Top};
  }
  GUI_RECT Screen, Visible;
  ClientRectToScreen(Pc->Window, &Area, &Screen);
  if (!Meet(Screen, Pc->Clip, &Visible)) {
    return EFI_SUCCESS;
  }
  // The narrowed clip confines tiles drawn at full size to the area. The context outlives this
  // call, so the old clip must be put back.
  const GUI_RECT Saved = Pc->Clip;
  Pc->Clip = Visible;
  INT32 Start[2];
  ScreenToClient(Pc->Window, Visible.Left, Visible.Top, Start);
  // Dx and Dy turn the client positions given to DrawImage into screen positions for the loop
  // limits. If the visible part starts at screen 130 and client 30, Dx is 100, and tiles 16 wide
  // go to 30, 46 and so on.
  const INT32 Dx = Visible.Left - Start[0], Dy = Visible.Top - Start[1];
  for (INT32 Y = Start[1]; Y + Dy < Visible.Bottom; Y += Image->Height) {
    for (INT32 X = Start[0]; X + Dx < Visible.Right; X += Image->Width) {
      DrawImage(Pc, Image, X, Y, GUI_ROP_BLEND);
    }
  }
  Pc->Clip = Saved;
  return EFI_SUCCESS;
}

VOID DrawImageWithMode(GUI_PAINT_CONTEXT *Pc, GUI_IMAGE *Image, const GUI_RECT *Rect, UINT32 DefaultMode) {
  if (!PcUsable(Pc) || Image == nullptr) {
    return;
  }
  // The image's own mode wins over the caller's. A Mode word of 0x0C06 means three slices (6) with
  // a slice size of 12.
  UINT32 Mode = ImageDrawMode(Image) != 0 ? ImageDrawMode(Image) : DefaultMode;
  GUI_RECT Client;
  if (Rect == nullptr) {
    GetClientRect(Pc->Window, &Client);
    Rect = &Client;
  }
  switch (Mode) {
    case GUI_DRAW_MODE_STRETCH:
      DrawImageScaled(Pc, Image, Rect->Left, Rect->Top, Rect->Right - Rect->Left, Rect->Bottom - Rect->Top,
                      GUI_ROP_BLEND);
      break;
    // These two modes draw nothing and need their own cases, because the default branch would draw
    // thirds.
    case 2:
    case 3:
      break;
    case GUI_DRAW_MODE_NINE_SLICE:
      DrawNineSlice(Pc, Image, Rect, GUI_ROP_BLEND);
      break;
    case GUI_DRAW_MODE_THREE_SLICE:
      DrawThreeSlice(Pc, Image, ImageSliceSize(Image), Rect, GUI_ROP_BLEND);
      break;
    default:
      if ((Image->Mode & GUI_IMAGE_VERTICAL) != 0) {
        GUI_RECT D = ScreenRect(Pc, Rect);
        BlitTiledThirdsV(Pc->Surface, Image, &D, &Pc->Clip);
      } else {
        DrawTiledThirds(Pc, Image, Rect, GUI_ROP_BLEND);
      }
      break;
  }
}

namespace {

VOID DrawSkinFill(GUI_PAINT_CONTEXT *Pc, const GUI_SKIN *Skin, const GUI_RECT *Rect, UINT32 DefaultMode) {
  if (!PcUsable(Pc) || Skin == nullptr) {
    return;
  }
  // An image replaces the colour completely: Colour is not used even when the image's mode draws
  // nothing.
  if (Skin->Image != nullptr) {
    DrawImageWithMode(Pc, Skin->Image, Rect, DefaultMode);
  } else if (Skin->Colour != 0) {
    FillRect(Pc, (GUI_RECT *)Rect, Skin->Colour);
  }
  // For fills Param is a whole colour laid on top, while frames and edges read its low byte as a
  // line width.
  if (Skin->Param != 0) {
    FillRect(Pc, (GUI_RECT *)Rect, Skin->Param);
  }
}

}  // namespace

// The default mode matters only for images whose mode byte is 0; others look the same through
// DrawSkinStretched.
VOID DrawSkinSliced(GUI_PAINT_CONTEXT *Pc, const GUI_SKIN *Skin, const GUI_RECT *Rect) {
  DrawSkinFill(Pc, Skin, Rect, GUI_DRAW_MODE_THIRDS);
}

VOID DrawSkinStretched(GUI_PAINT_CONTEXT *Pc, const GUI_SKIN *Skin, const GUI_RECT *Rect) {
  DrawSkinFill(Pc, Skin, Rect, GUI_DRAW_MODE_STRETCH);
}

VOID DrawSkinFrame(GUI_PAINT_CONTEXT *Pc, const GUI_SKIN *Skin, const GUI_RECT *Rect) {
  if (!PcUsable(Pc) || Skin == nullptr || Skin->Colour == 0) {
    return;
  }
  GUI_RECT R;
  if (Rect != nullptr) {
    R = *Rect;
  } else {
    GetClientRect(Pc->Window, &R);
  }
  // Each pass frames R and shrinks it by a pixel on every side until it is used up: a 5 x 5
  // rectangle takes three frames (5, 3, 1) even if the width byte is 10.
  for (UINT32 i = 0; i < SkinLineWidth(Skin) && R.Left < R.Right && R.Top < R.Bottom; i++) {
    FrameRect(Pc, &R, Skin->Colour);
    R = {R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1};
  }
}

VOID DrawSkinEdge(GUI_PAINT_CONTEXT *Pc, const GUI_SKIN *Skin, const GUI_RECT *Rect, UINT32 Side) {
  // Unlike in DrawSkinFrame, a null Rect is not replaced by the client area; nothing is drawn.
  if (!PcUsable(Pc) || Skin == nullptr || Skin->Colour == 0 || Rect == nullptr ||
      Rect->Left >= Rect->Right || Rect->Top >= Rect->Bottom) {
    return;
  }
  const GUI_RECT &R = *Rect;
  // The edge is made of parallel lines, each a pixel further inward: Side 1 with Top 10 and width
  // 3 draws at 10, 11 and 12. A Side above 3 draws nothing.
  for (INT32 i = 0; i < (INT32)SkinLineWidth(Skin); i++) {
    switch (Side) {
      case 0: DrawLine(Pc, R.Left, R.Bottom - i, R.Right, R.Bottom - i, Skin->Colour); break;
      case 1: DrawLine(Pc, R.Left, R.Top + i, R.Right, R.Top + i, Skin->Colour); break;
      case 2: DrawLine(Pc, R.Right - i, R.Top, R.Right - i, R.Bottom, Skin->Colour); break;
      case 3: DrawLine(Pc, R.Left + i, R.Top, R.Left + i, R.Bottom, Skin->Colour); break;
      default: return;
    }
  }
}

}  // namespace setup_gui

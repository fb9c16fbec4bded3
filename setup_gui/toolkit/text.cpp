#include "toolkit/text.h"

#include "library/base_memory.h"
#include "setup_gui/gui_status.h"
#include "toolkit/font.h"
#include "toolkit/gui_seams.h"
#include "toolkit/own_strings.h"
#include "toolkit/raster_blit.h"
#include "toolkit/theme.h"
#include "toolkit/utility_memory.h"
#include "toolkit/utility_scale.h"
#include "toolkit/utility_string.h"
#include "toolkit/window.h"

namespace setup_gui {
namespace {

constexpr UINTN DEFAULT_COLOUR_INDEX = 98;
constexpr INT32 DEFAULT_SIZE = 24;
constexpr UINT16 FACE_CONTROL_RULE = 1000;

// The font a NULL Font stands for.
GUI_FONT DefaultFont() {
  GUI_FONT Font;
  SelectFont(0, ScaleY(DEFAULT_SIZE), GetThemeColour(DEFAULT_COLOUR_INDEX, 0, 0, 0), &Font);
  return Font;
}

struct TTF_SCALE {
  INT32 X64, Y64, Baseline64;
};

// y scale 0.8 x s, x scale 0.75 x 0.8 x s pixels per em, baseline term 0.08 x s.
TTF_SCALE TrueTypeScale(INT32 Size) {
  TTF_SCALE S = {Size * 384 / 10, Size * 512 / 10, Size * 512 / 100};
  return S;
}

// The drawable part of a W x H cell at (X, Y): limited to the surface and the clip.
BOOLEAN LimitCell(const GUI_IMAGE *Surface, const GUI_RECT *Clip, INT32 X, INT32 Y, INT32 W,
                  INT32 H, GUI_RECT *Out) {
  INT64 L = X, T = Y, R = (INT64)X + W, B = (INT64)Y + H;
  INT64 CL = 0, CT = 0, CR = Surface->Width, CB = Surface->Height;
  if (Clip != nullptr) {
    CL = Clip->Left > 0 ? Clip->Left : 0;
    CT = Clip->Top > 0 ? Clip->Top : 0;
    CR = Clip->Right < CR ? Clip->Right : CR;
    CB = Clip->Bottom < CB ? Clip->Bottom : CB;
  }
  L = L > CL ? L : CL;
  T = T > CT ? T : CT;
  R = R < CR ? R : CR;
  B = B < CB ? B : CB;
  if (L >= R || T >= B) {
    return FALSE;
  }
  *Out = {(INT32)L, (INT32)T, (INT32)R, (INT32)B};
  return TRUE;
}

// Coverage (W x H, row stride Stride) onto the surface at (X, Y). TrueType glyphs blend as
// a GUI_ROP_BLEND blit of the colour with alpha = coverage; bitmap glyphs store the whole
// colour at full coverage and give a transparent pixel the coverage as its alpha.
VOID DrawCoverage(GUI_IMAGE *Surface, const GUI_RECT *Clip, INT32 X, INT32 Y, const UINT8 *Coverage,
                  INT32 W, INT32 H, INT32 Stride, GUI_COLOUR Colour, BOOLEAN BitmapRule) {
  GUI_RECT Cell;
  if (!LimitCell(Surface, Clip, X, Y, W, H, &Cell)) {
    return;
  }
  const GUI_COLOUR Rgb = Colour & 0x00FFFFFF;
  for (INT32 Py = Cell.Top; Py < Cell.Bottom; Py++) {
    const UINT8 *Row = Coverage + (UINTN)(Py - Y) * Stride;
    GUI_COLOUR *D = Surface->Pixels + (UINTN)Py * Surface->Width;
    for (INT32 Px = Cell.Left; Px < Cell.Right; Px++) {
      UINT32 C = Row[Px - X];
      if (C == 0) {
        continue;
      }
      if (C == 255) {
        D[Px] = BitmapRule ? Colour : (Rgb | 0xFF000000);
      } else if (BitmapRule) {
        GUI_COLOUR Old = D[Px];
        GUI_COLOUR Blended = BlendPixel(Old, Colour, C) & 0x00FFFFFF;
        D[Px] = Blended | ((Old >> 24) == 0 ? (C << 24) : (Old & 0xFF000000));
      } else {
        D[Px] = BlendPixel(D[Px], Rgb, C);
      }
    }
  }
}

// One TrueType glyph at the pen (Surface NULL: the pen only moves).
EFI_STATUS RenderTrueTypeGlyph(GUI_IMAGE *Surface, CHAR16 Ch, INT32 *Pen, const TTF_SCALE &Scale,
                               GUI_COLOUR Colour, const GUI_RECT *Clip) {
  GUI_TTF_FACE *Face = &gPrimaryFace;
  UINT32 Glyph = 0;
  if (EFI_ERROR(TtfLookup(Face, Ch, &Glyph)) || Glyph == 0) {
    Face = &gFallbackFace;
    if (EFI_ERROR(TtfLookup(Face, Ch, &Glyph))) {
      return EFI_NOT_FOUND;
    }
    if (Glyph == 0) {
      return EFI_NO_MEDIA;
    }
  }
  GUI_TTF_GLYPH_METRICS M;
  if (EFI_ERROR(TtfGlyphMetrics(Face, Glyph, Scale.X64, Scale.Y64, &M))) {
    return EFI_NO_MAPPING;
  }
  if (Surface != nullptr) {
    // An outside font's glyph may be any size: the coverage buffer bounds it.
    if (EFI_ERROR(TtfRender(Face, Glyph, Scale.X64, Scale.Y64, gGlyphCoverage, GUI_TTF_COVERAGE_BYTES,
                            M.MinWidth, M.MinHeight))) {
      return EFI_ABORTED;
    }
    DrawCoverage(Surface, Clip, Pen[0] + M.LeftSideBearing, Pen[1] + M.YOffset, gGlyphCoverage,
                 M.MinWidth, M.MinHeight, M.MinWidth, Colour, FALSE);
  }
  Pen[0] += M.Advance64 / 64;
  return EFI_SUCCESS;
}

EFI_STATUS MeasureTrueTypeText(const CHAR16 *Text, INT32 Size, INT32 *Out) {
  TTF_SCALE Scale = TrueTypeScale(Size);
  GUI_TTF_LINE_METRICS Line;
  if (EFI_ERROR(TtfLineMetrics(&gPrimaryFace, Scale.Y64, &Line))) {
    Out[0] = Out[1] = 0;
    return EFI_NOT_STARTED;
  }
  INT32 L = (Line.LineGap64 + Line.Ascender64) / 64;
  INT32 Pen[2] = {0, 0}, Width = 0;
  BOOLEAN LineEmpty = TRUE;
  for (const CHAR16 *P = Text; *P != 0; P++) {
    if (*P == u'\n') {
      Pen[1] += L;
      Pen[0] = 0;
      LineEmpty = TRUE;
      continue;
    }
    if (*P == u'\r') {
      continue;
    }
    LineEmpty = FALSE;
    if (*P == u' ') {
      Pen[0] += (Scale.X64 / 64) / 2 + 1;
    } else {
      RenderTrueTypeGlyph(nullptr, *P, Pen, Scale, 0, nullptr);
    }
    Width = Pen[0] > Width ? Pen[0] : Width;
  }
  Out[0] = Width;
  Out[1] = LineEmpty ? Pen[1] : Pen[1] + L;
  return EFI_SUCCESS;
}

// Bitmap text: codes the set treats as control characters are skipped.
BOOLEAN SkippedBitmapChar(const GUI_FONT *Font, CHAR16 Ch) {
  const UINT8 *Table = (const UINT8 *)Font->GlyphTable;
  if (Table == nullptr) {
    return Ch < 33 || Ch > 254;
  }
  UINT16 Face = (UINT16)(Table[6] | Table[7] << 8);
  UINT16 FirstChar = (UINT16)(Table[10] | Table[11] << 8);
  return Face == FACE_CONTROL_RULE ? Ch <= 32 : Ch < FirstChar;
}

// Walks bitmap text: draws when Surface is set, and reports the extent.
VOID WalkBitmapText(GUI_IMAGE *Surface, INT32 X, INT32 Y, const CHAR16 *Text, const GUI_FONT *Font,
                    const GUI_RECT *Clip, INT32 *Extent) {
  VOID *Table = Font->GlyphTable;
  INT32 Size = BitmapTableSize(Table);
  INT32 Px = X, Py = Y, Width = 0, Height = 0;
  BOOLEAN LineEmpty = TRUE;
  const UINT8 *Coverage = nullptr;
  for (const CHAR16 *P = Text; *P != 0; P++) {
    if (*P == u'\n') {
      Px = X;
      Py += Size + Font->Style;
      Height += Size + Font->Style;
      LineEmpty = TRUE;
      continue;
    }
    if (*P == u' ') {
      Px += Table != nullptr ? GetBitmapGlyph(Table, u'!', &Coverage) : 0;
      LineEmpty = FALSE;
    } else if (!SkippedBitmapChar(Font, *P) && Table != nullptr) {
      INT32 Advance = GetBitmapGlyph(Table, *P, &Coverage);
      if (Surface != nullptr && Coverage != nullptr) {
        DrawCoverage(Surface, Clip, Px, Py, Coverage, Advance < Size ? Advance : Size, Size, Size,
                     Font->Colour, TRUE);
      }
      Px += Advance;
      LineEmpty = FALSE;
    }
    Width = Px - X > Width ? Px - X : Width;
  }
  if (Extent != nullptr) {
    Extent[0] = Width;
    Extent[1] = LineEmpty ? Height : Height + Size;
  }
}

// Text painted with the font's fill image: the image stretched over the text's box, its
// alpha taken from the text's coverage.
EFI_STATUS RenderFilledText(GUI_IMAGE *Surface, INT32 X, INT32 Y, const CHAR16 *Text,
                            const GUI_FONT *Font, const GUI_RECT *Clip) {
  INT32 Box[2];
  GUI_FONT Plain = *Font;
  Plain.FillImage = nullptr;
  MeasureTextWithFont(Text, &Plain, Box);
  if (Box[0] <= 0 || Box[1] <= 0 || (UINT64)Box[0] * Box[1] > 0x1000000) {
    return EFI_SUCCESS;
  }
  UINT32 Bytes = (UINT32)Box[0] * (UINT32)Box[1] * 4;
  GUI_IMAGE Fill = {Box[0], Box[1], nullptr, 0, 0, 0, 0};
  GUI_IMAGE Mask = Fill;
  EFI_STATUS Status = AllocateZeroed((VOID **)&Fill.Pixels, Bytes);
  if (!EFI_ERROR(Status)) {
    Status = AllocateZeroed((VOID **)&Mask.Pixels, Bytes);
  }
  if (!EFI_ERROR(Status)) {
    StretchBlit(&Fill, Font->FillImage, 0, 0, Box[0], Box[1], 0, 0, 0, 0, GUI_ROP_COPY, nullptr);
    Status = RenderText(&Mask, 0, 0, Text, &Plain, nullptr);
    for (UINT32 i = 0; i < (UINT32)Box[0] * (UINT32)Box[1]; i++) {
      Fill.Pixels[i] = (Fill.Pixels[i] & 0x00FFFFFF) | (Mask.Pixels[i] & 0xFF000000);
    }
    Blit(Surface, &Fill, X, Y, 0, 0, Box[0], Box[1], GUI_ROP_BLEND, (GUI_RECT *)Clip);
  }
  FreeAndClear((VOID **)&Fill.Pixels);
  FreeAndClear((VOID **)&Mask.Pixels);
  return Status;
}

}  // namespace

EFI_STATUS RenderTrueTypeText(GUI_IMAGE *Surface, INT32 X, INT32 Y, const CHAR16 *Text,
                              INT32 Size, GUI_COLOUR Colour, const GUI_RECT *Clip, INT32 *PenX) {
  TTF_SCALE Scale = TrueTypeScale(Size);
  GUI_TTF_LINE_METRICS Line;
  if (EFI_ERROR(TtfLineMetrics(&gPrimaryFace, Scale.Y64, &Line))) {
    return EFI_NOT_STARTED;
  }
  INT32 Pen[2] = {X, Y + (Line.Ascender64 + Line.Descender64 + Scale.Baseline64) / 64};
  EFI_STATUS Status = EFI_NOT_STARTED;
  for (const CHAR16 *P = Text; *P != 0; P++) {
    switch (*P) {
      case u'\n':
        Pen[1] += (Line.LineGap64 + Line.Ascender64) / 64;
        Pen[0] = X;
        break;
      case u'\r':
        Pen[0] = X;
        break;
      case u' ':
        Pen[0] += (Scale.X64 / 64) / 2;
        break;
      default:
        Status = RenderTrueTypeGlyph(Surface, *P, Pen, Scale, Colour, Clip);
        break;
    }
  }
  if (PenX != nullptr) {
    *PenX = Pen[0];
  }
  return Status;
}

EFI_STATUS EFIAPI RenderText(GUI_IMAGE *Surface, INT32 X, INT32 Y, const CHAR16 *Text,
                             const GUI_FONT *Font, const GUI_RECT *Clip) {
  if (!ImageHasPixels(Surface) || Text == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  GUI_FONT Default;
  if (Font == nullptr) {
    Default = DefaultFont();
    Font = &Default;
  }
  if (Font->FillImage != nullptr && ImageHasPixels(Font->FillImage)) {
    return RenderFilledText(Surface, X, Y, Text, Font, Clip);
  }
  if (TrueTypeActive()) {
    return RenderTrueTypeText(Surface, X, Y, Text, Font->Size, Font->Colour, Clip, nullptr);
  }
  WalkBitmapText(Surface, X, Y, Text, Font, Clip, nullptr);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI MeasureTextWithFont(const CHAR16 *Text, const GUI_FONT *Font, INT32 *Size) {
  if (Text == nullptr || Size == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  GUI_FONT Default;
  if (Font == nullptr) {
    Default = DefaultFont();
    Font = &Default;
  }
  if (TrueTypeActive()) {
    return MeasureTrueTypeText(Text, Font->Size, Size);
  }
  WalkBitmapText(nullptr, 0, 0, Text, Font, nullptr, Size);
  return EFI_SUCCESS;
}

UINTN EFIAPI ResolveText(GUI_TEXT_REF Text, CHAR16 *Buffer, INT32 Length) {
  if (Buffer == nullptr || Length <= 0) {
    return 0;
  }
  Buffer[0] = 0;
  if (Text >= GUI_TEXT_POINTER_MIN) {
    StringCopyN(Buffer, (const CHAR16 *)(UINTN)Text, (UINT32)Length);
  } else {
    GetString((UINT32)Text, Buffer, Length);
  }
  return StringLength(Buffer);
}

EFI_STATUS EFIAPI MeasureTextRef(GUI_TEXT_REF Text, const GUI_FONT *Font, INT32 *Size) {
  CHAR16 Buffer[GUI_TEXT_RESOLVE_CHARS];
  if (ResolveText(Text, Buffer, GUI_TEXT_RESOLVE_CHARS) == 0) {
    return EFI_NOT_FOUND;
  }
  return MeasureTextWithFont(Buffer, Font, Size);
}

EFI_STATUS EFIAPI SetPaintFont(GUI_PAINT_CONTEXT *Pc, UINT32 Reserved, INT32 Size, GUI_COLOUR Colour) {
  if (Pc == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return SelectFont(Reserved, Size, Colour, &Pc->Font);
}

EFI_STATUS EFIAPI SetPaintFontSize(GUI_PAINT_CONTEXT *Pc, INT32 Size) {
  return Pc == nullptr ? EFI_INVALID_PARAMETER : SetPaintFont(Pc, 0, Size, Pc->Font.Colour);
}

EFI_STATUS EFIAPI SetPaintFontColour(GUI_PAINT_CONTEXT *Pc, GUI_COLOUR Colour) {
  return Pc == nullptr ? EFI_INVALID_PARAMETER : SetPaintFont(Pc, 0, Pc->Font.Size, Colour);
}

EFI_STATUS EFIAPI DrawText(GUI_PAINT_CONTEXT *Pc, INT32 X, INT32 Y, const CHAR16 *Text) {
  if (Pc == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  INT32 P[2];
  ClientToScreen(Pc->Window, X, Y, P);
  return RenderText(Pc->Surface, P[0], P[1], Text, &Pc->Font, &Pc->Clip);
}

EFI_STATUS EFIAPI DrawTextId(GUI_PAINT_CONTEXT *Pc, INT32 X, INT32 Y, GUI_TEXT_REF Text) {
  CHAR16 Buffer[GUI_TEXT_RESOLVE_CHARS];
  if (ResolveText(Text, Buffer, GUI_TEXT_RESOLVE_CHARS) == 0) {
    return EFI_NOT_FOUND;
  }
  return DrawText(Pc, X, Y, Buffer);
}

EFI_STATUS EFIAPI DrawTextClipped(GUI_PAINT_CONTEXT *Pc, INT32 X, INT32 Y, GUI_TEXT_REF Text,
                                  const GUI_RECT *Rect) {
  if (Pc == nullptr || Rect == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  CHAR16 Buffer[GUI_TEXT_RESOLVE_CHARS];
  if (ResolveText(Text, Buffer, GUI_TEXT_RESOLVE_CHARS) == 0) {
    return EFI_NOT_FOUND;
  }
  GUI_RECT Screen, Clip;
  ClientRectToScreen(Pc->Window, Rect, &Screen);
  if (!LimitCell(Pc->Surface, &Pc->Clip, Screen.Left, Screen.Top, Screen.Right - Screen.Left,
                 Screen.Bottom - Screen.Top, &Clip)) {
    return GUI_STATUS_CLIPPED;
  }
  INT32 P[2];
  ClientToScreen(Pc->Window, X, Y, P);
  return RenderText(Pc->Surface, P[0], P[1], Buffer, &Pc->Font, &Clip);
}

EFI_STATUS EFIAPI MeasureText(GUI_PAINT_CONTEXT *Pc, const CHAR16 *Text, INT32 *Size) {
  return Pc == nullptr ? EFI_INVALID_PARAMETER : MeasureTextWithFont(Text, &Pc->Font, Size);
}

EFI_STATUS EFIAPI MeasureTextId(GUI_PAINT_CONTEXT *Pc, GUI_TEXT_REF Text, INT32 *Size) {
  return Pc == nullptr ? EFI_INVALID_PARAMETER : MeasureTextRef(Text, &Pc->Font, Size);
}

namespace {

// GUI_MSG_SET_FONT: face word Param3, size Param1, colour Param2 into the window's font.
UINT64 SelectWindowFontMessage(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = Message->Window != nullptr ? Message->Window : gRootWindow;
  if (Window == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  return SelectFont((UINT32)Message->Param3, (INT32)Message->Param1, (GUI_COLOUR)Message->Param2, &Window->Font);
}

}  // namespace

// The toolkit core's font calls.
VOID LoadFonts() {
  gGuiSeams.SelectFont = SelectWindowFontMessage;
  if (!EFI_ERROR(LoadFontSystem())) {
    // The 96-pixel masters of the digits and signs, made ahead of use.
    GUI_FONT Font;
    INT32 Size[2];
    SelectFont(0, GUI_FONT_SIZE_MAX, 0, &Font);
    MeasureTextWithFont(u"0123456789+-.:", &Font, Size);
  }
}

VOID UnloadFonts() {
  gGuiSeams.SelectFont = nullptr;
  UnloadFontSystem();
}

VOID SelectWindowFont(GUI_FONT *Font) {
  SelectFont(0, ScaleY(DEFAULT_SIZE), GetThemeColour(DEFAULT_COLOUR_INDEX, 0, 0, 0), Font);
}

INT32 MeasureTextWidth(const CHAR16 *Text, UINTN Length, const GUI_FONT *Font) {
  CHAR16 Buffer[GUI_TEXT_RESOLVE_CHARS];
  UINTN N = Length < GUI_TEXT_RESOLVE_CHARS - 1 ? Length : GUI_TEXT_RESOLVE_CHARS - 1;
  CopyMem(Buffer, Text, N * sizeof(CHAR16));
  Buffer[N] = 0;
  INT32 Size[2] = {0, 0};
  MeasureTextWithFont(Buffer, Font, Size);
  return Size[0];
}

UINTN ResolveTextId(UINT32 Id, CHAR16 *Buffer, INT32 Length) { return ResolveText(Id, Buffer, Length); }

}  // namespace setup_gui

#include "toolkit/screen.h"

#include "library/base_memory.h"
#include "toolkit/clock.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/gui_image.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/utility_rect.h"
#include "toolkit/window.h"

namespace setup_gui {

GUI_IMAGE *&gPaintSurface = gToolkitState.PaintSurface;
GUI_IMAGE *&gFrameImage = gToolkitState.FrameImage;
GUI_IMAGE *&gCursorSaveImage = gToolkitState.CursorSaveImage;
UINT32 &gWorstFlushMs = gToolkitState.WorstFlushMs;
UINT64 &gScreenArea = gToolkitState.ScreenArea;

namespace {

constexpr UINT64 STATISTICS_SCREENS = 8;
constexpr UINT64 STATISTICS_FLUSHES = 64;
constexpr UINT64 WORST_FLUSH_LIMIT_MS = 200;

UINT64 &mFlushTimeUs = gToolkitState.FlushTimeUs;
UINT64 &mFlushArea = gToolkitState.FlushArea;
UINT64 &mFlushCount = gToolkitState.FlushCount;
UINT64 &mLongestFlushUs = gToolkitState.LongestFlushUs;

VOID CopyRows(GUI_IMAGE *To, const GUI_IMAGE *From, const GUI_RECT &R) {
  UINTN Bytes = (UINTN)(R.Right - R.Left) * sizeof(GUI_COLOUR);
  for (INT32 Y = R.Top; Y < R.Bottom; Y++) {
    UINTN Offset = (UINTN)Y * (UINTN)From->Width + (UINTN)R.Left;
    CopyMem(To->Pixels + Offset, From->Pixels + Offset, Bytes);
  }
}

// Blends the cursor image over the frame at Rect (straight alpha).
VOID BlendCursor(const GUI_IMAGE *Cursor, const GUI_RECT &Rect, const GUI_RECT &Clip) {
  GUI_RECT R;
  if (!IntersectRect(&Rect, &Clip, &R)) {
    return;
  }
  for (INT32 Y = R.Top; Y < R.Bottom; Y++) {
    for (INT32 X = R.Left; X < R.Right; X++) {
      INT32 Cx = X - Rect.Left;
      INT32 Cy = Y - Rect.Top;
      if (Cx >= Cursor->Width || Cy >= Cursor->Height) {
        continue;
      }
      GUI_COLOUR Src = Cursor->Pixels[(UINTN)Cy * Cursor->Width + Cx];
      GUI_COLOUR &Dst = gFrameImage->Pixels[(UINTN)Y * gFrameImage->Width + X];
      UINT32 A = Src >> 24;
      GUI_COLOUR Out = 0;
      for (UINT32 Shift = 0; Shift < 24; Shift += 8) {
        UINT32 S = (Src >> Shift) & 0xFF;
        UINT32 D = (Dst >> Shift) & 0xFF;
        Out |= ((S * A + D * (255 - A)) / 255) << Shift;
      }
      Dst = Out | (Dst & 0xFF000000);
    }
  }
}

}  // namespace

EFI_STATUS CreateScreenBuffers() {
  FreeScreenBuffers();
  INT32 Width = (INT32)ScreenWidth(gCurrentScreenSize);
  INT32 Height = (INT32)ScreenHeight(gCurrentScreenSize);
  if (EFI_ERROR(CreateImage(Width, Height, &gPaintSurface)) ||
      EFI_ERROR(CreateImage(Width, Height, &gFrameImage)) ||
      EFI_ERROR(CreateImage(Width, Height, &gCursorSaveImage))) {
    FreeScreenBuffers();
    return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}

VOID FreeScreenBuffers() {
  DestroyImage(&gPaintSurface);
  DestroyImage(&gFrameImage);
  DestroyImage(&gCursorSaveImage);
}

GUI_RECT ScreenBounds() {
  GUI_RECT Image = {0, 0, gFrameImage ? gFrameImage->Width : 0, gFrameImage ? gFrameImage->Height : 0};
  if (gRootWindow == nullptr) {
    return Image;
  }
  GUI_RECT R;
  IntersectRect(&gRootWindow->Rect, &Image, &R);
  return R;
}

VOID CopySurfaceToFrame(const GUI_RECT *Rect) {
  if (gPaintSurface == nullptr || gFrameImage == nullptr) {
    return;
  }
  GUI_RECT Whole = {0, 0, gFrameImage->Width, gFrameImage->Height};
  if (Rect == nullptr) {
    CopyRows(gFrameImage, gPaintSurface, Whole);
    return;
  }
  GUI_RECT Bounds = ScreenBounds();
  GUI_RECT R;
  if (IntersectRect(Rect, &Bounds, &R)) {
    CopyRows(gFrameImage, gPaintSurface, R);
  }
}

EFI_STATUS BltFrameRect(const GUI_RECT &R) {
  EFI_GRAPHICS_OUTPUT_PROTOCOL_BLT Blt = DisplayBlt();
  if (Blt == nullptr || gFrameImage == nullptr) {
    return EFI_NOT_READY;
  }
  return Blt(gGraphicsOutput, (EFI_GRAPHICS_OUTPUT_BLT_PIXEL *)gFrameImage->Pixels,
             EfiBltBufferToVideo, (UINTN)R.Left, (UINTN)R.Top, (UINTN)R.Left, (UINTN)R.Top,
             (UINTN)(R.Right - R.Left), (UINTN)(R.Bottom - R.Top),
             (UINTN)gFrameImage->Width * sizeof(GUI_COLOUR));
}

EFI_STATUS FlushToScreen(const GUI_RECT *Rect) {
  if (Rect == nullptr || gFrameImage == nullptr || gCursorSaveImage == nullptr) {
    return EFI_NOT_READY;
  }
  GUI_RECT Bounds = ScreenBounds();
  GUI_RECT R;
  if (!IntersectRect(Rect, &Bounds, &R)) {
    return EFI_SUCCESS;
  }
  GUI_RECT CursorRect = {};
  const GUI_IMAGE *Cursor = nullptr;
  BOOLEAN DrawCursor = GetCursorOverlay(&CursorRect, &Cursor) && Cursor != nullptr &&
                       IntersectRect(&CursorRect, &R, nullptr);
  GUI_RECT Saved = {};
  if (DrawCursor) {
    GUI_RECT Both;
    UnionRect(&R, &CursorRect, &Both);
    IntersectRect(&Both, &Bounds, &R);
    IntersectRect(&CursorRect, &Bounds, &Saved);
    CopyRows(gCursorSaveImage, gFrameImage, Saved);
    BlendCursor(Cursor, CursorRect, Bounds);
  }
  UINT64 Start = GetMicroseconds();
  EFI_STATUS Status = BltFrameRect(R);
  RecordFlushStatistics(&R, GetMicroseconds() - Start);
  if (DrawCursor) {
    CopyRows(gFrameImage, gCursorSaveImage, Saved);  // the frame never keeps the cursor
  }
  return Status;
}

VOID RecordFlushStatistics(const GUI_RECT *Rect, UINT64 DurationUs) {
  mFlushTimeUs += DurationUs;
  mFlushArea += Rect ? (UINT64)RectArea(*Rect) : 0;
  mFlushCount++;
  if (DurationUs > mLongestFlushUs) {
    mLongestFlushUs = DurationUs;
  }
}

VOID UpdateFlushStatistics() {
  if (mFlushTimeUs == 0) {
    return;
  }
  if (mFlushArea <= STATISTICS_SCREENS * gScreenArea && mFlushCount <= STATISTICS_FLUSHES) {
    return;
  }
  UINT64 LongestMs = mLongestFlushUs / 1000;
  if (LongestMs < WORST_FLUSH_LIMIT_MS && LongestMs > gWorstFlushMs) {
    gWorstFlushMs = (UINT32)LongestMs;
  }
  ResetFlushStatistics();
}

VOID ResetFlushStatistics() {
  mFlushTimeUs = 0;
  mFlushArea = 0;
  mFlushCount = 0;
  mLongestFlushUs = 0;
}

}  // namespace setup_gui

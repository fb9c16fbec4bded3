/*
 * Sets the display mode nearest to a wanted size, collects the resolutions on offer and rescales
 * the windows after a change. SetBestGraphicsMode has to come first, because it records the new
 * screen size. RescaleWindowTree then carries the windows from the size they were last laid out
 * for to the current one and moves the layout size along. All of this state sits in gToolkitState
 * and is reached through references.
 */
#include "toolkit/graphics_mode.h"

#include "library/memory_allocation.h"
#include "library/uefi_lib.h"
#include "toolkit/console_takeover.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit/toolkit_state.h"
#include "toolkit/utility_memory.h"
#include "toolkit/utility_scale.h"
#include "toolkit/window.h"

namespace setup_gui {

EFI_GRAPHICS_OUTPUT_PROTOCOL *&gGraphicsOutput = gToolkitState.GraphicsOutput;
GUI_RESOLUTION *&gResolutionList = gToolkitState.ResolutionList;
UINT32 &gResolutionCount = gToolkitState.ResolutionCount;
UINT64 &gPreviousScreenSize = gToolkitState.PreviousScreenSize;
UINT64 &gCurrentScreenSize = gToolkitState.CurrentScreenSize;
BOOLEAN &gWideScreen = gToolkitState.WideScreen;

namespace {

constexpr UINT32 FALLBACK_WIDTH = 1024;
constexpr UINT32 FALLBACK_HEIGHT = 768;
constexpr UINT32 LIST_MAX_WIDTH = 3840;
constexpr UINT32 LIST_MAX_HEIGHT = 2160;

UINT32 &mResolutionCapacity = gToolkitState.ResolutionCapacity;
// The size the windows were last laid out for. Rescaling goes from here, not from the
// previous mode: a mode set and set back (leaving the setup program and coming back)
// must not scale the windows twice.
UINT64 &mLayoutScreenSize = gToolkitState.LayoutScreenSize;

UINT32 Distance(UINT32 A, UINT32 B) { return A > B ? A - B : B - A; }

VOID RememberResolution(UINT32 Width, UINT32 Height) {
  // One side reaching its minimum is enough: 1280 by 720 is kept, 800 by 600 is not.
  if (!(Width >= 1024 || Height >= 768) || Width > LIST_MAX_WIDTH || Height > LIST_MAX_HEIGHT) {
    return;
  }
  for (UINT32 Index = 0; Index < gResolutionCount; Index++) {
    if (gResolutionList[Index].Width == Width && gResolutionList[Index].Height == Height) {
      return;
    }
  }
  if (gResolutionCount == mResolutionCapacity) {
    GUI_RESOLUTION *List = nullptr;
    UINT32 Capacity = mResolutionCapacity + GUI_RESOLUTION_STEP;
    // The new block is allocated and filled before the old one is freed, so a failure loses this
    // one entry and leaves the list intact.
    if (EFI_ERROR(AllocateZeroed((VOID **)&List, Capacity * sizeof(GUI_RESOLUTION)))) {
      return;
    }
    for (UINT32 Index = 0; Index < gResolutionCount; Index++) {
      List[Index] = gResolutionList[Index];
    }
    FreeAndClear((VOID **)&gResolutionList);
    gResolutionList = List;
    mResolutionCapacity = Capacity;
  }
  gResolutionList[gResolutionCount++] = {Width, Height};
}

// Multiplies in 64 bits before dividing, which keeps precision; the fraction is dropped, so 100
// scaled from 1024 to 1920 gives 187.
INT32 ScaleBy(INT32 Value, UINT32 Numerator, UINT32 Denominator) {
  return (INT32)((INT64)Value * Numerator / Denominator);
}

VOID RescaleDescendants(GUI_WINDOW *Window) {
  for (GUI_WINDOW *Child = Window->FirstChild; Child != nullptr; Child = Child->Next) {
    RescaleWindowRect(Child);
    RescaleDescendants(Child);
  }
}

}  // namespace

EFI_STATUS EFIAPI SetBestGraphicsMode(UINT64 Wanted) {
  CONSOLE_REAL_GRAPHICS RealGraphics;
  gGraphicsOutput = LocateGraphicsOutput();
  UINT32 WantedWidth = ScreenWidth(Wanted);
  UINT32 WantedHeight = ScreenHeight(Wanted);
  EFI_STATUS Status = EFI_NOT_FOUND;
  UINT32 Best = 0;
  UINT64 BestScore = ~(UINT64)0;
  UINT32 BestWidth = FALLBACK_WIDTH;
  UINT32 BestHeight = FALLBACK_HEIGHT;
  if (gGraphicsOutput != nullptr && gGraphicsOutput->Mode != nullptr) {
    for (UINT32 Mode = 0; Mode < gGraphicsOutput->Mode->MaxMode; Mode++) {
      UINTN InfoSize = 0;
      EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *Info = nullptr;
      if (EFI_ERROR(gGraphicsOutput->QueryMode(gGraphicsOutput, Mode, &InfoSize, &Info)) ||
          Info == nullptr) {
        continue;
      }
      UINT32 Width = Info->HorizontalResolution;
      UINT32 Height = Info->VerticalResolution;
      // QueryMode allocates this record for its caller, so it is freed as soon as the size is
      // copied.
      FreePool(Info);
      // For a wanted 1920 by 1080, a mode of 1920 by 1200 scores 120 and one of 1680 by 1050
      // scores 270, so the first wins. On a tie the lower mode number stays.
      UINT64 Score = (UINT64)Distance(Height, WantedHeight) + Distance(Width, WantedWidth);
      if (Score < BestScore) {
        BestScore = Score;
        Best = Mode;
        BestWidth = Width;
        BestHeight = Height;
      }
      RememberResolution(Width, Height);
    }
  }
  // An untouched score means no mode could be queried; the status stays EFI_NOT_FOUND and 1024 by
  // 768 is assumed.
  if (BestScore != ~(UINT64)0) {
    Status = gGraphicsOutput->SetMode(gGraphicsOutput, Best);
  } else {
    BestWidth = FALLBACK_WIDTH;
    BestHeight = FALLBACK_HEIGHT;
  }
  gPreviousScreenSize = gCurrentScreenSize;
  gCurrentScreenSize = MakeScreenSize(BestWidth, BestHeight);
  // The first mode set becomes the layout size, so there is nothing to rescale yet.
  if (mLayoutScreenSize == 0) {
    mLayoutScreenSize = gCurrentScreenSize;
  }
  gWideScreen = BestWidth != 0 && (UINT64)BestHeight * 16 / BestWidth <= 10;
  // Cached scale results belong to the old screen size.
  ClearScaleCache();
  return Status;
}

EFI_STATUS RescaleWindowRect(GUI_WINDOW *Window) {
  if (Window == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  UINT32 FromWidth = ScreenWidth(mLayoutScreenSize);
  UINT32 FromHeight = ScreenHeight(mLayoutScreenSize);
  UINT32 ToWidth = ScreenWidth(gCurrentScreenSize);
  UINT32 ToHeight = ScreenHeight(gCurrentScreenSize);
  if (FromWidth == 0 || FromHeight == 0 || ToWidth == 0 || ToHeight == 0) {
    return EFI_NOT_READY;
  }
  // R refers to the window's live rectangle, so position and size are both worked out before
  // SetWindowPos changes it.
  const GUI_RECT &R = Window->Rect;
  INT32 Position[2] = {ScaleBy(R.Left, ToWidth, FromWidth), ScaleBy(R.Top, ToHeight, FromHeight)};
  INT32 Size[2] = {ScaleBy(R.Right - R.Left, ToWidth, FromWidth),
                   ScaleBy(R.Bottom - R.Top, ToHeight, FromHeight)};
  return SetWindowPos(Window, nullptr, Position, Size);
}

EFI_STATUS RescaleWindowTree() {
  if (mLayoutScreenSize == gCurrentScreenSize) {
    return EFI_ALREADY_STARTED;
  }
  if (gRootWindow != nullptr && mLayoutScreenSize != 0) {
    INT32 Position[2] = {0, 0};
    INT32 Size[2] = {(INT32)ScreenWidth(gCurrentScreenSize), (INT32)ScreenHeight(gCurrentScreenSize)};
    // The descendants are scaled while the layout size still holds the old value. The root gets
    // the exact screen size instead, free of rounding.
    RescaleDescendants(gRootWindow);
    SetWindowPos(gRootWindow, nullptr, Position, Size);
  }
  mLayoutScreenSize = gCurrentScreenSize;
  return EFI_SUCCESS;
}

// With the layout size back at 0, the next SetBestGraphicsMode starts afresh and takes its own
// size as the layout size.
VOID ForgetGraphicsMode() {
  FreeAndClear((VOID **)&gResolutionList);
  gResolutionCount = 0;
  mResolutionCapacity = 0;
  mLayoutScreenSize = 0;
  gGraphicsOutput = nullptr;
}

}  // namespace setup_gui

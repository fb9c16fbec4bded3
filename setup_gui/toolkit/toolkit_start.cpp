#include "toolkit/toolkit_start.h"

#include "toolkit/clock.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/keyboard.h"
#include "toolkit/message_loop.h"
#include "toolkit/message_queue.h"
#include "toolkit/paint.h"
#include "toolkit/pointer.h"
#include "toolkit/raster_blit_path.h"
#include "toolkit/region.h"
#include "toolkit/screen.h"
#include "toolkit/theme.h"
#include "toolkit/timer.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit/window.h"

namespace setup_gui {
namespace {

constexpr UINT32 START_MODE_NO_COMPANION = 1;

EFI_STATUS Fail(EFI_STATUS Status) {
  ShutdownToolkit();
  return Status;
}

}  // namespace

EFI_STATUS EFIAPI InitializeToolkit() {
  SelectBlendPath();
  ClearWindowPointers();
  ResetPointerState();
  ShowMouseCursor(TRUE);
  EFI_STATUS Status = SetBestGraphicsMode(MakeScreenSize(1920, 1080));
  if (EFI_ERROR(Status)) {
    return Fail(Status);
  }
  Status = AllocateSkinTable();
  if (EFI_ERROR(Status)) {
    return Fail(Status);
  }
  SelectThemePlugins(HostThemeId());
  InitThemeImageSlices();
  Status = CreateScreenBuffers();
  if (EFI_ERROR(Status)) {
    return Fail(Status);
  }
  Status = AllocateMessageQueues();
  if (!EFI_ERROR(Status)) {
    Status = AllocateTimers();
  }
  if (!EFI_ERROR(Status)) {
    Status = AllocateRegionPool();
  }
  if (EFI_ERROR(Status)) {
    return Fail(Status);
  }
  if (GetStartMode() != START_MODE_NO_COMPANION) {
    LocateCompanionHooks();
  }
  ResetClock();
  ResetMessageLoops();
  Status = StartClockTimer();
  if (EFI_ERROR(Status)) {
    return Fail(Status);
  }
  Status = AllocateWindowPool();
  if (EFI_ERROR(Status)) {
    return Fail(Status);
  }
  LoadFonts();
  InitPointer();
  InitKeyboard();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI ShutdownToolkit() {
  gRootWindow = nullptr;
  NotifyThemePluginsStop();
  ForgetThemePlugins();
  FreeWindowPool();
  StopClockTimer();
  UnloadFonts();
  FreeMessageQueues();
  FreeTimers();
  FreeRegionPool();
  FreeScreenBuffers();
  FreePaintContexts();
  FreeSkinTable();
  StopPointers();
  ForgetKeyboard();
  ForgetGraphicsMode();
  return EFI_SUCCESS;
}

}  // namespace setup_gui

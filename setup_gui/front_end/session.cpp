/*
 * Runs the life of the setup GUI. Start swaps tables with the engine, binds a graphics output,
 * loads the settings and builds the window layers; stop undoes this and also cleans up after a
 * start that failed halfway. Between them RunInsideHost calls RunMainLoop again and again and
 * turns the status it returns into flags on the engine's page list and commands to the engine. The
 * state sits in gFrontEndState and is reached through reference names, so what the mode switch or
 * a window sets, such as gAdvancedEntered or gExitCode, is picked up by the next pass of the loop.
 */
#include "front_end/session.h"

#include "front_end/engine_popups.h"
#include "front_end/favorites.h"
#include "front_end/front_end_state.h"
#include "front_end/host_bridge.h"
#include "front_end/journal.h"
#include "front_end/page_features.h"
#include "front_end/settings.h"
#include "front_end/value_popups.h"
#include "front_end/value_rows.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/io.h"
#include "library/memory_allocation.h"
#include "library/uefi_lib.h"
#include "setup_companion/companion_page_protocol.h"
#include "setup_gui/gui_message.h"
#include "setup_gui/gui_status.h"
#include "toolkit/clock.h"
#include "toolkit/console_takeover.h"
#include "toolkit/focus.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/message.h"
#include "toolkit/message_loop.h"
#include "toolkit/own_strings.h"
#include "toolkit/paint.h"
#include "toolkit/pointer.h"
#include "toolkit/screen.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit/toolkit_start.h"
#include "toolkit/utility_scale.h"
#include "toolkit/utility_table.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"
#include "uefi/dxe_services.h"
#include "uefi/protocols/cpu_arch.h"
#include "uefi/system_table.h"

namespace setup_gui {

// These names are references into gFrontEndState, not variables of their own: a write through
// either name is seen through the other.
INT32 &gStartMode = gFrontEndState.StartMode;
VOID *&gCompanionPage = gFrontEndState.CompanionPage;
GUI_WINDOW *&gAdvancedFrame = gFrontEndState.AdvancedFrame;
GUI_WINDOW *&gEasyModePage = gFrontEndState.EasyModePage;
INT32 &gExitCode = gFrontEndState.ExitCode;
BOOLEAN &gAdvancedEntered = gFrontEndState.AdvancedEntered;
UINT32 &gModeSwitchTime = gFrontEndState.ModeSwitchTime;
INT32 (&gScreenParameters)[5] = gFrontEndState.ScreenParameters;
UINT32 &gSavedGopMode = gFrontEndState.SavedGopMode;
EFI_GRAPHICS_OUTPUT_PROTOCOL *&gSessionGraphicsOutput = gFrontEndState.SessionGraphicsOutput;
BOOLEAN &gGuiLeft = gFrontEndState.GuiLeft;
BOOLEAN &gGuiEntered = gFrontEndState.GuiEntered;

namespace {

// The values in force until the engine answers the screen parameter request; StopSetupSession puts
// them back so that a later start does not inherit the last engine's answer.
constexpr INT32 DEFAULT_SCREEN_PARAMETERS[5] = {127, 33, 3, 0, 0};
// The port and width are used as a pair when the companion hook is absent or reports no timer.
constexpr UINT16 DEFAULT_PM_TIMER_PORT = 0x808;
constexpr UINT8 DEFAULT_PM_TIMER_WIDTH = 24;
constexpr INT32 START_MODE_NORMAL = 0;
constexpr INT32 START_MODE_NO_COMPANION_HOOKS = 1;
constexpr UINT32 MODE_SWITCH_DEBOUNCE_MS = 100;
constexpr UINT32 ROOT_STYLE = 0;
constexpr UINT32 ADVANCED_FRAME_STYLE = GUI_WINDOW_FLAG_VISIBLE | GUI_WINDOW_FLAG_FOCUSABLE;
constexpr UINT32 EASY_PAGE_STYLE = GUI_WINDOW_FLAG_VISIBLE;
constexpr UINT32 DESIGN_WIDTH = 1920;
constexpr UINT32 DESIGN_HEIGHT = 1080;
constexpr UINT16 YEAR_MIN = 1998;
constexpr UINT16 YEAR_MAX = 2100;

// What readers of Mode->Info see when no real output was found: one mode of 1920 x 1080, so size
// queries and layout still get usable numbers.
EFI_GRAPHICS_OUTPUT_MODE_INFORMATION mNullModeInfo = {
    0, DESIGN_WIDTH, DESIGN_HEIGHT, PixelRedGreenBlueReserved8BitPerColor, {}, DESIGN_WIDTH};
EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE mNullMode = {
    1, 0, &mNullModeInfo, sizeof(mNullModeInfo), 0x800000000000ull, 0x7E9000};

// Info is a pool copy because the caller frees it, as SetScreenSize does; handing out
// mNullModeInfo itself would make that free hit static data.
EFI_STATUS EFIAPI NullQueryMode(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 ModeNumber,
                                UINTN *SizeOfInfo, EFI_GRAPHICS_OUTPUT_MODE_INFORMATION **Info) {
  if (ModeNumber != 0 || SizeOfInfo == NULL || Info == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *Copy =
      (EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *)AllocateCopyPool(sizeof(mNullModeInfo),
                                                               &mNullModeInfo);
  if (Copy == NULL) {
    return EFI_OUT_OF_RESOURCES;
  }
  *SizeOfInfo = sizeof(mNullModeInfo);
  *Info = Copy;
  return EFI_SUCCESS;
}

// Accepts any mode number and leaves mNullMode as it is, so the reported mode stays 0.
EFI_STATUS EFIAPI NullSetMode(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 ModeNumber) {
  return EFI_SUCCESS;
}

// Reports success without touching Buffer: a caller that reads the screen back finds its buffer
// unchanged.
EFI_STATUS EFIAPI NullBlt(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, EFI_GRAPHICS_OUTPUT_BLT_PIXEL *Buffer,
                          EFI_GRAPHICS_OUTPUT_BLT_OPERATION Operation, UINTN SourceX, UINTN SourceY,
                          UINTN DestinationX, UINTN DestinationY, UINTN Width, UINTN Height,
                          UINTN Delta) {
  return EFI_SUCCESS;
}

// One stack serves all nesting levels of RunInsideHost; mDrawDepth is the index of the next free
// entry.
SAVED_DRAW *&mDrawStack = gFrontEndState.DrawStack;
UINTN &mDrawDepth = gFrontEndState.DrawDepth;
UINTN &mHostRunNesting = gFrontEndState.HostRunNesting;

VOID **DrawMember(VOID *Object) {
  return (VOID **)((UINT8 *)Object + SETUP_CONTROL_CLASS_DRAW_OFFSET);
}

// Pushes the draw members of the engine's control classes; stops when the stack is full
// (the rest keep their own member). Returns how many it pushed.
UINTN SwapEngineDraws() {
  // Allocated on the first push. If that fails nothing is swapped and 0 is returned, so the
  // matching RestoreEngineDraws pops nothing.
  if (mDrawStack == NULL) {
    mDrawStack = (SAVED_DRAW *)AllocateZeroPool(SETUP_DRAW_STACK_SIZE * sizeof(SAVED_DRAW));
    if (mDrawStack == NULL) {
      return 0;
    }
  }
  UINTN Pushed = 0;
  for (UINTN i = 0; i < SETUP_CONTROL_CLASS_COUNT && mDrawDepth < SETUP_DRAW_STACK_SIZE; i++) {
    VOID *Object = gHostControlClasses[i];
    if (Object == NULL) {
      continue;
    }
    // The old member is saved before it is replaced. In a nested run the saved value is already
    // PrefetchRowStrings: with ten objects the outer run fills entries 0 to 9 and the inner one 10
    // to 19, the inner restore puts PrefetchRowStrings back, and the outer restore brings back the
    // engine's own function.
    mDrawStack[mDrawDepth].Object = Object;
    mDrawStack[mDrawDepth].Draw = *DrawMember(Object);
    mDrawDepth++;
    Pushed++;
    *DrawMember(Object) = (VOID *)PrefetchRowStrings;
  }
  return Pushed;
}

// Pops in reverse order of the pushes. Count must be what the matching SwapEngineDraws returned,
// otherwise an inner run would undo entries of the outer one. The stack is freed once it is empty,
// also when nothing had been pushed.
VOID RestoreEngineDraws(UINTN Count) {
  while (Count-- > 0 && mDrawDepth > 0) {
    mDrawDepth--;
    *DrawMember(mDrawStack[mDrawDepth].Object) = mDrawStack[mDrawDepth].Draw;
  }
  if (mDrawDepth == 0 && mDrawStack != NULL) {
    FreePool(mDrawStack);
    mDrawStack = NULL;
  }
}

// Without the engine's services nothing is sent and EFI_UNSUPPORTED comes back; RunInsideHost
// ignores this result and leaves its loop all the same.
UINTN SendCommand(UINTN Command, UINTN Argument) {
  if (gHostServices == NULL || gHostServices->HostSendCommand == NULL) {
    return EFI_UNSUPPORTED;
  }
  return gHostServices->HostSendCommand(Command, Argument);
}

VOID PrepareHostExit() {
  if (gControlOps != NULL && gControlOps->EnginePrepareExit != NULL) {
    gControlOps->EnginePrepareExit(0);
  }
}

// Start-exchange step: PM timer, host tables, screen parameters. EFI_NOT_READY when the
// engine gave no callback or left the table exchange unanswered: nothing works without
// its services.
EFI_STATUS ExchangeHostTables(SETUP_HOST_CALLBACK Callback) {
  // Port and width are replaced together, and only when the hook reports success, so a default
  // port is never paired with a reported width.
  UINT16 Port = DEFAULT_PM_TIMER_PORT;
  UINT8 Width = DEFAULT_PM_TIMER_WIDTH;
  if (gCompanionHook != NULL && gCompanionHook->GetPmTimerInfo != NULL) {
    UINT32 HookPort = 0;
    UINT32 HookWidth = 0;
    if (gCompanionHook->GetPmTimerInfo(&HookPort, &HookWidth)) {
      Port = (UINT16)HookPort;
      Width = (UINT8)HookWidth;
    }
  }
  SetClockSource(Port, Width);
  if (Callback == NULL) {
    return EFI_NOT_READY;
  }
  // Set before the request and taken back when the answer is unusable, since other code, such as
  // LoadDefaultFavorites, takes a non-NULL callback as the sign that an engine is there.
  gHostCallback = Callback;
  GUI_MESSAGE Answer;
  UINT64 Result =
      SendHostRequest(SETUP_REQUEST_EXCHANGE_TABLES, (UINT64)(UINTN)&gGuiUtilityTable,
                      (UINT64)(UINTN)gSetupHookTable, (UINT64)(UINTN)gCompanionPage, &Answer);
  // A zero result is not enough: Param2 carries the address of the service table, which becomes
  // gHostServices below.
  if (Result != 0 || Answer.Param2 == 0) {
    gHostCallback = NULL;
    return EFI_NOT_READY;
  }
  // A set bit turns the mirror off. This has to be known before LoadSettings, which may fall back
  // to the mirrored record.
  gSettingsMirrorEnabled = ((UINT32)Answer.Param1 & SETUP_EXCHANGE_NO_SETTINGS_MIRROR) == 0;
  gHostServices = (SETUP_HOST_SERVICES *)(UINTN)Answer.Param2;
  ImportHostBindings();
  // Optional: without an answer the parameters keep their present values and the start goes on.
  // The fifth value travels in the answer's Found field.
  if (SendHostRequest(SETUP_REQUEST_SCREEN_PARAMETERS, 0, 0, 0, &Answer) == 0) {
    gScreenParameters[0] = (INT32)Answer.Param1;
    gScreenParameters[1] = (INT32)Answer.Param2;
    gScreenParameters[2] = (INT32)Answer.Param3;
    gScreenParameters[3] = (INT32)Answer.Param4;
    gScreenParameters[4] = (INT32)Answer.Found;
  }
  return EFI_SUCCESS;
}

// Tries the engine's own output first, then a located one, then the null output, so
// gSessionGraphicsOutput is not NULL afterwards and the result is EFI_SUCCESS. An output that is
// already bound is kept, together with its saved mode.
EFI_STATUS BindGraphicsOutput() {
  if (gSessionGraphicsOutput != NULL) {
    return EFI_SUCCESS;
  }
  EFI_GRAPHICS_OUTPUT_PROTOCOL *Gop = NULL;
  if (gHostServices != NULL && gHostServices->HostGetTable != NULL &&
      !EFI_ERROR(gHostServices->HostGetTable(SETUP_TABLE_GRAPHICS_OUTPUT, (VOID **)&Gop)) &&
      Gop != NULL) {
    gSessionGraphicsOutput = Gop;
  } else {
    gSessionGraphicsOutput = LocateGraphicsOutput();
    if (gSessionGraphicsOutput == NULL) {
      gSessionGraphicsOutput = &gNullGraphicsOutput;
    }
  }
  // Remembered before the toolkit starts, so that StopSetupSession can return to the mode the
  // engine was using.
  gSavedGopMode = gSessionGraphicsOutput->Mode != NULL ? gSessionGraphicsOutput->Mode->Mode : 0;
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS SetFrameBufferWriteCombining() {
  EFI_GRAPHICS_OUTPUT_PROTOCOL *Gop = gSessionGraphicsOutput;
  // The null output has to be recognised by its address: its made-up frame buffer base and size
  // are not zero, so the other tests would let it through.
  if (Gop == NULL || Gop == &gNullGraphicsOutput || Gop->Mode == NULL ||
      Gop->Mode->FrameBufferBase == 0 || Gop->Mode->FrameBufferSize == 0) {
    return EFI_UNSUPPORTED;
  }
  EFI_PHYSICAL_ADDRESS Base = Gop->Mode->FrameBufferBase;
  UINT64 Size = Gop->Mode->FrameBufferSize;
  // Used as it stands only when the descriptor below cannot be read.
  UINT64 Attributes = EFI_MEMORY_WC;
  EFI_STATUS Status = EFI_UNSUPPORTED;
  if (gDS != NULL) {
    EFI_GCD_MEMORY_SPACE_DESCRIPTOR Descriptor;
    if (!EFI_ERROR(gDS->GetMemorySpaceDescriptor(Base, &Descriptor))) {
      if ((Descriptor.Attributes & EFI_MEMORY_WC) != 0) {
        return EFI_SUCCESS;
      }
      // The cache types exclude one another, so the old one is cleared before write-combining is
      // set, while the other bits stay. For example 0x8000000000000001 (runtime, uncached) becomes
      // 0x8000000000000002 (runtime, write-combining).
      Attributes = (Descriptor.Attributes & ~(EFI_MEMORY_UC | EFI_MEMORY_WT | EFI_MEMORY_WB |
                                              EFI_MEMORY_UCE | EFI_MEMORY_WP)) |
                   EFI_MEMORY_WC;
    }
    Status = gDS->SetMemorySpaceAttributes(Base, Size, Attributes);
  }
  // Reached when there are no DXE services or they refused. If the CPU protocol is missing too,
  // the earlier error is what the caller gets.
  if (EFI_ERROR(Status)) {
    EFI_CPU_ARCH_PROTOCOL *Cpu = NULL;
    if (!EFI_ERROR(gBS->LocateProtocol((EFI_GUID *)&gEfiCpuArchProtocolGuid, NULL, (VOID **)&Cpu)) &&
        Cpu != NULL && Cpu->SetMemoryAttributes != NULL) {
      Status = Cpu->SetMemoryAttributes(Cpu, Base, Size, EFI_MEMORY_WC);
    }
  }
  return Status;
}

namespace {

// Clears the front end's window and state globals (start and stop).
VOID ClearSessionState() {
  // Frees nothing, it just drops the pointers: StopSetupSession must shut the toolkit down first,
  // and StartSetupSession must call this before it creates its windows.
  gAdvancedFrame = gEasyModePage = NULL;
  gRootWindow = NULL;
  gCurrentScreen = NULL;
  gExitCode = SETUP_EXIT_NONE;
  gGuiLeft = gGuiEntered = FALSE;
  gModeSwitchTime = 0;
}

// Undoes whatever the start had reached and returns the reason for the failure, not the status of
// the stop.
EFI_STATUS FailStart(EFI_STATUS Status) {
  StopSetupSession();
  return Status;
}

// Closes the stretch that ApplyResolutionSetting and SwitchSetupMode open by hiding the cursor;
// both call it after the windows have their new state.
VOID RepaintAll() {
  ShowMouseCursor(TRUE);
  InvalidateScreen();
  ClearRedrawFlags(gRootWindow);
  RedrawWindow(gRootWindow);
}

}  // namespace

EFI_GRAPHICS_OUTPUT_PROTOCOL gNullGraphicsOutput = {NullQueryMode, NullSetMode, NullBlt,
                                                    &mNullMode};

// The engine receives just the address of this array, with untyped entries and no count. The
// position alone tells which hook is which, so the order is part of the interface.
VOID *const gSetupHookTable[SETUP_HOOK_COUNT] = {
    (VOID *)HookFindFavoriteHomePage,
    (VOID *)HookClearFavoritesPage,
    (VOID *)HookMarkFavorites,
    (VOID *)JournalRecordChange,
    (VOID *)JournalUndoLast,
    (VOID *)JournalFormatReport,
    (VOID *)JournalClear,
    (VOID *)JournalSetEnabled,
    (VOID *)JournalRecordDateTime,
    (VOID *)JournalRecordFanChange,
    (VOID *)HookOptionPopup,
    (VOID *)HookReadKey,
    (VOID *)HookMessageBox,
    (VOID *)HookShowPopupList,
    (VOID *)HookPopupListAction,
    (VOID *)HookOpenValuePopup,
    (VOID *)HookValuePopupInput,
    (VOID *)HookSplitItemText,
    (VOID *)HookReadPassword,
    (VOID *)HookReadString,
    (VOID *)HookTextFieldsPopup,
    (VOID *)HookWritePostCode,
};

EFI_STATUS EFIAPI HookWritePostCode(UINT8 Code) {
  if ((Code >= 0xA0 && Code <= 0xAF) || Code == 0xD0 || Code == 0xD1) {
    IoWrite8(0x80, Code);
    return EFI_SUCCESS;
  }
  return EFI_UNSUPPORTED;
}

// The order of the steps matters: the companion protocols come before the table exchange, which
// uses both, and the exchange comes before the settings, which ask the engine for values. With a
// root window already there, the call just clears gAdvancedEntered and succeeds, keeping the
// earlier mode and callback.
EFI_STATUS EFIAPI StartSetupSession(SETUP_HOST_CALLBACK Callback, INT32 StartMode) {
  gAdvancedEntered = FALSE;
  if (gRootWindow != NULL) {
    return EFI_SUCCESS;
  }
  gStartMode = StartMode;
  if (StartMode != START_MODE_NO_COMPANION_HOOKS) {
    ForgetCompanionHookProtocol();
    LocateCompanionHookProtocol();
  }
  // The page protocol is required: without it the start ends here, before the engine is contacted.
  EFI_STATUS Status =
      gBS->LocateProtocol((EFI_GUID *)&gCompanionPageProtocolGuid, NULL, &gCompanionPage);
  if (EFI_ERROR(Status)) {
    gCompanionPage = NULL;
    return FailStart(Status);
  }
  Status = ExchangeHostTables(Callback);
  if (EFI_ERROR(Status)) {
    return FailStart(Status);
  }
  ResetClock();
  ClearSessionState();
  // StopSetupSession tests the idle event as well as the root window, so a failure between here
  // and the creation of the root still gets the full teardown.
  Status = CreateIdleEvent();
  if (EFI_ERROR(Status)) {
    return FailStart(Status);
  }
  Status = BindGraphicsOutput();
  if (EFI_ERROR(Status)) {
    return FailStart(Status);
  }
  // The result is ignored on purpose of order only: the session works with or without
  // write-combining, and the output must merely be bound first.
  SetFrameBufferWriteCombining();
  // The status is not checked, so gSettings may stay NULL when memory runs out; users such as
  // ApplyResolutionSetting test for that.
  LoadSettings();
  LoadStringTable();
  Status = InitializeToolkit();
  if (EFI_ERROR(Status)) {
    return FailStart(Status);
  }
  TakeOverConsole();  // without a keyboard or display others keep the console
  SetMouseSpeed((INT32)HostValue(SETUP_VALUE_POINTER_SPEED));

  INT32 Width = (INT32)ScreenWidth(gCurrentScreenSize);
  INT32 Height = (INT32)ScreenHeight(gCurrentScreenSize);
  gRootWindow = CreateWindow(GUI_ROOT_WINDOW_ID, NULL, 0, 0, Width, Height, 0, ROOT_STYLE,
                             GUI_CLASS_ROOT, NULL);
  if (gRootWindow == NULL) {
    return FailStart(EFI_OUT_OF_RESOURCES);
  }
  // Created at the 1920 x 1080 design size, whereas the root and the easy-mode page take the size
  // of the current screen.
  gAdvancedFrame =
      CreateWindow(GUI_ADVANCED_FRAME_ID, gRootWindow, 0, 0, DESIGN_WIDTH, DESIGN_HEIGHT, 0,
                   ADVANCED_FRAME_STYLE, GUI_CLASS_ADVANCED_FRAME, NULL);
  if (gAdvancedFrame == NULL) {
    return FailStart(EFI_OUT_OF_RESOURCES);
  }
  BringWindowToTop(gAdvancedFrame);
  // The page is optional. In another start mode, or when its creation fails, gEasyModePage stays
  // NULL and SwitchSetupMode shows the advanced frame whatever was asked.
  if (StartMode == START_MODE_NORMAL && gCompanionPage != NULL) {
    gEasyModePage = CreateWindow(GUI_EASY_PAGE_WINDOW_ID, gRootWindow, 0, 0, Width, Height, 0,
                                 EASY_PAGE_STYLE, GUI_CLASS_EASY_MODE_PAGE, NULL);
    if (gEasyModePage != NULL) {
      BringWindowToTop(gEasyModePage);
    }
  }
  gModeSwitchTime = (UINT32)GetMilliseconds();
  ShowWindow(gRootWindow, TRUE);
  // Both layers were created with the visible flag; they are hidden here and no screen is current
  // until SwitchSetupMode picks one.
  ShowWindow(gAdvancedFrame, FALSE);
  if (gEasyModePage != NULL) {
    ShowWindow(gEasyModePage, FALSE);
  }
  gCurrentScreen = NULL;
  return EFI_SUCCESS;
}

// Fits a session that is fully up, half started or not started at all. The toolkit part runs only
// if a root window or idle event exists; the resets after it run every time. Returns the status of
// ShutdownToolkit, or EFI_SUCCESS when that was not needed.
EFI_STATUS EFIAPI StopSetupSession() {
  EFI_STATUS Status = EFI_SUCCESS;
  if (gRootWindow != NULL || gIdleEvent != NULL) {
    ReleaseConsole();
    CloseIdleEvent();
    Status = ShutdownToolkit();
    FreeWaitList();
    ForgetCompanionHookProtocol();
    FreeStringTable();
    FreeSettings();
    // Has to come before gSessionGraphicsOutput is cleared below; the mode is set only if it
    // differs from the saved one.
    if (gSessionGraphicsOutput != NULL && gSessionGraphicsOutput->Mode != NULL &&
        gSessionGraphicsOutput->Mode->Mode != gSavedGopMode) {
      gSessionGraphicsOutput->SetMode(gSessionGraphicsOutput, gSavedGopMode);
    }
    FreeClassTable();
  }
  ClearSessionState();
  FreePageFeatures();
  JournalClear(FALSE);
  gJournalEnable = 0;
  ForgetHostBindings();
  gSessionGraphicsOutput = NULL;
  gCompanionPage = NULL;
  gAdvancedEntered = FALSE;
  CopyMem(gScreenParameters, DEFAULT_SCREEN_PARAMETERS, sizeof(gScreenParameters));
  return Status;
}

EFI_STATUS EFIAPI GetStartMode(INT32 *Mode) {
  if (gRootWindow == NULL) {
    return EFI_NOT_STARTED;
  }
  if (Mode == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  *Mode = gStartMode;
  return EFI_SUCCESS;
}

// Reports the bound output's current mode, not the resolution in the settings. Either pointer may
// be NULL when just one value is wanted.
EFI_STATUS EFIAPI GetScreenSize(INT32 *Width, INT32 *Height) {
  if (gSessionGraphicsOutput == NULL || gSessionGraphicsOutput->Mode == NULL ||
      gSessionGraphicsOutput->Mode->Info == NULL) {
    return EFI_UNSUPPORTED;
  }
  if (Width != NULL) {
    *Width = (INT32)gSessionGraphicsOutput->Mode->Info->HorizontalResolution;
  }
  if (Height != NULL) {
    *Height = (INT32)gSessionGraphicsOutput->Mode->Info->VerticalResolution;
  }
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetScreenSize(INT32 Width, INT32 Height) {
  CONSOLE_REAL_GRAPHICS RealGraphics;
  EFI_GRAPHICS_OUTPUT_PROTOCOL *Gop = gSessionGraphicsOutput;
  if (Gop == NULL || Gop->Mode == NULL) {
    return EFI_UNSUPPORTED;
  }
  // A size no mode has is a failure, not a success.
  EFI_STATUS Status = EFI_NOT_FOUND;
  // The first mode of exactly this size wins. A mode that cannot be queried is skipped, but its
  // error is kept: if mode 1 fails with EFI_DEVICE_ERROR and no other mode matches, that error is
  // returned instead of EFI_NOT_FOUND.
  for (UINT32 Mode = 0; Mode < Gop->Mode->MaxMode; Mode++) {
    UINTN Size = 0;
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *Info = NULL;
    EFI_STATUS Query = Gop->QueryMode(Gop, Mode, &Size, &Info);
    if (EFI_ERROR(Query) || Info == NULL) {
      Status = EFI_ERROR(Query) ? Query : EFI_NOT_FOUND;
      continue;
    }
    // Compared before the free, because QueryMode allocates Info anew for each mode.
    BOOLEAN Match =
        (INT32)Info->HorizontalResolution == Width && (INT32)Info->VerticalResolution == Height;
    FreePool(Info);
    if (Match) {
      return Gop->SetMode(Gop, Mode);
    }
  }
  return Status;
}

UINT32 EFIAPI GetApiVersion() { return SETUP_GUI_API_VERSION; }

namespace {

// The way from the root to a window by child ids: it names the window again after a
// re-layout made it afresh, where a pointer kept across the re-layout may by then name
// another window in the same pool slot.
constexpr UINT32 WINDOW_PATH_MAX = 16;
struct WINDOW_PATH {
  UINT32 Depth;  // 0: no window (or one nested deeper than the path holds)
  UINT32 Ids[WINDOW_PATH_MAX];
};

// Walks up twice: first to count the levels, then to fill the ids from the back, so that Ids[0] is
// the root's child. For a window 20 inside a window 10 under the root, Depth is 2 and Ids is {10,
// 20}. NULL and the root itself give an empty path.
WINDOW_PATH WindowPathOf(const GUI_WINDOW *Window) {
  WINDOW_PATH Path = {};
  UINT32 Depth = 0;
  for (const GUI_WINDOW *W = Window; W != NULL && W != gRootWindow; W = W->Parent) {
    // Tested before counting, so 16 levels still fit and a seventeenth gives the empty path.
    if (Depth == WINDOW_PATH_MAX) {
      DEBUG((DEBUG_ERROR, "resolution: the focused window lies too deep to be found again\n"));
      return {};
    }
    Depth++;
  }
  Path.Depth = Depth;
  for (const GUI_WINDOW *W = Window; W != NULL && W != gRootWindow; W = W->Parent) Path.Ids[--Depth] = W->Id;
  return Path;
}

// The window the path names now, else the deepest of its ancestors on the path that is
// still there; NULL when not even the first is.
GUI_WINDOW *FindWindowByPath(const WINDOW_PATH &Path) {
  // Found trails one step behind a failed lookup: for the path {10, 20, 30} with 30 gone, Parent
  // turns NULL, the loop ends and window 20 is returned.
  GUI_WINDOW *Found = NULL;
  GUI_WINDOW *Parent = gRootWindow;
  for (UINT32 Level = 0; Level < Path.Depth && Parent != NULL; Level++) {
    Parent = FindChild(Parent, Path.Ids[Level]);
    if (Parent != NULL) Found = Parent;
  }
  return Found;
}

}  // namespace

VOID ApplyResolutionSetting() {
  UINT32 Width = DESIGN_WIDTH;
  UINT32 Height = DESIGN_HEIGHT;
  // Both sides must be set, so a record with 1280 and 0 counts as no resolution. LoadSettings
  // zeroes both when the engine does not keep the resolution.
  if (gSettings != NULL && gSettings->ResolutionWidth != 0 && gSettings->ResolutionHeight != 0) {
    Width = gSettings->ResolutionWidth;
    Height = gSettings->ResolutionHeight;
  }
  // An unchanged size skips the costly part, but the settings are still updated at the end.
  if (gRootWindow != NULL && gCurrentScreenSize != MakeScreenSize(Width, Height)) {
    ShowMouseCursor(FALSE);
    // The buffers belong to the old size: they are freed before the mode changes and made again
    // after it.
    FreeScreenBuffers();
    SetBestGraphicsMode(MakeScreenSize(Width, Height));
    InitThemeImageSlices();
    CreateScreenBuffers();
    // Taken from the size now in force, not from the request, so layout, cursor and stored
    // settings agree even if another mode was chosen.
    INT32 NewWidth = (INT32)ScreenWidth(gCurrentScreenSize);
    INT32 NewHeight = (INT32)ScreenHeight(gCurrentScreenSize);
    SetMouseConfinement(NULL);
    SetMouseSpeed((INT32)HostValue(SETUP_VALUE_POINTER_SPEED));
    SetMouseCursorPos(NewWidth / 2, NewHeight / 2);
    // The focus goes back by the window's ids: the re-layout makes parts of the screens
    // afresh.
    const WINDOW_PATH Focus = WindowPathOf(IsWindowAlive(gFocusWindow) ? gFocusWindow : NULL);
    // The focus path must be taken before this message, while the old windows still exist. The
    // root gets the new size first, then the windows below it get the same message.
    SendMessage(gRootWindow, GUI_MSG_SCREEN_SIZE_CHANGED, (UINT64)NewWidth, (UINT64)NewHeight);
    GUI_MESSAGE Changed = {};
    Changed.Window = gRootWindow;
    Changed.Message = GUI_MSG_SCREEN_SIZE_CHANGED;
    Changed.Param1 = (UINT64)NewWidth;
    Changed.Param2 = (UINT64)NewHeight;
    SendToDescendants(&Changed, NULL, FALSE);
    RepaintAll();
    GUI_WINDOW *Refocus = FindWindowByPath(Focus);
    if (Refocus != NULL) {
      SetFocus(Refocus);
    }
  }
  // Changes the record in memory only; a later SaveSettings writes it to the store.
  if (gSettings != NULL) {
    gSettings->ResolutionWidth = ScreenWidth(gCurrentScreenSize);
    gSettings->ResolutionHeight = ScreenHeight(gCurrentScreenSize);
  }
}

VOID SwitchSetupMode(BOOLEAN Advanced) {
  UINT32 Now = (UINT32)GetMilliseconds();
  // gModeSwitchTime is the earliest time of the next switch. A switch at 5000 ms sets it to 5100:
  // a call at 5099 is dropped, not queued, and one at 5100 goes through.
  if (Now < gModeSwitchTime) {
    return;
  }
  gModeSwitchTime = Now + MODE_SWITCH_DEBOUNCE_MS;
  // Without an easy-mode page only the advanced screen can be shown.
  if (gEasyModePage == NULL) {
    Advanced = TRUE;
  }
  ShowMouseCursor(FALSE);
  // The two layers get opposite states, so one of them covers the screen at a time.
  if (gAdvancedFrame != NULL) {
    ShowWindow(gAdvancedFrame, Advanced);
  }
  if (gEasyModePage != NULL) {
    ShowWindow(gEasyModePage, !Advanced);
  }
  GUI_WINDOW *Screen = Advanced ? gAdvancedFrame : gEasyModePage;
  SetActiveScreen(Screen);
  // On the way to easy mode a clock year outside 1998 to 2100 is pulled to the nearer limit, 2150
  // to 2100 and 1990 to 1998, with the other fields kept. A year in range is not written back.
  if (!Advanced) {
    EFI_TIME Time;
    if (gRT != NULL && !EFI_ERROR(gRT->GetTime(&Time, NULL)) &&
        (Time.Year > YEAR_MAX || Time.Year < YEAR_MIN)) {
      Time.Year = Time.Year > YEAR_MAX ? YEAR_MAX : YEAR_MIN;
      gRT->SetTime(&Time);
    }
    SendMessage(gRootWindow, GUI_MSG_REFRESH_TEXTS, 0, 0);
  }
  if (Screen != NULL) {
    SetFocus(Screen);
  }
  RepaintAll();
  // Read and cleared by RunMainLoop, which then asks the engine for a rebuilt view.
  gAdvancedEntered = Advanced;
}

// The statuses are signals to RunInsideHost rather than errors: EFI_VOLUME_CORRUPTED asks for a
// rebuilt view, EFI_NOT_STARTED means save and exit, EFI_ALREADY_STARTED discard and exit,
// EFI_ABORTED save and stay, and EFI_NOT_READY that there is no session.
EFI_STATUS EFIAPI RunMainLoop() {
  if (gRootWindow == NULL) {
    return EFI_NOT_READY;
  }
  // Coming back from an outside program: console hooks, graphics mode and pointer are set up again
  // before any message is handled. The design size is set first, and ApplyResolutionSetting then
  // changes it only if the settings want another.
  if (gGuiLeft) {
    InstallConsoleHooks();
    gGraphicsOutput = NULL;
    SetBestGraphicsMode(MakeScreenSize(DESIGN_WIDTH, DESIGN_HEIGHT));
    InitPointer();
    ApplyResolutionSetting();
    // Needed because ApplyResolutionSetting repaints nothing when the size already fits.
    SendMessage(gRootWindow, GUI_MSG_REDRAW, 0, 0);
    gGuiLeft = FALSE;
    gAdvancedEntered = FALSE;
    return EFI_VOLUME_CORRUPTED;
  }
  GUI_MESSAGE Message;
  for (;;) {
    UINT64 Result = GetMessage(&Message);
    if (Result == 0) {
      DispatchMessage(&Message);
      continue;
    }
    // The range test relies on the exit codes being consecutive, 1 to 3. A quit without such a
    // code falls through to the visibility test.
    if (Result == GUI_RESULT_QUIT && gExitCode >= SETUP_EXIT_SAVE &&
        gExitCode <= SETUP_EXIT_SAVE_AND_STAY) {
      INT32 Code = gExitCode;
      // Taken: a later quit must not repeat it.
      gExitCode = SETUP_EXIT_NONE;
      return Code == SETUP_EXIT_SAVE      ? EFI_NOT_STARTED
             : Code == SETUP_EXIT_DISCARD ? EFI_ALREADY_STARTED
                                          : EFI_ABORTED;
    }
    // With the advanced frame showing, control goes back to the engine; otherwise the loop keeps
    // waiting for messages here.
    if (gAdvancedFrame != NULL && IsWindowVisible(gAdvancedFrame)) {
      break;
    }
  }
  // Reported once per switch: the flag is cleared so that the next return is a plain EFI_SUCCESS.
  if (gAdvancedEntered) {
    gAdvancedEntered = FALSE;
    return EFI_VOLUME_CORRUPTED;
  }
  return EFI_SUCCESS;
}

// EFI_SUCCESS matches no branch below, so the loop tests its condition and runs again. It ends
// when LeaveRunLoop is set, the page list or root window is gone, or no session exists.
VOID EFIAPI RunInsideHost() {
  mHostRunNesting++;
  UINTN Pushed = SwapEngineDraws();
  while (gHostPageList != NULL && gHostPageList->LeaveRunLoop == 0 && gRootWindow != NULL) {
    EFI_STATUS Result = RunMainLoop();
    // Read again after the run, since handling messages may have changed or cleared the page list.
    SETUP_PAGE_LIST *List = gHostPageList;
    if (List == NULL) {
      break;
    }
    if (Result == EFI_VOLUME_CORRUPTED) {
      List->RebuildView = 1;
      List->RefreshRequest = 1;
    } else if (Result == EFI_NOT_STARTED) {
      // This is the one way out that calls EnginePrepareExit, and it does so before the changes
      // are saved.
      PrepareHostExit();
      SendCommand(SETUP_COMMAND_SAVE_CHANGES, TRUE);
      List->LeaveRunLoop = 1;
      SendCommand(SETUP_COMMAND_EXIT, TRUE);
    } else if (Result == EFI_ALREADY_STARTED) {
      SendCommand(SETUP_COMMAND_SAVE_CHANGES, FALSE);
      List->LeaveRunLoop = 1;
      SendCommand(SETUP_COMMAND_EXIT, TRUE);
    } else if (Result == EFI_ABORTED) {
      // Saves like the first case but sends the exit command with FALSE; the loop is left here
      // too.
      SendCommand(SETUP_COMMAND_SAVE_CHANGES, TRUE);
      List->LeaveRunLoop = 1;
      SendCommand(SETUP_COMMAND_EXIT, FALSE);
    } else if (Result == EFI_NOT_READY) {
      break;
    }
  }
  // The loop is left by its condition or by break, never by return, so the engine's draw members
  // are put back in each case.
  RestoreEngineDraws(Pushed);
  mHostRunNesting--;
}

}  // namespace setup_gui

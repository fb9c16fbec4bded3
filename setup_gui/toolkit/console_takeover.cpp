#include "toolkit/console_takeover.h"

#include "library/base_memory.h"
#include "library/crc32.h"
#include "library/uefi_lib.h"
#include "toolkit/captured_console.h"
#include "toolkit/keyboard.h"
#include "toolkit/message_loop.h"
#include "toolkit/pointer.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit/toolkit_state.h"

namespace setup_gui {

namespace {


SAVED_CONSOLE &mSaved = gToolkitState.SavedConsole;
// What outside programs see as the graphics mode: their SetMode changes only this copy.
EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE &mModeCopy = gToolkitState.ModeCopy;
EFI_GRAPHICS_OUTPUT_MODE_INFORMATION &mInfoCopy = gToolkitState.ModeInfoCopy;

// The pointing device's members that are replaced while the console is taken over.
constexpr UINTN mPointerSlots[10] = {0x10, 0x18, 0x20, 0x28, 0x30, 0x48, 0x58, 0x60, 0x68, 0x98};
// Entry 4 of mPointerSlots, as POINTER_GET_BUTTONS is entry 9. InstallPointerHooks takes the real
// functions by these indexes, so the list's order must stay in step with them.
constexpr UINTN POINTER_GET_STATE = 0x30;
constexpr UINTN POINTER_GET_BUTTONS = 0x98;

// Equal indexes mean an empty ring; one slot stays free so that a full ring can be told from an
// empty one.
EFI_KEY_DATA (&mKeyRing)[GUI_REDIRECTED_KEY_SLOTS] = gToolkitState.KeyRing;
UINTN &mKeyWrite = gToolkitState.KeyWrite;
UINTN &mKeyRead = gToolkitState.KeyRead;

// The system table's CRC after a member changed.
VOID UpdateSystemTableCrc() {
  // The checksum covers its own field, which has to be zero during the calculation.
  gST->Hdr.CRC32 = 0;
  gST->Hdr.CRC32 = CalculateCrc32(gST, gST->Hdr.HeaderSize);
}

EFI_STATUS EFIAPI ReturnSuccessBlt(EFI_GRAPHICS_OUTPUT_PROTOCOL *, EFI_GRAPHICS_OUTPUT_BLT_PIXEL *,
                                   EFI_GRAPHICS_OUTPUT_BLT_OPERATION, UINTN, UINTN, UINTN, UINTN,
                                   UINTN, UINTN, UINTN) {
  return EFI_SUCCESS;
}

// QueryMode is not replaced, so it checks the mode number and supplies the details while the
// display itself stays as it is. A mode it rejects leaves the copies unchanged.
EFI_STATUS EFIAPI RedirectedSetMode(EFI_GRAPHICS_OUTPUT_PROTOCOL *This, UINT32 Mode) {
  UINTN Size = 0;
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION *Info = NULL;
  EFI_STATUS Status = This->QueryMode(This, Mode, &Size, &Info);
  if (!EFI_ERROR(Status)) {
    mModeCopy.Mode = Mode;
    CopyMem(&mInfoCopy, Info, Size < sizeof(mInfoCopy) ? Size : sizeof(mInfoCopy));
    // QueryMode allocates the information from pool and leaves freeing it to the caller.
    gBS->FreePool(Info);
  }
  return Status;
}

// No pointer input reaches other code while the setup program owns the screen.
EFI_STATUS EFIAPI RedirectedGetPointerState(POINTING_DEVICE_PROTOCOL *, INT32 *X, INT32 *Y, INT32 *Wheel) {
  if (X != NULL) *X = 0;
  if (Y != NULL) *Y = 0;
  if (Wheel != NULL) *Wheel = 0;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI RedirectedGetButtons(POINTING_DEVICE_PROTOCOL *, UINT32 *Buttons) {
  if (Buttons != NULL) *Buttons = 0;
  return EFI_SUCCESS;
}

// The other replaced members take at most a few register arguments and do nothing.
EFI_STATUS EFIAPI PointerReturnSuccess(POINTING_DEVICE_PROTOCOL *, UINTN, UINTN, UINTN) { return EFI_SUCCESS; }

VOID **PointerMember(POINTING_DEVICE_PROTOCOL *Pointer, UINTN Offset) { return (VOID **)((UINT8 *)Pointer + Offset); }

// Must give the same function for an offset each time, because RestorePointerHooks compares
// members with it to see whether a hook is still in place.
VOID *PointerReplacement(UINTN Offset) {
  if (Offset == POINTER_GET_STATE) return (VOID *)RedirectedGetPointerState;
  if (Offset == POINTER_GET_BUTTONS || Offset == 0x48) return (VOID *)RedirectedGetButtons;
  return (VOID *)PointerReturnSuccess;
}

BOOLEAN TakeKey(EFI_KEY_DATA *Out) {
  PumpMessages();  // the GUI runs while an outside program waits for a key
  // Tested after the pump, so a key queued during it is returned by this same call.
  if (mKeyRead == mKeyWrite) {
    return FALSE;
  }
  *Out = mKeyRing[mKeyRead];
  // The mask wraps the index and needs a power of two: from slot 15, (15 + 1) & 15 gives 0.
  mKeyRead = (mKeyRead + 1) & (GUI_REDIRECTED_KEY_SLOTS - 1);
  return TRUE;
}

EFI_STATUS EFIAPI RedirectedReadKeyEx(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *, EFI_KEY_DATA *Out) {
  if (Out == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  return TakeKey(Out) ? EFI_SUCCESS : EFI_NOT_READY;
}

EFI_STATUS EFIAPI RedirectedReadKey(EFI_SIMPLE_TEXT_INPUT_PROTOCOL *, EFI_INPUT_KEY *Out) {
  if (Out == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_KEY_DATA Key;
  if (!TakeKey(&Key)) {
    return EFI_NOT_READY;
  }
  *Out = Key.Key;
  return EFI_SUCCESS;
}

// The console interfaces in force now (a program may have reconnected them).
VOID SaveCurrentInterfaces() {
  EFI_GRAPHICS_OUTPUT_PROTOCOL *Graphics = LocateGraphicsOutput();
  if (Graphics != NULL && Graphics->Mode != NULL &&
      (Graphics != mSaved.Graphics || Graphics->Blt != ReturnSuccessBlt)) {
    mSaved.Graphics = Graphics;
    mSaved.SetMode = Graphics->SetMode;
    mSaved.Blt = Graphics->Blt;
    mSaved.Mode = Graphics->Mode;
    CopyMem(&mModeCopy, Graphics->Mode, sizeof(mModeCopy));
    if (Graphics->Mode->Info != NULL) {
      CopyMem(&mInfoCopy, Graphics->Mode->Info, sizeof(mInfoCopy));
    }
    // The copied record still points to the driver's information, so it is turned to the private
    // copy.
    mModeCopy.Info = &mInfoCopy;
  }
  if (gST->ConOut != &gCapturedTextOutput) {
    mSaved.ConOut = gST->ConOut;
  }
  if (gST->ConIn != mSaved.ConIn || gST->ConIn->ReadKeyStroke != RedirectedReadKey) {
    mSaved.ConIn = gST->ConIn;
    mSaved.ReadKeyStroke = gST->ConIn->ReadKeyStroke;
  }
  if (gTextInputEx != NULL &&
      (gTextInputEx != mSaved.Keyboard || gTextInputEx->ReadKeyStrokeEx != RedirectedReadKeyEx)) {
    mSaved.Keyboard = gTextInputEx;
    mSaved.ReadKeyStrokeEx = gTextInputEx->ReadKeyStrokeEx;
  }
  POINTING_DEVICE_PROTOCOL *Pointer = gPointingDevice;
  if (Pointer != NULL && (Pointer != mSaved.Pointer ||
                          *PointerMember(Pointer, POINTER_GET_STATE) != (VOID *)RedirectedGetPointerState)) {
    mSaved.Pointer = Pointer;
    for (UINTN i = 0; i < ARRAY_SIZE(mPointerSlots); i++) {
      mSaved.PointerMembers[i] = *PointerMember(Pointer, mPointerSlots[i]);
    }
  }
}

VOID InstallPointerHooks() {
  if (mSaved.Pointer == NULL) {
    return;
  }
  // The toolkit's own pointer reads keep the real functions.
  gSavedPointerGetState = (POINTING_DEVICE_GET_STATE)mSaved.PointerMembers[4];
  gSavedPointerGetButtons = (POINTING_DEVICE_GET_BUTTONS)mSaved.PointerMembers[9];
  for (UINTN i = 0; i < ARRAY_SIZE(mPointerSlots); i++) {
    *PointerMember(mSaved.Pointer, mPointerSlots[i]) = PointerReplacement(mPointerSlots[i]);
  }
}

VOID RestorePointerHooks() {
  if (mSaved.Pointer == NULL) {
    return;
  }
  for (UINTN i = 0; i < ARRAY_SIZE(mPointerSlots); i++) {
    VOID **Member = PointerMember(mSaved.Pointer, mPointerSlots[i]);
    // A member that other code has replaced since keeps its newer value.
    if (*Member == PointerReplacement(mPointerSlots[i])) {
      *Member = mSaved.PointerMembers[i];
    }
  }
  gSavedPointerGetState = NULL;
  gSavedPointerGetButtons = NULL;
}

}  // namespace

BOOLEAN ConsoleTakenOver() { return mSaved.Taken; }

EFI_STATUS TakeOverConsole() {
  if (mSaved.Taken) {
    return EFI_ALREADY_STARTED;
  }
  EFI_GRAPHICS_OUTPUT_PROTOCOL *Graphics = LocateGraphicsOutput();
  // These checks let the install and restore code use Graphics, ConIn and Keyboard without testing
  // them for NULL.
  if (Graphics == NULL || Graphics->Mode == NULL || gTextInputEx == NULL || gST->ConIn == NULL) {
    return EFI_NOT_READY;
  }
  SetMem(&mSaved, sizeof(mSaved), 0);
  mKeyRead = mKeyWrite = 0;
  SaveCurrentInterfaces();
  // Has to be set first, since InstallConsoleHooks returns at once without it.
  mSaved.Taken = TRUE;
  InstallConsoleHooks();
  return EFI_SUCCESS;
}

VOID InstallConsoleHooks() {
  if (!mSaved.Taken || mSaved.Installed) {
    return;
  }
  // Must come before the writes below, which overwrite the members being saved.
  SaveCurrentInterfaces();
  mSaved.Graphics->Blt = ReturnSuccessBlt;
  mSaved.Graphics->SetMode = RedirectedSetMode;
  mSaved.Graphics->Mode = &mModeCopy;
  gST->ConOut = &gCapturedTextOutput;
  mSaved.ConIn->ReadKeyStroke = RedirectedReadKey;
  mSaved.Keyboard->ReadKeyStrokeEx = RedirectedReadKeyEx;
  InstallPointerHooks();
  UpdateSystemTableCrc();
  mSaved.Installed = TRUE;
}

VOID RestoreConsoleHooks() {
  if (!mSaved.Installed) {
    return;
  }
  // Blt alone decides for all three graphics members.
  if (mSaved.Graphics->Blt == ReturnSuccessBlt) {
    mSaved.Graphics->Blt = mSaved.Blt;
    mSaved.Graphics->SetMode = mSaved.SetMode;
    mSaved.Graphics->Mode = mSaved.Mode;
  }
  if (gST->ConOut == &gCapturedTextOutput) {
    gST->ConOut = mSaved.ConOut;
  }
  if (mSaved.ConIn->ReadKeyStroke == RedirectedReadKey) {
    mSaved.ConIn->ReadKeyStroke = mSaved.ReadKeyStroke;
  }
  if (mSaved.Keyboard->ReadKeyStrokeEx == RedirectedReadKeyEx) {
    mSaved.Keyboard->ReadKeyStrokeEx = mSaved.ReadKeyStrokeEx;
  }
  RestorePointerHooks();
  UpdateSystemTableCrc();
  mSaved.Installed = FALSE;
}

EFI_STATUS ReleaseConsole() {
  if (!mSaved.Taken) {
    return EFI_NOT_STARTED;
  }
  // Comes first so that the SetMode and Blt calls below reach the driver.
  RestoreConsoleHooks();
  EFI_GRAPHICS_OUTPUT_PROTOCOL *Graphics = mSaved.Graphics;
  // mModeCopy.Mode is the mode outside programs last asked for. With real mode 2 and a request for
  // 0 the numbers differ and mode 2 is set again; when they agree, the screen is filled with
  // black.
  if (mModeCopy.Mode != Graphics->Mode->Mode) {
    Graphics->SetMode(Graphics, Graphics->Mode->Mode);
  } else if (Graphics->Mode->Info != NULL) {
    EFI_GRAPHICS_OUTPUT_BLT_PIXEL Black = {};
    Graphics->Blt(Graphics, &Black, EfiBltVideoFill, 0, 0, 0, 0, Graphics->Mode->Info->HorizontalResolution,
                  Graphics->Mode->Info->VerticalResolution, 0);
  }
  SetMem(&mSaved, sizeof(mSaved), 0);
  mKeyRead = mKeyWrite = 0;
  return EFI_SUCCESS;
}

// Blt stays replaced. A nested object finds the real SetMode already in place and leaves mPaused
// FALSE, so its destructor does nothing and the outermost one puts the hooks back.
CONSOLE_REAL_GRAPHICS::CONSOLE_REAL_GRAPHICS() : mPaused(FALSE) {
  if (mSaved.Installed && mSaved.Graphics->SetMode == RedirectedSetMode) {
    mSaved.Graphics->SetMode = mSaved.SetMode;
    mSaved.Graphics->Mode = mSaved.Mode;
    mPaused = TRUE;
  }
}

CONSOLE_REAL_GRAPHICS::~CONSOLE_REAL_GRAPHICS() {
  if (!mPaused) {
    return;
  }
  // Read again because a mode switch may have changed the driver's record; the copies then show
  // outside programs the new mode.
  mSaved.Mode = mSaved.Graphics->Mode;
  CopyMem(&mModeCopy, mSaved.Mode, sizeof(mModeCopy));
  if (mSaved.Mode->Info != NULL) {
    CopyMem(&mInfoCopy, mSaved.Mode->Info, sizeof(mInfoCopy));
  }
  mModeCopy.Info = &mInfoCopy;
  mSaved.Graphics->SetMode = RedirectedSetMode;
  mSaved.Graphics->Mode = &mModeCopy;
}

EFI_STATUS QueueRedirectedKey(const EFI_KEY_DATA *Key) {
  if (Key == NULL) {
    return EFI_INVALID_PARAMETER;
  }
  // With the read index at 0 and the write index at 15, Next is 0 and the key is refused: 15 keys
  // are waiting.
  UINTN Next = (mKeyWrite + 1) & (GUI_REDIRECTED_KEY_SLOTS - 1);
  if (Next == mKeyRead) {
    return EFI_VOLUME_FULL;
  }
  mKeyRing[mKeyWrite] = *Key;
  mKeyWrite = Next;
  // Signalled after the key is stored, so a woken reader finds it. A program may wait on either
  // interface, hence both events.
  if (mSaved.ConIn != NULL && mSaved.ConIn->WaitForKey != NULL) {
    gBS->SignalEvent(mSaved.ConIn->WaitForKey);
  }
  if (mSaved.Keyboard != NULL && mSaved.Keyboard->WaitForKeyEx != NULL) {
    gBS->SignalEvent(mSaved.Keyboard->WaitForKeyEx);
  }
  return EFI_SUCCESS;
}

// Calling the member while hooked would take keys from the ring meant for outside programs instead
// of from the keyboard.
EFI_STATUS ReadOwnKeyStroke(EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *Keyboard, EFI_KEY_DATA *Key) {
  if (mSaved.Installed && Keyboard == mSaved.Keyboard) {
    return mSaved.ReadKeyStrokeEx(Keyboard, Key);
  }
  return Keyboard->ReadKeyStrokeEx(Keyboard, Key);
}

// Follows Installed, not Taken: NULL also while the hooks are lifted for an outside program.
EFI_GRAPHICS_OUTPUT_PROTOCOL_BLT SavedBlt() { return mSaved.Installed ? mSaved.Blt : NULL; }

}  // namespace setup_gui

// The busy flag is set before pending messages are pumped, so a second F12 delivered by the
// pump is refused instead of nesting a capture. The PNG is made before the file is
// created, so a failed encoding leaves no empty file, and success is reported only when
// the write took every byte; a failed write deletes what it left. Device paths come from
// other drivers: the walk is bounded and every node's length is checked.
#include "front_end/screenshot.h"

#include "front_end/front_end_state.h"
#include "front_end/value_popups.h"
#include "library/base_memory.h"
#include "library/debug.h"
#include "library/memory_allocation.h"
#include "library/print.h"
#include "library/strings.h"
#include "library/uefi_lib.h"
#include "setup_gui/gui_message.h"
#include "toolkit/gui_image.h"
#include "toolkit/message.h"
#include "toolkit/message_loop.h"
#include "toolkit/png_codec.h"
#include "toolkit/screen.h"
#include "toolkit/window.h"
#include "uefi/protocols/device_path.h"
#include "uefi/protocols/usb_io.h"

namespace setup_gui {

BOOLEAN &gCaptureBusy = gFrontEndState.CaptureBusy;
EFI_HANDLE &gUsbVolume = gFrontEndState.UsbVolume;
CHAR16 (&gUsbDeviceName)[SCREENSHOT_DEVICE_NAME_CHARS] = gFrontEndState.UsbDeviceName;
CHAR16 (&gCaptureFileName)[SCREENSHOT_FILE_NAME_CHARS] = gFrontEndState.CaptureFileName;
// The text to show if the capture fails. It is set ahead of the steps that can fail, so an error
// path can show it without knowing which step went wrong.
CHAR16 (&gCaptureStatusText)[SCREENSHOT_STATUS_CHARS] = gFrontEndState.CaptureStatusText;

namespace {

constexpr const CHAR16 *TITLE = u"Screen Capture Status";
constexpr const CHAR16 *NO_USB = u"USB key is not detected.";
constexpr const CHAR16 *CANNOT_CREATE = u"Can't Create File :\r\n";
constexpr const CHAR16 *SUCCESS_FORMAT = u"Screen Capture Success.\r\nImage saved in\r\n[%s]:[\\%s]";
constexpr UINT32 MESSAGE_FLAGS = 3;
// The fixed part of the success text takes 47 characters, so 64 beyond the two names leave room
// for it and the terminator.
constexpr UINTN SUCCESS_CHARS = SCREENSHOT_DEVICE_NAME_CHARS + SCREENSHOT_FILE_NAME_CHARS + 64;

VOID ShowStatus(const CHAR16 *Text) {
  if (gShowMessageBox != NULL) {
    gShowMessageBox(Text, TITLE, MESSAGE_FLAGS);
  }
}

VOID ShowSuccess() {
  CHAR16 Text[SUCCESS_CHARS];
  UnicodeSPrint(Text, sizeof(Text), SUCCESS_FORMAT, gUsbDeviceName, gCaptureFileName);
  ShowStatus(Text);
}

// "Can't Create File :" and the long name of the current time.
VOID SetCannotCreate(const EFI_TIME *Time) {
  // Formats its own copy of the name, because gCaptureFileName is not filled in yet when this text
  // is prepared.
  CHAR16 Name[SCREENSHOT_FILE_NAME_CHARS];
  FormatCaptureName(Time, TRUE, Name, SCREENSHOT_FILE_NAME_CHARS);
  StrCpyS(gCaptureStatusText, SCREENSHOT_STATUS_CHARS, CANNOT_CREATE);
  StrCatS(gCaptureStatusText, SCREENSHOT_STATUS_CHARS, Name);
}

BOOLEAN HasUsbNode(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  return DevicePathHasUsbNode(Path, SCREENSHOT_DEVICE_PATH_MAX);
}

}  // namespace

BOOLEAN DevicePathHasUsbNode(const EFI_DEVICE_PATH_PROTOCOL *Path, UINTN MaxSize) {
  // A size of 0 stands for a path that is NULL or not well formed within MaxSize. Remaining then
  // shrinks as NextNodeWithin moves on, which keeps the walk inside the measured bytes.
  UINTN Remaining = Path != NULL ? DevicePathSizeBounded(Path, MaxSize) : 0;
  if (Remaining == 0) {
    DEBUG((DEBUG_ERROR, "screenshot: a file system's device path is malformed\n"));
    return FALSE;
  }
  for (const EFI_DEVICE_PATH_PROTOCOL *Node = Path; Node != NULL && !IsEndType(*Node);
       Node = NextNodeWithin(Node, &Remaining)) {
    // Looks for the USB port node alone; other messaging nodes, such as the USB class one, do not
    // match.
    if (NodeType(*Node) == MESSAGING_DEVICE_PATH && NodeSubType(*Node) == MSG_USB_DP) {
      return TRUE;
    }
  }
  return FALSE;
}

namespace {

// The USB device's name for a file system's handle; FALSE when it is on no USB device or
// the device does not name its product.
BOOLEAN NameUsbDevice(EFI_HANDLE Handle) {
  EFI_DEVICE_PATH_PROTOCOL *Path = NULL;
  if (EFI_ERROR(gBS->HandleProtocol(Handle, &gEfiDevicePathProtocolGuid, (VOID **)&Path)) || Path == NULL) {
    return FALSE;
  }
  UINTN Size = DevicePathSizeBounded(Path, SCREENSHOT_DEVICE_PATH_MAX);
  // LocateDevicePath moves the pointer it is given, so it works on Remaining while Copy keeps the
  // start of the block for FreePool.
  EFI_DEVICE_PATH_PROTOCOL *Copy = Size != 0 ? (EFI_DEVICE_PATH_PROTOCOL *)AllocateCopyPool(Size, Path) : NULL;
  if (Copy == NULL) {
    return FALSE;
  }
  BOOLEAN Named = FALSE;
  EFI_DEVICE_PATH_PROTOCOL *Remaining = Copy;
  EFI_HANDLE UsbHandle = NULL;
  EFI_USB_IO_PROTOCOL *UsbIo = NULL;
  EFI_USB_DEVICE_DESCRIPTOR Device;
  UINT16 *Languages = NULL;
  UINT16 LanguageBytes = 0;
  // Finds the nearest USB device on the path, then its descriptor and languages. The tests depend
  // on their order: each uses what the one before it supplied, and Languages[0] may be read
  // because at least two bytes were reported.
  if (!EFI_ERROR(gBS->LocateDevicePath(&gEfiUsbIoProtocolGuid, &Remaining, &UsbHandle)) &&
      !EFI_ERROR(gBS->HandleProtocol(UsbHandle, &gEfiUsbIoProtocolGuid, (VOID **)&UsbIo)) && UsbIo != NULL &&
      !EFI_ERROR(UsbIo->UsbGetDeviceDescriptor(UsbIo, &Device)) &&
      !EFI_ERROR(UsbIo->UsbGetSupportedLanguages(UsbIo, &Languages, &LanguageBytes)) && Languages != NULL &&
      LanguageBytes >= sizeof(UINT16)) {
    CHAR16 *Manufacturer = NULL, *Product = NULL;
    if (EFI_ERROR(UsbIo->UsbGetStringDescriptor(UsbIo, Languages[0], Device.StrManufacturer, &Manufacturer))) {
      // A missing manufacturer is tolerated and the product then stands alone. Without a product
      // the volume is not accepted.
      Manufacturer = NULL;
    }
    if (!EFI_ERROR(UsbIo->UsbGetStringDescriptor(UsbIo, Languages[0], Device.StrProduct, &Product)) &&
        Product != NULL) {
      JoinDeviceName(Manufacturer, Product, gUsbDeviceName, SCREENSHOT_DEVICE_NAME_CHARS);
      Named = TRUE;
    }
    if (Manufacturer != NULL) FreePool(Manufacturer);
    if (Product != NULL) FreePool(Product);
  }
  FreePool(Copy);
  return Named;
}

}  // namespace

// The short form is day, hour, minute and second: day 5 at 14:07:09 gives 05140709. The long form
// puts the two-digit year and the month in front, which makes 12 digits. Chars counts characters,
// while UnicodeSPrint takes bytes.
VOID FormatCaptureName(const EFI_TIME *Time, BOOLEAN Long, CHAR16 *Name, UINTN Chars) {
  if (Long) {
    UnicodeSPrint(Name, Chars * sizeof(CHAR16), u"%02d%02d%02d%02d%02d%02d", Time->Year % 100,
                  Time->Month, Time->Day, Time->Hour, Time->Minute, Time->Second);
  } else {
    UnicodeSPrint(Name, Chars * sizeof(CHAR16), u"%02d%02d%02d%02d", Time->Day, Time->Hour, Time->Minute,
                  Time->Second);
  }
}

VOID JoinDeviceName(const CHAR16 *Manufacturer, const CHAR16 *Product, CHAR16 *Name, UINTN Chars) {
  Name[0] = 0;
  // A maker's name of one or two characters is dropped: "AB" and "Disk" give "Disk", while "ABC"
  // and "Disk" give "ABC Disk".
  BOOLEAN WithMaker = Manufacturer != NULL && StrnLenS(Manufacturer, Chars) > 2;
  if (WithMaker) {
    StrnCatS(Name, Chars, Manufacturer, Chars - 1);
  }
  if (Product != NULL && Product[0] != 0) {
    if (WithMaker) {
      StrnCatS(Name, Chars, u" ", Chars - 1 - StrLen(Name));
    }
    // The length limit cuts a long product name instead of failing. With room for 8 characters,
    // "ABCDE" and "Disk" become "ABCDE D" and the terminator.
    StrnCatS(Name, Chars, Product, Chars - 1 - StrLen(Name));
  }
}

// Takes the first file system that sits on a nameable USB device and has a USB node in its path.
// NameUsbDevice fills gUsbDeviceName along the way, so that name and gUsbVolume are to be used
// after EFI_SUCCESS.
EFI_STATUS FindUsbVolume() {
  EFI_HANDLE *Handles = NULL;
  UINTN Count = 0;
  if (EFI_ERROR(gBS->LocateHandleBuffer(ByProtocol, &gEfiSimpleFileSystemProtocolGuid, NULL, &Count, &Handles))) {
    return EFI_NOT_FOUND;
  }
  EFI_STATUS Status = EFI_NOT_FOUND;
  for (UINTN i = 0; i < Count && Status == EFI_NOT_FOUND; i++) {
    if (!NameUsbDevice(Handles[i])) {
      continue;
    }
    EFI_DEVICE_PATH_PROTOCOL *Path = NULL;
    if (!EFI_ERROR(gBS->HandleProtocol(Handles[i], &gEfiDevicePathProtocolGuid, (VOID **)&Path)) &&
        Path != NULL && HasUsbNode(Path)) {
      gUsbVolume = Handles[i];
      Status = EFI_SUCCESS;
    }
  }
  if (Handles != NULL) {
    // LocateHandleBuffer allocates the handle list for the caller, so it is freed whether or not a
    // volume was found.
    FreePool(Handles);
  }
  return Status;
}

EFI_STATUS OpenCaptureFile(EFI_FILE_PROTOCOL **File) {
  EFI_TIME Time;
  // A clock that cannot be read is logged but does not stop the capture; the zeroed time still
  // gives a usable name.
  ZeroMem(&Time, sizeof(Time));
  if (gRT == NULL || EFI_ERROR(gRT->GetTime(&Time, NULL))) {
    DEBUG((DEBUG_ERROR, "screenshot: no time for the file name\n"));
  }
  // The failure text changes with progress: no USB key until a volume has been found, then the
  // text about the file that cannot be created.
  StrCpyS(gCaptureStatusText, SCREENSHOT_STATUS_CHARS, NO_USB);
  EFI_STATUS Status = FindUsbVolume();
  if (EFI_ERROR(Status)) {
    return Status;
  }
  SetCannotCreate(&Time);
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *Volume = NULL;
  EFI_FILE_PROTOCOL *Root = NULL;
  Status = gBS->HandleProtocol(gUsbVolume, &gEfiSimpleFileSystemProtocolGuid, (VOID **)&Volume);
  if (!EFI_ERROR(Status)) {
    Status = Volume->OpenVolume(Volume, &Root);
  }
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "screenshot: opening the USB volume failed: %r\n", Status));
    return Status;
  }
  const UINT64 Mode = EFI_FILE_MODE_CREATE | EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE;
  FormatCaptureName(&Time, TRUE, gCaptureFileName, SCREENSHOT_FILE_NAME_CHARS);
  StrCatS(gCaptureFileName, SCREENSHOT_FILE_NAME_CHARS, u".PNG");
  Status = Root->Open(Root, File, gCaptureFileName, Mode, 0);
  // The second try uses eight digits and the extension, for a volume that refuses the longer name.
  // It overwrites gCaptureFileName, so the success text and the log show the name last tried.
  if (EFI_ERROR(Status)) {
    FormatCaptureName(&Time, FALSE, gCaptureFileName, SCREENSHOT_FILE_NAME_CHARS);
    StrCatS(gCaptureFileName, SCREENSHOT_FILE_NAME_CHARS, u".PNG");
    Status = Root->Open(Root, File, gCaptureFileName, Mode, 0);
  }
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "screenshot: creating %s failed: %r\n", gCaptureFileName, Status));
  }
  // The volume's root is closed on success and failure alike. The opened file has its own handle
  // and stays open for the caller.
  Root->Close(Root);
  return Status;
}

namespace {

// Writes the bytes from the start of an open capture file and closes it; a failed write
// deletes the file. The write's status (EFI_DEVICE_ERROR for a short write).
EFI_STATUS WriteAndClose(EFI_FILE_PROTOCOL *File, const VOID *Bytes, UINTN Size) {
  // Write takes the size through this variable and stores the number of bytes written in it, which
  // is how a short write is noticed below.
  UINTN Written = Size;
  EFI_STATUS Status = File->SetPosition(File, 0);
  if (!EFI_ERROR(Status)) {
    Status = File->Write(File, &Written, Bytes);
  }
  if (!EFI_ERROR(Status) && Written != Size) {
    Status = EFI_DEVICE_ERROR;
  }
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "screenshot: writing %s failed: %r\n", gCaptureFileName, Status));
    File->Delete(File);  // closes it too
    return Status;
  }
  // The file is closed on either path, so the caller must not use the handle afterwards. A failing
  // close is returned as the result as well.
  Status = File->Close(File);
  return Status;
}

}  // namespace

EFI_STATUS SaveScreenshot() {
  if (gCaptureBusy) {
    return EFI_ALREADY_STARTED;
  }
  gCaptureBusy = TRUE;  // before the pump: an F12 it delivers is refused
  if (gRootWindow != NULL) {
    // The idle work and the queued messages run before the copy is made, so what they draw into
    // the frame image is part of the picture.
    SendMessage(gRootWindow, GUI_MSG_IDLE, 0, 0);
    PumpMessages();
  }
  // The encoder works on a copy, not on the live frame. A missing frame image ends in the same
  // error as failed memory, and this path logs without showing a box.
  GUI_IMAGE *Copy = gFrameImage != NULL ? CreateImage(gFrameImage->Width, gFrameImage->Height) : NULL;
  if (Copy == NULL || EFI_ERROR(CopyImage(Copy, gFrameImage))) {
    DEBUG((DEBUG_ERROR, "screenshot: no copy of the screen\n"));
    if (Copy != NULL) DestroyImage(Copy);
    gCaptureBusy = FALSE;
    return EFI_OUT_OF_RESOURCES;
  }
  VOID *Png = NULL;
  UINT64 PngSize = 0;
  EFI_STATUS Status = EncodePng((UINT8 *)Copy->Pixels, (UINT32)Copy->Width, (UINT32)Copy->Height, &Png, &PngSize);
  DestroyImage(Copy);
  EFI_FILE_PROTOCOL *File = NULL;
  if (EFI_ERROR(Status)) {
    DEBUG((DEBUG_ERROR, "screenshot: encoding the PNG failed: %r\n", Status));
    // The same texts as when the file cannot be made; no file is created.
    StrCpyS(gCaptureStatusText, SCREENSHOT_STATUS_CHARS, NO_USB);
    // The volume is looked up here just to choose the text: it stays at the missing USB key, or
    // becomes the one about the file.
    if (!EFI_ERROR(FindUsbVolume())) {
      EFI_TIME Time;
      ZeroMem(&Time, sizeof(Time));
      if (gRT != NULL) gRT->GetTime(&Time, NULL);
      SetCannotCreate(&Time);
    }
  } else {
    Status = OpenCaptureFile(&File);
    if (!EFI_ERROR(Status)) {
      Status = WriteAndClose(File, Png, (UINTN)PngSize);
    }
  }
  if (Png != NULL) {
    FreePool(Png);
  }
  if (EFI_ERROR(Status)) {
    ShowStatus(gCaptureStatusText);  // still busy: no capture while it is shown
    gCaptureBusy = FALSE;
    return Status;
  }
  // Cleared before the success box, unlike on the failure path. ShowSuccess has put the names into
  // its own buffer by the time the box opens.
  gCaptureBusy = FALSE;
  ShowSuccess();
  return EFI_SUCCESS;
}

// Writes a caller's bytes under the same time-based .PNG name and with the same messages as a
// screenshot, whatever the bytes contain. It neither tests nor sets gCaptureBusy, and the buffer
// stays the caller's.
EFI_STATUS EFIAPI SaveBufferToUsbFile(VOID *Buffer, UINTN Size) {
  if (Buffer == NULL || (UINT32)Size == 0) {
    return EFI_INVALID_PARAMETER;
  }
  EFI_FILE_PROTOCOL *File = NULL;
  EFI_STATUS Status = OpenCaptureFile(&File);
  if (!EFI_ERROR(Status)) {
    Status = WriteAndClose(File, Buffer, (UINT32)Size);
  }
  if (EFI_ERROR(Status)) {
    ShowStatus(gCaptureStatusText);
    return Status;
  }
  // Success is shown when there is a root window; the failure text above does not depend on one.
  if (gRootWindow != NULL) {
    ShowSuccess();
  }
  return EFI_SUCCESS;
}

}  // namespace setup_gui

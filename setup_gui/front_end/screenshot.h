// Screenshots to a USB stick: the frame image as a PNG named from the real-time clock in
// the root directory of the first file system on a USB device, and any caller's buffer the
// same way. The result is reported in a "Screen Capture Status" message box.
#pragma once

#include "uefi/protocols/device_path.h"
#include "uefi/protocols/simple_file_system.h"

namespace setup_gui {

inline constexpr UINTN SCREENSHOT_DEVICE_NAME_CHARS = 112;
inline constexpr UINTN SCREENSHOT_FILE_NAME_CHARS = 64;
inline constexpr UINTN SCREENSHOT_STATUS_CHARS = 100;
// Longest device path walked when looking for the USB node.
inline constexpr UINTN SCREENSHOT_DEVICE_PATH_MAX = 4096;

extern BOOLEAN &gCaptureBusy;
extern EFI_HANDLE &gUsbVolume;
extern CHAR16 (&gUsbDeviceName)[SCREENSHOT_DEVICE_NAME_CHARS];
extern CHAR16 (&gCaptureFileName)[SCREENSHOT_FILE_NAME_CHARS];
extern CHAR16 (&gCaptureStatusText)[SCREENSHOT_STATUS_CHARS];

// Captures the frame image. EFI_SUCCESS; EFI_ALREADY_STARTED while a capture runs (nothing
// shown); EFI_OUT_OF_RESOURCES (no copy of the screen, nothing shown); EFI_NOT_FOUND (no
// USB file system); the statuses of the volume, the file and the PNG encoder. Every
// failure after the copy is shown; success is shown only once the whole file is written.
EFI_STATUS SaveScreenshot();
// Writes the low 32 bits of Size bytes of Buffer to a new capture file. EFI_SUCCESS;
// EFI_INVALID_PARAMETER (NULL Buffer or Size 0: nothing happens); the statuses of
// OpenCaptureFile and of the write (shown).
EFI_STATUS EFIAPI SaveBufferToUsbFile(VOID *Buffer, UINTN Size);
// Finds the USB volume and creates the capture file in its root (the long name, else the
// 8.3 name). EFI_SUCCESS; EFI_NOT_FOUND; the volume's status.
EFI_STATUS OpenCaptureFile(EFI_FILE_PROTOCOL **File);
// The first file system whose device path has a USB node: gUsbVolume and gUsbDeviceName.
// EFI_SUCCESS; EFI_NOT_FOUND.
EFI_STATUS FindUsbVolume();
// A messaging/USB node before the end of Path, reading at most MaxSize bytes; FALSE for a
// malformed path (a node shorter than its header or running past MaxSize).
BOOLEAN DevicePathHasUsbNode(const EFI_DEVICE_PATH_PROTOCOL *Path, UINTN MaxSize);
// "YYMMDDhhmmss" (Long) or "DDhhmmss" of Time, without the extension.
VOID FormatCaptureName(const EFI_TIME *Time, BOOLEAN Long, CHAR16 *Name, UINTN Chars);
// Manufacturer (left out when 2 characters or fewer), a space, product; cut to fit Chars.
VOID JoinDeviceName(const CHAR16 *Manufacturer, const CHAR16 *Product, CHAR16 *Name, UINTN Chars);

}  // namespace setup_gui

// Fan profiles: the whole sensor variable kept in a file ("KWD " magic, CRC-32, data) on a
// drive the user picks, or in the fan slot of the protected store, and brought back when
// its tag and size word match the board's variable.
#pragma once

#include "setup_gui/gui_types.h"
#include "toolkit/gui_seams.h"

namespace setup_gui {

inline constexpr EFI_STATUS FAN_PROFILE_TAG_DIFFERS = 0x8000000000009001ULL;
inline constexpr EFI_STATUS FAN_PROFILE_SIZE_DIFFERS = 0x8000000000009002ULL;
inline constexpr EFI_STATUS FAN_PROFILE_BAD_MAGIC = 0x8000000000009003ULL;
inline constexpr UINTN FAN_PROFILE_HEADER = 8;
inline constexpr UINTN FAN_PROFILE_DATA_MAX = 1024;  // half of the work buffer
inline constexpr UINTN FAN_PROFILE_TAG_SIZE = 8;
inline constexpr UINTN FAN_PROFILE_SIZE_WORD = 8;   // UINT16 at this offset

// Checks a fan profile file and copies its data part into Data (FAN_PROFILE_DATA_MAX
// bytes). EFI_SUCCESS with *DataSize; FAN_PROFILE_BAD_MAGIC (also for files shorter than
// the header); EFI_CRC_ERROR; EFI_BAD_BUFFER_SIZE for a data part beyond the buffer;
// EFI_INVALID_PARAMETER.
EFI_STATUS ParseFanProfileFile(const UINT8 *File, UINTN FileSize, UINT8 *Data, UINTN *DataSize);
// The file image of Data: magic, CRC-32, data. Out holds FAN_PROFILE_HEADER + Size bytes.
VOID BuildFanProfileFile(const UINT8 *Data, UINTN Size, UINT8 *Out);

// Takes a loaded profile into the board's variable when it matches the current one.
// Status (non-zero) is returned unchanged. EFI_SUCCESS; FAN_PROFILE_TAG_DIFFERS;
// FAN_PROFILE_SIZE_DIFFERS (size words differ, or the profile is not as long as the
// variable); EFI_UNSUPPORTED without the fan protocol; the variable write's status.
EFI_STATUS ImportFanProfile(EFI_STATUS Status, const UINT8 *Current, UINTN CurrentSize, UINT8 *Profile,
                            UINTN ProfileSize);

// The save (F3) and load (F4) flow of the fan page. EFI_SUCCESS; EFI_ABORTED when the user
// left a dialog or declined; the failure that was reported.
EFI_STATUS SaveLoadFanProfile(BOOLEAN Save);

// Run after a profile was taken over (the page drops its cached curve and rebuilds the
// selected fan's rows); NULL when no page is open.
extern decltype(GUI_SEAMS::FanProfileLoaded) &gFanProfileLoaded;

}  // namespace setup_gui

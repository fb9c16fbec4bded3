// The QR-code window (GUI_CLASS_QR_CODE): a text encoded with qrcodegen, two pixels per
// module, on a white rounded card.
#pragma once

#include "setup_gui/gui_window.h"

namespace setup_gui {

inline constexpr UINT64 GUI_MSG_QR_FILL = 645;
inline constexpr INT32 GUI_QR_MODULE_PIXELS = 2;
inline constexpr INT32 GUI_QR_MARGIN = 10;
// The one place the code's form is chosen: medium error correction (qrcodegen's level 1),
// any version from 1 to 40, the encoder's own mask choice (-1), the level raised when the
// chosen version allows it at no cost.
inline constexpr INT32 GUI_QR_ECC_LEVEL = 1;
inline constexpr INT32 GUI_QR_MIN_VERSION = 1;
inline constexpr INT32 GUI_QR_MAX_VERSION = 40;
inline constexpr INT32 GUI_QR_MASK = -1;
inline constexpr BOOLEAN GUI_QR_BOOST_ECC = TRUE;

// The code's image (N x N modules drawn 2N x 2N) into Image; EFI_INVALID_PARAMETER for a
// NULL or empty text, EFI_UNSUPPORTED without the encoder, EFI_BAD_BUFFER_SIZE when the
// text does not fit a code, EFI_OUT_OF_RESOURCES.
EFI_STATUS MakeQrImage(const CHAR8 *Text, GUI_IMAGE *Image);
// A window centred on (X, Y) holding the code of Text with a margin of 10 pixels; SizeOut
// (optional) gets its width and height. NULL for a NULL or empty text or when the code
// cannot be made.
GUI_WINDOW *EFIAPI CreateQrCodeImage(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, const CHAR8 *Text,
                                     INT32 *SizeOut);
UINT64 EFIAPI QrCodeProc(GUI_MESSAGE *Message);

}  // namespace setup_gui

/*
 * Encodes a text as a QR code, draws it into an image and shows that image in a window of its own
 * class. CreateQrCodeImage has MakeQrImage build the pixels, then hands the image structure to the
 * new window as its class data. From then on QrCodeProc works on that structure: it paints it, can
 * flood it with one colour, and frees the pixels when the window is destroyed. In a build without
 * the encoder MakeQrImage reports EFI_UNSUPPORTED, so no window is made.
 */
#include "toolkit/qr_code.h"

#include "setup_gui/gui_class_ids.h"
#include "toolkit/control_common.h"
#include "toolkit/gui_image.h"
#include "toolkit/raster_blit.h"
#include "toolkit/raster_window.h"
#include "toolkit/shapes.h"
#include "toolkit/utility_memory.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

#if FW_HAVE_QRCODEGEN
#include <qrcodegen.h>
#endif

namespace setup_gui {
namespace {

#if FW_HAVE_QRCODEGEN
constexpr qrcodegen_Ecc QR_ECC = (qrcodegen_Ecc)GUI_QR_ECC_LEVEL;
constexpr qrcodegen_Mask QR_MASK = (qrcodegen_Mask)GUI_QR_MASK;
constexpr UINT32 QR_BUFFER_BYTES = qrcodegen_BUFFER_LEN_FOR_VERSION(GUI_QR_MAX_VERSION);
// Ties the plain integers of the header to the encoder's enums and sizes, so a mismatch stops the
// build. Version 40 has 177 x 177 = 31329 modules, which take 3917 bytes as bits, plus one byte
// for the size: 3918.
static_assert(QR_ECC == qrcodegen_Ecc_MEDIUM && QR_MASK == qrcodegen_Mask_AUTO && QR_BUFFER_BYTES == 3918);
static_assert(GUI_QR_MIN_VERSION >= qrcodegen_VERSION_MIN && GUI_QR_MAX_VERSION <= qrcodegen_VERSION_MAX);
#endif

constexpr GUI_COLOUR QR_DARK = 0xFF000000;
constexpr GUI_COLOUR QR_LIGHT = 0xFFFFFFFF;

GUI_IMAGE *ImageOf(GUI_WINDOW *Window) { return (GUI_IMAGE *)GetWindowClassData(Window, GUI_CLASS_QR_CODE); }

}  // namespace

EFI_STATUS MakeQrImage(const CHAR8 *Text, GUI_IMAGE *Image) {
  if (Text == nullptr || Text[0] == 0 || Image == nullptr) return EFI_INVALID_PARAMETER;
#if FW_HAVE_QRCODEGEN
  UINT8 *Temp = nullptr, *Code = nullptr;
  // The second allocation is tried only after the first succeeds, so Temp is the only buffer that
  // can be held when this branch runs.
  if (EFI_ERROR(AllocateZeroed((VOID **)&Temp, QR_BUFFER_BYTES)) || EFI_ERROR(AllocateZeroed((VOID **)&Code, QR_BUFFER_BYTES))) {
    FreeAndClear((VOID **)&Temp);
    return EFI_OUT_OF_RESOURCES;
  }
  // This status stands if the encoder returns false because the text does not fit the largest
  // version allowed.
  EFI_STATUS Status = EFI_BAD_BUFFER_SIZE;
  if (qrcodegen_encodeText((const char *)Text, Temp, Code, QR_ECC, GUI_QR_MIN_VERSION, GUI_QR_MAX_VERSION, QR_MASK, GUI_QR_BOOST_ECC != FALSE)) {
    const INT32 N = qrcodegen_getSize(Code);
    GUI_IMAGE Modules = {};
    Status = InitImage(&Modules, N, N);
    if (!EFI_ERROR(Status)) {
      for (INT32 y = 0; y < N; y++) {
        // First one pixel per module, row by row with a stride of N; the stretch below does the
        // enlarging.
        for (INT32 x = 0; x < N; x++) Modules.Pixels[(UINTN)y * (UINTN)N + (UINTN)x] = qrcodegen_getModule(Code, x, y) ? QR_DARK : QR_LIGHT;
      }
      // Version 1 has 21 modules a side and gives 42 pixels; version 40 has 177 and gives 354.
      const INT32 S = N * GUI_QR_MODULE_PIXELS;
      Status = InitImage(Image, S, S);
      if (!EFI_ERROR(Status)) Status = StretchBlit(Image, &Modules, 0, 0, S, S, 0, 0, N, N, GUI_ROP_COPY, nullptr);
      FreeImagePixels(&Modules);
    }
  }
  FreeAndClear((VOID **)&Temp);
  FreeAndClear((VOID **)&Code);
  return Status;
#else
  return EFI_UNSUPPORTED;
#endif
}

UINT64 EFIAPI QrCodeProc(GUI_MESSAGE *Message) {
  GUI_WINDOW *Window = MessageWindow(Message);
  if (Window == nullptr) return GUI_RESULT_PASS_TO_PARENT_CLASS;
  GUI_IMAGE *Image = ImageOf(Window);
  switch (Message->Message) {
    case GUI_MSG_CREATE:
      SetSkinColour(Window, GUI_SKIN_STATE_ALL, GuiSkinBackground, QR_LIGHT);
      break;
    case GUI_MSG_PAINT: {
      // The parent class paints first, so the card, its optional frame and the code end up on top
      // of its output.
      CallParentClass(GUI_CLASS_QR_CODE, Message);
      PAINT_SCOPE Paint(Message);
      if (Paint) {
        GUI_RECT Box = ClientBox(Window);
        DrawRoundedRectInWindow(Paint.Get(), &Box, 0, 3, StateSkinColour(Window, GUI_STATE_NORMAL, GuiSkinBackground));
        const GUI_SKIN *Frame = StateSkin(Window, GUI_STATE_NORMAL, GuiSkinFrame);
        if (Frame->Param != 0) DrawRoundedRectInWindow(Paint.Get(), &Box, 1, 3, Frame->Colour);
        if (Image->Pixels != nullptr) DrawImage(Paint.Get(), Image, GUI_QR_MARGIN, GUI_QR_MARGIN, GUI_ROP_BLEND);
      }
      return AnswerWith(Message, 0);
    }
    case GUI_MSG_QR_FILL:
      // Overwrites dark and light modules alike, so the pattern is lost and cannot be restored
      // from this image. The product is taken in 64 bits, and an image without pixels skips the
      // loop.
      for (INT64 i = 0; Image->Pixels != nullptr && i < (INT64)Image->Width * Image->Height; i++) {
        Image->Pixels[i] = (GUI_COLOUR)Message->Param1;
      }
      InvalidateRect(Window, nullptr, FALSE);
      return AnswerWith(Message, 0);
    case GUI_MSG_DESTROY:
      // The structure lives in the class data, but its pixels are a separate allocation that has
      // to be released here.
      if (Image->Pixels != nullptr) FreeImagePixels(Image);
      break;
    default:
      break;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

GUI_WINDOW *EFIAPI CreateQrCodeImage(UINT32 Id, GUI_WINDOW *Parent, INT32 X, INT32 Y, const CHAR8 *Text,
                                     INT32 *SizeOut) {
  GUI_IMAGE Image = {};
  if (EFI_ERROR(MakeQrImage(Text, &Image))) return nullptr;
  const INT32 S = Image.Width;
  GUI_WINDOW *Window = CreateControl(Id, Parent, X - S / 2, Y - S / 2, S + 2 * GUI_QR_MARGIN, S + 2 * GUI_QR_MARGIN, 0,
                                     GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_QR_CODE, &Image, sizeof(Image));
  if (Window == nullptr) {
    // Without a window no GUI_MSG_DESTROY will come to free the pixels, so they are released here.
    FreeImagePixels(&Image);
    return nullptr;
  }
  if (SizeOut != nullptr) {
    SizeOut[0] = S + 2 * GUI_QR_MARGIN;
    SizeOut[1] = S + 2 * GUI_QR_MARGIN;
  }
  return Window;
}

}  // namespace setup_gui

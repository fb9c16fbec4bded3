// QR codes: every module drawn 2 x 2 as qrcodegen itself reads the code; empty texts give
// no window; the fill message.
#include <gtest/gtest.h>

#include <qrcodegen.h>

#include <string>
#include <vector>

#include "toolkit/qr_code.h"
#include "controls_fixture.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

class QrCodeTest : public ControlsFixture {};

TEST_F(QrCodeTest, ModulesAtTwicePixelsMatchTheEncoder) {
  for (const char *Text : {"https://example.com/support", "0123456789", "A"}) {
    SCOPED_TRACE(Text);
    std::vector<uint8_t> Temp(qrcodegen_BUFFER_LEN_MAX), Code(qrcodegen_BUFFER_LEN_MAX);
    ASSERT_TRUE(qrcodegen_encodeText(Text, Temp.data(), Code.data(), (qrcodegen_Ecc)GUI_QR_ECC_LEVEL, GUI_QR_MIN_VERSION,
                                     GUI_QR_MAX_VERSION, (qrcodegen_Mask)GUI_QR_MASK, GUI_QR_BOOST_ECC));
    const int N = qrcodegen_getSize(Code.data());
    INT32 Size[2] = {};
    GUI_WINDOW *Window = CreateQrCodeImage(0x99, parent_, 200, 200, (const CHAR8 *)Text, Size);
    ASSERT_NE(Window, nullptr);
    const GUI_IMAGE *Image = (const GUI_IMAGE *)GetWindowClassData(Window, GUI_CLASS_QR_CODE);
    ASSERT_EQ(Image->Width, 2 * N);
    EXPECT_EQ(Size[0], 2 * N + 20);
    EXPECT_EQ(Window->Rect.Left, 200 - N);
    int Wrong = 0;
    for (int y = 0; y < 2 * N; y++)
      for (int x = 0; x < 2 * N; x++)
        Wrong += Image->Pixels[y * 2 * N + x] != (qrcodegen_getModule(Code.data(), x / 2, y / 2) ? 0xFF000000u : 0xFFFFFFFFu);
    EXPECT_EQ(Wrong, 0);
    SendMessage(Window, GUI_MSG_QR_FILL, 0xFF00FF00, 0);
    EXPECT_EQ(Image->Pixels[0], 0xFF00FF00u);
    DestroyWindow(Window);
  }
}

TEST_F(QrCodeTest, EmptyTextGivesNoWindow) {
  EXPECT_EQ(CreateQrCodeImage(1, parent_, 0, 0, (const CHAR8 *)"", nullptr), nullptr);
  EXPECT_EQ(CreateQrCodeImage(1, parent_, 0, 0, nullptr, nullptr), nullptr);
  std::string TooLong(8000, 'x');
  EXPECT_EQ(CreateQrCodeImage(1, parent_, 0, 0, (const CHAR8 *)TooLong.c_str(), nullptr), nullptr);
}

}  // namespace
}  // namespace setup_gui_test

// The PNG glue judged by libpng (an independent reader): pixel order, grey byte strings,
// a damaged checksum, oversized headers refused before allocation, and the library
// allocator's edges.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "host/boot.h"
#include "host/memory.h"
#include "setup_gui/gui_status.h"
#include "toolkit/library_alloc.h"
#include "toolkit/png_codec.h"
#include "toolkit/utility_memory.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

struct LibpngImage {
  bool ok = false;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> bytes;  // RGBA or grey, as asked
};

LibpngImage ReadWithLibpng(const void *png, size_t size, bool grey) {
  LibpngImage out;
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png, size)) return out;
  image.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_RGBA;
  out.bytes.resize(PNG_IMAGE_SIZE(image));
  out.ok = png_image_finish_read(&image, nullptr, out.bytes.data(), 0, nullptr) != 0;
  out.width = image.width;
  out.height = image.height;
  return out;
}

std::vector<uint8_t> WriteWithLibpng(const std::vector<uint8_t> &rgba, uint32_t w, uint32_t h) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
  std::vector<uint8_t> out(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr));
  out.resize(size);
  return out;
}

// Big-endian 32-bit store, for hand-made headers.
void Put32(uint8_t *p, uint32_t v) {
  p[0] = v >> 24;
  p[1] = v >> 16;
  p[2] = v >> 8;
  p[3] = v;
}

class PngCodecTest : public testing::Test {
 protected:
  PngCodecTest() : boot_(machine_) { boot_.BindLibrary(); }
  // The PNG stream of one opaque-ish pixel, as EncodePng writes it.
  std::vector<uint8_t> OnePixelPng() {
    UINT8 pixel[4] = {1, 2, 3, 4};
    VOID *png = nullptr;
    UINT64 size = 0;
    EXPECT_EQ(EncodePng(pixel, 1, 1, &png, &size), EFI_SUCCESS);
    std::vector<uint8_t> out((uint8_t *)png, (uint8_t *)png + size);
    FreeAndClear(&png);
    return out;
  }
  host::Machine machine_;
  host::Boot boot_;
};

TEST_F(PngCodecTest, RgbaRoundTripReadsTheSameInLibpng) {
  // Sizes around the fixed overhead of a stream, the 1 x 1 edge among them.
  for (auto [w, h] : std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {2, 1}, {7, 5}, {64, 33}}) {
    std::vector<uint8_t> bgra(w * h * 4);
    for (size_t i = 0; i < bgra.size(); i++) bgra[i] = (uint8_t)(i * 37 + 11);
    if (w == 1) bgra = {0, 0, 255, 128};  // one half-transparent red pixel
    VOID *png = nullptr;
    UINT64 size = 0;
    ASSERT_EQ(EncodePng(bgra.data(), w, h, &png, &size), EFI_SUCCESS) << w << "x" << h;
    LibpngImage judged = ReadWithLibpng(png, size, false);
    ASSERT_TRUE(judged.ok);
    ASSERT_EQ(judged.width, w);
    ASSERT_EQ(judged.height, h);
    for (size_t i = 0; i < w * h; i++) {
      const uint8_t *b = &bgra[i * 4], *r = &judged.bytes[i * 4];
      ASSERT_TRUE(r[0] == b[2] && r[1] == b[1] && r[2] == b[0] && r[3] == b[3]) << "pixel " << i;
    }
    VOID *back = nullptr;
    UINT32 bw = 0, bh = 0;
    ASSERT_EQ(DecodePng(&back, &bw, &bh, png, size), EFI_SUCCESS);
    EXPECT_EQ(bw, w);
    EXPECT_EQ(bh, h);
    EXPECT_EQ(std::memcmp(back, bgra.data(), bgra.size()), 0);
    FreeAndClear(&back);
    FreeAndClear(&png);
  }
}

TEST_F(PngCodecTest, DecodesWhatLibpngWrote) {
  std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 10, 20, 30, 40};
  std::vector<uint8_t> png = WriteWithLibpng(rgba, 2, 2);
  VOID *pixels = nullptr;
  UINT32 w = 0, h = 0;
  ASSERT_EQ(DecodePng(&pixels, &w, &h, png.data(), png.size()), EFI_SUCCESS);
  ASSERT_EQ(w * h, 4u);
  const uint8_t *p = (const uint8_t *)pixels;
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(p[i * 4 + 0], rgba[i * 4 + 2]);
    EXPECT_EQ(p[i * 4 + 2], rgba[i * 4 + 0]);
    EXPECT_EQ(p[i * 4 + 3], rgba[i * 4 + 3]);
  }
  FreeAndClear(&pixels);
}

TEST_F(PngCodecTest, GreyBytesRoundTrip) {
  UINT8 data[] = {'a', 'b', 'c'};
  VOID *png = nullptr;
  UINT64 size = 0;
  ASSERT_EQ(EncodeBytesAsPng(data, 3, &png, &size), EFI_SUCCESS);
  LibpngImage judged = ReadWithLibpng(png, size, true);
  ASSERT_TRUE(judged.ok);
  EXPECT_EQ(judged.width, 3u);
  EXPECT_EQ(judged.height, 1u);
  EXPECT_EQ(judged.bytes, std::vector<uint8_t>(data, data + 3));
  VOID *back = nullptr;
  UINT64 length = 0;
  ASSERT_EQ(DecodeBytesFromPng(&back, &length, png, size), EFI_SUCCESS);
  ASSERT_EQ(length, 3u);
  EXPECT_EQ(std::memcmp(back, data, 3), 0);
  FreeAndClear(&back);
  FreeAndClear(&png);
}

TEST_F(PngCodecTest, DamagedChecksumGivesTheLodepngErrorNumber) {
  std::vector<uint8_t> damaged = OnePixelPng();
  damaged[8 + 8 + 13] ^= 0x55;  // the IHDR chunk's CRC
  VOID *pixels = nullptr;
  UINT32 w = 0, h = 0;
  EXPECT_EQ(DecodePng(&pixels, &w, &h, damaged.data(), damaged.size()), GUI_STATUS_NO_MESSAGE);
  EXPECT_EQ(GetLastPngError(), 57u);  // lodepng: invalid CRC of the IHDR chunk
  EXPECT_EQ(pixels, nullptr);
  EXPECT_FALSE(ReadWithLibpng(damaged.data(), damaged.size(), false).ok);
}

TEST_F(PngCodecTest, OversizedHeaderIsRefusedBeforeAllocation) {
  std::vector<uint8_t> big = OnePixelPng();
  Put32(&big[16], 65535);
  Put32(&big[20], 65535);
  uint32_t crc = crc32(0, &big[12], 17);  // a valid header: only the size is wrong
  Put32(&big[29], crc);
  VOID *pixels = nullptr;
  UINT32 w = 0, h = 0;
  uint64_t callsBefore = boot_.Memory().AllocationCalls();
  EXPECT_EQ(DecodePng(&pixels, &w, &h, big.data(), big.size()), EFI_BAD_BUFFER_SIZE);
  EXPECT_EQ(pixels, nullptr);
  EXPECT_EQ(boot_.Memory().AllocationCalls(), callsBefore);
  VOID *bytes = nullptr;
  UINT64 length = 0;
  EXPECT_EQ(DecodeBytesFromPng(&bytes, &length, big.data(), big.size()), EFI_BAD_BUFFER_SIZE);
  // An image too large to encode is refused too, without touching the pixels.
  UINT8 pixel[4] = {1, 2, 3, 4};
  VOID *png = nullptr;
  UINT64 size = 0;
  EXPECT_EQ(EncodePng(pixel, 65535, 65535, &png, &size), EFI_BAD_BUFFER_SIZE);
  EXPECT_EQ(png, nullptr);
}

TEST_F(PngCodecTest, LibraryAllocatorEdges) {
  // Realloc of NULL is an allocation; a same-size realloc keeps the bytes; sizes past
  // the pool's reach are refused instead of wrapping.
  UINT8 *block = (UINT8 *)LibraryRealloc(nullptr, 10);
  ASSERT_NE(block, nullptr);
  for (int i = 0; i < 10; i++) EXPECT_EQ(block[i], 0);
  std::memcpy(block, "0123456789", 10);
  block = (UINT8 *)LibraryRealloc(block, 10);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::memcmp(block, "0123456789", 10), 0);
  block = (UINT8 *)LibraryRealloc(block, 4);
  EXPECT_EQ(std::memcmp(block, "0123", 4), 0);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
  EXPECT_EQ(LibraryRealloc(block, SIZE_MAX - 2), nullptr);
  EXPECT_EQ(LibraryAlloc(0xFFFFFFFEu), nullptr);
  EXPECT_EQ(LibraryAlloc((size_t)1 << 33), nullptr);
  LibraryFree(block);
  LibraryFree(nullptr);
}

}  // namespace
}  // namespace setup_gui_test

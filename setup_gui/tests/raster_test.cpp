// Raster primitives on images and through paint contexts: clipping and limiting of Blit and
// StretchBlit, the raster operations, fills, gradients, anti-aliased lines, outlines, the
// box blur, and the window-level forms' coordinates and clips.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "host/boot.h"
#include "host/devices/cpu_presets.h"
#include "toolkit/api_table.h"
#include "toolkit/raster_blit.h"
#include "toolkit/raster_blit_path.h"
#include "toolkit/raster_fill.h"
#include "toolkit/raster_window.h"
#include "toolkit/screen.h"

namespace setup_gui_test {
namespace {

using namespace setup_gui;

// An image over a vector the test owns.
struct TestImage {
  std::vector<GUI_COLOUR> pixels;
  GUI_IMAGE image{};
  TestImage(INT32 w, INT32 h, GUI_COLOUR fill = 0) : pixels((size_t)w * h, fill) {
    image.Width = w;
    image.Height = h;
    image.Pixels = pixels.data();
  }
  GUI_COLOUR &At(int x, int y) { return pixels[(size_t)y * image.Width + x]; }
  GUI_IMAGE *operator&() { return &image; }
};

// A source whose pixel (x, y) names its position.
TestImage Numbered(INT32 w, INT32 h) {
  TestImage t(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) t.At(x, y) = 0xFF000000u | (uint32_t)(y << 8 | x);
  return t;
}

TEST(Blit, ClipsAndLimitsLikeTheCallersExpect) {
  TestImage src = Numbered(6, 4);
  struct Case {
    const char *what;
    INT32 dx, dy, sx, sy, w, h;
    bool clip;
    GUI_RECT c;
    EFI_STATUS status;
    int first_x, first_src_x, drawn;  // first destination column of row 0, its source column, pixels drawn
  };
  const Case cases[] = {
      {"negative DstX moves the source", -3, 0, 0, 0, 0, 0, false, {}, EFI_SUCCESS, 0, 3, 3 * 4},
      {"clip left of DstX + Width aborts", 0, 0, 0, 0, 4, 4, true, {5, 0, 10, 10}, EFI_ABORTED, -1, 0, 0},
      {"clip top below the rows aborts", 0, 0, 0, 0, 4, 2, true, {0, 3, 10, 10}, EFI_ABORTED, -1, 0, 0},
      {"clip shortens right and bottom", 1, 1, 0, 0, 0, 0, true, {0, 0, 3, 2}, EFI_SUCCESS, 1, 0, 2},
      {"right of the destination", 9, 0, 0, 0, 0, 0, false, {}, EFI_INVALID_PARAMETER, -1, 0, 0},
      {"negative source moves the destination", 2, 0, -1, 0, 3, 1, false, {}, EFI_SUCCESS, 3, 0, 2},
      {"part past the source's end", 0, 0, 4, 0, 5, 1, false, {}, EFI_SUCCESS, 0, 4, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TestImage dst(8, 6);
    GUI_RECT clip = c.c;
    EXPECT_EQ(Blit(&dst, &src, c.dx, c.dy, c.sx, c.sy, c.w, c.h, GUI_ROP_COPY, c.clip ? &clip : nullptr), c.status);
    int drawn = 0;
    for (GUI_COLOUR p : dst.pixels) drawn += p != 0;
    EXPECT_EQ(drawn, c.drawn);
    if (c.first_x >= 0) {
      int y = c.dy < 0 ? 0 : c.dy;
      EXPECT_EQ(dst.At(c.first_x, y) & 0xFF, (uint32_t)c.first_src_x);
    }
  }
}

TEST(Blit, RasterOperationsPerSourceAlpha) {
  const GUI_COLOUR dst_colour = 0x80404040, opaque = 0xFF102030, half = 0x80FF0000, clear = 0x00FFFFFF;
  struct Case { GUI_ROP rop; GUI_COLOUR under_opaque, under_half, under_clear; };
  const GUI_COLOUR blended = BlendPixel(dst_colour, half, 0x80);
  const Case cases[] = {
      {GUI_ROP_COPY, opaque, half, clear},
      {GUI_ROP_BLEND, opaque, blended, dst_colour},
      {GUI_ROP_LIGHTEN_32, opaque, blended, 0x80606060},
      {GUI_ROP_LIGHTEN_96, opaque, blended, 0x80A0A0A0},
      {GUI_ROP_DARKEN_96, opaque, blended, 0x80000000},  // clamped at 0
      {GUI_ROP_COPY_ALPHA, (dst_colour & 0xFFFFFF) | 0xFF000000, dst_colour, dst_colour & 0xFFFFFF},
  };
  TestImage src(3, 1);
  src.At(0, 0) = opaque;
  src.At(1, 0) = half;
  src.At(2, 0) = clear;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.rop);
    TestImage dst(3, 1, dst_colour);
    ASSERT_EQ(Blit(&dst, &src, 0, 0, 0, 0, 0, 0, c.rop, nullptr), EFI_SUCCESS);
    EXPECT_EQ(dst.At(0, 0), c.under_opaque);
    EXPECT_EQ(dst.At(1, 0), c.under_half);
    EXPECT_EQ(dst.At(2, 0), c.under_clear);
  }
  TestImage dst(3, 1);
  EXPECT_EQ(Blit(&dst, &src, 0, 0, 0, 0, 0, 0, 9, nullptr), EFI_UNSUPPORTED);
  EXPECT_EQ(BlendPixel(0x00000000, 0x80FF0000, 0x80) >> 24, 0x80u);  // alpha rises to the source's
  EXPECT_EQ(BlendPixel(0xFF000000, 0x80FF0000, 0x80) >> 24, 0xFFu);
}

// The blend rule, channel by channel: (d x (255 - a) + s x a) >> 8, alpha the larger.
GUI_COLOUR RuleBlend(GUI_COLOUR d, GUI_COLOUR s) {
  const uint32_t a = s >> 24;
  if (a == 0xFF) return s;
  if (a == 0) return d;
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t dc = (d >> shift) & 0xFF, sc = (s >> shift) & 0xFF;
    out |= ((dc * (255 - a) + sc * a) >> 8) << shift;
  }
  return out | (std::max(d >> 24, a) << 24);
}

// Whether this processor (and its OS) runs the path's instructions: the compiler's runtime
// reads the real processor, apart from the toolkit's own choice.
bool ProcessorRuns(GUI_BLEND_PATH path) {
  switch (path) {
    case GUI_BLEND_PATH_SSE2: return true;
    case GUI_BLEND_PATH_SSE41: return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("sse4.1");
    case GUI_BLEND_PATH_AVX2: return __builtin_cpu_supports("avx2");
  }
  return false;
}

// The blend tests run once on each row kernel this processor can run, forced in turn.
class BlendPath : public testing::TestWithParam<GUI_BLEND_PATH> {
 protected:
  void SetUp() override {
    if (!ProcessorRuns(GetParam())) GTEST_SKIP() << BlendPathName(GetParam()) << " not on this processor";
    ASSERT_EQ(SetBlendPath(GetParam()), EFI_SUCCESS);
  }
  void TearDown() override { SetBlendPath(GUI_BLEND_PATH_SSE2); }
};
std::string PathTestName(const testing::TestParamInfo<GUI_BLEND_PATH> &info) {
  const char *names[] = {"Sse2", "Sse41", "Avx2"};
  return names[info.param];
}
INSTANTIATE_TEST_SUITE_P(Kernels, BlendPath,
                         testing::Values(GUI_BLEND_PATH_SSE2, GUI_BLEND_PATH_SSE41, GUI_BLEND_PATH_AVX2),
                         PathTestName);

TEST_P(BlendPath, BlendFollowsTheRuleAtEveryWidthAndAlpha) {
  // Runs of opaque, clear and partly covered pixels mixed at random, over row widths that
  // cover whole and partial blocks, at odd offsets.
  std::mt19937 random(7);
  const uint32_t alphas[] = {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x01, 0x80, 0xFE, 0x33};
  for (INT32 width : {1, 3, 4, 5, 7, 8, 9, 12, 15, 17, 63, 64, 65, 130}) {
    TestImage src(width + 3, 2), dst(width + 5, 2);
    for (GUI_COLOUR &p : src.pixels) p = (alphas[random() % 9] << 24) | (random() & 0xFFFFFF);
    for (GUI_COLOUR &p : dst.pixels) p = random();
    std::vector<GUI_COLOUR> want = dst.pixels;
    for (int y = 0; y < 2; y++)
      for (int x = 0; x < width; x++)
        want[(size_t)y * dst.image.Width + x + 2] = RuleBlend(dst.At(x + 2, y), src.At(x + 1, y));
    ASSERT_EQ(Blit(&dst, &src, 2, 0, 1, 0, width, 2, GUI_ROP_BLEND, nullptr), EFI_SUCCESS);
    EXPECT_EQ(dst.pixels, want) << width;
  }
  // Within one image, moving left: every pixel meets the source as it was, across opaque
  // stretches longer than a chunk as well.
  TestImage img(300, 1);
  for (int x = 0; x < 300; x++) {
    const uint32_t alpha = x >= 40 && x < 200 ? 0xFF : alphas[random() % 9];
    img.At(x, 0) = (alpha << 24) | (random() & 0xFFFFFF);
  }
  std::vector<GUI_COLOUR> want = img.pixels;
  for (int x = 0; x < 297; x++) want[x] = RuleBlend(want[x], img.pixels[x + 3]);
  ASSERT_EQ(Blit(&img, &img, 0, 0, 3, 0, 297, 1, GUI_ROP_BLEND, nullptr), EFI_SUCCESS);
  EXPECT_EQ(img.pixels, want);
}

// The four-at-a-time blend against the rule over every source alpha (0, 1, 127, 128, 254 and
// 255 among them) on a table of channel and destination alpha values, in shuffled order so that
// groups of four mix opaque, clear and covered pixels; at odd widths, unaligned starts and
// through clip rectangles. Pixels outside the drawn area stay as they were.
TEST_P(BlendPath, FastBlendMatchesTheRuleForEveryAlpha) {
  const uint32_t levels[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF, 0x3C};
  std::vector<std::pair<GUI_COLOUR, GUI_COLOUR>> pairs;  // (destination, source)
  for (uint32_t a = 0; a < 256; a++)
    for (uint32_t s : levels)
      for (uint32_t d : levels)
        pairs.push_back({d << 24 | d << 16 | (255 - s) << 8 | (d ^ 0x5A),
                         a << 24 | s << 16 | (255 - d) << 8 | (s ^ 0xA5)});
  std::mt19937 random(11);
  std::shuffle(pairs.begin(), pairs.end(), random);
  // The edge alphas back to back as well, every group mixing them.
  const uint32_t edges[] = {0, 1, 127, 128, 254, 255};
  for (int i = 0; i < 600; i++) pairs.push_back({random(), edges[i % 6] << 24 | (random() & 0xFFFFFF)});

  constexpr INT32 kRow = 160;
  const INT32 rows = (INT32)((pairs.size() + kRow - 1) / kRow);
  TestImage src(kRow, rows), base(kRow + 8, rows + 2);
  for (size_t i = 0; i < pairs.size(); i++) {
    src.pixels[i] = pairs[i].second;
    base.At((int)(i % kRow) + 4, (int)(i / kRow) + 1) = pairs[i].first;
  }
  struct Case {
    INT32 dx, dy, sx, sy, w, h;
    bool clip;
    GUI_RECT c;
  };
  const Case cases[] = {
      {4, 1, 0, 0, kRow, rows, false, {}},               // every pair at its own place
      {5, 1, 1, 0, kRow - 1, rows, false, {}},           // both starts unaligned
      {4, 1, 0, 0, 1, rows, false, {}},                  // one column
      {7, 2, 3, 1, 3, rows - 1, false, {}},              // three columns
      {4, 1, 0, 0, 157, rows, false, {}},                // odd width, a partial group at the end
      {4, 1, 0, 0, kRow, rows, true, {9, 3, 150, 40}},  // clipped on all four sides
      {3, 1, 0, 0, kRow, rows, true, {4, 0, 11, 100}},  // a clip seven columns wide
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.dx << "," << c.dy << " from " << c.sx << "," << c.sy << " " << c.w << "x" << c.h);
    TestImage dst(base.image.Width, base.image.Height);
    dst.pixels = base.pixels;
    dst.image.Pixels = dst.pixels.data();
    std::vector<GUI_COLOUR> want = dst.pixels;
    for (INT32 y = 0; y < c.h; y++) {
      for (INT32 x = 0; x < c.w; x++) {
        const INT32 tx = c.dx + x, ty = c.dy + y;
        if (c.clip && (tx < c.c.Left || tx >= c.c.Right || ty < c.c.Top || ty >= c.c.Bottom)) continue;
        if (tx >= dst.image.Width || ty >= dst.image.Height || c.sx + x >= kRow || c.sy + y >= rows) continue;
        GUI_COLOUR &w = want[(size_t)ty * dst.image.Width + tx];
        w = RuleBlend(w, src.At(c.sx + x, c.sy + y));
      }
    }
    GUI_RECT clip = c.c;
    ASSERT_EQ(Blit(&dst, &src, c.dx, c.dy, c.sx, c.sy, c.w, c.h, GUI_ROP_BLEND, c.clip ? &clip : nullptr), EFI_SUCCESS);
    for (size_t i = 0; i < want.size(); i++) {
      ASSERT_EQ(dst.pixels[i], want[i]) << "pixel " << i % dst.image.Width << "," << i / dst.image.Width;
    }
  }
}

// Sources made of 16-pixel stretches of one kind each (all opaque, all clear, opaque and clear
// mixed, partly covered mixed in), in shuffled order and at every start offset within a
// stretch, so that whole stretches and their partial edges take each path of the blend.
TEST_P(BlendPath, BlendOverStretchesOfOneKind) {
  std::mt19937 random(23);
  auto Pixel = [&](int kind) -> GUI_COLOUR {
    const uint32_t rgb = random() & 0xFFFFFF;
    switch (kind) {
      case 0: return 0xFF000000u | rgb;
      case 1: return rgb;
      case 2: return (random() % 2 ? 0xFF000000u : 0u) | rgb;
      default: {
        const uint32_t alphas[] = {0x00, 0xFF, 0x01, 0x80, 0xFE};
        return alphas[random() % 5] << 24 | rgb;
      }
    }
  };
  std::vector<int> kinds;
  for (int k = 0; k < 4; k++) kinds.insert(kinds.end(), 6, k);
  std::shuffle(kinds.begin(), kinds.end(), random);
  const INT32 width = (INT32)kinds.size() * 16;
  TestImage src(width, 1);
  for (INT32 x = 0; x < width; x++) src.At(x, 0) = Pixel(kinds[(size_t)x / 16]);
  for (INT32 offset = 0; offset < 16; offset++) {
    TestImage dst(width + 16, 1);
    for (GUI_COLOUR &p : dst.pixels) p = random();
    std::vector<GUI_COLOUR> want = dst.pixels;
    const INT32 w = width - offset;
    for (INT32 x = 0; x < w; x++) want[(size_t)(x + 16 - offset)] = RuleBlend(want[(size_t)(x + 16 - offset)], src.At(x + offset, 0));
    ASSERT_EQ(Blit(&dst, &src, 16 - offset, 0, offset, 0, w, 1, GUI_ROP_BLEND, nullptr), EFI_SUCCESS);
    EXPECT_EQ(dst.pixels, want) << "offset " << offset;
  }
}

// The path follows the feature report: AVX2 only with the AVX register state enabled (OSXSAVE
// and XCR0 bits 1 and 2), SSE4.1 with SSSE3 as well, SSE2 otherwise.
TEST(BlendPathChoice, FollowsTheFeatureReport) {
  constexpr UINT32 kSse = CPUID_1_ECX_SSSE3 | CPUID_1_ECX_SSE41;
  constexpr UINT32 kAll = kSse | CPUID_1_ECX_OSXSAVE | CPUID_1_ECX_AVX;
  struct Case {
    const char *what;
    UINT32 ecx, ebx;
    UINT64 xcr0;
    GUI_BLEND_PATH want;
  } const cases[] = {
      {"everything", kAll, CPUID_7_EBX_AVX2, 0x7, GUI_BLEND_PATH_AVX2},
      {"AVX-512 state as well", kAll, CPUID_7_EBX_AVX2 | (1u << 16), 0xE7, GUI_BLEND_PATH_AVX2},
      {"no YMM state", kAll, CPUID_7_EBX_AVX2, 0x3, GUI_BLEND_PATH_SSE41},
      {"no SSE state", kAll, CPUID_7_EBX_AVX2, 0x5, GUI_BLEND_PATH_SSE41},
      {"OSXSAVE clear", kAll & ~CPUID_1_ECX_OSXSAVE, CPUID_7_EBX_AVX2, 0x7, GUI_BLEND_PATH_SSE41},
      {"no AVX", kAll & ~CPUID_1_ECX_AVX, CPUID_7_EBX_AVX2, 0x7, GUI_BLEND_PATH_SSE41},
      {"no AVX2", kAll, 0, 0x7, GUI_BLEND_PATH_SSE41},
      {"SSSE3 alone", CPUID_1_ECX_SSSE3, 0, 0, GUI_BLEND_PATH_SSE2},
      {"SSE4.1 alone", CPUID_1_ECX_SSE41, 0, 0, GUI_BLEND_PATH_SSE2},
      {"nothing", 0, 0, 0, GUI_BLEND_PATH_SSE2},
  };
  for (const Case &c : cases) EXPECT_EQ(ChooseBlendPath(c.ecx, c.ebx, c.xcr0), c.want) << c.what;
}

// SelectBlendPath reads the machine's processor through the library: the board's (AVX2 with
// OSXSAVE set; the host processor's XCR0), one whose firmware left OSXSAVE clear, and one that
// answers no CPUID leaf at all.
TEST(BlendPathChoice, SelectReadsTheProcessor) {
  const GUI_BLEND_PATH wide = __builtin_cpu_supports("avx2") ? GUI_BLEND_PATH_AVX2 : GUI_BLEND_PATH_SSE41;
  {
    host::Machine machine;
    host::ApplyCpuPreset(machine, *host::FindCpuPreset("raphael"));
    host::Boot boot(machine);
    boot.BindLibrary();
    EXPECT_EQ(SelectBlendPath(), wide);
    EXPECT_EQ(GetBlendPath(), wide);
    uint32_t regs[4];
    machine.Cpuid(1, 0, regs);
    machine.SetCpuid(1, 0xFFFFFFFFu, {regs[0], regs[1], regs[2] & ~CPUID_1_ECX_OSXSAVE, regs[3]});
    EXPECT_EQ(SelectBlendPath(), GUI_BLEND_PATH_SSE41);
  }
  {
    host::Machine machine;
    host::Boot boot(machine);
    boot.BindLibrary();
    EXPECT_EQ(SelectBlendPath(), GUI_BLEND_PATH_SSE2);
    EXPECT_EQ(SetBlendPath((GUI_BLEND_PATH)GUI_BLEND_PATH_COUNT), EFI_INVALID_PARAMETER);
    EXPECT_EQ(GetBlendPath(), GUI_BLEND_PATH_SSE2);
  }
  EXPECT_STREQ(BlendPathName(GUI_BLEND_PATH_AVX2), "AVX2");
  EXPECT_STREQ(BlendPathName((GUI_BLEND_PATH)7), "?");
}

TEST(Blit, OverlappingMoveWithinOneImage) {
  for (GUI_ROP rop : {GUI_ROP_COPY, GUI_ROP_BLEND}) {
    TestImage img = Numbered(8, 8);
    TestImage want = Numbered(8, 8);
    for (int y = 0; y < 5; y++)
      for (int x = 0; x < 5; x++) want.At(x + 2, y + 1) = Numbered(8, 8).At(x, y);
    ASSERT_EQ(Blit(&img, &img, 2, 1, 0, 0, 5, 5, rop, nullptr), EFI_SUCCESS);
    EXPECT_EQ(img.pixels, want.pixels) << rop;
  }
}

TEST(StretchBlit, WideTargetsFollowTheRuleAcrossTheRow) {
  // Widths past a few hundred pixels, growing and shrinking, clipped to start mid-row.
  struct Case { INT32 src_w, dst_w, clip_left; };
  const Case cases[] = {{7, 600, 0}, {700, 300, 0}, {1000, 1920, 300}, {3, 257, 1}, {513, 512, 255}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.src_w << " -> " << c.dst_w);
    TestImage wide(c.src_w, 3);
    for (int y = 0; y < 3; y++)
      for (int x = 0; x < c.src_w; x++) wide.At(x, y) = 0xFF000000u | (uint32_t)(y << 16 | x);
    TestImage dst(c.dst_w + 4, 5, 0xFF111111);
    GUI_RECT clip = {c.clip_left, 0, c.dst_w + 4, 5};
    ASSERT_EQ(StretchBlit(&dst, &wide, 2, 1, c.dst_w, 4, 0, 0, c.src_w, 3, GUI_ROP_BLEND, &clip), EFI_SUCCESS);
    for (int y = 0; y < 5; y++)
      for (int x = 0; x < c.dst_w + 4; x++) {
        GUI_COLOUR want = 0xFF111111;
        const int i = y - 1, j = x - 2;
        if (i >= 0 && i < 4 && j >= 0 && j < c.dst_w && x >= c.clip_left) {
          const int sy = (3 * i) / 4;  // growing rows: no last-row rule
          const int sx = (c.dst_w < c.src_w && j == c.dst_w - 1) ? c.src_w - 1 : (j * c.src_w) / c.dst_w;
          want = wide.At(sx, sy);
        }
        ASSERT_EQ(dst.At(x, y), want) << x << "," << y;
      }
  }
}

TEST(StretchBlit, NearestNeighbourColumnsAndOps) {
  TestImage src = Numbered(10, 1);
  TestImage dst(3, 1);
  ASSERT_EQ(StretchBlit(&dst, &src, 0, 0, 3, 1, 0, 0, 0, 0, GUI_ROP_COPY, nullptr), EFI_SUCCESS);
  EXPECT_EQ(dst.At(0, 0) & 0xFF, 0u);
  EXPECT_EQ(dst.At(1, 0) & 0xFF, 3u);
  EXPECT_EQ(dst.At(2, 0) & 0xFF, 9u);  // the last column drawn reads the source's last
  TestImage half(1, 1, 0x80FF0000);
  TestImage under(2, 2, 0xFF000000);
  ASSERT_EQ(StretchBlit(&under, &half, 0, 0, 2, 2, 0, 0, 0, 0, GUI_ROP_COPY_ALPHA, nullptr), EFI_SUCCESS);
  EXPECT_EQ(under.At(1, 1), BlendPixel(0xFF000000, 0x80FF0000, 0x80));  // op 8 blends here
  EXPECT_EQ(StretchBlit(&under, &half, 0, 0, 2, 2, 0, 0, 0, 0, 11, nullptr), EFI_UNSUPPORTED);
}

TEST(StretchBlit, PartialRepaintsDrawTheSamePixels) {
  TestImage src = Numbered(7, 5);
  TestImage whole(20, 20);
  ASSERT_EQ(StretchBlit(&whole, &src, -3, 2, 17, 13, 1, 1, 6, 4, GUI_ROP_COPY, nullptr), EFI_SUCCESS);
  TestImage pieces(20, 20);
  for (int y = 0; y < 20; y += 5)
    for (int x = 0; x < 20; x += 6) {
      GUI_RECT clip = {x, y, x + 6, y + 5};
      ASSERT_EQ(StretchBlit(&pieces, &src, -3, 2, 17, 13, 1, 1, 6, 4, GUI_ROP_COPY, &clip), EFI_SUCCESS);
    }
  EXPECT_EQ(whole.pixels, pieces.pixels);
  // A source part reaching past the image reads only inside it.
  TestImage small(4, 4);
  EXPECT_EQ(StretchBlit(&small, &src, 0, 0, 4, 4, 5, 3, 40, 40, GUI_ROP_COPY, nullptr), EFI_SUCCESS);
}

TEST(Fill, StoreRulesAndLimits) {
  TestImage img(4, 4, 0xFF808080);
  GUI_RECT r = {-5, -5, 2, 2};
  ASSERT_EQ(FillImageRect(&img, &r, 0x00000000), EFI_SUCCESS);
  EXPECT_EQ(img.At(0, 0), 0u);  // cleared to transparent
  EXPECT_EQ(img.At(1, 1), 0u);
  EXPECT_EQ(img.At(2, 2), 0xFF808080);
  ASSERT_EQ(FillImageRect(&img, nullptr, 0x80FFFFFF), EFI_SUCCESS);
  EXPECT_EQ(img.At(3, 3), BlendPixel(0xFF808080, 0x80FFFFFF, 0x80));
  GUI_IMAGE empty{};
  EXPECT_EQ(FillImageRect(&empty, nullptr, 0), EFI_INVALID_PARAMETER);
  EXPECT_EQ(GetPixel(&img, -1, 0), 0xFF000000u);
  EXPECT_EQ(GetPixel(&img, 4, 0), 0xFF000000u);
  EXPECT_EQ(SetPixel(&img, 0, 4, 1), EFI_INVALID_PARAMETER);
  ASSERT_EQ(SetPixel(&img, 3, 0, 0x12345678), EFI_SUCCESS);
  EXPECT_EQ(GetPixel(&img, 3, 0), 0x12345678u);
  ASSERT_EQ(ColourKeyImage(&img, 0xAA345678), EFI_SUCCESS);
  EXPECT_EQ(img.At(3, 0), 0x00345678u);
  ASSERT_EQ(SetImageAlpha(&img, 0x7F), EFI_SUCCESS);
  EXPECT_EQ(img.At(2, 2), (BlendPixel(0xFF808080, 0x80FFFFFF, 0x80) & 0xFFFFFF) | 0x7F000000u);
}

TEST(Gradient, VerticalAndCentreRows) {
  TestImage img(2, 101);
  GUI_RECT rows = {0, 0, 2, 101};
  ASSERT_EQ(GradientFillImage(&img, &rows, 0xFF000000, 0xFFFF0000, nullptr, GUI_GRADIENT_CENTRE), EFI_SUCCESS);
  EXPECT_EQ(img.At(0, 0), 0xFF000000u);
  EXPECT_EQ(img.At(1, 50), 0xFFFF0000u);
  EXPECT_EQ(img.At(0, 100), 0xFF000000u);
  ASSERT_EQ(GradientFillImage(&img, &rows, 0xFF000000, 0xFF0000FF, nullptr, GUI_GRADIENT_VERTICAL), EFI_SUCCESS);
  EXPECT_EQ(img.At(0, 0), 0xFF000000u);
  EXPECT_EQ(img.At(0, 100) & 0xFF, 0xFC + 0u);  // (100 x 256 / 101) / 256 of the way
  TestImage untouched(2, 2, 7);
  ASSERT_EQ(GradientFillImage(&untouched, nullptr, 0xFF000000, 0xFF0000FF, nullptr, 6), EFI_SUCCESS);
  EXPECT_EQ(untouched.pixels, std::vector<GUI_COLOUR>(4, 7));
  // A gradient one row high neither divides by zero nor leaves the colours' range.
  GUI_RECT flat = {0, 0, 2, 1};
  ASSERT_EQ(GradientFillImage(&untouched, &flat, 0xFF000000, 0xFF0000FF, nullptr, GUI_GRADIENT_CENTRE), EFI_SUCCESS);
  ASSERT_EQ(GradientFillImage(&untouched, &flat, 0xFF000000, 0xFF0000FF, nullptr, GUI_GRADIENT_VERTICAL), EFI_SUCCESS);
}

TEST(Line, DiagonalSpansAndEdges) {
  TestImage img(6, 6);
  ASSERT_EQ(DrawImageLine(&img, 0, 0, 3, 3, 0xFFFFFFFF, nullptr), EFI_SUCCESS);
  for (int y = 0; y < 6; y++)
    for (int x = 0; x < 6; x++) EXPECT_EQ(img.At(x, y), (x == y && x <= 3) ? 0xFFFFFFFFu : 0u) << x << "," << y;
  TestImage span(6, 6);
  GUI_RECT clip = {0, 2, 6, 4};
  ASSERT_EQ(DrawImageLine(&span, 2, 5, 2, 0, 0xFF0000FF, &clip), EFI_SUCCESS);
  for (int y = 0; y < 6; y++) EXPECT_EQ(span.At(2, y), (y >= 2 && y < 4) ? 0xFF0000FFu : 0u);
  // Half a pixel above the top row: row 0 gets half the weight, not more than all of it.
  TestImage edge(5, 3, 0xFF000000);
  ASSERT_EQ(DrawImageLine(&edge, 0, -1, 4, 0, 0xFFFF0000, nullptr), EFI_SUCCESS);
  uint32_t red = (edge.At(2, 0) >> 16) & 0xFF;
  EXPECT_GT(red, 0x60u);
  EXPECT_LT(red, 0xA0u);
  EXPECT_EQ(edge.At(2, 1), 0xFF000000u);
  // Far end points walk only the steps inside the image.
  ASSERT_EQ(DrawImageLine(&edge, -2000000000, 1, 2000000000, 2, 0xFFFFFFFF, nullptr), EFI_SUCCESS);
}

TEST(Frame, OutlineOnly) {
  TestImage img(6, 5);
  GUI_RECT r = {1, 1, 5, 4};
  ASSERT_EQ(FrameImageRect(&img, &r, 0xFFFFFFFF), EFI_SUCCESS);
  const char *want[] = {"......", ".####.", ".#..#.", ".####.", "......"};
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 6; x++) EXPECT_EQ(img.At(x, y) != 0, want[y][x] == '#') << x << "," << y;
  EXPECT_EQ(FrameImageRect(&img, nullptr, 0), EFI_INVALID_PARAMETER);
}

TEST(Blur, MeanOfTheNeighbourhoodInsideTheSource) {
  TestImage img(3, 1);
  img.At(0, 0) = 0x00000000;
  img.At(1, 0) = 0x00000090;
  img.At(2, 0) = 0x00000030;
  TestImage out(3, 1);
  ASSERT_EQ(BlurImage(&out, &img, nullptr, 1), EFI_SUCCESS);
  EXPECT_EQ(out.At(0, 0), 0x48u);  // (0 + 0x90) / 2
  EXPECT_EQ(out.At(1, 0), 0x40u);  // (0 + 0x90 + 0x30) / 3
  EXPECT_EQ(out.At(2, 0), 0x60u);
  ASSERT_EQ(BlurImage(&img, nullptr, nullptr, 1), EFI_SUCCESS);  // in place sees earlier results
  EXPECT_EQ(img.At(1, 0), (0x48u + 0x90 + 0x30) / 3);
  EXPECT_EQ(BlurImage(nullptr, &img, nullptr, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(BlurImage(&img, nullptr, nullptr, -1), EFI_INVALID_PARAMETER);
}

// Window-level forms on a window at (10, 20) of a root, painted through a context whose clip
// is part of the screen.
class WindowRaster : public testing::Test {
 protected:
  WindowRaster() : surface_(64, 48, 0xFF000000) {
    window_.Rect = {10, 20, 40, 40};
    window_.Parent = &root_;
    root_.Rect = {0, 0, 64, 48};
    pc_.Window = &window_;
    pc_.Surface = &surface_.image;
    pc_.Clip = {12, 22, 30, 35};
  }
  GUI_WINDOW root_{};
  GUI_WINDOW window_{};
  TestImage surface_;
  GUI_PAINT_CONTEXT pc_{};
};

TEST_F(WindowRaster, FillsAndShadesInScreenCoordinatesWithinTheClip) {
  ASSERT_EQ(FillRect(&pc_, nullptr, 0xFF00FF00), EFI_SUCCESS);
  for (int y = 0; y < 48; y++)
    for (int x = 0; x < 64; x++) {
      bool in = x >= 12 && x < 30 && y >= 22 && y < 35;
      ASSERT_EQ(surface_.At(x, y), in ? 0xFF00FF00u : 0xFF000000u) << x << "," << y;
    }
  GUI_RECT r = {0, 0, 3, 3};  // screen 10..12 x 20..22: only (12, 22) is in the clip
  ASSERT_EQ(ShadeRect(&pc_, &r, GUI_ROP_DARKEN_176), EFI_SUCCESS);
  EXPECT_EQ(surface_.At(12, 22), 0xFF004F00u);
  EXPECT_EQ(surface_.At(12, 23), 0xFF00FF00u);
  ASSERT_EQ(ShadeRect(&pc_, nullptr, GUI_ROP_BLEND), EFI_SUCCESS);  // no step: unchanged
  EXPECT_EQ(surface_.At(12, 22), 0xFF004F00u);
  EXPECT_EQ(surface_.At(13, 22), 0xFF00FF00u);
}

TEST_F(WindowRaster, GradientRowsComeFromTheWholeRectangle) {
  GUI_RECT r = {0, 0, 30, 20};
  ASSERT_EQ(GradientFillRect(&pc_, &r, 0xFF000000, 0xFF0000FF, GUI_GRADIENT_VERTICAL), EFI_SUCCESS);
  TestImage full(64, 48, 0xFF000000);
  GUI_RECT screen = {10, 20, 40, 40};
  ASSERT_EQ(GradientFillImage(&full.image, &screen, 0xFF000000, 0xFF0000FF, nullptr, GUI_GRADIENT_VERTICAL), EFI_SUCCESS);
  for (int y = 22; y < 35; y++) EXPECT_EQ(surface_.At(15, y), full.At(15, y)) << y;
}

TEST_F(WindowRaster, FrameOutsideTheClipDrawsNothing) {
  GUI_RECT far = {25, 0, 29, 1};  // screen 35..39 x 20: right of the clip
  ASSERT_EQ(FrameRect(&pc_, &far, 0xFFFFFFFF), EFI_SUCCESS);
  EXPECT_EQ(surface_.pixels, std::vector<GUI_COLOUR>(64 * 48, 0xFF000000));
  GUI_RECT r = {1, 1, 5, 5};  // screen 11..15 x 21..25: the clip takes column 11 and row 21
  ASSERT_EQ(FrameRect(&pc_, &r, 0xFFFFFFFF), EFI_SUCCESS);
  EXPECT_EQ(surface_.At(11, 21), 0xFF000000u);
  EXPECT_EQ(surface_.At(14, 22), 0xFFFFFFFFu);
  EXPECT_EQ(surface_.At(14, 24), 0xFFFFFFFFu);
  EXPECT_EQ(surface_.At(13, 24), 0xFFFFFFFFu);
  EXPECT_EQ(surface_.At(13, 23), 0xFF000000u);
}

TEST_F(WindowRaster, TaperedLineThicknessFour) {
  pc_.Clip = {0, 0, 64, 48};
  ASSERT_EQ(DrawTaperedHLine(&pc_, 8, 2, 10, 0xFFFFFFFF, 4), EFI_SUCCESS);
  auto lit = [&](int x, int y) { return surface_.At(x + 10, y + 20) == 0xFFFFFFFFu; };
  for (int x = 0; x < 12; x++) {
    EXPECT_EQ(lit(x, 10), x >= 2 && x <= 8) << x;
    EXPECT_EQ(lit(x, 11), x >= 3 && x <= 7) << x;
    EXPECT_EQ(lit(x, 9), x >= 3 && x <= 7) << x;
    EXPECT_FALSE(lit(x, 12));
  }
  EXPECT_EQ(DrawTaperedVLine(nullptr, 0, 0, 1, 0, 4), EFI_INVALID_PARAMETER);
}

TEST_F(WindowRaster, StretchedDrawsAndTheScratchImage) {
  pc_.Clip = {0, 0, 64, 48};
  TestImage src = Numbered(2, 2);
  ASSERT_EQ(DrawImageStretched(&pc_, &src.image, 0, 0, 4, 4, 0, 0, 0, 0, GUI_ROP_COPY), EFI_SUCCESS);
  EXPECT_EQ(surface_.At(10 + 3, 20 + 3) & 0xFFFF, 0x0101u);
  EXPECT_EQ(surface_.At(10 + 1, 20 + 1) & 0xFFFF, 0x0000u);
  // The alpha copy goes through the screen-size scratch image, whose size is kept.
  TestImage scratch(8, 8);
  GUI_IMAGE *saved = gCursorSaveImage;
  gCursorSaveImage = &scratch.image;
  EXPECT_EQ(DrawImageStretched(&pc_, &src.image, 0, 0, 4, 4, 0, 0, 0, 0, GUI_ROP_COPY_ALPHA), EFI_SUCCESS);
  EXPECT_EQ(scratch.image.Width, 8);
  EXPECT_EQ(scratch.image.Height, 8);
  EXPECT_EQ(DrawImageStretched(&pc_, &src.image, 0, 0, 9, 9, 0, 0, 0, 0, GUI_ROP_COPY_ALPHA), EFI_BAD_BUFFER_SIZE);
  gCursorSaveImage = saved;
  GUI_IMAGE empty{};
  EXPECT_EQ(DrawImageStretched(&pc_, &empty, 0, 0, 4, 4, 0, 0, 0, 0, GUI_ROP_COPY), EFI_VOLUME_CORRUPTED);
  EXPECT_EQ(DrawImageStretched(&pc_, nullptr, 0, 0, 4, 4, 0, 0, 0, 0, GUI_ROP_COPY), EFI_INVALID_PARAMETER);
}

// Plug-ins reach the primitives through the call table with the firmware calling convention.
TEST_F(WindowRaster, ThroughTheCallTable) {
  const GUI_API_PROTOCOL &api = gGuiApiTable;
  pc_.Clip = {0, 0, 64, 48};
  TestImage src(2, 2, 0xFFABCDEF);
  ASSERT_EQ(api.DrawImage(&pc_, &src.image, 1, 1, GUI_ROP_BLEND), EFI_SUCCESS);
  EXPECT_EQ(api.GetPixel(&surface_.image, 11, 21), 0xFFABCDEFu);
  EXPECT_EQ(api.GetPixel(&surface_.image, 13, 23), 0xFF000000u);
  GUI_RECT r = {0, 0, 64, 48};
  ASSERT_EQ(api.FillImageRect(&surface_.image, &r, 0xFF111111), EFI_SUCCESS);
  ASSERT_EQ(api.Blit(&surface_.image, &src.image, 0, 0, 0, 0, 0, 0, GUI_ROP_COPY, nullptr), EFI_SUCCESS);
  EXPECT_EQ(surface_.At(1, 1), 0xFFABCDEFu);
}

}  // namespace
}  // namespace setup_gui_test

// Drawing costs at 1080p, each beside the C library doing the same bytes in the same run:
// fill against memset, opaque and blended blits against memcpy (the blend by each of its paths,
// beside a pass with its memory traffic, and both in the cache), a nine-slice over the
// screen, a screenshot's PNG encode, text (glyphs per second) in both font systems, and the
// baseline JPEG decoder beside libjpeg-turbo on the same files.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/boot.h"
#include "host/devices/cpu_presets.h"
#include "host/standins/firmware_volume.h"
#include "toolkit/font.h"
#include "toolkit/image_draw.h"
#include "toolkit/image_record_file.h"
#include "toolkit/jpeg_decoder.h"
#include "toolkit/png_codec.h"
#include "toolkit/raster_blit.h"
#include "toolkit/raster_blit_path.h"
#include "toolkit/raster_fill.h"
#include "toolkit/text.h"
#include "toolkit/utility_memory.h"
#include "jpeg_turbo_reference.h"

namespace {

using namespace setup_gui;
using namespace setup_gui_test;

constexpr int kW = 1920, kH = 1080;
constexpr size_t kFrameBytes = (size_t)kW * kH * 4;

struct Firmware {
  host::Machine machine;
  std::unique_ptr<host::Boot> boot;
  host::standins::FirmwareVolume fv;
  Firmware() {
    host::BootConfig config;
    config.arena_bytes = 512u << 20;
    // The board's processor, so that the blend path is chosen as the toolkit's start does.
    host::ApplyCpuPreset(machine, *host::FindCpuPreset("raphael"));
    boot = std::make_unique<host::Boot>(machine, config);
    boot->BindLibrary();
    SelectBlendPath();
    host::standins::AddStandardFonts(fv);
    fv.Install(boot->BootServices());
  }
};

Firmware &Fw() {
  static Firmware *fw = new Firmware();
  return *fw;
}

struct Frame {
  std::vector<GUI_COLOUR> pixels = std::vector<GUI_COLOUR>((size_t)kW * kH, 0xFF102030);
  GUI_IMAGE image{kW, kH, pixels.data(), 0, 0, 0, 0};
};

void SetBytes(benchmark::State &state, size_t bytes) {
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)bytes);
}

void BM_FillImageRect(benchmark::State &state) {
  Fw();
  Frame f;
  GUI_RECT all = {0, 0, kW, kH};
  for (auto _ : state) {
    FillImageRect(&f.image, &all, 0xFF336699);
    benchmark::ClobberMemory();
  }
  SetBytes(state, kFrameBytes);
}
BENCHMARK(BM_FillImageRect)->Unit(benchmark::kMillisecond);

void BM_MemsetFrame(benchmark::State &state) {
  Frame f;
  for (auto _ : state) {
    std::memset(f.pixels.data(), 0x33, kFrameBytes);
    benchmark::DoNotOptimize(f.pixels.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, kFrameBytes);
}
BENCHMARK(BM_MemsetFrame)->Unit(benchmark::kMillisecond);

void BM_StdFillFrame(benchmark::State &state) {
  Frame f;
  for (auto _ : state) {
    std::fill(f.pixels.begin(), f.pixels.end(), 0xFF336699u);
    benchmark::DoNotOptimize(f.pixels.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, kFrameBytes);
}
BENCHMARK(BM_StdFillFrame)->Unit(benchmark::kMillisecond);

void BM_BlitCopy(benchmark::State &state) {
  Fw();
  Frame src, dst;
  for (auto _ : state) {
    Blit(&dst.image, &src.image, 0, 0, 0, 0, 0, 0, (GUI_ROP)state.range(0), nullptr);
    benchmark::ClobberMemory();
  }
  SetBytes(state, kFrameBytes);
}
BENCHMARK(BM_BlitCopy)->Arg(GUI_ROP_COPY)->Arg(GUI_ROP_BLEND)->Unit(benchmark::kMillisecond);

// Blend sources, per 16 pixels: as theme images are, mostly opaque with clear and half-covered
// edges (10 opaque, 3 clear, 3 at alpha 0x80); all opaque; all partly covered (alpha 1..254).
enum BlendSource { kMixedAlpha, kOpaqueSource, kPartlyCovered };
GUI_COLOUR BlendSourcePixel(BlendSource kind, size_t i) {
  const size_t k = i % 16;
  switch (kind) {
    case kMixedAlpha: return k < 10 ? 0xFF405060u : k < 13 ? 0x00405060u : 0x80405060u;
    case kOpaqueSource: return 0xFF405060u;
    case kPartlyCovered: return (uint32_t)(1 + i % 254) << 24 | 0x405060u;
  }
  return 0;
}

// Forces the blend path of the benchmark's argument for its run; puts the chosen one back.
class ForcedBlendPath {
 public:
  explicit ForcedBlendPath(benchmark::State &state) : saved_(GetBlendPath()) {
    const GUI_BLEND_PATH path = (GUI_BLEND_PATH)state.range(0);
    const bool runs = path == GUI_BLEND_PATH_SSE2 ||
                      (path == GUI_BLEND_PATH_SSE41 && __builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("ssse3")) ||
                      (path == GUI_BLEND_PATH_AVX2 && __builtin_cpu_supports("avx2"));
    ok_ = runs && SetBlendPath(path) == EFI_SUCCESS;
    if (!ok_) state.SkipWithError("path not on this processor");
    state.SetLabel(BlendPathName(path));
  }
  ~ForcedBlendPath() { SetBlendPath(saved_); }
  bool ok() const { return ok_; }

 private:
  GUI_BLEND_PATH saved_;
  bool ok_ = false;
};

// A 1080p blend of each source kind by each path (arg: 0 SSE2, 1 SSE4.1, 2 AVX2).
void BM_BlitBlendByPath(benchmark::State &state, BlendSource kind) {
  Fw();
  ForcedBlendPath forced(state);
  if (!forced.ok()) return;
  Frame src, dst;
  for (size_t i = 0; i < src.pixels.size(); i++) src.pixels[i] = BlendSourcePixel(kind, i);
  for (auto _ : state) {
    Blit(&dst.image, &src.image, 0, 0, 0, 0, 0, 0, GUI_ROP_BLEND, nullptr);
    benchmark::ClobberMemory();
  }
  SetBytes(state, kFrameBytes);
}
BENCHMARK_CAPTURE(BM_BlitBlendByPath, MixedAlpha, kMixedAlpha)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BlitBlendByPath, OpaqueSource, kOpaqueSource)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BlitBlendByPath, PartlyCovered, kPartlyCovered)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The mixed-alpha blend on the path the toolkit's start chooses on the board's processor.
void BM_BlitBlendMixedAlpha(benchmark::State &state) {
  Fw();
  state.SetLabel(BlendPathName(GetBlendPath()));
  Frame src, dst;
  for (size_t i = 0; i < src.pixels.size(); i++) src.pixels[i] = BlendSourcePixel(kMixedAlpha, i);
  for (auto _ : state) {
    Blit(&dst.image, &src.image, 0, 0, 0, 0, 0, 0, GUI_ROP_BLEND, nullptr);
    benchmark::ClobberMemory();
  }
  SetBytes(state, kFrameBytes);
}
BENCHMARK(BM_BlitBlendMixedAlpha)->Unit(benchmark::kMillisecond);

void BM_MemcpyFrame(benchmark::State &state) {
  Frame src, dst;
  for (auto _ : state) {
    std::memcpy(dst.pixels.data(), src.pixels.data(), kFrameBytes);
    benchmark::DoNotOptimize(dst.pixels.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, kFrameBytes);
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond);

// The memory traffic of a blend without its arithmetic: both frames read, one written, in
// 16-byte steps as the blend's own loop (memcpy reads one frame and writes the other, and the
// C library's copy may write without reading the destination first).
void BM_ReadTwoWriteOneFrame(benchmark::State &state) {
  Frame src, dst;
  for (auto _ : state) {
    GUI_COLOUR *d = dst.pixels.data();
    const GUI_COLOUR *s = src.pixels.data();
    for (size_t i = 0; i < dst.pixels.size(); i++) d[i] |= s[i];
    benchmark::DoNotOptimize(d);
    benchmark::ClobberMemory();
  }
  SetBytes(state, kFrameBytes);
}
BENCHMARK(BM_ReadTwoWriteOneFrame)->Unit(benchmark::kMillisecond);

// The mixed-alpha blend and memcpy over a 256 x 64 tile that stays in the cache: the blend's
// arithmetic without the memory's share.
constexpr int kTileW = 256, kTileH = 64;
void BM_BlitBlendMixedAlphaInCache(benchmark::State &state) {
  Fw();
  ForcedBlendPath forced(state);
  if (!forced.ok()) return;
  std::vector<GUI_COLOUR> src_px((size_t)kTileW * kTileH), dst_px((size_t)kTileW * kTileH, 0xFF102030);
  for (size_t i = 0; i < src_px.size(); i++) src_px[i] = BlendSourcePixel(kMixedAlpha, i);
  GUI_IMAGE src{kTileW, kTileH, src_px.data(), 0, 0, 0, 0}, dst{kTileW, kTileH, dst_px.data(), 0, 0, 0, 0};
  for (auto _ : state) {
    Blit(&dst, &src, 0, 0, 0, 0, 0, 0, GUI_ROP_BLEND, nullptr);
    benchmark::ClobberMemory();
  }
  SetBytes(state, src_px.size() * 4);
}
BENCHMARK(BM_BlitBlendMixedAlphaInCache)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_MemcpyInCache(benchmark::State &state) {
  std::vector<GUI_COLOUR> src_px((size_t)kTileW * kTileH, 0xFF405060), dst_px((size_t)kTileW * kTileH);
  for (auto _ : state) {
    std::memcpy(dst_px.data(), src_px.data(), src_px.size() * 4);
    benchmark::DoNotOptimize(dst_px.data());
    benchmark::ClobberMemory();
  }
  SetBytes(state, src_px.size() * 4);
}
BENCHMARK(BM_MemcpyInCache)->Unit(benchmark::kMicrosecond);

// The root's background: a theme image stretched over the screen (arg: copy or blend).
void BM_StretchBackground1080p(benchmark::State &state) {
  Fw();
  std::vector<GUI_COLOUR> pixels((size_t)1000 * 600, 0xFF304050);
  GUI_IMAGE background{1000, 600, pixels.data(), 0, 0, 0, 0};
  Frame dst;
  for (auto _ : state) {
    StretchBlit(&dst.image, &background, 0, 0, kW, kH, 0, 0, 0, 0, (GUI_ROP)state.range(0), nullptr);
    benchmark::ClobberMemory();
  }
  SetBytes(state, kFrameBytes);
}
BENCHMARK(BM_StretchBackground1080p)->Arg(GUI_ROP_COPY)->Arg(GUI_ROP_BLEND)->Unit(benchmark::kMillisecond);

void BM_NineSlice1080p(benchmark::State &state) {
  Fw();
  Frame f;
  std::vector<GUI_COLOUR> px(30 * 30, 0xFF808080);
  GUI_IMAGE slice{30, 30, px.data(), 0, 0, 0, 0};
  GUI_RECT all = {0, 0, kW, kH};
  for (auto _ : state) {
    BlitNineSlice(&f.image, &slice, &all, nullptr, GUI_ROP_COPY);
    benchmark::ClobberMemory();
  }
  SetBytes(state, kFrameBytes);
}
BENCHMARK(BM_NineSlice1080p)->Unit(benchmark::kMillisecond);

void BM_ScreenshotPngEncode(benchmark::State &state) {
  Fw();
  Frame f;
  for (size_t i = 0; i < f.pixels.size(); i++) f.pixels[i] = 0xFF000000 | (uint32_t)((i % kW) * 3 + (i / kW) * 7);
  for (auto _ : state) {
    VOID *png = nullptr;
    UINT64 size = 0;
    EncodePng((UINT8 *)f.pixels.data(), kW, kH, &png, &size);
    FreeAndClear(&png);
  }
  SetBytes(state, kFrameBytes);
}
BENCHMARK(BM_ScreenshotPngEncode)->Unit(benchmark::kMillisecond);

const CHAR16 kLine[] = u"The quick brown fox jumps over the lazy dog 0123456789";
constexpr int kLineGlyphs = (int)(sizeof(kLine) / sizeof(kLine[0]) - 1);

void BM_TrueTypeText(benchmark::State &state) {
  Fw();
  UnloadFontSystem();
  if (EFI_ERROR(LoadFontSystem()) || !TrueTypeActive()) {
    state.SkipWithError("no TrueType faces");
    return;
  }
  Frame f;
  GUI_FONT font;
  SelectFont(0, (INT32)state.range(0), 0xFFFFFFFF, &font);
  for (auto _ : state) RenderText(&f.image, 10, 10, kLine, &font, nullptr);
  state.SetItemsProcessed(state.iterations() * kLineGlyphs);
  UnloadFontSystem();
}
BENCHMARK(BM_TrueTypeText)->Arg(24)->Arg(48);

void BM_BitmapText(benchmark::State &state) {
  Fw();
  UnloadFontSystem();
  std::ifstream in(FW_BENCH_GLYPH_SET_FILE, std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  if (EFI_ERROR(LoadImageRecordFile(file.data(), file.size())) || EFI_ERROR(SetUpBitmapFonts())) {
    state.SkipWithError("no glyph sets");
    return;
  }
  const bool cached = state.range(1) != 0;
  Frame f;
  GUI_FONT font;
  SelectFont(0, (INT32)state.range(0), 0xFFFFFFFF, &font);
  for (auto _ : state) {
    if (!cached) {
      state.PauseTiming();
      SetUpBitmapFonts();  // every glyph made again from its master
      SelectFont(0, (INT32)state.range(0), 0xFFFFFFFF, &font);
      state.ResumeTiming();
    }
    RenderText(&f.image, 10, 10, kLine, &font, nullptr);
  }
  state.SetItemsProcessed(state.iterations() * kLineGlyphs);
  UnloadFontSystem();
}
BENCHMARK(BM_BitmapText)->ArgsProduct({{24, 48}, {0, 1}})->ArgNames({"size", "cached"});

const std::vector<uint8_t> &JpegFile(int which) {
  static std::vector<uint8_t> files[2] = {MakeReferenceJpeg(1920, 1080, true), MakeReferenceJpeg(3840, 2160, false)};
  return files[which];
}

void BM_JpegDecodeOwn(benchmark::State &state) {
  Fw();
  const std::vector<uint8_t> &file = JpegFile((int)state.range(0));
  for (auto _ : state) {
    VOID *pixels = nullptr;
    UINT32 bytes = 0, h = 0, w = 0, stride = 0;
    if (DecodeJpeg(file.data(), (UINT32)file.size(), &pixels, &bytes, &h, &w, &stride) != EFI_SUCCESS) {
      state.SkipWithError("the decoder refused the file");
      FreeAndClear(&pixels);
      return;
    }
    FreeAndClear(&pixels);
  }
}
BENCHMARK(BM_JpegDecodeOwn)->Arg(0)->Arg(1)->ArgName("file")->Unit(benchmark::kMillisecond);

void BM_JpegDecodeLibjpegTurbo(benchmark::State &state) {
  const std::vector<uint8_t> &file = JpegFile((int)state.range(0));
  std::vector<uint8_t> out;
  for (auto _ : state) {
    DecodeWithLibjpegTurbo(file, &out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_JpegDecodeLibjpegTurbo)->Arg(0)->Arg(1)->ArgName("file")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

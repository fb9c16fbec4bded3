// The PNG encoding of a 3840x2160 screenshot: a frame of gradients, panels and text-like
// detail, as the setup screens look, through the toolkit's PNG glue.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "host/boot.h"
#include "library/memory_allocation.h"
#include "toolkit/png_codec.h"

namespace {

constexpr UINT32 kWidth = 3840, kHeight = 2160;

std::vector<UINT32> ScreenPixels() {
  std::vector<UINT32> Pixels((size_t)kWidth * kHeight);
  UINT32 Seed = 99;
  for (UINT32 y = 0; y < kHeight; y++) {
    for (UINT32 x = 0; x < kWidth; x++) {
      UINT32 Background = 0xFF000000u | (y * 255 / kHeight) << 16 | (x * 64 / kWidth) << 8 | 0x30;
      bool Panel = (x / 480) % 2 == 1 && (y / 270) % 2 == 0;
      bool Glyph = Panel && (y % 40) < 24 && (x % 480) < 400;
      if (Glyph) {
        Seed = Seed * 1103515245u + 12345u;
        Background = (Seed >> 16) % 3 == 0 ? 0xFFFFFFFFu : 0xFF202020u;
      } else if (Panel) {
        Background = 0xFF202020u;
      }
      Pixels[(size_t)y * kWidth + x] = Background;
    }
  }
  return Pixels;
}

void BM_EncodeScreenshot4K(benchmark::State &state) {
  host::Machine machine;
  host::BootConfig config;
  config.arena_bytes = 512u << 20;
  host::Boot boot(machine, config);
  boot.BindLibrary();
  std::vector<UINT32> Pixels = ScreenPixels();
  UINT64 Bytes = 0;
  for (auto _ : state) {
    VOID *Png = nullptr;
    UINT64 Size = 0;
    if (setup_gui::EncodePng((UINT8 *)Pixels.data(), kWidth, kHeight, &Png, &Size) != EFI_SUCCESS) {
      state.SkipWithError("EncodePng failed");
      break;
    }
    Bytes = Size;
    FreePool(Png);
  }
  state.counters["png_bytes"] = (double)Bytes;
}
BENCHMARK(BM_EncodeScreenshot4K)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

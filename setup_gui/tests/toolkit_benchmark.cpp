// Screen flush and region merging costs: a full-screen invalidate, paint (the toolkit's
// fill) and flush at 1080p and 2160p beside a memcpy of one frame in the same run, and 1000
// random region adds.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "host/boot.h"
#include "host/console/console_devices.h"
#include "host/devices/standard_board.h"
#include "toolkit/graphics_mode.h"
#include "toolkit/message.h"
#include "toolkit/message_loop.h"
#include "toolkit/paint.h"
#include "toolkit/raster_fill.h"
#include "toolkit/region.h"
#include "toolkit/screen.h"
#include "toolkit/toolkit_start.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace {

using namespace setup_gui;

UINT64 EFIAPI BaseProc(GUI_MESSAGE *m) {
  // A message without a window is handled on behalf of the root.
  GUI_WINDOW *w = m->Window ? m->Window : gRootWindow;
  // Unpacked for every message, but only the region and flush branches read it as a rectangle;
  // painting takes its area from the paint context.
  GUI_RECT r = {(INT32)m->Param1, (INT32)m->Param2, (INT32)m->Param3, (INT32)m->Param4};
  if (m->Message == GUI_MSG_PAINT) {
    GUI_PAINT_CONTEXT pc = {};
    if (InitPaintContext(m, &pc)) {
      FillImageRect(pc.Surface, &pc.Clip, 0xFF204060u + (w->Id & 0xFF));
      // Links painting to flushing: the root's painted area is queued here, and without it the
      // flush list would get nothing from this procedure.
      if (w == gRootWindow) AddRegion(GUI_FLUSH_LIST, &pc.Clip);
    }
  } else if (m->Message == GUI_MSG_PAINT_REGION) {
    PaintWindowTree(w, &r);
  } else if (m->Message == GUI_MSG_FLUSH_RECT) {
    // The status travels back in the message; the return value is 0 for every message.
    m->Result = FlushToScreen(&r);
  }
  return 0;
}

// Everything a screen benchmark needs, built before the timed loop. The machine member is declared
// before board because board is built from it, and the destructor stops the toolkit before it
// releases the boot.
struct Machine {
  explicit Machine(uint32_t width, uint32_t height)
      : board(host::BuildStandardBoard(machine, {})), console(Config(width, height)) {
    host::BootConfig config;
    // 768 << 20 is 805306368 bytes; a single 2160p frame at 4 bytes a pixel takes 33177600.
    config.arena_bytes = 768u << 20;
    boot = std::make_unique<host::Boot>(machine, config);
    boot->BindLibrary();
    console.Install(*boot);
    InitializeToolkit();
    // The class has to exist before CreateWindow names it for the root.
    RegisterClass(BaseProc, GUI_CLASS_NONE, 0, GUI_CLASS_BASE);
    gRootWindow = CreateWindow(GUI_ROOT_WINDOW_ID, nullptr, 0, 0, (INT32)width, (INT32)height, 0,
                               GUI_WINDOW_FLAG_VISIBLE, GUI_CLASS_BASE, nullptr);
  }
  ~Machine() {
    ShutdownToolkit();
    FreeWaitList();
    FreeClassTable();
    console.Detach();
    boot.reset();
  }
  static host::ConsoleConfig Config(uint32_t width, uint32_t height) {
    host::ConsoleConfig c;
    // The only mode on offer, so the screen cannot come up in another size than the root window.
    c.graphics.modes = {{width, height}};
    c.mouse = false;
    return c;
  }
  host::Machine machine;
  host::StandardBoard &board;
  host::ConsoleDevices console;
  std::unique_ptr<host::Boot> boot;
};

void BM_FullScreenInvalidateAndFlush(benchmark::State &state) {
  Machine m((uint32_t)state.range(0), (uint32_t)state.range(1));
  for (auto _ : state) {
    // TRUE has the work done inside the call; the deferred benchmark below passes FALSE and
    // empties the lists itself.
    InvalidateRect(gRootWindow, nullptr, TRUE);
  }
  // Counts pixels, 2073600 per pass at 1080p, so the two sizes can be compared by rate.
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}
BENCHMARK(BM_FullScreenInvalidateAndFlush)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

// What the cycle is measured against: one frame's bytes copied.
void BM_MemcpyFrame(benchmark::State &state) {
  const size_t bytes = (size_t)state.range(0) * (size_t)state.range(1) * 4;
  std::vector<uint8_t> from(bytes, 0x5A), to(bytes, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    // Makes the compiler treat the copied bytes as used, so that it cannot drop the memcpy.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_MemcpyFrame)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

void BM_DeferredFullScreenThroughTheLists(benchmark::State &state) {
  Machine m((uint32_t)state.range(0), (uint32_t)state.range(1));
  GUI_MESSAGE message;
  for (auto _ : state) {
    // With an empty paint list the loop below would end at once and time nothing, so the run is
    // reported as an error instead.
    if (InvalidateRect(gRootWindow, nullptr, FALSE) != EFI_SUCCESS || gPaintList.First == nullptr) {
      state.SkipWithError("nothing to paint");
      break;
    }
    // Both lists are tested because painting the root fills the flush list: the paint list can be
    // empty while a flush is still due.
    while (gPaintList.First != nullptr || gFlushList.First != nullptr) {
      if (GetMessage(&message) == 0) DispatchMessage(&message);
    }
  }
}
BENCHMARK(BM_DeferredFullScreenThroughTheLists)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);

void BM_ThousandRandomAddRegion(benchmark::State &state) {
  host::Machine machine;
  host::Boot boot(machine);
  boot.BindLibrary();
  AllocateRegionPool();
  // A fixed seed gives the same rectangles in each run, which keeps timings comparable.
  std::mt19937 random(3);
  std::vector<GUI_RECT> rects(1000);
  for (GUI_RECT &r : rects) {
    INT32 x = random() % 1900, y = random() % 1060;
    // The added 1 keeps every rectangle at least one pixel wide and high; widths run from 1 to 200
    // and heights from 1 to 120.
    r = {x, y, x + 1 + (INT32)(random() % 200), y + 1 + (INT32)(random() % 120)};
  }
  for (auto _ : state) {
    // Each pass starts from empty lists, otherwise later passes would merge into the regions of
    // earlier ones. The reset is part of the measured time.
    ResetRegions();
    for (const GUI_RECT &r : rects) AddRegion(GUI_PAINT_LIST, &r);
  }
  FreeRegionPool();
}
BENCHMARK(BM_ThousandRandomAddRegion)->Unit(benchmark::kMicrosecond);

}  // namespace

// Defines main, so it stands outside the unnamed namespace.
BENCHMARK_MAIN();

// Scrolling a list box by one line and by one page, painted and flushed at 1080p: the cost
// follows the visible rows, not the item count (100 against 10,000 items).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "host/boot.h"
#include "host/console/console_devices.h"
#include "host/devices/standard_board.h"
#include "setup_gui/gui_controls.h"
#include "toolkit/button.h"
#include "toolkit/controls.h"
#include "toolkit/def_window_proc.h"
#include "toolkit/list_box.h"
#include "toolkit/message.h"
#include "toolkit/message_loop.h"
#include "toolkit/paint.h"
#include "toolkit/region.h"
#include "toolkit/screen.h"
#include "toolkit/toolkit_seams.h"
#include "toolkit/toolkit_start.h"
#include "toolkit/window.h"
#include "toolkit/window_class.h"

namespace {

using namespace setup_gui;

UINT64 EFIAPI RootProc(GUI_MESSAGE *m) {
  if (m->Message == GUI_MSG_PAINT) {
    GUI_PAINT_CONTEXT pc = {};
    if (InitPaintContext(m, &pc)) AddRegion(GUI_FLUSH_LIST, &pc.Clip);
    m->Result = 0;
    return 0;
  }
  return GUI_RESULT_PASS_TO_PARENT_CLASS;
}

struct Machine {
  Machine() : board(host::BuildStandardBoard(machine, {})), console(Config()) {
    host::BootConfig config;
    config.arena_bytes = 768u << 20;
    boot = std::make_unique<host::Boot>(machine, config);
    boot->BindLibrary();
    console.Install(*boot);
    InitializeToolkit();
    CreateIdleEvent();
    RegisterClass(DefWindowProc, GUI_CLASS_NONE, 0, GUI_CLASS_BASE);
    RegisterClass(RootProc, GUI_CLASS_BASE, 0, GUI_CLASS_ROOT);
    AllocateSkinTable();
    RegisterButtonClasses();
    RegisterControlClasses();
    gRootWindow = CreateWindow(GUI_ROOT_WINDOW_ID, nullptr, 0, 0, 1920, 1080, 0, GUI_WINDOW_FLAG_VISIBLE,
                               GUI_CLASS_ROOT, nullptr);
  }
  ~Machine() {
    ShutdownToolkit();
    CloseIdleEvent();
    FreeWaitList();
    FreeClassTable();
    console.Detach();
    boot.reset();
  }
  static host::ConsoleConfig Config() {
    host::ConsoleConfig c;
    c.graphics.modes = {{1920, 1080}};
    c.mouse = false;
    return c;
  }
  void Drain() {
    GUI_MESSAGE message;
    while (GetMessage(&message) == 0) DispatchMessage(&message);
  }
  host::Machine machine;
  host::StandardBoard &board;
  host::ConsoleDevices console;
  std::unique_ptr<host::Boot> boot;
};

// Arg 0: items; arg 1: 1 for a line, 0 for a page.
void BM_ListBoxScroll(benchmark::State &state) {
  Machine m;
  const INT32 Count = (INT32)state.range(0);
  std::vector<UINT64> Items(Count, (UINT64)(UINTN)u"Memory frequency  DDR5-6000");
  GUI_WINDOW *List = CreateListBox(1, gRootWindow, 100, 100, 600, 600, Items.data(), Count);
  m.Drain();
  const INT32 Step = state.range(1) == 1 ? 1 : ListVisibleRows(List);
  const INT32 From = Count / 2 - Step;
  INT32 Top = From;
  for (auto _ : state) {
    Top = Top == From ? From + Step : From;
    SendMessage(List, GUI_MSG_LIST_SET_TOP, (UINT64)Top, 0);
    m.Drain();
  }
}
BENCHMARK(BM_ListBoxScroll)
    ->ArgNames({"items", "line"})
    ->Args({100, 1})
    ->Args({10000, 1})
    ->Args({100, 0})
    ->Args({10000, 0})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

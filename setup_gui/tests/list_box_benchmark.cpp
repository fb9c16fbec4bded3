// Scrolling a list box by one line and by one page, painted and flushed at 1080p: the cost
// follows the visible rows, not the item count (100 against 10,000 items).
#include <benchmark/benchmark.h>

#include <vector>

#include "controls_machine.h"
#include "setup_gui/gui_controls.h"
#include "toolkit/list_box.h"
#include "toolkit/message.h"
#include "toolkit/paint.h"
#include "toolkit/region.h"
#include "toolkit/window.h"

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

// Arg 0: items; arg 1: 1 for a line, 0 for a page.
void BM_ListBoxScroll(benchmark::State &state) {
  setup_gui_test::ControlsMachine m(1920, 1080, 768u << 20, RootProc);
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

// The page view model over the engine stand-in: switching between two pages of 300
// numeric questions (rows rebuilt, value CRC taken), a Down key with the CRC check that
// follows it, and the column formatting of one screen of rows (what a repaint formats).
#include <benchmark/benchmark.h>

#include <memory>

#include "front_end/host_bridge.h"
#include "front_end/page_view.h"
#include "front_end/value_row_format.h"
#include "library/memory_allocation.h"
#include "host/boot.h"
#include "host/devices/standard_board.h"
#include "host/standins/setup_engine.h"
#include "setup_gui/gui_message.h"

namespace {

using namespace setup_gui;

// Times three page view operations, each on its own freshly built fixture holding a simulated
// board, a booted host, an engine with its pages and a view. A benchmark picks a page by writing
// the engine's current page index, and a sync then carries that choice into the view's rows.
// Construction and the first sync, where there is one, stay outside the timed loops.
constexpr size_t kQuestions = 300;

struct Pages {
  Pages() : board(host::BuildStandardBoard(machine, {})) {
    boot = std::make_unique<host::Boot>(machine, host::BootConfig{});
    boot->BindLibrary();
    engine = std::make_unique<host::SetupEngine>();
    engine->AttachRuntime(boot->RuntimeServices());
    UINT32 store = engine->AddVarStore(u"Setup", {1, 2, 3, {4}}, 7, 4 * kQuestions + 2);
    for (UINT32 p = 0; p < 2; p++) {
      engine->AddPage((UINT16)(0x100 + p), 0x10, 1);
      for (size_t q = 0; q < kQuestions; q++) {
        host::SetupQuestion question;
        question.varstore = store;
        question.prompt_id = (UINT16)(0x200 + q);
        // Offsets run on across both pages, so no two questions share bytes: question 299 of page
        // 1 sits at 2 * (300 + 299) = 1198 and ends at 1200, inside the 1202-byte store.
        question.var_offset = (UINT16)(2 * (p * kQuestions + q));
        question.size = 2;
        question.maximum = 1000;
        engine->AddQuestion(p, question);
      }
    }
    gHostServices = engine->Services();
    gHostCallback = engine->Callback();
    ImportHostBindings();
    ImportHostTables();
    view = CreatePageView(PAGE_VIEW_FRAME_ROWS);
  }
  ~Pages() {
    DestroyPageView(view);
    ForgetHostBindings();
  }
  // Declaration order matters: the board is built from the machine, and reverse destruction drops
  // the engine before the boot object whose runtime services it was given.
  host::Machine machine;
  host::StandardBoard &board;
  std::unique_ptr<host::Boot> boot;
  std::unique_ptr<host::SetupEngine> engine;
  GUI_PAGE_VIEW *view = nullptr;
};

void PageSwitch(benchmark::State &state) {
  Pages pages;
  INT32 page = 0;
  for (auto _ : state) {
    // Flips 0 to 1 and back, so every sync finds a different page from the one before it.
    page ^= 1;
    pages.engine->PageList()->CurrentPage = page;
    benchmark::DoNotOptimize(SyncPageView(pages.view));
  }
}
BENCHMARK(PageSwitch)->Unit(benchmark::kMicrosecond);

void DownKey(benchmark::State &state) {
  Pages pages;
  pages.engine->PageList()->CurrentPage = 0;
  SyncPageView(pages.view);
  for (auto _ : state) {
    // The focus carries over between iterations, so successive keys walk down the page and wrap at
    // its end.
    HandlePageViewKey(pages.view, GUI_KEY_DOWN);
    benchmark::DoNotOptimize(PageViewValuesChanged(pages.view));
  }
}
BENCHMARK(DownKey)->Unit(benchmark::kMicrosecond);

void FormatScreenOfRows(benchmark::State &state) {
  Pages pages;
  pages.engine->PageList()->CurrentPage = 0;
  // Builds the rows that the loop indexes directly; 300 questions give more than the 22 it reads.
  SyncPageView(pages.view);
  GUI_ROW_COLUMNS *row = (GUI_ROW_COLUMNS *)AllocateZeroPool(sizeof(GUI_ROW_COLUMNS));
  constexpr UINT32 kScreenRows = 22;  // the page list's slots at 1080 lines
  for (auto _ : state) {
    for (UINT32 r = 0; r < kScreenRows; r++) {
      benchmark::DoNotOptimize(FormatRowColumns(pages.view->Rows[r].Statement, 0, FALSE, row));
    }
  }
  FreePool(row);
}
BENCHMARK(FormatScreenOfRows)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// Favorites over a generated form of 100 pages of 50 questions with 64 favorites spread
// over them: marking every page's favorites (the engine prepares a page) and refilling the
// favorites page (after the engine re-imports its tables).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

#include "front_end/favorites.h"
#include "front_end/host_bridge.h"
#include "front_end/page_builder.h"
#include "host/boot.h"
#include "host/standins/setup_engine.h"
#include "setup_gui/setup_settings.h"

namespace setup_gui {
extern SETUP_SETTINGS *&gSettings;
}

namespace {

using namespace setup_gui;

constexpr UINT32 kPages = 100;
constexpr UINT32 kQuestionsPerPage = 50;

// Built in dependency order: the boot and engine first, then the settings and pages, then the
// table import, which needs every page in place.
struct FavoritesForm {
  FavoritesForm() {
    host::BootConfig config;
    config.arena_bytes = 256u << 20;
    boot = std::make_unique<host::Boot>(machine, config);
    boot->BindLibrary();
    engine = std::make_unique<host::SetupEngine>();
    gHostServices = engine->Services();
    gHostCallback = engine->Callback();
    // All zero is an empty favorites list, since a zero key ends it.
    std::memset(&settings, 0, sizeof(settings));
    gSettings = &settings;
    for (UINT32 p = 0; p < kPages; p++) {
      UINT32 Index = engine->AddPage((UINT16)(0x100 + p), 0x10);
      for (UINT32 q = 0; q < kQuestionsPerPage; q++) {
        host::SetupQuestion question;
        question.prompt_id = (UINT16)(0x1000 + q);
        // Prompts repeat from page to page, but question ids run on: page 2, question 3 gets 103.
        question.question_id = (UINT16)(p * kQuestionsPerPage + q);
        engine->AddQuestion(Index, question);
      }
    }
    // Added last, so indexes 0 to kPages - 1 stay the home pages that the marking loop walks.
    engine->AddPage(SETUP_FAVORITES_PAGE_ID, 0x10);
    for (UINT32 k = 0; k < SETUP_FAVORITE_KEYS; k++) {
      // Multiplying before dividing spreads the keys over the form: with 64 keys, k = 63 gives
      // page 0x100 + 98 and prompt 0x100D. FavoriteListOp needs gSettings set by now.
      FavoriteListOp(FavoriteAdd, (UINT32)(0x100 + k * kPages / SETUP_FAVORITE_KEYS) << 16 | (0x1000 + k % kQuestionsPerPage));
    }
    ImportHostBindings();
    ImportHostTables();
    HookMarkFavorites(nullptr);
  }
  ~FavoritesForm() {
    FreeFavorites();
    FreeCustomPages();
    ForgetHostBindings();
    gHostServices = nullptr;
    gSettings = nullptr;
  }
  // Members are destroyed in reverse order, so the machine outlives the boot that runs on it.
  host::Machine machine;
  std::unique_ptr<host::Boot> boot;
  std::unique_ptr<host::SetupEngine> engine;
  SETUP_SETTINGS settings;
};

FavoritesForm &Form() {
  // Built on the first call, outside the timed loops, and shared by both benchmarks.
  static FavoritesForm form;
  return form;
}

void BM_MarkFavoritesOnEveryPage(benchmark::State &state) {
  FavoritesForm &form = Form();
  for (auto _ : state) {
    for (UINT32 p = 0; p < kPages; p++) {
      benchmark::DoNotOptimize(HookMarkFavorites(form.engine->PageObject(p)));
    }
  }
  // One iteration marks kPages pages, so the item rate is per page.
  state.SetItemsProcessed(state.iterations() * kPages);
}
BENCHMARK(BM_MarkFavoritesOnEveryPage)->Unit(benchmark::kMillisecond);

void BM_RefillFavoritesPage(benchmark::State &state) {
  Form();
  for (auto _ : state) {
    // A refill replaces the earlier copies, so the page doesn't grow between iterations.
    benchmark::DoNotOptimize(HookMarkFavorites(nullptr));
  }
}
BENCHMARK(BM_RefillFavoritesPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

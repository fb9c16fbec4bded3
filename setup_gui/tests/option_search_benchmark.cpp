// The option search over a large generated form: 300 pages (8 tabs, each a tree of
// submenus) holding 20,000 questions with prompts built from a small vocabulary. Measures
// one keystroke's search (one, two and three key words) and the index build on opening.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "front_end/host_bridge.h"
#include "front_end/option_search.h"
#include "host/boot.h"
#include "host/standins/setup_engine.h"

namespace {

using namespace setup_gui;

constexpr UINT32 kPages = 300;
constexpr UINT32 kQuestions = 20000;
constexpr UINT32 kTabs = 8;

const char16_t *const kWords[] = {u"Memory",  u"Voltage", u"Frequency", u"Fan",   u"Speed",
                                  u"Control", u"Mode",    u"Boost",     u"Clock", u"Timing",
                                  u"SoC",     u"PCIe",    u"USB",       u"Port",  u"Power",
                                  u"Limit",   u"Offset",  u"Curve",     u"Delay", u"Enable"};

// The order of the constructor matters: the library and host globals are bound first, the form is
// filled next, and the tables are imported and indexed last, so that the index covers the whole
// form.
struct LargeForm {
  LargeForm() {
    host::BootConfig config;
    config.arena_bytes = 512u << 20;
    boot = std::make_unique<host::Boot>(machine, config);
    boot->BindLibrary();
    engine = std::make_unique<host::SetupEngine>();
    gHostServices = engine->Services();
    gHostCallback = engine->Callback();
    for (UINT32 p = 0; p < kPages; p++) engine->AddPage((UINT16)(0x100 + p), 0x10);
    // Pages 1..8 are the tabs; every other page hangs below an earlier one.
    std::mt19937 random(7);
    // The parent is drawn from 1 to p - 1, so it already exists and the links form no cycle; for p
    // = 9 it is one of the eight tabs. The fixed seed gives the same tree on each run.
    for (UINT32 p = kTabs + 1; p < kPages; p++) {
      host::SetupQuestion link;
      link.type = SETUP_CONTROL_SUBMENU;
      link.target_page = (UINT16)p;
      link.size = 0;
      engine->AddQuestion(1 + random() % (p - 1), link);
    }
    for (UINT32 q = 0; q < kQuestions; q++) {
      host::SetupQuestion question;
      question.prompt_id = (UINT16)(0x1000 + q);
      question.question_id = (UINT16)q;
      // Access 1 keeps a question out of the results; this marks 1,177 of the 20,000.
      question.access = q % 17 == 0 ? 1 : 0;
      engine->AddQuestion(1 + q % (kPages - 1), question);
      std::u16string prompt;
      for (int w = 0; w < 3; w++) {
        prompt += kWords[random() % std::size(kWords)];
        prompt += u' ';
      }
      prompt += u"Setting";
      engine->SetString(engine->MainHiiHandle(), question.prompt_id, "en-US", prompt);
    }
    for (UINT16 t = 1; t <= kTabs; t++) engine->AddMenuEntry(t, 0x500);
    ImportHostBindings();
    ImportHostTables();
    index = std::make_unique<SEARCH_INDEX>();
    BuildSearchIndex(index.get());
  }
  // The index is freed while the engine and boot still exist. Members go after this body in
  // reverse order of declaration, so the machine outlives the boot made over it.
  ~LargeForm() {
    FreeSearchIndex(index.get());
    ForgetHostBindings();
    gHostServices = nullptr;
  }
  host::Machine machine;
  std::unique_ptr<host::Boot> boot;
  std::unique_ptr<host::SetupEngine> engine;
  std::unique_ptr<SEARCH_INDEX> index;
};

// Built on the first call and shared by the benchmarks, which call it before their timed loop so
// that setting up the form is not measured.
LargeForm &Form() {
  static LargeForm form;
  return form;
}

void BM_SearchKeystroke(benchmark::State &state, const char16_t *text) {
  LargeForm &form = Form();
  for (auto _ : state) {
    benchmark::DoNotOptimize(RunOptionSearch(form.index.get(), (const CHAR16 *)text));
  }
  state.counters["results"] = form.index->ResultCount;
}
// No vocabulary word contains this text, so it times a search that finds nothing.
BENCHMARK_CAPTURE(BM_SearchKeystroke, one_word_rare, u"needle");
BENCHMARK_CAPTURE(BM_SearchKeystroke, one_word_common, u"volt");
BENCHMARK_CAPTURE(BM_SearchKeystroke, two_words, u"mem volt");
// A prompt has only three drawn words, so they must be exactly these in some order: 6 of 8,000
// combinations, or about 15 prompts.
BENCHMARK_CAPTURE(BM_SearchKeystroke, three_words, u"fan curve delay");

void BM_BuildSearchIndex(benchmark::State &state) {
  LargeForm &form = Form();
  for (auto _ : state) {
    BuildSearchIndex(form.index.get());
  }
  state.counters["statements"] = 0;
  UINT32 count = 0;
  for (UINT32 p = 0; p < form.index->PageCount; p++) count += form.index->Pages[p].StatementCount;
  state.counters["statements"] = count;
}
// The iteration count is fixed at five instead of being chosen by the library from the running
// time.
BENCHMARK(BM_BuildSearchIndex)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();

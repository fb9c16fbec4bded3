// The setup program's own costs over the engine stand-in: a key press to the flushed frame
// on pages of 50 and 500 questions, GetItemValue over every question of a 500-question page,
// and 2000 journaled writes over 5000 controls.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "front_end/host_bridge.h"
#include "front_end/journal.h"
#include "front_end/question_access.h"
#include "front_end/session.h"
#include "host/boot.h"
#include "host/console/console_devices.h"
#include "host/devices/standard_board.h"
#include "host/standins/setup_engine.h"
#include "setup_companion/companion_page_protocol.h"
#include "toolkit/message_loop.h"
#include "toolkit/screen.h"

namespace {

using namespace setup_gui;

constexpr UINT16 kNumeric = 11;

// A started and entered setup program over an engine whose one page has `questions`
// numeric questions (two bytes each) spread over `pages` pages.
struct Session {
  Session(size_t questions, size_t pages = 1)
      : board(host::BuildStandardBoard(machine, {})), console(Config()) {
    host::BootConfig config;
    config.arena_bytes = 768u << 20;
    boot = std::make_unique<host::Boot>(machine, config);
    boot->BindLibrary();
    console.Install(*boot);
    engine = std::make_unique<host::SetupEngine>();
    engine->AttachRuntime(boot->RuntimeServices());
    engine->AddVarStore(u"Setup", {1, 2, 3, {4}}, 7, 2 * questions + 2);
    for (size_t p = 0; p < pages; p++) engine->AddPage((UINT16)(0x100 + p), 0x10, 1);
    engine->AddMenuEntry(0, 0x10);
    engine->SetRequestAnswer(0x20A0B, 2);
    for (size_t q = 0; q < questions; q++) {
      host::SetupQuestion question;
      question.type = kNumeric;
      question.prompt_id = (UINT16)(0x200 + q);
      question.var_offset = (UINT16)(2 * q);
      question.size = 2;
      question.maximum = 1000;
      engine->AddQuestion((UINT32)(q % pages), question);
    }
    EFI_HANDLE handle = nullptr;
    boot->BootServices()->InstallProtocolInterface(&handle, (EFI_GUID *)&gCompanionPageProtocolGuid,
                                                   EFI_NATIVE_INTERFACE, page);
    StartSetupSession(engine->Callback(), 0);
    RefreshFromHost(FALSE);
    engine->AfterStart();
    PumpMessages();
  }
  ~Session() {
    StopSetupSession();
    engine.reset();
    console.Detach();
  }
  static host::ConsoleConfig Config() {
    host::ConsoleConfig config;
    config.graphics.modes = {{1920, 1080}};
    config.mouse = false;
    return config;
  }

  host::Machine machine;
  host::StandardBoard &board;
  host::ConsoleDevices console;
  std::unique_ptr<host::Boot> boot;
  std::unique_ptr<host::SetupEngine> engine;
  UINT8 page[256] = {};
};

// Down to the last question, then right (a step of its value): each press is taken, the
// value written and the frame flushed before the next.
void KeyToFlushedFrame(benchmark::State &state) {
  Session s((size_t)state.range(0));
  for (int i = 0; i < state.range(0); i++) {
    s.console.Keys().Type(0x02, 0);  // down
    PumpMessages();
  }
  bool up = true;
  for (auto _ : state) {
    s.console.Keys().Type(up ? 0x03 : 0x04, 0);  // right, left
    up = !up;
    PumpMessages();
  }
}
BENCHMARK(KeyToFlushedFrame)->Arg(50)->Arg(500)->Unit(benchmark::kMicrosecond);

void GetItemValueOverAPage(benchmark::State &state) {
  Session s(500);
  for (auto _ : state) {
    for (UINT32 n = 1; n < 500; n++) {
      SETUP_ITEM_VALUE value;
      GetItemValue(n, &value, FALSE);
      benchmark::DoNotOptimize(value.Current);
    }
  }
}
BENCHMARK(GetItemValueOverAPage)->Unit(benchmark::kMicrosecond);

void JournaledWrites(benchmark::State &state) {
  Session s(5000, 10);
  std::mt19937 rng(7);
  for (auto _ : state) {
    state.PauseTiming();
    JournalClear(FALSE);
    state.ResumeTiming();
    for (int i = 0; i < 2000; i++) {
      UINT16 value = (UINT16)(rng() % 1000);
      gControlOps->EngineWriteVariable(0, 2 * (rng() % 5000), 2, &value);
    }
  }
}
BENCHMARK(JournaledWrites)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

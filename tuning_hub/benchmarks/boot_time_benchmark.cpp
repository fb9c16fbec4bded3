// Virtual boot time of the hub's entry and of ApplyAllItems on the standard board, with
// the waits the hub asked for (PM-timer stalls) beside it: the counters report both in
// virtual milliseconds and their ratio.
#include <benchmark/benchmark.h>

#include <vector>

#include "../fuzz/hub_fuzz_board.h"
#include "board_buses.h"
#include "setup_companion/companion_variables.h"

namespace {

std::vector<uint8_t> TypicalSetup() {
  std::vector<uint8_t> s(TUNING_SETUP_SIZE, 0);
  auto put = [&](size_t at, uint16_t v) { s[at] = (uint8_t)v, s[at + 1] = (uint8_t)(v >> 8); };
  put(307, 52);  // kind 2: 1.050 V
  put(321, 10);  // kind 9: 0.970 V
  put(360, 62);  // kind 23: 1.200 V
  put(370, 62);  // kind 27
  return s;
}

void BM_HubEntryAndApplyAllItems(benchmark::State &state) {
  double entry_ms = 0, entry_waits_ms = 0, apply_ms = 0, apply_waits_ms = 0, sensor_ms = 0, sensor_waits_ms = 0;
  for (auto _ : state) {
    HubFuzzBoard board;
    std::vector<uint8_t> setup = TypicalSetup();
    board.SetVariable(u"Setup", gSetupVariableGuid, setup.data(), setup.size());
    std::vector<uint8_t> sensor(619, 0);  // every fan on its preset, every output released
    for (size_t fan = 0; fan < 8; ++fan) sensor[10 + 45 * fan] = 1;
    board.SetVariable(u"VtSensorVarName", gSensorVariableGuid, sensor.data(), sensor.size());
    host::VirtualClock &clock = board.Machine.Clock();
    uint64_t t0 = clock.NowNs(), w0 = tuning_hub::gTuningRequestedWaitUs;
    if (!board.Start()) state.SkipWithError("the hub did not start");
    uint64_t t1 = clock.NowNs(), w1 = tuning_hub::gTuningRequestedWaitUs;
    UINT32 request[2] = {0, 0xA55A0002};
    board.Hub->Item.Slot[TUNING_ITEM_APPLY_ALL](board.Hub, request);
    uint64_t t2 = clock.NowNs(), w2 = tuning_hub::gTuningRequestedWaitUs;
    board.Hub->Monitor.Slot[TUNING_MONITOR_APPLY_SENSOR_VARIABLE](board.Hub, nullptr);
    uint64_t t3 = clock.NowNs(), w3 = tuning_hub::gTuningRequestedWaitUs;
    sensor_ms = (t3 - t2) / 1e6, sensor_waits_ms = (w3 - w2) / 1e3;
    entry_ms = (t1 - t0) / 1e6, entry_waits_ms = (w1 - w0) / 1e3;
    apply_ms = (t2 - t1) / 1e6, apply_waits_ms = (w2 - w1) / 1e3;
  }
  state.counters["entry_virtual_ms"] = entry_ms;
  state.counters["entry_waits_ms"] = entry_waits_ms;
  state.counters["apply_virtual_ms"] = apply_ms;
  state.counters["apply_waits_ms"] = apply_waits_ms;
  state.counters["apply_ratio"] = apply_waits_ms > 0 ? apply_ms / apply_waits_ms : 0;
  state.counters["sensor_virtual_ms"] = sensor_ms;
  state.counters["sensor_waits_ms"] = sensor_waits_ms;
}
BENCHMARK(BM_HubEntryAndApplyAllItems)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

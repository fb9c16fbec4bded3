// SetVariable through the SMM path (communication, SMM write, mirror, the runtime
// driver's rescan) over 50, 500 and 2000 variables; QueryVariableInfo over 500 variables
// in the 256 KB store; flash bytes programmed per SetVariable against the record size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "var_drivers_rig.h"

using namespace var_drivers_test;

namespace {

std::u16string NameOf(int i) {
  char text[16];
  std::snprintf(text, sizeof(text), "%c%cVar%04d", 'A' + i % 26, 'a' + (i / 26) % 26, i);
  return std::u16string(text, text + std::strlen(text));
}

// One boot for the whole run (a process holds one boot at a time), grown to n variables;
// the benchmarks run in the order of the sizes.
DriverRig &RigOf(int n) {
  static std::unique_ptr<DriverRig> rig;
  static int count = 0;
  if (!rig) {
    rig = std::make_unique<DriverRig>();
    if (rig->Boot(true) != EFI_SUCCESS) std::abort();
  }
  for (; count < n; count++) {
    if (rig->Set(NameOf(count).c_str(), Bytes(24, (uint8_t)count)) != EFI_SUCCESS) std::abort();
  }
  return *rig;
}

void BM_SetVariableThroughSmm(benchmark::State &state) {
  DriverRig &rig = RigOf((int)state.range(0));
  Bytes data(24, 0);
  Bytes out;
  uint64_t programmed = rig.Flash().BytesProgrammed();
  uint64_t sets = 0;
  for (auto _ : state) {
    data[0]++;
    data[1] = (uint8_t)sets;
    if (rig.Set(u"BenchValue", data) != EFI_SUCCESS) std::abort();
    // The next read applies the mirrored change.
    if (rig.Get(u"BenchValue", &out) != EFI_SUCCESS) std::abort();
    sets++;
  }
  // A data-only record: 10-byte header plus the data.
  double record = 10.0 + data.size();
  state.counters["flash_bytes_per_set"] =
      benchmark::Counter((double)(rig.Flash().BytesProgrammed() - programmed) / (double)sets);
  state.counters["per_record_byte"] =
      benchmark::Counter((double)(rig.Flash().BytesProgrammed() - programmed) / (double)sets / record);
}

void BM_QueryVariableInfo(benchmark::State &state) {
  DriverRig &rig = RigOf(500);
  UINT64 max = 0, remaining = 0, largest = 0;
  for (auto _ : state) {
    if (rig.Rt()->QueryVariableInfo(kNvBsRt, &max, &remaining, &largest) != EFI_SUCCESS) std::abort();
  }
  state.counters["store_bytes"] = benchmark::Counter((double)max);
}
BENCHMARK(BM_SetVariableThroughSmm)->Arg(50)->Arg(500);
BENCHMARK(BM_QueryVariableInfo);
BENCHMARK(BM_SetVariableThroughSmm)->Arg(2000);

}  // namespace

BENCHMARK_MAIN();

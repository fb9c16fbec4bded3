// SetVariable through the SMM path (communication, SMM write, mirror, the runtime
// driver catching up with the change) over 50, 500 and 2000 variables; QueryVariableInfo over 500 variables
// in the 256 KB store; flash bytes programmed per SetVariable against the record size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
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

// A step the figures depend on failed: says which and with what status, then stops the run.
[[noreturn]] void Fail(const char *what, EFI_STATUS status) {
  std::fprintf(stderr, "var_store_smm_benchmark: %s failed: 0x%llx\n", what, (unsigned long long)status);
  std::abort();
}

// One boot for the whole run (a process holds one boot at a time), grown to n variables;
// the benchmarks run in the order of the sizes.
DriverRig &RigOf(int n) {
  static std::unique_ptr<DriverRig> rig;
  static int count = 0;
  if (!rig) {
    rig = std::make_unique<DriverRig>();
    EFI_STATUS status = rig->Boot(true);
    if (status != EFI_SUCCESS) Fail("the driver boot", status);
    if (rig->smm_status != EFI_SUCCESS) Fail("the SMM driver's start", rig->smm_status);
  }
  for (; count < n; count++) {
    EFI_STATUS status = rig->Set(NameOf(count).c_str(), Bytes(24, (uint8_t)count));
    if (status != EFI_SUCCESS) Fail("a fill variable's write", status);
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
    EFI_STATUS status = rig.Set(u"BenchValue", data);
    if (status != EFI_SUCCESS) Fail("SetVariable", status);
    // The next read applies the mirrored change.
    status = rig.Get(u"BenchValue", &out);
    if (status != EFI_SUCCESS) Fail("GetVariable", status);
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
    EFI_STATUS status = rig.Rt()->QueryVariableInfo(kNvBsRt, &max, &remaining, &largest);
    if (status != EFI_SUCCESS) Fail("QueryVariableInfo", status);
  }
  state.counters["store_bytes"] = benchmark::Counter((double)max);
}
BENCHMARK(BM_SetVariableThroughSmm)->Arg(50)->Arg(500);
BENCHMARK(BM_QueryVariableInfo);
BENCHMARK(BM_SetVariableThroughSmm)->Arg(2000);

}  // namespace

// The driver images are the build's own unless FW_IMAGE_DIR names others, so the run works
// from any directory (make benchmark starts it from the tree's root).
int main(int argc, char **argv) {
  const char *dir = std::getenv("FW_IMAGE_DIR");
  if (dir == nullptr || *dir == '\0') setenv("FW_IMAGE_DIR", VAR_STORE_BENCHMARK_IMAGE_DIR, 1);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Lookup and enumeration speed over stores of 50, 500 and 2000 variables, what an append
// costs in flash bytes programmed per byte of variable data, and what a copy of the store
// pays to catch up with an appended version.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

#include "../tests/store_rig.h"
#include "var_store/nvram_set_variable.h"

using namespace var_store_test;

namespace {

std::u16string NameOf(int i) {
  char text[16];
  std::snprintf(text, sizeof(text), "%c%cVar%04d", 'A' + i % 26, 'a' + (i / 26) % 26, i);
  return std::u16string(text, text + std::strlen(text));
}

constexpr size_t kStoreSize = 0x60000;  // room for 5000 variables with space to spare

// One engine with a single NV memory store of n variables (kept for the whole run).
EngineRig &StoreOf(int n) {
  static std::map<int, std::unique_ptr<EngineRig>> rigs;
  auto &rig = rigs[n];
  if (!rig) {
    rig = std::make_unique<EngineRig>();
    ScratchPoolDestroy(&rig->ctx);
    ScratchPoolCreate(&rig->ctx, kStoreSize);
    NVRAM_STORE *s = rig->AddMemoryStore(kStoreSize, STORE_NV);
    for (int i = 0; i < n; i++) {
      EFI_GUID g = kGuidA;
      g.Data1 = static_cast<UINT32>(i % 8);
      Bytes data(24, static_cast<uint8_t>(i));
      if (EngineRig::Put(s, NameOf(i).c_str(), data, kNvBsRt, g) != EFI_SUCCESS) {
        std::abort();
      }
    }
    rig->ctx.Globals.NvStore = s;
  }
  return *rig;
}

enum LOOKUP { kWalk, kCacheHit, kCacheMiss };

void BM_GetVariable(benchmark::State &state, LOOKUP lookup) {
  int n = static_cast<int>(state.range(0));
  EngineRig &rig = StoreOf(n);
  if (lookup != kWalk) {
    CacheCreateGrowing(&rig.ctx, NVRAM_CACHE_POOL_SIZE);
    CacheRebuild(&rig.ctx);
  }
  std::vector<std::u16string> names;
  // A miss: a name of the same shape that was never written.
  for (int i = 0; i < n; i++) names.push_back(NameOf(lookup == kCacheMiss ? i + 100000 : i));
  UINT8 buffer[64];
  int i = 0;
  for (auto _ : state) {
    EFI_GUID g = kGuidA;
    g.Data1 = static_cast<UINT32>(i % 8);
    UINTN size = sizeof(buffer);
    benchmark::DoNotOptimize(GetVariable(&rig.ctx, names[i].c_str(), &g, nullptr, &size, buffer));
    i = (i + 1) % n;
  }
  CacheDestroy(&rig.ctx);
}

// SetVariable of an existing variable (a new version each time; the store collects when full).
void BM_SetVariable(benchmark::State &state) {
  int n = static_cast<int>(state.range(0));
  EngineRig &rig = StoreOf(n);
  CacheCreateGrowing(&rig.ctx, NVRAM_CACHE_POOL_SIZE);
  CacheRebuild(&rig.ctx);
  NVRAM_SET_VARIABLE sv;
  SetVariableInit(&sv, &rig.ctx);
  std::vector<std::u16string> names;
  for (int i = 0; i < n; i++) names.push_back(NameOf(i));
  int i = 0;
  UINT8 data[24];
  for (auto _ : state) {
    EFI_GUID g = kGuidA;
    g.Data1 = static_cast<UINT32>(i % 8);
    std::memset(data, static_cast<int>(state.iterations()), sizeof(data));
    if (LocalSetVariable(&sv, names[i].c_str(), &g, kNvBsRt, sizeof(data), data) != EFI_SUCCESS) {
      state.SkipWithError("SetVariable failed");
      break;
    }
    i = (i + 1) % n;
  }
  CacheDestroy(&rig.ctx);
}

void BM_GetNextVariableNameWalk(benchmark::State &state) {
  EngineRig &rig = StoreOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    CHAR16 name[64] = {0};
    EFI_GUID guid{};
    int count = 0;
    while (true) {
      UINTN size = sizeof(name);
      if (GetNextVariableName(&rig.ctx, &size, name, &guid) != EFI_SUCCESS) break;
      count++;
    }
    benchmark::DoNotOptimize(count);
  }
}

void BM_QueryVariableInfo(benchmark::State &state) {
  EngineRig &rig = StoreOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    UINT64 max = 0, remaining = 0, var = 0;
    if (QueryVariableInfo(&rig.ctx, 0x07, &max, &remaining, &var) != EFI_SUCCESS) {
      state.SkipWithError("QueryVariableInfo failed");
      break;
    }
  }
}

// Bytes programmed in flash per byte of data, for full records and data-only versions.
void BM_AppendCost(benchmark::State &state, bool data_only) {
  size_t data_size = static_cast<size_t>(state.range(0));
  double programmed = 0, payload = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FlashRig rig(0x40000);
    rig.Boot();
    if (data_only) rig.Put(u"Variable", Bytes(data_size, 1));
    rig.flash->ResetCounters();
    state.ResumeTiming();
    for (int k = 0; k < 8; k++) {
      if (data_only) {
        rig.Put(u"Variable", Bytes(data_size, static_cast<uint8_t>(k + 2)));
      } else {
        EFI_GUID g = kGuidA;
        g.Data1 = static_cast<UINT32>(k % 2);
        rig.Put(NameOf(k).c_str(), Bytes(data_size, 1), g);
      }
    }
    programmed += static_cast<double>(rig.flash->BytesProgrammed());
    payload += 8.0 * static_cast<double>(data_size);
  }
  state.counters["flash_bytes_per_data_byte"] = programmed / payload;
}

// A garbage collection's compacted image of a store of n variables: with the target's
// index the cost per variable stays flat as n grows (without it each copy walked the
// target, and the cost per variable grew with n).
void BM_CompactedImage(benchmark::State &state) {
  int n = static_cast<int>(state.range(0));
  EngineRig &rig = StoreOf(n);
  NVRAM_STORE *source = rig.ctx.Globals.NvStore;
  for (auto _ : state) {
    NVRAM_STORE image;
    if (BuildCompactedImage(&rig.ctx, source, nullptr, nullptr, &image, nullptr) != EFI_SUCCESS) {
      state.SkipWithError("BuildCompactedImage failed");
      break;
    }
    ReleaseMemoryStore(&rig.ctx, &image);
  }
  state.counters["ns_per_variable"] =
      benchmark::Counter(static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}

// A copy of the store catching up with one version another writer appended: going on
// from its last record (the cost of the change) or scanning it afresh (the cost of the
// store).
void BM_StoreCatchUp(benchmark::State &state, bool go_on) {
  int n = static_cast<int>(state.range(0));
  EngineRig &rig = StoreOf(n);
  NVRAM_STORE *writer = rig.ctx.Globals.NvStore;
  NVRAM_STORE before = *writer;
  EFI_GUID g = kGuidA;
  if (EngineRig::Put(writer, NameOf(0).c_str(), Bytes(24, 0x5A), kNvBsRt, g) != EFI_SUCCESS) {
    state.SkipWithError("the append failed");
    return;
  }
  for (auto _ : state) {
    NVRAM_STORE reader = before;
    if (!go_on || !ExtendStoreEnd(&reader)) {
      InitStoreDescriptor(&reader);
      ScanStoreEnd(&reader);
    }
    benchmark::DoNotOptimize(reader.End);
  }
}

}  // namespace

#define STORE_SIZES ->Arg(50)->Arg(500)->Arg(1170)->Arg(2000)->Arg(5000)
BENCHMARK_CAPTURE(BM_GetVariable, walk, kWalk) STORE_SIZES;
BENCHMARK_CAPTURE(BM_GetVariable, cache_hit, kCacheHit) STORE_SIZES;
BENCHMARK_CAPTURE(BM_GetVariable, cache_miss, kCacheMiss) STORE_SIZES;
BENCHMARK(BM_SetVariable) STORE_SIZES;
BENCHMARK(BM_GetNextVariableNameWalk)->Arg(50)->Arg(500)->Arg(2000);
BENCHMARK(BM_QueryVariableInfo) STORE_SIZES;
BENCHMARK(BM_CompactedImage) STORE_SIZES;
BENCHMARK_CAPTURE(BM_StoreCatchUp, go_on, true) STORE_SIZES;
BENCHMARK_CAPTURE(BM_StoreCatchUp, rescan, false) STORE_SIZES;
BENCHMARK_CAPTURE(BM_AppendCost, full_record, false)->Arg(16)->Arg(256)->Arg(4096);
BENCHMARK_CAPTURE(BM_AppendCost, data_only, true)->Arg(16)->Arg(256)->Arg(4096);

BENCHMARK_MAIN();

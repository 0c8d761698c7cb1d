// SPDX-License-Identifier: Apache-2.0
// Resident memory growth over long sessions: many open/flush/close cycles on
// one plug-in object, many HAL results cached at stage 12, many partial
// results of which some never complete, repeated construction, and the whole
// session (examples/sessions/full-session.json, or the scenario given as
// the first argument) played 10 000 times. Each case warms up first
// (allocator pools, the 16-slot HAL metadata cache, lazily built tables) and
// then reports the growth of the resident set over its measured cycles; the
// whole session also reports the bytes each stage's calls leave and
// what a whole play leaves, the host's side included. Expected: none
// beyond a few pages.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "CountedNew.h"
#include "ScenarioPlay.h"

namespace {

using tolpbench::hostRecord;

constexpr int kCycles = 100000;
constexpr int kWarmUp = 1000;
constexpr int kConstructions = 1000;
constexpr int kConstructionWarmUp = 50;

// Runs `work` once per cycle after a warm-up and reports the growth.
template <class F>
void measureGrowth(benchmark::State& state, const char* what, int warmUp, int cycles, F&& work) {
  for (int i = 0; i < warmUp; ++i) work(i);
  const long before = tolpbench::residentKiB();
  for (auto _ : state)
    for (int i = 0; i < cycles; ++i) work(i);
  const long growth = tolpbench::residentKiB() - before;
  state.counters["cycles"] = cycles;
  state.counters["rss_before_KiB"] = static_cast<double>(before);
  state.counters["rss_growth_KiB"] = static_cast<double>(growth);
  std::printf("%s: %d cycles, resident %ld KiB -> %ld KiB (growth %ld KiB)\n", what, cycles, before, before + growth,
              growth);
}

void BM_open_flush_close(benchmark::State& state) {
  tolpbench::Session session;
  tolp::TolpPlatform& p = session.plugin();
  tolp::OpenParam open = hostRecord<tolp::OpenParam>(tolp::STAGE_OPEN);
  tolp::FlushParam flush = hostRecord<tolp::FlushParam>(tolp::STAGE_FLUSH);
  tolp::CloseParam close = hostRecord<tolp::CloseParam>(tolp::STAGE_CLOSE);
  // The session starts opened; each cycle ends opened again.
  measureGrowth(state, "open/flush/close", kWarmUp, kCycles, [&](int) {
    p.flush(flush);
    p.close(close);
    p.open(open);
  });
}

void BM_hal_meta_cache(benchmark::State& state) {
  tolpbench::Session session;
  tolp::TolpPlatform& p = session.plugin();
  NSCam::IMetadata hal = tolpbench::halMetadata(100);
  tolp::ResultParam result = hostRecord<tolp::ResultParam>(tolp::STAGE_RESULT_HAL_META);
  result.appMetaInfo = &hal;
  measureGrowth(state, "stage 12 insertions", kWarmUp, kCycles, [&](int i) {
    // Every frame's HAL result is a new object with its own values, so the
    // cache cannot keep sharing one table.
    NSCam::IMetadata::setEntry<NSCam::MINT32>(&hal, 0x80000000u, i);
    p.result(result);
  });
}

// Stage 9 partials, two per frame; one frame in 100 never gets its last
// parts, so the plug-in's frame tracking must drop what it cannot finish.
void BM_partials_some_incomplete(benchmark::State& state) {
  tolpbench::Session session;
  tolp::TolpPlatform& p = session.plugin();
  const NSCam::IMetadata appTmpl = tolpbench::halMetadata(20), halTmpl = tolpbench::halMetadata(20);
  measureGrowth(state, "stage 9 partials, 1 frame in 100 incomplete", kWarmUp, kCycles, [&](int i) {
    const uint32_t frame = static_cast<uint32_t>(i / 2);
    const bool second = i % 2 == 1;
    NSCam::IMetadata app = appTmpl, hal = halTmpl;
    tolp::ResultMetaInfo appInfo{}, halInfo{};
    appInfo.pMetadata = &app;
    halInfo.pMetadata = &hal;
    appInfo.isLast = halInfo.isLast = second && frame % 100 != 0 ? 1 : 0;
    tolp::ResultParam r = hostRecord<tolp::ResultParam>(tolp::STAGE_RESULT_ZRC_OVERRIDE);
    r.appMetaInfo = &appInfo;
    r.halMetaInfo = &halInfo;
    r.camId = -1;
    r.frameNo = frame;
    p.result(r);
  });
}

void BM_construct_destroy(benchmark::State& state) {
  const tolpbench::Plugin& plugin = tolpbench::Plugin::get();
  measureGrowth(state, "construct/destroy", kConstructionWarmUp, kConstructions,
                [&](int) { plugin.destroy(plugin.create()); });
}

// Live bytes allocated through operator new, process wide: the sizes asked
// for, kept in a header before each block (the allocator's usable sizes vary
// with the state of the heap). This program's replacements serve the plug-in
// and the stand-ins too (their references to operator new bind to the
// executable's), so a call's growth is exact: what it allocated and did not
// free, in its own state or in the host's objects.
std::atomic<int64_t> gLiveBytes{0};
constexpr size_t kHeader = alignof(std::max_align_t);

void* allocate(size_t n) {
  auto* p = static_cast<unsigned char*>(std::malloc(n + kHeader));
  if (!p) throw std::bad_alloc();
  std::memcpy(p, &n, sizeof n);
  gLiveBytes.fetch_add(static_cast<int64_t>(n), std::memory_order_relaxed);
  return p + kHeader;
}
void deallocate(void* q) noexcept {
  if (!q) return;
  unsigned char* p = static_cast<unsigned char*>(q) - kHeader;
  size_t n;
  std::memcpy(&n, p, sizeof n);
  gLiveBytes.fetch_sub(static_cast<int64_t>(n), std::memory_order_relaxed);
  std::free(p);
}

// The heap each stage (and each session step) leaves behind per play, over
// a window of plays.
struct StageHeap {
  std::string title;
  int64_t early = 0, late = 0;  // bytes summed over the first / last window plays
};

constexpr int kSessionWarmUp = 100;
std::string gScenario;

// 10 000 plays, or TOLP_BENCH_PLAYS of them (a shorter look).
int sessionPlays() {
  const char* v = std::getenv("TOLP_BENCH_PLAYS");
  const int n = v ? std::atoi(v) : 0;
  return n >= 2 ? n : 10000;
}

// A stage whose calls keep what the object frees only when it is destroyed
// shows the same amount in both windows; growth is what the late window has
// over the early one. Steps are keyed by op and title, stages by number.
void BM_full_session(benchmark::State& state) {
  const tolphost::Scenario scenario = tolphost::loadScenario(gScenario);
  const int plays = sessionPlays(), window = std::min(1000, plays / 2);
  std::map<std::string, StageHeap> heap;
  int64_t early = 0, late = 0;            // every call of the window's plays
  int64_t wholeEarly = 0, wholeLate = 0;  // whole plays, the host's side included
  tolpbench::PlayOptions options;
  options.heapInUse = [] { return gLiveBytes.load(std::memory_order_relaxed); };
  for (int i = 0; i < kSessionWarmUp; ++i) tolpbench::playScenario(scenario, options, [](const auto&) {});
  const long before = tolpbench::residentKiB();
  const size_t mallocBefore = mallinfo2().uordblks;
  const int64_t liveBefore = gLiveBytes.load();
  for (auto _ : state) {
    for (int play = 0; play < plays; ++play) {
      const bool inEarly = play < window, inLate = play >= plays - window;
      const int64_t playStart = gLiveBytes.load(std::memory_order_relaxed);
      tolpbench::playScenario(scenario, options, [&](const tolphost::CallRecord& r) {
        if (!inEarly && !inLate) return;
        char key[16];
        std::snprintf(key, sizeof key, "%02d", r.stage);
        StageHeap& h = heap[r.stage ? std::string(key) : r.op + " " + r.title];
        h.title = r.title;
        (inEarly ? h.early : h.late) += r.heapBytes;
        (inEarly ? early : late) += r.heapBytes;
      });
      const int64_t left = gLiveBytes.load(std::memory_order_relaxed) - playStart;
      if (inEarly) wholeEarly += left;
      if (inLate) wholeLate += left;
    }
  }
  const long growth = tolpbench::residentKiB() - before;
  const size_t mallocAfter = mallinfo2().uordblks;
  const int64_t liveAfter = gLiveBytes.load();
  state.counters["plays"] = plays;
  state.counters["rss_growth_KiB"] = static_cast<double>(growth);
  std::printf("\nfull session %s: %d plays, resident %ld KiB -> %ld KiB (growth %ld KiB)\n", gScenario.c_str(), plays,
              before, before + growth, growth);
  std::printf("bytes allocated through operator new %lld -> %lld (%+.1f per play)\n",
              static_cast<long long>(liveBefore), static_cast<long long>(liveAfter),
              static_cast<double>(liveAfter - liveBefore) / plays);
  // Every malloc of the process (C code such as cJSON included), as the
  // allocator counts it (blocks held in its per-thread caches count as used).
  std::printf("malloc'd bytes in use %zu -> %zu (%+.1f per play)\n", mallocBefore, mallocAfter,
              (static_cast<double>(mallocAfter) - static_cast<double>(mallocBefore)) / plays);
  std::printf(
      "bytes the calls left allocated per play (mean over the first and the last %d plays); memory a call hands to\n"
      "the host's objects is freed by the host after it, so it shows in both windows: growth is late - early\n",
      window);
  std::printf("%-36s %14s %14s %14s\n", "stage or step", "early B/play", "late B/play", "growth B/play");
  for (const auto& [key, h] : heap) {
    const double e = static_cast<double>(h.early) / window, l = static_cast<double>(h.late) / window;
    std::printf("%-36.36s %14.1f %14.1f %14.1f\n", (key.size() == 2 ? key + " " + h.title : key).c_str(), e, l, l - e);
  }
  std::printf("%-36s %14.1f %14.1f %14.1f\n", "all calls", static_cast<double>(early) / window,
              static_cast<double>(late) / window, static_cast<double>(late - early) / window);
  // What a whole play leaves (the plug-in's calls and the host's side): the
  // growth of the process per play.
  std::printf("%-36s %14.1f %14.1f\n", "whole play (calls and host)", static_cast<double>(wholeEarly) / window,
              static_cast<double>(wholeLate) / window);
  std::fflush(stdout);
}

BENCHMARK(BM_open_flush_close)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_hal_meta_cache)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_partials_some_incomplete)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_construct_destroy)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_full_session)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

namespace tolpbench {
void* countedAllocate(size_t n) { return allocate(n); }
void countedFree(void* p) noexcept { deallocate(p); }
}  // namespace tolpbench

int main(int argc, char** argv) {
  tolpbench::setUpHost();
  benchmark::Initialize(&argc, argv);
  gScenario = tolpbench::scenarioArgument(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

// Per stage of a whole camera session, played as tolp-host plays it (the
// plug-in dlopen'd, every stage through the vtable, on a private copy of the
// sample device, debug logging off): the time per call next to what the
// metadata container did per call. Times depend on the machine; the counts
// do not, and on a device the platform's container does the same work.
//
// Usage: tolp_bench_session_bench [benchmark flags] [SCENARIO.json]
// (default: examples/sessions/full-session.json).
//
// Targets checked on the counts: no stage copies a whole metadata object
// except those that hand their copy on (7 and 11 give the tuning policy its
// record, 9 accumulates the frame, 12 caches the HAL result, 16 gives the pack
// utility its input record); stages 15 and 17 touch no metadata at all.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ScenarioPlay.h"

namespace {

using hostplatform::MetadataCounts;

std::string gScenario;

struct StageFigures {
  std::string title;
  std::vector<int64_t> ns;
  MetadataCounts meta{};
  size_t calls = 0;
  size_t tagsChanged = 0;  // from the detailed play: metadata tags added, changed or removed
  size_t detailedCalls = 0;
};
std::map<int32_t, StageFigures> gStages;

void add(MetadataCounts& sum, const MetadataCounts& d) {
  sum.entryCopiesOut += d.entryCopiesOut;
  sum.itemAllocs += d.itemAllocs;
  sum.tableCopies += d.tableCopies;
  sum.metadataCopies += d.metadataCopies;
  sum.entryStores += d.entryStores;
}

size_t metadataDeltas(const tolphost::CallRecord& r) {
  size_t n = 0;
  for (const tolphost::ObjectChange& c : r.changes)
    if (c.entriesBefore) n += c.deltas.size();
  return n;
}

void BM_session(benchmark::State& state) {
  const tolphost::Scenario scenario = tolphost::loadScenario(gScenario);
  // Tags changed per stage, from one detailed play (the diffs cost time of
  // their own, so the timed plays go without them).
  tolpbench::PlayOptions detailed;
  detailed.detail = true;
  tolpbench::playScenario(scenario, detailed, [](const tolphost::CallRecord& r) {
    if (r.stage <= 0) return;
    StageFigures& f = gStages[r.stage];
    f.tagsChanged += metadataDeltas(r);
    ++f.detailedCalls;
  });
  tolpbench::playScenario(scenario, {}, [](const tolphost::CallRecord&) {});  // warm the stand-ins
  for (auto _ : state) {
    tolpbench::playScenario(scenario, {}, [](const tolphost::CallRecord& r) {
      if (r.stage <= 0 || r.ns < 0) return;
      StageFigures& f = gStages[r.stage];
      f.title = r.title;
      f.ns.push_back(r.ns);
      add(f.meta, r.meta);
      ++f.calls;
    });
  }
}

// Stages allowed to copy a whole metadata object: they hand the copy on.
const std::set<int32_t> kCopiesHandedOn = {tolp::STAGE_REQUEST_META, tolp::STAGE_RESULT_ZRC_OVERRIDE,
                                           tolp::STAGE_REQUEST_CAPTURE_META, tolp::STAGE_RESULT_HAL_META,
                                           tolp::STAGE_REQUEST_TUNING_DATA};
// Stages that must not touch metadata at all.
const std::set<int32_t> kNoMetadata = {tolp::STAGE_QUERY_3A_DEBUG_SIZE, tolp::STAGE_QUERY_TUNING_DATA_SIZE};

void printStages() {
  std::printf("\nscenario %s\n", gScenario.c_str());
  std::printf("%-5s %-34s %7s %10s %10s | per call: %8s %8s %8s %8s %8s %8s | %s\n", "stage", "name", "calls",
              "median ns", "p99 ns", "copyout", "itemalloc", "tablecp", "metacp", "stores", "changed", "targets");
  bool allMet = true;
  for (auto& [stage, f] : gStages) {
    if (f.calls == 0) continue;
    std::sort(f.ns.begin(), f.ns.end());
    const double n = static_cast<double>(f.calls);
    const auto at = [&](double q) { return f.ns[std::min(f.ns.size() - 1, static_cast<size_t>(q * f.ns.size()))]; };
    std::string verdict = "met";
    if (kNoMetadata.count(stage) &&
        f.meta.entryCopiesOut + f.meta.itemAllocs + f.meta.tableCopies + f.meta.metadataCopies + f.meta.entryStores)
      verdict = "NO: touches metadata";
    else if (!kCopiesHandedOn.count(stage) && f.meta.metadataCopies)
      verdict = "NO: copies a whole metadata";
    if (verdict != "met") allMet = false;
    const double changed = f.detailedCalls ? static_cast<double>(f.tagsChanged) / f.detailedCalls : 0;
    std::printf("%-5d %-34.34s %7zu %10lld %10lld | per call: %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f | %s\n", stage,
                f.title.c_str(), f.calls, static_cast<long long>(at(0.5)), static_cast<long long>(at(0.99)),
                f.meta.entryCopiesOut / n, f.meta.itemAllocs / n, f.meta.tableCopies / n, f.meta.metadataCopies / n,
                f.meta.entryStores / n, changed, verdict.c_str());
  }
  std::printf(
      "copyout: entries handed out by entryFor/entryAt; itemalloc: item blocks and Memory buffers "
      "allocated;\ntablecp: shared tables cloned on a first write; metacp: whole objects copied; stores: "
      "update() calls;\nchanged: tags the host's metadata objects gained, lost or changed\n");
  std::printf("metadata targets: %s\n", allMet ? "all met" : "NOT all met");
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  tolpbench::setUpHost();
  benchmark::Initialize(&argc, argv);
  gScenario = tolpbench::scenarioArgument(argc, argv);
  benchmark::RegisterBenchmark("session", BM_session)->Iterations(20)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  printStages();
  benchmark::Shutdown();
  return 0;
}

// Cost of each implemented stage as the host pays it: libtolp_platform.so
// loaded with dlopen, the object made by the exported factory, every call
// through the vtable, on the sample device. Also the plug-in's construction
// with all sample files, and a disabled debug line.
//
// After the usual table the program prints each case's time per call next
// to its target and as a share of a 30 fps and a 120 fps frame.
//
// New stages: add a row to stageCases().
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchPlugin.h"
#include "TolpLog.h"

namespace {

using tolpbench::hostRecord;
using tolpbench::Session;

constexpr double kFrameNs30 = 1e9 / 30.0;
constexpr double kFrameNs120 = 1e9 / 120.0;

// What one case needs besides the plug-in: the host's records and metadata,
// kept alive across iterations as the host keeps its own.
struct Host {
  tolp::RequestParam request{};
  tolp::ResultParam result{};
  tolp::FlushParam flush{};
  NSCam::IMetadata halMeta;
};

struct StageCase {
  const char* name;
  double targetNs;  // 0: no target
  // Prepares the records once and returns the call that one iteration makes.
  std::function<std::function<void()>(Session&, Host&)> prepare;
};

std::function<void()> requestCall(Session& s, Host& h, int32_t stage) {
  h.request = hostRecord<tolp::RequestParam>(stage);
  return [&s, &h] { s.plugin().request(h.request); };
}

std::vector<StageCase> stageCases() {
  return {
      {"stage08_request_sfr_data", 20,
       [](Session& s, Host& h) { return requestCall(s, h, tolp::STAGE_REQUEST_SFR_DATA); }},
      {"stage12_result_hal_meta_100", 2000,
       [](Session& s, Host& h) {
         h.halMeta = tolpbench::halMetadata(100);
         h.result = hostRecord<tolp::ResultParam>(tolp::STAGE_RESULT_HAL_META);
         h.result.appMetaInfo = &h.halMeta;
         return std::function<void()>([&s, &h] { s.plugin().result(h.result); });
       }},
      // As the host runs it: each frame's HAL result is a new object, so the
      // time includes the host writing one entry into a table that the cache
      // still shares (a full copy) and the cache dropping its oldest slot.
      {"stage12_result_hal_meta_100_per_frame", 2000,
       [](Session& s, Host& h) {
         h.halMeta = tolpbench::halMetadata(100);
         h.result = hostRecord<tolp::ResultParam>(tolp::STAGE_RESULT_HAL_META);
         h.result.appMetaInfo = &h.halMeta;
         return std::function<void()>([&s, &h, frame = 0]() mutable {
           NSCam::IMetadata::setEntry<NSCam::MINT32>(&h.halMeta, 0x80000000u, ++frame);
           s.plugin().result(h.result);
         });
       }},
      {"stage15_query_3a_debug_size", 20,
       [](Session& s, Host& h) { return requestCall(s, h, tolp::STAGE_QUERY_3A_DEBUG_SIZE); }},
      {"stage17_query_tuning_data_size", 20,
       [](Session& s, Host& h) { return requestCall(s, h, tolp::STAGE_QUERY_TUNING_DATA_SIZE); }},
      {"stage18_flush", 0,
       [](Session& s, Host& h) {
         h.flush = hostRecord<tolp::FlushParam>(tolp::STAGE_FLUSH);
         return std::function<void()>([&s, &h] { s.plugin().flush(h.flush); });
       }},
  };
}

std::map<std::string, double>& targets() {
  static std::map<std::string, double> t;
  return t;
}

void registerStage(const StageCase& c) {
  targets()[c.name] = c.targetNs;
  benchmark::RegisterBenchmark(c.name, [c](benchmark::State& state) {
    Session session;
    Host host;
    const std::function<void()> call = c.prepare(session, host);
    for (auto _ : state) {
      call();
      benchmark::ClobberMemory();
    }
  });
}

// Construction only (destruction is not timed): TolpRtParams reads the JSON
// product files and loads the tuning-policy library every time; the XML
// files are read once per process, so the first construction happens before
// timing starts, as the host's process has long done it too.
void BM_construct_plugin(benchmark::State& state) {
  const tolpbench::Plugin& plugin = tolpbench::Plugin::get();
  plugin.destroy(plugin.create());
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    tolp::TolpPlatform* obj = plugin.create();
    const auto stop = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(obj);
    plugin.destroy(obj);
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
}

// A debug line with debug logging off: the gate alone. The clobber makes
// the gate reread the settings every time, as it would between real work.
void BM_disabled_debug_log(benchmark::State& state) {
  int frame = 0;
  for (auto _ : state) {
    TOLP_LOGD("frame %d", frame);
    benchmark::ClobberMemory();
    ++frame;
  }
  benchmark::DoNotOptimize(frame);
}

// The console table, then one line per case: time per call, its target,
// and its share of a frame.
class BudgetReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred || r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
      mRows.push_back({r.benchmark_name(), r.real_accumulated_time * 1e9 / static_cast<double>(r.iterations)});
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-40s %12s %10s %4s %16s %16s\n", "case", "ns/call", "target ns", "met", "of 30fps frame",
                "of 120fps frame");
    for (const Row& row : mRows) {
      const auto t = targets().find(baseName(row.name));
      const double target = t == targets().end() ? 0 : t->second;
      char targetText[32] = "-";
      if (target > 0) std::snprintf(targetText, sizeof targetText, "%.0f", target);
      std::printf("%-40s %12.1f %10s %4s %15.3g%% %15.3g%%\n", row.name.c_str(), row.ns, targetText,
                  target <= 0        ? "-"
                  : row.ns <= target ? "yes"
                                     : "NO",
                  100.0 * row.ns / kFrameNs30, 100.0 * row.ns / kFrameNs120);
    }
    std::fflush(stdout);
  }

 private:
  struct Row {
    std::string name;
    double ns;
  };
  // "name/manual_time" and the like -> "name".
  static std::string baseName(const std::string& n) { return n.substr(0, n.find('/')); }
  std::vector<Row> mRows;
};

}  // namespace

int main(int argc, char** argv) {
  tolpbench::setUpHost();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  for (const StageCase& c : stageCases()) registerStage(c);
  targets()["construct_plugin"] = 5e6;
  benchmark::RegisterBenchmark("construct_plugin", BM_construct_plugin)->UseManualTime()->Unit(benchmark::kMicrosecond);
  targets()["disabled_debug_log"] = 2;
  benchmark::RegisterBenchmark("disabled_debug_log", BM_disabled_debug_log);

  BudgetReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

// SPDX-License-Identifier: Apache-2.0
// The replay tool's detailed mode on a device folder of a real vendor
// image's size: the full session played on the sample device and on the
// sample device plus generated files under vendor/firmware and odm/etc (20 000
// regular files in all), each on a copy made beforehand. Finding what a call
// wrote must not grow with the tree: the ratio of the two plays is the figure
// (target <= 1.5). The copy itself, which tolp-host makes only where it
// cannot mount a merged view, is timed apart; tolp_perf_replay times whole
// tolp-host runs.
//
//   tolp_bench_device_size_bench [benchmark flags] [SCENARIO] [--check]
// --check: exit 1 when the ratio is above 1.5 (the perf ctest).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "ScenarioPlay.h"

namespace {

namespace fs = std::filesystem;

constexpr size_t kLargeDeviceFiles = 20000;
constexpr double kTargetRatio = 1.5;

std::string gScenario;
fs::path gBase;
std::string gSampleCopy, gLargeSource, gLargeCopy;
double gCopySeconds = 0;

size_t regularFiles(const fs::path& dir) {
  size_t n = 0;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file() && !e.is_symlink()) ++n;
  return n;
}

// The sample device plus firmware blobs and configuration files, 64 bytes to
// 8 KiB each, spread over folders as a vendor image spreads them.
void makeLargeDevice(const fs::path& target) {
  tolphost::copyDeviceTree(TOLP_SAMPLE_DEVICE, target.string());
  size_t n = regularFiles(target);
  for (size_t i = 0; n < kLargeDeviceFiles; ++i, ++n) {
    const bool firmware = i % 3 != 0;
    const fs::path dir = target / (firmware ? "vendor/firmware" : "odm/etc") / ("pack" + std::to_string(i / 200)) /
                         ("group" + std::to_string(i / 50 % 4));
    fs::create_directories(dir);
    const size_t size = 64 + (i * 37) % 8128;
    std::string bytes(size, '\0');
    for (size_t b = 0; b < size; ++b) bytes[b] = static_cast<char>((i + b * 31) & 0xff);
    std::ofstream(dir / ((firmware ? "fw" : "conf") + std::to_string(i) + (firmware ? ".bin" : ".xml")),
                  std::ios::binary)
        << bytes;
  }
}

double gSampleSeconds = 0, gLargeSeconds = 0;
size_t gSampleEffects = 0, gLargeEffects = 0;

// One detailed play on a prepared copy: its wall-clock seconds.
double timedPlay(const tolphost::Scenario& scenario, const std::string& device, const std::string& pristine,
                 size_t& effects) {
  tolpbench::PlayOptions options;
  options.detail = true;  // the default mode of tolp-host: every call's changes and side effects
  options.device = device;
  options.pristine = pristine;
  const auto start = std::chrono::steady_clock::now();
  tolpbench::playScenario(scenario, options, [&](const tolphost::CallRecord& r) { effects += r.effects.size(); });
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The two devices in turn, so that whatever the stand-ins gather from play
// to play weighs on both alike.
void BM_sample_then_large_device(benchmark::State& state) {
  const tolphost::Scenario scenario = tolphost::loadScenario(gScenario);
  double sample = 0, large = 0;
  size_t sampleEffects = 0, largeEffects = 0;
  for (auto _ : state) {
    sample += timedPlay(scenario, gSampleCopy, TOLP_SAMPLE_DEVICE, sampleEffects);
    large += timedPlay(scenario, gLargeCopy, gLargeSource, largeEffects);
  }
  const double n = static_cast<double>(state.iterations());
  gSampleSeconds = sample / n;
  gLargeSeconds = large / n;
  gSampleEffects = static_cast<size_t>(static_cast<double>(sampleEffects) / n);
  gLargeEffects = static_cast<size_t>(static_cast<double>(largeEffects) / n);
  state.counters["sample_ms"] = gSampleSeconds * 1e3;
  state.counters["large_ms"] = gLargeSeconds * 1e3;
}

}  // namespace

int main(int argc, char** argv) {
  tolpbench::setUpHost();
  benchmark::Initialize(&argc, argv);
  bool check = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--check") == 0) {
      check = true;
      for (int j = i; j + 1 < argc; ++j) argv[j] = argv[j + 1];
      --argc;
      break;
    }
  gScenario = tolpbench::scenarioArgument(argc, argv);

  std::string pattern = (fs::temp_directory_path() / "tolp-device-size-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  gBase = pattern;
  gLargeSource = (gBase / "large").string();
  makeLargeDevice(gLargeSource);
  gSampleCopy = (gBase / "sample-copy").string();
  tolphost::copyDeviceTree(TOLP_SAMPLE_DEVICE, gSampleCopy);
  const auto start = std::chrono::steady_clock::now();
  gLargeCopy = (gBase / "large-copy").string();
  tolphost::copyDeviceTree(gLargeSource, gLargeCopy);
  gCopySeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("scenario %s; large device: %zu regular files\n", gScenario.c_str(), regularFiles(gLargeCopy));

  // The stand-ins' call logs fill over the first plays, and a full log costs
  // the observers more to read: both devices are timed with full logs.
  {
    tolpbench::PlayOptions warm;
    warm.detail = true;
    const tolphost::Scenario scenario = tolphost::loadScenario(gScenario);
    for (int i = 0; i < 4; ++i)
      for (const auto& [device, pristine] :
           {std::pair{gSampleCopy, std::string(TOLP_SAMPLE_DEVICE)}, std::pair{gLargeCopy, gLargeSource}}) {
        warm.device = device;
        warm.pristine = pristine;
        tolpbench::playScenario(scenario, warm, [](const tolphost::CallRecord&) {});
      }
  }
  benchmark::RegisterBenchmark("sample_then_large_device", BM_sample_then_large_device)
      ->Iterations(6)
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double ratio = gSampleSeconds > 0 ? gLargeSeconds / gSampleSeconds : 0;
  // The same effects on both show that the plays looked at what the calls did.
  std::printf(
      "\nfull session, detailed: sample device %.1f ms, %zu-file device %.1f ms: ratio %.2f (target <= %.1f: %s)\n"
      "side effects per play: %zu and %zu\n"
      "making the %zu-file device copy (tolp-host's fallback where no merged view can be mounted): %.0f ms\n",
      gSampleSeconds * 1e3, kLargeDeviceFiles, gLargeSeconds * 1e3, ratio, kTargetRatio,
      ratio > 0 && ratio <= kTargetRatio ? "met" : "NOT met", gSampleEffects, gLargeEffects, kLargeDeviceFiles,
      gCopySeconds * 1e3);
  std::fflush(stdout);
  std::error_code ec;
  fs::remove_all(gBase, ec);
  return check && !(ratio > 0 && ratio <= kTargetRatio) ? 1 : 0;
}

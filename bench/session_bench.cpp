// SPDX-License-Identifier: Apache-2.0
// Per stage of a whole camera session, played as tolp-host plays it (the
// plug-in dlopen'd, every stage through the vtable, on a private copy of the
// sample device, debug logging off): the time per call next to what the
// metadata container did per call. Times depend on the machine; the counts
// do not, and on a device the platform's container does the same work.
//
// Usage: tolp_bench_session_bench [benchmark flags] [SCENARIO.json]
// (default: examples/sessions/full-session.json).
//
// The stand-ins time the platform calls they serve, so each call's time is
// split into the plug-in's own and the platform's; the platform calls are
// counted by kind, and the heap allocations made in the plug-in's calls
// (paused inside platform calls) through this program's malloc, calloc,
// realloc and operator new. Per frame (stages 7, 8, 9 for every partial, 11,
// 12, 13 of one frame number): the plug-in's own time against the 120 fps
// frame (target <= 0.1 %) and against one copy of a request's metadata
// measured in the same run (target <= 20), what the frame asks of the
// platform, and its allocations by stage and site, the plug-in's own apart
// from the metadata container's, with the benches' log mode (Android log
// only) and with both log destinations (targets: at most 2 beyond those the
// requirements make, and one more a unified-logger line). Run with another
// allocator preloaded (Scudo), it times the same frames and names its
// figures after it. Lines "figure NAME VALUE" are for bench/figures.sh.
//
// Targets checked on the counts: no stage copies a whole metadata object
// except those that hand their copy on (7 and 11 give the tuning policy its
// record, 9 accumulates the frame, 12 caches the HAL result, 16 gives the pack
// utility its input record); stages 15 and 17 touch no metadata at all.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <hostplatform/LogControl.h>
#include <hostplatform/PlatformCosts.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "CountedHeap.h"
#include "ScenarioPlay.h"

namespace {

using hostplatform::kPlatformCallKinds;
using hostplatform::MetadataCounts;
using hostplatform::PlatformCall;
using hostplatform::PlatformCosts;

constexpr double kFrameNs120 = 1e9 / 120.0;

std::string gScenario;
// Figures timed on another allocator than glibc's carry its name ("_scudo").
std::string gAllocatorSuffix;

// Heap allocations of this thread outside platform calls: during a call into
// the plug-in, the plug-in's own (the metadata container's on its behalf
// included).
thread_local int64_t tAllocations = 0;

struct StageFigures {
  std::string title;
  std::vector<int64_t> ns;
  MetadataCounts meta{};
  size_t calls = 0;
  size_t tagsChanged = 0;  // from the detailed play: metadata tags added, changed or removed
  size_t detailedCalls = 0;
  PlatformCosts platform{};
  std::vector<int64_t> ownNs, platformNs;
  int64_t allocations = 0;
};
std::map<int32_t, StageFigures> gStages;

// One frame number's calls of the frame stages, summed.
struct FrameSum {
  int64_t ns = 0, ownNs = 0, allocations = 0;
  PlatformCosts platform{};
};
struct FrameFigures {
  std::vector<int64_t> ownNs, ns;
  PlatformCosts platform{};
  int64_t allocations = 0;
  size_t frames = 0;
};
FrameFigures gFrames;
std::vector<int64_t> gQuietFrameOwnNs;  // the same frames with only error lines passing the log gate
double gRequestCopyNs = 0;
double gScopeOverheadNs = 0;
size_t gRequestCopyEntries = 0;

// ---- Allocation sites ------------------------------------------------------
//
// One play with every allocation's call stack taken (too slow to time): each
// allocation made on the plug-in's behalf goes to the innermost plug-in
// frame of its stack (its site) and to the stage being called; one whose
// innermost frame outside the C and C++ runtime is in the stand-ins is the
// metadata container's (on a device the platform's container does that
// work, with its own allocator).

enum class Owner : uint8_t { Plugin, Container };

struct SiteKey {
  int32_t stage;
  Owner owner;
  // Return addresses in the plug-in, innermost first: the site and its
  // callers (a library template instantiated in the plug-in is named after
  // the plug-in function that uses it).
  std::array<uintptr_t, 3> site;
  uintptr_t inner;  // the container's: return address in the stand-ins
  tolpbench::HeapCall call;
  bool operator<(const SiteKey& o) const {
    return std::tie(stage, owner, site, inner, call) < std::tie(o.stage, o.owner, o.site, o.inner, o.call);
  }
};

struct Module {
  uintptr_t base = 0;
  std::string file;
};
Module gPluginModule, gPlatformModule;

std::atomic<bool> gTakeSites{false};
thread_local int32_t tStage = 0;
std::mutex gSitesMutex;
std::map<SiteKey, int64_t> gSites;  // guarded by gSitesMutex

Module moduleOf(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return {};
  return {reinterpret_cast<uintptr_t>(info.dli_fbase), info.dli_fname};
}

uintptr_t baseOf(const void* pc) {
  Dl_info info{};
  return dladdr(pc, &info) ? reinterpret_cast<uintptr_t>(info.dli_fbase) : 0;
}

void takeSite(tolpbench::HeapCall call) {
  void* pcs[64];
  const int n = backtrace(pcs, 64);
  SiteKey key{tStage, Owner::Plugin, {}, 0, call};
  bool owned = false;
  size_t frames = 0;
  for (int i = 0; i < n && frames < key.site.size(); ++i) {
    const uintptr_t base = baseOf(pcs[i]);
    if (base != gPluginModule.base && base != gPlatformModule.base) continue;
    if (!owned) {
      owned = true;
      if (base == gPlatformModule.base) {
        key.owner = Owner::Container;
        key.inner = reinterpret_cast<uintptr_t>(pcs[i]);
      }
    }
    if (base == gPluginModule.base) key.site[frames++] = reinterpret_cast<uintptr_t>(pcs[i]);
  }
  if (!frames) return;  // the host's own, or the stand-ins' outside any plug-in call
  const std::lock_guard<std::mutex> lock(gSitesMutex);
  ++gSites[key];
}

// A demangled name without its argument list and template arguments, and
// without the clone suffixes of the optimiser: "tolp::devicePath".
std::string shortFunctionName(const std::string& name) {
  std::string out;
  int depth = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (name.compare(i, 21, "(anonymous namespace)") == 0) {
      if (depth == 0) out += "{anonymous}";
      i += 20;
    } else if (c == '<') {
      ++depth;
    } else if (c == '>') {
      --depth;
    } else if (c == '(' && depth == 0) {
      break;
    } else if (depth == 0) {
      out += c;
    }
  }
  // A return type ("void f") goes.
  const size_t space = out.rfind(' ');
  return space == std::string::npos ? out : out.substr(space + 1);
}

// The function that holds `pc` of `module`, as the symbol table names it.
std::string functionAt(const Module& module, uintptr_t pc) {
  char command[4096];
  // A return address points after the call; the call itself is one byte before.
  std::snprintf(command, sizeof(command), "addr2line -f -C -e '%s' 0x%llx 2>/dev/null", module.file.c_str(),
                static_cast<unsigned long long>(pc - module.base - 1));
  std::string name;
  if (FILE* p = popen(command, "r")) {
    char line[4096];
    if (std::fgets(line, sizeof(line), p)) name = line;
    pclose(p);
  }
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  if (name.empty() || name == "??") {
    std::snprintf(command, sizeof(command), "+0x%llx", static_cast<unsigned long long>(pc - module.base));
    return command;
  }
  return shortFunctionName(name);
}

const std::set<int32_t> kFrameStages = {tolp::STAGE_REQUEST_META,        tolp::STAGE_REQUEST_SFR_DATA,
                                        tolp::STAGE_RESULT_ZRC_OVERRIDE, tolp::STAGE_REQUEST_CAPTURE_META,
                                        tolp::STAGE_RESULT_HAL_META,     tolp::STAGE_REQUEST_SENSOR_RESULT};

// The frame number of a timed call of the frame stages.
std::optional<uint32_t> frameOf(const tolphost::CallRecord& r) {
  if (r.ns < 0 || !kFrameStages.count(r.stage)) return std::nullopt;
  return r.frame;
}

// One copy of a request's metadata, then written (so that its table is
// copied, as a plug-in copy's would be): the request with the median entry
// count of the scenario.
void measureRequestCopy(const tolphost::Scenario& scenario) {
  std::vector<const NSCam::IMetadata*> metas;
  for (const auto& rq : scenario.requests)
    if (rq.app.present && !rq.app.meta.isEmpty()) metas.push_back(&rq.app.meta);
  if (metas.empty()) return;
  std::sort(metas.begin(), metas.end(), [](auto* a, auto* b) { return a->count() < b->count(); });
  const NSCam::IMetadata& m = *metas[metas.size() / 2];
  const NSCam::IMetadata::IEntry first = m.entryAt(0);
  constexpr int kCopies = 200000;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kCopies; ++i) {
    NSCam::IMetadata copy(m);
    copy.update(first.tag(), first);
    benchmark::DoNotOptimize(copy);
  }
  const auto t1 = std::chrono::steady_clock::now();
  gRequestCopyNs = std::chrono::duration<double, std::nano>(t1 - t0).count() / kCopies;
  gRequestCopyEntries = m.count();
}

void add(MetadataCounts& sum, const MetadataCounts& d) {
  sum.entryCopiesOut += d.entryCopiesOut;
  sum.itemAllocs += d.itemAllocs;
  sum.tableCopies += d.tableCopies;
  sum.metadataCopies += d.metadataCopies;
  sum.entryStores += d.entryStores;
}

// What the timing of one platform call adds outside its own bracket (the
// clock reads), measured in the same run: taken off the plug-in's own time
// for each platform call a call made.
void measureScopeOverhead() {
  constexpr int kScopes = 200000;
  hostplatform::setPlatformCallTiming(true);
  const PlatformCosts start = hostplatform::platformCosts();
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kScopes; ++i) {
    const hostplatform::PlatformCallScope scope(PlatformCall::Other);
    benchmark::ClobberMemory();
  }
  const auto t1 = std::chrono::steady_clock::now();
  const PlatformCosts inside = hostplatform::platformCostsSince(start);
  hostplatform::setPlatformCallTiming(false);
  const double wall = std::chrono::duration<double, std::nano>(t1 - t0).count();
  gScopeOverheadNs = std::max(0.0, (wall - static_cast<double>(inside.ns)) / kScopes);
}

// A call's own time: its time less its platform calls' and their timing's.
int64_t ownNs(const tolphost::CallRecord& r) {
  return r.ns - r.platform.ns - static_cast<int64_t>(gScopeOverheadNs * static_cast<double>(r.platform.total()));
}

size_t metadataDeltas(const tolphost::CallRecord& r) {
  size_t n = 0;
  for (const tolphost::ObjectChange& c : r.changes)
    if (c.entriesBefore) n += c.deltas.size();
  return n;
}

// What one play with the sites taken found in the frame stages.
struct SitePlay {
  std::map<SiteKey, int64_t> sites;
  size_t frames = 0;
  PlatformCosts platform{};
};
SitePlay gSitesAndroid, gSitesBoth;  // log mode 1 (the benches'), and 0xB (both destinations)

SitePlay playForSites(const tolphost::Scenario& scenario, uint32_t mode) {
  const hostplatform::ULogSettings settings = hostplatform::ulogSettings();
  hostplatform::ULogSettings play = settings;
  play.mode = mode;
  hostplatform::setULogSettings(play);
  tolpbench::PlayOptions options;
  options.beforeCall = [](const tolphost::CallRecord& r) { tStage = r.stage; };
  SitePlay found;
  std::set<uint32_t> frames;
  gTakeSites = true;
  tolpbench::playScenario(scenario, options, [&](const tolphost::CallRecord& r) {
    if (const std::optional<uint32_t> frame = frameOf(r)) {
      frames.insert(*frame);
      found.platform += r.platform;
    }
  });
  gTakeSites = false;
  hostplatform::setULogSettings(settings);
  found.frames = frames.size();
  const std::lock_guard<std::mutex> lock(gSitesMutex);
  for (const auto& [key, n] : gSites)
    if (kFrameStages.count(key.stage)) found.sites[key] += n;
  gSites.clear();
  return found;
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
  measureScopeOverhead();
  tolpbench::PlayOptions timed;
  timed.allocations = [] { return tAllocations; };
  hostplatform::setPlatformCallTiming(true);
  tolpbench::playScenario(scenario, timed, [](const tolphost::CallRecord&) {});  // warm the stand-ins
  for (auto _ : state) {
    std::map<uint32_t, FrameSum> frames;
    tolpbench::playScenario(scenario, timed, [&](const tolphost::CallRecord& r) {
      if (r.stage <= 0 || r.ns < 0) return;
      StageFigures& f = gStages[r.stage];
      f.title = r.title;
      f.ns.push_back(r.ns);
      add(f.meta, r.meta);
      ++f.calls;
      f.platform += r.platform;
      f.ownNs.push_back(ownNs(r));
      f.platformNs.push_back(r.platform.ns);
      f.allocations += r.allocations;
      const std::optional<uint32_t> frame = frameOf(r);
      if (!frame) return;
      FrameSum& sum = frames[*frame];
      sum.ns += r.ns;
      sum.ownNs += ownNs(r);
      sum.allocations += r.allocations;
      sum.platform += r.platform;
    });
    for (const auto& [frame, sum] : frames) {
      gFrames.ns.push_back(sum.ns);
      gFrames.ownNs.push_back(sum.ownNs);
      gFrames.platform += sum.platform;
      gFrames.allocations += sum.allocations;
      ++gFrames.frames;
    }
  }
  // The same plays with only error lines passing the log gate: what the
  // info-level lines the stages write cost the frame.
  const hostplatform::ULogSettings info = hostplatform::ulogSettings();
  hostplatform::ULogSettings quiet = info;
  quiet.detailsLevel = 1;
  hostplatform::setULogSettings(quiet);
  for (int play = 0; play < 20; ++play) {
    std::map<uint32_t, int64_t> frames;
    tolpbench::playScenario(scenario, timed, [&](const tolphost::CallRecord& r) {
      if (const std::optional<uint32_t> frame = frameOf(r)) frames[*frame] += ownNs(r);
    });
    for (const auto& [frame, own] : frames) gQuietFrameOwnNs.push_back(own);
  }
  hostplatform::setULogSettings(info);
  hostplatform::setPlatformCallTiming(false);
  measureRequestCopy(scenario);
  // The counts do not depend on the allocator: taken in the glibc run only.
  if (gAllocatorSuffix.empty()) {
    gSitesAndroid = playForSites(scenario, 0x1);
    gSitesBoth = playForSites(scenario, 0xB);
  }
}

// The plug-in's allocations that its requirements make, by site: the
// unified logger's line buffer (taken from the heap for each line that goes
// to it), the nodes of the node-based maps its records are kept in, and the
// usage report's text. Every other allocation of the frame stages is the
// implementation's.
const char* requiredFor(const std::string& site) {
  static const std::pair<const char*, const char*> kRequired[] = {
      {"tolp::log::", "the unified logger's line buffer"},
      {"tolp::TolpRtParams::frameRecordLocked", "a frame's tracking record, until finished frames leave one"},
      {"tolp::TolpRtParams::cameraRecordLocked", "a camera's tracking record, until finished frames leave one"},
      {"tolp::TolpRtParams::onSensorResultEntry", "the sensor-status map's node for a sensor first reported"},
      {"tolp::maxFpsPayload", "the usage report's text, when the maximum frame rate changes"},
  };
  for (const auto& [prefix, reason] : kRequired)
    if (site.rfind(prefix, 0) == 0) return reason;
  return nullptr;
}

std::map<std::pair<const Module*, uintptr_t>, std::string> gFunctionNames;

const std::string& functionName(const Module& module, uintptr_t pc) {
  std::string& name = gFunctionNames[{&module, pc}];
  if (name.empty()) name = functionAt(module, pc);
  return name;
}

struct SiteTotals {
  double plugin = 0, required = 0, container = 0;
};

// Prints the play's allocations per frame by stage, owner and site; answers
// the totals per frame.
SiteTotals printSites(const char* what, const SitePlay& play) {
  SiteTotals totals;
  if (play.frames == 0) return totals;
  const double frames = static_cast<double>(play.frames);
  struct Row {
    int32_t stage;
    Owner owner;
    std::string site, inner;
    tolpbench::HeapCall call;
    bool operator<(const Row& o) const {
      return std::tie(stage, owner, site, inner, call) < std::tie(o.stage, o.owner, o.site, o.inner, o.call);
    }
  };
  std::map<Row, int64_t> rows;
  for (const auto& [key, n] : play.sites) {
    std::string site;
    for (uintptr_t pc : key.site) {
      if (!pc) break;
      site = functionName(gPluginModule, pc);
      if (site.rfind("std::", 0) != 0 && site.rfind("__gnu_cxx::", 0) != 0) break;
    }
    const Row row{key.stage, key.owner, site, key.inner ? functionName(gPlatformModule, key.inner) : std::string(),
                  key.call};
    rows[row] += n;
  }
  std::printf("\nheap allocations per frame by site, %s (%zu frames):\n", what, play.frames);
  std::printf("%-5s %9s %-8s %-9s %s\n", "stage", "per frame", "call", "owner", "site (innermost plug-in function)");
  for (const auto& [row, n] : rows) {
    const double perFrame = static_cast<double>(n) / frames;
    const char* reason = row.owner == Owner::Plugin ? requiredFor(row.site) : nullptr;
    if (row.owner == Owner::Container) {
      totals.container += perFrame;
    } else {
      totals.plugin += perFrame;
      if (reason) totals.required += perFrame;
    }
    std::printf("%-5d %9.3f %-8s %-9s %s", row.stage, perFrame, tolpbench::heapCallName(row.call),
                row.owner == Owner::Plugin ? (reason ? "required" : "plug-in") : "container", row.site.c_str());
    if (!row.inner.empty()) std::printf("  [in %s]", row.inner.c_str());
    if (reason) std::printf("  [%s]", reason);
    std::printf("\n");
  }
  std::printf("per frame: the plug-in's %.3f (%.3f required, %.3f the implementation's), the container's %.3f\n",
              totals.plugin, totals.required, totals.plugin - totals.required, totals.container);
  return totals;
}

int64_t median(std::vector<int64_t> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The plug-in's own share per stage and per frame, and what it asks of the
// platform.
void printCosts() {
  std::printf("\n%-5s %-34s %10s %10s %8s | platform calls per call:", "stage", "name", "own ns", "platf ns", "allocs");
  for (size_t i = 0; i < kPlatformCallKinds; ++i)
    std::printf(" %s", hostplatform::platformCallName(static_cast<PlatformCall>(i)));
  std::printf("\n");
  for (auto& [stage, f] : gStages) {
    if (f.calls == 0) continue;
    const double n = static_cast<double>(f.calls);
    std::printf("%-5d %-34.34s %10lld %10lld %8.2f |", stage, f.title.c_str(), static_cast<long long>(median(f.ownNs)),
                static_cast<long long>(median(f.platformNs)), static_cast<double>(f.allocations) / n);
    for (size_t i = 0; i < kPlatformCallKinds; ++i) std::printf(" %.2f", static_cast<double>(f.platform.calls[i]) / n);
    std::printf("\n");
  }
  std::printf(
      "(own ns, platf ns: medians per call of the plug-in's own time and of the platform calls' time; the timing "
      "of each platform call, %.1f ns outside its bracket, is taken off the own time)\n",
      gScopeOverheadNs);
  if (gFrames.frames == 0) return;
  const double frames = static_cast<double>(gFrames.frames);
  const double own = static_cast<double>(median(gFrames.ownNs)), whole = static_cast<double>(median(gFrames.ns));
  std::printf(
      "\nper frame (stages 7, 8, 9 for every partial, 11, 12, 13; %zu frames): the plug-in's own share %.0f ns "
      "median = %.4f%% of a 120 fps frame (target <= 0.1%%); with the platform calls %.0f ns = %.4f%%\n",
      gFrames.frames, own, 100.0 * own / kFrameNs120, whole, 100.0 * whole / kFrameNs120);
  const double quietOwn = static_cast<double>(median(gQuietFrameOwnNs));
  std::printf("the same frames with only error lines passing the log gate: own share %.0f ns = %.4f%%\n", quietOwn,
              100.0 * quietOwn / kFrameNs120);
  if (gRequestCopyNs > 0)
    std::printf(
        "one copy of a request's metadata (%zu entries, then written) %.0f ns: the frame's own share is %.1f "
        "copies (target <= 20)\n",
        gRequestCopyEntries, gRequestCopyNs, own / gRequestCopyNs);
  std::printf("platform calls per frame:");
  for (size_t i = 0; i < kPlatformCallKinds; ++i)
    std::printf(" %s %.2f", hostplatform::platformCallName(static_cast<PlatformCall>(i)),
                static_cast<double>(gFrames.platform.calls[i]) / frames);
  std::printf("\nheap allocations per frame in the plug-in's calls (the container's included): %.2f\n",
              static_cast<double>(gFrames.allocations) / frames);
  const char* suffix = gAllocatorSuffix.c_str();
  std::printf("figure frame_fraction_120fps%s %.6g\n", suffix, own / kFrameNs120);
  std::printf("figure frame_with_platform_fraction_120fps%s %.6g\n", suffix, whole / kFrameNs120);
  std::printf("figure frame_fraction_120fps_errors_only%s %.6g\n", suffix, quietOwn / kFrameNs120);
  if (gRequestCopyNs > 0) std::printf("figure frame_vs_request_copy%s %.4g\n", suffix, own / gRequestCopyNs);
  if (!gAllocatorSuffix.empty()) {
    std::fflush(stdout);
    return;
  }
  const SiteTotals android = printSites("Android log only (log mode 1)", gSitesAndroid);
  const SiteTotals both = printSites("both log destinations (log mode 0xB)", gSitesBoth);
  const double framesBoth = static_cast<double>(std::max<size_t>(gSitesBoth.frames, 1));
  const double ulogLines = (static_cast<double>(gSitesBoth.platform[PlatformCall::LogWrite]) -
                            static_cast<double>(gSitesAndroid.platform[PlatformCall::LogWrite]) * framesBoth /
                                static_cast<double>(std::max<size_t>(gSitesAndroid.frames, 1))) /
                           framesBoth;
  std::printf("unified-logger lines per frame with both destinations: %.3f\n", ulogLines);
  // At most 2 a frame beyond what the requirements make, and with both log
  // destinations one more a unified-logger line.
  const double allowed = 2 + android.required;
  std::printf("allocation targets: Android log only %.3f <= %.3f: %s; both destinations %.3f <= %.3f: %s\n",
              android.plugin, allowed, android.plugin <= allowed ? "met" : "NOT met", both.plugin, allowed + ulogLines,
              both.plugin <= allowed + ulogLines ? "met" : "NOT met");
  std::printf("figure plugin_allocations_per_frame %.4g\n", android.plugin);
  std::printf("figure plugin_allocations_per_frame_by_kind.required by a Part %.4g\n", android.required);
  std::printf("figure plugin_allocations_per_frame_by_kind.implementation %.4g\n", android.plugin - android.required);
  std::printf("figure container_allocations_per_frame %.4g\n", android.container);
  std::printf("figure plugin_allocations_per_frame_both_logs %.4g\n", both.plugin);
  std::printf("figure unified_logger_lines_per_frame_both_logs %.4g\n", ulogLines);
  for (size_t i = 0; i < kPlatformCallKinds; ++i)
    std::printf("figure platform_calls_per_frame.%s %.4g\n",
                hostplatform::platformCallName(static_cast<PlatformCall>(i)),
                static_cast<double>(gFrames.platform.calls[i]) / frames);
  std::fflush(stdout);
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

void tolpbench::onAllocation(HeapCall call) noexcept {
  if (hostplatform::inPlatformCall()) return;
  ++tAllocations;
  if (!gTakeSites.load(std::memory_order_relaxed)) return;
  try {
    takeSite(call);
  } catch (...) {  // a site that cannot be kept is left out
  }
}

int main(int argc, char** argv) {
  tolpbench::startHeapReports();
  tolpbench::setUpHost();
  tolpbench::Plugin::get();
  if (void* self = dlopen(TOLP_PLUGIN_SO, RTLD_NOW | RTLD_NOLOAD)) {
    gPluginModule = moduleOf(dlsym(self, "createTolpPlatformObj"));
    dlclose(self);
  }
  gPlatformModule = moduleOf(dlsym(RTLD_DEFAULT, "_ZN12hostplatform14inPlatformCallEv"));
  void* warm[1];
  backtrace(warm, 1);  // loads the unwinder before any site is taken
  const std::string allocator = tolpbench::heapAllocatorFile();
  if (allocator.rfind("libc.so", 0) != 0)
    gAllocatorSuffix = allocator.find("scudo") != std::string::npos ? "_scudo" : "_other";
  std::printf("allocator: %s\n", allocator.c_str());
  benchmark::Initialize(&argc, argv);
  gScenario = tolpbench::scenarioArgument(argc, argv);
  benchmark::RegisterBenchmark("session", BM_session)->Iterations(20)->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  printStages();
  printCosts();
  benchmark::Shutdown();
  return 0;
}

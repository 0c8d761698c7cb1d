// SPDX-License-Identifier: Apache-2.0
// tolp-host: plays a camera session against libtolp_platform.so and shows
// what the plug-in did at each stage.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <hostplatform/DeviceRoot.h>
#include <hostplatform/LogControl.h>

#include "DeviceTree.h"
#include "Plugin.h"
#include "Report.h"
#include "Scenario.h"
#include "Session.h"
#include "Stages.h"

namespace {

using namespace tolphost;

constexpr int kExitUsage = 2;  // bad options or scenario: nothing was run

// Where the plug-in, the sample device and the example scenarios are. The tool
// in the build folder takes the build's; any other copy (an installed one)
// takes those installed beside it, relative to its own folder, so it plays
// from any working directory and wherever the tree was installed or unpacked.
struct Defaults {
  std::string plugin = TOLP_HOST_BUILD_PLUGIN;
  std::string device = TOLP_HOST_BUILD_DEVICE;
  std::string scenario = TOLP_HOST_BUILD_SESSIONS "/basic.json";
};

Defaults defaults() {
  namespace fs = std::filesystem;
  Defaults d;
  std::error_code ec;
  const fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
  if (ec || dir.empty()) return d;  // no /proc: the build's paths are the best guess
  if (fs::equivalent(dir, TOLP_HOST_BUILD_DIR, ec)) return d;
  const auto beside = [&](const char* relative) { return (dir / relative).lexically_normal().string(); };
  d.plugin = beside(TOLP_HOST_INSTALLED_PLUGIN);
  d.device = beside(TOLP_HOST_INSTALLED_DEVICE);
  d.scenario = beside(TOLP_HOST_INSTALLED_SESSIONS "/basic.json");
  return d;
}

struct Options {
  std::string scenario;
  bool scenarioGiven = false;
  bool version = false;
  bool deviceWrite = false;
  std::string logLevel = "info";
  std::string logTo = "android";
  RunOptions run;
  ReportOptions report;
  bool progress = true;
};

void usage(FILE* out) {
  std::fprintf(out,
               "usage: tolp-host [options] [SCENARIO.json]\n"
               "  --scenario FILE        scenario to play (default: the example scenario basic.json)\n"
               "  --plugin PATH          plug-in library (default: the one built or installed with this tool)\n"
               "  --factory c|shared     createTolpPlatformObj (c, default) or tolp::createIns\n"
               "  --device DIR           device folder, played on a private copy (default: the sample\n"
               "                         device built or installed with this tool)\n"
               "  --device-write         play on the device folder itself, not on a copy\n"
               "  --log-level LEVEL      verbose, debug, info (default), warn or error\n"
               "  --log-to DEST[,DEST]   where the plug-in logs: android (default), ulog (the unified\n"
               "                         logger), ulog-location (the same with file and line)\n"
               "  --result-threads N     deliver partial results from N threads (default 1)\n"
               "  --repeat N             play the requests N times (default: the scenario's)\n"
               "  --json FILE|-          also write the report as one JSON document\n"
               "  --html FILE            also write the report as one self-contained HTML page\n"
               "  --logcat FILE          also write the plug-in's log to FILE as logcat threadtime lines\n"
               "                         (TOLP_LOGCAT=FILE does the same; TOLP_LOGCAT=stderr: to stderr)\n"
               "  --frames A-B           print only the calls of frames A to B (or of frame A); the table\n"
               "                         and the summary still count every call\n"
               "  --stage NAME[,NAME]    print only the calls of these stages (names, with or without\n"
               "                         STAGE_, or numbers; may be repeated)\n"
               "  --quiet                print only the summary line\n"
               "  --no-timing            leave out latencies, timestamps, PIDs, addresses, and the build\n"
               "                         paths and line numbers of error lines (for golden files)\n"
               "  --no-progress          no progress line on stderr\n"
               "  --costs                platform calls by kind per stage, and the time in the\n"
               "                         plug-in's own code beside that in platform calls\n"
               "  --version              the tool's version, and the plug-in's path and build id\n"
               "  --help                 this text\n");
}

[[noreturn]] void badUsage(const std::string& why) {
  std::fprintf(stderr, "tolp-host: %s\n", why.c_str());
  usage(stderr);
  std::exit(kExitUsage);
}

int positiveInt(const std::string& opt, const char* text, int max) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || v < 1 || v > max)
    badUsage(opt + " expects a number from 1 to " + std::to_string(max) + ", got \"" + text + "\"");
  return static_cast<int>(v);
}

// "A-B" or "A": frame numbers from A to B.
std::pair<uint32_t, uint32_t> frameRange(const std::string& text) {
  const auto number = [&](const std::string& part, uint32_t& out) {
    char* end = nullptr;
    const unsigned long long v = std::strtoull(part.c_str(), &end, 10);
    if (part.empty() || !std::isdigit(static_cast<unsigned char>(part[0])) || *end != '\0' || v > UINT32_MAX)
      return false;
    out = static_cast<uint32_t>(v);
    return true;
  };
  const size_t dash = text.find('-');
  std::pair<uint32_t, uint32_t> range;
  const bool ok = dash == std::string::npos
                      ? number(text, range.first) && number(text, range.second)
                      : number(text.substr(0, dash), range.first) && number(text.substr(dash + 1), range.second);
  if (!ok || range.first > range.second)
    badUsage("--frames expects FIRST-LAST or one frame number (FIRST <= LAST), got \"" + text + "\"");
  return range;
}

// Stage names (with or without STAGE_, any case) or numbers, comma-separated.
std::vector<int32_t> stageList(const std::string& list) {
  std::vector<int32_t> codes;
  size_t begin = 0;
  while (begin <= list.size()) {
    const size_t comma = std::min(list.find(',', begin), list.size());
    const std::string name = list.substr(begin, comma - begin);
    char* end = nullptr;
    const long code = std::strtol(name.c_str(), &end, 10);
    const StageInfo* stage =
        !name.empty() && *end == '\0' ? stageByCode(static_cast<int32_t>(code)) : stageByName(name);
    if (!stage) badUsage("--stage: unknown stage \"" + name + "\" (a stage name such as REQUEST_META, or its number)");
    codes.push_back(stage->code);
    begin = comma + 1;
  }
  return codes;
}

Options parseOptions(int argc, char** argv) {
  Options o;
  const Defaults d = defaults();
  o.scenario = d.scenario;
  o.run.pluginPath = d.plugin;
  o.run.deviceRoot = d.device;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto value = [&]() -> const char* {
      if (i + 1 >= argc) badUsage(a + " needs a value");
      return argv[++i];
    };
    if (a == "--help" || a == "-h") {
      usage(stdout);
      std::exit(0);
    } else if (a == "--version") {
      o.version = true;  // after the other options: --plugin may name the library
    } else if (a == "--scenario" || (a.empty() || a[0] != '-')) {
      // One scenario per run: a second one is a mistake, not a replacement.
      const std::string file = a == "--scenario" ? value() : a;
      if (o.scenarioGiven) badUsage("one scenario only: got \"" + o.scenario + "\" and \"" + file + "\"");
      o.scenario = file;
      o.scenarioGiven = true;
    } else if (a == "--plugin") {
      o.run.pluginPath = value();
    } else if (a == "--factory") {
      const std::string f = value();
      if (f != "c" && f != "shared") badUsage("--factory expects c or shared, got \"" + f + "\"");
      o.run.factory = f == "c" ? Factory::C : Factory::Shared;
    } else if (a == "--device") {
      o.run.deviceRoot = value();
    } else if (a == "--device-write") {
      o.deviceWrite = true;
    } else if (a == "--log-level") {
      o.logLevel = value();
    } else if (a == "--log-to") {
      o.logTo = value();
    } else if (a == "--result-threads") {
      o.run.resultThreads = positiveInt(a, value(), 256);
    } else if (a == "--repeat") {
      o.run.repeat = positiveInt(a, value(), 10000000);
    } else if (a == "--json") {
      o.report.jsonPath = value();
    } else if (a == "--html") {
      o.report.htmlPath = value();
    } else if (a == "--logcat") {
      o.report.logcatPath = value();
    } else if (a == "--frames") {
      o.report.frames = frameRange(value());
    } else if (a == "--stage") {
      for (int32_t code : stageList(value())) o.report.stages.push_back(code);
    } else if (a == "--quiet") {
      o.report.quiet = true;
    } else if (a == "--no-timing") {
      o.report.noTiming = true;
    } else if (a == "--no-progress") {
      o.progress = false;
    } else if (a == "--costs") {
      o.report.costs = true;
    } else {
      badUsage("unknown option " + a);
    }
  }
  // The stand-ins' own logcat output is turned off below (the report shows
  // the lines per call); TOLP_LOGCAT's file gets the same lines as --logcat.
  if (const char* env = std::getenv("TOLP_LOGCAT"); env && o.report.logcatPath.empty()) {
    const std::string where = env;
    if (where == "stderr")
      o.report.logcatPath = "/dev/stderr";
    else if (!where.empty() && where != "none")
      o.report.logcatPath = where;
  }
  o.run.deterministic = o.report.noTiming;
  // The stand-ins' own clock reads cost a little per platform call: only
  // when the split is asked for.
  o.report.costTimes = o.report.costs && !o.report.noTiming;
  o.run.progress = o.progress && isatty(STDERR_FILENO);
  return o;
}

// Maps a verbosity onto the unified logger's settings, which the plug-in's
// log gate reads, and onto the lowest logcat priority printed.
// The unified logger's mode bits for a list of destinations.
uint32_t logMode(const std::string& list) {
  struct Destination {
    const char* name;
    uint32_t bit;
  };
  static const Destination kDestinations[] = {{"android", 0x1}, {"ulog", 0x2}, {"ulog-location", 0x40}};
  uint32_t mode = 0;
  size_t begin = 0;
  while (begin <= list.size()) {
    const size_t comma = std::min(list.find(',', begin), list.size());
    const std::string name = list.substr(begin, comma - begin);
    bool known = false;
    for (const Destination& d : kDestinations)
      if (name == d.name) {
        mode |= d.bit;
        known = true;
      }
    if (!known) badUsage("--log-to expects android, ulog or ulog-location (comma-separated), got \"" + list + "\"");
    begin = comma + 1;
  }
  return mode;
}

void applyLogLevel(const std::string& level, uint32_t mode, ReportOptions& report) {
  struct Level {
    const char* name;
    uint32_t detailsLevel;
    bool debugModules;
    int minPriority;
  };
  static const Level kLevels[] = {{"verbose", 6, true, 2},
                                  {"debug", 5, true, 3},
                                  {"info", 3, false, 4},
                                  {"warn", 2, false, 5},
                                  {"error", 1, false, 6}};
  for (const Level& l : kLevels) {
    if (level != l.name) continue;
    hostplatform::ULogSettings s = hostplatform::ulogSettings();
    constexpr uint32_t kPluginModules = 0x101000;  // the plug-in's module bits
    s.detailsLevel = l.detailsLevel;
    s.normalDetailsMask =
        l.debugModules ? (s.normalDetailsMask | kPluginModules) : (s.normalDetailsMask & ~kPluginModules);
    s.mode = mode;
    hostplatform::setULogSettings(s);
    report.minLogPriority = l.minPriority;
    return;
  }
  badUsage("--log-level expects verbose, debug, info, warn or error, got \"" + level + "\"");
}

// The version, and which plug-in a run would load: its path and build id.
int printVersion(const Options& o) {
  std::printf("tolp-host %s\n", TOLP_VERSION);
  Plugin plugin;
  if (!plugin.load(o.run.pluginPath, o.run.factory)) {
    std::fflush(stdout);
    std::fprintf(stderr, "tolp-host: %s\n", plugin.error().c_str());
    return 1;
  }
  const std::string id = plugin.buildId();
  std::printf("plug-in %s\nbuild id %s\n", plugin.loadedPath().c_str(), id.empty() ? "none" : id.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o = parseOptions(argc, argv);
  if (o.version) return printVersion(o);
  applyLogLevel(o.logLevel, logMode(o.logTo), o.report);

  Scenario scenario;
  try {
    scenario = loadScenario(o.scenario);
  } catch (const ScenarioError& e) {
    std::fprintf(stderr, "tolp-host: %s\n", e.what());
    return kExitUsage;
  }
  Reporter reporter(o.report);
  if (!reporter.openOutputs()) {
    std::fprintf(stderr, "tolp-host: %s\n", reporter.error().c_str());
    return kExitUsage;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(o.run.deviceRoot, ec)) {
    std::fprintf(stderr, "tolp-host: %s: the device root is not a folder\n", o.run.deviceRoot.c_str());
    return kExitUsage;
  }
  std::string source = std::filesystem::absolute(o.run.deviceRoot).lexically_normal().string();
  if (source.size() > 1 && source.back() == '/') source.pop_back();
  std::unique_ptr<WorkingDevice> device;
  try {
    device = std::make_unique<WorkingDevice>(source, o.deviceWrite);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tolp-host: %s\n", e.what());
    return 1;
  }
  o.run.deviceRoot = device->root();
  o.run.deviceShown = source;
  if (!o.deviceWrite) o.run.pristine = source;
  hostplatform::setDeviceRoot(o.run.deviceRoot);
  hostplatform::setPlatformCallTiming(o.report.costTimes);
  hostplatform::setAndroidLogOutput("none");  // lines are printed by the report, per stage

  Session session(scenario, o.run, reporter);
  const int rc = session.run();
  if (rc != 0) return rc;
  if (std::vector<std::string> written = device->written(); !written.empty()) {
    CallRecord r =
        makeRecord("", "device", 0, o.deviceWrite ? "files written in place" : "files written (in the copy)");
    r.effects = std::move(written);
    reporter.add(std::move(r));
  }
  if (!reporter.finish()) {
    std::fprintf(stderr, "tolp-host: %s\n", reporter.error().c_str());
    return 1;
  }
  return 0;
}

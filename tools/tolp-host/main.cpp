// SPDX-License-Identifier: Apache-2.0
// tolp-host: plays a camera session against libtolp_platform.so and shows
// what the plug-in did at each stage.
#include <unistd.h>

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

#include "Baseline.h"
#include "DeviceTree.h"
#include "HostOptions.h"
#include "Import.h"
#include "Plugin.h"
#include "Report.h"
#include "Scenario.h"
#include "Session.h"
#include "TolpLoadableLibrary.h"

namespace {

using namespace tolphost;

// Where the plug-in, the sample device and the example scenarios are. The tool
// in the build folder takes the build's; any other copy (an installed one)
// takes those installed beside it, relative to its own folder, so it plays
// from any working directory and wherever the tree was installed or unpacked.
HostOptions defaultOptions() {
  namespace fs = std::filesystem;
  HostOptions o;
  o.scenario = TOLP_HOST_BUILD_SESSIONS "/basic.json";
  o.run.pluginPath = TOLP_HOST_BUILD_PLUGIN;
  o.run.deviceRoot = TOLP_HOST_BUILD_DEVICE;
  std::error_code ec;
  const fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
  if (ec || dir.empty()) return o;  // no /proc: the build's paths are the best guess
  if (fs::equivalent(dir, TOLP_HOST_BUILD_DIR, ec)) return o;
  const auto beside = [&](const char* relative) { return (dir / relative).lexically_normal().string(); };
  o.run.pluginPath = beside(TOLP_HOST_INSTALLED_PLUGIN);
  o.run.deviceRoot = beside(TOLP_HOST_INSTALLED_DEVICE);
  o.scenario = beside(TOLP_HOST_INSTALLED_SESSIONS "/basic.json");
  return o;
}

// Sets the unified logger's settings, which the plug-in's log gate reads,
// and the lowest logcat priority printed.
void applyLogLevel(const LogLevel& level, uint32_t mode, ReportOptions& report) {
  hostplatform::ULogSettings s = hostplatform::ulogSettings();
  constexpr uint32_t kPluginModules = 0x101000;  // the plug-in's module bits
  s.detailsLevel = level.detailsLevel;
  s.normalDetailsMask =
      level.debugModules ? (s.normalDetailsMask | kPluginModules) : (s.normalDetailsMask & ~kPluginModules);
  s.mode = mode;
  hostplatform::setULogSettings(s);
  report.minLogPriority = level.minPriority;
}

// What the environment adds to the command line.
void readEnvironment(HostOptions& o) {
  // scripts/replay.sh names its own default scenario here, so that it need
  // not know which arguments are scenarios.
  if (const char* env = std::getenv("TOLP_HOST_SCENARIO"); env && *env && !o.scenarioGiven) o.scenario = env;
  // The stand-ins' own logcat output is turned off below (the report shows
  // the lines per call); TOLP_LOGCAT's file gets every line of the run.
  if (const char* env = std::getenv("TOLP_LOGCAT"); env && o.baseline.empty()) {
    const std::string where = env;
    if (where == "stderr")
      o.report.logcatAllPath = "/dev/stderr";
    else if (!where.empty() && where != "none")
      o.report.logcatAllPath = where;
  }
  o.run.deterministic = o.report.noTiming;
  // The stand-ins' own clock reads cost a little per platform call: only
  // when the split is asked for.
  o.report.costTimes = o.report.costs && !o.report.noTiming;
  o.run.progress = o.progress && isatty(STDERR_FILENO);
}

// The given plug-in must be there and be loadable here before anything is
// printed; the dynamic linker is handed it later, as before.
bool checkPlugin(const std::string& path) {
  const std::string problem = tolp::loadableLibraryProblem(path);
  if (!problem.empty()) std::fprintf(stderr, "tolp-host: %s: %s\n", path.c_str(), problem.c_str());
  return problem.empty();
}

// Paths as the report shows them: whole, or in the deterministic form only
// their last part, which does not differ between machines.
std::string shown(const std::string& path, bool deterministic) {
  return deterministic ? path.substr(path.find_last_of('/') + 1) : path;
}

// Plays the scenario once and prints the report.
int play(HostOptions o, const Scenario& scenario) {
  Reporter reporter(o.report);
  if (!reporter.openOutputs()) {
    std::fprintf(stderr, "tolp-host: %s\n", reporter.error().c_str());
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
  if (!device->notice().empty())
    std::fprintf(stderr, "tolp-host: playing on a whole copy of the device folder: %s\n", device->notice().c_str());
  o.run.deviceRoot = device->root();
  if (device->changes() != device->root()) o.run.deviceChanges = device->changes();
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

// Both builds play the scenario, each in a process of its own with the
// deterministic form, and only their records are kept.
int compareWithBaseline(const HostOptions& o, const Scenario& scenario) {
  BaselineSetup setup;
  setup.plugin = shown(o.run.pluginPath, o.report.noTiming);
  setup.baseline = shown(o.baseline, o.report.noTiming);
  setup.scenario = shown(o.scenario, o.report.noTiming);
  setup.device = shown(o.run.deviceRoot, o.report.noTiming);
  setup.report = o.report;
  return runBaseline(setup, [&](Run run, int recordFd) {
    HostOptions each = o;
    if (run == Run::Baseline) each.run.pluginPath = o.baseline;
    each.report = ReportOptions{};
    each.report.quiet = true;
    each.report.noTiming = true;
    each.report.minLogPriority = o.report.minLogPriority;
    each.report.recordFd = recordFd;
    each.run.deterministic = true;
    each.run.progress = false;
    return play(each, scenario);
  });
}

// The version, and which plug-in a run would load: its path and build id.
int printVersion(const HostOptions& o) {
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
  // A subcommand only as the first argument, so that a scenario file named
  // like one still plays ("tolp-host --quiet import").
  if (argc > 1 && std::strcmp(argv[1], "import") == 0) return runImport(argc - 1, argv + 1);
  HostOptions o;
  try {
    o = parseHostOptions(argc, argv, defaultOptions());
  } catch (const UsageError& e) {
    std::fprintf(stderr, "tolp-host: %s\nTry 'tolp-host --help'.\n", e.what());
    return kExitUsage;
  }
  if (o.help) {
    printUsage(stdout);
    return 0;
  }
  readEnvironment(o);
  if (o.version) return printVersion(o);
  applyLogLevel(*o.logLevel, o.logMode, o.report);

  Scenario scenario;
  try {
    scenario = loadScenario(o.scenario);
  } catch (const ScenarioError& e) {
    std::fprintf(stderr, "tolp-host: %s\n", e.what());
    return kExitUsage;
  }
  std::error_code ec;
  if (!std::filesystem::is_directory(o.run.deviceRoot, ec)) {
    std::fprintf(stderr, "tolp-host: %s: the device root is not a folder\n", o.run.deviceRoot.c_str());
    return kExitUsage;
  }
  if (!checkPlugin(o.run.pluginPath) || (!o.baseline.empty() && !checkPlugin(o.baseline))) return 1;
  return o.baseline.empty() ? play(o, scenario) : compareWithBaseline(o, scenario);
}

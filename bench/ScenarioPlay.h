// SPDX-License-Identifier: Apache-2.0
// Shared by the benchmark programs that play whole sessions: one play of a
// replay scenario, as tolp-host plays it (the plug-in dlopen'd and driven
// through its vtable, on a private copy of the sample device), with every
// call's record handed to the caller.
#pragma once

#include <hostplatform/DeviceRoot.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "BenchPlugin.h"
#include "DeviceTree.h"
#include "Report.h"
#include "Scenario.h"
#include "Session.h"

namespace tolpbench {

struct PlayOptions {
  bool detail = false;                 // records carry the metadata changes (costs time of its own)
  std::function<int64_t()> heapInUse;  // records carry its growth over each call
  // A device copy made beforehand to play on in place, and the folder it
  // was copied from; empty: a fresh copy of the sample device per play.
  std::string device, pristine;
  std::function<int64_t()> allocations;                         // records carry its growth over each call
  std::function<void(const tolphost::CallRecord&)> beforeCall;  // told of each call just before it
};

inline void playScenario(const tolphost::Scenario& scenario, const PlayOptions& options,
                         const std::function<void(const tolphost::CallRecord&)>& onRecord) {
  // Keeps the library loaded between plays, so each play's dlopen is cheap
  // and its static state is the one a long-lived host process has.
  Plugin::get();
  const bool given = !options.device.empty();
  std::optional<tolphost::WorkingDevice> copy;
  if (!given) copy.emplace(TOLP_SAMPLE_DEVICE, false);
  const std::string root = given ? options.device : copy->root();
  hostplatform::setDeviceRoot(root);
  tolphost::RunOptions run;
  run.pluginPath = TOLP_PLUGIN_SO;
  run.deviceRoot = root;
  run.pristine = given ? options.pristine : TOLP_SAMPLE_DEVICE;
  if (!given) run.deviceChanges = copy->changes();
  run.onRecord = onRecord;
  run.heapInUse = options.heapInUse;
  run.allocations = options.allocations;
  run.beforeCall = options.beforeCall;
  tolphost::ReportOptions report;
  report.quiet = true;
  // A JSON path asks the session for the per-call details; the reporter is
  // never finished, so nothing is written or printed.
  if (options.detail) report.jsonPath = "/dev/null";
  tolphost::Reporter reporter(report);
  tolphost::Session session(scenario, run, reporter);
  if (session.run() != 0) std::fprintf(stderr, "the session did not play through\n");
  hostplatform::setDeviceRoot(TOLP_SAMPLE_DEVICE);
}

// The scenario given on the command line (argv[1] after the benchmark's own
// flags), else the full session of the sample device.
inline std::string scenarioArgument(int argc, char** argv) {
  if (argc > 1) return argv[1];
  const std::string dir = TOLP_SOURCE_DIR "/examples/sessions/";
  std::error_code ec;
  return std::filesystem::exists(dir + "full-session.json", ec) ? dir + "full-session.json"
                                                                : dir + "still-capture.json";
}

}  // namespace tolpbench

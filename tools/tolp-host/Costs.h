// SPDX-License-Identifier: Apache-2.0
// What the plug-in's calls asked of the platform, as the report shows it:
// platform calls counted by kind, and (when the stand-ins timed themselves)
// the split of a call's time between the plug-in's own code and the
// platform calls it made.
#pragma once

#include <hostplatform/PlatformCosts.h>

#include <cjson/cJSON.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tolphost {

// The platform side of one stage's calls, summed over its calls.
struct StageCosts {
  hostplatform::PlatformCosts platform;
  std::vector<int64_t> ownNs;       // per call: its time less its platform calls' (timed runs only)
  std::vector<int64_t> platformNs;  // per call: time inside platform calls (timed runs only)
  size_t calls = 0;

  void add(const hostplatform::PlatformCosts& call, int64_t ns, bool timed);
};

// Short column names of the kinds, in PlatformCall order.
const char* platformCallColumn(hostplatform::PlatformCall kind);

// The per-call table of platform calls by kind (and, when timed, the
// medians of the plug-in's own time and of the platform's), one line a stage.
void printCostTable(FILE* out, const std::vector<std::string>& order, const std::vector<const StageCosts*>& stages,
                    bool timed);

// "N platform calls a call (...)" for the summary line.
std::string costSummary(const hostplatform::PlatformCosts& total, size_t calls);

// {"binder": n, ..., ["platformNs", "ownNs"]} for one call.
cJSON* callCostsJson(const hostplatform::PlatformCosts& costs, int64_t ns, bool timed);
// {"perCall": {...}, "total": {...}, ["ownMedianNs", "platformMedianNs"]} for one stage.
cJSON* stageCostsJson(const StageCosts& costs, bool timed);

}  // namespace tolphost

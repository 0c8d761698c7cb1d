// SPDX-License-Identifier: Apache-2.0
#include "Costs.h"

#include <cstdio>

#include "Report.h"

namespace tolphost {

using hostplatform::kPlatformCallKinds;
using hostplatform::PlatformCall;
using hostplatform::PlatformCosts;

namespace {

// Turns platform call counts and times into a text table, a summary line and cJSON objects.
// StageCosts::add() takes in one call at a time, and the printing and JSON functions read the sums
// it leaves. They walk the kinds by index through kindAt(), so columns and JSON keys come out in
// PlatformCall order.
PlatformCall kindAt(size_t i) { return static_cast<PlatformCall>(i); }

// The divisor must not be zero: 1.0 gives totals, the number of calls gives averages (6 binder
// calls over 4 calls give 1.5). The caller owns the object returned.
cJSON* countsJson(const PlatformCosts& c, double divisor) {
  cJSON* o = cJSON_CreateObject();
  for (size_t i = 0; i < kPlatformCallKinds; ++i)
    cJSON_AddNumberToObject(o, hostplatform::platformCallName(kindAt(i)), static_cast<double>(c.calls[i]) / divisor);
  return o;
}

}  // namespace

// Every call is counted, but its times are kept only when timed and not negative, so calls may
// exceed the length of the two vectors. These grow together: 500 ns with 120 in the platform
// stores 120 and 380.
void StageCosts::add(const PlatformCosts& call, int64_t ns, bool timed) {
  platform += call;
  ++calls;
  if (!timed || ns < 0) return;
  platformNs.push_back(call.ns);
  ownNs.push_back(ns - call.ns);
}

const char* platformCallColumn(PlatformCall kind) {
  switch (kind) {
    case PlatformCall::Binder: return "binder";
    case PlatformCall::EventStore: return "evStore";
    case PlatformCall::EventRead: return "evRead";
    case PlatformCall::PackageQuery: return "pkgQry";
    case PlatformCall::PropertyRead: return "propRd";
    case PlatformCall::PropertyWrite: return "propWr";
    case PlatformCall::FileOpen: return "fOpen";
    case PlatformCall::FileRead: return "fRead";
    case PlatformCall::FileWrite: return "fWrite";
    case PlatformCall::SensorProvider: return "sensPr";
    case PlatformCall::SensorDriver: return "sensDr";
    case PlatformCall::LogWrite: return "log";
    case PlatformCall::Other: return "other";
    case PlatformCall::Count: break;
  }
  return "?";
}

// order and stages run in parallel: stages needs a valid pointer for each name in order.
void printCostTable(FILE* out, const std::vector<std::string>& order, const std::vector<const StageCosts*>& stages,
                    bool timed) {
  std::fprintf(out, "\n%-32s", "platform calls per call");
  for (size_t i = 0; i < kPlatformCallKinds; ++i) std::fprintf(out, " %7s", platformCallColumn(kindAt(i)));
  if (timed) std::fprintf(out, " %11s %11s", "own median", "platform");
  std::fprintf(out, "\n");
  for (size_t s = 0; s < order.size(); ++s) {
    const StageCosts& c = *stages[s];
    // Also keeps the division below from having a zero divisor.
    if (c.calls == 0) continue;
    std::fprintf(out, "%-32s", order[s].c_str());
    for (size_t i = 0; i < kPlatformCallKinds; ++i) {
      const double perCall = static_cast<double>(c.platform.calls[i]) / static_cast<double>(c.calls);
      // A dash tells "none" from an average rounded down: 1 call in 1000 prints 0.00.
      if (c.platform.calls[i] == 0)
        std::fprintf(out, " %7s", "-");
      else
        std::fprintf(out, " %7.2f", perCall);
    }
    if (timed) {
      std::fprintf(out, " %11s %11s", formatDuration(latencyOf(c.ownNs).median).c_str(),
                   formatDuration(latencyOf(c.platformNs).median).c_str());
    }
    std::fprintf(out, "\n");
  }
}

std::string costSummary(const PlatformCosts& total, size_t calls) {
  std::string s = std::to_string(total.total()) + " platform calls (";
  bool first = true;
  for (size_t i = 0; i < kPlatformCallKinds; ++i) {
    if (total.calls[i] == 0) continue;
    s += (first ? "" : ", ") + std::to_string(total.calls[i]) + " " + platformCallColumn(kindAt(i));
    first = false;
  }
  // first is still set when every kind was skipped, which gives "0 platform calls (none) in 5
  // calls".
  if (first) s += "none";
  s += ") in " + std::to_string(calls) + " calls";
  return s;
}

cJSON* callCostsJson(const PlatformCosts& costs, int64_t ns, bool timed) {
  cJSON* o = countsJson(costs, 1.0);
  if (timed && ns >= 0) {
    cJSON_AddNumberToObject(o, "platformNs", static_cast<double>(costs.ns));
    cJSON_AddNumberToObject(o, "ownNs", static_cast<double>(ns - costs.ns));
  }
  return o;
}

cJSON* stageCostsJson(const StageCosts& costs, bool timed) {
  cJSON* o = cJSON_CreateObject();
  // A stage without calls divides by 1, so its averages are 0 and not NaN.
  cJSON_AddItemToObject(o, "perCall", countsJson(costs.platform, costs.calls ? static_cast<double>(costs.calls) : 1));
  cJSON_AddItemToObject(o, "total", countsJson(costs.platform, 1.0));
  // add() fills both vectors together, so one test covers both medians.
  if (timed && !costs.ownNs.empty()) {
    cJSON_AddNumberToObject(o, "ownMedianNs", static_cast<double>(latencyOf(costs.ownNs).median));
    cJSON_AddNumberToObject(o, "platformMedianNs", static_cast<double>(latencyOf(costs.platformNs).median));
  }
  return o;
}

}  // namespace tolphost

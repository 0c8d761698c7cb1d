// SPDX-License-Identifier: Apache-2.0
// Build against build (--baseline): the same scenario played through two
// builds of the plug-in, each in a process of its own on its own copy of
// the device, and the two runs compared call by call in their deterministic
// form.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Report.h"

namespace tolphost {

// One thing a call did differently: "app metadata: TAG_X", an answer, a
// side effect or a log line, as the baseline run and the new run have it
// (nullopt: that run has no such item).
struct DifferenceItem {
  std::string kind;  // "change", "answer", "effect", "log"
  std::string what;
  std::optional<std::string> baseline, tested;
};

struct CallDifference {
  size_t index = 0;  // the call's position in both runs
  std::string where, op, title;
  int32_t stage = 0;
  std::optional<uint32_t> frame;
  std::vector<DifferenceItem> items;
};

struct Comparison {
  size_t compared = 0;  // calls found at the same position in both runs
  std::vector<CallDifference> differences;
  std::string parting;  // where the two sequences part ("" when they do not)
};

// What differs between two calls at the same position.
std::vector<DifferenceItem> differencesOf(const CallRecord& baseline, const CallRecord& tested);

// Matches the calls by their position; where the sequences stop matching
// (one run ended early, or played another call) the comparison ends and
// says so.
Comparison compareRuns(const std::vector<CallRecord>& baseline, const std::vector<CallRecord>& tested);

// The records a run wrote with ReportOptions::recordFd, one JSON object a
// line; a line cut short (the run died writing it) ends the list.
std::vector<CallRecord> readRecords(const std::string& text);

struct BaselineSetup {
  std::string plugin, baseline;  // the build under test and the other one, as shown
  std::string scenario, device;  // as shown
  ReportOptions report;          // --frames, --stage, --quiet, --json
};

// Which run a play is for.
enum class Run { Baseline, Tested };

// Plays both runs at once, each in a forked process that calls
// play(run, recordFd) and exits with its result, then prints the calls that
// differ and "calls that differ: N of M" (and writes --json). Returns 0 when
// nothing differs, kExitDiffer when something does, and a run's own failure
// status when one failed (after what could be compared).
int runBaseline(const BaselineSetup& setup, const std::function<int(Run run, int recordFd)>& play);

}  // namespace tolphost

// SPDX-License-Identifier: Apache-2.0
// The JSON form of a report (private to the reporter).
#pragma once

#include <cjson/cJSON.h>

#include <hostplatform/VendorTags.h>

#include "Report.h"

namespace tolphost {

// One call of the report as the JSON document's "calls" hold it; the
// caller owns the result.
cJSON* callJson(const CallRecord& r, bool noTiming, bool costTimes);

struct Reporter::Json {
  cJSON* root = nullptr;
  cJSON* calls = nullptr;
  bool noTiming = false;
  bool costTimes = false;  // calls carry their own and platform times
  // The JSON report is written, so every call is kept; else only those the
  // HTML page shows.
  bool keepAll = true;

  Json(bool noTiming, bool costTimes, bool keepAll);
  ~Json();
  void begin(const SessionInfo& info);
  // The loaded plug-in's build id (left out in the deterministic form).
  void buildId(const std::string& id);
  void add(const CallRecord& r);
  void stage(const std::string& title, const StageStats& s, const Latency& l);
  // Closes the document with the summary line and the idle stages.
  void close(const std::string& summary, const std::vector<std::string>& idle);
  // The whole document, as the JSON report.
  std::string text() const;
  // The HTML page's data, at most about `budget` bytes whatever the run's
  // length: the report with the calls of the first and the last iteration
  // (the others counted), log lines' heads left out, then, while it is still
  // too large, verbose, debug and info lines counted instead of shown, then
  // the calls past the budget; "page" says what was left out, "vendorTags"
  // names the vendor tags. Takes the calls over: call it last.
  std::string page(const std::vector<hostplatform::VendorTag>& vendorTags, size_t budget);

 private:
  // What the page counts instead of showing: the calls of the iterations
  // between the first and the last.
  struct Folded {
    size_t calls = 0, changes = 0, logLines = 0, warnings = 0, errors = 0;
    int firstIteration = 0, lastIteration = 0;
    std::optional<uint32_t> firstFrame, lastFrame;
    void note(const CallRecord& r);
  };
  bool shownOnPage(int iteration) const { return iteration <= 0 || iteration >= iterations - 1; }

  cJSON* stages = nullptr;
  int iterations = 1;
  std::vector<int> iterationOf;  // of each item of calls
  Folded folded;
};

}  // namespace tolphost

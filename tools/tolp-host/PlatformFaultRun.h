// SPDX-License-Identifier: Apache-2.0
// The plug-in's platform calls in one run: listed (--platform-calls) and
// chosen ones failing (--fail-platform-calls), for the platform fault sweep.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include <hostplatform/PlatformFaults.h>

#include "Report.h"

namespace tolphost {

// "CALL.INDEX[:FORM]" items separated by commas (the form 0 when left out).
// False, with the reason in error, on anything else.
bool parseFailurePlan(const std::string& text, std::vector<hostplatform::PlannedFailure>& plan, std::string& error);

// Where each call tag was played, from the records, for the listing.
class PlatformCallListing {
 public:
  void note(const CallRecord& record);
  // One line per numbered call, tab-separated: ordinal, CALL.INDEX, kind,
  // failure forms, failure site ("-" when none), iteration (-1 outside the
  // request section), and the call's op and title.
  bool write(const std::string& path, std::string& error) const;

 private:
  struct Place {
    int iteration = -1;
    std::string what;
  };
  std::unordered_map<uint64_t, Place> mPlaces;
};

// The closing lines: the plug-in's platform calls by kind, and what became
// of each planned failure (failed, with its site and form, or not reached).
void reportPlatformFaults(const std::vector<hostplatform::PlannedFailure>& plan, FILE* out);

}  // namespace tolphost

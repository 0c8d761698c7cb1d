// SPDX-License-Identifier: Apache-2.0
#include "PlatformFaultRun.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

namespace tolphost {

namespace {

// The first character must be a digit because strtoull would also accept blanks and a sign, and
// would turn "-1" into a huge value. `out` is left alone on failure.
bool number(const std::string& text, uint64_t max, uint64_t& out) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it, so an old ERANGE would reject a good
  // number.
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), &end, 10);
  if (*end != '\0' || errno == ERANGE || v > max) return false;
  out = v;
  return true;
}

std::string pointName(uint64_t call, uint32_t index) { return std::to_string(call) + "." + std::to_string(index); }

}  // namespace

// "3.2,7.1:4" gives call 3, index 2, form 0 and call 7, index 1, form 4. Items before a bad one
// have already been added to the plan when it returns false.
bool parseFailurePlan(const std::string& text, std::vector<hostplatform::PlannedFailure>& plan, std::string& error) {
  size_t begin = 0;
  // Running up to and including the text's length means that an empty text or a comma at the end
  // yields an empty item, which is refused.
  while (begin <= text.size()) {
    const size_t comma = std::min(text.find(',', begin), text.size());
    const std::string item = text.substr(begin, comma - begin);
    begin = comma + 1;
    const size_t dot = item.find('.');
    const size_t colon = item.find(':');
    uint64_t call = 0, index = 0, form = 0;
    // The call and the index must be at least 1 and the form at most 15. A colon before the dot,
    // as in "1:2.3", fails too, since "1:2" is then read as the call.
    const bool ok = dot != std::string::npos && number(item.substr(0, dot), UINT64_MAX, call) && call > 0 &&
                    number(item.substr(dot + 1, colon == std::string::npos ? std::string::npos : colon - dot - 1),
                           UINT32_MAX, index) &&
                    index > 0 && (colon == std::string::npos || number(item.substr(colon + 1), 15, form));
    if (!ok) {
      error = "--fail-platform-calls expects CALL.INDEX[:FORM] items separated by commas, got \"" + item + "\"";
      return false;
    }
    plan.push_back({call, static_cast<uint32_t>(index), static_cast<int>(form)});
  }
  return true;
}

// A later record with the same tag replaces the earlier one.
void PlatformCallListing::note(const CallRecord& record) {
  mPlaces[record.callTag] = {record.iteration, record.op + " " + record.title};
}

bool PlatformCallListing::write(const std::string& path, std::string& error) const {
  FILE* out = std::fopen(path.c_str(), "w");
  if (!out) {
    error = "cannot write the platform call list " + path + ": " + std::strerror(errno);
    return false;
  }
  for (const hostplatform::PluginPlatformCall& c : hostplatform::pluginPlatformCalls()) {
    const auto place = mPlaces.find(c.call);
    std::fprintf(out, "%llu\t%s\t%s\t%d\t%s\t%d\t%s\n", static_cast<unsigned long long>(c.ordinal),
                 pointName(c.call, c.index).c_str(), hostplatform::platformCallName(c.kind), c.forms,
                 c.site.empty() ? "-" : c.site.c_str(), place == mPlaces.end() ? -1 : place->second.iteration,
                 place == mPlaces.end() ? "?" : place->second.what.c_str());
  }
  // fclose writes out what is still buffered, so an error at that point, such as a full disk, is
  // reported as well.
  const bool ok = std::fclose(out) == 0;
  if (!ok) error = "cannot write the platform call list " + path;
  return ok;
}

void reportPlatformFaults(const std::vector<hostplatform::PlannedFailure>& plan, FILE* out) {
  const auto byKind = hostplatform::pluginPlatformCallsByKind();
  std::string kinds;
  // The position in byKind is the PlatformCall value itself; kinds with no calls are left out.
  for (size_t k = 0; k < byKind.size(); ++k) {
    if (byKind[k] == 0) continue;
    if (!kinds.empty()) kinds += ", ";
    kinds +=
        std::to_string(byKind[k]) + " " + hostplatform::platformCallName(static_cast<hostplatform::PlatformCall>(k));
  }
  std::fprintf(out, "platform calls of the plug-in: %llu (%s)\n",
               static_cast<unsigned long long>(hostplatform::pluginPlatformCallCount()), kinds.c_str());
  // Keyed by call and index without the form, so a planned failure counts as met whichever form
  // the call failed with.
  std::set<std::pair<uint64_t, uint32_t>> failed;
  for (const hostplatform::PluginPlatformCall& c : hostplatform::failedPlatformCalls()) {
    failed.insert({c.call, c.index});
    std::fprintf(out, "failed platform call %s: %s, %s, form %d\n", pointName(c.call, c.index).c_str(),
                 hostplatform::platformCallName(c.kind), c.site.c_str(), c.failedForm);
  }
  for (const hostplatform::PlannedFailure& p : plan)
    if (!failed.count({p.call, p.index}))
      std::fprintf(out, "planned platform call %s:%d did not fail (not reached, or no such form)\n",
                   pointName(p.call, p.index).c_str(), p.form);
}

}  // namespace tolphost

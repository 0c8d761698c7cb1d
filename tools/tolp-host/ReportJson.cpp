// SPDX-License-Identifier: Apache-2.0
#include "ReportJson.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "MetaFormat.h"

namespace tolphost {
namespace {

// Builds a cJSON tree of a replay report, call by call, and prints it either as the full document
// or as a reduced copy for the page. begin has to run first: it creates the arrays that add and
// stage append to, and sets the iteration count that decides which calls are counted instead of
// shown. The helpers return detached items, and whoever adds them to a tree hands over ownership.
// page edits the stored calls in place, so text has to be taken before it.
cJSON* pairsObject(const std::vector<std::pair<std::string, std::string>>& pairs) {
  cJSON* o = cJSON_CreateObject();
  // cJSON appends without looking for an existing key, so a repeated key yields repeated members
  // in the order given.
  for (const auto& [k, v] : pairs) cJSON_AddStringToObject(o, k.c_str(), v.c_str());
  return o;
}

cJSON* changeJson(const ObjectChange& c) {
  cJSON* o = cJSON_CreateObject();
  cJSON_AddStringToObject(o, "object", c.object.c_str());
  if (c.entriesBefore) cJSON_AddNumberToObject(o, "entriesBefore", static_cast<double>(*c.entriesBefore));
  if (c.entriesAfter) cJSON_AddNumberToObject(o, "entriesAfter", static_cast<double>(*c.entriesAfter));
  cJSON* deltas = cJSON_AddArrayToObject(o, "deltas");
  for (const Delta& d : c.deltas) {
    cJSON* x = cJSON_CreateObject();
    cJSON_AddStringToObject(x, "what", d.what.c_str());
    // An empty side means the value was absent: before "" and after "5" gives "added", before "5"
    // and after "" gives "removed". The empty side is then left out below.
    cJSON_AddStringToObject(x, "change", d.before.empty() ? "added" : d.after.empty() ? "removed" : "changed");
    if (!d.before.empty()) cJSON_AddStringToObject(x, "before", d.before.c_str());
    if (!d.after.empty()) cJSON_AddStringToObject(x, "after", d.after.c_str());
    cJSON_AddItemToArray(deltas, x);
  }
  return o;
}

cJSON* logJson(const LogLine& l, bool noTiming) {
  cJSON* o = cJSON_CreateObject();
  const char p[2] = {priorityLetter(l.priority), '\0'};
  cJSON_AddStringToObject(o, "priority", p);
  cJSON_AddStringToObject(o, "tag", l.tag.c_str());
  cJSON_AddStringToObject(o, "text", l.text.c_str());
  if (l.ulog) cJSON_AddStringToObject(o, "log", "ulog");
  if (!noTiming && !l.head.empty()) cJSON_AddStringToObject(o, "head", l.head.c_str());
  return o;
}

// Latency histogram bins: twentieths of a decade, bin b from 10^(b/20) ns.
constexpr int kBinsPerDecade = 20;

// Returns [bin, count] pairs in ascending bin order, with empty bins left out. For example 2000 ns
// has log10 of about 3.301, times 20 is 66.02, so it counts in bin 66.
cJSON* histogramJson(const std::vector<int64_t>& ns) {
  std::map<int, size_t> bins;
  // Values below 1 are raised to 1 and land in bin 0; the logarithm of 0 is minus infinity, which
  // cannot be converted to int.
  for (int64_t v : ns)
    ++bins[static_cast<int>(std::floor(std::log10(static_cast<double>(std::max<int64_t>(v, 1))) * kBinsPerDecade))];
  cJSON* list = cJSON_CreateArray();
  for (const auto& [bin, n] : bins) {
    cJSON* pair = cJSON_CreateArray();
    cJSON_AddItemToArray(pair, cJSON_CreateNumber(bin));
    cJSON_AddItemToArray(pair, cJSON_CreateNumber(static_cast<double>(n)));
    cJSON_AddItemToArray(list, pair);
  }
  return list;
}

std::string jsonText(const cJSON* item, bool formatted) {
  // cJSON allocates the text, so it is copied and released with cJSON_free; a failed print gives
  // an empty string.
  char* text = formatted ? cJSON_Print(item) : cJSON_PrintUnformatted(item);
  if (!text) return std::string();
  std::string out(text);
  cJSON_free(text);
  return out;
}

// Bytes an item takes in the page, where each '<' is written as \u003c.
size_t pageBytes(const cJSON* item) {
  const std::string text = jsonText(item, false);
  // An escaped '<' grows from one byte to six, hence 5 more for each. The string a<b prints as 5
  // bytes with its quotes and counts as 5 + 5 + 1 = 11, the last byte being enough for a
  // separating comma.
  return text.size() + 5 * static_cast<size_t>(std::count(text.begin(), text.end(), '<')) + 1;
}

}  // namespace

// Optional members are omitted rather than written as null: stage when it is 0, values when empty,
// latency and costs when ns is negative. The changes, effects and log arrays are present even when
// empty.
cJSON* callJson(const CallRecord& r, bool noTiming, bool costTimes) {
  cJSON* o = cJSON_CreateObject();
  cJSON_AddStringToObject(o, "where", r.where.c_str());
  cJSON_AddStringToObject(o, "op", r.op.c_str());
  if (r.stage) cJSON_AddNumberToObject(o, "stage", r.stage);
  cJSON_AddStringToObject(o, "name", r.title.c_str());
  cJSON_AddItemToObject(o, "args", pairsObject(r.args));
  cJSON* changes = cJSON_AddArrayToObject(o, "changes");
  for (const ObjectChange& c : r.changes) cJSON_AddItemToArray(changes, changeJson(c));
  cJSON_AddItemToObject(o, "answers", pairsObject(r.answers));
  cJSON* effects = cJSON_AddArrayToObject(o, "effects");
  for (const std::string& e : r.effects) cJSON_AddItemToArray(effects, cJSON_CreateString(e.c_str()));
  cJSON* log = cJSON_AddArrayToObject(o, "log");
  for (const LogLine& l : r.log) cJSON_AddItemToArray(log, logJson(l, noTiming));
  if (!r.values.empty()) cJSON_AddItemToObject(o, "values", pairsObject(r.values));
  if (!noTiming && r.ns >= 0) cJSON_AddNumberToObject(o, "latencyNs", static_cast<double>(r.ns));
  // Not tied to noTiming: the deterministic form carries costs too, and costTimes is passed on
  // separately.
  if (r.ns >= 0) cJSON_AddItemToObject(o, "costs", callCostsJson(r.platform, r.ns, costTimes));
  return o;
}

Reporter::Json::Json(bool noTiming_, bool costTimes_, bool keepAll_)
    : root(cJSON_CreateObject()), noTiming(noTiming_), costTimes(costTimes_), keepAll(keepAll_) {}
// calls and stages point into root's tree, so deleting root frees them as well.
Reporter::Json::~Json() { cJSON_Delete(root); }

void Reporter::Json::begin(const SessionInfo& info) {
  cJSON_AddStringToObject(root, "tool", "tolp-host");
  // Which build made the report; not in the deterministic form, which must
  // not change from one version or build to the next.
  if (!noTiming) cJSON_AddStringToObject(root, "version", TOLP_VERSION);
  cJSON_AddStringToObject(root, "scenario", info.scenario.c_str());
  cJSON_AddStringToObject(root, "description", info.description.c_str());
  cJSON_AddStringToObject(root, "plugin", info.plugin.c_str());
  // Known once the library is loaded, after the header is written.
  if (!noTiming) cJSON_AddStringToObject(root, "buildId", "");
  cJSON_AddStringToObject(root, "factory", info.factory.c_str());
  cJSON_AddStringToObject(root, "device", info.device.c_str());
  cJSON_AddNumberToObject(root, "iterations", info.iterations);
  // shownOnPage compares against this; while it is still 1, no call would be folded.
  iterations = info.iterations;
  calls = cJSON_AddArrayToObject(root, "calls");
  stages = cJSON_AddArrayToObject(root, "stages");
}

void Reporter::Json::buildId(const std::string& id) {
  // Swaps out the placeholder that begin wrote, which keeps the member's position in the document.
  // Without timing there is no placeholder, hence the same condition.
  if (!noTiming) cJSON_ReplaceItemInObjectCaseSensitive(root, "buildId", cJSON_CreateString(id.c_str()));
}

void Reporter::Json::Folded::note(const CallRecord& r) {
  // The test sees the count before the increment, so just the first noted call sets
  // firstIteration. lastIteration follows the latest call, which relies on calls arriving in
  // iteration order.
  if (!calls++) firstIteration = r.iteration;
  lastIteration = r.iteration;
  // Counts deltas, not objects: two objects with 3 and 1 deltas add 4.
  for (const ObjectChange& c : r.changes) changes += c.deltas.size();
  for (const LogLine& l : r.log) {
    ++logLines;
    warnings += l.priority == 5;
    errors += l.priority >= 6;
  }
  if (r.frame) {
    // Both frame bounds are set together, so page tests the first before reading either.
    firstFrame = firstFrame ? std::min(*firstFrame, *r.frame) : *r.frame;
    lastFrame = lastFrame ? std::max(*lastFrame, *r.frame) : *r.frame;
  }
}

void Reporter::Json::add(const CallRecord& r) {
  // With 5 iterations, those numbered 0 and 4 are shown and 1 to 3 are folded. With keepAll a
  // folded call is both counted and stored, since text still needs it.
  if (!shownOnPage(r.iteration)) {
    folded.note(r);
    if (!keepAll) return;
  }
  // Grows in step with the calls array; page pairs the two by position.
  iterationOf.push_back(r.iteration);
  cJSON_AddItemToArray(calls, callJson(r, noTiming, costTimes));
}

void Reporter::Json::stage(const std::string& title, const StageStats& s, const Latency& l) {
  cJSON* o = cJSON_CreateObject();
  cJSON_AddStringToObject(o, "name", title.c_str());
  cJSON_AddNumberToObject(o, "calls", static_cast<double>(s.calls));
  cJSON_AddNumberToObject(o, "changes", static_cast<double>(s.changes));
  cJSON_AddNumberToObject(o, "answers", static_cast<double>(s.answers));
  cJSON_AddNumberToObject(o, "effects", static_cast<double>(s.effects));
  cJSON_AddNumberToObject(o, "warnings", static_cast<double>(s.warnings));
  cJSON_AddNumberToObject(o, "errors", static_cast<double>(s.errors));
  if (!noTiming) {
    cJSON_AddNumberToObject(o, "medianNs", static_cast<double>(l.median));
    cJSON_AddNumberToObject(o, "p99Ns", static_cast<double>(l.p99));
    cJSON_AddNumberToObject(o, "maxNs", static_cast<double>(l.max));
    cJSON_AddNumberToObject(o, "latencyBinsPerDecade", kBinsPerDecade);
    cJSON_AddItemToObject(o, "latencyHistogram", histogramJson(s.ns));
  }
  cJSON_AddItemToObject(o, "costs", stageCostsJson(s.costs, costTimes));
  cJSON_AddItemToArray(stages, o);
}

void Reporter::Json::close(const std::string& summary, const std::vector<std::string>& idle) {
  cJSON_AddStringToObject(root, "summary", summary.c_str());
  cJSON* list = cJSON_AddArrayToObject(root, "idleStages");
  for (const std::string& name : idle) cJSON_AddItemToArray(list, cJSON_CreateString(name.c_str()));
}

std::string Reporter::Json::text() const { return jsonText(root, true); }

std::string Reporter::Json::page(const std::vector<hostplatform::VendorTag>& vendorTags, size_t budget) {
  cJSON* page = cJSON_CreateObject();
  // References let the page share root's members without copying them, so deleting the page leaves
  // the report intact. calls is skipped because a selected list is added later.
  for (cJSON* item = root->child; item; item = item->next)
    if (item != calls) cJSON_AddItemReferenceToObject(page, item->string, item);
  cJSON* info = cJSON_AddObjectToObject(page, "page");
  if (folded.calls) {
    cJSON* f = cJSON_AddObjectToObject(info, "folded");
    // Stored iterations count from 0, shown ones from 1: folded 1 to 3 reads as 2 to 4.
    cJSON_AddNumberToObject(f, "firstIteration", folded.firstIteration + 1);
    cJSON_AddNumberToObject(f, "lastIteration", folded.lastIteration + 1);
    cJSON_AddNumberToObject(f, "calls", static_cast<double>(folded.calls));
    cJSON_AddNumberToObject(f, "changes", static_cast<double>(folded.changes));
    cJSON_AddNumberToObject(f, "logLines", static_cast<double>(folded.logLines));
    cJSON_AddNumberToObject(f, "warnings", static_cast<double>(folded.warnings));
    cJSON_AddNumberToObject(f, "errors", static_cast<double>(folded.errors));
    if (folded.firstFrame) {
      cJSON_AddNumberToObject(f, "firstFrame", *folded.firstFrame);
      cJSON_AddNumberToObject(f, "lastFrame", *folded.lastFrame);
    }
  }
  // Names for the vendor tags the tag catalogue does not have, which the
  // report shows by number.
  cJSON* names = cJSON_AddObjectToObject(page, "vendorTags");
  for (const hostplatform::VendorTag& t : vendorTags)
    if (const std::string shown = tagName(t.id); shown.compare(0, 2, "0x") == 0)
      cJSON_AddStringToObject(names, shown.c_str(), (t.section + "." + t.name).c_str());

  // The calls shown, without the log lines' heads (the page shows no time).
  std::vector<cJSON*> shown;
  // k advances in the loop header, so skipped calls keep it aligned with iterationOf.
  size_t k = 0;
  for (cJSON* call = calls ? calls->child : nullptr; call; call = call->next, ++k) {
    if (!shownOnPage(iterationOf[k])) continue;
    // Which iteration a call of a repeated run belongs to, for the page's columns.
    if (iterations > 1 && iterationOf[k] >= 0) cJSON_AddNumberToObject(call, "iteration", iterationOf[k] + 1);
    const cJSON* log = cJSON_GetObjectItemCaseSensitive(call, "log");
    for (cJSON* line = log ? log->child : nullptr; line; line = line->next)
      cJSON_DeleteItemFromObjectCaseSensitive(line, "head");
    shown.push_back(call);
  }
  const size_t fixed = pageBytes(page) + 64;
  const auto size = [&] {
    size_t n = fixed;
    for (const cJSON* call : shown) n += pageBytes(call);
    return n;
  };
  // Still too large: the least important log lines go first, by priority.
  size_t total = size();
  cJSON* dropped = nullptr;
  // The budget is checked before each priority, so if dropping "V" is enough, "D" and "I" lines
  // stay. Lines of other priorities are not removed here.
  for (const char* priority : {"V", "D", "I"}) {
    if (total <= budget) break;
    size_t n = 0;
    for (cJSON* call : shown) {
      cJSON* log = cJSON_GetObjectItemCaseSensitive(call, "log");
      for (cJSON* line = log ? log->child : nullptr; line;) {
        // Read before the line is deleted, as its next pointer goes with it.
        cJSON* next = line->next;
        const cJSON* p = cJSON_GetObjectItemCaseSensitive(line, "priority");
        if (cJSON_IsString(p) && std::strcmp(p->valuestring, priority) == 0) {
          cJSON_Delete(cJSON_DetachItemViaPointer(log, line));
          ++n;
        }
        line = next;
      }
    }
    if (!dropped) dropped = cJSON_AddObjectToObject(info, "droppedLogLines");
    cJSON_AddNumberToObject(dropped, priority, static_cast<double>(n));
    total = size();
  }
  // And then the calls past the budget.
  cJSON* list = cJSON_AddArrayToObject(page, "calls");
  // Measured again because the page has gained members since the first measurement.
  size_t used = pageBytes(page) + 64, kept = 0;
  for (cJSON* call : shown) {
    used += pageBytes(call);
    // Stops at the first call that does not fit, so the page holds an unbroken run from the start.
    // With budget 1000, used 400 and calls of 300, 400 and 100 bytes, the sum goes 700, then 1100:
    // one is kept and droppedCalls is 2.
    if (used > budget) break;
    cJSON_AddItemReferenceToArray(list, call);
    ++kept;
  }
  if (kept < shown.size()) cJSON_AddNumberToObject(info, "droppedCalls", static_cast<double>(shown.size() - kept));
  std::string out = jsonText(page, false);
  cJSON_Delete(page);
  return out;
}

}  // namespace tolphost

#include "ReportJson.h"

#include <cstdio>

namespace tolphost {
namespace {

cJSON* pairsObject(const std::vector<std::pair<std::string, std::string>>& pairs) {
  cJSON* o = cJSON_CreateObject();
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

}  // namespace

Reporter::Json::Json(bool noTiming_, bool costTimes_)
    : root(cJSON_CreateObject()), noTiming(noTiming_), costTimes(costTimes_) {}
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
  calls = cJSON_AddArrayToObject(root, "calls");
  stages = cJSON_AddArrayToObject(root, "stages");
}

void Reporter::Json::buildId(const std::string& id) {
  if (!noTiming) cJSON_ReplaceItemInObjectCaseSensitive(root, "buildId", cJSON_CreateString(id.c_str()));
}

void Reporter::Json::add(const CallRecord& r) {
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
  if (r.ns >= 0) cJSON_AddItemToObject(o, "costs", callCostsJson(r.platform, r.ns, costTimes));
  cJSON_AddItemToArray(calls, o);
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
  }
  cJSON_AddItemToObject(o, "costs", stageCostsJson(s.costs, costTimes));
  cJSON_AddItemToArray(stages, o);
}

std::string Reporter::Json::text(const std::string& summary, const std::vector<std::string>& idle) {
  cJSON_AddStringToObject(root, "summary", summary.c_str());
  cJSON* list = cJSON_AddArrayToObject(root, "idleStages");
  for (const std::string& name : idle) cJSON_AddItemToArray(list, cJSON_CreateString(name.c_str()));
  char* printed = cJSON_Print(root);
  if (!printed) return std::string();
  std::string out(printed);
  cJSON_free(printed);
  return out;
}

}  // namespace tolphost

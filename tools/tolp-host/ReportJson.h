// The JSON form of a report (private to the reporter).
#pragma once

#include <cjson/cJSON.h>

#include "Report.h"

namespace tolphost {

struct Reporter::Json {
  cJSON* root = nullptr;
  cJSON* calls = nullptr;
  bool noTiming = false;
  bool costTimes = false;  // calls carry their own and platform times

  Json(bool noTiming, bool costTimes);
  ~Json();
  void begin(const SessionInfo& info);
  // The loaded plug-in's build id (left out in the deterministic form).
  void buildId(const std::string& id);
  void add(const CallRecord& r);
  void stage(const std::string& title, const StageStats& s, const Latency& l);
  // The whole document, closed with the summary line and the idle stages.
  std::string text(const std::string& summary, const std::vector<std::string>& idle);

 private:
  cJSON* stages = nullptr;
};

}  // namespace tolphost

// The JSON form of a report (private to the reporter).
#pragma once

#include <cjson/cJSON.h>

#include "Report.h"

namespace tolphost {

struct Reporter::Json {
  cJSON* root = nullptr;
  cJSON* calls = nullptr;
  bool noTiming = false;

  explicit Json(bool noTiming);
  ~Json();
  void begin(const SessionInfo& info);
  void add(const CallRecord& r);
  void stage(const std::string& title, size_t calls, const Latency& l);
  // Writes the document to path ("-" for stdout); false on failure.
  bool write(const std::string& path, const std::string& summary);

 private:
  cJSON* stages = nullptr;
};

}  // namespace tolphost

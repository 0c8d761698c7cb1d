// SPDX-License-Identifier: Apache-2.0
// The device maker's JSON resource manager: parsed device JSON files handed
// out by name, and the package-policy queries.
#pragma once

#include <cjson/cJSON.h>

#include <memory>
#include <string>

namespace android {

class ZeluJsonResourceManager {
 public:
  // The process-wide manager. The context is accepted and ignored.
  static std::shared_ptr<ZeluJsonResourceManager> getInstance(void* context = nullptr);

  // Parsed root of the named JSON file, or null when the file is missing or
  // not valid JSON. Every non-null answer takes one reference on that name;
  // the manager keeps the root alive (the same root for every caller) until
  // the last reference is dropped by releaseJson.
  cJSON* getJsonByName(const char* name);

  // Drops one reference on name; the root is freed when none remain. A
  // release without a reference (e.g. after a null answer) does nothing.
  void releaseJson(const char* name);

  // Package-policy queries: true when app is listed under the query's name in
  // the device's package-policy file.
  bool isenableCallBackRulePkg(std::string app);
  bool isdisablePlatformEisFor3rdPartyPkg(std::string app);
  bool ispipRawResourceChangePkg(std::string app);
  bool islimitBroadcastAppFpsConfigPkg(std::string app);
  bool isenableFdFullModePkg(std::string app);
  bool isEnablePlatformOisFor3rdParty(std::string app);
  bool isDbgInfoEnablePkg(std::string app);
  bool isnon3rdCameraPkg(std::string app);

  ZeluJsonResourceManager();
  ~ZeluJsonResourceManager();
  ZeluJsonResourceManager(const ZeluJsonResourceManager&) = delete;
  ZeluJsonResourceManager& operator=(const ZeluJsonResourceManager&) = delete;

 private:
  struct State;
  std::unique_ptr<State> mState;

  bool isListed(const char* query, const std::string& app);

  friend struct JsonManagerAccess;  // control API
};

}  // namespace android

// SPDX-License-Identifier: Apache-2.0
// JSON resource manager: one mutex guards the whole state and also serialises
// cJSON parsing, whose error pointer is global.
#include <hostplatform/JsonResources.h>
#include <hostplatform/PlatformCosts.h>
#include <zelu/ZeluJsonResourceManager.h>

#include <devfs/DevicePath.h>

#include "../camera/BoundedLog.h"
#include "../common/DeviceFiles.h"

#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <set>

namespace {

constexpr const char* kJsonFolder = "/odm/etc/camera/json";
constexpr const char* kPolicyFile = "package_policy.json";
constexpr size_t kQueryLogLimit = 4096;

}  // namespace

namespace android {

struct ZeluJsonResourceManager::State {
  struct Loaded {
    cJSON* root = nullptr;
    int refs = 0;
  };

  std::mutex mutex;
  std::map<std::string, Loaded, std::less<>> loaded;           // lookups by name allocate nothing
  std::optional<std::string> folder;                           // host folder override
  std::map<std::string, std::optional<std::string>> contents;  // nullopt: hidden
  // Looked up by the query's C text and the app text without building
  // strings: the queries run on every request.
  using Policy = std::map<std::string, std::set<std::string, std::less<>>, std::less<>>;
  Policy policyOverrides;
  std::optional<Policy> policy;  // read lazily
  // The latest queries: a ring whose slots keep their string buffers.
  std::vector<hostplatform::PackageQuery> queries;
  size_t queryCount = 0;  // since the last reset; the next slot is queryCount % kQueryLogLimit
  hostplatform::detail::BoundedLog<hostplatform::JsonCall> calls{kQueryLogLimit};

  // The text of a JSON file, honouring the overrides. Caller holds mutex.
  std::optional<std::string> textOf(const std::string& name) const {
    auto it = contents.find(name);
    if (it != contents.end()) return it->second;
    const std::string file = folder ? *folder + "/" + name : devfs::path(std::string(kJsonFolder) + "/" + name);
    return hostplatform::detail::readHostFile(file);
  }

  // Caller holds mutex.
  cJSON* parse(const std::string& name) const {
    std::optional<std::string> text = textOf(name);
    return text ? cJSON_Parse(text->c_str()) : nullptr;
  }

  // Caller holds mutex.
  const Policy& policyLocked() {
    if (policy) return *policy;
    // Built aside and kept only when whole: an allocation failure part-way
    // leaves no half-read policy behind and no parsed tree leaked.
    std::unique_ptr<cJSON, void (*)(cJSON*)> root(parse(kPolicyFile), cJSON_Delete);
    Policy read;
    const cJSON* query = nullptr;
    cJSON_ArrayForEach(query, root.get()) {
      if (!cJSON_IsArray(query) || query->string == nullptr) continue;
      auto& packages = read[query->string];
      const cJSON* pkg = nullptr;
      cJSON_ArrayForEach(pkg, query) {
        if (cJSON_IsString(pkg)) packages.insert(pkg->valuestring);
      }
    }
    policy = std::move(read);
    return *policy;
  }

  // Caller holds mutex.
  void freeAll() {
    for (auto& entry : loaded) cJSON_Delete(entry.second.root);
    loaded.clear();
  }
};

ZeluJsonResourceManager::ZeluJsonResourceManager() : mState(std::make_unique<State>()) {}

ZeluJsonResourceManager::~ZeluJsonResourceManager() { mState->freeAll(); }

std::shared_ptr<ZeluJsonResourceManager> ZeluJsonResourceManager::getInstance(void* /*context*/) {
  // Never destroyed: plug-in objects released during static destruction may
  // still ask for it.
  static auto* instance = new std::shared_ptr<ZeluJsonResourceManager>(std::make_shared<ZeluJsonResourceManager>());
  return *instance;
}

cJSON* ZeluJsonResourceManager::getJsonByName(const char* name) {
  const hostplatform::PlatformCallScope platformCall(hostplatform::PlatformCall::Other);
  if (name == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(mState->mutex);
  auto it = mState->loaded.find(name);
  if (it == mState->loaded.end()) {
    std::unique_ptr<cJSON, void (*)(cJSON*)> root(mState->parse(name), cJSON_Delete);
    if (root == nullptr) {
      mState->calls.add({hostplatform::JsonCall::Get, name, false});
      return nullptr;
    }
    // The tree is handed to the map only once its node exists.
    it = mState->loaded.emplace(name, State::Loaded{root.get(), 0}).first;
    root.release();
  }
  ++it->second.refs;
  mState->calls.add({hostplatform::JsonCall::Get, name, true});
  return it->second.root;
}

void ZeluJsonResourceManager::releaseJson(const char* name) {
  const hostplatform::PlatformCallScope platformCall(hostplatform::PlatformCall::Other);
  if (name == nullptr) return;
  std::lock_guard<std::mutex> lock(mState->mutex);
  auto it = mState->loaded.find(name);
  const bool known = it != mState->loaded.end();
  if (known && --it->second.refs == 0) {
    cJSON_Delete(it->second.root);
    mState->loaded.erase(it);
  }
  // Releasing never fails on the device; a log entry that cannot be
  // allocated is dropped rather than thrown out of the caller's destructor.
  try {
    mState->calls.add({hostplatform::JsonCall::Release, name, known});
  } catch (const std::bad_alloc&) {
  }
}

bool ZeluJsonResourceManager::isListed(const char* query, const std::string& app) {
  const hostplatform::PlatformCallScope platformCall(hostplatform::PlatformCall::PackageQuery);
  std::lock_guard<std::mutex> lock(mState->mutex);
  bool listed = false;
  auto over = mState->policyOverrides.find(query);
  if (over != mState->policyOverrides.end()) {
    listed = over->second.count(app) != 0;
  } else {
    const auto& policy = mState->policyLocked();
    auto it = policy.find(query);
    listed = it != policy.end() && it->second.count(app) != 0;
  }
  auto& log = mState->queries;
  if (log.size() < kQueryLogLimit) {
    log.push_back({query, app, listed});
  } else {
    hostplatform::PackageQuery& slot = log[mState->queryCount % kQueryLogLimit];
    slot.query.assign(query);
    slot.app.assign(app);
    slot.answer = listed;
    slot.call = hostplatform::callTag();
  }
  ++mState->queryCount;
  return listed;
}

bool ZeluJsonResourceManager::isenableCallBackRulePkg(std::string app) {
  return isListed("isenableCallBackRulePkg", app);
}
bool ZeluJsonResourceManager::isdisablePlatformEisFor3rdPartyPkg(std::string app) {
  return isListed("isdisablePlatformEisFor3rdPartyPkg", app);
}
bool ZeluJsonResourceManager::ispipRawResourceChangePkg(std::string app) {
  return isListed("ispipRawResourceChangePkg", app);
}
bool ZeluJsonResourceManager::islimitBroadcastAppFpsConfigPkg(std::string app) {
  return isListed("islimitBroadcastAppFpsConfigPkg", app);
}
bool ZeluJsonResourceManager::isenableFdFullModePkg(std::string app) { return isListed("isenableFdFullModePkg", app); }
bool ZeluJsonResourceManager::isEnablePlatformOisFor3rdParty(std::string app) {
  return isListed("isEnablePlatformOisFor3rdParty", app);
}
bool ZeluJsonResourceManager::isDbgInfoEnablePkg(std::string app) { return isListed("isDbgInfoEnablePkg", app); }
bool ZeluJsonResourceManager::isnon3rdCameraPkg(std::string app) { return isListed("isnon3rdCameraPkg", app); }

// Gives the control API the manager's state under its lock.
struct JsonManagerAccess {
  using State = ZeluJsonResourceManager::State;

  template <class F>
  static auto with(F&& f) {
    auto manager = ZeluJsonResourceManager::getInstance();
    ZeluJsonResourceManager::State& s = *manager->mState;
    std::lock_guard<std::mutex> lock(s.mutex);
    return f(s);
  }
};

}  // namespace android

namespace hostplatform {

using android::JsonManagerAccess;
using State = android::JsonManagerAccess::State;

void setJsonFolder(std::string hostFolder) {
  JsonManagerAccess::with([&](State& s) {
    s.folder = std::move(hostFolder);
    s.policy.reset();
  });
}

void setJsonContent(const std::string& name, std::string text) {
  JsonManagerAccess::with([&](State& s) {
    s.contents[name] = std::move(text);
    if (name == kPolicyFile) s.policy.reset();
  });
}

void hideJson(const std::string& name) {
  JsonManagerAccess::with([&](State& s) {
    s.contents[name] = std::nullopt;
    if (name == kPolicyFile) s.policy.reset();
  });
}

void setPackagePolicy(const std::string& query, std::vector<std::string> packages) {
  JsonManagerAccess::with([&](State& s) {
    s.policyOverrides[query] = std::set<std::string, std::less<>>(packages.begin(), packages.end());
  });
}

std::map<std::string, int> jsonReferenceCounts() {
  return JsonManagerAccess::with([](State& s) {
    std::map<std::string, int> counts;
    for (const auto& entry : s.loaded) counts[entry.first] = entry.second.refs;
    return counts;
  });
}

std::vector<PackageQuery> packageQueries() {
  return JsonManagerAccess::with([](State& s) {
    // Oldest first: once the ring is full, the oldest is the next slot to reuse.
    const size_t n = s.queries.size();
    const size_t first = n < kQueryLogLimit ? 0 : s.queryCount % kQueryLogLimit;
    std::vector<PackageQuery> out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) out.push_back(s.queries[(first + i) % n]);
    return out;
  });
}

LogSince<PackageQuery> packageQueriesSince(uint64_t cursor) {
  return JsonManagerAccess::with(
      [&](State& s) { return ringSince<PackageQuery>(cursor, s.queryCount, s.queries, kQueryLogLimit); });
}

std::vector<JsonCall> jsonCalls() {
  return JsonManagerAccess::with([](State& s) { return s.calls.snapshot(); });
}

size_t jsonCallCount() {
  return JsonManagerAccess::with([](State& s) { return s.calls.total(); });
}

void resetJsonResources() {
  JsonManagerAccess::with([](State& s) {
    s.freeAll();
    s.folder.reset();
    s.contents.clear();
    s.policyOverrides.clear();
    s.policy.reset();
    s.queries.clear();
    s.queryCount = 0;
    s.calls.clear();
  });
}

}  // namespace hostplatform

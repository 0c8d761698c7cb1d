// SPDX-License-Identifier: Apache-2.0
// Binder handles and the service registry. A handle is a reference-counted
// box around the service object; services are plain in-process objects.
#include <android/binder_manager.h>
#include <hostplatform/PlatformCosts.h>
#include <hostplatform/Services.h>

#include "../common/DeviceFiles.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <thread>

// The count starts at 1 for whoever receives the new handle. The shared_ptr keeps the service
// alive while the handle exists, even after the registry has dropped it.
struct AIBinder {
  std::atomic<int> strong{1};
  std::shared_ptr<ndk::ICInterface> object;
};

namespace {

constexpr const char* kServicesFile = "/vendor/etc/camera/services.txt";
constexpr const char* kProviderParamsFile = "/vendor/etc/camera/provider_params.txt";

struct Registry {
  std::mutex mutex;
  bool loaded = false;
  std::map<std::string, std::shared_ptr<ndk::ICInterface>> services;
  std::map<std::string, int> hiddenLookups;  // instance -> lookups still answered null
  std::deque<std::string> lookups;
  size_t lookupCount = 0;
  std::chrono::milliseconds failedWait{0};  // getService's wait before a null answer

  // Caller holds mutex.
  void forget() {
    // The loaded flag is left to the caller: clearServices sets it so the registry stays empty,
    // resetServices clears it so the defaults come back.
    services.clear();
    hiddenLookups.clear();
    lookups.clear();
    lookupCount = 0;
    failedWait = std::chrono::milliseconds(0);
  }
};

Registry& registry() {
  static Registry* r = new Registry;  // outlives every static user
  return *r;
}

// Builds the fake for a known instance name. Other names give null, which loadLocked skips.
std::shared_ptr<ndk::ICInterface> defaultService(const std::string& instance) {
  if (instance == hostplatform::qcodeInstance()) return std::make_shared<hostplatform::FakeQcode>();
  if (instance != hostplatform::cameraProviderInstance()) return nullptr;
  auto provider = std::make_shared<hostplatform::FakeZeluCameraProvider>();
  for (const std::string& line : hostplatform::detail::readConfigLines(kProviderParamsFile)) {
    const std::vector<std::string> f = hostplatform::detail::splitFields(line);
    if (f.size() >= 2) {
      // Base 0 lets the prefix choose the radix: fields "0x10" and "010" store value 8 under id
      // 16. A field that is not a number reads as 0.
      provider->setValue(static_cast<int32_t>(std::strtol(f[0].c_str(), nullptr, 0)),
                         static_cast<int32_t>(std::strtol(f[1].c_str(), nullptr, 0)));
    }
  }
  return provider;
}

// Caller holds the registry's mutex.
void loadLocked(Registry& r) {
  if (r.loaded) return;
  // Set before the file is read, so a missing or empty file is not tried again until
  // resetServices.
  r.loaded = true;
  for (const std::string& instance : hostplatform::detail::readConfigLines(kServicesFile)) {
    if (auto service = defaultService(instance)) r.services[instance] = std::move(service);
  }
}

AIBinder* newBinder(std::shared_ptr<ndk::ICInterface> object) {
  if (!object) return nullptr;
  AIBinder* binder = new AIBinder;
  binder->object = std::move(object);
  return binder;
}

// Caller holds the registry's mutex.
AIBinder* lookupLocked(Registry& r, const std::string& name) {
  loadLocked(r);
  // The lookup is logged before its outcome is known, so hidden and unregistered names appear in
  // the log too.
  if (r.lookups.size() == hostplatform::kServiceLogCapacity) r.lookups.pop_front();
  r.lookups.push_back(name);
  ++r.lookupCount;
  auto hidden = r.hiddenLookups.find(name);
  // With a count of 2, two lookups answer null and the third finds the service. A count of zero or
  // below hides nothing.
  if (hidden != r.hiddenLookups.end() && hidden->second > 0) {
    --hidden->second;
    return nullptr;
  }
  auto it = r.services.find(name);
  return it == r.services.end() ? nullptr : newBinder(it->second);
}

// A waiting lookup answers null only after the registry's wait, taken
// outside the lock so that other lookups go on meanwhile.
AIBinder* lookupService(const char* instance, bool waits) {
  const hostplatform::PlatformCallScope platformCall(hostplatform::PlatformCall::Binder);
  const std::string name = instance ? instance : "";
  Registry& r = registry();
  std::chrono::milliseconds wait{0};
  AIBinder* binder = nullptr;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    binder = lookupLocked(r, name);
    if (!binder && waits) wait = r.failedWait;
  }
  if (wait.count() > 0) std::this_thread::sleep_for(wait);
  return binder;
}

}  // namespace

extern "C" {

void AIBinder_incStrong(AIBinder* binder) {
  if (binder) binder->strong.fetch_add(1, std::memory_order_relaxed);
}

void AIBinder_decStrong(AIBinder* binder) {
  // fetch_sub returns the count before the drop, so 1 means this was the last reference.
  // Acquire-release order makes other threads' earlier use of the handle complete before the
  // delete.
  if (binder && binder->strong.fetch_sub(1, std::memory_order_acq_rel) == 1) delete binder;
}

AIBinder* AServiceManager_checkService(const char* instance) { return lookupService(instance, false); }

AIBinder* AServiceManager_getService(const char* instance) { return lookupService(instance, true); }

}  // extern "C"

namespace ndk {

SpAIBinder ICInterface::asBinder() {
  // An object not owned by a shared_ptr locks to null and so yields a null handle. Otherwise a new
  // handle is made per call, so two handles to one service differ in address.
  std::weak_ptr<ICInterface> self = weak_from_this();
  return SpAIBinder(newBinder(self.lock()));
}

namespace internal {
std::shared_ptr<ICInterface> interfaceOf(AIBinder* binder) { return binder ? binder->object : nullptr; }
}  // namespace internal

}  // namespace ndk

namespace hostplatform {

void addService(const std::string& instance, std::shared_ptr<ndk::ICInterface> service) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Loading comes first because a later load would overwrite this entry with the default of the
  // same name.
  loadLocked(r);
  r.services[instance] = std::move(service);
}

void removeService(const std::string& instance) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Without loading first, a later load would bring the erased default back.
  loadLocked(r);
  r.services.erase(instance);
}

void clearServices() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Marking the registry as loaded keeps the next lookup from reading the services file, so it
  // stays empty until something is added.
  r.loaded = true;
  r.forget();
}

void resetServices() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.loaded = false;
  r.forget();
}

// Leaves the lookup log and the hidden counts alone, so checking a service here does not disturb
// what clients see.
std::shared_ptr<ndk::ICInterface> findService(const std::string& instance) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  loadLocked(r);
  auto it = r.services.find(instance);
  return it == r.services.end() ? nullptr : it->second;
}

std::vector<std::string> serviceLookups() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return {r.lookups.begin(), r.lookups.end()};
}

LogSince<std::string> serviceLookupsSince(uint64_t cursor) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return logSince<std::string>(cursor, r.lookupCount, r.lookups.size(), [&](size_t i) { return r.lookups[i]; });
}

size_t serviceLookupCount() {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.lookupCount;
}

// Applies to getService lookups that end in null; clearServices and resetServices put it back to
// zero.
void setFailedGetServiceWait(std::chrono::milliseconds wait) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.failedWait = wait;
}

void hideServiceForLookups(const std::string& instance, int n) {
  Registry& r = registry();
  std::lock_guard<std::mutex> lock(r.mutex);
  loadLocked(r);
  // Replaces any count still left for the name instead of adding to it.
  r.hiddenLookups[instance] = n;
}

}  // namespace hostplatform

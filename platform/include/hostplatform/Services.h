// SPDX-License-Identifier: Apache-2.0
// Control API: the binder service manager and fakes of the maker's services.
//
// Default registry (built on first lookup, and again after resetServices):
// the instances listed in "<device root>/vendor/etc/camera/services.txt"
// (one instance name a line, '#' comments). A listed IQcode default instance
// gets a FakeQcode; a listed IZeluCameraProvider default instance gets a
// FakeZeluCameraProvider whose table is seeded from
// "<device root>/vendor/etc/camera/provider_params.txt" ("id value" lines).
#pragma once

#include <hostplatform/CallTag.h>
#include <hostplatform/LogCursor.h>

#include <aidl/vendor/zelu/hardware/camera/provider/IZeluCameraProvider.h>
#include <aidl/vendor/zelu/hardware/qcode/IQcode.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace hostplatform {

using aidl::vendor::zelu::hardware::camera::provider::IZeluCameraProvider;
using aidl::vendor::zelu::hardware::qcode::IQcode;

// "vendor.zelu.hardware.qcode.IQcode/default" and the provider's likewise.
std::string qcodeInstance();
std::string cameraProviderInstance();

// Registers (or replaces) a service under an instance name.
void addService(const std::string& instance, std::shared_ptr<ndk::ICInterface> service);
void removeService(const std::string& instance);
// No services at all (both lookups answer null).
void clearServices();
// Back to the default registry of the device root.
void resetServices();
// The service registered under instance, or null.
std::shared_ptr<ndk::ICInterface> findService(const std::string& instance);
// The latest instance names looked up through the service manager (both
// lookups), oldest first; at most kServiceLogCapacity of them.
constexpr size_t kServiceLogCapacity = 4096;
std::vector<std::string> serviceLookups();
LogSince<std::string> serviceLookupsSince(uint64_t cursor);
// Every lookup since the last reset, including those no longer in the log.
size_t serviceLookupCount();
// A registered service that is found only from its (n+1)-th lookup on: the
// first n lookups of instance answer null, as while a service is starting.
// Cleared by clearServices and resetServices.
void hideServiceForLookups(const std::string& instance, int n);
// How long AServiceManager_getService takes before it answers null (hidden
// or absent), as a device's waits for a service that is not running;
// checkService never waits. None by default; cleared like the above.
void setFailedGetServiceWait(std::chrono::milliseconds wait);

struct QcodeReport {
  std::string moduleId;
  std::string eventId;
  std::string payload;
  bool ok = true;  // what the service answered
  uint64_t call = callTag();
};

// Records every report (the latest kServiceLogCapacity of them, plus a total
// count). While failing, reports are still recorded but answered with an
// error status.
class FakeQcode : public IQcode {
 public:
  ndk::ScopedAStatus trackEvent(const std::string& moduleId, const std::string& eventId,
                                const std::string& payload) override;
  std::vector<QcodeReport> reports() const;
  LogSince<QcodeReport> reportsSince(uint64_t cursor) const;
  size_t reportCount() const;
  void clearReports();
  void setFailing(bool failing);

 private:
  mutable std::mutex mMutex;
  std::deque<QcodeReport> mReports;
  size_t mReportCount = 0;
  bool mFailing = false;
};

struct ProviderCall {
  enum Kind { Get, Set } kind;
  int32_t id;
  int32_t value;  // the value answered (get) or written (set)
  bool ok;
  uint64_t call = callTag();
};

// A parameter table; a get of an id not in the table fails and leaves the
// caller's value as it was. Records every call (the latest
// kServiceLogCapacity of them, plus a total count).
class FakeZeluCameraProvider : public IZeluCameraProvider {
 public:
  ndk::ScopedAStatus getParameter(int32_t id, int32_t* value) override;
  ndk::ScopedAStatus setParameter(int32_t id, int32_t value, int32_t* result) override;

  void setValue(int32_t id, int32_t value);
  std::optional<int32_t> value(int32_t id) const;
  std::vector<ProviderCall> calls() const;
  LogSince<ProviderCall> callsSince(uint64_t cursor) const;
  size_t callCount() const;
  void clearCalls();

  // Faults: a get of id fails (the caller's value stays) although the table
  // has it; every call throws std::runtime_error (recorded as failed).
  void setGetFails(int32_t id, bool fails);
  void setThrows(bool throws);

 private:
  void record(ProviderCall call);  // caller holds mMutex

  mutable std::mutex mMutex;
  std::map<int32_t, int32_t> mParams;
  std::set<int32_t> mFailingGets;
  bool mThrows = false;
  std::deque<ProviderCall> mCalls;
  size_t mCallCount = 0;
};

// Register a fresh fake under the default instance and return it.
std::shared_ptr<FakeQcode> installFakeQcode();
std::shared_ptr<FakeZeluCameraProvider> installFakeCameraProvider();

}  // namespace hostplatform

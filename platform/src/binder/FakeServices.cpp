// SPDX-License-Identifier: Apache-2.0
#include <hostplatform/PlatformCosts.h>
#include <hostplatform/Services.h>

#include <stdexcept>

namespace aidl::vendor::zelu::hardware::qcode {
const char* IQcode::descriptor = "vendor.zelu.hardware.qcode.IQcode";
std::shared_ptr<IQcode> IQcode::fromBinder(const ndk::SpAIBinder& binder) {
  return ndk::interfaceFromBinder<IQcode>(binder);
}
}  // namespace aidl::vendor::zelu::hardware::qcode

namespace aidl::vendor::zelu::hardware::camera::provider {
const char* IZeluCameraProvider::descriptor = "vendor.zelu.hardware.camera.provider.IZeluCameraProvider";
std::shared_ptr<IZeluCameraProvider> IZeluCameraProvider::fromBinder(const ndk::SpAIBinder& binder) {
  return ndk::interfaceFromBinder<IZeluCameraProvider>(binder);
}
}  // namespace aidl::vendor::zelu::hardware::camera::provider

namespace hostplatform {

std::string qcodeInstance() { return std::string(IQcode::descriptor) + "/default"; }

std::string cameraProviderInstance() { return std::string(IZeluCameraProvider::descriptor) + "/default"; }

ndk::ScopedAStatus FakeQcode::trackEvent(const std::string& moduleId, const std::string& eventId,
                                         const std::string& payload) {
  const PlatformCallScope platformCall(PlatformCall::Binder);
  std::lock_guard<std::mutex> lock(mMutex);
  if (mReports.size() == kServiceLogCapacity) mReports.pop_front();
  mReports.push_back({moduleId, eventId, payload, !mFailing});
  ++mReportCount;
  return mFailing ? ndk::ScopedAStatus::fromStatus(ndk::ScopedAStatus::STATUS_BAD_VALUE) : ndk::ScopedAStatus::ok();
}

std::vector<QcodeReport> FakeQcode::reports() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return {mReports.begin(), mReports.end()};
}

LogSince<QcodeReport> FakeQcode::reportsSince(uint64_t cursor) const {
  std::lock_guard<std::mutex> lock(mMutex);
  return logSince<QcodeReport>(cursor, mReportCount, mReports.size(), [&](size_t i) { return mReports[i]; });
}

size_t FakeQcode::reportCount() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mReportCount;
}

void FakeQcode::clearReports() {
  std::lock_guard<std::mutex> lock(mMutex);
  mReports.clear();
  mReportCount = 0;
}

void FakeQcode::setFailing(bool failing) {
  std::lock_guard<std::mutex> lock(mMutex);
  mFailing = failing;
}

// The caller must hold mMutex. Locking it here would deadlock, since getParameter and setParameter
// already hold it and std::mutex is not recursive.
void FakeZeluCameraProvider::record(ProviderCall call) {
  if (mCalls.size() == kServiceLogCapacity) mCalls.pop_front();
  mCalls.push_back(call);
  ++mCallCount;
}

ndk::ScopedAStatus FakeZeluCameraProvider::getParameter(int32_t id, int32_t* value) {
  const PlatformCallScope platformCall(PlatformCall::Binder);
  std::lock_guard<std::mutex> lock(mMutex);
  if (mThrows) {
    record({ProviderCall::Get, id, 0, false});
    throw std::runtime_error("camera provider failed");
  }
  auto it = mParams.find(id);
  const bool ok = it != mParams.end() && value != nullptr && !mFailingGets.count(id);
  if (ok) *value = it->second;
  record({ProviderCall::Get, id, ok ? it->second : 0, ok});
  return ok ? ndk::ScopedAStatus::ok() : ndk::ScopedAStatus::fromStatus(ndk::ScopedAStatus::STATUS_BAD_VALUE);
}

ndk::ScopedAStatus FakeZeluCameraProvider::setParameter(int32_t id, int32_t value, int32_t* result) {
  const PlatformCallScope platformCall(PlatformCall::Binder);
  std::lock_guard<std::mutex> lock(mMutex);
  if (mThrows) {
    record({ProviderCall::Set, id, value, false});
    throw std::runtime_error("camera provider failed");
  }
  mParams[id] = value;
  if (result) *result = 0;
  record({ProviderCall::Set, id, value, true});
  return ndk::ScopedAStatus::ok();
}

void FakeZeluCameraProvider::setGetFails(int32_t id, bool fails) {
  std::lock_guard<std::mutex> lock(mMutex);
  if (fails)
    mFailingGets.insert(id);
  else
    mFailingGets.erase(id);
}

void FakeZeluCameraProvider::setThrows(bool throws) {
  std::lock_guard<std::mutex> lock(mMutex);
  mThrows = throws;
}

LogSince<ProviderCall> FakeZeluCameraProvider::callsSince(uint64_t cursor) const {
  std::lock_guard<std::mutex> lock(mMutex);
  return logSince<ProviderCall>(cursor, mCallCount, mCalls.size(), [&](size_t i) { return mCalls[i]; });
}

size_t FakeZeluCameraProvider::callCount() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mCallCount;
}

// Bypasses the log and the throw switch, so preset values leave no trace in calls().
void FakeZeluCameraProvider::setValue(int32_t id, int32_t value) {
  std::lock_guard<std::mutex> lock(mMutex);
  mParams[id] = value;
}

std::optional<int32_t> FakeZeluCameraProvider::value(int32_t id) const {
  std::lock_guard<std::mutex> lock(mMutex);
  auto it = mParams.find(id);
  return it == mParams.end() ? std::nullopt : std::optional<int32_t>(it->second);
}

std::vector<ProviderCall> FakeZeluCameraProvider::calls() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return {mCalls.begin(), mCalls.end()};
}

// Parameters, failing marks and the throw switch survive this.
void FakeZeluCameraProvider::clearCalls() {
  std::lock_guard<std::mutex> lock(mMutex);
  mCalls.clear();
  mCallCount = 0;
}

// Replaces a service already registered under the name; handles clients obtained earlier still
// refer to the old object.
std::shared_ptr<FakeQcode> installFakeQcode() {
  auto fake = std::make_shared<FakeQcode>();
  addService(qcodeInstance(), fake);
  return fake;
}

std::shared_ptr<FakeZeluCameraProvider> installFakeCameraProvider() {
  auto fake = std::make_shared<FakeZeluCameraProvider>();
  addService(cameraProviderInstance(), fake);
  return fake;
}

}  // namespace hostplatform

// SPDX-License-Identifier: Apache-2.0
// The face-detection container: records injected through the control API,
// pinned while a consumer holds them locked.
#include "hostplatform/FaceDetection.h"
#include <hostplatform/PlatformCosts.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>

namespace hostplatform {

namespace {

// Missing frames count towards this limit as well, since store keeps them as null entries.
constexpr size_t kKeptRecords = 16;

using RecordPtr = std::shared_ptr<NSCam::FDRecord>;

struct State {
  std::mutex mutex;
  std::deque<RecordPtr> records;  // null entries: frames without data
  // Each locked list with the records it pins, so that storing newer
  // records never frees one that a consumer still reads.
  std::list<std::pair<std::vector<NSCam::FDRecord*>, std::vector<RecordPtr>>> locked;
  bool available = true;
  FDContainerStats stats;
};

State& state() {
  static State s;
  return s;
}

// Drops the oldest record when full: the 17th push removes the first. A dropped record lives on
// while a locked list still pins it.
void store(RecordPtr record) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (s.records.size() == kKeptRecords) s.records.pop_front();
  s.records.push_back(std::move(record));
}

class HostFDContainer final : public NSCam::IFDContainer {
 public:
  // Balances the increment in createInstance; the constructor does no counting.
  ~HostFDContainer() override {
    const PlatformCallScope platformCall(PlatformCall::Other);
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    --s.stats.live;
  }

  // Returns raw pointers, oldest first, with null for each missing frame. They stay valid until
  // the matching queryUnlock. An empty store still makes a lock, which has to be released like the
  // others.
  std::vector<NSCam::FDRecord*> queryLock() override {
    const PlatformCallScope platformCall(PlatformCall::Other);
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    std::vector<NSCam::FDRecord*> out;
    std::vector<RecordPtr> pinned(s.records.begin(), s.records.end());
    for (const auto& r : pinned) out.push_back(r.get());
    // Copies out but moves the pins, so the caller's list and the stored key hold the same
    // pointers for queryUnlock to compare.
    s.locked.emplace_back(out, std::move(pinned));
    ++s.stats.locks;
    ++s.stats.outstanding;
    return out;
  }

  // Finds the lock by comparing pointers, so the list must come back unchanged and in order. Two
  // locks over the same records have equal lists, and each unlock releases one of them. An unknown
  // list gives false and counts nothing.
  bool queryUnlock(const std::vector<NSCam::FDRecord*>& records) override {
    const PlatformCallScope platformCall(PlatformCall::Other);
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    auto it = std::find_if(s.locked.begin(), s.locked.end(), [&](const auto& l) { return l.first == records; });
    if (it == s.locked.end()) return false;
    s.locked.erase(it);
    ++s.stats.unlocks;
    --s.stats.outstanding;
    return true;
  }
};

}  // namespace

void pushFDRecord(const NSCam::FDRecord& record) { store(std::make_shared<NSCam::FDRecord>(record)); }

void pushMissingFDRecord() { store(nullptr); }

void clearFDRecords() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Lists already locked keep their own references, so their records survive this.
  s.records.clear();
}

NSCam::FDRecord makeFDRecord(uint8_t numberOfFaces) {
  NSCam::FDRecord record;
  // Zeroes the whole record, which relies on FDRecord being plain data.
  std::memset(&record, 0, sizeof record);
  record.numberOfFaces = numberOfFaces;
  return record;
}

void setFDContainerAvailable(bool available) {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.available = available;
}

FDContainerStats fdContainerStats() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.stats;
}

void resetFaceDetection() {
  State& s = state();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.records.clear();
  // Releases the pinned records, so pointers from an earlier queryLock must no longer be read, and
  // unlocking those lists later gives false.
  s.locked.clear();
  s.available = true;
  const int live = s.stats.live;  // instances still held keep counting down
  s.stats = {};
  s.stats.live = live;
}

}  // namespace hostplatform

std::shared_ptr<NSCam::IFDContainer> NSCam::IFDContainer::createInstance(const char* userName, int32_t option) {
  const hostplatform::PlatformCallScope platformCall(hostplatform::PlatformCall::Other);
  hostplatform::State& s = hostplatform::state();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Recorded before the availability check, so refused attempts are visible as well.
  s.stats.lastUser = userName ? userName : "";
  s.stats.lastOption = option;
  if (!s.available) return nullptr;
  ++s.stats.created;
  // Counted here under the lock already held; a constructor that took the lock itself would
  // deadlock.
  ++s.stats.live;
  return std::make_shared<hostplatform::HostFDContainer>();
}

// SPDX-License-Identifier: Apache-2.0
#include <hostplatform/CallTag.h>
#include <hostplatform/EventBoard.h>
#include <hostplatform/PlatformCosts.h>
#include <mtkcam/utils/hw/ATMsEventMgr.h>

namespace NSCam {

// Keeps the latest value for each key, plus a bounded log of stores with the tag of the call that
// made each one. The read and store methods are counted as platform calls, while the hostplatform
// functions at the end go through EventBoardAccess and open no such scope. All of them work on the
// one shared instance and take its mutex, so values, log and count change together. Seeding sets a
// value without logging it, so the log holds only what came through store().
ATMsEventMgr& ATMsEventMgr::getInstance() {
  static ATMsEventMgr* instance = new ATMsEventMgr;  // outlives every static user
  return *instance;
}

// On a missing key, out is left untouched; a key stored with an empty value still returns true.
bool ATMsEventMgr::read(const std::string& key, std::string& out) const {
  const hostplatform::PlatformCallScope platformCall(hostplatform::PlatformCall::EventRead);
  std::lock_guard<std::mutex> lock(mMutex);
  auto it = mValues.find(key);
  if (it == mValues.end()) return false;
  out = it->second;
  return true;
}

namespace {
constexpr size_t kStoreLogSize = 4096;
}  // namespace

// mStores and mStoreCalls are parallel: the same slot in both describes one store.
void ATMsEventMgr::store(const std::string& key, const std::string& value) {
  const hostplatform::PlatformCallScope platformCall(hostplatform::PlatformCall::EventStore);
  std::lock_guard<std::mutex> lock(mMutex);
  mValues[key] = value;
  if (mStores.size() < kStoreLogSize) {
    mStores.emplace_back(key, value);
    mStoreCalls.push_back(hostplatform::callTag());
  } else {
    // The total picks the slot, so the oldest record is overwritten: at a total of 4096 the next
    // store goes to slot 0, at 4097 to slot 1.
    auto& slot = mStores[mStoreCount % kStoreLogSize];
    slot.first.assign(key);
    slot.second.assign(value);
    mStoreCalls[mStoreCount % kStoreLogSize] = hostplatform::callTag();
  }
  // Must come after the slot is used, since the value before the increment is this store's number,
  // counted from 0.
  ++mStoreCount;
}

// Each function locks the manager's mutex itself, so none may be called with it already held.
struct EventBoardAccess {
  static void clear(ATMsEventMgr& m) {
    std::lock_guard<std::mutex> lock(m.mMutex);
    m.mValues.clear();
    m.mStores.clear();
    m.mStoreCalls.clear();
    // The total must return to zero along with the vectors: store number i has to sit in slot i %
    // kStoreLogSize for the oldest-first order to hold.
    m.mStoreCount = 0;
  }
  static void seed(ATMsEventMgr& m, const std::string& key, const std::string& value) {
    std::lock_guard<std::mutex> lock(m.mMutex);
    m.mValues[key] = value;
  }
  static std::vector<hostplatform::EventStore> stores(const ATMsEventMgr& m) {
    std::lock_guard<std::mutex> lock(m.mMutex);
    std::vector<hostplatform::EventStore> out;
    const size_t n = m.mStores.size();
    out.reserve(n);
    // Oldest first: once the ring is full, the oldest is the next slot to reuse.
    const size_t first = n < kStoreLogSize ? 0 : m.mStoreCount % kStoreLogSize;
    for (size_t i = 0; i < n; ++i) {
      // With a total of 4098, first is 2 and the slots visited are 2 to 4095, then 0 and 1. Before
      // the ring is full, first is 0 and nothing wraps.
      const size_t slot = (first + i) % n;
      const auto& [k, v] = m.mStores[slot];
      out.push_back({k, v, m.mStoreCalls[slot]});
    }
    return out;
  }
  static hostplatform::LogSince<hostplatform::EventStore> storesSince(const ATMsEventMgr& m, uint64_t cursor) {
    std::lock_guard<std::mutex> lock(m.mMutex);
    const size_t n = m.mStores.size();
    const size_t first = n < kStoreLogSize ? 0 : m.mStoreCount % kStoreLogSize;
    // The callback takes an age, 0 being the oldest record still held, and maps it to a ring slot.
    return hostplatform::logSince<hostplatform::EventStore>(cursor, m.mStoreCount, n, [&](size_t i) {
      const size_t slot = (first + i) % n;
      return hostplatform::EventStore{m.mStores[slot].first, m.mStores[slot].second, m.mStoreCalls[slot]};
    });
  }
  static size_t storeCount(const ATMsEventMgr& m) {
    std::lock_guard<std::mutex> lock(m.mMutex);
    // Counts every store since the last clear, including those the ring has overwritten.
    return m.mStoreCount;
  }
  static std::map<std::string, std::string> snapshot(const ATMsEventMgr& m) {
    std::lock_guard<std::mutex> lock(m.mMutex);
    return m.mValues;
  }
};

}  // namespace NSCam

namespace hostplatform {

void seedEvent(const std::string& key, const std::string& value) {
  NSCam::EventBoardAccess::seed(NSCam::ATMsEventMgr::getInstance(), key, value);
}

void clearEvents() { NSCam::EventBoardAccess::clear(NSCam::ATMsEventMgr::getInstance()); }

std::map<std::string, std::string> eventSnapshot() {
  return NSCam::EventBoardAccess::snapshot(NSCam::ATMsEventMgr::getInstance());
}

}  // namespace hostplatform

namespace hostplatform {

std::vector<EventStore> eventStores() { return NSCam::EventBoardAccess::stores(NSCam::ATMsEventMgr::getInstance()); }

LogSince<EventStore> eventStoresSince(uint64_t cursor) {
  return NSCam::EventBoardAccess::storesSince(NSCam::ATMsEventMgr::getInstance(), cursor);
}

size_t eventStoreCount() { return NSCam::EventBoardAccess::storeCount(NSCam::ATMsEventMgr::getInstance()); }

}  // namespace hostplatform

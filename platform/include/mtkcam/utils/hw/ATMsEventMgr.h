// SPDX-License-Identifier: Apache-2.0
// Process-wide key/value board shared by camera components.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace NSCam {

class ATMsEventMgr {
 public:
  static ATMsEventMgr& getInstance();

  // Copies the value last stored under key into out and returns true; leaves
  // out untouched and returns false when nothing is stored.
  bool read(const std::string& key, std::string& out) const;

  // Stores value under key; later reads by any component see it.
  void store(const std::string& key, const std::string& value);

  ATMsEventMgr(const ATMsEventMgr&) = delete;
  ATMsEventMgr& operator=(const ATMsEventMgr&) = delete;

 private:
  ATMsEventMgr() = default;
  friend struct EventBoardAccess;  // control API

  mutable std::mutex mMutex;
  std::map<std::string, std::string> mValues;
  // The latest stores, for the control API: a ring whose slots keep their
  // string buffers, so that logging a store allocates nothing once warm.
  std::vector<std::pair<std::string, std::string>> mStores;
  std::vector<uint64_t> mStoreCalls;  // the host's call tag of each slot (hostplatform/CallTag.h)
  size_t mStoreCount = 0;             // every store since the last clear; the next slot is mStoreCount % size
};

}  // namespace NSCam

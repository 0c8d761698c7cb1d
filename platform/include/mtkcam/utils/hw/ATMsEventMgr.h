// Process-wide key/value board shared by camera components.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>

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
  std::deque<std::pair<std::string, std::string>> mStores;  // latest stores, for the control API
  size_t mStoreCount = 0;
};

}  // namespace NSCam

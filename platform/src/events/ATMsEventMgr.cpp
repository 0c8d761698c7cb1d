#include <hostplatform/EventBoard.h>
#include <mtkcam/utils/hw/ATMsEventMgr.h>

namespace NSCam {

ATMsEventMgr& ATMsEventMgr::getInstance() {
  static ATMsEventMgr* instance = new ATMsEventMgr;  // outlives every static user
  return *instance;
}

bool ATMsEventMgr::read(const std::string& key, std::string& out) const {
  std::lock_guard<std::mutex> lock(mMutex);
  auto it = mValues.find(key);
  if (it == mValues.end()) return false;
  out = it->second;
  return true;
}

void ATMsEventMgr::store(const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> lock(mMutex);
  mValues[key] = value;
}

struct EventBoardAccess {
  static void clear(ATMsEventMgr& m) {
    std::lock_guard<std::mutex> lock(m.mMutex);
    m.mValues.clear();
  }
  static std::map<std::string, std::string> snapshot(const ATMsEventMgr& m) {
    std::lock_guard<std::mutex> lock(m.mMutex);
    return m.mValues;
  }
};

}  // namespace NSCam

namespace hostplatform {

void seedEvent(const std::string& key, const std::string& value) {
  NSCam::ATMsEventMgr::getInstance().store(key, value);
}

void clearEvents() { NSCam::EventBoardAccess::clear(NSCam::ATMsEventMgr::getInstance()); }

std::map<std::string, std::string> eventSnapshot() {
  return NSCam::EventBoardAccess::snapshot(NSCam::ATMsEventMgr::getInstance());
}

}  // namespace hostplatform

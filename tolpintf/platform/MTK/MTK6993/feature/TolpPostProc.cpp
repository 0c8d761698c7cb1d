#include "TolpPostProc.h"

#include "TolpLog.h"

namespace tolp {

namespace {
// Created on first use so that it outlives every static user.
std::mutex& halmetaMutex() {
  static std::mutex m;
  return m;
}

std::unordered_map<uint32_t, NSCam::IMetadata> makeHalmetaMap() {
  std::unordered_map<uint32_t, NSCam::IMetadata> m;
  m.max_load_factor(1.0f);
  return m;
}
}  // namespace

std::unordered_map<uint32_t, NSCam::IMetadata> TolpPostProc::halmetaMap = makeHalmetaMap();
uint32_t TolpPostProc::halmetaIdx = 0;

uint32_t TolpPostProc::InsertToHalmetaMap(NSCam::IMetadata meta) {
  std::lock_guard<std::mutex> lock(halmetaMutex());
  const uint32_t index = halmetaIdx;
  halmetaIdx = (index + 1) & (kHalmetaSlots - 1);
  halmetaMap[index] = std::move(meta);
  return index;
}

NSCam::IMetadata TolpPostProc::GetHalmetaByIndex(uint32_t index) {
  try {
    std::lock_guard<std::mutex> lock(halmetaMutex());
    auto it = halmetaMap.find(index);
    if (it != halmetaMap.end()) return it->second;
    TOLP_LOGE("no available halmeta for idx %d", static_cast<int>(index));
  } catch (const std::exception& e) {
    TOLP_LOGE("unexpected exception: %s", e.what());
  }
  return NSCam::IMetadata();
}

void TolpPostProc::getWarpCropForLOG(mcam::StreamConfiguration* /*config*/) {}
void TolpPostProc::updateStreamUsecase(mcam::StreamConfiguration* /*config*/) {}
void TolpPostProc::updateZeluAWBCapture(uint32_t /*frameNo*/, NSCam::IMetadata* /*app*/, NSCam::IMetadata* /*hal*/,
                                        int /*cameraId*/) {}
void TolpPostProc::updateCustomExifEnable(NSCam::IMetadata* /*meta*/, NSCam::IMetadata* /*unused*/) {}
void TolpPostProc::updateRequestCropForLOG(uint32_t /*frameNo*/, NSCam::IMetadata* /*app*/, NSCam::IMetadata* /*hal*/) {
}
bool TolpPostProc::set3ADebugInfo(unsigned char* /*buffer*/, NSCam::IMetadata* /*meta*/) { return false; }
bool TolpPostProc::setTuningDataBuffer(unsigned char* /*buffer*/, NSCam::IMetadata* /*app*/,
                                       NSCam::IMetadata* /*hal*/) {
  return false;
}

}  // namespace tolp

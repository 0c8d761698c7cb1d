// Per-request operations of the runtime parameter store.
#include "TolpRtParams.h"

namespace tolp {

void TolpRtParams::updateRequestMetaNQF(NSCam::IMetadata* /*meta*/, uint32_t /*frameNo*/, int /*camId*/) {}

void TolpRtParams::updateTuningKeyWithJson(NSCam::IMetadata* /*meta*/, uint32_t /*frameNo*/, int /*cameraId*/,
                                           int /*camId*/) {}

void TolpRtParams::updateFrontMutliCamVseCrop(vseParam* /*vse*/, NSCam::IMetadata* /*app*/, NSCam::IMetadata* /*hal*/,
                                              uint32_t /*frameNo*/, int /*cameraId*/) {}

void TolpRtParams::updateSensorResult(NSCam::IMetadata* meta, mcam::InstantResult& result) {
  result.metadata.burstRead(
      [this](uint32_t tag, const NSCam::IMetadata::IEntry& entry) { return onSensorResultEntry(tag, entry); });
  updateFoldMultiCamTag(meta, false);
}

NSCam::MERROR TolpRtParams::onSensorResultEntry(uint32_t /*tag*/, const NSCam::IMetadata::IEntry& /*entry*/) {
  return 0;
}

void TolpRtParams::updateFoldMultiCamTag(NSCam::IMetadata* /*meta*/, bool /*stage*/) {}

}  // namespace tolp

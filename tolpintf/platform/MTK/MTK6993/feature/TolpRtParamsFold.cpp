// Fold multi-camera: the physical master of the foldable front multi-camera
// and the sensors' ready state from the instant result.
#include "TolpRtParams.h"

namespace tolp {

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

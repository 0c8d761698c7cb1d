// Per-request operations of the runtime parameter store.
#include "TolpRtParams.h"

namespace tolp {

void TolpRtParams::updateRequestMetaNQF(NSCam::IMetadata* /*meta*/, uint32_t /*frameNo*/, int /*camId*/) {}

void TolpRtParams::updateTuningKeyWithJson(NSCam::IMetadata* /*meta*/, uint32_t /*frameNo*/, int /*cameraId*/,
                                           int /*camId*/) {}

void TolpRtParams::updateFrontMutliCamVseCrop(vseParam* /*vse*/, NSCam::IMetadata* /*app*/, NSCam::IMetadata* /*hal*/,
                                              uint32_t /*frameNo*/, int /*cameraId*/) {}

}  // namespace tolp

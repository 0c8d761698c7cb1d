// Focal length and the EXIF values of results and captures.
#include "TolpRtParams.h"

namespace tolp {

uint32_t TolpRtParams::getZeluFocalLength(const NSCam::IMetadata* /*app*/, const NSCam::IMetadata* /*hal*/) {
  return 0;
}

void TolpRtParams::updateExifInfo(uint32_t /*frameNo*/, NSCam::IMetadata* /*app*/, const NSCam::IMetadata* /*hal*/) {}

}  // namespace tolp

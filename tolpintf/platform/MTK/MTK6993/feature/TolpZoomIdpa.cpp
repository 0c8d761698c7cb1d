// The display-power node and the zoom step of the logical camera's results.
#include "TolpRtParams.h"

namespace tolp {

void writeToProcNode(int32_t /*value*/) {}

bool readProcNode(int32_t& value) {
  value = 0;
  return false;
}

void TolpRtParams::updateZoomIdpa(const NSCam::IMetadata* /*app*/) {}

}  // namespace tolp

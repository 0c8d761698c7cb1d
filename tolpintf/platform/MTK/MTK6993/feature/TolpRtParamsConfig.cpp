// Configuration-time operations of the runtime parameter store.
#include "TolpRtParams.h"

namespace tolp {

void TolpRtParams::configSessionParamsOverride(ConfigParam& /*param*/) {}

void TolpRtParams::updateP1Size(const void* /*p1Meta*/, int32_t /*sensorWidth*/, int32_t /*sensorHeight*/,
                                int32_t* /*userWidth*/, int32_t* /*userHeight*/) {}

}  // namespace tolp

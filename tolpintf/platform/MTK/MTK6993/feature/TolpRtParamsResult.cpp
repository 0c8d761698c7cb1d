// Per-result operations of the runtime parameter store.
#include "TolpRtParams.h"

namespace tolp {

void TolpRtParams::resultZRCOverride(ResultParam& /*param*/) {}

}  // namespace tolp

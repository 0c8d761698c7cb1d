#include "TolpStaticMetadata.h"

namespace tolp {

void TolpStaticMetadata::initTolpStaticMetadata(InitParam& /*param*/) {}

}  // namespace tolp

// Static-metadata customiser: advertises the maker's features in each
// camera's static characteristics. Stateless.
#pragma once

#include "TolpIntf.h"

namespace tolp {

class TolpStaticMetadata {
 public:
  // Stage 1, on the host's thread building the characteristics; rewrites
  // param.pStaticMeta in place.
  void initTolpStaticMetadata(InitParam& param);
};

}  // namespace tolp

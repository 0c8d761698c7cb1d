// SPDX-License-Identifier: Apache-2.0
// The JSON product-file readers on arbitrary text: the runtime parameter
// store's construction reads "tuning.json", "AEtuning.json" and
// "StaticProjectConfig.json" through the resource manager.
#include "FuzzSupport.h"
#include "TolpRtParams.h"

namespace {
constexpr const char* kProductFiles[] = {"tuning.json", "AEtuning.json", "StaticProjectConfig.json"};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  tolpfuzz::serveProductFiles(data, size, kProductFiles);

  { tolp::TolpRtParams rt; }

  // Every reference the store took on a product file is dropped again.
  TOLP_FUZZ_CHECK(hostplatform::jsonReferenceCounts().empty());
  return 0;
}

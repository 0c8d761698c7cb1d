// The JSON product-file readers on arbitrary text: the runtime parameter
// store's construction reads "tuning.json", "AEtuning.json" and
// "StaticProjectConfig.json" through the resource manager.
#include <hostplatform/JsonResources.h>

#include "FuzzSupport.h"
#include "TolpRtParams.h"

namespace {
constexpr const char* kProductFiles[] = {"tuning.json", "AEtuning.json", "StaticProjectConfig.json"};
}  // namespace

// The first byte of the text also says which files get it (bit 4 + i: file
// i) and whether the others are absent (bit 2) or keep the sample device's
// content, so plain JSON seeds work as they are: an object ('{', 0x7B) goes
// to all three files.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t select = data[0];
  const std::string text(reinterpret_cast<const char*>(data), size);

  hostplatform::resetJsonResources();
  for (size_t i = 0; i < 3; ++i) {
    if (select & (0x10u << i))
      hostplatform::setJsonContent(kProductFiles[i], text);
    else if (select & 0x4)
      hostplatform::hideJson(kProductFiles[i]);
  }

  { tolp::TolpRtParams rt; }

  // Every reference the store took on a product file is dropped again.
  TOLP_FUZZ_CHECK(hostplatform::jsonReferenceCounts().empty());
  return 0;
}

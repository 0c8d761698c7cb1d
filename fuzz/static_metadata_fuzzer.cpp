// Stage 1's readers of the product files on arbitrary text: the feature
// switches and HAL version of "StaticProjectConfig.json" and the EIS table of
// "EIS_Status.json", for a physical and a logical camera.
#include <hostplatform/JsonResources.h>

#include "FuzzSupport.h"
#include "TolpMeta.h"
#include "TolpStaticMetadata.h"
#include "TolpTags.h"

namespace {
constexpr const char* kProductFiles[] = {"StaticProjectConfig.json", "EIS_Status.json"};
// A master camera, the logical SAT camera, and a work type without a name.
constexpr struct {
  uint8_t cameraId;
  uint8_t workType;
} kCameras[] = {{0, 0}, {3, 29}, {1, 18}};
}  // namespace

// The first byte says which files get the text (bit 4 + i: file i) and
// whether the others are absent (bit 2) or keep the sample device's content;
// a JSON object ('{', 0x7B) goes to both.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t select = data[0];
  const std::string text(reinterpret_cast<const char*>(data), size);

  hostplatform::resetJsonResources();
  for (size_t i = 0; i < 2; ++i) {
    if (select & (0x10u << i))
      hostplatform::setJsonContent(kProductFiles[i], text);
    else if (select & 0x4)
      hostplatform::hideJson(kProductFiles[i]);
  }

  tolp::TolpStaticMetadata sm;
  for (const auto& camera : kCameras) {
    NSCam::IMetadata meta;
    tolp::meta::set<uint8_t>(&meta, tolp::ZELU_SENSOR_WORK_TYPE, camera.workType);
    tolp::InitParam param{};
    param.stage = tolp::STAGE_INIT_STATIC_METADATA;
    param.logicalId = camera.cameraId;
    param.pStaticMeta = &meta;
    sm.initTolpStaticMetadata(param);
  }

  // Every product file taken was released again.
  TOLP_FUZZ_CHECK(hostplatform::jsonReferenceCounts().empty());
  return 0;
}

// SPDX-License-Identifier: Apache-2.0
// Stage 1's readers of the product files on arbitrary text: the feature
// switches and HAL version of "StaticProjectConfig.json" and the EIS table of
// "EIS_Status.json", for a physical and a logical camera.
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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  tolpfuzz::serveProductFiles(data, size, kProductFiles);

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

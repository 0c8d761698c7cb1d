// SPDX-License-Identifier: Apache-2.0
// Static-metadata customiser: advertises the maker's features in each
// camera's static characteristics. Stateless: every call works only on the
// metadata it is given, the product JSON files, system properties and the
// platform's multi-camera queries.
#pragma once

#include <mtkcam/utils/metadata/IMetadata.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TolpIntf.h"

namespace tolp {

class TolpStaticMetadata {
 public:
  // Stage 1, on the host's thread building the characteristics of camera
  // param.logicalId; rewrites param.pStaticMeta in place (JPEG size, zoom
  // property of one board, then updateDataCustom). A null pStaticMeta is
  // logged and left alone.
  void initTolpStaticMetadata(InitParam& param);

  // The maker's keys and switches: key lists, work-type name, master-select
  // range text, HAL capability, feature switches, EIS configuration and the
  // logical multi-camera ids. Called by initTolpStaticMetadata only.
  void updateDataCustom(NSCam::IMetadata* meta, int32_t cameraId, std::vector<float> zoomRange,
                        std::vector<float> zoomSteps);

  // JPEG buffer size of one JPEG output size; logged.
  int32_t updateDataJpegMaxSize(int32_t yuv420Support, NSCam::MSize size);

  // Writes the EIS configuration of the camera's work type from
  // "EIS_Status.json"; leaves the tag as it was on any failure.
  void updateEisConfigs(NSCam::IMetadata* meta);

  // Appends the flattened values of key cameraType of "EIS_Status.json".
  void getEisConfigsByCameraType(std::string cameraType, std::vector<int32_t>& configs);
};

}  // namespace tolp

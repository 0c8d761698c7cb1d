// SPDX-License-Identifier: Apache-2.0
// One stage-9 partial result as the host lays it out.
#pragma once

#include <cstdint>

#include "TolpIntf.h"

namespace tolp {
namespace test {

// One partial as the host hands it: the two meta-info records and the record.
struct Partial {
  Partial(uint32_t frameNo, int8_t camId, NSCam::IMetadata* app, NSCam::IMetadata* hal, uint8_t appLast = 0,
          uint8_t halLast = 0) {
    appInfo.pMetadata = app;
    appInfo.isLast = appLast;
    halInfo.pMetadata = hal;
    halInfo.isLast = halLast;
    param.stage = STAGE_RESULT_ZRC_OVERRIDE;
    param.appMetaInfo = &appInfo;
    param.halMetaInfo = &halInfo;
    param.camId = camId;
    param.frameNo = frameNo;
  }
  ResultMetaInfo appInfo{};
  ResultMetaInfo halInfo{};
  ResultParam param{};
};

}  // namespace test
}  // namespace tolp

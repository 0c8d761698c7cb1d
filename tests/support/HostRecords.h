// SPDX-License-Identifier: Apache-2.0
// One camera's worth of host objects and the records that point at them, as
// a host fills them for each stage: metadata with a few entries, an EXIF
// record, stream configurations, size fields, blob buffers and the meta-info
// records of a partial result. Tests null single fields to probe the
// plug-in's boundary.
#pragma once

#include <mcam/StreamConfiguration.h>
#include <mtkcam/utils/metadata/IMetadata.h>

#include <cstdint>
#include <vector>

#include "TolpIntf.h"

namespace tolp {
namespace test {

struct HostRecords {
  HostRecords();
  HostRecords(const HostRecords&) = delete;
  HostRecords& operator=(const HostRecords&) = delete;

  // Calls init, open and the session configuration as a host does.
  void start(TolpPlatform& plugin);

  InitParam init();
  ConfigParam config(int32_t stage);
  RequestParam request(int32_t stage);
  ResultParam result(int32_t stage);  // stage 12: the first slot holds halResult

  uint8_t cameraId = 0;
  uint32_t frameNo = 7;
  NSCam::IMetadata staticMeta, appMeta, halMeta, p1Meta, appResult, halResult;
  exifAPP1Info_s exif{};
  mcam::StreamConfiguration streams, logStreams;
  int32_t userWidth = 4000, userHeight = 3000;
  std::vector<uint8_t> debugBuf, tuningBuf;
  ResultMetaInfo appInfo{}, halInfo{};
};

}  // namespace test
}  // namespace tolp

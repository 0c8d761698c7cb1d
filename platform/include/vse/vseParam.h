// SPDX-License-Identifier: Apache-2.0
// Video stream engine parameters the host embeds in a request record.
#pragma once

#include <cstdint>
#include <unordered_map>

#include <mtkcam/utils/metadata/IMetadata.h>

struct vseParam {
  std::unordered_map<int32_t, NSCam::MSize> streamSizes;  // stream id -> stream size
  int32_t reserved = 0;
};
static_assert(offsetof(vseParam, streamSizes) == 0);

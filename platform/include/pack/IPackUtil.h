// SPDX-License-Identifier: Apache-2.0
// The device maker's tuning-data pack utility: serialises a capture's
// metadata into the tuning blob stored with the picture.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include <mcam/IImageBufferHeap.h>
#include <mtkcam/utils/metadata/IMetadata.h>

// What to pack: the capture's metadata, and the tags the utility treats as
// capture keys.
struct PackInputParam {
  NSCam::IMetadata appMeta;
  NSCam::IMetadata halMeta;
  std::set<uint32_t> tags;
};

class IPackUtil {
 public:
  // Packs in into the heap (from its start). *totalPackSize receives the
  // number of bytes written (0 when nothing was written). Answers 0 on
  // success, negative on failure. A null heap or size pointer fails.
  virtual int32_t pack(const PackInputParam& in, const std::shared_ptr<mcam::IImageBufferHeap>& heap,
                       int32_t* totalPackSize) = 0;

  virtual ~IPackUtil() = default;
};

// The process-wide pack utility; null when the maker's library is missing.
std::shared_ptr<IPackUtil> getIPackUtilWrapper();

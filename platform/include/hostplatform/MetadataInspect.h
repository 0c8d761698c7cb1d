// SPDX-License-Identifier: Apache-2.0
// Looks inside a metadata object for tests and tools: where the object keeps
// a tag's items. Header only, built on burstRead, which hands out the
// object's own entries rather than copies.
#pragma once

#include <mtkcam/utils/metadata/IMetadata.h>

#include <cstdint>

namespace hostplatform {

// The object's own item storage of tag; null when absent or empty.
inline const void* storedItems(const NSCam::IMetadata& meta, uint32_t tag) {
  const void* found = nullptr;
  meta.burstRead([&](uint32_t t, const NSCam::IMetadata::IEntry& e) {
    if (t == tag) found = e.data();
  });
  return found;
}

}  // namespace hostplatform

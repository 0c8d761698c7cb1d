// SPDX-License-Identifier: Apache-2.0
// What the metadata container did on the calling thread: entries handed out
// by entryFor/entryAt, item storage allocated, shared tables cloned on a
// first write, whole objects copied and entries stored. Host only; benchmarks
// read the difference around a call to report a machine-independent cost.
#pragma once

#include <mtkcam/utils/metadata/IMetadata.h>

namespace hostplatform {

using MetadataCounts = NSCam::metadata_detail::Counts;

// The calling thread's counts since it started (or since the last reset).
inline MetadataCounts metadataCounts() { return NSCam::metadata_detail::tCounts; }
inline void resetMetadataCounts() { NSCam::metadata_detail::tCounts = {}; }

// What the calling thread did since `start` was read.
inline MetadataCounts metadataCountsSince(const MetadataCounts& start) {
  const MetadataCounts now = metadataCounts();
  return {now.entryCopiesOut - start.entryCopiesOut, now.itemAllocs - start.itemAllocs,
          now.tableCopies - start.tableCopies, now.metadataCopies - start.metadataCopies,
          now.entryStores - start.entryStores};
}

}  // namespace hostplatform

// SPDX-License-Identifier: Apache-2.0
// Control API: the face-detection container's stored records.
// Thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <mtkcam/fd/IFDContainer.h>

namespace hostplatform {

// Stores a record as the detector would; the newest is last. The container
// keeps the latest 16.
void pushFDRecord(const NSCam::FDRecord& record);
// Stores an empty slot (queryLock lists it as a null pointer).
void pushMissingFDRecord();
void clearFDRecords();

// A zeroed record with numberOfFaces set.
NSCam::FDRecord makeFDRecord(uint8_t numberOfFaces);

// Fault: createInstance answers null.
void setFDContainerAvailable(bool available);

struct FDContainerStats {
  int created = 0;      // instances created
  int live = 0;         // instances alive now
  int locks = 0;        // queryLock calls
  int unlocks = 0;      // queryUnlock calls that matched a locked list
  int outstanding = 0;  // lists locked and not yet unlocked
  std::string lastUser;
  int32_t lastOption = 0;
};
FDContainerStats fdContainerStats();

// Drops records, faults and statistics.
void resetFaceDetection();

}  // namespace hostplatform

// SPDX-License-Identifier: Apache-2.0
// The platform's face-detection container: the face-detection engine stores a
// record per processed frame; consumers read the latest records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace NSCam {

// One face as the detector stores it (90 bytes).
struct FDFace {
  int16_t rect[4];  // 0: face rectangle, in the detector's stored order
  int16_t score;    // 8: detection confidence
  int16_t faceId;   // 10: tracking id
  uint8_t detectorFields[78];
};
static_assert(offsetof(FDFace, rect) == 0);
static_assert(offsetof(FDFace, score) == 8);
static_assert(offsetof(FDFace, faceId) == 10);
static_assert(sizeof(FDFace) == 90);

// A face-detection record. The per-face tables hold FD_MAX_FACES entries;
// the detector fills the first numberOfFaces of them.
constexpr int FD_MAX_FACES = 15;

struct FDRecord {
  uint8_t version;                   // 0
  uint8_t numberOfFaces;             // 1
  uint8_t detectorFields0[2];        // 2
  FDFace faces[FD_MAX_FACES];        // 4
  uint8_t detectorFields1[27942];    // 1354
  int32_t headBox[FD_MAX_FACES][4];  // 29296: left, top, right, bottom
  uint8_t detectorFields2[72];       // 29536
  int32_t rollAngle[FD_MAX_FACES];   // 29608
  int32_t yawAngle[FD_MAX_FACES];    // 29668
  int32_t pitchAngle[FD_MAX_FACES];  // 29728
};
static_assert(offsetof(FDRecord, numberOfFaces) == 1);
static_assert(offsetof(FDRecord, faces) == 4);
static_assert(offsetof(FDRecord, faces[1]) == 94);
static_assert(offsetof(FDRecord, faces[1].score) == 102);
static_assert(offsetof(FDRecord, faces[1].faceId) == 104);
static_assert(offsetof(FDRecord, headBox) == 29296);
static_assert(offsetof(FDRecord, headBox[1]) == 29312);
static_assert(offsetof(FDRecord, rollAngle) == 29608);
static_assert(offsetof(FDRecord, yawAngle) == 29668);
static_assert(offsetof(FDRecord, pitchAngle) == 29728);
static_assert(sizeof(FDRecord) == 29788);

// Access option of a container instance.
enum FDContainerOption : int32_t {
  FD_CONTAINER_OPT_READ = 1,
  FD_CONTAINER_OPT_WRITE = 2,
};

class IFDContainer {
 public:
  // A container instance for a user (the name shows up in the container's
  // bookkeeping); every instance sees the same stored records. Null when the
  // container is unavailable. Dropping the pointer releases the instance.
  static std::shared_ptr<IFDContainer> createInstance(const char* userName, int32_t option);

  // The stored records, oldest first, locked against replacement: they stay
  // valid until the list is handed back to queryUnlock. An entry may be null
  // when the detector had no data for a frame.
  virtual std::vector<FDRecord*> queryLock() = 0;
  // Gives a list from queryLock back. False for a list that is not locked.
  virtual bool queryUnlock(const std::vector<FDRecord*>& records) = 0;

  virtual ~IFDContainer() = default;
};

}  // namespace NSCam

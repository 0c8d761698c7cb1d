// SPDX-License-Identifier: Apache-2.0
#include <mtkcam/fd/IFDContainer.h>

#include "CameraFixture.h"

namespace {

using FaceDetectionTest = CameraPlatformTest;

// Checks the face detection container from both ends: records are pushed through hostplatform and
// read back through queryLock, whose list is then handed to queryUnlock. Locked records must
// survive newer pushes and a clear, unlocking the same list twice is refused, and a missing record
// still takes a slot as a null pointer, so readers must test each entry.
TEST_F(FaceDetectionTest, LockedRecordsOutliveNewerOnes) {
  auto container = NSCam::IFDContainer::createInstance("tolp", NSCam::FD_CONTAINER_OPT_READ);
  ASSERT_NE(container, nullptr);
  NSCam::FDRecord record = hostplatform::makeFDRecord(2);
  record.faces[1].faceId = 42;
  hostplatform::pushFDRecord(record);
  hostplatform::pushMissingFDRecord();

  const auto locked = container->queryLock();
  ASSERT_EQ(locked.size(), 2u);
  EXPECT_EQ(locked[1], nullptr);
  ASSERT_NE(locked[0], nullptr);
  // The detector keeps storing; the consumer's records must stay readable.
  for (int i = 0; i < 20; ++i) hostplatform::pushFDRecord(hostplatform::makeFDRecord(1));
  hostplatform::clearFDRecords();
  EXPECT_EQ(locked[0]->numberOfFaces, 2);
  EXPECT_EQ(locked[0]->faces[1].faceId, 42);
  EXPECT_EQ(hostplatform::fdContainerStats().outstanding, 1);

  EXPECT_TRUE(container->queryUnlock(locked));
  EXPECT_FALSE(container->queryUnlock(locked));
  const auto stats = hostplatform::fdContainerStats();
  EXPECT_EQ(stats.outstanding, 0);
  EXPECT_EQ(stats.lastUser, "tolp");
  EXPECT_EQ(stats.lastOption, 1);
}

TEST_F(FaceDetectionTest, KeepsTheLatestSixteenRecords) {
  // Each record carries its index as its face count; of 0 to 19 the first four are dropped,
  // leaving 4 at the front and 19 at the back.
  for (uint8_t i = 0; i < 20; ++i) hostplatform::pushFDRecord(hostplatform::makeFDRecord(i));
  auto container = NSCam::IFDContainer::createInstance("tolp", 1);
  const auto locked = container->queryLock();
  ASSERT_EQ(locked.size(), 16u);
  EXPECT_EQ(locked.front()->numberOfFaces, 4);
  EXPECT_EQ(locked.back()->numberOfFaces, 19);
  container->queryUnlock(locked);
}

TEST_F(FaceDetectionTest, InstancesAreCountedAndCanBeWithheld) {
  {
    // The inner block ends this instance's life, which must bring the live count back to 0.
    auto a = NSCam::IFDContainer::createInstance("tolp", 1);
    EXPECT_EQ(hostplatform::fdContainerStats().live, 1);
  }
  EXPECT_EQ(hostplatform::fdContainerStats().live, 0);
  hostplatform::setFDContainerAvailable(false);
  EXPECT_EQ(NSCam::IFDContainer::createInstance("tolp", 1), nullptr);
}

}  // namespace

// SPDX-License-Identifier: Apache-2.0
// The process-wide HAL metadata cache (its own program: it needs a fresh process).
#include <gtest/gtest.h>

#include "PluginFixture.h"
#include "TolpPostProc.h"
#include "TolpTags.h"

namespace tolp {
namespace {

NSCam::IMetadata tagged(int32_t v) {
  NSCam::IMetadata m;
  NSCam::IMetadata::setEntry<NSCam::MINT32>(&m, TAG_HAL_SENSOR_ID, v);
  return m;
}

int32_t valueOf(const NSCam::IMetadata& m) {
  NSCam::MINT32 v = -1;
  NSCam::IMetadata::getEntry<NSCam::MINT32>(&m, TAG_HAL_SENSOR_ID, v);
  return v;
}

// The cache belongs to the process, so one test walks its whole life.
TEST(HalMetadataCacheTest, RingOfSixteenSlots) {
  test::LogCapture log;
  EXPECT_TRUE(TolpPostProc::GetHalmetaByIndex(3).isEmpty());
  EXPECT_TRUE(log.androidHas("no available halmeta for idx 3"));

  ASSERT_EQ(TolpPostProc::halmetaIdx, 0u) << "the first insertion in this process must use slot 0";
  for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(TolpPostProc::InsertToHalmetaMap(tagged(i)), static_cast<uint32_t>(i));
  EXPECT_EQ(valueOf(TolpPostProc::GetHalmetaByIndex(3)), 3);

  EXPECT_EQ(TolpPostProc::InsertToHalmetaMap(tagged(100)), 0u) << "the seventeenth wraps";
  EXPECT_EQ(valueOf(TolpPostProc::GetHalmetaByIndex(0)), 100);
  EXPECT_EQ(TolpPostProc::halmetaMap.size(), 16u);

  EXPECT_TRUE(TolpPostProc::GetHalmetaByIndex(16).isEmpty());
  EXPECT_TRUE(log.androidHas("no available halmeta for idx 16"));

  // Copies in and out are independent of the cache.
  NSCam::IMetadata out = TolpPostProc::GetHalmetaByIndex(5);
  NSCam::IMetadata::setEntry<NSCam::MINT32>(&out, TAG_HAL_SENSOR_ID, -5);
  EXPECT_EQ(valueOf(TolpPostProc::GetHalmetaByIndex(5)), 5);
}

}  // namespace
}  // namespace tolp

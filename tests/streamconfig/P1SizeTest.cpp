// SPDX-License-Identifier: Apache-2.0
// Stage 5: the P1 size through the dispatcher, with the provider's raise.
#include <gtest/gtest.h>

#include "StreamConfigFixture.h"

namespace tolp {
namespace test {
namespace {

class P1SizeTest : public StreamConfigTest {
 protected:
  // Stage 5 with the given proposal; answers the size the host is left with.
  std::pair<int32_t, int32_t> p1(int32_t fps, int32_t sw, int32_t sh, int32_t uw, int32_t uh, bool withMeta = true) {
    NSCam::IMetadata p1Meta;
    meta::setAll<int32_t>(&p1Meta, MTK_CONTROL_AE_TARGET_FPS_RANGE, {fps, fps});
    ConfigParam p{};
    p.stage = STAGE_CONFIG_P1_SIZE;
    p.sensorWidth = sw;
    p.sensorHeight = sh;
    p.pP1Meta = withMeta ? &p1Meta : nullptr;
    p.pUserWidth = &uw;
    p.pUserHeight = &uh;
    plugin->config(p);
    return {uw, uh};
  }
  using Size = std::pair<int32_t, int32_t>;
};

TEST_F(P1SizeTest, HighFrameRateLimitThenProviderRaise) {
  EXPECT_EQ(p1(120, 8192, 6144, 8192, 6144), (Size{3840, 2880}));
  EXPECT_EQ(p1(100, 7680, 5760, 7680, 5762), (Size{3840, 2882}));
  EXPECT_EQ(p1(99, 8192, 6144, 8192, 6144), (Size{8192, 6144}));

  // The provider asks for the full sensor size: a lowered size is raised again.
  provider->setValue(62, 1);
  EXPECT_EQ(p1(120, 8192, 6144, 8192, 6144), (Size{8192, 6144}));
  EXPECT_EQ(p1(30, 8192, 6144, 3840, 2160), (Size{8192, 6144}));
  verboseLog();
  EXPECT_EQ(p1(30, 8192, 6144, 8192, 2160), (Size{8192, 2160}));
  EXPECT_TRUE(log->androidHas("change user_w:8192 user_h:2160 width:8192 height:6144"));

  provider->setValue(62, 2);
  EXPECT_EQ(p1(30, 8192, 6144, 3840, 2160), (Size{3840, 2160}));
  provider->setValue(62, 1);
  provider->setGetFails(62, true);  // no answer: the preset 0 stands
  EXPECT_EQ(p1(30, 8192, 6144, 3840, 2160), (Size{3840, 2160}));
}

TEST_F(P1SizeTest, NullPointers) {
  provider->setValue(62, 1);
  // No P1 metadata: maximum frame rate 0, the raise still runs.
  EXPECT_EQ(p1(120, 8192, 6144, 3840, 2160, false), (Size{8192, 6144}));

  provider->clearCalls();
  int32_t w = 100;
  ConfigParam p{};
  p.stage = STAGE_CONFIG_P1_SIZE;
  p.sensorWidth = 8192;
  p.sensorHeight = 6144;
  p.pUserWidth = &w;
  plugin->config(p);
  p.pUserWidth = nullptr;
  p.pUserHeight = &w;
  plugin->config(p);
  EXPECT_EQ(w, 100);
  EXPECT_TRUE(provider->calls().empty());
}

}  // namespace
}  // namespace test
}  // namespace tolp

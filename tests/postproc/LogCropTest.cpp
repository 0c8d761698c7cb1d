// SPDX-License-Identifier: Apache-2.0
// The LOG crop cache across configurations and requests.
#include <atomic>
#include <cmath>
#include <thread>

#include <hostplatform/MetadataCounters.h>

#include "PluginFixture.h"
#include "Streams.h"
#include "TolpMeta.h"
#include "TolpTags.h"

namespace tolp {

struct TolpPostProcAccess {
  static int32_t inUse(TolpPostProc& p) {
    MutexLock lock(p.mLogCropMutex);
    return p.mLogCropInUse;
  }
  static std::unordered_map<int32_t, LogCropInfo> map(TolpPostProc& p) {
    MutexLock lock(p.mLogCropMutex);
    return p.mLogCropMap;
  }
};

namespace {

using NSCam::IMetadata;
using test::stream;

mcam::StreamConfiguration logConfig(std::vector<mcam::Stream> streams, bool logFlag = true, bool warp = true) {
  mcam::StreamConfiguration c;
  c.streams = std::move(streams);
  // The two values differ in bit 0x20, the one that marks a LOG configuration; requests carry the
  // same bit.
  meta::set<int32_t>(&c.sessionParams, TAG_LOG_CUSTOM_FLAGS, logFlag ? 0x21 : 0x01);
  // With the 4000x3000 input, 0.8 gives a 3200x2400 crop, centred at 400, 300.
  if (warp) meta::setAll<float>(&c.sessionParams, TAG_WARP_RATIO, {0.8f, 0.8f});
  return c;
}

// Stream 0 is the input that supplies the reference size. Outputs 1 and 2 have usecases 1 and 3
// and are cached, output 3 with usecase 0 is not.
const std::vector<mcam::Stream> kStreams = {stream(0, 1, 4000, 3000, 0), stream(1, 0, 1920, 1080, 1),
                                            stream(2, 0, 3840, 2160, 3), stream(3, 0, 640, 480, 0)};

struct Request {
  IMetadata app, hal;
};

// Builds a request that passes all the checks, so a test can break one condition at a time.
// Regions are groups of five floats: stream id, x, y, width, height.
Request logRequest(float userRatio, std::vector<float> regions) {
  Request r;
  meta::set<int32_t>(&r.app, TAG_LOG_CUSTOM_FLAGS, 0x20);
  meta::setAll<int32_t>(&r.app, TAG_SENSOR_SCENARIO_PAIRS, {0, 23});
  meta::set<float>(&r.app, ANDROID_CONTROL_ZOOM_RATIO, userRatio);
  meta::setAll(&r.app, TAG_STREAM_CROP_REGIONS, regions);
  meta::set<int32_t>(&r.hal, TAG_HAL_SENSOR_ID, 0);
  meta::set(&r.hal, TAG_HAL_SENSOR_SIZE, NSCam::MSize(4000, 3000));
  // Sensor width 4000 over P1 width 2000 is a pre-zoom of 2. A user ratio of 8 then gives zoom 8 /
  // 2 / 2 = 2, and a ratio of 2 gives 0.5, which does not shrink the crop.
  meta::setAll<int64_t>(&r.hal, TAG_P1_CROP, {1, 0, 0, 2000, 1500});
  return r;
}

class LogCropTest : public test::PluginTest {
 protected:
  TolpPostProc& pp() { return TolpPlatformAccess::pp(*plugin); }
  void configure(mcam::StreamConfiguration c) {
    ConfigParam p{};
    p.stage = STAGE_CONFIG_LOG_STREAM;
    // Points at the local copy, so it is valid just for the duration of the config call.
    p.pLogStreamConfig = &c;
    plugin->config(p);
    // Copied after the call, so it shows the changes the component made to the configuration.
    lastConfig = c;
  }
  mcam::StreamConfiguration lastConfig;
};

TEST_F(LogCropTest, ConfigurationCachesEveryLogOutputStream) {
  configure(logConfig(kStreams));
  const auto map = TolpPostProcAccess::map(pp());
  ASSERT_EQ(map.size(), 2u);
  EXPECT_FALSE(map.at(1).isRecord);
  EXPECT_TRUE(map.at(2).isRecord);
  for (int id : {1, 2}) {
    EXPECT_FLOAT_EQ(map.at(id).cropX, 400);
    EXPECT_FLOAT_EQ(map.at(id).cropY, 300);
    EXPECT_FLOAT_EQ(map.at(id).cropWidth, 3200);
    EXPECT_FLOAT_EQ(map.at(id).cropHeight, 2400);
  }
  ConfigParam nullConfig{};
  nullConfig.stage = STAGE_CONFIG_LOG_STREAM;
  // A LOG stage without a configuration has to return quietly; nothing else is checked.
  plugin->config(nullConfig);
}

TEST_F(LogCropTest, RequestRewritesTheCropListFromTheCache) {
  configure(logConfig(kStreams));
  for (float ratio : {2.0f, 8.0f}) {
    Request r = logRequest(ratio, {1, 9, 9, 9, 9, 7, 9, 9, 9, 9});  // stream 7 is not cached
    pp().updateRequestCropForLOG(5, &r.app, &r.hal);
    // The 3200x2400 crop is first fitted to 16:9 as 3200x1800, 300 down. Zoom 2 halves that to
    // 1600x900, centred at 800, 750. Positions count from the cached crop's corner, not the
    // sensor's, hence x = 0 although cropX is 400.
    const std::vector<float> expected =
        ratio == 2.0f ? std::vector<float>{1, 0, 300, 3200, 1800} : std::vector<float>{1, 800, 750, 1600, 900};
    EXPECT_EQ(meta::getAll<float>(&r.app, TAG_STREAM_CROP_REGIONS), expected) << ratio;
  }
  Request none = logRequest(2.0f, {7, 9, 9, 9, 9});
  // An equal entry count together with an empty entry shows that the tag was overwritten and not
  // removed.
  const size_t entries = none.app.count();
  pp().updateRequestCropForLOG(5, &none.app, &none.hal);
  EXPECT_EQ(none.app.count(), entries) << "written even when empty";
  EXPECT_TRUE(none.app.entryFor(TAG_STREAM_CROP_REGIONS).isEmpty());
}

TEST_F(LogCropTest, RequestsLeftUntouched) {
  configure(logConfig(kStreams));
  // No crop calculation here yields these nines, so an unchanged list means the request was really
  // left alone.
  const std::vector<float> regions = {1, 9, 9, 9, 9};
  struct Case {
    const char* name;
    void (*spoil)(Request&);
  } cases[] = {
      {"scenario 5",
       [](Request& r) {
         meta::setAll<int32_t>(&r.app, TAG_SENSOR_SCENARIO_PAIRS, {0, 5});
       }},
      {"last pair wins",
       [](Request& r) {
         // Sensor 0 is listed twice; the later pair sets scenario 5, which overrides the accepted
         // 23.
         meta::setAll<int32_t>(&r.app, TAG_SENSOR_SCENARIO_PAIRS, {0, 23, 0, 5});
       }},
      {"no pair for the sensor",
       [](Request& r) {
         meta::setAll<int32_t>(&r.app, TAG_SENSOR_SCENARIO_PAIRS, {1, 23});
       }},
      {"flag clear", [](Request& r) { meta::set<int32_t>(&r.app, TAG_LOG_CUSTOM_FLAGS, 0x1F); }},
      {"no zoom ratio", [](Request& r) { r.app.remove(ANDROID_CONTROL_ZOOM_RATIO); }},
      {"no sensor size", [](Request& r) { r.hal.remove(TAG_HAL_SENSOR_SIZE); }},
      {"P1 items 0-2 zero",
       [](Request& r) {
         // Width and height stay valid, so the three leading zeros alone must cause the rejection.
         meta::setAll<int64_t>(&r.hal, TAG_P1_CROP, {0, 0, 0, 2000, 1500});
       }},
      {"no P1 crop", [](Request& r) { r.hal.remove(TAG_P1_CROP); }},
      {"P1 width 0",
       [](Request& r) {
         // The fourth item is the width, the divisor of the pre-zoom.
         meta::setAll<int64_t>(&r.hal, TAG_P1_CROP, {1, 0, 0, 0, 1500});
       }},
      {"sensor width 0", [](Request& r) { meta::set(&r.hal, TAG_HAL_SENSOR_SIZE, NSCam::MSize(0, 3000)); }},
      {"no sensor id", [](Request& r) { r.hal.remove(TAG_HAL_SENSOR_ID); }},
  };
  for (const Case& c : cases) {
    // Rebuilt for each case, so one spoiled field does not leak into the next.
    Request r = logRequest(2.0f, regions);
    c.spoil(r);
    pp().updateRequestCropForLOG(5, &r.app, &r.hal);
    EXPECT_EQ(meta::getAll<float>(&r.app, TAG_STREAM_CROP_REGIONS), regions) << c.name;
  }
  Request r = logRequest(2.0f, regions);
  pp().updateRequestCropForLOG(5, &r.app, nullptr);
  pp().updateRequestCropForLOG(5, nullptr, &r.hal);
}

TEST_F(LogCropTest, AnyNumberOfStreamsRewrittenInPlace) {
  configure(logConfig(kStreams));
  // Around the number of crops built on the stack, and past it.
  for (size_t streams : {1u, 15u, 16u, 17u, 40u}) {
    std::vector<float> regions, expected;
    for (size_t i = 0; i < streams; ++i) {
      const bool first = i % 2 == 0;
      regions.insert(regions.end(), {first ? 1.0f : 2.0f, 9, 9, 9, 9});
      expected.insert(expected.end(), {first ? 1.0f : 2.0f, 0, 300, 3200, 1800});
    }
    Request r = logRequest(2.0f, regions);
    const hostplatform::MetadataCounts start = hostplatform::metadataCounts();
    pp().updateRequestCropForLOG(5, &r.app, &r.hal);
    EXPECT_EQ(hostplatform::metadataCountsSince(start).tableCopies, 0u)
        << streams << ": the request's own table is written, not a copy of it";
    EXPECT_EQ(meta::getAll<float>(&r.app, TAG_STREAM_CROP_REGIONS), expected) << streams;
  }
}

TEST_F(LogCropTest, OddStreamIdsAreSkipped) {
  configure(logConfig(kStreams));
  // NaN and 3e10 do not convert to a 32-bit id and their groups are dropped; 1.7 truncates to 1,
  // so that group is rewritten under id 1.
  Request r = logRequest(2.0f, {std::nanf(""), 0, 0, 0, 0, 3e10f, 0, 0, 0, 0, 1.7f, 0, 0, 0, 0});
  pp().updateRequestCropForLOG(5, &r.app, &r.hal);
  EXPECT_EQ(meta::getAll<float>(&r.app, TAG_STREAM_CROP_REGIONS), (std::vector<float>{1, 0, 300, 3200, 1800}));
}

TEST_F(LogCropTest, CacheLifecycleAcrossConfigurations) {
  configure(logConfig({stream(0, 1, 4000, 3000, 0), stream(1, 0, 1920, 1080, 1)}));
  // Not used yet: a second LOG configuration adds to the cache.
  configure(logConfig({stream(0, 1, 4000, 3000, 0), stream(2, 0, 1920, 1080, 3)}));
  // Stream 1 from the first configuration survives next to stream 2 from the second.
  EXPECT_EQ(TolpPostProcAccess::map(pp()).size(), 2u);

  // The first LOG request marks the cache, before any HAL check.
  Request r = logRequest(2.0f, {1, 0, 0, 0, 0});
  pp().updateRequestCropForLOG(5, &r.app, nullptr);
  // The mark is set although the null HAL metadata keeps this request from being rewritten; it
  // decides whether the next LOG configuration clears the cache.
  EXPECT_EQ(TolpPostProcAccess::inUse(pp()), 2);

  // A configuration without the LOG flag leaves the cache as it is.
  configure(logConfig({stream(0, 1, 4000, 3000, 0), stream(3, 0, 1280, 720, 1)}, false));
  EXPECT_EQ(TolpPostProcAccess::map(pp()).size(), 2u);
  Request kept = logRequest(2.0f, {1, 0, 0, 0, 0});
  pp().updateRequestCropForLOG(6, &kept.app, &kept.hal);
  EXPECT_EQ(meta::getAll<float>(&kept.app, TAG_STREAM_CROP_REGIONS), (std::vector<float>{1, 0, 300, 3200, 1800}));

  // Used: the next LOG configuration starts from an empty cache, even when
  // its warp ratio is missing.
  configure(logConfig({stream(0, 1, 4000, 3000, 0), stream(4, 0, 1280, 720, 1)}, true, false));
  // The clearing comes before the warp ratio is needed: the old crops are gone and no new one can
  // be computed.
  EXPECT_TRUE(TolpPostProcAccess::map(pp()).empty());
  EXPECT_EQ(TolpPostProcAccess::inUse(pp()), 0);
  configure(logConfig({stream(0, 1, 4000, 3000, 0), stream(4, 0, 1280, 720, 1)}));
  EXPECT_EQ(TolpPostProcAccess::map(pp()).size(), 1u);
}

TEST_F(LogCropTest, HighFrameRateUsecaseRule) {
  struct Case {
    int32_t uiMode, maxFps;
    // Usecase expected for the first stream, which starts as 1. It becomes 0 when the mode is 51
    // and the upper frame rate is above 60, so 61 switches it and 60 does not.
    int64_t expected;
  } cases[] = {{51, 120, 0}, {51, 61, 0}, {51, 60, 1}, {50, 120, 1}};
  for (const Case& c : cases) {
    // The LOG flag is off, so the rule must work without it. The second stream differs in usecase
    // and the third in its last argument; both must stay as they were.
    mcam::StreamConfiguration cfg = logConfig(
        {stream(1, 0, 1920, 1080, 1, 17), stream(2, 0, 1920, 1080, 3, 17), stream(3, 0, 1920, 1080, 1, 0x22)}, false);
    meta::set<int32_t>(&cfg.sessionParams, TAG_CURRENT_UI_MODE, c.uiMode);
    meta::setAll<int32_t>(&cfg.sessionParams, MTK_CONTROL_AE_TARGET_FPS_RANGE, {30, c.maxFps});
    configure(cfg);
    EXPECT_EQ(lastConfig.streams[0].usecase, c.expected) << c.uiMode << "/" << c.maxFps;
    EXPECT_EQ(lastConfig.streams[1].usecase, 3);
    EXPECT_EQ(lastConfig.streams[2].usecase, 1);
  }
}

// Configuration and requests on two threads: every request sees either the
// whole old cache or the whole new one.
TEST_F(LogCropTest, RequestsNeverSeeHalfACache) {
  // The input width alternates between 4000 and 2000, so zoom 2 gives output widths of 1600 and
  // 800. Streams 1 and 2 are the same size, so their widths differ only if they come from two
  // configurations.
  const auto config = [](bool wide) {
    return logConfig(
        {stream(0, 1, wide ? 4000u : 2000u, 3000, 0), stream(1, 0, 1920, 1080, 1), stream(2, 0, 1920, 1080, 1)});
  };
  configure(config(true));
  std::atomic<bool> stop{false};
  std::thread configurer([&] {
    for (int i = 0; i < 300 && !stop; ++i) {
      mcam::StreamConfiguration c = config(i % 2 == 0);
      // Calls the caching step directly, so the second thread does not touch lastConfig.
      pp().getWarpCropForLOG(&c);
    }
    stop = true;
  });
  int checked = 0;
  // The second condition forces at least one checked request even if the other thread finishes
  // first.
  while (!stop || checked == 0) {
    Request r = logRequest(8.0f, {1, 0, 0, 0, 0, 2, 0, 0, 0, 0});
    pp().updateRequestCropForLOG(5, &r.app, &r.hal);
    const auto out = meta::getAll<float>(&r.app, TAG_STREAM_CROP_REGIONS);
    if (out.size() == 10) {
      // Indexes 3 and 8 are the widths in the two groups. A fatal assertion would return here and
      // destroy a thread not yet joined, which ends the process.
      EXPECT_EQ(out[3], out[8]) << "streams 1 and 2 come from different configurations";
      ++checked;
    }
  }
  configurer.join();
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace tolp

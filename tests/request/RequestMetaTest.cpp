// SPDX-License-Identifier: Apache-2.0
// The request pass of stage 7 through the dispatcher, on the stand-ins.
#include <dlfcn.h>
#include <hostplatform/Properties.h>
#include <hostplatform/TuningPolicy.h>

#include <optional>

#include "RequestFixture.h"
#include "RtParamsAccess.h"

namespace tolp {
namespace test {
namespace {

using NSCam::IMetadata;

// The request's frame-rate range as {minimum, maximum}, or an empty list when the request carries
// none.
std::vector<int32_t> fpsRange(const IMetadata& m) { return meta::getAll<int32_t>(&m, MTK_CONTROL_AE_TARGET_FPS_RANGE); }

TEST_F(RequestTest, SceneModeDefaultIsWrittenOnlyWhenAbsent) {
  IMetadata without, with;
  meta::set<uint8_t>(&with, MTK_CONTROL_EXTENDED_SCENE_MODE, 3);
  requestMeta(&without);
  requestMeta(&with);
  EXPECT_EQ(meta::getAll<uint8_t>(&without, MTK_CONTROL_EXTENDED_SCENE_MODE), std::vector<uint8_t>{0});
  EXPECT_EQ(meta::getAll<uint8_t>(&with, MTK_CONTROL_EXTENDED_SCENE_MODE), std::vector<uint8_t>{3});
}

TEST_F(RequestTest, StoresEventManagerValuesOnEveryRequest) {
  // The fixture answers 1 here, which is also the preset, so only a 0 shows that the provider's
  // answer got through.
  provider->setValue(37, 0);
  IMetadata app;
  meta::set<int32_t>(&app, TAG_EIS_MODE, 2);
  meta::set<int32_t>(&app, TAG_IC_RATIO_INFO, 0x60);
  meta::set<int32_t>(&app, TAG_IC_RATIO_ENABLE, 1);
  put<int32_t>(app, MTK_CONTROL_AE_TARGET_FPS_RANGE, {15, 30});
  requestMeta(&app);
  EXPECT_EQ(event("ZELU_DEBLUR"), "0");
  EXPECT_EQ(event("EIS_MODE"), "2");
  EXPECT_EQ(event("IC_RATIO"), "3");
  EXPECT_EQ(event("MTK_FPS"), "30");

  IMetadata bare;
  requestMeta(&bare);
  EXPECT_EQ(event("EIS_MODE"), "-1");
  EXPECT_EQ(event("IC_RATIO"), "0");
  EXPECT_EQ(event("MTK_FPS"), "0");

  // Four stores per request in a fixed order, even for ZELU_DEBLUR, whose value stays 0: unchanged
  // values are not skipped.
  std::vector<std::string> keys;
  for (const auto& s : hostplatform::eventStores()) keys.push_back(s.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"ZELU_DEBLUR", "EIS_MODE", "IC_RATIO", "MTK_FPS", "ZELU_DEBLUR", "EIS_MODE",
                                            "IC_RATIO", "MTK_FPS"}));
}

TEST_F(RequestTest, DeblurIsOneWhenTheProviderDoesNotAnswer) {
  // A provider the plug-in has not found yet stays absent; one it has
  // already cached can only stop answering. Both leave the preset.
  hostplatform::clearServices();
  if (GetIZeluCameraProvider()) provider->setGetFails(37, true);
  // An answer that got through would store 0, so the expected 1 can only be the preset.
  provider->setValue(37, 0);
  IMetadata app;
  requestMeta(&app);
  EXPECT_EQ(event("ZELU_DEBLUR"), "1");
}

TEST_F(RequestTest, ThrowingProviderLeavesThePresetsAndTheLaterSteps) {
  // If they were answered, these two values would give a deblur of 0 and a range of {5, 20};
  // seeing 1 and {15, 30} shows that neither was used.
  provider->setValue(37, 0);
  provider->setValue(20, 20);
  provider->setThrows(true);
  IMetadata app;
  put<int32_t>(app, MTK_CONTROL_AE_TARGET_FPS_RANGE, {15, 30});
  requestMeta(&app);
  EXPECT_EQ(event("ZELU_DEBLUR"), "1");
  EXPECT_EQ(fpsRange(app), (std::vector<int32_t>{15, 30})) << "no limit without an answer";
  EXPECT_TRUE(meta::has(&app, TAG_SFR_LEVEL));
  EXPECT_TRUE(log->androidHas("camera provider query 37 failed"));
}

TEST_F(RequestTest, FrameRateLimitAndAntiBandingCaps) {
  struct Case {
    const char* what;
    const char* cap25;
    const char* cap100;
    int32_t limit;
    std::vector<int32_t> in;  // empty: no range in the request
    std::vector<int32_t> out;
    const char* mtkFps;
    bool hint;
    const char* infoLine;  // the refused 25 fps rule's numbers, or null
  };
  // A 25 fps cap fits {15, 30} but is refused for {30, 60}, whose minimum is higher, and for {10,
  // 20}, whose maximum is already lower. An app limit of 20 gives {5, 20}, and a limit of 3 pulls
  // the minimum down too, to {3, 3}. With both rules, {25, 30} ends at {100, 100} without a
  // refused line, so the 25 fps rule runs first: after the 100 fps rule it would have met a
  // minimum above 25.
  const Case cases[] = {
      {"25 fps rule", "TRUE", "", 0, {15, 30}, {15, 25}, "25", false, nullptr},
      {"25 fps rule refused", "TRUE", "", 0, {30, 60}, {30, 60}, "60", false, "60/25"},
      {"25 fps rule below 25", "TRUE", "", 0, {10, 20}, {10, 20}, "20", false, "20/25"},
      {"both rules", "TRUE", "TRUE", 0, {25, 30}, {100, 100}, "100", false, nullptr},
      {"100 fps rule", "", "TRUE", 0, {30, 30}, {100, 100}, "100", false, nullptr},
      {"switched off unless TRUE", "true", "1", 0, {30, 30}, {30, 30}, "30", false, nullptr},
      {"app limit then 25 fps rule", "TRUE", "", 20, {15, 30}, {5, 20}, "20", true, "20/25"},
      {"app limit below 5", "", "", 3, {15, 30}, {3, 3}, "3", true, nullptr},
      {"app limit without a range", "", "", 20, {}, {5, 20}, "20", true, nullptr},
      {"limit out of range", "", "", 26, {15, 30}, {15, 30}, "30", false, nullptr},
      {"no range", "TRUE", "TRUE", 0, {}, {}, "0", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The board and the provider keep their values between rows, so each row sets all three
    // inputs, including those it leaves switched off.
    hostplatform::seedEvent("maxFps_25fps", c.cap25);
    hostplatform::seedEvent("maxFps_100fps", c.cap100);
    provider->setValue(20, c.limit);
    IMetadata app;
    if (!c.in.empty()) put<int32_t>(app, MTK_CONTROL_AE_TARGET_FPS_RANGE, c.in);
    // Reading the log takes the lines out, so the count below covers this request alone.
    log->android();
    requestMeta(&app);
    EXPECT_EQ(fpsRange(app), c.out);
    EXPECT_EQ(event("MTK_FPS"), c.mtkFps);
    EXPECT_EQ(meta::has(&app, TAG_APP_FPS_LIMIT_HINT), c.hint);
    if (c.hint) {
      EXPECT_EQ(meta::get<int32_t>(&app, TAG_APP_FPS_LIMIT_HINT, 0), 43);
    }
    const auto lines = log->android();
    EXPECT_EQ(count(lines, "zelu ae deband reset maxFps failed, because of curFpsMax < tarFpsMax: "),
              c.infoLine ? 1u : 0u);
    if (c.infoLine) {
      EXPECT_EQ(count(lines, std::string("tarFpsMax: ") + c.infoLine + "\n"), 1u);
    }
  }
}

TEST_F(RequestTest, MaximumFrameRateChangesAreReported) {
  verboseLog();
  auto qcode = installService();
  for (int32_t max : {30, 30, 25, 30}) {
    IMetadata app;
    put<int32_t>(app, MTK_CONTROL_AE_TARGET_FPS_RANGE, {15, max});
    requestMeta(&app);
  }
  const auto reports = qcode->reports();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].moduleId, "N87");
  EXPECT_EQ(reports[0].eventId, "N87|10001");
  EXPECT_EQ(reports[0].payload, "&c_pre_max_fps_tp:30&c_max_fps_tp:25");
  EXPECT_EQ(reports[1].payload, "&c_pre_max_fps_tp:25&c_max_fps_tp:30");
  EXPECT_EQ(count(log->android(), "track event N87|10001 : &c_pre_max_fps_tp:"), 2u);

  // Without a range nothing is reported; without the service the last
  // maximum stays where it was.
  IMetadata bare;
  requestMeta(&bare);
  setEventService(nullptr);
  IMetadata app;
  put<int32_t>(app, MTK_CONTROL_AE_TARGET_FPS_RANGE, {15, 60});
  requestMeta(&app);
  EXPECT_EQ(qcode->reportCount(), 2u);
  EXPECT_EQ(RtState::lastMaxFps(rt()), 30);
  EXPECT_EQ(count(log->android(), "Failed to get QCode service"), 1u);
}

TEST_F(RequestTest, ThirdPartyAppPolicies) {
  struct Case {
    const char* app;
    std::optional<uint8_t> faceDetect, stabilisation, ois;
  };
  // The sample policy: full face detection for com.tencent.mm; platform EIS
  // kept and OIS on for com.ss.android.ugc.aweme; the maker's app exempt
  // from the frame-rate limit.
  const Case cases[] = {
      {"com.tencent.mm", 2, 0, 0},
      {"com.ss.android.ugc.aweme", 0, 1, 1},
      {"", 0, 0, 0},
  };
  // Each row starts from face detection 0, stabilisation 1 and OIS 0. A result of 2, 0 or 1
  // respectively is therefore a change made by the request pass; the other values were left alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.app);
    hostplatform::seedEvent("APP_TYPE", c.app);
    IMetadata app;
    meta::set<uint8_t>(&app, ANDROID_STATISTICS_FACE_DETECT_MODE, 0);
    meta::set<uint8_t>(&app, ANDROID_CONTROL_VIDEO_STABILIZATION_MODE, 1);
    meta::set<uint8_t>(&app, ANDROID_LENS_OPTICAL_STABILIZATION_MODE, 0);
    requestMeta(&app);
    // The fallback 9 is in no row, so a tag that went missing fails the comparison.
    EXPECT_EQ(meta::get<uint8_t>(&app, ANDROID_STATISTICS_FACE_DETECT_MODE, 9), c.faceDetect);
    EXPECT_EQ(meta::get<uint8_t>(&app, ANDROID_CONTROL_VIDEO_STABILIZATION_MODE, 9), c.stabilisation);
    EXPECT_EQ(meta::get<uint8_t>(&app, ANDROID_LENS_OPTICAL_STABILIZATION_MODE, 9), c.ois);
  }

  // A build without an OS version keeps the platform EIS.
  hostplatform::setProperty("ro.zelu.os.version", "default");
  // The same app lost its stabilisation in the loop above, so the 1 that stays here comes from the
  // changed property.
  hostplatform::seedEvent("APP_TYPE", "com.tencent.mm");
  IMetadata app;
  meta::set<uint8_t>(&app, ANDROID_CONTROL_VIDEO_STABILIZATION_MODE, 1);
  requestMeta(&app);
  EXPECT_EQ(meta::get<uint8_t>(&app, ANDROID_CONTROL_VIDEO_STABILIZATION_MODE, 9), 1);
}

TEST_F(RequestTest, MakerAppSkipsTheFrameRateLimit) {
  hostplatform::seedEvent("APP_TYPE", "zeluCamera");
  provider->setValue(20, 20);
  IMetadata app;
  put<int32_t>(app, MTK_CONTROL_AE_TARGET_FPS_RANGE, {15, 30});
  requestMeta(&app);
  EXPECT_EQ(fpsRange(app), (std::vector<int32_t>{15, 30}));
  EXPECT_FALSE(meta::has(&app, TAG_APP_FPS_LIMIT_HINT));
  for (const auto& c : provider->calls()) EXPECT_NE(c.id, 20) << "the limit is not asked for";
}

TEST_F(RequestTest, TuningPolicyCalls) {
  verboseLog();
  ASSERT_TRUE(RtState::hasTuningSelector(rt()));
  ASSERT_NE(RtState::applyTuningPolicy(rt()), nullptr) << "the sample device carries the sample policy";
  provider->setValue(1, 7);
  const auto policyValue = [](const IMetadata& m) {
    return meta::get<int32_t>(&m, hostplatform::kSampleTuningPolicyTag, -1);
  };

  IMetadata camOne, camZero;
  requestMeta(&camOne, 1);
  requestMeta(&camZero, 0);
  EXPECT_EQ(policyValue(camOne), hostplatform::sampleTuningPolicyValue(0, 0, 7));
  EXPECT_EQ(policyValue(camZero), hostplatform::sampleTuningPolicyValue(0, 1, 7));
  EXPECT_EQ(count(log->android(), "request(100) apply platform tuning"), 2u);

  // Stage 11 passes the capture's camera id; camera 2 selects mode 3.
  IMetadata capture;
  RequestParam p{};
  p.stage = STAGE_REQUEST_CAPTURE_META;
  p.pAppMeta = &capture;
  p.cameraId = 2;
  plugin->request(p);
  EXPECT_EQ(policyValue(capture), hostplatform::sampleTuningPolicyValue(3, 1, 7));

  // The skip tag counts only while the debug switch is 1.
  IMetadata skipped;
  meta::set<int32_t>(&skipped, TAG_TUNING_POLICY_SKIP, 1);
  IMetadata notSkipped = skipped;
  requestMeta(&skipped);
  RtState::plant(rt()).tuningSelectorEnable(0);
  requestMeta(&notSkipped);
  EXPECT_EQ(policyValue(skipped), -1);
  EXPECT_EQ(policyValue(notSkipped), hostplatform::sampleTuningPolicyValue(0, 1, 7));

  // Without the entry the settings stay as they were.
  RtState::plant(rt()).applyTuningPolicy(nullptr);
  IMetadata noEntry;
  requestMeta(&noEntry);
  EXPECT_EQ(policyValue(noEntry), -1);
}

TEST_F(RequestTest, OnlyTheAeSelectorLogsTheMissingSelectorOnEachRequest) {
  RtState::plant(rt()).noTuningSelector();
  ASSERT_TRUE(RtState::hasAETuningSelector(rt()));
  log->android();
  IMetadata a, b;
  requestMeta(&a);
  requestMeta(&b);
  EXPECT_EQ(count(log->android(), "mTuningSelector is null"), 2u);
  EXPECT_FALSE(meta::has(&a, hostplatform::kSampleTuningPolicyTag));
  EXPECT_TRUE(meta::has(&a, TAG_SFR_LEVEL)) << "the later steps still run";
}

TEST_F(RequestTest, ThrowingTuningPolicyLeavesTheRequestAndTheLaterSteps) {
  void* lib = dlopen(TOLP_THROWING_TUNING_LIB, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  RtState::plant(rt()).applyTuningPolicy(reinterpret_cast<ApplyTuningPolicyFn>(dlsym(lib, "applyTuningPolicy")));
  ASSERT_NE(RtState::applyTuningPolicy(rt()), nullptr);
  IMetadata app;
  put<int32_t>(app, MTK_CONTROL_AE_TARGET_FPS_RANGE, {15, 30});
  log->android();
  requestMeta(&app, 0, 42);
  EXPECT_EQ(count(log->android(), "request(42) tuning policy failed: sample tuning policy failure"), 1u);
  EXPECT_FALSE(meta::has(&app, hostplatform::kSampleTuningPolicyTag));
  EXPECT_TRUE(meta::has(&app, TAG_SFR_LEVEL));
  EXPECT_EQ(event("MTK_FPS"), "30");
  RtState::plant(rt()).applyTuningPolicy(nullptr);
  dlclose(lib);
}

TEST_F(RequestTest, SfrLevel) {
  struct Case {
    bool enable;
    std::vector<float> source;  // empty: no source tag
    int32_t level;
  };
  const Case cases[] = {{true, {}, 0},
                        {false, {}, 255},
                        {false, {0, 0, 0, 0.125f}, 13},
                        {true, {0, 0, 0, -0.125f}, -13},
                        {true, {0.5f, 0.5f}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "enable " << c.enable << ", " << c.source.size() << " items");
    RtState::plant(rt()).sfrDataEnable(c.enable);
    IMetadata app;
    if (!c.source.empty()) put<float>(app, TAG_SFR_LEVEL_SOURCE, c.source);
    requestMeta(&app);
    EXPECT_EQ(meta::getAll<int32_t>(&app, TAG_SFR_LEVEL), std::vector<int32_t>{c.level});
  }
}

TEST_F(RequestTest, RegionsAreMappedIntoTheEisCrop) {
  verboseLog();
  recordEisGeometry(0.125f, 0.25f, 0, NSCam::MSize(4000, 3000));
  IMetadata app;
  put<int32_t>(app, ANDROID_CONTROL_AF_REGIONS, {1001, 800, 2000, 1600, 1});
  put<int32_t>(app, ANDROID_CONTROL_AE_REGIONS, {1001, 800, 2000, 1600, 1, 0, 0, 4000, 3000, 2});
  IMetadata otherSensor = app;
  requestMeta(&app, 0);
  // Each coordinate is scaled by 1 - margin and moved by half the margin's share of the active
  // size. For x that is 1001 * 0.875 + 250 = 1125.875, cut to 1125; for y, 800 * 0.75 + 375 = 975.
  // The far corner gives 2000 and 1575, and the weight stays 1.
  EXPECT_EQ(meta::getAll<int32_t>(&app, ANDROID_CONTROL_AF_REGIONS), (std::vector<int32_t>{1125, 975, 2000, 1575, 1}));
  // Only the first region is mapped. The second would otherwise become (250, 375, 3750, 2625).
  EXPECT_EQ(meta::getAll<int32_t>(&app, ANDROID_CONTROL_AE_REGIONS),
            (std::vector<int32_t>{1125, 975, 2000, 1575, 1, 0, 0, 4000, 3000, 2}));
  EXPECT_EQ(count(log->android(), "update AE/AF region to (1125 975 2000 1575 1), percent = (0.125000, 0.250000)"), 2u);

  // A sensor without a recorded active size keeps its regions.
  requestMeta(&otherSensor, 3);
  EXPECT_EQ(meta::getAll<int32_t>(&otherSensor, ANDROID_CONTROL_AF_REGIONS),
            (std::vector<int32_t>{1001, 800, 2000, 1600, 1}));
}

TEST_F(RequestTest, AnyNumberOfRegionsIsMapped) {
  recordEisGeometry(0.125f, 0.25f, 0, NSCam::MSize(4000, 3000));
  // Around the number of regions mapped on the stack, and past it.
  for (size_t regions : {7u, 8u, 9u, 20u}) {
    std::vector<int32_t> in, out;
    for (size_t i = 0; i < regions; ++i) {
      in.insert(in.end(), {1001, 800, 2000, 1600, static_cast<int32_t>(i)});
      out.insert(out.end(), {1125, 975, 2000, 1575, static_cast<int32_t>(i)});
    }
    in.push_back(7);  // past the last whole region: dropped
    IMetadata app;
    put<int32_t>(app, ANDROID_CONTROL_AF_REGIONS, in);
    requestMeta(&app, 0);
    EXPECT_EQ(meta::getAll<int32_t>(&app, ANDROID_CONTROL_AF_REGIONS), out) << regions;
  }
}

TEST_F(RequestTest, UnusableMarginsLeaveRegionsAndWarnOncePerConfiguration) {
  const std::vector<int32_t> region = {1001, 800, 2000, 1600, 1};
  // Each pair has one usable margin and one that is not: 1.0 would shrink the height to nothing,
  // and -0.2 would stretch the width by 1.2. One bad margin is enough to leave both axes alone.
  for (auto margins : {std::pair<float, float>{0.2f, 1.0f}, {-0.2f, 0.1f}}) {
    SCOPED_TRACE(testing::Message() << margins.first << ", " << margins.second);
    // This also resets the remembered warning, so the second pair is reported again.
    recordEisGeometry(margins.first, margins.second, 0, NSCam::MSize(4000, 3000));
    log->android();
    for (int i = 0; i < 3; ++i) {
      IMetadata app;
      put<int32_t>(app, ANDROID_CONTROL_AF_REGIONS, region);
      put<int32_t>(app, ANDROID_CONTROL_AE_REGIONS, region);
      requestMeta(&app);
      EXPECT_EQ(meta::getAll<int32_t>(&app, ANDROID_CONTROL_AF_REGIONS), region);
      EXPECT_EQ(meta::getAll<int32_t>(&app, ANDROID_CONTROL_AE_REGIONS), region);
    }
    // Three requests with two lists each meet the bad margins six times, yet the warning comes
    // once.
    EXPECT_EQ(count(log->android(), "out of range, AE/AF regions left unchanged"), 1u);
  }
}

TEST_F(RequestTest, NullMetadataIsLoggedAndSkipped) {
  requestMeta(nullptr);
  EXPECT_TRUE(log->androidHas("request metadata is null"));
  // No expectation follows these three direct calls: they pass by returning on null instead of
  // reading through it.
  rt().update3rdpartyAppControlMeta(nullptr, 1);
  rt().updateTuningKeyWithJson(nullptr, 1, 0, 0);
  rt().translateRegionOnRequestMeta(nullptr, 0);
  // Value-initialised, so pAppMeta is null; the capture stage has to cope with that as well.
  RequestParam p{};
  p.stage = STAGE_REQUEST_CAPTURE_META;
  plugin->request(p);
  EXPECT_TRUE(log->androidHas("[FrontMC]: meta is nullptr"));
}

}  // namespace
}  // namespace test
}  // namespace tolp

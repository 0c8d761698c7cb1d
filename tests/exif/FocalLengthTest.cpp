// SPDX-License-Identifier: Apache-2.0
// The 35 mm focal length: the pure computation, the stage-10 and result
// paths, and the ISO of every result.
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "PluginFixture.h"
#include "RtParamsAccess.h"
#include "TolpFocalLength.h"
#include "TolpMeta.h"
#include "TolpTags.h"

namespace tolp {
namespace {

using focal::FocalInputs;
using NSCam::IMetadata;

TEST(FocalLength, BaseTimesRatioWithTheUiZoomMap) {
  test::LogCapture log({5, 0xffffffff, 1});
  const UiZoomRatioMap map = {{"SENSOR_WORK_TYPE_SAT", {"0.6"}},      {"SENSOR_WORK_TYPE_AUXMAIN", {"1.0"}},
                              {"SENSOR_WORK_TYPE_TELE", {"abc"}},     {"SENSOR_WORK_TYPE_TELE5X", {}},
                              {"SENSOR_WORK_TYPE_MICRO", {"-2"}},     {"SENSOR_WORK_TYPE_DEPTH", {"0"}},
                              {"SENSOR_WORK_TYPE_PORTRAIT", {"nan"}}, {"SENSOR_WORK_TYPE_PERISCOPE", {"inf"}},
                              {"SENSOR_WORK_TYPE_NOVA", {"2.5x"}},    {"SENSOR_WORK_TYPE_TELE3X", {" \t0.5"}},
                              {"SENSOR_WORK_TYPE_TELE4X", {"+0.5"}},  {"SENSOR_WORK_TYPE_TELE3P5X", {"+-0.5"}}};
  struct Case {
    const char* name;
    FocalInputs in;  // base, ratio, multiType, sensorType, masterId
    uint32_t mm;
  } cases[] = {
      {"plain", {24, 2.0f, 1, 0, 0}, 48},
      {"SAT divides by the work type's ratio", {24, 2.0f, 2, 18, 0}, 80},
      {"front with AUXMAIN 1.0", {24, 2.0f, 1, 0, 6}, 48},
      {"front 7 and SAT", {24, 2.0f, 2, 18, 7}, 80},
      {"no ratio counts as 1", {26.7f, -1, 1, 0, 0}, 26},
      {"ratio 0 counts as 1", {26.7f, 0, 1, 0, 0}, 26},
      {"SAT, type not in the map", {24, 2.0f, 2, 5, 0}, 48},
      {"SAT, text not a number", {24, 2.0f, 2, 10, 0}, 48},
      {"SAT, empty list", {24, 2.0f, 2, 11, 0}, 48},
      {"SAT, negative text", {24, 2.0f, 2, 9, 0}, 48},
      {"SAT, zero text", {24, 2.0f, 2, 5, 0}, 48},
      {"SAT, nan text", {24, 2.0f, 2, 12, 0}, 48},
      {"SAT, inf text", {24, 2.0f, 2, 13, 0}, 48},
      {"SAT, trailing text reads the number", {25, 2.5f, 2, 23, 0}, 25},
      {"SAT, leading white space", {24, 2.0f, 2, 25, 0}, 96},
      {"SAT, plus sign", {24, 2.0f, 2, 27, 0}, 96},
      {"SAT, two signs", {24, 2.0f, 2, 26, 0}, 48},
      {"SAT, type 255", {24, 2.0f, 2, 255, 0}, 48},
      {"no base length", {0, 2.0f, 1, 0, 0}, 0},
      {"NaN base", {std::nanf(""), 2.0f, 1, 0, 0}, 0},
      {"negative base", {-24, 2.0f, 1, 0, 0}, 0},
      {"huge base saturates", {1e30f, 2.0f, 1, 0, 0}, std::numeric_limits<uint32_t>::max()},
  };
  for (const Case& c : cases) EXPECT_EQ(focal::focalLengthMm(c.in, map, "test"), c.mm) << c.name;
  // A type outside the table is looked up by its printed name all the same.
  EXPECT_EQ(focal::focalLengthMm({24, 2.0f, 2, 255, 0}, {{"UNKNOWN(255)", {"0.5"}}}, "test"), 96u);

  log.android();
  focal::focalLengthMm({24, 2.0f, 2, 10, 0}, map, "getZeluFocalLength");
  EXPECT_TRUE(log.androidHas("Err sensorType!"));
  focal::focalLengthMm({24, 2.0f, 1, 0, 6}, {}, "getZeluFocalLength");
  EXPECT_TRUE(log.androidHas("no need the zoomratio of sensor"));
}

// The ratio texts of the configuration file, read as std::stod reads them in
// the C locale; what stod refuses, or reads as no ratio above 0, gives none.
// Each case is also checked against stod itself, in this process.
TEST(FocalLength, RatioTextsReadAsStodReadsThem) {
  struct Case {
    const char* text;
    std::optional<double> ratio;
  } cases[] = {
      {"1.0", 1.0},
      {"0.6", 0.6},
      {"3.0", 3.0},
      {"5", 5.0},
      {".5", 0.5},
      {"5.", 5.0},
      {" \t\n2.5", 2.5},
      {"+0.5", 0.5},
      {"2.5x", 2.5},
      {"1e1", 10.0},
      {"2E-1", 0.2},
      {"0x1.8p1", 3.0},
      {"abc", {}},
      {"", {}},
      {" ", {}},
      {"x2", {}},
      {"-2", {}},
      {"0", {}},
      {"-0", {}},
      {"nan", {}},
      {"inf", {}},
      {"+-0.5", {}},
      {"1e400", {}},
      {"1e-400", {}},
      {"0,6", {}},
      {"\xe2\x80\x89"
       "2",
       {}},
  };
  for (const Case& c : cases) {
    const std::optional<double> got =
        focal::uiZoomRatio({{"SENSOR_WORK_TYPE_TELE", {c.text}}}, "SENSOR_WORK_TYPE_TELE");
    EXPECT_EQ(got, c.ratio) << '"' << c.text << '"';
    std::optional<double> byStod;
    try {
      const double v = std::stod(c.text);
      if (std::isfinite(v) && v > 0) byStod = v;
    } catch (const std::exception&) {
    }
    EXPECT_EQ(got, byStod) << '"' << c.text << "\" differs from std::stod";
  }
}

class FocalLengthStageTest : public test::PluginTest {
 protected:
  void SetUp() override {
    test::PluginTest::SetUp();
    meta::set<float>(&master, TAG_SENSOR_35MM_FOCAL_LENGTH, 24.0f);
    meta::set<uint8_t>(&master, ZELU_SENSOR_WORK_TYPE, 18);
    meta::set<uint8_t>(&logical, ZELU_SENSOR_WORK_TYPE, 29);
    rt().storeStaticMeta(0, &logical);
    rt().storeStaticMeta(2, &master);
    RtState::plant(rt()).logicalId(0);
    RtState::plant(rt()).uiZoomRatioMap({{"SENSOR_WORK_TYPE_SAT", {"0.6"}}});
    meta::set<int32_t>(&app, TAG_CURRENT_UI_MODE, 1);
    meta::set<int32_t>(&app, TAG_MULTI_CAM_TYPE, 2);
    meta::set<float>(&app, TAG_ZSAT_ZOOM_RATIO, 2.0f);
    meta::set<int32_t>(&hal, TAG_HAL_MASTER_ID, 2);
  }
  IMetadata master, logical, app, hal;
};

TEST_F(FocalLengthStageTest, ReadsTheMasterSensorsStaticMetadata) {
  EXPECT_EQ(rt().getZeluFocalLength(&app, &hal), 80u);
  // With this type the work type's ratio is not applied, so 24 * 2.0 stays 48.
  meta::set<int32_t>(&app, TAG_MULTI_CAM_TYPE, 1);
  EXPECT_EQ(rt().getZeluFocalLength(&app, &hal), 48u);

  // No static metadata was stored for sensor 5. That gives 0 with a message of its own, unlike the
  // known camera with null metadata below.
  meta::set<int32_t>(&hal, TAG_HAL_MASTER_ID, 5);
  EXPECT_EQ(rt().getZeluFocalLength(&app, &hal), 0u);
  EXPECT_TRUE(log->androidHas("pMetadataProvider.get() == NULL, cameraId: 5"));

  rt().storeStaticMeta(5, nullptr);  // known camera, null metadata: base length 0
  EXPECT_EQ(rt().getZeluFocalLength(&app, &hal), 0u);
  EXPECT_TRUE(log->androidHas("cannot get sensor 35mm lenght"));

  IMetadata noType = app;
  noType.remove(TAG_MULTI_CAM_TYPE);
  EXPECT_EQ(rt().getZeluFocalLength(&noType, &hal), 0u);
  EXPECT_TRUE(log->androidHas("cannot get multiType!"));
  EXPECT_EQ(rt().getZeluFocalLength(nullptr, nullptr), 0u);

  // Without a master id, sensor 0 (the logical camera here) is asked.
  meta::set<float>(&logical, TAG_SENSOR_35MM_FOCAL_LENGTH, 26.7f);
  // Without a zoom ratio the factor is 1, and the multi-camera type is still 1 from above, so 26.7
  // becomes 26.
  app.remove(TAG_ZSAT_ZOOM_RATIO);
  EXPECT_EQ(rt().getZeluFocalLength(&app, nullptr), 26u);
  EXPECT_TRUE(log->androidHas("cannot get masterId!"));
}

TEST_F(FocalLengthStageTest, ResultsCarryTheLastFocalLengthAndTheIso) {
  IMetadata first = app;
  meta::set<int32_t>(&first, MTK_SENSOR_SENSITIVITY, 400);
  rt().updateExifInfo(1, &first, &hal);
  EXPECT_EQ(meta::get<float>(&first, TAG_FOCAL_LENGTH_35MM, 0), 80.0f);
  EXPECT_EQ(meta::get<int32_t>(&first, TAG_RESULT_ISO, 0), 400);
  EXPECT_EQ(RtState::lastFocalLength(rt()), 80.0f);

  // Master unknown: the previous length again; the 3A EXIF ISO wins.
  IMetadata second = app, otherHal;
  meta::set<int32_t>(&otherHal, TAG_HAL_MASTER_ID, 9);
  meta::set(&otherHal, MTK_3A_EXIF_METADATA, [] {
    IMetadata exif;
    meta::set<int32_t>(&exif, TAG_3A_EXIF_ISO, 800);
    return exif;
  }());
  meta::set<int32_t>(&second, MTK_SENSOR_SENSITIVITY, 400);
  rt().updateExifInfo(2, &second, &otherHal);
  EXPECT_EQ(meta::get<float>(&second, TAG_FOCAL_LENGTH_35MM, 0), 80.0f);
  EXPECT_EQ(meta::get<int32_t>(&second, TAG_RESULT_ISO, 0), 800);

  // No ISO anywhere: the focal length is written, the ISO is not.
  IMetadata third = app;
  rt().updateExifInfo(3, &third, &hal);
  EXPECT_TRUE(meta::has(&third, TAG_FOCAL_LENGTH_35MM));
  EXPECT_FALSE(meta::has(&third, TAG_RESULT_ISO));
  EXPECT_TRUE(log->androidHas("miss in Hal find APP MTK_SENSOR_SENSITIVITY : 0"));

  IMetadata fourth = app;
  rt().updateExifInfo(4, &fourth, nullptr);
  EXPECT_EQ(fourth, app);
  EXPECT_TRUE(log->androidHas("Invalid metadata pointers: halmeta="));
  rt().updateExifInfo(5, nullptr, &hal);
}

// Relies on the remembered length starting at 0: with an unknown master there is nothing to fall
// back on, so the tag is left out. The ISO does not depend on the length and is still written.
TEST_F(FocalLengthStageTest, NoFocalLengthYetWritesNone) {
  IMetadata result = app, unknownHal;
  meta::set<int32_t>(&unknownHal, TAG_HAL_MASTER_ID, 9);
  meta::set<int32_t>(&result, MTK_SENSOR_SENSITIVITY, 100);
  rt().updateExifInfo(1, &result, &unknownHal);
  EXPECT_FALSE(meta::has(&result, TAG_FOCAL_LENGTH_35MM));
  EXPECT_EQ(meta::get<int32_t>(&result, TAG_RESULT_ISO, 0), 100);
}

TEST_F(FocalLengthStageTest, StageTenFillsTheRecordButNeverTheLastLength) {
  exifAPP1Info_s exif{};
  exif.u4ExposureTime = 33333333;
  RequestParam p{};
  p.stage = STAGE_REQUEST_STD_EXIF;
  p.pExifInfo = &exif;
  p.pAppMeta = &app;
  p.pHalMeta = &hal;
  plugin->request(p);
  EXPECT_EQ(exif.u2FocalLength35mm, 80);
  EXPECT_EQ(exif.u4ExposureTime, 33333000u);
  EXPECT_EQ(RtState::lastFocalLength(rt()), 0.0f);
  p.pExifInfo = nullptr;
  plugin->request(p);
}

}  // namespace
}  // namespace tolp

// SPDX-License-Identifier: Apache-2.0
// The pure rules of the result path, as tables of cases.
#include <gtest/gtest.h>
#include <hostplatform/FaceDetection.h>
#include <hostplatform/SensorList.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "TolpResultRules.h"
#include "TolpRtParams.h"
#include "TolpTags.h"

namespace tolp {
namespace {

using namespace result;

// Calls the helper functions of the result path directly with hand-made values and compares their
// exact answers, so a shifted limit or byte offset shows without a plugin or a sensor driver. The
// tests share no state and can run in any order; failing rows are named by a trace or a streamed
// message. PD layouts come back as raw bytes, so the layout test reads them through intAt, which
// copies four bytes because an offset into bytes promises no alignment. It checks no bounds, so
// the offset must leave four bytes in the buffer.
int32_t intAt(const PdLayout& l, size_t at) {
  int32_t v;
  std::memcpy(&v, l.bytes.data() + at, sizeof v);
  return v;
}

TEST(ResultRulesTest, SensorIdText) {
  struct Case {
    std::string text;
    std::optional<int32_t> id;
  };
  // Reading skips leading blanks, takes one sign and stops at the first non-digit, so "12ab" gives
  // 12, while a sign must touch its digits. The row with the zero byte passes the length 3 itself,
  // since a plain literal would end at the zero and never test the 9. Values outside int32 give no
  // id instead of a clamped one.
  const Case cases[] = {
      {"21", 21},
      {"2", 2},
      {"  \t7", 7},
      {"+5", 5},
      {"-3", -3},
      {"12ab", 12},
      {std::string("4\0"
                   "9",
                   3),
       4},
      {"2147483647", 2147483647},
      {"-2147483648", std::numeric_limits<int32_t>::min()},
      {"2147483648", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"x1", std::nullopt},
      {"-", std::nullopt},
      {" + 1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\"");
    EXPECT_EQ(parseSensorIdText(c.text), c.id);
  }
}

TEST(ResultRulesTest, RoiRemosaicScenarios) {
  // Runs past both ends of the accepted set, so negative values and the gaps between the accepted
  // ones are checked too.
  for (int32_t s = -2; s < 40; ++s) {
    const bool expected = s == 5 || s == 6 || s == 10 || s == 13 || s == 14 || s == 23 || s == 24;
    EXPECT_EQ(isRoiRemosaicScenario(s), expected) << s;
  }
}

TEST(ResultRulesTest, SensorScenarioLookup) {
  struct Case {
    std::vector<int32_t> pairs;  // empty: tag absent
    int32_t sensorId;
    int32_t scenario;
  };
  // The tag is a flat list of sensor id and scenario. With {0, 5, 2, 13}, sensor 2 gives 13 and
  // the unlisted 7 gives 0. An odd length voids the whole list, so {0, 5, 2} gives 0 even for
  // sensor 0, and for a repeated id the first pair wins.
  const Case cases[] = {
      {{0, 5, 2, 13}, 2, 13}, {{0, 5, 2, 13}, 0, 5}, {{0, 5, 2, 13}, 7, 0},
      {{0, 5, 2}, 0, 0},      {{3, 1, 3, 9}, 3, 1},  {{}, 0, 0},
      {{0, 5, 2, 13}, -1, 0},
  };
  for (const Case& c : cases) {
    NSCam::IMetadata m;
    // An empty list must skip the update, otherwise the row would test a tag that is present with
    // no entries.
    if (!c.pairs.empty()) {
      NSCam::IMetadata::IEntry e(TAG_SENSOR_SCENARIO_PAIRS);
      for (int32_t v : c.pairs) e.push_back(v, NSCam::Type2Type<NSCam::MINT32>());
      m.update(TAG_SENSOR_SCENARIO_PAIRS, e);
    }
    EXPECT_EQ(TolpRtParams::getSensorScenario(&m, c.sensorId), c.scenario) << c.pairs.size() << " " << c.sensorId;
  }
  EXPECT_EQ(TolpRtParams::getSensorScenario(nullptr, 0), 0);
}

TEST(ResultRulesTest, ZoomDoneOnTheSeventhEqualRatio) {
  // After a 1.0, seven partials at 2.0: counter 0..6, done only at 6.
  ZoomDoneStep step = nextZoomDone(1.0f, 0.0f, 0);
  EXPECT_EQ(step.count, 0);
  float last = 1.0f;
  for (int i = 0; i < 7; ++i) {
    // The caller carries the state: the previous ratio and count go back in on each call. The
    // first 2.0 follows a 1.0 and restarts at 0, so six further equal ratios are needed to reach
    // 6.
    step = nextZoomDone(2.0f, last, step.count);
    last = 2.0f;
    EXPECT_EQ(step.count, i) << i;
    EXPECT_EQ(step.done, i == 6 ? 1 : 0) << i;
  }
  EXPECT_EQ(nextZoomDone(2.0000005f, 2.0f, 6).count, 7);  // within 1e-6
  EXPECT_EQ(nextZoomDone(2.01f, 2.0f, 6).count, 0);
  // The count stays at the int32 maximum, because one more increment would be signed overflow.
  EXPECT_EQ(nextZoomDone(2.0f, 2.0f, std::numeric_limits<int32_t>::max()).count, std::numeric_limits<int32_t>::max());
}

TEST(ResultRulesTest, ViewAngles) {
  // Each angle is twice the arctangent of the sensor side over twice the focal length: 6.4 / 10
  // gives 2 x 32.62 = 65.24 degrees, and 4.8 / 10 gives 51.28.
  const std::optional<ViewAngles> a = viewAngles(6.4f, 4.8f, 5.0f);
  ASSERT_TRUE(a);
  EXPECT_NEAR(a->horizontal, 65.24f, 0.01f);
  EXPECT_NEAR(a->vertical, 51.28f, 0.01f);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // Each row spoils one argument with zero, NaN or infinity; one bad input is enough to lose both
  // angles.
  const float bad[][3] = {{0, 4.8f, 5},   {6.4f, 0, 5},   {6.4f, 4.8f, 0},
                          {nan, 4.8f, 5}, {6.4f, inf, 5}, {6.4f, 4.8f, nan}};
  for (const auto& b : bad) EXPECT_FALSE(viewAngles(b[0], b[1], b[2])) << b[0] << " " << b[1] << " " << b[2];
}

TEST(ResultRulesTest, FaceRowsByBytePosition) {
  // The record claims 12 faces, more than the 10 that feedbackFaceCount lets through.
  NSCam::FDRecord record = hostplatform::makeFDRecord(12);
  for (int i = 0; i < NSCam::FD_MAX_FACES; ++i) {
    NSCam::FDFace& f = record.faces[i];
    // Every face gets different numbers, so a wrong stride or offset cannot match by chance: face
    // 2 starts at 100 * 2 + 0 - 50 = 150.
    for (int k = 0; k < 4; ++k) f.rect[k] = static_cast<int16_t>(100 * i + k - 50);
    f.score = static_cast<int16_t>(900 + i);
    f.faceId = static_cast<int16_t>(i + 1);
    record.headBox[i][0] = 50;
    record.headBox[i][1] = 60;
    record.headBox[i][2] = 250;
    record.headBox[i][3] = 300;
    record.rollAngle[i] = 10 + i;
    record.yawAngle[i] = -20 - i;
    record.pitchAngle[i] = 30 + i;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
  EXPECT_EQ(feedbackFaceCount(bytes), 10);
  EXPECT_EQ(faceRect(bytes, 2), (std::array<int32_t, 4>{150, 151, 152, 153}));
  // The row holds the id, the four rect values, roll, yaw, pitch, score, then the head box as
  // origin and size: corners 50, 60, 250, 300 become 50, 60, 200, 240. The last entry is 1 for
  // face 0 and 0 for face 9.
  const std::array<int32_t, 14> first{1, -50, -49, -48, -47, 10, -20, 30, 900, 50, 60, 200, 240, 1};
  EXPECT_EQ(faceInfoRow(bytes, 0), first);
  const std::array<int32_t, 14> tenth{10, 850, 851, 852, 853, 19, -29, 39, 909, 50, 60, 200, 240, 0};
  EXPECT_EQ(faceInfoRow(bytes, 9), tenth);

  // The byte pointer still views this record, so changes made here are seen by the next call
  // without a new cast.
  record.numberOfFaces = 3;
  EXPECT_EQ(feedbackFaceCount(bytes), 3);
  record.numberOfFaces = 255;
  EXPECT_EQ(feedbackFaceCount(bytes), 10);
  // Box extremes wrap instead of overflowing.
  record.headBox[0][0] = std::numeric_limits<int32_t>::min();
  record.headBox[0][2] = std::numeric_limits<int32_t>::max();
  // Entry 11 is the box width: maximum minus minimum is 2^32 - 1, which wraps to -1 in 32 bits.
  EXPECT_EQ(faceInfoRow(bytes, 0)[11], -1);
}

TEST(ResultRulesTest, PdLayout) {
  struct Case {
    int32_t pairCount;
    int32_t written;
    bool clamped;
  };
  const Case cases[] = {{2, 2, false}, {0, 0, false}, {16, 16, false}, {40, 16, true}, {-3, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pairCount);
    std::vector<std::vector<int32_t>> pairs;
    for (int k = 0; k < 16; ++k) pairs.push_back({k * 10 + 1, k * 10 + 2, k * 10 + 3, k * 10 + 4});
    NSCam::SensorPDInfo info = hostplatform::makeSensorPdInfo({11, 12, 13, 14}, pairs);
    // The count is overwritten after 16 real pairs are in place, so 40 and -3 are wrong only in
    // the count, and the clamp to 0..16 is what keeps reads inside the pair array.
    info.pairCount = c.pairCount;
    const PdLayout l = buildPdLayout(info, 18);
    EXPECT_EQ(l.pairCount, c.written);
    EXPECT_EQ(l.clamped, c.clamped);
    // The four leading values are stored with their halves swapped: 11, 12, 13, 14 come out as 13,
    // 14, 11, 12.
    EXPECT_EQ(intAt(l, 0), 13);
    EXPECT_EQ(intAt(l, 4), 14);
    EXPECT_EQ(intAt(l, 8), 11);
    EXPECT_EQ(intAt(l, 12), 12);
    EXPECT_EQ(intAt(l, 16), 2 * c.written);
    for (int k = 0; k < c.written; ++k)
      for (int v = 0; v < 4; ++v) EXPECT_EQ(intAt(l, 20 + 16 * k + 4 * v), k * 10 + 1 + v) << k << " " << v;
    // Pairs take 16 bytes each from offset 20, so 16 pairs end at 276, and the bytes from there to
    // 2068 must be zero. The assertion stops at the first stray byte instead of reporting each
    // one.
    for (size_t at = 20 + 16 * static_cast<size_t>(c.written); at < 2068; ++at) ASSERT_EQ(l.bytes[at], 0) << at;
    for (size_t at : {2068, 2072, 2076}) EXPECT_EQ(intAt(l, at), 18);
  }
}

TEST(ResultRulesTest, PdLayoutBufferTypes) {
  struct Case {
    int32_t type, comp;
    bool needed;
  };
  // The positive even types in the table need the layout whatever comp is, while type 1 needs it
  // with comp 0 and not with comp 1.
  const Case cases[] = {{2, 0, true},  {4, 1, true},  {18, 5, true}, {1, 0, true},
                        {1, 1, false}, {3, 0, false}, {0, 0, false}, {-1, 0, false}};
  for (const Case& c : cases) EXPECT_EQ(needsPdLayout(c.type, c.comp), c.needed) << c.type << " " << c.comp;
}

TEST(ResultRulesTest, RemosaicPayload) {
  const auto framed = [](uint16_t prefix, size_t total) {
    std::vector<uint8_t> b(total, 0xAB);
    std::memcpy(b.data(), &prefix, 2);
    return b;
  };
  struct Case {
    const char* name;
    uint16_t prefix;
    size_t bytes, returned, allocated;
    OtpStatus status;
    size_t count;
  };
  // A payload is a two-byte count followed by that many bytes. 1000 + 2 fits a return of 1002 but
  // not 1001, and a return below 2 cannot even hold the count. The size check comes before the
  // prefix is judged, so alloc + 1 is a mismatch although its prefix of 10 would fit.
  const Case cases[] = {
      {"prefix 0", 0, 100, 100, 100, OtpStatus::Ok, 0},
      {"exact", 1000, 1002, 1002, 9218, OtpStatus::Ok, 1000},
      {"fills the buffer", 98, 100, 100, 100, OtpStatus::Ok, 98},
      {"returned alloc+1", 10, 101, 101, 100, OtpStatus::SizeMismatch, 0},
      {"returned 1", 0, 4, 1, 100, OtpStatus::SizeMismatch, 0},
      {"returned 0", 0, 4, 0, 100, OtpStatus::SizeMismatch, 0},
      {"prefix beyond returned", 1000, 1001, 1001, 9218, OtpStatus::PrefixTooLarge, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> data = framed(c.prefix, c.bytes);
    const OtpPayload p = remosaicPayload(data.data(), c.returned, c.allocated);
    EXPECT_EQ(p.status, c.status);
    EXPECT_EQ(p.count, c.count);
    if (p.status == OtpStatus::Ok) {
      EXPECT_EQ(p.offset, 2u);
    }
  }
  EXPECT_EQ(remosaicPayload(nullptr, 10, 100).status, OtpStatus::NullBuffer);
}

TEST(ResultRulesTest, SensorNameText) {
  EXPECT_EQ(sensorNameText({'S', '5', 'K', 0, 'X'}), "S5K");
  EXPECT_EQ(sensorNameText({}), "");
  // Without a zero byte the name is cut at 127 characters.
  EXPECT_EQ(sensorNameText(std::vector<uint8_t>(300, 'A')), std::string(127, 'A'));
}

}  // namespace
}  // namespace tolp

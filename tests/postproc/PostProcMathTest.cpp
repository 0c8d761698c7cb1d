// SPDX-License-Identifier: Apache-2.0
// The arithmetic of capture post-processing, case by case.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Streams.h"
#include "TolpPostProc.h"
#include "TolpTags.h"

namespace tolp {
namespace {

using namespace postproc;
using test::stream;

// ---- 3A debug info layout ----

constexpr size_t kOut = TolpPostProc::k3ADebugInfoSize;
// 65408 bytes: a 4-byte header word and up to 65404 bytes of payload. Six such blocks start at
// multiples of this size.
constexpr size_t kBlock = 0xFF80;

// Reads a word with the lowest byte first. The top byte is widened to unsigned before the shift,
// because as an int it could run into the sign bit.
uint32_t wordAt(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// A debug EXIF block whose byte i is (i * 7 + 3) mod 251: every copy shows
// where it came from.
std::vector<uint8_t> patterned(size_t n) {
  std::vector<uint8_t> e(n);
  // 251 is prime, so the values repeat only after 251 bytes and a copy shifted by less than that
  // cannot match.
  for (size_t i = 0; i < n; ++i) e[i] = static_cast<uint8_t>((i * 7 + 3) % 251);
  return e;
}

// Stores the size low byte first and needs at + 1 inside the vector, which callers have to check.
void setSize(std::vector<uint8_t>& e, size_t at, uint16_t size) {
  e[at] = static_cast<uint8_t>(size);
  e[at + 1] = static_cast<uint8_t>(size >> 8);
}

// Expected output built the slow way: zeros, headers, then each copy.
std::vector<uint8_t> reference(const std::vector<uint8_t>& e) {
  std::vector<uint8_t> out(kOut, 0);
  const uint32_t headers[6] = {0x7EFFE9FF, 0x7EFFE9FF, 0x7EFFEAFF, 0x7EFFEAFF, 0x7EFFEBFF, 0x7EFFECFF};
  for (size_t b = 0; b < 6; ++b)
    for (size_t i = 0; i < 4; ++i) out[b * kBlock + i] = static_cast<uint8_t>(headers[b] >> (8 * i));
  // Input past its end reads as 0, so short and empty inputs need no branch of their own, and a
  // size field out there counts as 0.
  const auto byteAt = [&](size_t i) -> uint32_t { return i < e.size() ? e[i] : 0; };
  const auto copy = [&](size_t block, size_t src, size_t size) {
    // Stops at 65404 bytes, so a recorded size of 65535 does not run into the next block.
    for (size_t i = 0; i < std::min<size_t>(size, kBlock - 4); ++i)
      out[block * kBlock + 4 + i] = static_cast<uint8_t>(byteAt(src + i));
  };
  copy(0, 4, 65404);
  // The first copy ends before 65408 and 3 bytes are skipped; the second ends before 130815 and
  // again 3 are skipped. The third ends before 196222, one byte ahead of the first size field.
  copy(1, 65411, 65404);
  copy(2, 130818, 65404);
  size_t at = 196223;
  for (size_t block = 3; block < 6; ++block) {
    // The last three blocks have no fixed source: each begins with a 2-byte size, and the next is
    // found from it. A size of 16 at 196223 puts the next one at 196223 + 2 + 16 + 1 = 196242. The
    // step uses the recorded size, not the capped one.
    const size_t size = byteAt(at) | byteAt(at + 1) << 8;
    copy(block, at + 2, size);
    at += 2 + size + 1;
  }
  return out;
}

struct DebugCase {
  const char* name;
  size_t inputSize;
  uint16_t af, aec, ois;  // recorded sizes, written only where the input has room
};

class DebugInfoLayout : public ::testing::TestWithParam<DebugCase> {};

TEST_P(DebugInfoLayout, MatchesTheBlockTable) {
  const DebugCase& c = GetParam();
  std::vector<uint8_t> e = patterned(c.inputSize);
  size_t at = 196223;
  for (uint16_t size : {c.af, c.aec, c.ois}) {
    // Both bytes have to fit. With 196300 input bytes and a first size of 65535, the next position
    // is 261761, so the later sizes are not written, yet the walk goes on.
    if (at + 1 < e.size()) setSize(e, at, size);
    at += 2 + size + 1;
  }
  std::vector<uint8_t> out(kOut + 16, 0xAB);  // guard bytes after the blob
  // An empty vector's data() may or may not be null, so null is passed explicitly to pin that case
  // down.
  const DebugInfoSizes sizes = assemble3ADebugInfo(e.empty() ? nullptr : e.data(), e.size(), out.data(), nullptr);
  for (size_t i = kOut; i < out.size(); ++i) ASSERT_EQ(out[i], 0xAB) << "written past the blob at " << i;
  // The margin has been checked and must go before the comparison with the reference, which has
  // just the blob's size.
  out.resize(kOut);
  EXPECT_EQ(out, reference(e));
  // Both bytes of the first size, 196223 and 196224, are then in the input. The reported size is
  // the recorded one, 65535 included, even though the copy is capped.
  if (c.inputSize > 196224) {
    EXPECT_EQ(sizes.af, c.af);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DebugInfoLayout,
                         ::testing::Values(DebugCase{"Empty", 0, 0, 0, 0}, DebugCase{"ShorterThanAwb1", 1000, 0, 0, 0},
                                           DebugCase{"AfSize16", 200000, 0x10, 0x20, 0x08},
                                           DebugCase{"AllFull", 400000, 65404, 65404, 65404},
                                           DebugCase{"OisSizeCapped", 500000, 100, 200, 65535},
                                           DebugCase{"SizesBeyondInput", 196300, 65535, 65535, 65535}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DebugInfoBlocks, EmptyBlockHoldsOnlyTheHeaderWords) {
  // Filled with a non-zero value, so a byte that was never cleared would raise the count below.
  std::vector<uint8_t> out(kOut, 0x55);
  assemble3ADebugInfo(nullptr, 0, out.data(), nullptr);
  const size_t positions[6] = {0, 65408, 130816, 196224, 261632, 327040};
  const uint32_t words[6] = {0x7EFFE9FF, 0x7EFFE9FF, 0x7EFFEAFF, 0x7EFFEAFF, 0x7EFFEBFF, 0x7EFFECFF};
  size_t nonZero = 0;
  for (uint8_t b : out) nonZero += b != 0;
  // None of the bytes in the header words is 0, so six words of four bytes account for all 24.
  EXPECT_EQ(nonZero, 6u * 4u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(wordAt(out, positions[i]), words[i]);
  EXPECT_EQ(out[0], 0xFF);
  EXPECT_EQ(out[1], 0xE9);
}

TEST(DebugInfoBlocks, AecSizeFollowsTheAfBlock) {
  std::vector<uint8_t> e(200000, 0);
  setSize(e, 196223, 0x10);
  for (size_t i = 0; i < 16; ++i) e[196225 + i] = static_cast<uint8_t>(0xA0 + i);
  // The first block's data covers 196225 to 196240 and one byte is skipped, so the second size
  // lies at 196242 and its data at 196244.
  setSize(e, 196242, 3);
  e[196244] = 0x11, e[196245] = 0x22, e[196246] = 0x33;
  std::vector<uint8_t> out(kOut);
  const DebugInfoSizes sizes = assemble3ADebugInfo(e.data(), e.size(), out.data(), nullptr);
  EXPECT_EQ(sizes.af, 16u);
  EXPECT_EQ(sizes.aec, 3u);
  // Block 3 starts at 196224 and its payload 4 bytes later; block 4 starts at 261632, so its
  // payload is at 261636. The zero after each run shows that no more than the recorded size was
  // copied.
  EXPECT_EQ(out[196228], 0xA0);
  EXPECT_EQ(out[196228 + 15], 0xAF);
  EXPECT_EQ(out[196228 + 16], 0);
  EXPECT_EQ(out[261636], 0x11);
  EXPECT_EQ(out[261638], 0x33);
  EXPECT_EQ(out[261639], 0);
}

// ---- AWB merge and AISA maps ----

TEST(AwbMerge, FeedbackFitsFromByteOneToTheBlockEnd) {
  struct Case {
    size_t feedback, block, copied;
  } cases[] = {{3, 10, 3}, {9, 10, 9}, {12, 10, 9}, {5, 1, 0}, {5, 0, 0}, {0, 10, 0}, {40651, 50000, 40651}};
  for (const Case& c : cases)
    EXPECT_EQ(awbFeedbackBytes(c.feedback, c.block), c.copied) << c.feedback << "/" << c.block;
}

TEST(AisaMaps, SplitInHalvesCutAndZeroFilled) {
  struct Case {
    // Half the items, at most 6144. An odd count loses its last item: 101 gives 50 for each map.
    size_t count, dataPerMap;
  } cases[] = {{12288, 6144}, {100, 50}, {1, 0}, {20000, 6144}, {101, 50}};
  for (const Case& c : cases) {
    std::vector<uint8_t> items(c.count);
    // Runs from 1 to 200 and is never 0, so data and zero fill stay distinguishable.
    for (size_t i = 0; i < c.count; ++i) items[i] = static_cast<uint8_t>(1 + i % 200);
    std::vector<uint8_t> semantic(kAisaMapSize, 0x77), person(kAisaMapSize, 0x77);
    splitAisaMaps(items.data(), items.size(), semantic.data(), person.data());
    const size_t half = c.count / 2;
    for (size_t i = 0; i < kAisaMapSize; ++i) {
      ASSERT_EQ(semantic[i], i < c.dataPerMap ? items[i] : 0) << c.count << " semantic " << i;
      // The person map starts at half the count, not at a fixed offset: with 20000 items its first
      // byte is item 10000, and items 6144 to 9999 go to neither map.
      ASSERT_EQ(person[i], i < c.dataPerMap ? items[half + i] : 0) << c.count << " person " << i;
    }
  }
}

TEST(AisaMaps, DumpNames) {
  // The text is in local time, so the zone has to be fixed before the first conversion.
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(aisaTimeText(1700000000123), "20231114_221320");
  EXPECT_EQ(aisaTimeText(0), "19700101_000000");
  const AisaDumpNames timed = aisaDumpNames(true, aisaTimeText(1700000000123), 42);
  EXPECT_EQ(timed.semantic, "/data/vendor/aisaCapmap/IMG_SEMANTIC_20231114_221320.raw");
  EXPECT_EQ(timed.person, "/data/vendor/aisaCapmap/IMG_PERSON_20231114_221320.raw");
  // Without a capture time the text is ignored and the number goes into the name.
  const AisaDumpNames framed = aisaDumpNames(false, "ignored", 42);
  EXPECT_EQ(framed.semantic, "/data/vendor/aisaCapmap/aicap_semantic_42.raw");
  EXPECT_EQ(framed.person, "/data/vendor/aisaCapmap/aicap_person_42.raw");
  // A name that does not fit the 200-byte path buffer is not used at all.
  EXPECT_EQ(aisaDumpNames(true, std::string(200, 'x'), 1).semantic, "");
  // Makes a path of 199 characters, which with the terminator fills the 200 bytes exactly. The
  // semantic name is two characters longer and would not fit, so the person name is the one
  // checked.
  const std::string fits(200 - std::string("/data/vendor/aisaCapmap/IMG_PERSON_.raw").size() - 1, 'y');
  EXPECT_NE(aisaDumpNames(true, fits, 1).person, "");
}

// ---- LOG crops ----

TEST(LogWarpCrop, ReferenceAndCentredCrop) {
  const std::vector<mcam::Stream> streams = {stream(9, 1, 1920, 1080, 0), stream(8, 1, 4000, 3000, 0),
                                             stream(7, 1, 4000, 2000, 0), stream(1, 0, 1920, 1080, 1)};
  const NSCam::MSize ref = logReferenceSize(streams);
  EXPECT_EQ(ref, NSCam::MSize(4000, 3000)) << "the widest input, the first of equal widths";
  // Without an input stream there is no reference, and the zero size leads to an all-zero crop.
  EXPECT_EQ(logReferenceSize({stream(1, 0, 1920, 1080, 1)}), NSCam::MSize(0, 0));

  struct Case {
    float rx, ry;
    NSCam::MSize ref;
    int64_t usecase;
    float x, y, w, h;
    bool record;
  } cases[] = {
      {0.8f, 0.8f, {4000, 3000}, 1, 400, 300, 3200, 2400, false},
      {0.8f, 0.8f, {4000, 3000}, 3, 400, 300, 3200, 2400, true},
      {1.0f, 0.5f, {4000, 3000}, 1, 0, 750, 4000, 1500, false},
      {0.8f, 0.8f, {0, 0}, 1, 0, 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    // Each side is the reference times its ratio, and the remainder is split evenly: 4000 x 0.8 =
    // 3200 leaves 400 at the left. The usecase does not affect the crop, just the record mark.
    const LogCropInfo info = warpCropOf(c.rx, c.ry, c.ref, stream(1, 0, 1920, 1080, c.usecase));
    EXPECT_FLOAT_EQ(info.cropX, c.x);
    EXPECT_FLOAT_EQ(info.cropY, c.y);
    EXPECT_FLOAT_EQ(info.cropWidth, c.w);
    EXPECT_FLOAT_EQ(info.cropHeight, c.h);
    EXPECT_EQ(info.isRecord, c.record);
    EXPECT_FLOAT_EQ(info.outputWidth, 1920);
    EXPECT_FLOAT_EQ(info.outputHeight, 1080);
  }
  EXPECT_TRUE(isLogStream(stream(1, 0, 1, 1, 1)));
  EXPECT_TRUE(isLogStream(stream(1, 0, 1, 1, 3)));
  EXPECT_FALSE(isLogStream(stream(1, 0, 1, 1, 0)));
  // Usecase 3 would qualify, but an input stream is never a LOG output.
  EXPECT_FALSE(isLogStream(stream(1, 1, 1, 1, 3)));
}

TEST(LogRequestCrop, OneCachedStream) {
  // (crop, output size, user ratio, sensor width, P1 width) -> group
  struct Case {
    float cropW, cropH, outW, outH, userRatio, sensorW, p1W;
    float x, y, w, h;
  } cases[] = {
      {3200, 2400, 1920, 1080, 2.0f, 4000, 2000, 0, 300, 3200, 1800},     // zoom 0.5: no division
      {3200, 2400, 1920, 1080, 8.0f, 4000, 2000, 800, 750, 1600, 900},    // zoom 2
      {3200, 2400, 1080, 1920, 1.0f, 4000, 4000, 925, 0, 1350, 2400},     // portrait output
      {3200, 2400, 4000, 3000, 16.0f, 4000, 4000, 1400, 1050, 400, 300},  // same aspect, zoom 8
      {3200, 2400, 1920, 1080, 4.0f, 4000, 2000, 0, 300, 3200, 1800},     // zoom exactly 1
  };
  for (const Case& c : cases) {
    LogCropInfo info;
    info.cropWidth = c.cropW;
    info.cropHeight = c.cropH;
    info.outputWidth = c.outW;
    info.outputHeight = c.outH;
    const std::optional<LogZoom> zoom = logZoomOf(c.userRatio, c.sensorW, c.p1W);
    ASSERT_TRUE(zoom);
    // The crop is first cut to the output's aspect, then divided by the zoom if that is above 1,
    // and centred. For the portrait row, 2400 x 1080 / 1920 = 1350 wide, so x = (3200 - 1350) / 2
    // = 925.
    const LogStreamCrop crop = logStreamCrop(info, zoom->zoom);
    EXPECT_FLOAT_EQ(crop.x, c.x) << c.userRatio;
    EXPECT_FLOAT_EQ(crop.y, c.y) << c.userRatio;
    EXPECT_FLOAT_EQ(crop.w, c.w) << c.userRatio;
    EXPECT_FLOAT_EQ(crop.h, c.h) << c.userRatio;
  }
  const std::optional<LogZoom> z = logZoomOf(2.0f, 4000, 2000);
  EXPECT_FLOAT_EQ(z->preZoomRatio, 2.0f);
  // The pre-zoom is 4000 / 2000 = 2, and the zoom is half of user ratio over pre-zoom: 2 / 2 / 2 =
  // 0.5.
  EXPECT_FLOAT_EQ(z->zoom, 0.5f);
  // A width that is not positive would give zero-size crops or drop the zoom.
  EXPECT_FALSE(logZoomOf(2.0f, 0, 2000));
  EXPECT_FALSE(logZoomOf(2.0f, 4000, 0));
  EXPECT_FALSE(logZoomOf(2.0f, -4000, 2000));
  // NaN fails any ordered comparison, so a check written as width <= 0 would let it through.
  EXPECT_FALSE(logZoomOf(2.0f, std::nanf(""), 2000));
}

// The scenario read from a request carrying the pairs, as the stage reads it.
int32_t scenarioOf(const std::vector<int32_t>& pairs, int32_t sensorId) {
  NSCam::IMetadata app;
  meta::setAll(&app, TAG_SENSOR_SCENARIO_PAIRS, pairs);
  return logSensorScenario(meta::items<int32_t>(&app, TAG_SENSOR_SCENARIO_PAIRS), sensorId);
}

TEST(LogRequestCrop, ScenarioIsTheLastMatchingPair) {
  EXPECT_EQ(scenarioOf({0, 23}, 0), 23);
  EXPECT_EQ(scenarioOf({0, 23, 0, 5}, 0), 5);
  EXPECT_EQ(scenarioOf({0, 5, 0, 23}, 0), 23);
  EXPECT_EQ(scenarioOf({1, 23}, 0), -1);
  EXPECT_EQ(scenarioOf({0, 23, 1}, 0), -1) << "odd lists are not pairs";
  EXPECT_EQ(scenarioOf({}, 0), -1);
}

TEST(LogRequestCrop, StreamIdsConvertOnlyWhenTheyFit) {
  EXPECT_EQ(streamIdOf(3.0f), 3);
  EXPECT_EQ(streamIdOf(3.9f), 3);
  // Fractions are cut toward zero, so -2.5 becomes -2 and not -3.
  EXPECT_EQ(streamIdOf(-2.5f), -2);
  EXPECT_EQ(streamIdOf(-2147483648.0f), std::numeric_limits<int32_t>::min());
  // 2 to the power 31 is one above the largest id. That largest id has no exact float, so the
  // upper bound must exclude this value instead of comparing with the maximum.
  EXPECT_FALSE(streamIdOf(2147483648.0f));
  // The next float below the smallest id, 256 further down. Converting an out-of-range float to an
  // integer is undefined in C++, so the range has to be tested before the cast.
  EXPECT_FALSE(streamIdOf(-2147483904.0f));
  EXPECT_FALSE(streamIdOf(std::nanf("")));
  EXPECT_FALSE(streamIdOf(std::numeric_limits<float>::infinity()));
}

}  // namespace
}  // namespace tolp

// SPDX-License-Identifier: Apache-2.0
// Value rules of the static-metadata customiser, as tables of cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "TolpStaticMetaRules.h"

namespace tolp {
namespace staticmeta {
namespace {

// Runs tables of inputs through the free functions behind the metadata customiser and compares the
// results, with no platform set up. Absence is part of the contract: an input without an answer
// gives nullopt or a null name, which the tables keep apart from a zero or an empty list. The
// rules are checked alone, except that the blob-size test passes jpegMaxSize in as the callback
// that largestBlobSize calls. The two limits below are the values at which jpegMaxSize saturates.
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

TEST(StaticMetaRulesTest, JpegMaxSizeIsExactForRealSensorsAndSaturatesBeyond) {
  struct Case {
    int32_t yuv420Support, width, height, expected;
  };
  // The expected sizes follow pixels x 15 / 8 + 524280 for support 1 and pixels x 2 + 524280
  // otherwise. For 4000x3000 that is 22500000 + 524280 = 23024280, or 24000000 + 524280 =
  // 24524280. The division truncates: 143165577 x 15 / 8 is 268435456.875 and counts as 268435456.
  // With both sides at kMax even a 64-bit product with 15 would overflow.
  const Case cases[] = {
      {1, 4000, 3000, 23024280},
      {0, 4000, 3000, 24524280},
      {2, 4000, 3000, 24524280},  // only 1 selects the YUV420 formula
      {1, 1920, 1080, 4412280},
      {1, 0, 0, 524280},
      // 15 x pixels leaves the int32 range above 143 165 576 pixels; the
      // sizes themselves still fit and come out exact.
      {1, 143165576, 1, 268959735},
      {1, 143165577, 1, 268959736},
      {1, 16320, 12240, 375068280},
      {0, 16320, 12240, 400037880},
      {1, 40000, 40000, kMax},
      {0, 40000, 40000, kMax},
      {1, kMax, kMax, kMax},
      {1, -40000, 40000, kMin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.yuv420Support << " " << c.width << "x" << c.height);
    EXPECT_EQ(jpegMaxSize(c.yuv420Support, c.width, c.height), c.expected);
  }
}

TEST(StaticMetaRulesTest, LargestBlobSizeTakesWholeBlobQuadruplesOnly) {
  struct Case {
    std::vector<int32_t> configs;
    std::optional<int32_t> expected;
    int sizeCalls;
  };
  // Only groups of four that start with 33 reach the size callback. A tail of fewer than four
  // values is not read, even when it starts with 33. Without a matching group the result is
  // nullopt, which differs from the 0 of the last case, where a negative size loses to the
  // starting maximum.
  const Case cases[] = {
      {{}, std::nullopt, 0},
      {{34, 4000, 3000, 0}, std::nullopt, 0},
      {{33, 4000, 3000, 0, 33, 1920, 1080, 0}, 23024280, 2},
      {{33, 1920, 1080, 1, 34, 8000, 6000, 0, 33, 4000, 3000, 0}, 23024280, 2},  // running maximum, any direction
      {{33, 4000, 3000}, std::nullopt, 0},                                       // partial quadruple
      {{34, 1, 1, 0, 33, 4000, 3000}, std::nullopt, 0},
      {{33, 640, 480, 0, 33, 4000}, 1100280, 1},
      {{33, -40000, 40000, 0}, 0, 1},  // the maximum starts at 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.configs));
    int calls = 0;
    // The counter shows which groups were measured, so a skipped group cannot pass unnoticed just
    // because its size would have been the smaller one.
    const auto size = largestBlobSize(c.configs, [&](int32_t w, int32_t h) {
      ++calls;
      return jpegMaxSize(1, w, h);
    });
    EXPECT_EQ(size, c.expected);
    EXPECT_EQ(calls, c.sizeCalls);
  }
}

TEST(StaticMetaRulesTest, OnlyQm7102BoardsCapTheOpticalZoom) {
  struct Case {
    const char* pcb;
    bool caps;
  };
  // A suffix after the board name is accepted, a shorter name or another letter case is not, and
  // null is a valid argument that answers false.
  for (const Case c :
       {Case{"HW_QM7102", true}, Case{"HW_QM7102_DVT", true}, Case{"HW_QM7101_EVT", false}, Case{"HW_QM710", false},
        Case{"hw_qm7102", false}, Case{"0", false}, Case{"", false}, Case{nullptr, false}}) {
    SCOPED_TRACE(c.pcb ? c.pcb : "(null)");
    EXPECT_EQ(capsOpticalZoom(c.pcb), c.caps);
  }
}

TEST(StaticMetaRulesTest, WorkTypeNamesAndEisCameraTypesAreSeparateTables) {
  struct Case {
    uint32_t workType;
    const char* name;
    const char* eis;
  };
  const Case cases[] = {
      {0, "Master", "Master"},
      {1, "Wide", nullptr},
      {2, "Wide", "Wide"},
      {7, "RTBOnly", nullptr},
      {9, "Macro", nullptr},
      {10, "Tele", "Tele"},
      {11, "Tele5x", "Tele5x"},
      {16, nullptr, nullptr},
      {17, "DualCam", nullptr},
      {18, nullptr, nullptr},
      {19, nullptr, "NightVideoSAT"},
      {20, nullptr, "NightVideo"},
      {25, "Tele3xLong", "Tele3xLong"},
      {28, "BokehTele3p5M", nullptr},
      {29, "MultiCamera", "SAT"},
      {32, "Tele3P5xExternal", "Tele3P5xExternal"},
      {34, "FrontMultiCamera", nullptr},
      {35, nullptr, nullptr},
      {255, nullptr, nullptr},
  };
  // Comparing two const char* with EXPECT_EQ would compare addresses, and a std::string must not
  // be built from null, so both sides become strings first.
  auto text = [](const char* s) { return s ? std::string(s) : std::string("(none)"); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.workType);
    EXPECT_EQ(text(workTypeName(c.workType)), text(c.name));
    EXPECT_EQ(text(eisCameraTypeName(c.workType)), text(c.eis));
  }
}

TEST(StaticMetaRulesTest, MasterSelectRangeText) {
  struct Case {
    std::vector<float> steps, range;
    const char* text;
  };
  // Each step prints as number, comma, name, with nothing between a name and the next number; a
  // final comma and the upper end of the range close the text. Steps 1 and 2 without a range give
  // "1,Master" + "2,Tele" + ",2". Without steps and range the end is 0.
  const Case cases[] = {
      {{0.6f, 1.0f, 2.0f, 5.0f}, {0.6f, 20.0f}, "0.6,Wide1,Master2,Tele5,Tele5x,20"},
      {{0.6f, 1.0f, 3.0f}, {0.6f, 20.0f}, "0.6,Wide1,Master3,,20"},  // a step without a name
      {{1.0f, 2.0f}, {}, "1,Master2,Tele,2"},                        // no range: the last step
      {{}, {}, ",0"},
      {{}, {1.0f, 7.5f}, ",7.5"},
      {{1.23456789f}, {1e8f}, "1.23457,,1e+08"},  // six significant digits
      {{0.60001f}, {3.0f}, "0.60001,,3"},         // names need the exact step
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(masterSelectRangeText(c.steps, c.range), c.text);
  }
}

TEST(StaticMetaRulesTest, HalCapacityOfKnownVersionsOnly) {
  struct Case {
    int32_t version;
    std::optional<int64_t> capacity;
  };
  for (const Case c :
       {Case{0, 0x1000000000000000}, Case{1, 0x1000000000000010}, Case{2, 0x1000000000000040},
        Case{4, 0x1000000000000100}, Case{3, std::nullopt}, Case{5, std::nullopt}, Case{-1, std::nullopt}}) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(halCapacityOf(c.version), c.capacity);
  }
  // The map's size is pinned too, so an added version fails here until the table above covers it.
  EXPECT_EQ(HalVersionMap.size(), 4u);
}

TEST(StaticMetaRulesTest, ListsDropTheirLastElement) {
  EXPECT_EQ(allButLast(std::vector<int32_t>{1, 2, 3, 0}), (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(allButLast(std::vector<int32_t>{5}), std::vector<int32_t>{});
  // An empty list has no last element to drop and must come back empty, not step before its
  // beginning.
  EXPECT_EQ(allButLast(std::vector<int32_t>{}), std::vector<int32_t>{});
  EXPECT_EQ(allButLast(std::vector<float>{1.4f, 2.8f, 0.0f}), (std::vector<float>{1.4f, 2.8f}));
}

TEST(StaticMetaRulesTest, PhysicalIdBytesAreZeroTerminatedDecimalTexts) {
  struct Case {
    std::vector<int32_t> ids;
    std::vector<uint8_t> bytes;
  };
  // The character '0' and the terminator 0 are different bytes: id 0 becomes '0', 0. Each id has
  // its own terminator, so the ids can be split again.
  const Case cases[] = {
      {{2, 3}, {'2', 0, '3', 0}},
      {{10, 0}, {'1', '0', 0, '0', 0}},
      {{-1}, {'-', '1', 0}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.ids));
    EXPECT_EQ(physicalIdBytes(c.ids), c.bytes);
  }
  EXPECT_EQ(textBytes("ab", false), (std::vector<uint8_t>{'a', 'b'}));
  EXPECT_EQ(textBytes("ab", true), (std::vector<uint8_t>{'a', 'b', 0}));
}

TEST(StaticMetaRulesTest, EisFlatteningWalksArraysOfArraysInOrder) {
  struct Value {
    int32_t value;
    int i, j;
    // i is the position in the outer array and j the position in the inner one, so the order and
    // the origin of a value are compared together with the value.
    bool operator==(const EisValue& v) const { return value == v.value && i == v.i && j == v.j; }
  };
  struct Case {
    const char* json;
    std::optional<std::vector<Value>> expected;
  };
  // An outer element that is skipped still uses up its index, which is why 6 is reported with i=1.
  // An object has child items in cJSON as well, so it has to be told apart by type. An empty root
  // array gives an empty list, a root that is no array gives nullopt.
  const Case cases[] = {
      {"[[1, 2], [3]]", std::vector<Value>{{1, 0, 0}, {2, 0, 1}, {3, 1, 0}}},
      {R"([[1, "a"]])", std::vector<Value>{{1, 0, 0}, {0, 0, 1}}},  // not a number: 0
      {"[[7.9]]", std::vector<Value>{{7, 0, 0}}},
      {"[5, [6], {\"x\": 1}]", std::vector<Value>{{6, 1, 0}}},  // only arrays contribute
      {"[]", std::vector<Value>{}},
      {"[[]]", std::vector<Value>{}},
      {"3", std::nullopt},
      {R"({"a": [1]})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_Parse(c.json), cJSON_Delete);
    ASSERT_NE(root, nullptr);
    const auto values = flattenEisConfigs(root.get());
    // These checks are ASSERTs because the code after them dereferences both optionals and indexes
    // both lists with the same k.
    ASSERT_EQ(values.has_value(), c.expected.has_value());
    if (!values) continue;
    ASSERT_EQ(values->size(), c.expected->size());
    // The expected entry stands on the left because the comparison is a member of the local Value
    // type.
    for (size_t k = 0; k < values->size(); ++k) EXPECT_TRUE((*c.expected)[k] == (*values)[k]) << k;
  }
}

}  // namespace
}  // namespace staticmeta
}  // namespace tolp

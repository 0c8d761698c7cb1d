// SPDX-License-Identifier: Apache-2.0
// The get/set callables handed to the host at registration.
#include <gtest/gtest.h>
#include <hostplatform/MetadataInspect.h>
#include <hostplatform/VendorTags.h>

#include <android/log.h>
#include "PluginFixture.h"
#include "TolpMeta.h"

namespace tolp {
namespace {

constexpr uint32_t kIntTag = 0x90080029;
constexpr uint32_t kFloatTag = 0x9003001A;

class TagBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::resetPlatform();
    // Added after the reset, which also covers the vendor tags. The callables receive a section
    // and a tag name, not a number, so the names used in the tests must match these.
    hostplatform::addVendorTag("com.zelu.test", "intTag", kIntTag);
    hostplatform::addVendorTag("com.zelu.test", "floatTag", kFloatTag);
    RegisterInfo r{};
    r.type = 2;
    // Registers without a plug-in object; the three callables are copied to info because r ends
    // with this method.
    PlatformPFN::registerCB(r);
    info.getTagFunc = r.getTagFunc;
    info.setTagIntFunc = r.setTagIntFunc;
    info.setTagFloatFunc = r.setTagFloatFunc;
  }
  std::vector<int32_t> ints() { return meta::getAll<int32_t>(&m, kIntTag); }

  test::LogCapture log;
  RegisterInfo info{};
  NSCam::IMetadata m;
};

TEST_F(TagBridgeTest, SetAppendsAfterExistingItems) {
  meta::set<int32_t>(&m, kIntTag, 9);
  info.setTagIntFunc(&m, "com.zelu.test", "intTag", 3, {1, 2, 3});
  EXPECT_EQ(ints(), (std::vector<int32_t>{9, 1, 2, 3}));
  // The same list again: items are appended even when equal ones are present, so the entry grows
  // from four items to seven.
  info.setTagIntFunc(&m, "com.zelu.test", "intTag", 3, {1, 2, 3});
  EXPECT_EQ(ints(), (std::vector<int32_t>{9, 1, 2, 3, 1, 2, 3}));
}

// The number of items added is the smaller of the count and the list's length: count 2 with {4, 5,
// 6} adds 4 and 5, and count 255 with {7} adds just 7.
TEST_F(TagBridgeTest, CountLimitsTheItemsAndStopsAtTheListsEnd) {
  info.setTagIntFunc(&m, "com.zelu.test", "intTag", 2, {4, 5, 6});
  EXPECT_EQ(ints(), (std::vector<int32_t>{4, 5}));
  info.setTagIntFunc(&m, "com.zelu.test", "intTag", 255, {7});
  EXPECT_EQ(ints(), (std::vector<int32_t>{4, 5, 7}));

  meta::set<float>(&m, kFloatTag, 1.5f);
  // A count of zero adds nothing, even with an item in the list, and leaves the stored 1.5 as it
  // was.
  info.setTagFloatFunc(&m, "com.zelu.test", "floatTag", 0, {2.5f});
  EXPECT_EQ(meta::getAll<float>(&m, kFloatTag), (std::vector<float>{1.5f}));
}

TEST_F(TagBridgeTest, GetPointsAtTheItemsInsideTheHostsMetadata) {
  // Small entries (kept inside the entry record) and large ones (kept apart)
  // alike: the pointer outlives the entry copy that getTag takes.
  for (size_t n : {1u, 2u, 6u, 7u, 300u}) {
    SCOPED_TRACE(n);
    std::vector<int32_t> values(n);
    // Distinct values (11, 22, 33 and so on) make a pointer to the wrong item show up in the
    // comparison below.
    for (size_t i = 0; i < n; ++i) values[i] = static_cast<int32_t>(11 * (i + 1));
    meta::setAll<int32_t>(&m, kIntTag, values);
    const auto* items = static_cast<const int32_t*>(info.getTagFunc(&m, "com.zelu.test", "intTag"));
    ASSERT_NE(items, nullptr);
    // Equal contents would not be enough: the address itself must be that of the metadata's own
    // storage, since a pointer into a temporary copy would dangle.
    EXPECT_EQ(items, hostplatform::storedItems(m, kIntTag));
    EXPECT_EQ(std::vector<int32_t>(items, items + n), values);
  }
  // floatTag is a registered name, but this metadata has no entry for it, so null here means
  // absent, not unknown.
  EXPECT_EQ(info.getTagFunc(&m, "com.zelu.test", "floatTag"), nullptr) << "absent tag";
}

TEST_F(TagBridgeTest, NullMetadataIsLoggedAndLeftAlone) {
  EXPECT_EQ(info.getTagFunc(nullptr, "com.zelu.test", "intTag"), nullptr);
  info.setTagIntFunc(nullptr, "com.zelu.test", "intTag", 1, {1});
  info.setTagFloatFunc(nullptr, "com.zelu.test", "floatTag", 1, {1.0f});
  const auto lines = log.android();
  // One line per call, in call order. The size is asserted first because the checks below index
  // into the list; rfind with position 0 matches at the start of the text only.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text.rfind("[getTag] [getTag] meta is nullptr!", 0), 0u);
  EXPECT_EQ(lines[1].text.rfind("[setTag] [setTag] meta is nullptr!", 0), 0u);
  EXPECT_EQ(lines[0].priority, ANDROID_LOG_ERROR);
}

TEST_F(TagBridgeTest, RegisteringAgainReplacesTheCallables) {
  RegisterInfo r{};
  r.type = 2;
  auto plugin = createIns();
  plugin->registerCB(r);
  // Keeps the first callable alive past the second registration, so that both can be compared on
  // the same metadata.
  GetTagFunc first = r.getTagFunc;
  plugin->registerCB(r);
  ASSERT_TRUE(r.getTagFunc);
  // Without a stored item both getters would return null and the comparison below would pass
  // without proving anything.
  meta::set<int32_t>(&m, kIntTag, 5);
  EXPECT_EQ(r.getTagFunc(&m, "com.zelu.test", "intTag"), first(&m, "com.zelu.test", "intTag"));
  r.setTagIntFunc(&m, "com.zelu.test", "intTag", 1, {6});
  // A single 6 shows that registering twice does not make one set call append twice.
  EXPECT_EQ(ints(), (std::vector<int32_t>{5, 6}));
}

}  // namespace
}  // namespace tolp

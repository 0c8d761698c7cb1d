// SPDX-License-Identifier: Apache-2.0
#include <cutils/properties.h>
#include <hostplatform/Properties.h>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "TempDevice.h"

namespace {

// Tests the property calls of cutils against a store seeded from the device's build.prop. The
// fixture writes that file before it resets the store, since a reset drops what was set and seeds
// again from the file. Tests then write through property_set, as the plug-in would, or through
// setProperty, which plants a value directly, and read back through the property_get family. Both
// the store and the log of set calls are process-wide, hence the second reset at the end.
class PropertiesTest : public ::testing::Test {
 protected:
  PropertiesTest() {
    device.write("/vendor/build.prop",
                 "# sample\n"
                 "ro.zelu.os.version = ZeluOS 14 \n"
                 "vendor.debug.fastaec.enable=0\n"
                 "not a property line\n"
                 "=no key\n");
    hostplatform::resetProperties();
  }
  ~PropertiesTest() override { hostplatform::resetProperties(); }

  TempDevice device;
};

TEST_F(PropertiesTest, SeedsFromTheDevicePropertiesFile) {
  char value[PROPERTY_VALUE_MAX];
  // The result is the length of the value. Spaces around the key and the value are trimmed, which
  // leaves the 9 characters of "ZeluOS 14".
  EXPECT_EQ(property_get("ro.zelu.os.version", value, "default"), 9);
  EXPECT_STREQ(value, "ZeluOS 14");
  EXPECT_EQ(property_get_int32("vendor.debug.fastaec.enable", 1), 0);
  // Two of the five lines count: the comment, the line without "=" and the line with an empty key
  // are skipped.
  EXPECT_EQ(hostplatform::properties().size(), 2u);

  EXPECT_EQ(property_get("unset.key", value, "fallback"), 8);
  EXPECT_STREQ(value, "fallback");
  // A null default is allowed and gives an empty string with length 0.
  EXPECT_EQ(property_get("unset.key", value, nullptr), 0);
  EXPECT_STREQ(value, "");
}

TEST_F(PropertiesTest, ValuesAreCutAtNinetyOneCharacters) {
  const std::string longValue(120, 'x');
  hostplatform::setProperty("long.value", longValue);
  // Eight guard bytes follow the part that property_get may fill. They start as '#', so a write
  // beyond the limit shows at index PROPERTY_VALUE_MAX.
  char value[PROPERTY_VALUE_MAX + 8];
  std::memset(value, '#', sizeof(value));
  // One place of PROPERTY_VALUE_MAX is needed for the terminating zero.
  EXPECT_EQ(property_get("long.value", value, ""), PROPERTY_VALUE_MAX - 1);
  EXPECT_EQ(std::string(value), std::string(PROPERTY_VALUE_MAX - 1, 'x'));
  EXPECT_EQ(value[PROPERTY_VALUE_MAX], '#') << "wrote past PROPERTY_VALUE_MAX";

  // The caller's default is cut to the same length as a stored value.
  EXPECT_EQ(property_get("unset.key", value, longValue.c_str()), PROPERTY_VALUE_MAX - 1);
  EXPECT_EQ(std::strlen(value), static_cast<size_t>(PROPERTY_VALUE_MAX - 1));

  EXPECT_EQ(property_set("set.max", std::string(PROPERTY_VALUE_MAX - 1, 'y').c_str()), 0);
  // property_set refuses a value that is too long instead of cutting it, and stores nothing.
  EXPECT_EQ(property_set("set.toolong", std::string(PROPERTY_VALUE_MAX, 'y').c_str()), -1);
  EXPECT_EQ(hostplatform::properties().count("set.toolong"), 0u);
}

TEST_F(PropertiesTest, IntegersParseTheWholeValueOrFallBack) {
  struct Case {
    const char* text;
    int32_t as32;
    int64_t as64;
  };
  const int32_t d32 = -99;
  const int64_t d64 = -999;
  // The text must be a number from start to end, so "12abc" and even "12 " fall back to the
  // default. The range is checked per width: 2147483648 is one too large for 32 bits and gives
  // d32, but is returned as it is for 64 bits.
  const Case cases[] = {
      {"42", 42, 42},
      {"-7", -7, -7},
      {"+5", 5, 5},
      {"0x10", 16, 16},
      {"", d32, d64},
      {"abc", d32, d64},
      {"12abc", d32, d64},
      {"12 ", d32, d64},
      {"1.5", d32, d64},
      {"2147483647", 2147483647, 2147483647},
      {"2147483648", d32, 2147483648LL},
      {"-2147483649", d32, -2147483649LL},
      {"9223372036854775807", d32, std::numeric_limits<int64_t>::max()},
      {"9223372036854775808", d32, d64},
  };
  for (const Case& c : cases) {
    hostplatform::setProperty("int.key", c.text);
    EXPECT_EQ(property_get_int32("int.key", d32), c.as32) << "'" << c.text << "'";
    EXPECT_EQ(property_get_int64("int.key", d64), c.as64) << "'" << c.text << "'";
  }
  EXPECT_EQ(property_get_int32("unset.key", 19), 19);
}

TEST_F(PropertiesTest, SetIsRecordedAndReadOnlyPropertiesAreSetOnce) {
  EXPECT_EQ(property_set("persist.zelu.camera.max_optical_zoom_factor", "6"), 0);
  // This key was seeded from build.prop, so it already has its one value. A new "ro." key can be
  // set once, and the next attempt fails.
  EXPECT_EQ(property_set("ro.zelu.os.version", "other"), -1);
  EXPECT_EQ(property_set("ro.new.key", "first"), 0);
  EXPECT_EQ(property_set("ro.new.key", "second"), -1);
  EXPECT_EQ(property_set("", "x"), -1);

  char value[PROPERTY_VALUE_MAX];
  property_get("ro.new.key", value, "");
  EXPECT_STREQ(value, "first");
  EXPECT_EQ(property_get_int32("persist.zelu.camera.max_optical_zoom_factor", 0), 6);

  const auto calls = hostplatform::propertySetCalls();
  // Refused calls are logged along with the successful ones, so all five attempts appear with
  // their results.
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].key, "persist.zelu.camera.max_optical_zoom_factor");
  EXPECT_EQ(calls[0].value, "6");
  EXPECT_EQ(calls[0].result, 0);
  EXPECT_EQ(calls[1].result, -1);

  for (int i = 0; i < 5000; ++i) property_set("vendor.loop", "1");
  EXPECT_EQ(hostplatform::propertySetCalls().size(), 4096u) << "only the latest calls are kept";
  // The five calls above plus 5000 from the loop; the count is not limited by the size of the log.
  EXPECT_EQ(hostplatform::propertySetCallCount(), 5005u);

  hostplatform::resetProperties();
  EXPECT_TRUE(hostplatform::propertySetCalls().empty());
  EXPECT_EQ(hostplatform::propertySetCallCount(), 0u);
  property_get("ro.zelu.os.version", value, "");
  EXPECT_STREQ(value, "ZeluOS 14") << "reset reseeds from the file";
  EXPECT_EQ(hostplatform::properties().count("ro.new.key"), 0u);
}

}  // namespace

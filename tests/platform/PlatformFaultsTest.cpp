// SPDX-License-Identifier: Apache-2.0
// The plug-in's platform calls numbered by call tag, and planned ones
// failing in the form asked for.
#include <cutils/properties.h>
#include <fcntl.h>
#include <hostplatform/CallTag.h>
#include <hostplatform/PlatformFaults.h>
#include <hostplatform/Properties.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "TempDevice.h"

namespace {

using hostplatform::PlatformCall;

// Tests the numbering of platform calls made under a call tag, and the planned failure of chosen
// ones. A test sets a tag, makes property or file calls, and then reads the recorded calls or the
// failed ones. A tag of 0 marks calls that are not the plug-in's, and these are neither numbered
// nor failed here. Tag, plan and log are shared state, so the destructor first returns the tag to
// 0 and then resets the rest.
class PlatformFaultsTest : public ::testing::Test {
 protected:
  PlatformFaultsTest() {
    hostplatform::resetPluginPlatformCalls();
    hostplatform::setProperty("tolp.test.value", "7");
  }
  ~PlatformFaultsTest() override {
    hostplatform::setCallTag(0);
    hostplatform::resetPluginPlatformCalls();
    hostplatform::clearProperty("tolp.test.value");
  }
  // The default of -1 differs from the stored 7, so a failed read can be told from a good one.
  static int32_t readValue() { return property_get_int32("tolp.test.value", -1); }
};

TEST_F(PlatformFaultsTest, OnlyTaggedCallsAreNumberedEachTagFromOne) {
  hostplatform::keepPluginPlatformCalls(true);
  readValue();  // the tool's own call: no tag
  EXPECT_EQ(hostplatform::pluginPlatformCallCount(), 0u);
  for (uint64_t tag : {5, 6}) {
    hostplatform::setCallTag(tag);
    readValue();
    readValue();
  }
  hostplatform::setCallTag(0);
  const auto calls = hostplatform::pluginPlatformCalls();
  ASSERT_EQ(calls.size(), 4u);
  // The ordinal runs on across tags while the index starts again at 1: the first read under tag 6
  // is ordinal 3 but index 1.
  const struct {
    uint64_t ordinal, call;
    uint32_t index;
  } expected[] = {{1, 5, 1}, {2, 5, 2}, {3, 6, 1}, {4, 6, 2}};
  for (size_t i = 0; i < calls.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(calls[i].ordinal, expected[i].ordinal);
    EXPECT_EQ(calls[i].call, expected[i].call);
    EXPECT_EQ(calls[i].index, expected[i].index);
    EXPECT_EQ(calls[i].kind, PlatformCall::PropertyRead);
    EXPECT_EQ(calls[i].site, "property read") << "one outermost call, though property_get_int32 uses property_get";
    EXPECT_EQ(calls[i].forms, 1);
  }
  EXPECT_EQ(hostplatform::pluginPlatformCallsByKind()[static_cast<size_t>(PlatformCall::PropertyRead)], 4u);
}

TEST_F(PlatformFaultsTest, OnlyThePlannedCallFailsAndOnlyInAFormItHas) {
  // Each plan entry is tag, index, form. The first fails the second call under tag 3; the second
  // asks for form 1 of a property read, which has only form 0, so nothing fails.
  hostplatform::planPlatformCallFailures({{3, 2, 0}, {4, 1, 1}});
  hostplatform::setCallTag(3);
  EXPECT_EQ(readValue(), 7);
  EXPECT_EQ(readValue(), -1) << "the property absent: the caller's default";
  EXPECT_EQ(readValue(), 7);
  hostplatform::setCallTag(4);
  EXPECT_EQ(readValue(), 7) << "a property read has one form only";
  hostplatform::setCallTag(0);
  const auto failed = hostplatform::failedPlatformCalls();
  ASSERT_EQ(failed.size(), 1u);
  EXPECT_EQ(failed[0].call, 3u);
  EXPECT_EQ(failed[0].index, 2u);
  EXPECT_EQ(failed[0].failedForm, 0);
}

TEST_F(PlatformFaultsTest, FileCallsFailInEachForm) {
  TempDevice device;
  device.write("/data/ten.txt", "0123456789");
  const std::string path = device.root() + "/data/ten.txt";
  const struct {
    int form;
    long result;
    int error;
  } reads[] = {{0, -1, EIO}, {1, -1, EINTR}, {2, 5, 0}};
  uint64_t tag = 10;
  for (const auto& c : reads) {
    SCOPED_TRACE(c.form);
    // Opened while the tag is still 0, so the open is not counted and the read below is call 1 of
    // its tag.
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    hostplatform::planPlatformCallFailures({{++tag, 1, c.form}});
    hostplatform::setCallTag(tag);
    char buf[10];
    errno = 0;
    EXPECT_EQ(::read(fd, buf, sizeof(buf)), c.result);
    if (c.result < 0) {
      EXPECT_EQ(errno, c.error);
    }
    // A failed read leaves the file position alone, so all 10 bytes follow; after the short read
    // only the other 5 remain.
    EXPECT_EQ(::read(fd, buf, sizeof(buf)), c.result < 0 ? 10 : 5) << "the next call goes on as usual";
    hostplatform::setCallTag(0);
    ::close(fd);
  }
  const int opens[] = {ENOENT, EIO, EINTR};
  for (int form = 0; form < 3; ++form) {
    // A fresh tag per form makes the open call number 1 again. All three forms return -1 and
    // differ only in errno, so there is no descriptor to close.
    hostplatform::planPlatformCallFailures({{++tag, 1, form}});
    hostplatform::setCallTag(tag);
    errno = 0;
    EXPECT_EQ(::open(path.c_str(), O_RDONLY), -1);
    EXPECT_EQ(errno, opens[form]);
    hostplatform::setCallTag(0);
  }
}

}  // namespace

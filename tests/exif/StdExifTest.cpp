// SPDX-License-Identifier: Apache-2.0
// The fields of the EXIF APP1 record that stage 10 fills, and nothing else.
#include <hostplatform/EventBoard.h>
#include <hostplatform/JsonResources.h>
#include <hostplatform/Properties.h>

#include <cstring>

#include "PluginFixture.h"
#include "TolpMeta.h"
#include "TolpStdExif.h"
#include "TolpTags.h"

namespace tolp {
namespace {

using NSCam::IMetadata;

// Checks the five record fields that updateCustomStdExif may write: exposure time, aperture
// number, focal length, GTR status and device name. The helpers for exposure and name are tested
// first on plain values. The fixture then fills the record with a byte pattern, so a write outside
// these fields shows up as a changed byte. The device name is written only if the app type event
// names a package from the policy list.
TEST(ExposureCut, WholeMicroseconds) {
  struct Case {
    uint32_t in, out;
  } cases[] = {{33333333, 33333000}, {65000, 65000}, {8386000, 8386000},        {999, 0}, {1000, 1000},
               {1999, 1000},         {0, 0},         {4294967295u, 4294967000u}};
  for (const Case& c : cases) EXPECT_EQ(stdexif::cutExposureTime(c.in), c.out) << c.in;
  // Multiples of 1000 must pass unchanged, which would catch a cut done with inexact
  // floating-point arithmetic. ASSERT ends the loop at the first failure instead of reporting
  // thousands.
  for (uint32_t t = 0; t <= 10000000; t += 1000) ASSERT_EQ(stdexif::cutExposureTime(t), t);
}

// Only the exact text "0" counts as unset, so "00" is a name. If all three are "0" there is no
// name, shown by a null pointer.
TEST(DeviceName, FirstPropertyThatIsNotZero) {
  EXPECT_STREQ(stdexif::deviceNameOf("Net", "Market", "Mark"), "Net");
  EXPECT_STREQ(stdexif::deviceNameOf("0", "Market", "Mark"), "Market");
  EXPECT_STREQ(stdexif::deviceNameOf("0", "0", "Mark"), "Mark");
  EXPECT_STREQ(stdexif::deviceNameOf("00", "0", "0"), "00");
  EXPECT_EQ(stdexif::deviceNameOf("0", "0", "0"), nullptr);
  char field[32];
  // The filler contains no terminator, so one found at index 31 was put there by the write. The 40
  // characters are cut to 31 to leave room for it.
  std::memset(field, 'z', sizeof(field));
  stdexif::writeDeviceName(field, "0123456789012345678901234567890123456789");
  EXPECT_EQ(std::string(field, 31), "0123456789012345678901234567890");
  EXPECT_EQ(field[31], '\0');
  stdexif::writeDeviceName(field, "ab");
  // The explicit length of 3 takes the terminator after "ab" into the comparison.
  EXPECT_EQ(std::string(field, 3), std::string("ab\0", 3));
  EXPECT_EQ(field[31], '\0');
}

class StdExifTest : public test::PluginTest {
 protected:
  void SetUp() override {
    test::PluginTest::SetUp();
    // Must come before the exposure time is set, as it overwrites the whole record.
    std::memset(&exif, 0xA5, sizeof(exif));
    exif.u4ExposureTime = 33333333;
    hostplatform::setPackagePolicy("isnon3rdCameraPkg", {"zeluCamera"});
  }
  // The record with the five fields cleared, to compare the platform's bytes.
  static exifAPP1Info_s platformBytes(exifAPP1Info_s r) {
    r.u4ExposureTime = r.u4FNumber = r.u4GtrStatus = 0;
    r.u2FocalLength35mm = 0;
    std::memset(r.strDeviceName, 0, sizeof(r.strDeviceName));
    return r;
  }
  TolpStdExif stdExif;
  exifAPP1Info_s exif;
};

TEST_F(StdExifTest, FillsTheFiveFieldsOnly) {
  const exifAPP1Info_s before = exif;
  IMetadata app;
  meta::set<int32_t>(&app, TAG_BOKEH_DOF_LEVEL, 14);
  meta::set<int32_t>(&app, TAG_GTR_STATUS, 3);
  // The length is stored in 16 bits, so 70000 wraps to 70000 - 65536 = 4464. The level 14 is
  // written as 140.
  stdExif.updateCustomStdExif(&exif, &app, nullptr, 70000);
  EXPECT_EQ(exif.u4FNumber, 140u);
  EXPECT_EQ(exif.u2FocalLength35mm, 70000 & 0xFFFF);
  EXPECT_EQ(exif.u4GtrStatus, 3u);
  EXPECT_EQ(exif.u4ExposureTime, 33333000u);
  EXPECT_EQ(std::memcmp(exif.strDeviceName, before.strDeviceName, 32), 0) << "no package answered";
  const exifAPP1Info_s a = platformBytes(exif), b = platformBytes(before);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
}

TEST_F(StdExifTest, DefaultsWithoutTags) {
  IMetadata app;
  // A recognisable old value, to tell a field left alone from one set to 0. The GTR status
  // differs: without its tag it is overwritten with 0.
  exif.u4FNumber = 77;
  meta::set<int32_t>(&app, TAG_BOKEH_DOF_LEVEL, 0);
  stdExif.updateCustomStdExif(&exif, &app, nullptr, 48);
  EXPECT_EQ(exif.u4FNumber, 77u) << "a level of 0 leaves the field";
  EXPECT_EQ(exif.u4GtrStatus, 0u);
  EXPECT_EQ(stdExif.getu4FNumber(nullptr), 0u);
  // Null metadata does not stop the update; the focal length is passed as an argument and still
  // written.
  stdExif.updateCustomStdExif(&exif, nullptr, nullptr, 48);
  EXPECT_EQ(exif.u2FocalLength35mm, 48);
  stdExif.updateCustomStdExif(nullptr, &app, nullptr, 48);
}

TEST_F(StdExifTest, DeviceNameOnlyForTheMakersApps) {
  const std::string market40 = "ZELU Phone Ultra Pro Max Edition 2026 XL";
  ASSERT_EQ(market40.size(), 40u);
  // "0" marks the first name as unset, so the 40-character market name is next in line and gets
  // cut to 31.
  hostplatform::setProperty("ro.zelu.internet.name", "0");
  hostplatform::setProperty("ro.zelu.market.name", market40);
  IMetadata app;

  hostplatform::seedEvent("APP_TYPE", "com.other.camera");
  exifAPP1Info_s other = exif;
  stdExif.updateCustomStdExif(&other, &app, nullptr, 0);
  EXPECT_EQ(std::memcmp(other.strDeviceName, exif.strDeviceName, 32), 0);

  // This name is in the policy list set in SetUp, while the one before it is not.
  hostplatform::seedEvent("APP_TYPE", "zeluCamera");
  stdExif.updateCustomStdExif(&exif, &app, nullptr, 0);
  EXPECT_EQ(std::string(exif.strDeviceName), market40.substr(0, 31));

  hostplatform::setProperty("ro.zelu.market.name", "0");
  hostplatform::setProperty("ro.zelu.camera.watermark", "0");
  // Replaces the name written above, so an unchanged field can be told from one written again.
  std::memset(exif.strDeviceName, 'q', 32);
  stdExif.updateCustomStdExif(&exif, &app, nullptr, 0);
  EXPECT_EQ(exif.strDeviceName[0], 'q') << "all three \"0\": unchanged";
}

}  // namespace
}  // namespace tolp

// SPDX-License-Identifier: Apache-2.0
// Which SFR data configuration file a device reads, and the loaders on a
// whole device tree.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <hostplatform/DeviceRoot.h>
#include <hostplatform/Properties.h>

#include <chrono>

#include "ConfigTestSupport.h"
#include "HALConfigParser.h"

namespace {

using configtest::kError;
using configtest::kInfo;
using configtest::kWarning;
using configtest::LogCapture;
using configtest::Message;
using configtest::TempDir;

// Checks how the configuration loaders find their files under a device root and what they log when
// they cannot read them. A table first exercises the pure path choice, which needs no files. The
// fixture then points the global device root at a scratch folder, and its tests plant files, set
// the board property and call load(), which returns the result, values and log lines together. The
// root and the properties are process-wide, so the fixture resets them around each test.
constexpr const char* kSfrFn = "loadSFRdataConfig";
// Written without a leading slash, which is also how the SFR loader's messages show it. The HAL
// loader's messages show its path with one.
constexpr const char* kGeneric = "odm/etc/camera/xmlfiles/SFRDataConfig.xml";
constexpr const char* kBoardProperty = "ro.boot.zelu.hardware.pcb.detect";

// The generic file wins whenever it exists, and the board name is then not even examined.
// Otherwise the name becomes a file name prefix, unless it is "unknown" or is refused, and both of
// those lead back to the generic path.
TEST(SFRDataConfigChoice, PathTable) {
  struct Case {
    bool genericExists;
    std::string board;
    std::string path;
    bool warns;
  };
  // Length alone is no reason to refuse a name: 300 plain letters still go into the path
  // unchanged.
  const std::string longBoard(300, 'b');
  // The accepted names show letters, digits, '-', '_' and a single '.'. Slashes, backslashes,
  // spaces, line breaks, ".." anywhere and the empty name are refused. The comparison with
  // "unknown" is case-sensitive, so "Unknown" is an ordinary board name with its own file.
  const std::vector<Case> cases = {
      {true, "B1", kGeneric, false},
      {false, "unknown", kGeneric, false},
      {false, "B1", "odm/etc/camera/xmlfiles/B1_SFRDataConfig.xml", false},
      {false, "EVT-2.1_a", "odm/etc/camera/xmlfiles/EVT-2.1_a_SFRDataConfig.xml", false},
      {false, "Unknown", "odm/etc/camera/xmlfiles/Unknown_SFRDataConfig.xml", false},
      {false, longBoard, "odm/etc/camera/xmlfiles/" + longBoard + "_SFRDataConfig.xml", false},
      {false, "../../etc/x", kGeneric, true},
      {false, "a/b", kGeneric, true},
      {false, "/etc/x", kGeneric, true},
      {false, "x y", kGeneric, true},
      {false, "..", kGeneric, true},
      {false, "a..b", kGeneric, true},
      {false, "a\\b", kGeneric, true},
      {false, "b\n1", kGeneric, true},
      {false, "", kGeneric, true},
      {true, "../../etc/x", kGeneric, false},  // not used, so not reported
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("board '" + c.board + "' generic " + (c.genericExists ? "present" : "absent"));
    LogCapture log;
    EXPECT_EQ(tolp::halconfig::chooseSFRDataConfigPath(c.genericExists, c.board), c.path);
    // The whole list is compared, so a warning in a case that should be silent fails as well as a
    // missing one.
    const std::vector<Message> expected =
        c.warns ? std::vector<Message>{{kWarning, "ignoring unsafe board name " + c.board}} : std::vector<Message>{};
    EXPECT_EQ(log.take(kSfrFn), expected);
  }
}

// A scratch device tree as the device root, with the board property set.
class DeviceTree : public ::testing::Test {
 protected:
  void SetUp() override {
    hostplatform::setDeviceRoot(dir_.root());
    // Clears the board property as well, so a test that sets none does not see the value of
    // another test.
    hostplatform::resetProperties();
  }
  void TearDown() override {
    hostplatform::resetDeviceRoot();
    hostplatform::resetProperties();
  }

  // The value is pasted into the XML without escaping. Giving each planted file a different value
  // lets a test tell from Loaded::whole which file was read.
  void putSfr(const std::string& relPath, const std::string& whole) {
    dir_.write(relPath, "<SFRDataConfig><WholeSFRCalculation value=\"" + whole + "\"/></SFRDataConfig>");
  }

  struct Loaded {
    bool ok;
    std::vector<int32_t> whole;
    std::vector<Message> messages;
  };
  // Runs the loader under its own log capture and drops the action rules. The capture discards
  // pending lines when it starts and switches capturing off when it ends, so a caller with a
  // capture of its own must take its messages before calling this.
  Loaded load() {
    Loaded l;
    tolp::ActionRulesMap actions;
    LogCapture log;
    l.ok = tolp::halconfig::loadSFRDataConfigInto(actions, l.whole);
    l.messages = log.take(kSfrFn);
    return l;
  }

  // GoogleTest builds a new fixture object for each test, so each one starts with an empty folder.
  // It is removed after TearDown has already moved the device root away from it.
  TempDir dir_;
};

TEST_F(DeviceTree, BoardFileIsTheFallback) {
  putSfr("odm/etc/camera/xmlfiles/B1_SFRDataConfig.xml", "1,2");
  hostplatform::setProperty(kBoardProperty, "B1");
  const Loaded l = load();
  EXPECT_TRUE(l.ok);
  EXPECT_EQ(l.whole, std::vector<int32_t>({1, 2}));
  EXPECT_TRUE(l.messages.empty());
}

// Both files are present and the board name is valid, so the 9 can only come from the generic
// file.
TEST_F(DeviceTree, GenericFileWins) {
  putSfr("odm/etc/camera/xmlfiles/B1_SFRDataConfig.xml", "1,2");
  putSfr(kGeneric, "9");
  hostplatform::setProperty(kBoardProperty, "B1");
  EXPECT_EQ(load().whole, std::vector<int32_t>({9}));
}

// No board property is set here. The planted "unknown_" file must be ignored, and the single
// message shows that the default name does not cause a warning.
TEST_F(DeviceTree, DefaultBoardTriesTheGenericName) {
  putSfr("odm/etc/camera/xmlfiles/unknown_SFRDataConfig.xml", "1");
  const Loaded l = load();
  EXPECT_FALSE(l.ok);
  EXPECT_TRUE(l.whole.empty());
  ASSERT_EQ(l.messages.size(), 1u);
  EXPECT_EQ(l.messages[0].priority, kError);
  EXPECT_THAT(l.messages[0].text,
              ::testing::StartsWith(std::string("failed to load ") + kGeneric + ": No such file or directory"));
}

TEST_F(DeviceTree, HostileBoardNameNeverReachesAFile) {
  // Files planted where each hostile value would lead.
  const std::vector<std::pair<std::string, std::string>> hostile = {
      {"../../etc/x", "odm/etc/x_SFRDataConfig.xml"},
      {"a/b", "odm/etc/camera/xmlfiles/a/b_SFRDataConfig.xml"},
      {"x y", "odm/etc/camera/xmlfiles/x y_SFRDataConfig.xml"},
  };
  for (const auto& [board, planted] : hostile) {
    SCOPED_TRACE(board);
    putSfr(planted, "666");
    hostplatform::setProperty(kBoardProperty, board);
    const Loaded l = load();
    EXPECT_FALSE(l.ok);
    EXPECT_TRUE(l.whole.empty());
    // Two messages in this order: the refused name, then the failed load of the generic file,
    // which does not exist in this tree.
    ASSERT_EQ(l.messages.size(), 2u);
    EXPECT_EQ(l.messages[0], (Message{kWarning, "ignoring unsafe board name " + board}));
    EXPECT_THAT(l.messages[1].text, ::testing::StartsWith(std::string("failed to load ") + kGeneric + ": "));
  }
}

TEST_F(DeviceTree, HALCameraConfigIsReadFromTheDeviceRoot) {
  // Shared by both loads: the first one fails, and the second must then fill the same map.
  tolp::UiZoomRatioMap out;
  {
    LogCapture log;
    EXPECT_FALSE(tolp::halconfig::loadHALCameraConfigInto(out));
    const auto messages = log.take("loadHALCameraConfig");
    // The loader logs its own name at info level before it tries the file, so the error comes
    // second.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], (Message{kInfo, "loadHALCameraConfig"}));
    EXPECT_THAT(messages[1].text,
                ::testing::StartsWith("failed to load /odm/etc/camera/HALCameraConfig.xml: No such file or directory"));
  }
  dir_.write("odm/etc/camera/HALCameraConfig.xml",
             "<c><UI_ZOOMRATIO_PAIRS><defaultConfig><ITEM><SENSOR_WORK_TYPE value=\"SENSOR_WORK_TYPE_TELE\"/>"
             "<UI_ZOOMRATIO value=\"3.0\"/></ITEM></defaultConfig></UI_ZOOMRATIO_PAIRS></c>");
  EXPECT_TRUE(tolp::halconfig::loadHALCameraConfigInto(out));
  EXPECT_EQ(out, (tolp::UiZoomRatioMap{{"SENSOR_WORK_TYPE_TELE", {"3.0"}}}));
}

}  // namespace

// Both configuration files on the device replaced by things that are not
// files: each loader refuses at once, with the reason, and leaves its
// containers empty (the plug-in then runs without UI zoom ratios and SFR
// rules, as with a missing file).
TEST_F(DeviceTree, FilesThatAreNotFilesAreRefusedAtOnce) {
  const std::vector<std::pair<std::string, std::string>> kinds = {
      {"fifo", "not a regular file (a FIFO)"},
      {"zero", "not a regular file (a character device)"},
      {"folder", "not a regular file (a folder)"},
  };
  for (const auto& [kind, reason] : kinds) {
    SCOPED_TRACE(kind);
    for (const char* file : {"odm/etc/camera/HALCameraConfig.xml", kGeneric}) {
      // These helpers remove whatever is at the path first, which lets each round replace the
      // previous round's FIFO, link or folder under the same name.
      if (kind == "fifo") dir_.fifo(file);
      if (kind == "zero") dir_.link(file, "/dev/zero");
      if (kind == "folder") dir_.folder(file);
    }
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero never reaches an end.
    // The time covers both loaders, but it is only checked once they have returned.
    const auto start = std::chrono::steady_clock::now();
    tolp::UiZoomRatioMap zoom;
    LogCapture log;
    EXPECT_FALSE(tolp::halconfig::loadHALCameraConfigInto(zoom));
    // Must come before load(), whose own log capture would throw these lines away.
    const auto hal = log.take("loadHALCameraConfig");
    const Loaded sfr = load();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_TRUE(zoom.empty());
    ASSERT_EQ(hal.size(), 2u);
    EXPECT_EQ(hal[1], (Message{kError, "failed to load /odm/etc/camera/HALCameraConfig.xml: " + reason}));
    EXPECT_FALSE(sfr.ok);
    EXPECT_TRUE(sfr.whole.empty());
    EXPECT_EQ(sfr.messages,
              (std::vector<Message>{{kError, std::string("failed to load ") + kGeneric + ": " + reason}}));
  }
}

// SPDX-License-Identifier: Apache-2.0
// Reading Android's camera dumps and the scenarios made from them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "DumpParser.h"
#include "Import.h"
#include "MetaFormat.h"
#include "Scenario.h"

namespace tolphost {
namespace {

// Runs camera dump text through parseDump and checks the entries, streams, events and warnings it
// yields. Most tests then turn the dump into scenario JSON with importedScenario and read that
// back with parseScenario, so the writer and the reader have to agree. Values are compared in
// printed form, which checks type, count and contents together. Malformed text has to throw a
// DumpError naming its line, while entries that are readable but unusable are dropped with a
// warning.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The pieces are joined as adjacent string literals, so TOLP_SESSIONS_DIR has to be defined as a
// quoted literal.
const std::string kPhoneDump = TOLP_SESSIONS_DIR "/../dumps/phone-dumpsys.txt";

// Returns a pointer into the camera's own list, valid as long as the Dump lives, or null when the
// id was not kept. The null is what the checks for skipped entries rely on.
const DumpEntry* entry(const DumpCamera& c, uint32_t id) {
  for (const DumpEntry& e : c.entries)
    if (e.id == id) return &e;
  return nullptr;
}

// The scenario imported from a dump, read back as tolp-host reads it.
Scenario imported(const Dump& dump) {
  // Warnings from writing the scenario are dropped here; a test that needs them calls
  // importedScenario itself.
  std::vector<std::string> warnings;
  return parseScenario(importedScenario(dump, "test.txt", warnings), "imported.json");
}

TEST(DumpImport, AFullStaticDumpWithVendorTags) {
  const Dump dump = parseDump(readFile(kPhoneDump));
  // ASSERT rather than EXPECT, because the lines below index both cameras and would read past the
  // end of a shorter list.
  ASSERT_EQ(dump.cameras.size(), 2u);
  const DumpCamera& back = dump.cameras[0];
  EXPECT_EQ(back.id, 0);
  EXPECT_EQ(back.entries.size(), 16u);
  EXPECT_EQ(dump.cameras[1].entries.size(), 3u);
  // Every type, rows of each width, enum names, key lists with names.
  EXPECT_EQ(entry(back, 0x00080005)->values.text(), "1");                              // [BACK ]
  EXPECT_EQ(entry(back, 0x00010014)->values.text(), "15 30 30 30 15 60 60 60");        // two int32 rows
  EXPECT_EQ(entry(back, 0x00010016)->values.text(), "1/6");                            // rational
  // size() counts values, not printed rows.
  EXPECT_EQ(entry(back, 0x000e0007)->values.size(), 9u);                               // five rational rows
  EXPECT_EQ(entry(back, 0x000f0003)->values.text(), "100000 32000000000");             // int64
  EXPECT_EQ(entry(back, 0x00070000)->values.text(), "37.421999 -122.0840575 10");      // double
  // Nine significant digits are enough to restore a float exactly, so the text carries 5.42000008
  // and not a rounded 5.42.
  EXPECT_EQ(entry(back, 0x00090002)->values.text(), "5.42000008");                     // float
  EXPECT_EQ(entry(back, 0x000c000d)->values.text(), "65536 65539 524292");             // names dropped
  EXPECT_EQ(entry(back, 0x000d000a)->values.text(), "33 4000 3000 0 34 1920 1080 0");  // OUTPUT
  EXPECT_NE(entry(back, 0x8fff0001), nullptr);                                         // unknown tag, by id
  EXPECT_EQ(entry(back, 0x000c000c), nullptr);                                         // cut: skipped
  EXPECT_EQ(entry(back, 0x80ee0002), nullptr);                                         // unknown type: skipped
  // Each of the two skipped entries leaves one warning, in dump order, and reading carries on
  // after it.
  ASSERT_EQ(dump.warnings.size(), 2u);
  EXPECT_NE(dump.warnings[0].find("android.request.availableCapabilities (0x000c000c): 16 of 20 values printed "
                                  "(cut by the dump)"),
            std::string::npos);
  EXPECT_NE(dump.warnings[1].find("com.example.feature.oddTag"), std::string::npos);
  ASSERT_EQ(dump.vendorTags.size(), 3u);
  EXPECT_EQ(dump.vendorTags[1].section, "com.example.feature");
  EXPECT_EQ(dump.vendorTags[1].name, "sceneScore");
  EXPECT_EQ(dump.vendorTags[1].type, AndroidType::Float);

  // The scenario: one camera each, every entry under its name, vendor tags declared.
  const Scenario s = imported(dump);
  ASSERT_EQ(s.cameras.size(), 2u);
  const NSCam::IMetadata& meta = s.cameras[0].staticMeta.meta;
  // The same 16 as the parsed entries of the back camera: nothing is lost between the dump and the
  // scenario.
  EXPECT_EQ(meta.count(), 16u);
  // Android's active array already is x, y, width, height, so the four numbers become one rect
  // unchanged, unlike the face rectangles, which are given as corners.
  EXPECT_EQ(formatEntry(meta.entryFor(tolp::TAG_SENSOR_ACTIVE_ARRAY_REGION)), "rect[1] (8,16,4000,3000)");
  EXPECT_EQ(formatEntry(meta.entryFor(0x00010016)), "rational[1] 1/6");
  EXPECT_EQ(formatEntry(meta.entryFor(0x000f0003)), "i64[2] 100000 32000000000");
  EXPECT_EQ(formatEntry(meta.entryFor(0x80ee0000)), "i32[1] 3");
  EXPECT_EQ(formatEntry(meta.entryFor(0x8fff0001)), "i32[2] 7 8");
  EXPECT_EQ(formatEntry(meta.entryFor(tolp::ZELU_SENSOR_WORK_TYPE)), "u8[1] 1");
  ASSERT_EQ(s.vendorTags.size(), 2u);  // the two the scenario writes by name
  EXPECT_EQ(s.vendorTags[0].name, "featureMode");

  // CRLF line ends read the same.
  std::string crlf;
  // Both arms of the conditional must have one type, hence a string even for a single character.
  for (char c : readFile(kPhoneDump)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // The list form covers what was parsed from the dump in one text, so a stray carriage return
  // kept in a name or value would show.
  EXPECT_EQ(importedList(parseDump(crlf)), importedList(dump));
}

TEST(DumpImport, AnOpenDeviceAndItsTagMonitorLog) {
  const Dump dump = parseDump(readFile(kPhoneDump));
  const Scenario s = imported(dump);
  ASSERT_TRUE(s.config.present);
  ASSERT_EQ(s.config.streams.size(), 3u);
  EXPECT_EQ(s.config.streams[1].format, 0x21);
  EXPECT_EQ(s.config.streams[1].physicalCameraId, 2);
  EXPECT_EQ(s.config.streams[2].direction, 1);
  EXPECT_EQ(s.config.streams[0].dataSpace, 0x8c20000);
  ASSERT_EQ(s.platform.events.size(), 2u);
  EXPECT_EQ(s.platform.events[0], (std::pair<std::string, std::string>("APP_TYPE", "com.example.camera")));
  EXPECT_EQ(s.platform.events[1].first, "APP_NAME");

  // Frames 100 to 103, 101 printing nothing; values carried forward.
  ASSERT_EQ(s.requests.size(), 4u);
  // Index r stands for frame 100 + r, so app(2, tag) reads frame 102. formatEntry prints "empty"
  // for a tag that is not set.
  const auto app = [&](size_t r, uint32_t tag) { return formatEntry(s.requests[r].app.meta.entryFor(tag)); };
  EXPECT_EQ(s.requests[0].frame, 100u);
  EXPECT_EQ(s.requests[3].frame, 103u);
  EXPECT_EQ(app(0, tolp::ANDROID_CONTROL_ZOOM_RATIO), "float[1] 1");
  // Frame 101 has no lines in the log but still gets a request, with the zoom of frame 100; frame
  // 102 then changes it to 2.
  EXPECT_EQ(app(1, tolp::ANDROID_CONTROL_ZOOM_RATIO), "float[1] 1");
  EXPECT_EQ(app(2, tolp::ANDROID_CONTROL_ZOOM_RATIO), "float[1] 2");
  EXPECT_EQ(app(1, 0x00010007), "u8[1] CONTINUOUS_PICTURE (4)");  // afMode until its removal
  EXPECT_EQ(app(2, 0x00010007), "empty");
  // The dump prints value names with no separator. Taking the short name ON first would leave
  // "_AUTO_FLASHOFF", which starts no name, so the longer ON_AUTO_FLASH has to win before OFF is
  // read.
  EXPECT_EQ(app(3, 0x00010003), "u8[2] ON_AUTO_FLASH (2) OFF (0)");  // "[ON_AUTO_FLASHOFF]"
  EXPECT_EQ(app(0, tolp::MTK_CONTROL_AE_TARGET_FPS_RANGE), "i32[2] 30 30");
  // The physical camera's settings, and one last result per camera with results.
  ASSERT_EQ(s.requests[1].physicalApp.size(), 1u);
  EXPECT_EQ(s.requests[1].physicalApp[0].first, 2);
  EXPECT_EQ(formatEntry(s.requests[1].physicalApp[0].second.entryFor(0x00080002)), "float[1] 5.42");
  ASSERT_EQ(s.requests[2].results.size(), 2u);
  const ResultPart& logical = s.requests[2].results[0];
  // -1 marks the logical camera's part; the second part below carries the physical id 2.
  EXPECT_EQ(*logical.camId, -1);
  EXPECT_EQ(logical.appIsLast, 1);
  // Corners become a size by subtraction: 10 20 110 220 gives (10,20,100,200).
  EXPECT_EQ(formatEntry(logical.app.meta.entryFor(tolp::ANDROID_STATISTICS_FACE_RECTANGLES)),
            "rect[3] (10,20,100,200) (30,40,100,200) (50,60,100,200)");  // continuation row, corners converted
  EXPECT_EQ(formatEntry(logical.app.meta.entryFor(0x80ee0001)), "float[1] 0.75");
  // The face detect mode is gone again one frame later, so a result must not keep showing it.
  EXPECT_EQ(formatEntry(s.requests[3].results[0].app.meta.entryFor(tolp::ANDROID_STATISTICS_FACE_DETECT_MODE)),
            "empty");
  EXPECT_EQ(*s.requests[2].results[1].camId, 2);
  EXPECT_EQ(formatEntry(s.requests[2].results[1].app.meta.entryFor(0x000e0000)), "i64[1] 33333333");
}

TEST(DumpImport, ListPrintsTheThreeLineForms) {
  const std::string dump =
      "== Camera 0 static information: ==\n"
      "  Dumping camera metadata array: 2 / 2 entries, 0 / 0 bytes of extra data.\n"
      "  Version: 1, Flags: 00000000\n"
      "  android.lens.facing (80005): byte[1]\n"
      "    [FRONT ]\n"
      "  android.sensor.baseGainFactor (e000b): rational[1]\n"
      "    [(3 / 2) ]\n"
      "== Camera device 0 dynamic info: ==\n"
      "  Stream[0]: Output\n"
      "    Dims: 640 x 480, format 0x23, dataspace 0x0\n"
      "    Physical camera id: 4\n"
      "f7:100ns:  4            REQ:android.control.aeMode: [OFFON]\n"
      "f7:100ns:                             RES:android.control.aeMode: (Removed)\n";
  // Fields are separated by tabs. Ids are padded to eight digits, names become numbers ("OFFON" is
  // 0 1), and the timestamp is not listed. The camera column of an event holds the physical id, 4
  // here, or "-" when the line has none.
  EXPECT_EQ(importedList(parseDump(dump)),
            "entry\t0\tandroid.lens.facing\t0x00080005\tbyte[1]\t0\n"
            "entry\t0\tandroid.sensor.baseGainFactor\t0x000e000b\trational[1]\t3/2\n"
            "stream\t0\t0\toutput\t640x480\t0x23\t4\n"
            "event\t7\tREQ\t4\tandroid.control.aeMode\t0 1\n"
            "event\t7\tRES\t-\tandroid.control.aeMode\t(removed)\n");
}

TEST(DumpImport, UnreadableLinesAreErrorsWithTheirNumber) {
  const std::string array =
      "== Camera 0 information: ==\n"
      "  Dumping camera metadata array: 1 / 1 entries, 0 / 0 bytes of extra data.\n";
  // The expected line is where the fault belongs. A bad value names the value's own line, 4, but a
  // wrong number of values names the entry's line, 3, and an array with missing entries names its
  // header line, 2.
  const struct {
    std::string dump;
    size_t line;
    // A part of the message; the line prefix is checked separately.
    const char* message;
  } cases[] = {
      {array + "  android.lens.facing (80005) byte[1]\n", 3, "not an entry"},
      {array + "  android.lens.facing (80005): byte[1]\n    [SIDEWAYS ]\n", 4,
       "\"SIDEWAYS\" is not a value name of android.lens.facing (FRONT, BACK, EXTERNAL)"},
      {array + "  android.lens.facing (80005): byte[1]\n    [1 0 ]\n", 3, "prints 2 values for a count of 1"},
      {array + "  android.lens.facing (80006): byte[1]\n", 3, "is 0x00080005 in Android's tag table"},
      {array + "  android.lens.facing (80005): int32[1]\n", 3, "is byte in Android's tag table"},
      {array + "  android.sensor.baseGainFactor (e000b): rational[1]\n    [(3 : 2) ]\n", 4, "not a rational"},
      {array + "  android.lens.facing (80005): short[1]\n", 3, "unknown item type \"short\""},
      {array + "  android.lens.facing (80005): byte[1]\n    [256 ]\n", 4, "256 is not a byte"},
      {array + "  android.sensor.orientation (e000e): int32[1]\n    [2147483648 ]\n", 4, "does not fit 32 bits"},
      {array + "== Other: ==\n", 2, "the array holds 1 entries, the dump prints 0"},
      {"== Camera 0 information: ==\n  Dumping camera metadata array: 2 / 2 entries\n"
       "  android.lens.facing (80005): byte[1]\n    [1 ]\n  android.lens.facing (80005): byte[1]\n    [0 ]\n",
       5, "is dumped twice, first at line 3"},
      {"== Camera x information: ==\n", 1, "a camera id must be a number"},
      {"== Vendor tags: ==\n  0x80000000 (a) with type 1 defined in section s\n", 2, "not a vendor tag"},
      {"== Camera device 0 dynamic info: ==\n  Stream[0]: Sideways\n", 2, "\"Stream[<n>]: Output\""},
      {"== Camera device 0 dynamic info: ==\n  Dims: 1 x 1, format 0x1, dataspace 0x0\n", 2, "before any"},
      {"== Camera device 0 dynamic info: ==\n  Stream[0]: Output\n  Dims: 1 by 1\n", 3, "expected \"Dims:"},
      {"== Camera device 0 dynamic info: ==\n  Operation mode: NORMAL\n", 2, "Operation mode: NAME (number)"},
      {"f1:2ns:  2 REQ android.control.aeMode: [ON]\n", 1, "expected REQ: or RES:"},
      {"f1:2ns: REQ:android.control.aeMode: [ON\n", 1, "expected values as \"[...]\""},
      {"f1:2ns: REQ:android.control.zoomRatio: [1.0 ]\n   [x ]\n", 2, "not a number"},
      {"  output stream ids: 1\n", 1, "before any monitored event"},
  };
  // ADD_FAILURE and EXPECT do not leave the loop, so one wrong case does not hide the ones after
  // it; the trace shows which dump text was being read.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dump);
    try {
      parseDump(c.dump);
      ADD_FAILURE() << "accepted";
    } catch (const DumpError& e) {
      EXPECT_EQ(e.line(), c.line) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      // rfind with position 0 can match at the very start alone, so 0 means the message begins
      // with the line prefix.
      EXPECT_EQ(std::string(e.what()).rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << e.what();
    }
  }
}

// Read, but not writable as the scenario writes them: skipped with a warning.
TEST(DumpImport, ValuesTheScenarioCannotHoldAreSkippedWithAWarning) {
  // Both entries are well formed as dump text. They fail later, when the scenario is written: JSON
  // has no NaN, and three integers do not make a rectangle of four corners.
  const Dump dump = parseDump(
      "== Camera 0 information: ==\n"
      "  Dumping camera metadata array: 2 / 2 entries\n"
      "  android.lens.info.availableFocalLengths (90002): float[1]\n"
      "    [nan ]\n"
      "  android.statistics.faceRectangles (110006): int32[3]\n"
      "    [1 2 3 ]\n");
  std::vector<std::string> warnings;
  // Called directly instead of through imported(), which would drop the warnings.
  const Scenario s = parseScenario(importedScenario(dump, "test.txt", warnings), "imported.json");
  // Both entries are left out, yet the camera itself stays in the scenario.
  EXPECT_EQ(s.cameras[0].staticMeta.meta.count(), 0u);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_NE(warnings[0].find("line 3: android.lens.info.availableFocalLengths (0x00090002): a NaN"), std::string::npos)
      << warnings[0];
  EXPECT_NE(warnings[1].find("3 values are not groups of four: skipped"), std::string::npos) << warnings[1];
}

// `watch dump` prints the event lines alone, without the leading blanks; tags
// it cannot type are skipped with a warning.
TEST(DumpImport, AWatchDumpOnItsOwn) {
  const Dump dump = parseDump(
      "f10:1ns:               REQ:android.control.zoomRatio: [1.50000000 ]\n"
      "f10:1ns:               REQ:org.unknown.tag: [1 ]\n"
      "f12:9ns:               REQ:android.control.zoomRatio: [3.00000000 ]\n"
      "  output stream ids: 0 1\n"
      "  input stream id: 3\n");
  // Three events are printed and two kept. The unknown tag has no type from a table or a
  // declaration, so its value cannot be read.
  ASSERT_EQ(dump.events.size(), 2u);
  ASSERT_EQ(dump.warnings.size(), 1u);
  EXPECT_NE(dump.warnings[0].find("org.unknown.tag"), std::string::npos);
  ASSERT_EQ(dump.streamIds.size(), 1u);
  // Stream id lines carry no frame of their own and belong to the event printed before them, here
  // f12. That is why such a line with no event above it is an error.
  EXPECT_EQ(dump.streamIds[0].frame, 12u);
  EXPECT_EQ(dump.streamIds[0].outputIds, (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(*dump.streamIds[0].inputId, 3);
  const Scenario s = imported(dump);
  // Frames 10, 11 and 12: the log has nothing for 11, so it is filled in and carries the zoom of
  // 1.5 from frame 10.
  ASSERT_EQ(s.requests.size(), 3u);
  EXPECT_EQ(formatEntry(s.requests[1].app.meta.entryFor(tolp::ANDROID_CONTROL_ZOOM_RATIO)), "float[1] 1.5");
  EXPECT_TRUE(s.requests[0].results.empty());  // no results in the log
}

}  // namespace
}  // namespace tolphost

// SPDX-License-Identifier: Apache-2.0
// AWB capture, AISA dumps, custom EXIF enable and the two capture blobs,
// through the post-processing component on the stand-ins.
#include <hostplatform/DumpDirectory.h>
#include <hostplatform/EventBoard.h>
#include <hostplatform/ImageBuffers.h>
#include <hostplatform/JsonResources.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../platform/TempDevice.h"
#include "PluginFixture.h"
#include "TolpMeta.h"
#include "TolpTags.h"

namespace tolp {
namespace {

using NSCam::IMetadata;

IMetadata bytesMeta(uint32_t tag, const std::vector<uint8_t>& bytes, IMetadata m = {}) {
  meta::setAll(&m, tag, bytes);
  return m;
}

// Counts up from first, so a byte's value tells its position; the cast wraps after 255, which long
// lists rely on.
std::vector<uint8_t> iota(size_t n, uint8_t first) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + i);
  return v;
}

// The plugin and the log capture come from PluginTest; pp() reaches through the plugin to the
// component, so tests call its stages directly instead of running a whole request.
class CaptureStagesTest : public test::PluginTest {
 protected:
  TolpPostProc& pp() { return TolpPlatformAccess::pp(*plugin); }
  // A request of camera 2 with AWB feedback and an app result holding a
  // 10-byte debug block.
  IMetadata awbRequest(size_t feedback) {
    IMetadata app;
    meta::set<int32_t>(&app, TAG_AWB_FEEDBACK_ENABLE, 1);
    // 0xEE does not occur in the debug block's bytes 0 to 9, so merged bytes stand out from kept
    // ones.
    meta::setAll(&app, ZELU_FEEDBACK_AWBDEBUGEXIF, std::vector<uint8_t>(feedback, 0xEE));
    // The debug block sits one level down, inside metadata stored under the app result tag, so a
    // test has to unwrap that result to see the block.
    meta::set(&app, MTK_POSTPROC_APP_RESULT, bytesMeta(MTK_HALCORE_CUSTOM_DEBUG_EXIF_INFO, iota(10, 0)));
    return app;
  }
};

TEST_F(CaptureStagesTest, AwbFeedbackMergesIntoAppResultAndHal) {
  IMetadata app = awbRequest(3), hal;
  pp().updateZeluAWBCapture(7, &app, &hal, 2);
  // Byte 0 of the block is kept, the 3 feedback bytes land at 1 to 3, and bytes 4 to 9 keep their
  // old values.
  const std::vector<uint8_t> expected = {0, 0xEE, 0xEE, 0xEE, 4, 5, 6, 7, 8, 9};
  EXPECT_EQ(meta::getAll<uint8_t>(&hal, MTK_HALCORE_CUSTOM_DEBUG_EXIF_INFO), expected);
  // Fetches the nested metadata from the app again: the merge counts here only if the changed
  // result was stored back under its tag.
  const IMetadata result = meta::get(&app, MTK_POSTPROC_APP_RESULT, IMetadata());
  EXPECT_EQ(meta::getAll<uint8_t>(&result, MTK_HALCORE_CUSTOM_DEBUG_EXIF_INFO), expected);
}

TEST_F(CaptureStagesTest, AwbMergeConditionsAndNullPointers) {
  {  // another camera: nothing at all
    IMetadata app = awbRequest(3), hal;
    // Taken once the request is complete, so the comparison below catches a changed value as well
    // as an added tag.
    const IMetadata before = app;
    pp().updateZeluAWBCapture(7, &app, &hal, 0);
    EXPECT_EQ(app, before);
    EXPECT_TRUE(hal.isEmpty());
  }
  {  // feedback switched off
    IMetadata app = awbRequest(3), hal;
    // The camera stays 2, which leaves the enable tag as the one reason to do nothing.
    meta::set<int32_t>(&app, TAG_AWB_FEEDBACK_ENABLE, 0);
    const IMetadata before = app;
    pp().updateZeluAWBCapture(7, &app, &hal, 2);
    EXPECT_EQ(app, before);
  }
  {  // a longer feedback stops at the block's end; no HAL metadata
    // 40 feedback bytes meet a 10-byte block: starting at byte 1, 9 of them fit and the other 31
    // are dropped.
    IMetadata app = awbRequest(40);
    pp().updateZeluAWBCapture(7, &app, nullptr, 2);
    const IMetadata result = meta::get(&app, MTK_POSTPROC_APP_RESULT, IMetadata());
    const auto block = meta::getAll<uint8_t>(&result, MTK_HALCORE_CUSTOM_DEBUG_EXIF_INFO);
    ASSERT_EQ(block.size(), 10u);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[9], 0xEE);
  }
  {  // empty debug block: logged, app result still rewritten unchanged
    IMetadata app = awbRequest(3), hal;
    // An empty result has no debug block to merge into, though the feedback itself is still there.
    meta::set(&app, MTK_POSTPROC_APP_RESULT, IMetadata());
    pp().updateZeluAWBCapture(7, &app, &hal, 2);
    EXPECT_TRUE(log->androidHas("MTK_HALCORE_CUSTOM_DEBUG_EXIF_INFO is null!"));
    EXPECT_TRUE(meta::has(&app, MTK_POSTPROC_APP_RESULT));
    EXPECT_TRUE(hal.isEmpty());
  }
  // Nothing to compare here: with the matching camera and both pointers null, the call just has to
  // return.
  pp().updateZeluAWBCapture(7, nullptr, nullptr, 2);
}

TEST_F(CaptureStagesTest, FrameCountersShowMinusOneWhenShort) {
  // The old capture must be gone before the new one is built; a plain assignment would construct
  // the second while the first was still alive.
  log.reset();
  log = std::make_unique<test::LogCapture>(hostplatform::ULogSettings{5, 0xffffffff, 1});
  IMetadata app = awbRequest(3), hal;
  pp().updateZeluAWBCapture(7, &app, &hal, 2);
  const auto lines = log->android();
  // Matches part of a line, so prefixes added around the message do not matter.
  auto has = [&](const std::string& t) {
    for (const auto& l : lines)
      if (l.text.find(t) != std::string::npos) return true;
    return false;
  };
  // Lists too short to hold a frame counter report -1 for it, while the entry counts remain the
  // real ones: 3 for the feedback and 10 for the block.
  EXPECT_TRUE(has("ZELU_FEEDBACK_AWBDEBUGEXIF: entry count(3), get framecnt(-1)."));
  EXPECT_TRUE(has("MTK_HALCORE_CUSTOM_DEBUG_EXIF_INFO: entry count(10), update framecnt(-1)."));
  EXPECT_TRUE(has("push MTK_POSTPROC_APP_RESULT"));
}

// ---- AISA dumps under a throw-away device root ----

class AisaDumpTest : public CaptureStagesTest {
 protected:
  // The base set-up runs first, then the device root is switched for the dumps.
  void SetUp() override {
    CaptureStagesTest::SetUp();
    device = std::make_unique<TempDevice>();
    // Dump names carry local time, so the zone is pinned to get the same name on any machine;
    // tzset makes the C library read the changed variable.
    setenv("TZ", "UTC", 1);
    tzset();
  }
  void TearDown() override {
    // Undone in reverse order of SetUp: the previous root is restored and the temporary tree
    // removed before the base fixture is torn down.
    device.reset();
    CaptureStagesTest::TearDown();
  }
  // Values start at 1, so with 100 items the data bytes cannot be mistaken for zero fill.
  IMetadata aisaRequest(size_t items) {
    IMetadata app;
    meta::setAll(&app, ZELU_FEEDBACK_AISAINFO, iota(items, 1));
    return app;
  }
  // A file that cannot be opened gives an empty vector, so a size check also notices a missing
  // dump.
  std::vector<uint8_t> read(const std::string& name) {
    std::ifstream in(hostplatform::hostPathOf(std::string(kDir) + "/" + name), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  static constexpr const char* kDir = "/data/vendor/aisaCapmap";
  // Held by pointer because TempDevice does its work in constructor and destructor, which have to
  // run in SetUp and TearDown.
  std::unique_ptr<TempDevice> device;
};

TEST_F(AisaDumpTest, MissingDirectoryIsCreatedAndBothMapsWritten) {
  ASSERT_TRUE(hostplatform::arrangeDumpDirectory(kDir, hostplatform::DumpDirState::Missing));
  IMetadata app = aisaRequest(100);
  pp().updateZeluAWBCapture(42, &app, nullptr, 2);
  const auto files = hostplatform::dumpFiles(kDir);
  ASSERT_EQ(files.size(), 2u);
  // No capture time is set, so the number passed to the call, 42, names the files. Each has the
  // full map size although it holds just 50 bytes of data.
  EXPECT_EQ(files[0], std::make_pair(std::string("aicap_person_42.raw"), size_t{6144}));
  EXPECT_EQ(files[1], std::make_pair(std::string("aicap_semantic_42.raw"), size_t{6144}));
  const auto semantic = read("aicap_semantic_42.raw"), person = read("aicap_person_42.raw");
  // 100 items split in two: the semantic map gets 1 to 50, the person map 51 to 100, and both
  // continue with zeros from index 50.
  EXPECT_EQ(semantic[0], 1);
  EXPECT_EQ(semantic[49], 50);
  EXPECT_EQ(semantic[50], 0);
  EXPECT_EQ(person[0], 51);
  EXPECT_EQ(person[50], 0);
  EXPECT_TRUE(
      std::filesystem::perms::owner_write ==
      (std::filesystem::status(hostplatform::hostPathOf(kDir)).permissions() & std::filesystem::perms::owner_write));

  // Capture time names the files; a later capture replaces them.
  meta::set<int64_t>(&app, TAG_CAPTURE_TIME_MS, 1700000000123);
  pp().updateZeluAWBCapture(43, &app, nullptr, 2);
  pp().updateZeluAWBCapture(43, &app, nullptr, 2);
  EXPECT_EQ(read("IMG_SEMANTIC_20231114_221320.raw").size(), 6144u);
  EXPECT_EQ(read("IMG_PERSON_20231114_221320.raw").size(), 6144u);
  // Two files from capture 42 plus two timed ones; the second call with the same capture time
  // reused the names instead of adding files.
  EXPECT_EQ(hostplatform::dumpFiles(kDir).size(), 4u);
  EXPECT_TRUE(log->androidHas("write aisa person map success"));
}

TEST_F(AisaDumpTest, FaultsAreLoggedAndSkipped) {
  ASSERT_TRUE(hostplatform::arrangeDumpDirectory(kDir, hostplatform::DumpDirState::NotWritable));
  // 12288 items are two full maps of 6144 bytes, so neither map is skipped for lack of data.
  IMetadata app = aisaRequest(12288);
  pp().updateZeluAWBCapture(42, &app, nullptr, 2);
  const auto lines = log->android();
  int openFailures = 0;
  for (const auto& l : lines)
    openFailures += l.text.find("open aisa semantic map failed") != std::string::npos ||
                    l.text.find("open aisa person map failed") != std::string::npos;
  // One failure per map: a failed open of the first must not keep the second from being tried.
  EXPECT_EQ(openFailures, 2);

  // A planted link is never followed, and the other map is still written.
  ASSERT_TRUE(hostplatform::arrangeDumpDirectory(kDir, hostplatform::DumpDirState::Present));
  // Lies outside the dump directory but inside the temporary root, so it goes away with the
  // device.
  const std::string victim = device->root() + "/victim";
  std::ofstream(victim) << "keep";
  // The link takes the very name that capture 42 will use for its semantic map.
  ASSERT_TRUE(hostplatform::plantSymlink(std::string(kDir) + "/aicap_semantic_42.raw", victim));
  pp().updateZeluAWBCapture(42, &app, nullptr, 2);
  std::ifstream in(victim);
  // Opening through the link would have truncated or overwritten this text.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
  EXPECT_TRUE(log->androidHas("open aisa semantic map failed"));
  EXPECT_EQ(read("aicap_person_42.raw").size(), 6144u);

  // Nor does a FIFO nobody reads hold the capture up.
  ASSERT_TRUE(hostplatform::arrangeDumpDirectory(kDir, hostplatform::DumpDirState::Present));
  // Opening a FIFO for writing blocks until a reader appears, so a plain blocking open would hang
  // the test at the next call.
  ASSERT_EQ(::mkfifo(hostplatform::hostPathOf(std::string(kDir) + "/aicap_semantic_42.raw").c_str(), 0600), 0);
  pp().updateZeluAWBCapture(42, &app, nullptr, 2);
  EXPECT_TRUE(log->androidHas("open aisa semantic map failed"));
  EXPECT_EQ(read("aicap_person_42.raw").size(), 6144u);
}

TEST_F(AisaDumpTest, NoAisaTagNoFiles) {
  // The directory exists, so the empty listing below is due to the absent tag and not to a failed
  // open.
  ASSERT_TRUE(hostplatform::arrangeDumpDirectory(kDir, hostplatform::DumpDirState::Present));
  IMetadata app;
  pp().updateZeluAWBCapture(42, &app, nullptr, 2);
  EXPECT_TRUE(hostplatform::dumpFiles(kDir).empty());
  EXPECT_TRUE(log->androidHas("ZELU_FEEDBACK_AISAINFO null"));
}

// ---- custom EXIF enable ----

TEST_F(CaptureStagesTest, CustomExifForPolicyPackagesExceptXdrFrames) {
  hostplatform::setPackagePolicy("isDbgInfoEnablePkg", {"com.debug.app"});
  struct Case {
    const char* app;
    int xdr;  // -1: tag absent
    bool enabled;
  } cases[] = {{"com.debug.app", -1, true},
               {"com.debug.app", 0, true},
               {"com.debug.app", 1, false},
               {"com.other.app", -1, false}};
  for (const Case& c : cases) {
    hostplatform::seedEvent("APP_TYPE", c.app);
    IMetadata meta;
    // Leaving the tag out is a case of its own, distinct from writing 0, although both must still
    // allow the debug EXIF.
    if (c.xdr >= 0) meta::set<int32_t>(&meta, TAG_XDR_GAIN_MAP_FRAME, c.xdr);
    pp().updateCustomExifEnable(&meta, nullptr);
    // The default of 0 makes an absent tag and a written 0 count alike as not enabled.
    EXPECT_EQ(meta::get<int32_t>(&meta, TAG_APP_FORCE_DBG_TEST, 0), c.enabled ? 1 : 0) << c.app << " " << c.xdr;
  }
  pp().updateCustomExifEnable(nullptr, nullptr);
}

// ---- 3A debug info and tuning data ----

TEST_F(CaptureStagesTest, DebugInfoNeedsBufferAndMetadata) {
  std::vector<uint8_t> buffer(TolpPostProc::k3ADebugInfoSize, 0x5A);
  IMetadata meta;
  EXPECT_FALSE(pp().set3ADebugInfo(nullptr, &meta));
  EXPECT_FALSE(pp().set3ADebugInfo(buffer.data(), nullptr));
  // The refused calls must leave the buffer alone; the fill value 0x5A would be lost if zeroing
  // came before the checks.
  EXPECT_EQ(buffer[10], 0x5A);
  EXPECT_TRUE(pp().set3ADebugInfo(buffer.data(), &meta));
  // Even empty metadata yields a blob: the first header byte is 0xFF, and byte 10, past the 4-byte
  // header, is cleared to 0.
  EXPECT_EQ(buffer[0], 0xFF);
  EXPECT_EQ(buffer[10], 0);
}

// One row of sizes and faults. The bytes packed, the size reported and the room in the heap vary
// separately, and copied is what must reach the host buffer once the limits are applied.
struct TuningCase {
  const char* name;
  size_t packBytes;                // pattern size the pack utility writes
  std::optional<int32_t> reports;  // what it reports instead, if anything
  size_t shortfall;                // heap bytes fewer than asked
  bool heapFails, bufferFails, lockFails, noPacker;
  size_t copied;  // bytes expected at the start of the host buffer
  // Part of the expected log message; nullptr means no message is checked.
  const char* error;
};

class TuningDataTest : public CaptureStagesTest, public ::testing::WithParamInterface<TuningCase> {};

TEST_P(TuningDataTest, CopiesWhatWasPackedAndNeverMore) {
  const TuningCase& c = GetParam();
  log.reset();
  log = std::make_unique<test::LogCapture>(hostplatform::ULogSettings{5, 0xffffffff, 1});  // debug lines too
  hostplatform::setPackPattern(c.packBytes, 0x10);
  // Every switch is set on each run, the inactive ones too, so a row does not inherit a fault from
  // the row before.
  hostplatform::setPackReportedSize(c.reports);
  hostplatform::setHeapShortfall(c.shortfall);
  hostplatform::setHeapCreationFails(c.heapFails);
  hostplatform::setImageBufferCreationFails(c.bufferFails);
  hostplatform::setBufferLockFails(c.lockFails);
  hostplatform::setPackUtilAvailable(!c.noPacker);
  constexpr size_t kGuard = 64;
  // The host buffer lies between two 64-byte margins filled with the same value, which makes a
  // write on either side visible.
  std::vector<uint8_t> host(TolpPostProc::kTuningDataSize + 2 * kGuard, 0xC3);
  IMetadata app, hal;
  // True is expected in all rows, even when the heap, image or lock fails: such a fault shows in
  // the log and in an untouched buffer, not in the return value.
  EXPECT_TRUE(pp().setTuningDataBuffer(host.data() + kGuard, &app, &hal));
  for (size_t i = 0; i < kGuard; ++i) {
    ASSERT_EQ(host[i], 0xC3) << "written before the buffer";
    ASSERT_EQ(host[host.size() - 1 - i], 0xC3) << "written after the buffer";
  }
  // Three zones: untouched fill from copied onward, the pattern below packBytes, zeros between. In
  // PlaneSmallerThanReported 100 bytes are packed, 5000 reported and 1000 held, so bytes 0 to 99
  // carry the pattern, 100 to 999 are 0 and the rest stays 0xC3.
  for (size_t i = 0; i < TolpPostProc::kTuningDataSize; ++i)
    ASSERT_EQ(host[kGuard + i], i >= c.copied     ? 0xC3
                                : i < c.packBytes ? static_cast<uint8_t>(0x10 + i)
                                                  : 0)
        << "byte " << i;
  if (c.error) {
    EXPECT_TRUE(log->androidHas(c.error)) << c.error;
  }
  // Checked in the failing rows as well: an early exit must still release the lock, the image and
  // the heap it had obtained.
  EXPECT_EQ(hostplatform::lockedImageBuffers(), 0);
  EXPECT_EQ(hostplatform::liveImageBuffers(), 0);
  EXPECT_EQ(hostplatform::liveHeaps(), 0);
}

constexpr size_t k3MiB = TolpPostProc::kTuningDataSize;
constexpr const char* kNothingPacked = "Failed to copy tuning data: pBuffer is null or totalPackSize is 0";
INSTANTIATE_TEST_SUITE_P(
    Cases, TuningDataTest,
    ::testing::Values(
        TuningCase{"Small", 100, {}, 0, false, false, false, false, 100, nullptr},
        TuningCase{"Exactly3MiB", k3MiB, {}, 0, false, false, false, false, k3MiB, nullptr},
        TuningCase{"NothingPacked", 0, {}, 0, false, false, false, false, 0, kNothingPacked},
        TuningCase{"NoPacker", 100, {}, 0, false, false, false, true, 0, kNothingPacked},
        TuningCase{"ReportsMoreThan3MiB", k3MiB + 10, int32_t(k3MiB + 4096), 0, false, false, false, false, k3MiB,
                   "more than the"},
        TuningCase{"PlaneSmallerThanReported", 100, int32_t(5000), k3MiB - 1000, false, false, false, false, 1000,
                   "tuning-data plane holds 1000 of 5000"},
        TuningCase{"HeapFails", 100, {}, 0, true, false, false, false, 0, "cannot create the tuning-data heap"},
        TuningCase{"ImageBufferFails", 100, {}, 0, false, true, false, false, 0, "cannot create the tuning-data image"},
        TuningCase{"LockFails", 100, {}, 0, false, false, true, false, 0, "cannot lock the tuning-data image buffer"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureStagesTest, TuningDataNeedsBufferAndBothMetadata) {
  // 16 bytes are enough because these calls have to be refused before anything is copied.
  std::vector<uint8_t> buffer(16, 0);
  IMetadata app, hal;
  EXPECT_FALSE(pp().setTuningDataBuffer(nullptr, &app, &hal));
  EXPECT_FALSE(pp().setTuningDataBuffer(buffer.data(), nullptr, &hal));
  EXPECT_FALSE(pp().setTuningDataBuffer(buffer.data(), &app, nullptr));
  EXPECT_TRUE(hostplatform::packCalls().empty());
}

TEST_F(CaptureStagesTest, TuningDataPacksCopiesOfBothMetadataWithTheTwoTags) {
  hostplatform::clearPackOutput();
  IMetadata app, hal;
  // One entry in the app and two in the HAL metadata, so the entry counts below show which one
  // reached the packer in which role.
  meta::set<int32_t>(&app, TAG_GTR_STATUS, 1);
  meta::set<int32_t>(&hal, TAG_HAL_SENSOR_ID, 1);
  meta::set<int32_t>(&hal, TAG_HAL_MASTER_ID, 1);
  std::vector<uint8_t> buffer(TolpPostProc::kTuningDataSize, 0);
  EXPECT_TRUE(pp().setTuningDataBuffer(buffer.data(), &app, &hal));
  const auto calls = hostplatform::packCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].tags, (std::set<uint32_t>{0x00070006, 0x800B0006}));
  EXPECT_EQ(calls[0].appEntries, 1u);
  EXPECT_EQ(calls[0].halEntries, 2u);
  EXPECT_EQ(calls[0].heapBytes, TolpPostProc::kTuningDataSize);
  const auto heaps = hostplatform::heapCreations();
  ASSERT_EQ(heaps.size(), 1u);
  EXPECT_EQ(heaps[0].callerName, "HALIFUT");
  EXPECT_EQ(heaps[0].bufName, "UNKNOWN");
  EXPECT_EQ(heaps[0].format, 0x32315659);
  // 3145728 is 3 x 1024 x 1024: the whole tuning buffer requested as an image one row high.
  EXPECT_EQ(heaps[0].size, NSCam::MSize(3145728, 1));
  const auto locks = hostplatform::bufferLockCalls();
  ASSERT_FALSE(locks.empty());
  EXPECT_EQ(locks.back().callerName, "ZELUtuningdata");
  EXPECT_EQ(locks[locks.size() - 2].usage, 0x60033u);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 4), (std::vector<uint8_t>{0x54, 0x55, 0x4E, 0x45}));
}

}  // namespace
}  // namespace tolp

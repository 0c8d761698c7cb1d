// SPDX-License-Identifier: Apache-2.0
#include <hostplatform/JsonResources.h>
#include <zelu/ZeluJsonResourceManager.h>
#include <zelu/ZeluTuningFileSelector.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <hostplatform/LogControl.h>
#include <chrono>
#include <filesystem>
#include <thread>
#include <tuple>
#include <vector>

#include "TempDevice.h"

namespace {

using android::ZeluJsonResourceManager;

// Tests a reference-counted store of parsed JSON files, the package queries answered from a policy
// file, and the hostplatform controls that override, count and log both. A get parses the file
// under the device root or shares the root already parsed, and a release gives one reference back.
// The state outlives a manager pointer, so the fixture writes its files first and then resets that
// state, and resets it again at the end. Tests that take a root must release it by the same name.
class JsonResourceManagerTest : public ::testing::Test {
 protected:
  JsonResourceManagerTest() {
    device.write("/odm/etc/camera/json/tuning.json", R"({"TuningFiles": {"Master": "m.bin", "Bad": 3}})");
    device.write("/odm/etc/camera/json/broken.json", R"({"a": )");
    device.write("/odm/etc/camera/json/package_policy.json",
                 R"({"isnon3rdCameraPkg": ["zeluCamera"], "isDbgInfoEnablePkg": ["zeluCamera", ""]})");
    hostplatform::resetJsonResources();
  }
  ~JsonResourceManagerTest() override { hostplatform::resetJsonResources(); }

  static std::shared_ptr<ZeluJsonResourceManager> manager() { return ZeluJsonResourceManager::getInstance(); }

  TempDevice device;
};

TEST_F(JsonResourceManagerTest, EveryGetTakesAReferenceAndTheLastReleaseFrees) {
  cJSON* first = manager()->getJsonByName("tuning.json");
  ASSERT_NE(first, nullptr);
  // Asked for through the other form of getInstance, the same name still yields the same root and
  // adds to the same count.
  cJSON* second = ZeluJsonResourceManager::getInstance(nullptr)->getJsonByName("tuning.json");
  EXPECT_EQ(first, second) << "one root per name";
  EXPECT_EQ(hostplatform::jsonReferenceCounts(), (std::map<std::string, int>{{"tuning.json", 2}}));

  manager()->releaseJson("tuning.json");
  EXPECT_EQ(hostplatform::jsonReferenceCounts().at("tuning.json"), 1);
  // The pointer may be used only while a reference is held. After the second release below, first
  // and second are dangling and are not touched again.
  EXPECT_NE(cJSON_GetObjectItem(first, "TuningFiles"), nullptr) << "still alive with one reference";

  manager()->releaseJson("tuning.json");
  EXPECT_TRUE(hostplatform::jsonReferenceCounts().empty());
  manager()->releaseJson("tuning.json");  // no reference left: harmless
  EXPECT_TRUE(hostplatform::jsonReferenceCounts().empty());

  cJSON* again = manager()->getJsonByName("tuning.json");
  // Only non-null is checked, not a different address, since the allocator may hand out the freed
  // block again.
  ASSERT_NE(again, nullptr) << "reparsed after being freed";
  manager()->releaseJson("tuning.json");
}

// Covers an absent file, one that does not parse and a null name. None of them leaves a count
// behind, so a caller must not owe a release after a null result, and a stray release does
// nothing.
TEST_F(JsonResourceManagerTest, MissingOrInvalidFilesGiveNullWithoutAReference) {
  EXPECT_EQ(manager()->getJsonByName("EIS_Status.json"), nullptr);
  EXPECT_EQ(manager()->getJsonByName("broken.json"), nullptr);
  EXPECT_EQ(manager()->getJsonByName(nullptr), nullptr);
  manager()->releaseJson("EIS_Status.json");
  manager()->releaseJson(nullptr);
  EXPECT_TRUE(hostplatform::jsonReferenceCounts().empty());

  // Named calls are logged, with whether a root or reference was involved.
  manager()->getJsonByName("tuning.json");
  manager()->releaseJson("tuning.json");
  using hostplatform::JsonCall;
  // Reduced to tuples so the whole log can be compared in one step. The null-name get and release
  // made above are absent from the expected list, and the release of EIS_Status.json is there with
  // held false, as it had no reference to drop.
  std::vector<std::tuple<JsonCall::Kind, std::string, bool>> calls;
  for (const JsonCall& c : hostplatform::jsonCalls()) calls.emplace_back(c.kind, c.name, c.held);
  EXPECT_EQ(calls,
            (std::vector<std::tuple<JsonCall::Kind, std::string, bool>>{{JsonCall::Get, "EIS_Status.json", false},
                                                                        {JsonCall::Get, "broken.json", false},
                                                                        {JsonCall::Release, "EIS_Status.json", false},
                                                                        {JsonCall::Get, "tuning.json", true},
                                                                        {JsonCall::Release, "tuning.json", true}}));
}

TEST_F(JsonResourceManagerTest, CallLogKeepsTheLatestCallsAndCountsAll) {
  // No reference is held, so these releases change no count, yet they are logged. The list stops
  // at 4096 entries while the counter goes on to 5000.
  for (int i = 0; i < 5000; ++i) manager()->releaseJson("tuning.json");
  EXPECT_EQ(hostplatform::jsonCalls().size(), 4096u);
  EXPECT_EQ(hostplatform::jsonCallCount(), 5000u);
  hostplatform::resetJsonResources();
  EXPECT_EQ(hostplatform::jsonCallCount(), 0u);
}

TEST_F(JsonResourceManagerTest, OverridesReplaceAndHideFiles) {
  // This file does not exist on the test device, so the content can only come from the override.
  // Master has two inner arrays, hence the size of 2.
  hostplatform::setJsonContent("EIS_Status.json", R"({"Master": [[1, 2], [3]]})");
  cJSON* eis = manager()->getJsonByName("EIS_Status.json");
  ASSERT_NE(eis, nullptr);
  EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(eis, "Master")), 2);
  manager()->releaseJson("EIS_Status.json");

  // The file is still on disk; hiding it makes the get act as if it were absent.
  hostplatform::hideJson("tuning.json");
  EXPECT_EQ(manager()->getJsonByName("tuning.json"), nullptr);

  hostplatform::setJsonContent("tuning.json", "not json");
  EXPECT_EQ(manager()->getJsonByName("tuning.json"), nullptr);
}

TEST_F(JsonResourceManagerTest, PackageQueriesAnswerFromThePolicyFileAndOverrides) {
  EXPECT_TRUE(manager()->isnon3rdCameraPkg("zeluCamera"));
  EXPECT_FALSE(manager()->isnon3rdCameraPkg("com.other.app"));
  // The policy list holds an empty name, and it is matched like any other entry rather than
  // treated as no name.
  EXPECT_TRUE(manager()->isDbgInfoEnablePkg(""));
  EXPECT_FALSE(manager()->isenableFdFullModePkg("zeluCamera")) << "query absent from the file";

  // An override replaces the list from the file instead of adding to it: zeluCamera was accepted
  // above and is now turned down. It also creates a list for a query the file does not have.
  hostplatform::setPackagePolicy("isnon3rdCameraPkg", {"com.other.app"});
  hostplatform::setPackagePolicy("isenableFdFullModePkg", {"zeluCamera"});
  EXPECT_FALSE(manager()->isnon3rdCameraPkg("zeluCamera"));
  EXPECT_TRUE(manager()->isnon3rdCameraPkg("com.other.app"));
  EXPECT_TRUE(manager()->isenableFdFullModePkg("zeluCamera"));

  const auto queries = hostplatform::packageQueries();
  // Four queries before the overrides and three after them. Index 2 is the one made with the empty
  // package name.
  ASSERT_EQ(queries.size(), 7u);
  EXPECT_EQ(queries[2].query, "isDbgInfoEnablePkg");
  EXPECT_EQ(queries[2].app, "");
  EXPECT_TRUE(queries[2].answer);
}

TEST_F(JsonResourceManagerTest, ConcurrentGetsAndReleasesBalance) {
  device.write("/odm/etc/camera/json/AEtuning.json", R"({"TuningFiles": {}})");
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([t] {
      // Four threads share each file, so its count moves between 0 and at most 4 and the root can
      // be freed and parsed again many times during the run.
      const char* name = (t % 2) ? "tuning.json" : "AEtuning.json";
      for (int i = 0; i < 200; ++i) {
        auto m = ZeluJsonResourceManager::getInstance();
        // Released only after a non-null get, which keeps gets and releases paired and lets the
        // final count reach zero.
        if (m->getJsonByName(name)) m->releaseJson(name);
        m->getJsonByName("broken.json");  // parse failures race with parses too
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_TRUE(hostplatform::jsonReferenceCounts().empty());
}

// The selector must copy what it needs while it is built. The "Bad" entry is a number, not a
// string, so it is left out: three entries give a size of 2, and asking for it returns an empty
// string.
TEST(ZeluTuningFileSelectorTest, KeepsItsAnswersAfterTheRootIsFreed) {
  cJSON* root = cJSON_Parse(R"({"TuningFiles": {"Master": "m.bin", "Night": "n.bin", "Bad": 3}})");
  ZeluTuningFileSelector selector(root, 1);
  // Freed before the first query, so a selector that kept pointers into the tree would read freed
  // memory below.
  cJSON_Delete(root);
  EXPECT_EQ(selector.mode(), 1);
  EXPECT_EQ(selector.size(), 2u);
  EXPECT_EQ(selector.selectTuningFile("Night"), "n.bin");
  EXPECT_EQ(selector.selectTuningFile("Bad"), "");

  // A null root is accepted and gives a selector with no entries.
  ZeluTuningFileSelector empty(nullptr, 1);
  EXPECT_EQ(empty.size(), 0u);
}

}  // namespace

// A product file that is not a file: null at once, and a clear refusal in
// the log naming the path and the reason.
TEST_F(JsonResourceManagerTest, FilesThatAreNotFilesAreRefusedAtOnce) {
  namespace fs = std::filesystem;
  // The right-hand part has no leading slash on purpose: joining an absolute path with the /
  // operator would discard the device root.
  const fs::path dir = fs::path(device.root()) / "odm/etc/camera/json";
  // The fixture has already written a regular file here, and mkfifo fails if the name exists.
  fs::remove(dir / "tuning.json");
  ASSERT_EQ(::mkfifo((dir / "tuning.json").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", dir / "AEtuning.json");
  fs::create_directories(dir / "StaticProjectConfig.json");
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"tuning.json", "not a regular file (a FIFO)"},
      {"AEtuning.json", "not a regular file (a character device)"},
      {"StaticProjectConfig.json", "not a regular file (a folder)"},
  };
  hostplatform::setLogCapture(true);
  // Drops lines captured earlier, so that the first case below finds only its own.
  hostplatform::takeAndroidLogLines();
  for (const auto& [name, reason] : cases) {
    SCOPED_TRACE(name);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(manager()->getJsonByName(name), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // Taking the lines also empties the capture, which is why one line is expected per case rather
    // than a growing number.
    const auto lines = hostplatform::takeAndroidLogLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].tag, "hostplatform");
    EXPECT_EQ(lines[0].text, "cannot read " + (dir / name).string() + ": " + reason);
  }
  hostplatform::setLogCapture(false);
  EXPECT_TRUE(hostplatform::jsonReferenceCounts().empty());
}

// Side effects seen through the stand-ins: only what happened between mark
// and collect is reported.
#include <gtest/gtest.h>

#include <cutils/properties.h>
#include <hostplatform/CallTag.h>
#include <hostplatform/DeviceRoot.h>
#include <hostplatform/EventBoard.h>
#include <mtkcam/utils/hw/ATMsEventMgr.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Observers.h"

namespace tolphost {
namespace {

namespace fs = std::filesystem;

class ObserversTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tolp-host-observers-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root = tmpl;
    hostplatform::setDeviceRoot(root.string());
  }
  void TearDown() override {
    hostplatform::resetDeviceRoot();
    fs::remove_all(root);
  }
  void writeFile(const std::string& devicePath, const std::string& text) {
    const fs::path p = root / devicePath.substr(1);
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
  static bool has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }
  fs::path root;
};

TEST_F(ObserversTest, ReportsOnlyWhatHappenedSinceTheMark) {
  property_set("persist.tolphost.before", "1");
  writeFile("/proc/zelu_idpa/misc_dev/camera", "0");
  Observers obs(root.string());
  obs.mark();
  property_set("persist.tolphost.during", "5");
  NSCam::ATMsEventMgr::getInstance().store("TOLPHOST_KEY", "on");
  hostplatform::seedEvent("TOLPHOST_OTHER", "1");  // another component's value is not the plug-in's store
  writeFile("/data/vendor/aisaCapmap/map0.raw", std::string(100, '\x01'));
  const std::vector<std::string> effects = obs.collect();
  EXPECT_TRUE(has(effects, "property_set persist.tolphost.during = \"5\" -> 0")) << testing::PrintToString(effects);
  EXPECT_TRUE(has(effects, "event store TOLPHOST_KEY = \"on\""));
  for (const std::string& e : effects) EXPECT_EQ(e.find("TOLPHOST_OTHER"), std::string::npos);
  EXPECT_EQ(std::count_if(effects.begin(), effects.end(),
                          [](const std::string& e) {
                            return e.rfind("file created /data/vendor/aisaCapmap/map0.raw: bytes[100] 01 01", 0) == 0;
                          }),
            1);
  for (const std::string& e : effects) {
    EXPECT_EQ(e.find("persist.tolphost.before"), std::string::npos);
    EXPECT_EQ(e.find("/proc/"), std::string::npos);
  }

  obs.mark();
  writeFile("/proc/zelu_idpa/misc_dev/camera", "1\n");
  NSCam::ATMsEventMgr::getInstance().store("TOLPHOST_KEY", "on");
  fs::remove(root / "data/vendor/aisaCapmap/map0.raw");
  const std::vector<std::string> next = obs.collect();
  EXPECT_TRUE(has(next, "file written /proc/zelu_idpa/misc_dev/camera: \"1\" (was \"0\")"))
      << testing::PrintToString(next);
  EXPECT_TRUE(has(next, "event store TOLPHOST_KEY = \"on\"")) << "a store of an unchanged value is seen too";
  EXPECT_TRUE(has(next, "file removed /data/vendor/aisaCapmap/map0.raw"));
  EXPECT_FALSE(has(next, "property_set persist.tolphost.during = \"5\" -> 0"));
}

TEST_F(ObserversTest, LongRunsStillReportEachStore) {
  // The stand-in keeps only its latest stores; the count keeps the tail right.
  Observers obs(root.string());
  for (int i = 0; i < 5000; ++i) NSCam::ATMsEventMgr::getInstance().store("TOLPHOST_FILL", std::to_string(i));
  obs.mark();
  NSCam::ATMsEventMgr::getInstance().store("TOLPHOST_LAST", "x");
  EXPECT_EQ(obs.collect(), std::vector<std::string>{"event store TOLPHOST_LAST = \"x\""});
}

TEST_F(ObserversTest, CallsSideBySideEachGetTheirOwnEffects) {
  // Two threads, each making one tagged call, collected while both are on:
  // each call gets its own lines in the order collect() lists them, and a
  // file written (no thread known) is left for the end, under tag 0.
  Observers obs(root.string());
  obs.mark();
  EffectsByCall effects;
  const auto call = [&](uint64_t tag, const std::string& name) {
    hostplatform::setCallTag(tag);
    NSCam::ATMsEventMgr::getInstance().store("TOLPHOST_" + name, "1");
    property_set(("persist.tolphost." + name).c_str(), "1");
    NSCam::ATMsEventMgr::getInstance().store("TOLPHOST_" + name, "2");
    hostplatform::setCallTag(0);
  };
  std::thread a(call, 1, "A");
  a.join();
  writeFile("/proc/zelu_idpa/misc_dev/camera", "5");
  obs.collectByCall(effects, false);  // while B has not run yet
  std::thread b(call, 2, "B");
  b.join();
  obs.collectByCall(effects, false);
  EXPECT_EQ(Observers::take(effects, 1),
            (std::vector<std::string>{"property_set persist.tolphost.A = \"1\" -> 0", "event store TOLPHOST_A = \"1\"",
                                      "event store TOLPHOST_A = \"2\""}));
  EXPECT_EQ(Observers::take(effects, 2),
            (std::vector<std::string>{"property_set persist.tolphost.B = \"1\" -> 0", "event store TOLPHOST_B = \"1\"",
                                      "event store TOLPHOST_B = \"2\""}));
  EXPECT_TRUE(Observers::take(effects, 0).empty());
  obs.collectByCall(effects, true);
  EXPECT_EQ(Observers::take(effects, 0),
            std::vector<std::string>{"file created /proc/zelu_idpa/misc_dev/camera: \"5\""});
}

}  // namespace
}  // namespace tolphost

// Side effects seen through the stand-ins: only what happened between mark
// and collect is reported.
#include <gtest/gtest.h>

#include <cutils/properties.h>
#include <hostplatform/DeviceRoot.h>
#include <hostplatform/EventBoard.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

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
  hostplatform::seedEvent("TOLPHOST_KEY", "on");
  writeFile("/data/vendor/aisaCapmap/map0.raw", std::string(100, '\x01'));
  const std::vector<std::string> effects = obs.collect();
  EXPECT_TRUE(has(effects, "property_set persist.tolphost.during = \"5\" -> 0")) << testing::PrintToString(effects);
  EXPECT_TRUE(has(effects, "event TOLPHOST_KEY = \"on\""));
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
  hostplatform::seedEvent("TOLPHOST_KEY", "off");
  fs::remove(root / "data/vendor/aisaCapmap/map0.raw");
  const std::vector<std::string> next = obs.collect();
  EXPECT_TRUE(has(next, "file written /proc/zelu_idpa/misc_dev/camera: \"1\" (was \"0\")"))
      << testing::PrintToString(next);
  EXPECT_TRUE(has(next, "event TOLPHOST_KEY = \"off\" (was \"on\")"));
  EXPECT_TRUE(has(next, "file removed /data/vendor/aisaCapmap/map0.raw"));
  EXPECT_FALSE(has(next, "property_set persist.tolphost.during = \"5\" -> 0"));
}

}  // namespace
}  // namespace tolphost

// SPDX-License-Identifier: Apache-2.0
// The display-power node: reading and writing it, and the zoom step that
// saves, overrides and restores it while the zoom ratio changes.
#include <hostplatform/DeviceNodes.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "LifecycleFixture.h"
#include "ResultPartial.h"
#include "RtParamsAccess.h"
#include "TolpMeta.h"
#include "TolpTags.h"

namespace tolp {
namespace test {
namespace {

using hostplatform::NodeFault;

class ZoomIdpaTest : public LifecycleTest {
 protected:
  // App metadata of a logical result carrying only the ZSAT ratio.
  static NSCam::IMetadata zsat(float ratio) {
    NSCam::IMetadata m;
    meta::set<float>(&m, TAG_ZSAT_ZOOM_RATIO, ratio);
    return m;
  }
  void step(float ratio) {
    const NSCam::IMetadata m = zsat(ratio);
    rt().updateZoomIdpa(&m);
  }
  void fault(NodeFault f) { ASSERT_TRUE(hostplatform::setDeviceNodeFault(hostplatform::kIdpaNode, f)); }
};

TEST_F(ZoomIdpaTest, ReadsOneDecimalInt32) {
  const struct {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {{"250", true, 250},
               {"  \n42\n", true, 42},
               {"-7 trailing", true, -7},
               {"2147483647", true, 2147483647},
               {"-2147483648", true, -2147483647 - 1},
               {"2147483648", false, 0},
               {"99999999999999999999999", false, 0},
               {"abc", false, 0},
               {"", false, 0},
               {"0", true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    setNode(c.text);
    int32_t value = 99;
    EXPECT_EQ(readProcNode(value), c.ok);
    EXPECT_EQ(value, c.value);
  }
  // A number that runs past what is read is not taken as a shorter one.
  setNode(std::string(100, '1'));
  int32_t value = 0;
  EXPECT_FALSE(readProcNode(value));
  setNode(std::string(70, ' ') + "5");
  EXPECT_FALSE(readProcNode(value));
  setNode("5" + std::string(100, ' '));
  EXPECT_TRUE(readProcNode(value));
  EXPECT_EQ(value, 5);
}

TEST_F(ZoomIdpaTest, WritesTheDecimalTextAndReportsEachFault) {
  setNode("250");
  writeToProcNode(-12);
  EXPECT_EQ(node(), "-12") << "one write, no line end, truncating";
  EXPECT_EQ(linesWith("zoomIdpa Write -12 to the idpa node"), 1);

  const struct {
    NodeFault fault;
    const char* write;
    const char* read;
  } cases[] = {{NodeFault::Missing, "Failed to open", "Failed to open"},
               {NodeFault::Symlink, "Failed to open", "Failed to open"},
               {NodeFault::Directory, "Failed to open", "Failed to read"},
               {NodeFault::Fifo, "Failed to open", "Failed to read"},
               {NodeFault::WriteFails, "Failed to write", "Failed to read"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fault));
    if (!hostplatform::setDeviceNodeFault(hostplatform::kIdpaNode, c.fault)) {
      EXPECT_EQ(c.fault, NodeFault::WriteFails) << "only a device node may be out of reach";
      continue;
    }
    writeToProcNode(1);
    EXPECT_EQ(linesWith(std::string("zoomIdpa ") + c.write), 1);
    int32_t value = 5;
    EXPECT_FALSE(readProcNode(value));
    EXPECT_EQ(linesWith(std::string("zoomIdpa ") + c.read), 1);
  }
  // Never created: a missing node stays missing.
  fault(NodeFault::Missing);
  writeToProcNode(1);
  EXPECT_FALSE(node());
  // A link is not followed, so what it points to keeps its text.
  fault(NodeFault::Symlink);
  writeToProcNode(1);
  EXPECT_EQ(hostplatform::deviceNodeText(std::string(hostplatform::kIdpaNode) + ".target"), "250");
}

TEST_F(ZoomIdpaTest, AZoomSavesOverridesAndRestoresTheNode) {
  for (const char* saved : {"250", "0"}) {
    SCOPED_TRACE(saved);
    setNode(saved);
    RtState::plant(rt()).lastZoomRatio(0);
    const struct {
      float ratio;
      int32_t zoomState;
      const char* node;
    } steps[] = {{1.0f, 0, saved}, {1.0f, 0, saved}, {1.5f, 1, "4944"}, {2.0f, 1, "4944"}, {2.0f, 0, saved}};
    for (const auto& s : steps) {
      SCOPED_TRACE(s.ratio);
      step(s.ratio);
      EXPECT_EQ(RtState::zoom(rt()).isZoomState, s.zoomState);
      EXPECT_EQ(node(), s.node);
      EXPECT_EQ(RtState::zoom(rt()).lastZoomRatio, s.ratio);
    }
    EXPECT_EQ(RtState::savedIdpaValue(rt()), std::nullopt);
    const auto lines = log->android();
    EXPECT_EQ(count(lines, "zoomIdpa: Entering zoom state (ratio: 1.50)"), 1);
    EXPECT_EQ(count(lines, "zoomIdpa: Applied zoom CCM power"), 1);
    EXPECT_EQ(count(lines, "zoomIdpa: Exiting zoom state (ratio: 2.00)"), 1);
    EXPECT_EQ(count(lines, "[operator()] [operator()] zoomIdpa: Restored original CCM power"), 1);
  }
}

TEST_F(ZoomIdpaTest, AnUnreadableNodeIsNeitherOverriddenNorRestored) {
  for (bool missing : {true, false}) {
    SCOPED_TRACE(missing);
    if (missing)
      fault(NodeFault::Missing);
    else
      setNode("not a number");
    RtState::plant(rt()).lastZoomRatio(0);
    for (float r : {1.0f, 1.5f}) step(r);
    EXPECT_EQ(RtState::zoom(rt()).isZoomState, 1);
    EXPECT_EQ(RtState::savedIdpaValue(rt()), std::nullopt);
    step(1.5f);
    EXPECT_EQ(RtState::zoom(rt()).isZoomState, 0);
    EXPECT_EQ(linesWith("Applied zoom CCM power"), 0);
    EXPECT_EQ(linesWith("Restored original CCM power"), 0);
    EXPECT_EQ(node(), missing ? std::nullopt : std::optional<std::string>("not a number"));
  }
}

TEST_F(ZoomIdpaTest, TheRatioComesFromTheTagTheSatSwitchNames) {
  setNode("250");
  // MTKSAT on but only the ZSAT ratio: nothing at all.
  NSCam::IMetadata m = zsat(2.0f);
  meta::set<int32_t>(&m, TAG_MTKSAT_ENABLE, 1);
  rt().updateZoomIdpa(&m);
  EXPECT_EQ(RtState::zoom(rt()).lastZoomRatio, 0.0f);
  EXPECT_EQ(linesWith("zoomIdpa: Got"), 0);
  // With its own ratio it is used (and the ZSAT one ignored).
  meta::set<float>(&m, MTK_MULTI_CAM_MTK_SAT_TARGET_ZOOM_RATIO, 3.0f);
  rt().updateZoomIdpa(&m);
  EXPECT_EQ(RtState::zoom(rt()).lastZoomRatio, 3.0f);
  EXPECT_EQ(linesWith("zoomIdpa: Got MSAT zoom ratio: 3.00"), 1);
  EXPECT_EQ(node(), "250") << "the first ratio ever touches no node";
  // MTKSAT 0 goes back to ZSAT; a missing switch says so.
  meta::set<int32_t>(&m, TAG_MTKSAT_ENABLE, 0);
  rt().updateZoomIdpa(&m);
  EXPECT_EQ(RtState::zoom(rt()).lastZoomRatio, 2.0f);
  EXPECT_EQ(node(), "4944");
  step(2.0f);
  EXPECT_EQ(linesWith("zoomIdpa: MTKSAT vendor tag missing, default: 0"), 1);
  EXPECT_EQ(node(), "250");
  rt().updateZoomIdpa(nullptr);
}

// Where the test's write hook holds the zoom value's write.
struct WriteGate {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int32_t> writes;
  bool holding = false;
  bool released = false;
};
WriteGate gate;

// A node write held back by the hook: it holds no lock of the store, so other
// results threads go on, and the node still sees the steps in the order they
// were decided (enter, leave, close's 0).
class BlockedNodeWriteTest : public ZoomIdpaTest {
 protected:
  void SetUp() override {
    ZoomIdpaTest::SetUp();
    gate.writes.clear();
    gate.holding = false;
    gate.released = false;
    mPreviousHook = setProcNodeWriteHook(holdTheZoomWrite);
  }
  void TearDown() override {
    setProcNodeWriteHook(mPreviousHook);
    ZoomIdpaTest::TearDown();
  }
  // Holds the write of the zoom value until released; records every write.
  static void holdTheZoomWrite(int32_t value) {
    std::unique_lock<std::mutex> lock(gate.mutex);
    gate.writes.push_back(value);
    if (value != 4944) return;
    gate.holding = true;
    gate.changed.notify_all();
    gate.changed.wait(lock, [] { return gate.released; });
  }
  static void waitUntilHolding() {
    std::unique_lock<std::mutex> lock(gate.mutex);
    gate.changed.wait(lock, [] { return gate.holding; });
  }
  static void release() {
    std::lock_guard<std::mutex> lock(gate.mutex);
    gate.released = true;
    gate.changed.notify_all();
  }
  // Until n node steps have been decided (each takes its turn ticket).
  void waitForTickets(uint64_t n) {
    while (RtState::idpaStepsDecided(rt()) < n) std::this_thread::yield();
  }
  void logicalPartial(uint32_t frameNo, float ratio) {
    NSCam::IMetadata app = zsat(ratio), hal;
    Partial p(frameNo, -1, &app, &hal, 1, 1);
    plugin->result(p.param);
  }

 private:
  ProcNodeWriteHook mPreviousHook = nullptr;
};

TEST_F(BlockedNodeWriteTest, OtherResultsGoOnAndTheNodeKeepsTheDecisionOrder) {
  setNode("250");
  logicalPartial(1, 1.0f);
  std::thread entering([&] { logicalPartial(2, 1.5f); });
  waitUntilHolding();

  // Ten more partials of the logical camera complete while the write waits.
  std::thread others([&] {
    for (uint32_t n = 0; n < 10; ++n) logicalPartial(3 + n, 2.0f + 0.5f * static_cast<float>(n));
  });
  others.join();
  // The zoom ends and the camera closes while the write still waits: both
  // node steps wait their turn, with no lock of the store held.
  std::thread leaving([&] { logicalPartial(13, 6.5f); });
  waitForTickets(2);
  logicalPartial(14, 6.5f);  // idle again: no node step, does not wait
  EXPECT_EQ(RtState::zoom(rt()).isZoomState, 0);
  std::thread closing([&] { rt().zeluCameraClose(); });
  waitForTickets(3);
  release();
  for (std::thread* t : {&entering, &leaving, &closing}) t->join();

  std::lock_guard<std::mutex> lock(gate.mutex);
  EXPECT_EQ(gate.writes, (std::vector<int32_t>{4944, 250, 0}));
  EXPECT_EQ(node(), "0");
}

TEST_F(ZoomIdpaTest, TinyRatioStepsDoNotCountAsAZoom) {
  setNode("250");
  RtState::plant(rt()).lastZoomRatio(0);
  step(1.0f);
  step(1.0f + 1e-7f);  // below the float step at 1.0: the same ratio
  EXPECT_EQ(RtState::zoom(rt()).isZoomState, 0);
  step(1.0f + 2.4e-7f);  // the next float above 1.0: a change of 1.19e-7 < 1e-6
  EXPECT_EQ(RtState::zoom(rt()).isZoomState, 0);
  step(1.00001f);
  EXPECT_EQ(RtState::zoom(rt()).isZoomState, 1);
}

}  // namespace
}  // namespace test
}  // namespace tolp

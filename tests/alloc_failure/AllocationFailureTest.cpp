// SPDX-License-Identifier: Apache-2.0
// A failing allocation anywhere inside a host-callable entry must not reach
// the host. Each entry is called again and again with the 1st, 2nd, 3rd, ...
// allocation inside it failing, until a call runs with no allocation left to
// fail: every call must return normally, and after a failed one the fields
// the entry writes for the host must be as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FailingNew.h"
#include "HostCalls.h"
#include "HostRecords.h"
#include "PluginFixture.h"
#include "RtParamsAccess.h"
#include "TolpStageTable.h"

namespace tolp {
namespace {

namespace host = test::host;
using test::HostRecords;

// Far above what any entry allocates in one call.
constexpr long kMaxAllocations = 20000;

// One attempt: the call to make with an allocation failing, and the check of
// what it may have written when it did fail.
struct Attempt {
  std::function<void()> call;
  std::function<void()> unchanged = [] {};
};

struct Probe {
  std::string name;
  std::function<Attempt(TolpPlatform&, TolpRtParams&, HostRecords&)> make;
};

class AllocationFailureTest : public test::PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    session.start(*plugin);
  }
  void TearDown() override {
    failing_new::disarm();
    PluginTest::TearDown();
  }

  // Runs the probe with every allocation inside it failing in turn.
  void sweep(const Probe& probe) {
    SCOPED_TRACE(probe.name);
    for (long n = 1; n <= kMaxAllocations; ++n) {
      Attempt a = probe.make(*plugin, rt(), session);
      failing_new::failAllocation(n);
      try {
        a.call();
      } catch (...) {
        failing_new::disarm();
        ADD_FAILURE() << "an exception reached the host when allocation " << n << " failed";
        return;
      }
      failing_new::disarm();
      (void)log->android();                      // keeps the capture small
      if (failing_new::failures() == 0) return;  // no allocation left to fail
      a.unchanged();
      if (::testing::Test::HasFailure()) {
        ADD_FAILURE() << "after allocation " << n << " failed";
        return;
      }
    }
    ADD_FAILURE() << "more than " << kMaxAllocations << " allocations";
  }

  HostRecords session;
};

template <class R>
std::shared_ptr<R> shared(R r) {
  return std::make_shared<R>(std::move(r));
}

Probe configProbe(int32_t stage) {
  return {"config " + std::to_string(stage), [stage](TolpPlatform& p, TolpRtParams&, HostRecords& h) {
            h.userWidth = 4000;
            h.userHeight = 3000;
            auto r = shared(h.config(stage));
            return Attempt{[&p, r] { host::config(p, *r); },
                           [r, &h] {
                             EXPECT_FALSE(r->fastAecEnabled);
                             EXPECT_EQ(h.userWidth, 4000);
                             EXPECT_EQ(h.userHeight, 3000);
                           }};
          }};
}

Probe requestProbe(int32_t stage) {
  return {"request " + std::to_string(stage), [stage](TolpPlatform& p, TolpRtParams&, HostRecords& h) {
            auto r = shared(h.request(stage));
            return Attempt{[&p, r] { host::request(p, *r); },
                           [r] {
                             EXPECT_EQ(r->debugInfoSize, 0u);
                             EXPECT_EQ(r->tuningDataSize, 0u);
                             EXPECT_EQ(r->pSFRData, nullptr);
                           }};
          }};
}

Probe resultProbe(int32_t stage) {
  return {"result " + std::to_string(stage), [stage](TolpPlatform& p, TolpRtParams&, HostRecords& h) {
            auto r = shared(h.result(stage));
            const uint32_t next = TolpPostProc::halmetaIdx;
            return Attempt{[&p, r] { host::result(p, *r); },
                           [r, next] {
                             EXPECT_EQ(r->halmetaIndex, 99u);
                             EXPECT_EQ(TolpPostProc::halmetaIdx, next);
                           }};
          }};
}

std::vector<Probe> stageProbes() {
  std::vector<Probe> probes;
  probes.push_back({"registerCB", [](TolpPlatform& p, TolpRtParams&, HostRecords&) {
                      auto r = std::make_shared<RegisterInfo>();
                      r->type = 2;
                      return Attempt{[&p, r] { host::registerCB(p, *r); }};
                    }});
  probes.push_back(
      {"notify", [](TolpPlatform& p, TolpRtParams&, HostRecords&) { return Attempt{[&p] { host::notify(p); }}; }});
  probes.push_back({"init 1 (a new camera)", [](TolpPlatform& p, TolpRtParams& rt, HostRecords& h) {
                      auto r = shared(h.init());
                      r->logicalId = 9;
                      // A customisation step that gave up may still leave the camera
                      // known, but only ever by the host's own metadata.
                      return Attempt{[&p, r] { host::init(p, *r); },
                                     [&rt, r] {
                                       const auto* known = rt.staticMetaOf(9);
                                       EXPECT_TRUE(known == nullptr || known == r->pStaticMeta);
                                     }};
                    }});
  probes.push_back({"open 2", [](TolpPlatform& p, TolpRtParams&, HostRecords&) {
                      auto r = std::make_shared<OpenParam>();
                      r->stage = STAGE_OPEN;
                      return Attempt{[&p, r] { host::open(p, *r); }};
                    }});
  for (int32_t stage : stagesOf(StageOp::config)) probes.push_back(configProbe(stage));
  for (int32_t stage : stagesOf(StageOp::request)) probes.push_back(requestProbe(stage));
  for (int32_t stage : stagesOf(StageOp::result)) probes.push_back(resultProbe(stage));
  probes.push_back({"flush 18", [](TolpPlatform& p, TolpRtParams& rt, HostRecords&) {
                      RtState::plant(rt).faecEnable(1);
                      auto r = std::make_shared<FlushParam>();
                      r->stage = STAGE_FLUSH;
                      return Attempt{[&p, r] { host::flush(p, *r); }};
                    }});
  probes.push_back({"close 19", [](TolpPlatform& p, TolpRtParams&, HostRecords&) {
                      auto r = std::make_shared<CloseParam>();
                      r->stage = STAGE_CLOSE;
                      return Attempt{[&p, r] { host::close(p, *r); }};
                    }});
  return probes;
}

TEST_F(AllocationFailureTest, EveryStageSurvives) {
  for (const Probe& probe : stageProbes()) sweep(probe);
}

// The entries the host calls directly, outside the stage operations.
TEST_F(AllocationFailureTest, EveryDirectEntrySurvives) {
  RegisterInfo bridge{};
  bridge.type = 2;
  PlatformPFN::registerCB(bridge);
  // Names too long for a short-string buffer, so that the lookup allocates.
  const std::string section(40, 's');
  const std::string tagName(40, 't');
  const std::vector<Probe> probes = {
      {"InsertToHalmetaMap",
       [](TolpPlatform&, TolpRtParams&, HostRecords& h) {
         const uint32_t next = TolpPostProc::halmetaIdx;
         auto slot = std::make_shared<uint32_t>(0);
         return Attempt{[&h, slot] { *slot = TolpPostProc::InsertToHalmetaMap(h.halResult); },
                        [slot, next] {
                          EXPECT_EQ(*slot, TolpPostProc::kNoHalmetaSlot);
                          EXPECT_EQ(TolpPostProc::halmetaIdx, next);
                        }};
       }},
      {"GetHalmetaByIndex",
       [](TolpPlatform&, TolpRtParams&, HostRecords&) {
         return Attempt{[] {
           (void)TolpPostProc::GetHalmetaByIndex(0);
           (void)TolpPostProc::GetHalmetaByIndex(16);
         }};
       }},
      {"PlatformPFN::registerCB",
       [](TolpPlatform&, TolpRtParams&, HostRecords&) {
         auto r = std::make_shared<RegisterInfo>();
         r->type = 2;
         return Attempt{[r] { PlatformPFN::registerCB(*r); }};
       }},
      {"getTag",
       [&](TolpPlatform&, TolpRtParams&, HostRecords& h) {
         return Attempt{[&] { (void)bridge.getTagFunc(&h.appMeta, section.c_str(), tagName.c_str()); }};
       }},
      {"setTag<int>",
       [&](TolpPlatform&, TolpRtParams&, HostRecords& h) {
         const NSCam::IMetadata before = h.appMeta;
         auto values = std::make_shared<std::vector<int>>(std::vector<int>{1, 2, 3});  // the host's, made beforehand
         return Attempt{
             [&, values] { bridge.setTagIntFunc(&h.appMeta, section.c_str(), tagName.c_str(), 3, std::move(*values)); },
             [&h, before] { EXPECT_EQ(h.appMeta, before); }};
       }},
      {"setTag<float>",
       [&](TolpPlatform&, TolpRtParams&, HostRecords& h) {
         const NSCam::IMetadata before = h.appMeta;
         auto values = std::make_shared<std::vector<float>>(std::vector<float>{1.5f});
         return Attempt{[&, values] {
                          bridge.setTagFloatFunc(&h.appMeta, section.c_str(), tagName.c_str(), 1, std::move(*values));
                        },
                        [&h, before] { EXPECT_EQ(h.appMeta, before); }};
       }},
      {"setSensorSwitchstate",
       [](TolpPlatform&, TolpRtParams& rt, HostRecords&) { return Attempt{[&rt] { rt.setSensorSwitchstate(true); }}; }},
      {"getSFRData",
       [](TolpPlatform&, TolpRtParams& rt, HostRecords& h) {
         auto r = shared(h.request(STAGE_REQUEST_SFR_DATA));
         return Attempt{[&rt, r] { rt.getSFRData(*r); }};
       }},
      {"getCCTlux",
       [](TolpPlatform&, TolpRtParams& rt, HostRecords&) { return Attempt{[&rt] { (void)rt.getCCTlux(); }}; }},
      {"zeluCameraFlush",
       [](TolpPlatform&, TolpRtParams& rt, HostRecords&) {
         RtState::plant(rt).faecEnable(1);
         return Attempt{[&rt] { rt.zeluCameraFlush(); }};
       }},
  };
  for (const Probe& probe : probes) sweep(probe);
}

// The sweep reaches inside the plug-in: a stage that allocates sees its
// allocations fail (so a missing guard would let the exception out).
TEST_F(AllocationFailureTest, FailuresAreInjectedInsideTheStages) {
  HostRecords h;
  InitParam r = h.init();
  r.logicalId = 12;
  failing_new::failAllocation(1);
  host::init(*plugin, r);
  failing_new::disarm();
  EXPECT_EQ(failing_new::failures(), 1);
  EXPECT_EQ(rt().staticMetaOf(12), nullptr);
  EXPECT_TRUE(log->androidHas("unexpected exception: std::bad_alloc"));
}

}  // namespace
}  // namespace tolp

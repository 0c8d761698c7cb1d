// SPDX-License-Identifier: Apache-2.0
// The stage dispatch as the host sees it: records in, fields written back.
#include <gtest/gtest.h>
#include <hostplatform/Sensors.h>

#include <cstring>
#include <functional>
#include <new>
#include <string>

#include "HostCalls.h"
#include "PluginFixture.h"
#include "RtParamsAccess.h"

namespace tolp {
namespace {

namespace host = test::host;
using test::PluginTest;

// The memset also clears padding and fields that have default initialisers, so a record starts as
// plain zeros even where R{} would give something else.
template <class R>
R zeroed() {
  R r;
  std::memset(static_cast<void*>(&r), 0, sizeof(r));
  return r;
}

class DispatchTest : public PluginTest {};

TEST_F(DispatchTest, RegisterFillsCallablesOnlyForType2AndHandleOnlyForType1) {
  struct Case {
    int32_t type;
    bool callables;
    bool handle;
  };
  for (const Case c : {Case{0, false, false}, Case{1, false, true}, Case{2, true, false}, Case{3, false, false}}) {
    SCOPED_TRACE(c.type);
    // A new object for each type, so that a handle stored by one case cannot show up in the next.
    auto fresh = createIns();
    RegisterInfo info{};
    info.type = c.type;
    int marker = 0;
    // The handle is offered in every case: type 1 must store it, the others must ignore it, and
    // the record's own pointer must survive either way.
    info.hostHandle = &marker;
    host::registerCB(*fresh, info);
    EXPECT_EQ(static_cast<bool>(info.getTagFunc), c.callables);
    EXPECT_EQ(static_cast<bool>(info.setTagIntFunc), c.callables);
    EXPECT_EQ(static_cast<bool>(info.setTagFloatFunc), c.callables);
    EXPECT_EQ(TolpPlatformAccess::hostHandle(*fresh), c.handle ? &marker : nullptr);
    EXPECT_EQ(info.hostHandle, &marker);
  }
}

// The host calls by slot index; each slot must be the operation the host
// expects there. Every operation logs its own name first (debug level), so a
// record with no stage to act on names the operation behind each slot.
TEST_F(DispatchTest, EachVtableSlotIsTheHostsOperation) {
  test::LogCapture debug({5, 0x101000, 1});
  struct Case {
    host::Slot slot;
    const char* name;
    std::function<void(TolpPlatform&)> call;
  };
  const Case cases[] = {
      {host::kRegisterCB, "TolpPlatform::registerCB",
       [](TolpPlatform& p) {
         RegisterInfo r{};
         host::registerCB(p, r);
       }},
      {host::kNotify, "TolpPlatform::notify", [](TolpPlatform& p) { host::notify(p); }},
      {host::kInit, "TolpPlatform::init",
       [](TolpPlatform& p) {
         InitParam r = zeroed<InitParam>();
         host::init(p, r);
       }},
      {host::kOpen, "TolpPlatform::open",
       [](TolpPlatform& p) {
         OpenParam r = zeroed<OpenParam>();
         host::open(p, r);
       }},
      {host::kConfig, "TolpPlatform::config",
       [](TolpPlatform& p) {
         ConfigParam r = zeroed<ConfigParam>();
         host::config(p, r);
       }},
      {host::kRequest, "TolpPlatform::request",
       [](TolpPlatform& p) {
         RequestParam r{};
         host::request(p, r);
       }},
      {host::kResult, "TolpPlatform::result",
       [](TolpPlatform& p) {
         ResultParam r = zeroed<ResultParam>();
         host::result(p, r);
       }},
      {host::kFlush, "TolpPlatform::flush",
       [](TolpPlatform& p) {
         FlushParam r = zeroed<FlushParam>();
         host::flush(p, r);
       }},
      {host::kClose, "TolpPlatform::close",
       [](TolpPlatform& p) {
         CloseParam r = zeroed<CloseParam>();
         host::close(p, r);
       }},
  };
  (void)debug.android();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.call(*plugin);
    // Reading the capture also empties it, so each pass sees just the lines of its own call.
    const auto lines = debug.android();
    // Stops the test here on a mismatch, because lines[0] is read below and an empty capture has
    // no such element.
    ASSERT_EQ(lines.size(), 1u);
    // Strips the class prefix: "TolpPlatform::notify" gives "notify", and the expected text is
    // "[notify] [notify] TolpPlatform::notify".
    const std::string op = std::string(c.name).substr(std::string("TolpPlatform::").size());
    EXPECT_EQ(lines[0].text, "[" + op + "] [" + op + "] " + c.name);
  }
}

// Both destructor slots end the object: the complete one leaves the storage
// to its owner, the deleting one frees it (checked by the sanitizers).
TEST(VtableTest, DestructorSlotsEndTheObject) {
  // No fixture runs for a plain TEST, so the platform is reset by hand.
  test::resetPlatform();
  // A char array alone has an alignment of one; constructing the object in misaligned storage
  // would be undefined behaviour.
  alignas(TolpPlatform) unsigned char storage[sizeof(TolpPlatform)];
  auto* inPlace = new (storage) TolpPlatform();
  host::destruct(*inPlace);
  TolpPlatform* heap = createTolpPlatformObj();
  ASSERT_NE(heap, nullptr);
  host::destroy(heap);
}

TEST_F(DispatchTest, InitRemembersTheLastStaticMetadataOfEachCamera) {
  NSCam::IMetadata first, second, other;
  InitParam p = zeroed<InitParam>();
  p.stage = STAGE_INIT_STATIC_METADATA;
  p.logicalId = 3;
  p.pStaticMeta = &first;
  host::init(*plugin, p);
  p.pStaticMeta = &second;
  host::init(*plugin, p);
  p.logicalId = 255;  // unsigned: widened, never negative
  p.pStaticMeta = &other;
  host::init(*plugin, p);
  EXPECT_EQ(RtState::staticMetaMap(rt()).at(3), &second);
  EXPECT_EQ(RtState::staticMetaMap(rt()).at(255), &other);
  EXPECT_EQ(RtState::staticMetaMap(rt()).size(), 2u);
}

TEST_F(DispatchTest, SizeQueriesAnswerWhateverTheRecordHolds) {
  RequestParam p{};
  // Non-zero starting values show that a query overwrites what it finds, and that the first query
  // leaves the other size at 9.
  p.debugInfoSize = 7;
  p.tuningDataSize = 9;
  p.stage = STAGE_QUERY_3A_DEBUG_SIZE;
  host::request(*plugin, p);
  EXPECT_EQ(p.debugInfoSize, 392448u);
  EXPECT_EQ(p.tuningDataSize, 9u);
  p.stage = STAGE_QUERY_TUNING_DATA_SIZE;
  host::request(*plugin, p);
  EXPECT_EQ(p.tuningDataSize, 3145728u);
}

TEST_F(DispatchTest, SfrDataAddressIsStableForTheObjectsLife) {
  RequestParam p{};
  p.stage = STAGE_REQUEST_SFR_DATA;
  host::request(*plugin, p);
  void* first = p.pSFRData;
  EXPECT_EQ(first, &RtState::sfrData(rt()));
  for (int i = 0; i < 3; ++i) {
    p.pSFRData = nullptr;
    host::request(*plugin, p);
    EXPECT_EQ(p.pSFRData, first);
  }
}

TEST_F(DispatchTest, FastAecStageWritesOnlyTheAnswer) {
  ConfigParam p;
  // Fills every byte, padding included, with a known pattern, so that a stray write anywhere shows
  // up in the memcmp below.
  std::memset(&p, 0xA5, sizeof(p));
  p.stage = STAGE_CONFIG_FAST_AEC;
  p.fastAecCameraId = 0;
  // Taken after the stage and camera id are set, so the answer is the one difference allowed; it
  // is copied across before the comparison.
  ConfigParam before = p;
  host::config(*plugin, p);
  // The pattern leaves this byte non-zero, so a false here must have been written by the stage.
  EXPECT_FALSE(p.fastAecEnabled);
  // Every other byte is as the host left it.
  before.fastAecEnabled = p.fastAecEnabled;
  EXPECT_EQ(std::memcmp(&before, &p, sizeof(p)), 0);
}

TEST_F(DispatchTest, FlushKeepsTheLightReadingOnlyWhenFastAecIsOn) {
  FlushParam f = zeroed<FlushParam>();
  f.stage = STAGE_FLUSH;

  RtState::plant(rt()).faecEnable(0);
  RtState::plant(rt()).preCCTlux(5.0f);
  host::flush(*plugin, f);
  EXPECT_EQ(RtState::preCCTlux(rt()), 5.0f);

  RtState::plant(rt()).faecEnable(1);
  host::flush(*plugin, f);
  EXPECT_EQ(RtState::preCCTlux(rt()), -1.0f) << "no provider: -1";

  hostplatform::setSensorSample(NSCam::Utils::SENSOR_TYPE_LIGHT, std::vector<float>{321.5f});
  auto provider = NSCam::Utils::SensorProvider::createInstance("test");
  ASSERT_TRUE(provider);
  provider->enableSensor(NSCam::Utils::SENSOR_TYPE_LIGHT, 100);
  RtState::plant(rt()).sensorProvider(provider);
  host::flush(*plugin, f);
  EXPECT_EQ(RtState::preCCTlux(rt()), 321.5f);
  RtState::plant(rt()).sensorProvider(nullptr);
}

TEST_F(DispatchTest, StagesSentToTheWrongOperationChangeNothing) {
  RequestParam r{};
  // A result stage sent through request: the sizes 1 and 2 and the null pointer must come back
  // untouched.
  r.stage = STAGE_RESULT_ZRC_OVERRIDE;
  r.debugInfoSize = 1;
  r.tuningDataSize = 2;
  host::request(*plugin, r);
  EXPECT_EQ(r.debugInfoSize, 1u);
  EXPECT_EQ(r.tuningDataSize, 2u);
  EXPECT_EQ(r.pSFRData, nullptr);

  ResultParam res = zeroed<ResultParam>();
  res.stage = STAGE_QUERY_3A_DEBUG_SIZE;
  res.halmetaIndex = 77;
  host::result(*plugin, res);
  EXPECT_EQ(res.halmetaIndex, 77u);

  ConfigParam c = zeroed<ConfigParam>();
  c.stage = STAGE_REQUEST_SFR_DATA;
  // Starts as true because the fast AEC stage answers false above; a zeroed flag could not show
  // such a write.
  c.fastAecEnabled = true;
  host::config(*plugin, c);
  EXPECT_TRUE(c.fastAecEnabled);
  // An exception caught inside the plug-in would also leave the fields alone, but it is logged
  // with this word.
  EXPECT_FALSE(log->androidHas("unexpected"));
}

TEST_F(DispatchTest, HalResultStageCachesACopyAndAnswersItsSlot) {
  NSCam::IMetadata hal;
  NSCam::IMetadata::setEntry<NSCam::MINT32>(&hal, 0xC0000004, 42);
  ResultParam p = zeroed<ResultParam>();
  p.stage = STAGE_RESULT_HAL_META;
  p.appMetaInfo = &hal;
  host::result(*plugin, p);
  // The slot index is static and may have been moved by an earlier test, so the checks are
  // relative to the first answer.
  const uint32_t slot = p.halmetaIndex;
  host::result(*plugin, p);
  // The mask wraps the index over 16 slots: after 14 comes 15, and after 15 comes 0.
  EXPECT_EQ(p.halmetaIndex, (slot + 1) & 15);
  // Changed only after caching: the slot must still answer 42, which it could not if it referred
  // to the host's object.
  NSCam::IMetadata::setEntry<NSCam::MINT32>(&hal, 0xC0000004, 7);
  NSCam::MINT32 cached = 0;
  EXPECT_TRUE(NSCam::IMetadata::getEntry<NSCam::MINT32>(&TolpPostProc::halmetaMap[slot], 0xC0000004, cached));
  EXPECT_EQ(cached, 42);
}

TEST(FactoryTest, BothFactoriesBuildAWorkingObjectAndNullDestroyIsHarmless) {
  test::resetPlatform();
  destroyTolpPlatformObj(nullptr);
  TolpPlatform* raw = createTolpPlatformObj();
  ASSERT_NE(raw, nullptr);
  EXPECT_TRUE(raw->weak_from_this().expired()) << "plain new leaves the self-reference empty";
  RequestParam p{};
  p.stage = STAGE_QUERY_TUNING_DATA_SIZE;
  // A size query that gets its answer shows that dispatch works without an owning shared_ptr.
  host::request(*raw, p);
  EXPECT_EQ(p.tuningDataSize, 3145728u);
  // Nothing owns the raw object, so it has to be destroyed here; the one from createIns is
  // released by its shared_ptr.
  host::destroy(raw);

  auto shared = createIns();
  ASSERT_TRUE(shared);
  // Locking the self-reference gives back the same pointer, so the object knows its owner and can
  // hand out further shared references to itself.
  EXPECT_EQ(shared->weak_from_this().lock(), shared);
}

}  // namespace
}  // namespace tolp

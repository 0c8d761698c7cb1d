// A host record may carry a null in any pointer field. Each stage is called
// with a well-formed record of a live session in which one field (or every
// pointer field) is null: the host keeps running and nothing throws (a null
// is checked, not caught). The table names every pointer field for every
// stage of its operation, so it keeps covering the stages as they grow.
#include <android/log.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "HostCalls.h"
#include "HostRecords.h"
#include "PluginFixture.h"

namespace tolp {
namespace {

namespace host = test::host;
using test::HostRecords;

class NullFieldsTest : public test::PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    // A configured session, so the stages below do their full work.
    InitParam init = session.init();
    host::init(*plugin, init);
    OpenParam open{};
    open.stage = STAGE_OPEN;
    host::open(*plugin, open);
    ConfigParam config = session.config(STAGE_CONFIG_SESSION_PARAMS);
    host::config(*plugin, config);
    (void)log->android();
  }
  HostRecords session;
};

struct NullCase {
  std::string name;
  std::function<void(TolpPlatform&, HostRecords&)> run;
};

// Builds the record of `stage` from the session, lets `nulls` clear fields
// and calls the operation.
NullCase configCase(int32_t stage, const char* field, std::function<void(ConfigParam&)> nulls) {
  return {"config " + std::to_string(stage) + " " + field, [=](TolpPlatform& p, HostRecords& h) {
            ConfigParam r = h.config(stage);
            nulls(r);
            host::config(p, r);
          }};
}
NullCase requestCase(int32_t stage, const char* field, std::function<void(RequestParam&)> nulls) {
  return {"request " + std::to_string(stage) + " " + field, [=](TolpPlatform& p, HostRecords& h) {
            RequestParam r = h.request(stage);
            nulls(r);
            host::request(p, r);
          }};
}
NullCase resultCase(int32_t stage, const char* field, std::function<void(ResultParam&, HostRecords&)> nulls) {
  return {"result " + std::to_string(stage) + " " + field, [=](TolpPlatform& p, HostRecords& h) {
            ResultParam r = h.result(stage);
            nulls(r, h);
            host::result(p, r);
          }};
}

std::vector<NullCase> nullCases() {
  std::vector<NullCase> cases;
  cases.push_back({"init 1 pStaticMeta", [](TolpPlatform& p, HostRecords& h) {
                     InitParam r = h.init();
                     r.pStaticMeta = nullptr;
                     host::init(p, r);
                   }});

  cases.push_back(configCase(STAGE_CONFIG_SESSION_PARAMS, "configPtr", [](ConfigParam& r) { r.configPtr = nullptr; }));
  for (int32_t stage : {STAGE_CONFIG_P1_SIZE, STAGE_CONFIG_LOG_STREAM}) {
    cases.push_back(configCase(stage, "pP1Meta", [](ConfigParam& r) { r.pP1Meta = nullptr; }));
    cases.push_back(configCase(stage, "pUserWidth", [](ConfigParam& r) { r.pUserWidth = nullptr; }));
    cases.push_back(configCase(stage, "pUserHeight", [](ConfigParam& r) { r.pUserHeight = nullptr; }));
    cases.push_back(configCase(stage, "pLogStreamConfig", [](ConfigParam& r) { r.pLogStreamConfig = nullptr; }));
  }
  for (int32_t stage = STAGE_CONFIG_SESSION_PARAMS; stage <= STAGE_CONFIG_LOG_STREAM; ++stage) {
    cases.push_back(configCase(stage, "every pointer", [](ConfigParam& r) {
      r.configPtr = nullptr;
      r.pLogStreamConfig = nullptr;
      r.pP1Meta = nullptr;
      r.pUserWidth = nullptr;
      r.pUserHeight = nullptr;
    }));
  }

  for (int32_t stage = STAGE_REQUEST_META; stage <= STAGE_QUERY_TUNING_DATA_SIZE; ++stage) {
    if (stage == STAGE_RESULT_ZRC_OVERRIDE || stage == STAGE_RESULT_HAL_META) continue;
    cases.push_back(requestCase(stage, "pExifInfo", [](RequestParam& r) { r.pExifInfo = nullptr; }));
    cases.push_back(requestCase(stage, "pAppMeta", [](RequestParam& r) { r.pAppMeta = nullptr; }));
    cases.push_back(requestCase(stage, "pHalMeta", [](RequestParam& r) { r.pHalMeta = nullptr; }));
    cases.push_back(requestCase(stage, "p3ADebugBuf", [](RequestParam& r) { r.p3ADebugBuf = nullptr; }));
    cases.push_back(requestCase(stage, "pTuningBuf", [](RequestParam& r) { r.pTuningBuf = nullptr; }));
    cases.push_back(requestCase(stage, "every pointer", [](RequestParam& r) {
      r.pExifInfo = nullptr;
      r.pAppMeta = nullptr;
      r.pHalMeta = nullptr;
      r.p3ADebugBuf = nullptr;
      r.pTuningBuf = nullptr;
    }));
  }

  using RP = ResultParam;
  cases.push_back(
      resultCase(STAGE_RESULT_ZRC_OVERRIDE, "appMetaInfo", [](RP& r, HostRecords&) { r.appMetaInfo = nullptr; }));
  cases.push_back(
      resultCase(STAGE_RESULT_ZRC_OVERRIDE, "halMetaInfo", [](RP& r, HostRecords&) { r.halMetaInfo = nullptr; }));
  cases.push_back(resultCase(STAGE_RESULT_ZRC_OVERRIDE, "appMetaInfo->pMetadata",
                             [](RP&, HostRecords& h) { h.appInfo.pMetadata = nullptr; }));
  cases.push_back(resultCase(STAGE_RESULT_ZRC_OVERRIDE, "halMetaInfo->pMetadata",
                             [](RP&, HostRecords& h) { h.halInfo.pMetadata = nullptr; }));
  cases.push_back(resultCase(STAGE_RESULT_ZRC_OVERRIDE, "both pMetadata", [](RP&, HostRecords& h) {
    h.appInfo.pMetadata = nullptr;
    h.halInfo.pMetadata = nullptr;
  }));
  cases.push_back(resultCase(STAGE_RESULT_ZRC_OVERRIDE, "every pointer", [](RP& r, HostRecords&) {
    r.appMetaInfo = nullptr;
    r.halMetaInfo = nullptr;
  }));
  cases.push_back(
      resultCase(STAGE_RESULT_HAL_META, "halMetaInfo", [](RP& r, HostRecords&) { r.halMetaInfo = nullptr; }));
  return cases;
}

TEST_F(NullFieldsTest, ANullInAnyRecordFieldIsSkipped) {
  for (const NullCase& c : nullCases()) {
    SCOPED_TRACE(c.name);
    HostRecords h;
    c.run(*plugin, h);
    EXPECT_FALSE(log->androidHas("unexpected exception")) << "a null field is checked, not caught";
  }
}

TEST_F(NullFieldsTest, HalResultWithoutMetadataKeepsTheIndexAndSaysSo) {
  ResultParam r = session.result(STAGE_RESULT_HAL_META);
  r.appMetaInfo = nullptr;
  r.halmetaIndex = 42;
  const uint32_t next = TolpPostProc::halmetaIdx;
  host::result(*plugin, r);
  EXPECT_EQ(r.halmetaIndex, 42u);
  EXPECT_EQ(TolpPostProc::halmetaIdx, next) << "no slot used";
  const auto lines = log->android();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].priority, ANDROID_LOG_ERROR);
  EXPECT_NE(lines[0].text.find("no HAL result metadata"), std::string::npos);

  r.appMetaInfo = &session.halResult;  // and the next well-formed result is cached as usual
  host::result(*plugin, r);
  EXPECT_EQ(r.halmetaIndex, next);
}

}  // namespace
}  // namespace tolp

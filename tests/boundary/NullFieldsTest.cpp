// SPDX-License-Identifier: Apache-2.0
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
#include "TolpStageTable.h"

namespace tolp {
namespace {

namespace host = test::host;
using test::HostRecords;

class NullFieldsTest : public test::PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    // A configured session, so the stages below do their full work.
    session.start(*plugin);
    (void)log->android();
  }
  HostRecords session;
};

struct NullCase {
  std::string name;
  std::function<void(TolpPlatform&, HostRecords&)> run;
};

// One pointer field of a record (or one the record points at) set to null.
template <class R>
struct Field {
  const char* name;
  std::function<void(R&, HostRecords&)> clear;
};

// For each stage: a case per field, and one with every field null at once.
template <class R>
void addCases(std::vector<NullCase>& out, const char* op, const std::vector<int32_t>& stages,
              const std::vector<Field<R>>& fields, R (HostRecords::*make)(int32_t), void (*call)(TolpPlatform&, R&)) {
  for (int32_t stage : stages) {
    const std::string prefix = std::string(op) + " " + std::to_string(stage) + " ";
    for (const Field<R>& f : fields) {
      out.push_back({prefix + f.name, [=](TolpPlatform& p, HostRecords& h) {
                       R r = (h.*make)(stage);
                       f.clear(r, h);
                       call(p, r);
                     }});
    }
    out.push_back({prefix + "every pointer", [=](TolpPlatform& p, HostRecords& h) {
                     R r = (h.*make)(stage);
                     for (const Field<R>& f : fields) f.clear(r, h);
                     call(p, r);
                   }});
  }
}

std::vector<NullCase> nullCases() {
  std::vector<NullCase> cases;
  cases.push_back({"init 1 pStaticMeta", [](TolpPlatform& p, HostRecords& h) {
                     InitParam r = h.init();
                     r.pStaticMeta = nullptr;
                     host::init(p, r);
                   }});
  using CP = ConfigParam;
  addCases<CP>(cases, "config", stagesOf(StageOp::config),
               {{"configPtr", [](CP& r, HostRecords&) { r.configPtr = nullptr; }},
                {"pLogStreamConfig", [](CP& r, HostRecords&) { r.pLogStreamConfig = nullptr; }},
                {"pP1Meta", [](CP& r, HostRecords&) { r.pP1Meta = nullptr; }},
                {"pUserWidth", [](CP& r, HostRecords&) { r.pUserWidth = nullptr; }},
                {"pUserHeight", [](CP& r, HostRecords&) { r.pUserHeight = nullptr; }}},
               &HostRecords::config, &host::config);
  using QP = RequestParam;
  addCases<QP>(cases, "request", stagesOf(StageOp::request),
               {{"pExifInfo", [](QP& r, HostRecords&) { r.pExifInfo = nullptr; }},
                {"pAppMeta", [](QP& r, HostRecords&) { r.pAppMeta = nullptr; }},
                {"pHalMeta", [](QP& r, HostRecords&) { r.pHalMeta = nullptr; }},
                {"p3ADebugBuf", [](QP& r, HostRecords&) { r.p3ADebugBuf = nullptr; }},
                {"pTuningBuf", [](QP& r, HostRecords&) { r.pTuningBuf = nullptr; }}},
               &HostRecords::request, &host::request);
  using RP = ResultParam;
  addCases<RP>(cases, "result", {STAGE_RESULT_ZRC_OVERRIDE},
               {{"appMetaInfo->pMetadata", [](RP&, HostRecords& h) { h.appInfo.pMetadata = nullptr; }},
                {"halMetaInfo->pMetadata", [](RP&, HostRecords& h) { h.halInfo.pMetadata = nullptr; }},
                {"appMetaInfo", [](RP& r, HostRecords&) { r.appMetaInfo = nullptr; }},
                {"halMetaInfo", [](RP& r, HostRecords&) { r.halMetaInfo = nullptr; }}},
               &HostRecords::result, &host::result);
  addCases<RP>(cases, "result", {STAGE_RESULT_HAL_META},
               {{"halMetaInfo", [](RP& r, HostRecords&) { r.halMetaInfo = nullptr; }}}, &HostRecords::result,
               &host::result);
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

// SPDX-License-Identifier: Apache-2.0
// Stream-configuration and fold stages as the host pays them (the plug-in
// loaded with dlopen, calls through the vtable, the sample device):
//   stage 3 for a configuration of four streams, against one copy of its
//     session parameters measured in the same run (counter "x_copy");
//   stage 5 with the 4K limit and the provider query;
//   stage 13 on the fold front multi-camera, the full decision path.
// Only the call is timed: the host's records are put back between calls
// (stage 3 appends to the session, stage 13 to the request), outside the
// clock. Counters: "target_ns" and "met" (1 when the mean is within it).
#include <benchmark/benchmark.h>
#include <hostplatform/CameraDevices.h>
#include <hostplatform/EventBoard.h>

#include <chrono>

#include "BenchPlugin.h"
#include "TolpMeta.h"
#include "TolpTags.h"

namespace {

using NSCam::IMetadata;
using tolpbench::Clock;
using tolpbench::hostRecord;
using tolpbench::seconds;
using tolpbench::Session;

// Times `call` alone, after `reset` puts the host's records back; sets the
// target counters and answers the mean ns per call.
template <class Reset, class Call>
double timeCalls(benchmark::State& state, double targetNs, Reset reset, Call call) {
  const double ns = tolpbench::timeCalls(state, reset, call);
  state.counters["target_ns"] = targetNs;
  state.counters["met"] = ns <= targetNs ? 1 : 0;
  return ns;
}

// Stage 1 for the cameras the configurations use: the back main camera 0
// and the fold front multi-camera 20 with its sensors 1 and 5.
struct Cameras {
  IMetadata back, front, aux, fold;
  explicit Cameras(Session& s) {
    tolp::meta::set<uint8_t>(&back, tolp::ZELU_SENSOR_WORK_TYPE, 0);
    tolp::meta::set(&back, tolp::TAG_SENSOR_ACTIVE_ARRAY_REGION, NSCam::MRect(0, 0, 4000, 3000));
    tolp::meta::set<uint8_t>(&front, tolp::ZELU_SENSOR_WORK_TYPE, 0);
    tolp::meta::set<uint8_t>(&aux, tolp::ZELU_SENSOR_WORK_TYPE, 33);
    tolp::meta::set<uint8_t>(&fold, tolp::ZELU_SENSOR_WORK_TYPE, 34);
    const std::pair<uint8_t, IMetadata*> cams[] = {{0, &back}, {1, &front}, {5, &aux}, {20, &fold}};
    for (const auto& [id, meta] : cams) {
      tolp::InitParam p = hostRecord<tolp::InitParam>(tolp::STAGE_INIT_STATIC_METADATA);
      p.logicalId = id;
      p.pStaticMeta = meta;
      s.plugin().init(p);
    }
    hostplatform::CameraDescription c;
    c.id = 20;
    c.workType = 34;
    c.members = c.physicalIds = {1, 5};
    hostplatform::setCamera(c);
    hostplatform::seedEvent("APP_TYPE", "com.tencent.mm");
    hostplatform::seedEvent("APP_NAME", "WeChat");
  }
};

mcam::StreamConfiguration fourStreams() {
  mcam::StreamConfiguration config;
  const uint32_t sizes[4][2] = {{1920, 1080}, {1440, 1080}, {4000, 3000}, {640, 480}};
  const int32_t formats[4] = {0x22, 0x23, 0x21, 0x11};
  for (int i = 0; i < 4; ++i) {
    mcam::Stream s;
    s.id = i;
    s.width = sizes[i][0];
    s.height = sizes[i][1];
    s.format = formats[i];
    config.streams.push_back(s);
  }
  IMetadata& m = config.sessionParams;
  tolp::meta::set<int32_t>(&m, tolp::TAG_CURRENT_UI_MODE, 1);
  tolp::meta::setAll<int32_t>(&m, tolp::MTK_CONTROL_AE_TARGET_FPS_RANGE, {30, 30});
  tolp::meta::set<float>(&m, tolp::TAG_EIS_RATIO_H, 0.8f);
  tolp::meta::set<float>(&m, tolp::TAG_EIS_RATIO_V, 0.8f);
  for (uint32_t i = 0; i < 16; ++i) tolp::meta::set<int32_t>(&m, 0x80010000u + i, static_cast<int32_t>(i));
  return config;
}

void BM_stage03_config_session_params_4_streams(benchmark::State& state) {
  Session session;
  Cameras cameras(session);
  const mcam::StreamConfiguration original = fourStreams();
  mcam::StreamConfiguration config = original;
  tolp::ConfigParam p = hostRecord<tolp::ConfigParam>(tolp::STAGE_CONFIG_SESSION_PARAMS);
  p.logicalId = 0;
  p.configPtr = &config;

  // The reference: one copy of the session parameters, in this run.
  constexpr int kCopies = 20000;
  const auto c0 = Clock::now();
  for (int i = 0; i < kCopies; ++i) {
    IMetadata copy = original.sessionParams;
    benchmark::DoNotOptimize(copy);
  }
  const double copyNs = seconds(c0, Clock::now()) * 1e9 / kCopies;

  const double ns = timeCalls(
      state, 20000, [&] { config.sessionParams = original.sessionParams; }, [&] { session.plugin().config(p); });
  state.counters["copy_ns"] = copyNs;
  state.counters["x_copy"] = ns / copyNs;
}

void BM_stage05_config_p1_size(benchmark::State& state) {
  Session session;
  IMetadata p1;
  tolp::meta::setAll<int32_t>(&p1, tolp::MTK_CONTROL_AE_TARGET_FPS_RANGE, {120, 120});
  int32_t w = 0, h = 0;
  tolp::ConfigParam p = hostRecord<tolp::ConfigParam>(tolp::STAGE_CONFIG_P1_SIZE);
  p.sensorWidth = 8192;
  p.sensorHeight = 6144;
  p.pP1Meta = &p1;
  p.pUserWidth = &w;
  p.pUserHeight = &h;
  timeCalls(
      state, 1000,
      [&] {
        w = 8192;
        h = 6144;
      },
      [&] { session.plugin().config(p); });
}

void BM_stage13_request_sensor_result_fold(benchmark::State& state) {
  Session session;
  Cameras cameras(session);
  mcam::StreamConfiguration config;
  for (int32_t id : {1, 5}) {
    mcam::Stream s;
    s.width = 1920;
    s.height = 1080;
    s.physicalCameraId = id;
    config.streams.push_back(s);
  }
  tolp::ConfigParam cp = hostRecord<tolp::ConfigParam>(tolp::STAGE_CONFIG_SESSION_PARAMS);
  cp.logicalId = 20;
  cp.configPtr = &config;
  session.plugin().config(cp);

  IMetadata app;
  tolp::RequestParam p = hostRecord<tolp::RequestParam>(tolp::STAGE_REQUEST_SENSOR_RESULT);
  p.pAppMeta = &app;
  tolp::meta::setAll<int32_t>(&p.instantResult.metadata, tolp::TAG_SENSOR_ACTIVE_RESULT, {5, 1});
  timeCalls(
      state, 1000, [&] { app.clear(); }, [&] { session.plugin().request(p); });
}

}  // namespace

int main(int argc, char** argv) {
  tolpbench::setUpHost();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RegisterBenchmark("stage03_config_session_params_4_streams", BM_stage03_config_session_params_4_streams)
      ->UseManualTime();
  benchmark::RegisterBenchmark("stage05_config_p1_size", BM_stage05_config_p1_size)->UseManualTime();
  benchmark::RegisterBenchmark("stage13_request_sensor_result_fold", BM_stage13_request_sensor_result_fold)
      ->UseManualTime();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

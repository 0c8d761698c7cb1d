// SPDX-License-Identifier: Apache-2.0
// Plays a scenario against the plug-in, stage by stage, as a camera HAL
// would, and hands a CallRecord per call to the reporter.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <hostplatform/CallTag.h>

#include "Observers.h"
#include "Plugin.h"
#include "Report.h"
#include "Scenario.h"
#include "Stages.h"

namespace tolphost {

struct RunOptions {
  std::string pluginPath;
  Factory factory = Factory::C;
  std::string deviceRoot;     // the folder the plug-in plays on
  std::string deviceShown;    // the folder given (deviceRoot may be its copy)
  std::string pristine;       // the folder deviceRoot is a copy of, which nothing writes; "" in place
  std::string deviceChanges;  // where every write below deviceRoot lands, if not there (a merged view's upper folder)
  int resultThreads = 1;
  int repeat = 0;              // 0: the scenario's
  bool deterministic = false;  // no timestamps or PIDs in log lines
  bool progress = false;       // progress line on stderr
  // Sees every record before the reporter does (benchmarks gather their
  // figures from it).
  std::function<void(const CallRecord&)> onRecord;
  // When set, CallRecord::heapBytes is its value after the call less before
  // (a process-wide figure: play with one result thread).
  std::function<int64_t()> heapInUse;
  // When set, CallRecord::allocations is its value after the call less
  // before (a count of the calling thread's allocations, say).
  std::function<int64_t()> allocations;
  // When set, called with each call's record (stage, frame, thread) just
  // before the call, on the thread that makes it.
  std::function<void(const CallRecord&)> beforeCall;
};

// A log line's text in the deterministic form (--no-timing): no addresses,
// and error lines' source location as "{#(line):tolpintf/...}".
std::string deterministicLogText(std::string text);

// Sets the stand-ins' result-side answers and lists what was given.
void applyResultPlatform(const ResultPlatformAnswers& answers, std::vector<std::pair<std::string, std::string>>& shown);

class Session {
 public:
  Session(const Scenario& scenario, const RunOptions& options, Reporter& reporter);
  // 0 when the session was played, 1 when the plug-in could not be loaded,
  // 3 when it wrote outside a host buffer.
  int run();

 private:
  struct RequestState;

  // Runs one call into the plug-in and times it. With `global`, the log and
  // the stand-ins' side effects since the call began go into the record;
  // calls running side by side on several threads leave the log to the
  // caller, and get the side effects their own thread caused.
  template <class F>
  CallRecord timed(CallRecord record, F&& work, bool global = true);
  std::vector<std::string> takeEffectsOf(uint64_t tag);
  std::vector<LogLine> takeLog();
  void emit(CallRecord record);

  void applyPlatform(const PlatformAnswers& answers, const std::string& where);
  void createPlatform();
  void registerHost();
  void initCameras();
  void stageOnly(Op op, int32_t stage, const char* where);
  void configure(const Configuration& c, const std::string& where);
  CallRecord configStage(int32_t stage, const std::string& where);
  void playRequests();
  void playIteration(int iteration, uint32_t frameOffset);
  void deliverInParallel(std::vector<std::vector<CallRecord>>& perRequest, uint32_t frameOffset);
  std::vector<CallRecord> requestStages(const Request& rq, uint32_t frameOffset);
  CallRecord requestStage(RequestState& st, int32_t stage);
  std::vector<CallRecord> resultStages(const Request& rq, const ResultPart& rs, uint32_t frameOffset, bool global);
  void showProgress(int iteration, uint32_t frame, bool done = false);
  // What a call is about to change, kept for its diff only when the report
  // shows changes: a copy alive during the call would make the plug-in's
  // first write clone the table, a cost that is the tool's, not the plug-in's.
  template <class T>
  T keptForDiff(const T& value) const {
    return mDetail ? value : T{};
  }

  const Scenario& mScenario;
  RunOptions mOptions;
  Reporter& mReporter;
  bool mDetail;
  Plugin mPlugin;
  Observers mObservers;
  // Calls made side by side: each is tagged, and the side effects seen so
  // far wait here for the call that caused them.
  std::atomic<uint64_t> mNextCallTag{1};
  std::mutex mParallelMutex;
  EffectsByCall mParallelEffects;  // guarded by mParallelMutex

  // The plug-in keeps the static metadata pointers for the whole session.
  std::deque<NSCam::IMetadata> mStaticMetas;
  int mHostObject = 0;  // what the type-1 registration hands over
  tolp::RegisterInfo mCallbacks{};
  mcam::StreamConfiguration mStreams;
  mcam::StreamConfiguration mLogStreams;  // the LOG stream's own copy, when the scenario asks for one
  NSCam::IMetadata mP1Meta;
  int32_t mUserWidth = 0, mUserHeight = 0;
  tolp::ConfigParam mConfig{};
  const void* mSfrAddress = nullptr;
  size_t mBufferOverruns = 0;  // blob stages that wrote outside their buffer
  int mIteration = -1;         // of the request section being played; -1 outside it
  std::chrono::steady_clock::time_point mLastProgress{};
};

}  // namespace tolphost

namespace tolphost {

template <class F>
CallRecord Session::timed(CallRecord record, F&& work, bool global) {
  if (global && mDetail) mObservers.mark();
  // Every call is tagged: the stand-ins number the plug-in's platform calls
  // by it, and side effects of calls side by side are told apart by it.
  const uint64_t tag = mNextCallTag.fetch_add(1);
  record.callTag = tag;
  hostplatform::setCallTag(tag);
  const int64_t heapBefore = mOptions.heapInUse ? mOptions.heapInUse() : 0;
  const hostplatform::MetadataCounts counts = hostplatform::metadataCounts();
  const int64_t allocationsBefore = mOptions.allocations ? mOptions.allocations() : 0;
  const hostplatform::PlatformCosts platform = hostplatform::platformCosts();
  if (mOptions.beforeCall) mOptions.beforeCall(record);
  const auto start = std::chrono::steady_clock::now();
  work();
  record.ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
  hostplatform::setCallTag(0);  // what the tool does next is not the plug-in's
  record.platform = hostplatform::platformCostsSince(platform);
  if (mOptions.allocations) record.allocations = mOptions.allocations() - allocationsBefore;
  record.meta = hostplatform::metadataCountsSince(counts);
  if (mOptions.heapInUse) record.heapBytes = mOptions.heapInUse() - heapBefore;
  if (global) {
    record.log = takeLog();
    if (mDetail) record.effects = mObservers.collect();
  } else if (mDetail) {
    record.effects = takeEffectsOf(tag);
  }
  return record;
}

}  // namespace tolphost

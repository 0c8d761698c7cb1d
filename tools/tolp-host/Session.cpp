// SPDX-License-Identifier: Apache-2.0
// The session flow: load, create, register, the stages in the order a camera
// HAL runs them, the request/result loop and the final teardown.
#include "Session.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <thread>

#include <hostplatform/CameraDevices.h>
#include <hostplatform/DeviceNodes.h>
#include <hostplatform/EventBoard.h>
#include <hostplatform/ImageBuffers.h>
#include <hostplatform/JsonResources.h>
#include <hostplatform/LogControl.h>
#include <hostplatform/Properties.h>
#include <hostplatform/Sensors.h>
#include <hostplatform/Services.h>

namespace tolphost {

namespace {

// Seven significant digits let a value such as 0.1f print as 0.1, without the digits that float
// rounding adds. An empty vector gives an empty string.
std::string floatsText(const std::vector<float>& v) {
  std::string out;
  for (float f : v) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%s%.7g", out.empty() ? "" : " ", f);
    out += buf;
  }
  return out;
}

// The cast gives null both when nothing is registered and when the registered service has another
// type, and either way a fake provider is installed. Asking for the provider can therefore bring
// back one that was removed.
std::shared_ptr<hostplatform::FakeZeluCameraProvider> provider() {
  using namespace hostplatform;
  auto p = std::dynamic_pointer_cast<FakeZeluCameraProvider>(findService(cameraProviderInstance()));
  return p ? p : installFakeCameraProvider();
}

// The logcat priority of a unified-logger level (1 error ... 6 verbose).
int ulogPriority(int level) {
  // The two scales run in opposite directions: level 1 (error) becomes logcat 6 and level 6
  // (verbose) becomes logcat 2. Levels 3 and 4, and values outside the scale, become 4, info.
  switch (level) {
    case 1: return 6;
    case 2: return 5;
    case 5: return 3;
    case 6: return 2;
    default: return 4;
  }
}

// The frame numbers one pass over the requests covers; repeats advance by it.
std::string readsText(const std::vector<hostplatform::ScriptedRead>& reads) {
  // Values within one read are parted by spaces and reads by commas: {1.5, 2}, a failed read and
  // {3} give "1.5 2, failed, 3".
  std::string out;
  for (const hostplatform::ScriptedRead& r : reads)
    out += (out.empty() ? "" : ", ") + (r.ok ? floatsText(r.values) : std::string("failed"));
  return out;
}

// Names not listed here, "missing" included, mean that the node is missing.
hostplatform::NodeFault nodeFault(const std::string& name) {
  using hostplatform::NodeFault;
  if (name == "symlink") return NodeFault::Symlink;
  if (name == "directory") return NodeFault::Directory;
  if (name == "fifo") return NodeFault::Fifo;
  if (name == "writeFails") return NodeFault::WriteFails;
  return NodeFault::Missing;
}

// Makes a service present, absent or late (registered, but the first lookup
// after this answers null).
std::string applyService(const std::string& name, const std::string& state) {
  using namespace hostplatform;
  // The sensor provider has no instance to remove or hide here. Its state only switches creation
  // failure on or off, so "late" acts like present.
  if (name == "sensor") {
    setSensorProviderCreationFails(state == "absent");
    return state;
  }
  // Names other than "sensor" and "qcode" stand for the camera provider.
  const std::string instance = name == "qcode" ? qcodeInstance() : cameraProviderInstance();
  if (state == "absent") {
    removeService(instance);
    return state;
  }
  // This check is a lookup itself, so it has to come before the hiding below; after it, it would
  // use up the one null answer meant for the plug-in.
  if (!findService(instance)) {
    if (name == "qcode")
      installFakeQcode();
    else
      installFakeCameraProvider();
  }
  // A count of 0 also ends a hiding that an earlier "late" left behind.
  hideServiceForLookups(instance, state == "late" ? 1 : 0);
  return state;
}

uint32_t frameSpan(const Scenario& s) {
  if (s.requests.empty()) return 1;
  uint32_t lo = UINT32_MAX, hi = 0;
  for (const Request& rq : s.requests) {
    lo = std::min(lo, rq.frame);
    hi = std::max(hi, rq.frame);
    for (const ResultPart& rs : rq.results)
      if (rs.frame) {
        lo = std::min(lo, *rs.frame);
        hi = std::max(hi, *rs.frame);
      }
  }
  return hi - lo + 1;
}

// Buffer and object addresses ("%p" in a few lines) change from run to run:
// a 0x number of 10 or more hex digits is shown as "0x(address)". Tag values
// and flags, at most 8 digits, stay.
std::string withoutAddresses(std::string text) {
  // The search goes on just behind the "0x" it found. The replacement text holds no second "0x",
  // so nothing is replaced twice and the loop ends.
  for (size_t at = text.find("0x"); at != std::string::npos; at = text.find("0x", at + 2)) {
    size_t end = at + 2;
    while (end < text.size() && std::isxdigit(static_cast<unsigned char>(text[end]))) ++end;
    // An address such as 0x7fb4c2a010 has 10 digits and is replaced; a tag such as 0x80000001 has
    // 8 and stays.
    if (end - at - 2 >= 10) text.replace(at, end - at, "0x(address)");
  }
  return text;
}

}  // namespace

// Error lines end in "(function){#LINE:PATH}" with the plug-in's full source
// path, which differs between checkouts, and its line number, which moves
// with every edit above the line: the deterministic form keeps the path from
// the source tree on and shows the line as "(line)", the function as it is.
std::string deterministicLogText(std::string text) {
  const size_t mark = text.rfind("){#");
  if (mark != std::string::npos) {
    const size_t number = mark + 3;
    const size_t colon = text.find(':', number);
    if (colon != std::string::npos && colon > number && text.find_first_not_of("0123456789", number) == colon) {
      const size_t tree = text.find("tolpintf/", colon);
      if (tree != std::string::npos) text.erase(colon + 1, tree - colon - 1);
      text.replace(number, colon - number, "(line)");
    }
  }
  return withoutAddresses(std::move(text));
}

Session::Session(const Scenario& scenario, const RunOptions& options, Reporter& reporter)
    : mScenario(scenario),
      mOptions(options),
      mReporter(reporter),
      mDetail(reporter.wantsDetail()),
      // Without details nothing is observed: no watch is set up.
      mObservers(mDetail ? options.deviceRoot : std::string(), options.pristine, true, options.deviceChanges) {}

std::vector<LogLine> Session::takeLog() {
  // Both logs in logcat form, in the order the lines were written.
  std::vector<std::pair<uint64_t, LogLine>> lines;
  // The head is kept in the deterministic form too: --logcat writes it.
  const auto add = [&](uint64_t seq, int priority, const std::string& tag, const std::string& text,
                       const hostplatform::LogStamp& stamp, bool ulog) {
    if (priority < mReporter.minLogPriority()) return;
    LogLine l{priority, tag, mOptions.deterministic ? deterministicLogText(text) : text,
              hostplatform::formatThreadtime(priority, tag, "", stamp)};
    l.ulog = ulog;
    lines.emplace_back(seq, std::move(l));
  };
  for (const hostplatform::AndroidLogLine& l : hostplatform::takeAndroidLogLines())
    add(l.seq, l.priority, l.tag, l.text, l.stamp, false);
  for (const hostplatform::ULogLine& l : hostplatform::takeULogLines())
    add(l.seq, ulogPriority(l.level), l.tag, l.text, l.stamp, true);
  std::stable_sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<LogLine> out;
  out.reserve(lines.size());
  for (auto& [seq, l] : lines) out.push_back(std::move(l));
  return out;
}

std::vector<std::string> Session::takeEffectsOf(uint64_t tag) {
  // Everything this call caused was logged before it returned, so after this
  // collect its lines are all in the map, wherever another thread put them.
  std::lock_guard<std::mutex> lock(mParallelMutex);
  mObservers.collectByCall(mParallelEffects, false);
  return Observers::take(mParallelEffects, tag);
}

void Session::emit(CallRecord record) {
  record.iteration = mIteration;
  if (mOptions.onRecord) mOptions.onRecord(record);
  mReporter.add(std::move(record));
}

// Each answer is given to the platform and listed as an argument of one "platform" record, so the
// report shows what the plug-in was answered from there on. Without answers there is no record.
void Session::applyPlatform(const PlatformAnswers& p, const std::string& where) {
  if (p.empty()) return;
  CallRecord r = makeRecord(where, "platform", 0, "answers");
  for (const auto& [k, v] : p.properties) {
    hostplatform::setProperty(k, v);
    r.args.emplace_back("property " + k, "\"" + v + "\"");
  }
  for (const auto& [k, v] : p.events) {
    hostplatform::seedEvent(k, v);
    r.args.emplace_back("event " + k, "\"" + v + "\"");
  }
  for (const auto& [id, v] : p.providerParams) {
    // Setting a parameter installs a provider when there is none, which is why the services are
    // dealt with further down.
    provider()->setValue(id, v);
    r.args.emplace_back("provider " + std::to_string(id), std::to_string(v));
  }
  for (const auto& [type, values] : p.sensorSamples) {
    hostplatform::setSensorSample(type, values);
    r.args.emplace_back("sensor " + std::to_string(type), floatsText(values));
  }
  for (const auto& [query, pkgs] : p.packagePolicy) {
    hostplatform::setPackagePolicy(query, pkgs);
    r.args.emplace_back("package policy " + query, std::to_string(pkgs.size()) + " packages");
  }
  for (const hostplatform::CameraDescription& c : p.cameraDevices) {
    hostplatform::setCamera(c);
    std::string members;
    for (int32_t m : c.members) members += (members.empty() ? "" : " ") + std::to_string(m);
    r.args.emplace_back("camera device " + std::to_string(c.id),
                        "work type " + std::to_string(c.workType) + ", members [" + members + "]");
  }
  for (const auto& [name, text] : p.jsonFiles) {
    hostplatform::setJsonContent(name, text);
    r.args.emplace_back("json " + name, std::to_string(text.size()) + " bytes");
  }
  for (const auto& [type, reads] : p.sensorReads) {
    hostplatform::scriptSensorReads(type, reads);
    r.args.emplace_back("sensor " + std::to_string(type) + " next reads", readsText(reads));
  }
  for (const PlatformAnswers::Node& n : p.nodes) {
    if (n.fault.empty()) {
      hostplatform::setDeviceNode(n.path, n.text);
      r.args.emplace_back("node " + n.path, "\"" + n.text + "\"");
    } else {
      // Not every fault can be made on every machine. When this one cannot, the record says that
      // the node is missing instead.
      const bool made = hostplatform::setDeviceNodeFault(n.path, nodeFault(n.fault));
      r.args.emplace_back("node " + n.path, made ? n.fault : n.fault + " (not possible here: missing)");
    }
  }
  applyResultPlatform(p.results, r.args);
  // Last, so that provider answers above do not bring back an absent provider.
  for (const auto& [name, state] : p.services) r.args.emplace_back("service " + name, applyService(name, state));
  // A pack block is applied whole: its setters run whether or not the scenario names the field, so
  // nothing from an earlier block stays in force.
  if (p.pack) {
    const PackAnswers& k = *p.pack;
    hostplatform::setPackUtilAvailable(k.available);
    if (k.size)
      hostplatform::setPackPattern(*k.size, k.first);
    else
      hostplatform::clearPackOutput();
    hostplatform::setPackReportedSize(k.reports);
    hostplatform::setHeapShortfall(k.heapShortfall);
    hostplatform::setHeapCreationFails(k.heapFails);
    hostplatform::setImageBufferCreationFails(k.bufferFails);
    hostplatform::setBufferLockFails(k.lockFails);
    // Being absent outweighs a pattern in the text, though the pattern has been set all the same.
    std::string what = !k.available ? "absent"
                       : k.size     ? std::to_string(*k.size) + " bytes from " + std::to_string(k.first)
                                    : "own output";
    if (k.reports) what += ", reports " + std::to_string(*k.reports);
    if (k.heapShortfall) what += ", heaps " + std::to_string(k.heapShortfall) + " bytes short";
    if (k.heapFails) what += ", heap creation fails";
    if (k.bufferFails) what += ", image buffer creation fails";
    if (k.lockFails) what += ", lock fails";
    r.args.emplace_back("pack", what);
  }
  emit(std::move(r));
}

void Session::showProgress(int iteration, uint32_t frame, bool done) {
  if (!mOptions.progress) return;
  if (done) {
    // Sixty blanks wipe the progress line, and the second carriage return leaves the cursor at its
    // start for whatever is printed next.
    std::fprintf(stderr, "\r%60s\r", "");
    return;
  }
  // At most one update in 200 ms, so that a long run with short calls does not spend its time on
  // the terminal.
  const auto now = std::chrono::steady_clock::now();
  if (now - mLastProgress < std::chrono::milliseconds(200)) return;
  mLastProgress = now;
  const int iterations = mOptions.repeat > 0 ? mOptions.repeat : mScenario.repeat;
  std::fprintf(stderr, "\rtolp-host: iteration %d/%d, frame %u ", iteration + 1, iterations, frame);
}

void Session::playRequests() {
  const int iterations = mOptions.repeat > 0 ? mOptions.repeat : mScenario.repeat;
  const uint32_t span = frameSpan(mScenario);
  for (int i = 0; i < iterations; ++i) {
    mIteration = i;
    playIteration(i, static_cast<uint32_t>(i) * span);
  }
  mIteration = -1;
  showProgress(0, 0, true);
}

void Session::playIteration(int iteration, uint32_t frameOffset) {
  for (const Request& rq : mScenario.requests) {
    mReporter.noteFrame(rq.frame + frameOffset);
    for (const ResultPart& rs : rq.results) mReporter.noteFrame(rs.frame.value_or(rq.frame) + frameOffset);
  }
  if (mOptions.resultThreads <= 1) {
    for (const Request& rq : mScenario.requests) {
      showProgress(iteration, rq.frame + frameOffset);
      applyPlatform(rq.platform, rq.path + ".platform");
      if (rq.reconfigure) configure(*rq.reconfigure, rq.path + ".config");
      for (CallRecord& r : requestStages(rq, frameOffset)) emit(std::move(r));
      for (const ResultPart& rs : rq.results)
        for (CallRecord& r : resultStages(rq, rs, frameOffset, true)) emit(std::move(r));
    }
    return;
  }
  // As a camera HAL does: the requests go out first, their partial results
  // come back on several threads at once. Records are printed in scenario
  // order all the same.
  std::vector<std::vector<CallRecord>> perRequest;
  for (const Request& rq : mScenario.requests) {
    showProgress(iteration, rq.frame + frameOffset);
    applyPlatform(rq.platform, rq.path + ".platform");
    if (rq.reconfigure) configure(*rq.reconfigure, rq.path + ".config");
    perRequest.push_back(requestStages(rq, frameOffset));
  }
  deliverInParallel(perRequest, frameOffset);
}

void Session::deliverInParallel(std::vector<std::vector<CallRecord>>& perRequest, uint32_t frameOffset) {
  struct Job {
    size_t request, result;
  };
  std::vector<Job> jobs;
  for (size_t i = 0; i < mScenario.requests.size(); ++i)
    for (size_t j = 0; j < mScenario.requests[i].results.size(); ++j) jobs.push_back({i, j});
  std::vector<std::vector<CallRecord>> done(jobs.size());
  if (mDetail) mObservers.mark();
  std::atomic<size_t> next{0};
  const auto worker = [&] {
    for (size_t k; (k = next.fetch_add(1)) < jobs.size();) {
      const Request& rq = mScenario.requests[jobs[k].request];
      done[k] = resultStages(rq, rq.results[jobs[k].result], frameOffset, false);
    }
  };
  std::vector<std::thread> threads;
  for (int t = 0; t < mOptions.resultThreads; ++t) threads.emplace_back(worker);
  for (std::thread& t : threads) t.join();

  CallRecord batch = makeRecord("", "results", 0, "delivered in parallel");
  batch.args = {{"threads", std::to_string(mOptions.resultThreads)}, {"results", std::to_string(jobs.size())}};
  batch.log = takeLog();
  if (mDetail) {
    // What no call can be told for: files written, and what threads the
    // plug-in runs itself caused.
    std::lock_guard<std::mutex> lock(mParallelMutex);
    mObservers.collectByCall(mParallelEffects, true);
    batch.effects = Observers::take(mParallelEffects, 0);
  }
  if (mOptions.deterministic) {
    // Which thread got there first is not part of the result.
    std::sort(batch.log.begin(), batch.log.end(), [](const LogLine& a, const LogLine& b) {
      return std::tie(a.text, a.priority) < std::tie(b.text, b.priority);
    });
    std::sort(batch.effects.begin(), batch.effects.end());
  }
  for (size_t k = 0; k < jobs.size(); ++k)
    for (CallRecord& r : done[k]) perRequest[jobs[k].request].push_back(std::move(r));
  for (auto& records : perRequest)
    for (CallRecord& r : records) emit(std::move(r));
  emit(std::move(batch));
}

int Session::run() {
  if (std::string clash; !registerVendorTags(mScenario.vendorTags, clash)) {
    std::fprintf(stderr, "tolp-host: %s: %s\n", mScenario.file.c_str(), clash.c_str());
    return 2;  // a bad scenario: nothing was run
  }
  SessionInfo info;
  info.scenario = mScenario.file;
  info.description = mScenario.description;
  info.plugin = mOptions.pluginPath;
  info.factory = mOptions.factory == Factory::C ? "c" : "shared";
  info.device = mOptions.deviceShown.empty() ? mOptions.deviceRoot : mOptions.deviceShown;
  info.iterations = mOptions.repeat > 0 ? mOptions.repeat : mScenario.repeat;
  if (mOptions.deterministic) {
    // Paths differ between machines and build folders.
    const auto base = [](const std::string& p) { return p.substr(p.find_last_of('/') + 1); };
    info.scenario = base(info.scenario);
    info.plugin = base(info.plugin);
    info.device = base(info.device);
  }
  mReporter.begin(info);

  hostplatform::setLogCapture(true);
  applyPlatform(mScenario.platform, "");
  bool loaded = false;
  CallRecord load =
      timed(makeRecord("", "load", 0, "dlopen"), [&] { loaded = mPlugin.load(mOptions.pluginPath, mOptions.factory); });
  if (!loaded) {
    std::fprintf(stderr, "tolp-host: %s\n", mPlugin.error().c_str());
    return 1;
  }
  mReporter.setBuildId(mPlugin.buildId());
  emit(std::move(load));
  createPlatform();
  registerHost();
  initCameras();
  if (mScenario.open) stageOnly(Op::Open, tolp::STAGE_OPEN, "");
  if (mScenario.config.present) configure(mScenario.config, "config");
  playRequests();
  if (mScenario.flush) stageOnly(Op::Flush, tolp::STAGE_FLUSH, "");
  if (mScenario.close) stageOnly(Op::Close, tolp::STAGE_CLOSE, "");
  const bool shared = mOptions.factory == Factory::Shared;
  emit(timed(makeRecord("", "destroy", 0, shared ? "release tolp::createIns object" : "destroyTolpPlatformObj"),
             [&] { mPlugin.destroy(); }));
  return mBufferOverruns ? 3 : 0;
}

}  // namespace tolphost

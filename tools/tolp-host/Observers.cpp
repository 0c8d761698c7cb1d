// SPDX-License-Identifier: Apache-2.0
#include "Observers.h"

#include <algorithm>
#include <functional>
#include <map>
#include <sstream>
#include <system_error>
#include <type_traits>

#include <hostplatform/CameraDevices.h>
#include <hostplatform/EventBoard.h>
#include <hostplatform/HostFiles.h>
#include <hostplatform/ImageBuffers.h>
#include <hostplatform/JsonResources.h>
#include <hostplatform/Properties.h>
#include <hostplatform/SensorList.h>
#include <hostplatform/Sensors.h>
#include <hostplatform/Services.h>

#include "DeviceTree.h"
#include "MetaFormat.h"

namespace tolphost {
namespace {

std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "0x%x", v);
  return buf;
}

// The call tag of a stand-in's log entry (0 for logs that keep none).
template <class T>
uint64_t callOf(const T& entry) {
  if constexpr (std::is_same_v<T, std::string>)
    return 0;
  else
    return entry.call;
}

// A stand-in that keeps an append-only log of calls: the entries after the
// mark are the call's effects. For a log kept to its latest N entries, a
// count of every call tells how many of them are new; without one, a log
// that stops growing once full reports nothing more.
template <class T>
class TailObserver : public Observer {
 public:
  TailObserver(std::function<std::vector<T>()> fetch, std::function<std::string(const T&)> describe,
               std::function<size_t()> count)
      : mFetch(std::move(fetch)), mDescribe(std::move(describe)), mCount(std::move(count)) {}
  void mark() override { mSeen = total(mFetch()); }
  void collect(std::vector<std::string>& effects) override {
    forEachNew([&](const T& entry) { effects.push_back(mDescribe(entry)); });
  }
  bool knowsCalls() const override { return true; }
  void collectByCall(size_t index, EffectsByCall& effects) override {
    forEachNew([&](const T& entry) { effects[callOf(entry)].emplace_back(index, mDescribe(entry)); });
  }

 private:
  template <class F>
  void forEachNew(F&& f) {
    // Result threads may append while the log is read: the entries and the
    // count must describe the same moment, or an entry is counted as seen
    // before it was fetched and never shown. The count is read on both
    // sides of the fetch until nothing was appended in between.
    std::vector<T> all;
    size_t now = 0;
    for (bool stable = false; !stable;) {
      const size_t before = mCount ? mCount() : 0;
      all = mFetch();
      now = total(all);
      stable = !mCount || before == now;
    }
    const size_t added = now < mSeen ? now : now - mSeen;  // the log was reset in between
    for (size_t i = all.size() - std::min(added, all.size()); i < all.size(); ++i) f(all[i]);
    mSeen = now;
  }
  size_t total(const std::vector<T>& all) const { return mCount ? mCount() : all.size(); }
  std::function<std::vector<T>()> mFetch;
  std::function<std::string(const T&)> mDescribe;
  std::function<size_t()> mCount;
  size_t mSeen = 0;
};

template <class T, class Fetch, class Describe>
std::unique_ptr<Observer> tail(Fetch fetch, Describe describe, std::function<size_t()> count = nullptr) {
  return std::make_unique<TailObserver<T>>(std::move(fetch), std::move(describe), std::move(count));
}

template <class Fake>
std::shared_ptr<Fake> fakeService(const std::string& instance) {
  // The plug-in keeps the service it found also after a scenario removes
  // it, so the last one seen here stays watched.
  static std::shared_ptr<Fake> last;
  if (auto now = std::dynamic_pointer_cast<Fake>(hostplatform::findService(instance))) last = now;
  return last;
}

const char* sensorKind(hostplatform::SensorCall::Kind k) {
  switch (k) {
    case hostplatform::SensorCall::Create: return "create";
    case hostplatform::SensorCall::Enable: return "enable";
    case hostplatform::SensorCall::Disable: return "disable";
    case hostplatform::SensorCall::Read: return "read";
    case hostplatform::SensorCall::Destroy: return "destroy";
  }
  return "?";
}

// The camera-device module answers the first three, the stereo settings
// provider the zoom queries and the logical device id.
const char* moduleKind(hostplatform::CameraModuleCall::Kind k) {
  using K = hostplatform::CameraModuleCall;
  switch (k) {
    case K::SensorIds: return "camera module query sensor ids";
    case K::PhysicalIds: return "camera module query physical ids";
    case K::SupportsMultiCam: return "camera module query multi-camera support";
    case K::ZoomRange: return "stereo settings query zoom range";
    case K::LogicalDeviceId: return "stereo settings query logical device id";
    case K::ZoomSteps: return "stereo settings query zoom steps";
  }
  return "?";
}

std::string ok(bool v) { return v ? "ok" : "failed"; }

}  // namespace

FileObserver::FileObserver(std::string root, std::string pristine, bool watch)
    : mRoot(std::move(root)), mPristine(std::move(pristine)) {
  if (watch) mWatch = std::make_unique<DeviceWatch>(mRoot);
  if (mWatch && !mWatch->ok()) mWatch.reset();
  if (!mWatch) mPristine.clear();  // every call walks: compare with what was read here
  if (mPristine.empty())
    for (const auto& [path, file] : snapshotDevice(mRoot)) mKnown[path] = stateOf(mRoot, path, file);
}

FileObserver::~FileObserver() = default;

FileObserver::FileState FileObserver::stateOf(const std::string& folder, const std::string& path,
                                              const DeviceFileState& file) const {
  return {file, file.size <= kCompareByContent ? describe(folder + path) : std::string()};
}

std::optional<FileObserver::FileState> FileObserver::known(const std::string& path) const {
  if (auto it = mKnown.find(path); it != mKnown.end()) return it->second;
  if (mPristine.empty()) return std::nullopt;
  DeviceSnapshot from;
  snapshotDevicePath(mPristine, path, from);
  auto it = from.find(path);
  if (it == from.end()) return std::nullopt;
  return stateOf(mPristine, path, it->second);
}

std::string FileObserver::describe(const std::string& hostPath) const {
  std::string bytes, reason;
  if (hostplatform::readHostFile(hostPath, bytes, reason) != hostplatform::HostFileStatus::Ok)
    return "(" + reason + ")";
  bool text = bytes.size() <= 64;
  for (char c : bytes) text = text && (c == '\n' || (c >= 0x20 && c < 0x7f));
  if (text) return "\"" + bytes.substr(0, bytes.find_last_not_of('\n') + 1) + "\"";
  return summariseBytes("bytes", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void FileObserver::update(std::vector<std::string>* effects) {
  // The paths to look at again, each with what is there now: the touched
  // ones where the watch knows them, else the whole tree.
  std::vector<std::string> looked;  // device paths (files or folders) looked at again
  DeviceSnapshot now;
  std::optional<std::set<std::string>> touched = mWatch ? mWatch->changes() : std::nullopt;
  if (mWatch && !mWatch->ok()) mWatch.reset();
  if (touched) {
    for (const std::string& path : *touched) {
      // A path under another touched folder is looked at with it.
      if (!looked.empty() && path.compare(0, looked.back().size() + 1, looked.back() + "/") == 0) continue;
      looked.push_back(path);
      snapshotDevicePath(mRoot, path, now);
    }
  } else {
    looked.push_back("");
    now = snapshotDevice(mRoot);
  }
  // Created or written, in path order; then removed, in path order. Small
  // files are compared by content (two quick writes may leave the same
  // size and time), and a rewrite with the same content is no change.
  for (const auto& [path, file] : now) {
    FileState state = stateOf(mRoot, path, file);
    const std::optional<FileState> before = known(path);
    if (effects && !before) {
      effects->push_back("file created " + path + ": " +
                         (state.content.empty() ? describe(mRoot + path) : state.content));
    } else if (effects && (before->content != state.content || (state.content.empty() && before->file != state.file))) {
      std::string line =
          "file written " + path + ": " + (state.content.empty() ? describe(mRoot + path) : state.content);
      if (!before->content.empty()) line += " (was " + before->content + ")";
      effects->push_back(std::move(line));
    }
    mKnown[path] = std::move(state);
  }
  // What was there before below a path looked at and is gone now.
  std::set<std::string> before;
  for (const std::string& top : looked) {
    const std::string prefix = top + "/";  // "/" for the whole tree
    if (mKnown.count(top)) before.insert(top);
    for (auto it = mKnown.lower_bound(prefix); it != mKnown.end() && it->first.compare(0, prefix.size(), prefix) == 0;
         ++it)
      before.insert(it->first);
    if (!mPristine.empty()) {
      DeviceSnapshot from;
      snapshotDevicePath(mPristine, top, from);
      for (const auto& [path, file] : from) before.insert(path);
    }
  }
  for (const std::string& path : before) {
    if (now.count(path) || !known(path)) continue;
    if (effects) effects->push_back("file removed " + path);
    if (mPristine.empty())
      mKnown.erase(path);
    else
      mKnown[path] = std::nullopt;
  }
}

Observers::Observers(const std::string& deviceRoot, const std::string& pristine, bool watchFiles) {
  using namespace hostplatform;
  mObservers.push_back(tail<PropertySetCall>(propertySetCalls, [](const PropertySetCall& c) {
    return "property_set " + c.key + " = \"" + c.value + "\" -> " + std::to_string(c.result);
  }));
  mObservers.push_back(tail<EventStore>(
      eventStores, [](const EventStore& e) { return "event store " + e.key + " = \"" + e.value + "\""; },
      eventStoreCount));
  mObservers.push_back(tail<std::string>(
      serviceLookups, [](const std::string& s) { return "service lookup " + s; }, serviceLookupCount));
  mObservers.push_back(tail<QcodeReport>(
      [] {
        auto q = fakeService<FakeQcode>(qcodeInstance());
        return q ? q->reports() : std::vector<QcodeReport>{};
      },
      [](const QcodeReport& r) {
        return "qcode report module \"" + r.moduleId + "\" event \"" + r.eventId + "\" payload \"" + r.payload + "\"" +
               (r.ok ? "" : " failed");
      },
      [] {
        auto q = fakeService<FakeQcode>(qcodeInstance());
        return q ? q->reportCount() : size_t{0};
      }));
  mObservers.push_back(tail<ProviderCall>(
      [] {
        auto p = fakeService<FakeZeluCameraProvider>(cameraProviderInstance());
        return p ? p->calls() : std::vector<ProviderCall>{};
      },
      [](const ProviderCall& c) {
        return c.kind == ProviderCall::Get
                   ? "provider get(" + std::to_string(c.id) + ") = " + std::to_string(c.value) + " " + ok(c.ok)
                   : "provider set(" + std::to_string(c.id) + ", " + std::to_string(c.value) + ") " + ok(c.ok);
      },
      [] {
        auto p = fakeService<FakeZeluCameraProvider>(cameraProviderInstance());
        return p ? p->callCount() : size_t{0};
      }));
  mObservers.push_back(tail<SensorCall>(
      sensorCalls,
      [](const SensorCall& c) {
        std::string s = std::string("sensor ") + sensorKind(c.kind) + " user \"" + c.user + "\"";
        if (c.kind != SensorCall::Create && c.kind != SensorCall::Destroy) s += " type " + std::to_string(c.type);
        if (c.kind == SensorCall::Enable)
          s += " interval " + std::to_string(c.intervalMs) + " ms latency " + std::to_string(c.latencyMs) + " ms";
        if (c.kind == SensorCall::Read && c.ok) {
          char value[32];
          std::snprintf(value, sizeof(value), " = %.7g", c.value);
          s += value;
        }
        return s + " " + ok(c.ok);
      },
      sensorCallCount));
  mObservers.push_back(tail<PackageQuery>(packageQueries, [](const PackageQuery& q) {
    return "package query " + q.query + "(\"" + q.app + "\") = " + (q.answer ? "true" : "false");
  }));
  mObservers.push_back(tail<CameraModuleCall>(cameraModuleCalls, [](const CameraModuleCall& c) {
    return std::string(moduleKind(c.kind)) +
           (c.cameraId >= 0 ? " of camera " + std::to_string(c.cameraId) : std::string());
  }));
  mObservers.push_back(tail<SensorCommandCall>(sensorCommands, [](const SensorCommandCall& c) {
    return "sensor driver command " + hex(c.cmd) + " camera " + std::to_string(c.index) + " dev " + hex(c.devIdx) +
           " -> " + std::to_string(c.result);
  }));
  mObservers.push_back(tail<HeapCreation>(heapCreations, [](const HeapCreation& h) {
    return "image heap \"" + h.bufName + "\" " + std::to_string(h.size.w) + "x" + std::to_string(h.size.h) +
           " format " + hex(static_cast<uint32_t>(h.format)) + " by " + h.callerName + " " + ok(h.ok);
  }));
  mObservers.push_back(tail<PackCall>(packCalls, [](const PackCall& p) {
    return "pack " + std::to_string(p.tags.size()) + " tags (app " + std::to_string(p.appEntries) + ", hal " +
           std::to_string(p.halEntries) + " entries) into " + std::to_string(p.heapBytes) + " bytes -> size " +
           std::to_string(p.totalPackSize);
  }));
  mObservers.push_back(std::make_unique<FileObserver>(deviceRoot, pristine, watchFiles));
}

void Observer::collectByCall(size_t index, EffectsByCall& effects) {
  std::vector<std::string> lines;
  collect(lines);
  for (std::string& l : lines) effects[0].emplace_back(index, std::move(l));
}

void Observers::collectByCall(EffectsByCall& effects, bool allDone) {
  for (size_t i = 0; i < mObservers.size(); ++i)
    if (allDone || mObservers[i]->knowsCalls()) mObservers[i]->collectByCall(i, effects);
}

std::vector<std::string> Observers::take(EffectsByCall& effects, uint64_t tag) {
  std::vector<std::pair<size_t, std::string>> picked;
  if (tag) {
    if (auto it = effects.find(tag); it != effects.end()) {
      picked = std::move(it->second);
      effects.erase(it);
    }
  } else {
    for (auto& [t, lines] : effects) picked.insert(picked.end(), lines.begin(), lines.end());
    effects.clear();
  }
  // By observer, as collect() lists them; each observer's lines in the order seen.
  std::stable_sort(picked.begin(), picked.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  out.reserve(picked.size());
  for (auto& [index, line] : picked) out.push_back(std::move(line));
  return out;
}

void Observers::mark() {
  for (auto& o : mObservers) o->mark();
}

std::vector<std::string> Observers::collect() {
  std::vector<std::string> effects;
  for (auto& o : mObservers) o->collect(effects);
  return effects;
}

}  // namespace tolphost

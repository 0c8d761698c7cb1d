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
#include <hostplatform/FileWrites.h>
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

// Lower case without padding: 26 gives 0x1a and 0 gives 0x0. The longest result has ten
// characters, so the buffer has room.
std::string hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof(buf), "0x%x", v);
  return buf;
}

// The call tag of a stand-in's log entry (0 for logs that keep none).
template <class T>
uint64_t callOf(const T& entry) {
  // This has to be decided at compile time: std::string has no member `call`, and the branch not
  // taken is not instantiated.
  if constexpr (std::is_same_v<T, std::string>)
    return 0;
  else
    return entry.call;
}

// A stand-in's bounded call log, read from a cursor: each look copies only
// the entries added since the last one. Entries the log dropped before they
// were seen are reported as lost, with the log's name.
template <class T>
class TailObserver : public Observer {
 public:
  // `since` is asked with the cursor on each look, and `describe` turns one entry into its effect
  // line.
  TailObserver(const char* name, std::function<hostplatform::LogSince<T>(uint64_t)> since,
               std::function<std::string(const T&)> describe)
      : mName(name), mSince(std::move(since)), mDescribe(std::move(describe)) {}
  // Reads the backlog and throws it away, the lost count included, so that the next look starts
  // behind it.
  void mark() override {
    forEachNew([](const T&) {}, [](std::string) {});
  }
  void collect(std::vector<std::string>& effects) override {
    forEachNew([&](const T& entry) { effects.push_back(mDescribe(entry)); },
               [&](std::string line) { effects.push_back(std::move(line)); });
  }
  // The unnamed flag (allDone) is not needed here: entries carry their own tag, so they can be
  // taken while calls are still running. Dropped entries have no tag left to read, so their line
  // goes under tag 0.
  void collectByCall(size_t index, EffectsByCall& effects, bool) override {
    forEachNew([&](const T& entry) { effects[callOf(entry)].emplace_back(index, mDescribe(entry)); },
               [&](std::string line) { effects[0].emplace_back(index, std::move(line)); });
  }

 private:
  template <class F, class Lost>
  void forEachNew(F&& f, Lost&& lost) {
    // The cursor moves on before any line is made, so each entry is handed out once. The lost line
    // comes first because the dropped entries are older than those still held.
    const hostplatform::LogSince<T> added = mSince(mCursor);
    mCursor = added.next;
    if (added.lost) lost(lostEntriesLine(added.lost, mName));
    for (const T& entry : added.entries) f(entry);
  }
  // Kept as a pointer and not copied, so the text must outlive the observer, as the string
  // literals given in the Observers constructor do.
  const char* mName;
  std::function<hostplatform::LogSince<T>(uint64_t)> mSince;
  std::function<std::string(const T&)> mDescribe;
  uint64_t mCursor = 0;
};

// T has to be named by the caller; the other two are deduced, so that plain functions and lambdas
// both fit without spelling out the std::function types.
template <class T, class Since, class Describe>
std::unique_ptr<Observer> tail(const char* name, Since since, Describe describe) {
  return std::make_unique<TailObserver<T>>(name, std::move(since), std::move(describe));
}

// There is one `last` for each Fake type, whatever the instance name, so two instances of one type
// would share it. Null until a service of that type is first seen, which callers must check.
template <class Fake>
std::shared_ptr<Fake> fakeService(const std::string& instance) {
  // The plug-in keeps the service it found also after a scenario removes
  // it, so the last one seen here stays watched.
  static std::shared_ptr<Fake> last;
  // A missing service, or one of another type, casts to null and leaves `last` as it was.
  if (auto now = std::dynamic_pointer_cast<Fake>(hostplatform::findService(instance))) last = now;
  return last;
}

// Without a default label, a compiler can warn when a kind is added but not named here; the "?" is
// for values outside the enum.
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

std::string lostEntriesLine(uint64_t lost, const std::string& log) {
  return "lost " + std::to_string(lost) + " " + log + " entries (the stand-in's log keeps only its latest)";
}

FileObserver::FileObserver(std::string root, std::string pristine, bool watch, const std::string& changes)
    : mRoot(std::move(root)), mPristine(std::move(pristine)) {
  // The paths this watch reports are later appended to mRoot, so `changes` must be laid out like
  // the root itself.
  if (watch) mWatch = std::make_unique<DeviceWatch>(changes.empty() ? mRoot : changes);
  if (mWatch && !mWatch->ok()) mWatch.reset();
  if (!mWatch) mPristine.clear();  // every call walks: compare with what was read here
  if (mPristine.empty())
    for (const auto& [path, file] : snapshotDevice(mRoot)) mKnown[path] = stateOf(mRoot, path, file);
}

FileObserver::~FileObserver() = default;

// The size limit is inclusive: 65536 bytes are still summarised, 65537 are not. update() takes an
// empty content to mean a large file, which works because even an empty small file is described as
// a pair of quotes.
FileObserver::FileState FileObserver::stateOf(const std::string& folder, const std::string& path,
                                              const DeviceFileState& file) const {
  return {file, file.size <= kCompareByContent ? describe(folder + path) : std::string()};
}

// An entry in mKnown wins over the pristine folder even when it is nullopt, so a removed file does
// not come back from there. Without a pristine folder, a path missing from mKnown simply had no
// file.
std::optional<FileObserver::FileState> FileObserver::known(const std::string& path) const {
  if (auto it = mKnown.find(path); it != mKnown.end()) return it->second;
  if (mPristine.empty()) return std::nullopt;
  DeviceSnapshot from;
  snapshotDevicePath(mPristine, path, from);
  // Only the exact path counts: for a folder, the snapshot may hold the files below it, and the
  // folder itself is still no file.
  auto it = from.find(path);
  if (it == from.end()) return std::nullopt;
  return stateOf(mPristine, path, it->second);
}

namespace {

// A short text as it reads, anything else summarised.
std::string describeBytes(const std::string& bytes) {
  // Text means at most 64 bytes of newlines and printable ASCII; a single tab is enough to have
  // the bytes summarised.
  bool text = bytes.size() <= 64;
  for (char c : bytes) text = text && (c == '\n' || (c >= 0x20 && c < 0x7f));
  // Newlines at the end are left out, so "1\n" reads as "1". With nothing but newlines the search
  // gives npos, and adding 1 wraps to 0, which leaves empty quotes.
  if (text) return "\"" + bytes.substr(0, bytes.find_last_not_of('\n') + 1) + "\"";
  return summariseBytes("bytes", reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

// A file that cannot be read is described by the reason in brackets, so it still has a content to
// compare and to print.
std::string FileObserver::describe(const std::string& hostPath) const {
  std::string bytes, reason;
  if (hostplatform::readHostFile(hostPath, bytes, reason) != hostplatform::HostFileStatus::Ok)
    return "(" + reason + ")";
  return describeBytes(bytes);
}

void FileObserver::takeCallWrites(size_t index, EffectsByCall& effects) {
  const hostplatform::LogSince<hostplatform::FileWrite> added = hostplatform::fileWritesSince(mWriteCursor);
  mWriteCursor = added.next;
  if (added.lost) effects[0].emplace_back(index, lostEntriesLine(added.lost, "file write"));
  // All of a call's writes to one path are one line, however they came in
  // among the other threads' and whichever look saw them.
  const std::string prefix = mRoot + "/";
  for (const hostplatform::FileWrite& w : added.entries) {
    // The prefix ends in a slash, so with the root /tmp/dev a write to /tmp/dev2/x is not taken
    // for one of ours.
    if (w.path.compare(0, prefix.size(), prefix) != 0) continue;  // not below the device
    // Cutting at the root's length keeps the leading slash, as in the keys of mKnown:
    // /tmp/dev/proc/x becomes /proc/x.
    const std::string path = w.path.substr(mRoot.size());
    auto& lines = effects[w.call];
    // `first` is true for the first write of this call to this path; later ones add to the same
    // CallWrite and rewrite its line.
    auto [it, first] = mCallWrites.try_emplace({w.call, path});
    CallWrite& c = it->second;
    if (first) {
      // Decided once, before the path is added to mCallWritten: when two calls write a new file,
      // the first seen gets "file created" and the second "file written".
      c.created = !known(path) && !mCallWritten.count(path);
      // The empty line holds the place in the call's order and is filled in below. A position is
      // stored, not a reference, since the vector may move its lines as it grows.
      c.line = lines.size();
      lines.emplace_back(index, "");
      mCallWritten.insert(path);
    }
    c.bytes += w.bytes;
    c.size += w.size;
    // The sizes agree when the log kept every byte. Two writes "ab" and "cd" then read as "abcd";
    // otherwise just the total size is told.
    const std::string what = c.size == c.bytes.size() ? describeBytes(c.bytes) : std::to_string(c.size) + " bytes";
    // Once take() has removed a call's lines, the stored position may lie past the end of the new
    // list, hence the check.
    if (c.line < lines.size())
      lines[c.line].second = (c.created ? "file created " : "file written ") + path + ": " + what;
  }
}

// Brings the known state up to date without listing anything, then skips the write log too, so
// that earlier writes are not put down to the calls that follow.
void FileObserver::mark() {
  update(nullptr);
  mWriteCursor = hostplatform::fileWritesSince(mWriteCursor).next;
}

void FileObserver::collectByCall(size_t index, EffectsByCall& effects, bool allDone) {
  // Must come before update(), which leaves out the paths in mCallWritten and so needs that set
  // complete.
  takeCallWrites(index, effects);
  if (!allDone) return;
  std::vector<std::string> lines;
  update(&lines);
  // Cleared only after update() has used them. The next calls start with no paths hidden, and a
  // plain collect() shows every change again.
  mCallWritten.clear();
  mCallWrites.clear();
  for (std::string& l : lines) effects[0].emplace_back(index, std::move(l));
}

// With null effects the known state is renewed in silence.
void FileObserver::update(std::vector<std::string>* effects) {
  // The paths to look at again, each with what is there now: the touched
  // ones where the watch knows them, else the whole tree.
  std::vector<std::string> looked;  // device paths (files or folders) looked at again
  DeviceSnapshot now;
  std::optional<std::set<std::string>> touched = mWatch ? mWatch->changes() : std::nullopt;
  // Checked after changes() was read, so this look still uses what it returned; from the next one
  // on the whole tree is walked. mPristine stays set, and known() goes on falling back to it.
  if (mWatch && !mWatch->ok()) mWatch.reset();
  if (touched) {
    // The set is sorted, so a folder comes before what lies below it. With /a and /a/b touched,
    // /a/b is skipped; /ab does not begin with /a/ and is looked at by itself.
    for (const std::string& path : *touched) {
      // A path under another touched folder is looked at with it.
      if (!looked.empty() && path.compare(0, looked.back().size() + 1, looked.back() + "/") == 0) continue;
      looked.push_back(path);
      snapshotDevicePath(mRoot, path, now);
    }
  } else {
    // The empty path stands for the root: its prefix "/" below matches every device path.
    looked.push_back("");
    now = snapshotDevice(mRoot);
  }
  // Created or written, in path order; then removed, in path order. Small
  // files are compared by content (two quick writes may leave the same
  // size and time), and a rewrite with the same content is no change.
  for (const auto& [path, file] : now) {
    FileState state = stateOf(mRoot, path, file);
    // Has to be read before mKnown is overwritten at the end of the loop.
    const std::optional<FileState> before = known(path);
    const bool shown = effects && !mCallWritten.count(path);  // else on the call that wrote it
    // A shown file that gets past this test has a `before`, which the next condition dereferences.
    if (shown && !before) {
      effects->push_back("file created " + path + ": " +
                         (state.content.empty() ? describe(mRoot + path) : state.content));
    } else if (shown && (before->content != state.content || (state.content.empty() && before->file != state.file))) {
      // Small files get here by a changed content, large ones by a changed size or time. A file
      // that grows past the limit goes from some content to none, so it counts as written too.
      std::string line =
          "file written " + path + ": " + (state.content.empty() ? describe(mRoot + path) : state.content);
      // A large file's old content was never kept, so there is nothing to quote. A small one reads
      // like: file written /x: "2" (was "1").
      if (!before->content.empty()) line += " (was " + before->content + ")";
      effects->push_back(std::move(line));
    }
    // Stored even when the change was not shown, or the next look would report it again.
    mKnown[path] = std::move(state);
  }
  // What was there before below a path looked at and is gone now.
  std::set<std::string> before;
  for (const std::string& top : looked) {
    const std::string prefix = top + "/";  // "/" for the whole tree
    // The touched path may itself have been a file, which the prefix search below does not match.
    if (mKnown.count(top)) before.insert(top);
    // Keys sharing a prefix lie side by side in the sorted map, so the walk can stop at the first
    // one without it.
    for (auto it = mKnown.lower_bound(prefix); it != mKnown.end() && it->first.compare(0, prefix.size(), prefix) == 0;
         ++it)
      before.insert(it->first);
    // A file deleted before it was ever looked at is not in mKnown; only the pristine folder tells
    // that it existed.
    if (!mPristine.empty()) {
      DeviceSnapshot from;
      snapshotDevicePath(mPristine, top, from);
      for (const auto& [path, file] : from) before.insert(path);
    }
  }
  // Gathering the paths first lets this loop erase from mKnown without upsetting an iterator over
  // it.
  for (const std::string& path : before) {
    // A path already noted as gone is unknown here, so a removal is listed once.
    if (now.count(path) || !known(path)) continue;
    // Paths in mCallWritten are not left out: a file that a call wrote and that was then deleted
    // shows up both as that call's write and as removed.
    if (effects) effects->push_back("file removed " + path);
    // With a pristine folder the removal must be stored as nullopt. Erasing the entry would let
    // known() find the old copy there, and the file would seem to exist again.
    if (mPristine.empty())
      mKnown.erase(path);
    else
      mKnown[path] = std::nullopt;
  }
}

Observers::Observers(const std::string& deviceRoot, const std::string& pristine, bool watchFiles,
                     const std::string& changes) {
  using namespace hostplatform;
  // The order of these push_back calls fixes each observer's index, and with it the order of the
  // lines from collect() and take().
  mObservers.push_back(tail<PropertySetCall>("property_set", propertySetCallsSince, [](const PropertySetCall& c) {
    return "property_set " + c.key + " = \"" + c.value + "\" -> " + std::to_string(c.result);
  }));
  mObservers.push_back(tail<EventStore>("event store", eventStoresSince, [](const EventStore& e) {
    return "event store " + e.key + " = \"" + e.value + "\"";
  }));
  mObservers.push_back(tail<std::string>("service lookup", serviceLookupsSince,
                                         [](const std::string& s) { return "service lookup " + s; }));
  mObservers.push_back(tail<QcodeReport>(
      "qcode report",
      [](uint64_t cursor) {
        // Looked up on every look, not once at construction, so a service that is registered later
        // is still picked up.
        auto q = fakeService<FakeQcode>(qcodeInstance());
        return q ? q->reportsSince(cursor) : LogSince<QcodeReport>{};
      },
      [](const QcodeReport& r) {
        return "qcode report module \"" + r.moduleId + "\" event \"" + r.eventId + "\" payload \"" + r.payload + "\"" +
               (r.ok ? "" : " failed");
      }));
  mObservers.push_back(tail<ProviderCall>(
      "provider",
      [](uint64_t cursor) {
        auto p = fakeService<FakeZeluCameraProvider>(cameraProviderInstance());
        return p ? p->callsSince(cursor) : LogSince<ProviderCall>{};
      },
      [](const ProviderCall& c) {
        return c.kind == ProviderCall::Get
                   ? "provider get(" + std::to_string(c.id) + ") = " + std::to_string(c.value) + " " + ok(c.ok)
                   : "provider set(" + std::to_string(c.id) + ", " + std::to_string(c.value) + ") " + ok(c.ok);
      }));
  mObservers.push_back(tail<SensorCall>("sensor", sensorCallsSince, [](const SensorCall& c) {
    std::string s = std::string("sensor ") + sensorKind(c.kind) + " user \"" + c.user + "\"";
    if (c.kind != SensorCall::Create && c.kind != SensorCall::Destroy) s += " type " + std::to_string(c.type);
    if (c.kind == SensorCall::Enable)
      s += " interval " + std::to_string(c.intervalMs) + " ms latency " + std::to_string(c.latencyMs) + " ms";
    // A failed read has no value worth showing. Up to seven significant digits are printed, so
    // 12.3456789 becomes 12.34568.
    if (c.kind == SensorCall::Read && c.ok) {
      char value[32];
      std::snprintf(value, sizeof(value), " = %.7g", c.value);
      s += value;
    }
    return s + " " + ok(c.ok);
  }));
  mObservers.push_back(tail<PackageQuery>("package query", packageQueriesSince, [](const PackageQuery& q) {
    return "package query " + q.query + "(\"" + q.app + "\") = " + (q.answer ? "true" : "false");
  }));
  mObservers.push_back(tail<CameraModuleCall>("camera module", cameraModuleCallsSince, [](const CameraModuleCall& c) {
    // A negative camera id means the query was not about one camera, and the "of camera" part is
    // dropped.
    return std::string(moduleKind(c.kind)) +
           (c.cameraId >= 0 ? " of camera " + std::to_string(c.cameraId) : std::string());
  }));
  mObservers.push_back(
      tail<SensorCommandCall>("sensor driver command", sensorCommandsSince, [](const SensorCommandCall& c) {
        return "sensor driver command " + hex(c.cmd) + " camera " + std::to_string(c.index) + " dev " + hex(c.devIdx) +
               " -> " + std::to_string(c.result);
      }));
  mObservers.push_back(tail<HeapCreation>("image heap", heapCreationsSince, [](const HeapCreation& h) {
    return "image heap \"" + h.bufName + "\" " + std::to_string(h.size.w) + "x" + std::to_string(h.size.h) +
           " format " + hex(static_cast<uint32_t>(h.format)) + " by " + h.callerName + " " + ok(h.ok);
  }));
  mObservers.push_back(tail<PackCall>("pack", packCallsSince, [](const PackCall& p) {
    return "pack " + std::to_string(p.tags.size()) + " tags (app " + std::to_string(p.appEntries) + ", hal " +
           std::to_string(p.halEntries) + " entries) into " + std::to_string(p.heapBytes) + " bytes -> size " +
           std::to_string(p.totalPackSize);
  }));
  mObservers.push_back(std::make_unique<FileObserver>(deviceRoot, pristine, watchFiles, changes));
}

void Observer::collectByCall(size_t index, EffectsByCall& effects, bool allDone) {
  // Until then nothing is fetched, and the changes stay waiting in the observer.
  if (!allDone) return;
  std::vector<std::string> lines;
  collect(lines);
  for (std::string& l : lines) effects[0].emplace_back(index, std::move(l));
}

void Observers::collectByCall(EffectsByCall& effects, bool allDone) {
  for (size_t i = 0; i < mObservers.size(); ++i) mObservers[i]->collectByCall(i, effects, allDone);
}

std::vector<std::string> Observers::take(EffectsByCall& effects, uint64_t tag) {
  std::vector<std::pair<size_t, std::string>> picked;
  if (tag) {
    if (auto it = effects.find(tag); it != effects.end()) {
      // Moved out and erased, so that a later take with tag 0 does not list them a second time.
      picked = std::move(it->second);
      effects.erase(it);
    }
  } else {
    // The map yields tag 0 first and then the calls by rising tag; the stable sort below keeps
    // that order within each observer. Lines (2, a), (0, b), (2, c) come out as b, a, c.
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

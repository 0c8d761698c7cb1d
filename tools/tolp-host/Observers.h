// SPDX-License-Identifier: Apache-2.0
// Side effects of the plug-in as the stand-ins observe them: properties set,
// events published, service and provider calls, sensor use, files written
// under the device root, and so on.
//
// Each observer keeps a cursor into its stand-in's log and lists what was
// added after it. To watch another stand-in, add an observer in the
// Observers constructor.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "DeviceTree.h"

namespace tolphost {

// Side effects by the call tag (hostplatform/CallTag.h) of the thread that
// caused them, each with the index of the observer that saw it; tag 0 holds
// what no call can be told for.
using EffectsByCall = std::map<uint64_t, std::vector<std::pair<size_t, std::string>>>;

// The effect line that stands for entries a bounded log dropped before an
// observer saw them: "lost N LOG entries (...)".
std::string lostEntriesLine(uint64_t lost, const std::string& log);

class Observer {
 public:
  virtual ~Observer() = default;
  virtual void mark() = 0;
  // Appends one line per side effect since mark() (and since the last
  // collect).
  virtual void collect(std::vector<std::string>& effects) = 0;
  // The same, sorted by call. An observer whose stand-in does not know the
  // calling thread puts everything under tag 0, and looks only once all the
  // calls are done (allDone), so that it reports what they changed
  // together, not the states in between.
  virtual void collectByCall(size_t index, EffectsByCall& effects, bool allDone);
};

// Files below the device root: created, rewritten or removed. Small files
// (proc nodes, settings) are compared by content, since modification times
// are too coarse to tell two quick writes apart; larger ones (dumps,
// libraries) by size and time.
//
// With `watch`, only the paths an inotify watch saw touched are looked at
// again, so a call costs the same on a device folder of any size. Given the
// folder the root was copied from (`pristine`, which nothing writes), what a
// file held before its first change is read from there, so nothing is read
// up front either. Without a watch (or where inotify cannot be used, or when
// it lost events) the whole tree is walked. The watch is set on `changes`
// when every write below the root lands there (a merged view's upper
// folder), else on the root.
//
// Calls made side by side each get the writes their own thread made
// (hostplatform/FileWrites.h), "file created" for a path the first of them
// made; what else changed is reported once they are all done, without the
// paths the calls wrote.
class FileObserver : public Observer {
 public:
  FileObserver(std::string root, std::string pristine, bool watch, const std::string& changes = "");
  ~FileObserver() override;
  void mark() override;
  void collect(std::vector<std::string>& effects) override { update(&effects); }
  void collectByCall(size_t index, EffectsByCall& effects, bool allDone) override;
  bool watching() const { return mWatch != nullptr; }

 private:
  static constexpr uintmax_t kCompareByContent = 64 * 1024;
  struct FileState {
    DeviceFileState file;
    std::string content;  // summary of a small file; empty for a large one
  };
  // Brings the known state up to date, listing the changes in effects but
  // those of the paths the calls side by side wrote.
  void update(std::vector<std::string>* effects);
  // The writes of calls side by side since the last look, by call.
  void takeCallWrites(size_t index, EffectsByCall& effects);
  // What path held when last looked at; nullopt: no regular file.
  std::optional<FileState> known(const std::string& path) const;
  FileState stateOf(const std::string& folder, const std::string& path, const DeviceFileState& file) const;
  std::string describe(const std::string& hostPath) const;
  uint64_t mWriteCursor = 0;
  // What each call side by side wrote to a path so far, and where its line
  // is, until all are done: a call's writes come in among other threads'.
  struct CallWrite {
    std::string bytes;
    size_t size = 0;
    bool created = false;
    size_t line = 0;  // in the call's effects
  };
  std::map<std::pair<uint64_t, std::string>, CallWrite> mCallWrites;
  std::set<std::string> mCallWritten;  // device paths the calls side by side wrote
  std::string mRoot;
  std::string mPristine;  // "" when everything is read up front
  std::unique_ptr<DeviceWatch> mWatch;
  // Every path looked at (nullopt: no file there); without a pristine
  // folder, every regular file below the root.
  std::map<std::string, std::optional<FileState>> mKnown;
};

class Observers {
 public:
  // pristine: the folder deviceRoot is a copy of ("" when played in place);
  // watchFiles: find the files written through inotify (FileObserver);
  // changes: the folder the writes land in, if not deviceRoot.
  explicit Observers(const std::string& deviceRoot, const std::string& pristine = "", bool watchFiles = true,
                     const std::string& changes = "");
  void mark();
  std::vector<std::string> collect();
  // Adds what happened since the last mark or collect to effects; a call's
  // lines stay in the order collect() lists them, however often this runs
  // while the call is on. `allDone`: no call is running any more.
  void collectByCall(EffectsByCall& effects, bool allDone);
  // Takes one call's lines out of effects (tag 0: what is left over of
  // every call), in the order collect() would have listed them.
  static std::vector<std::string> take(EffectsByCall& effects, uint64_t tag);

 private:
  std::vector<std::unique_ptr<Observer>> mObservers;
};

}  // namespace tolphost

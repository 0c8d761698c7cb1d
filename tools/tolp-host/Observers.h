// SPDX-License-Identifier: Apache-2.0
// Side effects of the plug-in as the stand-ins observe them: properties set,
// events published, service and provider calls, sensor use, files written
// under the device root, and so on.
//
// Each observer marks where its stand-in's log stands before a call and
// lists what was added after it. To watch another stand-in, add an observer
// in makeObservers().
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "DeviceTree.h"

namespace tolphost {

// Side effects by the call tag (hostplatform/CallTag.h) of the thread that
// caused them, each with the index of the observer that saw it; tag 0 holds
// what no call can be told for.
using EffectsByCall = std::map<uint64_t, std::vector<std::pair<size_t, std::string>>>;

class Observer {
 public:
  virtual ~Observer() = default;
  virtual void mark() = 0;
  // Appends one line per side effect since mark() (and since the last
  // collect).
  virtual void collect(std::vector<std::string>& effects) = 0;
  // The same, sorted by call. An observer whose stand-in does not know the
  // calling thread (files written) puts everything under tag 0, and is
  // asked only once all the calls are done, so that it reports what they
  // changed together, not the states in between.
  virtual bool knowsCalls() const { return false; }
  virtual void collectByCall(size_t index, EffectsByCall& effects);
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
// it lost events) the whole tree is walked.
class FileObserver : public Observer {
 public:
  FileObserver(std::string root, std::string pristine, bool watch);
  ~FileObserver() override;
  void mark() override { update(nullptr); }
  void collect(std::vector<std::string>& effects) override { update(&effects); }
  bool watching() const { return mWatch != nullptr; }

 private:
  static constexpr uintmax_t kCompareByContent = 64 * 1024;
  struct FileState {
    DeviceFileState file;
    std::string content;  // summary of a small file; empty for a large one
  };
  // Brings the known state up to date, listing the changes in effects.
  void update(std::vector<std::string>* effects);
  // What path held when last looked at; nullopt: no regular file.
  std::optional<FileState> known(const std::string& path) const;
  FileState stateOf(const std::string& folder, const std::string& path, const DeviceFileState& file) const;
  std::string describe(const std::string& hostPath) const;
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
  // watchFiles: find the files written through inotify (FileObserver).
  explicit Observers(const std::string& deviceRoot, const std::string& pristine = "", bool watchFiles = true);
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

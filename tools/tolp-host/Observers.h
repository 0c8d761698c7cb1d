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
#include <string>
#include <utility>
#include <vector>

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

class Observers {
 public:
  explicit Observers(const std::string& deviceRoot);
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

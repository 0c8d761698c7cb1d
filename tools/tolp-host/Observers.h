// Side effects of the plug-in as the stand-ins observe them: properties set,
// events published, service and provider calls, sensor use, files written
// under the device root, and so on.
//
// Each observer marks where its stand-in's log stands before a call and
// lists what was added after it. To watch another stand-in, add an observer
// in makeObservers().
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace tolphost {

class Observer {
 public:
  virtual ~Observer() = default;
  virtual void mark() = 0;
  // Appends one line per side effect since mark().
  virtual void collect(std::vector<std::string>& effects) = 0;
};

class Observers {
 public:
  explicit Observers(const std::string& deviceRoot);
  void mark();
  std::vector<std::string> collect();

 private:
  std::vector<std::unique_ptr<Observer>> mObservers;
};

}  // namespace tolphost

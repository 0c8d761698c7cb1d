// SPDX-License-Identifier: Apache-2.0
// Process-wide singletons and the tag bridge: the callables the host gets at
// registration to read and append vendor tags by section and tag name.
#pragma once

#include <vector>

#include "TolpIntf.h"

namespace tolp {

// A function-local static instance, created on first use under the
// language's thread-safe static initialisation and destroyed at exit.
template <class T>
class ISingleton {
 public:
  virtual ~ISingleton() {}
  static T& getInstance() {
    static T MySingleton;
    return MySingleton;
  }
};

class TOLP_EXPORT PlatformPFN : public ISingleton<PlatformPFN> {
 public:
  ~PlatformPFN() override {}

  // Host entry: fills the three callables of a type-2 registration record.
  static void registerCB(RegisterInfo& info);
  void doRegisterCB(RegisterInfo& info);

  // Pointer to the raw items of the tag in meta (null for null meta).
  const void* getTag(const void* meta, const char* section, const char* tagName);
  // Appends the first `count` values (at most values.size()) to the tag.
  template <class T>
  void setTag(void* meta, const char* section, const char* tagName, unsigned char count, std::vector<T> values);
};

}  // namespace tolp

// SPDX-License-Identifier: Apache-2.0
// Base of binder service interfaces (NDK style).
#pragma once

#include <android/binder_auto_utils.h>

#include <memory>

namespace ndk {

// Every service interface derives from this; services are held by
// std::shared_ptr.
class ICInterface : public std::enable_shared_from_this<ICInterface> {
 public:
  virtual ~ICInterface() = default;

  // A binder handle on this object (it must be owned by a std::shared_ptr).
  SpAIBinder asBinder();
};

namespace internal {
// The object behind a binder handle, or null.
std::shared_ptr<ICInterface> interfaceOf(AIBinder* binder);
}  // namespace internal

// The service behind binder as interface I; null for a null binder or one
// that does not implement I.
template <class I>
std::shared_ptr<I> interfaceFromBinder(const SpAIBinder& binder) {
  return std::dynamic_pointer_cast<I>(internal::interfaceOf(binder.get()));
}

}  // namespace ndk

// SPDX-License-Identifier: Apache-2.0
// Nothing thrown inside the plug-in may reach the host. Every host-callable
// entry runs its body under a guard that logs what was thrown and hands back
// a stated fallback:
//
//   float TolpRtParams::getCCTlux() try {
//     ...body...
//   } TOLP_ENTRY_CATCH(-1.0f)
//
// (a function-try-block, so the body stays as it is), or, around a piece of
// work inside an operation, guarded("op", [&] { ... }).
#pragma once

#include <exception>

#include "TolpLog.h"

namespace tolp {
namespace guard {

// Logs the exception being handled on behalf of fn. Never throws.
inline void logCaught(const char* fn) noexcept {
  try {
    throw;
  } catch (const std::exception& e) {
    TOLP_LOGE_FN(fn, "unexpected exception: %s", e.what());
  } catch (...) {
    TOLP_LOGE_FN(fn, "unexpected exception");
  }
}

}  // namespace guard

template <class F>
void guarded(const char* fn, F&& work) noexcept {
  try {
    work();
  } catch (...) {
    guard::logCaught(fn);
  }
}

// The work's result, or fallback when it throws.
template <class R, class F>
R guarded(const char* fn, R fallback, F&& work) noexcept {
  try {
    return work();
  } catch (...) {
    guard::logCaught(fn);
    return fallback;
  }
}

}  // namespace tolp

// Closes the function-try-block of a host-callable entry; the arguments are
// the value returned when the body throws (none for void).
#define TOLP_ENTRY_CATCH(...)           \
  catch (...) {                         \
    ::tolp::guard::logCaught(__func__); \
    return __VA_ARGS__;                 \
  }

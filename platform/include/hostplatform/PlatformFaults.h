// SPDX-License-Identifier: Apache-2.0
// Control API: the plug-in's platform calls numbered, and chosen ones failing.
//
// A platform call made on a thread with a call tag set (hostplatform/CallTag.h:
// the replay tool tags every call it makes into the plug-in) is one of the
// plug-in's: it gets the next process-wide ordinal, and is also known as the
// pair (call tag, its 1-based index among that tag's platform calls), which
// stays the same when an earlier call of the session took another path. Only
// the outermost bracket of a thread counts, as for the costs.
//
// A stand-in that has a failure form for a call asks its PlatformCallScope
// (hostplatform/PlatformCosts.h) whether to fail, naming the site and how many
// forms it has; the answer is the form to take, or -1. The forms, by site:
//   binder lookup       0: no such service (null)
//   binder transaction  0: an error status; 1: the service is dead
//   property read       0: the property absent (the caller's default)
//   property write      0: refused (-1)
//   open                0: ENOENT; 1: EIO; 2: EINTR
//   read, pread         0: EIO; 1: EINTR; 2: a short read (half, at least one byte less)
//   write               0: EIO; 1: EINTR; 2: a short write (half, at least one byte less)
//   sensor provider     0: create null, enable/disable false, no sample
//   sensor driver       0: no sensor list, no handle, a command's error
//   event manager       0: a read finds nothing; a store is lost
//   package policy      0: the query answers false
//   JSON resource       0: the resource is missing (null)
//   vendor tag          0: the lookup fails (unknown tag)
//   other services      0: the service's own failure (null, false, an error)
// Left without a form: log writes (nothing the caller sees), releases and
// destructors (nothing to fail), the metadata container (in-process; the
// allocation sweep covers it) and the loader's dlopen/dlsym (the C library's,
// not interposed: the library check's own file calls fail instead).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <hostplatform/PlatformCosts.h>

namespace hostplatform {

// One numbered platform call of the plug-in.
struct PluginPlatformCall {
  uint64_t ordinal = 0;  // 1, 2, ... in the process
  uint64_t call = 0;     // the call tag it was made under
  uint32_t index = 0;    // 1, 2, ... among that tag's platform calls
  PlatformCall kind = PlatformCall::Other;
  std::string site;  // the failure site that asked, "" when none did
  int forms = 0;     // failure forms the site has (0: none)
  int failedForm = -1;
};

// How many platform calls of the plug-in were numbered, in all and by kind.
uint64_t pluginPlatformCallCount();
std::array<uint64_t, kPlatformCallKinds> pluginPlatformCallsByKind();

// While on, every numbered call is kept for pluginPlatformCalls() (the
// listing of a counting run).
void keepPluginPlatformCalls(bool on);
std::vector<PluginPlatformCall> pluginPlatformCalls();

// The calls to fail, by call tag, index and form; replaces the previous plan.
struct PlannedFailure {
  uint64_t call = 0;
  uint32_t index = 0;
  int form = 0;
};
void planPlatformCallFailures(std::vector<PlannedFailure> plan);
// The planned calls that were reached and failed, in the order they failed.
std::vector<PluginPlatformCall> failedPlatformCalls();

// Back to no plan, no kept calls and the count at 0.
void resetPluginPlatformCalls();

namespace detail {
// Numbers an outermost platform call when a call tag is set; answers the
// planned form, or -1 (PlatformCallScope's constructor).
int numberPluginPlatformCall(PlatformCall kind, int64_t& slot);
// A failure site's question (PlatformCallScope::failure).
int askFailure(int64_t slot, int planned, const char* site, int forms);
}  // namespace detail

}  // namespace hostplatform

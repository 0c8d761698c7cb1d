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
// forms it has; the answer is the form to take, or -1. By interface, as
// tests/build/platform-interfaces.txt lists them:
//   metadata container        none: in-process, no service behind it (the
//                             allocation-failure tests cover its one failure)
//   vendor tags               getTagId: the tag unknown; the descriptor itself
//                             is the process's own and is never absent
//   unified logger            none: a log write shows the caller nothing
//   sensor provider           create: null; enable, disable: false; a sample
//                             read: none; destruction: none (cannot fail)
//   event manager             a read finds nothing; a store is lost
//   JSON resource manager     a resource missing (null); a package-policy
//                             query false; a release: none (cannot fail)
//   tuning file selector      none: a lookup in a JSON root the plug-in hands
//                             it (that root missing is the JSON form)
//   sensor list and handles   no list (null), no handle (null), device index
//                             0 (none), a driver command's error (-1); a
//                             handle's release: none
//   face-detection container  no container (null), no records, unlock false;
//                             its destruction: none
//   EIS debug cache           no debug info (false)
//   camera-device module      sensor and physical ids empty, no multi-camera
//                             (as for an unknown camera); the module factory
//                             lookup is not a counted call
//   stereo settings           zoom ranges and steps empty, logical device -1
//   image buffers             no heap, no buffer (null), lock and unlock
//                             false; releases: none
//   pack utility              no utility (null), pack fails (-1)
//   pre-ISP utility           the test writes no verdict
//   service manager           a lookup finds no service (null, not waited
//                             for); binder reference counts: none
//   the maker's services      a transaction's error status (form 0) or
//                             the service dead (form 1: STATUS_DEAD_OBJECT)
//   Android log               none: as the unified logger
//   properties                a read finds the property absent (the caller's
//                             default); a write is refused (-1)
//   open, open64              ENOENT (0), EIO (1), EINTR (2)
//   read, pread, pread64      EIO (0), EINTR (1), a short read of half (2)
//   write                     EIO (0), EINTR (1), a short write of half (2)
// The loader's dlopen and dlsym are the C library's and are not interposed:
// the library check before them makes its own open and pread calls, whose
// failure leaves the library unloaded as a failing dlopen would.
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

// SPDX-License-Identifier: Apache-2.0
#include <hostplatform/CallTag.h>
#include <hostplatform/PlatformFaults.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

namespace hostplatform {

namespace {

// Plain values (no constructor): read from interposed C library calls at any
// point of a thread's life.
thread_local uint64_t tLastCall = 0;
// Position of the current call among those made under the same tag, from 1; it restarts when
// tLastCall changes.
thread_local uint32_t tIndex = 0;
// The outermost call being made on this thread, for the failure record.
thread_local uint64_t tOrdinal = 0;
thread_local PlatformCall tKind = PlatformCall::Other;

// Also the running total: the first tagged call gets ordinal 1, so the last ordinal handed out
// equals the count.
std::atomic<uint64_t> gOrdinal{0};
std::array<std::atomic<uint64_t>, kPlatformCallKinds> gByKind{};
// Whether a plan or the listing needs the lock at all: most runs have neither.
std::atomic<bool> gWatched{false};

// The mutex guards every field. A slot handed out by numberPluginPlatformCall is an index into
// kept, so kept only grows until a reset.
struct Faults {
  std::mutex mutex;
  bool keep = false;
  std::vector<PluginPlatformCall> kept;
  std::vector<PlannedFailure> plan;  // sorted by (call, index)
  std::vector<PluginPlatformCall> failed;
};

// Never destroyed: platform calls may come from threads that outlive main.
Faults& faults() {
  static Faults* f = new Faults;
  return *f;
}

// Ignores the form, so a search key needs only call and index: (5, 2) sorts before (5, 3), and
// both before (9, 1). The sort and the binary search must share this order.
bool before(const PlannedFailure& a, const PlannedFailure& b) {
  return a.call != b.call ? a.call < b.call : a.index < b.index;
}

// The outermost call this thread is making, as numbered.
PluginPlatformCall thisThreadsCall() {
  // Reads thread-local values, so it must run on the thread that numbered the call. Site and form
  // details are filled in later by askFailure.
  PluginPlatformCall point;
  point.ordinal = tOrdinal;
  point.call = tLastCall;
  point.index = tIndex;
  point.kind = tKind;
  return point;
}

// Call with f.mutex held, after changing keep or plan, so that the flag matches both.
void updateWatched(const Faults& f) { gWatched.store(f.keep || !f.plan.empty(), std::memory_order_release); }

}  // namespace

uint64_t pluginPlatformCallCount() { return gOrdinal.load(std::memory_order_relaxed); }

std::array<uint64_t, kPlatformCallKinds> pluginPlatformCallsByKind() {
  std::array<uint64_t, kPlatformCallKinds> out{};
  // Each counter is loaded separately, so the array is not one consistent snapshot while other
  // threads make calls.
  for (size_t i = 0; i < kPlatformCallKinds; ++i) out[i] = gByKind[i].load(std::memory_order_relaxed);
  return out;
}

void keepPluginPlatformCalls(bool on) {
  Faults& f = faults();
  std::lock_guard<std::mutex> lock(f.mutex);
  // Turning this off leaves the calls already kept in place; resetPluginPlatformCalls() drops
  // them.
  f.keep = on;
  updateWatched(f);
}

std::vector<PluginPlatformCall> pluginPlatformCalls() {
  Faults& f = faults();
  std::lock_guard<std::mutex> lock(f.mutex);
  return f.kept;
}

void planPlatformCallFailures(std::vector<PlannedFailure> plan) {
  // Sorting happens before the lock is taken, so platform calls wait only for the move. The new
  // plan replaces the old one whole.
  std::sort(plan.begin(), plan.end(), before);
  Faults& f = faults();
  std::lock_guard<std::mutex> lock(f.mutex);
  f.plan = std::move(plan);
  updateWatched(f);
}

std::vector<PluginPlatformCall> failedPlatformCalls() {
  Faults& f = faults();
  std::lock_guard<std::mutex> lock(f.mutex);
  return f.failed;
}

void resetPluginPlatformCalls() {
  Faults& f = faults();
  std::lock_guard<std::mutex> lock(f.mutex);
  f.keep = false;
  f.kept.clear();
  f.plan.clear();
  f.failed.clear();
  updateWatched(f);
  // The thread-local values stay as they are: a thread still under the same tag goes on from its
  // last index.
  gOrdinal.store(0);
  for (auto& n : gByKind) n.store(0);
}

namespace detail {

// Returns the planned form, or -1 if none is planned. The slot is written only while calls are
// kept, so the caller must set it to a negative value first.
int numberPluginPlatformCall(PlatformCall kind, int64_t& slot) {
  const uint64_t call = callTag();
  // Untagged calls are neither counted nor able to fail by plan.
  if (call == 0) return -1;
  if (call != tLastCall) {
    tLastCall = call;
    tIndex = 0;
  }
  // Tags 5, 5, 9 in a row on one thread give indexes 1, 2, 1.
  const uint32_t index = ++tIndex;
  const uint64_t ordinal = gOrdinal.fetch_add(1, std::memory_order_relaxed) + 1;
  gByKind[static_cast<size_t>(kind)].fetch_add(1, std::memory_order_relaxed);
  tOrdinal = ordinal;
  tKind = kind;
  if (!gWatched.load(std::memory_order_acquire)) return -1;
  Faults& f = faults();
  std::lock_guard<std::mutex> lock(f.mutex);
  if (f.keep) {
    slot = static_cast<int64_t>(f.kept.size());
    f.kept.push_back(thisThreadsCall());
  }
  const PlannedFailure key{call, index, 0};
  const auto it = std::lower_bound(f.plan.begin(), f.plan.end(), key, before);
  // The search yields the first entry not before the key, which may belong to another call: with a
  // plan of (5, 2) and (9, 1), call (5, 3) lands on (9, 1) and must be rejected.
  if (it == f.plan.end() || it->call != call || it->index != index) return -1;
  return it->form;
}

int askFailure(int64_t slot, int planned, const char* site, int forms) {
  // Valid forms run from 0 to forms - 1; with two forms, a planned 2 becomes -1 and the call does
  // not fail.
  const int form = planned >= 0 && planned < forms ? planned : -1;
  Faults& f = faults();
  std::lock_guard<std::mutex> lock(f.mutex);
  const auto describe = [&](PluginPlatformCall& point) {
    point.site = site;
    point.forms = forms;
    point.failedForm = form;
  };
  // A reset since the call was numbered may have emptied kept, so the slot is checked against the
  // present size.
  if (slot >= 0 && static_cast<size_t>(slot) < f.kept.size()) describe(f.kept[static_cast<size_t>(slot)]);
  if (form >= 0) {
    f.failed.push_back(thisThreadsCall());
    describe(f.failed.back());
  }
  return form;
}

}  // namespace detail

}  // namespace hostplatform

// SPDX-License-Identifier: Apache-2.0
// Control API: reading a stand-in's call log from where the reader left it.
//
// Each bounded call log numbers its entries from the last reset on. A reader
// keeps the number it reached (its cursor) and asks for the entries since
// it, so that it copies only what was added, however full the log is. When
// the log dropped entries the reader had not seen yet (it keeps only its
// latest ones), the answer says how many.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hostplatform {

template <class T>
struct LogSince {
  std::vector<T> entries;  // oldest first
  uint64_t next = 0;       // the cursor to pass next time
  uint64_t lost = 0;       // entries added after the cursor that the log no longer held
};

// The entries after cursor of a log that received `total` entries and holds
// the latest `held` of them; at(i) is the i-th oldest held entry. A cursor
// beyond the total belongs to a log that was reset since: all it holds is new.
template <class T, class At>
LogSince<T> logSince(uint64_t cursor, uint64_t total, size_t held, At&& at) {
  LogSince<T> out;
  out.next = total;
  if (cursor > total) cursor = 0;
  const uint64_t firstHeld = total - held;
  if (cursor < firstHeld) {
    out.lost = firstHeld - cursor;
    cursor = firstHeld;
  }
  out.entries.reserve(static_cast<size_t>(total - cursor));
  for (uint64_t seq = cursor; seq < total; ++seq) out.entries.push_back(at(static_cast<size_t>(seq - firstHeld)));
  return out;
}

// The same for a ring of `capacity` slots in which entry number n went to
// slot n % capacity.
template <class T, class Ring>
LogSince<T> ringSince(uint64_t cursor, uint64_t total, const Ring& ring, size_t capacity) {
  const size_t held = ring.size();
  const size_t first = held < capacity ? 0 : static_cast<size_t>(total % capacity);
  return logSince<T>(cursor, total, held, [&](size_t i) { return T(ring[(first + i) % held]); });
}

}  // namespace hostplatform

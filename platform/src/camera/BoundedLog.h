// SPDX-License-Identifier: Apache-2.0
// A call log that keeps only its latest entries, so that a long replay does
// not grow the stand-ins' memory without bound.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include <hostplatform/LogCursor.h>

namespace hostplatform::detail {

template <class T>
class BoundedLog {
 public:
  explicit BoundedLog(size_t capacity) : mCapacity(capacity) {}
  void add(T item) {
    if (mItems.size() == mCapacity) mItems.pop_front();
    mItems.push_back(std::move(item));
    ++mTotal;
  }
  std::vector<T> snapshot() const { return {mItems.begin(), mItems.end()}; }
  // Entries added since the last clear, the dropped ones included.
  size_t total() const { return mTotal; }
  LogSince<T> since(uint64_t cursor) const {
    return logSince<T>(cursor, mTotal, mItems.size(), [&](size_t i) { return mItems[i]; });
  }
  void clear() {
    mItems.clear();
    mTotal = 0;
  }

 private:
  size_t mCapacity;
  std::deque<T> mItems;
  size_t mTotal = 0;
};

}  // namespace hostplatform::detail

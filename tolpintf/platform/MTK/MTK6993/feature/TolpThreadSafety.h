// SPDX-License-Identifier: Apache-2.0
// Locks the compiler checks.
//
// Clang's thread-safety analysis (-Wthread-safety) proves at compile time
// that every member declared GUARDED_BY a lock is touched only with that lock
// held, and that a function declared REQUIRES a lock is only called with it.
// Neither libstdc++'s nor libc++'s mutexes carry the annotations, so the
// plug-in locks through the thin wrappers below; under other compilers the
// macros are empty and the wrappers are the standard types with another
// name.
#pragma once

#include <condition_variable>
#include <mutex>
#include <shared_mutex>

#if defined(__clang__)
#define TOLP_TSA(x) __attribute__((x))
#else
#define TOLP_TSA(x)
#endif

#define CAPABILITY(x) TOLP_TSA(capability(x))
#define SCOPED_CAPABILITY TOLP_TSA(scoped_lockable)
#define GUARDED_BY(x) TOLP_TSA(guarded_by(x))
#define PT_GUARDED_BY(x) TOLP_TSA(pt_guarded_by(x))
#define REQUIRES(...) TOLP_TSA(requires_capability(__VA_ARGS__))
#define REQUIRES_SHARED(...) TOLP_TSA(requires_shared_capability(__VA_ARGS__))
#define ACQUIRE(...) TOLP_TSA(acquire_capability(__VA_ARGS__))
#define ACQUIRE_SHARED(...) TOLP_TSA(acquire_shared_capability(__VA_ARGS__))
#define RELEASE(...) TOLP_TSA(release_capability(__VA_ARGS__))
#define RELEASE_SHARED(...) TOLP_TSA(release_shared_capability(__VA_ARGS__))
#define RELEASE_GENERIC(...) TOLP_TSA(release_generic_capability(__VA_ARGS__))
#define EXCLUDES(...) TOLP_TSA(locks_excluded(__VA_ARGS__))

namespace tolp {

// std::mutex, seen by the analysis.
class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { mMutex.lock(); }
  void unlock() RELEASE() { mMutex.unlock(); }
  // For a condition variable's wait, which unlocks and locks again inside.
  std::mutex& native() { return mMutex; }

 private:
  std::mutex mMutex;
};

// std::shared_mutex, seen by the analysis.
class CAPABILITY("shared_mutex") SharedMutex {
 public:
  void lock() ACQUIRE() { mMutex.lock(); }
  void unlock() RELEASE() { mMutex.unlock(); }
  void lock_shared() ACQUIRE_SHARED() { mMutex.lock_shared(); }
  void unlock_shared() RELEASE_SHARED() { mMutex.unlock_shared(); }

 private:
  std::shared_mutex mMutex;
};

// Holds a Mutex for the scope.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& m) ACQUIRE(m) : mMutex(m) { mMutex.lock(); }
  ~MutexLock() RELEASE() { mMutex.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mMutex;
};

// Holds a SharedMutex exclusively for the scope.
class SCOPED_CAPABILITY WriterLock {
 public:
  explicit WriterLock(SharedMutex& m) ACQUIRE(m) : mMutex(m) { mMutex.lock(); }
  ~WriterLock() RELEASE() { mMutex.unlock(); }
  WriterLock(const WriterLock&) = delete;
  WriterLock& operator=(const WriterLock&) = delete;

 private:
  SharedMutex& mMutex;
};

// Holds a SharedMutex shared for the scope.
class SCOPED_CAPABILITY ReaderLock {
 public:
  explicit ReaderLock(SharedMutex& m) ACQUIRE_SHARED(m) : mMutex(m) { mMutex.lock_shared(); }
  ~ReaderLock() RELEASE_GENERIC() { mMutex.unlock_shared(); }
  ReaderLock(const ReaderLock&) = delete;
  ReaderLock& operator=(const ReaderLock&) = delete;

 private:
  SharedMutex& mMutex;
};

// One wait on a condition variable with a Mutex the caller holds (through a
// MutexLock): the wait lets the mutex go and takes it back before it
// returns, so to the analysis the mutex stays held throughout. Callers loop
// on their own condition, which the analysis then checks like any other
// read of guarded state.
inline void waitHolding(std::condition_variable& cv, Mutex& m) REQUIRES(m) {
  std::unique_lock<std::mutex> lock(m.native(), std::adopt_lock);
  cv.wait(lock);
  lock.release();
}

// The address of a guarded member for a rule that reads it while the lock is
// held. The analysis does not look at a bare &member; it checks the
// reference passed here as a read of the member.
template <class T>
const T* guardedAddress(const T& member) {
  return &member;
}

}  // namespace tolp

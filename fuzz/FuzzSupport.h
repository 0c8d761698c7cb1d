// SPDX-License-Identifier: Apache-2.0
// Shared pieces of the fuzz harnesses: reading typed values out of the input
// bytes, a scratch file for loaders that take a path, and the one-time
// process setup (device root, quiet log).
#pragma once

#include <hostplatform/DeviceRoot.h>
#include <hostplatform/JsonResources.h>
#include <hostplatform/LogControl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#ifndef TOLP_FUZZ_DEVICE
#error "TOLP_FUZZ_DEVICE must name the device tree the harnesses run on"
#endif

namespace tolpfuzz {

// Consumes the input from the front. Reads past the end yield zeros, so a
// harness never has to check the remaining length before each value.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

  bool empty() const { return mPos >= mSize; }
  size_t remaining() const { return mSize - mPos; }
  // True once a value was wanted past the end (and read as zeros).
  bool overran() const { return mOverran; }

  uint8_t byte() {
    if (mPos < mSize) return mData[mPos++];
    mOverran = true;
    return 0;
  }

  template <class T>
  T value() {
    static_assert(std::is_trivially_copyable<T>::value, "raw values only");
    T v{};
    if (remaining() < sizeof(T)) mOverran = true;
    const size_t n = sizeof(T) < remaining() ? sizeof(T) : remaining();
    std::memcpy(static_cast<void*>(&v), mData + mPos, n);
    mPos += n;
    return v;
  }

  // A string of up to maxLen bytes (length taken from the input); may hold
  // any byte but '\0', since the callers hand it on as a C string.
  std::string text(size_t maxLen) {
    const size_t want = byte() % (maxLen + 1);
    std::string s;
    while (s.size() < want && !empty()) {
      const char c = static_cast<char>(byte());
      if (c != '\0') s.push_back(c);
    }
    return s;
  }

  // The rest of the input.
  std::string rest() {
    std::string s(reinterpret_cast<const char*>(mData + mPos), remaining());
    mPos = mSize;
    return s;
  }

 private:
  const uint8_t* mData;
  size_t mSize;
  size_t mPos = 0;
  bool mOverran = false;
};

// Points the stand-ins at the device tree and silences the log: the loaders
// log every malformed input, and formatting those lines to a terminal would
// dominate the run time.
inline void setUpProcess() {
  hostplatform::setDeviceRoot(TOLP_FUZZ_DEVICE);
  hostplatform::setAndroidLogOutput("none");
  hostplatform::setLogCapture(false);
}

// Serves an input as JSON product files, chosen by the input's first byte:
// bit 4 + i gives the text to names[i]; the others are absent when bit 2 is
// set, else keep the device's content. A JSON object ('{', 0x7B) goes to
// every file (up to four), so plain JSON seeds work as they are.
template <size_t N>
inline void serveProductFiles(const uint8_t* data, size_t size, const char* const (&names)[N]) {
  static_assert(N <= 4, "four selection bits");
  hostplatform::resetJsonResources();
  if (size == 0) return;
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (size_t i = 0; i < N; ++i) {
    if (data[0] & (0x10u << i))
      hostplatform::setJsonContent(names[i], text);
    else if (data[0] & 0x4)
      hostplatform::hideJson(names[i]);
  }
}

// One scratch file per process, rewritten for every input.
class ScratchFile {
 public:
  explicit ScratchFile(const char* suffix) {
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : P_tmpdir;
    std::string pattern = std::string(dir) + "/tolp-fuzz-XXXXXX" + suffix;
    const int fd = mkstemps(pattern.data(), static_cast<int>(std::strlen(suffix)));
    if (fd >= 0) {
      close(fd);
      mPath = pattern;
    }
  }
  ~ScratchFile() {
    if (!mPath.empty()) unlink(mPath.c_str());
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Replaces the file's content; false when the file cannot be written.
  bool write(const uint8_t* data, size_t size) const {
    if (mPath.empty()) return false;
    FILE* f = std::fopen(mPath.c_str(), "wb");
    if (!f) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
  }

  const std::string& path() const { return mPath; }

 private:
  std::string mPath;
};

// A broken invariant: stop here so that the fuzzer keeps the input.
[[noreturn]] inline void fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::fflush(stderr);
  abort();
}

}  // namespace tolpfuzz

#define TOLP_FUZZ_CHECK(cond)             \
  do {                                    \
    if (!(cond)) ::tolpfuzz::fail(#cond); \
  } while (0)

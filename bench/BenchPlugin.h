// SPDX-License-Identifier: Apache-2.0
// Shared by the benchmark programs: the plug-in loaded as the host loads it
// (dlopen of libtolp_platform.so, the exported factory, calls through the
// vtable), a camera session on it, realistic HAL metadata, and the resident
// memory of the process.
#pragma once

#include <dlfcn.h>
#include <hostplatform/DeviceRoot.h>
#include <hostplatform/LogControl.h>
#include <mtkcam/utils/metadata/IMetadata.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "TolpIntf.h"

namespace tolpbench {

// Production-like settings: the sample device, info lines on, debug off.
inline void setUpHost() {
  hostplatform::setDeviceRoot(TOLP_SAMPLE_DEVICE);
  hostplatform::setAndroidLogOutput("none");
  hostplatform::setLogCapture(false);
  hostplatform::setULogSettings({3, 0, 1});
}

// libtolp_platform.so, loaded once per process.
class Plugin {
 public:
  using CreateFn = tolp::TolpPlatform* (*)();
  using DestroyFn = void (*)(tolp::TolpPlatform*);

  static Plugin& get() {
    static Plugin p;
    return p;
  }
  tolp::TolpPlatform* create() const { return mCreate(); }
  void destroy(tolp::TolpPlatform* obj) const { mDestroy(obj); }

 private:
  Plugin() {
    mHandle = dlopen(TOLP_PLUGIN_SO, RTLD_NOW | RTLD_LOCAL);
    if (!mHandle) die(dlerror());
    mCreate = reinterpret_cast<CreateFn>(dlsym(mHandle, "createTolpPlatformObj"));
    mDestroy = reinterpret_cast<DestroyFn>(dlsym(mHandle, "destroyTolpPlatformObj"));
    if (!mCreate || !mDestroy) die("factory symbols missing");
  }
  [[noreturn]] static void die(const char* why) {
    std::fprintf(stderr, "cannot load %s: %s\n", TOLP_PLUGIN_SO, why);
    std::exit(2);
  }

  void* mHandle = nullptr;
  CreateFn mCreate = nullptr;
  DestroyFn mDestroy = nullptr;
};

// A record of the host's with only the stage set.
template <class Record>
Record hostRecord(int32_t stage) {
  Record r{};
  r.stage = stage;
  return r;
}

// One opened camera session, as the host starts it: factory, tag callables
// registered, camera opened. Closed and destroyed with the object.
class Session {
 public:
  Session() : mObj(Plugin::get().create()) {
    if (!mObj) {
      std::fprintf(stderr, "the plug-in factory returned null\n");
      std::exit(2);
    }
    tolp::RegisterInfo reg{};
    reg.type = 2;
    mObj->registerCB(reg);
    tolp::OpenParam open = hostRecord<tolp::OpenParam>(tolp::STAGE_OPEN);
    mObj->open(open);
  }
  ~Session() {
    tolp::CloseParam close = hostRecord<tolp::CloseParam>(tolp::STAGE_CLOSE);
    mObj->close(close);
    Plugin::get().destroy(mObj);
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  tolp::TolpPlatform& plugin() { return *mObj; }

 private:
  tolp::TolpPlatform* mObj;
};

// A HAL result of `entries` entries shaped like the platform's.
inline NSCam::IMetadata halMetadata(size_t entries) {
  using NSCam::IMetadata;
  IMetadata meta;
  for (size_t i = 0; i < entries; ++i) {
    // HAL tags live in vendor sections of 0x8000 0000 and up, a few per section.
    const uint32_t tag = 0x80000000u + static_cast<uint32_t>((i / 8) << 16) + static_cast<uint32_t>(i % 8);
    const int32_t v = static_cast<int32_t>(i * 37);
    IMetadata::IEntry e(tag);
    // Out of every 20 entries: 10 single values, 2 regions, 2 floats,
    // 2 flags, a timestamp, a crop, a size and a debug blob.
    const size_t kind = i % 20;
    if (kind < 10) {
      e.push_back(v, NSCam::Type2Type<NSCam::MINT32>());
    } else if (kind < 12) {  // x0, y0, x1, y1, weight
      for (int k = 0; k < 5; ++k) e.push_back(v + k, NSCam::Type2Type<NSCam::MINT32>());
    } else if (kind < 14) {
      e.push_back(static_cast<float>(v) * 0.01f, NSCam::Type2Type<NSCam::MFLOAT>());
    } else if (kind < 16) {
      e.push_back(static_cast<NSCam::MUINT8>(i), NSCam::Type2Type<NSCam::MUINT8>());
    } else if (kind == 16) {
      e.push_back(static_cast<NSCam::MINT64>(i) * 33333333, NSCam::Type2Type<NSCam::MINT64>());
    } else if (kind == 17) {
      e.push_back(NSCam::MRect(0, 0, 4080, 3060), NSCam::Type2Type<NSCam::MRect>());
    } else if (kind == 18) {
      e.push_back(NSCam::MSize(4080, 3060), NSCam::Type2Type<NSCam::MSize>());
    } else {
      IMetadata::Memory blob;
      blob.resize(i < 50 ? 512 : 2048);
      e.push_back(blob, NSCam::Type2Type<IMetadata::Memory>());
    }
    meta.update(tag, e);
  }
  return meta;
}

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Times `call` alone (manual time), `reset` putting the host's records back
// before each call outside the clock; answers the mean ns per call.
template <class Reset, class Call>
double timeCalls(benchmark::State& state, Reset reset, Call call) {
  double total = 0;
  for (auto _ : state) {
    reset();
    const auto t0 = Clock::now();
    call();
    const auto t1 = Clock::now();
    state.SetIterationTime(seconds(t0, t1));
    total += seconds(t0, t1);
  }
  return state.iterations() ? total * 1e9 / static_cast<double>(state.iterations()) : 0;
}

// Resident set of this process in KiB.
inline long residentKiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace tolpbench

// The metadata container on the plug-in's hot-path operations, side by side
// with a naive std::map container, on a realistic result metadata of 120
// entries. After the runs a table of ratios (ours / naive) is printed.
#include <benchmark/benchmark.h>
#include <mtkcam/utils/metadata/IMetadata.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

using NSCam::IMetadata;
using NSCam::MFLOAT;
using NSCam::MINT32;
using NSCam::MINT64;
using NSCam::MSize;
using NSCam::MUINT8;
using NSCam::Type2Type;
using IEntry = IMetadata::IEntry;

namespace {

// Tag -> raw item bytes; the caller knows the item type.
class NaiveMeta {
 public:
  using Entry = std::vector<uint8_t>;
  Entry entryFor(uint32_t tag) const {
    auto it = mMap.find(tag);
    return it == mMap.end() ? Entry() : it->second;
  }
  const Entry* find(uint32_t tag) const {
    auto it = mMap.find(tag);
    return it == mMap.end() ? nullptr : &it->second;
  }
  void update(uint32_t tag, Entry e) { mMap[tag] = std::move(e); }
  NaiveMeta& operator+=(const NaiveMeta& o) {
    for (const auto& kv : o.mMap) mMap[kv.first] = kv.second;
    return *this;
  }
  template <class F>
  void burstRead(F&& f) const {
    for (const auto& kv : mMap) f(kv.first, kv.second);
  }
  size_t count() const { return mMap.size(); }

 private:
  std::map<uint32_t, Entry> mMap;
};

template <class T>
void appendRaw(NaiveMeta::Entry& e, const T& v) {
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  e.insert(e.end(), p, p + sizeof(T));
}

// Both containers filled with the same content.
struct Pair {
  IMetadata ours;
  NaiveMeta naive;
  template <class T>
  void put(uint32_t tag, const std::vector<T>& items) {
    IEntry e(tag);
    NaiveMeta::Entry raw;
    for (const T& v : items) {
      e.push_back(v, Type2Type<T>());
      appendRaw(raw, v);
    }
    ours.update(tag, e);
    naive.update(tag, std::move(raw));
  }
};

constexpr uint32_t kSections[] = {0x0000, 0x0001, 0x0003, 0x0008, 0x000D, 0x000E,
                                  0x0011, 0x8000, 0x8001, 0x8003, 0x900C};

struct Fixture {
  Pair base;                  // 120 entries
  Pair delta;                 // 20 entries: 12 of base's tags, 8 new
  std::vector<uint32_t> hits;     // one-item int32 tags
  std::vector<uint32_t> misses;   // absent tags in the same sections
  uint32_t tenTag = 0;            // the ten-item int32 entry
  IEntry tenOurs;
  NaiveMeta::Entry tenNaive;

  Fixture() {
    // Tag n: section n % 11, index 3 * (n / 11) + 1.
    auto tagOf = [](int n) { return (kSections[n % 11] << 16) | static_cast<uint32_t>(3 * (n / 11) + 1); };
    int n = 0;
    for (int i = 0; i < 70; ++i, ++n) base.put<MINT32>(tagOf(n), {i * 3});
    for (int i = 0; i < 20; ++i, ++n) base.put<MUINT8>(tagOf(n), {static_cast<MUINT8>(i)});
    for (int i = 0; i < 10; ++i, ++n) base.put<MFLOAT>(tagOf(n), {i * 0.5f});
    for (int i = 0; i < 10; ++i, ++n) base.put<MINT32>(tagOf(n), {0, 0, 4000, 3000, 1});  // regions
    for (int i = 0; i < 3; ++i, ++n) base.put<MUINT8>(tagOf(n), std::vector<MUINT8>(2048, 7));
    for (int i = 0; i < 4; ++i, ++n) base.put<MSize>(tagOf(n), {MSize(4000, 3000)});
    for (int i = 0; i < 2; ++i, ++n) base.put<MINT64>(tagOf(n), {MINT64(i) << 36});
    tenTag = tagOf(n++);
    base.put<MINT32>(tenTag, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    tenOurs = base.ours.entryFor(tenTag);
    tenNaive = base.naive.entryFor(tenTag);

    for (int i = 0; i < 8; ++i) hits.push_back(tagOf(i * 9));
    for (int i = 0; i < 8; ++i) misses.push_back((kSections[i] << 16) | 0x7F);
    for (int i = 0; i < 12; ++i) delta.put<MINT32>(tagOf(i * 10), {i});
    for (int i = 0; i < 8; ++i) delta.put<MINT32>(tagOf(n + i), {i});
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

// ---- find and read item 0 ---------------------------------------------------

MINT32 readOurs(const IMetadata& m, uint32_t tag) {
  IEntry e = m.entryFor(tag);
  return e.isEmpty() ? -1 : e.itemAt(0, Type2Type<MINT32>());
}
MINT32 readOursGet(const IMetadata& m, uint32_t tag) {
  MINT32 v = -1;
  IMetadata::getEntry<MINT32>(&m, tag, v);
  return v;
}
MINT32 readNaive(const NaiveMeta& m, uint32_t tag) {
  // Generous to the naive container: no entry copy.
  const NaiveMeta::Entry* e = m.find(tag);
  if (!e || e->size() < sizeof(MINT32)) return -1;
  MINT32 v;
  std::memcpy(&v, e->data(), sizeof(v));
  return v;
}

template <class Meta, class Read>
void runFind(benchmark::State& state, const Meta& m, const std::vector<uint32_t>& tags, Read read) {
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(read(m, tags[i++ & 7]));
  }
}

void BM_FindHit_entryFor_ours(benchmark::State& s) { runFind(s, fixture().base.ours, fixture().hits, readOurs); }
void BM_FindHit_entryFor_naive(benchmark::State& s) { runFind(s, fixture().base.naive, fixture().hits, readNaive); }
void BM_FindMiss_entryFor_ours(benchmark::State& s) { runFind(s, fixture().base.ours, fixture().misses, readOurs); }
void BM_FindMiss_entryFor_naive(benchmark::State& s) { runFind(s, fixture().base.naive, fixture().misses, readNaive); }
void BM_FindHit_getEntry_ours(benchmark::State& s) { runFind(s, fixture().base.ours, fixture().hits, readOursGet); }
void BM_FindHit_getEntry_naive(benchmark::State& s) { runFind(s, fixture().base.naive, fixture().hits, readNaive); }
void BM_FindMiss_getEntry_ours(benchmark::State& s) { runFind(s, fixture().base.ours, fixture().misses, readOursGet); }
void BM_FindMiss_getEntry_naive(benchmark::State& s) { runFind(s, fixture().base.naive, fixture().misses, readNaive); }

// ---- replace a one-item entry -------------------------------------------------

void BM_Replace_ours(benchmark::State& state) {
  IMetadata m = fixture().base.ours;
  const auto& tags = fixture().hits;
  MINT32 i = 0;
  for (auto _ : state) {
    const uint32_t tag = tags[i & 7];
    IEntry e(tag);
    e.push_back(i++, Type2Type<MINT32>());
    m.update(tag, e);
  }
  benchmark::DoNotOptimize(m);
}
void BM_Replace_naive(benchmark::State& state) {
  NaiveMeta m = fixture().base.naive;
  const auto& tags = fixture().hits;
  MINT32 i = 0;
  for (auto _ : state) {
    const uint32_t tag = tags[i & 7];
    NaiveMeta::Entry e;
    appendRaw(e, i++);
    m.update(tag, std::move(e));
  }
  benchmark::DoNotOptimize(m);
}

// ---- append two items to a ten-item entry --------------------------------------
// Each iteration also puts the ten-item entry back (a shared copy for ours, a
// vector copy for the naive one); the Restore rows time that step alone.

void BM_AppendTwo_ours(benchmark::State& state) {
  const Fixture& f = fixture();
  IMetadata m = f.base.ours;
  MINT32 i = 0;
  for (auto _ : state) {
    IEntry e = m.entryFor(f.tenTag);
    e.push_back(i, Type2Type<MINT32>());
    e.push_back(i + 1, Type2Type<MINT32>());
    m.update(e);
    m.update(f.tenTag, f.tenOurs);
    ++i;
  }
}
void BM_AppendTwo_naive(benchmark::State& state) {
  const Fixture& f = fixture();
  NaiveMeta m = f.base.naive;
  MINT32 i = 0;
  for (auto _ : state) {
    NaiveMeta::Entry e = m.entryFor(f.tenTag);
    appendRaw(e, i);
    appendRaw(e, i + 1);
    m.update(f.tenTag, std::move(e));
    m.update(f.tenTag, f.tenNaive);
    ++i;
  }
}
void BM_Restore_ours(benchmark::State& state) {
  const Fixture& f = fixture();
  IMetadata m = f.base.ours;
  for (auto _ : state) m.update(f.tenTag, f.tenOurs);
}
void BM_Restore_naive(benchmark::State& state) {
  const Fixture& f = fixture();
  NaiveMeta m = f.base.naive;
  for (auto _ : state) m.update(f.tenTag, f.tenNaive);
}

// ---- copy and destroy the whole object --------------------------------------

template <class Meta>
void runCopy(benchmark::State& state, const Meta& m) {
  for (auto _ : state) {
    Meta copy(m);
    benchmark::DoNotOptimize(copy);
  }
}
void BM_CopyDestroy_ours(benchmark::State& s) { runCopy(s, fixture().base.ours); }
void BM_CopyDestroy_naive(benchmark::State& s) { runCopy(s, fixture().base.naive); }

// A copy followed by a first write: the write pays for unsharing the table.
void BM_CopyWriteDestroy_ours(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    IMetadata copy(f.base.ours);
    IMetadata::setEntry<MINT32>(&copy, f.hits[0], 1);
    benchmark::DoNotOptimize(copy);
  }
}
void BM_CopyWriteDestroy_naive(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    NaiveMeta copy(f.base.naive);
    NaiveMeta::Entry e;
    appendRaw(e, MINT32(1));
    copy.update(f.hits[0], std::move(e));
    benchmark::DoNotOptimize(copy);
  }
}

// ---- merge 20 entries (12 replace, 8 new) ---------------------------------------

// Into a fresh copy of the base: copy + merge + destroy.
template <class Meta>
void runMergeCopy(benchmark::State& state, const Meta& base, const Meta& delta) {
  for (auto _ : state) {
    Meta m(base);
    m += delta;
    benchmark::DoNotOptimize(m);
  }
}
void BM_MergeIntoCopy_ours(benchmark::State& s) { runMergeCopy(s, fixture().base.ours, fixture().delta.ours); }
void BM_MergeIntoCopy_naive(benchmark::State& s) { runMergeCopy(s, fixture().base.naive, fixture().delta.naive); }

// Into an object we own that already holds the tags (the accumulation case
// after the first partial result): replacements only.
template <class Meta>
void runMergeOwned(benchmark::State& state, const Meta& base, const Meta& delta) {
  Meta m(base);
  m += delta;
  for (auto _ : state) {
    m += delta;
    benchmark::DoNotOptimize(m);
  }
}
void BM_MergeIntoOwned_ours(benchmark::State& s) { runMergeOwned(s, fixture().base.ours, fixture().delta.ours); }
void BM_MergeIntoOwned_naive(benchmark::State& s) { runMergeOwned(s, fixture().base.naive, fixture().delta.naive); }

// ---- iterate all entries ------------------------------------------------------

void BM_Iterate_ours(benchmark::State& state) {
  const IMetadata& m = fixture().base.ours;
  for (auto _ : state) {
    size_t sum = 0;
    m.burstRead([&](uint32_t tag, const IEntry& e) { sum += tag + e.count(); });
    benchmark::DoNotOptimize(sum);
  }
}
void BM_Iterate_naive(benchmark::State& state) {
  const NaiveMeta& m = fixture().base.naive;
  for (auto _ : state) {
    size_t sum = 0;
    m.burstRead([&](uint32_t tag, const NaiveMeta::Entry& e) { sum += tag + e.size(); });
    benchmark::DoNotOptimize(sum);
  }
}

#define PAIR(name)                \
  BENCHMARK(BM_##name##_ours);    \
  BENCHMARK(BM_##name##_naive)

PAIR(FindHit_entryFor);
PAIR(FindMiss_entryFor);
PAIR(FindHit_getEntry);
PAIR(FindMiss_getEntry);
PAIR(Replace);
PAIR(AppendTwo);
PAIR(Restore);
PAIR(CopyDestroy);
PAIR(CopyWriteDestroy);
PAIR(MergeIntoCopy);
PAIR(MergeIntoOwned);
PAIR(Iterate);

// Console output as usual, plus ns/op kept per benchmark for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With --benchmark_repetitions the median stands for the benchmark.
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
      if (r.run_type != Run::RT_Iteration && !median) continue;
      const std::string name = r.run_name.str();
      if (median || !mHasMedian.count(name)) mNs[name] = r.GetAdjustedRealTime() * nsPerUnit(r.time_unit);
      if (median) mHasMedian.insert(name);
    }
  }
  void printRatios() const {
    std::printf("\n%-28s %12s %12s %8s\n", "operation", "ours ns/op", "naive ns/op", "ratio");
    for (const auto& kv : mNs) {
      const std::string& name = kv.first;
      const std::string suffix = "_ours";
      if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) continue;
      const std::string op = name.substr(3, name.size() - 3 - suffix.size());
      auto naive = mNs.find("BM_" + op + "_naive");
      if (naive == mNs.end()) continue;
      std::printf("ratio %-22s %12.1f %12.1f %8.3f\n", op.c_str(), kv.second, naive->second, kv.second / naive->second);
    }
  }

 private:
  static double nsPerUnit(benchmark::TimeUnit u) {
    switch (u) {
      case benchmark::kNanosecond: return 1;
      case benchmark::kMicrosecond: return 1e3;
      case benchmark::kMillisecond: return 1e6;
      case benchmark::kSecond: return 1e9;
    }
    return 1;
  }
  std::map<std::string, double> mNs;
  std::set<std::string> mHasMedian;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  fixture();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}

// SPDX-License-Identifier: Apache-2.0
// The metadata container on the plug-in's hot-path operations, side by side
// with two peers on a realistic result metadata of 120 entries: a naive
// std::map container, and a flat-buffer container (one allocation holding a
// sorted index and the items, the layout AOSP's camera metadata uses). After
// the runs a table of ratios (ours / each peer) is printed.
#include <benchmark/benchmark.h>
#include <mtkcam/utils/metadata/IMetadata.h>

#include <algorithm>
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
  // Returns the entry by value, so every call pays for a vector copy. An absent tag and a stored
  // empty entry both come back empty; find() tells them apart.
  Entry entryFor(uint32_t tag) const {
    auto it = mMap.find(tag);
    return it == mMap.end() ? Entry() : it->second;
  }
  // Returns a pointer into the map, or null for an absent tag. Nothing is copied, and a later
  // update of the same tag changes what the pointer shows.
  const Entry* find(uint32_t tag) const {
    auto it = mMap.find(tag);
    return it == mMap.end() ? nullptr : &it->second;
  }
  // The entry is taken by value, so a caller that moves its vector in hands over the allocation,
  // and one that passes an lvalue pays for one copy.
  void update(uint32_t tag, Entry e) { mMap[tag] = std::move(e); }
  // Entries of the right-hand side win on a shared tag. Each one is copied item by item into this
  // map, since the source stays as it was.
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

// One allocation: a header, an index sorted by tag, then the items. A copy is
// one allocation and one memcpy; a lookup is a binary search; a write of the
// same size goes in place, any other appends its items and repoints the index
// (the old bytes stay until the buffer is rebuilt, as AOSP's does).
class FlatMeta {
 public:
  using Entry = std::vector<uint8_t>;
  // Borrowed bytes inside the container's buffer. A view is good only until the next update, which
  // may overwrite the bytes in place or move the whole buffer.
  struct View {
    const uint8_t* data;
    uint32_t size;
  };

  // Starting with a rebuild means a constructed object has a header in its buffer, which header()
  // and all the accessors built on it rely on. The first capacities are 16 index slots and 256
  // item bytes.
  FlatMeta() { rebuild(16, 256); }

  bool find(uint32_t tag, View& out) const {
    const Index* i = lookup(tag);
    if (!i) return false;
    out = {dataStart() + i->offset, i->size};
    return true;
  }
  // Copies the bytes into the caller's vector, whose capacity is reused from call to call. On a
  // miss it returns null and leaves the vector untouched.
  const Entry* findCopy(uint32_t tag, Entry& out) const {
    View v;
    if (!find(tag, v)) return nullptr;
    out.resize(v.size);
    if (v.size) std::memcpy(out.data(), v.data, v.size);
    return &out;
  }
  // The bytes must come from outside this object's own buffer: a rebuild on the way releases that
  // buffer before they are copied. The steps run in a fixed order: make sure of an index slot,
  // then of data room, then write.
  void update(uint32_t tag, const uint8_t* bytes, uint32_t size) {
    Index* i = lookup(tag);
    // With an equal size the old offset still fits, so neither the index nor the used-byte count
    // changes. A four-byte int32 over another takes this path.
    if (i && i->size == size) {
      std::memcpy(dataStart() + i->offset, bytes, size);
      return;
    }
    // The index grows before the insertion, because insertIndex needs a free slot and must return
    // a pointer into the final buffer. Doubling from 16 gives 32, 64 and then 128 slots, which
    // hold the fixture's 120 entries and also the 128 after a merge.
    if (!i) {
      if (header().count == header().indexCap) rebuild(header().indexCap * 2, header().dataCap);
      i = insertIndex(tag);
    }
    // A rebuild moves the index, so the slot number is kept and the pointer made again from it;
    // the entries keep their order, so the number still fits. With 250 bytes used of 256 and 40 to
    // add, the new capacity is (250 + 40) * 2 = 580. A slot inserted just above has size 0 and
    // brings no bytes along.
    if (header().dataUsed + size > header().dataCap) {
      const uint32_t slot = static_cast<uint32_t>(i - index());
      rebuild(header().indexCap, (header().dataUsed + size) * 2);
      i = index() + slot;
    }
    // The items go at the end of the used bytes, and the offset is recorded before dataUsed moves
    // past them. After a change of size nothing refers to the old bytes any more, but they still
    // count as used until a rebuild.
    std::memcpy(dataStart() + header().dataUsed, bytes, size);
    i->offset = header().dataUsed;
    i->size = size;
    header().dataUsed += size;
  }
  void update(uint32_t tag, const Entry& e) { update(tag, e.data(), static_cast<uint32_t>(e.size())); }
  // Each source entry goes through update(), with a binary search of its own, though both indexes
  // are sorted. Entries of the right-hand side replace those with the same tag.
  FlatMeta& operator+=(const FlatMeta& o) {
    for (uint32_t k = 0; k < o.header().count; ++k) {
      const Index& i = o.index()[k];
      update(i.tag, o.dataStart() + i.offset, i.size);
    }
    return *this;
  }
  template <class F>
  void burstRead(F&& f) const {
    // Visits the entries in ascending tag order. The callback must not update this container, as
    // the views and the index reference point into its buffer.
    for (uint32_t k = 0; k < header().count; ++k) {
      const Index& i = index()[k];
      f(i.tag, View{dataStart() + i.offset, i.size});
    }
  }
  size_t count() const { return header().count; }

 private:
  // Sits at the very start of the buffer. The capacities fix where the regions begin and end;
  // count and dataUsed say how much of each is filled, stale item bytes included.
  struct Header {
    uint32_t count, indexCap, dataUsed, dataCap;
  };
  // Four 32-bit fields, 16 bytes in all. The offset counts from dataStart(), not from the start of
  // the buffer, so it stays right when the buffer is copied whole.
  struct Index {
    uint32_t tag, offset, size, pad;
  };
  // The buffer is held in words, so the header and the index are aligned for their fields.
  static constexpr size_t kIndexWord = sizeof(Header) / sizeof(uint32_t);
  Header& header() { return *reinterpret_cast<Header*>(mBuf.data()); }
  const Header& header() const { return *reinterpret_cast<const Header*>(mBuf.data()); }
  Index* index() { return reinterpret_cast<Index*>(mBuf.data() + kIndexWord); }
  const Index* index() const { return reinterpret_cast<const Index*>(mBuf.data() + kIndexWord); }
  // The items begin after the index's full capacity, not after its filled part, so inserting an
  // entry does not shift them. Changing indexCap would, which is why only rebuild() sets it. Items
  // have no alignment of their own and are read and written with memcpy.
  uint8_t* dataStart() { return reinterpret_cast<uint8_t*>(index() + header().indexCap); }
  const uint8_t* dataStart() const { return reinterpret_cast<const uint8_t*>(index() + header().indexCap); }

  // The binary search needs the index sorted by tag without duplicates, which insertIndex keeps
  // up. It yields the first entry not below the tag, so equality must still be checked.
  const Index* lookup(uint32_t tag) const {
    const Index* b = index();
    const Index* e = b + header().count;
    const Index* i = std::lower_bound(b, e, tag, [](const Index& x, uint32_t t) { return x.tag < t; });
    return i != e && i->tag == tag ? i : nullptr;
  }
  Index* lookup(uint32_t tag) { return const_cast<Index*>(static_cast<const FlatMeta*>(this)->lookup(tag)); }
  // Needs a free slot and a tag that is not yet present; update() sees to both. The new entry has
  // size 0 until the caller fills in its offset and size.
  Index* insertIndex(uint32_t tag) {
    Index* b = index();
    Index* e = b + header().count;
    Index* i = std::lower_bound(b, e, tag, [](const Index& x, uint32_t t) { return x.tag < t; });
    // The source and target ranges overlap, so this has to be memmove. Inserting at position 2 of
    // 5 entries moves the last 3, which is 48 bytes, up by one slot.
    std::memmove(i + 1, i, static_cast<size_t>(e - i) * sizeof(Index));
    *i = Index{tag, 0, 0, 0};
    ++header().count;
    return i;
  }
  // Lays the buffer out anew with the given capacities, dropping stale bytes.
  void rebuild(uint32_t indexCap, uint32_t dataCap) {
    // Adding 3 before the division rounds the byte count up to whole words. The first buffer needs
    // 16 + 16 * 16 + 256 = 528 bytes, which makes 132 words.
    std::vector<uint32_t> next((sizeof(Header) + indexCap * sizeof(Index) + dataCap + 3) / sizeof(uint32_t));
    Header h{0, indexCap, 0, dataCap};
    // On the constructor's call there is no old buffer, hence no header to read.
    if (!mBuf.empty()) {
      h.count = header().count;
      auto* to = reinterpret_cast<Index*>(next.data() + kIndexWord);
      uint8_t* toData = reinterpret_cast<uint8_t*>(to + indexCap);
      // Copies only the bytes that the index refers to, packed in tag order, and gives every entry
      // its new offset. Stale bytes are left behind because no entry leads to them.
      for (uint32_t k = 0; k < h.count; ++k) {
        const Index& i = index()[k];
        std::memcpy(toData + h.dataUsed, dataStart() + i.offset, i.size);
        to[k] = Index{i.tag, h.dataUsed, i.size, 0};
        h.dataUsed += i.size;
      }
    }
    // The header is written last, since the loop above is still adding up dataUsed. Until the
    // swap, the accessors keep reading the old buffer.
    std::memcpy(next.data(), &h, sizeof(h));
    mBuf.swap(next);
  }

  std::vector<uint32_t> mBuf;
};

// Appends the object's bytes as they lie in memory, so T must be trivially copyable. Going through
// memcpy avoids any demand on the alignment of the vector's bytes.
template <class T>
void appendRaw(NaiveMeta::Entry& e, const T& v) {
  const size_t at = e.size();
  e.resize(at + sizeof(T));
  std::memcpy(e.data() + at, &v, sizeof(T));
}

// The three containers filled with the same content.
struct Pair {
  IMetadata ours;
  NaiveMeta naive;
  FlatMeta flat;
  template <class T>
  void put(uint32_t tag, const std::vector<T>& items) {
    IEntry e(tag);
    NaiveMeta::Entry raw;
    for (const T& v : items) {
      e.push_back(v, Type2Type<T>());
      appendRaw(raw, v);
    }
    // The flat container copies from raw before the naive one takes it over by move; the other way
    // round it would read an emptied vector.
    ours.update(tag, e);
    flat.update(tag, raw);
    naive.update(tag, std::move(raw));
  }
};

// The fixture's tagOf picks a section with n % 11, the length of this array, so the two must
// change together. The absent tags use the first eight values.
constexpr uint32_t kSections[] = {0x0000, 0x0001, 0x0003, 0x0008, 0x000D, 0x000E,
                                  0x0011, 0x8000, 0x8001, 0x8003, 0x900C};

struct Fixture {
  Pair base;                     // 120 entries
  Pair delta;                    // 20 entries: 12 of base's tags, 8 new
  std::vector<uint32_t> hits;    // one-item int32 tags
  std::vector<uint32_t> misses;  // absent tags in the same sections
  uint32_t tenTag = 0;           // the ten-item int32 entry
  IEntry tenOurs;
  NaiveMeta::Entry tenNaive;

  // Each n gives a tag of its own, as n / 11 and n % 11 together determine n. For n = 25 the
  // section is kSections[3] = 0x0008 and the index 3 * 2 + 1 = 7, so the tag is 0x00080007. The
  // groups below share one running n, so their order decides which tags hold which type.
  Fixture() {
    // Tag n: section n % 11, index 3 * (n / 11) + 1.
    auto tagOf = [](int n) { return (kSections[n % 11] << 16) | static_cast<uint32_t>(3 * (n / 11) + 1); };
    int n = 0;
    for (int i = 0; i < 70; ++i, ++n) base.put<MINT32>(tagOf(n), {i * 3});
    for (int i = 0; i < 20; ++i, ++n) base.put<MUINT8>(tagOf(n), {static_cast<MUINT8>(i)});
    for (int i = 0; i < 10; ++i, ++n) base.put<MFLOAT>(tagOf(n), {i * 0.5f});
    for (int i = 0; i < 10; ++i, ++n) base.put<MINT32>(tagOf(n), {0, 0, 4000, 3000, 1});  // regions
    // Three entries of 2048 bytes, 6144 in all, make up the bulk of the item bytes that a full
    // copy of a peer container has to move.
    for (int i = 0; i < 3; ++i, ++n) base.put<MUINT8>(tagOf(n), std::vector<MUINT8>(2048, 7));
    for (int i = 0; i < 4; ++i, ++n) base.put<MSize>(tagOf(n), {MSize(4000, 3000)});
    for (int i = 0; i < 2; ++i, ++n) base.put<MINT64>(tagOf(n), {MINT64(i) << 36});
    // Here n is 119, and it leaves as 120, the first number that base does not use; delta's new
    // tags start from there.
    tenTag = tagOf(n++);
    base.put<MINT32>(tenTag, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    tenOurs = base.ours.entryFor(tenTag);
    tenNaive = base.naive.entryFor(tenTag);

    // The numbers run from 0 to 63, inside the first group of 70, so all eight tags hold a single
    // int32.
    for (int i = 0; i < 8; ++i) hits.push_back(tagOf(i * 9));
    // The highest index tagOf gives out in this fixture is 34, for n = 127, so 0x7F is absent from
    // every section.
    for (int i = 0; i < 8; ++i) misses.push_back((kSections[i] << 16) | 0x7F);
    // The numbers 0 to 110 fall in groups of different types. Eight of the twelve replaced entries
    // are four bytes long, as the new int32 is; numbers 70, 80, 100 and 110 have another size, so
    // the flat container appends for those.
    for (int i = 0; i < 12; ++i) delta.put<MINT32>(tagOf(i * 10), {i});
    for (int i = 0; i < 8; ++i) delta.put<MINT32>(tagOf(n + i), {i});
  }
};

// Built on the first call and shared as const by all benchmarks; those that write work on a copy
// of their own.
const Fixture& fixture() {
  static const Fixture f;
  return f;
}

// ---- find and read item 0 ---------------------------------------------------

MINT32 readOurs(const IMetadata& m, uint32_t tag) {
  // The result -1 marks a miss. No hit can produce it, because the stored values are multiples of
  // 3 from 0 to 189.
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

MINT32 readFlat(const FlatMeta& m, uint32_t tag) {
  FlatMeta::View v;
  if (!m.find(tag, v) || v.size < sizeof(MINT32)) return -1;
  MINT32 x;
  std::memcpy(&x, v.data, sizeof(x));
  return x;
}

// The mask cycles through the tags and needs exactly eight of them, the length of both hits and
// misses.
template <class Meta, class Read>
void runFind(benchmark::State& state, const Meta& m, const std::vector<uint32_t>& tags, Read read) {
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(read(m, tags[i++ & 7]));
  }
}

// The peers have one way to read, so their entryFor and getEntry rows run the same code. Both are
// registered because the ratio table looks up each operation under all three suffixes.
void BM_FindHit_entryFor_ours(benchmark::State& s) { runFind(s, fixture().base.ours, fixture().hits, readOurs); }
void BM_FindHit_entryFor_naive(benchmark::State& s) { runFind(s, fixture().base.naive, fixture().hits, readNaive); }
void BM_FindMiss_entryFor_ours(benchmark::State& s) { runFind(s, fixture().base.ours, fixture().misses, readOurs); }
void BM_FindMiss_entryFor_naive(benchmark::State& s) { runFind(s, fixture().base.naive, fixture().misses, readNaive); }
void BM_FindHit_getEntry_ours(benchmark::State& s) { runFind(s, fixture().base.ours, fixture().hits, readOursGet); }
void BM_FindHit_getEntry_naive(benchmark::State& s) { runFind(s, fixture().base.naive, fixture().hits, readNaive); }
void BM_FindMiss_getEntry_ours(benchmark::State& s) { runFind(s, fixture().base.ours, fixture().misses, readOursGet); }
void BM_FindMiss_getEntry_naive(benchmark::State& s) { runFind(s, fixture().base.naive, fixture().misses, readNaive); }
void BM_FindHit_entryFor_flat(benchmark::State& s) { runFind(s, fixture().base.flat, fixture().hits, readFlat); }
void BM_FindMiss_entryFor_flat(benchmark::State& s) { runFind(s, fixture().base.flat, fixture().misses, readFlat); }
void BM_FindHit_getEntry_flat(benchmark::State& s) { runFind(s, fixture().base.flat, fixture().hits, readFlat); }
void BM_FindMiss_getEntry_flat(benchmark::State& s) { runFind(s, fixture().base.flat, fixture().misses, readFlat); }

// ---- replace a one-item entry -------------------------------------------------

void BM_Replace_ours(benchmark::State& state) {
  IMetadata m = fixture().base.ours;
  const auto& tags = fixture().hits;
  MINT32 i = 0;
  for (auto _ : state) {
    // The counter serves both as the tag selector and as the stored value, so it is read here
    // before the increment below.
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

// Every write puts four bytes over four, so the flat container stays on its in-place path and its
// buffer does not grow.
void BM_Replace_flat(benchmark::State& state) {
  FlatMeta m = fixture().base.flat;
  const auto& tags = fixture().hits;
  MINT32 i = 0;
  for (auto _ : state) {
    const uint32_t tag = tags[i & 7];
    NaiveMeta::Entry e;
    appendRaw(e, i++);
    m.update(tag, e);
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
    // Without this step the entry would gain two items per iteration, and the time would depend on
    // the iteration count.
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
// The entry goes from 40 to 48 bytes and back. Both updates change the size, so each iteration
// appends 88 bytes, and the rebuilds this forces now and then are part of the measured time. The
// entry vector lives outside the loop to reuse its capacity.
void BM_AppendTwo_flat(benchmark::State& state) {
  const Fixture& f = fixture();
  FlatMeta m = f.base.flat;
  MINT32 i = 0;
  NaiveMeta::Entry e;
  for (auto _ : state) {
    m.findCopy(f.tenTag, e);
    appendRaw(e, i);
    appendRaw(e, i + 1);
    m.update(f.tenTag, e);
    m.update(f.tenTag, f.tenNaive);
    ++i;
  }
}
// Writes 40 bytes over 40, which goes in place. The same step within AppendTwo follows a 48-byte
// entry and appends instead, so this row is not that step's share there.
void BM_Restore_flat(benchmark::State& state) {
  const Fixture& f = fixture();
  FlatMeta m = f.base.flat;
  for (auto _ : state) m.update(f.tenTag, f.tenNaive);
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
    // The copy is scoped to the loop body, so its destruction falls within the timed iteration
    // too.
    Meta copy(m);
    benchmark::DoNotOptimize(copy);
  }
}
void BM_CopyDestroy_ours(benchmark::State& s) { runCopy(s, fixture().base.ours); }
void BM_CopyDestroy_naive(benchmark::State& s) { runCopy(s, fixture().base.naive); }
void BM_CopyDestroy_flat(benchmark::State& s) { runCopy(s, fixture().base.flat); }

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

void BM_CopyWriteDestroy_flat(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    FlatMeta copy(f.base.flat);
    NaiveMeta::Entry e;
    appendRaw(e, MINT32(1));
    copy.update(f.hits[0], e);
    benchmark::DoNotOptimize(copy);
  }
}

// ---- merge 20 entries (12 replace, 8 new) ---------------------------------------

// Into a fresh copy of the base: copy + merge + destroy.
template <class Meta>
void runMergeCopy(benchmark::State& state, const Meta& base, const Meta& delta) {
  // For the flat container a merge writes 8 entries in place and appends 12, of which 4 change
  // size and 8 are new. The count reaches 128, which the copied index capacity just holds.
  for (auto _ : state) {
    Meta m(base);
    m += delta;
    benchmark::DoNotOptimize(m);
  }
}
void BM_MergeIntoCopy_ours(benchmark::State& s) { runMergeCopy(s, fixture().base.ours, fixture().delta.ours); }
void BM_MergeIntoCopy_naive(benchmark::State& s) { runMergeCopy(s, fixture().base.naive, fixture().delta.naive); }
void BM_MergeIntoCopy_flat(benchmark::State& s) { runMergeCopy(s, fixture().base.flat, fixture().delta.flat); }

// Into an object we own that already holds the tags (the accumulation case
// after the first partial result): replacements only.
template <class Meta>
void runMergeOwned(benchmark::State& state, const Meta& base, const Meta& delta) {
  Meta m(base);
  // This untimed merge brings in the new tags and settles the entry sizes, so in the timed ones
  // the flat container writes all 20 entries in place.
  m += delta;
  for (auto _ : state) {
    m += delta;
    benchmark::DoNotOptimize(m);
  }
}
void BM_MergeIntoOwned_ours(benchmark::State& s) { runMergeOwned(s, fixture().base.ours, fixture().delta.ours); }
void BM_MergeIntoOwned_naive(benchmark::State& s) { runMergeOwned(s, fixture().base.naive, fixture().delta.naive); }
void BM_MergeIntoOwned_flat(benchmark::State& s) { runMergeOwned(s, fixture().base.flat, fixture().delta.flat); }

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
    // The peers add byte sizes where ours adds item counts, so the sums differ; they exist only to
    // keep the visits from being optimized away.
    m.burstRead([&](uint32_t tag, const NaiveMeta::Entry& e) { sum += tag + e.size(); });
    benchmark::DoNotOptimize(sum);
  }
}

void BM_Iterate_flat(benchmark::State& state) {
  const FlatMeta& m = fixture().base.flat;
  for (auto _ : state) {
    size_t sum = 0;
    m.burstRead([&](uint32_t tag, const FlatMeta::View& e) { sum += tag + e.size; });
    benchmark::DoNotOptimize(sum);
  }
}

// The names must have the form BM_, operation, then _ours, _naive or _flat, because printRatios()
// takes them apart again. The last line has no semicolon; each use supplies it.
#define PAIR(name)              \
  BENCHMARK(BM_##name##_ours);  \
  BENCHMARK(BM_##name##_naive); \
  BENCHMARK(BM_##name##_flat)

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
      // Lets through single runs and the median; the other aggregates, such as mean and deviation,
      // are dropped.
      if (r.run_type != Run::RT_Iteration && !median) continue;
      const std::string name = r.run_name.str();
      // Once a median is stored, a single run no longer overwrites it, whichever order the reports
      // arrive in. The adjusted time is per iteration but in the benchmark's own unit, hence the
      // conversion.
      if (median || !mHasMedian.count(name)) mNs[name] = r.GetAdjustedRealTime() * nsPerUnit(r.time_unit);
      if (median) mHasMedian.insert(name);
    }
  }
  void printRatios() const {
    std::printf("\n%-28s %12s %12s %12s %10s %10s\n", "operation", "ours ns/op", "naive ns/op", "flat ns/op", "/ naive",
                "/ flat");
    for (const auto& kv : mNs) {
      const std::string& name = kv.first;
      const std::string suffix = "_ours";
      // The length is checked first, as the subtraction is unsigned and would wrap around for a
      // name shorter than the suffix.
      if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        continue;
      // Cuts off the three characters of BM_ and the suffix: BM_Replace_ours has 15 characters,
      // and 15 - 3 - 5 = 7 leaves Replace.
      const std::string op = name.substr(3, name.size() - 3 - suffix.size());
      auto naive = mNs.find("BM_" + op + "_naive");
      auto flat = mNs.find("BM_" + op + "_flat");
      // A benchmark filter may leave out a peer; such an operation gets no row.
      if (naive == mNs.end() || flat == mNs.end()) continue;
      std::printf("ratio %-22s %12.1f %12.1f %12.1f %10.3f %10.3f\n", op.c_str(), kv.second, naive->second,
                  flat->second, kv.second / naive->second, kv.second / flat->second);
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
  // Keyed by the run name, which carries no aggregate suffix, so a median lands under the same key
  // as its single runs.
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
  // The ratios need the times of all three containers, so the table can only follow the complete
  // run.
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}

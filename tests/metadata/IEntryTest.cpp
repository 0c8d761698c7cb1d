// SPDX-License-Identifier: Apache-2.0
// Entry behaviour: item types, conversions, byte runs, edits and copies.
#include <gtest/gtest.h>
#include <mtkcam/utils/metadata/IMetadata.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using NSCam::IMetadata;
using NSCam::MDOUBLE;
using NSCam::MFLOAT;
using NSCam::MINT32;
using NSCam::MINT64;
using NSCam::MRect;
using NSCam::MSize;
using NSCam::MUINT8;
using NSCam::Type2Type;
using IEntry = IMetadata::IEntry;

namespace {

// Builds an entry by pushing the items in order, so the first one fixes the type. An empty list
// gives an entry of TYPE_NONE, whatever T is.
template <class T>
IEntry makeEntry(uint32_t tag, const std::vector<T>& items) {
  IEntry e(tag);
  for (const T& v : items) e.push_back(v, Type2Type<T>());
  return e;
}

// Item i holds i modulo 256, so the pattern repeats in long entries: item 2047 holds 255.
IEntry bytes(size_t n, uint32_t tag = 7) {
  IEntry e(tag);
  for (size_t i = 0; i < n; ++i) e.push_back(static_cast<MUINT8>(i), Type2Type<MUINT8>());
  return e;
}

// The resize has to come before editArray, which returns null while the Memory is empty.
IMetadata::Memory memoryOf(const std::string& s) {
  IMetadata::Memory m;
  m.resize(s.size());
  std::memcpy(m.editArray(), s.data(), s.size());
  return m;
}

// An empty Memory has a null array, and a string must not be built from that pointer, hence the
// size check.
std::string text(const IMetadata::Memory& m) {
  return m.size() ? std::string(reinterpret_cast<const char*>(m.array()), m.size()) : std::string();
}

}  // namespace

// The type is decided by the first push and holds until clear. Pushes of another type are dropped
// without a trace, so of the five below only 5 and 7 are kept.
TEST(IEntry, FirstPushSetsTypeAndOtherTypesAreIgnored) {
  IEntry e(42);
  EXPECT_EQ(e.tag(), 42u);
  EXPECT_EQ(e.type(), IMetadata::TYPE_NONE);
  EXPECT_TRUE(e.isEmpty());
  EXPECT_EQ(e.data(), nullptr);

  e.push_back(5, Type2Type<MINT32>());
  e.push_back(MUINT8(1), Type2Type<MUINT8>());
  e.push_back(1.5f, Type2Type<MFLOAT>());
  e.push_back(MRect(1, 2, 3, 4), Type2Type<MRect>());
  e.push_back(7, Type2Type<MINT32>());
  EXPECT_EQ(e.type(), IMetadata::TYPE_MINT32);
  ASSERT_EQ(e.count(), 2u);
  EXPECT_EQ(e.itemAt(0, Type2Type<MINT32>()), 5);
  EXPECT_EQ(e.itemAt(1, Type2Type<MINT32>()), 7);

  // Clear forgets the type along with the items but keeps the tag, so the same entry can then take
  // sizes.
  e.clear();
  EXPECT_TRUE(e.isEmpty());
  EXPECT_EQ(e.tag(), 42u);
  EXPECT_EQ(e.type(), IMetadata::TYPE_NONE);
  e.push_back(MSize(3, 4), Type2Type<MSize>());
  EXPECT_EQ(e.type(), IMetadata::TYPE_MSize);
  EXPECT_EQ(e.itemAt(0, Type2Type<MSize>()), MSize(3, 4));
}

TEST(IEntry, EveryItemTypeRoundTripsInlineAndOnTheHeap) {
  // 1 item stays inline, 40 items need the heap.
  for (size_t n : {size_t(1), size_t(40)}) {
    SCOPED_TRACE(n);
    IEntry u8(1), i32(2), i64(3), f(4), d(5), r(6), s(7), m(8), mem(9);
    for (size_t i = 0; i < n; ++i) {
      const int v = static_cast<int>(i) + 1;
      u8.push_back(static_cast<MUINT8>(v), Type2Type<MUINT8>());
      i32.push_back(-v, Type2Type<MINT32>());
      // The shift moves the value above the low 32 bits, so a path that narrows to 32 bits would
      // read back 0.
      i64.push_back(MINT64(v) << 40, Type2Type<MINT64>());
      f.push_back(v + 0.25f, Type2Type<MFLOAT>());
      d.push_back(v + 0.125, Type2Type<MDOUBLE>());
      r.push_back(MRect(v, v + 1, v + 2, v + 3), Type2Type<MRect>());
      s.push_back(MSize(v, -v), Type2Type<MSize>());
      // The inner metadata dies at the end of each round, so the entry has to hold a copy of its
      // own.
      IMetadata inner;
      IMetadata::setEntry<MINT32>(&inner, 100, v);
      m.push_back(inner, Type2Type<IMetadata>());
      mem.push_back(memoryOf(std::to_string(v)), Type2Type<IMetadata::Memory>());
    }
    for (size_t i = 0; i < n; ++i) {
      const int v = static_cast<int>(i) + 1;
      EXPECT_EQ(u8.itemAt(i, Type2Type<MUINT8>()), v);
      EXPECT_EQ(i32.itemAt(i, Type2Type<MINT32>()), -v);
      EXPECT_EQ(i64.itemAt(i, Type2Type<MINT64>()), MINT64(v) << 40);
      EXPECT_EQ(f.itemAt(i, Type2Type<MFLOAT>()), v + 0.25f);
      EXPECT_EQ(d.itemAt(i, Type2Type<MDOUBLE>()), v + 0.125);
      EXPECT_EQ(r.itemAt(i, Type2Type<MRect>()), MRect(v, v + 1, v + 2, v + 3));
      EXPECT_EQ(s.itemAt(i, Type2Type<MSize>()), MSize(v, -v));
      const IMetadata inner = m.itemAt(i, Type2Type<IMetadata>());
      MINT32 got = 0;
      EXPECT_TRUE(IMetadata::getEntry<MINT32>(&inner, 100, got));
      EXPECT_EQ(got, v);
      EXPECT_EQ(text(mem.itemAt(i, Type2Type<IMetadata::Memory>())), std::to_string(v));
    }
    // The raw storage is an array of the item type.
    const MINT32* p = static_cast<const MINT32*>(i32.data());
    // Callers may index the raw pointer like a plain array, so the items must lie next to each
    // other. The last one is compared, as a wrong stride shows there: for n = 40, p[39] is -40.
    const MRect* rp = static_cast<const MRect*>(r.data());
    ASSERT_NE(p, nullptr);
    ASSERT_NE(rp, nullptr);
    EXPECT_EQ(p[n - 1], -static_cast<int>(n));
    EXPECT_EQ(rp[n - 1], r.itemAt(n - 1, Type2Type<MRect>()));
  }
}

// Narrowing differs by source. Integers keep their low bits: -3 reads as byte 253, and 1 << 33
// reads as 0 in 32 bits. Floating values drop the fraction towards zero and are then held to the
// target's range, so -7.5 reads as -7 in an int but as 0 in a byte, not as the wrapped 249.
TEST(IEntry, NumericReadsConvertBetweenTypes) {
  struct Case {
    const char* name;
    IEntry entry;
    MUINT8 u8;
    MINT32 i32;
    MINT64 i64;
    MFLOAT f;
    MDOUBLE d;
  };
  const Case cases[] = {
      {"u8", makeEntry<MUINT8>(1, {200}), 200, 200, 200, 200.f, 200.0},
      {"i32", makeEntry<MINT32>(1, {-3}), static_cast<MUINT8>(-3), -3, -3, -3.f, -3.0},
      {"i64", makeEntry<MINT64>(1, {MINT64(1) << 33}), 0, 0, MINT64(1) << 33, 8589934592.f, 8589934592.0},
      {"float", makeEntry<MFLOAT>(1, {2.75f}), 2, 2, 2, 2.75f, 2.75},
      {"double", makeEntry<MDOUBLE>(1, {-7.5}), 0, -7, -7, -7.5f, -7.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.entry.itemAt(0, Type2Type<MUINT8>()), c.u8);
    EXPECT_EQ(c.entry.itemAt(0, Type2Type<MINT32>()), c.i32);
    EXPECT_EQ(c.entry.itemAt(0, Type2Type<MINT64>()), c.i64);
    EXPECT_EQ(c.entry.itemAt(0, Type2Type<MFLOAT>()), c.f);
    EXPECT_EQ(c.entry.itemAt(0, Type2Type<MDOUBLE>()), c.d);
  }
}

// A plain cast of such values is undefined behaviour in C++, so the read has to limit them first:
// too large gives the maximum, too small the minimum, and NaN gives 0.
TEST(IEntry, FloatsOutsideAnIntegerRangeDoNotOverflow) {
  const IEntry e = makeEntry<MDOUBLE>(1, {1e30, -1e30, std::nan("")});
  EXPECT_EQ(e.itemAt(0, Type2Type<MINT32>()), std::numeric_limits<MINT32>::max());
  EXPECT_EQ(e.itemAt(1, Type2Type<MINT32>()), std::numeric_limits<MINT32>::min());
  EXPECT_EQ(e.itemAt(2, Type2Type<MINT32>()), 0);
  EXPECT_EQ(e.itemAt(1, Type2Type<MUINT8>()), 0);
}

// A read that cannot be served returns the default value of the requested type and reports
// nothing, so a caller cannot tell a missing item from a stored zero. Only numeric types convert
// into each other; rectangles, sizes, nested metadata and Memory do not.
TEST(IEntry, MismatchedOrOutOfRangeReadsGiveDefaults) {
  const IEntry ints = makeEntry<MINT32>(1, {1, 2});
  const IEntry rects = makeEntry<MRect>(2, {MRect(1, 2, 3, 4)});
  const IEntry empty(3);
  IMetadata::Memory memItem = memoryOf("abc");
  IEntry mem(4);
  mem.push_back(memItem, Type2Type<IMetadata::Memory>());

  EXPECT_EQ(ints.itemAt(2, Type2Type<MINT32>()), 0);
  // The largest possible index: a bounds check written as index + 1 <= count would wrap to 0 here
  // and let it through.
  EXPECT_EQ(ints.itemAt(size_t(-1), Type2Type<MINT32>()), 0);
  EXPECT_EQ(empty.itemAt(0, Type2Type<MINT32>()), 0);
  EXPECT_EQ(ints.itemAt(0, Type2Type<MRect>()), MRect());
  EXPECT_EQ(ints.itemAt(0, Type2Type<MSize>()), MSize());
  EXPECT_TRUE(ints.itemAt(0, Type2Type<IMetadata>()).isEmpty());
  EXPECT_EQ(ints.itemAt(0, Type2Type<IMetadata::Memory>()).size(), 0u);
  EXPECT_EQ(rects.itemAt(0, Type2Type<MINT32>()), 0);
  EXPECT_EQ(rects.itemAt(0, Type2Type<MSize>()), MSize());
  EXPECT_EQ(rects.itemAt(1, Type2Type<MRect>()), MRect());
  EXPECT_EQ(mem.itemAt(0, Type2Type<MUINT8>()), 0);
  EXPECT_EQ(mem.itemAt(1, Type2Type<IMetadata::Memory>()).size(), 0u);
}

// A run is cut at the end of the entry: the bytes touched are min(n, count - index), or 0 once the
// index reaches the count. From index 7 of 10 items a run of 8 touches 3, and from 2040 of 2048 a
// run of 100 touches 8.
TEST(IEntry, ByteRunsCopyAndReplaceUpToTheEnd) {
  struct Case {
    size_t count, index, n, expected;  // expected: bytes actually touched
  };
  const Case cases[] = {
      {10, 0, 10, 10}, {10, 2, 4, 4},         {10, 7, 8, 3},        {10, 10, 4, 0},       {10, 50, 4, 0},
      {10, 3, 0, 0},   {2048, 0, 2048, 2048}, {2048, 2040, 100, 8}, {2048, 1000, 16, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << "/" << c.index << "/" << c.n);
    const IEntry e = bytes(c.count);
    // One byte longer than the request and filled with a marker, so a write past n is noticed, as
    // is one past the cut-off end.
    std::vector<MUINT8> out(c.n + 1, 0xEE);
    e.itemAt(c.index, out.data(), c.n, Type2Type<MUINT8>());
    for (size_t k = 0; k < out.size(); ++k) {
      EXPECT_EQ(out[k], k < c.expected ? static_cast<MUINT8>(c.index + k) : 0xEE) << k;
    }

    // The copy is edited while the source is kept, so the loop below also catches a replace that
    // writes through to shared storage. The count must not change either, since a replace never
    // extends the entry.
    IEntry w = e;
    const std::vector<MUINT8> src(c.n, 0xAB);
    w.replaceItemAt(c.index, src.data(), c.n, Type2Type<MUINT8>());
    ASSERT_EQ(w.count(), c.count);
    for (size_t k = 0; k < c.count; ++k) {
      const bool touched = k >= c.index && k < c.index + c.expected;
      EXPECT_EQ(w.itemAt(k, Type2Type<MUINT8>()), touched ? 0xAB : static_cast<MUINT8>(k)) << k;
      EXPECT_EQ(e.itemAt(k, Type2Type<MUINT8>()), static_cast<MUINT8>(k)) << "source changed at " << k;
    }
  }
}

// The ints are not treated as raw bytes in either direction: the output buffer keeps its 9s, and
// the entry keeps its 1.
TEST(IEntry, ByteRunsIgnoreEntriesOfOtherTypes) {
  IEntry ints = makeEntry<MINT32>(1, {1, 2, 3, 4});
  MUINT8 out[4] = {9, 9, 9, 9};
  ints.itemAt(0, out, 4, Type2Type<MUINT8>());
  EXPECT_EQ(out[0], 9);
  const MUINT8 src[4] = {0, 0, 0, 0};
  ints.replaceItemAt(0, src, 4, Type2Type<MUINT8>());
  EXPECT_EQ(ints.itemAt(0, Type2Type<MINT32>()), 1);
}

// For n = 4 the items go from 0 1 2 3 to 0 100 2 3, and removing the first leaves 100 2 3. The
// last index is then n - 2 and still holds n - 1. Calls with a bad index or another type change
// nothing.
TEST(IEntry, ReplaceAndRemoveItems) {
  // Inline ints, heap ints, and a non-trivial item type.
  for (size_t n : {size_t(4), size_t(30)}) {
    SCOPED_TRACE(n);
    IEntry e(1);
    for (size_t i = 0; i < n; ++i) e.push_back(static_cast<MINT32>(i), Type2Type<MINT32>());
    e.replaceItemAt(1, 100, Type2Type<MINT32>());
    e.replaceItemAt(n, 100, Type2Type<MINT32>());        // out of range
    e.replaceItemAt(0, MUINT8(9), Type2Type<MUINT8>());  // other type
    e.removeAt(0);
    e.removeAt(n + 5);
    ASSERT_EQ(e.count(), n - 1);
    EXPECT_EQ(e.itemAt(0, Type2Type<MINT32>()), 100);
    EXPECT_EQ(e.itemAt(n - 2, Type2Type<MINT32>()), static_cast<MINT32>(n - 1));
  }
  // Items that own memory must be moved down properly on removal: a b c becomes a b z, then b z.
  // Once the last one is removed, data is null again, as in a new entry.
  IEntry mems(2);
  for (const char* s : {"a", "b", "c"}) mems.push_back(memoryOf(s), Type2Type<IMetadata::Memory>());
  mems.replaceItemAt(2, memoryOf("z"), Type2Type<IMetadata::Memory>());
  mems.removeAt(0);
  ASSERT_EQ(mems.count(), 2u);
  EXPECT_EQ(text(mems.itemAt(0, Type2Type<IMetadata::Memory>())), "b");
  EXPECT_EQ(text(mems.itemAt(1, Type2Type<IMetadata::Memory>())), "z");
  while (!mems.isEmpty()) mems.removeAt(0);
  EXPECT_EQ(mems.data(), nullptr);
}

// The pushed value lies in the entry's own buffer. Growing may replace that buffer, so the value
// has to be taken before the old one is released.
TEST(IEntry, PushingAnItemOfTheEntryItselfIsSafe) {
  IEntry e = makeEntry<MINT32>(1, {1, 2, 3, 4, 5, 6});  // inline storage is full
  e.push_back(static_cast<const MINT32*>(e.data())[0], Type2Type<MINT32>());
  // The pointer is fetched anew in each round because the push before may have moved the storage.
  // Index i is valid, as round i starts with 7 + i items.
  for (int i = 0; i < 20; ++i) e.push_back(static_cast<const MINT32*>(e.data())[i], Type2Type<MINT32>());
  ASSERT_EQ(e.count(), 27u);
  EXPECT_EQ(e.itemAt(6, Type2Type<MINT32>()), 1);
  EXPECT_EQ(e.itemAt(26, Type2Type<MINT32>()), 6);  // item 19 = item 12 = item 5
}

// Every kind of storage, every kind of edit: after the copy, an edit on
// either side is invisible to the other.
TEST(IEntry, CopiesAreIndependent) {
  // Holds a maker instead of a finished entry, so that each run gets newly built storage that no
  // other entry shares.
  struct Kind {
    const char* name;
    std::function<IEntry()> make;
  };
  const Kind kinds[] = {
      {"inline ints",
       [] {
         return makeEntry<MINT32>(5, {1, 2, 3});
       }},
      {"heap ints", [] { return makeEntry<MINT32>(5, std::vector<MINT32>(50, 4)); }},
      {"2 KB bytes", [] { return bytes(2048, 5); }},
      {"memory",
       [] {
         IEntry e(5);
         e.push_back(memoryOf("first"), Type2Type<IMetadata::Memory>());
         e.push_back(memoryOf("second"), Type2Type<IMetadata::Memory>());
         return e;
       }},
      {"nested",
       [] {
         IEntry e(5);
         IMetadata inner;
         IMetadata::setEntry<MINT32>(&inner, 1, 11);
         e.push_back(inner, Type2Type<IMetadata>());
         e.push_back(inner, Type2Type<IMetadata>());
         return e;
       }},
  };
  // One edit serves all kinds of entry: it tries several item types, and those that do not match
  // are ignored. At least one step must change every kind, or the inequality checks below would
  // fail.
  struct Edit {
    const char* name;
    std::function<void(IEntry&)> apply;
  };
  const Edit edits[] = {
      {"push",
       [](IEntry& e) {
         e.push_back(77, Type2Type<MINT32>());
         e.push_back(MUINT8(77), Type2Type<MUINT8>());
         e.push_back(memoryOf("x"), Type2Type<IMetadata::Memory>());
         e.push_back(IMetadata(), Type2Type<IMetadata>());
       }},
      {"replace",
       [](IEntry& e) {
         // The new values differ from every kind's first item, so a replace that takes effect is
         // visible in the comparison.
         e.replaceItemAt(0, 99, Type2Type<MINT32>());
         const MUINT8 b[3] = {9, 9, 9};
         e.replaceItemAt(0, b, 3, Type2Type<MUINT8>());
         e.replaceItemAt(0, memoryOf("y"), Type2Type<IMetadata::Memory>());
         e.replaceItemAt(0, IMetadata(), Type2Type<IMetadata>());
       }},
      {"remove", [](IEntry& e) { e.removeAt(0); }},
      {"clear", [](IEntry& e) { e.clear(); }},
  };
  // Five kinds and four edits give 20 pairs, each run in both directions: once the copy is edited,
  // once the original.
  for (const Kind& k : kinds) {
    for (const Edit& ed : edits) {
      SCOPED_TRACE(testing::Message() << k.name << " / " << ed.name);
      // Built separately and not copied from the original, so an edit leaking through shared
      // storage cannot change the reference too.
      const IEntry pristine = k.make();
      {
        IEntry original = k.make();
        IEntry copy = original;
        ed.apply(copy);
        EXPECT_NE(copy, pristine);
        EXPECT_EQ(original, pristine);
      }
      {
        IEntry original = k.make();
        IEntry copy(original);
        ed.apply(original);
        EXPECT_NE(original, pristine);
        EXPECT_EQ(copy, pristine);
      }
    }
  }
}

// Copying 2048 bytes only shares the buffer, which the equal pointers show. The first write gives
// the writer its own buffer, with all the other bytes carried over. A pointer from data() taken
// before an edit may therefore no longer belong to the entry.
TEST(IEntry, LargeEntriesShareStorageUntilWritten) {
  const IEntry original = bytes(2048);
  IEntry copy = original;
  EXPECT_EQ(copy.data(), original.data());
  const MUINT8 b = 0;
  copy.replaceItemAt(5, &b, 1, Type2Type<MUINT8>());
  EXPECT_NE(copy.data(), original.data());
  EXPECT_EQ(original.itemAt(5, Type2Type<MUINT8>()), 5);
  EXPECT_EQ(copy.itemAt(5, Type2Type<MUINT8>()), 0);
  EXPECT_EQ(copy.itemAt(2047, Type2Type<MUINT8>()), static_cast<MUINT8>(2047));
}

// After a move the source has neither items nor type: it held bytes before, yet it accepts an int.
// The move assignment likewise replaces the 100 bytes in b together with their type.
TEST(IEntry, MovedFromEntryIsEmptyAndReusable) {
  IEntry a = bytes(100);
  IEntry b(std::move(a));
  EXPECT_EQ(b.count(), 100u);
  EXPECT_TRUE(a.isEmpty());  // NOLINT(bugprone-use-after-move)
  a.push_back(3, Type2Type<MINT32>());
  EXPECT_EQ(a.itemAt(0, Type2Type<MINT32>()), 3);
  b = std::move(a);
  EXPECT_EQ(b.type(), IMetadata::TYPE_MINT32);
  const IEntry& alias = b;
  // An assignment that released its own storage before reading the source would lose the items
  // here.
  b = alias;  // self-assignment keeps the items
  EXPECT_EQ(b.itemAt(0, Type2Type<MINT32>()), 3);
}

TEST(IEntry, EqualityComparesTagTypeAndItems) {
  EXPECT_EQ(makeEntry<MINT32>(1, {1, 2}), makeEntry<MINT32>(1, {1, 2}));
  EXPECT_NE(makeEntry<MINT32>(1, {1, 2}), makeEntry<MINT32>(2, {1, 2}));
  EXPECT_NE(makeEntry<MINT32>(1, {1, 2}), makeEntry<MINT32>(1, {1, 3}));
  EXPECT_NE(makeEntry<MINT32>(1, {1, 2}), makeEntry<MINT32>(1, {1}));
  // The same number in another type is not equal, although a numeric read would give 1 for both.
  EXPECT_NE(makeEntry<MINT32>(1, {1}), makeEntry<MUINT8>(1, {1}));
  // Two entries built apart share no buffer, so equality has to compare the contents and not the
  // pointers.
  EXPECT_EQ(bytes(2048), bytes(2048));
}

// Growing keeps the old bytes and fills the rest with zeros, also after a shrink. An empty Memory
// gives null for both pointers, at the start and again after a resize to 0.
TEST(Memory, ResizeKeepsBytesAndZeroesNewOnes) {
  IMetadata::Memory m;
  EXPECT_EQ(m.size(), 0u);
  EXPECT_EQ(m.array(), nullptr);
  EXPECT_EQ(m.editArray(), nullptr);

  m.resize(44);
  ASSERT_NE(m.editArray(), nullptr);
  for (size_t i = 0; i < 44; ++i) m.editArray()[i] = static_cast<uint8_t>(i + 1);
  m.resize(2160);
  ASSERT_EQ(m.size(), 2160u);
  EXPECT_EQ(m.array()[43], 44);
  EXPECT_EQ(m.array()[44], 0);
  EXPECT_EQ(m.array()[2159], 0);
  // Byte 10 held 11 before this shrink. Growing again must not bring that value back from spare
  // capacity.
  m.resize(10);
  m.resize(20);
  EXPECT_EQ(m.array()[9], 10);
  EXPECT_EQ(m.array()[10], 0) << "bytes cut by a shrink come back as zero";
  m.resize(0);
  EXPECT_EQ(m.array(), nullptr);
}

// Independence holds in both directions: editing b leaves a alone, and shrinking a leaves the
// earlier copy c at its full five bytes.
TEST(Memory, CopiesAreIndependent) {
  IMetadata::Memory a = memoryOf("hello");
  IMetadata::Memory b = a;
  b.editArray()[0] = 'j';
  EXPECT_EQ(text(a), "hello");
  EXPECT_EQ(text(b), "jello");
  IMetadata::Memory c = a;
  a.resize(2);
  EXPECT_EQ(text(a), "he");
  EXPECT_EQ(text(c), "hello");
  EXPECT_EQ(c, memoryOf("hello"));
  EXPECT_NE(c, a);
}

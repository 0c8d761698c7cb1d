// SPDX-License-Identifier: Apache-2.0
// Container behaviour: lookup, update/remove, merge, iteration, typed helpers
// and value semantics of whole objects.
#include <gtest/gtest.h>
#include <hostplatform/MetadataCounters.h>
#include <hostplatform/MetadataInspect.h>
#include <mtkcam/utils/metadata/IMetadata.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <thread>
#include <utility>
#include <vector>

using NSCam::IMetadata;
using NSCam::MFLOAT;
using NSCam::MINT32;
using NSCam::MINT64;
using NSCam::MRect;
using NSCam::MUINT8;
using NSCam::Type2Type;
using IEntry = IMetadata::IEntry;

namespace {

// Tags as the platform lays them out: section in the top half.
constexpr uint32_t kTagA = 0x00010005;
constexpr uint32_t kTagB = 0x000A0001;
constexpr uint32_t kTagC = 0x900C0072;

IEntry ints(uint32_t tag, std::vector<MINT32> v) {
  IEntry e(tag);
  for (MINT32 x : v) e.push_back(x, Type2Type<MINT32>());
  return e;
}

MINT32 first(const IMetadata& m, uint32_t tag) { return m.entryFor(tag).itemAt(0, Type2Type<MINT32>()); }

std::vector<uint32_t> tagsOf(const IMetadata& m) {
  std::vector<uint32_t> out;
  m.burstRead([&](uint32_t tag, const IEntry& e) {
    EXPECT_EQ(tag, e.tag());
    out.push_back(tag);
  });
  return out;
}

// tag -> value for tags first..first+n-1 (step `step`), one int each.
IMetadata sequence(uint32_t firstTag, size_t n, uint32_t step, MINT32 value) {
  IMetadata m;
  for (size_t i = 0; i < n; ++i) IMetadata::setEntry<MINT32>(&m, firstTag + static_cast<uint32_t>(i) * step, value);
  return m;
}

}  // namespace

TEST(IMetadata, StaysSmall) { EXPECT_EQ(sizeof(IMetadata), 8u); }

TEST(IMetadata, EntryForAbsentTagIsEmptyWithTagSet) {
  IMetadata m;
  IEntry e = m.entryFor(kTagC, 0);
  EXPECT_TRUE(e.isEmpty());
  EXPECT_EQ(e.tag(), kTagC);
  EXPECT_EQ(e.type(), IMetadata::TYPE_NONE);
  IMetadata::setEntry<MINT32>(&m, kTagA, 1);
  IMetadata::setEntry<MINT32>(&m, kTagC + 1, 1);
  EXPECT_TRUE(m.entryFor(kTagC).isEmpty());
  EXPECT_EQ(m.entryFor(kTagC).tag(), kTagC);
  EXPECT_TRUE(m.entryFor(0).isEmpty());
  EXPECT_TRUE(m.entryFor(0xFFFFFFFEu).isEmpty());
}

TEST(IMetadata, UpdateInsertsOrReplacesAndKeepsTagsSorted) {
  IMetadata m;
  EXPECT_TRUE(m.isEmpty());
  // Scrambled insertion order; many tags so that the table grows.
  std::vector<uint32_t> tags(200);
  for (size_t i = 0; i < tags.size(); ++i) tags[i] = static_cast<uint32_t>((i * 7919) % 1000) << 8;
  for (uint32_t t : tags) EXPECT_EQ(m.update(t, ints(t, {static_cast<MINT32>(t)})), 0);
  ASSERT_EQ(m.count(), tags.size());
  std::sort(tags.begin(), tags.end());
  EXPECT_EQ(tagsOf(m), tags);
  for (size_t i = 0; i < tags.size(); ++i) {
    EXPECT_EQ(m.entryAt(i).tag(), tags[i]);
    EXPECT_EQ(first(m, tags[i]), static_cast<MINT32>(tags[i]));
  }
  EXPECT_TRUE(m.entryAt(tags.size()).isEmpty());

  // Replacing keeps the count; the stored entry takes the tag it is filed under.
  EXPECT_EQ(m.update(tags[3], ints(kTagB, {1, 2, 3})), 0);
  EXPECT_EQ(m.count(), tags.size());
  EXPECT_EQ(m.entryFor(tags[3]).tag(), tags[3]);
  EXPECT_EQ(m.entryFor(tags[3]).count(), 3u);
  EXPECT_EQ(m.update(ints(kTagB, {5})), 0);
  EXPECT_EQ(first(m, kTagB), 5);
}

TEST(IMetadata, UpdateWithAnEntryHeldByTheSameObject) {
  IMetadata m = sequence(1, 8, 1, 4);  // a full table: the insert below moves it
  m.update(5, ints(5, {1, 2, 3, 4, 5, 6, 7, 8}));
  const IEntry* own = nullptr;
  m.burstRead([&](uint32_t tag, const IEntry& e) {
    if (tag == 5) own = &e;
  });
  ASSERT_NE(own, nullptr);
  m.update(1000, *own);
  EXPECT_EQ(m.entryFor(1000), ints(1000, {1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(m.entryFor(5).count(), 8u);
  EXPECT_EQ(m.count(), 9u);
}

TEST(IMetadata, RemoveAndClear) {
  IMetadata m = sequence(10, 5, 10, 1);
  EXPECT_EQ(m.remove(30), 0);
  EXPECT_NE(m.remove(30), 0);
  EXPECT_NE(m.remove(31), 0);
  EXPECT_EQ(tagsOf(m), (std::vector<uint32_t>{10, 20, 40, 50}));
  EXPECT_EQ(m.remove(10), 0);
  EXPECT_EQ(m.remove(50), 0);
  EXPECT_EQ(tagsOf(m), (std::vector<uint32_t>{20, 40}));
  m.clear();
  EXPECT_TRUE(m.isEmpty());
  EXPECT_EQ(m.count(), 0u);
  EXPECT_NE(m.remove(20), 0);
  IMetadata::setEntry<MINT32>(&m, 3, 3);
  EXPECT_EQ(first(m, 3), 3);
}

// Removing in scrambled order keeps every remaining tag reachable, with its
// own items, and the iteration order ascending.
TEST(IMetadata, RemoveKeepsOtherEntriesReachable) {
  IMetadata m;
  std::vector<uint32_t> left;
  for (uint32_t t = 1; t <= 100; ++t) {
    m.update(t * 3, ints(t * 3, {static_cast<MINT32>(t * 3)}));
    left.push_back(t * 3);
  }
  for (size_t k = 0; k < 100; ++k) {
    const uint32_t victim = left[(k * 37) % left.size()];
    ASSERT_EQ(m.remove(victim), 0);
    left.erase(std::find(left.begin(), left.end(), victim));
    EXPECT_TRUE(m.entryFor(victim).isEmpty());
    ASSERT_EQ(tagsOf(m), left);
    for (uint32_t t : left) ASSERT_EQ(first(m, t), static_cast<MINT32>(t)) << t;
  }
  EXPECT_TRUE(m.isEmpty());
}

TEST(IMetadata, SetAndGetEntry) {
  IMetadata m;
  IMetadata::Memory mem;
  mem.resize(3);
  mem.editArray()[2] = 9;
  EXPECT_EQ(IMetadata::setEntry<MINT32>(&m, 1, -5), 0);
  EXPECT_EQ(IMetadata::setEntry<MUINT8>(&m, 2, 200), 0);
  EXPECT_EQ(IMetadata::setEntry<MINT64>(&m, 3, MINT64(1) << 40), 0);
  EXPECT_EQ(IMetadata::setEntry<MFLOAT>(&m, 4, 0.5f), 0);
  EXPECT_EQ(IMetadata::setEntry<IMetadata::Memory>(&m, 5, mem), 0);
  EXPECT_EQ(IMetadata::setEntry<MRect>(&m, 6, MRect(1, 2, 3, 4)), 0);
  EXPECT_NE(IMetadata::setEntry<MINT32>(nullptr, 1, 1), 0);
  IMetadata::setEntry<MINT32>(&m, 1, 8);  // replaces the whole entry
  EXPECT_EQ(m.entryFor(1).count(), 1u);

  MINT32 i = 0;
  MUINT8 u = 0;
  MINT64 l = 0;
  MFLOAT f = 0;
  MRect r;
  IMetadata::Memory got;
  EXPECT_TRUE(IMetadata::getEntry(&m, 1, i));
  EXPECT_EQ(i, 8);
  EXPECT_TRUE(IMetadata::getEntry(&m, 2, u));
  EXPECT_EQ(u, 200);
  EXPECT_TRUE(IMetadata::getEntry(&m, 3, l));
  EXPECT_EQ(l, MINT64(1) << 40);
  EXPECT_TRUE(IMetadata::getEntry(&m, 4, f));
  EXPECT_EQ(f, 0.5f);
  EXPECT_TRUE(IMetadata::getEntry(&m, 6, r));
  EXPECT_EQ(r, MRect(1, 2, 3, 4));
  EXPECT_TRUE(IMetadata::getEntry(&m, 5, got));
  EXPECT_EQ(got, mem);

  // Every failure leaves the output alone.
  MFLOAT untouched = 42.f;
  EXPECT_FALSE(IMetadata::getEntry(&m, 99, untouched));    // absent
  EXPECT_FALSE(IMetadata::getEntry(&m, 4, untouched, 1));  // index out of range
  EXPECT_FALSE(IMetadata::getEntry(&m, 1, untouched));     // int entry read as float
  EXPECT_FALSE(IMetadata::getEntry<MFLOAT>(nullptr, 4, untouched));
  EXPECT_EQ(untouched, 42.f);
  EXPECT_FALSE(IMetadata::getEntry(&m, 6, got));  // rect read as Memory
  EXPECT_EQ(got, mem);
}

TEST(IMetadata, ReadEntriesAppendsAllItems) {
  IMetadata m;
  m.update(1, ints(1, {4, 5, 6, 7, 8, 9, 10}));
  IEntry b(2);
  b.push_back(MUINT8(250), Type2Type<MUINT8>());
  b.push_back(MUINT8(3), Type2Type<MUINT8>());
  m.update(2, b);
  m.update(3, IEntry(3));

  std::vector<int> out{1};
  EXPECT_TRUE(IMetadata::Storage::readEntries<int>(m, 1, out));
  EXPECT_EQ(out, (std::vector<int>{1, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_TRUE(IMetadata::Storage::readEntries<int>(m, 2, out));
  EXPECT_EQ(out.back(), 3);
  EXPECT_EQ(out[out.size() - 2], 250);
  const size_t before = out.size();
  EXPECT_TRUE(IMetadata::Storage::readEntries<int>(m, 3, out));  // present but empty
  EXPECT_FALSE(IMetadata::Storage::readEntries<int>(m, 4, out));
  EXPECT_EQ(out.size(), before);
}

TEST(IMetadata, BurstReadVisitsEveryEntryInTagOrder) {
  IMetadata m;
  const uint32_t tags[] = {kTagC, kTagA, kTagB, 0};
  for (uint32_t t : tags) m.update(t, ints(t, {static_cast<MINT32>(t & 0xFF), 1}));
  std::vector<std::pair<uint32_t, MINT32>> seen;
  m.burstRead([&](uint32_t tag, const IEntry& e) {
    EXPECT_EQ(e.count(), 2u);
    seen.emplace_back(tag, e.itemAt(0, Type2Type<MINT32>()));
  });
  const std::vector<std::pair<uint32_t, MINT32>> expected = {{0, 0}, {kTagA, 5}, {kTagB, 1}, {kTagC, 0x72}};
  EXPECT_EQ(seen, expected);
  IMetadata().burstRead([](uint32_t, const IEntry&) { ADD_FAILURE() << "empty metadata has no entries"; });
}

// Merge into a table we own with spare room, one we own that must grow, and
// one shared with a copy; with and without new tags.
TEST(IMetadata, MergeReplacesSameTagsAndKeepsOthers) {
  struct Case {
    const char* name;
    std::vector<uint32_t> mine, theirs;
    bool shared;
  };
  const Case cases[] = {
      {"replace only", {1, 2, 3, 4, 5}, {2, 4}, false},
      {"replace only, shared", {1, 2, 3, 4, 5}, {1, 5}, true},
      {"new tags in room", {10, 20, 30}, {5, 20, 25, 40}, false},
      {"new tags, shared", {10, 20, 30}, {5, 20, 25, 40}, true},
      {"grow", {10, 20, 30, 40, 50, 60, 70, 80}, {1, 15, 35, 80, 90, 100}, false},
      {"grow, shared", {10, 20, 30, 40, 50, 60, 70, 80}, {1, 15, 35, 80, 90, 100}, true},
      {"all before", {50, 60}, {1, 2, 3}, false},
      {"all after", {1, 2}, {50, 60, 70}, false},
      {"into empty", {}, {1, 2}, false},
      {"from empty", {1, 2}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Our entries are {1, tag}, theirs {2}.
    auto build = [](const std::vector<uint32_t>& tags, bool ours) {
      IMetadata m;
      for (uint32_t t : tags) m.update(t, ours ? ints(t, {1, static_cast<MINT32>(t)}) : ints(t, {2}));
      return m;
    };
    IMetadata mine = build(c.mine, true);
    IMetadata theirs = build(c.theirs, false);
    IMetadata keep;
    if (c.shared) keep = mine;

    mine += theirs;

    std::vector<uint32_t> all = c.mine;
    all.insert(all.end(), c.theirs.begin(), c.theirs.end());
    std::sort(all.begin(), all.end());
    all.erase(std::unique(all.begin(), all.end()), all.end());
    EXPECT_EQ(tagsOf(mine), all);
    for (uint32_t t : all) {
      const bool fromTheirs = std::count(c.theirs.begin(), c.theirs.end(), t) > 0;
      EXPECT_EQ(mine.entryFor(t), fromTheirs ? ints(t, {2}) : ints(t, {1, static_cast<MINT32>(t)})) << t;
    }
    EXPECT_EQ(theirs, build(c.theirs, false));
    if (c.shared) {
      EXPECT_EQ(keep, build(c.mine, true));
    }
  }
}

TEST(IMetadata, MergeWithItselfOrANestedItemOfItself) {
  IMetadata m = sequence(1, 4, 1, 3);
  m += m;
  EXPECT_EQ(m, sequence(1, 4, 1, 3));
  IMetadata copy = m;
  m += copy;
  EXPECT_EQ(m, copy);

  // The merged object lives in an item of the target.
  IEntry holder(100);
  holder.push_back(sequence(50, 51, 1, 9), Type2Type<IMetadata>());  // tags 50..100
  m.update(100, holder);
  const IMetadata* nested = nullptr;
  m.burstRead([&](uint32_t tag, const IEntry& e) {
    if (tag == 100) nested = &static_cast<const IMetadata*>(e.data())[0];
  });
  ASSERT_NE(nested, nullptr);
  copy = IMetadata();
  m += *nested;
  EXPECT_EQ(m.count(), 55u);
  EXPECT_EQ(first(m, 100), 9);  // the holder entry itself was replaced
  EXPECT_EQ(first(m, 4), 3);
}

// After a copy, an edit on either side leaves the other unchanged.
TEST(IMetadata, CopiesAreIndependent) {
  auto build = [] {
    IMetadata m = sequence(1, 20, 1, 1);
    IEntry big(1000);
    for (int i = 0; i < 2048; ++i) big.push_back(static_cast<MUINT8>(i), Type2Type<MUINT8>());
    m.update(1000, big);
    IMetadata::Memory mem;
    mem.resize(16);
    IMetadata::setEntry(&m, 1001, mem);
    IEntry nested(1002);
    nested.push_back(sequence(1, 3, 1, 5), Type2Type<IMetadata>());
    m.update(1002, nested);
    return m;
  };
  struct Edit {
    const char* name;
    std::function<void(IMetadata&)> apply;
  };
  const Edit edits[] = {
      {"update", [](IMetadata& m) { IMetadata::setEntry<MINT32>(&m, 3, 99); }},
      {"insert", [](IMetadata& m) { IMetadata::setEntry<MINT32>(&m, 500, 99); }},
      {"remove", [](IMetadata& m) { m.remove(2); }},
      {"clear", [](IMetadata& m) { m.clear(); }},
      {"merge", [](IMetadata& m) { m += sequence(15, 10, 1, 7); }},
      {"large entry",
       [](IMetadata& m) {
         IEntry e = m.entryFor(1000);
         const MUINT8 zero[4] = {};
         e.replaceItemAt(2044, zero, 4, Type2Type<MUINT8>());
         m.update(e);
       }},
      {"memory item",
       [](IMetadata& m) {
         IMetadata::Memory mem;
         IMetadata::getEntry(&m, 1001, mem);
         mem.editArray()[0] = 1;
         IMetadata::setEntry(&m, 1001, mem);
       }},
      {"nested item",
       [](IMetadata& m) {
         IMetadata inner = m.entryFor(1002).itemAt(0, Type2Type<IMetadata>());
         IMetadata::setEntry<MINT32>(&inner, 2, 6);
         IEntry e(1002);
         e.push_back(inner, Type2Type<IMetadata>());
         m.update(e);
       }},
  };
  const IMetadata pristine = build();
  for (const Edit& ed : edits) {
    SCOPED_TRACE(ed.name);
    {
      IMetadata original = build();
      IMetadata copy = original;
      ed.apply(copy);
      EXPECT_NE(copy, pristine);
      EXPECT_EQ(original, pristine);
    }
    {
      IMetadata original = build();
      IMetadata copy;
      copy = original;
      ed.apply(original);
      EXPECT_NE(original, pristine);
      EXPECT_EQ(copy, pristine);
    }
  }
  // Reading items out of a copy never writes through to the original.
  IMetadata m = build();
  IMetadata::Memory mem;
  ASSERT_TRUE(IMetadata::getEntry(&m, 1001, mem));
  mem.editArray()[3] = 7;
  IMetadata inner = m.entryFor(1002).itemAt(0, Type2Type<IMetadata>());
  inner.clear();
  EXPECT_EQ(m, pristine);
}

// Entry copies taken from a metadata object share its item storage for
// entries of every size: data() of the copy is the object's own storage and
// stays so after the copy is gone; writes on either side stay on that side.
TEST(IMetadata, EntryCopiesShareTheStoredItems) {
  struct Shape {
    const char* name;
    std::function<IEntry(uint32_t)> make;
  };
  const Shape shapes[] = {
      {"one int", [](uint32_t t) { return ints(t, {7}); }},
      {"inline buffer full",
       [](uint32_t t) {
         return ints(t, {1, 2, 3, 4, 5, 6});
       }},
      {"just past inline",
       [](uint32_t t) {
         return ints(t, {1, 2, 3, 4, 5, 6, 7});
       }},
      {"one rect",
       [](uint32_t t) {
         IEntry e(t);
         e.push_back(MRect(1, 2, 3, 4), Type2Type<MRect>());
         return e;
       }},
      {"2048 bytes",
       [](uint32_t t) {
         IEntry e(t);
         for (int i = 0; i < 2048; ++i) e.push_back(static_cast<MUINT8>(i), Type2Type<MUINT8>());
         return e;
       }},
      {"memory item",
       [](uint32_t t) {
         IMetadata::Memory mem;
         mem.resize(4);
         IEntry e(t);
         e.push_back(mem, Type2Type<IMetadata::Memory>());
         return e;
       }},
  };
  struct Use {
    const char* name;
    std::function<IEntry(const IMetadata&)> take;
  };
  const Use uses[] = {
      {"entryFor", [](const IMetadata& m) { return m.entryFor(kTagB); }},
      {"entryAt", [](const IMetadata& m) { return m.entryAt(1); }},
  };
  for (const Shape& sh : shapes) {
    for (const Use& use : uses) {
      SCOPED_TRACE(testing::Message() << sh.name << " / " << use.name);
      IMetadata m = sequence(kTagA, 1, 1, 3);
      m.update(kTagB, sh.make(kTagB));
      IMetadata::setEntry<MINT32>(&m, kTagC, 4);
      const IEntry pristine = sh.make(kTagB);
      const void* stored = hostplatform::storedItems(m, kTagB);
      ASSERT_NE(stored, nullptr);

      EXPECT_EQ(use.take(m).data(), stored) << "the copy's items are the stored ones";
      EXPECT_EQ(hostplatform::storedItems(m, kTagB), stored) << "taking a copy moves nothing";

      // Writing the copy leaves the object alone, in every way of writing.
      IEntry pushed = use.take(m);
      pushed.push_back(static_cast<MUINT8>(1), Type2Type<MUINT8>());
      pushed.push_back(MRect(), Type2Type<MRect>());
      pushed.push_back(9, Type2Type<MINT32>());
      IEntry removed = use.take(m);
      removed.removeAt(0);
      IEntry cleared = use.take(m);
      cleared.clear();
      EXPECT_EQ(m.entryFor(kTagB), pristine);

      // Writing the object leaves a live copy alone, and the copy outlives it.
      IEntry held = use.take(m);
      m.update(kTagB, ints(kTagB, {-1}));
      IMetadata::setEntry<MINT32>(&m, kTagA, 5);
      EXPECT_EQ(held, pristine);
      m = IMetadata();
      EXPECT_EQ(held, pristine);
      EXPECT_EQ(IEntry(held), pristine);
    }
  }
}

TEST(IMetadata, StoringACopyOfItsOwnEntryGivesIndependentItems) {
  IMetadata m = sequence(1, 3, 1, 4);
  m.update(10, ints(10, {1, 2, 3}));
  m.update(11, m.entryFor(10));
  EXPECT_NE(hostplatform::storedItems(m, 11), hostplatform::storedItems(m, 10));
  IEntry e = m.entryFor(10);
  e.push_back(static_cast<const MINT32*>(e.data())[2], Type2Type<MINT32>());
  m.update(e);
  EXPECT_EQ(m.entryFor(10), ints(10, {1, 2, 3, 3}));
  EXPECT_EQ(m.entryFor(11), ints(11, {1, 2, 3}));
}

TEST(IMetadata, MoveLeavesSourceEmpty) {
  IMetadata a = sequence(1, 5, 1, 1);
  IMetadata b(std::move(a));
  EXPECT_EQ(b.count(), 5u);
  EXPECT_TRUE(a.isEmpty());  // NOLINT(bugprone-use-after-move)
  a = std::move(b);
  EXPECT_EQ(a.count(), 5u);
  IMetadata::setEntry<MINT32>(&b, 1, 1);
  EXPECT_EQ(b.count(), 1u);
}

TEST(IMetadata, EqualityComparesEntries) {
  EXPECT_EQ(sequence(1, 10, 1, 2), sequence(1, 10, 1, 2));
  EXPECT_NE(sequence(1, 10, 1, 2), sequence(1, 10, 1, 3));
  EXPECT_NE(sequence(1, 10, 1, 2), sequence(1, 9, 1, 2));
  EXPECT_NE(sequence(1, 10, 1, 2), sequence(2, 10, 1, 2));
  EXPECT_EQ(IMetadata(), IMetadata());
}

// Copies of one object used from several threads at once: the shared
// reference counts must hold up (run under the sanitizers).
TEST(IMetadata, CopiesMayBeUsedFromSeveralThreads) {
  IMetadata base = sequence(1, 100, 1, 1);
  IEntry big(1000);
  for (int i = 0; i < 100; ++i) big.push_back(i, Type2Type<MINT32>());
  base.update(1000, big);
  const IMetadata pristine = base;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&base, t] {
      for (int i = 0; i < 2000; ++i) {
        IMetadata copy = base;
        IEntry e = copy.entryFor(1000);
        e.push_back(t, Type2Type<MINT32>());
        copy.update(e);
        IMetadata::setEntry<MINT32>(&copy, static_cast<uint32_t>(2000 + i), t);
        copy += base;
        EXPECT_EQ(copy.entryFor(1000).count(), 100u);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(base, pristine);
}

// The container's own counts, which benchmarks report per stage: each
// operation moves exactly the counters of the work it did.
TEST(IMetadata, CountsWhatItDoes) {
  using hostplatform::MetadataCounts;
  struct Case {
    const char* name;
    std::function<void(IMetadata&)> op;
    MetadataCounts expected;  // entryCopiesOut, itemAllocs, tableCopies, metadataCopies, entryStores
  };
  const Case cases[] = {
      {"entryFor of a stored tag", [](IMetadata& m) { EXPECT_EQ(first(m, kTagA), 7); }, {1, 0, 0, 0, 0}},
      {"getEntry hands out nothing",
       [](IMetadata& m) {
         MINT32 v = 0;
         EXPECT_TRUE(IMetadata::getEntry<MINT32>(&m, kTagA, v));
       },
       {0, 0, 0, 0, 0}},
      {"entryFor of an absent tag", [](IMetadata& m) { EXPECT_TRUE(m.entryFor(kTagC).isEmpty()); }, {0, 0, 0, 0, 0}},
      {"entryAt", [](IMetadata& m) { EXPECT_FALSE(m.entryAt(0).isEmpty()); }, {1, 0, 0, 0, 0}},
      {"small write into an unshared object",
       [](IMetadata& m) { IMetadata::setEntry<MINT32>(&m, kTagC, 1); },
       {0, 0, 0, 0, 1}},
      {"copy, then a first write clones the table",
       [](IMetadata& m) {
         IMetadata copy(m);
         IMetadata::setEntry<MINT32>(&copy, kTagC, 1);
       },
       {0, 0, 1, 1, 1}},
      {"copy assigned, then destroyed unwritten", [](IMetadata& m) { IMetadata copy = m; }, {0, 0, 0, 1, 0}},
      {"ten items need a block",
       [](IMetadata& m) {
         m.update(kTagC, ints(kTagC, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
       },
       {0, 1, 0, 0, 1}},
      {"moves copy nothing",
       [](IMetadata& m) {
         IMetadata moved(std::move(m));
         m = std::move(moved);
       },
       {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IMetadata m = sequence(kTagA, 4, 1, 7);
    const MetadataCounts start = hostplatform::metadataCounts();
    c.op(m);
    const MetadataCounts d = hostplatform::metadataCountsSince(start);
    EXPECT_EQ(d.entryCopiesOut, c.expected.entryCopiesOut);
    EXPECT_EQ(d.itemAllocs, c.expected.itemAllocs);
    EXPECT_EQ(d.tableCopies, c.expected.tableCopies);
    EXPECT_EQ(d.metadataCopies, c.expected.metadataCopies);
    EXPECT_EQ(d.entryStores, c.expected.entryStores);
  }
}

// Counts are per thread: another thread's work does not show here.
TEST(IMetadata, CountsArePerThread) {
  const hostplatform::MetadataCounts start = hostplatform::metadataCounts();
  std::thread([] {
    IMetadata m = sequence(kTagA, 4, 1, 7);
    IMetadata copy(m);
    IMetadata::setEntry<MINT32>(&copy, kTagC, 1);
  }).join();
  const hostplatform::MetadataCounts d = hostplatform::metadataCountsSince(start);
  EXPECT_EQ(d.tableCopies + d.metadataCopies + d.entryStores, 0u);
}

// Appending to a copied-out entry whose items end at its block's used end
// goes in place; the table's entry and every other copy keep their items, and
// a second copy appending from the same point gets a block of its own.
TEST(IMetadata, AppendsIntoSpareRoomLeaveSharersAlone) {
  IMetadata m;
  m.update(kTagA, ints(kTagA, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  const IEntry stored = m.entryFor(kTagA);
  const hostplatform::MetadataCounts start = hostplatform::metadataCounts();
  IEntry first = m.entryFor(kTagA);
  first.push_back(10, Type2Type<MINT32>());
  first.push_back(11, Type2Type<MINT32>());
  EXPECT_EQ(hostplatform::metadataCountsSince(start).itemAllocs, 0u) << "appended into the block's spare room";
  EXPECT_EQ(first.data(), stored.data());

  IEntry second = m.entryFor(kTagA);
  second.push_back(-1, Type2Type<MINT32>());
  EXPECT_NE(second.data(), stored.data()) << "slot 10 is taken: a block of its own";
  EXPECT_EQ(second, ints(kTagA, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1}));
  EXPECT_EQ(first, ints(kTagA, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(m.entryFor(kTagA), ints(kTagA, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));

  // Stored back, the grown entry is the table's; the old copies stay as they were.
  m.update(first);
  first = IEntry();
  EXPECT_EQ(m.entryFor(kTagA).count(), 12u);
  EXPECT_EQ(stored, ints(kTagA, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  // Edits of a copy never reach the block others read.
  IEntry edited = m.entryFor(kTagA);
  edited.replaceItemAt(0, 100, Type2Type<MINT32>());
  edited.removeAt(1);
  EXPECT_EQ(m.entryFor(kTagA).itemAt(0, Type2Type<MINT32>()), 0);
  EXPECT_EQ(stored.itemAt(1, Type2Type<MINT32>()), 1);
}

// Object items in shared blocks: items past a copy's count belong to others
// and are destroyed exactly once (the sanitizer builds check the counts).
TEST(IMetadata, ObjectItemsAppendedByCopiesAreDestroyedOnce) {
  IMetadata inner = sequence(kTagB, 2, 1, 5);
  IEntry base(kTagC);
  for (int i = 0; i < 4; ++i) base.push_back(inner, Type2Type<IMetadata>());
  IMetadata m;
  m.update(base);
  {
    IEntry a = m.entryFor(kTagC);
    a.push_back(sequence(kTagA, 1, 1, 9), Type2Type<IMetadata>());
    IEntry b = m.entryFor(kTagC);
    b.push_back(inner, Type2Type<IMetadata>());
    EXPECT_EQ(first(a.itemAt(4, Type2Type<IMetadata>()), kTagA), 9);
    EXPECT_EQ(first(b.itemAt(4, Type2Type<IMetadata>()), kTagB), 5);
  }
  // The copies are gone; the table's entry, alone on its block again, grows in place.
  IEntry c = m.entryFor(kTagC);
  m.clear();
  c.push_back(inner, Type2Type<IMetadata>());
  c.removeAt(0);
  EXPECT_EQ(c.count(), 4u);
  EXPECT_EQ(first(c.itemAt(3, Type2Type<IMetadata>()), kTagB), 5);
}

// A metadata appended, as a nested item, into an entry of its own and stored
// back: the nested copy holds the table that held the entry's block, so that
// block must not be shared with it (the sanitizer builds report the leak).
TEST(IMetadata, AMetadataNestedIntoItsOwnEntryIsFreedWithIt) {
  IMetadata m;
  IEntry base(kTagC);
  for (int i = 0; i < 3; ++i) base.push_back(sequence(kTagB, 1, 1, i), Type2Type<IMetadata>());
  m.update(base);
  IEntry e = m.entryFor(kTagC);
  e.push_back(m, Type2Type<IMetadata>());
  m.update(e);
  ASSERT_EQ(m.entryFor(kTagC).count(), 4u);
  const IMetadata nested = m.entryFor(kTagC).itemAt(3, Type2Type<IMetadata>());
  EXPECT_EQ(nested.entryFor(kTagC).count(), 3u) << "the nested copy is the metadata as it was";
}

// Copies of copies, each written, with heap entries replaced, removed and
// merged along the way: every object keeps its own content whichever of them
// goes first.
TEST(IMetadata, ClonesOfClonesKeepTheirBlocks) {
  const std::vector<MINT32> big = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  IMetadata root;
  for (uint32_t t = 1; t <= 6; ++t) root.update(t, ints(t, big));
  IMetadata a = root;
  a.update(1, ints(1, {-1, -2, -3, -4, -5, -6, -7, -8}));  // a clone of root
  IMetadata b = a;
  b.update(2, ints(2, {42}));  // a clone of a clone
  b.remove(3);
  IMetadata delta;
  delta.update(4, ints(4, {7, 7, 7, 7, 7, 7, 7, 7, 7}));
  b += delta;
  IMetadata c = b;
  c.update(5, ints(5, {5}));

  root = IMetadata();
  a = IMetadata();
  EXPECT_EQ(b.entryFor(1).itemAt(7, Type2Type<MINT32>()), -8);
  EXPECT_EQ(b.entryFor(2), ints(2, {42}));
  EXPECT_TRUE(b.entryFor(3).isEmpty());
  EXPECT_EQ(b.entryFor(4).count(), 9u);
  EXPECT_EQ(b.entryFor(6), ints(6, big));
  b = IMetadata();
  EXPECT_EQ(c.entryFor(1).count(), 8u);
  EXPECT_EQ(c.entryFor(5), ints(5, {5}));
  EXPECT_EQ(c.entryFor(6), ints(6, big));
  EXPECT_EQ(c.entryFor(4).itemAt(8, Type2Type<MINT32>()), 7);
}

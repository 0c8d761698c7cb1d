// SPDX-License-Identifier: Apache-2.0
// Out-of-line parts of the metadata container: shared block management,
// copy-on-write, table edits and merge. The lookup and read paths are inline
// in the header.
#include <mtkcam/utils/metadata/IMetadata.h>

#include <algorithm>
#include <memory>
#include <new>
#include <utility>

namespace NSCam {
namespace metadata_detail {

__thread Counts tCounts __attribute__((tls_model("initial-exec"))) = {};

struct EntryAccess {
  // The extra reference a raw-byte copy of an entry needs.
  static void retainItems(const IMetadata::IEntry& e) { e.retainStorage(); }
  static bool onHeap(const IMetadata::IEntry& e) { return e.mRep.storage == IMetadata::IEntry::kHeap; }
  // Byte for byte the same entry (same items inline, or the same block and count).
  static bool sameRep(const IMetadata::IEntry& a, const IMetadata::IEntry& b) {
    return std::memcmp(&a.mRep, &b.mRep, sizeof(a.mRep)) == 0;
  }
  // Lets go of an entry's block without releasing it (the reference is not ours).
  static void forget(IMetadata::IEntry& e) { e.mRep.storage = IMetadata::IEntry::kInline; }
};

struct ByteBuffer : Shared {
  size_t size;
  size_t capacity;
  uint8_t* bytes() { return reinterpret_cast<uint8_t*>(this + 1); }
};

namespace {

constexpr int kEinval = -22;
constexpr int kNotFound = -2;

size_t itemSize(int type) {
  switch (type) {
    case IMetadata::TYPE_MUINT8: return sizeof(MUINT8);
    case IMetadata::TYPE_MINT32: return sizeof(MINT32);
    case IMetadata::TYPE_MINT64: return sizeof(MINT64);
    case IMetadata::TYPE_MFLOAT: return sizeof(MFLOAT);
    case IMetadata::TYPE_MDOUBLE: return sizeof(MDOUBLE);
    case IMetadata::TYPE_MRect: return sizeof(MRect);
    case IMetadata::TYPE_MSize: return sizeof(MSize);
    case IMetadata::TYPE_IMetadata: return sizeof(IMetadata);
    case IMetadata::TYPE_Memory: return sizeof(IMetadata::Memory);
    case IMetadata::TYPE_MRational: return sizeof(MRational);
    default: return 0;
  }
}

bool isTrivial(int type) { return type != IMetadata::TYPE_IMetadata && type != IMetadata::TYPE_Memory; }

// Runs f with a typed null pointer of the non-trivial item type `type`.
template <class F>
void withObjectType(int type, F&& f) {
  if (type == IMetadata::TYPE_IMetadata) {
    f(static_cast<IMetadata*>(nullptr));
  } else {
    f(static_cast<IMetadata::Memory*>(nullptr));
  }
}

// The objects of a non-trivial item type in item storage (a block's items or
// an entry's inline buffer), where they were constructed in place. That
// storage is 8-byte aligned, which is all these types need.
static_assert(alignof(IMetadata) <= 8 && alignof(IMetadata::Memory) <= 8, "item storage is 8-byte aligned");
template <class T>
T* objectsAt(unsigned char* p) {
  return static_cast<T*>(static_cast<void*>(p));
}
template <class T>
const T* objectsAt(const unsigned char* p) {
  return static_cast<const T*>(static_cast<const void*>(p));
}

// Copy-constructs n items of `type` from src into raw storage dst.
void copyItems(int type, unsigned char* dst, const unsigned char* src, size_t n) {
  if (isTrivial(type)) {
    if (n) std::memcpy(dst, src, n * itemSize(type));
    return;
  }
  withObjectType(type, [&](auto* tp) {
    using T = std::remove_pointer_t<decltype(tp)>;
    const T* s = objectsAt<T>(src);
    for (size_t i = 0; i < n; ++i) new (dst + i * sizeof(T)) T(s[i]);
  });
}

void destroyItems(int type, unsigned char* p, size_t n) {
  if (isTrivial(type)) return;
  withObjectType(type, [&](auto* tp) {
    using T = std::remove_pointer_t<decltype(tp)>;
    T* items = objectsAt<T>(p);
    for (size_t i = 0; i < n; ++i) items[i].~T();
  });
}

// A new block holding the first n items of src (inline or heap storage).
ItemBlock* makeBlock(int type, size_t capacity, const unsigned char* src, size_t n) {
  ++tCounts.itemAllocs;
  void* mem = ::operator new(sizeof(ItemBlock) + capacity * itemSize(type));
  ItemBlock* b = new (mem) ItemBlock;
  b->refs.store(1, std::memory_order_relaxed);
  b->used.store(static_cast<uint32_t>(n), std::memory_order_relaxed);
  b->capacity = static_cast<uint32_t>(capacity);
  b->type = type;
  copyItems(type, b->items(), src, n);
  return b;
}

// A table for at least `want` entries; its hash index is empty, or left
// unset for a caller that fills it whole.
Table* makeTable(size_t want, bool clearIndex = true) {
  size_t capacity = 8;
  while (capacity < want) capacity *= 2;
  const size_t bytes = sizeof(Table) +
                       capacity * (sizeof(IMetadata::IEntry) + sizeof(uint32_t) + 2 * sizeof(uint64_t)) +
                       (capacity + 63) / 64 * sizeof(uint64_t);
  Table* t = new (::operator new(bytes)) Table;
  t->refs.store(1, std::memory_order_relaxed);
  t->count = 0;
  t->capacity = static_cast<uint32_t>(capacity);
  uint32_t bits = 0;
  while ((size_t(1) << bits) < 2 * capacity) ++bits;
  t->shift = 32 - bits;
  t->parent = nullptr;
  if (clearIndex) std::memset(t->slots(), 0, 2 * capacity * sizeof(uint64_t));
  std::memset(t->owned(), 0, t->ownedWords() * sizeof(uint64_t));
  return t;
}

void freeTableMemory(Table* t) {
  t->~Table();
  ::operator delete(static_cast<void*>(t));
}

// Entries hold no pointers into themselves, so they move as raw bytes.
void relocateEntries(IMetadata::IEntry* dst, const IMetadata::IEntry* src, size_t n) {
  if (n) std::memmove(static_cast<void*>(dst), static_cast<const void*>(src), n * sizeof(IMetadata::IEntry));
}

ByteBuffer* makeBuffer(size_t capacity) {
  ++tCounts.itemAllocs;
  ByteBuffer* b = new (::operator new(sizeof(ByteBuffer) + capacity)) ByteBuffer;
  b->refs.store(1, std::memory_order_relaxed);
  b->size = 0;
  b->capacity = capacity;
  return b;
}

void releaseBuffer(ByteBuffer* b) {
  if (b && b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    b->~ByteBuffer();
    ::operator delete(static_cast<void*>(b));
  }
}

// Calls f(position) for every entry of t whose item block t holds a reference on.
template <class F>
void forEachOwnedBlock(const Table* t, F&& f) {
  const uint64_t* bits = t->owned();
  for (size_t w = 0, n = t->ownedWords(); w < n; ++w)
    for (uint64_t m = bits[w]; m; m &= m - 1) f(static_cast<uint32_t>(w * 64 + __builtin_ctzll(m)));
}

bool owns(const Table* t, size_t pos) { return t->owned()[pos / 64] >> (pos % 64) & 1; }
void setOwned(Table* t, size_t pos, bool owned) {
  const uint64_t bit = uint64_t(1) << (pos % 64);
  if (owned) {
    t->owned()[pos / 64] |= bit;
  } else {
    t->owned()[pos / 64] &= ~bit;
  }
}
// After the table stored an entry at pos (storing always takes a reference
// of its own).
void noteStorage(Table* t, size_t pos) { setOwned(t, pos, EntryAccess::onHeap(t->entries()[pos])); }

// Before the entry at pos is overwritten or destroyed: a block the table
// holds no reference on is not released.
void dropIfBorrowedBlock(Table* t, size_t pos) {
  if (!owns(t, pos)) EntryAccess::forget(t->entries()[pos]);
}

}  // namespace

void releaseBlock(ItemBlock* b) {
  if (b->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    destroyItems(b->type, b->items(), b->used.load(std::memory_order_relaxed));
    b->~ItemBlock();
    ::operator delete(static_cast<void*>(b));
  }
}

void releaseTable(Table* t) {
  if (t->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    // Entries without a block of ours hold nothing (tables never store
    // borrowed ones).
    IMetadata::IEntry* e = t->entries();
    forEachOwnedBlock(t, [e](uint32_t i) { e[i].~IEntry(); });
    Table* parent = t->parent;
    freeTableMemory(t);
    if (parent) releaseTable(parent);
  }
}

}  // namespace metadata_detail

using namespace metadata_detail;

// ---- Memory ------------------------------------------------------------------

IMetadata::Memory::Memory() : mBuf(nullptr) {}
IMetadata::Memory::Memory(const Memory& o) : mBuf(o.mBuf) {
  if (mBuf) retain(mBuf);
}
IMetadata::Memory::Memory(Memory&& o) noexcept : mBuf(o.mBuf) { o.mBuf = nullptr; }
IMetadata::Memory& IMetadata::Memory::operator=(const Memory& o) {
  if (o.mBuf) retain(o.mBuf);
  releaseBuffer(mBuf);
  mBuf = o.mBuf;
  return *this;
}
IMetadata::Memory& IMetadata::Memory::operator=(Memory&& o) noexcept {
  if (this != &o) {
    releaseBuffer(mBuf);
    mBuf = o.mBuf;
    o.mBuf = nullptr;
  }
  return *this;
}
IMetadata::Memory::~Memory() { releaseBuffer(mBuf); }

size_t IMetadata::Memory::size() const { return mBuf ? mBuf->size : 0; }

void IMetadata::Memory::resize(size_t n) {
  if (n == 0) {
    releaseBuffer(mBuf);
    mBuf = nullptr;
    return;
  }
  const size_t old = size();
  if (mBuf && unique(mBuf) && n <= mBuf->capacity) {
    if (n > old) std::memset(mBuf->bytes() + old, 0, n - old);
    mBuf->size = n;
    return;
  }
  ByteBuffer* b = makeBuffer(n);
  const size_t kept = std::min(old, n);
  if (kept) std::memcpy(b->bytes(), mBuf->bytes(), kept);
  std::memset(b->bytes() + kept, 0, n - kept);
  b->size = n;
  releaseBuffer(mBuf);
  mBuf = b;
}

const uint8_t* IMetadata::Memory::array() const { return mBuf ? mBuf->bytes() : nullptr; }

uint8_t* IMetadata::Memory::editArray() {
  if (!mBuf) return nullptr;
  if (!unique(mBuf)) {
    ByteBuffer* b = makeBuffer(mBuf->size);
    std::memcpy(b->bytes(), mBuf->bytes(), mBuf->size);
    b->size = mBuf->size;
    releaseBuffer(mBuf);
    mBuf = b;
  }
  return mBuf->bytes();
}

bool IMetadata::Memory::operator==(const Memory& o) const {
  if (mBuf == o.mBuf) return true;
  const size_t n = size();
  return n == o.size() && std::memcmp(mBuf->bytes(), o.mBuf->bytes(), n) == 0;
}

// ---- IEntry --------------------------------------------------------------------

// Out of line: callers may hand the pointer on after the entry is gone (it
// then points into the metadata the entry came from).
const void* IMetadata::IEntry::data() const { return count() ? items() : nullptr; }

void IMetadata::IEntry::unborrow() {
  // The borrowed items fit the inline buffer (only inline entries are
  // borrowed); the union shares buf with the reference, so copy via a
  // temporary.
  Table* owner = mRep.ref.owner;
  unsigned char tmp[kInlineBytes];
  std::memcpy(tmp, mRep.ref.items, kInlineBytes);
  std::memcpy(mRep.buf, tmp, kInlineBytes);
  mRep.storage = kInline;
  releaseTable(owner);
}

void IMetadata::IEntry::pushSlow(int type, const void* item) {
  const size_t size = itemSize(type);
  const size_t n = count();
  if (mRep.storage == kBorrowed) {
    // The item may live in the borrowed storage: copy it before letting go.
    unsigned char tmp[sizeof(MRect)];
    std::memcpy(tmp, item, size);
    unborrow();
    if ((n + 1) * size <= kInlineBytes) {
      std::memcpy(mRep.buf + n * size, tmp, size);
      ++mRep.n;
      return;
    }
    pushSlow(type, tmp);
    return;
  }
  const unsigned char* src = static_cast<const unsigned char*>(item);
  if (mRep.storage == kHeap && n < mRep.heap.blk->capacity) {
    ItemBlock* b = mRep.heap.blk;
    // Our items end where the block's used part ends: the next slot is free
    // for whoever claims it first; sharers never read past their own count.
    // Not for a nested metadata: it may hold the table that holds this block,
    // and a block shared with that table would then keep itself alive.
    uint32_t expected = static_cast<uint32_t>(n);
    if (type != TYPE_IMetadata && b->used.compare_exchange_strong(expected, expected + 1, std::memory_order_acq_rel)) {
      copyItems(type, b->items() + n * size, src, 1);
      ++mRep.heap.count;
      return;
    }
    if (unique(b)) {
      // Items past ours were appended by copies that are gone: drop them.
      const uint32_t used = b->used.load(std::memory_order_relaxed);
      destroyItems(type, b->items() + n * size, used - n);
      copyItems(type, b->items() + n * size, src, 1);
      b->used.store(static_cast<uint32_t>(n + 1), std::memory_order_relaxed);
      ++mRep.heap.count;
      return;
    }
  }
  // The new item may live in our own storage, so it is constructed before the
  // old storage is released.
  const size_t cap = std::max<size_t>({n + 1, n * 2, kInlineBytes / size, 4});
  ItemBlock* b = makeBlock(type, cap, items(), n);
  copyItems(type, b->items() + n * size, src, 1);
  b->used.store(static_cast<uint32_t>(n + 1), std::memory_order_relaxed);
  release();
  mRep.heap.blk = b;
  mRep.heap.count = static_cast<uint32_t>(n + 1);
  mRep.storage = kHeap;
  mRep.n = 0;
}

unsigned char* IMetadata::IEntry::editItems() {
  if (mRep.storage == kBorrowed) unborrow();
  if (mRep.storage == kInline) return mRep.buf;
  ItemBlock* b = mRep.heap.blk;
  const uint32_t n = mRep.heap.count;
  if (!unique(b)) {
    mRep.heap.blk = makeBlock(b->type, n, b->items(), n);
    releaseBlock(b);
  } else if (const uint32_t used = b->used.load(std::memory_order_relaxed); used != n) {
    // Ours alone: items past our count belonged to copies that are gone.
    destroyItems(b->type, b->items() + n * itemSize(b->type), used - n);
    b->used.store(n, std::memory_order_relaxed);
  }
  return mRep.heap.blk->items();
}

void IMetadata::IEntry::assignItem(size_t i, const void* item) {
  const int type = mRep.type;
  if (isTrivial(type)) {
    const size_t size = itemSize(type);
    unsigned char tmp[sizeof(MRect)];  // the item may alias our storage
    std::memcpy(tmp, item, size);
    std::memcpy(editItems() + i * size, tmp, size);
    return;
  }
  withObjectType(type, [&](auto* tp) {
    using T = std::remove_pointer_t<decltype(tp)>;
    T copy(*static_cast<const T*>(item));
    objectsAt<T>(editItems())[i] = std::move(copy);
  });
}

void IMetadata::IEntry::readItem(size_t i, void* out) const {
  withObjectType(mRep.type, [&](auto* tp) {
    using T = std::remove_pointer_t<decltype(tp)>;
    *static_cast<T*>(out) = objectsAt<T>(items())[i];
  });
}

void IMetadata::IEntry::itemAt(size_t i, MUINT8* dst, size_t n, Type2Type<MUINT8>) const {
  const size_t c = count();
  if (mRep.type != TYPE_MUINT8 || i >= c || !dst) return;
  const size_t m = std::min(n, c - i);
  if (m) std::memcpy(dst, items() + i, m);
}

void IMetadata::IEntry::replaceItemAt(size_t i, const MUINT8* src, size_t n, Type2Type<MUINT8>) {
  const size_t c = count();
  if (mRep.type != TYPE_MUINT8 || i >= c || !src) return;
  const size_t m = std::min(n, c - i);
  if (m) std::memmove(editItems() + i, src, m);
}

void IMetadata::IEntry::removeAt(size_t i) {
  const size_t c = count();
  if (i >= c) return;
  const int type = mRep.type;
  unsigned char* p = editItems();
  if (isTrivial(type)) {
    const size_t size = itemSize(type);
    std::memmove(p + i * size, p + (i + 1) * size, (c - i - 1) * size);
  } else {
    withObjectType(type, [&](auto* tp) {
      using T = std::remove_pointer_t<decltype(tp)>;
      T* items = objectsAt<T>(p);
      std::move(items + i + 1, items + c, items + i);
      items[c - 1].~T();
    });
  }
  if (mRep.storage == kHeap) {
    --mRep.heap.count;
    mRep.heap.blk->used.store(mRep.heap.count, std::memory_order_relaxed);  // editItems left the block ours alone
  } else {
    --mRep.n;
  }
}

void IMetadata::IEntry::clear() {
  release();
  mRep.n = 0;
  mRep.type = TYPE_NONE;
}

bool IMetadata::IEntry::operator==(const IEntry& o) const {
  const size_t n = count();
  if (mRep.tag != o.mRep.tag || mRep.type != o.mRep.type || n != o.count()) return false;
  if (n == 0 || items() == o.items()) return true;
  const int type = mRep.type;
  if (isTrivial(type)) return std::memcmp(items(), o.items(), n * itemSize(type)) == 0;
  bool same = true;
  withObjectType(type, [&](auto* tp) {
    using T = std::remove_pointer_t<decltype(tp)>;
    const T* a = objectsAt<T>(items());
    const T* b = objectsAt<T>(o.items());
    same = std::equal(a, a + n, b);
  });
  return same;
}

// ---- IMetadata -----------------------------------------------------------------

namespace {

void indexEntry(Table* t, uint32_t tag, uint32_t pos) {
  uint64_t* slots = t->slots();
  const uint32_t mask = t->slotMask();
  uint32_t h = t->firstSlot(tag);
  while (slots[h] != 0) h = (h + 1) & mask;
  slots[h] = (uint64_t(tag) << 32) | (pos + 1);
}

void reindex(Table* t) {
  std::memset(t->slots(), 0, 2 * size_t(t->capacity) * sizeof(uint64_t));
  const IMetadata::IEntry* e = t->entries();
  for (uint32_t i = 0; i < t->count; ++i) indexEntry(t, e[i].tag(), i);
}

// Position in order[] of the first entry whose tag is >= tag.
size_t orderBound(const Table* t, uint32_t tag) {
  const uint32_t* order = t->order();
  const IMetadata::IEntry* e = t->entries();
  const size_t n = t->count;
  if (n == 0 || e[order[n - 1]].tag() < tag) return n;  // appending in tag order
  return static_cast<size_t>(
      std::lower_bound(order, order + n, tag, [e](uint32_t pos, uint32_t v) { return e[pos].tag() < v; }) - order);
}

// Makes *table writable with room for `extra` more entries. A shared table is
// cloned (its entries copied, which shares their item blocks); a full one is
// moved into one twice as big. Entry positions do not change.
void makeWritable(Table*& table, size_t extra) {
  Table* t = table;
  if (!t) {
    table = makeTable(extra);
    return;
  }
  const size_t n = t->count;
  const bool shared = !unique(t);
  if (!shared && n + extra <= t->capacity) return;
  if (shared) ++tCounts.tableCopies;
  // The index is filled below: copied as it is into a table of the same
  // size, built anew in a bigger one.
  Table* nt = makeTable(std::max<size_t>(n + extra, t->capacity), false);
  // Entries are copied as raw bytes; a shared table's entries then take their
  // own reference on each heap block.
  relocateEntries(nt->entries(), t->entries(), n);
  if (!shared) {
    std::memcpy(nt->owned(), t->owned(), t->ownedWords() * sizeof(uint64_t));
    nt->parent = t->parent;
  } else if (!t->parent) {
    // The source owns every block: hold it instead of each block.
    nt->parent = t;
    retain(t);
  } else {
    // Same parent; the blocks the source stored itself need references of ours.
    nt->parent = t->parent;
    retain(t->parent);
    std::memcpy(nt->owned(), t->owned(), t->ownedWords() * sizeof(uint64_t));
    IMetadata::IEntry* e = nt->entries();
    forEachOwnedBlock(nt, [e](uint32_t i) { EntryAccess::retainItems(e[i]); });
  }
  std::memcpy(nt->order(), t->order(), n * sizeof(uint32_t));
  nt->count = static_cast<uint32_t>(n);
  if (nt->capacity == t->capacity) {
    std::memcpy(nt->slots(), t->slots(), 2 * size_t(t->capacity) * sizeof(uint64_t));
  } else {
    reindex(nt);
  }
  if (shared) {
    releaseTable(t);
  } else {
    freeTableMemory(t);
  }
  table = nt;
}

// Appends a new entry for tag to a writable table with room; order[] is the
// caller's business.
IMetadata::IEntry* appendEntry(Table* t, const IMetadata::IEntry& src, uint32_t tag) {
  const uint32_t pos = t->count;
  IMetadata::IEntry* e = new (t->entries() + pos) IMetadata::IEntry(src);
  indexEntry(t, tag, pos);
  t->count = pos + 1;
  noteStorage(t, pos);
  return e;
}

}  // namespace

IMetadata::IEntry* IMetadata::insertSlot(uint32_t tag) {
  if (const IEntry* found = findEntry(tag)) {
    const size_t pos = static_cast<size_t>(found - mTable->entries());
    makeWritable(mTable, 0);
    return mTable->entries() + pos;
  }
  makeWritable(mTable, 1);
  Table* t = mTable;
  const size_t at = orderBound(t, tag);
  uint32_t* order = t->order();
  std::memmove(order + at + 1, order + at, (t->count - at) * sizeof(uint32_t));
  order[at] = t->count;
  return appendEntry(t, IEntry(tag), tag);
}

MERROR IMetadata::update(uint32_t tag, const IEntry& entry) {
  if (tag == static_cast<uint32_t>(-1)) return kEinval;
  ++tCounts.entryStores;
  IEntry copy(entry);  // entry may live in this table
  // Tables hold no borrowed entries; letting go first may also leave our
  // table unshared, so no clone is needed.
  if (copy.mRep.storage == IEntry::kBorrowed) copy.unborrow();
  IEntry* slot = insertSlot(tag);
  dropIfBorrowedBlock(mTable, static_cast<size_t>(slot - mTable->entries()));
  *slot = std::move(copy);
  slot->mRep.tag = tag;
  noteStorage(mTable, static_cast<size_t>(slot - mTable->entries()));
  return 0;
}

MERROR IMetadata::update(const IEntry& entry) { return update(entry.tag(), entry); }

MERROR IMetadata::remove(uint32_t tag) {
  if (!findEntry(tag)) return kNotFound;
  makeWritable(mTable, 0);
  Table* t = mTable;
  IEntry* e = t->entries();
  uint32_t* order = t->order();
  const size_t n = t->count;
  const size_t at = orderBound(t, tag);
  const uint32_t pos = order[at];
  std::memmove(order + at, order + at + 1, (n - at - 1) * sizeof(uint32_t));
  dropIfBorrowedBlock(t, pos);
  e[pos].~IEntry();
  // The last entry fills the hole, so positions stay dense.
  const uint32_t last = static_cast<uint32_t>(n - 1);
  // The entry moved keeps its ownership with it.
  setOwned(t, pos, pos != last && owns(t, last));
  setOwned(t, last, false);
  if (pos != last) {
    relocateEntries(e + pos, e + last, 1);
    *std::find(order, order + last, last) = pos;
  }
  t->count = last;
  reindex(t);
  return 0;
}

void IMetadata::clear() {
  if (mTable) releaseTable(mTable);
  mTable = nullptr;
}

IMetadata& IMetadata::operator+=(const IMetadata& other) {
  if (other.isEmpty() || other.mTable == mTable) return *this;
  if (isEmpty()) return *this = other;
  // `other` may be an item nested in this object; hold its table.
  const TableHold keep(other.mTable);
  const Table* o = keep.table;
  const IEntry* oent = o->entries();
  const uint32_t* oorder = o->order();
  const size_t m = o->count;

  // Where each of other's tags (in tag order) is here, looked up once:
  // positions survive makeWritable.
  constexpr uint32_t kAbsent = ~0u;
  uint32_t onStack[128];
  std::unique_ptr<uint32_t[]> onHeap(m > 128 ? new uint32_t[m] : nullptr);
  uint32_t* where = onHeap ? onHeap.get() : onStack;
  size_t added = 0;
  for (size_t j = 0; j < m; ++j) {
    const IEntry* found = findEntry(oent[oorder[j]].tag());
    where[j] = found ? static_cast<uint32_t>(found - mTable->entries()) : kAbsent;
    added += found == nullptr;
  }
  makeWritable(mTable, added);

  // Same tags are replaced where they are (unless they already hold the
  // same items); new ones are appended in other's tag order and their
  // positions merged into order[] from the back.
  Table* t = mTable;
  const size_t n = t->count;
  for (size_t j = 0; j < m; ++j) {
    const IEntry& src = oent[oorder[j]];
    if (where[j] == kAbsent) {
      appendEntry(t, src, src.tag());
    } else if (!EntryAccess::sameRep(t->entries()[where[j]], src)) {
      dropIfBorrowedBlock(t, where[j]);
      t->entries()[where[j]] = src;
      noteStorage(t, where[j]);
    }
  }
  if (added) {
    const IEntry* e = t->entries();
    uint32_t* order = t->order();
    size_t i = n, k = n + added;
    uint32_t fresh = static_cast<uint32_t>(n + added);  // new positions are n..n+added-1, ascending by tag
    while (fresh > n) {
      if (i > 0 && e[order[i - 1]].tag() > e[fresh - 1].tag()) {
        order[--k] = order[--i];
      } else {
        order[--k] = --fresh;
      }
    }
  }
  return *this;
}

bool IMetadata::operator==(const IMetadata& o) const {
  if (mTable == o.mTable) return true;
  const size_t n = count();
  if (n != o.count()) return false;
  for (size_t i = 0; i < n; ++i) {
    if (mTable->entries()[mTable->order()[i]] != o.mTable->entries()[o.mTable->order()[i]]) return false;
  }
  return true;
}

}  // namespace NSCam

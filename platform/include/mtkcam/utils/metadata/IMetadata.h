// SPDX-License-Identifier: Apache-2.0
// Camera metadata container: a map from 32-bit tag to an entry, each entry an
// ordered list of items of one type. Value semantics throughout.
//
// Layout, chosen for the request/result hot path where metadata is looked up
// item by item and copied whole (result accumulation, caches):
//  - IMetadata is one pointer (8 bytes) to a reference-counted table that is
//    shared between copies and cloned on the first write (copy on write).
//  - The table finds a tag through an open-addressing hash index (slots hold
//    the tag and the entry's position), so a lookup costs one or two loads.
//    Entries stay where they were appended; a separate array of positions
//    keeps them in ascending tag order for iteration.
//  - IEntry is 32 bytes: up to 24 bytes of trivially copyable items live
//    inline, so building and storing a small entry allocates nothing. Larger
//    item arrays, nested IMetadata and Memory items live in a
//    reference-counted block, shared between copies and cloned on the first
//    write. Each entry keeps its own item count, and blocks keep spare room:
//    an entry whose items end where the block's used part ends appends in
//    place (claiming the next slot atomically), so the usual copy out,
//    append, store back costs no allocation; the other sharers never look
//    past their own count, so they do not see the change.
//  - entryFor() and entryAt() never copy items: a stored heap entry is shared
//    through its block, a stored inline entry is borrowed from the table
//    (the copy holds a reference on the table and points at the items in
//    it). So data() of such a copy points at the items inside the metadata,
//    and that pointer stays valid after the copy is gone, for as long as the
//    metadata is neither changed nor destroyed. A borrowed copy keeps the
//    table shared while it lives: the metadata's next write clones the table,
//    as it would with a metadata copy alive. Writing to the copy copies its
//    items out first. Tables never store borrowed entries.
//  - Memory is one pointer to a reference-counted byte buffer, also copy on
//    write.
// All reference counts are atomic: distinct objects (copies of each other
// included) may be used from different threads at the same time. One object
// must not be written while another thread uses it.
//
// The container counts its own work per thread (entries handed out, item
// storage allocated, tables cloned, whole objects copied, entries stored), so
// that benchmarks can report a cost that does not depend on the machine.
// The host reads the counts through hostplatform/MetadataCounters.h.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>
#include <vector>

namespace NSCam {

typedef uint8_t MUINT8;
typedef int32_t MINT32;
typedef uint32_t MUINT32;
typedef int64_t MINT64;
typedef float MFLOAT;
typedef double MDOUBLE;
typedef int MERROR;

struct MPoint {
  int32_t x = 0;
  int32_t y = 0;
};
struct MSize {
  int32_t w = 0;
  int32_t h = 0;
  MSize() = default;
  MSize(int32_t w_, int32_t h_) : w(w_), h(h_) {}
};
struct MRect {
  MPoint p;
  MSize s;
  MRect() = default;
  MRect(int32_t x, int32_t y, int32_t w, int32_t h) : p{x, y}, s{w, h} {}
};
// A rational item: the plug-in reads none, but a phone's metadata carries them.
struct MRational {
  int32_t numerator = 0;
  int32_t denominator = 0;
  MRational() = default;
  MRational(int32_t n, int32_t d) : numerator(n), denominator(d) {}
};
inline bool operator==(const MSize& a, const MSize& b) { return a.w == b.w && a.h == b.h; }
inline bool operator==(const MRational& a, const MRational& b) {
  return a.numerator == b.numerator && a.denominator == b.denominator;
}
inline bool operator==(const MRect& a, const MRect& b) { return a.p.x == b.p.x && a.p.y == b.p.y && a.s == b.s; }

// Selects an item type in overloads, as the platform's API does.
template <class T>
struct Type2Type {
  typedef T type;
};

namespace metadata_detail {
// Common head of every shared block (item blocks, tables, byte buffers).
struct Shared {
  std::atomic<uint32_t> refs;
};
// Items of heap-stored entries; the items follow the header. Items
// [0, used) are constructed; the entries sharing the block each see a prefix
// of them (their own count).
struct ItemBlock : Shared {
  std::atomic<uint32_t> used;
  uint32_t capacity;
  int32_t type;
  unsigned char* items() { return reinterpret_cast<unsigned char*>(this + 1); }
  const unsigned char* items() const { return reinterpret_cast<const unsigned char*>(this + 1); }
};
static_assert(sizeof(ItemBlock) % 8 == 0, "items must stay 8-byte aligned");
struct Table;
struct ByteBuffer;
struct EntryAccess;  // the table code's access to entry internals

// What this thread's containers did; plain counters, each thread has its own.
struct Counts {
  uint64_t entryCopiesOut;  // entryFor/entryAt handing out a stored entry
  uint64_t itemAllocs;      // item blocks and Memory buffers allocated
  uint64_t tableCopies;     // shared tables cloned on a first write
  uint64_t metadataCopies;  // whole objects copied (sharing their table)
  uint64_t entryStores;     // entries stored by update()
};
extern __thread Counts tCounts __attribute__((tls_model("initial-exec")));

inline void retain(Shared* s) { s->refs.fetch_add(1, std::memory_order_relaxed); }
// True when the caller holds the only reference, so writing in place is safe.
inline bool unique(const Shared* s) { return s->refs.load(std::memory_order_acquire) == 1; }

template <class T>
constexpr bool isNumeric() {
  return std::is_same<T, uint8_t>::value || std::is_same<T, int32_t>::value || std::is_same<T, int64_t>::value ||
         std::is_same<T, float>::value || std::is_same<T, double>::value;
}

// static_cast between the numeric item types, except that a floating value
// that does not fit an integer type (or NaN) gives 0 or the nearest bound
// instead of undefined behaviour.
template <class To, class From>
inline To convertNumber(From v) {
  if constexpr (std::is_floating_point<From>::value && std::is_integral<To>::value) {
    if (!(v == v)) return To{};
    if (v <= static_cast<From>(std::numeric_limits<To>::min())) return std::numeric_limits<To>::min();
    if (v >= static_cast<From>(std::numeric_limits<To>::max())) return std::numeric_limits<To>::max();
  }
  return static_cast<To>(v);
}
}  // namespace metadata_detail

class IMetadata {
 public:
  // Resizable byte array item. Copies share the bytes until one of them is
  // changed; editArray() and resize() may therefore move the bytes.
  class Memory {
   public:
    Memory();
    Memory(const Memory&);
    Memory(Memory&&) noexcept;
    Memory& operator=(const Memory&);
    Memory& operator=(Memory&&) noexcept;
    ~Memory();
    size_t size() const;
    void resize(size_t n);         // new bytes are zero
    const uint8_t* array() const;  // null when empty
    uint8_t* editArray();          // writable pointer to size() bytes
    bool operator==(const Memory&) const;
    bool operator!=(const Memory& o) const { return !(*this == o); }

   private:
    metadata_detail::ByteBuffer* mBuf;  // null when empty
  };

  enum Type {
    TYPE_NONE = -1,
    TYPE_MUINT8 = 0,
    TYPE_MINT32,
    TYPE_MINT64,
    TYPE_MFLOAT,
    TYPE_MDOUBLE,
    TYPE_MRect,
    TYPE_MSize,
    TYPE_IMetadata,
    TYPE_Memory,
    TYPE_MRational,
  };

  // The Type of a C++ item type.
  template <class T>
  static constexpr int typeOf();

  class IEntry {
   public:
    explicit IEntry(uint32_t tag = static_cast<uint32_t>(-1));
    IEntry(const IEntry&);
    IEntry(IEntry&&) noexcept;
    IEntry& operator=(const IEntry&);
    IEntry& operator=(IEntry&&) noexcept;
    ~IEntry();

    uint32_t tag() const;
    int type() const;  // a Type; TYPE_NONE until the first item
    size_t count() const;
    bool isEmpty() const;
    void clear();  // drops all items and the type, keeps the tag

    // T is one of MUINT8, MINT32, MINT64, MFLOAT, MDOUBLE, MRect, MSize,
    // IMetadata, Memory, MRational. Pushing an item of another type than the entry holds
    // is ignored.
    template <class T>
    void push_back(const T& item, Type2Type<T>);
    // Item i as T. Numeric items convert between the numeric types
    // (static_cast); any other mismatch or an index out of range yields T{}.
    template <class T>
    T itemAt(size_t i, Type2Type<T>) const;
    // Copies n 8-bit items from index i into dst (fewer if the entry is
    // shorter; nothing when it is not an 8-bit entry).
    void itemAt(size_t i, MUINT8* dst, size_t n, Type2Type<MUINT8>) const;
    // Overwrites n 8-bit items from index i (stops at the entry's end).
    void replaceItemAt(size_t i, const MUINT8* src, size_t n, Type2Type<MUINT8>);
    // Replaces item i (ignored when out of range or of another type).
    template <class T>
    void replaceItemAt(size_t i, const T& item, Type2Type<T>);
    void removeAt(size_t i);
    // Raw item storage (for numeric and rect/size items, the items laid out as
    // an array of their type); null for an empty entry. Valid until this
    // entry is changed or destroyed; never copies or unshares anything. For a
    // copy from entryFor() it is the metadata's own storage (see above).
    const void* data() const;

    // Same tag, type and items.
    bool operator==(const IEntry& o) const;
    bool operator!=(const IEntry& o) const { return !(*this == o); }

   private:
    friend class IMetadata;
    friend struct metadata_detail::EntryAccess;
    static constexpr size_t kInlineBytes = 24;
    // Where the items are.
    enum ItemsAt : uint8_t {
      kInline = 0,    // in buf
      kHeap = 1,      // in heap.blk, heap.count of them
      kBorrowed = 2,  // in a stored inline entry of the table `owner`
    };

    // Trivially copyable state; the table moves entries as raw bytes.
    struct Rep {
      uint32_t tag;
      int8_t type;
      uint8_t storage;  // an ItemsAt
      uint8_t n;        // item count unless kHeap
      uint8_t pad;
      union {
        alignas(8) unsigned char buf[kInlineBytes];
        struct {
          metadata_detail::ItemBlock* blk;
          uint32_t count;
        } heap;
        struct {
          metadata_detail::Table* owner;
          const unsigned char* items;
        } ref;
      };
    };
    Rep mRep;

    const unsigned char* items() const {
      switch (mRep.storage) {
        case kInline: return mRep.buf;
        case kHeap: return mRep.heap.blk->items();
        default: return mRep.ref.items;
      }
    }
    // A copy of `stored` (an entry of `table`) that shares its items.
    static IEntry shareStored(const IEntry& stored, metadata_detail::Table* table);
    void retainStorage() const;  // the extra reference a byte copy of mRep needs
    void unborrow();             // copies borrowed items into buf
    template <class T>
    static T convertAt(int type, const unsigned char* p, size_t i);  // numeric T
    void release();                                                  // drops the block or table held, if any
    void pushSlow(int type, const void* item);                       // append past the inline capacity
    unsigned char* editItems();                                      // unshares the heap block
    void assignItem(size_t i, const void* item);                     // replace item i (type already checked)
    void readItem(size_t i, void* out) const;                        // copy item i (type already checked)
  };
  // Entries are 32 bytes; the inline part holds 24 bytes of items.

  IMetadata();
  IMetadata(const IMetadata&);
  IMetadata(IMetadata&&) noexcept;
  IMetadata& operator=(const IMetadata&);
  IMetadata& operator=(IMetadata&&) noexcept;
  ~IMetadata();

  // Adds other's entries; entries of the same tag are replaced by other's.
  IMetadata& operator+=(const IMetadata& other);

  bool isEmpty() const;
  size_t count() const;  // number of entries
  void clear();
  MERROR update(uint32_t tag, const IEntry& entry);  // 0 on success
  MERROR update(const IEntry& entry);                // uses entry.tag()
  MERROR remove(uint32_t tag);                       // 0 when removed
  // A copy of the tag's entry; an empty entry (tag set, no items) if absent.
  IEntry entryFor(uint32_t tag, int unused = 0) const;
  // Entries in ascending tag order; index out of range gives an empty entry.
  IEntry entryAt(size_t index) const;
  // Calls cb(tag, entry) once per entry in ascending tag order; entry is a
  // const IEntry& into this object.
  template <class F>
  void burstRead(F&& cb) const;

  // One-item entry of type T written under tag (replacing it). Returns 0.
  template <class T>
  static MERROR setEntry(IMetadata* meta, uint32_t tag, const T& value);
  // Item `index` of tag as T; false when meta is null, the tag is absent, the
  // index is out of range or the item is of another type.
  template <class T>
  static bool getEntry(const IMetadata* meta, uint32_t tag, T& out, size_t index = 0);

  // Bulk readers.
  struct Storage {
    // All items of tag as T, appended to out; false when absent.
    template <class T>
    static bool readEntries(const IMetadata& meta, uint32_t tag, std::vector<T>& out);
  };

  // Same entries (tags, types and items).
  bool operator==(const IMetadata& o) const;
  bool operator!=(const IMetadata& o) const { return !(*this == o); }

 private:
  metadata_detail::Table* mTable;  // null when empty; sizeof(IMetadata) == 8

  const IEntry* findEntry(uint32_t tag) const;
  IEntry* insertSlot(uint32_t tag);  // unique table, slot for tag (existing or new)
};

namespace metadata_detail {
// Table header, followed by
//   IEntry   entries[capacity]   in the order they were added
//   uint64_t slots[2 * capacity] hash index: tag << 32 | (position + 1); 0 is free
//   uint64_t owned[capacity / 64 rounded up]  bit i: this table holds a
//                                             reference on entry i's item block
//   uint32_t order[capacity]     entry positions in ascending tag order
// capacity is a power of two, so the index is at most half full. The arrays
// go from the most aligned type to the least, so each one starts aligned.
//
// A clone made for a first write does not take a reference on every item
// block it copies: it holds one reference on the table that owns them (its
// `parent`, never modified again while referenced, since it is shared), and
// its own references only on the blocks it stores itself. A parent has no
// parent of its own (a clone of a clone refers to the same parent and takes
// references on the blocks its source owned), so the chain is one link long.
// The bits find the owned blocks without visiting the other entries.
struct Table : Shared {
  uint32_t count;
  uint32_t capacity;
  uint32_t shift;  // 32 - log2(2 * capacity)
  Table* parent;   // owner of the blocks of the entries whose bit is clear; null: owns all
  IMetadata::IEntry* entries() { return reinterpret_cast<IMetadata::IEntry*>(this + 1); }
  const IMetadata::IEntry* entries() const { return reinterpret_cast<const IMetadata::IEntry*>(this + 1); }
  uint64_t* slots() { return reinterpret_cast<uint64_t*>(entries() + capacity); }
  const uint64_t* slots() const { return reinterpret_cast<const uint64_t*>(entries() + capacity); }
  uint64_t* owned() { return slots() + 2 * capacity; }
  const uint64_t* owned() const { return slots() + 2 * capacity; }
  uint32_t* order() { return reinterpret_cast<uint32_t*>(owned() + ownedWords()); }
  const uint32_t* order() const { return reinterpret_cast<const uint32_t*>(owned() + ownedWords()); }
  size_t ownedWords() const { return (capacity + 63) / 64; }
  uint32_t firstSlot(uint32_t tag) const { return (tag * 0x9E3779B1u) >> shift; }
  uint32_t slotMask() const { return 2 * capacity - 1; }
};
static_assert(sizeof(Table) % 8 == 0, "entries must stay 8-byte aligned");
static_assert(alignof(IMetadata::IEntry) >= alignof(uint64_t) && sizeof(IMetadata::IEntry) % 8 == 0,
              "the hash index after the entries must be 8-byte aligned");
void releaseBlock(ItemBlock* b);
void releaseTable(Table* t);
// A reference on a table for the length of a scope (not a metadata copy, so
// not counted as one).
struct TableHold {
  Table* table;
  explicit TableHold(Table* t) : table(t) { retain(t); }
  ~TableHold() { releaseTable(table); }
  TableHold(const TableHold&) = delete;
  TableHold& operator=(const TableHold&) = delete;
};
}  // namespace metadata_detail

static_assert(sizeof(IMetadata) == 8, "IMetadata is embedded by value in many records");
static_assert(sizeof(IMetadata::IEntry) == 32, "entries are moved as 32-byte records");

// ---- inline bodies -------------------------------------------------------

template <class T>
constexpr int IMetadata::typeOf() {
  if constexpr (std::is_same<T, MUINT8>::value)
    return TYPE_MUINT8;
  else if constexpr (std::is_same<T, MINT32>::value)
    return TYPE_MINT32;
  else if constexpr (std::is_same<T, MINT64>::value)
    return TYPE_MINT64;
  else if constexpr (std::is_same<T, MFLOAT>::value)
    return TYPE_MFLOAT;
  else if constexpr (std::is_same<T, MDOUBLE>::value)
    return TYPE_MDOUBLE;
  else if constexpr (std::is_same<T, MRect>::value)
    return TYPE_MRect;
  else if constexpr (std::is_same<T, MSize>::value)
    return TYPE_MSize;
  else if constexpr (std::is_same<T, IMetadata>::value)
    return TYPE_IMetadata;
  else if constexpr (std::is_same<T, Memory>::value)
    return TYPE_Memory;
  else if constexpr (std::is_same<T, MRational>::value)
    return TYPE_MRational;
  else
    return TYPE_NONE;
}

inline IMetadata::IEntry::IEntry(uint32_t tag) : mRep{} {
  mRep.tag = tag;
  mRep.type = TYPE_NONE;
}
inline void IMetadata::IEntry::retainStorage() const {
  if (mRep.storage == kHeap) {
    metadata_detail::retain(mRep.heap.blk);
  } else if (mRep.storage == kBorrowed) {
    metadata_detail::retain(mRep.ref.owner);
  }
}
inline IMetadata::IEntry::IEntry(const IEntry& o) : mRep(o.mRep) { retainStorage(); }
inline IMetadata::IEntry::IEntry(IEntry&& o) noexcept : mRep(o.mRep) {
  o.mRep.storage = kInline;
  o.mRep.n = 0;
  o.mRep.type = TYPE_NONE;
}
inline IMetadata::IEntry& IMetadata::IEntry::operator=(const IEntry& o) {
  o.retainStorage();
  release();
  mRep = o.mRep;
  return *this;
}
inline IMetadata::IEntry& IMetadata::IEntry::operator=(IEntry&& o) noexcept {
  if (this != &o) {
    release();
    mRep = o.mRep;
    o.mRep.storage = kInline;
    o.mRep.n = 0;
    o.mRep.type = TYPE_NONE;
  }
  return *this;
}
inline IMetadata::IEntry::~IEntry() { release(); }
inline void IMetadata::IEntry::release() {
  if (mRep.storage == kHeap) {
    metadata_detail::releaseBlock(mRep.heap.blk);
  } else if (mRep.storage == kBorrowed) {
    metadata_detail::releaseTable(mRep.ref.owner);
  }
  mRep.storage = kInline;
}

inline uint32_t IMetadata::IEntry::tag() const { return mRep.tag; }
inline int IMetadata::IEntry::type() const { return mRep.type; }
inline size_t IMetadata::IEntry::count() const { return mRep.storage == kHeap ? mRep.heap.count : mRep.n; }
inline bool IMetadata::IEntry::isEmpty() const { return count() == 0; }

template <class T>
inline void IMetadata::IEntry::push_back(const T& item, Type2Type<T>) {
  constexpr int kType = typeOf<T>();
  static_assert(kType != TYPE_NONE, "not a metadata item type");
  if (mRep.type != kType) {
    if (mRep.type != TYPE_NONE) return;
    mRep.type = static_cast<int8_t>(kType);
  }
  if constexpr (std::is_trivially_copyable<T>::value) {
    if (mRep.storage == kInline && (mRep.n + 1u) * sizeof(T) <= kInlineBytes) {
      std::memcpy(mRep.buf + mRep.n * sizeof(T), &item, sizeof(T));
      ++mRep.n;
      return;
    }
  }
  pushSlow(kType, &item);
}

template <class T>
inline T IMetadata::IEntry::convertAt(int type, const unsigned char* p, size_t i) {
  switch (type) {
#define TOLP_META_CONVERT(TYPE, CTYPE)                     \
  case TYPE: {                                             \
    CTYPE v;                                               \
    std::memcpy(&v, p + i * sizeof(CTYPE), sizeof(CTYPE)); \
    return metadata_detail::convertNumber<T>(v);           \
  }
    TOLP_META_CONVERT(TYPE_MUINT8, MUINT8)
    TOLP_META_CONVERT(TYPE_MINT32, MINT32)
    TOLP_META_CONVERT(TYPE_MINT64, MINT64)
    TOLP_META_CONVERT(TYPE_MFLOAT, MFLOAT)
    TOLP_META_CONVERT(TYPE_MDOUBLE, MDOUBLE)
#undef TOLP_META_CONVERT
    default: return T{};
  }
}

template <class T>
inline T IMetadata::IEntry::itemAt(size_t i, Type2Type<T>) const {
  if constexpr (metadata_detail::isNumeric<T>()) {
    T v{};
    if (mRep.type == typeOf<T>()) {
      // Inline reads use constant offsets, so a local copy of the entry can
      // live in registers.
      if (mRep.storage == kInline) {
        if (i < mRep.n && i < kInlineBytes / sizeof(T)) std::memcpy(&v, mRep.buf + i * sizeof(T), sizeof(T));
      } else if (i < count()) {
        std::memcpy(&v, items() + i * sizeof(T), sizeof(T));
      }
      return v;
    }
    if (i >= count()) return v;
    return convertAt<T>(mRep.type, items(), i);
  } else {
    static_assert(typeOf<T>() != TYPE_NONE, "not a metadata item type");
    if (mRep.type != typeOf<T>() || i >= count()) return T{};
    if constexpr (std::is_trivially_copyable<T>::value) {
      T v;
      std::memcpy(static_cast<void*>(&v), items() + i * sizeof(T), sizeof(T));
      return v;
    } else {
      T v;
      readItem(i, &v);
      return v;
    }
  }
}

template <class T>
inline void IMetadata::IEntry::replaceItemAt(size_t i, const T& item, Type2Type<T>) {
  static_assert(typeOf<T>() != TYPE_NONE, "not a metadata item type");
  if (mRep.type != typeOf<T>() || i >= count()) return;
  assignItem(i, &item);
}

inline IMetadata::IMetadata() : mTable(nullptr) {}
inline IMetadata::IMetadata(const IMetadata& o) : mTable(o.mTable) {
  if (mTable) {
    metadata_detail::retain(mTable);
    ++metadata_detail::tCounts.metadataCopies;
  }
}
inline IMetadata::IMetadata(IMetadata&& o) noexcept : mTable(o.mTable) { o.mTable = nullptr; }
inline IMetadata& IMetadata::operator=(const IMetadata& o) {
  if (o.mTable) {
    metadata_detail::retain(o.mTable);
    if (o.mTable != mTable) ++metadata_detail::tCounts.metadataCopies;
  }
  if (mTable) metadata_detail::releaseTable(mTable);
  mTable = o.mTable;
  return *this;
}
inline IMetadata& IMetadata::operator=(IMetadata&& o) noexcept {
  if (this != &o) {
    if (mTable) metadata_detail::releaseTable(mTable);
    mTable = o.mTable;
    o.mTable = nullptr;
  }
  return *this;
}
inline IMetadata::~IMetadata() {
  if (mTable) metadata_detail::releaseTable(mTable);
}

inline bool IMetadata::isEmpty() const { return !mTable || mTable->count == 0; }
inline size_t IMetadata::count() const { return mTable ? mTable->count : 0; }

inline const IMetadata::IEntry* IMetadata::findEntry(uint32_t tag) const {
  const metadata_detail::Table* t = mTable;
  if (!t) return nullptr;
  const uint64_t* slots = t->slots();
  const uint32_t mask = t->slotMask();
  for (uint32_t h = t->firstSlot(tag);; h = (h + 1) & mask) {
    const uint64_t s = slots[h];
    if (s == 0) return nullptr;
    if (static_cast<uint32_t>(s >> 32) == tag) return t->entries() + (static_cast<uint32_t>(s) - 1);
  }
}

inline IMetadata::IEntry IMetadata::IEntry::shareStored(const IEntry& stored, metadata_detail::Table* table) {
  if (stored.mRep.storage != kInline || stored.mRep.n == 0) return stored;
  IEntry e;
  e.mRep.tag = stored.mRep.tag;
  e.mRep.type = stored.mRep.type;
  e.mRep.n = stored.mRep.n;
  e.mRep.storage = kBorrowed;
  e.mRep.ref.owner = table;
  e.mRep.ref.items = stored.mRep.buf;
  metadata_detail::retain(table);
  return e;
}

inline IMetadata::IEntry IMetadata::entryFor(uint32_t tag, int) const {
  const IEntry* e = findEntry(tag);
  if (!e) return IEntry(tag);
  ++metadata_detail::tCounts.entryCopiesOut;
  return IEntry::shareStored(*e, mTable);
}

inline IMetadata::IEntry IMetadata::entryAt(size_t index) const {
  if (index >= count()) return IEntry();
  ++metadata_detail::tCounts.entryCopiesOut;
  return IEntry::shareStored(mTable->entries()[mTable->order()[index]], mTable);
}

template <class F>
inline void IMetadata::burstRead(F&& cb) const {
  if (!mTable) return;
  // Hold the table so that a callback that changes a copy sharing it cannot
  // free the entries under us.
  const metadata_detail::TableHold keep(mTable);
  const IEntry* e = keep.table->entries();
  const uint32_t* order = keep.table->order();
  for (size_t i = 0, n = keep.table->count; i < n; ++i) {
    const IEntry& entry = e[order[i]];
    cb(entry.tag(), entry);
  }
}

template <class T>
inline MERROR IMetadata::setEntry(IMetadata* meta, uint32_t tag, const T& value) {
  if (!meta) return -22;  // EINVAL
  IEntry e(tag);
  e.push_back(value, Type2Type<T>());
  return meta->update(tag, e);
}

template <class T>
inline bool IMetadata::getEntry(const IMetadata* meta, uint32_t tag, T& out, size_t index) {
  if (!meta) return false;
  const IEntry* e = meta->findEntry(tag);
  if (!e || e->type() != typeOf<T>() || index >= e->count()) return false;
  out = e->itemAt(index, Type2Type<T>());
  return true;
}

template <class T>
inline bool IMetadata::Storage::readEntries(const IMetadata& meta, uint32_t tag, std::vector<T>& out) {
  const IEntry* e = meta.findEntry(tag);
  if (!e) return false;
  const size_t n = e->count();
  if constexpr (std::is_trivially_copyable<T>::value) {
    if (e->type() == typeOf<T>()) {
      // Items are stored as bytes: copied out as bytes, whatever their alignment.
      const size_t at = out.size();
      out.resize(at + n);
      if (n) std::memcpy(out.data() + at, e->items(), n * sizeof(T));
      return true;
    }
  }
  out.reserve(out.size() + n);
  for (size_t i = 0; i < n; ++i) out.push_back(e->itemAt(i, Type2Type<T>()));
  return true;
}

}  // namespace NSCam

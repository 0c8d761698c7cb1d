// SPDX-License-Identifier: Apache-2.0
// The one family of metadata helpers: "item i of tag as T, or this default",
// "all items of tag", "write one item", "append items". Missing tags, null
// metadata, short entries and entries of another type all give the default.
#pragma once

#include <mtkcam/utils/metadata/IMetadata.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace tolp {
namespace meta {

using NSCam::IMetadata;
using NSCam::Type2Type;

template <class T>
inline T get(const IMetadata* m, uint32_t tag, T fallback, size_t index = 0) {
  T value;
  return IMetadata::getEntry<T>(m, tag, value, index) ? value : fallback;
}

template <class T>
inline bool tryGet(const IMetadata* m, uint32_t tag, T& out, size_t index = 0) {
  return IMetadata::getEntry<T>(m, tag, out, index);
}

// True when the tag holds at least one item. The entry copy shares the
// metadata's storage, so this copies no items.
inline bool has(const IMetadata* m, uint32_t tag) { return m && !m->entryFor(tag, 0).isEmpty(); }

// True when the tag has an entry at all, one without items included (which
// `has` does not count). For telling an empty entry from none: the items of
// a full one are read and dropped.
inline bool hasEntry(const IMetadata& m, uint32_t tag) {
  std::vector<uint8_t> none;
  return IMetadata::Storage::readEntries(m, tag, none);
}

template <class T>
inline std::vector<T> getAll(const IMetadata* m, uint32_t tag) {
  std::vector<T> out;
  if (m) IMetadata::Storage::readEntries<T>(*m, tag, out);
  return out;
}

// All items of a tag as T, read in place: held through a copy of the entry,
// which shares the items rather than copying them (items of another numeric
// type convert as getAll converts them). While a view lives the metadata's
// table stays shared, so its next write copies the table: let the view go
// before writing to the same metadata.
template <class T>
class Items {
 public:
  Items() = default;
  explicit Items(IMetadata::IEntry e) : mEntry(std::move(e)) {}
  size_t size() const { return mEntry.count(); }
  bool empty() const { return mEntry.isEmpty(); }
  T operator[](size_t i) const { return mEntry.itemAt(i, Type2Type<T>()); }

 private:
  IMetadata::IEntry mEntry;
};
template <class T>
inline Items<T> items(const IMetadata* m, uint32_t tag) {
  return m ? Items<T>(m->entryFor(tag)) : Items<T>();
}

// Replaces the tag's whole entry with one item.
template <class T>
inline void set(IMetadata* m, uint32_t tag, const T& value) {
  if (m) IMetadata::setEntry<T>(m, tag, value);
}

// A tag's new entry, its items added one by one, then stored in place of
// the tag's entry: for lists built item by item, with no buffer of their
// own. Answers the store's status (-1 for null metadata).
template <class T>
class NewEntry {
 public:
  explicit NewEntry(uint32_t tag) : mEntry(tag) {}
  void add(const T& item) { mEntry.push_back(item, Type2Type<T>()); }
  NSCam::MERROR storeIn(IMetadata* m) const { return m ? m->update(mEntry.tag(), mEntry) : -1; }

 private:
  IMetadata::IEntry mEntry;
};

// Replaces the tag's whole entry with the given items (none: an empty
// entry). Answers the store's status (-1 for null metadata).
template <class T>
inline NSCam::MERROR setAll(IMetadata* m, uint32_t tag, const T* items, size_t n) {
  if (!m) return -1;
  NewEntry<T> entry(tag);
  for (size_t i = 0; i < n; ++i) entry.add(items[i]);
  return entry.storeIn(m);
}
template <class T>
inline NSCam::MERROR setAll(IMetadata* m, uint32_t tag, const std::vector<T>& items) {
  return setAll(m, tag, items.data(), items.size());
}

// Replaces the tag's whole entry with N 8-bit items. The entry starts as a
// copy of a shared blank one of the same size, so a long byte list costs one
// copy instead of N appends. Answers the store's status (-1 for null).
template <size_t N>
inline NSCam::MERROR setBytes(IMetadata* m, uint32_t tag, const std::array<NSCam::MUINT8, N>& bytes) {
  static const IMetadata::IEntry blank = [] {
    IMetadata::IEntry e;
    for (size_t i = 0; i < N; ++i) e.push_back(NSCam::MUINT8{0}, Type2Type<NSCam::MUINT8>());
    return e;
  }();
  if (!m) return -1;
  IMetadata::IEntry entry = blank;
  entry.replaceItemAt(0, bytes.data(), N, Type2Type<NSCam::MUINT8>());
  return m->update(tag, entry);
}

// Writes `n` bytes as one byte-array item of `tag` (a copy); false when the
// array cannot be had.
inline bool setByteArray(IMetadata* m, uint32_t tag, const uint8_t* bytes, size_t n) {
  IMetadata::Memory array;
  array.resize(n);
  uint8_t* dst = array.editArray();
  if (!dst) return false;
  std::memcpy(dst, bytes, n);
  set(m, tag, array);
  return true;
}

// Adds items after whatever the tag already holds.
template <class T>
inline void append(IMetadata* m, uint32_t tag, const T* items, size_t n) {
  if (!m) return;
  IMetadata::IEntry entry = m->entryFor(tag);
  for (size_t i = 0; i < n; ++i) entry.push_back(items[i], Type2Type<T>());
  m->update(tag, entry);
}
template <class T>
inline void append(IMetadata* m, uint32_t tag, const std::vector<T>& items) {
  append(m, tag, items.data(), items.size());
}

// The 8-bit items of a tag, held through a copy of the entry (which shares
// the items rather than copying them). Empty when absent or not 8-bit.
class Bytes {
 public:
  Bytes() = default;
  explicit Bytes(IMetadata::IEntry e) : mEntry(std::move(e)) {}
  const uint8_t* data() const {
    return mEntry.type() == IMetadata::TYPE_MUINT8 ? static_cast<const uint8_t*>(mEntry.data()) : nullptr;
  }
  size_t size() const { return data() ? mEntry.count() : 0; }
  bool empty() const { return size() == 0; }
  // Byte i, or -1 when there is none.
  int at(size_t i) const { return i < size() ? mEntry.itemAt(i, Type2Type<uint8_t>()) : -1; }

 private:
  IMetadata::IEntry mEntry;
};
inline Bytes bytes(const IMetadata* m, uint32_t tag) { return m ? Bytes(m->entryFor(tag)) : Bytes(); }

}  // namespace meta
}  // namespace tolp

// The one family of metadata helpers: "item i of tag as T, or this default",
// "all items of tag", "write one item", "append items". Missing tags, null
// metadata, short entries and entries of another type all give the default.
#pragma once

#include <mtkcam/utils/metadata/IMetadata.h>

#include <cstddef>
#include <cstdint>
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

// Looks in place: no entry is copied.
inline bool has(const IMetadata* m, uint32_t tag) { return m && m->itemData(tag) != nullptr; }

template <class T>
inline std::vector<T> getAll(const IMetadata* m, uint32_t tag) {
  std::vector<T> out;
  if (m) IMetadata::Storage::readEntries<T>(*m, tag, out);
  return out;
}

// Replaces the tag's whole entry with one item.
template <class T>
inline void set(IMetadata* m, uint32_t tag, const T& value) {
  if (m) IMetadata::setEntry<T>(m, tag, value);
}

// Replaces the tag's whole entry with the given items.
template <class T>
inline void setAll(IMetadata* m, uint32_t tag, const T* items, size_t n) {
  if (!m) return;
  IMetadata::IEntry entry(tag);
  for (size_t i = 0; i < n; ++i) entry.push_back(items[i], Type2Type<T>());
  m->update(tag, entry);
}
template <class T>
inline void setAll(IMetadata* m, uint32_t tag, const std::vector<T>& items) {
  setAll(m, tag, items.data(), items.size());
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

}  // namespace meta
}  // namespace tolp

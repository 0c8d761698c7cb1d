// SPDX-License-Identifier: Apache-2.0
// The metadata container driven by a byte-coded sequence of operations on a
// few objects, each checked against a plain model: a sorted map from tag to
// (type, item bytes). Copies, merges and nested items share storage inside
// the container, so every object is compared with its model after every
// operation; a write that leaks into a copy shows up at once.
#include <mtkcam/utils/metadata/IMetadata.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "FuzzSupport.h"

namespace {

using NSCam::IMetadata;
using NSCam::MRect;
using NSCam::MSize;
using NSCam::Type2Type;
using Entry = IMetadata::IEntry;
using Memory = IMetadata::Memory;

struct ModelEntry {
  int type = IMetadata::TYPE_NONE;
  std::vector<std::string> items;  // each item as bytes (nested metadata: its encoding)
};
using Model = std::map<uint32_t, ModelEntry>;

constexpr size_t kSlots = 3;
constexpr size_t kMaxOps = 512;
constexpr size_t kMaxItems = 64;
constexpr size_t kMaxNestedBytes = 2048;
constexpr uint32_t kInvalidTag = 0xFFFFFFFFu;
// A few catalogue tags, the extremes, and the tag the container refuses.
constexpr uint32_t kTags[] = {0x0,        0x1,        0x00010004, 0x0001002F, 0x000F0000,
                              0x80000016, 0x9003001A, 0xFFFFFFFE, kInvalidTag};

struct State {
  std::array<IMetadata, kSlots> meta;
  std::array<Model, kSlots> model;
};

void putU32(std::string& out, uint32_t v) { out.append(reinterpret_cast<const char*>(&v), sizeof v); }

template <class T>
std::string rawBytes(const T& v) {
  return std::string(reinterpret_cast<const char*>(&v), sizeof(T));
}

std::string encode(const IMetadata& m);

template <class T>
std::string bytesOf(const T& v) {
  if constexpr (std::is_same<T, IMetadata>::value) {
    return encode(v);
  } else if constexpr (std::is_same<T, Memory>::value) {
    return v.size() ? std::string(reinterpret_cast<const char*>(v.array()), v.size()) : std::string();
  } else {
    return rawBytes(v);
  }
}

// Calls f(Type2Type<T>()) for the item type code `type`.
template <class F>
void withType(int type, F&& f) {
  switch (type) {
    case IMetadata::TYPE_MUINT8: f(Type2Type<NSCam::MUINT8>()); break;
    case IMetadata::TYPE_MINT32: f(Type2Type<NSCam::MINT32>()); break;
    case IMetadata::TYPE_MINT64: f(Type2Type<NSCam::MINT64>()); break;
    case IMetadata::TYPE_MFLOAT: f(Type2Type<NSCam::MFLOAT>()); break;
    case IMetadata::TYPE_MDOUBLE: f(Type2Type<NSCam::MDOUBLE>()); break;
    case IMetadata::TYPE_MRect: f(Type2Type<MRect>()); break;
    case IMetadata::TYPE_MSize: f(Type2Type<MSize>()); break;
    case IMetadata::TYPE_IMetadata: f(Type2Type<IMetadata>()); break;
    case IMetadata::TYPE_Memory: f(Type2Type<Memory>()); break;
    default: break;
  }
}

std::string encodeEntry(const Entry& e) {
  std::string out;
  putU32(out, e.tag());
  out.push_back(static_cast<char>(e.type()));
  putU32(out, static_cast<uint32_t>(e.count()));
  withType(e.type(), [&](auto t) {
    for (size_t i = 0; i < e.count(); ++i) {
      const std::string item = bytesOf(e.itemAt(i, t));
      putU32(out, static_cast<uint32_t>(item.size()));
      out += item;
    }
  });
  return out;
}

// Canonical bytes of a container: its entries in the order it lists them.
std::string encode(const IMetadata& m) {
  std::string out;
  for (size_t i = 0; i < m.count(); ++i) out += encodeEntry(m.entryAt(i));
  return out;
}

// The same bytes for a model (std::map iterates in ascending tag order,
// which is the order the container must list its entries in).
std::string encode(const Model& m) {
  std::string out;
  for (const auto& [tag, e] : m) {
    putU32(out, tag);
    out.push_back(static_cast<char>(e.type));
    putU32(out, static_cast<uint32_t>(e.items.size()));
    for (const std::string& item : e.items) {
      putU32(out, static_cast<uint32_t>(item.size()));
      out += item;
    }
  }
  return out;
}

template <class T>
T makeValue(tolpfuzz::ByteReader& in, const State& s) {
  if constexpr (std::is_same<T, IMetadata>::value) {
    const size_t from = in.byte() % kSlots;
    // Nesting an object in itself over and over doubles its size each time.
    if (encode(s.model[from]).size() > kMaxNestedBytes) return IMetadata();
    return s.meta[from];
  } else if constexpr (std::is_same<T, Memory>::value) {
    Memory m;
    const size_t n = in.byte() % 40;
    m.resize(n);
    for (size_t i = 0; i < n; ++i) m.editArray()[i] = in.byte();
    return m;
  } else {
    return in.value<T>();
  }
}

template <class T>
constexpr bool isNumeric() {
  return NSCam::metadata_detail::isNumeric<T>();
}

// What reading an item stored as `bytes` of type `stored` as a T must give:
// the same item, a numeric conversion, or T{} for any other mismatch.
template <class T>
std::string expectedRead(int stored, const std::string& bytes) {
  if (stored == IMetadata::typeOf<T>()) return bytes;
  if constexpr (isNumeric<T>()) {
    std::string out = bytesOf(T{});
    withType(stored, [&](auto t) {
      using S = typename decltype(t)::type;
      if constexpr (isNumeric<S>()) {
        S v;
        std::memcpy(&v, bytes.data(), sizeof v);
        out = bytesOf(NSCam::metadata_detail::convertNumber<T>(v));
      }
    });
    return out;
  }
  return bytesOf(T{});
}

void checkAll(const State& s) {
  for (size_t i = 0; i < kSlots; ++i) {
    const IMetadata& m = s.meta[i];
    TOLP_FUZZ_CHECK(m.count() == s.model[i].size());
    TOLP_FUZZ_CHECK(m.isEmpty() == s.model[i].empty());
    const std::string bytes = encode(m);
    TOLP_FUZZ_CHECK(bytes == encode(s.model[i]));
    std::string burst;
    m.burstRead([&](uint32_t tag, const Entry& e) {
      TOLP_FUZZ_CHECK(tag == e.tag());
      burst += encodeEntry(e);
    });
    TOLP_FUZZ_CHECK(burst == bytes);
    for (size_t j = 0; j < kSlots; ++j) TOLP_FUZZ_CHECK((m == s.meta[j]) == (bytes == encode(s.model[j])));
  }
}

// Stores e under tag in both the object and its model; the invalid tag is
// refused and changes nothing.
void store(State& s, size_t slot, uint32_t tag, const Entry& e, const ModelEntry& me, bool byEntryTag) {
  const NSCam::MERROR rc = byEntryTag ? s.meta[slot].update(e) : s.meta[slot].update(tag, e);
  TOLP_FUZZ_CHECK((rc == 0) == (tag != kInvalidTag));
  if (tag != kInvalidTag) s.model[slot][tag] = me;
}

ModelEntry modelOf(const State& s, size_t slot, uint32_t tag) {
  auto it = s.model[slot].find(tag);
  return it == s.model[slot].end() ? ModelEntry() : it->second;
}

void step(State& s, tolpfuzz::ByteReader& in) {
  const uint8_t op = in.byte() % 15;
  const size_t slot = in.byte() % kSlots;
  const uint32_t tag = kTags[in.byte() % (sizeof kTags / sizeof kTags[0])];
  const int type = in.byte() % 9;
  IMetadata& meta = s.meta[slot];

  switch (op) {
    case 0:  // one-item entry
      withType(type, [&](auto t) {
        using T = typename decltype(t)::type;
        const T v = makeValue<T>(in, s);
        const NSCam::MERROR rc = IMetadata::setEntry<T>(&meta, tag, v);
        TOLP_FUZZ_CHECK((rc == 0) == (tag != kInvalidTag));
        if (tag != kInvalidTag) s.model[slot][tag] = ModelEntry{type, {bytesOf(v)}};
      });
      break;
    case 1:  // whole entry of n items, stored by tag or by the entry's own tag
      withType(type, [&](auto t) {
        using T = typename decltype(t)::type;
        const size_t n = in.byte() % 12;
        Entry e(tag);
        ModelEntry me;
        for (size_t i = 0; i < n; ++i) {
          const T v = makeValue<T>(in, s);
          e.push_back(v, t);
          me.type = type;
          me.items.push_back(bytesOf(v));
        }
        store(s, slot, tag, e, me, in.byte() & 1);
      });
      break;
    case 2:  // append one item; an item of another type than the entry's is ignored
      withType(type, [&](auto t) {
        using T = typename decltype(t)::type;
        ModelEntry me = modelOf(s, slot, tag);
        if (me.items.size() >= kMaxItems) return;
        const T v = makeValue<T>(in, s);
        Entry e = meta.entryFor(tag);
        e.push_back(v, t);
        if (me.type == IMetadata::TYPE_NONE || me.type == type) {
          me.type = type;
          me.items.push_back(bytesOf(v));
        }
        store(s, slot, tag, e, me, false);
      });
      break;
    case 3:  // replace item i
      withType(type, [&](auto t) {
        using T = typename decltype(t)::type;
        const size_t i = in.byte() % 8;
        const T v = makeValue<T>(in, s);
        ModelEntry me = modelOf(s, slot, tag);
        Entry e = meta.entryFor(tag);
        e.replaceItemAt(i, v, t);
        if (me.type == type && i < me.items.size()) me.items[i] = bytesOf(v);
        store(s, slot, tag, e, me, false);
      });
      break;
    case 4: {  // overwrite a run of 8-bit items
      const size_t i = in.byte() % 8;
      uint8_t src[8];
      const size_t n = in.byte() % 9;
      for (size_t k = 0; k < n; ++k) src[k] = in.byte();
      ModelEntry me = modelOf(s, slot, tag);
      Entry e = meta.entryFor(tag);
      e.replaceItemAt(i, src, n, Type2Type<NSCam::MUINT8>());
      if (me.type == IMetadata::TYPE_MUINT8)
        for (size_t k = 0; k < n && i + k < me.items.size(); ++k) me.items[i + k] = rawBytes(src[k]);
      store(s, slot, tag, e, me, false);
      break;
    }
    case 5: {  // remove item i; the entry keeps its type
      const size_t i = in.byte() % 8;
      ModelEntry me = modelOf(s, slot, tag);
      Entry e = meta.entryFor(tag);
      e.removeAt(i);
      if (i < me.items.size()) me.items.erase(me.items.begin() + static_cast<std::ptrdiff_t>(i));
      store(s, slot, tag, e, me, false);
      break;
    }
    case 6: {  // clear an entry: no items, no type, tag kept
      Entry e = meta.entryFor(tag);
      e.clear();
      TOLP_FUZZ_CHECK(e.tag() == tag && e.type() == IMetadata::TYPE_NONE && e.isEmpty());
      store(s, slot, tag, e, ModelEntry(), false);
      break;
    }
    case 7: {  // remove the tag
      const bool present = s.model[slot].erase(tag) != 0;
      TOLP_FUZZ_CHECK((meta.remove(tag) == 0) == present);
      break;
    }
    case 8: {  // copy assignment (self-assignment included)
      const size_t from = in.byte() % kSlots;
      meta = s.meta[from];
      s.model[slot] = s.model[from];
      break;
    }
    case 9: {  // copy construction, then move assignment
      const size_t from = in.byte() % kSlots;
      IMetadata tmp(s.meta[from]);
      meta = std::move(tmp);
      TOLP_FUZZ_CHECK(tmp.isEmpty());
      s.model[slot] = s.model[from];
      break;
    }
    case 10: {  // merge: the other's entries replace ours of the same tag
      const size_t from = in.byte() % kSlots;
      meta += s.meta[from];
      const Model other = s.model[from];
      for (const auto& [t, e] : other) s.model[slot][t] = e;
      break;
    }
    case 11:
      meta.clear();
      s.model[slot].clear();
      break;
    case 12:  // read item i as any type, by both readers
      withType(type, [&](auto t) {
        using T = typename decltype(t)::type;
        const size_t i = in.byte() % 8;
        const ModelEntry me = modelOf(s, slot, tag);
        const bool present = s.model[slot].count(tag) != 0;
        T out = T();
        const bool ok = IMetadata::getEntry<T>(&meta, tag, out, i);
        TOLP_FUZZ_CHECK(ok == (present && me.type == type && i < me.items.size()));
        if (ok) TOLP_FUZZ_CHECK(bytesOf(out) == me.items[i]);
        TOLP_FUZZ_CHECK(!IMetadata::getEntry<T>(nullptr, tag, out, i));

        const T got = meta.entryFor(tag).itemAt(i, t);
        const std::string want = i < me.items.size() ? expectedRead<T>(me.type, me.items[i]) : bytesOf(T{});
        TOLP_FUZZ_CHECK(bytesOf(got) == want);
      });
      break;
    case 13:  // all items of a tag as any type
      withType(type, [&](auto t) {
        using T = typename decltype(t)::type;
        const ModelEntry me = modelOf(s, slot, tag);
        const bool present = s.model[slot].count(tag) != 0;
        std::vector<T> out(1);  // readEntries appends
        TOLP_FUZZ_CHECK(IMetadata::Storage::readEntries<T>(meta, tag, out) == present);
        TOLP_FUZZ_CHECK(out.size() == 1 + (present ? me.items.size() : 0));
        for (size_t i = 1; i < out.size(); ++i)
          TOLP_FUZZ_CHECK(bytesOf(out[i]) == expectedRead<T>(me.type, me.items[i - 1]));
        (void)t;
      });
      break;
    case 14: {  // 8-bit bulk read, and an edited copy of a Memory item
      const size_t i = in.byte() % 8;
      const size_t n = in.byte() % 9;
      const ModelEntry me = modelOf(s, slot, tag);
      const Entry e = meta.entryFor(tag);
      uint8_t dst[8];
      std::memset(dst, 0xA5, sizeof dst);
      e.itemAt(i, dst, n, Type2Type<NSCam::MUINT8>());
      for (size_t k = 0; k < n; ++k) {
        const bool copied = me.type == IMetadata::TYPE_MUINT8 && i + k < me.items.size();
        TOLP_FUZZ_CHECK(dst[k] == (copied ? static_cast<uint8_t>(me.items[i + k][0]) : 0xA5));
      }
      if (me.type == IMetadata::TYPE_Memory && i < me.items.size()) {
        const Memory original = e.itemAt(i, Type2Type<Memory>());
        Memory edited = original;
        edited.resize(in.byte() % 48);
        if (edited.size()) edited.editArray()[0] ^= 0xFF;
        TOLP_FUZZ_CHECK(bytesOf(original) == me.items[i]);  // the copy's edit stays its own
        Entry changed = e;
        changed.replaceItemAt(i, edited, Type2Type<Memory>());
        ModelEntry next = me;
        next.items[i] = bytesOf(edited);
        store(s, slot, tag, changed, next, false);
      }
      break;
    }
    default: break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tolpfuzz::ByteReader in(data, size);
  State s;
  for (size_t n = 0; n < kMaxOps && !in.empty(); ++n) {
    step(s, in);
    checkAll(s);
  }
  return 0;
}

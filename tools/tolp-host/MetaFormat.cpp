// SPDX-License-Identifier: Apache-2.0
#include "MetaFormat.h"

#include <cstdio>

#include "AndroidTags.h"

namespace tolphost {
namespace {

using NSCam::IMetadata;
using NSCam::MRational;
using NSCam::MRect;
using NSCam::MSize;
using NSCam::Type2Type;

// Turns metadata entries into compact text and lists what changed between two metadata objects.
// formatEntry picks a formatter by the entry's item type, and nested metadata calls back into it,
// so the text is built recursively. Long arrays are cut to a few items plus a hash of all their
// bytes, by the same two limits for typed and byte items. diffMetadata walks both objects in step
// and takes its before and after texts from formatEntry, while the entries themselves, not their
// texts, decide whether something changed.
constexpr size_t kShortItems = 16;  // arrays up to this many items are printed whole
constexpr size_t kHeadItems = 8;    // longer ones show this many, then a hash

std::string fmt(const char* f, double v) {
  char buf[64];
  std::snprintf(buf, sizeof(buf), f, v);
  return buf;
}

// Integers of each width take the last branch, so a uint8_t prints as 65 and not as A. Seven and
// ten significant digits do not tell all floats or doubles apart, so two different values can
// share one text; diffInto allows for that.
template <class T>
std::string itemText(const T& v) {
  if constexpr (std::is_same<T, float>::value)
    return fmt("%.7g", v);
  else if constexpr (std::is_same<T, double>::value)
    return fmt("%.10g", v);
  else if constexpr (std::is_same<T, MRect>::value)
    return "(" + std::to_string(v.p.x) + "," + std::to_string(v.p.y) + "," + std::to_string(v.s.w) + "," +
           std::to_string(v.s.h) + ")";
  else if constexpr (std::is_same<T, MSize>::value)
    return std::to_string(v.w) + "x" + std::to_string(v.h);
  else if constexpr (std::is_same<T, MRational>::value)
    return std::to_string(v.numerator) + "/" + std::to_string(v.denominator);
  else
    return std::to_string(static_cast<long long>(v));
}

std::string header(const char* type, size_t count) { return std::string(type) + "[" + std::to_string(count) + "]"; }

// The standard tag whose byte or int32 values have names, as Android prints
// them; null for any other entry.
const AndroidTag* namedValues(const IMetadata::IEntry& e) {
  // The type stored in the entry counts here: an entry of another type gets no names even if its
  // tag has them.
  if (e.type() != IMetadata::TYPE_MUINT8 && e.type() != IMetadata::TYPE_MINT32) return nullptr;
  const AndroidTag* t = androidTag(e.tag());
  return t && !t->enums.empty() ? t : nullptr;
}

// T must be the item type the entry holds, as the hash reads n * sizeof(T) raw bytes. Of 20 int32
// items the first 8 are printed and the hash covers all 80 bytes, so a change in a later item
// still alters the text.
template <class T>
std::string formatItems(const IMetadata::IEntry& e, const char* type) {
  const size_t n = e.count();
  std::string out = header(type, n);
  const size_t shown = n <= kShortItems ? n : kHeadItems;
  const AndroidTag* named = nullptr;
  if constexpr (std::is_integral<T>::value) named = namedValues(e);
  for (size_t i = 0; i < shown; ++i) {
    const T v = e.itemAt(i, Type2Type<T>());
    const char* name = nullptr;
    if constexpr (std::is_integral<T>::value) name = named ? enumName(*named, v) : nullptr;
    out += name ? " " + std::string(name) + " (" + itemText(v) + ")" : " " + itemText(v);
  }
  if (shown < n) out += " ... (fnv " + fnvHex(static_cast<const uint8_t*>(e.data()), n * sizeof(T)) + ")";
  return out;
}

// A single byte is left to print as a number. A zero before the last character fails the range
// test, so only zeros at the end pass.
bool isText(const uint8_t* p, size_t n) {
  if (n < 2) return false;
  size_t end = n;
  while (end > 0 && p[end - 1] == 0) --end;  // trailing terminators are allowed
  if (end == 0) return false;
  for (size_t i = 0; i < end; ++i)
    if (p[i] < 0x20 || p[i] > 0x7e) return false;
  return true;
}

std::string formatU8(const IMetadata::IEntry& e) {
  const auto* p = static_cast<const uint8_t*>(e.data());
  const size_t n = e.count();
  // Tags with enum names skip the text form, otherwise values that happen to be printable would
  // hide their names.
  if (n <= 64 && !namedValues(e) && isText(p, n)) {
    // Stops before index 0 because isText has found a nonzero byte.
    size_t end = n;
    while (p[end - 1] == 0) --end;
    std::string out = header("u8", n) + " \"" + std::string(reinterpret_cast<const char*>(p), end) + "\"";
    // The zeros are written outside the quotes, so "ON" and "ON" with a terminator give different
    // texts and lengths.
    for (size_t i = end; i < n; ++i) out += "\\0";
    return out;
  }
  if (n <= kShortItems) return formatItems<uint8_t>(e, "u8");
  return summariseBytes("u8", p, n);
}

std::string formatMeta(const IMetadata::IEntry& e) {
  std::string out = header("meta", e.count());
  for (size_t i = 0; i < e.count(); ++i) {
    const IMetadata m = e.itemAt(i, Type2Type<IMetadata>());
    out += " {";
    // Larger objects print only their entry count, so two different ones of equal size read the
    // same.
    if (m.count() <= 4) {
      for (size_t j = 0; j < m.count(); ++j) {
        const IMetadata::IEntry inner = m.entryAt(j);
        out += (j ? "; " : "") + tagName(inner.tag()) + " " + formatEntry(inner);
      }
    } else {
      out += std::to_string(m.count()) + " entries";
    }
    out += "}";
  }
  return out;
}

std::string formatMemory(const IMetadata::IEntry& e) {
  std::string out = header("mem", e.count());
  for (size_t i = 0; i < e.count(); ++i) {
    const IMetadata::Memory m = e.itemAt(i, Type2Type<IMetadata::Memory>());
    out += (i ? "; " : " ") + summariseBytes("bytes", m.array(), m.size());
  }
  return out;
}

// Entries with several items are compared as a whole, since the dotted prefix has no index to say
// which item changed.
bool bothSingleMeta(const IMetadata::IEntry& a, const IMetadata::IEntry& b) {
  return a.type() == IMetadata::TYPE_IMetadata && b.type() == IMetadata::TYPE_IMetadata && a.count() == 1 &&
         b.count() == 1;
}

// A merge of two lists that relies on entryAt giving ascending tags. With tags 1, 3 before and 1,
// 2, 3 after, 1 pairs up, 2 < 3 reports 2 as added, then 3 pairs up. Results are appended to out,
// so recursion keeps their order.
void diffInto(const IMetadata& before, const IMetadata& after, const std::string& prefix, std::vector<Delta>& out) {
  size_t i = 0, j = 0;
  const size_t nb = before.count(), na = after.count();
  while (i < nb || j < na) {
    const IMetadata::IEntry b = i < nb ? before.entryAt(i) : IMetadata::IEntry();
    const IMetadata::IEntry a = j < na ? after.entryAt(j) : IMetadata::IEntry();
    // The index tests come first because a side that has run out holds a default entry, whose tag
    // must not decide.
    if (j >= na || (i < nb && b.tag() < a.tag())) {
      out.push_back({prefix + tagName(b.tag()), formatEntry(b), ""});
      ++i;
    } else if (i >= nb || a.tag() < b.tag()) {
      out.push_back({prefix + tagName(a.tag()), "", formatEntry(a)});
      ++j;
    } else {
      if (b != a) {
        if (bothSingleMeta(b, a)) {
          diffInto(b.itemAt(0, Type2Type<IMetadata>()), a.itemAt(0, Type2Type<IMetadata>()),
                   prefix + tagName(b.tag()) + ".", out);
        } else {
          std::string was = formatEntry(b), now = formatEntry(a);
          if (was == now) now += " (differs beyond the printed digits)";
          out.push_back({prefix + tagName(b.tag()), was, now});
        }
      }
      ++i;
      ++j;
    }
  }
}

}  // namespace

const char* typeName(tolp::TagType type) {
  switch (type) {
    case tolp::TagType::U8: return "u8";
    case tolp::TagType::I32: return "i32";
    case tolp::TagType::I64: return "i64";
    case tolp::TagType::Float: return "float";
    case tolp::TagType::Double: return "double";
    case tolp::TagType::Rect: return "rect";
    case tolp::TagType::Size: return "size";
    case tolp::TagType::Meta: return "meta";
    case tolp::TagType::Memory: return "memory";
    case tolp::TagType::Key: return "key";
  }
  return "?";
}

// The catalogue is asked first, so its name wins for a tag that Android also names.
std::string tagName(uint32_t tag) {
  if (const tolp::TagInfo* t = tolp::findTag(tag)) return t->name;
  if (const AndroidTag* t = androidTag(tag)) return t->name;
  char buf[16];
  std::snprintf(buf, sizeof(buf), "0x%08X", tag);
  return buf;
}

// Zero bytes skip the loop and give cbf29ce484222325. The multiplication wraps at 64 bits, as
// unsigned arithmetic does.
std::string fnvHex(const uint8_t* data, size_t size) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < size; ++i) {
    h ^= data[i];
    h *= 0x100000001b3ull;
  }
  char buf[20];
  std::snprintf(buf, sizeof(buf), "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// With size 0 the data pointer is not read and only the header is returned.
std::string summariseBytes(const char* typeLabel, const uint8_t* data, size_t size) {
  std::string out = header(typeLabel, size);
  const size_t shown = size <= kShortItems ? size : kHeadItems;
  char hex[4];
  for (size_t i = 0; i < shown; ++i) {
    std::snprintf(hex, sizeof(hex), "%02x", data[i]);
    out += std::string(" ") + hex;
  }
  if (shown < size) out += " ... (fnv " + fnvHex(data, size) + ")";
  return out;
}

std::string formatEntry(const IMetadata::IEntry& e) {
  // Comes before the type switch, so the formatters below get at least one item.
  if (e.count() == 0) return "empty";
  switch (e.type()) {
    case IMetadata::TYPE_MUINT8: return formatU8(e);
    case IMetadata::TYPE_MINT32: return formatItems<int32_t>(e, "i32");
    case IMetadata::TYPE_MINT64: return formatItems<int64_t>(e, "i64");
    case IMetadata::TYPE_MFLOAT: return formatItems<float>(e, "float");
    case IMetadata::TYPE_MDOUBLE: return formatItems<double>(e, "double");
    case IMetadata::TYPE_MRect: return formatItems<MRect>(e, "rect");
    case IMetadata::TYPE_MSize: return formatItems<MSize>(e, "size");
    case IMetadata::TYPE_IMetadata: return formatMeta(e);
    case IMetadata::TYPE_Memory: return formatMemory(e);
    case IMetadata::TYPE_MRational: return formatItems<MRational>(e, "rational");
    default: return "type " + std::to_string(e.type());
  }
}

std::vector<Delta> diffMetadata(const IMetadata& before, const IMetadata& after) {
  std::vector<Delta> out;
  diffInto(before, after, "", out);
  return out;
}

}  // namespace tolphost

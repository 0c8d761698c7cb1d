// SPDX-License-Identifier: Apache-2.0
#include "MetaJson.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "AndroidTags.h"
#include "MetaFormat.h"
#include "Scenario.h"
#include "TolpTags.h"

namespace tolphost {
namespace {

using NSCam::IMetadata;
using NSCam::MRational;
using NSCam::MRect;
using NSCam::MSize;
using NSCam::Type2Type;
using tolp::TagType;

// Builds an IMetadata from a JSON object of tags. parseMetadata resolves a key to a tag and an
// item type, fillEntry or fillRationals converts the value and pushes the items, and nested
// objects go back through parseMetadata. The parsers for bytes, integers, rationals and tuples
// work between them and report a bad value through the JsonNode it came from. They count on
// JsonNode's expected and error not returning, as several functions have no return after such a
// call. Vendor tag names come from a per-thread pointer, so a VendorTagScope must be open before
// parseMetadata can know them.
constexpr const char* kBytesSyntax =
    "{\"hex\": \"...\"} or {\"fill\": n, \"size\": k, \"patch\": {\"offset\": \"hex\"}}";

struct TypeKey {
  const char* key;
  TagType type;
};
// Used only for tags given by value. There is no row for rational, which parseMetadata handles
// before it searches this table, and none for key, which carries no value. The words are those
// typeName prints.
constexpr TypeKey kTypeKeys[] = {{"u8", TagType::U8},       {"i32", TagType::I32},       {"i64", TagType::I64},
                                 {"float", TagType::Float}, {"double", TagType::Double}, {"rect", TagType::Rect},
                                 {"size", TagType::Size},   {"meta", TagType::Meta},     {"memory", TagType::Memory}};

// Returns -1 for any other character. The cast to unsigned char is needed because tolower is
// undefined for negative values other than EOF.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
}

std::vector<uint8_t> parseHex(const JsonNode& node) {
  const std::string text = node.asString();
  std::vector<uint8_t> out;
  // The first digit of an open pair, or -1 between pairs. For "1F a0" the 1 waits here until F
  // completes 1 * 16 + 15 = 31. Whitespace is skipped without touching it, so a space may even
  // split a pair.
  int high = -1;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    const int d = hexDigit(c);
    if (d < 0) node.expected("hexadecimal digits");
    if (high < 0) {
      high = d;
    } else {
      out.push_back(static_cast<uint8_t>(high * 16 + d));
      high = -1;
    }
  }
  if (high >= 0) node.expected("an even number of hexadecimal digits");
  return out;
}

// {"hex": ...} or {"fill": n, "count": k}; nullopt when the object is neither.
std::vector<uint8_t> parseByteObject(const JsonNode& node) {
  if (std::optional<JsonNode> hex = node.member("hex")) {
    node.allowOnly({"hex"});
    return parseHex(*hex);
  }
  if (node.member("fill") || node.member("count") || node.member("size")) {
    node.allowOnly({"fill", "count", "size", "patch"});
    const auto fill = static_cast<uint8_t>(node.integerOr("fill", 0, 0, 255));
    // "size" is used when both are present; with neither, the message asks for "count".
    const char* sizeKey = node.member("size") ? "size" : "count";
    // The upper limit is 67108864 bytes, which bounds the allocation below.
    const auto count = node.required(sizeKey, "the number of bytes").asInteger(0, 64 << 20);
    std::vector<uint8_t> out(static_cast<size_t>(count), fill);
    // "patch": {offset: bytes}, offsets decimal or "0x..", bytes as hex text
    // or an array of numbers; a patch must lie inside the array.
    if (auto patch = node.member("patch")) {
      // Patches are applied in the order members() gives them, so where two overlap the later one
      // stays.
      for (const auto& [key, value] : patch->members()) {
        char* end = nullptr;
        const unsigned long long at = std::strtoull(key.c_str(), &end, 0);
        // The empty key needs its own test: strtoull would stop at its end at once and leave it
        // looking like a valid 0.
        if (key.empty() || *end != '\0') value.error("the patch offset \"" + key + "\" is not a number");
        std::vector<uint8_t> bytes;
        if (value.isString()) {
          bytes = parseHex(value);
        } else {
          for (const JsonNode& b : value.items()) bytes.push_back(static_cast<uint8_t>(b.asInteger(0, 255)));
        }
        // The first test keeps the subtraction from wrapping. In 8 bytes, a 2-byte patch at 6 fits
        // because 2 > 8 - 6 is false, while a 3-byte one is refused. An empty patch at 8 passes
        // and copies nothing.
        if (at > out.size() || bytes.size() > out.size() - at)
          value.error("the patch at " + key + " runs past the " + std::to_string(out.size()) + " bytes");
        std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(at));
      }
    }
    return out;
  }
  node.expected(kBytesSyntax);
}

// A string gives its own characters with no terminating zero added. Hexadecimal text is decoded
// only inside a {"hex": ...} object.
std::vector<uint8_t> parseBytesItem(const JsonNode& node) {
  if (node.isString()) {
    const std::string text = node.asString();
    return std::vector<uint8_t>(text.begin(), text.end());
  }
  if (node.isObject()) return parseByteObject(node);
  node.expected(std::string("a string or ") + kBytesSyntax);
}

// A number or an array of numbers; each checked by `one`.
template <class T, class F>
std::vector<T> parseNumbers(const JsonNode& node, F&& one) {
  // An empty array leaves this empty, which makes an entry without items and not an error.
  std::vector<T> out;
  if (node.isArray()) {
    for (const JsonNode& item : node.items()) out.push_back(one(item));
  } else {
    out.push_back(one(node));
  }
  return out;
}

bool isHexText(const std::string& s) { return s.rfind("0x", 0) == 0 || s.rfind("0X", 0) == 0; }

// An integer item; a standard tag's values may also be written by their
// enum names ("ON").
int64_t integerItem(const JsonNode& n, int64_t min, int64_t max, const AndroidTag* named) {
  // Text beginning with 0x skips the name lookup, so hexadecimal stays usable for tags that have
  // enum names. A name's value is held to min and max as well, because the callers narrow the
  // result without another check.
  if (named && n.isString() && !isHexText(n.asString())) {
    const std::optional<int64_t> v = enumValue(*named, n.asString());
    if (!v || *v < min || *v > max)
      n.error("\"" + n.asString() + "\" is not a value of " + named->name +
              " (expected one of: " + enumNameList(*named) + ")");
    return *v;
  }
  return n.asInteger(min, max);
}

// min and max must lie within int32, or the cast would change values.
std::vector<int32_t> ints(const JsonNode& node, int64_t min, int64_t max, const AndroidTag* named = nullptr) {
  return parseNumbers<int32_t>(
      node, [&](const JsonNode& n) { return static_cast<int32_t>(integerItem(n, min, max, named)); });
}

std::vector<int64_t> longs(const JsonNode& node, const AndroidTag* named = nullptr) {
  return parseNumbers<int64_t>(node, [&](const JsonNode& n) {
    return integerItem(n, std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max(), named);
  });
}

// One rational: "n/d" or [n, d].
MRational rationalItem(const JsonNode& n) {
  constexpr const char* kWhat = "a rational: \"n/d\" or [n, d]";
  if (n.isString()) {
    const std::string text = n.asString();
    const size_t slash = text.find('/');
    char* end = nullptr;
    const long long num = std::strtoll(text.c_str(), &end, 10);
    // For "1/2" strtoll stops at index 1, exactly at the slash. The test for slash == 0 catches
    // "/2", where strtoll converts nothing and its end also coincides with the slash.
    if (slash == std::string::npos || end != text.c_str() + slash || slash == 0) n.expected(kWhat);
    const long long den = std::strtoll(text.c_str() + slash + 1, &end, 10);
    // "1/" needs the size test, as strtoll leaves its end at the terminator there. A number too
    // long for strtoll is clamped to the 64-bit limit and so fails the 32-bit range. A zero
    // denominator is accepted.
    if (*end != '\0' || slash + 1 == text.size() || num < INT32_MIN || num > INT32_MAX || den < INT32_MIN ||
        den > INT32_MAX)
      n.expected(std::string(kWhat) + " with 32-bit integers");
    return MRational(static_cast<int32_t>(num), static_cast<int32_t>(den));
  }
  const auto items = n.isArray() ? n.items() : std::vector<JsonNode>{};
  if (items.size() != 2) n.expected(kWhat);
  return MRational(static_cast<int32_t>(items[0].asInteger(INT32_MIN, INT32_MAX)),
                   static_cast<int32_t>(items[1].asInteger(INT32_MIN, INT32_MAX)));
}

// One rational, or an array of them.
void fillRationals(IMetadata::IEntry& e, const JsonNode& node) {
  // [1, 2] is one rational because its first item is a number; ["1/2", "3/4"] and [[1, 2], [3, 4]]
  // are lists. An empty array is a list too and pushes nothing.
  const bool one = node.isString() || (node.isArray() && !node.items().empty() && node.items().front().isNumber());
  if (one) {
    e.push_back(rationalItem(node), Type2Type<MRational>());
    return;
  }
  if (!node.isArray()) node.expected("a rational (\"n/d\" or [n, d]) or an array of them");
  for (const JsonNode& item : node.items()) e.push_back(rationalItem(item), Type2Type<MRational>());
}

// One rectangle or size: an array of `n` integers or an object with `keys`.
std::vector<int32_t> parseTuple(const JsonNode& node, std::initializer_list<const char*> keys,
                                const std::string& what) {
  // On return this holds exactly keys.size() values in the order of keys, whichever form was
  // written. fillEntry indexes the result on that ground.
  std::vector<int32_t> out;
  if (node.isArray()) {
    const auto items = node.items();
    if (items.size() != keys.size()) node.expected(what);
    for (const JsonNode& item : items) out.push_back(static_cast<int32_t>(item.asInteger(INT32_MIN, INT32_MAX)));
  } else if (node.isObject()) {
    node.allowOnly(keys);
    for (const char* k : keys)
      out.push_back(static_cast<int32_t>(node.required(k, what).asInteger(INT32_MIN, INT32_MAX)));
  } else {
    node.expected(what);
  }
  return out;
}

// Either one tuple or an array of tuples.
std::vector<std::vector<int32_t>> parseTuples(const JsonNode& node, std::initializer_list<const char*> keys,
                                              const std::string& what) {
  std::vector<std::vector<int32_t>> out;
  if (node.isArray() && node.items().empty()) return out;  // no items, as an empty entry has
  // The first item decides: [1, 2, 3, 4] is one tuple and [[1, 2], [3, 4]] is two. A single object
  // also counts as one.
  const bool many = node.isArray() && !node.items().empty() && !node.items().front().isNumber();
  if (many) {
    for (const JsonNode& item : node.items()) out.push_back(parseTuple(item, keys, what));
  } else {
    out.push_back(parseTuple(node, keys, what));
  }
  return out;
}

// Integers are numbers, hexadecimal texts ("0x1F"), enum names of a
// standard tag, or arrays of them.
bool isIntegerSyntax(const JsonNode& node, const AndroidTag* named) {
  // Only the outer shape is tested. Whether a string is a known name, and what an array contains,
  // is left to integerItem.
  if (node.isString()) return named || isHexText(node.asString());
  return node.isNumber() || node.isArray();
}

// T selects the stored item type, so the vector must already have the element type of the entry.
template <class T>
void pushAll(IMetadata::IEntry& e, const std::vector<T>& values) {
  for (const T& v : values) e.push_back(v, Type2Type<T>());
}

// `named`: the standard tag whose enum names the values may use, or null.
void fillEntry(IMetadata::IEntry& e, TagType type, const JsonNode& node, const std::string& tagName,
               const AndroidTag* named = nullptr) {
  const std::string is = tagName + " is " + typeName(type);
  switch (type) {
    case TagType::U8: {
      std::vector<uint8_t> bytes;
      // A string means two things here. With enum names "ON" is looked up and becomes one byte;
      // without them it is text and becomes the two bytes 0x4F 0x4E. Likewise "0x1F" is a number
      // only for a tag with names.
      if (node.isNumber() || node.isArray() || (named && node.isString()))
        for (int32_t v : ints(node, 0, 255, named)) bytes.push_back(static_cast<uint8_t>(v));
      else if (node.isString() || node.isObject())
        bytes = parseBytesItem(node);
      else
        node.expected(std::string("a number 0-255, an array of them, a string or ") + kBytesSyntax + " (" + is + ")");
      pushAll(e, bytes);
      break;
    }
    case TagType::I32:
      if (!isIntegerSyntax(node, named)) node.expected("an integer or an array of integers (" + is + ")");
      pushAll(e, ints(node, INT32_MIN, INT32_MAX, named));
      break;
    case TagType::I64:
      if (!isIntegerSyntax(node, named)) node.expected("an integer or an array of integers (" + is + ")");
      pushAll(e, longs(node, named));
      break;
    case TagType::Float:
    case TagType::Double: {
      if (!node.isNumber() && !node.isArray()) node.expected("a number or an array of numbers (" + is + ")");
      const auto values = parseNumbers<double>(node, [](const JsonNode& n) { return n.asNumber(); });
      for (double v : values) {
        if (type == TagType::Float)
          e.push_back(static_cast<float>(v), Type2Type<float>());
        else
          e.push_back(v, Type2Type<double>());
      }
      break;
    }
    case TagType::Rect:
      for (const auto& r : parseTuples(node, {"x", "y", "w", "h"}, "[x, y, w, h] or an array of them (" + is + ")"))
        e.push_back(MRect(r[0], r[1], r[2], r[3]), Type2Type<MRect>());
      break;
    case TagType::Size:
      for (const auto& s : parseTuples(node, {"w", "h"}, "[w, h] or an array of them (" + is + ")"))
        e.push_back(MSize(s[0], s[1]), Type2Type<MSize>());
      break;
    case TagType::Meta:
      if (node.isObject()) {
        // Recurses, so a nested object may use the same kinds of key as the outer one.
        e.push_back(parseMetadata(node), Type2Type<IMetadata>());
      } else if (node.isArray()) {
        for (const JsonNode& item : node.items()) e.push_back(parseMetadata(item), Type2Type<IMetadata>());
      } else {
        node.expected("an object of tags or an array of them (" + is + ")");
      }
      break;
    case TagType::Memory: {
      // An array here lists separate Memory items, not byte values; each item must be a string or
      // a byte object.
      std::vector<JsonNode> items = node.isArray() ? node.items() : std::vector<JsonNode>{node};
      for (const JsonNode& item : items) {
        const std::vector<uint8_t> bytes = parseBytesItem(item);
        IMetadata::Memory m;
        m.resize(bytes.size());
        // The copy needs a buffer to write to, so it is left out for an empty item, which is still
        // pushed with size 0.
        if (!bytes.empty()) std::copy(bytes.begin(), bytes.end(), m.editArray());
        e.push_back(m, Type2Type<IMetadata::Memory>());
      }
      break;
    }
    case TagType::Key: node.error(tagName + " is a key-list tag: the plug-in only lists it, it carries no value");
  }
}

// Counts insertions, deletions and replacements with a single row: row[j] is the cost of turning
// the first i characters of a into the first j of b. diag keeps the value from the previous row
// that row[j - 1] has already overwritten. From "ab" to "b" the row goes 0 1, then 1 1, then 2 1,
// so the distance is 1.
size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diag = up;
    }
  }
  return row[b.size()];
}

// " (did you mean TAG_X?)" for a near miss of a catalogue or standard name.
std::string suggestion(const std::string& name) {
  const char* best = nullptr;
  // The comparison is strict, so a name at most three edits away qualifies, and the first of
  // equally near ones stays. best only borrows its characters, so the tag tables must live until
  // the return builds the text.
  size_t bestDistance = 4;  // more edits than this is no longer a typo
  const auto consider = [&](const char* candidate) {
    const size_t d = editDistance(name, candidate);
    if (d < bestDistance) {
      best = candidate;
      bestDistance = d;
    }
  };
  for (const tolp::TagInfo& t : tolp::kTagCatalogue) consider(t.name);
  for (const AndroidTag& t : androidTags()) consider(t.name.c_str());
  return best ? std::string("; did you mean ") + best + "?" : "";
}

// Needs at least one character after the prefix; a bare "0x" is looked up as a name and reported
// as unknown.
bool isHexTag(const std::string& key) { return key.size() > 2 && key[0] == '0' && (key[1] == 'x' || key[1] == 'X'); }

// The vendor tags of the scenario being read (its platform.vendorTags).
thread_local const std::vector<VendorTagDecl>* tVendorTags = nullptr;

const VendorTagDecl* scenarioVendorTag(const std::string& key) {
  if (!tVendorTags) return nullptr;
  constexpr const char kPrefix[] = "vendor:";
  // The "vendor:" prefix is optional. sizeof counts the terminator, so 8 - 1 = 7 characters are
  // cut off. The result points into the scope's vector.
  const std::string name = key.rfind(kPrefix, 0) == 0 ? key.substr(sizeof(kPrefix) - 1) : key;
  for (const VendorTagDecl& v : *tVendorTags)
    if (v.section + "." + v.name == name) return &v;
  return nullptr;
}

TagType itemTypeOf(AndroidType type) {
  switch (type) {
    case AndroidType::Byte: return TagType::U8;
    case AndroidType::Int32: return TagType::I32;
    case AndroidType::Int64: return TagType::I64;
    case AndroidType::Float: return TagType::Float;
    case AndroidType::Double:
    // Rational has no item type here; androidEntry handles it before it calls this function.
    case AndroidType::Rational: break;
  }
  return TagType::Double;
}

// An entry of `id` typed as Android types it (a standard or a declared
// vendor tag); a standard tag the catalogue types as rectangles converts
// from Android's groups of four.
IMetadata::IEntry androidEntry(uint32_t id, AndroidType type, const JsonNode& value, const std::string& key) {
  IMetadata::IEntry e(id);
  const AndroidTag* standard = androidTag(id);
  // Null also for a standard tag without enum names, so that its strings are not taken for names.
  const AndroidTag* named = standard && !standard->enums.empty() ? standard : nullptr;
  // This case must come before the catalogue lookup, which would expect [x, y, w, h] as the
  // catalogue types the tag. The integers are read as 64-bit values and androidRects supplies the
  // reason when it refuses them.
  if (convertsToRects(id)) {
    if (!isIntegerSyntax(value, nullptr))
      value.expected("int32 values, four per rectangle (" + key + " is int32, kept as rectangles)");
    std::vector<MRect> rects;
    std::string why;
    if (!androidRects(id, longs(value), rects, why)) value.error(key + ": " + why);
    pushAll(e, rects);
  } else if (const tolp::TagInfo* info = tolp::findTag(id)) {
    // The catalogue's type wins over the type passed in.
    fillEntry(e, info->type, value, key, named);
  } else if (type == AndroidType::Rational) {
    fillRationals(e, value);
  } else {
    fillEntry(e, itemTypeOf(type), value, key, named);
  }
  return e;
}

}  // namespace

// Keeps the previous pointer so that scopes can nest; they must end in reverse order on the thread
// that opened them. The vector is not copied and has to outlive the scope. A null pointer switches
// vendor names off.
VendorTagScope::VendorTagScope(const std::vector<VendorTagDecl>* tags) : mSaved(tVendorTags) { tVendorTags = tags; }
VendorTagScope::~VendorTagScope() { tVendorTags = mSaved; }

// A key is tried as a hexadecimal value, a catalogue name, a scenario vendor tag and an Android
// name, in that order. A vendor tag therefore cannot take over a catalogue name, but it does hide
// an equal Android one.
IMetadata parseMetadata(const JsonNode& node) {
  IMetadata meta;
  for (const auto& [key, value] : node.members()) {
    if (isHexTag(key)) {
      char* end = nullptr;
      const unsigned long tag = std::strtoul(key.c_str(), &end, 16);
      // For "0xZZ" strtoul converts only the 0 and stops at the x, so the end test refuses it. The
      // range test matters where unsigned long has 64 bits and "0x100000000" would otherwise lose
      // its top bit.
      if (*end != '\0' || tag > UINT32_MAX) value.error("\"" + key + "\" is not a 32-bit hexadecimal tag value");
      if (!value.isObject() || value.members().size() != 1)
        value.expected("a typed value such as {\"i32\": [1]} for a tag given by value");
      // This local list keeps alive the pair that typeKey and inner refer to. front() is valid
      // because exactly one member was required above.
      const auto typed = value.members();
      const auto& [typeKey, inner] = typed.front();
      if (typeKey == "rational") {
        IMetadata::IEntry e(static_cast<uint32_t>(tag));
        fillRationals(e, inner);
        meta.update(e.tag(), e);
        continue;
      }
      const TypeKey* tk = nullptr;
      for (const TypeKey& k : kTypeKeys)
        if (typeKey == k.key) tk = &k;
      if (!tk)
        value.error("unknown item type \"" + typeKey +
                    "\" (expected u8, i32, i64, float, double, rational, rect, size, meta or memory)");
      IMetadata::IEntry e(static_cast<uint32_t>(tag));
      // No enum names are passed, so a tag given by value takes numbers even if Android names its
      // values.
      fillEntry(e, tk->type, inner, key);
      meta.update(e.tag(), e);
      continue;
    }
    if (const tolp::TagInfo* info = tolp::findTag(key)) {
      IMetadata::IEntry e(info->value);
      const AndroidTag* standard = androidTag(info->value);
      // A catalogue tag that is also a standard tag keeps the catalogue's type and still accepts
      // Android's enum names.
      fillEntry(e, info->type, value, key, standard && !standard->enums.empty() ? standard : nullptr);
      meta.update(e.tag(), e);
    } else if (const VendorTagDecl* vendor = scenarioVendorTag(key)) {
      meta.update(vendor->id, androidEntry(vendor->id, vendor->type, value, key));
    } else if (const AndroidTag* standard = androidTag(key)) {
      meta.update(standard->id, androidEntry(standard->id, standard->type, value, key));
    } else {
      value.error("unknown tag name \"" + key +
                  "\" (not in the tag catalogue, Android's standard tags or platform.vendorTags" + suggestion(key) +
                  ")");
    }
  }
  return meta;
}

}  // namespace tolphost

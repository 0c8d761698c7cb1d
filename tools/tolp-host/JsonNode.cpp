// SPDX-License-Identifier: Apache-2.0
#include "JsonNode.h"

#include <cjson/cJSON.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Scenario.h"

namespace tolphost {

// Reads typed values out of a parsed cJSON tree and turns a mismatch into a ScenarioError with the
// file and the JSON path. A node only borrows: it points at the cJSON item and at the file name,
// so both must outlive it and its copies. member, members and items make child nodes with a longer
// path, such as "cameras[0].static", and the as... readers check the type before they convert. The
// ...Or readers use the default for an absent member only; one that is present with the wrong
// type, null included, still fails.
JsonNode::JsonNode(const cJSON* item, std::string path, const std::string& file)
    : mItem(item), mPath(std::move(path)), mFile(&file) {}

// It never returns, and callers rely on that: the code after a failed check has no else branch and
// takes the type as proven.
void JsonNode::expected(const std::string& what) const {
  throw ScenarioError(*mFile, mPath, "expected " + what + ", got " + describe());
}

void JsonNode::error(const std::string& message) const { throw ScenarioError(*mFile, mPath, message); }

bool JsonNode::isNull() const { return cJSON_IsNull(mItem); }
bool JsonNode::isBool() const { return cJSON_IsBool(mItem); }
bool JsonNode::isNumber() const { return cJSON_IsNumber(mItem); }
bool JsonNode::isString() const { return cJSON_IsString(mItem); }
bool JsonNode::isArray() const { return cJSON_IsArray(mItem); }
bool JsonNode::isObject() const { return cJSON_IsObject(mItem); }

std::string JsonNode::describe() const {
  if (isNull()) return "null";
  if (isBool()) return cJSON_IsTrue(mItem) ? "true" : "false";
  if (isNumber()) {
    char buf[64];
    // 17 significant digits tell any two doubles apart, at the price of showing 0.1 as
    // 0.10000000000000001.
    std::snprintf(buf, sizeof(buf), "the number %.17g", mItem->valuedouble);
    return buf;
  }
  if (isString()) return "the string \"" + std::string(mItem->valuestring) + "\"";
  if (isArray()) return "an array of " + std::to_string(cJSON_GetArraySize(mItem));
  if (isObject()) return "an object";
  return "an invalid value";
}

void JsonNode::requireObject() const {
  if (!isObject()) expected("an object");
}

// Only a missing key gives nullopt; a member set to null comes back as a node. Members of the root
// get a path without a leading dot.
std::optional<JsonNode> JsonNode::member(const char* key) const {
  requireObject();
  const cJSON* child = cJSON_GetObjectItemCaseSensitive(mItem, key);
  if (!child) return std::nullopt;
  return JsonNode(child, mPath.empty() ? std::string(key) : mPath + "." + key, *mFile);
}

// The error is placed at this object, since the missing member has no node of its own. As error
// throws, `m` holds a value at the return.
JsonNode JsonNode::required(const char* key, const std::string& what) const {
  std::optional<JsonNode> m = member(key);
  if (!m) error("missing member \"" + std::string(key) + "\" (" + what + ")");
  return *m;
}

// Stops at the first unknown member and reports it at that member's own path.
void JsonNode::allowOnly(std::initializer_list<const char*> allowed) const {
  requireObject();
  for (const cJSON* c = mItem->child; c; c = c->next) {
    bool known = false;
    for (const char* a : allowed) known = known || std::strcmp(a, c->string) == 0;
    if (known) continue;
    std::string list;
    for (const char* a : allowed) list += (list.empty() ? "" : ", ") + std::string(a);
    JsonNode(c, mPath.empty() ? std::string(c->string) : mPath + "." + c->string, *mFile)
        .error("unknown member \"" + std::string(c->string) + "\" (expected one of: " + list + ")");
  }
}

std::vector<std::pair<std::string, JsonNode>> JsonNode::members() const {
  requireObject();
  std::vector<std::pair<std::string, JsonNode>> out;
  // Keeps the order of the text, and a repeated key yields one pair for each occurrence.
  for (const cJSON* c = mItem->child; c; c = c->next)
    out.emplace_back(c->string, JsonNode(c, mPath.empty() ? std::string(c->string) : mPath + "." + c->string, *mFile));
  return out;
}

std::vector<JsonNode> JsonNode::items() const {
  if (!isArray()) expected("an array");
  std::vector<JsonNode> out;
  size_t i = 0;
  // Following the links visits each item once, where a lookup by index would start again from the
  // head every time.
  for (const cJSON* c = mItem->child; c; c = c->next, ++i)
    out.emplace_back(c, mPath + "[" + std::to_string(i) + "]", *mFile);
  return out;
}

int64_t JsonNode::asInteger(int64_t min, int64_t max) const {
  const std::string range = "an integer in [" + std::to_string(min) + ", " + std::to_string(max) + "]";
  if (isString()) {
    // Hexadecimal texts ("0x1F") are accepted for integers.
    const std::optional<long long> v = integerText(mItem->valuestring);
    if (!v || *v < min || *v > max) expected(range);
    return *v;
  }
  if (!isNumber()) expected(range);
  const double d = mItem->valuedouble;
  // INT64_MAX as a double rounds up to 2^63, so the cast is guarded by 2^63
  // itself, exclusive, before the bounds are compared as integers.
  constexpr double kTwo63 = 9223372036854775808.0;
  // Written as a negation so that a NaN fails too. 2.0 passes and 2.5 does not. The number
  // 9223372036854775807 is already 2^63 as a double and is refused, while the same digits as a
  // string are read exactly above.
  if (!(d >= -kTwo63 && d < kTwo63) || std::floor(d) != d) expected(range);
  const auto v = static_cast<int64_t>(d);
  if (v < min || v > max) expected(range);
  return v;
}

std::optional<long long> integerText(const std::string& text) {
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number.
  errno = 0;
  // Base 0 lets the prefix choose the radix: "0x1F" gives 31 and "010" gives 8.
  const long long v = std::strtoll(text.c_str(), &end, 0);
  // An empty text would otherwise pass as 0, because `end` then points at the final NUL. For
  // "12ab" it points at the "a", and the text is refused.
  if (text.empty() || *end != '\0' || errno == ERANGE) return std::nullopt;
  return v;
}

double JsonNode::asNumber() const {
  if (!isNumber()) expected("a number");
  return mItem->valuedouble;
}

std::string JsonNode::asString() const {
  if (!isString()) expected("a string");
  return mItem->valuestring;
}

bool JsonNode::asBool() const {
  if (!isBool()) expected("true or false");
  return cJSON_IsTrue(mItem);
}

std::string JsonNode::toJsonText() const {
  char* text = cJSON_PrintUnformatted(mItem);
  std::string out = text ? text : "";
  cJSON_free(text);
  return out;
}

// The bounds apply to a value that is present; the fallback is returned unchecked.
int64_t JsonNode::integerOr(const char* key, int64_t fallback, int64_t min, int64_t max) const {
  std::optional<JsonNode> m = member(key);
  return m ? m->asInteger(min, max) : fallback;
}

bool JsonNode::boolOr(const char* key, bool fallback) const {
  std::optional<JsonNode> m = member(key);
  return m ? m->asBool() : fallback;
}

std::string JsonNode::stringOr(const char* key, const std::string& fallback) const {
  std::optional<JsonNode> m = member(key);
  return m ? m->asString() : fallback;
}

}  // namespace tolphost

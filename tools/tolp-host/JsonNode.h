// SPDX-License-Identifier: Apache-2.0
// A read-only view of one cJSON value that knows its JSON path, so every
// scenario error can say exactly where it is and what was expected.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct cJSON;

namespace tolphost {

class JsonNode {
 public:
  JsonNode(const cJSON* item, std::string path, const std::string& file);

  const std::string& path() const { return mPath; }
  const std::string& file() const { return *mFile; }

  // Throws ScenarioError "expected <expected>, got <what this is>".
  [[noreturn]] void expected(const std::string& expected) const;
  // Throws ScenarioError with a free text.
  [[noreturn]] void error(const std::string& message) const;

  bool isNull() const;
  bool isBool() const;
  bool isNumber() const;
  bool isString() const;
  bool isArray() const;
  bool isObject() const;
  // "a string", "an array of 3", "the number 2.5", ...
  std::string describe() const;

  // Object access (the node must be an object).
  std::optional<JsonNode> member(const char* key) const;
  JsonNode required(const char* key, const std::string& what) const;
  // Fails on a member whose name is not in `allowed`, to catch misspellings.
  void allowOnly(std::initializer_list<const char*> allowed) const;
  std::vector<std::pair<std::string, JsonNode>> members() const;

  // Array items (the node must be an array).
  std::vector<JsonNode> items() const;

  int64_t asInteger(int64_t min, int64_t max) const;
  double asNumber() const;
  std::string asString() const;
  bool asBool() const;
  // The value written back as compact JSON text.
  std::string toJsonText() const;

  // Typed member readers with a default for an absent member.
  int64_t integerOr(const char* key, int64_t fallback, int64_t min, int64_t max) const;
  bool boolOr(const char* key, bool fallback) const;
  std::string stringOr(const char* key, const std::string& fallback) const;

 private:
  void requireObject() const;
  const cJSON* mItem;
  std::string mPath;
  const std::string* mFile;
};

// A decimal or "0x" integer text that fits a long long, else nullopt.
std::optional<long long> integerText(const std::string& text);

}  // namespace tolphost

// SPDX-License-Identifier: Apache-2.0
#include "AndroidTags.h"

#include <cstdlib>
#include <sstream>
#include <unordered_map>

namespace tolphost {
namespace {

// data/android-camera-tags.tsv, as a string literal generated at configure time.
#include "AndroidTagsData.inc"

constexpr struct {
  const char* name;
  AndroidType type;
} kTypeNames[] = {{"byte", AndroidType::Byte},   {"int32", AndroidType::Int32},   {"int64", AndroidType::Int64},
                  {"float", AndroidType::Float}, {"double", AndroidType::Double}, {"rational", AndroidType::Rational}};

std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t begin = 0;
  for (;;) {
    const size_t at = s.find(sep, begin);
    out.push_back(s.substr(begin, at == std::string::npos ? std::string::npos : at - begin));
    if (at == std::string::npos) return out;
    begin = at + 1;
  }
}

struct Table {
  std::vector<AndroidTag> tags;
  std::unordered_map<uint32_t, size_t> byId;
  std::unordered_map<std::string, size_t> byName;
};

// The table is compiled in and checked by the tests; a malformed line would
// be a build mistake, so it is skipped rather than reported at run time.
Table readTable() {
  Table t;
  std::istringstream in(kAndroidTagsTsv);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> f = split(line, '\t');
    if (f.size() < 5) continue;
    AndroidTag tag;
    tag.name = f[0];
    tag.id = static_cast<uint32_t>(std::strtoul(f[1].c_str(), nullptr, 16));
    const std::optional<AndroidType> type = androidTypeByName(f[2]);
    if (!type) continue;
    tag.type = *type;
    if (!f[4].empty())
      for (const std::string& e : split(f[4], ',')) {
        const size_t eq = e.find('=');
        if (eq == std::string::npos) continue;
        tag.enums.push_back({e.substr(0, eq), std::strtoll(e.c_str() + eq + 1, nullptr, 0)});
      }
    t.byId.emplace(tag.id, t.tags.size());
    t.byName.emplace(tag.name, t.tags.size());
    t.tags.push_back(std::move(tag));
  }
  return t;
}

const Table& table() {
  static const Table t = readTable();
  return t;
}

constexpr uint32_t kActiveArray = 0x000F0000;     // android.sensor.info.activeArraySize
constexpr uint32_t kFaceRectangles = 0x00110006;  // android.statistics.faceRectangles

}  // namespace

const char* androidTypeName(AndroidType type) {
  for (const auto& t : kTypeNames)
    if (t.type == type) return t.name;
  return "?";
}

std::optional<AndroidType> androidTypeByName(const std::string& name) {
  for (const auto& t : kTypeNames)
    if (name == t.name) return t.type;
  return std::nullopt;
}

const std::vector<AndroidTag>& androidTags() { return table().tags; }

const AndroidTag* androidTag(uint32_t id) {
  const auto it = table().byId.find(id);
  return it == table().byId.end() ? nullptr : &table().tags[it->second];
}

const AndroidTag* androidTag(const std::string& dottedName) {
  const auto it = table().byName.find(dottedName);
  return it == table().byName.end() ? nullptr : &table().tags[it->second];
}

const char* enumName(const AndroidTag& tag, int64_t value) {
  for (const AndroidEnum& e : tag.enums)
    if (e.value == value) return e.name.c_str();
  return nullptr;
}

std::optional<int64_t> enumValue(const AndroidTag& tag, const std::string& name) {
  for (const AndroidEnum& e : tag.enums)
    if (e.name == name) return e.value;
  return std::nullopt;
}

std::string enumNameList(const AndroidTag& tag) {
  std::string out;
  for (const AndroidEnum& e : tag.enums) out += (out.empty() ? "" : ", ") + e.name;
  return out;
}

bool sameItemType(tolp::TagType c, AndroidType a) {
  return (c == tolp::TagType::U8 && a == AndroidType::Byte) || (c == tolp::TagType::I32 && a == AndroidType::Int32) ||
         (c == tolp::TagType::I64 && a == AndroidType::Int64) ||
         (c == tolp::TagType::Float && a == AndroidType::Float) ||
         (c == tolp::TagType::Double && a == AndroidType::Double);
}

bool convertsToRects(uint32_t id) {
  const tolp::TagInfo* info = tolp::findTag(id);
  return info && info->type == tolp::TagType::Rect && (id == kActiveArray || id == kFaceRectangles);
}

bool androidRects(uint32_t id, const std::vector<int64_t>& values, std::vector<NSCam::MRect>& out, std::string& error) {
  if (values.size() % 4 != 0) {
    error = std::to_string(values.size()) + " values are not groups of four";
    return false;
  }
  for (const int64_t v : values)
    if (v < INT32_MIN || v > INT32_MAX) {
      error = "the value " + std::to_string(v) + " does not fit 32 bits";
      return false;
    }
  for (size_t i = 0; i < values.size(); i += 4) {
    const auto at = [&](size_t k) { return static_cast<int32_t>(values[i + k]); };
    if (id == kFaceRectangles) {
      // (xmin, ymin, xmax, ymax) to (x, y, width, height); done in 64 bits so
      // that extreme corners cannot overflow.
      const int64_t w = values[i + 2] - values[i], h = values[i + 3] - values[i + 1];
      if (w < INT32_MIN || w > INT32_MAX || h < INT32_MIN || h > INT32_MAX) {
        error = "a face rectangle's width or height does not fit 32 bits";
        return false;
      }
      out.emplace_back(at(0), at(1), static_cast<int32_t>(w), static_cast<int32_t>(h));
    } else {
      out.emplace_back(at(0), at(1), at(2), at(3));
    }
  }
  return true;
}

}  // namespace tolphost

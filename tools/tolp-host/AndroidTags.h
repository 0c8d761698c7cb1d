// SPDX-License-Identifier: Apache-2.0
// Android's standard camera tags (data/android-camera-tags.tsv, compiled into
// the tool): dotted name, id, item type and enum values, so that reports,
// scenarios and the dump importer name standard tags as Android does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <mtkcam/utils/metadata/IMetadata.h>

#include "TolpTags.h"

namespace tolphost {

enum class AndroidType : uint8_t { Byte, Int32, Int64, Float, Double, Rational };

struct AndroidEnum {
  std::string name;
  int64_t value = 0;
};

struct AndroidTag {
  std::string name;  // "android.control.aeMode"
  uint32_t id = 0;
  AndroidType type = AndroidType::Byte;
  std::vector<AndroidEnum> enums;  // in definition order
};

// "byte", "int32", "int64", "float", "double", "rational", as Android names them.
const char* androidTypeName(AndroidType type);
std::optional<AndroidType> androidTypeByName(const std::string& name);

const std::vector<AndroidTag>& androidTags();
const AndroidTag* androidTag(uint32_t id);
const AndroidTag* androidTag(const std::string& dottedName);

// The enum name of a value, or null; the value of a name, or nullopt.
const char* enumName(const AndroidTag& tag, int64_t value);
std::optional<int64_t> enumValue(const AndroidTag& tag, const std::string& name);
// "OFF, ON, ON_AUTO_FLASH" for error messages.
std::string enumNameList(const AndroidTag& tag);

// True where the catalogue's item type is Android's (u8 and byte, ...).
bool sameItemType(tolp::TagType catalogue, AndroidType android);

// The catalogue types some standard tags as rectangles where Android writes
// int32 groups of four; these convert as the platform's metadata converter
// does: the active array (x, y, width, height) item for item, face
// rectangles from (xmin, ymin, xmax, ymax). True for the tags that convert;
// `error` says why the values do not.
bool convertsToRects(uint32_t id);
bool androidRects(uint32_t id, const std::vector<int64_t>& values, std::vector<NSCam::MRect>& out, std::string& error);

}  // namespace tolphost

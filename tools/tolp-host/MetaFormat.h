// SPDX-License-Identifier: Apache-2.0
// Printing metadata for people: tag names from the catalogue, items in a
// compact text ("i32[2] 1 2", "u8[2080] 00 01 02 ... (fnv 1a2b3c4d)"), and
// the difference between two states of one metadata object.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <mtkcam/utils/metadata/IMetadata.h>

#include "TolpTags.h"

namespace tolphost {

// "u8", "i32", ... as the scenario syntax names the types.
const char* typeName(tolp::TagType type);
// The catalogue name of a tag, else Android's dotted name of a standard tag,
// else "0x9003017A".
std::string tagName(uint32_t tag);

// 64-bit FNV-1a, printed as 16 hex digits; stands for long byte arrays.
std::string fnvHex(const uint8_t* data, size_t size);
// "u8[n] 00 01 02 ... (fnv ...)" for long arrays, every byte for short ones.
std::string summariseBytes(const char* typeLabel, const uint8_t* data, size_t size);

// The items of an entry, with their type and count: "i32[2] 1 2"; values
// with an Android enum name as "ON (1)".
std::string formatEntry(const NSCam::IMetadata::IEntry& entry);

// One difference between two states of an object: a tag (or record field)
// added (before empty), removed (after empty) or changed.
struct Delta {
  std::string what;
  std::string before;
  std::string after;
};

// Differences per tag in ascending tag order; nested metadata items that
// changed are compared tag by tag under "OUTER.INNER".
std::vector<Delta> diffMetadata(const NSCam::IMetadata& before, const NSCam::IMetadata& after);

}  // namespace tolphost

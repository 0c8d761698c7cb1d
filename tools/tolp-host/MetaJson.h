// SPDX-License-Identifier: Apache-2.0
// Metadata written in a scenario: a JSON object of tag name -> value, names
// and item types taken from the plug-in's tag catalogue.
//
// Values: a number or an array of numbers for numeric tags; [x,y,w,h] (or
// {"x","y","w","h"}) per rectangle and [w,h] (or {"w","h"}) per size, either
// alone or in an array; a string for 8-bit text tags (the bytes of the
// string); {"hex": "00ff.."} or {"fill": n, "count": k} for byte arrays and
// Memory items; a nested object of tags for metadata items. A tag outside the
// catalogue is written by value with its type: "0x90030172": {"i32": [5]}.
// Android's standard tags are also known by their dotted names, typed as
// Android types them (unless the catalogue types them), with their enum names
// as values; rationals are "n/d" or [n, d].
#pragma once

#include <vector>

#include <mtkcam/utils/metadata/IMetadata.h>

#include "JsonNode.h"

namespace tolphost {

NSCam::IMetadata parseMetadata(const JsonNode& node);

struct VendorTagDecl;
// While it lives, parseMetadata on this thread also knows these vendor tags
// by name (a scenario's platform.vendorTags).
class VendorTagScope {
 public:
  explicit VendorTagScope(const std::vector<VendorTagDecl>* tags);
  ~VendorTagScope();
  VendorTagScope(const VendorTagScope&) = delete;
  VendorTagScope& operator=(const VendorTagScope&) = delete;

 private:
  const std::vector<VendorTagDecl>* mSaved;
};

}  // namespace tolphost

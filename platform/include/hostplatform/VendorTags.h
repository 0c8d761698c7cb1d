// SPDX-License-Identifier: Apache-2.0
// Control API: the vendor-tag registry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostplatform {

// Adds or replaces one entry of the process-wide descriptor.
void addVendorTag(const std::string& section, const std::string& tagName, uint32_t tagId);

// Drops the descriptor; the next getVendorTagDescriptor() rereads the file of
// the current device root. Handles taken earlier keep the old registry.
void resetVendorTags();

struct VendorTag {
  std::string section;
  std::string name;
  uint32_t id = 0;
};

// Every entry of the process-wide descriptor (read from the device root's
// file on first use), by section and name; for tools that name tags.
std::vector<VendorTag> vendorTags();

}  // namespace hostplatform

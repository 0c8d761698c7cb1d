// Control API: the vendor-tag registry.
#pragma once

#include <cstdint>
#include <string>

namespace hostplatform {

// Adds or replaces one entry of the process-wide descriptor.
void addVendorTag(const std::string& section, const std::string& tagName, uint32_t tagId);

// Drops the descriptor; the next getVendorTagDescriptor() rereads the file of
// the current device root. Handles taken earlier keep the old registry.
void resetVendorTags();

}  // namespace hostplatform

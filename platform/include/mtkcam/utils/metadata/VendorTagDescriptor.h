// SPDX-License-Identifier: Apache-2.0
// The platform's vendor-tag descriptor: vendor metadata tags by section and
// tag name.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace hostplatform {
struct VendorTag;
std::vector<VendorTag> vendorTags();
}  // namespace hostplatform

namespace NSCam {

class VendorTagDescriptor {
 public:
  // Answered for a section/name pair the descriptor does not know.
  static constexpr uint32_t UNKNOWN_TAG = 0xFFFFFFFFu;

  // The 32-bit tag id of section/tagName, or UNKNOWN_TAG.
  uint32_t getTagId(const std::string& section, const std::string& tagName) const;

  // Adds or replaces an entry (the control API uses this).
  void addTag(const std::string& section, const std::string& tagName, uint32_t tagId);

  // Number of known tags.
  size_t size() const;

  VendorTagDescriptor() = default;
  VendorTagDescriptor(const VendorTagDescriptor&) = delete;
  VendorTagDescriptor& operator=(const VendorTagDescriptor&) = delete;

 private:
  friend std::vector<hostplatform::VendorTag> hostplatform::vendorTags();  // the control API lists them

  mutable std::mutex mMutex;
  std::map<std::pair<std::string, std::string>, uint32_t> mTags;
};

// The process-wide descriptor, filled on first use from
// "<device root>/vendor/etc/camera/vendor_tags.txt" (lines
// "section tagName 0xVALUE", '#' comments).
std::shared_ptr<VendorTagDescriptor> getVendorTagDescriptor();

}  // namespace NSCam

// SPDX-License-Identifier: Apache-2.0
#include <hostplatform/VendorTags.h>
#include <mtkcam/utils/metadata/VendorTagDescriptor.h>

#include "../common/DeviceFiles.h"

#include <cstdlib>

namespace {

constexpr const char* kVendorTagsFile = "/vendor/etc/camera/vendor_tags.txt";

std::mutex gDescriptorMutex;
std::shared_ptr<NSCam::VendorTagDescriptor> gDescriptor;

std::shared_ptr<NSCam::VendorTagDescriptor> loadDescriptor() {
  auto descriptor = std::make_shared<NSCam::VendorTagDescriptor>();
  for (const std::string& line : hostplatform::detail::readConfigLines(kVendorTagsFile)) {
    const std::vector<std::string> f = hostplatform::detail::splitFields(line);
    if (f.size() < 3) continue;
    char* end = nullptr;
    // Base 0 accepts decimal, 0x hex and leading-zero octal, so "010" becomes 8. For "12x" end
    // stops at the x, and the line is dropped.
    const unsigned long id = std::strtoul(f[2].c_str(), &end, 0);
    if (end != f[2].c_str() && *end == '\0') descriptor->addTag(f[0], f[1], static_cast<uint32_t>(id));
  }
  return descriptor;
}

}  // namespace

namespace NSCam {

uint32_t VendorTagDescriptor::getTagId(const std::string& section, const std::string& tagName) const {
  std::lock_guard<std::mutex> lock(mMutex);
  auto it = mTags.find({section, tagName});
  return it == mTags.end() ? UNKNOWN_TAG : it->second;
}

void VendorTagDescriptor::addTag(const std::string& section, const std::string& tagName, uint32_t tagId) {
  std::lock_guard<std::mutex> lock(mMutex);
  // A repeated section and name replaces the earlier id, so the last one added wins.
  mTags[{section, tagName}] = tagId;
}

size_t VendorTagDescriptor::size() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mTags.size();
}

std::shared_ptr<VendorTagDescriptor> getVendorTagDescriptor() {
  std::lock_guard<std::mutex> lock(gDescriptorMutex);
  if (!gDescriptor) gDescriptor = loadDescriptor();
  return gDescriptor;
}

}  // namespace NSCam

namespace hostplatform {

void addVendorTag(const std::string& section, const std::string& tagName, uint32_t tagId) {
  NSCam::getVendorTagDescriptor()->addTag(section, tagName, tagId);
}

void resetVendorTags() {
  std::lock_guard<std::mutex> lock(gDescriptorMutex);
  // Callers still holding the old descriptor keep it alive; the next request reads the file
  // afresh.
  gDescriptor.reset();
}

std::vector<VendorTag> vendorTags() {
  const std::shared_ptr<NSCam::VendorTagDescriptor> descriptor = NSCam::getVendorTagDescriptor();
  std::lock_guard<std::mutex> lock(descriptor->mMutex);
  std::vector<VendorTag> tags;
  for (const auto& [key, id] : descriptor->mTags) tags.push_back({key.first, key.second, id});
  return tags;
}

}  // namespace hostplatform

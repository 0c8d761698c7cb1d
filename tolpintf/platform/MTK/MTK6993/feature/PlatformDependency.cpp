// SPDX-License-Identifier: Apache-2.0
#include "PlatformDependency.h"

#include <mtkcam/utils/metadata/VendorTagDescriptor.h>

#include <algorithm>
#include <exception>
#include <string>

#include "TolpGuard.h"
#include "TolpLog.h"

namespace tolp {

namespace {
uint32_t lookUpTag(const char* section, const char* tagName) {
  const std::string s(section ? section : "");
  const std::string n(tagName ? tagName : "");
  return NSCam::getVendorTagDescriptor()->getTagId(s, n);
}
}  // namespace

void PlatformPFN::registerCB(RegisterInfo& info) try { getInstance().doRegisterCB(info); }
TOLP_ENTRY_CATCH()

// The callables are the host's to call, so each runs under its own guard.
void PlatformPFN::doRegisterCB(RegisterInfo& info) try {
  PlatformPFN* self = this;
  info.getTagFunc = [self](const void* meta, const char* section, const char* tagName) {
    return guarded("getTag", static_cast<const void*>(nullptr), [&] { return self->getTag(meta, section, tagName); });
  };
  info.setTagIntFunc = [self](void* meta, const char* section, const char* tagName, unsigned char count,
                              std::vector<int> values) {
    guarded("setTag", [&] { self->setTag<int>(meta, section, tagName, count, std::move(values)); });
  };
  info.setTagFloatFunc = [self](void* meta, const char* section, const char* tagName, unsigned char count,
                                std::vector<float> values) {
    guarded("setTag", [&] { self->setTag<float>(meta, section, tagName, count, std::move(values)); });
  };
}
TOLP_ENTRY_CATCH()

const void* PlatformPFN::getTag(const void* meta, const char* section, const char* tagName) {
  if (!meta) {
    TOLP_LOGE("meta is nullptr!");
    return nullptr;
  }
  const uint32_t tag = lookUpTag(section, tagName);
  // The entry copy shares the metadata's item storage, so its data() points
  // into the host's metadata and stays valid after the copy is released,
  // while the host keeps the entry.
  return static_cast<const NSCam::IMetadata*>(meta)->entryFor(tag, 0).data();
}

template <class T>
void PlatformPFN::setTag(void* meta, const char* section, const char* tagName, unsigned char count,
                         std::vector<T> values) {
  if (!meta) {
    TOLP_LOGE("meta is nullptr!");
    return;
  }
  auto* m = static_cast<NSCam::IMetadata*>(meta);
  const uint32_t tag = lookUpTag(section, tagName);
  NSCam::IMetadata::IEntry entry = m->entryFor(tag, 0);
  // A count beyond the list stops at its end.
  const size_t n = std::min<size_t>(count, values.size());
  for (size_t i = 0; i < n; ++i) entry.push_back(static_cast<T>(values[i]), NSCam::Type2Type<T>());
  m->update(tag, entry);
}

template void PlatformPFN::setTag<int>(void*, const char*, const char*, unsigned char, std::vector<int>);
template void PlatformPFN::setTag<float>(void*, const char*, const char*, unsigned char, std::vector<float>);

}  // namespace tolp

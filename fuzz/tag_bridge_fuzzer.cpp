// SPDX-License-Identifier: Apache-2.0
// The tag bridge's callables, as the host gets them at registration, with
// arbitrary section and tag names, counts and values, on a metadata object
// that the same input keeps changing. The registry starts from the sample
// device's vendor tags and the input may add or replace entries.
#include <hostplatform/MetadataInspect.h>
#include <hostplatform/VendorTags.h>
#include <mtkcam/utils/metadata/IMetadata.h>
#include <mtkcam/utils/metadata/VendorTagDescriptor.h>

#include <algorithm>

#include "FuzzSupport.h"
#include "PlatformDependency.h"

namespace {

using NSCam::IMetadata;

struct Name {
  const char* section;
  const char* tag;
};
// Known names of the sample device, a near miss, and a name it lacks.
constexpr Name kNames[] = {
    {"com.zelu.control.feature", "ZeluSensorWorkType"},
    {"com.zelu.control.feature", "HalCapacity"},
    {"com.zelu.control.sfr", "SfrLevel"},
    {"com.zelu.control.request", "EisMode"},
    {"com.zelu.control.request", "eismode"},
    {"com.zelu.control.unknown", "Nothing"},
};
constexpr size_t kMaxOps = 256;

struct Bridge {
  tolp::GetTagFunc getTag;
  tolp::SetTagIntFunc setInt;
  tolp::SetTagFloatFunc setFloat;
};

Bridge registerBridge() {
  tolp::RegisterInfo info{};
  info.type = 2;
  tolp::PlatformPFN::registerCB(info);
  return Bridge{info.getTagFunc, info.setTagIntFunc, info.setTagFloatFunc};
}

// A name from the known list, arbitrary text, or a null pointer.
struct Text {
  bool null = false;
  std::string value;
  const char* c_str() const { return null ? nullptr : value.c_str(); }
};

std::pair<Text, Text> takeName(tolpfuzz::ByteReader& in) {
  const uint8_t how = in.byte();
  Text section, tag;
  if (how % 4 != 0) {
    const Name& n = kNames[how % (sizeof kNames / sizeof kNames[0])];
    section.value = n.section;
    tag.value = n.tag;
  } else {
    section.value = in.text(40);
    tag.value = in.text(40);
  }
  section.null = how == 0x40;
  tag.null = how == 0x80;
  return {section, tag};
}

uint32_t idOf(const Text& section, const Text& tag) {
  return NSCam::getVendorTagDescriptor()->getTagId(section.null ? "" : section.value, tag.null ? "" : tag.value);
}

// One set call, checked: the first min(count, values) values are appended
// when the entry is absent or of the same type; anything else leaves the
// object as it was.
template <class T, class F>
void checkedSet(const F& set, IMetadata& meta, const Text& section, const Text& tag, tolpfuzz::ByteReader& in) {
  const unsigned char count = in.byte();
  std::vector<T> values(in.byte() % 8);
  for (T& v : values) v = in.value<T>();

  const uint32_t id = idOf(section, tag);
  const IMetadata before = meta;
  const IMetadata::IEntry old = meta.entryFor(id);
  set(&meta, section.c_str(), tag.c_str(), count, values);

  constexpr int kType = IMetadata::typeOf<T>();
  if (id == NSCam::VendorTagDescriptor::UNKNOWN_TAG) {
    TOLP_FUZZ_CHECK(meta == before);
    return;
  }
  const IMetadata::IEntry now = meta.entryFor(id);
  const size_t n = std::min<size_t>(count, values.size());
  if (old.type() == IMetadata::TYPE_NONE || old.type() == kType) {
    TOLP_FUZZ_CHECK(now.count() == old.count() + n);
    // Compared as bytes: the values may be NaN.
    const size_t kept = old.count() * sizeof(T);
    TOLP_FUZZ_CHECK(kept == 0 || std::memcmp(now.data(), old.data(), kept) == 0);
    TOLP_FUZZ_CHECK(n == 0 ||
                    std::memcmp(static_cast<const char*>(now.data()) + kept, values.data(), n * sizeof(T)) == 0);
  } else {
    TOLP_FUZZ_CHECK(now == old);
  }
  // Only that one entry may have changed.
  IMetadata others = meta;
  IMetadata othersBefore = before;
  others.remove(id);
  othersBefore.remove(id);
  TOLP_FUZZ_CHECK(others == othersBefore);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Bridge bridge = registerBridge();
  hostplatform::resetVendorTags();  // back to the sample device's file

  tolpfuzz::ByteReader in(data, size);
  IMetadata meta;
  for (size_t n = 0; n < kMaxOps && !in.empty(); ++n) {
    const uint8_t op = in.byte() % 6;
    const auto [section, tag] = takeName(in);
    switch (op) {
      case 0:  // add or replace a registry entry
        hostplatform::addVendorTag(section.value, tag.value, in.value<uint32_t>());
        break;
      case 1: checkedSet<int>(bridge.setInt, meta, section, tag, in); break;
      case 2: checkedSet<float>(bridge.setFloat, meta, section, tag, in); break;
      case 3: {  // the pointer is the object's own item storage, never a copy's
        const void* p = bridge.getTag(&meta, section.c_str(), tag.c_str());
        const uint32_t id = idOf(section, tag);
        TOLP_FUZZ_CHECK(p == hostplatform::storedItems(meta, id));
        break;
      }
      case 4:  // calls without an object
        TOLP_FUZZ_CHECK(bridge.getTag(nullptr, section.c_str(), tag.c_str()) == nullptr);
        bridge.setInt(nullptr, section.c_str(), tag.c_str(), in.byte(), std::vector<int>(3, 7));
        bridge.setFloat(nullptr, section.c_str(), tag.c_str(), in.byte(), std::vector<float>(3, 7.0f));
        break;
      case 5: {  // an entry of another type under the name, so that sets must leave it alone
        const uint32_t id = idOf(section, tag);
        if (id != NSCam::VendorTagDescriptor::UNKNOWN_TAG) IMetadata::setEntry<NSCam::MUINT8>(&meta, id, in.byte());
        break;
      }
      default: break;
    }
  }
  return 0;
}

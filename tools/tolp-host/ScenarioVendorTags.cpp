// SPDX-License-Identifier: Apache-2.0
// A scenario's vendor tags, registered beside the device's.
#include <hostplatform/VendorTags.h>

#include "Scenario.h"

namespace tolphost {

bool registerVendorTags(const std::vector<VendorTagDecl>& tags, std::string& error) {
  if (tags.empty()) return true;
  const std::vector<hostplatform::VendorTag> device = hostplatform::vendorTags();
  // The device's own entry declared again (a phone like the device,
  // imported) is no clash: only one of name and id the same is.
  for (const VendorTagDecl& t : tags)
    for (const hostplatform::VendorTag& d : device)
      if ((d.section == t.section && d.name == t.name) != (d.id == t.id)) {
        error = "platform.vendorTags." + t.section + "." + t.name + " (" + hexId(t.id) +
                ") clashes with the device's vendor_tags.txt entry " + d.section + "." + d.name + " (" + hexId(d.id) +
                ")";
        return false;
      }
  for (const VendorTagDecl& t : tags) hostplatform::addVendorTag(t.section, t.name, t.id);
  return true;
}

}  // namespace tolphost

// SPDX-License-Identifier: Apache-2.0
// Device file paths on the host.
//
// The plug-in names device files exactly as they appear on the phone. On the
// host every such path is resolved under one device root folder, so a whole
// device can be replayed from a tree of files.
#pragma once

#include <string>

namespace devfs {

// Resolves a device path under the device root. Absolute paths ("/odm/...")
// and relative ones ("odm/...", relative to the device's working directory
// "/") both end up below the root. With the root "/" (the default when
// TOLP_DEVICE_ROOT is unset) the path is returned unchanged.
// Thread-safe; cheap enough to call for every file access.
std::string path(const std::string& devicePath);

}  // namespace devfs

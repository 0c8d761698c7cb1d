// SPDX-License-Identifier: Apache-2.0
// Control API: the writable directories of the device tree where the
// plug-in leaves dump files (for example "/data/vendor/aisaCapmap"), with
// the faults a phone shows. The plug-in reaches them with plain file calls
// under the device root; this only arranges the tree and reads it back.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace hostplatform {

enum class DumpDirState {
  Present,      // an empty, writable directory
  Missing,      // no directory (its parent exists)
  NotWritable,  // a plain file stands where the directory would be, so
                // nothing can be created there, whoever the process runs as
};

// Arranges a device directory (a device path, resolved under the root);
// files already there are removed. False when the tree cannot be changed.
bool arrangeDumpDirectory(const std::string& deviceDir, DumpDirState state);

// Plants a symbolic link at a device file path, pointing at a host path
// (the directory is created when missing).
bool plantSymlink(const std::string& deviceFile, const std::string& hostTarget);

// Regular files of a device directory: name and size, sorted by name.
std::vector<std::pair<std::string, size_t>> dumpFiles(const std::string& deviceDir);

// The host path of a device path under the current root.
std::string hostPathOf(const std::string& devicePath);

}  // namespace hostplatform

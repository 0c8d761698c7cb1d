// SPDX-License-Identifier: Apache-2.0
// Control API: how the stand-ins (and the replay tool) read the files of a
// device tree. A device folder may hold anything in place of a file: a FIFO
// that never delivers, a link to /dev/zero, a folder. Files are opened
// without blocking, must be regular files, and are read to their end up to a
// cap (never trusting the reported size: proc and sysfs files report 0).
#pragma once

#include <cstddef>
#include <string>

namespace hostplatform {

// Far above any real device file or scenario.
constexpr size_t kHostFileCap = 4u << 20;

enum class HostFileStatus { Ok, Missing, Refused };

// Reads the file at hostPath into out. On Missing (no such file) and Refused
// (not a regular file, larger than cap, unreadable) reason says why, e.g.
// "not a regular file (a FIFO)"; out is then empty.
HostFileStatus readHostFile(const std::string& hostPath, std::string& out, std::string& reason,
                            size_t cap = kHostFileCap);

}  // namespace hostplatform

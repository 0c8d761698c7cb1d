// SPDX-License-Identifier: Apache-2.0
// Small helpers for the stand-ins' device files.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace hostplatform::detail {

// Whole content of a host file (read as hostplatform::readHostFile reads),
// or nothing when it is missing or refused. A refusal is also logged with
// the path and the reason, under the log tag "hostplatform".
std::optional<std::string> readHostFile(const std::string& hostPath);

// Lines of a device file (resolved under the device root), trimmed, with
// empty lines and '#' comment lines left out. Empty when the file is missing.
std::vector<std::string> readConfigLines(const std::string& devicePath);

// Text without leading and trailing blanks.
std::string trim(const std::string& text);

// Whitespace-separated fields of a line.
std::vector<std::string> splitFields(const std::string& line);

}  // namespace hostplatform::detail

// SPDX-License-Identifier: Apache-2.0
#include "DeviceFiles.h"

#include <android/log.h>
#include <devfs/DevicePath.h>
#include <hostplatform/HostFiles.h>

#include <sstream>

namespace hostplatform::detail {

// The call is qualified because this function's own name hides the outer one that reports a
// status. A missing file stays silent; only a refusal reaches the log.
std::optional<std::string> readHostFile(const std::string& hostPath) {
  std::string text, reason;
  switch (hostplatform::readHostFile(hostPath, text, reason)) {
    case HostFileStatus::Ok: return text;
    case HostFileStatus::Missing: return std::nullopt;
    case HostFileStatus::Refused: break;
  }
  __android_log_print(ANDROID_LOG_ERROR, "hostplatform", "cannot read %s: %s", hostPath.c_str(), reason.c_str());
  return std::nullopt;
}

std::string trim(const std::string& text) {
  const char* blanks = " \t\r\n";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

std::vector<std::string> readConfigLines(const std::string& devicePath) {
  std::vector<std::string> lines;
  std::istringstream in(readHostFile(devfs::path(devicePath)).value_or(std::string()));
  std::string line;
  while (std::getline(in, line)) {
    // Trimming first lets indented '#' lines count as comments and removes the '\r' of CRLF files.
    line = trim(line);
    if (!line.empty() && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> splitFields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  std::string field;
  while (in >> field) fields.push_back(field);
  return fields;
}

}  // namespace hostplatform::detail

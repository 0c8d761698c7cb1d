// SPDX-License-Identifier: Apache-2.0
#include "TempFolder.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tolphost {

std::string temporaryFolder() {
  const char* env = std::getenv("TMPDIR");
  return env && *env ? env : "/tmp";
}

std::string makeTempFolder(const std::string& folder, const std::string& prefix, const std::string& what) {
  std::string base = folder;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string pattern = base + "/" + prefix + "-XXXXXX";
  std::string path = pattern;  // mkdtemp fills in the name even when it fails
  if (mkdtemp(path.data()) == nullptr)
    throw std::runtime_error(pattern + ": cannot create a temporary folder for " + what + ": " + std::strerror(errno));
  return path;
}

}  // namespace tolphost

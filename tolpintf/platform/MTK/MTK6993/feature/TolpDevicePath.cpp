#include "TolpDevicePath.h"

#include <cstdlib>

namespace tolp {

namespace {

// The folder every device path is placed under: "" for the device's own "/".
std::string deviceRoot() {
#ifdef TOLP_HOST_BUILD
  // Read on every call: tests and the replay tool may point it elsewhere
  // between sessions, and file accesses are rare (construction, open, dumps).
  const char* env = std::getenv("TOLP_DEVICE_ROOT");
  std::string root = env ? env : "";
  while (!root.empty() && root.back() == '/') root.pop_back();
  return root;
#else
  return std::string();
#endif
}

}  // namespace

std::string devicePath(const std::string& path) {
  std::string out = deviceRoot();
  size_t start = path.compare(0, 2, "./") == 0 ? 2 : 0;
  if (start >= path.size() || path[start] != '/') out += '/';
  out.append(path, start, std::string::npos);
  return out;
}

}  // namespace tolp

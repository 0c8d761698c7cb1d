#include <devfs/DevicePath.h>
#include <hostplatform/DeviceRoot.h>

#include <cstdlib>
#include <mutex>
#include <optional>

namespace {

std::mutex gRootMutex;
std::optional<std::string> gRoot;  // resolved root; empty optional: not read yet

std::string normaliseRoot(std::string root) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root.empty() ? "/" : root;
}

// Caller holds gRootMutex.
const std::string& rootLocked() {
  if (!gRoot) {
    const char* env = std::getenv("TOLP_DEVICE_ROOT");
    gRoot = normaliseRoot(env ? env : "");
  }
  return *gRoot;
}

}  // namespace

namespace hostplatform {

void setDeviceRoot(std::string root) {
  std::lock_guard<std::mutex> lock(gRootMutex);
  gRoot = normaliseRoot(std::move(root));
}

void resetDeviceRoot() {
  std::lock_guard<std::mutex> lock(gRootMutex);
  gRoot.reset();
}

std::string deviceRoot() {
  std::lock_guard<std::mutex> lock(gRootMutex);
  return rootLocked();
}

}  // namespace hostplatform

namespace devfs {

std::string path(const std::string& devicePath) {
  std::string root = hostplatform::deviceRoot();
  // The device's working directory is "/", so "odm/x" and "./odm/x" mean
  // "/odm/x". Relative paths are always anchored, so the process's own working
  // directory never chooses which file (or library) is used.
  size_t start = 0;
  if (devicePath.compare(0, 2, "./") == 0) start = 2;
  if (root == "/") root.clear();
  if (start >= devicePath.size() || devicePath[start] != '/') root += '/';
  root.append(devicePath, start, std::string::npos);
  return root;
}

}  // namespace devfs

// SPDX-License-Identifier: Apache-2.0
#include <devfs/DevicePath.h>
#include <hostplatform/DeviceRoot.h>

#include <stdlib.h>

#include <cstdlib>
#include <mutex>
#include <optional>

namespace {

// The plug-in learns the root from the environment on its own (it never calls
// into the stand-ins), so the environment variable is the one place the root
// lives; setDeviceRoot() writes it and resetDeviceRoot() puts back the value
// the process started with.
std::mutex gRootMutex;

std::optional<std::string> readEnvironment() {
  const char* env = std::getenv("TOLP_DEVICE_ROOT");
  return env ? std::optional<std::string>(env) : std::nullopt;
}

const std::optional<std::string> gInitial = readEnvironment();  // the value at load

std::string normaliseRoot(std::string root) {
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root.empty() ? "/" : root;
}

// Caller holds gRootMutex.
std::string rootLocked() {
  const char* env = std::getenv("TOLP_DEVICE_ROOT");
  return normaliseRoot(env ? env : "");
}

}  // namespace

namespace hostplatform {

void setDeviceRoot(std::string root) {
  std::lock_guard<std::mutex> lock(gRootMutex);
  ::setenv("TOLP_DEVICE_ROOT", normaliseRoot(std::move(root)).c_str(), 1);
}

void resetDeviceRoot() {
  std::lock_guard<std::mutex> lock(gRootMutex);
  if (gInitial)
    ::setenv("TOLP_DEVICE_ROOT", gInitial->c_str(), 1);
  else
    ::unsetenv("TOLP_DEVICE_ROOT");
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

// SPDX-License-Identifier: Apache-2.0
// Device file paths.
//
// Every file the plug-in opens, stats, creates or loads is named exactly as it
// is on the phone and goes through devicePath(). On the device the path is
// used as it is, except that a relative one ("odm/...", "vendor/lib64/...") is
// anchored at "/" (the camera HAL's working directory), so the process's own
// working directory never chooses which file or library is used. The host
// build (TOLP_HOST_BUILD) places every path under the folder named by the
// environment variable TOLP_DEVICE_ROOT, so a whole device can be replayed
// from a tree of files.
#pragma once

#include <array>
#include <climits>
#include <cstddef>
#include <string>

namespace tolp {

std::string devicePath(const std::string& path);

// The same path in a buffer of the caller's, for the files a frame opens
// (no string is built): the buffer's text, or null when the path does not
// fit it.
using DevicePathBuffer = std::array<char, PATH_MAX>;
const char* devicePath(const char* path, DevicePathBuffer& buffer);

// Far above any real configuration file.
constexpr size_t kDeviceFileCap = 4u << 20;

// Reads the file at path (a devicePath() result) into out. A device folder
// may hold anything in place of a file (a FIFO that never delivers, a link
// to /dev/zero, a folder), so the file is opened without blocking, must be a
// regular file, and is read to its end up to cap bytes, whatever size it
// reports (proc and sysfs files report 0). On failure out is empty and
// reason says why ("No such file or directory", "not a regular file (a
// FIFO)", ...).
bool readDeviceFile(const std::string& path, size_t cap, std::string& out, std::string& reason);

// True when path (a devicePath() result) is a regular file holding a whole
// shared object of this build's class, byte order and machine: the loader
// maps each loadable segment from the file, and a segment that runs past the
// file's end (a cut-off copy) faults the process on first touch instead of
// failing the load. Never blocks.
bool isLoadableLibrary(const std::string& path);

}  // namespace tolp

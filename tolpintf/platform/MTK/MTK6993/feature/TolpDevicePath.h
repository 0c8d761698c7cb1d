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

#include <string>

namespace tolp {

std::string devicePath(const std::string& path);

}  // namespace tolp

// SPDX-License-Identifier: Apache-2.0
// Control API: kernel nodes under the device root, such as the display-power
// node. On the phone these are proc files the plug-in opens, reads and writes
// directly; here each is a file (or a fault in its place) at the node's path
// under the device root, and the plug-in reaches it through plain file calls.
#pragma once

#include <optional>
#include <string>

namespace hostplatform {

// The display-power node the zoom step and camera close write.
constexpr const char* kIdpaNode = "/proc/zelu_idpa/misc_dev/camera";

// Makes the node a regular file holding text (parent folders created).
void setDeviceNode(const std::string& devicePath, const std::string& text);

// What stands at the node's path instead of a working node.
enum class NodeFault {
  Missing,    // nothing: opening fails (ENOENT)
  Symlink,    // a symbolic link to a readable file holding "250": opening
              // without following links fails (ELOOP)
  Directory,  // a folder: opening for writing fails, reading fails (EISDIR)
  Fifo,       // a FIFO nobody else opens: an open that waits for the other
              // end never returns; without waiting, opening for writing
              // fails (ENXIO) and reading finds nothing
  WriteFails  // a device that opens, reads as NUL bytes without end and
              // refuses every write (ENOSPC), like /dev/full
};
// False when the fault cannot be made on this machine (WriteFails needs the
// right to create device files); the node is then missing.
bool setDeviceNodeFault(const std::string& devicePath, NodeFault fault);

// The node's text, or nothing when it is not a readable regular file.
std::optional<std::string> deviceNodeText(const std::string& devicePath);

}  // namespace hostplatform
